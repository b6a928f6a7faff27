// The spectator camera and the freeze, buddha and no-target toggles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "level_fixture.h"

#include "d_event.h"
#include "d_loop.h"
#include "d_player.h"
#include "g_game.h"
#include "g_input.h"
#include "info.h"
#include "m_menu.h"
#include "m_random.h"
#include "p_mobj.h"
#include "p_pspr.h"
#include "p_user.h"
#include "qel_playmodes.h"
#include "tables.h"

namespace {

// One map unit in fixed point, so that expected positions read in whole units.
constexpr Fixed U = FX_UNIT;

// The modes live in gameFlow, the player records and spectatorCamera, all of them global, so each
// test starts by giving them fresh values.
class PlayModes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Replaces the whole state first, since an assignment made before it would be lost.
        gameFlow = GameFlowState{};
        gameFlow.gameState = GS_LEVEL;
        gameFlow.playerInGame[0] = 1;
        for (PlayerRecord &p : players)
            p = PlayerRecord{};
        spectatorCamera = SpectatorCamera{};
        menuActive = 0;
    }
    // Leaves no level state, network flag or spectator mode behind for other tests in the process.
    void TearDown() override { gameFlow = GameFlowState{}; }

    // Turns a null message into an empty string, so it can be compared without a check.
    static std::string Message(int slot = 0) { return players[slot].message ? players[slot].message : ""; }
};

// The three modes share one rule: refused while recording, playing a demo or in a network game,
// otherwise flipped, with a message to the console player in each case.
TEST_F(PlayModes, TogglesAndTheirRefusals)
{
    struct Mode {
        const char *name;
        int32_t (*toggle)();
        // The lambdas capture nothing and so convert to function pointers. Two of them return a
        // masked cheat bit, so "on" means non-zero and not 1.
        int32_t (*state)();
        const char *on, *off;
        const char *refusals[3];   // demo recording, demo playback, network game
    } modes[] = {
        {"freeze", QEL_ToggleFreeze, [] { return gameFlow.freeze; }, "FREEZE MODE ON", "FREEZE MODE OFF",
         {"FREEZE NOT AVAILABLE IN DEMO RECORDING", "FREEZE NOT AVAILABLE IN DEMO PLAYING",
          "FREEZE NOT AVAILABLE IN MULTIPLAYER GAME"}},
        {"buddha", QEL_ToggleBuddha, [] { return players[gameFlow.consolePlayer].cheats & CF_BUDDHA; },
         "BUDDHA MODE ON", "BUDDHA MODE OFF",
         {"BUDDHA NOT AVAILABLE IN DEMO RECORDING", "BUDDHA NOT AVAILABLE IN DEMO PLAYING",
          "BUDDHA NOT AVAILABLE IN MULTIPLAYER GAME"}},
        {"no-target", QEL_ToggleNoTarget, [] { return players[gameFlow.consolePlayer].cheats & CF_NOTARGET; },
         "NOTARGET MODE ON", "NOTARGET MODE OFF",
         {"NOTARGET NOT AVAILABLE IN DEMO RECORDING", "NOTARGET NOT AVAILABLE IN DEMO PLAYING",
          "NOTARGET NOT AVAILABLE IN MULTIPLAYER GAME"}},
    };
    for (const Mode &m : modes) {
        // Run again for each mode, so that messages and flags of the one before can't satisfy
        // these checks.
        SetUp();
        // A console player other than 0 shows that the toggles look the slot up. The god mode bit
        // set next must survive each toggle.
        gameFlow.consolePlayer = 1;
        players[1].cheats = CF_GODMODE;

        // Tested in order: recording, then playback, then network game.
        struct Refusal { int rec, play, net, message; } refusals[] = {
            {1, 1, 1, 0}, {1, 0, 0, 0}, {0, 1, 1, 1}, {0, 1, 0, 1}, {0, 0, 1, 2},
        };
        // The last field indexes refusals. With all three flags set the answer is the recording
        // text, so the first test that applies wins.
        for (const Refusal &r : refusals) {
            gameFlow.demoRecording = r.rec;
            gameFlow.demoPlayback = r.play;
            gameFlow.netGame = r.net;
            // A refused toggle returns 0 and leaves the state as it was, but still posts its
            // reason.
            EXPECT_EQ(m.toggle(), 0) << m.name;
            EXPECT_EQ(m.state(), 0) << m.name;
            EXPECT_EQ(Message(1), m.refusals[r.message]) << m.name << " " << r.rec << r.play << r.net;
        }
        gameFlow.demoRecording = gameFlow.demoPlayback = gameFlow.netGame = 0;

        EXPECT_EQ(m.toggle(), 1) << m.name;
        EXPECT_NE(m.state(), 0) << m.name;
        EXPECT_EQ(Message(1), m.on) << m.name;
        EXPECT_EQ(players[1].messageTics, 140) << m.name;
        EXPECT_EQ(m.toggle(), 1) << m.name;
        EXPECT_EQ(m.state(), 0) << m.name;
        EXPECT_EQ(Message(1), m.off) << m.name;
        EXPECT_EQ(players[1].cheats, CF_GODMODE) << m.name << ": other cheat bits stay";
        EXPECT_EQ(players[0].message, nullptr) << m.name << ": only the console player is told";
    }
}

// The camera can be switched even with all three refusing flags set.
TEST_F(PlayModes, SpectatorIsNeverRefused)
{
    gameFlow.demoRecording = gameFlow.demoPlayback = gameFlow.netGame = 1;
    EXPECT_EQ(QEL_ToggleSpectator(), 1);
    EXPECT_EQ(gameFlow.spectating, 1);
    EXPECT_EQ(Message(), "SPECTATOR MODE ON");
    EXPECT_EQ(QEL_ToggleSpectator(), 1);
    EXPECT_EQ(gameFlow.spectating, 0);
    EXPECT_EQ(Message(), "SPECTATOR MODE OFF");
}

TEST_F(PlayModes, CameraMovesTurnsAndRises)
{
    // Facing east: forward 50 runs 25 units along cosine 65535 and sine 25;
    // a positive side step goes right, that is south.
    QEL_MoveSpectator(50, 0, 0);
    // 50 * 32768 is 25 units in fixed point. Multiplied by 65535 and shifted down by 16 this gives
    // 1638375, which is 65535 * 25 and just short of 25 full units.
    EXPECT_EQ(spectatorCamera.x, 65535 * 25);
    EXPECT_EQ(spectatorCamera.y, 25 * 25);
    spectatorCamera = SpectatorCamera{};
    QEL_MoveSpectator(0, 40, 0);
    // Facing east, right is three quarters of a full circle, entry 6144 of the 8192 fine angles. A
    // side step of 40 covers 20 units, nearly all of it along negative y.
    EXPECT_EQ(spectatorCamera.x, (int64_t(TAB_FineCosine[6144]) * 40 * 32768) >> 16);
    EXPECT_EQ(spectatorCamera.y, (int64_t(TAB_FineSine[6144]) * 40 * 32768) >> 16);
    EXPECT_LT(spectatorCamera.y, -19 * U);

    // The turn comes first and wraps: a quarter turn left twice, then back.
    spectatorCamera = SpectatorCamera{};
    // The 16-bit turn is the upper half of the 32-bit angle: 0x4000 becomes 0x40000000, a quarter
    // circle.
    QEL_MoveSpectator(0, 0, 0x4000);
    EXPECT_EQ(spectatorCamera.angle, ANG_90);
    // Half a circle added to 90 degrees gives 270, and the step already uses the new angle. Going
    // backwards while facing south raises y by about 25 units.
    QEL_MoveSpectator(-50, 0, int16_t(-0x8000));
    EXPECT_EQ(spectatorCamera.angle, ANG_270);
    EXPECT_EQ(spectatorCamera.y, (int64_t(TAB_FineSine[6144]) * -50 * 32768) >> 16) << "backwards while facing south";
    EXPECT_GT(spectatorCamera.y, 24 * U);

    spectatorCamera.z = 41 * U;
    // The first argument chooses up or down and the second is the distance in whole units: 41 + 16
    // = 57, then 57 - 64 = -7. The height is not held at zero.
    QEL_RaiseSpectator(1, 16);
    EXPECT_EQ(spectatorCamera.z, 57 * U);
    QEL_RaiseSpectator(0, 64);
    EXPECT_EQ(spectatorCamera.z, -7 * U);
}

// While the mode is off, each player's think copies that player's view into the one shared camera,
// so the last slot to run decides where it stands.
TEST_F(PlayModes, CameraFollowsTheLastPlayerThinkUntilSwitchedOn)
{
    TinyLevel level;
    LF_StartTinyWorld(level);
    gameFlow.netGame = 1;
    for (int i = 0; i < 4; i++) {
        gameFlow.playerInGame[i] = 1;
        // The four starts differ in place, the last being (150, 300), so the camera's position
        // tells which player wrote it.
        MapThing start{int16_t(-300 + 150 * i), int16_t(100 * i), 90, int16_t(i + 1), 7};
        P_SpawnMapThing(&start);
        ASSERT_NE(players[i].mapObject, nullptr);
        players[i].readyWeapon = WP_PISTOL;
        P_ResetWeaponSprites(&players[i]);
    }
    // Slot order matters: player 3 runs last, so the camera must end up at that player's position,
    // 41 units above its z.
    for (PlayerRecord &p : players)
        P_RunPlayerTic(&p);
    const MapObject *fourth = players[3].mapObject;
    EXPECT_EQ(spectatorCamera.x, fourth->x);
    EXPECT_EQ(spectatorCamera.y, fourth->y);
    EXPECT_EQ(spectatorCamera.z, fourth->z + 41 * U);
    EXPECT_EQ(spectatorCamera.angle, ANG_90);

    // Switched on, the camera is left where it was while the players go on.
    QEL_ToggleSpectator();
    // A copy, because spectatorCamera itself is what the following tics might change.
    const SpectatorCamera before = spectatorCamera;
    // Only player 0 is told to walk, but all four still think. One of them writing to the camera
    // would move it away from the saved position.
    players[0].command.forward_move = 50;
    for (int t = 0; t < 3; t++)
        for (PlayerRecord &p : players)
            P_RunPlayerTic(&p);
    EXPECT_EQ(spectatorCamera.x, before.x);
    EXPECT_EQ(spectatorCamera.y, before.y);
    EXPECT_EQ(spectatorCamera.z, before.z);
}

// There are two separate views: QEL_SetSpectatorView stores the last drawn one, while
// QEL_GetSpectatorView reads the camera. Setting the first must leave the camera at x 5 and angle
// 0.
TEST_F(PlayModes, LastDrawnViewIsKeptApartFromTheCamera)
{
    spectatorCamera.x = 5 * U;
    QEL_SetSpectatorView(1 * U, 2 * U, 3 * U, ANG_180);
    Fixed x, y, z;
    BinaryAngle angle;
    QEL_GetLastDrawnView(&x, &y, &z, &angle);
    EXPECT_EQ(x, 1 * U);
    EXPECT_EQ(y, 2 * U);
    EXPECT_EQ(z, 3 * U);
    EXPECT_EQ(angle, ANG_180);
    QEL_GetSpectatorView(&x, &y, &z, &angle);
    EXPECT_EQ(x, 5 * U);
    EXPECT_EQ(angle, 0u);
}

// The tic-command builder drives the camera; the command sent moves nothing
// and the play stream is not drawn from.
TEST_F(PlayModes, TicCommandsMoveTheCameraWithoutTouchingTheWorld)
{
    // The bindings are global and not covered by the fixture, so they are saved here and put back
    // at the end.
    const int saved_speed = joyb_speed;
    const KeyCode saved_up = key_qel_cameraup;
    joyb_speed = 5;   // a button of its own: walk unless asked to run
    key_qel_cameraup = 'r';
    // Drops keys held by earlier tests, which would otherwise add to the camera's movement.
    G_ClearInputState();
    gameFlow.spectating = 1;
    const int32_t index = rng_play_index;

    InputEvent up = {EV_KEYDOWN, key_up, 0, 0, 0};
    InputEvent raise = {EV_KEYDOWN, 'r', 0, 0, 0};
    // The events only mark the keys as held. The movement happens when the next command is built.
    G_HandleEvent(&up);
    G_HandleEvent(&raise);
    TicCommand cmd;
    G_BuildTicCommand(&cmd, 0);
    // The input went to the camera, so the command that would drive the player has to be empty.
    EXPECT_EQ(cmd.forward_move, 0);
    EXPECT_EQ(cmd.side_move, 0);
    EXPECT_EQ(cmd.turn, 0);
    EXPECT_EQ(cmd.buttons, 0);
    // A step of 25 is 12.5 units: 25 * 32768 * 65535 shifted down by 16 is 819187, the same as
    // 65535 * 12 + 32767.
    EXPECT_EQ(spectatorCamera.x, 65535 * 12 + (65535 >> 1)) << "a walking step of 25";
    EXPECT_EQ(spectatorCamera.z, 8 * U);

    // With a menu open the camera stays put.
    menuActive = 1;
    const Fixed x = spectatorCamera.x;
    G_BuildTicCommand(&cmd, 1);
    EXPECT_EQ(spectatorCamera.x, x);
    menuActive = 0;
    // Spectating must not draw from the play random stream, or the game would run differently with
    // the camera on.
    EXPECT_EQ(rng_play_index, index);

    G_ClearInputState();
    joyb_speed = saved_speed;
    key_qel_cameraup = saved_up;
}

}  // namespace
