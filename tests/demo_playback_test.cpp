// The title demos of the project's own IWAD: each plays through the game
// ticker to its end marker, ends on exactly its recorded tic, and shows the
// player walking about. The fixed reference demos play in step with the
// world digests recorded beside them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "level_fixture.h"
#include "reference_data.h"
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

// A fresh game over the IWAD (and the PWADs) with the renderer, sprites and status bar ready;
// the first game's when first_game is set.
void StartGame(const std::string &iwad, bool first_game, const std::vector<std::string> &pwads = {})
{
    LF_StartIwadWithStatusBar(iwad, first_game ? MODE_SHAREWARE : MODE_COMMERCIAL,
                              first_game ? MISSION_VORN : MISSION_VORN2, pwads);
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
// colour filter, and the uncapped frame rate with interpolated frames (mode 2
// also watches through the spectator camera, see PlayDemo).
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

// The demo played to its end, each_tic run after every tic of it, drawing frames between tics
// when the additions are on (one a tic when few is set), every draw_every tics.
void PlayDemo(const char *name, int additions, bool few, const std::function<void()> &each_tic,
              int draw_every = 1)
{
    SetProductAdditions(additions);
    TicCommand cmds[NET_MAXPLAYERS] = {};
    StartDemo(name, cmds);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int tic = 0; tic < 36000; tic++) {
        // the spectator camera, the one play mode a demo allows (each level start turns it off)
        gameFlow.spectating = additions == 2;
        G_Tick();
        gametic++;
        if (!gameFlow.demoPlayback)
            break;
        each_tic();
        if (additions && gameFlow.gameState == GS_LEVEL && tic % draw_every == 0)
            DrawLevelFrames(few);
    }
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    current_tic_commands = nullptr;
    gameFlow.spectating = 0;
    SetProductAdditions(0);
    I_FractionalTic = 0x10000;
}

// The world digest after every tic of the demo.
std::vector<uint64_t> PlayDemoHashes(const char *name, int additions, bool few = false)
{
    std::vector<uint64_t> hashes;
    PlayDemo(name, additions, few, [&]() { hashes.push_back(WH_WorldHash()); });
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

// The fixed references of tests/data/reference: demos recorded on the frozen levels over the
// project's IWAD, each with the digest of every part of the world after every tic: walks over
// the large levels of both layouts, a long game over three maps (fights, doors, lifts, the
// teleporter, deaths, level exits), and a network deathmatch of four scripted players, who
// must also be seen to move, fire, frag each other and come back. Each plays back tic for tic
// as it was recorded, with the product's additions off and in each mode on; a failure names
// the first tic and the parts of the world that differ.
struct ReferenceDemo {
    const char *name;   // the demo's file and lump name
    bool first_game;
    int draw_every;     // tics between the frames drawn with the additions on
    bool deathmatch = false;   // its players move, fire and frag each other
};

// What a deathmatch demo shows of its players, tic by tic: the farthest each got from where it
// first stood, the tics it fired on while alive, the new bodies it came back in after a death.
struct DeathmatchTrace {
    MapObject *body[MAXPLAYERS] = {};
    Fixed      start_x[MAXPLAYERS] = {}, start_y[MAXPLAYERS] = {}, farthest[MAXPLAYERS] = {};
    int32_t    firing[MAXPLAYERS] = {}, respawns[MAXPLAYERS] = {};

    void Tic()
    {
        for (int i = 0; i < MAXPLAYERS; i++) {
            const PlayerRecord &p = players[i];
            MapObject *mo = p.mapObject;
            if (gameFlow.gameState != GS_LEVEL)
                body[i] = nullptr;   // a level's first body is no respawn
            if (!gameFlow.playerInGame[i] || gameFlow.gameState != GS_LEVEL || mo == nullptr)
                continue;
            if (body[i] == nullptr) {
                start_x[i] = mo->x;
                start_y[i] = mo->y;
            } else if (mo != body[i]) {
                respawns[i]++;
            }
            body[i] = mo;
            farthest[i] = std::max(farthest[i], std::abs(mo->x - start_x[i]) + std::abs(mo->y - start_y[i]));
            if (p.playerState == PST_LIVE && (p.command.buttons & BT_ATTACK))
                firing[i]++;
        }
    }
};

void PrintTo(const ReferenceDemo &demo, std::ostream *out)
{
    *out << demo.name;
}

class ReferenceDemoPlayback : public testing::TestWithParam<ReferenceDemo> {};

TEST_P(ReferenceDemoPlayback, PlaysInStepWithItsRecording)
{
    const ReferenceDemo demo = GetParam();
    const std::string iwad = LF_BuiltIwadPath(QEL_BINARY_DIR);
    ASSERT_EQ(access(iwad.c_str(), R_OK), 0) << "the project's IWAD is not built";
    const std::string ref = std::string(QEL_TEST_SOURCE_DIR) + "/data/reference/";
    std::vector<WorldFields> recorded;
    Bytes text;
    std::string error;
    ASSERT_TRUE(RF_ReadFile(ref + demo.name + ".txt.gz", &text, &error)) << error;
    ASSERT_TRUE(RF_ParseDigests(std::string(text.begin(), text.end()), &recorded, &error)) << error;
    ASSERT_GT(recorded.size(), 0u);
    const std::string dir = TMP_MakeDir("refdemo");
    const std::string frozen = RF_UnpackWad(ref + "frozen.wad.gz", dir, &error);
    ASSERT_FALSE(frozen.empty()) << error;
    for (int additions : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << demo.name << ", product additions " << additions);
        StartGame(iwad, demo.first_game, {frozen, ref + demo.name + ".lmp"});
        std::vector<WorldFields> played;
        DeathmatchTrace trace;
        PlayDemo(
            demo.name, additions, true,
            [&]() {
                played.push_back(RF_WorldFields());
                trace.Tic();
            },
            demo.draw_every);
        EXPECT_EQ(RF_FirstDifference(recorded, played), "");
        if (demo.deathmatch && additions == 0) {
            // the frags stand until the next level; the demo ends in the intermission
            int32_t frags = 0;
            for (int i = 0; i < MAXPLAYERS; i++) {
                EXPECT_GT(trace.farthest[i], 256 * FX_UNIT) << "player " << i << " stood still";
                EXPECT_GT(trace.firing[i], 0) << "player " << i << " never fired";
                for (int j = 0; j < MAXPLAYERS; j++)
                    frags += i != j ? players[i].frags[j] : 0;
            }
            EXPECT_GT(frags, 0) << "nobody fragged anybody";
            EXPECT_GT(trace.respawns[0] + trace.respawns[1] + trace.respawns[2] + trace.respawns[3], 0)
                << "nobody came back after a death";
        }
        W_ResetForTest();
    }
    TMP_RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(DemoPlayback, ReferenceDemoPlayback,
                         testing::Values(ReferenceDemo{"rmap04", false, 1}, ReferenceDemo{"rmap05", false, 3},
                                         ReferenceDemo{"re1m4", true, 1}, ReferenceDemo{"re1m5", true, 3},
                                         ReferenceDemo{"rlong", false, 5}, ReferenceDemo{"rnetdm", false, 2, true}),
                         [](const testing::TestParamInfo<ReferenceDemo> &info) { return std::string(info.param.name); });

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
