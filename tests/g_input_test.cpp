/*
 * Drives the input layer from both ends: a test feeds events to G_HandleEvent, has
 * G_BuildTicCommand turn the held state into a command, then checks that command and the globals
 * left behind. The state is global (bindings, gameFlow, players, menuActive), so the fixture sets
 * a known starting point, and table-driven tests call SetUp again for each row. Order matters: an
 * event must come before the build that reads it, and a build changes state too, since it uses up
 * mouse motion, weapon requests and pause or save requests. Several tests also change globals the
 * fixture does not hold and reset those at their end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d_event.h"
#include "d_loop.h"
#include "d_main.h"
#include "d_mode.h"
#include "d_player.h"
#include "g_game.h"
#include "g_input.h"
#include "i_input.h"
#include "m_menu.h"
#include "qel_limits.h"

namespace {

// SetUp fills this by position, so a field added or moved here needs the same change in the list
// there. Two swapped fields of one type would still compile and then restore each other's values.
struct Saved {
    KeyCode key_speed, key_qel_autorun, key_qel_spectator, key_qel_freeze, key_qel_buddha, key_qel_notarget,
        key_qel_limits, key_qel_demospeed, key_prevweapon, key_nextweapon;
    int joyb_speed, joyb_prevweapon, joyb_nextweapon, dclick_use, novert, mouse_sensitivity, qel_vanilla_limits;
    int32_t ticdup;
    GameMission mission;
    GameMode    mode;
};

class GInput : public ::testing::Test {
protected:
    Saved saved;

    void SetUp() override
    {
        // The copy must come first, because the lines below overwrite ticdup and joyb_speed.
        saved = {key_speed,  key_qel_autorun, key_qel_spectator, key_qel_freeze,   key_qel_buddha,
                 key_qel_notarget, key_qel_limits, key_qel_demospeed, key_prevweapon, key_nextweapon,
                 joyb_speed, joyb_prevweapon, joyb_nextweapon, dclick_use, novert, mouse_sensitivity,
                 qel_vanilla_limits, ticdup, gameMission, gameMode};
        // Zeroing clears the net game, demo, pause and spectating flags in one go. After that only
        // what a running level needs is set: the state, and player 0 as present.
        std::memset(&gameFlow, 0, sizeof(gameFlow));
        gameFlow.gameState = GS_LEVEL;
        gameFlow.playerInGame[0] = 1;
        for (PlayerRecord &p : players)
            p = PlayerRecord{};
        // Weapon cycling starts from the pending weapon and falls back to the ready one only when
        // the pending one is WP_NO_CHANGE, so both need a defined value.
        players[0].readyWeapon = WP_PISTOL;
        players[0].pendingWeapon = WP_NO_CHANGE;
        menuActive = 0;
        singletics = 0;
        ticdup = 1;
        joyb_speed = 5;   // a button of its own, so commands walk unless asked to run
        lowResTurning = 0;
        lowResCarry = 0;
        // The always-run toggle goes back to this button when it has not remembered another one
        // during the test.
        rememberedRunButton = 2;
        G_ClearInputState();
        // let the double-click detectors forget earlier tests
        for (int i = 0; i < 25; ++i)
            Build();
        turnHeld = 0;
        weaponCycleRequest = 0;
        players[0].message = nullptr;
    }

    void TearDown() override
    {
        key_speed = saved.key_speed;
        key_qel_autorun = saved.key_qel_autorun;
        key_qel_spectator = saved.key_qel_spectator;
        key_qel_freeze = saved.key_qel_freeze;
        key_qel_buddha = saved.key_qel_buddha;
        key_qel_notarget = saved.key_qel_notarget;
        key_qel_limits = saved.key_qel_limits;
        key_qel_demospeed = saved.key_qel_demospeed;
        key_prevweapon = saved.key_prevweapon;
        key_nextweapon = saved.key_nextweapon;
        joyb_speed = saved.joyb_speed;
        joyb_prevweapon = saved.joyb_prevweapon;
        joyb_nextweapon = saved.joyb_nextweapon;
        dclick_use = saved.dclick_use;
        novert = saved.novert;
        mouse_sensitivity = saved.mouse_sensitivity;
        qel_vanilla_limits = saved.qel_vanilla_limits;
        ticdup = saved.ticdup;
        gameMission = saved.mission;
        gameMode = saved.mode;
        menuActive = 0;
        singletics = 0;
        lowResTurning = 0;
        // Keys still held at the end of a row would otherwise count as held in the next one.
        G_ClearInputState();
        std::memset(&gameFlow, 0, sizeof(gameFlow));
    }

    // Passes one event to the responder and returns its answer: 1 when the event was consumed, 0
    // when it is left for others. The meaning of d1 to d4 depends on the type: a key, or a button
    // mask followed by axis values.
    static int32_t Send(int32_t type, int32_t d1, int32_t d2 = 0, int32_t d3 = 0, int32_t d4 = 0)
    {
        InputEvent ev = {type, d1, d2, d3, d4};
        return G_HandleEvent(&ev);
    }
    static int32_t Down(KeyCode key) { return Send(EV_KEYDOWN, key); }
    static int32_t Up(KeyCode key) { return Send(EV_KEYUP, key); }

    // Builds one command from the current input state. Each call stands for one step of time, so
    // tests repeat it to let turn and double-click counters advance.
    static TicCommand Build(int32_t maketic = 0)
    {
        TicCommand cmd;
        // The command starts as garbage, so a field the builder forgets to write shows up as a
        // wrong value instead of passing as zero.
        std::memset(&cmd, 0xee, sizeof(cmd));
        G_BuildTicCommand(&cmd, maketic);
        return cmd;
    }

    // Maps a null message to an empty string, because constructing std::string from a null pointer
    // is undefined. Tests can then compare "no message" like any other text.
    static std::string Message()
    {
        return players[0].message ? players[0].message : "";
    }
};

TEST_F(GInput, MovementFromKeysButtonsAndJoystick)
{
    // One row gives the held inputs and the expected command. Walking forward is 25 and running
    // 50, sideways 24 and 40, turning 640 and 1280; left turns are positive, and so are moves to
    // the right.
    struct Case {
        const char          *name;
        std::vector<KeyCode> keys;
        int32_t              joy_buttons, joy_x, joy_y, joy_strafe;
        int32_t              mouse_buttons;
        int                  run_button;   // joyb_speed
        int                  forward, side, turn;
    } cases[] = {
        {"up walks",                  {'w'},                  0, 0, 0, 0, 0, 5,  25, 0, 0},
        {"up runs with shift",        {'w', KEY_SHIFT},       0, 0, 0, 0, 0, 5,  50, 0, 0},
        {"down",                      {'s'},                  0, 0, 0, 0, 0, 5,  -25, 0, 0},
        {"strafe left walks",         {'a'},                  0, 0, 0, 0, 0, 5,  0, -24, 0},
        {"strafe right runs",         {'d', KEY_SHIFT},       0, 0, 0, 0, 0, 5,  0, 40, 0},
        {"right turns",               {KEY_RIGHTARROW},       0, 0, 0, 0, 0, 5,  0, 0, -640},
        {"left turns running",        {KEY_LEFTARROW, KEY_SHIFT}, 0, 0, 0, 0, 0, 5, 0, 0, 1280},
        {"alt + right slides",        {KEY_ALT, KEY_RIGHTARROW}, 0, 0, 0, 0, 0, 5, 0, 24, 0},
        {"joystick x turns",          {},                     0, 100, 0, 0, 0, 5, 0, 0, -640},
        {"joystick x slides with strafe button", {},          1 << 1, -100, 0, 0, 0, 5, 0, -24, 0},
        {"joystick forward",          {},                     0, 0, -100, 0, 0, 5, 25, 0, 0},
        {"joystick strafe axis",      {},                     0, 0, 0, 100, 0, 5, 0, 24, 0},
        {"joystick run button",       {'w'},                  1 << 5, 0, 0, 0, 0, 5, 50, 0, 0},
        {"always-run button walks with shift", {'w', KEY_SHIFT}, 0, 0, 0, 0, 0, 29, 25, 0, 0},
        {"always-run button runs",    {'w'},                  0, 0, 0, 0, 0, 29, 50, 0, 0},
        {"key, mouse and joystick forward are clamped", {'w'}, 0, 0, -100, 0, 1 << 2, 5, 50, 0, 0},
        {"key and mouse forward add", {'w'},                  0, 0, 0, 0, 1 << 2, 5, 50, 0, 0},
        {"left and right cancel",     {'a', 'd'},             0, 0, 0, 0, 0, 5, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // Rows must not see each other's keys, so every row starts from a fresh fixture state.
        SetUp();
        // Has to follow SetUp, which puts button 5 back. Button 5 runs only while pressed, whereas
        // the value 29 makes running the default and turns shift into a walk key.
        joyb_speed = c.run_button;
        for (KeyCode k : c.keys)
            Down(k);
        // Sent for every row, also with all zeros. Pushing an axis to -100 forward gives the same
        // 25 as the key, so the amount pushed does not scale the speed.
        Send(EV_JOYSTICK, c.joy_buttons, c.joy_x, c.joy_y, c.joy_strafe);
        if (c.mouse_buttons)
            Send(EV_MOUSE, c.mouse_buttons, 0, 0);
        // Without this the first build would give the slow turn of 320 instead of the 640 or 1280
        // in the table.
        turnHeld = 100;   // past the slow start
        TicCommand cmd = Build();
        // The sources are added before the limit applies: key plus mouse is 25 + 25 = 50, and with
        // the joystick the sum of 75 is cut to 50.
        EXPECT_EQ(cmd.forward_move, c.forward) << c.name;
        EXPECT_EQ(cmd.side_move, c.side) << c.name;
        EXPECT_EQ(cmd.turn, c.turn) << c.name;
        EXPECT_EQ(cmd.buttons & (BT_ATTACK | BT_USE), 0) << c.name;
        TearDown();
    }
}

TEST_F(GInput, TurboTablesAndRunKeyAtOrAbove256)
{
    // A run key of 256 or more is no real key but means running all the time, so 'w' alone gives
    // 50.
    key_speed = 256;   // always run
    Down('w');
    EXPECT_EQ(Build().forward_move, 50);
    // "-turbo" scaled tables: the limit is the run forward speed
    forwardMove[0] = 100;
    // The clamp follows this entry rather than a fixed 50; otherwise neither 127 nor the walking
    // speed of 100 below could get through.
    forwardMove[1] = 127;
    EXPECT_EQ(Build().forward_move, 127);
    key_speed = KEY_SHIFT;
    EXPECT_EQ(Build().forward_move, 100);
    // TearDown does not hold the speed tables, so they are put back here. The expectations above
    // are the non-fatal kind, so these lines run even after a failed one.
    forwardMove[0] = 25;
    forwardMove[1] = 50;
}

TEST_F(GInput, KeyboardTurnStartsSlow)
{
    // The slow phase is counted in tics, not in commands: each build adds ticdup to the held time,
    // and the turn stays at 320 while that is below 6. With ticdup 2 the counts are 2, 4, 6, so
    // the third command is the first fast one; with 3 it is the second.
    struct Case {
        int32_t              dup;
        bool                 run;
        std::vector<int16_t> turns;
    } cases[] = {
        {1, false, {320, 320, 320, 320, 320, 640, 640}},
        {1, true,  {320, 320, 320, 320, 320, 1280}},
        {2, false, {320, 320, 640, 640}},
        {3, true,  {320, 1280}},
    };
    for (const Case &c : cases) {
        SetUp();
        ticdup = c.dup;
        if (c.run)
            Down(KEY_SHIFT);
        Down(KEY_LEFTARROW);
        std::vector<int16_t> got;
        for (size_t i = 0; i < c.turns.size(); ++i)
            got.push_back(Build().turn);
        EXPECT_EQ(got, c.turns) << "dup " << c.dup << " run " << c.run;
        // letting go starts the next turn slowly again
        Up(KEY_LEFTARROW);
        // This build is needed, not just checked: the held time is reset by building a command
        // with no turn key down. Turning right afterwards starts at 320 again, even with shift
        // held.
        EXPECT_EQ(Build().turn, 0);
        Down(KEY_RIGHTARROW);
        EXPECT_EQ(Build().turn, -320);
        TearDown();
    }
}

TEST_F(GInput, MouseMotionIsScaledAndUsedOnce)
{
    // Motion is scaled by (sensitivity + 5) / 10 in whole numbers, then a turn is -8 times the
    // result and a slide 2 times it. At sensitivity 5 the factor is 1, so dx 10 gives -80, or 20
    // with the strafe key.
    struct Case {
        int  sensitivity;
        bool strafe, no_vertical;
        int  dx, dy;
        int  forward, side, turn;
    } cases[] = {
        {5, false, false, 10, 7, 7, 0, -80},
        {5, true,  false, 10, 0, 0, 20, 0},
        {0, false, false, 10, 0, 0, 0, -40},    // 10 * 5 / 10
        {0, false, false, -3, -3, -1, 0, 8},    // -15 / 10 truncates towards zero
        {9, false, false, 3, 0, 0, 0, -32},     // 3 * 14 / 10 = 4
        {5, false, true,  0, 30, 0, 0, 0},
        {5, false, false, 0, 90, 50, 0, 0},     // clamped
    };
    for (const Case &c : cases) {
        SetUp();
        mouse_sensitivity = c.sensitivity;
        // With this set, vertical motion no longer walks the player: the row with dy 30 expects a
        // forward move of 0.
        novert = c.no_vertical;
        if (c.strafe)
            Down(KEY_ALT);
        EXPECT_EQ(Send(EV_MOUSE, 0, c.dx, c.dy), 1);
        TicCommand cmd = Build();
        EXPECT_EQ(cmd.forward_move, c.forward) << c.sensitivity << " " << c.dx << "," << c.dy;
        EXPECT_EQ(cmd.side_move, c.side) << c.sensitivity << " " << c.dx << "," << c.dy;
        EXPECT_EQ(cmd.turn, c.turn) << c.sensitivity << " " << c.dx << "," << c.dy;
        // A second build without a new event must find no motion left, or one flick of the mouse
        // would keep turning the player.
        cmd = Build();
        EXPECT_EQ(cmd.turn, 0) << "the motion of one event is used once";
        EXPECT_EQ(cmd.side_move, 0);
        TearDown();
    }
    // several events between two commands: only the last one's motion
    Send(EV_MOUSE, 0, 100, 0);
    // An event replaces the stored motion instead of adding to it: 2 * -8 gives -16, and the
    // earlier 100 leaves no trace.
    Send(EV_MOUSE, 0, 2, 0);
    EXPECT_EQ(Build().turn, -16);
}

TEST_F(GInput, LowResolutionTurnsCarryTheRest)
{
    // Sent turns are rounded to multiples of 256 and the difference is carried on. 640 rounds up
    // to 768 and leaves -128; the next 640 becomes 512 with that carry, which is already a
    // multiple, so nothing remains.
    lowResTurning = 1;
    Send(EV_MOUSE, 0, -80, 0);   // a built turn of 640
    EXPECT_EQ(Build().turn, 768);
    EXPECT_EQ(lowResCarry, -128);
    Send(EV_MOUSE, 0, -80, 0);
    EXPECT_EQ(Build().turn, 512);
    EXPECT_EQ(lowResCarry, 0);

    // the sent turns never drift more than 128 from the built ones
    const int dxs[] = {-80, 3, 17, -1, -300, 45, 0, 9, -9, 2000, -2000, 7};
    // Running totals, kept in 64 bits. Comparing the sums rather than single turns is what proves
    // the carry: a rounding error dropped each time would pile up past 128.
    int64_t built = 0, sent = 0;
    for (int dx : dxs) {
        Send(EV_MOUSE, 0, dx, 0);
        TicCommand cmd = Build();
        // The unrounded turn is worked out here by the -8 rule, which holds only at a mouse
        // sensitivity of 5, where the scale factor is 1.
        built += -8 * dx;
        sent += cmd.turn;
        EXPECT_EQ(cmd.turn & 0xff, 0) << dx;
        EXPECT_LE(std::abs(built - sent), 128) << dx;
    }
}

TEST_F(GInput, AlwaysRunKeyTogglesOncePerPress)
{
    // Button 3 differs from the fixture's remembered 2, so getting 3 back later shows that the
    // toggle stored the button it replaced.
    joyb_speed = 3;
    Down(KEY_CAPSLOCK);
    Down('w');
    // The toggle happens inside the build, not in the event handler, so the key press alone
    // changes nothing yet. The speed for this command was chosen before it, hence 25.
    TicCommand cmd = Build();
    EXPECT_EQ(cmd.forward_move, 25) << "the toggled command keeps its own speed";
    EXPECT_EQ(joyb_speed, 20);
    EXPECT_EQ(rememberedRunButton, 3);
    EXPECT_EQ(Message(), "ALWAYS RUN ON");
    EXPECT_EQ(Build().forward_move, 50);
    EXPECT_EQ(joyb_speed, 20) << "still held: no second toggle";
    // Releasing the key re-arms the toggle; without the key-up the second press would count as the
    // same hold.
    Up(KEY_CAPSLOCK);
    Down(KEY_CAPSLOCK);
    Build();
    EXPECT_EQ(joyb_speed, 3);
    EXPECT_EQ(Message(), "ALWAYS RUN OFF");

    // from the start-up value (an always-run button) back to the remembered 2
    SetUp();
    joyb_speed = 29;
    Down(KEY_CAPSLOCK);
    Build();
    EXPECT_EQ(joyb_speed, 2);
    EXPECT_EQ(Message(), "ALWAYS RUN OFF");
}

TEST_F(GInput, WeaponCycle)
{
    // Each row gives the owned weapons, the starting weapon and a direction of 1 or -1. The
    // expected number is the one sent in the command, which is not unique per weapon: the super
    // shotgun goes out as 2 like the shotgun, and the chainsaw as 0 like the fist.
    struct Case {
        const char          *name;
        std::vector<int32_t> owned;
        int32_t              ready, pending;
        bool                 strength;
        GameMission          mission;
        GameMode             mode;
        int32_t              direction;
        int32_t              number;
    } cases[] = {
        {"next from shotgun: super shotgun", {WP_PISTOL, WP_SHOTGUN, WP_SUPER_SHOTGUN}, WP_SHOTGUN, WP_NO_CHANGE, false,
         MISSION_VORN2, MODE_COMMERCIAL, 1, 2},
        {"pending weapon counts over the ready one", {WP_PISTOL, WP_SHOTGUN, WP_CHAINGUN}, WP_PISTOL, WP_SHOTGUN, false,
         MISSION_VORN, MODE_REGISTERED, 1, 3},
        {"previous from pistol: chainsaw, fist skipped", {WP_FIST, WP_CHAINSAW, WP_PISTOL}, WP_PISTOL, WP_NO_CHANGE,
         false, MISSION_VORN, MODE_REGISTERED, -1, 0},
        {"previous wraps past the fist to the BFG", {WP_FIST, WP_PISTOL, WP_BFG9000}, WP_FIST, WP_NO_CHANGE, false,
         MISSION_VORN, MODE_REGISTERED, -1, 6},
        {"no plasma gun in the shareware game", {WP_FIST, WP_CHAINGUN, WP_PLASMA_GUN}, WP_CHAINGUN, WP_NO_CHANGE, false,
         MISSION_VORN, MODE_SHAREWARE, 1, 0},
        {"plasma gun in the full game", {WP_FIST, WP_CHAINGUN, WP_PLASMA_GUN}, WP_CHAINGUN, WP_NO_CHANGE, false,
         MISSION_VORN, MODE_REGISTERED, 1, 5},
        {"fist skipped with the chainsaw", {WP_FIST, WP_CHAINSAW, WP_BFG9000}, WP_CHAINSAW, WP_NO_CHANGE, false,
         MISSION_VORN, MODE_REGISTERED, -1, 6},
        {"fist taken with strength", {WP_FIST, WP_CHAINSAW, WP_BFG9000}, WP_CHAINSAW, WP_NO_CHANGE, true,
         MISSION_VORN, MODE_REGISTERED, -1, 0},
        {"back to the start when nothing else", {WP_PISTOL}, WP_PISTOL, WP_NO_CHANGE, false, MISSION_VORN,
         MODE_REGISTERED, 1, 1},
        {"a weapon outside the order starts at the fist", {WP_PISTOL}, 77, WP_NO_CHANGE, false, MISSION_VORN,
         MODE_REGISTERED, 1, 1},
    };
    for (const Case &c : cases) {
        SetUp();
        // Mission and mode decide which weapons the cycle may offer. An owned plasma gun is passed
        // over in shareware, so the search wraps round to the fist and sends 0 instead of 5.
        gameMission = c.mission;
        gameMode = c.mode;
        for (int32_t w : c.owned)
            players[0].weaponOwned[w] = 1;
        players[0].readyWeapon = c.ready;
        players[0].pendingWeapon = c.pending;
        // Strength makes the fist selectable although the chainsaw is owned. Going back from the
        // chainsaw then sends 0 instead of wrapping to the BFG's 6.
        players[0].powers[PW_STRENGTH] = c.strength ? 1 : 0;
        weaponCycleRequest = c.direction;
        TicCommand cmd = Build();
        EXPECT_EQ(cmd.buttons & BT_CHANGE, BT_CHANGE) << c.name;
        EXPECT_EQ((cmd.buttons & BT_WEAPONMASK) >> BT_WEAPONSHIFT, c.number) << c.name;
        // The request must be cleared by the build, or the next command would switch weapons
        // again.
        EXPECT_EQ(weaponCycleRequest, 0) << c.name;
        TearDown();
    }
}

TEST_F(GInput, WeaponRequestsFromKeysButtonsAndNumberKeys)
{
    // Two owned weapons are enough to see a switch. The ready weapon stays the pistol throughout,
    // because building a command does not change the player.
    players[0].weaponOwned[WP_PISTOL] = 1;
    players[0].weaponOwned[WP_SHOTGUN] = 1;
    key_nextweapon = ']';
    Down(']');
    EXPECT_EQ(weaponCycleRequest, 1);
    EXPECT_EQ(Build().buttons, BT_CHANGE | (2 << BT_WEAPONSHIFT));

    Send(EV_MOUSE, 1 << 4, 0, 0);   // mouseb_prevweapon
    EXPECT_EQ(weaponCycleRequest, -1);
    Build();
    // Requests come from a button going down, not from its being held. The handler has to compare
    // with the previous event, since each mouse event repeats the full button mask.
    Send(EV_MOUSE, 1 << 4, 0, 0);   // still held: no new request
    EXPECT_EQ(weaponCycleRequest, 0);

    joyb_nextweapon = 6;
    Send(EV_JOYSTICK, 1 << 6, 0, 0, 0);
    EXPECT_EQ(weaponCycleRequest, 1);
    Build();
    Send(EV_JOYSTICK, 1 << 6, 0, 0, 0);
    EXPECT_EQ(weaponCycleRequest, 0);

    // number keys: the first held one; outside a level a request is dropped
    Down('3');
    Down('5');
    // Number key '3' sends 2, one less than its digit. With '5' held as well the lower key wins,
    // so the command does not carry 4.
    EXPECT_EQ(Build().buttons, BT_CHANGE | (2 << BT_WEAPONSHIFT));
    gameFlow.gameState = GS_INTERMISSION;
    weaponCycleRequest = 1;
    EXPECT_EQ(Build().buttons, BT_CHANGE | (2 << BT_WEAPONSHIFT));
    EXPECT_EQ(weaponCycleRequest, 0);
}

TEST_F(GInput, ButtonsAndDoubleClickUse)
{
    Down(KEY_CTRL);
    Down(' ');
    EXPECT_EQ(Build().buttons, BT_ATTACK | BT_USE);
    Up(KEY_CTRL);
    Up(' ');

    // mouse forward button: press, release, press within 20 tics gives use
    auto run = [](const std::vector<int> &states) {
        std::vector<int> uses;
        for (int s : states) {
            Send(EV_MOUSE, s ? 1 << 2 : 0, 0, 0);
            uses.push_back((Build().buttons & BT_USE) ? 1 : 0);
        }
        return uses;
    };
    for (int i = 0; i < 25; ++i)
        Build();
    // The presses start at positions 0 and 6. Use appears at 6 only, and holding the button at 7
    // does not repeat it.
    EXPECT_EQ(run({1, 1, 1, 0, 0, 0, 1, 1}), (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 0}));
    // too slow: the count is forgotten after 20 tics
    std::vector<int> slow = {0, 0, 1, 0};
    // The first press is at position 2 and the second at 26, so 24 tics lie between them and the
    // pair no longer counts as a double click.
    slow.insert(slow.end(), 22, 0);
    slow.push_back(1);
    std::vector<int> uses = run(slow);
    EXPECT_EQ(std::count(uses.begin(), uses.end(), 1), 0);
    // switched off
    dclick_use = 0;
    // Same kind of press pair as the quick one, now four tics apart, so the setting alone is what
    // keeps use from appearing.
    uses = run({0, 0, 1, 0, 0, 0, 1});
    EXPECT_EQ(std::count(uses.begin(), uses.end(), 1), 0);
}

TEST_F(GInput, PauseAndSaveTravelAsSpecialCommands)
{
    // A special command replaces the whole button byte. Saving puts the slot two bits up: slot 5
    // gives 0x82 + (5 << 2) = 0x96, slot 3 gives 0x8e. Rows expecting BT_ATTACK are those where
    // the pause is dropped and the normal buttons stay.
    struct Case {
        const char *name;
        int32_t     send_pause, send_save, slot;
        int32_t     menu, recording, paused, action;
        uint8_t     buttons;
    } cases[] = {
        {"pause",                                   1, 0, 0, 0, 0, 0, GA_NONE,     0x81},
        {"pause with the menu open",                1, 0, 0, 1, 0, 1, GA_NONE,     0x81},
        {"pause while recording, paused, menu open", 1, 0, 0, 1, 1, 1, GA_NONE,    BT_ATTACK},
        {"pause while a saved game is to load",     1, 0, 0, 0, 0, 0, GA_LOADGAME, BT_ATTACK},
        {"save slot 5",                             0, 1, 5, 0, 0, 0, GA_NONE,     0x96},
        {"a save wins over a pause",                1, 1, 3, 0, 0, 0, GA_NONE,     0x8e},
    };
    for (const Case &c : cases) {
        SetUp();
        // Fire and forward are held so that both effects show: the fire button gives way to the
        // special byte, while movement still goes out at 25.
        Down(KEY_CTRL);
        Down('w');
        gameFlow.sendPause = c.send_pause;
        gameFlow.sendSave = c.send_save;
        gameFlow.saveSlot = c.slot;
        menuActive = c.menu;
        gameFlow.demoRecording = c.recording;
        gameFlow.paused = c.paused;
        gameFlow.gameAction = c.action;
        TicCommand cmd = Build();
        EXPECT_EQ(cmd.buttons, c.buttons) << c.name;
        EXPECT_EQ(cmd.forward_move, 25) << c.name;
        // Both requests are cleared even in the rows that send no pause. A dropped request must
        // not wait and fire later, when the menu closes or the load is done.
        EXPECT_EQ(gameFlow.sendPause, 0) << c.name;
        EXPECT_EQ(gameFlow.sendSave, 0) << c.name;
        EXPECT_EQ(Build().buttons, BT_ATTACK) << c.name << ": sent once";
        TearDown();
    }
    // the pause key asks for the command and is not held
    EXPECT_EQ(Down(KEY_PAUSE), 1);
    EXPECT_EQ(gameFlow.sendPause, 1);
    EXPECT_EQ(gameKeyDown[KEY_PAUSE], 0);
}

TEST_F(GInput, CommandCarriesTheConsistencyByte)
{
    gameFlow.consolePlayer = 1;
    // Different values for the two players catch a builder that reads the wrong row. Tic 130 has
    // to land in entry 2, as 130 - 128 = 2, so the second index wraps.
    gameFlow.consistency[1][2] = 0x5a;
    gameFlow.consistency[0][2] = 0x11;
    TicCommand cmd = Build(130);
    EXPECT_EQ(cmd.consistency, 0x5a);
    EXPECT_EQ(cmd.extra_a, 0);
    EXPECT_EQ(cmd.extra_b, 0);
    EXPECT_EQ(cmd.extra_e, 0);
}

TEST_F(GInput, SpectatorCommandsCarryNothingButPauses)
{
    // Everything the player holds must stay out of the command while the camera is free, but the
    // consistency byte still has to be filled in.
    gameFlow.spectating = 1;
    gameFlow.consistency[0][7] = 0x42;
    Down('w');
    Down(KEY_CTRL);
    Send(EV_MOUSE, 0, 50, 0);
    TicCommand cmd = Build(7);
    EXPECT_EQ(cmd.forward_move, 0);
    EXPECT_EQ(cmd.side_move, 0);
    EXPECT_EQ(cmd.turn, 0);
    EXPECT_EQ(cmd.buttons, 0);
    EXPECT_EQ(cmd.consistency, 0x42);

    // Pausing still works for a spectator, because the pause byte is put in independently of the
    // movement input.
    gameFlow.sendPause = 1;
    cmd = Build(7);
    EXPECT_EQ(cmd.buttons, 0x81);
}

TEST_F(GInput, ClearedAtLevelLoad)
{
    Down('w');
    // Buttons and motion are both set for mouse and joystick, so a clear that forgets either one
    // shows up as a move, a turn or a button.
    Send(EV_MOUSE, 0x07, 5, 5);
    Send(EV_JOYSTICK, 0xfffff, 1, 1, 1);
    G_ClearInputState();
    TicCommand cmd = Build();
    EXPECT_EQ(cmd.forward_move, 0);
    EXPECT_EQ(cmd.side_move, 0);
    EXPECT_EQ(cmd.turn, 0);
    EXPECT_EQ(cmd.buttons, 0);
}

TEST_F(GInput, BindingsOutsideTheTrackedRangeAreNeverHeld)
{
    // Each binding lies outside what its device can report, on either side: 12 and 25 are too
    // high, -7 is negative and 4000 is beyond the key table. They must read as "not held" rather
    // than index out of range.
    mouseb_fire = 12;
    joyb_fire = -7;
    joyb_use = 25;
    key_use = 4000;
    Send(EV_MOUSE, 0xff, 0, 0);
    Send(EV_JOYSTICK, 0xfffff, 0, 0, 0);
    Down(4000);
    EXPECT_EQ(Build().buttons & (BT_ATTACK | BT_USE), 0);
    // The fixture does not hold these four bindings, so they are set again here for the tests that
    // follow.
    mouseb_fire = 0;
    joyb_fire = 0;
    joyb_use = 3;
    key_use = ' ';
}

TEST_F(GInput, ProductKeysReadWhileBuilding)
{
    key_qel_vilebomb = 'v';
    key_qel_clearmax = 'c';
    Down('v');
    Down('c');
    // Both keys take effect here rather than at the key press, as the builder looks at the held
    // state.
    Build();
    EXPECT_EQ(vileBombKeyDown, 1);
    EXPECT_EQ(Message(), "Cleared MAX");
    // not while a demo records: the state stays as it was
    Up('v');
    gameFlow.demoRecording = 1;
    players[0].message = nullptr;
    Build();
    EXPECT_EQ(vileBombKeyDown, 1);
    EXPECT_EQ(Message(), "");
    gameFlow.demoRecording = 0;
    Build();
    // The release happened while recording and was not copied then. The first build after
    // recording ends catches up with it.
    EXPECT_EQ(vileBombKeyDown, 0);
    // the message key shows the last message again
    players[0].messageTics = 3;
    Down(KEY_ENTER);
    Build();
    EXPECT_EQ(players[0].messageTics, 140);
    key_qel_vilebomb = 0;
    key_qel_clearmax = 0;
}

// Which events the responder keeps, by state.
TEST_F(GInput, ResponderConsumes)
{
    // A row describes the game state, one event, whether the responder should consume it, and
    // whether the menu should open as a result.
    struct Case {
        const char *name;
        int32_t     state, demo, single_demo, action;
        InputEvent  event;
        int32_t     consumed, opens_menu;
    } cases[] = {
        {"level key-down",            GS_LEVEL, 0, 0, GA_NONE, {EV_KEYDOWN, 'x', 0, 0, 0}, 1, 0},
        {"level key-up",              GS_LEVEL, 0, 0, GA_NONE, {EV_KEYUP, 'x', 0, 0, 0}, 0, 0},
        {"level mouse",               GS_LEVEL, 0, 0, GA_NONE, {EV_MOUSE, 0, 1, 1, 0}, 1, 0},
        {"level joystick",            GS_LEVEL, 0, 0, GA_NONE, {EV_JOYSTICK, 0, 0, 0, 0}, 1, 0},
        {"level quit",                GS_LEVEL, 0, 0, GA_NONE, {EV_QUIT, 0, 0, 0, 0}, 0, 0},
        {"title key opens the menu",  GS_TITLESCREEN, 0, 0, GA_NONE, {EV_KEYDOWN, 'x', 0, 0, 0}, 1, 1},
        {"title mouse button",        GS_TITLESCREEN, 0, 0, GA_NONE, {EV_MOUSE, 1, 0, 0, 0}, 1, 1},
        {"title mouse motion",        GS_TITLESCREEN, 0, 0, GA_NONE, {EV_MOUSE, 0, 9, 9, 0}, 0, 0},
        {"title joystick button",     GS_TITLESCREEN, 0, 0, GA_NONE, {EV_JOYSTICK, 1 << 19, 0, 0, 0}, 1, 1},
        {"title key-up",              GS_TITLESCREEN, 0, 0, GA_NONE, {EV_KEYUP, 'x', 0, 0, 0}, 0, 0},
        {"title key, action pending", GS_TITLESCREEN, 0, 0, GA_NEWGAME, {EV_KEYDOWN, 'x', 0, 0, 0}, 1, 0},
        {"demo key opens the menu",   GS_LEVEL, 1, 0, GA_NONE, {EV_KEYDOWN, 'x', 0, 0, 0}, 1, 1},
        {"single demo key is a game key", GS_LEVEL, 1, 1, GA_NONE, {EV_KEYDOWN, 'x', 0, 0, 0}, 1, 0},
        {"demo mouse motion",         GS_LEVEL, 1, 0, GA_NONE, {EV_MOUSE, 0, 3, 3, 0}, 0, 0},
        {"intermission key",          GS_INTERMISSION, 0, 0, GA_NONE, {EV_KEYDOWN, 'x', 0, 0, 0}, 1, 0},
        {"finale mouse",              GS_FINALE, 0, 0, GA_NONE, {EV_MOUSE, 0, 0, 0, 0}, 1, 0},
    };
    for (const Case &c : cases) {
        SetUp();
        gameFlow.gameState = c.state;
        gameFlow.demoPlayback = c.demo;
        gameFlow.singleDemo = c.single_demo;
        gameFlow.gameAction = c.action;
        // The responder takes a pointer to a non-const event, so it gets a copy and not the const
        // row.
        InputEvent ev = c.event;
        EXPECT_EQ(G_HandleEvent(&ev), c.consumed) << c.name;
        EXPECT_EQ(menuActive, c.opens_menu) << c.name;
        TearDown();
    }
}

TEST_F(GInput, LocalPauseInDemosAndIntermission)
{
    gameFlow.demoPlayback = 1;
    EXPECT_EQ(Down(KEY_PAUSE), 1);
    // The local pause flips its own bit, 2, and sends no command, since a demo's commands must
    // stay as recorded. The bit set by a real pause is left alone, which is why 1 becomes 3
    // further down.
    EXPECT_EQ(gameFlow.paused, 2);
    EXPECT_EQ(gameFlow.sendPause, 0);
    Down(KEY_PAUSE);
    EXPECT_EQ(gameFlow.paused, 0);

    gameFlow.demoPlayback = 0;
    gameFlow.gameState = GS_INTERMISSION;
    gameFlow.paused = 1;
    Down(KEY_PAUSE);
    EXPECT_EQ(gameFlow.paused, 3);

    // with an action pending the key asks for a pause command instead
    gameFlow.paused = 0;
    gameFlow.gameAction = GA_ADVANCELEVEL;
    Down(KEY_PAUSE);
    EXPECT_EQ(gameFlow.paused, 0);
    EXPECT_EQ(gameFlow.sendPause, 1);
}

TEST_F(GInput, DemoSpeedKeyOnlyInDemosAndTitle)
{
    key_qel_demospeed = 'z';
    gameFlow.gameState = GS_TITLESCREEN;
    // The speed key is looked at before the rule that any key opens the menu on the title screen,
    // so the menu stays closed.
    EXPECT_EQ(Down('z'), 1);
    EXPECT_EQ(singletics, 1);
    EXPECT_EQ(menuActive, 0);
    gameFlow.gameState = GS_LEVEL;
    gameFlow.demoPlayback = 1;
    Down('z');
    EXPECT_EQ(singletics, 0);
    // in a game of one's own it is an ordinary key
    gameFlow.demoPlayback = 0;
    Down('z');
    EXPECT_EQ(singletics, 0);
    EXPECT_EQ(gameKeyDown['z'], 1);
}

TEST_F(GInput, SpyKeyCyclesDisplayPlayer)
{
    gameFlow.playerInGame[2] = 1;
    EXPECT_EQ(Down(KEY_F12), 1);
    // Player 1 is not in the game and is skipped. The next press wraps from 2 back to 0.
    EXPECT_EQ(gameFlow.displayPlayer, 2);
    Down(KEY_F12);
    EXPECT_EQ(gameFlow.displayPlayer, 0);
    // alone: stays on the console player
    gameFlow.playerInGame[2] = 0;
    gameFlow.consolePlayer = gameFlow.displayPlayer = 0;
    Down(KEY_F12);
    EXPECT_EQ(gameFlow.displayPlayer, 0);
    // in deathmatch it is an ordinary key, except in a single-demo playback
    gameFlow.playerInGame[2] = 1;
    gameFlow.deathmatch = 1;
    Down(KEY_F12);
    EXPECT_EQ(gameFlow.displayPlayer, 0);
    EXPECT_EQ(gameKeyDown[KEY_F12], 1);
    // A single demo lifts the deathmatch restriction, so the view moves to player 2 again.
    gameFlow.demoPlayback = gameFlow.singleDemo = 1;
    Down(KEY_F12);
    EXPECT_EQ(gameFlow.displayPlayer, 2);
    // in a title demo the spy key still watches, outside deathmatch
    gameFlow.deathmatch = 0;
    gameFlow.singleDemo = 0;
    Down(KEY_F12);
    EXPECT_EQ(gameFlow.displayPlayer, 0);
    EXPECT_EQ(menuActive, 0);
}

TEST_F(GInput, CheatInputHoldKeepsKeysFromTheGame)
{
    players[0].cheatInputHold = 5;
    EXPECT_EQ(Down('w'), 1);
    EXPECT_EQ(gameKeyDown['w'], 0);
    // A key-up is normally passed on with 0, so the 1 here comes from the hold.
    EXPECT_EQ(Up('w'), 1) << "key-ups are kept too";
    // a mouse event ends the hold (and is handled as usual)
    EXPECT_EQ(Send(EV_MOUSE, 0, 0, 0), 1);
    EXPECT_EQ(players[0].cheatInputHold, 0);
    Down('w');
    EXPECT_EQ(gameKeyDown['w'], 1);
    // an open menu ends it as well
    players[0].cheatInputHold = 5;
    menuActive = 1;
    Down('s');
    EXPECT_EQ(players[0].cheatInputHold, 0);
    EXPECT_EQ(gameKeyDown['s'], 1);
    // outside a level the hold does not apply
    menuActive = 0;
    players[0].cheatInputHold = 5;
    gameFlow.gameState = GS_INTERMISSION;
    Down('d');
    EXPECT_EQ(gameKeyDown['d'], 1);
    EXPECT_EQ(players[0].cheatInputHold, 5);
}

TEST_F(GInput, PlayModeKeysAndTheLimitKey)
{
    // Three actions share one key on purpose. The test depends on their fixed order: freeze, then
    // buddha, then limits.
    key_qel_spectator = 'p';
    key_qel_freeze = 'k';
    key_qel_buddha = 'k';
    key_qel_limits = 'k';
    key_qel_notarget = 'n';

    Down('p');
    EXPECT_EQ(gameFlow.spectating, 1);
    EXPECT_EQ(Message(), "SPECTATOR MODE ON");

    // a refused toggle ends the key's handling: buddha and limits untouched
    qel_vanilla_limits = 1;
    gameFlow.demoRecording = 1;
    EXPECT_EQ(Down('k'), 1);
    EXPECT_EQ(Message(), "FREEZE NOT AVAILABLE IN DEMO RECORDING");
    EXPECT_EQ(gameFlow.freeze, 0);
    EXPECT_EQ(players[0].cheats & CF_BUDDHA, 0);
    EXPECT_EQ(qel_vanilla_limits, 1);

    gameFlow.demoRecording = 0;
    gameFlow.netGame = 1;
    Down('n');
    EXPECT_EQ(Message(), "NOTARGET NOT AVAILABLE IN MULTIPLAYER GAME");
    EXPECT_EQ(players[0].cheats & CF_NOTARGET, 0);

    // all three act, in order, and the limit set flips last
    gameFlow.netGame = 0;
    Down('k');
    EXPECT_EQ(gameFlow.freeze, 1);
    EXPECT_EQ(players[0].cheats & CF_BUDDHA, CF_BUDDHA);
    EXPECT_EQ(qel_vanilla_limits, 0);
    // Each action writes its own message over the one before, so the text that remains shows which
    // ran last.
    EXPECT_EQ(Message(), "ENGINE LIMITS SET TO VORN-PLUS");

    // the limit key works in network games too
    key_qel_freeze = key_qel_buddha = 0;
    gameFlow.netGame = 1;
    Down('k');
    EXPECT_EQ(qel_vanilla_limits, 1);
    EXPECT_EQ(Message(), "ENGINE LIMITS SET TO VANILLA");
    QEL_SetEngineLimits(nullptr);
}

TEST_F(GInput, SpectatorMouseButtonsMoveTheCamera)
{
    gameFlow.spectating = 1;
    // button 3 (the next-weapon button) raises the camera instead
    Send(EV_MOUSE, 1 << 3, 0, 0);
    EXPECT_EQ(weaponCycleRequest, 0);
    // The release is needed because only a new press makes a request; without it the next event
    // would look like the same hold.
    Send(EV_MOUSE, 0, 0, 0);
    // with the menu open it is a weapon button again
    menuActive = 1;
    Send(EV_MOUSE, 1 << 3, 0, 0);
    EXPECT_EQ(weaponCycleRequest, 1);
}

TEST_F(GInput, ControlsTestMouseSpeed)
{
    testControlsMode = 1;
    Send(EV_MOUSE, 0, -37, 0);
    // The speed is the size of the motion without its sign, and it is already set by the event,
    // before any build.
    EXPECT_EQ(testControlsSpeed, 37);
    Build();
    EXPECT_EQ(testControlsSpeed, 37);
    Build();
    EXPECT_EQ(testControlsSpeed, 0) << "no motion in the last command";
    // The controls test mode is not part of the fixture and would otherwise stay on for later
    // tests.
    testControlsMode = 0;
}

}  // namespace
