// The game's event responder and the tic command builder.
#include "g_input.h"

#include <cstring>

#include "am_map.h"
#include "ct_chat.h"
#include "d_loop.h"
#include "d_main.h"
#include "d_mode.h"
#include "d_player.h"
#include "f_finale.h"
#include "g_game.h"
#include "hu_widgets.h"
#include "i_input.h"
#include "m_menu.h"
#include "p_inter.h"
#include "qel_limits.h"
#include "qel_playmodes.h"
#include "r_things.h"
#include "s_sound.h"
#include "st_bar.h"
#include "st_cheat.h"
#include "tables.h"

// Settings bound to the configuration file.
KeyCode key_qel_spectator = KEY_NONE;
KeyCode key_qel_cameraup = KEY_NONE;
KeyCode key_qel_cameradown = KEY_NONE;
KeyCode key_qel_freeze = KEY_NONE;
KeyCode key_qel_buddha = KEY_NONE;
KeyCode key_qel_notarget = KEY_NONE;
KeyCode key_qel_autorun = KEY_CAPSLOCK;
KeyCode key_qel_vilebomb = KEY_NONE;
KeyCode key_qel_clearmax = KEY_NONE;
KeyCode key_qel_movetomax = KEY_NONE;
KeyCode key_qel_demospeed = KEY_NONE;
KeyCode key_qel_limits = KEY_NONE;
KeyCode key_qel_mlook = KEY_NONE;
int qel_mouselook = 0;

// Index 0 is walking, 1 running. The running forward speed is also the limit for both moves in a
// tic command.
int32_t forwardMove[2] = {25, 50};
int32_t sideMove[2] = {24, 40};
// Walking, running, and the slow turn used while a turn key has just gone down.
int32_t angleTurn[3] = {640, 1280, 320};

uint8_t gameKeyDown[NUM_GAME_KEYS];
int32_t mouseButtons[NUM_MOUSE_BUTTONS];
int32_t joyButtons[NUM_JOY_BUTTONS];
int32_t joyXMove, joyYMove, joyStrafeMove;
int32_t mouseXMove, mouseYMove;
// -1 for the previous weapon, 1 for the next, 0 for none. The event handlers set it and the next
// tic command uses it up.
int32_t weaponCycleRequest;
// Tics for which a turn key or the joystick has been held, the measure for the slow turn.
int32_t turnHeld;
int32_t lastSpeed;
int32_t lowResTurning;
// The part of the turn that rounding has not sent yet; it is added to the next command's turn.
int16_t lowResCarry;
// The run button to return to when always-run is switched off. The default is needed because
// joyb_speed itself starts out as an always-run value.
int32_t rememberedRunButton = 2;
int32_t testControlsSpeed;
int32_t vileBombKeyDown;

KeyCode key_right = KEY_RIGHTARROW;
KeyCode key_left = KEY_LEFTARROW;
KeyCode key_up = 'w';
KeyCode key_down = 's';
KeyCode key_strafeleft = 'a';
KeyCode key_straferight = 'd';
KeyCode key_fire = KEY_CTRL;
KeyCode key_use = ' ';
KeyCode key_strafe = KEY_ALT;
KeyCode key_speed = KEY_SHIFT;
int     mouseb_fire = 0;
int     mouseb_strafe = 1;
int     mouseb_forward = 2;
int     joyb_fire = 0;
int     joyb_strafe = 1;
int     joyb_use = 3;
// At 20 or above this is no button but the always-run setting, which is therefore on by default.
int     joyb_speed = 29;
// Negative numbers mean unbound: the held-button tests reject them before indexing.
int     joyb_strafeleft = -1;
int     joyb_straferight = -1;
int     mouseb_strafeleft = -1;
int     mouseb_straferight = -1;
int     mouseb_use = -1;
int     mouseb_backward = -1;
int     dclick_use = 1;
KeyCode key_pause = KEY_PAUSE;
KeyCode key_message_refresh = KEY_ENTER;
int     mouse_sensitivity = 5;
KeyCode key_spy = KEY_F12;

KeyCode key_weapon1 = '1';
KeyCode key_weapon2 = '2';
KeyCode key_weapon3 = '3';
KeyCode key_weapon4 = '4';
KeyCode key_weapon5 = '5';
KeyCode key_weapon6 = '6';
KeyCode key_weapon7 = '7';
KeyCode key_weapon8 = '8';
KeyCode key_prevweapon = KEY_NONE;
KeyCode key_nextweapon = KEY_NONE;
int     joyb_prevweapon = -1;
int     joyb_nextweapon = -1;
int     mouseb_prevweapon = 4;
int     mouseb_nextweapon = 3;

constexpr int32_t ALWAYS_RUN_KEY    = 256;   // key_speed at or above: always run
constexpr int32_t ALWAYS_RUN_BUTTON = 20;    // joyb_speed at or above: always run
constexpr int32_t SFX_ALWAYS_RUN    = 23;    // sound of the always-run toggle

// Double-click detection of one button.
struct DoubleClick {
    // The button position last accepted, 1 for down.
    int32_t state;
    // Presses counted so far; the second completes a double-click.
    int32_t count;
    // Tics since the last accepted change.
    int32_t time;
};

static DoubleClick dclick_forward;
static DoubleClick dclick_strafe;

// The order of the next/previous weapon search: the weapon, and the weapon
// number the command carries for it.
struct WeaponCycleEntry {
    int32_t weapon;
    // One less than the number key's digit, as in the loop over the weapon keys. Two weapons on
    // the same key share a number.
    int32_t number;
};

static constexpr WeaponCycleEntry weapon_cycle[] = {
    {WP_FIST,            0},
    {WP_CHAINSAW,        0},
    {WP_PISTOL,          1},
    {WP_SHOTGUN,         2},
    {WP_SUPER_SHOTGUN,   2},
    {WP_CHAINGUN,        3},
    {WP_ROCKET_LAUNCHER, 4},
    {WP_PLASMA_GUN,      5},
    {WP_BFG9000,         6},
};
constexpr int32_t NUM_CYCLE = int32_t(sizeof(weapon_cycle) / sizeof(weapon_cycle[0]));

//
// Held state
//

bool G_KeyHeld(KeyCode key)
{
    // Bindings are free numbers from the configuration, so one outside the array has to read as
    // not held.
    return key >= 0 && key < NUM_GAME_KEYS && gameKeyDown[key] != 0;
}

bool G_MouseButtonHeld(int button)
{
    return button >= 0 && button < NUM_MOUSE_BUTTONS && mouseButtons[button] != 0;
}

bool G_JoyButtonHeld(int button)
{
    return button >= 0 && button < NUM_JOY_BUTTONS && joyButtons[button] != 0;
}

// Drops everything held or moved, but leaves a pending weapon request and the turn timer alone.
void G_ClearInputState()
{
    std::memset(gameKeyDown, 0, sizeof(gameKeyDown));
    std::memset(mouseButtons, 0, sizeof(mouseButtons));
    std::memset(joyButtons, 0, sizeof(joyButtons));
    joyXMove = joyYMove = joyStrafeMove = 0;
    mouseXMove = mouseYMove = 0;
}

static PlayerRecord *ConsolePlayer()
{
    return &players[gameFlow.consolePlayer];
}

static void ConsoleMessage(const char *text)
{
    P_SetPlayerMessage(ConsolePlayer(), text, 0, nullptr);
}

//
// Tic commands
//

static bool WeaponAcceptable(const PlayerRecord *p, int32_t weapon)
{
    // Decides which weapons the cycle may stop at, which is stricter than ownership for some of
    // them.
    switch (weapon) {
    case WP_PLASMA_GUN:
    case WP_BFG9000:
        if (gameMission == MISSION_VORN && gameMode == MODE_SHAREWARE)
            return false;
        return p->weaponOwned[weapon] != 0;
    case WP_FIST:
        // With the chainsaw owned the fist is passed over, unless the strength power makes it
        // worth choosing. Both carry number 0.
        return p->weaponOwned[WP_FIST] && !(p->weaponOwned[WP_CHAINSAW] && !p->powers[PW_STRENGTH]);
    default:
        return p->weaponOwned[weapon] != 0;
    }
}

// The weapon number for the next (+1) or previous (-1) usable weapon.
static int32_t CycleWeapon(int32_t direction)
{
    const PlayerRecord *p = ConsolePlayer();
    // A change under way counts as the current weapon, so quick repeated requests step onward
    // instead of finding the same neighbour again.
    int32_t current = p->pendingWeapon != WP_NO_CHANGE ? p->pendingWeapon : p->readyWeapon;
    int32_t start = 0;   // a weapon outside the table starts the search at the fist
    for (int32_t i = 0; i < NUM_CYCLE; ++i) {
        if (weapon_cycle[i].weapon == current) {
            start = i;
            break;
        }
    }
    int32_t i = start;
    // Adding NUM_CYCLE keeps the index from going negative: from the fist at 0, a step back gives
    // (0 - 1 + 9) % 9 = 8, the BFG. Coming round to the start ends the search, so a player with no
    // other usable weapon gets the current number back.
    do {
        i = (i + direction + NUM_CYCLE) % NUM_CYCLE;
    } while (i != start && !WeaponAcceptable(p, weapon_cycle[i].weapon));
    return weapon_cycle[i].number;
}

// One step of double-click detection; true when the second click completes.
static bool DoubleClickStep(DoubleClick *d, bool held)
{
    int32_t b = held ? 1 : 0;
    // A change counts only when more than one tic has passed since the last, which filters out
    // contact bounce. A press, a release and a second press then make a double-click, provided no
    // gap exceeds 20 tics.
    if (b != d->state && d->time > 1) {
        d->state = b;
        if (b)
            d->count++;
        if (d->count == 2) {
            d->count = 0;
            return true;
        }
        d->time = 0;
    } else {
        d->time += ticdup;
        // Too slow: the first click is forgotten. A button still held at this point counts as a
        // fresh first press on the next step.
        if (d->time > 20) {
            d->count = 0;
            d->state = 0;
        }
    }
    return false;
}

static int32_t Clamp(int32_t value, int32_t limit)
{
    if (value > limit)
        return limit;
    if (value < -limit)
        return -limit;
    return value;
}

// Collects held keys, buttons and motion into one command. It also uses up one-shot requests such
// as motion, weapon cycling, pause and save, so each call has effects beyond the command it fills.
void G_BuildTicCommand(TicCommand *out, int32_t maketic)
{
    std::memset(out, 0, sizeof(*out));
    // The remainder of a negative number is negative in C++, so the second step brings it into
    // range: -1 becomes column 127.
    int32_t column = ((maketic % CONSISTENCY_COLUMNS) + CONSISTENCY_COLUMNS) % CONSISTENCY_COLUMNS;
    // RunCommands compares this byte with its own on each machine in a network game.
    out->consistency = gameFlow.consistency[gameFlow.consolePlayer][column];

    // The spectator's input moves the camera only; the command sent carries
    // nothing but its check byte, unless a pause or save must travel.
    TicCommand scratch = *out;
    const bool spectator = gameFlow.spectating && !gameFlow.sendPause && !gameFlow.sendSave;
    TicCommand *cmd = spectator ? &scratch : out;

    const bool strafe = G_KeyHeld(key_strafe) || G_MouseButtonHeld(mouseb_strafe) || G_JoyButtonHeld(joyb_strafe);

    const bool always_run = key_speed >= ALWAYS_RUN_KEY || joyb_speed >= ALWAYS_RUN_BUTTON;
    const bool run_held = (key_speed < ALWAYS_RUN_KEY && G_KeyHeld(key_speed)) ||
                          (joyb_speed < ALWAYS_RUN_BUTTON && G_JoyButtonHeld(joyb_speed));
    // The run key inverts the setting: with always-run on, holding a run binding walks.
    const int32_t speed = always_run != run_held ? 1 : 0;
    // Kept for the spectator camera, whose steps here and in MouseEvent are larger while running.
    lastSpeed = speed;

    if (joyXMove != 0 || G_KeyHeld(key_right) || G_KeyHeld(key_left))
        turnHeld += ticdup;
    else
        turnHeld = 0;
    // A short tap turns by the small step of 320, which helps aiming. Once the key has been held
    // for SLOW_TURN_TICS, the turn goes to 640 walking or 1280 running.
    const int32_t turn_speed = turnHeld < SLOW_TURN_TICS ? 2 : speed;

    // Handled after the speed was worked out, so the toggle takes effect with the next command.
    if (G_KeyHeld(key_qel_autorun)) {
        const char *text;
        if (joyb_speed >= ALWAYS_RUN_BUTTON) {
            joyb_speed = rememberedRunButton;
            // The remembered button can itself be an always-run value, so the text follows the
            // result rather than the key press.
            text = joyb_speed >= ALWAYS_RUN_BUTTON ? "ALWAYS RUN ON" : "ALWAYS RUN OFF";
        } else {
            rememberedRunButton = joyb_speed;
            joyb_speed = ALWAYS_RUN_BUTTON;
            text = "ALWAYS RUN ON";
        }
        ConsoleMessage(text);
        S_PlaySound(nullptr, SFX_ALWAYS_RUN);
        // The index is within the array because G_KeyHeld has just accepted it.
        gameKeyDown[key_qel_autorun] = 0;   // one press toggles once
    }

    int32_t forward = 0, side = 0, turn = 0;
    // While strafe is held, the turn keys and the joystick's x axis sidestep instead of turning.
    if (strafe) {
        if (G_KeyHeld(key_right))
            side += sideMove[speed];
        if (G_KeyHeld(key_left))
            side -= sideMove[speed];
        if (joyXMove > 0)
            side += sideMove[speed];
        if (joyXMove < 0)
            side -= sideMove[speed];
    } else {
        if (G_KeyHeld(key_right))
            turn -= angleTurn[turn_speed];
        if (G_KeyHeld(key_left))
            turn += angleTurn[turn_speed];
        if (joyXMove > 0)
            turn -= angleTurn[turn_speed];
        if (joyXMove < 0)
            turn += angleTurn[turn_speed];
    }

    if (G_KeyHeld(key_up))
        forward += forwardMove[speed];
    if (G_KeyHeld(key_down))
        forward -= forwardMove[speed];
    // Pushing the stick forward gives negative values.
    if (joyYMove < 0)
        forward += forwardMove[speed];
    if (joyYMove > 0)
        forward -= forwardMove[speed];

    if (G_KeyHeld(key_strafeleft) || G_JoyButtonHeld(joyb_strafeleft) || G_MouseButtonHeld(mouseb_strafeleft) ||
        joyStrafeMove < 0)
        side -= sideMove[speed];
    if (G_KeyHeld(key_straferight) || G_JoyButtonHeld(joyb_straferight) || G_MouseButtonHeld(mouseb_straferight) ||
        joyStrafeMove > 0)
        side += sideMove[speed];

    cmd->chat_char = CT_DequeueChar();

    if (G_KeyHeld(key_fire) || G_MouseButtonHeld(mouseb_fire) || G_JoyButtonHeld(joyb_fire))
        cmd->buttons |= BT_ATTACK;
    if (G_KeyHeld(key_use) || G_JoyButtonHeld(joyb_use) || G_MouseButtonHeld(mouseb_use)) {
        cmd->buttons |= BT_USE;
        dclick_forward.count = 0;   // a use already sent needs no double-click
    }

    // A cycle request goes before the number keys. Outside a level it is not used.
    if (gameFlow.gameState == GS_LEVEL && weaponCycleRequest != 0) {
        cmd->buttons |= BT_CHANGE | uint8_t(CycleWeapon(weaponCycleRequest) << BT_WEAPONSHIFT);
    } else {
        const KeyCode weapon_keys[8] = {key_weapon1, key_weapon2, key_weapon3, key_weapon4,
                                        key_weapon5, key_weapon6, key_weapon7, key_weapon8};
        // The first held key in this order wins, since a command has room for one weapon number.
        for (int32_t i = 0; i < 8; ++i) {
            if (G_KeyHeld(weapon_keys[i])) {
                cmd->buttons |= BT_CHANGE | uint8_t(i << BT_WEAPONSHIFT);
                break;
            }
        }
    }
    // Cleared even when unused, so that a request made outside a level does not change the weapon
    // later.
    weaponCycleRequest = 0;

    if (gameFlow.spectating) {
        const int32_t step = lastSpeed ? 16 : 8;
        if (G_KeyHeld(key_qel_cameraup))
            QEL_RaiseSpectator(1, step);
        if (G_KeyHeld(key_qel_cameradown))
            QEL_RaiseSpectator(0, step);
    }

    // These helpers act on the local game outside the command stream, so they are kept away from
    // demos and network games, which could not reproduce them.
    if (!gameFlow.demoRecording && !gameFlow.demoPlayback && !gameFlow.netGame) {
        vileBombKeyDown = G_KeyHeld(key_qel_vilebomb) ? 1 : 0;
        if (G_KeyHeld(key_qel_clearmax)) {
            QEL_ResetMaxVisplanes();
            QEL_RecordMaxVisplanesView();
            ConsoleMessage("Cleared MAX");
        }
        if (G_KeyHeld(key_qel_movetomax)) {
            QEL_MoveToMaxVisplanes();
            ConsoleMessage("Move to MAX");
        }
    }

    // 140 tics are four seconds of display.
    if (G_KeyHeld(key_message_refresh))
        ConsolePlayer()->messageTics = 140;

    if (G_MouseButtonHeld(mouseb_forward))
        forward += forwardMove[speed];
    if (G_MouseButtonHeld(mouseb_backward))
        forward -= forwardMove[speed];

    // Double-clicking the forward or strafe button stands in for the use key. Each has its own
    // detector, so one click on each does not add up to two.
    if (dclick_use) {
        if (DoubleClickStep(&dclick_forward, G_MouseButtonHeld(mouseb_forward)))
            cmd->buttons |= BT_USE;
        if (DoubleClickStep(&dclick_strafe, G_MouseButtonHeld(mouseb_strafe) || G_JoyButtonHeld(joyb_strafe)))
            cmd->buttons |= BT_USE;
    }

    if (!novert)
        forward += mouseYMove;
    // Moving right sidesteps right or, without strafe, lowers the turn, because turns to the right
    // are negative.
    if (strafe)
        side += mouseXMove * 2;
    else
        turn -= mouseXMove * 8;
    if (mouseXMove == 0)
        testControlsSpeed = 0;
    // Used up here; otherwise one movement would repeat in each following command until a new
    // mouse event came.
    mouseXMove = mouseYMove = 0;

    // Several sources can add up: a strafe key together with strafe and a turn key gives 40 + 40 =
    // 80 when running, cut to 50. With the default limit the result also fits the signed byte it
    // is stored in.
    const int32_t limit = forwardMove[1];
    cmd->forward_move = int8_t(Clamp(forward, limit));
    cmd->side_move = int8_t(Clamp(side, limit));
    cmd->turn = int16_t(turn);

    if (gameFlow.sendPause) {
        // Cleared even when the pause is dropped, so a refused request does not come back later.
        gameFlow.sendPause = 0;
        const bool dropped = (menuActive && gameFlow.demoRecording && gameFlow.paused) ||
                             gameFlow.gameAction == GA_LOADGAME;
        // Assigned rather than added, because attack, use and weapon bits would be misread next to
        // BT_SPECIAL.
        if (!dropped)
            cmd->buttons = BT_SPECIAL | BTS_PAUSE;
    }
    if (gameFlow.sendSave) {
        gameFlow.sendSave = 0;
        // The slot travels inside the button byte. RunSpecialCommands shifts it back and keeps
        // three bits, so slots 0 to 7 arrive intact.
        cmd->buttons = uint8_t(BT_SPECIAL | BTS_SAVEGAME | ((gameFlow.saveSlot << BTS_SAVESHIFT) & BTS_SAVEMASK));
    }

    // Rounds the turn to the nearest multiple of 256 and carries the rest, so nothing is lost over
    // time. Two turns of 640 are sent as 768, leaving -128, and then as 512: together 1280.
    if (lowResTurning) {
        int16_t t = int16_t(lowResCarry + cmd->turn);
        int16_t sent = int16_t((t + 128) & 0xff00);
        lowResCarry = int16_t(t - sent);
        cmd->turn = sent;
    }

    // The camera takes the finished moves from scratch, after clamping and rounding, while the
    // command sent keeps the player's body still.
    if (spectator && !menuActive)
        QEL_MoveSpectator(scratch.forward_move, scratch.side_move, scratch.turn);
}

//
// Events
//

// Any key on the title screen or in a title demo opens the menu.
static bool MenuOnAnyInput()
{
    // A demo played on its own is left out, and a pending action means that the screen is about to
    // change.
    return (gameFlow.demoPlayback || gameFlow.gameState == GS_TITLESCREEN) &&
           gameFlow.gameAction == GA_NONE && !gameFlow.singleDemo;
}

static void CycleDisplayPlayer()
{
    // Ends at the console player at the latest, so with nobody else in the game the view returns
    // to the local player.
    do {
        gameFlow.displayPlayer = (gameFlow.displayPlayer + 1) % MAXPLAYERS;
    } while (!gameFlow.playerInGame[gameFlow.displayPlayer] && gameFlow.displayPlayer != gameFlow.consolePlayer);
    // Sounds are placed relative to the viewed player, so they have to follow the new view at
    // once.
    S_UpdateChannels(players[gameFlow.displayPlayer].mapObject);
    if (automapActive)
        AMAP_ActivateView();
}

// The level's own handlers; true when one of them keeps the event.
static bool LevelHandlersTake(const InputEvent *event)
{
    // The order sets the priority: text typed into chat has to be taken before the cheat matcher
    // or the automap can react to the same keys.
    if (CT_HandleEvent(event))
        return true;
    if (ST_HandleCheatInput(event))
        return true;
    if (AMAP_HandleEvent(event))
        return true;
    // after a cheat prefix, keys feed the cheat matcher for a while
    PlayerRecord *p = ConsolePlayer();
    // A positive count swallows the event. Mouse input or an open menu ends the hold at once and
    // lets the event through.
    if (p->cheatInputHold != 0) {
        if (event->type == EV_MOUSE || menuActive)
            p->cheatInputHold = 0;
        else if (p->cheatInputHold > 0)
            return true;
    }
    return false;
}

static int32_t KeyDown(const InputEvent *event)
{
    const KeyCode key = event->data1;
    if (key == key_prevweapon)
        weaponCycleRequest = -1;
    else if (key == key_nextweapon)
        weaponCycleRequest = 1;

    // Pause becomes a request for the tic stream, so all machines stop together. It is not marked
    // as held, unlike the other keys.
    if (key == key_pause)
        gameFlow.sendPause = 1;
    else if (key >= 0 && key < NUM_GAME_KEYS)
        gameKeyDown[key] = 1;

    // A toggle that returns false ends the handling, so later bindings on the same key are not
    // tried.
    if (key == key_qel_spectator && !QEL_ToggleSpectator())
        return 1;
    if (key == key_qel_freeze && !QEL_ToggleFreeze())
        return 1;
    if (key == key_qel_buddha && !QEL_ToggleBuddha())
        return 1;
    if (key == key_qel_notarget && !QEL_ToggleNoTarget())
        return 1;
    if (key == key_qel_limits)
        ConsoleMessage(QEL_SwitchEngineLimits());
    return 1;
}

static int32_t MouseEvent(const InputEvent *event)
{
    if (testControlsMode)
        testControlsSpeed = event->data2 < 0 ? -event->data2 : event->data2;
    for (int32_t b = 0; b < NUM_MOUSE_BUTTONS; ++b) {
        const int32_t now = (event->data1 >> b) & 1;
        // Only a new press acts; a button that stays down through further events does not repeat.
        if (!mouseButtons[b] && now) {
            // While spectating, buttons 3 and 4 move the camera instead of changing weapons.
            if (gameFlow.spectating && !menuActive) {
                const int32_t step = lastSpeed ? 64 : 32;
                if (b == 3)
                    QEL_RaiseSpectator(1, step);
                else if (b == 4)
                    QEL_RaiseSpectator(0, step);
            } else if (b == mouseb_prevweapon) {
                weaponCycleRequest = -1;
            } else if (b == mouseb_nextweapon) {
                weaponCycleRequest = 1;
            }
        }
        mouseButtons[b] = now;
    }
    // Sensitivity 5 passes the motion unchanged, as (5 + 5) / 10 is 1; at 9 a motion of 10 becomes
    // 14. The multiplication comes first so that the fraction is not lost.
    mouseXMove = event->data2 * (mouse_sensitivity + 5) / 10;
    mouseYMove = event->data3 * (mouse_sensitivity + 5) / 10;
    return 1;
}

static int32_t JoystickEvent(const InputEvent *event)
{
    // Collected apart from weaponCycleRequest so that an event without a new press leaves an
    // earlier request standing.
    int32_t pending = 0;
    for (int32_t b = 0; b < NUM_JOY_BUTTONS; ++b) {
        const int32_t now = (event->data1 >> b) & 1;
        if (!joyButtons[b] && now) {
            if (b == joyb_prevweapon)
                pending = -1;
            else if (b == joyb_nextweapon)
                pending = 1;
        }
        joyButtons[b] = now;
    }
    if (pending != 0)
        weaponCycleRequest = pending;
    // Stored unscaled, since G_BuildTicCommand looks only at the sign of each axis.
    joyXMove = event->data2;
    joyYMove = event->data3;
    joyStrafeMove = event->data4;
    return 1;
}

// Returns 1 when the event has been used up. The checks run from the most general to the game's
// own bindings, and an earlier taker keeps the event from the later ones.
int32_t G_HandleEvent(const InputEvent *event)
{
    // During demo playback and the intermission the pause is local and at once.
    if (gameFlow.gameAction == GA_NONE && (gameFlow.demoPlayback || gameFlow.gameState == GS_INTERMISSION) &&
        event->type == EV_KEYDOWN && event->data1 == key_pause) {
        // Flips the local bit. The music resumes only when the tic-stream pause is off as well.
        gameFlow.paused ^= 2;
        if (gameFlow.paused == 0)
            S_ResumeMusicPlayback();
        else
            S_PauseMusicPlayback();
        return 1;
    }

    bool level = false;
    if (event->type == EV_KEYDOWN) {
        if (event->data1 == key_qel_demospeed && (gameFlow.demoPlayback || gameFlow.gameState == GS_TITLESCREEN)) {
            singletics = !singletics;
            return 1;
        }
        if (gameFlow.gameState == GS_LEVEL) {
            // Watching another player is refused in a live deathmatch, where it would give away an
            // opponent's position.
            if (event->data1 == key_spy && (gameFlow.singleDemo || !gameFlow.deathmatch)) {
                CycleDisplayPlayer();
                return 1;
            }
            // In a demo of the title loop other keys open the menu instead of reaching the level's
            // handlers.
            if (gameFlow.demoPlayback && !gameFlow.singleDemo && gameFlow.gameAction == GA_NONE) {
                M_OpenMenuIfClosed();
                return 1;
            }
            level = true;
        } else if (MenuOnAnyInput()) {
            M_OpenMenuIfClosed();
            return 1;
        }
    } else if (MenuOnAnyInput()) {
        // For these events data1 holds the buttons, so motion alone does not open the menu.
        if ((event->type == EV_MOUSE || event->type == EV_JOYSTICK) && event->data1 != 0) {
            M_OpenMenuIfClosed();
            return 1;
        }
        return 0;
    } else {
        level = gameFlow.gameState == GS_LEVEL;
    }

    // Before the key state is recorded, so a key taken by chat, a cheat or the automap does not
    // also move the player.
    if (level && LevelHandlersTake(event))
        return 1;

    if (gameFlow.gameState == GS_FINALE && FIN_HandleEvent(event))
        return 1;

    switch (event->type) {
    case EV_KEYDOWN:
        return KeyDown(event);
    case EV_KEYUP:
        if (event->data1 >= 0 && event->data1 < NUM_GAME_KEYS)
            gameKeyDown[event->data1] = 0;
        // A release is recorded but not claimed, so other handlers can still see it.
        return 0;
    case EV_MOUSE:
        return MouseEvent(event);
    case EV_JOYSTICK:
        return JoystickEvent(event);
    default:
        return 0;
    }
}
