// The spectator camera and the freeze, buddha and no-target toggles.
#include "qel_playmodes.h"

#include "d_player.h"
#include "g_game.h"
#include "p_inter.h"
#include "p_mobj.h"
#include "r_things.h"

// Keeps two views in one record: the current camera, and the last drawn view, which only
// QEL_SetSpectatorView writes. While spectating is off, QEL_FollowWithSpectator keeps copying the
// player's body into the current camera, so the mode starts from the view last followed. Once it
// is on, that copy stops and the move and raise functions steer the camera. The toggles flip a
// game flow flag or a cheat bit and report the new state; freeze, buddha and no-target ask Refused
// first.
SpectatorCamera spectatorCamera;

void QEL_GetSpectatorView(Fixed *x, Fixed *y, Fixed *z, BinaryAngle *angle)
{
    *x = spectatorCamera.x;
    *y = spectatorCamera.y;
    *z = spectatorCamera.z;
    *angle = spectatorCamera.angle;
}

void QEL_SetSpectatorView(Fixed x, Fixed y, Fixed z, BinaryAngle angle)
{
    spectatorCamera.lastX = x;
    spectatorCamera.lastY = y;
    spectatorCamera.lastZ = z;
    spectatorCamera.lastAngle = angle;
}

void QEL_GetLastDrawnView(Fixed *x, Fixed *y, Fixed *z, BinaryAngle *angle)
{
    *x = spectatorCamera.lastX;
    *y = spectatorCamera.lastY;
    *z = spectatorCamera.lastZ;
    *angle = spectatorCamera.lastAngle;
}

// (cosine or sine) x move x 32768 >> 16, formed in 64 bits.
static Fixed CameraStep(Fixed trig, int32_t move)
{
    // The product needs 64 bits before the shift. The result is half of trig x move: a trig value
    // of 65536 (1.0) and a move of 50 give 1638400, which is 25 map units.
    return Fixed((int64_t(trig) * move * 32768) >> 16);
}

void QEL_MoveSpectator(int32_t forward, int32_t side, int32_t turn)
{
    SpectatorCamera &c = spectatorCamera;
    // The turn fills the upper 16 bits of the angle, so 16384 is a quarter turn. It is applied
    // before the moves, which therefore follow the new facing.
    c.angle += BinaryAngle(uint32_t(turn) << 16);
    const uint32_t f = c.angle >> TAB_ANGLETOFINESHIFT;
    // Adding as unsigned makes a position past the 32-bit range wrap, where signed overflow would
    // be undefined.
    c.x = Fixed(uint32_t(c.x) + uint32_t(CameraStep(TAB_FineCosine[f], forward)));
    c.y = Fixed(uint32_t(c.y) + uint32_t(CameraStep(TAB_FineSine[f], forward)));
    // side moves are a quarter turn clockwise of the facing
    const uint32_t g = (c.angle - ANG_90) >> TAB_ANGLETOFINESHIFT;
    c.x = Fixed(uint32_t(c.x) + uint32_t(CameraStep(TAB_FineCosine[g], side)));
    c.y = Fixed(uint32_t(c.y) + uint32_t(CameraStep(TAB_FineSine[g], side)));
}

void QEL_RaiseSpectator(int32_t up, int32_t amount)
{
    // Whole map units become 16.16 here: an amount of 8 gives 524288.
    const uint32_t step = uint32_t(amount) * 65536u;
    spectatorCamera.z = Fixed(up ? uint32_t(spectatorCamera.z) + step : uint32_t(spectatorCamera.z) - step);
}

void QEL_FollowWithSpectator(const MapObject *body)
{
    // With no body the camera simply keeps its previous position.
    if (gameFlow.spectating || body == nullptr)
        return;
    spectatorCamera.x = body->x;
    spectatorCamera.y = body->y;
    spectatorCamera.z = Fixed(uint32_t(body->z) + uint32_t(VIEWHEIGHT));
    spectatorCamera.angle = body->angle;
}

//
// Toggles
//

static void ConsoleMessage(const char *text)
{
    P_SetPlayerMessage(&players[gameFlow.consolePlayer], text, 0, nullptr);
}

// Freeze, buddha and no-target would desynchronise a demo or a network game.
static bool Refused(const char *recording, const char *playing, const char *multiplayer)
{
    // The first condition that holds picks the message, so one refusal posts one text even when a
    // recording is also a network game. Callers must return on true before they change their flag.
    if (gameFlow.demoRecording)
        ConsoleMessage(recording);
    else if (gameFlow.demoPlayback)
        ConsoleMessage(playing);
    else if (gameFlow.netGame)
        ConsoleMessage(multiplayer);
    else
        return false;
    return true;
}

int32_t QEL_ToggleSpectator()
{
    gameFlow.spectating = !gameFlow.spectating;
    // the weapon must not glide across the switch
    R_ResetWeaponInterpolation();
    ConsoleMessage(gameFlow.spectating ? "SPECTATOR MODE ON" : "SPECTATOR MODE OFF");
    return 1;
}

int32_t QEL_ToggleFreeze()
{
    if (Refused("FREEZE NOT AVAILABLE IN DEMO RECORDING", "FREEZE NOT AVAILABLE IN DEMO PLAYING",
                "FREEZE NOT AVAILABLE IN MULTIPLAYER GAME"))
        return 0;
    gameFlow.freeze = !gameFlow.freeze;
    ConsoleMessage(gameFlow.freeze ? "FREEZE MODE ON" : "FREEZE MODE OFF");
    return 1;
}

// Flips a cheat bit of the console player, with its two messages.
static int32_t ToggleCheat(int32_t bit, const char *on, const char *off)
{
    PlayerRecord *p = &players[gameFlow.consolePlayer];
    // The exclusive or flips this bit alone and leaves the other cheats as they are; the message
    // is then chosen from the new state.
    p->cheats ^= bit;
    ConsoleMessage((p->cheats & bit) ? on : off);
    return 1;
}

int32_t QEL_ToggleBuddha()
{
    if (Refused("BUDDHA NOT AVAILABLE IN DEMO RECORDING", "BUDDHA NOT AVAILABLE IN DEMO PLAYING",
                "BUDDHA NOT AVAILABLE IN MULTIPLAYER GAME"))
        return 0;
    return ToggleCheat(CF_BUDDHA, "BUDDHA MODE ON", "BUDDHA MODE OFF");
}

int32_t QEL_ToggleNoTarget()
{
    if (Refused("NOTARGET NOT AVAILABLE IN DEMO RECORDING", "NOTARGET NOT AVAILABLE IN DEMO PLAYING",
                "NOTARGET NOT AVAILABLE IN MULTIPLAYER GAME"))
        return 0;
    return ToggleCheat(CF_NOTARGET, "NOTARGET MODE ON", "NOTARGET MODE OFF");
}
