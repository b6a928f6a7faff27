/*
 * Plays key presses and raw events into the menu code and checks the globals it changes: the
 * current menu and row, whether a menu or prompt is up, and the settings behind the rows. The
 * return value of a press is checked as well, since 0 means that the key goes on to the game. The
 * fixture sets the shared settings before M_Init, which clamps them and places the starting rows
 * from them. The last test draws whole screens and compares hashes of the pixels.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d_main.h"
#include "g_input.h"
#include "level_fixture.h"

#include "am_map.h"
#include "ct_chat.h"
#include "d_loop.h"
#include "d_mode.h"
#include "d_player.h"
#include "g_game.h"
#include "i_input.h"
#include "i_palette.h"
#include "i_system.h"
#include "m_classic.h"
#include "m_menu.h"
#include "p_inter.h"
#include "r_data.h"
#include "r_main.h"
#include "s_sound.h"
#include "v_video.h"
#include "w_wad.h"
#include "z_zone.h"

namespace {

// Mixes each pixel in with an exclusive or and then a multiplication, so the order of pixels
// matters as well as their values; the unsigned overflow is intended. It hashes palette indexes
// and not colours. Changing the constants or the order makes the stored hashes useless.
uint64_t ScreenHash()
{
    uint64_t h = 1469598103934665603ull;
    for (int32_t i = 0; i < SCREENBYTES; i++) {
        h ^= ScreenBuffer[i];
        h *= 1099511628211ull;
    }
    return h;
}

// With QEL_MENU_IMAGES set, the screen is written there as a PPM for review.
void WriteImage(const char *name)
{
    const char *dir = getenv("QEL_MENU_IMAGES");
    if (dir == nullptr)
        return;
    // The first palette holds three bytes per colour, so a pixel of value 4 uses bytes 12 to 14.
    const uint8_t *pal = static_cast<const uint8_t *>(W_CacheLumpName("PLAYPAL", ZONE_CACHE));
    std::string path = std::string(dir) + "/" + name + ".ppm";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fprintf(f, "P6 %d %d 255\n", SCREENWIDTH, SCREENHEIGHT);
    for (int32_t i = 0; i < SCREENBYTES; i++)
        fwrite(pal + 3 * ScreenBuffer[i], 1, 3, f);
    fclose(f);
}

class Menus : public ::testing::Test {
protected:
    void SetUp() override
    {
        V_ResetForTest();
        // Skipping here returns from SetUp and leaves out the test body, but TearDown still runs.
        if (!LF_StartProjectIwad(QEL_BINARY_DIR, 64 << 20))
            GTEST_SKIP() << "the project's IWAD is not built";
        LF_ResetGameFlow();
        PlayerRecord::messageLock = 0;
        gameFlow.gameState = GS_TITLESCREEN;
        // These are the starting points the tests count from: gamma 10 is "off", skill 2 is the
        // preselected row, and one step on a volume gives 9 or 7.
        qel_gamma = 10;
        qel_screen_size = 10;
        qel_default_skill = 2;
        sfx_volume = music_volume = 8;
        mouse_sensitivity = 5;
        show_messages = 1;
        detaillevel = 0;
        qel_text_shadows = 0;
        key_qel_nextlevel = 0;
        CT_Init();
        // Comes after the settings, because it clamps them and takes the skill menu's row from
        // qel_default_skill.
        M_Init();
    }
    // Menu, prompt and name entry are globals, so one left open would take the first keys of the
    // next test.
    void TearDown() override
    {
        menuActive = 0;
        promptActive = 0;
        saveNameEntry = 0;
        key_qel_nextlevel = 0;
        LF_ResetGameFlow();
    }
};

// One unbroken session: each step starts where the one before ended, so inserting or removing a
// step shifts what follows. A menu remembers its row, which is why returning to qelMainMenu gives
// 13 again.
TEST_F(Menus, ScriptedKeysMoveThroughTheMenusAndChangeSettings)
{
    // The first two columns are the key and its typed character, -1 for none. The others are the
    // state expected afterwards; a null setting means that no value is checked.
    struct Step {
        int32_t     key, ch;
        MenuRecord *menu;
        int32_t     row, active;
        int        *setting;
        int         value;
    } steps[] = {
        {KEY_ESCAPE,     -1,  &mainMenu,           0,  1, nullptr,          0},
        {KEY_DOWNARROW,  -1,  &mainMenu,           1,  1, nullptr,          0},
        {KEY_UPARROW,    -1,  &mainMenu,           0,  1, nullptr,          0},
        {KEY_UPARROW,    -1,  &mainMenu,           4,  1, nullptr,          0},   // wraps; commercial: 5 rows
        {KEY_DOWNARROW,  -1,  &mainMenu,           0,  1, nullptr,          0},
        {'l',            'l', &mainMenu,           2,  1, nullptr,          0},   // hot key
        {KEY_ENTER,      -1,  &loadMenu,           0,  1, nullptr,          0},
        {KEY_BACKSPACE,  -1,  &mainMenu,           2,  1, nullptr,          0},   // remembered row
        {'o',            'o', &mainMenu,           1,  1, nullptr,          0},
        {KEY_ENTER,      -1,  &qelMainMenu,        0,  1, nullptr,          0},
        {'v',            'v', &qelMainMenu,        7,  1, nullptr,          0},
        {'v',            'v', &qelMainMenu,        13, 1, nullptr,          0},
        {KEY_ENTER,      -1,  &classicOptionsMenu, 0,  1, nullptr,          0},
        {'s',            's', &classicOptionsMenu, 3,  1, nullptr,          0},
        {KEY_RIGHTARROW, -1,  &classicOptionsMenu, 3,  1, &qel_screen_size, 11},
        {KEY_LEFTARROW,  -1,  &classicOptionsMenu, 3,  1, &qel_screen_size, 10},
        {KEY_ENTER,      -1,  &classicOptionsMenu, 3,  1, &qel_screen_size, 11},  // forward on a slider is right
        {KEY_DOWNARROW,  -1,  &classicOptionsMenu, 5,  1, nullptr,          0},   // over the blank row
        {KEY_LEFTARROW,  -1,  &classicOptionsMenu, 5,  1, &mouse_sensitivity, 4},
        {KEY_UPARROW,    -1,  &classicOptionsMenu, 3,  1, nullptr,          0},
        {KEY_UPARROW,    -1,  &classicOptionsMenu, 2,  1, nullptr,          0},
        {KEY_ENTER,      -1,  &classicOptionsMenu, 2,  1, &detaillevel,     1},
        {KEY_UPARROW,    -1,  &classicOptionsMenu, 1,  1, nullptr,          0},
        {KEY_ENTER,      -1,  &classicOptionsMenu, 1,  1, &show_messages,   0},
        {KEY_UPARROW,    -1,  &classicOptionsMenu, 0,  1, nullptr,          0},
        {KEY_UPARROW,    -1,  &classicOptionsMenu, 7,  1, nullptr,          0},
        {KEY_ENTER,      -1,  &soundVolumeMenu,    0,  1, nullptr,          0},
        {KEY_RIGHTARROW, -1,  &soundVolumeMenu,    0,  1, &sfx_volume,      9},
        {KEY_DOWNARROW,  -1,  &soundVolumeMenu,    2,  1, nullptr,          0},
        {KEY_LEFTARROW,  -1,  &soundVolumeMenu,    2,  1, &music_volume,    7},
        {KEY_BACKSPACE,  -1,  &qelMainMenu,        13, 1, nullptr,          0},
        {KEY_BACKSPACE,  -1,  &mainMenu,           1,  1, nullptr,          0},
        {KEY_BACKSPACE,  -1,  &mainMenu,           1,  0, nullptr,          0},   // closes the top menu
        {'`',            '`', &qelMainMenu,        13, 1, nullptr,          0},
        {'`',            '`', &qelMainMenu,        13, 0, nullptr,          0},
        {KEY_ESCAPE,     -1,  &mainMenu,           1,  1, nullptr,          0},   // the classic menu, not the page
        {KEY_ESCAPE,     -1,  &mainMenu,           1,  0, nullptr,          0},
    };
    int n = 0;
    // Every key in the script is consumed, so each press must return 1. Checks are not fatal, so
    // one wrong step can make later ones fail too; the first number reported is the one to look
    // at.
    for (const Step &s : steps) {
        ++n;
        EXPECT_EQ(LF_PressMenuKey(s.key, s.ch), 1) << "step " << n;
        EXPECT_EQ(currentMenu, s.menu) << "step " << n;
        EXPECT_EQ(currentRow, s.row) << "step " << n;
        EXPECT_EQ(menuActive, s.active) << "step " << n;
        if (s.setting != nullptr) {
            EXPECT_EQ(*s.setting, s.value) << "step " << n;
        }
    }
    // Left by the step that switched messages off: the notice appears even though messages are now
    // disabled, and the later steps do not replace it.
    EXPECT_STREQ(players[0].message, "Messages OFF");
}

TEST_F(Menus, UnmatchedKeysReachTheGameAndCapsLockFindsRowsWithoutHotKey)
{
    LF_PressMenuKey(KEY_ESCAPE);
    EXPECT_EQ(LF_PressMenuKey('z', 'z'), 0);
    EXPECT_EQ(currentRow, 0);
    M_SetupNextMenu(&classicOptionsMenu);
    // The search starts below the current row. Row 3 has the hot key 's', so the first row
    // matching character 0 is the blank row 4.
    currentRow = 2;
    EXPECT_EQ(LF_PressMenuKey(KEY_CAPSLOCK, 0), 1);
    EXPECT_EQ(currentRow, 4) << "the blank row has hot key 0";
    EXPECT_EQ(LF_PressMenuKey(KEY_PAGEDOWN), 0) << "page keys are reported as not consumed";
    EXPECT_EQ(LF_PressMenuKey(KEY_DELETE), 0);
}

TEST_F(Menus, PromptsWaitForTheirAnswer)
{
    EXPECT_EQ(LF_PressMenuKey(KEY_F10), 1);
    EXPECT_EQ(promptActive, 1);
    // A prompt counts as an active menu while it is up. Answering it brings back the earlier
    // state, here no menu at all.
    EXPECT_EQ(menuActive, 1);
    EXPECT_NE(strstr(promptText, "(press y to quit to dos.)"), nullptr);
    EXPECT_EQ(LF_PressMenuKey('x', 'x'), 0) << "another key passes to the game";
    EXPECT_EQ(promptActive, 1);
    EXPECT_EQ(LF_PressMenuKey('n', 'n'), 1);
    EXPECT_EQ(promptActive, 0);
    EXPECT_EQ(menuActive, 0);

    // Nightmare: only y starts the game.
    LF_PressMenuKey(KEY_ESCAPE);
    LF_PressMenuKey(KEY_ENTER);   // new game: the skill menu of the second game
    ASSERT_EQ(currentMenu, &skillMenu);
    EXPECT_EQ(currentRow, 2) << "the default skill's row";
    // Two rows down from row 2 is row 4, the nightmare skill, which asks for confirmation before
    // it starts.
    LF_PressMenuKey(KEY_DOWNARROW);
    LF_PressMenuKey(KEY_DOWNARROW);
    LF_PressMenuKey(KEY_ENTER);
    ASSERT_EQ(promptActive, 1);
    // Escape counts as a refusal: no game is started and the menu closes as well.
    LF_PressMenuKey(KEY_ESCAPE);
    EXPECT_EQ(gameFlow.gameAction, GA_NONE);
    EXPECT_EQ(menuActive, 0);
    LF_PressMenuKey(KEY_ESCAPE);
    LF_PressMenuKey(KEY_ENTER);
    // The skill menu remembers row 4, so this Enter brings the prompt up again without moving
    // first.
    LF_PressMenuKey(KEY_ENTER);
    LF_PressMenuKey('y', 'y');
    EXPECT_EQ(gameFlow.gameAction, GA_NEWGAME);
    EXPECT_EQ(gameFlow.pendingSkill, SK_NIGHTMARE);
    EXPECT_EQ(gameFlow.pendingMap, 1);
    EXPECT_EQ(menuActive, 0);

    // "press a key." prompts take any key.
    LF_ResetGameFlow();
    gameFlow.gameState = GS_TITLESCREEN;
    // With no game in progress, this key brings up a notice instead of the save menu.
    LF_PressMenuKey(KEY_F2);
    EXPECT_EQ(promptActive, 1);
    EXPECT_EQ(promptNeedsAnswer, 0);
    EXPECT_EQ(LF_PressMenuKey('k', 'k'), 1);
    EXPECT_EQ(promptActive, 0);
    EXPECT_EQ(menuActive, 0);
}

TEST_F(Menus, WindowCloseAsksThenQuitsWithThePromptUp)
{
    InputEvent quit{EV_QUIT, 0, 0, 0, 0};
    // The first close request only asks; the second, with the prompt still up, takes the answer as
    // yes and exits with status 0. That exit happens in a child process, so TearDown clears the
    // prompt here.
    EXPECT_EQ(M_HandleEvent(&quit), 1);
    EXPECT_EQ(promptActive, 1);
    EXPECT_EXIT(M_HandleEvent(&quit), testing::ExitedWithCode(0), "");
}

TEST_F(Menus, QuitDuringSaveNameEntryIsAnsweredLikeAnyPrompt)
{
    // A user game inside a level is what lets F2 open the save menu; on the title screen the same
    // key gives a notice.
    gameFlow.userGame = 1;
    gameFlow.gameState = GS_LEVEL;
    LF_PressMenuKey(KEY_F2);
    ASSERT_EQ(currentMenu, &saveMenu);
    LF_PressMenuKey(KEY_ENTER);
    ASSERT_EQ(saveNameEntry, 1);
    InputEvent quit{EV_QUIT, 0, 0, 0, 0};
    M_HandleEvent(&quit);
    EXPECT_EQ(saveNameEntry, 0) << "the editor would take the answer";
    EXPECT_EQ(promptActive, 1);
    EXPECT_EQ(LF_PressMenuKey('n', 'n'), 1);
    EXPECT_EQ(promptActive, 0);
    // The prompt restores the state from before it appeared, and that was an open menu.
    EXPECT_EQ(menuActive, 1) << "the save menu stays";
    EXPECT_EQ(currentMenu, &saveMenu);
}

TEST_F(Menus, GammaKeyCyclesWithItsMessages)
{
    EXPECT_EQ(LF_PressMenuKey(KEY_F11), 1);
    EXPECT_EQ(qel_gamma, 11);
    EXPECT_STREQ(players[0].message, "GAMMA CORRECTION LEVEL 1");
    // The levels run from 0 to 14 and wrap: from 11, four presses give 12, 13, 14 and 0. Ten more
    // return to 10, the level that means no correction.
    for (int i = 0; i < 4; i++)
        LF_PressMenuKey(KEY_F11);
    EXPECT_EQ(qel_gamma, 0);
    EXPECT_STREQ(players[0].message, "GAMMA CORRECTION LEVEL 0.50");
    for (int i = 0; i < 10; i++)
        LF_PressMenuKey(KEY_F11);
    EXPECT_EQ(qel_gamma, 10);
    EXPECT_STREQ(players[0].message, "GAMMA CORRECTION OFF");
    LF_PressMenuKey(KEY_ESCAPE);
    LF_PressMenuKey(KEY_F11);
    EXPECT_EQ(qel_gamma, 11) << "also with a menu up";
}

TEST_F(Menus, ScreenSizeHotKeysAndTheAutomap)
{
    EXPECT_EQ(LF_PressMenuKey('='), 1);
    EXPECT_EQ(qel_screen_size, 11);
    // 13 is the largest size; the key is still handled there but changes nothing.
    qel_screen_size = 13;
    LF_PressMenuKey('=');
    EXPECT_EQ(qel_screen_size, 13);
    automapActive = 1;
    EXPECT_EQ(LF_PressMenuKey('-'), 0) << "the automap zooms with it";
    automapActive = 0;
    LF_PressMenuKey('-');
    EXPECT_EQ(qel_screen_size, 12);
}

TEST_F(Menus, MouseStepsARowPerThirtyOneUnits)
{
    while (I_TicsSinceStart() < 1)   // the wait starts at tic 0
        I_SleepMs(5);
    // Vertical mouse movement is ignored unless this is 0. The fixture does not set it, so the
    // test puts it back to 1 at the end.
    novert = 0;
    LF_PressMenuKey(KEY_ESCAPE);
    // A negative vertical movement steps down, so 31 units take row 0 to row 1. The same event
    // right afterwards falls into the waiting time and is not consumed.
    InputEvent move{EV_MOUSE, 0, 0, -31, 0};
    EXPECT_EQ(M_HandleEvent(&move), 1);
    EXPECT_EQ(currentRow, 1);
    EXPECT_EQ(M_HandleEvent(&move), 0) << "ignored for a while";
    EXPECT_EQ(currentRow, 1);
    novert = 1;
}

TEST_F(Menus, NextLevelKeyFollowsTheTables)
{
    key_qel_nextlevel = 'k';
    gameFlow.gameState = GS_LEVEL;
    // Each case gives the current place and the one expected next. The third map leads to the
    // secret ninth, which returns to the fourth; the last map of the last episode goes back to the
    // start. Map 15 leads to 31 only if the loaded data has that map.
    struct Case { GameMode mode; int32_t episode, map, next_episode, next_map; } cases[] = {
        {MODE_RETAIL,     1, 3,  1, 9},
        {MODE_RETAIL,     1, 9,  1, 4},
        {MODE_RETAIL,     4, 8,  1, 1},
        {MODE_SHAREWARE,  1, 8,  1, 1},
        {MODE_REGISTERED, 1, 8,  2, 1},
        {MODE_COMMERCIAL, 1, 30, 1, 1},
        {MODE_COMMERCIAL, 1, 15, 1, W_LookupLump("map31") >= 0 ? 31 : 16},
    };
    for (const Case &c : cases) {
        gameMode = c.mode;
        gameFlow.episode = c.episode;
        gameFlow.map = c.map;
        // Cleared for each case, so that the new-game action must come from this key press and not
        // from the case before.
        gameFlow.gameAction = GA_NONE;
        EXPECT_EQ(LF_PressMenuKey('k', 'k'), 1);
        EXPECT_EQ(gameFlow.gameAction, GA_NEWGAME);
        EXPECT_EQ(gameFlow.pendingEpisode, c.next_episode) << c.mode << " " << c.episode << " " << c.map;
        EXPECT_EQ(gameFlow.pendingMap, c.next_map) << c.mode << " " << c.episode << " " << c.map;
    }
    gameFlow.netGame = 1;
    gameFlow.gameAction = GA_NONE;
    EXPECT_EQ(LF_PressMenuKey('k', 'k'), 0) << "not in a network game";
    // The cases above changed the mode, and the main menu differs by mode: the scripted test
    // counts on its five commercial rows.
    gameMode = MODE_COMMERCIAL;
}

TEST_F(Menus, SettingsOutsideTheirTablesAreClamped)
{
    qel_gamma = 99;
    qel_screen_size = -4;
    qel_default_skill = 9;
    sfx_volume = 200;
    music_volume = -1;
    detaillevel = 7;
    show_messages = 3;
    // Running it again after the fixture's call clamps the bad values. Each is moved to the
    // nearest end of its range, for example 99 to 14 for gamma and -4 to 3 for the screen size,
    // because they are used as indexes and slider positions.
    M_Init();
    EXPECT_EQ(qel_gamma, 14);
    EXPECT_EQ(qel_screen_size, 3);
    EXPECT_EQ(qel_default_skill, 4);
    EXPECT_EQ(skillMenu.lastRow, 4);
    EXPECT_EQ(sfx_volume, 15);
    EXPECT_EQ(music_volume, 0);
    EXPECT_EQ(detaillevel, 1);
    EXPECT_EQ(show_messages, 1);
    // From the clamped 14 the level wraps to 0, so the message is the one for the lowest level.
    LF_PressMenuKey(KEY_F11);
    EXPECT_STREQ(players[0].message, "GAMMA CORRECTION LEVEL 0.50");
}

TEST_F(Menus, TickerBlinksTheSkullAndFadesTextRows)
{
    // The first change takes ten ticks and the next one eight, so the two loops have different
    // lengths.
    for (int i = 0; i < 10; i++)
        M_TickMenu();
    EXPECT_EQ(skullFrame, 1);
    for (int i = 0; i < 8; i++)
        M_TickMenu();
    EXPECT_EQ(skullFrame, 0);

    menuActive = 1;
    M_SetupNextMenu(&qelMainMenu);
    currentRow = 13;
    // The selected row is set to full highlight on each tick. Once another row is selected it
    // loses one per tick: 5 falls to 2 after three ticks, then stops at 0 and does not go below.
    M_TickMenu();
    EXPECT_EQ(qelMainMenu.items[13].highlightFade, 5);
    currentRow = 7;
    for (int i = 0; i < 3; i++)
        M_TickMenu();
    EXPECT_EQ(qelMainMenu.items[13].highlightFade, 2);
    for (int i = 0; i < 5; i++)
        M_TickMenu();
    EXPECT_EQ(qelMainMenu.items[13].highlightFade, 0);
}

TEST_F(Menus, SmallTextLinesAndTheScreenEdge)
{
    const int32_t w = M_SmallTextWidth("AB");
    EXPECT_EQ(M_SmallTextWidth("ab"), w) << "upper-cased";
    // The blank and the '{' have no glyph, so each adds 4 units to the width of the two letters.
    EXPECT_EQ(M_SmallTextWidth("A B{"), w + 8) << "blanks and unknown characters advance 4";
    EXPECT_EQ(M_DrawSmallText(10, 20, "AB"), 10 + w);
    EXPECT_EQ(M_DrawSmallText(10, 20, "AB\nA"), 10 + M_SmallTextWidth("A")) << "a new line starts at x";
    EXPECT_EQ(M_DrawSmallText(10, 20, nullptr), 10);
    // Far too wide for the screen: drawing has to stop at the right edge instead of running on
    // into the next line of pixels.
    std::string wide(200, 'M');
    EXPECT_LE(M_DrawSmallText(0, 50, wide.c_str()), SCREENWIDTH);

    // wrapping breaks at the last blank that keeps a line within the width; a longer word stays whole
    struct Case { const char *text; int32_t width; const char *wrapped; } cases[] = {
        {"AB AB AB", 2 * w + 4, "AB AB\nAB"},
        {"AB AB AB", 2 * w + 3, "AB\nAB\nAB"},
        {"ABABAB AB", w, "ABABAB\nAB"},
        {"AB\nAB AB", 2 * w + 4, "AB\nAB AB"},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        // Wraps in place by turning blanks into newlines, so the length stays the same and no
        // extra room is needed. "AB AB" takes two words plus a 4-unit blank: it fits in 2 * w + 4
        // and breaks at one unit less.
        M_WrapSmallText(text.data(), c.width);
        EXPECT_EQ(text, c.wrapped) << c.text << " in " << c.width;
    }
}

// The screens were reviewed as images (QEL_MENU_IMAGES=dir writes them).
TEST_F(Menus, ScreensMatchTheReviewedImages)
{
    struct Shot {
        const char *name;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*setup)();
        uint64_t hash;
    } shots[] = {
        {"main", [] { LF_PressMenuKey(KEY_ESCAPE); }, 0x98ea9c2212aec5b1ull},
        {"skill", [] { LF_PressMenuKey(KEY_ESCAPE); LF_PressMenuKey(KEY_ENTER); }, 0xe33821ba5dfcb069ull},
        {"options", [] { LF_PressMenuKey(KEY_ESCAPE); LF_PressMenuKey('o', 'o'); LF_PressMenuKey(KEY_ENTER); LF_PressMenuKey('v', 'v'); LF_PressMenuKey('v', 'v'); LF_PressMenuKey(KEY_ENTER); }, 0x2f0c3d6e4393bb6bull},
        {"quit", [] { LF_PressMenuKey(KEY_F10); }, 0x0d830f41f2aceaadull},
    };
    for (const Shot &s : shots) {
        // Puts the menus back to their starting rows; otherwise a row remembered from the shot
        // before would change where these keys lead.
        M_Init();
        gametic = 0;
        s.setup();
        // The menu does not paint every pixel, so anything left on the screen would change the
        // hash.
        memset(ScreenBuffer, 0, SCREENBYTES);
        M_DrawMenu();
        WriteImage(s.name);
        // On a mismatch the new hash is printed in hexadecimal, ready for the table if the change
        // in the drawing was intended.
        EXPECT_EQ(ScreenHash(), s.hash) << s.name << std::hex << " " << ScreenHash();
        // Closed by hand so that the next shot's first key opens the menu instead of closing it.
        menuActive = 0;
        promptActive = 0;
    }
}

}  // namespace
