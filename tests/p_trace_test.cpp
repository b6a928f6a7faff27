// Path traversal, the intercept overrun, aiming, hitscan shots, sliding and
// the use key on small levels drawn with the map builder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "level_fixture.h"
#include "map_builder.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "d_player.h"
#include "g_game.h"
#include "info.h"
#include "p_attack.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_pspr.h"
#include "p_setup.h"
#include "p_sight.h"
#include "p_tick.h"
#include "p_trace.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_sky.h"
#include "w_wad.h"

namespace {

constexpr Fixed U = FX_UNIT;

MapSector Room(int floor = 0, int ceiling = 128)
{
    MapSector s;
    s.floor = floor;
    s.ceiling = ceiling;
    return s;
}

// Rooms side by side from x 0: 0-256, 256-512, 512-768.
MapLevel ThreeRooms()
{
    MapBuilder mb;
    MB_AddRect(mb, Room(), 0, 0, 256, 256);
    MB_AddRect(mb, Room(), 256, 0, 512, 256);
    MB_AddRect(mb, Room(), 512, 0, 768, 256);
    MB_AddThing(mb, 32, 32, 0, 1);
    return LF_BuildLevel(mb);
}

// Room A (0-240), a strip A2 (240-256), a doorway (sector 2, 256-288) whose
// two faces carry the door special 1, room B (288-544).
MapLevel Doorway(int door_ceiling)
{
    MapBuilder mb;
    MB_AddRect(mb, Room(), 0, 0, 240, 256);
    MB_AddRect(mb, Room(), 240, 0, 256, 256);
    MB_AddRect(mb, Room(0, door_ceiling), 256, 0, 288, 256);
    MB_AddRect(mb, Room(), 288, 0, 544, 256);
    MapLineProps door;
    door.special = 1;
    door.back_sector = 2;
    MB_SetLines(mb, {256, 0}, {256, 256}, door);
    MB_SetLines(mb, {288, 0}, {288, 256}, door);
    MB_AddThing(mb, 32, 32, 0, 1);
    return LF_BuildLevel(mb);
}

// A room whose north-east corner is cut by a 45-degree wall from (384, 128)
// to (256, 256).
MapLevel CutCorner()
{
    MapBuilder mb;
    MB_AddSector(mb, Room(), {{0, 0}, {384, 0}, {384, 128}, {256, 256}, {0, 256}});
    MB_AddThing(mb, 32, 32, 0, 1);
    return LF_BuildLevel(mb);
}

// What a traversal visited, in order.
std::vector<Intercept> visited;
// The list as collected, taken at the first visit.
std::vector<Intercept> collected;

int32_t Record(Intercept *in)
{
    if (visited.empty())
        collected.assign(intercepts, intercepts + interceptCount);
    visited.push_back(*in);
    return 1;
}

int32_t StopAtSecond(Intercept *in)
{
    visited.push_back(*in);
    return visited.size() < 2;
}

int Count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// The fixed emulated address an overrun writes for a map object, the same on every run.
constexpr int32_t kThingRecord = 0x00400000;

class TraceTest : public ::testing::Test {
protected:
    std::string dir;
    bool        loaded = false;

    void SetUp() override
    {
        LF_ResetGame(16 << 20);
        LF_StartSinglePlayer();
        dir = TMP_MakeDir("qel-ptrace");
        visited.clear();
        collected.clear();
        interceptProbe = 0;
    }
    void TearDown() override
    {
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }

    void Load(const MapLevel &level)
    {
        ASSERT_TRUE(LF_AddArtLevelWad(level, dir + "/levels.wad"));
        Reload();
    }
    // The same level set up again, for tests that wreck the blockmap.
    static void Reload()
    {
        LF_SetupLevelQuietly(1, 1);
    }

    static MapObject *Spawn(int x, int y, int32_t type = MT_IMP, int32_t flags = MF_SOLID | MF_SHOOTABLE)
    {
        MapObject *mo = P_SpawnMapObject(x * U, y * U, ONFLOORZ, type);
        mo->flags = flags;
        mo->radius = 16 * U;
        mo->height = 56 * U;
        return mo;
    }

    static void Place(MapObject *mo, int x, int y)
    {
        LF_PlaceOnFloor(mo, x * U, y * U);
    }

    static std::vector<MapObject *> OfType(int32_t type)
    {
        std::vector<MapObject *> found;
        for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
            if (t->routine == P_MapObjectThinker && P_ObjectOfThinker(t)->type == type && !P_ObjectOfThinker(t)->removed)
                found.push_back(P_ObjectOfThinker(t));
        }
        return found;
    }

    static Line *VerticalLineAt(int x)
    {
        for (int32_t i = 0; i < numLines; i++) {
            if (lines[i].v1->x == x * U && lines[i].v2->x == x * U)
                return &lines[i];
        }
        return nullptr;
    }
};

TEST_F(TraceTest, InterceptsComeNearestFirst)
{
    Load(ThreeRooms());
    MapObject *far = Spawn(600, 100, MT_BARREL);
    MapObject *mid = Spawn(400, 100);
    MapObject *twin = Spawn(400, 100);
    MapObject *onLine = Spawn(256, 100);
    Line *l256 = VerticalLineAt(256);
    Line *l512 = VerticalLineAt(512);
    ASSERT_TRUE(l256 && l512);

    EXPECT_EQ(P_TraceThroughBlocks(40 * U, 100 * U, 740 * U, 100 * U, PT_ADDLINES | PT_ADDTHINGS, Record), 1);
    ASSERT_EQ(visited.size(), 6u);
    // The twins share a fraction: they come in the order collected.
    int32_t midAt = -1, twinAt = -1;
    for (size_t i = 0; i < collected.size(); i++) {
        if (!collected[i].isLine && collected[i].thing == mid)
            midAt = static_cast<int32_t>(i);
        if (!collected[i].isLine && collected[i].thing == twin)
            twinAt = static_cast<int32_t>(i);
    }
    ASSERT_TRUE(midAt >= 0 && twinAt >= 0);
    MapObject *first = midAt < twinAt ? mid : twin, *second = midAt < twinAt ? twin : mid;
    struct Want { int32_t isLine; const void *what; } want[] = {
        {1, l256}, {0, onLine}, {0, first}, {0, second}, {1, l512}, {0, far},
    };
    for (size_t i = 0; i < visited.size(); i++) {
        EXPECT_EQ(visited[i].isLine, want[i].isLine) << i;
        EXPECT_EQ(visited[i].isLine ? static_cast<const void *>(visited[i].line) : visited[i].thing, want[i].what) << i;
        if (i > 0) {
            EXPECT_GE(visited[i].fraction, visited[i - 1].fraction) << i;
        }
    }
    EXPECT_EQ(visited[2].fraction, visited[3].fraction);
    EXPECT_NEAR(visited[2].fraction, (360 * U / 700), 64);
    // Lines of a cell come before the objects of that cell.
    EXPECT_TRUE(collected[0].isLine);

    // Lines only; a routine that stops ends the walk with 0.
    visited.clear();
    EXPECT_EQ(P_TraceThroughBlocks(40 * U, 100 * U, 740 * U, 100 * U, PT_ADDLINES, StopAtSecond), 0);
    ASSERT_EQ(visited.size(), 2u);
    EXPECT_EQ(visited[1].line, l512);

    // Nothing past the trace end is visited.
    visited.clear();
    EXPECT_EQ(P_TraceThroughBlocks(40 * U, 100 * U, 300 * U, 100 * U, PT_ADDLINES | PT_ADDTHINGS, Record), 1);
    EXPECT_EQ(visited.size(), 2u);

    // A start on a cell border moves one unit east and north.
    const Fixed bx = blockmap.originX + (2 << BLOCK_SHIFT), by = blockmap.originY + (1 << BLOCK_SHIFT);
    P_TraceThroughBlocks(bx, by, bx + 64 * U, by + 8 * U, PT_ADDLINES, Record);
    EXPECT_EQ(currentTrace.x, bx + U);
    EXPECT_EQ(currentTrace.y, by + U);
    EXPECT_EQ(currentTrace.dx, 63 * U);
    EXPECT_EQ(currentTrace.dy, 7 * U);
}

TEST_F(TraceTest, SideOfPointAndCrossing)
{
    const TraceLine east{0, 0, 10 * U, 0}, north{0, 0, 0, 10 * U}, diag{0, 0, 10 * U, 10 * U};
    struct Case { const TraceLine *t; Fixed x, y; int32_t side; } cases[] = {
        {&east, 5 * U, 1 * U, 1}, {&east, 5 * U, -1 * U, 0}, {&east, 5 * U, 0, 0},
        {&north, -1 * U, 5 * U, 1}, {&north, 1 * U, 5 * U, 0},
        {&diag, 0, 5 * U, 1}, {&diag, 5 * U, 0, 0}, {&diag, 5 * U, 5 * U, 1},
    };
    for (auto &c : cases)
        EXPECT_EQ(P_TraceSideOfPoint(c.x, c.y, c.t), c.side) << c.x / U << "," << c.y / U;
    const TraceLine wall{4 * U, -5 * U, 0, 10 * U};
    EXPECT_NEAR(P_TraceCrossing(&east, &wall), 0x10000 * 4 / 10, 2);
    const TraceLine parallel{0, 3 * U, 10 * U, 0};
    EXPECT_EQ(P_TraceCrossing(&east, &parallel), 0);
}

TEST_F(TraceTest, InterceptOverrunOfThings)
{
    Load(ThreeRooms());
    struct Case { int things; int triggered; int ghosts; } cases[] = {
        {129, 0, 0},
        {130, 1, 0},
        {148, 1, 1},
        {150, 1, 3},
    };
    for (auto &c : cases) {
        Reload();
        const int32_t columns = blockmap.columns, rows = blockmap.rows;
        const Fixed ox = blockmap.originX, oy = blockmap.originY;
        players[0].criticalText = nullptr;
        // All in a row along y 128, each crossed by the trace.
        for (int i = 0; i < c.things; i++)
            Spawn(40 + 4 * i, 128);
        visited.clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(P_TraceThroughBlocks(20 * U, 128 * U, 740 * U, 128 * U, PT_ADDTHINGS, Record), 1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(static_cast<int>(visited.size()), c.things) << c.things;
        EXPECT_EQ(Count(out, "PIT_AddThingIntercepts: Triggered INTERCEPTS overflow."), c.triggered) << c.things;
        EXPECT_EQ(Count(out, "PIT_AddThingIntercepts: INTERCEPTS overflow, all-ghosts effect!"), c.ghosts) << c.things;
        if (c.ghosts) {
            ASSERT_NE(players[0].criticalText, nullptr);
            EXPECT_STREQ(players[0].criticalPrefix, "PIT_AddThingIntercepts:");
            EXPECT_STREQ(players[0].criticalText, "INTERCEPTS overflow, all-ghosts effect!");
            EXPECT_EQ(players[0].criticalTics, 140);
        } else {
            EXPECT_EQ(players[0].criticalText, nullptr) << c.things;
        }
        if (c.things < 150) {
            EXPECT_EQ(blockmap.rows, rows) << c.things;
            EXPECT_EQ(blockmap.originY, oy) << c.things;
            if (c.things < 148) {
                EXPECT_EQ(blockmap.columns, columns) << c.things;
                EXPECT_EQ(blockmap.originX, ox) << c.things;
            }
            continue;
        }
        // Entries 130 on landed in the variables after the old array.
        const std::vector<Intercept> &e = collected;
        ASSERT_EQ(e.size(), 150u);
        EXPECT_EQ(lineOpening.lowestFloor, e[130].fraction);
        EXPECT_EQ(lineOpening.bottom, 0);
        EXPECT_EQ(lineOpening.top, kThingRecord);
        EXPECT_EQ(lineOpening.range, e[131].fraction);
        EXPECT_EQ(bulletSlope, 0);
        EXPECT_EQ(playerStarts[0].x, static_cast<int16_t>(kThingRecord & 0xFFFF));
        EXPECT_EQ(playerStarts[0].y, static_cast<int16_t>(kThingRecord >> 16));
        EXPECT_EQ(playerStarts[0].angle, static_cast<int16_t>(e[144].fraction & 0xFFFF));
        EXPECT_EQ(playerStarts[0].type, static_cast<int16_t>(static_cast<uint32_t>(e[144].fraction) >> 16));
        EXPECT_EQ(blockmap.columns, 0);
        EXPECT_EQ(blockmap.originX, e[148].fraction);
        EXPECT_EQ(blockmap.originY, 0);
        EXPECT_EQ(blockmap.rows, e[149].fraction);
    }
    Reload();
}

TEST_F(TraceTest, InterceptOverrunOfLinesAndTheProbe)
{
    Load(LF_StripsLevel());
    // 128 objects first, so the 130th intercept is a strip line.
    for (int i = 0; i < 128; i++)
        Spawn(20 + i / 2, 128, MT_BARREL, 0);
    testing::internal::CaptureStdout();
    P_TraceThroughBlocks(10 * U, 128 * U, 580 * U, 128 * U, PT_ADDLINES | PT_ADDTHINGS, Record);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(out, "PIT_AddLineIntercepts: Triggered INTERCEPTS overflow."), 1) << out;
    EXPECT_GE(Count(out, "PIT_AddLineIntercepts: INTERCEPTS overflow, all-ghosts effect!"), 1) << out;
    EXPECT_STREQ(players[0].criticalPrefix, "PIT_AddLineIntercepts:");

    // The target-health probe gives up silently and writes nothing.
    Reload();
    for (int i = 0; i < 110; i++)   // with the strip lines past 130, short of 147
        Spawn(20 + i / 2, 128, MT_BARREL, 0);
    MapObject *imp = Spawn(400, 128);
    lineOpening = LineOpening{1, 2, 3, 4};
    const int32_t columns = blockmap.columns;
    MapObject *eye = Spawn(12, 128, MT_PLAYER, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(P_AimAttack(eye, 0, 2048 * U, 1), 0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_EQ(lineTarget, nullptr);
    EXPECT_EQ(lineOpening.top, 1);
    EXPECT_EQ(lineOpening.bottom, 2);
    EXPECT_EQ(lineOpening.lowestFloor, 4);
    EXPECT_EQ(blockmap.columns, columns);
    // Without the probe the same aim goes on to the monster.
    testing::internal::CaptureStdout();
    P_AimAttack(eye, 0, 2048 * U, 0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(lineTarget, imp);
    EXPECT_EQ(Count(out, "Triggered INTERCEPTS overflow."), 1);
    Reload();
}

TEST_F(TraceTest, AimFindsWhatIsInLine)
{
    Load(Doorway(128));
    Sector *door = &sectors[2];
    MapObject *shooter = Spawn(64, 128, MT_PLAYER, MF_SOLID | MF_SHOOTABLE);
    MapObject *imp = Spawn(400, 128);
    struct Case { const char *what; Fixed doorCeiling; Fixed impZ; bool found; } cases[] = {
        {"in line through an open door",     128 * U, 0,        true},
        {"door closed",                      0,       0,        false},
        {"high above the aim's reach",       128 * U, 300 * U,  false},
        {"low lintel still lets the aim by", 64 * U,  0,        true},
    };
    for (auto &c : cases) {
        door->ceilingHeight = c.doorCeiling;
        imp->z = c.impZ;
        const Fixed slope = P_AimAttack(shooter, 0, 2048 * U, 0);
        EXPECT_EQ(lineTarget, c.found ? imp : nullptr) << c.what;
        EXPECT_EQ(attackRange, 2048 * U) << c.what;
        if (!c.found) {
            EXPECT_EQ(slope, 0) << c.what;
        }
    }
    // Shot height 36 over the floor, the body from 0 to 56 at 336 units:
    // the middle of -36/336 and 20/336.
    door->ceilingHeight = 128 * U;
    imp->z = 0;
    EXPECT_NEAR(P_AimAttack(shooter, 0, 2048 * U, 0), -8 * U / 336, 40);
    EXPECT_EQ(shotZ, 36 * U);
    // A lintel at 40 caps the top slope at 4 units over 224 (the far face).
    door->ceilingHeight = 40 * U;
    const Fixed capped = P_AimAttack(shooter, 0, 2048 * U, 0);
    EXPECT_NEAR(capped, (4 * U / 224 - 36 * U / 336) / 2, 40);
    // Looking away finds nothing.
    door->ceilingHeight = 128 * U;
    EXPECT_EQ(P_AimAttack(shooter, ANG_180, 2048 * U, 0), 0);
    EXPECT_EQ(lineTarget, nullptr);
}

TEST_F(TraceTest, TargetHealthProbe)
{
    Load(Doorway(128));
    MapObject *shooter = Spawn(64, 128, MT_PLAYER, MF_SOLID | MF_SHOOTABLE);
    MapObject *imp = Spawn(400, 128);
    imp->health = 37;
    PlayerRecord &p = players[gameFlow.displayPlayer];
    P_AimAttack(shooter, 0, 2048 * U, 1);
    EXPECT_EQ(lineTarget, imp);
    EXPECT_EQ(p.targetHealth, 37);
    EXPECT_EQ(p.targetMaxHealth, thing_types[MT_IMP].spawn_health);
    EXPECT_EQ(p.targetTics, 35);
    EXPECT_STREQ(p.targetName, "IMP");

    // A barrel is aimed at but not shown.
    MapObject *barrel = Spawn(200, 128, MT_BARREL);
    p.targetTics = 5;
    P_AimAttack(shooter, 0, 2048 * U, 1);
    EXPECT_EQ(lineTarget, barrel);
    EXPECT_EQ(p.targetTics, 5);

    // A monster just killed in front clears the widget and hides what is behind.
    barrel->type = MT_IMP;
    barrel->info = &thing_types[MT_IMP];
    barrel->flags = MF_CORPSE;
    barrel->health = 0;
    P_SetMobjState(barrel, thing_types[MT_IMP].death_state);
    P_AimAttack(shooter, 0, 2048 * U, 1);
    EXPECT_EQ(lineTarget, nullptr);
    EXPECT_EQ(p.targetTics, 0);
    // An ordinary aim passes the corpse.
    P_AimAttack(shooter, 0, 2048 * U, 0);
    EXPECT_EQ(lineTarget, imp);

    EXPECT_STREQ(P_TargetNameText(19), "THE SPIDER MASTERMIND");
    EXPECT_STREQ(P_TargetNameText(4), "");
}

// The widget's probe between two world tics leaves the shared results of the
// last aim, and the probe flag, as the world left them.
TEST_F(TraceTest, TargetHealthProbeLeavesTheWorldsAimAsItWas)
{
    Load(ThreeRooms());
    MapObject *shooter = Spawn(20, 128, MT_PLAYER, MF_SOLID | MF_SHOOTABLE);
    MapObject *imp = Spawn(600, 128);
    imp->health = 21;
    P_AimAttack(shooter, ANG_180, 1024 * U, 0);   // the world's last aim: nothing behind
    const Fixed slope = aimSlope;
    lineOpening = LineOpening{1, 2, 3, 4};
    for (int i = 0; i < 140; i++)
        Spawn(40 + 4 * i, 128, MT_BARREL, 0);

    P_ProbeTargetHealth(shooter);
    EXPECT_EQ(players[gameFlow.displayPlayer].targetTics, 0) << "the probe gave up at the overflow";
    EXPECT_EQ(interceptProbe, 0);
    EXPECT_EQ(lineTarget, nullptr);
    EXPECT_EQ(attackRange, 1024 * U);
    EXPECT_EQ(attackShooter, shooter);
    EXPECT_EQ(aimSlope, slope);
    EXPECT_EQ(topSlope, 0xA000);
    EXPECT_EQ(lineOpening.top, 1);
    EXPECT_EQ(lineOpening.lowestFloor, 4);
    // A later trace of the world goes past the 130th intercept.
    testing::internal::CaptureStdout();
    EXPECT_EQ(P_TraceThroughBlocks(30 * U, 128 * U, 740 * U, 128 * U, PT_ADDTHINGS, Record), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(visited.size(), 141u);
    Reload();

    // Nothing in the way: the probe finds the monster for the widget only.
    shooter = Spawn(20, 128, MT_PLAYER, MF_SOLID | MF_SHOOTABLE);
    imp = Spawn(600, 128);
    imp->health = 21;
    P_AimAttack(shooter, ANG_180, 1024 * U, 0);
    P_ProbeTargetHealth(shooter);
    EXPECT_EQ(players[gameFlow.displayPlayer].targetHealth, 21);
    EXPECT_EQ(players[gameFlow.displayPlayer].targetTics, 35);
    EXPECT_EQ(lineTarget, nullptr);
    EXPECT_EQ(attackRange, 1024 * U);
}

TEST_F(TraceTest, HitscanPuffsAndBlood)
{
    Load(Doorway(128));
    MapObject *shooter = Spawn(64, 100, MT_PLAYER, MF_SOLID | MF_SHOOTABLE);

    // West into the wall at x 0: a puff 4 units short of it at shot height.
    P_HitscanAttack(shooter, ANG_180, 2048 * U, 0, 10);
    std::vector<MapObject *> puffs = OfType(MT_PUFF);
    ASSERT_EQ(puffs.size(), 1u);
    EXPECT_NEAR(puffs[0]->x, 4 * U, U / 8);
    EXPECT_NEAR(puffs[0]->y, 100 * U, U / 8);
    EXPECT_NEAR(puffs[0]->z, 36 * U, 4 * U);
    EXPECT_EQ(attackRange, 2048 * U);
    P_RemoveMapObject(puffs[0]);

    // Into a monster: blood 10 units short of its middle and damage.
    MapObject *imp = Spawn(200, 100);
    imp->health = 60;
    P_HitscanAttack(shooter, 0, 2048 * U, 0, 10);
    EXPECT_EQ(imp->health, 50);
    std::vector<MapObject *> blood = OfType(MT_BLOOD);
    ASSERT_EQ(blood.size(), 1u);
    EXPECT_NEAR(blood[0]->x, 190 * U, U / 8);
    EXPECT_TRUE(OfType(MT_PUFF).empty());

    // Bloodless things take a puff; a shot over the head passes on to the wall.
    imp->flags |= MF_NO_BLOOD;
    P_HitscanAttack(shooter, 0, 2048 * U, 0, 10);
    EXPECT_EQ(imp->health, 40);
    ASSERT_EQ(OfType(MT_PUFF).size(), 1u);
    EXPECT_NEAR(OfType(MT_PUFF)[0]->x, 190 * U, U / 8);
    P_RemoveMapObject(OfType(MT_PUFF)[0]);
    P_HitscanAttack(shooter, 0, 2048 * U, 32 * U / 136, 10);   // 36 + 32 at the body: over its 56
    EXPECT_EQ(imp->health, 40);
    ASSERT_EQ(OfType(MT_PUFF).size(), 1u);
    EXPECT_GT(OfType(MT_PUFF)[0]->x, 400 * U);
}

TEST_F(TraceTest, HitscanIntoTheSky)
{
    Load(Doorway(128));
    MapObject *shooter = Spawn(64, 100, MT_PLAYER, MF_SOLID | MF_SHOOTABLE);
    const int32_t sky = skyFlatNumber;
    skyFlatNumber = sectors[0].ceilingFlat;
    struct Case { const char *what; Fixed slope; size_t puffs; } cases[] = {
        {"below the sky ceiling", 0,     1},
        {"above the sky ceiling", 2 * U, 0},
    };
    for (auto &c : cases) {
        P_HitscanAttack(shooter, ANG_180, 2048 * U, c.slope, 0);
        EXPECT_EQ(OfType(MT_PUFF).size(), c.puffs) << c.what;
        for (MapObject *mo : OfType(MT_PUFF))
            P_RemoveMapObject(mo);
    }
    skyFlatNumber = sky;
}

TEST_F(TraceTest, SlidesAlongWalls)
{
    Load(CutCorner());
    MapObject *mo = players[0].mapObject;
    ASSERT_NE(mo, nullptr);

    // Into the east wall at an angle: the move along it remains.
    Place(mo, 366, 64);
    mo->momentumX = 8 * U;
    mo->momentumY = 4 * U;
    EXPECT_EQ(P_AttemptMove(mo, mo->x + mo->momentumX, mo->y + mo->momentumY), 0);
    P_SlideAlongWalls(mo);
    EXPECT_LE(mo->x, 368 * U);
    EXPECT_GT(mo->x, 366 * U);
    EXPECT_GT(mo->y, 64 * U);
    EXPECT_LE(mo->y, 68 * U);
    EXPECT_EQ(mo->momentumX, 0);
    EXPECT_GT(mo->momentumY, 0);

    // East into the diagonal wall: turned south-east along it.
    Place(mo, 300, 176);
    mo->momentumX = 8 * U;
    mo->momentumY = 0;
    EXPECT_EQ(P_AttemptMove(mo, mo->x + mo->momentumX, mo->y), 0);
    P_SlideAlongWalls(mo);
    EXPECT_GT(mo->x, 300 * U);
    EXPECT_LT(mo->y, 176 * U);
    EXPECT_LE((mo->x + mo->y) >> 16, 480);
    EXPECT_NEAR(mo->momentumX, -mo->momentumY, U / 8);
    EXPECT_GT(mo->momentumX, 0);
}

TEST(TraceFatal, SlideCallbackGivenAnObject)
{
    Intercept in{};
    in.isLine = 0;
    EXPECT_EXIT(PTR_SlideTraverse(&in), testing::ExitedWithCode(255), "PTR_SlideTraverse: not a line\\?");
}

TEST_F(TraceTest, UseReachesLinesWithinRange)
{
    Load(Doorway(0));
    MapObject *mo = players[0].mapObject;
    ASSERT_NE(mo, nullptr);
    Sector *door = &sectors[2];
    struct Case { const char *what; int x; bool opens; } cases[] = {
        {"76 units from the door",                 180, false},
        {"56 units, through the open strip line",  200, true},
    };
    for (auto &c : cases) {
        door->specialData = nullptr;
        Place(mo, c.x, 128);
        mo->angle = 0;
        P_PlayerUse(&players[0]);
        EXPECT_EQ(door->specialData != nullptr, c.opens) << c.what;
    }
}

}   // namespace
