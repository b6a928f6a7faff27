// The title demos of the project's own IWAD: each plays through the game
// ticker to its end marker, ends on exactly its recorded tic, and shows the
// player walking about.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "level_fixture.h"

#include "d_loop.h"
#include "d_player.h"
#include "d_title.h"
#include "g_demo.h"
#include "g_game.h"
#include "info.h"
#include "m_fixed.h"
#include "p_setup.h"
#include "p_mobj.h"
#include "r_data.h"
#include "r_main.h"
#include "r_things.h"
#include "w_wad.h"

namespace {

TEST(DemoPlayback, TitleDemosPlayToTheirEndMarker)
{
    for (const char *name : {"demo1", "demo2", "demo3"}) {
        SCOPED_TRACE(name);
        if (!LF_StartProjectIwad(QEL_BINARY_DIR, 64 << 20))
            GTEST_SKIP() << "the project's IWAD is not built";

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
        current_tic_commands = cmds;
        gameFlow.gameState = GS_TITLESCREEN;
        titleAdvancePending = 0;
        G_RequestDemoPlayback(name);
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
