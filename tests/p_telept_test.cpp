// Teleporters on a small level drawn with the map builder: where the object
// lands, how it faces, the fog at both ends, and who may not teleport.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level_fixture.h"
#include "map_builder.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "d_mode.h"
#include "d_player.h"
#include "g_game.h"
#include "info.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_spec.h"
#include "p_switch.h"
#include "p_telept.h"
#include "p_tick.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_main.h"
#include "w_wad.h"

namespace {

constexpr Fixed U = FX_UNIT;

// Room 0 (0..256, the player), room 1 (256..512), room 2 (512..768, floor
// -64) with a destination facing north at (640, 128).
MapLevel Rooms()
{
    MapBuilder mb;
    MapSector s;
    MB_AddRect(mb, s, 0, 0, 256, 256);
    MB_AddRect(mb, s, 256, 0, 512, 256);
    // The sector record is reused, so only the room added after this gets the lower floor. The
    // player starts at height 0 and lands at -64, which lets the tests tell a z taken from the new
    // floor from one that was kept.
    s.floor = -64;
    MB_AddRect(mb, s, 512, 0, 768, 256);
    MB_AddThing(mb, 64, 128, 0, 1);
    MB_AddThing(mb, 640, 128, 90, 14);
    return LF_BuildLevel(mb);
}

// Each test starts with the player in room 0 and with a line and the destination's sector sharing
// tag 4. Most tests call the teleport routine directly, so nothing has to walk across the line.
class TeleportTest : public ::testing::Test {
protected:
    std::string dir;
    Line *line = nullptr;
    MapObject *dest = nullptr;

    void SetUp() override
    {
        LF_ResetGame(16 << 20);
        LF_StartSinglePlayer();
        dir = TMP_MakeDir("qel-ptele");
        ASSERT_TRUE(LF_LoadArtLevel(Rooms(), dir + "/levels.wad"));
        ASSERT_NE(players[0].mapObject, nullptr);

        for (int32_t i = 0; i < numLines && !line; i++) {
            if (lines[i].v1->x == 256 * U && lines[i].v2->x == 256 * U)
                line = &lines[i];
        }
        ASSERT_NE(line, nullptr);
        line->tag = 4;
        R_LocateSubsector(640 * U, 128 * U)->sector->tag = 4;
        // The routine is tested before the cast, because the list may also hold thinkers that are
        // not map objects.
        for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
            if (t->routine == P_MapObjectThinker && P_ObjectOfThinker(t)->type == MT_TELEPORT_DEST)
                dest = P_ObjectOfThinker(t);
        }
        ASSERT_NE(dest, nullptr);
    }
    void TearDown() override
    {
        // The game version is a global that one test changes, so it is put back here for the tests
        // that follow.
        gameVersion = VERSION_1_9;
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }

    static std::vector<MapObject *> Fogs()
    {
        // New thinkers go to the end of the list, so the fogs come back in the order they were
        // spawned: departure first, then arrival.
        std::vector<MapObject *> fogs;
        for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
            if (t->routine == P_MapObjectThinker && P_ObjectOfThinker(t)->type == MT_TELEPORT_FOG)
                fogs.push_back(P_ObjectOfThinker(t));
        }
        return fogs;
    }
};

TEST_F(TeleportTest, PlayerLandsOnTheDestinationFacingItsWay)
{
    PlayerRecord *p = &players[0];
    MapObject *mo = p->mapObject;
    mo->momentumX = 3 * U;
    mo->momentumY = -2 * U;
    mo->momentumZ = U;
    const Fixed oldX = mo->x, oldY = mo->y, oldZ = mo->z;

    ASSERT_EQ(EV_TeleportThing(line, 0, mo), 1);
    EXPECT_EQ(mo->x, 640 * U);
    EXPECT_EQ(mo->y, 128 * U);
    EXPECT_EQ(mo->z, -64 * U);
    EXPECT_EQ(mo->angle, ANG_90);
    EXPECT_EQ(mo->momentumX, 0);
    EXPECT_EQ(mo->momentumY, 0);
    EXPECT_EQ(mo->momentumZ, 0);
    EXPECT_EQ(mo->reactionTime, 18);
    EXPECT_EQ(p->viewZ, -64 * U + p->viewHeight);

    // Fog where he stood, and 20 units ahead of the destination.
    std::vector<MapObject *> fogs = Fogs();
    ASSERT_EQ(fogs.size(), 2u);
    EXPECT_EQ(fogs[0]->x, oldX);
    EXPECT_EQ(fogs[0]->y, oldY);
    EXPECT_EQ(fogs[0]->z, oldZ);
    // The tolerance of 20 * 32 raw fixed-point units is 640 / 65536, about a hundredth of a map
    // unit.
    EXPECT_NEAR(fogs[1]->x, 640 * U, 20 * 32);   // the table's cosine at 90 degrees is not quite 0
    EXPECT_NEAR(fogs[1]->y, 148 * U, 20 * 32);
    EXPECT_EQ(fogs[1]->z, -64 * U);
}

TEST_F(TeleportTest, FinalVersionKeepsTheOldHeight)
{
    gameVersion = VERSION_FINAL;
    MapObject *mo = players[0].mapObject;
    ASSERT_EQ(EV_TeleportThing(line, 0, mo), 1);
    // Room 2's floor is at -64, so 0 can only be the height brought along from room 0; the arrival
    // fog takes it too.
    EXPECT_EQ(mo->z, 0);
    EXPECT_EQ(Fogs().at(1)->z, 0);
}

TEST_F(TeleportTest, WhoStaysBehind)
{
    MapObject *player = players[0].mapObject;
    // From the back, or a missile: nothing.
    EXPECT_EQ(EV_TeleportThing(line, 1, player), 0);
    MapObject *shot = P_SpawnMapObject(128 * U, 64 * U, 0, MT_ROCKET);
    EXPECT_EQ(EV_TeleportThing(line, 0, shot), 0);
    EXPECT_EQ(shot->x, 128 * U);
    // A tag whose sectors hold no destination.
    line->tag = 77;
    // Room 1 gets the new tag, so the search does find a matching sector and fails only for want
    // of a destination in it.
    R_LocateSubsector(384 * U, 128 * U)->sector->tag = 77;
    EXPECT_EQ(EV_TeleportThing(line, 0, player), 0);
    EXPECT_EQ(player->x, 64 * U);
    line->tag = 4;
    EXPECT_TRUE(Fogs().empty());

    // A monster may not land on the player outside map 30: no fog, no move.
    MapObject *monster = P_SpawnMapObject(128 * U, 192 * U, ONFLOORZ, MT_ZOMBIEMAN);
    // The player goes first so that he stands on the destination when the monster tries. His jump
    // leaves the two fogs counted at the end, and the refused monster must add none.
    ASSERT_EQ(EV_TeleportThing(line, 0, player), 1);
    EXPECT_EQ(EV_TeleportThing(line, 0, monster), 0);
    EXPECT_EQ(monster->x, 128 * U);
    EXPECT_EQ(monster->reactionTime, monster->info->reaction_time);
    EXPECT_EQ(Fogs().size(), 2u);
}

TEST_F(TeleportTest, MonsterOnlyLines)
{
    MapObject *player = players[0].mapObject;
    MapObject *monster = P_SpawnMapObject(128 * U, 192 * U, ONFLOORZ, MT_ZOMBIEMAN);
    const int32_t number = static_cast<int32_t>(line - lines);

    // A player crossing must neither teleport nor use the line up, so the special stays 125; the
    // monster's crossing then clears it to 0.
    line->special = 125;
    P_WalkOverSpecialLine(number, 0, player);
    EXPECT_EQ(player->x, 64 * U);
    EXPECT_EQ(line->special, 125);
    P_WalkOverSpecialLine(number, 0, monster);
    EXPECT_EQ(monster->x, 640 * U);
    EXPECT_EQ(line->special, 0);

    // Repeatable.
    line->special = 126;
    MapObject *second = P_SpawnMapObject(128 * U, 64 * U, ONFLOORZ, MT_ZOMBIEMAN);
    // The first monster still stands on the destination and would block the second, so it has to
    // go first.
    P_RemoveMapObject(monster);
    P_WalkOverSpecialLine(number, 0, second);
    EXPECT_EQ(second->x, 640 * U);
    EXPECT_EQ(line->special, 126);
}

}  // namespace
