// The town of the project's own IWAD: in each layout, many small sectors of their own heights
// and lights, most under the sky, fences seen through, a crowd of things; it loads through the
// game's checks and plays.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "iwad_art.h"
#include "iwad_reallike.h"
#include "level_fixture.h"
#include "temp_dir.h"

#include "d_loop.h"
#include "d_mode.h"
#include "d_player.h"
#include "g_game.h"
#include "info.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_tick.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_sky.h"
#include "w_wad.h"

namespace {

// Both tests write an IWAD for each layout, start the engine on it and drive map 6 by calling
// G_Tick themselves, advancing gametic after each call. The first inspects the loaded geometry and
// thinkers and then walks the player about; the second leaves the player idle at two skills. The
// engine's state is global, so every run resets the game flow, points current_tic_commands at a
// local array, and clears that pointer and resets the WAD state before the next run.
TEST(IwadTown, SmallSectorsOfTheirOwnUnderTheSkyWithFencesAndACrowd)
{
    for (bool first : {false, true}) {
        SCOPED_TRACE(first ? "first game" : "second game");
        IwadOptions opt;
        opt.first_game = first;
        // Ties the plan to the literal 6 requested below; if the town moved to another map, the
        // test would stop here instead of measuring the wrong level.
        ASSERT_EQ(IRL_TownMap(opt), 6);
        const std::string dir = TMP_MakeDir("iwadtown");
        const std::string iwad = LF_WriteProjectIwad(dir, opt);
        ASSERT_FALSE(iwad.empty());
        LF_StartIwadWithStatusBar(iwad, first ? MODE_SHAREWARE : MODE_COMMERCIAL, first ? MISSION_VORN : MISSION_VORN2);
        LF_ResetGameFlow();
        TicCommand cmds[NET_MAXPLAYERS] = {};
        current_tic_commands = cmds;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        G_RequestNewGame(2, 1, 6);
        // The request is acted on within this tic, so the level exists only after it.
        G_Tick();
        gametic++;
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(gameFlow.gameState, GS_LEVEL);

        EXPECT_GE(numLines, 1000) << "shown by the render benchmark by default";
        EXPECT_GE(numSectors, 300);
        int32_t sky = 0, alike = 0, fences = 0, steps = 0, exits = 0;
        for (int32_t s = 0; s < numSectors; s++)
            sky += sectors[s].ceilingFlat == skyFlatNumber;
        for (int32_t i = 0; i < numLines; i++) {
            const Line &l = lines[i];
            exits += l.special == 11;
            if (!l.backSector)
                continue;
            const Sector &f = *l.frontSector, &b = *l.backSector;
            // Ceilings don't count here: two sides with equal floor and light are alike even if
            // their ceilings differ.
            alike += f.floorHeight == b.floorHeight && f.lightLevel == b.lightLevel;
            // Texture number 0 means no texture, so a fence needs a middle texture on both sides.
            fences += sides[l.sideNum[0]].midTexture != 0 && sides[l.sideNum[1]].midTexture != 0;
            steps += f.floorHeight != b.floorHeight;
        }
        // More than a third: with 300 sectors, 100 under the sky would fail and 101 pass.
        EXPECT_GT(sky * 3, numSectors) << "sky over much of it";
        EXPECT_EQ(alike, 0) << "neighbours differ in height or light";
        // Measured against all lines, one-sided ones included, though only two-sided lines can add
        // a step.
        EXPECT_GT(steps, numLines / 2);
        EXPECT_GE(fences, 20);
        EXPECT_EQ(exits, 1);
        int32_t things = 0, monsters = 0;
        for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next)
            if (t->routine == P_MapObjectThinker) {
                things++;
                monsters += (P_ObjectOfThinker(t)->flags & MF_COUNT_KILL) != 0;
            }
        EXPECT_GE(things, 150);
        EXPECT_GE(monsters, 40);
        EXPECT_GE(deathmatchStartCount, 8) << "views over the whole town";

        // The array is local to this pass of the loop, so the global must let go of it before it
        // goes out of scope.
        current_tic_commands = nullptr;
        // a few seconds of walking and using: the world stays sound
        LF_WalkAndUse(175, true);
        EXPECT_EQ(gameFlow.gameState, GS_LEVEL);
        EXPECT_EQ(LF_FreedRecordsInThingLists(), 0);
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }
}

// A player who stands still at the start of the town, at the hardest skills, is unhurt twenty
// seconds later: the monsters about the middle of the town neither see nor hear him there.
TEST(IwadTown, TheStartIsSafeForAPlayerStandingStill)
{
    for (bool first : {false, true}) {
        IwadOptions opt;
        opt.first_game = first;
        const std::string dir = TMP_MakeDir("iwadtown");
        const std::string iwad = LF_WriteProjectIwad(dir, opt);
        ASSERT_FALSE(iwad.empty());
        // Skills count from zero, hence the + 1 in the trace: these are skills 4 and 5.
        for (int32_t skill : {3, 4}) {
            SCOPED_TRACE(testing::Message() << (first ? "first game" : "second game") << ", skill " << skill + 1);
            LF_StartIwadWithStatusBar(iwad, first ? MODE_SHAREWARE : MODE_COMMERCIAL,
                                      first ? MISSION_VORN : MISSION_VORN2);
            LF_ResetGameFlow();
            TicCommand cmds[NET_MAXPLAYERS] = {};
            current_tic_commands = cmds;
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            G_RequestNewGame(skill, 1, 6);
            // Tic 0 runs whatever the health, since the player's state isn't set up until the
            // level starts. After that any change from 100 ends the loop, which keeps levelTime at
            // the moment of the hurt for the message. The limit is 701 calls: 20 seconds of 35
            // tics, plus the starting one.
            for (int32_t tic = 0; tic < 20 * 35 + 1 && (tic == 0 || players[0].health == 100); tic++) {
                G_Tick();
                gametic++;
            }
            testing::internal::GetCapturedStderr();
            testing::internal::GetCapturedStdout();
            ASSERT_EQ(gameFlow.gameState, GS_LEVEL);
            // Null when no thing is recorded as the attacker; the message then blames the level.
            // Otherwise it gives the attacker's offset from the player in whole map units, the
            // shift by 16 dropping the fraction.
            const MapObject *by = players[0].attacker;
            EXPECT_EQ(players[0].health, 100)
                << "hurt after " << gameFlow.levelTime / 35 << " s by "
                << (by ? "thing " + std::to_string(thing_types[by->type].editor_number) + " from " +
                             std::to_string((by->x - players[0].mapObject->x) >> 16) + ", " +
                             std::to_string((by->y - players[0].mapObject->y) >> 16)
                       : std::string("the level"));
            EXPECT_GE(gameFlow.levelTime, 20 * 35);
            current_tic_commands = nullptr;
            W_ResetForTest();
        }
        // Removed only after both skills, which share the one IWAD written for this layout.
        TMP_RemoveTree(dir);
    }
}

} // namespace
