/*
 * Drives the settings pages by key presses and checks three things: the variable behind a row, the
 * value drawn for it, and what a written configuration file brings back. The settings are
 * process-wide globals, so the fixture sets a known start before each test and many tests put back
 * what they changed. A page is shown first, then the starting value is written, then the key is
 * pressed, because the key acts on the page and row that are current. DrawnValues compares what a
 * page drawer leaves in ScreenBuffer with the expected text drawn alone. Without the built IWAD
 * the tests are skipped.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "am_map.h"
#include "d_main.h"
#include "d_title.h"
#include "g_demo.h"
#include "g_input.h"
#include "g_saveg.h"
#include "gusconf.h"
#include "hu_widgets.h"
#include "i_oplmusic.h"
#include "i_palette.h"
#include "i_video.h"
#include "level_fixture.h"
#include "p_saveg.h"
#include "p_spec.h"
#include "qel_diagnostics.h"
#include "st_bar.h"
#include "temp_dir.h"

#include "ct_chat.h"
#include "d_player.h"
#include "g_game.h"
#include "i_input.h"
#include "i_sound.h"
#include "m_bindings.h"
#include "m_bindpages.h"
#include "m_classic.h"
#include "m_config.h"
#include "m_menu.h"
#include "m_settings.h"
#include "qel_limits.h"
#include "s_sound.h"
#include "v_video.h"
#include "v_wipe.h"
#include "w_wad.h"
#include "z_zone.h"

namespace {

// Starts each test on the title screen with fixed gamma, skill and volumes. M_Init runs last in
// SetUp, when the IWAD is loaded and the settings have their values. TearDown closes any menu,
// prompt or key capture left open, since those flags would carry over into the next test.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        V_ResetForTest();
        if (!LF_StartProjectIwad(QEL_BINARY_DIR, 64 << 20))
            GTEST_SKIP() << "the project's IWAD is not built";
        LF_ResetGameFlow();
        gameFlow.gameState = GS_TITLESCREEN;
        qel_gamma = 10;
        qel_default_skill = 2;
        sfx_volume = music_volume = 8;
        CT_Init();
        M_Init();
    }
    void TearDown() override
    {
        menuActive = 0;
        promptActive = 0;
        keyCaptureActive = mouseCaptureActive = 0;
        LF_ResetGameFlow();
    }
};

// One key on one row: the variable before and after.
struct RowCase {
    MenuRecord *page;
    int32_t     row;
    int32_t     key;
    int        *setting;
    int         before, after;
};

// The starting value is written after the page is shown and just before the key, and the row must
// leave its page current. Nothing is restored, so each setting keeps the value of its last case,
// and a later case can depend on it.
void RunRows(const std::vector<RowCase> &cases)
{
    for (const RowCase &c : cases) {
        LF_ShowMenuPage(c.page, c.row);
        *c.setting = c.before;
        LF_PressMenuKey(c.key);
        EXPECT_EQ(*c.setting, c.after) << "row " << c.row << " '" << c.page->items[c.row].name << "' from "
                                       << c.before << " key " << c.key;
        EXPECT_EQ(currentMenu, c.page);
    }
}

TEST_F(Settings, VideoRowsChangeTheirSettings)
{
    // The frame limit row reacts only while this is on. The first two cases turn it off and on
    // again, so their order matters to the limit cases after them.
    qel_uncapped_fps = 1;
    // An out-of-range value is first brought to the nearest legal one and then stepped: a limit of
    // 900 counts as 501 and goes left to 500, and 9 for the colour-blind mode counts as 3 and
    // wraps right to 0. The limit stops at its upper end, while the choice rows wrap.
    RunRows({
        {&videoPage, 0,  KEY_RIGHTARROW, &qel_uncapped_fps,      1, 0},
        {&videoPage, 0,  KEY_LEFTARROW,  &qel_uncapped_fps,      0, 1},
        {&videoPage, 1,  KEY_RIGHTARROW, &qel_fpslimit,          0, 35},   // none -> 35
        {&videoPage, 1,  KEY_LEFTARROW,  &qel_fpslimit,          35, 0},
        {&videoPage, 1,  KEY_RIGHTARROW, &qel_fpslimit,          500, 501},
        {&videoPage, 1,  KEY_RIGHTARROW, &qel_fpslimit,          501, 501},
        {&videoPage, 1,  KEY_LEFTARROW,  &qel_fpslimit,          900, 500},   // from the nearest legal value
        {&videoPage, 3,  KEY_ENTER,      &qel_showfps,           0, 1},       // forward acts as right
        {&videoPage, 4,  KEY_LEFTARROW,  &qel_visplanes_drawing, 0, 4},
        {&videoPage, 4,  KEY_RIGHTARROW, &qel_visplanes_drawing, 4, 0},
        {&videoPage, 4,  KEY_LEFTARROW,  &qel_visplanes_drawing, 7, 3},
        {&videoPage, 5,  KEY_RIGHTARROW, &qel_hom_effect,        2, 0},
        {&videoPage, 6,  KEY_LEFTARROW,  &qel_gamma,             10, 9},
        {&videoPage, 10, KEY_RIGHTARROW, &qel_screenwipe,        0, 1},
        {&videoPage, 11, KEY_RIGHTARROW, &qel_text_shadows,      1, 0},
        {&videoPage, 12, KEY_RIGHTARROW, &show_envorn,           0, 1},
        {&videoPage, 13, KEY_RIGHTARROW, &qel_colorblind,        3, 0},
        {&videoPage, 13, KEY_LEFTARROW,  &qel_colorblind,        0, 3},
        {&videoPage, 13, KEY_RIGHTARROW, &qel_colorblind,        9, 0},
    });
    qel_uncapped_fps = 0;
    RunRows({{&videoPage, 1, KEY_RIGHTARROW, &qel_fpslimit, 60, 60}});   // capped: nothing
    qel_text_shadows = 0;
}

TEST_F(Settings, WidgetGameplayAndLimitRowsChangeTheirSettings)
{
    // Health has the values 0 to 4. Left from 7 starts at 4 and gives 3; left from -3 starts at 0
    // and wraps to 4. The last case turns the vanilla limits off, and the checks of EngineLimits
    // after the table rely on that.
    RunRows({
        {&widgetsPage,  0,  KEY_RIGHTARROW, &qel_widget_render,     2, 0},
        {&widgetsPage,  1,  KEY_LEFTARROW,  &qel_widget_playstate,  0, 2},
        {&widgetsPage,  2,  KEY_RIGHTARROW, &qel_widget_kis,        1, 2},
        {&widgetsPage,  3,  KEY_RIGHTARROW, &qel_widget_time,       0, 1},
        {&widgetsPage,  4,  KEY_RIGHTARROW, &qel_widget_coords,     0, 1},
        {&widgetsPage,  5,  KEY_RIGHTARROW, &qel_widget_powerups,   0, 1},
        {&widgetsPage,  6,  KEY_RIGHTARROW, &qel_widget_health,     7, 0},
        {&widgetsPage,  6,  KEY_LEFTARROW,  &qel_widget_health,     7, 3},   // stepped from 4, not 7
        {&widgetsPage,  6,  KEY_LEFTARROW,  &qel_widget_health,     -3, 4},
        {&widgetsPage,  9,  KEY_RIGHTARROW, &qel_automap_rotate,    0, 1},
        {&widgetsPage,  10, KEY_RIGHTARROW, &qel_automap_overlay,   0, 1},
        {&widgetsPage,  11, KEY_LEFTARROW,  &qel_automap_mode,      0, 2},
        {&widgetsPage,  12, KEY_RIGHTARROW, &qel_automap_secrets,   0, 1},
        {&gameplayPage, 0,  KEY_RIGHTARROW, &qel_default_skill,     4, 0},
        {&gameplayPage, 1,  KEY_RIGHTARROW, &qel_pistol_start,      0, 1},
        {&gameplayPage, 2,  KEY_RIGHTARROW, &qel_colored_stbar,     0, 1},
        {&gameplayPage, 3,  KEY_RIGHTARROW, &qel_revealed_secrets,  0, 1},
        {&gameplayPage, 4,  KEY_RIGHTARROW, &qel_restore_targets,   0, 1},
        {&gameplayPage, 7,  KEY_LEFTARROW,  &qel_demo_timer,        0, 3},
        {&gameplayPage, 8,  KEY_RIGHTARROW, &qel_demo_timerdir,     0, 1},
        {&gameplayPage, 9,  KEY_RIGHTARROW, &qel_demo_bar,          0, 1},
        {&gameplayPage, 10, KEY_RIGHTARROW, &qel_internal_demos,    1, 0},
        {&limitsPage,   0,  KEY_RIGHTARROW, &qel_prevent_zmalloc,   0, 1},
        {&limitsPage,   1,  KEY_RIGHTARROW, &vanilla_savegame_limit, 1, 0},
        {&limitsPage,   2,  KEY_RIGHTARROW, &vanilla_demo_limit,    1, 0},
        {&limitsPage,   3,  KEY_RIGHTARROW, &qel_vanilla_limits,    1, 0},
    });
    EXPECT_EQ(skillMenu.lastRow, 0) << "the skill menu opens on the new default";
    EXPECT_STREQ(EngineLimits.setName, "VORN+");
    EXPECT_EQ(EngineLimits.visplanesLimit, 1024);
    // Setting the variable by hand does not go through the row, so the limits are set again by a
    // call.
    qel_vanilla_limits = 1;
    QEL_SetEngineLimits(nullptr);
}

TEST_F(Settings, SoundAndControlRowsChangeTheirSettings)
{
    // Volumes, channels and mouse values stop at their ends instead of wrapping: 15 stays 15, and
    // 20 is taken as 15 before going down to 14. The effects device walks 0, 1, 3 and back to 0; 2
    // is not in that ring and is left alone.
    RunRows({
        {&soundPage,    0,  KEY_RIGHTARROW, &sfx_volume,          15, 15},
        {&soundPage,    0,  KEY_LEFTARROW,  &sfx_volume,          0, 0},
        {&soundPage,    3,  KEY_LEFTARROW,  &music_volume,        20, 14},
        {&soundPage,    7,  KEY_RIGHTARROW, &snd_sfxdevice,       0, 1},
        {&soundPage,    7,  KEY_RIGHTARROW, &snd_sfxdevice,       1, 3},
        {&soundPage,    7,  KEY_RIGHTARROW, &snd_sfxdevice,       3, 0},
        {&soundPage,    7,  KEY_LEFTARROW,  &snd_sfxdevice,       0, 3},
        {&soundPage,    7,  KEY_LEFTARROW,  &snd_sfxdevice,       2, 2},   // another device stays
        {&soundPage,    9,  KEY_RIGHTARROW, &qel_monosfx,         0, 1},
        {&soundPage,    10, KEY_RIGHTARROW, &snd_pitchshift,      -1, 0},
        {&soundPage,    11, KEY_LEFTARROW,  &snd_channels,        1, 1},
        {&soundPage,    11, KEY_RIGHTARROW, &snd_channels,        8, 8},
        {&soundPage,    11, KEY_LEFTARROW,  &snd_channels,        8, 7},
        {&controlsPage, 3,  KEY_RIGHTARROW, &mouse_sensitivity,   255, 255},
        {&controlsPage, 3,  KEY_LEFTARROW,  &mouse_sensitivity,   0, 0},
        {&controlsPage, 9,  KEY_RIGHTARROW, &mouse_threshold,     32, 32},
        {&controlsPage, 12, KEY_RIGHTARROW, &novert,              1, 0},
        {&controlsPage, 13, KEY_RIGHTARROW, &dclick_use,          1, 0},
    });
    snd_sfxdevice = 0;
    snd_musicdevice = 0;

    // Acceleration: 1.0 to 5.0 in 40 steps, six decimals kept.
    LF_ShowMenuPage(&controlsPage, 6);
    mouse_acceleration = 1.0f;
    // 40 steps of 0.1 lead from 1.0 to 5.0; the 5 presses beyond that must change nothing.
    for (int i = 0; i < 45; i++)
        LF_PressMenuKey(KEY_RIGHTARROW);
    EXPECT_FLOAT_EQ(mouse_acceleration, 5.0f);
    mouse_acceleration = 7.0f;
    LF_PressMenuKey(KEY_LEFTARROW);
    EXPECT_FLOAT_EQ(mouse_acceleration, 4.9f) << "lowered from the nearest legal value";
    mouse_acceleration = 2.0f;
}

TEST_F(Settings, MusicPlaybackWalksItsRingAndRestartsSoundLikeTheEffectsRow)
{
    // To the right the ring runs 0, 3, 3 with -opl3, 8, 5 and back to 0. Device 3 stands in it
    // twice, so there the position depends on device and option together, while elsewhere the
    // option is carried along unread. Going left from 8 has to set -opl3 again. A device or option
    // outside the ring is not stepped.
    struct Case { int32_t key; int device; const char *option; int nextDevice; const char *nextOption; } cases[] = {
        {KEY_RIGHTARROW, 0,  "",      3,  ""},
        {KEY_RIGHTARROW, 3,  "",      3,  "-opl3"},
        {KEY_RIGHTARROW, 3,  "-opl3", 8,  "-opl3"},   // only device 3 reads the option
        {KEY_RIGHTARROW, 8,  "",      5,  ""},
        {KEY_RIGHTARROW, 5,  "",      0,  ""},
        {KEY_LEFTARROW,  0,  "",      5,  ""},
        {KEY_LEFTARROW,  8,  "",      3,  "-opl3"},
        {KEY_LEFTARROW,  3,  "",      0,  ""},
        {KEY_RIGHTARROW, 11, "",      11, ""},        // stays
        {KEY_RIGHTARROW, 3,  "-x",    3,  "-x"},      // stays
    };
    snd_sfxdevice = 0;
    snd_musicdevice = 0;
    S_Init(64, 64);
    for (const Case &c : cases) {
        LF_ShowMenuPage(&soundPage, 8);
        snd_musicdevice = c.device;
        snd_dmxoption = c.option;
        // a playing effect's channel must not outlive the restart
        S_channels[0].effect = &S_effects[1];
        LF_PressMenuKey(c.key);
        EXPECT_EQ(snd_musicdevice, c.nextDevice) << c.device << " " << c.option;
        EXPECT_STREQ(snd_dmxoption, c.nextOption) << c.device << " " << c.option;
        // Expected in every case, also where the device stays the same.
        EXPECT_EQ(S_channels[0].effect, nullptr) << "channels are reset with the music device";
    }
    snd_musicdevice = 0;
    snd_dmxoption = "";
}

TEST_F(Settings, PlayModesAreRefusedInDemosAndNetGamesButSpectatorIsNot)
{
    // Row 0 is the spectator and may change during a demo. Among rows 1 to 4 a demo or net flag
    // means refusal, and a change is expected without either.
    struct Case { int32_t row; int32_t demo, net; bool changes; } cases[] = {
        {0, 1, 0, true},  {1, 0, 0, true},  {1, 1, 0, false}, {1, 0, 1, false},
        {2, 0, 0, true},  {2, 1, 0, false}, {3, 0, 0, true},  {4, 0, 1, false},
    };
    for (const Case &c : cases) {
        // The demo and net flags are set after this reset, which would otherwise wipe them. Cheats
        // belong to the player and are cleared separately.
        LF_ResetGameFlow();
        players[0].cheats = 0;
        gameFlow.demoPlayback = c.demo;
        gameFlow.netGame = c.net;
        LF_ShowMenuPage(&qelMainMenu, c.row);
        LF_PressMenuKey(KEY_RIGHTARROW);
        // The rows store their modes in different places, so the three are joined: starting from
        // zero, any set bit means the key took effect.
        const int32_t changed = gameFlow.spectating | gameFlow.freeze | players[0].cheats;
        EXPECT_EQ(changed != 0, c.changes) << "row " << c.row;
    }
    LF_ResetGameFlow();
    players[0].cheats = 0;
}

TEST_F(Settings, OpenRowsReachEveryPageAndBackKeyReturns)
{
    struct Case { int32_t row; MenuRecord *page; } cases[] = {
        {7, &videoPage}, {8, &soundPage}, {9, &controlsPage}, {10, &widgetsPage},
        {11, &gameplayPage}, {12, &limitsPage}, {13, &classicOptionsMenu},
    };
    for (const Case &c : cases) {
        LF_ShowMenuPage(&qelMainMenu, c.row);
        LF_PressMenuKey(KEY_ENTER);
        EXPECT_EQ(currentMenu, c.page) << "row " << c.row;
        // Going back must also return the cursor to the row that opened the page, which the check
        // on currentRow covers.
        LF_PressMenuKey(KEY_BACKSPACE);
        EXPECT_EQ(currentMenu, &qelMainMenu);
        EXPECT_EQ(currentRow, c.row);
    }
    LF_ShowMenuPage(&controlsPage, 0);
    LF_PressMenuKey(KEY_ENTER);
    EXPECT_EQ(currentMenu, &keyBindingPages[0]);
    LF_PressMenuKey(KEY_BACKSPACE);
    currentRow = 1;
    LF_PressMenuKey(KEY_ENTER);
    EXPECT_EQ(currentMenu, &mouseBindingPage);
}

TEST_F(Settings, ValueColoursFollowTheCursorAndTheFade)
{
    LF_ShowMenuPage(&videoPage, 0);
    // Fade shifts the table step by step, in a direction that depends on the kind: red goes up
    // from 10, so fade 3 gives 13, and dark red goes down from 21, so fade 2 gives 19. Plain is -1
    // without fade, 5 at fade 1 and 1 at fade 5. Row 0 holds the cursor and has its own tables.
    struct Case { int32_t row, fade, kind, table; } cases[] = {
        {0, 0, VALUE_PLAIN,      1},  {0, 0, VALUE_RED, 11}, {0, 0, VALUE_DARK_RED, 11}, {0, 0, VALUE_GREEN, 23},
        {0, 0, VALUE_DARK_GREEN, 23},
        {3, 0, VALUE_PLAIN,      -1}, {3, 5, VALUE_PLAIN, 1}, {3, 1, VALUE_PLAIN, 5},
        {3, 0, VALUE_RED,        10}, {3, 3, VALUE_RED, 13},
        {3, 0, VALUE_DARK_RED,   21}, {3, 5, VALUE_DARK_RED, 16}, {3, 2, VALUE_DARK_RED, 19},
        {3, 0, VALUE_GREEN,      22}, {3, 4, VALUE_GREEN, 24},
        {3, 0, VALUE_DARK_GREEN, 28}, {3, 1, VALUE_DARK_GREEN, 27},
        {3, 9, VALUE_GREEN,      22}, {3, 0, 7, -1},   // fade out of range counts as 0, kind above 4 is plain
    };
    for (const Case &c : cases) {
        // The fade lives in the page itself and outlasts the test; the last case leaves row 3 at
        // 0.
        videoPage.items[c.row].highlightFade = int16_t(c.fade);
        EXPECT_EQ(M_ColorIndexForRowValue(c.row, c.kind), c.table)
            << "row " << c.row << " fade " << c.fade << " kind " << c.kind;
    }
}

// The drawn value of a row equals its text drawn alone, right-aligned, in the
// expected colour table.
class DrawnValues : public Settings {
protected:
    // Returns a copy, because the next drawing overwrites ScreenBuffer. Clearing first leaves only
    // what the drawer puts there.
    std::vector<uint8_t> Draw(void (*drawer)())
    {
        memset(ScreenBuffer, 0, SCREENBYTES);
        drawer();
        return std::vector<uint8_t>(ScreenBuffer, ScreenBuffer + SCREENBYTES);
    }
    // Darkens the empty screen just as the pages do, so that the background matches too, then
    // draws the text to end at edge: its left end is edge minus its width.
    std::vector<uint8_t> Expected(int32_t edge, int32_t y, const char *text, int32_t table)
    {
        memset(ScreenBuffer, 0, SCREENBYTES);
        M_DarkenScreen();
        M_DrawSmallTextTinted(edge - M_SmallTextWidth(text), y, text, M_TextColor(table));
        return std::vector<uint8_t>(ScreenBuffer, ScreenBuffer + SCREENBYTES);
    }
    // Compares the band of the row from x 200 to the edge.
    bool SameBand(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int32_t y, int32_t edge)
    {
        // Rows lie 9 pixels apart and 8 are compared, so the neighbouring row stays out. Pixels
        // left of 200 do not count.
        for (int32_t row = y; row < y + 8; row++)
            for (int32_t x = 200; x < edge; x++)
                if (a[row * SCREENWIDTH + x] != b[row * SCREENWIDTH + x])
                    return false;
        return true;
    }
};

TEST_F(DrawnValues, EachValueInItsTextAndColour)
{
    // Without cursor or fade, 22 is green, 21 dark red, 28 dark green and 10 red, as in the colour
    // test above: 8 channels are green, 1 is dark red and 4 dark green. Values out of range must
    // still show a text: visplanes 7 gives OVERBORDER and effects device 2 gives UNKNOWN.
    struct Case {
        MenuRecord *page;
        void      (*drawer)();
        int        *setting;
        int         value;
        int32_t     row;
        const char *text;
        int32_t     table;
    } cases[] = {
        {&videoPage,    M_DrawVideoPage,    &qel_showfps,           1,  3,  "ON",          22},
        {&videoPage,    M_DrawVideoPage,    &qel_showfps,           0,  3,  "OFF",         21},
        {&videoPage,    M_DrawVideoPage,    &qel_visplanes_drawing, 7,  4,  "OVERBORDER",  22},
        {&videoPage,    M_DrawVideoPage,    &qel_hom_effect,        5,  5,  "BLACK",       22},
        {&videoPage,    M_DrawVideoPage,    &qel_colorblind,        1,  13, "RED/GREEN",   22},
        {&videoPage,    M_DrawVideoPage,    &qel_colorblind,        9,  13, "MONOCHROME",  22},
        {&videoPage,    M_DrawVideoPage,    &qel_uncapped_fps,      0,  1,  "35",          21},
        {&soundPage,    M_DrawSoundPage,    &snd_sfxdevice,         2,  7,  "UNKNOWN",     22},
        {&soundPage,    M_DrawSoundPage,    &snd_musicdevice,       11, 8,  "FLUIDSYNTH",  22},
        {&soundPage,    M_DrawSoundPage,    &snd_channels,          8,  11, "8",           22},
        {&soundPage,    M_DrawSoundPage,    &snd_channels,          1,  11, "1",           21},
        {&soundPage,    M_DrawSoundPage,    &snd_channels,          4,  11, "4",           28},
        {&soundPage,    M_DrawSoundPage,    &qel_monosfx,           1,  9,  "MONO",        21},
        {&widgetsPage,  M_DrawWidgetsPage,  &qel_widget_render,     2,  0,  "OVERFLOWS",   28},
        {&widgetsPage,  M_DrawWidgetsPage,  &qel_widget_health,     6,  6,  "BOTTOM+NAME", 22},
        {&widgetsPage,  M_DrawWidgetsPage,  &qel_automap_mode,      2,  11, "CEILING VISPLANES", 22},
        {&gameplayPage, M_DrawGameplayPage, &qel_default_skill,     3,  0,  "UV",          32},
        {&gameplayPage, M_DrawGameplayPage, &qel_default_skill,     0,  0,  "IMTYTD",      30},
        {&gameplayPage, M_DrawGameplayPage, &qel_demo_timer,        2,  7,  "RECORDING",   22},
        {&limitsPage,   M_DrawLimitsPage,   &qel_vanilla_limits,    1,  3,  "VANILLA",     10},
        {&limitsPage,   M_DrawLimitsPage,   &qel_vanilla_limits,    0,  3,  "VORN-PLUS",   22},
        {&controlsPage, M_DrawControlsPage, &novert,                1,  12, "OFF",         21},
    };
    for (const Case &c : cases) {
        LF_ShowMenuPage(c.page, 14);   // the cursor elsewhere, no fade
        const int saved = *c.setting;
        *c.setting = c.value;
        const auto drawn = Draw(c.drawer);
        // Row 0 starts at y 36 and each row takes 9 pixels, so row 13 lies at 153. Values end at x
        // 272.
        const auto expected = Expected(272, 36 + 9 * c.row, c.text, c.table);
        EXPECT_TRUE(SameBand(drawn, expected, 36 + 9 * c.row, 272))
            << c.page->items[c.row].name << " = " << c.value << ": \"" << c.text << "\" in table " << c.table;
        *c.setting = saved;
    }
}

TEST_F(DrawnValues, CursorRowBrightensAndMainMenuShowsNotAvailableInDemos)
{
    qel_showfps = 1;
    LF_ShowMenuPage(&videoPage, 3);
    EXPECT_TRUE(SameBand(Draw(M_DrawVideoPage), Expected(272, 63, "ON", 23), 63, 272));
    // With the frame rate capped the limit cannot be changed, so its 35 keeps table 21 even under
    // the cursor.
    qel_uncapped_fps = 0;
    LF_ShowMenuPage(&videoPage, 1);
    EXPECT_TRUE(SameBand(Draw(M_DrawVideoPage), Expected(272, 45, "35", 21), 45, 272)) << "highlight ignored";
    qel_showfps = 0;

    gameFlow.demoPlayback = 1;
    LF_ShowMenuPage(&qelMainMenu, 14);
    const auto drawn = Draw(M_DrawQelMainPage);
    // The main menu ends its values at x 248. Row 1 is refused in a demo and says so, while row 0
    // at y 36 is not.
    EXPECT_TRUE(SameBand(drawn, Expected(248, 45, "N/A", 21), 45, 248));
    EXPECT_TRUE(SameBand(drawn, Expected(248, 36, "OFF", 21), 36, 248)) << "spectator still shows its state";
    gameFlow.demoPlayback = 0;
}

TEST_F(DrawnValues, PagesDarkenThePictureButTheGammaPreviewDoesNot)
{
    const uint8_t *colormap = static_cast<const uint8_t *>(W_CacheLumpName("COLORMAP", ZONE_CACHE));
    LF_ShowMenuPage(&limitsPage, 0);
    // Fills the screen with one known colour. The last pixel, in the bottom right corner, then
    // shows what the page did to the background: darkening replaces 200 by entry 200 of the
    // COLORMAP table that starts at 12 * 256.
    memset(ScreenBuffer, 200, SCREENBYTES);
    M_DrawLimitsPage();
    EXPECT_EQ(ScreenBuffer[SCREENBYTES - 1], colormap[12 * 256 + 200]);

    LF_ShowMenuPage(&videoPage, 6);
    LF_PressMenuKey(KEY_RIGHTARROW);   // a gamma change: 35 tics of the true picture
    memset(ScreenBuffer, 200, SCREENBYTES);
    M_DrawVideoPage();
    EXPECT_EQ(ScreenBuffer[SCREENBYTES - 1], 200);
    qel_gamma = 10;
}

TEST_F(DrawnValues, GusNoticeOnlyOnTheMusicRow)
{
    snd_musicdevice = 5;
    const char *saved = gus_patch_path;
    gus_patch_path = "";
    auto notice_rows = [&](int32_t row) {
        LF_ShowMenuPage(&soundPage, row);
        const auto drawn = Draw(M_DrawSoundPage);
        memset(ScreenBuffer, 0, SCREENBYTES);
        M_DarkenScreen();
        const uint8_t dark = ScreenBuffer[0];
        for (int32_t i = 153 * SCREENWIDTH; i < 161 * SCREENWIDTH; i++)
            if (drawn[i] != dark)
                return true;
        return false;
    };
    EXPECT_TRUE(notice_rows(8));
    EXPECT_FALSE(notice_rows(7));
    gus_patch_path = saved;
    snd_musicdevice = 0;
}

TEST_F(Settings, ChangesMadeOnThePagesSurviveTheConfigurationFile)
{
    const std::string dir = TMP_MakeDir("qel-settings");
    const std::string path = dir + "/default.cfg";
    // Connects the setting names with their variables, which both writing and reading the file
    // need.
    D_BindGameVariables();

    struct Change { MenuRecord *page; int32_t row; int32_t key; int *setting; int before, after; } changes[] = {
        {&videoPage,    13, KEY_RIGHTARROW, &qel_colorblind,     0, 1},
        {&limitsPage,   3,  KEY_RIGHTARROW, &qel_vanilla_limits, 1, 0},
        {&widgetsPage,  6,  KEY_RIGHTARROW, &qel_widget_health,  0, 1},
        {&soundPage,    11, KEY_LEFTARROW,  &snd_channels,       8, 7},
        {&gameplayPage, 1,  KEY_RIGHTARROW, &qel_pistol_start,   0, 1},
    };
    for (const Change &c : changes) {
        LF_ShowMenuPage(c.page, c.row);
        *c.setting = c.before;
        LF_PressMenuKey(c.key);
        ASSERT_EQ(*c.setting, c.after);
    }
    key_up = 'w';
    key_strafeleft = 'a';
    LF_ShowMenuPage(&keyBindingPages[0], 4);
    // Enter starts waiting for a key, and the next press is the new binding. Giving 'w' to
    // key_strafeleft takes it from key_up, which becomes 0.
    LF_PressMenuKey(KEY_ENTER);
    LF_PressMenuKey('w');
    ASSERT_EQ(key_strafeleft, 'w');
    ASSERT_TRUE(M_WriteSettingsFileTo(path.c_str()));

    // Puts the old values back in memory, so that the checks after reading can pass only if the
    // file brings the changes.
    for (const Change &c : changes)
        *c.setting = c.before;
    key_up = 'w';
    key_strafeleft = 'a';
    ASSERT_TRUE(M_ReadSettingsFile(path.c_str()));
    for (const Change &c : changes)
        EXPECT_EQ(*c.setting, c.after) << c.page->items[c.row].name;
    EXPECT_EQ(key_strafeleft, 'w');
    // An unbound key is stored as 0 and must come back like that, not as 'w'.
    EXPECT_EQ(key_up, 0);

    // These globals outlast the test, so the starting values are set again, with the engine limits
    // renewed for the changed flag.
    key_up = 'w';
    key_strafeleft = 'a';
    qel_vanilla_limits = 1;
    QEL_SetEngineLimits(nullptr);
    qel_colorblind = 0;
    qel_widget_health = 0;
    snd_channels = 8;
    qel_pistol_start = 0;
    TMP_RemoveTree(dir);
}

}  // namespace
