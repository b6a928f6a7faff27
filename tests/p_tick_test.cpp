/*
 * Drives P_RunWorldTic and P_SetMobjState on a tiny level and checks what they leave in the shared
 * game globals. One test fills the thinker list with bare probes that log their runs; the others
 * use real map objects and watch them and the level clocks under pause, an open menu and freeze
 * mode, through rewritten state rows, and over 300 tics played twice and compared by hash. Because
 * the globals outlive a test, SetUp must reset them first, and two tests call it again to start a
 * new world midway.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d_mode.h"
#include "d_player.h"
#include "g_game.h"
#include "info.h"
#include "level_fixture.h"
#include "m_menu.h"
#include "m_random.h"
#include "p_map.h"
#include "p_mobj.h"
#include "p_tick.h"
#include "r_defs.h"
#include "z_zone.h"

namespace {

constexpr Fixed U = FX_UNIT;

// Restores the state table after a test rewrote rows.
struct StateTableBackup {
    // The copy is taken when the object is declared, so declare it before writing the first row.
    // The destructor puts the table back even when a failed ASSERT leaves the test early.
    std::vector<StateRecord> saved{state_table, state_table + NUM_STATES};
    ~StateTableBackup() { std::copy(saved.begin(), saved.end(), state_table); }
};

class WorldTest : public ::testing::Test {
protected:
    TinyLevel level;

    void SetUp() override
    {
        LF_StartTinyWorld(level);
        menuActive = 0;
        worldTickCount = 0;
        gameVersion = VERSION_1_9;
        itemRespawnQueue = ItemRespawnQueue{};
        RNG_ClearRandom();
    }
    void TearDown() override { P_FlushThingTypeLookup(); }

    std::vector<MapObject *> Objects()
    {
        std::vector<MapObject *> out;
        for (Thinker *th = thinkerList.sentinel.next; th != &thinkerList.sentinel; th = th->next) {
            if (th->routine == P_MapObjectThinker)
                out.push_back(P_ObjectOfThinker(th));
        }
        return out;
    }
};

// ---- Thinker list ----

struct Probe {
    // Must stay the first member: the list hands back Thinker pointers, and the casts to Probe
    // rely on both having the same address.
    Thinker thinker;
    int32_t id;
};

std::vector<int32_t> run_log;
std::vector<Probe *> probes;
void (*probe_hook)(int32_t id);

void ProbeRoutine(Thinker *th)
{
    int32_t id = reinterpret_cast<Probe *>(th)->id;
    run_log.push_back(id);
    if (probe_hook)
        probe_hook(id);
}

Probe *AddProbe(int32_t id)
{
    // Running the list frees a removed thinker's block, so a probe has to come from the zone and
    // not from new.
    Probe *p = static_cast<Probe *>(Z_Malloc(sizeof(Probe), ZONE_LEVEL, nullptr));
    p->thinker.routine = ProbeRoutine;
    p->id = id;
    P_AddThinker(&p->thinker);
    probes.push_back(p);
    return p;
}

std::vector<int32_t> ListedIds()
{
    std::vector<int32_t> ids;
    // Every node is taken for a Probe without a look at its routine, so this works only while the
    // list holds nothing else.
    for (Thinker *th = thinkerList.sentinel.next; th != &thinkerList.sentinel; th = th->next)
        ids.push_back(reinterpret_cast<Probe *>(th)->id);
    return ids;
}

bool ZoneBlockFreed(const void *data)
{
    return reinterpret_cast<const ZoneBlock *>(static_cast<const char *>(data) - sizeof(ZoneBlock))->id == 0;
}

TEST_F(WorldTest, ThinkersRunOldestFirstWithAppendsAndRemovals)
{
    EXPECT_EQ(thinkerList.sentinel.next, &thinkerList.sentinel);
    EXPECT_EQ(thinkerList.sentinel.prev, &thinkerList.sentinel);

    run_log.clear();
    probes.clear();
    for (int32_t id = 0; id < 4; id++)
        AddProbe(id);
    probes[3]->thinker.routine = nullptr;   // inactive: kept, never run
    // In the first tic probe 1 marks probe 2 (ahead of the walk) and probe 0
    // (already passed), and appends probe 9, which runs in the same tic.
    probe_hook = [](int32_t id) {
        // The size test limits this to the first tic, where the log holds 0 and 1. In the second
        // tic probe 0 no longer runs, so probe 1 finds a log of size 1.
        if (id == 1 && run_log.size() == 2) {
            P_MarkThinkerRemoved(&probes[2]->thinker);
            P_MarkThinkerRemoved(&probes[0]->thinker);
            AddProbe(9);
        }
    };

    P_RunWorldTic();
    EXPECT_EQ(run_log, (std::vector<int32_t>{0, 1, 9}));
    // A marked probe is unlinked and freed only when the walk reaches it. Probe 2 lay ahead and is
    // gone, while probe 0 was already passed and stays listed, unfreed, until the next tic.
    EXPECT_EQ(ListedIds(), (std::vector<int32_t>{0, 1, 3, 9}));
    EXPECT_TRUE(ZoneBlockFreed(probes[2]));
    EXPECT_FALSE(ZoneBlockFreed(probes[0]));

    run_log.clear();
    P_RunWorldTic();
    EXPECT_EQ(run_log, (std::vector<int32_t>{1, 9}));
    EXPECT_EQ(ListedIds(), (std::vector<int32_t>{1, 3, 9}));
    EXPECT_TRUE(ZoneBlockFreed(probes[0]));
    EXPECT_EQ(thinkerList.sentinel.prev, &probes[4]->thinker);
    probe_hook = nullptr;
}

// ---- World ticker ----

TEST_F(WorldTest, PauseStopsTheWorldButNotTheMessageTimers)
{
    PlayerRecord &p = players[0];
    p.messageTics = 2;
    p.messageLock = 1;
    p.criticalTics = 1;
    p.targetTics = 5;
    p.cheatInputHold = 3;
    gameFlow.paused = 2;
    MapObject *mo = P_SpawnMapObject(0, 0, ONFLOORZ, MT_IMP);
    const int32_t tics = mo->tics;

    P_RunWorldTic();
    EXPECT_EQ(p.messageTics, 1);
    EXPECT_EQ(p.messageLock, 1);
    EXPECT_EQ(p.criticalTics, 0);
    EXPECT_EQ(p.targetTics, 4);
    EXPECT_EQ(p.cheatInputHold, 2);
    P_RunWorldTic();
    EXPECT_EQ(p.messageTics, 0);
    EXPECT_EQ(p.messageLock, 0);   // the lock goes when the message has run out
    P_RunWorldTic();
    EXPECT_EQ(p.criticalTics, 0);

    EXPECT_EQ(mo->tics, tics);
    EXPECT_EQ(gameFlow.levelTime, 0);
    EXPECT_EQ(worldTickCount, 0);

    gameFlow.paused = 0;
    P_RunWorldTic();
    EXPECT_EQ(mo->tics, tics - 1);
    EXPECT_EQ(gameFlow.levelTime, 1);
    EXPECT_EQ(worldTickCount, 1);
}

TEST_F(WorldTest, OpenMenuStopsASinglePlayerWorldAfterTheFirstTic)
{
    struct Case {
        int32_t net_game, demo_playback, tics_expected;
    } cases[] = {
        {0, 0, 1},
        {1, 0, 5},
        {0, 1, 5},
    };
    for (const Case &c : cases) {
        SetUp();
        gameFlow.playerInGame[0] = 1;
        gameFlow.netGame = c.net_game;
        gameFlow.demoPlayback = c.demo_playback;
        MapThing start{0, 0, 90, 1, 7};
        P_SpawnMapThing(&start);
        // A view height of 1 lets one tic through despite the menu. That tic sets the real view
        // height, and from the second on the menu holds the world, so five calls give a level time
        // of 1.
        players[0].viewZ = 1;   // as the level set-up leaves it
        menuActive = 1;
        for (int i = 0; i < 5; i++)
            P_RunWorldTic();
        EXPECT_EQ(gameFlow.levelTime, c.tics_expected) << c.net_game << c.demo_playback;
        menuActive = 0;
    }
}

TEST_F(WorldTest, FreezeModeMovesOnlyPlayerBodies)
{
    gameFlow.playerInGame[0] = 1;
    MapThing start{0, 0, 0, 1, 7};
    P_SpawnMapThing(&start);
    MapObject *body = players[0].mapObject;
    ASSERT_NE(body, nullptr);
    body->momentumX = 4 * U;
    MapObject *imp = P_SpawnMapObject(100 * U, 0, ONFLOORZ, MT_IMP);
    imp->momentumX = 4 * U;
    MapObject *ball = P_SpawnMapObject(-100 * U, 0, 32 * U, MT_IMP_SHOT);
    ball->momentumX = 10 * U;
    // Marked before the freeze, so its thinker must stay in the list through the frozen tics and
    // go with the first normal one.
    MapObject *gone = P_SpawnMapObject(0, 100 * U, ONFLOORZ, MT_BARREL);
    P_RemoveMapObject(gone);
    const int32_t imp_tics = imp->tics;

    gameFlow.freeze = 1;
    for (int i = 0; i < 3; i++)
        P_RunWorldTic();
    EXPECT_GT(body->x, 0);
    EXPECT_EQ(imp->x, 100 * U);
    EXPECT_EQ(imp->tics, imp_tics);
    EXPECT_EQ(ball->x, -100 * U);
    EXPECT_EQ(gameFlow.levelTime, 0);
    // The two clocks part here: worldTickCount goes on in freeze mode, while levelTime stands
    // still. A pause stops both.
    EXPECT_EQ(worldTickCount, 3);
    bool still_listed = false;
    for (Thinker *th = thinkerList.sentinel.next; th != &thinkerList.sentinel; th = th->next)
        still_listed |= th == &gone->thinker;
    EXPECT_TRUE(still_listed);

    gameFlow.freeze = 0;
    P_RunWorldTic();
    EXPECT_GT(imp->x, 100 * U);
    EXPECT_EQ(gameFlow.levelTime, 1);
    // Only addresses are compared, since the block behind gone has been freed by now.
    for (Thinker *th = thinkerList.sentinel.next; th != &thinkerList.sentinel; th = th->next)
        EXPECT_NE(th, &gone->thinker);
}

// ---- State changes ----

int32_t action_calls;
void CountAction(MapObject *) { action_calls++; }
// Points the object elsewhere; the chain still follows the table.
void Redirect(MapObject *mo)
{
    action_calls++;
    mo->state = &state_table[S_PUFF1];
}
// EXPECT_EXIT runs the call in a child process, whose count the test cannot read, so calls near
// the limit are reported on stderr. Staying quiet before that avoids a million lines.
void CountActionLoudly(MapObject *)
{
    if (++action_calls >= 1000001)
        fprintf(stderr, "call %d\n", action_calls);
}

TEST_F(WorldTest, ZeroTicStateChainRunsEveryActionThenRemoves)
{
    StateTableBackup backup;
    // All three rows last zero tics, so one call runs 960, 961 and 962 and then reaches S_NULL,
    // which removes the object: three actions and a return of 0.
    state_table[960] = {SPR_PUFF, 0, 0, Obj(CountAction), 961, 0, 0};
    state_table[961] = {SPR_PUFF, 1, 0, Obj(Redirect), 962, 0, 0};
    state_table[962] = {SPR_PUFF, 2, 0, Obj(CountAction), S_NULL, 0, 0};
    MapObject *mo = P_SpawnMapObject(0, 0, ONFLOORZ, MT_PUFF);
    action_calls = 0;
    EXPECT_EQ(P_SetMobjState(mo, 960), 0);
    EXPECT_EQ(action_calls, 3);
    EXPECT_EQ(mo->state, nullptr);
    EXPECT_EQ(mo->thinker.routine, THINKER_REMOVED);
    EXPECT_EQ(level.sec[0].thingList, nullptr);

    MapObject *other = P_SpawnMapObject(0, 0, ONFLOORZ, MT_PUFF);
    EXPECT_EQ(P_SetMobjState(other, S_NULL), 0);
    EXPECT_EQ(other->thinker.routine, THINKER_REMOVED);

    MapObject *third = P_SpawnMapObject(0, 0, ONFLOORZ, MT_PUFF);
    // With 5 tics the chain comes to rest at 962 and the object lives. Its state is row 962,
    // though the action of 961 pointed it at S_PUFF1.
    state_table[962].tics = 5;
    action_calls = 0;
    EXPECT_EQ(P_SetMobjState(third, 960), 1);
    EXPECT_EQ(third->state, &state_table[962]);
    EXPECT_EQ(third->tics, 5);
    EXPECT_EQ(third->frame, 2);
}

TEST_F(WorldTest, EndlessZeroTicCycleIsFatalAtTheLimit)
{
    StateTableBackup backup;
    state_table[960] = {SPR_PUFF, 0, 0, Obj(CountActionLoudly), 960, 0, 0};
    MapObject *mo = P_SpawnMapObject(0, 0, ONFLOORZ, MT_PUFF);
    action_calls = 0;
    // Calls 1000001 and 1000002 still run their action before the error, which pins the limit
    // exactly.
    EXPECT_EXIT(P_SetMobjState(mo, 960), ::testing::ExitedWithCode(255),
                "call 1000001\ncall 1000002\nP_SetMobjState: Infinite state cycle detected!");
}

// ---- Determinism ----

uint64_t HashWorld(const std::vector<MapObject *> &objects)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](int64_t v) {
        for (int i = 0; i < 8; i++) {
            h ^= static_cast<uint8_t>(v >> (i * 8));
            h *= 1099511628211ull;
        }
    };
    for (const MapObject *mo : objects) {
        mix(mo->type);
        mix(mo->x);
        mix(mo->y);
        mix(mo->z);
        mix(mo->momentumX);
        mix(mo->momentumY);
        mix(mo->momentumZ);
        mix(mo->angle);
        mix(mo->state ? mo->state - state_table : -1);
        mix(mo->tics);
        mix(mo->flags);
        mix(mo->health);
        mix(mo->lastLook);
    }
    // The random index shows up a run that drew more or fewer numbers even where the objects
    // agree.
    mix(rng_play_index);
    return h;
}

TEST_F(WorldTest, SameStartGivesTheSameWorld)
{
    auto run = [this](size_t *count_at_end) {
        SetUp();
        level.Build(TinyLevel::EAST, 300 * U);
        gameFlow.playerInGame[0] = 1;
        const MapThing things[] = {
            {0, 0, 90, 1, 7},        // player 1
            {100, 50, 180, 3001, 7}, // imp
            {-200, 80, 45, 3002, 7}, // demon
            {50, -300, 0, 2035, 7},  // barrel
            {-50, -50, 0, 2007, 7},  // clip
            {10, 200, 270, 2012, 7}, // medikit
        };
        for (const MapThing &t : things)
            P_SpawnMapThing(&t);
        std::vector<MapObject *> all = Objects();
        MapObject *imp = all[1];
        MapObject *demon = all[2];
        // The mark at x 600 only gives the missiles a direction: the wall at x 300 stands between
        // it and the imp at x 100.
        MapObject *far_mark = P_SpawnMapObject(600 * U, 70 * U, ONFLOORZ, MT_TELEPORT_DEST);
        demon->momentumX = 25 * U;
        demon->momentumY = -7 * U;
        players[0].mapObject->momentumX = 9 * U;
        for (int tic = 0; tic < 300; tic++) {
            if (tic % 40 == 0)
                P_LaunchMissile(imp, far_mark, MT_IMP_SHOT);   // explodes on the wall
            if (tic % 7 == 0)
                P_SpawnBulletPuff(tic * U, -tic * U, 40 * U);
            if (tic % 11 == 0)
                P_SpawnBloodSplat(-tic * U, tic * U, 20 * U, tic % 20);
            P_RunWorldTic();
        }
        // The loop has spawned 43 puffs, 28 blood splats and 8 missiles, 79 objects in all, so the
        // count stays below the 20 allowed further down only if spent ones leave the list.
        std::vector<MapObject *> now = Objects();
        *count_at_end = now.size();
        return HashWorld(now);
    };
    size_t count1 = 0, count2 = 0;
    const uint64_t first = run(&count1);
    const uint64_t second = run(&count2);
    EXPECT_EQ(first, second);
    EXPECT_EQ(count1, count2);
    // puffs, blood and exploded missiles have gone again
    EXPECT_LT(count1, 20u);
    EXPECT_EQ(gameFlow.levelTime, 300);
}

}  // namespace
