// The title demos of the project's own IWAD: each plays through the game
// ticker to its end marker, ends on exactly its recorded tic, and shows the
// player walking about.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "iwad_levels.h"
#include "level_fixture.h"
#include "net_process.h"
#include "temp_dir.h"

#include "d_loop.h"
#include "d_mode.h"
#include "d_player.h"
#include "d_title.h"
#include "g_demo.h"
#include "g_game.h"
#include "hu_widgets.h"
#include "i_palette.h"
#include "i_video.h"
#include "info.h"
#include "m_fixed.h"
#include "p_setup.h"
#include "p_mobj.h"
#include "qel_diagnostics.h"
#include "qel_limits.h"
#include "r_data.h"
#include "r_main.h"
#include "r_things.h"
#include "st_bar.h"
#include "w_wad.h"

namespace {

// A fresh game over the IWAD with the renderer, sprites and status bar ready; the first game's
// when first_game is set.
void StartGame(const std::string &iwad, bool first_game)
{
    LF_StartIwadWithStatusBar(iwad, first_game ? MODE_SHAREWARE : MODE_COMMERCIAL,
                              first_game ? MISSION_VORN : MISSION_VORN2);
}

// The same over the project's built IWAD; false when it is not built.
bool StartWithIwad()
{
    const std::string iwad = LF_BuiltIwadPath(QEL_BINARY_DIR);
    if (access(iwad.c_str(), R_OK) != 0)
        return false;
    StartGame(iwad, false);
    return true;
}

// The demo requested from the title screen, the tic commands kept in cmds.
void StartDemo(const char *name, TicCommand *cmds)
{
    current_tic_commands = cmds;
    gameFlow.gameState = GS_TITLESCREEN;
    titleAdvancePending = 0;
    G_RequestDemoPlayback(name);
}

// Every product addition that must leave the simulation alone, at one mode
// (0 all off): the widgets, frame counter, demo timer and bar, limit set,
// colour filter, and the uncapped frame rate with interpolated frames.
void SetProductAdditions(int mode)
{
    qel_widget_coords = qel_widget_playstate = qel_widget_render = mode;
    qel_widget_kis = qel_widget_time = qel_widget_powerups = mode;
    qel_widget_health = mode == 0 ? 0 : mode + 2;
    qel_showfps = qel_demo_bar = qel_uncapped_fps = mode != 0;
    qel_demo_timer = mode == 0 ? 0 : 3;
    qel_colorblind = mode;
    qel_vanilla_limits = mode == 1;
    QEL_SetEngineLimits(nullptr);
}

// What the main loop draws in a level, at a few points of the tic (at one, between two tics,
// when few is set).
void DrawLevelFrames(bool few)
{
    const std::vector<int32_t> fractions = few ? std::vector<int32_t>{0x8000} : std::vector<int32_t>{0x4000, 0xC000, 0x10000};
    for (int32_t fraction : fractions) {
        I_FractionalTic = fraction;
        R_RenderOneView(&players[gameFlow.displayPlayer]);
        QEL_DrawVisplaneOverlay(1);
        QEL_DrawWidgets();
        QEL_DrawDemoTimer(gameFlow.demoPlayedTics);
        QEL_DrawTargetHealth();
        ST_Draw();
        QEL_DrawDemoBar();
        QEL_DrawFPS();
        QEL_DrawPlayerMessage();
        QEL_DrawCriticalMessage();
    }
}

// The world digest after every tic of the demo, drawing frames between tics
// when the additions are on (one a tic when few is set).
std::vector<uint64_t> PlayDemoHashes(const char *name, int additions, bool few = false)
{
    SetProductAdditions(additions);
    TicCommand cmds[NET_MAXPLAYERS] = {};
    StartDemo(name, cmds);
    std::vector<uint64_t> hashes;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int tic = 0; tic < 5000; tic++) {
        G_Tick();
        gametic++;
        if (!gameFlow.demoPlayback)
            break;
        hashes.push_back(WH_WorldHash());
        if (additions && gameFlow.gameState == GS_LEVEL)
            DrawLevelFrames(few);
    }
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    current_tic_commands = nullptr;
    SetProductAdditions(0);
    I_FractionalTic = 0x10000;
    return hashes;
}

// A demo plays the same world tic by tic whatever the product's additions show.
TEST(DemoPlayback, ProductAdditionsNeverChangeTheWorld)
{
    const std::string iwad = LF_BuiltIwadPath(QEL_BINARY_DIR);
    if (access(iwad.c_str(), R_OK) != 0)
        GTEST_SKIP() << "the project's IWAD is not built";
    std::vector<uint64_t> plain;
    for (int additions : {0, 1, 2}) {
        SCOPED_TRACE(additions);
        ASSERT_TRUE(StartWithIwad());
        const std::vector<uint64_t> hashes = PlayDemoHashes("demo1", additions);
        ASSERT_GT(hashes.size(), 700u);
        if (additions == 0) {
            plain = hashes;
            continue;
        }
        ASSERT_EQ(hashes.size(), plain.size());
        for (size_t tic = 0; tic < hashes.size(); tic++)
            ASSERT_EQ(hashes[tic], plain[tic]) << "first differs at tic " << tic;
    }
    W_ResetForTest();
}

// A walk over a large level, recorded by qel-demorec with the world digest of every tic, plays
// back tic for tic as it was recorded, whatever the product's additions show.
struct LargeLevel {
    bool first_game;
    int32_t map;
};

class LargeLevelDemo : public testing::TestWithParam<LargeLevel> {};

TEST_P(LargeLevelDemo, PlaysInStepWithItsRecording)
{
    const std::string recorder = std::string(QEL_BINARY_DIR) + "/tools/qel-demorec";
    if (access(recorder.c_str(), X_OK) != 0)
        GTEST_SKIP() << "qel-demorec is not built";
    const LargeLevel level = GetParam();
    IwadOptions opt;
    opt.first_game = level.first_game;
    ASSERT_NE(ILV_LargePlan(level.map, opt), nullptr);
    const int32_t tics = 350;
    const std::string dir = TMP_MakeDir("largedemo");
    const std::string demo = dir + "/bigdemo.lmp", digests = dir + "/bigdemo.txt", log = dir + "/record.out";
    const std::string iwad = LF_WriteProjectIwad(dir, opt);
    ASSERT_FALSE(iwad.empty());
    NPProcess rec = NP_Spawn(recorder, {"--hashes", digests, iwad, demo, std::to_string(level.map), std::to_string(tics)},
                             log);
    ASSERT_EQ(NP_Wait(rec, 60000), 0) << NP_ReadFile(log);
    std::vector<uint64_t> recorded;
    const std::string text = NP_ReadFile(digests);
    for (const char *at = text.c_str(); *at;) {
        char *end = nullptr;
        recorded.push_back(strtoull(at, &end, 16));
        if (end == at)
            break;
        at = end + (*end == '\n');
    }
    ASSERT_EQ(recorded.size(), size_t(tics));
    for (int additions : {0, 1, 2}) {
        SCOPED_TRACE(additions);
        StartGame(iwad, level.first_game);
        ASSERT_NE(W_AddWadFile(demo.c_str()), nullptr);
        W_BuildLumpHash();
        const std::vector<uint64_t> hashes = PlayDemoHashes("bigdemo", additions, true);
        ASSERT_EQ(hashes.size(), recorded.size());
        for (size_t tic = 0; tic < hashes.size(); tic++)
            ASSERT_EQ(hashes[tic], recorded[tic]) << "first differs at tic " << tic;
        W_ResetForTest();
    }
    TMP_RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(DemoPlayback, LargeLevelDemo,
                         testing::Values(LargeLevel{false, 4}, LargeLevel{false, 5}, LargeLevel{true, 4},
                                         LargeLevel{true, 5}),
                         [](const testing::TestParamInfo<LargeLevel> &info) {
                             return std::string(info.param.first_game ? "E1M" : "MAP0") +
                                    std::to_string(info.param.map);
                         });

TEST(DemoPlayback, TitleDemosPlayToTheirEndMarker)
{
    for (const char *name : {"demo1", "demo2", "demo3"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(StartWithIwad());

        const int32_t lump = W_LookupLump(name);
        ASSERT_GE(lump, 0);
        const int32_t length = W_LumpLength(lump);
        ASSERT_GT(length, DEMO_HEADER_SIZE);
        ASSERT_EQ((length - DEMO_HEADER_SIZE - 1) % 4, 0);
        const int32_t recorded = (length - DEMO_HEADER_SIZE - 1) / 4;
        const uint8_t *bytes = (const uint8_t *)W_CacheLumpNum(lump, ZONE_STATIC);
        EXPECT_EQ(bytes[length - 1], DEMO_END_MARKER);
        // 20-30 seconds, one player, skill 3
        EXPECT_GE(recorded, 700);
        EXPECT_LE(recorded, 1050);
        EXPECT_EQ(bytes[1], 3);
        W_ReleaseLumpNum(lump);

        TicCommand cmds[NET_MAXPLAYERS] = {};
        StartDemo(name, cmds);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int32_t ticks = 0;
        Fixed start_x = 0, start_y = 0, farthest = 0;
        for (; ticks < recorded + 10; ticks++) {
            G_Tick();
            gametic++;
            if (ticks == 0) {
                ASSERT_EQ(gameFlow.demoPlayback, 1);
                ASSERT_NE(players[0].mapObject, nullptr);
                start_x = players[0].mapObject->x;
                start_y = players[0].mapObject->y;
            }
            if (!gameFlow.demoPlayback)
                break;
            if (players[0].mapObject) {
                const Fixed d = std::abs(players[0].mapObject->x - start_x) + std::abs(players[0].mapObject->y - start_y);
                if (d > farthest)
                    farthest = d;
            }
            if (ticks == 0) {
                EXPECT_EQ(gameFlow.demoTotalTics, recorded);
            }
        }
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        current_tic_commands = nullptr;

        // the first tic starts the demo and plays its first command; the
        // marker is read on the tic after the last one
        EXPECT_EQ(ticks, recorded);
        EXPECT_EQ(gameFlow.demoPlayback, 0);
        EXPECT_EQ(gameFlow.demoPlayedTics, recorded);
        EXPECT_EQ(titleAdvancePending, 1);
        EXPECT_GT(farthest, 256 * FX_UNIT);
        W_ResetForTest();
    }
}

}  // namespace
