// The large levels of the project's own IWAD: the sizes of the game's own levels, loaded through
// the game's own checks and played.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "iwad_art.h"
#include "iwad_levels.h"
#include "level_fixture.h"
#include "temp_dir.h"

#include "d_loop.h"
#include "d_mode.h"
#include "d_player.h"
#include "g_game.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_tick.h"
#include "qel_limits.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_sky.h"
#include "render_views.h"
#include "w_wad.h"

namespace {

struct LevelSize {
    bool first_game;
    int32_t map;
    int32_t lines, sectors, segs, subsectors, things;   // of the game's own level it stands for
};

// The median and the largest level of each game's own data.
const LevelSize kSizes[] = {
    {false, 4, 1645, 248, 2609, 942, 300},
    {false, 5, 10884, 1692, 18243, 5616, 811},
    {true, 4, 2037, 338, 3153, 957, 396},
    {true, 5, 6951, 1037, 10355, 3100, 1194},
};

const std::vector<IwadLevelReport> &Reports(bool first_game)
{
    static std::vector<IwadLevelReport> reports[2];
    std::vector<IwadLevelReport> &r = reports[first_game];
    if (r.empty()) {
        IwadOptions opt;
        opt.first_game = first_game;
        WadWriter wad;
        std::string error;
        EXPECT_TRUE(IWAD_Build(opt, wad, &error, &r)) << error;
    }
    return r;
}

std::string MapName(bool first_game, int32_t map)
{
    char name[16];
    std::snprintf(name, sizeof name, first_game ? "E1M%d" : "MAP%02d", int(map));
    return name;
}

TEST(IwadLevels, LargeLevelsHaveTheSizesOfTheGamesOwn)
{
    for (const LevelSize &s : kSizes) {
        const std::string name = MapName(s.first_game, s.map);
        SCOPED_TRACE(name + (s.first_game ? " (first game)" : " (second game)"));
        IwadOptions opt;
        opt.first_game = s.first_game;
        ASSERT_NE(ILV_LargePlan(s.map, opt), nullptr);
        const IwadLevelReport *found = nullptr;
        for (const IwadLevelReport &r : Reports(s.first_game))
            if (r.name == name)
                found = &r;
        ASSERT_NE(found, nullptr);
        const std::pair<int32_t, int32_t> counts[] = {{found->lines, s.lines}, {found->sectors, s.sectors},
                                                      {found->segs, s.segs}, {found->subsectors, s.subsectors},
                                                      {found->things, s.things}};
        const char *what[] = {"lines", "sectors", "segs", "subsectors", "things"};
        for (int k = 0; k < 5; k++) {
            EXPECT_GE(counts[k].first, counts[k].second * 3 / 4) << what[k];
            EXPECT_LE(counts[k].first, counts[k].second * 5 / 4) << what[k];
        }
    }
}

// A new game on each large level, walking and pressing use for ten seconds: the level loads
// through the game's checks and its world stays sound.
TEST(IwadLevels, LargeLevelsLoadAndPlay)
{
    const std::string dir = TMP_MakeDir("iwadlevels");
    for (bool first : {false, true}) {
        IwadOptions opt;
        opt.first_game = first;
        const std::string iwad = LF_WriteProjectIwad(dir, opt);
        ASSERT_FALSE(iwad.empty());
        for (const LevelSize &s : kSizes) {
            if (s.first_game != first)
                continue;
            SCOPED_TRACE(MapName(first, s.map));
            LF_StartIwad(iwad, 64 << 20);
            if (first) {
                gameMode = MODE_SHAREWARE;
                gameMission = MISSION_VORN;
            }
            LF_ResetGameFlow();
            TicCommand cmds[NET_MAXPLAYERS] = {};
            current_tic_commands = cmds;
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            G_RequestNewGame(2, 1, s.map);
            G_Tick();
            gametic++;
            ASSERT_EQ(gameFlow.gameState, GS_LEVEL);
            int32_t monsters = 0;
            for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next)
                if (t->routine == P_MapObjectThinker && (P_ObjectOfThinker(t)->flags & MF_COUNT_KILL))
                    monsters++;
            EXPECT_GT(monsters, 50);
            const uint64_t before = LF_WorldHash();
            for (int32_t tic = 0; tic < 350; tic++) {
                cmds[0] = TicCommand{};
                cmds[0].forward_move = 25;
                cmds[0].buttons = tic % 35 == 0 ? BT_USE : 0;
                G_Tick();
                gametic++;
            }
            testing::internal::GetCapturedStderr();
            testing::internal::GetCapturedStdout();
            current_tic_commands = nullptr;
            EXPECT_EQ(gameFlow.gameState, GS_LEVEL);
            EXPECT_GT(gameFlow.levelTime, 0);
            EXPECT_NE(LF_WorldHash(), before);
            EXPECT_EQ(LF_FreedRecordsInThingLists(), 0);
            W_ResetForTest();
        }
    }
    TMP_RemoveTree(dir);
}

// Looking over the field of the largest levels passes every limit of the old executables that a
// view can: with the raised set the counters show by how much, with the old set the overflow is
// posted and the frame still drawn.
TEST(IwadLevels, FieldViewsPassTheOldLimits)
{
    const std::string dir = TMP_MakeDir("iwadlevels");
    for (bool first : {false, true}) {
        SCOPED_TRACE(first ? "first game" : "second game");
        IwadOptions opt;
        opt.first_game = first;
        const std::string iwad = LF_WriteProjectIwad(dir, opt);
        ASSERT_FALSE(iwad.empty());
        LF_StartIwad(iwad, 64 << 20);
        if (first) {
            gameMode = MODE_SHAREWARE;
            gameMission = MISSION_VORN;
        }
        LF_StartSinglePlayer();
        gameFlow.map = 5;
        LF_SetupLevelQuietly(1, 5);
        ASSERT_NE(players[0].mapObject, nullptr);
        skyFlatNumber = R_FlatNumForName("F_SKY1");
        skyTexture = R_TextureNumForName("SKY1");
        R_RequestViewSize(11, 0);
        R_ApplyViewSize();
        int32_t most[4] = {0, 0, 0, 0};
        qel_vanilla_limits = 0;
        QEL_SetEngineLimits("VORN+");
        const std::vector<BenchView> views = RV_LevelViews(players[0].mapObject);
        for (const BenchView &v : views) {
            RV_PlaceViewer(&players[0], v);
            ASSERT_TRUE(R_RenderOneView(&players[0]));
            const int32_t counts[4] = {EngineLimits.planesCreated + EngineLimits.planesSplit, EngineLimits.wallRanges,
                                       EngineLimits.visspritesDrawn, EngineLimits.openingsUsed};
            for (int k = 0; k < 4; k++)
                most[k] = std::max(most[k], counts[k]);
        }
        EXPECT_GT(most[0], VANILLA_LIMITS.visplanes);
        EXPECT_GT(most[1], VANILLA_LIMITS.drawsegs);
        EXPECT_GT(most[2], VANILLA_LIMITS.vissprites);
        EXPECT_GT(most[3], VANILLA_LIMITS.openings);
        // the old set: the first overflow of the east view is posted, and the frame goes on
        qel_vanilla_limits = 1;
        QEL_SetEngineLimits(nullptr);
        players[0].criticalText = nullptr;
        RV_PlaceViewer(&players[0], views[0]);
        R_RenderOneView(&players[0]);
        ASSERT_NE(players[0].criticalText, nullptr);
        EXPECT_NE(std::string(players[0].criticalText).find("overflow (VANILLA crashes here)"), std::string::npos)
            << players[0].criticalText;
        LF_RestoreRenderDefaults();
        W_ResetForTest();
    }
    TMP_RemoveTree(dir);
}

} // namespace
