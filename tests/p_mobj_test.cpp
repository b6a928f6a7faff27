/*
 * Follows map objects through their life in a tiny hand-built level: spawning, placing from map
 * things, moving, missiles, respawning and removal. The fixture builds a fresh world and restarts
 * the random sequence, so exact positions, durations and random results can be checked; several
 * tests run that set-up again between cases so that one case does not see the objects of the last.
 * New objects are found at the end of the thinker list. The tests on removed records keep
 * references to them, run tics and read the zone's block headers to see when the memory is given
 * back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d_main.h"
#include "d_mode.h"
#include "d_player.h"
#include "g_game.h"
#include "info.h"
#include "level_fixture.h"
#include "m_random.h"
#include "p_attack.h"
#include "p_globals.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_tick.h"
#include "r_defs.h"
#include "z_zone.h"

namespace {

constexpr Fixed U = FX_UNIT;

// Must be declared before a test patches thing_types. The destructor puts the table back even when
// an ASSERT leaves the test early, and flushes the lookup so that nothing found in the patched
// table lasts.
struct ThingTableBackup {
    std::vector<ThingTypeInfo> saved{thing_types, thing_types + NUM_THING_TYPES};
    ~ThingTableBackup()
    {
        std::copy(saved.begin(), saved.end(), thing_types);
        P_FlushThingTypeLookup();
    }
};

// The zone's header sits directly in front of the data, and an id of 0 there is read as freed.
// This looks at memory already given back, so it tells something only until the block is used
// again.
bool ZoneBlockFreed(const void *data)
{
    return reinterpret_cast<const ZoneBlock *>(static_cast<const char *>(data) - sizeof(ZoneBlock))->id == 0;
}

class MobjTest : public ::testing::Test {
protected:
    TinyLevel level;

    void SetUp() override
    {
        LF_StartTinyWorld(level);
        gameFlow.playerInGame[0] = 1;
        gameVersion = VERSION_1_9;
        itemRespawnQueue = ItemRespawnQueue{};
        memset(playerStarts, 0, sizeof(playerStarts));
        memset(playerStartPresent, 0, sizeof(playerStartPresent));
        deathmatchStartCount = 0;
        totalKills = totalItems = totalSecrets = 0;
        coopSpawns = 0;
        attackRange = 0;
        // After this the play draws start again at 8 and 109, which the expected values below
        // count on.
        RNG_ClearRandom();
    }
    void TearDown() override { P_FlushThingTypeLookup(); }

    std::vector<MapObject *> Objects()
    {
        std::vector<MapObject *> out;
        // The list is a ring closed by the sentinel. Removed objects have another routine and so
        // are left out even while still linked, and as new thinkers are appended, back() is the
        // latest spawn.
        for (Thinker *th = thinkerList.sentinel.next; th != &thinkerList.sentinel; th = th->next) {
            if (th->routine == P_MapObjectThinker)
                out.push_back(P_ObjectOfThinker(th));
        }
        return out;
    }

    int32_t CountOfType(int32_t type)
    {
        int32_t n = 0;
        for (MapObject *mo : Objects())
            n += mo->type == type;
        return n;
    }

    int32_t StateRow(const MapObject *mo) { return static_cast<int32_t>(mo->state - state_table); }
};

// ---- Spawning ----

TEST_F(MobjTest, SpawnTakesTheTypeAndJoinsTheWorld)
{
    MapObject *imp = P_SpawnMapObject(10 * U, 20 * U, ONFLOORZ, MT_IMP);
    const ThingTypeInfo &info = thing_types[MT_IMP];
    EXPECT_EQ(imp->radius, info.radius);
    EXPECT_EQ(imp->height, info.height);
    EXPECT_EQ(imp->flags, info.flags);
    EXPECT_EQ(imp->health, info.spawn_health);
    EXPECT_EQ(imp->reactionTime, info.reaction_time);
    EXPECT_EQ(imp->lastLook, 8 % 4);   // the first play draw after a clear is 8
    EXPECT_EQ(StateRow(imp), info.spawn_state);
    EXPECT_EQ(imp->tics, state_table[info.spawn_state].tics);
    // ONFLOORZ is a request, not a height: it is replaced by the sector's floor, here 0.
    // ONCEILINGZ below becomes 128 units less the object's height, so that its top touches the
    // ceiling.
    EXPECT_EQ(imp->z, 0);
    EXPECT_EQ(imp->subsector, &level.ss[0]);
    EXPECT_EQ(level.sec[0].thingList, imp);
    EXPECT_EQ(level.links[8 * 16 + 8], imp);
    EXPECT_EQ(imp->thinker.routine, P_MapObjectThinker);
    EXPECT_EQ(imp->interpolate, 0);
    EXPECT_EQ(imp->oldX, 10 * U);
    EXPECT_EQ(imp->oldY, 20 * U);

    MapObject *ceiling = P_SpawnMapObject(0, 0, ONCEILINGZ, MT_LOST_SOUL);
    EXPECT_EQ(ceiling->z, 128 * U - thing_types[MT_LOST_SOUL].height);
    EXPECT_EQ(ceiling->lastLook, 109 % 4);
    EXPECT_EQ(thinkerList.sentinel.prev, &ceiling->thinker);   // appended
    EXPECT_EQ(thinkerList.sentinel.next, &imp->thinker);

    gameFlow.skill = 4;
    EXPECT_EQ(P_SpawnMapObject(0, 0, 5 * U, MT_IMP)->reactionTime, 0);
}

TEST_F(MobjTest, MapThingAnglesDurationsAndTotals)
{
    struct Case {
        int16_t     degrees;
        BinaryAngle angle;
    } cases[] = {
        {-45, 0xE0000000u}, {44, 0}, {360, 0}, {90, ANG_90}, {315, 0xE0000000u},
    };
    // Degrees are cut to whole steps of 45: 44 / 45 is 0, -45 gives -1 step and 315 gives 7, both
    // 0xE0000000, and 360 gives 8 steps, which wrap to 0. Nothing is reset between these cases, so
    // the five imps add up in totalKills.
    for (const Case &c : cases) {
        MapThing t{0, 0, c.degrees, 3001, 7};
        P_SpawnMapThing(&t);
        EXPECT_EQ(Objects().back()->angle, c.angle) << c.degrees;
    }
    EXPECT_EQ(totalKills, 5);

    // A first state of n tics lasts 1 + draw mod n: the spawn draws 8 for the
    // last look, then the duration draw is 109.
    RNG_ClearRandom();
    MapThing imp{0, 0, 0, 3001, 7};
    P_SpawnMapThing(&imp);
    MapObject *mo = Objects().back();
    const int32_t n = state_table[thing_types[MT_IMP].spawn_state].tics;
    // Needed before the modulo below: 0 would divide by zero, and -1 marks an endless state. With
    // n = 10 the duration would be 1 + 109 % 10 = 10; it can lie anywhere from 1 to n.
    ASSERT_GT(n, 0);
    EXPECT_EQ(mo->tics, 1 + 109 % n);
    EXPECT_EQ(mo->spawnPoint.type, 3001);
    // Items that last forever keep their duration.
    MapThing clip{0, 0, 0, 2007, 7};
    P_SpawnMapThing(&clip);
    EXPECT_EQ(Objects().back()->tics, -1);

    MapThing ambush{0, 0, 0, 3001, 7 | MTF_AMBUSH};
    P_SpawnMapThing(&ambush);
    EXPECT_TRUE(Objects().back()->flags & MF_AMBUSH);
}

TEST_F(MobjTest, MapThingFilters)
{
    ThingTableBackup backup;
    thing_types[MT_BARREL].flags |= MF_NOT_IN_DEATHMATCH;
    struct Case {
        const char *what;
        int16_t     type, options;
        int32_t     skill, net_game, coop, deathmatch, no_monsters;
        bool        spawned;
    } cases[] = {
        {"easy thing at skill 1", 3001, MTF_EASY, 1, 0, 0, 0, 0, true},
        {"easy thing at skill 2", 3001, MTF_EASY, 2, 0, 0, 0, 0, false},
        {"normal thing at skill 2", 3001, MTF_NORMAL, 2, 0, 0, 0, 0, true},
        {"hard thing at skill 4", 3001, MTF_HARD, 4, 0, 0, 0, 0, true},
        {"hard thing at skill 0", 3001, MTF_HARD, 0, 0, 0, 0, 0, false},
        {"multiplayer thing alone", 2007, 7 | MTF_MULTIPLAYER, 2, 0, 0, 0, 0, false},
        {"multiplayer thing in a net game", 2007, 7 | MTF_MULTIPLAYER, 2, 1, 0, 0, 0, true},
        {"multiplayer thing with -coop_spawns", 2007, 7 | MTF_MULTIPLAYER, 2, 0, 1, 0, 0, true},
        {"not-in-deathmatch type in deathmatch", 2035, 7, 2, 1, 0, 1, 0, false},
        {"not-in-deathmatch type cooperative", 2035, 7, 2, 1, 0, 0, 0, true},
        {"monster with -nomonsters", 3001, 7, 2, 0, 0, 0, 1, false},
        {"lost soul with -nomonsters", 3006, 7, 2, 0, 0, 0, 1, false},
        {"item with -nomonsters", 2007, 7, 2, 0, 0, 0, 1, true},
        {"type 0", 0, 7, 2, 0, 0, 0, 0, false},
    };
    for (const Case &c : cases) {
        // The set-up clears coopSpawns among others, so the case's own settings have to come after
        // it. The type 0 row expects no object and no fatal error, unlike an unknown number.
        SetUp();
        gameFlow.skill = c.skill;
        gameFlow.netGame = c.net_game;
        gameFlow.deathmatch = c.deathmatch;
        gameFlow.noMonstersOption = c.no_monsters;
        coopSpawns = c.coop;
        MapThing t{0, 0, 0, c.type, c.options};
        P_SpawnMapThing(&t);
        EXPECT_EQ(Objects().size(), c.spawned ? 1u : 0u) << c.what;
    }
}

TEST_F(MobjTest, UnknownEditorNumberIsFatal)
{
    MapThing t{12, -34, 0, 4242, 7};
    // The call runs in a child process, so its exit leaves this test running and its world
    // unchanged. The message is matched as a regular expression, hence the escaped brackets.
    EXPECT_EXIT(P_SpawnMapThing(&t), ::testing::ExitedWithCode(255),
                "P_SpawnMapThing: Unknown type 4242 at \\(12, -34\\)");
    MapThing filtered{12, -34, 0, 4242, MTF_HARD};   // skill 2 never looks it up
    P_SpawnMapThing(&filtered);
    EXPECT_TRUE(Objects().empty());
}

TEST_F(MobjTest, StartsAreStoredAndPresentPlayersSpawn)
{
    MapThing p1{64, 32, 90, 1, 7};
    // A start's type less 1 is the player's slot, so type 3 fills slot 2, even though that player
    // is absent.
    MapThing p3{-64, 0, 0, 3, 7};
    P_SpawnMapThing(&p1);
    P_SpawnMapThing(&p3);
    EXPECT_TRUE(playerStartPresent[0]);
    EXPECT_TRUE(playerStartPresent[2]);
    EXPECT_EQ(playerStarts[2].x, -64);
    ASSERT_EQ(Objects().size(), 1u);   // player 3 is not in the game
    MapObject *body = players[0].mapObject;
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->player, &players[0]);
    EXPECT_EQ(body->x, 64 * U);
    EXPECT_EQ(body->angle, ANG_90);
    EXPECT_EQ(players[0].viewHeight, VIEWHEIGHT);

    // Twelve are offered, more than the table holds, and the surplus is dropped without an error.
    // x carries the number of the offer, so slot 9 holding 9 shows that the early ones stay in
    // place.
    for (int16_t i = 0; i < 12; i++) {
        MapThing dm{i, 0, 0, 11, 7};
        P_SpawnMapThing(&dm);
    }
    EXPECT_EQ(deathmatchStartCount, MAX_DEATHMATCH_STARTS);
    EXPECT_EQ(deathmatchStarts[9].x, 9);

    // In deathmatch the start is stored but nothing spawns from it.
    SetUp();
    gameFlow.deathmatch = 1;
    P_SpawnMapThing(&p1);
    EXPECT_TRUE(playerStartPresent[0]);
    EXPECT_TRUE(Objects().empty());
}

TEST_F(MobjTest, PlayerSpawnResetsARebornRecord)
{
    gameFlow.playerInGame[1] = 1;
    gameFlow.deathmatch = 1;
    PlayerRecord &p = players[1];
    // The reborn state is what makes the spawn reset the record. The values set next are of two
    // kinds: frags and the kill count survive, while ammo, weapons, cheats and the message lock
    // return to their starting values.
    p.playerState = PST_REBORN;
    p.frags[0] = 3;
    p.killCount = 7;
    p.ammo[AM_SHELLS] = 20;
    p.weaponOwned[WP_SHOTGUN] = 1;
    p.cheats = CF_NOCLIP;
    p.messageLock = 1;
    MapThing start{0, 0, 0, 2, 7};
    P_SpawnPlayerObject(&start);
    MapObject *body = p.mapObject;
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(p.playerState, PST_LIVE);
    EXPECT_EQ(p.health, 100);
    EXPECT_EQ(body->health, 100);
    EXPECT_EQ(p.frags[0], 3);
    EXPECT_EQ(p.killCount, 7);
    EXPECT_EQ(p.ammo[AM_SHELLS], 0);
    EXPECT_EQ(p.ammo[AM_BULLETS], 50);
    EXPECT_EQ(p.maxAmmo[AM_CELLS], 300);
    EXPECT_FALSE(p.weaponOwned[WP_SHOTGUN]);
    EXPECT_EQ(p.readyWeapon, WP_PISTOL);
    EXPECT_EQ(p.attackDown, 1);
    EXPECT_EQ(p.cheats, 0);   // cheats go with the old life
    EXPECT_FALSE(body->flags & MF_NO_CLIP);
    EXPECT_EQ((body->flags & MF_TRANSLATION) >> MF_TRANSLATION_SHIFT, 1);
    EXPECT_EQ(p.messageLock, 0);
    for (int32_t card : p.cards)
        EXPECT_EQ(card, 1);

    // A live player keeps the record; its no-clip cheat goes onto the body.
    p.cheats = CF_NOCLIP;
    // The first spawn left the state at PST_LIVE, so this one skips the reset and the cheat set
    // just above is kept.
    P_SpawnPlayerObject(&start);
    EXPECT_TRUE(p.mapObject->flags & MF_NO_CLIP);
}

// ---- Removal and the item respawn queue ----

TEST_F(MobjTest, PickedUpItemsReturnOnlyInAltDeathmatch)
{
    struct Case {
        int32_t deathmatch;
        int16_t type;
        bool    returns;
    } cases[] = {
        {2, 2012, true}, {3, 2012, true}, {1, 2012, false}, {0, 2012, false},
        {2, 2022, false}, {2, 2024, false},
    };
    for (const Case &c : cases) {
        SetUp();
        gameFlow.deathmatch = c.deathmatch;
        MapThing t{96, -32, 90, c.type, 7};
        P_SpawnMapThing(&t);
        MapObject *item = Objects().back();
        const int32_t type = item->type;
        // The wait counts from the time of removal, so this must be set first. The item is due
        // 1050 tics later: at 1149 nothing comes back, at 1150 it does.
        gameFlow.levelTime = 100;
        P_RemoveMapObject(item);
        EXPECT_EQ(level.sec[0].thingList, nullptr);
        gameFlow.levelTime = 100 + 1049;
        P_RespawnQueuedItems();
        EXPECT_EQ(CountOfType(type), 0) << c.type;
        gameFlow.levelTime = 100 + 1050;
        P_RespawnQueuedItems();
        EXPECT_EQ(CountOfType(type), c.returns ? 1 : 0) << c.deathmatch << " " << c.type;
        EXPECT_EQ(CountOfType(MT_ITEM_FOG), c.returns ? 1 : 0);
        if (c.returns) {
            MapObject *back = Objects().back();
            EXPECT_EQ(back->x, 96 * U);
            EXPECT_EQ(back->angle, ANG_90);
            EXPECT_EQ(back->spawnPoint.type, c.type);
        }
    }
}

TEST_F(MobjTest, RespawnQueueReturnsOneItemPerTicAndDropsTheOldest)
{
    gameFlow.deathmatch = 2;
    // The queue is a ring in which head equal to tail means empty, so it holds one entry less than
    // its size. The last removal here wraps head round to 0, where tail stands, and pushes tail on
    // to 1.
    for (int16_t i = 0; i < ITEM_QUEUE_SIZE; i++) {
        MapThing t{i, 0, 0, 2012, 7};
        P_SpawnMapThing(&t);
        P_RemoveMapObject(Objects().back());
    }
    EXPECT_EQ(itemRespawnQueue.head, 0);
    EXPECT_EQ(itemRespawnQueue.tail, 1);   // 127 wait; the first was dropped
    gameFlow.levelTime = 2000;
    P_RespawnQueuedItems();
    P_RespawnQueuedItems();
    ASSERT_EQ(CountOfType(P_ThingTypeForEditorNumber(2012)), 2);
    std::vector<MapObject *> all = Objects();
    // Each call returned one item though more were due. The list now reads fog, item, fog, item,
    // so the items are at 1 and 3, and their x values show that the oldest waiting go first.
    EXPECT_EQ(all[1]->spawnPoint.x, 1);
    EXPECT_EQ(all[3]->spawnPoint.x, 2);
}

// ---- Movement ----

TEST_F(MobjTest, HorizontalMoveClampSplitAndStop)
{
    // The friction factor 0xE800 is 0.90625, so the sliding player keeps 0x740 of 0x800. A move of
    // 31 is cut to 30 before friction. In the split row the positive x of 20 is over half that
    // limit: the first half reaches (10, -10), the second is blocked and the momentum is cleared.
    // With both parts negative the whole move is tried at once, fails, and the object stays at 0.
    struct Case {
        const char     *what;
        TinyLevel::Wall wall;
        Fixed           wall_x;
        Fixed           mx, my;
        bool            player, pushing;
        Fixed           end_x, end_y, end_mx, end_my;
    } cases[] = {
        {"monster below the stop speed stops", TinyLevel::NONE, 0, 0x800, 0x800, false, false,
         0x800, 0x800, 0, 0},
        {"player stops only without a command", TinyLevel::NONE, 0, 0x800, 0x800, true, false,
         0x800, 0x800, 0, 0},
        {"pushing player keeps sliding", TinyLevel::NONE, 0, 0x800, 0x800, true, true,
         0x800, 0x800, FX_Multiply(0x800, 0xE800), FX_Multiply(0x800, 0xE800)},
        {"31 units move 30", TinyLevel::NONE, 0, 31 * U, 0, false, false,
         30 * U, 0, FX_Multiply(30 * U, 0xE800), 0},
        {"split: positive y halves the move", TinyLevel::EAST, 15 * U, 20 * U, -20 * U, false, false,
         10 * U, -10 * U, 0, 0},
        {"no split for two negatives", TinyLevel::WEST, -15 * U, -20 * U, -20 * U, false, false,
         0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SetUp();
        level.Build(c.wall, c.wall_x);
        MapObject *mo = P_SpawnMapObject(0, 0, ONFLOORZ, c.player ? MT_PLAYER : MT_IMP);
        if (c.player) {
            mo->player = &players[0];
            players[0].mapObject = mo;
            players[0].command.forward_move = c.pushing ? 25 : 0;
        }
        mo->momentumX = c.mx;
        mo->momentumY = c.my;
        P_MoveObjectXY(mo);
        EXPECT_EQ(mo->x, c.end_x) << c.what;
        EXPECT_EQ(mo->y, c.end_y) << c.what;
        EXPECT_EQ(mo->momentumX, c.end_mx) << c.what;
        EXPECT_EQ(mo->momentumY, c.end_my) << c.what;
    }
}

TEST_F(MobjTest, FrictionOverAFewTics)
{
    MapObject *mo = P_SpawnMapObject(0, 0, ONFLOORZ, MT_BARREL);
    mo->momentumX = U;
    // Each tic moves first and slows afterwards, so the first step is a full unit. Every later
    // step is the one before times 0xE800 / 0x10000: 0xE800, 0xD240, 0xBE8A.
    const Fixed expected_x[] = {0x10000, 0x10000 + 0xE800, 0x10000 + 0xE800 + 0xD240, 0x10000 + 0xE800 + 0xD240 + 0xBE8A};
    for (Fixed x : expected_x) {
        P_RunWorldTic();
        EXPECT_EQ(mo->x, x);
    }
    EXPECT_EQ(mo->oldX, expected_x[2]);   // the snapshot at the start of the tic
    EXPECT_EQ(mo->interpolate, 1);

    // In the air there is no friction, and gravity starts at 2 units (away
    // from the first barrel, which would block the move).
    MapObject *high = P_SpawnMapObject(200 * U, 0, 50 * U, MT_BARREL);
    high->momentumX = U;
    // The first call finds no vertical momentum, so the height stays at 50 and only gravity is
    // added. The second call falls by those 2 units to 48 and then adds 1 more.
    P_MapObjectThinker(&high->thinker);
    EXPECT_EQ(high->momentumX, U);
    EXPECT_EQ(high->momentumZ, -2 * U);
    P_MapObjectThinker(&high->thinker);
    EXPECT_EQ(high->z, 48 * U);
    EXPECT_EQ(high->momentumZ, -3 * U);
}

TEST_F(MobjTest, RunningPlayerThatStopsStands)
{
    MapObject *mo = P_SpawnMapObject(0, 0, ONFLOORZ, MT_PLAYER);
    mo->player = &players[0];
    players[0].mapObject = mo;
    P_SetMobjState(mo, S_PLAYER_RUN1 + 2);
    mo->momentumX = 0x100;
    P_MoveObjectXY(mo);
    EXPECT_EQ(StateRow(mo), S_PLAYER_STAND);

    // Friction alone would leave about 4.5 of the 5 units, so the 0 comes from the cheat.
    players[0].cheats = CF_NOMOMENTUM;
    mo->momentumX = 5 * U;
    P_MoveObjectXY(mo);
    EXPECT_EQ(mo->momentumX, 0);
}

TEST_F(MobjTest, LandingsByVersion)
{
    // The skull falls from 2 units with a speed of 5, would end at -3, and is put on the floor at
    // 0 in all three versions. What differs is the speed: VERSION_ULTIMATE turns it round to +5,
    // the other two lose it.
    struct Case {
        GameVersion version;
        Fixed       end_mz;
    } cases[] = {
        {VERSION_1_9, 0},
        {VERSION_ZERAX, 0},
        {VERSION_ULTIMATE, 5 * U},
    };
    for (const Case &c : cases) {
        SetUp();
        gameVersion = c.version;
        MapObject *skull = P_SpawnMapObject(0, 0, 2 * U, MT_LOST_SOUL);
        skull->flags |= MF_SKULL_FLY;
        skull->momentumZ = -5 * U;
        P_MoveObjectZ(skull);
        EXPECT_EQ(skull->z, 0) << c.version;
        EXPECT_EQ(skull->momentumZ, c.end_mz) << c.version;
    }

    // A hard landing jars the player's view; a step up lifts it smoothly.
    MapObject *body = P_SpawnMapObject(0, 0, 20 * U, MT_PLAYER);
    body->player = &players[0];
    players[0].viewHeight = VIEWHEIGHT;
    body->momentumZ = -20 * U;
    P_MoveObjectZ(body);
    // An eighth of the landing speed, -2.5 units, becomes the view's own movement. Below, a body 8
    // units under the floor is lifted onto it at once; the view height drops by the same 8, so the
    // eyes stay where they were, and then starts to rise by 8 / 8 = 1 unit.
    EXPECT_EQ(players[0].deltaViewHeight, (-20 * U) >> 3);
    EXPECT_EQ(body->momentumZ, 0);
    body->z = -8 * U;
    P_MoveObjectZ(body);
    EXPECT_EQ(players[0].viewHeight, VIEWHEIGHT - 8 * U);
    EXPECT_EQ(players[0].deltaViewHeight, (8 * U) >> 3);
}

// ---- Missiles, puffs and blood ----

TEST_F(MobjTest, MissileAimsAndExplodesPointBlank)
{
    level.Build(TinyLevel::EAST, 200 * U);
    MapObject *imp = P_SpawnMapObject(0, 0, ONFLOORZ, MT_IMP);
    MapObject *mark = P_SpawnMapObject(100 * U, 0, 40 * U, MT_TELEPORT_DEST);
    MapObject *ball = P_LaunchMissile(imp, mark, MT_IMP_SHOT);
    const Fixed speed = thing_types[MT_IMP_SHOT].speed;
    // On a missile, target names the shooter, not the thing aimed at.
    EXPECT_EQ(ball->target, imp);
    EXPECT_EQ(ball->angle, 0u);
    EXPECT_EQ(ball->momentumX, FX_Multiply(speed, TAB_FineCosine[0]));   // the cosine of 0 is 65535
    EXPECT_EQ(ball->momentumY, FX_Multiply(speed, TAB_FineSine[0]));
    // The distance over the speed gives whole tics of flight, and the height difference is spread
    // over them. With a speed of 10 units that would be 100 / 10 = 10 tics and 40 / 10 = 4 units a
    // tic.
    EXPECT_EQ(ball->momentumZ, (40 * U) / ((100 * U) / speed));
    EXPECT_EQ(ball->x, ball->momentumX >> 1);   // the first half step
    EXPECT_EQ(ball->z, 32 * U + (ball->momentumZ >> 1));
    EXPECT_TRUE(ball->flags & MF_MISSILE);

    // Fired with the wall a few units ahead: it explodes at once.
    MapObject *near = P_SpawnMapObject(197 * U, 0, ONFLOORZ, MT_IMP);
    MapObject *far_mark = P_SpawnMapObject(400 * U, 0, 0, MT_TELEPORT_DEST);
    // The half step at launch already meets the wall, so a caller can get back an object that is
    // no longer a missile and has lost its momentum.
    MapObject *shot = P_LaunchMissile(near, far_mark, MT_IMP_SHOT);
    EXPECT_FALSE(shot->flags & MF_MISSILE);
    EXPECT_EQ(shot->momentumX, 0);
    EXPECT_EQ(StateRow(shot), thing_types[MT_IMP_SHOT].death_state);
    EXPECT_GE(shot->tics, 1);
}

TEST_F(MobjTest, MissileHittingTheFloorOrCeilingExplodes)
{
    // 4 - 10 would be 6 units under the floor, so the ball is set to 0 and explodes. The second
    // one, at 100 + 30, would pass the ceiling at 128 and stops with its top against it.
    MapObject *ball = P_SpawnMapObject(0, 0, 4 * U, MT_IMP_SHOT);
    ball->momentumZ = -10 * U;
    P_MoveObjectZ(ball);
    EXPECT_EQ(ball->z, 0);
    EXPECT_FALSE(ball->flags & MF_MISSILE);

    MapObject *up = P_SpawnMapObject(0, 0, 100 * U, MT_IMP_SHOT);
    up->momentumZ = 30 * U;
    P_MoveObjectZ(up);
    EXPECT_EQ(up->z, 128 * U - up->height);
    EXPECT_FALSE(up->flags & MF_MISSILE);
}

TEST_F(MobjTest, PuffsAndBloodPickTheirFrames)
{
    // Draw order: two for the height, one for the last look, one for the tics.
    P_SpawnBulletPuff(0, 0, 40 * U);
    MapObject *puff = Objects().back();
    // The difference of two draws from 0 to 255, times 1024 or a 64th of a unit, shifts the height
    // by less than 4 units either way; here by -101 / 64, about -1.6 units.
    EXPECT_EQ(puff->z, 40 * U + (8 - 109) * 1024);
    EXPECT_EQ(puff->momentumZ, U);
    EXPECT_EQ(puff->tics, 4 - (222 & 3));
    EXPECT_EQ(StateRow(puff), S_PUFF1);
    EXPECT_EQ(puff->interpolate, -1);

    attackRange = 64 * U;
    P_SpawnBulletPuff(0, 0, 40 * U);
    EXPECT_EQ(StateRow(Objects().back()), S_PUFF3);

    // The rows sit on both sides of each limit: 13 and up keeps the first frame, 9 to 12 gives the
    // second, 8 and below the third.
    struct Case {
        int32_t damage, state;
    } cases[] = {{20, S_BLOOD1}, {13, S_BLOOD1}, {12, S_BLOOD2}, {9, S_BLOOD2}, {8, S_BLOOD3}, {5, S_BLOOD3}};
    for (const Case &c : cases) {
        P_SpawnBloodSplat(0, 0, 20 * U, c.damage);
        MapObject *blood = Objects().back();
        EXPECT_EQ(StateRow(blood), c.state) << c.damage;
        EXPECT_EQ(blood->momentumZ, 2 * U);
    }
}

TEST_F(MobjTest, NightmareRespawnOfADeadMonster)
{
    gameFlow.respawnMonsters = 1;
    MapThing t{-100, 40, 90, 3001, 7 | MTF_AMBUSH};
    P_SpawnMapThing(&t);
    MapObject *corpse = Objects().back();
    // The lists are found from the object's position, so x may change only between the unlink and
    // the link. Here the move from -100 to 50 crosses into another cell.
    P_UnlinkThing(corpse);
    corpse->x = 50 * U;   // it died elsewhere
    P_LinkThing(corpse);
    // The respawn count runs in a state that never ends. moveCount goes up by 1 a call, to 419 and
    // then to 420, the first count at which the monster may return.
    corpse->tics = -1;
    corpse->moveCount = 418;
    gameFlow.levelTime = 32;
    P_MapObjectThinker(&corpse->thinker);   // 419: too early
    EXPECT_EQ(Objects().size(), 1u);
    rng_play_index = 82;   // the next draw is table[83] = 0
    P_MapObjectThinker(&corpse->thinker);
    EXPECT_EQ(corpse->thinker.routine, THINKER_REMOVED);
    // The corpse is filtered out by its routine, which leaves the fog where it lay, the fog at its
    // starting place and the new monster. Position, angle and ambush flag match the map thing
    // saved at the first spawn.
    std::vector<MapObject *> all = Objects();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->type, MT_TELEPORT_FOG);
    EXPECT_EQ(all[0]->x, 50 * U);
    EXPECT_EQ(all[1]->type, MT_TELEPORT_FOG);
    EXPECT_EQ(all[1]->x, -100 * U);
    MapObject *born = all[2];
    EXPECT_EQ(born->type, MT_IMP);
    EXPECT_EQ(born->x, -100 * U);
    EXPECT_EQ(born->y, 40 * U);
    EXPECT_EQ(born->angle, ANG_90);
    EXPECT_EQ(born->reactionTime, 18);
    EXPECT_TRUE(born->flags & MF_AMBUSH);

    // Without the respawn flag a dead monster stays.
    gameFlow.respawnMonsters = 0;
    born->tics = -1;
    born->moveCount = 1000;
    rng_play_index = 82;
    P_MapObjectThinker(&born->thinker);
    EXPECT_EQ(born->thinker.routine, P_MapObjectThinker);
}

// ---- Removed records ----

TEST_F(MobjTest, RemovedObjectsStayReadableWhileReferenced)
{
    MapObject *hunter = P_SpawnMapObject(0, 0, ONFLOORZ, MT_IMP);
    MapObject *prey = P_SpawnMapObject(64 * U, 0, ONFLOORZ, MT_DEMON);
    MapObject *noisy = P_SpawnMapObject(-64 * U, 0, ONFLOORZ, MT_ZOMBIEMAN);
    MapObject *queued = P_SpawnMapObject(0, 64 * U, ONFLOORZ, MT_PLAYER);
    MapObject *loose = P_SpawnMapObject(0, -64 * U, ONFLOORZ, MT_BARREL);
    static MapObject *body_queue[4];   // stays registered for the program's life
    body_queue[0] = queued;
    P_RegisterObjectReferences(body_queue, 4);
    P_RegisterObjectReferences(body_queue, 4);   // once is enough
    // The held records differ in what holds them: prey is an object's target, noisy a sector's
    // sound target, queued an entry of the registered array. loose has no reference and shows that
    // freeing works at all.
    hunter->target = prey;
    level.sec[0].soundTarget = noisy;

    for (MapObject *mo : {prey, noisy, queued, loose})
        P_RemoveMapObject(mo);
    P_RemoveMapObject(queued);   // a second removal changes nothing
    EXPECT_EQ(level.sec[0].thingList, hunter);
    // Several tics pass, so the three held records had repeated chances to be freed and are kept
    // because of their references, not for lack of time.
    for (int i = 0; i < 5; i++)
        P_RunWorldTic();
    EXPECT_EQ(Objects().size(), 1u);
    EXPECT_TRUE(ZoneBlockFreed(loose));
    for (MapObject *mo : {prey, noisy, queued})
        EXPECT_FALSE(ZoneBlockFreed(mo));
    EXPECT_EQ(prey->type, MT_DEMON);
    EXPECT_EQ(prey->x, 64 * U);
    EXPECT_EQ(noisy->type, MT_ZOMBIEMAN);

    hunter->target = nullptr;
    level.sec[0].soundTarget = nullptr;
    body_queue[0] = nullptr;
    P_RunWorldTic();
    for (MapObject *mo : {prey, noisy, queued})
        EXPECT_TRUE(ZoneBlockFreed(mo));
}

// A record still reached through a cell list stays allocated: the lists the
// old executables left pointing at removed objects are walked as before.
TEST_F(MobjTest, RemovedObjectsStayWhileAThingListReachesThem)
{
    // The intercept overrun moved the blockmap's origin after the barrel was linked.
    MapObject *barrel = P_SpawnMapObject(0, 0, ONFLOORZ, MT_BARREL);
    // Unlinking works out the cell from the position and the current origin. With the origin 128
    // units further left, the barrel at x = 0 seems to lie in column 9, so the head of column 8 is
    // not cleared and still points at the removed record.
    blockmap.originX -= 128 * U;
    P_RemoveMapObject(barrel);
    blockmap.originX += 128 * U;
    EXPECT_EQ(level.links[8 * 16 + 8], barrel);
    P_RunWorldTic();
    EXPECT_EQ(LF_FreedRecordsInThingLists(), 0);
    EXPECT_EQ(level.links[8 * 16 + 8], barrel);
    EXPECT_EQ(barrel->type, MT_BARREL);

    // A missile patched to join the blockmap writes its first half step
    // without relinking, into the next cell, and explodes there.
    ThingTableBackup backup;
    thing_types[MT_IMP_SHOT].flags &= ~MF_NO_BLOCKMAP_LINK;
    level.Build(TinyLevel::EAST, 2 * U);
    // At x = -2 the shot is linked in column 7, and the half step takes it over 0 into column 8.
    // Its removal therefore looks at the wrong cell, and column 7 goes on pointing at the record.
    MapObject *imp = P_SpawnMapObject(-2 * U, 0, ONFLOORZ, MT_IMP);
    MapObject *mark = P_SpawnMapObject(100 * U, 0, 32 * U, MT_TELEPORT_DEST);
    MapObject *shot = P_LaunchMissile(imp, mark, MT_IMP_SHOT);
    ASSERT_GT(shot->x, 0);   // in the next cell
    ASSERT_FALSE(shot->flags & MF_MISSILE);
    EXPECT_EQ(level.links[8 * 16 + 7], shot);
    // Lets the explosion play out; the 40 tics only bound the loop. shot may be read after its
    // removal because the cell list still reaches it.
    for (int tic = 0; tic < 40 && !shot->removed; tic++)
        P_RunWorldTic();
    ASSERT_TRUE(shot->removed);
    for (int tic = 0; tic < 3; tic++) {
        P_RunWorldTic();
        EXPECT_EQ(LF_FreedRecordsInThingLists(), 0) << tic;
    }
}

TEST_F(MobjTest, NewLevelForgetsReferencesIntoTheOldOne)
{
    MapObject *shooter = P_SpawnMapObject(0, 0, ONFLOORZ, MT_ZOMBIEMAN);
    MapObject *imp = P_SpawnMapObject(128 * U, 0, ONFLOORZ, MT_IMP);
    P_AimAttack(shooter, 0, 1024 * U, 0);
    ASSERT_EQ(lineTarget, imp);
    static MapObject *queue[2];
    queue[1] = imp;
    P_RegisterObjectReferences(queue, 2);
    // the imp hurt player 1; player 2 left the game with his body in this level
    players[0].mapObject = shooter;
    players[0].attacker = imp;
    // This player is not marked as in the game, yet his record must be cleared too: the loop below
    // checks every slot.
    players[1].mapObject = P_SpawnMapObject(0, 64 * U, ONFLOORZ, MT_PLAYER);
    players[1].attacker = players[1].mapObject;

    P_InitThinkerList();   // as a level set-up or a savegame load does
    EXPECT_EQ(lineTarget, nullptr);
    EXPECT_EQ(queue[1], nullptr);
    for (const PlayerRecord &p : players) {
        EXPECT_EQ(p.mapObject, nullptr);
        EXPECT_EQ(p.attacker, nullptr);
    }
}

TEST_F(MobjTest, DummyStandsInForAMissingObject)
{
    MapObject *imp = P_SpawnMapObject(5 * U, 0, ONFLOORZ, MT_IMP);
    EXPECT_EQ(P_ObjectOrDummy(imp), imp);
    MapObject *dummy = P_ObjectOrDummy(nullptr);
    // What is written into the dummy does not last: the next request hands out a zeroed one, so no
    // caller meets another's leftovers.
    dummy->x = 7;
    dummy->flags = MF_SOLID;
    dummy = P_ObjectOrDummy(nullptr);
    EXPECT_EQ(dummy->x, 0);
    EXPECT_EQ(dummy->flags, 0);
}

}  // namespace
