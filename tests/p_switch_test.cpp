// Switches and buttons, animated surfaces and scrolling walls, on the
// project's textures and on lines and sides built by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "iwad_art.h"
#include "level_fixture.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "d_mode.h"
#include "d_player.h"
#include "g_game.h"
#include "i_video.h"
#include "p_anim.h"
#include "p_switch.h"
#include "qel_limits.h"
#include "r_data.h"
#include "r_defs.h"
#include "w_wad.h"

namespace {

// Drives switches, buttons, picture cycles and wall scrollers one step at a time, without a level
// or a ticker. MakeLines points the global lines and sides at vectors owned by the fixture, and
// LoadArt supplies texture and flat numbers for the tests that need them. The switch tests then
// build the switch list for a game mode, flip a texture and count button tics; the animation and
// scroller tests collect their surfaces and advance them by hand. Limits that end the program are
// checked in child processes against the exit code held here.
const testing::ExitedWithCode FATAL(255);

// The sector and the vectors are the backing store for global pointers, so their lifetime is tied
// to the fixture; TearDown detaches the globals before they are destroyed.
class SwitchTest : public ::testing::Test {
protected:
    std::string dir;
    std::vector<Side> sideStore;
    std::vector<Line> lineStore;
    Sector sector{};

    void SetUp() override
    {
        LF_ResetGame(8 << 20);
        LF_StartSinglePlayer();
        dir = TMP_MakeDir("qel-pswitch");
        P_ClearButtons();
        // The running count is a variable of its own beside the button slots, so it is zeroed
        // along with them here and wherever else the slots are cleared.
        activeButtonCount = 0;
        scrollerCount = 0;
        numScrollingLines = 0;
    }
    void TearDown() override
    {
        // The globals point into vectors that die with the fixture, so they are nulled together
        // with their counts.
        lines = nullptr;
        numLines = 0;
        sides = nullptr;
        numSides = 0;
        P_ClearButtons();
        activeButtonCount = 0;
        numScrollingLines = 0;
        // The flag is set before the call that sets up the engine limits, the same order the
        // scroller test uses.
        qel_vanilla_limits = 1;
        QEL_SetEngineLimits(nullptr);
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }

    // The project's wall textures, and flats from flatNames (empty: the project's own).
    void LoadArt(const std::vector<std::string> &flatNames = {})
    {
        WadWriter wad;
        wad.iwad = true;
        IwadOptions opt;
        ART_AddTextures(wad, opt);
        if (flatNames.empty()) {
            ART_AddFlats(wad, opt);
        } else {
            WADW_AddMarker(wad, "F_START");
            // The flats lie between the F_START and F_END markers. Each is filled with one byte
            // value, since no test looks at the pixels.
            for (const std::string &n : flatNames)
                WADW_AddLump(wad, n, Bytes(FLAT_BYTES, 7));
            WADW_AddMarker(wad, "F_END");
        }
        ASSERT_TRUE(LF_WriteAndAddWad(wad, dir + "/art.wad"));
        testing::internal::CaptureStdout();
        // Captured only to keep the loading messages out of the test output; the text is dropped.
        R_InitTextures();
        R_LoadFlatRange();
        testing::internal::GetCapturedStdout();
    }

    // count one-sided lines with the special, each with its own front side
    // in the one sector.
    void MakeLines(int32_t count, int16_t special)
    {
        sideStore.assign(count, Side{});
        lineStore.assign(count, Line{});
        for (int32_t i = 0; i < count; i++) {
            sideStore[i].sector = &sector;
            lineStore[i].sideNum[0] = static_cast<int16_t>(i);
            // -1 marks the missing second side, which makes the line one-sided.
            lineStore[i].sideNum[1] = -1;
            lineStore[i].frontSector = &sector;
            lineStore[i].special = special;
        }
        sides = sideStore.data();
        numSides = count;
        lines = lineStore.data();
        numLines = count;
    }

    static int32_t Tex(const char *name) { return R_TextureNumForName(name); }

    // Skips slots whose timer is 0, because an expired slot may still name the line. Returns null
    // when no button is running for it.
    static const ButtonSlot *ButtonOf(const Line *line)
    {
        for (const ButtonSlot &b : buttonList)
            if (b.timer && b.line == line)
                return &b;
        return nullptr;
    }
};

TEST_F(SwitchTest, SwitchListFollowsTheGameMode)
{
    LoadArt();
    // The list stores pairs, off picture first. With 19 pairs the last off picture is at 2 * 19 -
    // 2 = 36, its on picture at 37 and the closing -1 at 38.
    struct Case { GameMode mode; int32_t pairs; const char *lastOff; } cases[] = {
        {MODE_SHAREWARE,     19, "SW1STRTN"},
        {MODE_REGISTERED,    29, "SW1WOOD"},
        {MODE_RETAIL,        29, "SW1WOOD"},
        {MODE_COMMERCIAL,    40, "SW1SKULL"},
        {MODE_INDETERMINATE, 19, "SW1STRTN"},
    };
    // Saved because the loop overwrites the global mode with each row's value.
    const GameMode saved = gameMode;
    for (const Case &c : cases) {
        gameMode = c.mode;
        P_BuildSwitchList();
        EXPECT_EQ(numSwitches, c.pairs) << c.mode;
        EXPECT_EQ(switchList[0], Tex("SW1BRCOM")) << c.mode;
        EXPECT_EQ(switchList[1], Tex("SW2BRCOM")) << c.mode;
        EXPECT_EQ(switchList[2 * c.pairs - 2], Tex(c.lastOff)) << c.mode;
        EXPECT_EQ(switchList[2 * c.pairs], -1) << c.mode;
    }
    gameMode = saved;
}

TEST_F(SwitchTest, UsedSwitchFlipsAndItsButtonPopsBack)
{
    LoadArt();
    gameMode = MODE_COMMERCIAL;
    P_BuildSwitchList();
    MakeLines(1, 1);
    Line *line = &lines[0];
    Side *side = &sides[0];
    // The same plain wall goes above and below the switch, so a flip or a reset that touches the
    // wrong part shows up at the end.
    const int16_t wall = static_cast<int16_t>(Tex("WALL1"));
    side->topTexture = wall;
    side->midTexture = static_cast<int16_t>(Tex("SW1COMM"));
    side->bottomTexture = wall;

    P_FlipSwitchTexture(line, 1);
    EXPECT_EQ(side->midTexture, Tex("SW2COMM"));
    EXPECT_EQ(line->special, 1);   // repeatable lines keep their special
    const ButtonSlot *b = ButtonOf(line);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->where, BUTTON_MIDDLE);
    EXPECT_EQ(b->timer, BUTTONTIME);
    // The button keeps the sound origin of the sector in front of the line; the one-sided line
    // here has no other.
    EXPECT_EQ(b->soundOrigin, &sector.soundOrigin);
    EXPECT_EQ(activeButtonCount, 1);

    // Runs BUTTONTIME - 1 tics, after which the on picture must still show. The next call takes
    // the timer to 0, restores the off picture and frees the slot.
    for (int32_t tic = 1; tic < BUTTONTIME; tic++)
        P_AdvanceButtons();
    EXPECT_EQ(side->midTexture, Tex("SW2COMM"));
    P_AdvanceButtons();
    EXPECT_EQ(side->midTexture, Tex("SW1COMM"));
    EXPECT_EQ(ButtonOf(line), nullptr);
    EXPECT_EQ(activeButtonCount, 0);
    EXPECT_EQ(side->topTexture, wall);
    EXPECT_EQ(side->bottomTexture, wall);
}

TEST_F(SwitchTest, FlipCases)
{
    LoadArt();
    gameMode = MODE_SHAREWARE;
    P_BuildSwitchList();
    // Each row gives the three parts of the wall before and after one flip. At most one part
    // changes, and a button appears only if a switch was found and the line is repeatable.
    struct Case {
        const char *what;
        int16_t special;
        int32_t repeatable;
        const char *top, *mid, *bottom;           // before
        const char *topAfter, *midAfter, *bottomAfter;
        int16_t specialAfter;
        int32_t buttonWhere;                      // -1: no button
    } cases[] = {
        {"exit switch once",  11, 0, "SW1EXIT", "WALL1", "WALL1",  "SW2EXIT", "WALL1", "WALL1",  0, -1},
        {"lower, repeatable", 62, 1, "WALL1", "WALL1", "SW1GRAY",  "WALL1", "WALL1", "SW2GRAY",  62, BUTTON_BOTTOM},
        {"upper before middle", 1, 1, "SW1DIRT", "SW1DIRT", "WALL1", "SW2DIRT", "SW1DIRT", "WALL1", 1, BUTTON_TOP},
        {"not a switch, once", 9, 0, "WALL1", "WALL2", "WALL1",   "WALL1", "WALL2", "WALL1",    0, -1},
        {"not a switch, repeatable", 62, 1, "WALL1", "WALL2", "WALL1", "WALL1", "WALL2", "WALL1", 62, -1},
        // a later episode's switch is not in the shareware list
        {"registered switch", 9, 0, "SW1WOOD", "WALL1", "WALL1",  "SW1WOOD", "WALL1", "WALL1",  0, -1},
    };
    for (const Case &c : cases) {
        // The slots still name the line of the previous row, which MakeLines is about to replace.
        P_ClearButtons();
        activeButtonCount = 0;
        MakeLines(1, c.special);
        Side *side = &sides[0];
        side->topTexture = static_cast<int16_t>(Tex(c.top));
        side->midTexture = static_cast<int16_t>(Tex(c.mid));
        side->bottomTexture = static_cast<int16_t>(Tex(c.bottom));
        P_FlipSwitchTexture(&lines[0], c.repeatable);
        EXPECT_EQ(side->topTexture, Tex(c.topAfter)) << c.what;
        EXPECT_EQ(side->midTexture, Tex(c.midAfter)) << c.what;
        EXPECT_EQ(side->bottomTexture, Tex(c.bottomAfter)) << c.what;
        EXPECT_EQ(lines[0].special, c.specialAfter) << c.what;
        const ButtonSlot *b = ButtonOf(&lines[0]);
        if (c.buttonWhere < 0) {
            EXPECT_EQ(b, nullptr) << c.what;
        } else {
            ASSERT_NE(b, nullptr) << c.what;
            EXPECT_EQ(b->where, c.buttonWhere) << c.what;
        }
    }
}

TEST_F(SwitchTest, SecondPressWhileTheButtonRuns)
{
    LoadArt();
    gameMode = MODE_SHAREWARE;
    P_BuildSwitchList();
    MakeLines(1, 62);
    Side *side = &sides[0];
    // Top and bottom keep texture number 0, so the middle part is the one that matches.
    side->midTexture = static_cast<int16_t>(Tex("SW1METAL"));

    P_FlipSwitchTexture(&lines[0], 1);
    P_AdvanceButtons();
    P_FlipSwitchTexture(&lines[0], 1);
    // the second press finds the "on" picture and flips it back, without a second button
    EXPECT_EQ(side->midTexture, Tex("SW1METAL"));
    EXPECT_EQ(activeButtonCount, 1);
    // The first press set the timer to BUTTONTIME and one tic has passed. The second press leaves
    // it alone, so the button still ends on its original tic.
    EXPECT_EQ(ButtonOf(&lines[0])->timer, BUTTONTIME - 1);
    for (int32_t tic = 1; tic < BUTTONTIME; tic++)
        P_AdvanceButtons();
    // At expiry the button writes back the picture it stored at the first press, which the wall
    // already shows, so nothing changes visibly.
    EXPECT_EQ(side->midTexture, Tex("SW1METAL"));
    EXPECT_EQ(activeButtonCount, 0);
}

TEST_F(SwitchTest, ButtonsPastTheOldSlotCountAreWarnedAbout)
{
    // Each button gets a line of its own, because a line with a running button does not get a
    // second one.
    MakeLines(18, 62);
    PlayerRecord &p = players[gameFlow.consolePlayer];
    // Texture 5 is just a number to store; no art is loaded, and the timers are not run down here.
    for (int32_t i = 0; i < 17; i++)
        P_StartButton(&lines[i], BUTTON_MIDDLE, 5, BUTTONTIME);
    EXPECT_EQ(activeButtonCount, 17);
    EXPECT_EQ(p.criticalText, nullptr);   // the 17th starts silently

    P_StartButton(&lines[17], BUTTON_MIDDLE, 5, BUTTONTIME);
    // The 18th button is warned about but still started; the warning does not refuse it.
    EXPECT_EQ(activeButtonCount, 18);
    ASSERT_NE(p.criticalText, nullptr);
    EXPECT_STREQ(p.criticalPrefix, "P_StartButton:");
    EXPECT_STREQ(p.criticalText, "no button slots left!");
    EXPECT_EQ(p.criticalTics, 140);
}

TEST_F(SwitchTest, AllButtonSlotsRunningIsFatal)
{
    // One line more than there are slots, so the last call fails for want of a slot and not
    // because its line is already in use.
    MakeLines(MAXBUTTONS + 1, 62);
    for (int32_t i = 0; i < MAXBUTTONS; i++)
        P_StartButton(&lines[i], BUTTON_TOP, 5, BUTTONTIME);
    EXPECT_EQ(activeButtonCount, MAXBUTTONS);
    EXPECT_EXIT(P_StartButton(&lines[MAXBUTTONS], BUTTON_TOP, 5, BUTTONTIME), FATAL,
                "P_StartButton: no button slots left!");
}

TEST_F(SwitchTest, AnimatedFlatCyclesFromItsAbsoluteNumber)
{
    // FLOOR0 puts the cycle's first flat at number 1, so the phase is off by one.
    LoadArt({"FLOOR0", "NUKAGE1", "NUKAGE2", "NUKAGE3"});
    P_InitPicAnims();
    // the other flat rows are missing and skipped; every wall texture row is there
    EXPECT_EQ(numPicAnims, 14);
    EXPECT_EQ(picAnims[0].isTexture, 0);
    EXPECT_EQ(picAnims[0].basePic, 1);
    EXPECT_EQ(picAnims[0].numPics, 3);

    struct Case { int32_t time; int32_t expect[3]; } cases[] = {
        {0,  {2, 3, 1}},
        {7,  {2, 3, 1}},
        {8,  {3, 1, 2}},
        {16, {1, 2, 3}},
        {24, {2, 3, 1}},
    };
    for (const Case &c : cases) {
        gameFlow.levelTime = c.time;
        P_AnimateSurfaces();
        for (int32_t k = 0; k < 3; k++)
            EXPECT_EQ(flatTranslation[1 + k], c.expect[k]) << "time " << c.time << " flat " << 1 + k;
        // Flat 0 lies outside the cycle and must keep mapping to itself.
        EXPECT_EQ(flatTranslation[0], 0);
    }
}

TEST_F(SwitchTest, AnimatedTextureCyclesEveryEightTics)
{
    LoadArt();
    P_InitPicAnims();
    const int32_t first = Tex("FIREBLU1");
    // The cycle depends on consecutive texture numbers, and the sums below use first + 1.
    ASSERT_EQ(Tex("FIREBLU2"), first + 1);
    const int32_t wall = Tex("WALL1");
    std::vector<int32_t> seen;
    for (int32_t time : {0, 7, 8, 15, 16}) {
        gameFlow.levelTime = time;
        P_AnimateSurfaces();
        seen.push_back(textureTranslation[first]);
        EXPECT_EQ(textureTranslation[wall], wall);
    }
    // The phase comes from the absolute texture number, so whether first is even or odd decides
    // which of the two pictures is shown at time 0; both are accepted.
    EXPECT_TRUE(seen[0] == first || seen[0] == first + 1);
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_NE(seen[2], seen[0]);
    EXPECT_EQ(seen[3], seen[2]);
    EXPECT_EQ(seen[4], seen[0]);
    // The two pictures always show each other's counterpart: their translations add up to first +
    // (first + 1), so subtracting one gives the other.
    EXPECT_EQ(textureTranslation[first + 1], first + first + 1 - textureTranslation[first]);
}

TEST_F(SwitchTest, CycleRunningBackwardsIsFatal)
{
    // In this order NUKAGE1 is flat 2 and NUKAGE3 is flat 0, so the end of the cycle comes before
    // its start.
    LoadArt({"NUKAGE3", "NUKAGE2", "NUKAGE1"});
    EXPECT_EXIT(P_InitPicAnims(), FATAL, "P_InitPicAnims: bad cycle from NUKAGE1 to NUKAGE3");
}

TEST_F(SwitchTest, ScrollingWallsAndTheirLimit)
{
    struct Case { int32_t walls; bool warned; } cases[] = {
        {64, false},
        {65, true},
    };
    for (const Case &c : cases) {
        qel_vanilla_limits = 1;
        QEL_SetEngineLimits(nullptr);
        PlayerRecord &p = players[gameFlow.consolePlayer];
        // Cleared for each row, so that a message can only come from the collection below.
        p.criticalText = p.criticalPrefix = nullptr;
        // This count is reset by hand, while numScrollingLines is not: its exact value in the
        // second row shows that collecting starts afresh.
        scrollerCount = 0;
        // One line is added to make up for the plain wall. For 64 scrollers there are 65 lines,
        // and number 32 stands still.
        MakeLines(c.walls + 1, 48);
        lines[c.walls / 2].special = 0;   // one plain wall among them
        for (Side &s : sideStore)
            s.xOffset = s.baseXOffset = 3 * FX_UNIT;

        P_CollectScrollingWalls();
        EXPECT_EQ(numScrollingLines, c.walls) << c.walls;
        EXPECT_EQ(scrollerCount, c.walls) << c.walls;
        if (c.warned) {
            EXPECT_STREQ(p.criticalPrefix, "P_SpawnSpecials:");
            EXPECT_STREQ(p.criticalText, "Too many scrollers! (VANILLA crashes here)");
            EXPECT_EQ(p.criticalTics, 140);
        } else {
            EXPECT_EQ(p.criticalText, nullptr) << c.walls;
        }

        // Each call moves a wall by one unit, so 3 becomes 5. The 65th wall must move too: the
        // warning does not drop it.
        P_AdvanceScrollers();
        P_AdvanceScrollers();
        for (int32_t i = 0; i <= c.walls; i++) {
            const Fixed expect = i == c.walls / 2 ? 3 * FX_UNIT : 5 * FX_UNIT;
            EXPECT_EQ(sides[i].xOffset, expect) << c.walls << " wall " << i;
            EXPECT_EQ(sides[i].baseXOffset, expect) << c.walls << " wall " << i;
        }
    }
}

TEST_F(SwitchTest, ScrollersInterpolateOnlyWhenTheWorldRan)
{
    MakeLines(1, 48);
    P_CollectScrollingWalls();
    P_AdvanceScrollers();
    ASSERT_EQ(sides[0].baseXOffset, FX_UNIT);
    const int savedUncapped = qel_uncapped_fps;
    const int32_t savedFraction = I_FractionalTic;
    const int32_t savedCopy = worldTickCopy;
    // A quarter of a unit, which makes the interpolated offset of the first row 0x10000 + 0x4000 =
    // 0x14000.
    I_FractionalTic = 0x4000;

    // Interpolation needs both the uncapped setting and a level time that differs from the copy.
    // Equal values mean that the world stood still, and the offset stays at its base.
    struct Case { int uncapped; int32_t levelTime, copy; Fixed expect; } cases[] = {
        {1, 5, 4, FX_UNIT + 0x4000},
        {1, 4, 4, FX_UNIT},
        {0, 5, 4, FX_UNIT},
    };
    for (const Case &c : cases) {
        sides[0].xOffset = FX_UNIT;
        qel_uncapped_fps = c.uncapped;
        gameFlow.levelTime = c.levelTime;
        worldTickCopy = c.copy;
        P_InterpolateScrollers();
        EXPECT_EQ(sides[0].xOffset, c.expect) << c.uncapped << " " << c.levelTime;
    }
    // the next tic's step lands on a whole unit again
    P_AdvanceScrollers();
    // Two real steps have run in all, so the offset is two units; the interpolated quarter has not
    // been added to it.
    EXPECT_EQ(sides[0].xOffset, 2 * FX_UNIT);

    // TearDown does not reset these three, so the test puts them back itself.
    qel_uncapped_fps = savedUncapped;
    I_FractionalTic = savedFraction;
    worldTickCopy = savedCopy;
}

TEST_F(SwitchTest, TooManyScrollingWallsIsFatal)
{
    // Exactly the maximum is still accepted; one line more ends the program.
    MakeLines(MAXSCROLLINGLINES, 48);
    P_CollectScrollingWalls();
    EXPECT_EQ(numScrollingLines, MAXSCROLLINGLINES);
    MakeLines(MAXSCROLLINGLINES + 1, 48);
    // The brackets are escaped because the expected text is a regular expression, in which they
    // would otherwise form a group.
    EXPECT_EXIT(P_CollectScrollingWalls(), FATAL,
                "Too many scrolling wall linedefs! \\(Vanilla limit is 64\\)");
}

} // namespace
