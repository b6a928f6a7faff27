// Monster behaviour and the monsters' action routines on a small level drawn
// with the map builder: waking by noise and sight, chase directions with the
// play-stream draws they make, melee and missile attacks, pain, boss deaths,
// the pain elemental's limit and the brain's target spots.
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
#include "m_random.h"
#include "p_actions.h"
#include "p_doors.h"
#include "p_enemy.h"
#include "p_floor.h"
#include "p_inter.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_tick.h"
#include "r_data.h"
#include "r_defs.h"
#include "w_wad.h"

namespace {

// One map unit in 16.16 fixed point. A bare + 1 or - 1 next to it is the smallest step, 1/65536 of
// a unit, which the boundary cases use.
constexpr Fixed U = FX_UNIT;

// A ceiling equal to the floor gives a closed sector, as for the one between A and D.
MapSector Room(int floor = 0, int ceiling = 128, int tag = 0)
{
    MapSector s;
    s.floor = floor;
    s.ceiling = ceiling;
    s.tag = tag;
    return s;
}

// Sector numbers of the fixture level.
struct Sectors {
    // Each is the number returned when the sector was added, and it indexes the sectors array once
    // the level is loaded.
    int32_t a, b, c, shut, d, closet, lowered, door, usedDoor, e;
};

// A (0..512) | sound-blocking line | B (512..768) | sound-blocking line | C
// (768..1024), all 0..256 in y; north of A a closed sector leads to room D;
// a 48-unit closet far away; south of A a raised floor and a closed door,
// both tagged 666; east of C a door (special 1) to room E. The player starts
// at (32, 128) facing east.
MapLevel Fixture(Sectors &s)
{
    MapBuilder mb;
    s.a = MB_AddRect(mb, Room(), 0, 0, 512, 256);
    s.b = MB_AddRect(mb, Room(), 512, 0, 768, 256);
    s.c = MB_AddRect(mb, Room(), 768, 0, 1024, 256);
    s.shut = MB_AddRect(mb, Room(0, 0), 128, 256, 192, 272);
    s.d = MB_AddRect(mb, Room(), 0, 272, 512, 528);
    s.closet = MB_AddRect(mb, Room(), 2000, 2000, 2048, 2048);
    // Its floor stands 64 above A, so a floor action on tag 666 has somewhere to lower it to.
    s.lowered = MB_AddRect(mb, Room(64, 128, 666), 0, -256, 256, 0);
    MapDoorStyle door;
    // With no special the door cannot be worked by bumping into it. It opens through its tag.
    door.special = 0;
    door.tag = 666;
    s.door = MB_Door(mb, 320, -16, 384, 0, door);
    s.usedDoor = MB_Door(mb, 1024, 96, 1040, 160, MapDoorStyle());
    s.e = MB_AddRect(mb, Room(), 1040, 0, 1296, 256);
    MapLineProps block;
    block.set_flags = MB_ML_SOUNDBLOCK;
    block.set_special = false;
    MB_SetLines(mb, {512, 0}, {512, 256}, block);
    MB_SetLines(mb, {768, 0}, {768, 256}, block);
    MB_AddThing(mb, 32, 128, 0, 1);
    return LF_BuildLevel(mb);
}

// The first index k whose draw number `nth` (1 the next) satisfies the condition.
template <typename Pred>
int32_t IndexBeforeDraw(Pred pred, int32_t nth = 1)
{
    // The generator steps its index before it reads, so with rng_play_index set to k the next draw
    // is entry k + 1. The mask wraps: for k = 255 the next draw is entry 0.
    for (int32_t k = 0; k < 256; k++) {
        if (pred(RNG_Table[(k + nth) & 255]))
            return k;
    }
    // The failure is recorded but the test runs on, so an index must still be returned.
    ADD_FAILURE() << "no draw fits";
    return 0;
}

// The mask keeps the count right when the index wraps: from 254 to 1 is (1 - 254) & 255 = 3 draws.
// It holds for up to 255 draws.
int32_t DrawsSince(int32_t start)
{
    return (rng_play_index - start) & 255;
}

// Each test starts in a freshly loaded level with one player in A. Tests that need a clean level
// per case call SetUp and TearDown themselves, and end with a SetUp so that the framework's own
// TearDown has something to take down.
class EnemyTest : public ::testing::Test {
protected:
    std::string dir;
    Sectors     sec{};
    // Belongs to the level now loaded. Load sets it again, so a copy taken before another SetUp is
    // stale.
    MapObject  *pl = nullptr;

    // The game state is reset and the player is in the game before the level loads, because
    // loading it is what gives the player the map object that Load picks up.
    void SetUp() override
    {
        LF_ResetGame(16 << 20);
        LF_StartSinglePlayer();
        dir = TMP_MakeDir("qel-penemy");
        Load();
    }
    void TearDown() override
    {
        // The WAD state goes first, since the level was loaded from a file in the directory that
        // is removed next.
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }

    void Load()
    {
        // Fixture fills sec while it draws the map, so the sector numbers and the loaded level
        // come from the same build. A failed assertion here leaves Load but not the SetUp that
        // called it.
        ASSERT_TRUE(LF_LoadArtLevel(Fixture(sec), dir + "/levels.wad"));
        pl = players[0].mapObject;
        ASSERT_NE(pl, nullptr);
        players[0].health = pl->health = 100;   // a fresh record has not been through a reborn
    }

    // A monster of the type at x, y (whole units) on the floor.
    static MapObject *Spawn(int x, int y, int32_t type, BinaryAngle angle = 0)
    {
        // The coordinates are scaled here, so callers pass whole units, unlike Place, which takes
        // fixed point.
        MapObject *mo = P_SpawnMapObject(x * U, y * U, ONFLOORZ, type);
        mo->angle = angle;
        return mo;
    }

    // Moves the object by hand (16.16 coordinates), onto the floor.
    static void Place(MapObject *mo, Fixed x, Fixed y)
    {
        LF_PlaceOnFloor(mo, x, y);
    }

    // Marks sight from one sector to the other as impossible, in that direction. The matrix holds
    // one bit per pair, row by row: with 10 sectors, from 1 to 0 is bit 10, which is bit 2 of byte
    // 1.
    static void BlockSight(int32_t from, int32_t to)
    {
        const int32_t n = from * numSectors + to;
        rejectMatrix[n >> 3] |= static_cast<uint8_t>(1 << (n & 7));
    }

    // The thinker list is a ring closed by its sentinel, and it also holds moving floors and
    // doors. The routine must be checked before a thinker is read as a map object.
    static int32_t CountOfType(int32_t type)
    {
        int32_t n = 0;
        for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
            if (t->routine == P_MapObjectThinker)
                n += P_ObjectOfThinker(t)->type == type;
        }
        return n;
    }

    // A state is held as a pointer into state_table, so comparing addresses is enough.
    static bool InState(const MapObject *mo, int32_t state)
    {
        return mo->state == &state_table[state];
    }
};

TEST_F(EnemyTest, WeaponNoiseFloodsThroughOneSoundBlockingLine)
{
    P_AlertBySound(pl, pl);
    EXPECT_EQ(sectors[sec.a].soundTarget, pl);
    EXPECT_EQ(sectors[sec.b].soundTarget, pl) << "one sound-blocking line passes";
    EXPECT_EQ(sectors[sec.c].soundTarget, nullptr) << "the second stops it";
    EXPECT_EQ(sectors[sec.shut].soundTarget, nullptr) << "a closed sector is not entered";
    EXPECT_EQ(sectors[sec.d].soundTarget, nullptr);
    // The mark is one more than the number of sound-blocking lines crossed: B was reached across
    // one.
    EXPECT_EQ(sectors[sec.b].soundTraversed, 2);

    // From B both A and C are one line away.
    for (int32_t i = 0; i < numSectors; i++)
        sectors[i].soundTarget = nullptr;
    // The noise now starts in the middle, so neither neighbour needs a second sound-blocking line
    // to be crossed.
    Place(pl, 640 * U, 128 * U);
    P_AlertBySound(pl, pl);
    EXPECT_EQ(sectors[sec.a].soundTarget, pl);
    EXPECT_EQ(sectors[sec.c].soundTarget, pl);

    // A player nobody may target makes no noise.
    for (int32_t i = 0; i < numSectors; i++)
        sectors[i].soundTarget = nullptr;
    // The cheat is tested on the noise maker, so not even the player's own sector gets a sound
    // target.
    players[0].cheats |= CF_NOTARGET;
    P_AlertBySound(pl, pl);
    for (int32_t i = 0; i < numSectors; i++)
        EXPECT_EQ(sectors[i].soundTarget, nullptr) << i;
}

TEST_F(EnemyTest, IdleMonsterWakesOnNoise)
{
    // The monster in B faces away from the player, too far behind to be seen.
    struct Case {
        const char *what;
        bool noise, ambush, blind, notarget;
        // Two results, because a target can be set without waking: the ambusher that cannot see
        // keeps the target but stays in its idle state.
        bool wakes, targeted;
    } cases[] = {
        {"silence, player behind",                 false, false, false, false, false, false},
        {"noise wakes it",                         true,  false, false, false, true,  true},
        {"an ambusher that sees the noise maker",  true,  true,  false, false, true,  true},
        {"an ambusher that cannot see it",         true,  true,  true,  false, false, true},
        {"a no-target player's old noise",         true,  false, false, true,  false, false},
    };
    // Ambush flags, reject bits, sound targets and cheats would carry over from one case to the
    // next, so each case gets a new level.
    for (auto &c : cases) {
        SetUp();
        MapObject *mo = Spawn(640, 128, MT_ZOMBIEMAN, 0);
        // The search for players starts at this slot. Fixing it keeps the random value given at
        // spawn from deciding the result.
        mo->lastLook = 0;
        if (c.ambush)
            mo->flags |= MF_AMBUSH;
        if (c.blind)
            BlockSight(sec.b, sec.a);
        // The sound target is set by hand, so the case depends on the monster's reaction and not
        // on how noise spreads.
        if (c.noise)
            sectors[sec.b].soundTarget = pl;
        if (c.notarget)
            players[0].cheats |= CF_NOTARGET;
        A_LookForTarget(mo);
        // The ambusher that sees the noise maker wakes although the player is behind it, so the
        // field of view does not apply to that check.
        EXPECT_EQ(InState(mo, mo->info->see_state), c.wakes) << c.what;
        EXPECT_EQ(mo->target, c.targeted ? pl : nullptr) << c.what;
        TearDown();
    }
    SetUp();
}

TEST_F(EnemyTest, IdleMonsterWakesOnSightInItsFieldOfView)
{
    // Facing east from (200, 128); the player is behind it on the same row.
    struct Case {
        const char *what;
        // The monster stands at 200, so 136 is exactly 64 units behind it. At that distance it
        // still notices a player at its back, while 1/65536 of a unit more is too far.
        Fixed playerX;
        BinaryAngle angle;
        bool wakes;
    } cases[] = {
        {"directly behind at 64 units",           136 * U,     0,       true},
        {"directly behind a fraction further",    136 * U - 1, 0,       false},
        {"in front far away",                     40 * U,      ANG_180, true},
        {"behind far away",                       40 * U,      0,       false},
    };
    for (auto &c : cases) {
        MapObject *mo = Spawn(200, 128, MT_ZOMBIEMAN, c.angle);
        mo->lastLook = 0;   // random at spawn; from 1 the lone player is the stop slot
        Place(pl, c.playerX, 128 * U);
        A_LookForTarget(mo);
        EXPECT_EQ(InState(mo, mo->info->see_state), c.wakes) << c.what;
        // The next case spawns its monster on the same spot.
        P_RemoveMapObject(mo);
    }
    // The no-target player in the sector's noise stops even the look by sight.
    MapObject *mo = Spawn(200, 128, MT_ZOMBIEMAN, ANG_180);
    // This monster faces the player and would wake by sight, as in the third case, so staying idle
    // shows that the sound target ended the look.
    mo->lastLook = 0;
    sectors[sec.a].soundTarget = pl;
    players[0].cheats |= CF_NOTARGET;
    A_LookForTarget(mo);
    EXPECT_TRUE(InState(mo, mo->info->spawn_state));
}

TEST_F(EnemyTest, PlayerSearchStopsAtTheSlotBeforeItsStart)
{
    MapObject *mo = Spawn(200, 128, MT_ZOMBIEMAN, ANG_180);
    mo->lastLook = 1;
    // The stop slot is the one before the start: from 1 it is 0, where the lone player is, so the
    // search ends there without examining him. It leaves lastLook at 0, and the next search starts
    // with him.
    EXPECT_FALSE(P_SearchForPlayers(mo, true)) << "slot 0 is the stop slot";
    EXPECT_EQ(mo->lastLook, 0);
    EXPECT_TRUE(P_SearchForPlayers(mo, true));
    EXPECT_EQ(mo->target, pl);

    // A player not accepted is examined twice, then the search gives up.
    mo->target = nullptr;
    // A dead player is not accepted, and with no one else in the game the search must still come
    // to an end.
    players[0].health = 0;
    EXPECT_FALSE(P_SearchForPlayers(mo, true));
    EXPECT_EQ(mo->lastLook, 0);
    EXPECT_EQ(mo->target, nullptr);
}

TEST_F(EnemyTest, ChaseDirectionChoicesAndTheirDraws)
{
    // A zombieman (speed 8) in the middle of A chasing a spot that blocks nothing.
    struct Case {
        const char *what;
        Fixed dx, dy;
        int32_t oldDir;
        int32_t dir;
        // One draw is the movement count alone. Two means that the direct diagonal was not taken,
        // so the draw that may swap the two axes came first.
        int32_t draws;   // a successful step adds the movement count's draw
    } cases[] = {
        {"diagonal first",                          200 * U, 100 * U,    DI_NODIR, DI_NORTHEAST, 1},
        {"within the dead zone: the old direction", 5 * U,   5 * U,      DI_EAST,  DI_EAST,      2},
        {"exactly 10 units east is no x component", 10 * U,  100 * U,    DI_NODIR, DI_NORTH,     2},
        {"a fraction more is east",                 10 * U + 1, 100 * U, DI_NODIR, DI_NORTHEAST, 1},
        {"never straight back",                     -200 * U, 0,         DI_EAST,  DI_EAST,      2},
        {"south-west diagonal",                     -200 * U, -60 * U,   DI_NODIR, DI_SOUTHWEST, 1},
    };
    MapObject *mo = Spawn(256, 128, MT_ZOMBIEMAN);
    MapObject *spot = Spawn(100, 100, MT_CUBE_TARGET);
    mo->target = spot;
    for (auto &c : cases) {
        // The previous case moved the monster one step, and the offsets are meant from the middle
        // of A.
        Place(mo, 256 * U, 128 * U);
        Place(spot, 256 * U + c.dx, 128 * U + c.dy);
        mo->movedir = c.oldDir;
        const int32_t start = rng_play_index;
        P_NewChaseDir(mo);
        EXPECT_EQ(mo->movedir, c.dir) << c.what;
        EXPECT_EQ(DrawsSince(start), c.draws) << c.what;
        // The index rests on the last entry drawn, so this also shows that the movement count's
        // draw came last.
        EXPECT_EQ(mo->moveCount, RNG_Table[rng_play_index] & 15) << c.what;
        EXPECT_TRUE(mo->x != 256 * U || mo->y != 128 * U) << c.what << ": it stepped";
    }

    // Boxed in: the swap draw, the scan-order draw, no step, no direction.
    P_UnlinkThing(mo);
    // The closet is 48 units wide and the monster stands in its middle, so there is no room for a
    // step in any direction.
    Place(mo, 2024 * U, 2024 * U);
    Place(spot, 256 * U, 128 * U);
    mo->movedir = DI_NODIR;
    // An arbitrary value that must survive: the count is redrawn after a successful step, and none
    // succeeds here.
    mo->moveCount = 7;
    const int32_t start = rng_play_index;
    P_NewChaseDir(mo);
    EXPECT_EQ(mo->movedir, DI_NODIR);
    EXPECT_EQ(DrawsSince(start), 2);
    EXPECT_EQ(mo->moveCount, 7);
    EXPECT_EQ(mo->x, 2024 * U);
}

TEST_F(EnemyTest, MisuseOfTheDirectionsIsFatal)
{
    MapObject *mo = Spawn(256, 128, MT_ZOMBIEMAN);
    // The exit happens in a child process, so the monster and the level here are untouched and the
    // test goes on.
    EXPECT_EXIT(P_NewChaseDir(mo), testing::ExitedWithCode(255), "P_NewChaseDir: called with no target");
    // One past DI_NODIR, so neither a direction nor the value for having none.
    mo->movedir = 9;
    EXPECT_EXIT(P_StepMonster(mo), testing::ExitedWithCode(255), "Weird actor->movedir!");
    mo->movedir = DI_NODIR;
    // Having no direction is allowed: the step just reports that it did not move.
    EXPECT_FALSE(P_StepMonster(mo));
}

TEST_F(EnemyTest, FloatingMonsterRisesOverAStep)
{
    // A cacodemon against the raised floor south of A floats up by 4 units.
    MapObject *mo = Spawn(128, 35, MT_CACODEMON);
    // 40 units is more than a walking monster can climb, but the gap of 88 up to the ceiling is
    // high enough for this one, so it can pass once it has risen.
    sectors[sec.lowered].floorHeight = 40 * U;
    mo->movedir = DI_SOUTH;
    mo->moveCount = 3;
    const Fixed z = mo->z;
    EXPECT_TRUE(P_StepMonster(mo));
    // One call rises by one float step. It returns true with the position unchanged, so the caller
    // keeps the direction and tries again.
    EXPECT_EQ(mo->z, z + 4 * U);
    EXPECT_TRUE(mo->flags & MF_IN_FLOAT);
    EXPECT_EQ(mo->y, 35 * U) << "no horizontal move";
}

TEST_F(EnemyTest, MonsterBumpingADoorOpensIt)
{
    // The door's face is at 1024, near enough that the monster's body touches it within one step
    // east.
    MapObject *mo = Spawn(1000, 128, MT_ZOMBIEMAN);
    mo->movedir = DI_EAST;
    EXPECT_TRUE(P_StepMonster(mo)) << "the opened door counts as a step";
    // The direction is dropped although the call succeeds, so the monster has to choose a new one.
    EXPECT_EQ(mo->movedir, DI_NODIR);
    EXPECT_EQ(mo->x, 1000 * U);
    Thinker *door = sectors[sec.usedDoor].specialData;
    EXPECT_TRUE(door && door->routine == P_DoorMotionThink);
}

TEST_F(EnemyTest, MeleeReachIsFortyFourUnitsPlusTheTargetsRadius)
{
    // The comparison is strict: at exactly this distance the target is out of reach, and 1/65536
    // of a unit closer is within it.
    const Fixed reach = 44 * U + thing_types[MT_PLAYER].radius;
    struct Case { const char *what; Fixed gap; bool bites; } cases[] = {
        {"just inside", reach - 1, true},
        {"at the reach", reach, false},
    };
    for (auto &c : cases) {
        // The bite of the previous case has lowered both health values, and the player's record
        // and the map object each keep their own.
        players[0].health = pl->health = 100;
        MapObject *demon = Spawn(100, 128, MT_DEMON);
        demon->target = pl;
        // Both stand on one row, so the estimated distance is exactly the gap.
        Place(pl, 100 * U + c.gap, 128 * U);
        EXPECT_EQ(P_InMeleeReach(demon), c.bites) << c.what;
        // Read after the reach check, so that the bite's damage is the next draw. The damage is
        // draw % 10 + 1 times 4, from 4 to 40, and a bite that misses does none.
        const int32_t k = rng_play_index;
        A_DemonBite(demon);
        const int32_t damage = c.bites ? (RNG_Table[(k + 1) & 255] % 10 + 1) * 4 : 0;
        EXPECT_EQ(players[0].health, 100 - damage) << c.what;
        EXPECT_EQ(demon->angle, 0u) << c.what << ": faces the target";
        P_RemoveMapObject(demon);
    }
}

TEST_F(EnemyTest, MissileDecision)
{
    struct Case {
        const char *what;
        int32_t type;
        // 64 units come off the distance first: 359 - 100 = 259 leaves 195, and 360 - 100 = 260
        // leaves 196. The revenant's 196 is then halved to 98, and the cyberdemon's 720 ends at
        // its cap of 160.
        int32_t x, targetX;   // on the row y = 128, target east of it
        int32_t reaction, flags;
        // The monster fires when the draw is at least this number, so a higher one makes an attack
        // less likely.
        int32_t threshold;    // -1: decided without a draw
        bool fires;
    } cases[] = {
        {"revenant at 195 never fires",          MT_REVENANT,   100, 359, 0, 0,           -1,  false},
        {"revenant at 196 needs a draw of 98",   MT_REVENANT,   100, 360, 0, 0,           98,  true},
        {"revenant at 196 draws below 98",       MT_REVENANT,   100, 360, 0, 0,           98,  false},
        {"cyberdemon far away needs 160",        MT_CYBERDEMON, 20,  740, 0, 0,           160, true},
        {"cyberdemon far away below 160",        MT_CYBERDEMON, 20,  740, 0, 0,           160, false},
        {"waiting out its reaction time",        MT_IMP,        100, 400, 5, 0,           -1,  false},
        {"just hit fires at once",               MT_IMP,        100, 400, 5, MF_JUST_HIT, -1,  true},
    };
    for (auto &c : cases) {
        MapObject *mo = Spawn(c.x, 128, c.type);
        Place(pl, c.targetX * U, 128 * U);
        mo->target = pl;
        mo->reactionTime = c.reaction;
        mo->flags |= c.flags;
        if (c.threshold >= 0) {
            const int32_t t = c.threshold;
            const bool fires = c.fires;
            // Puts a value on the wanted side of the threshold next in line, so the outcome is
            // fixed without touching the table.
            rng_play_index = IndexBeforeDraw([t, fires](int32_t v) { return (v >= t) == fires; });
        }
        const int32_t start = rng_play_index;
        EXPECT_EQ(P_DecideMissile(mo), c.fires) << c.what;
        // The cases decided early must leave the play stream alone, since a draw more or less
        // would shift the random events that follow.
        EXPECT_EQ(DrawsSince(start), c.threshold >= 0 ? 1 : 0) << c.what;
        // Firing back uses up the flag, so one hit gives one immediate shot.
        EXPECT_FALSE(mo->flags & MF_JUST_HIT) << c.what;
        P_RemoveMapObject(mo);
    }
}

TEST_F(EnemyTest, ChaseStartsAMissileAttackThatSpawnsItsMissile)
{
    MapObject *imp = Spawn(100, 128, MT_IMP, 0);
    Place(pl, 400 * U, 128 * U);
    imp->target = pl;
    imp->reactionTime = 0;
    // A monster thinks of a missile when its movement count has run out. With steps left it would
    // just walk on.
    imp->moveCount = 0;
    imp->movedir = DI_NODIR;
    // 255 is the highest draw, so it passes whatever threshold the distance gives.
    rng_play_index = IndexBeforeDraw([](int32_t v) { return v == 255; });
    A_ChaseTarget(imp);
    EXPECT_TRUE(InState(imp, thing_types[MT_IMP].missile_state));
    EXPECT_TRUE(imp->flags & MF_JUST_ATTACKED);

    // The attack frame out of melee reach throws a fireball at the target.
    const int32_t before = CountOfType(MT_IMP_SHOT);
    A_ImpAttack(imp);
    ASSERT_EQ(CountOfType(MT_IMP_SHOT), before + 1);
    // New thinkers join at the end of the list, just before the sentinel, so the newest object is
    // found at sentinel.prev.
    MapObject *ball = P_ObjectOfThinker(thinkerList.sentinel.prev);
    EXPECT_EQ(ball->type, MT_IMP_SHOT);
    // A missile's target is the one who fired it, not the one it flies at.
    EXPECT_EQ(ball->target, imp);
    EXPECT_GT(ball->momentumX, 0);

    // The next chase only moves on: no second attack.
    P_SetMobjState(imp, thing_types[MT_IMP].see_state);
    // The flag left by the attack is cleared by this call, which spends itself on moving on.
    A_ChaseTarget(imp);
    EXPECT_FALSE(imp->flags & MF_JUST_ATTACKED);
    EXPECT_TRUE(InState(imp, thing_types[MT_IMP].see_state));
}

TEST_F(EnemyTest, PainChance)
{
    // The imp's pain chance is 200 in 256: the damage's draw decides.
    for (bool pain : {true, false}) {
        MapObject *imp = Spawn(300, 128, MT_IMP);
        // The attack has no inflictor and does 1 damage, so the imp survives and the next draw is
        // the pain roll. 199 would hurt it, 200 would not.
        rng_play_index = IndexBeforeDraw([pain](int32_t v) { return pain ? v < 200 : v >= 200; });
        P_DamageObject(imp, nullptr, pl, 1);
        EXPECT_EQ(InState(imp, thing_types[MT_IMP].pain_state), pain) << pain;
        EXPECT_EQ(static_cast<bool>(imp->flags & MF_JUST_HIT), pain) << pain;
        // The source becomes the target whether or not the pain state follows.
        EXPECT_EQ(imp->target, pl);
        P_RemoveMapObject(imp);
    }
}

TEST_F(EnemyTest, BossDeathsOpenTheWay)
{
    // What the last death sets off. The floor and the door share tag 666, so each case checks
    // both, which shows that the right one moved and the other stayed.
    enum Effect { NOTHING, FLOOR, DOOR, EXIT };
    struct Case {
        const char *what;
        GameMode mode;
        GameVersion version;
        int32_t episode, map, type;
        bool playerDead;
        Effect effect;
    } cases[] = {
        {"commercial map 7, last mancubus",    MODE_COMMERCIAL, VERSION_1_9,      1, 7, MT_MANCUBUS,   false, FLOOR},
        {"commercial map 8, mancubus",         MODE_COMMERCIAL, VERSION_1_9,      1, 8, MT_MANCUBUS,   false, NOTHING},
        {"every player dead",                  MODE_COMMERCIAL, VERSION_1_9,      1, 7, MT_MANCUBUS,   true,  NOTHING},
        {"ultimate E4M6, last cyberdemon",     MODE_RETAIL,     VERSION_ULTIMATE, 4, 6, MT_CYBERDEMON, false, DOOR},
        {"ultimate E4M8, last mastermind",     MODE_RETAIL,     VERSION_ULTIMATE, 4, 8, MT_SPIDER_MASTERMIND, false, FLOOR},
        {"ultimate E1M8, cyberdemon",          MODE_RETAIL,     VERSION_ULTIMATE, 1, 8, MT_CYBERDEMON, false, NOTHING},
        {"old version E2M8, baron",            MODE_REGISTERED, VERSION_1_9,      2, 8, MT_BARON,      false, NOTHING},
        {"old version E2M8, cyberdemon",       MODE_REGISTERED, VERSION_1_9,      2, 8, MT_CYBERDEMON, false, EXIT},
    };
    // The cases change the mode and version, which are global, so the values are kept to be put
    // back for later tests.
    const GameMode mode = gameMode;
    const GameVersion version = gameVersion;
    for (auto &c : cases) {
        SetUp();
        // Set after SetUp, so the level loads under the usual mode and only the boss check sees
        // the case's values.
        gameMode = c.mode;
        gameVersion = c.version;
        gameFlow.episode = c.episode;
        gameFlow.map = c.map;
        if (c.playerDead)
            players[0].health = 0;
        // Two bosses of the same type, because the effect must wait until no other one is alive.
        MapObject *first = Spawn(300, 128, c.type);
        MapObject *last = Spawn(400, 200, c.type);

        // The death itself is not played out. The check looks at health, so setting it to 0 and
        // calling the action is enough.
        first->health = 0;
        A_BossDefeated(first);
        EXPECT_EQ(sectors[sec.lowered].specialData, nullptr) << c.what << ": another one lives";
        EXPECT_EQ(sectors[sec.door].specialData, nullptr) << c.what;

        last->health = 0;
        A_BossDefeated(last);
        Thinker *floor = sectors[sec.lowered].specialData;
        Thinker *door = sectors[sec.door].specialData;
        // A sector's specialData holds the thinker moving it, and its routine tells a floor motion
        // from a door.
        EXPECT_EQ(floor && floor->routine == P_FloorMotionThink, c.effect == FLOOR) << c.what;
        EXPECT_EQ(door && door->routine == P_DoorMotionThink, c.effect == DOOR) << c.what;
        EXPECT_EQ(gameFlow.gameAction == GA_COMPLETED, c.effect == EXIT) << c.what;
        TearDown();
    }
    gameMode = mode;
    gameVersion = version;
    SetUp();
}

TEST_F(EnemyTest, PainElementalLaunchesWhileTwentyOrFewerSoulsExist)
{
    // The limit is tested before the launch, so 20 souls still allow a 21st, and 21 allow no more.
    struct Case { int32_t existing; int32_t after; } cases[] = {{20, 21}, {21, 21}};
    for (auto &c : cases) {
        SetUp();
        // Rows of five, 40 units apart, keep the souls clear of each other inside C, away from the
        // pain elemental: the 21st stands at (800, 200).
        for (int32_t i = 0; i < c.existing; i++)
            Spawn(800 + 40 * (i % 5), 40 + 40 * (i / 5), MT_LOST_SOUL);
        MapObject *pe = Spawn(200, 128, MT_PAIN_ELEMENTAL);
        pe->target = pl;
        A_PainElementalAttack(pe);
        EXPECT_EQ(CountOfType(MT_LOST_SOUL), c.after) << c.existing;
        if (c.after > c.existing) {
            MapObject *soul = P_ObjectOfThinker(thinkerList.sentinel.prev);
            EXPECT_EQ(soul->type, MT_LOST_SOUL);
            EXPECT_EQ(soul->target, pl);
            EXPECT_TRUE(soul->flags & MF_SKULL_FLY) << "it charges";
        }
        TearDown();
    }
    SetUp();
}

TEST_F(EnemyTest, BrainTargetSpots)
{
    // No spots: the shooter reports it and does nothing.
    MapObject *shooter = Spawn(100, 128, MT_CUBE_SHOOTER);
    // The list is global and may hold spots of an earlier level.
    P_ClearBrainTargets();
    testing::internal::CaptureStdout();
    A_BrainSpit(shooter);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("A_BrainSpit: numbraintargets was 0 (vanilla crashes here)"), std::string::npos) << out;
    EXPECT_STREQ(players[0].criticalPrefix, "A_BrainSpit:");
    EXPECT_STREQ(players[0].criticalText, "numbraintargets was 0 (vanilla crashes here)");
    // Four seconds at 35 tics a second.
    EXPECT_EQ(players[0].criticalTics, 140);
    EXPECT_EQ(CountOfType(MT_CUBE), 0);

    // 33 spots: the list grows past 32 once, and the cubes go in list order.
    std::vector<MapObject *> spots;
    // The spots run from x = 20 to 468 along the north side of A, so the whole row fits in the
    // room.
    for (int32_t i = 0; i < 33; i++)
        spots.push_back(Spawn(20 + 14 * i, 240, MT_CUBE_TARGET));
    testing::internal::CaptureStderr();
    R_BrainAwake(shooter);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "R_BrainAwake: Raised braintargets limit to 64.\n");
    testing::internal::CaptureStderr();
    // The list is built anew, not extended: the count below is still 33 after two calls.
    R_BrainAwake(shooter);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the capacity stays";
    ASSERT_EQ(numbraintargets, 33);
    EXPECT_EQ(braintargets[0], spots[0]);
    EXPECT_EQ(braintargets[32], spots[32]);

    // At this skill no spit is skipped, so two calls give two cubes.
    gameFlow.skill = SK_MEDIUM;
    for (int32_t i = 0; i < 2; i++) {
        A_BrainSpit(shooter);
        MapObject *cube = P_ObjectOfThinker(thinkerList.sentinel.prev);
        ASSERT_EQ(cube->type, MT_CUBE);
        // The place in the list is kept between calls: the first cube goes to spot 0, the second
        // to spot 1.
        EXPECT_EQ(cube->target, spots[i]);
    }

    // On the easiest skills every second spit does nothing.
    gameFlow.skill = SK_BABY;
    const int32_t cubes = CountOfType(MT_CUBE);
    // The skipped call may be either one of the pair, so the test counts one new cube over both.
    A_BrainSpit(shooter);
    A_BrainSpit(shooter);
    EXPECT_EQ(CountOfType(MT_CUBE), cubes + 1);
}

TEST_F(EnemyTest, CubeArrivalSpawnsAMonsterAtTheSpot)
{
    MapObject *spot = Spawn(300, 128, MT_CUBE_TARGET);
    MapObject *cube = Spawn(100, 128, MT_CUBE);
    cube->target = spot;
    // Each call of the flight action takes one off, so the first leaves 1 and the second reaches 0
    // and arrives.
    cube->reactionTime = 2;
    A_CubeFlight(cube);
    EXPECT_FALSE(cube->removed) << "still flying";
    // The arrival fire's spawn draws first, then the monster's type.
    rng_play_index = IndexBeforeDraw([](int32_t v) { return v < 50; }, 2);
    A_CubeFlight(cube);
    // The record can still be read here because no tic has run since the removal.
    EXPECT_TRUE(cube->removed);
    EXPECT_EQ(CountOfType(MT_CUBE_FIRE), 1);
    ASSERT_EQ(CountOfType(MT_IMP), 1);
}

// A patched see state that removes the arriving monster: the telefrag move
// links the removed record back, and it stays allocated while listed.
TEST_F(EnemyTest, CubeMonsterRemovedOnArrivalIsKeptWhileLinkedBack)
{
    // The thing table is global, so the whole of it is saved and copied back at the end.
    const std::vector<ThingTypeInfo> saved(thing_types, thing_types + NUM_THING_TYPES);
    // The type draw is left free, so the arriving types are patched alike. Entering S_NULL as the
    // see state removes the monster.
    for (int32_t type : {MT_IMP, MT_DEMON, MT_SPECTRE, MT_PAIN_ELEMENTAL, MT_CACODEMON, MT_ARCHVILE, MT_REVENANT,
                         MT_ARACHNOTRON, MT_MANCUBUS, MT_HELL_KNIGHT, MT_BARON})
        thing_types[type].see_state = S_NULL;
    MapObject *spot = Spawn(300, 128, MT_CUBE_TARGET);
    MapObject *cube = Spawn(100, 128, MT_CUBE);
    cube->target = spot;
    // The first flight call already arrives.
    cube->reactionTime = 1;
    // Draws: the fire's last look, the monster's type, its last look (slot 0: it looks at once).
    rng_play_index = IndexBeforeDraw([](int32_t v) { return v % 4 == 0; }, 3);
    A_CubeFlight(cube);
    // A newly linked object goes to the head of its sector's list, so this is the monster that was
    // linked last.
    MapObject *monster = sectors[sec.a].thingList;
    ASSERT_NE(monster, nullptr);
    EXPECT_TRUE(monster->removed);
    // Several tics, so that a record freed later than the first one would also be caught while its
    // sector still lists it.
    for (int tic = 0; tic < 3; tic++) {
        P_RunWorldTic();
        EXPECT_EQ(LF_FreedRecordsInThingLists(), 0) << tic;
    }
    std::copy(saved.begin(), saved.end(), thing_types);
}

}  // namespace
