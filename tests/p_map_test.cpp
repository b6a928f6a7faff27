// Movement and collision, sector refits and line of sight on small levels
// drawn with the map builder and loaded through the level set-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "level_fixture.h"
#include "map_builder.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "d_player.h"
#include "deh_main.h"
#include "g_game.h"
#include "info.h"
#include "m_argv.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_sight.h"
#include "p_tick.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_main.h"
#include "w_wad.h"

namespace {

// One whole map unit in fixed point. Tests give positions in whole units and multiply by it, while
// an added bare 1 is the smallest fraction the type can hold.
constexpr Fixed U = FX_UNIT;

MapSector Room(int floor = 0, int ceiling = 128)
{
    MapSector s;
    s.floor = floor;
    s.ceiling = ceiling;
    return s;
}

// Sector 0 from x 0 to 256, sector 1 from 256 to 512, both 256 high.
MapLevel TwoRooms()
{
    MapBuilder mb;
    // The order of the rectangles matters: the second one becomes sector 1, whose heights the
    // tests change through sectors[1].
    MB_AddRect(mb, Room(), 0, 0, 256, 256);
    MB_AddRect(mb, Room(), 256, 0, 512, 256);
    MB_AddThing(mb, 32, 32, 0, 1);
    return LF_BuildLevel(mb);
}

// Room A (0..256), a corridor with a raised floor (sector 1, 256..512), room
// B (512..768); a closed-off room C north of A.
MapLevel LedgeBetweenRooms()
{
    MapBuilder mb;
    MB_AddRect(mb, Room(), 0, 0, 256, 256);
    // The corridor is 64 wide around y 128, the line on which the sight test puts its looker and
    // target. Its floor at 64 is higher than a 56-high object standing in either room.
    MB_AddRect(mb, Room(64, 128), 256, 96, 512, 160);
    MB_AddRect(mb, Room(), 512, 0, 768, 256);
    // Starts at y 320 while room A ends at 256, so the two share no line and nothing can be seen
    // from one into the other.
    MB_AddRect(mb, Room(), 0, 320, 256, 576);
    MB_AddThing(mb, 32, 32, 0, 1);
    return LF_BuildLevel(mb);
}

// Gives each test a fresh game and its own directory. A test calls Load first, since Spawn, Place
// and VerticalLineAt work on the level that is loaded at that moment.
class MapTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        LF_ResetGame(16 << 20);
        LF_StartSinglePlayer();
        dir = TMP_MakeDir("qel-pmap");
        // Clears the overrun base here and again in TearDown, so a value taken from one test's
        // -spechit argument does not reach the next test.
        P_ResetSpechitBase();
    }
    void TearDown() override
    {
        // The WAD state is reset before the directory holding levels.wad is deleted.
        W_ResetForTest();
        TMP_RemoveTree(dir);
        P_ResetSpechitBase();
    }

    void Load(const MapLevel &level)
    {
        // A failed ASSERT returns from this helper only. The test is marked as failed, but its
        // body still runs on.
        ASSERT_TRUE(LF_LoadArtLevel(level, dir + "/levels.wad"));
    }

    // A bare object of the type at x, y (whole units) on the floor, with the
    // given flags, radius 16 and height 56.
    MapObject *Spawn(int x, int y, int32_t flags, int32_t type = MT_ZOMBIEMAN)
    {
        MapObject *mo = P_SpawnMapObject(x * U, y * U, ONFLOORZ, type);
        // Replaces what the type's table entry gave, so collision results follow from the values a
        // test passes. The type still matters where the game compares types or looks up states.
        mo->flags = flags;
        mo->radius = 16 * U;
        mo->height = 56 * U;
        return mo;
    }

    // Moves the object there by hand, on the floor.
    static void Place(MapObject *mo, int x, int y)
    {
        LF_PlaceOnFloor(mo, x * U, y * U);
    }

    // Returns the index of the first line with both ends at this x, or -1 when there is none.
    static int32_t VerticalLineAt(int x)
    {
        for (int32_t i = 0; i < numLines; i++) {
            if (lines[i].v1->x == x * U && lines[i].v2->x == x * U)
                return i;
        }
        return -1;
    }

    static int32_t CountOfType(int32_t type)
    {
        int32_t n = 0;
        // The thinkers form a ring closed by the sentinel, so the walk ends on coming back to it.
        // The routine is compared before the conversion because not every thinker has to be a map
        // object. Objects already marked as removed may still be in the ring and are not counted.
        for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
            if (t->routine == P_MapObjectThinker)
                n += P_ObjectOfThinker(t)->type == type && !P_ObjectOfThinker(t)->removed;
        }
        return n;
    }
};

// Has neither MF_DROP_OFF nor MF_FLOAT, so the limits on steps and ledges apply in full.
constexpr int32_t WALKER = MF_SOLID | MF_SHOOTABLE;

TEST_F(MapTest, StepsAndLedges)
{
    Load(TwoRooms());
    // Each limit is tried at its exact value and just past it: 24 units up or down passes, and one
    // smallest fraction more does not. The low opening is 55 for an object 56 high.
    struct Case { const char *what; Fixed floor1, ceiling1; int32_t flags; bool moves; } cases[] = {
        {"a step of 24 units",                   24 * U,     128 * U, WALKER,                   true},
        {"a step of 24 units and a fraction",    24 * U + 1, 128 * U, WALKER,                   false},
        {"teleporting skips the step test",      24 * U + 1, 128 * U, WALKER | MF_TELEPORT | MF_DROP_OFF, true},
        {"a drop of 24 units",                   -24 * U,    128 * U, WALKER,                   true},
        {"a ledge deeper than 24 units",         -24 * U - 1, 128 * U, WALKER,                  false},
        {"drop-off walkers stand over ledges",   -100 * U,   128 * U, WALKER | MF_DROP_OFF,     true},
        {"floaters stand over ledges",           -100 * U,   128 * U, WALKER | MF_FLOAT,        true},
        {"an opening lower than the object",     0,          55 * U,  WALKER,                   false},
        {"no clip goes anywhere",                200 * U,    200 * U, MF_NO_CLIP,               true},
    };
    MapObject *mo = Spawn(100, 128, WALKER);
    for (auto &c : cases) {
        sectors[1].floorHeight = c.floor1;
        sectors[1].ceilingHeight = c.ceiling1;
        mo->flags = c.flags;
        // At 232 the right edge is at 248, clear of the line at 256. At 250 the box runs from 234
        // to 266 and touches sector 1, though the centre stays in sector 0.
        Place(mo, 232, 128);
        EXPECT_EQ(P_AttemptMove(mo, 250 * U, 128 * U), c.moves ? 1 : 0) << c.what;
        EXPECT_EQ(mo->x, (c.moves ? 250 : 232) * U) << c.what;
        if (c.moves && !(c.flags & MF_NO_CLIP)) {
            // The box rests on the higher of the two floors it touches: 24 after the step up, but
            // still 0 beside a drop, as sector 0 holds the centre.
            EXPECT_EQ(mo->floorHeight, std::max<Fixed>(0, c.floor1)) << c.what;
        }
    }
}

TEST_F(MapTest, WallsAndLineFlags)
{
    Load(TwoRooms());
    const int32_t middle = VerticalLineAt(256);
    ASSERT_GE(middle, 0);
    MapObject *mo = Spawn(100, 128, WALKER);
    struct Case { const char *what; int16_t lineFlags; int32_t flags; bool player; int x; bool passes; } cases[] = {
        {"one-sided wall stops a walker",     0, WALKER, false, 10, false},
        {"one-sided wall stops a missile",    0, MF_MISSILE, false, 10, false},
        {"no clip ignores walls",             0, MF_NO_CLIP, false, 10, true},
        {"open two-sided line",               0, WALKER, false, 250, true},
        {"blocking line stops a player",      ML_BLOCKING, WALKER, true, 250, false},
        {"blocking line stops a monster",     ML_BLOCKING, WALKER, false, 250, false},
        {"blocking line lets missiles by",    ML_BLOCKING, MF_MISSILE, false, 250, true},
        {"monster-blocking line, monster",    ML_BLOCKMONSTERS, WALKER, false, 250, false},
        {"monster-blocking line, player",     ML_BLOCKMONSTERS, WALKER, true, 250, true},
    };
    for (auto &c : cases) {
        // Writes the whole flag word, so nothing carries over from the case before. Only the cases
        // at x 250 reach this line; those at x 10 have their left edge at -6, across the outer
        // wall at 0.
        lines[middle].flags = static_cast<int16_t>(ML_TWOSIDED | c.lineFlags);
        mo->flags = c.flags;
        // The player pointer is what separates a player from a monster here; flags and type stay
        // the same.
        mo->player = c.player ? &players[0] : nullptr;
        Place(mo, c.x < 100 ? 32 : 232, 128);
        EXPECT_EQ(P_CheckPlacement(mo, c.x * U, 128 * U), c.passes ? 1 : 0) << c.what;
    }
    mo->player = nullptr;
}

TEST_F(MapTest, ThingsInTheWay)
{
    Load(TwoRooms());
    MapObject *barrel = Spawn(150, 128, MF_SOLID | MF_SHOOTABLE, MT_BARREL);
    barrel->radius = 10 * U;
    MapObject *shooter = Spawn(400, 200, WALKER, MT_IMP);
    MapObject *mo = Spawn(100, 200, WALKER);

    // Solid things block within the sum of the radii, not at it.
    EXPECT_EQ(P_CheckPlacement(mo, 124 * U, 128 * U), 1);
    // The radii add up to 10 + 16 = 26. With the barrel at 150, an x of 124 is 26 away and free,
    // while 125 is 25 away and blocked.
    EXPECT_EQ(P_CheckPlacement(mo, 125 * U, 128 * U), 0);
    barrel->flags = 0;
    EXPECT_EQ(P_CheckPlacement(mo, 150 * U, 128 * U), 1);

    // Missiles pass over, under, through their shooter and non-solid things.
    barrel->flags = MF_SOLID;   // not shootable
    mo->flags = MF_MISSILE;
    mo->height = 8 * U;
    // The barrel stands on floor 0 and is 56 high, so a missile at 57 clears its top. At 0 the two
    // overlap in height.
    mo->z = 57 * U;
    EXPECT_EQ(P_CheckPlacement(mo, 150 * U, 128 * U), 1) << "over";
    mo->z = 0;
    EXPECT_EQ(P_CheckPlacement(mo, 150 * U, 128 * U), 0) << "into a solid thing";
    barrel->flags = 0x40;   // neither solid, special nor shootable
    EXPECT_EQ(P_CheckPlacement(mo, 150 * U, 128 * U), 1) << "through a non-solid thing";
    mo->target = shooter;
    EXPECT_EQ(P_CheckPlacement(mo, 400 * U, 200 * U), 1) << "through its shooter";
    MapObject *other = Spawn(400, 40, WALKER, MT_IMP);
    EXPECT_EQ(P_CheckPlacement(mo, 400 * U, 40 * U), 0) << "into its shooter's kind";
    mo->target = nullptr;
    (void)other;

    // A flying skull stops at what it hits and falls back to its spawn state.
    MapObject *skull = Spawn(300, 200, MF_SOLID | MF_SKULL_FLY, MT_LOST_SOUL);
    skull->momentumX = 5 * U;
    skull->momentumZ = U;
    // The skull would end 10 units from the shooter at 400, well inside the 32 of both radii. The
    // check alone stops the charge, even though it moves nothing.
    EXPECT_EQ(P_CheckPlacement(skull, 390 * U, 200 * U), 0);
    EXPECT_FALSE(skull->flags & MF_SKULL_FLY);
    EXPECT_EQ(skull->momentumX, 0);
    EXPECT_EQ(skull->momentumZ, 0);
    EXPECT_EQ(skull->state, &state_table[thing_types[MT_LOST_SOUL].spawn_state]);
}

TEST_F(MapTest, MissilesSpareTheirShootersKind)
{
    Load(TwoRooms());
    ASSERT_NE(players[0].mapObject, nullptr);
    // Health is kept both in the player and in the player's map object, so both are set to the
    // same value.
    players[0].health = players[0].mapObject->health = 100;
    MapObject *imp = Spawn(400, 200, WALKER, MT_IMP);
    MapObject *baron = Spawn(400, 40, WALKER, MT_BARON);
    const int32_t savedInfight = miscValues.monstersInfight;
    struct Case { const char *what; MapObject *shooter; int32_t victimType; int32_t infight; bool hurt; } cases[] = {
        {"imp shot, imp",                imp,   MT_IMP,         0, false},
        {"imp shot, imp, infighting",    imp,   MT_IMP,         1, true},
        {"imp shot, zombieman",          imp,   MT_ZOMBIEMAN,   0, true},
        {"baron shot, hell knight",      baron, MT_HELL_KNIGHT, 0, false},
        {"imp shot, the player",         imp,   MT_PLAYER,      0, true},
    };
    for (auto &c : cases) {
        miscValues.monstersInfight = c.infight;
        MapObject *victim = players[0].mapObject;
        // Monsters are spawned anew for each case and so start unhurt. The player's object belongs
        // to players[0] and is used as it is, which is also why it is not removed at the end of
        // the loop.
        if (c.victimType != MT_PLAYER)
            victim = Spawn(150, 128, WALKER, c.victimType);
        Place(victim, 150, 128);
        const int32_t health = victim->health;
        MapObject *shot = Spawn(100, 128, MF_MISSILE | MF_NO_GRAVITY, MT_IMP_SHOT);
        shot->height = 8 * U;
        shot->target = c.shooter;
        // The shot is stopped in every case, even by its shooter's kind. Only the loss of health
        // tells the cases apart.
        EXPECT_EQ(P_CheckPlacement(shot, 150 * U, 130 * U), 0) << c.what;
        EXPECT_EQ(victim->health < health, c.hurt) << c.what;
        P_RemoveMapObject(shot);
        if (victim != players[0].mapObject)
            P_RemoveMapObject(victim);
    }
    // The setting is global and would otherwise change how later tests behave.
    miscValues.monstersInfight = savedInfight;
}

TEST_F(MapTest, SpecialLinesAreListedAndTheOldOverrunIsEmulated)
{
    Load(LF_StripsLevel());
    // A box from x 256 to 336 lies across the nineteen inner strip lines.
    for (int i = 1; i < 20; i++)
        lines[VerticalLineAt(256 + 4 * i)].special = 88;
    MapObject *mo = Spawn(100, 128, WALKER);
    mo->radius = 40 * U;

    testing::internal::CaptureStdout();
    EXPECT_EQ(P_CheckPlacement(mo, 296 * U, 128 * U), 1);
    std::string out = testing::internal::GetCapturedStdout();
    // First and last match are equal when the message appears once or not at all; the next check
    // rules out the second.
    EXPECT_EQ(out.find("PIT_CheckLine: Triggered SPECHITS overflow!"), out.rfind("PIT_CheckLine: Triggered SPECHITS overflow!"));
    EXPECT_NE(out.find("PIT_CheckLine: Triggered SPECHITS overflow!"), std::string::npos) << out;
    // The 10th entry moved the box bottom above the lines: no further ones.
    ASSERT_EQ(numspechit, 10);
    auto Emulated = [](int32_t base, int entry) {
        return static_cast<Fixed>(static_cast<uint32_t>(base) + static_cast<uint32_t>(spechit[entry] - lines) * 62u);
    };
    EXPECT_EQ(placement.box[BOX_TOP], Emulated(29400216, 8));
    EXPECT_EQ(placement.box[BOX_BOTTOM], Emulated(29400216, 9));
    EXPECT_EQ(placement.box[BOX_LEFT], 256 * U);

    // With the base from the command line the left and right edges follow;
    // the tiny right edge then ends the line tests.
    const char *args[] = {"qel-vorn", "-spechit", "0x10"};
    M_SetCommandLine(3, args);
    // The check above has already used the default base, so it must be cleared before the new
    // argument can take effect.
    P_ResetSpechitBase();
    testing::internal::CaptureStdout();
    P_CheckPlacement(mo, 296 * U, 128 * U);
    testing::internal::GetCapturedStdout();
    // Entries 0 to 7 are stored without side effects; 8 to 11 then overwrite top, bottom, left and
    // right in that order.
    ASSERT_EQ(numspechit, 12);
    EXPECT_EQ(placement.box[BOX_TOP], Emulated(16, 8));
    EXPECT_EQ(placement.box[BOX_BOTTOM], Emulated(16, 9));
    EXPECT_EQ(placement.box[BOX_LEFT], Emulated(16, 10));
    EXPECT_EQ(placement.box[BOX_RIGHT], Emulated(16, 11));

    // A move walks the list from the last entry and leaves the count at -1.
    mo->radius = 16 * U;
    Place(mo, 250, 128);
    // At 262 the box runs from 246 to 278 and meets the five special lines from 260 to 276, too
    // few to overrun the list.
    EXPECT_EQ(P_AttemptMove(mo, 262 * U, 128 * U), 1);
    EXPECT_EQ(numspechit, -1);
}

TEST_F(MapTest, OverrunEntriesLandInTheirVariables)
{
    Load(TwoRooms());
    const char *args[] = {"qel-vorn", "-spechit", "0x7FFFFFF0"};
    M_SetCommandLine(3, args);
    // The sum is 0x800000AA, past the largest signed value, so the expected result is negative.
    const int32_t wrapped = static_cast<int32_t>(0x7FFFFFF0u + 3u * 62u);
    crushFlag = noFitFlag = 0;
    // SpechitOverrun goes by the count after the entry was added, so 13 stands for entry 12.
    // Setting it by hand reaches the later variables without a level that has so many lines.
    numspechit = 13;
    SpechitOverrun(&lines[3]);
    EXPECT_EQ(crushFlag, wrapped);
    numspechit = 14;
    SpechitOverrun(&lines[3]);
    EXPECT_EQ(noFitFlag, wrapped);
    numspechit = 15;
    testing::internal::CaptureStderr();
    SpechitOverrun(&lines[3]);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "SpechitOverrun: Warning: unable to emulatean overrun where numspechit=15\n");
}

TEST_F(MapTest, TeleportKillsOnlyForPlayersOrOnMap30)
{
    Load(TwoRooms());
    MapObject *player = Spawn(100, 128, WALKER, MT_PLAYER);
    player->player = &players[0];
    MapObject *monster = Spawn(300, 128, WALKER);
    player->interpolate = 1;
    EXPECT_EQ(P_TelefragMove(player, 310 * U, 128 * U), 1);
    EXPECT_EQ(player->x, 310 * U);
    EXPECT_EQ(player->interpolate, 0);
    EXPECT_LE(monster->health, 0);
    // The first monster was killed by the teleport, so the second half needs a live one.
    monster = Spawn(300, 128, WALKER);

    Place(player, 100, 128);
    EXPECT_EQ(P_TelefragMove(monster, 110 * U, 128 * U), 0);
    EXPECT_EQ(monster->x, 300 * U);
    // The same move that was just refused now succeeds, so the map number alone decides.
    gameFlow.map = 30;
    EXPECT_EQ(P_TelefragMove(monster, 110 * U, 128 * U), 1);
    EXPECT_EQ(monster->x, 110 * U);
    player->player = nullptr;
}

TEST_F(MapTest, LoweredCeilingCrushesAndClears)
{
    Load(TwoRooms());
    MapObject *monster = Spawn(384, 128, WALKER);
    monster->health = 100;
    Sector *sec = &sectors[1];

    EXPECT_EQ(P_RefitSectorThings(sec, 1), 0) << "it fits";
    // Leaves 40 units for a monster 56 high.
    sec->ceilingHeight = 40 * U;
    // The hurt column serves twice: as the number of new blood objects and, times 10, as the
    // health lost. The monster drops from 100 to 80 over all cases and so stays alive.
    struct Case { int32_t crush, levelTime, hurt; } cases[] = {
        {0, 4, 0},   // a closing door only notes the misfit
        {1, 4, 1},
        {1, 5, 0},   // hurts and bleeds on every fourth tic
        {1, 8, 1},
    };
    for (auto &c : cases) {
        gameFlow.levelTime = c.levelTime;
        // Blood from earlier cases may still be around, so only the difference counts.
        const int32_t blood = CountOfType(MT_BLOOD);
        const int32_t health = monster->health;
        EXPECT_EQ(P_RefitSectorThings(sec, c.crush), 1) << c.crush << " " << c.levelTime;
        EXPECT_EQ(CountOfType(MT_BLOOD) - blood, c.hurt) << c.crush << " " << c.levelTime;
        EXPECT_EQ(health - monster->health, 10 * c.hurt) << c.crush << " " << c.levelTime;
        EXPECT_EQ(monster->z, 0);
        EXPECT_EQ(monster->ceilingHeight, 40 * U);
    }

    // A corpse is squashed, a dropped item removed.
    monster->health = 0;
    MapObject *clip = Spawn(450, 128, MF_SPECIAL | MF_DROPPED, MT_CLIP);
    EXPECT_EQ(P_RefitSectorThings(sec, 0), 0);
    EXPECT_EQ(monster->state, &state_table[S_CRUSHED_REMAINS]);
    EXPECT_EQ(monster->radius, 0);
    EXPECT_EQ(monster->height, 0);
    EXPECT_FALSE(monster->flags & MF_SOLID);
    EXPECT_EQ(clip->removed, 1);
}

TEST_F(MapTest, ExplosionsFallOffWithDistance)
{
    Load(TwoRooms());
    MapObject *spot = Spawn(128, 128, 0, MT_BARREL);
    // Distance is measured to the victim's edge: 194 - 128 - 16 = 50, and 128 - 50 = 78 is lost.
    // At 138 the edge lies past the spot, which counts as 0 and costs the full 128. At 300 the
    // edge is 156 away, out of reach.
    struct Case { const char *what; int32_t type; int x; int32_t lost; } cases[] = {
        {"edge 50 units away",        MT_ZOMBIEMAN, 194, 78},
        {"overlapping the spot",      MT_ZOMBIEMAN, 138, 128},
        {"beyond the reach",          MT_ZOMBIEMAN, 300, 0},
        {"the cyberdemon is immune",  MT_CYBERDEMON, 194, 0},
    };
    for (auto &c : cases) {
        MapObject *victim = Spawn(c.x, 128, WALKER, c.type);
        victim->health = 1000;
        P_RadiusDamage(spot, spot, 128);
        EXPECT_EQ(1000 - victim->health, c.lost) << c.what;
        // Leaves a single target for the next blast.
        P_RemoveMapObject(victim);
    }
}

TEST_F(MapTest, LineOfSight)
{
    Load(LedgeBetweenRooms());
    // One bit for each ordered pair of sectors, rounded up to whole bytes: four sectors need 16
    // bits, or 2 bytes.
    const size_t rejectBytes = (size_t(numSectors) * numSectors + 7) / 8;
    // Starts with no pair ruled out, so the first results depend on the level's geometry alone.
    memset(rejectMatrix, 0, rejectBytes);
    MapObject *looker = Spawn(128, 128, WALKER);
    MapObject *target = Spawn(640, 128, WALKER);
    MapObject *hidden = Spawn(128, 448, WALKER);
    const int32_t a = int32_t(looker->subsector->sector - sectors);
    const int32_t b = int32_t(target->subsector->sector - sectors);

    EXPECT_EQ(P_HasLineOfSight(looker, target), 0) << "the ledge hides the target's feet and head";
    // The target now spans 100 to 156, above the corridor floor at 64.
    target->z = 100 * U;
    EXPECT_EQ(P_HasLineOfSight(looker, target), 1) << "above the ledge";
    EXPECT_EQ(P_HasLineOfSight(target, looker), 1) << "seen from above the ledge";
    EXPECT_EQ(P_HasLineOfSight(looker, hidden), 0) << "behind a wall";

    // Floor and ceiling meet at 128, which leaves no opening to see through.
    sectors[1].floorHeight = 128 * U;
    EXPECT_EQ(P_HasLineOfSight(looker, target), 0) << "closed corridor";
    // Reopens the corridor, so that the REJECT bit is the only thing that can hide the target
    // below.
    sectors[1].floorHeight = 64 * U;

    // The looker's sector picks the row and the target's the column. For sectors 0 and 2 out of
    // four, n is 2: byte 0, mask 4. The opposite direction has its own bit, 2 * 4 + 0 = 8.
    const int32_t n = a * numSectors + b;
    rejectMatrix[n >> 3] |= uint8_t(1 << (n & 7));
    EXPECT_EQ(P_HasLineOfSight(looker, target), 0) << "REJECT";
    EXPECT_EQ(P_HasLineOfSight(target, looker), 1) << "the other direction's bit is clear";
}

}  // namespace
