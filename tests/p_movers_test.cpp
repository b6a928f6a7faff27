// Sector movers on small levels drawn with the map builder: doors, lifts,
// crushers, floors and stairs, light effects and the platform list limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "level_fixture.h"
#include "map_builder.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "d_loop.h"
#include "d_player.h"
#include "deh_str.h"
#include "g_game.h"
#include "info.h"
#include "m_random.h"
#include "p_ceiling.h"
#include "p_doors.h"
#include "p_floor.h"
#include "p_inter.h"
#include "p_lights.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_plats.h"
#include "p_setup.h"
#include "p_tick.h"
#include "qel_limits.h"
#include "r_data.h"
#include "r_defs.h"
#include "w_wad.h"

namespace {

// One map unit in fixed point, so an expected height reads in map units: 124 * U is 124 units up.
constexpr Fixed U = FX_UNIT;

MapSector Room(int floor = 0, int ceiling = 128, int tag = 0, int light = 160)
{
    MapSector s;
    s.floor = floor;
    s.ceiling = ceiling;
    s.tag = tag;
    s.light = light;
    return s;
}

// A line that only carries a tag, as the starters read it.
Line TagLine(int tag)
{
    // Value-initialised, so fields not set here are zero or null. A side number of -1 means no
    // side, which also gives ManualDoorOnOneSidedLineIsFatal its line without a back.
    Line ln{};
    ln.tag = static_cast<int16_t>(tag);
    ln.sideNum[0] = ln.sideNum[1] = -1;
    return ln;
}

// Gives each test a fresh game, its own temporary directory and empty mover lists. The lists are
// globals, so they are cleared on the way in, after each level load and on the way out; otherwise
// they would still point at movers of an earlier level. A typical test loads a level, starts a
// mover and steps it with Tic.
class MoversTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        LF_ResetGame(16 << 20);
        LF_StartSinglePlayer();
        DEH_ResetForTest();
        dir = TMP_MakeDir("qel-movers");
        P_ResetSpechitBase();
        gametic = 0;
        memset(activeCeilings, 0, sizeof(activeCeilings));
        memset(activePlats, 0, sizeof(activePlats));
        activePlatCount = 0;
    }
    void TearDown() override
    {
        W_ResetForTest();
        TMP_RemoveTree(dir);
        DEH_ResetForTest();
        memset(activeCeilings, 0, sizeof(activeCeilings));
        memset(activePlats, 0, sizeof(activePlats));
        activePlatCount = 0;
    }

    // The path is the same on each call, so a second Load in one test replaces the first level.
    // ASSERT_TRUE needs a void function, and when it fails it returns from Load alone.
    void Load(const MapLevel &level)
    {
        ASSERT_TRUE(LF_LoadArtLevel(level, dir + "/levels.wad"));
        memset(activeCeilings, 0, sizeof(activeCeilings));
        memset(activePlats, 0, sizeof(activePlats));
        activePlatCount = 0;
    }

    // One game tic of the world.
    static void Tic()
    {
        gametic++;
        P_RunWorldTic();
    }

    static MapObject *Player() { return players[0].mapObject; }

    // A bare shootable object at x, y on the floor, radius 16 and height 56.
    static MapObject *Spawn(int x, int y, int32_t health = 1000)
    {
        MapObject *mo = P_SpawnMapObject(x * U, y * U, ONFLOORZ, MT_ZOMBIEMAN);
        // Replaces the whole flag set of the type, so just these two flags remain. The height of
        // 56 decides where doors, crushers and floors are stopped, and a health of 1000 outlasts
        // the repeated hits of 10 that a crusher deals.
        mo->flags = MF_SOLID | MF_SHOOTABLE;
        mo->radius = 16 * U;
        mo->height = 56 * U;
        mo->health = health;
        return mo;
    }

    static void Place(MapObject *mo, int x, int y)
    {
        LF_PlaceOnFloor(mo, x * U, y * U);
    }

    // The line with the special whose back side faces the sector.
    static Line *LineInto(int32_t sector, int32_t special)
    {
        // When several lines match, the one with the lowest index is returned. With no match the
        // result is null, which the tests check before they use the line.
        for (int32_t i = 0; i < numLines; i++) {
            if (lines[i].special == special && lines[i].backSector == &sectors[sector])
                return &lines[i];
        }
        return nullptr;
    }
};

// Room 0 west, room 1 east, a door between them (sector 2).
MapLevel DoorBetweenRooms(int special = 1)
{
    MapBuilder mb;
    MB_AddRect(mb, Room(), 0, 0, 256, 256);
    MB_AddRect(mb, Room(), 272, 0, 528, 256);
    MapDoorStyle style;
    style.special = special;
    // Sectors are numbered in the order they are built, so the door comes third as sector 2. It
    // fills x 256 to 272, with its middle at x = 264.
    MB_Door(mb, 256, 96, 272, 160, style);
    MB_AddThing(mb, 64, 128, 0, 1);
    return LF_BuildLevel(mb);
}

// The stages add up to 276 tics: 62 to rise 124 units at 2 a tic, 1 to note the arrival, 150 of
// waiting, 62 to fall and 1 to end. A mover that reaches its goal finds that out in the following
// tic, hence the single extra tics.
TEST_F(MoversTest, DoorOpensWaitsAndCloses)
{
    Load(DoorBetweenRooms());
    Sector *door = &sectors[2];
    Line *line = LineInto(2, 1);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(Player(), nullptr);
    ASSERT_EQ(door->ceilingHeight, 0);

    EV_VerticalDoor(line, Player());
    ASSERT_NE(door->specialData, nullptr);
    // specialData points at the thinker, which sits at the start of the motion record, so the cast
    // yields the record. UsingABusyDoor checks that same address.
    DoorMotion *dm = reinterpret_cast<DoorMotion *>(door->specialData);
    EXPECT_EQ(dm->topHeight, 124 * U);   // lowest neighbouring ceiling less 4

    // 2 units a tic up to 124, reached in the 62nd tic and noted in the 63rd.
    for (int t = 1; t <= 62; t++) {
        Tic();
        ASSERT_EQ(door->ceilingHeight, 2 * t * U) << "tic " << t;
        ASSERT_EQ(door->oldCeilingHeight, 2 * (t - 1) * U) << "tic " << t;
    }
    Tic();   // 63
    EXPECT_EQ(door->ceilingHeight, 124 * U);
    EXPECT_EQ(dm->direction, 0);
    // Loaded in tic 63 and counted down from tic 64 on, so the 150 run out in tic 213. That tic
    // merely turns the direction; the first step down, to 122, is in tic 214.
    EXPECT_EQ(dm->topCountdown, 150);
    for (int t = 64; t <= 212; t++)
        Tic();
    EXPECT_EQ(dm->direction, 0);
    Tic();   // 213: the wait is over
    EXPECT_EQ(dm->direction, -1);
    EXPECT_EQ(door->ceilingHeight, 124 * U);
    for (int t = 214; t <= 275; t++) {
        Tic();
        ASSERT_EQ(door->ceilingHeight, (124 - 2 * (t - 213)) * U) << "tic " << t;
    }
    EXPECT_EQ(door->ceilingHeight, 0);
    EXPECT_NE(door->specialData, nullptr);
    Tic();   // 276: arrival ends the door
    // From here on the test reads the sector alone: the door has given up its record, so dm must
    // not be used any more.
    EXPECT_EQ(door->specialData, nullptr);
    EXPECT_EQ(door->ceilingHeight, 0);
}

TEST_F(MoversTest, UsingABusyDoor)
{
    Load(DoorBetweenRooms());
    Sector *door = &sectors[2];
    Line *line = LineInto(2, 1);
    ASSERT_NE(line, nullptr);
    MapObject *monster = Spawn(400, 128);

    EV_VerticalDoor(line, Player());
    for (int t = 0; t < 10; t++)
        Tic();
    DoorMotion *dm = reinterpret_cast<DoorMotion *>(door->specialData);
    EV_VerticalDoor(line, monster);
    EXPECT_EQ(dm->direction, 1) << "a monster does not close an opening door";
    EV_VerticalDoor(line, Player());
    EXPECT_EQ(dm->direction, -1) << "a player closes it at once";
    Tic();
    EXPECT_EQ(door->ceilingHeight, 18 * U);
    EV_VerticalDoor(line, monster);
    EXPECT_EQ(dm->direction, 1) << "anyone reopens a closing door";
    // A use during the motion turns the running door round and keeps its record, so the sector
    // never has two.
    EXPECT_EQ(door->specialData, &dm->thinker);
}

TEST_F(MoversTest, ClosingDoorMeetsSomething)
{
    struct Case { const char *what; int32_t type; bool reopens; } cases[] = {
        {"a normal door reopens",   DOOR_NORMAL,      true},
        {"a close door presses on", DOOR_CLOSE,       false},
        {"a fast close presses on", DOOR_BLAZE_CLOSE, false},
    };
    for (auto &c : cases) {
        // gtest itself calls SetUp before the body and TearDown after it, so the first case needs
        // neither. Each later case closes the fixture of the one before and opens a new one, which
        // keeps the calls paired.
        if (&c != &cases[0]) {
            TearDown();
            SetUp();
        }
        Load(DoorBetweenRooms(0));
        Sector *door = &sectors[2];
        door->ceilingHeight = 124 * U;
        door->tag = 7;
        MapObject *mo = Spawn(400, 128);
        // With radius 16 around x = 264 the object covers 248 to 280, more than the whole depth of
        // the door.
        Place(mo, 264, 128);
        Line ln = TagLine(7);
        if (c.type == DOOR_NORMAL) {
            // Opened and waiting at the top: the same door a use would leave.
            ASSERT_EQ(EV_StartDoor(&ln, DOOR_NORMAL), 1) << c.what;
            DoorMotion *dm = reinterpret_cast<DoorMotion *>(door->specialData);
            // Skips the opening and the wait: the ceiling is at the top already, so turning the
            // direction is enough.
            dm->direction = -1;
        } else {
            ASSERT_EQ(EV_StartDoor(&ln, c.type), 1) << c.what;
        }
        DoorMotion *dm = reinterpret_cast<DoorMotion *>(door->specialData);
        // The normal door falls from 124 to 56 in 34 tics at 2 units each. The next step would not
        // leave room for the object, so the door turns and the loop ends early. The other two
        // types keep direction -1 and run all 60 tics.
        for (int t = 0; t < 60 && dm->direction == -1; t++)
            Tic();
        if (c.reopens) {
            EXPECT_EQ(dm->direction, 1) << c.what;
            EXPECT_EQ(door->ceilingHeight, 56 * U) << c.what << ": stopped where the object still fits";
        } else {
            EXPECT_EQ(dm->direction, -1) << c.what;
            // A lower bound instead of an exact height, because a door that moves in larger steps
            // may come to rest above 56.
            EXPECT_GE(door->ceilingHeight, 56 * U) << c.what;
        }
    }
}

TEST_F(MoversTest, KeyedDoorsAndTheirMessages)
{
    Load(DoorBetweenRooms(26));
    DEH_SetStringReplacement("You need a blue key to open this door", "Blue key, please");
    Line *line = LineInto(2, 26);
    ASSERT_NE(line, nullptr);
    EV_VerticalDoor(line, Player());
    EXPECT_STREQ(players[0].message, "Blue key, please");
    EXPECT_EQ(sectors[2].specialData, nullptr);

    EV_VerticalDoor(line, Spawn(400, 128));
    EXPECT_EQ(sectors[2].specialData, nullptr) << "a monster has no key";

    players[0].cards[CARD_BLUE_SKULL] = 1;
    EV_VerticalDoor(line, Player());
    EXPECT_NE(sectors[2].specialData, nullptr);

    // Remote keyed doors: the message of their own.
    line->special = 134;
    line->tag = 9;
    // Cleared so that the text checked next can come from this call alone. The player holds just
    // the blue skull, so a door that wants a red key refuses.
    players[0].message = nullptr;
    EXPECT_EQ(EV_StartKeyedDoor(line, DOOR_BLAZE_RAISE, Player()), 0);
    EXPECT_STREQ(players[0].message, "You need a red key to activate this object");
    EXPECT_EQ(EV_StartKeyedDoor(line, DOOR_BLAZE_RAISE, Spawn(400, 128)), 0);
}

TEST_F(MoversTest, ManualDoorOnOneSidedLineIsFatal)
{
    Load(DoorBetweenRooms());
    Line ln = TagLine(0);
    ln.special = 1;
    // EXPECT_EXIT runs the call in a child process, so the exit with code 255 does not end the
    // test program. The missing back side of the line is what triggers it.
    EXPECT_EXIT(EV_VerticalDoor(&ln, Player()), testing::ExitedWithCode(255),
                "EV_VerticalDoor: DR special type on 1-sided linedef");
}

// Room 0 at floor 0; the lift (sector 1) east of it at floor 64, tagged 5.
MapLevel LiftBesideRoom()
{
    MapBuilder mb;
    MB_AddRect(mb, Room(), 0, 0, 256, 256);
    // Shares the wall at x = 256 with room 0, which makes the room's floor 0 the low end of the
    // lift; its own floor at 64 is the high end.
    MB_AddRect(mb, Room(64, 192, 5), 256, 0, 384, 256);
    MB_AddThing(mb, 64, 128, 0, 1);
    return LF_BuildLevel(mb);
}

// The ride takes 139 tics: 16 down for 64 units at 4 a tic, 1 to note the arrival, 105 of waiting,
// 16 up and 1 to end.
TEST_F(MoversTest, LiftLowersWaitsAndReturns)
{
    Load(LiftBesideRoom());
    Sector *lift = &sectors[1];
    Line ln = TagLine(5);
    ASSERT_EQ(EV_StartPlatform(&ln, PLAT_DOWN_WAIT_UP_STAY, 0), 1);
    EXPECT_EQ(activePlatCount, 1);
    PlatformMotion *plat = reinterpret_cast<PlatformMotion *>(lift->specialData);
    EXPECT_EQ(plat->low, 0);
    EXPECT_EQ(plat->high, 64 * U);
    EXPECT_EQ(EV_StartPlatform(&ln, PLAT_DOWN_WAIT_UP_STAY, 0), 0) << "the sector is busy";

    for (int t = 1; t <= 16; t++) {
        Tic();
        ASSERT_EQ(lift->floorHeight, (64 - 4 * t) * U) << "tic " << t;
    }
    EXPECT_EQ(plat->status, PLAT_DOWN);
    Tic();   // 17: arrives
    EXPECT_EQ(plat->status, PLAT_WAITING);
    EXPECT_EQ(plat->count, 105);
    for (int t = 18; t <= 121; t++)
        Tic();
    EXPECT_EQ(plat->status, PLAT_WAITING);
    Tic();   // 122
    EXPECT_EQ(plat->status, PLAT_UP);
    EXPECT_EQ(lift->floorHeight, 0);
    for (int t = 123; t <= 138; t++) {
        Tic();
        ASSERT_EQ(lift->floorHeight, 4 * (t - 122) * U) << "tic " << t;
    }
    EXPECT_EQ(activePlatCount, 1);
    Tic();   // 139: back at the top, the lift ends
    EXPECT_EQ(lift->floorHeight, 64 * U);
    EXPECT_EQ(lift->specialData, nullptr);
    EXPECT_EQ(activePlatCount, 0);
}

TEST_F(MoversTest, PerpetualPlatformHaltsAndResumes)
{
    Load(LiftBesideRoom());
    Line ln = TagLine(5);
    ASSERT_EQ(EV_StartPlatform(&ln, PLAT_PERPETUAL, 0), 1);
    PlatformMotion *plat = reinterpret_cast<PlatformMotion *>(sectors[1].specialData);
    EXPECT_EQ(plat->low, 0);
    EXPECT_EQ(plat->high, 64 * U);
    for (int t = 0; t < 5; t++)
        Tic();
    // The test assumes no direction or height: it records what five tics have led to and compares
    // against that later.
    const int32_t status = plat->status;
    const Fixed height = sectors[1].floorHeight;
    EV_HaltPlatforms(&ln);
    EXPECT_EQ(plat->status, PLAT_STOPPED);
    for (int t = 0; t < 5; t++)
        Tic();
    EXPECT_EQ(sectors[1].floorHeight, height);
    // The call that starts platforms also revives halted ones with the same tag. The old record
    // must go on with its former status and its think routine, and the list must not grow.
    EV_StartPlatform(&ln, PLAT_PERPETUAL, 0);
    EXPECT_EQ(plat->status, status);
    EXPECT_EQ(plat->thinker.routine, P_PlatformThink);
    EXPECT_EQ(activePlatCount, 1) << "the busy sector got no second platform";
}

// Room 0 with the player; sector 1 (tag 3) east of it, floor 0, ceiling 128.
MapLevel TaggedRoom()
{
    MapBuilder mb;
    MB_AddRect(mb, Room(), 0, 0, 256, 256);
    MB_AddRect(mb, Room(0, 128, 3), 256, 0, 512, 256);
    MB_AddThing(mb, 64, 128, 0, 1);
    return LF_BuildLevel(mb);
}

TEST_F(MoversTest, CrusherCrushesEveryFourthTic)
{
    Load(TaggedRoom());
    Sector *sec = &sectors[1];
    MapObject *mo = Spawn(384, 128);
    Line ln = TagLine(3);
    ASSERT_EQ(EV_StartCeiling(&ln, CEILING_CRUSH_AND_RAISE), 1);
    CeilingMotion *c = reinterpret_cast<CeilingMotion *>(sec->specialData);
    EXPECT_EQ(activeCeilings[0], c);
    EXPECT_EQ(c->bottomHeight, 8 * U);

    // Down 1 unit a tic until the object no longer fits under 56.
    for (int t = 1; t <= 72; t++)
        Tic();
    // 128 less 72 steps of 1 unit. The object of height 56 just fits here, so it is unhurt and the
    // crusher still has its full speed.
    EXPECT_EQ(sec->ceilingHeight, 56 * U);
    EXPECT_EQ(mo->health, 1000);
    EXPECT_EQ(c->speed, U);

    std::vector<int32_t> hurtAt;
    int32_t health = mo->health;
    for (int t = 0; t < 40; t++) {
        // Read before the tic, because this is the value the movers see while the tic runs.
        const int32_t levelTime = gameFlow.levelTime;
        Tic();
        if (mo->health != health) {
            EXPECT_EQ(health - mo->health, 10);
            hurtAt.push_back(levelTime);
            health = mo->health;
        }
    }
    EXPECT_EQ(c->speed, U / 8) << "a crusher grinds slowly through what it crushes";
    // The first of the 40 tics still moves a full unit, from 56 to 55, and slows the crusher
    // because the object is in the way. The other 39 move an eighth each, which ends at 50.125.
    EXPECT_EQ(sec->ceilingHeight, 55 * U - 39 * (U / 8));
    // Among 40 level times in a row exactly ten are divisible by 4, so there are ten hits and the
    // health ends at 900.
    ASSERT_EQ(hurtAt.size(), 10u);
    for (size_t i = 0; i < hurtAt.size(); i++)
        EXPECT_EQ(hurtAt[i] & 3, 0) << hurtAt[i];

    // Stopped, it stays; resumed, it goes on.
    EXPECT_EQ(EV_StopCrushers(&ln), 1);
    EXPECT_EQ(EV_StopCrushers(&ln), 0);
    const Fixed stoppedAt = sec->ceilingHeight;
    Tic();
    EXPECT_EQ(sec->ceilingHeight, stoppedAt);
    EXPECT_EQ(EV_StartCeiling(&ln, CEILING_CRUSH_AND_RAISE), 0) << "resuming alone starts nothing";
    EXPECT_EQ(c->direction, -1);
    Tic();
    EXPECT_EQ(sec->ceilingHeight, stoppedAt - U / 8);
}

TEST_F(MoversTest, CrusherTurnsAtTheBottom)
{
    Load(TaggedRoom());
    Sector *sec = &sectors[1];
    Line ln = TagLine(3);
    // No object is spawned here, so nothing can slow the crusher. It covers the 120 units from 128
    // to 8 in 60 tics at 2 a tic, turns in tic 61 and takes its first step up, to 10, in tic 62.
    ASSERT_EQ(EV_StartCeiling(&ln, CEILING_FAST_CRUSH_RAISE), 1);
    CeilingMotion *c = reinterpret_cast<CeilingMotion *>(sec->specialData);
    for (int t = 1; t <= 60; t++)
        Tic();
    EXPECT_EQ(sec->ceilingHeight, 8 * U);   // 128 - 2 x 60
    Tic();
    EXPECT_EQ(c->direction, 1);
    EXPECT_EQ(c->speed, 2 * U) << "the fast crusher keeps its speed";
    Tic();
    EXPECT_EQ(sec->ceilingHeight, 10 * U);
}

TEST_F(MoversTest, RaisingFloorMeetsAnObject)
{
    struct Case { const char *what; int32_t type; bool crushes; } cases[] = {
        {"a plain raise stops under the object", FLOOR_RAISE_TO_CEILING, false},
        {"a crushing raise goes on",             FLOOR_RAISE_TO_CRUSH,   true},
    };
    for (auto &c : cases) {
        if (&c != &cases[0]) {
            TearDown();
            SetUp();
        }
        Load(TaggedRoom());
        Sector *sec = &sectors[1];
        MapObject *mo = Spawn(384, 128);
        Line ln = TagLine(3);
        ASSERT_EQ(EV_StartFloor(&ln, c.type), 1) << c.what;
        FloorMotion *fm = reinterpret_cast<FloorMotion *>(sec->specialData);
        // The crushing raise ends 8 units below the ceiling at 128, while the plain one aims at
        // the ceiling itself.
        EXPECT_EQ(fm->destination, c.crushes ? 120 * U : 128 * U) << c.what;
        for (int t = 1; t <= 72; t++)
            Tic();
        EXPECT_EQ(sec->floorHeight, 72 * U) << c.what;
        for (int t = 0; t < 20; t++) {
            Tic();
            if (!c.crushes) {
                ASSERT_EQ(P_MoveSurface(sec, fm->speed, fm->destination, 0, 0, 1), MOVE_BLOCKED) << c.what;
            }
        }
        if (c.crushes) {
            EXPECT_EQ(sec->floorHeight, 92 * U) << c.what;
            // Twenty tics hold five that deal damage, each of them 10.
            EXPECT_EQ(mo->health, 950) << c.what;
        } else {
            EXPECT_EQ(sec->floorHeight, 72 * U) << c.what;
            EXPECT_EQ(mo->health, 1000) << c.what;
            EXPECT_EQ(sec->specialData, &fm->thinker) << c.what;
        }
    }
}

TEST_F(MoversTest, LoweringFloorArrivesAndChangesFlat)
{
    // Sector 1 (tag 3, floor 64) lowers to the room's floor 0 and takes its flat.
    MapBuilder mb;
    MB_AddRect(mb, Room(), 0, 0, 256, 256);
    MapSector high = Room(64, 192, 3);
    high.floor_flat = "FLOOR4";
    // Differs from the special of the room, so the 0 found after the arrival shows that the
    // special changes together with the flat.
    high.special = 9;
    MB_AddRect(mb, high, 256, 0, 512, 256);
    MB_AddThing(mb, 64, 128, 0, 1);
    Load(LF_BuildLevel(mb));
    Sector *sec = &sectors[1];
    const int16_t roomFlat = sectors[0].floorFlat;
    ASSERT_NE(sec->floorFlat, roomFlat);
    Line ln = TagLine(3);
    ASSERT_EQ(EV_StartFloor(&ln, FLOOR_LOWER_AND_CHANGE), 1);
    for (int t = 1; t <= 64; t++)
        Tic();
    EXPECT_EQ(sec->floorHeight, 0);
    EXPECT_NE(sec->specialData, nullptr);
    EXPECT_NE(sec->floorFlat, roomFlat) << "the flat changes on arrival only";
    Tic();
    EXPECT_EQ(sec->specialData, nullptr);
    EXPECT_EQ(sec->floorFlat, roomFlat);
    EXPECT_EQ(sec->special, 0);
}

// A wall flagged two-sided without a back side (a PWAD's, or a savegame's
// flags): the floors that look at both sides of their lines pass it by.
TEST_F(MoversTest, FloorsBesideAWallFlaggedTwoSided)
{
    MapBuilder mb;
    MB_AddRect(mb, Room(), 0, 0, 256, 256);
    MB_AddRect(mb, Room(64, 192, 3), 256, 0, 512, 256);
    MapLineProps flagged;
    // Sets the flag and nothing else: the wall at x = 512 still has no back side.
    flagged.set_flags = MB_ML_TWOSIDED;
    flagged.set_special = false;
    MB_SetLines(mb, {512, 0}, {512, 256}, flagged);
    MB_AddThing(mb, 64, 128, 0, 1);
    const MapLevel level = LF_BuildLevel(mb);
    for (int32_t type : {FLOOR_RAISE_TO_TEXTURE, FLOOR_LOWER_AND_CHANGE}) {
        Load(level);
        Sector *sec = &sectors[1];
        // Confirms that the loaded level really holds such a wall. If the flag got lost while
        // building, the rest would pass without testing anything.
        bool flaggedWall = false;
        for (int32_t i = 0; i < sec->lineCount; i++)
            flaggedWall |= (sec->lines[i]->flags & ML_TWOSIDED) && sec->lines[i]->sideNum[1] == -1;
        ASSERT_TRUE(flaggedWall);
        Line ln = TagLine(3);
        ASSERT_EQ(EV_StartFloor(&ln, type), 1) << type;
        const FloorMotion *floor = reinterpret_cast<const FloorMotion *>(sec->specialData);
        // up by the shared wall's lower texture, or down to the room's floor
        const Fixed want = type == FLOOR_RAISE_TO_TEXTURE
                               ? sec->floorHeight + textureHeight[R_TextureNumForName("WALL1")]
                               : 0;
        // want was worked out before the first tic, while the floor was still at its starting
        // height of 64.
        EXPECT_EQ(floor->destination, want) << type;
        for (int t = 0; t < 200 && sec->specialData; t++)
            Tic();
        EXPECT_EQ(sec->floorHeight, want) << type;
    }
}

TEST_F(MoversTest, StairsBuildStepHeights)
{
    MapBuilder mb;
    MapSector room = Room();
    // The staircase spreads through neighbours with the same flat. A different flat here keeps it
    // from running back into the room.
    room.floor_flat = "FLOOR2";
    MB_AddRect(mb, room, 0, 0, 256, 256);
    MapStairs stairs = MB_Stairs(mb, 256, 0, 512, 256, 1, 0, 4, 8, Room(0, 256), true);
    MB_AddThing(mb, 64, 128, 0, 1);
    Load(LF_BuildLevel(mb));

    // Step i ends at (i + 1) times the step height: 8, 16, 24, 32 for type 0 and 16, 32, 48, 64
    // for type 1. No tic runs in this test, so the second type starts from floor 0 as well.
    struct Case { int32_t type; Fixed speed, step; } cases[] = {
        {0, U / 4, 8 * U},
        {1, 4 * U, 16 * U},
    };
    for (auto &c : cases) {
        // Marking the thinkers as removed further down does not clear the pointers in the sectors.
        // Without this loop the second type would find the steps busy.
        for (int i = 0; i < 4; i++)
            sectors[stairs.first_sector + i].specialData = nullptr;
        Line ln = TagLine(stairs.tag);
        ASSERT_EQ(EV_RaiseStairs(&ln, c.type), 1) << c.type;
        for (int i = 0; i < 4; i++) {
            Sector *s = &sectors[stairs.first_sector + i];
            ASSERT_NE(s->specialData, nullptr) << c.type << " step " << i;
            FloorMotion *fm = reinterpret_cast<FloorMotion *>(s->specialData);
            EXPECT_EQ(fm->destination, (i + 1) * c.step) << c.type << " step " << i;
            EXPECT_EQ(fm->speed, c.speed);
            EXPECT_EQ(fm->crush, 1);
            P_MarkThinkerRemoved(&fm->thinker);
        }
        EXPECT_EQ(sectors[0].specialData, nullptr) << "another flat ends the staircase";
    }
}

TEST_F(MoversTest, BusyStepStillCountsItsHeight)
{
    // Step sector 1 (tag 4) with two neighbours of its flat: 2 east, 3 north.
    MapBuilder mb;
    MapSector room = Room();
    room.floor_flat = "FLOOR2";
    MB_AddRect(mb, room, -256, 0, 0, 256);
    MB_AddRect(mb, Room(0, 256, 4), 0, 0, 64, 64);
    MB_AddRect(mb, Room(0, 256), 64, 0, 128, 64);
    MB_AddRect(mb, Room(0, 256), 0, 64, 64, 128);
    // Makes sector 1 the front of both shared walls, since the staircase follows a line from its
    // front sector to its back.
    MapLineProps front;
    front.front_sector = 1;
    front.set_special = false;
    MB_SetLines(mb, {64, 0}, {64, 64}, front);
    MB_SetLines(mb, {0, 64}, {64, 64}, front);
    MB_AddThing(mb, -64, 128, 0, 1);
    Load(LF_BuildLevel(mb));

    // The neighbour the scan meets first is busy; the other rises three steps.
    Sector *first = nullptr;
    // Walks the lines in the order the stair scan does, so the test need not know which neighbour
    // comes first. Sector 0 is left out because its flat ends the staircase.
    for (int32_t i = 0; i < sectors[1].lineCount && !first; i++) {
        Line *l = sectors[1].lines[i];
        if ((l->flags & ML_TWOSIDED) && l->frontSector == &sectors[1] && l->backSector != &sectors[0])
            first = l->backSector;
    }
    ASSERT_NE(first, nullptr);
    Sector *other = first == &sectors[2] ? &sectors[3] : &sectors[2];
    // A sector counts as busy once specialData is not null, so a bare thinker will do. It is a
    // local that is never linked into the thinker list, and the pointer to it is cleared before
    // the test returns.
    Thinker busy{};
    first->specialData = &busy;
    Line ln = TagLine(4);
    ASSERT_EQ(EV_RaiseStairs(&ln, 0), 1);
    ASSERT_NE(other->specialData, nullptr);
    // Sector 1 rises to 8, the busy neighbour stays put but uses up 16, and so the other one gets
    // 24.
    EXPECT_EQ(reinterpret_cast<FloorMotion *>(other->specialData)->destination, 24 * U);
    EXPECT_EQ(first->specialData, &busy);
    first->specialData = nullptr;
}

// The next n draws of the play stream, leaving it where it was.
std::vector<int32_t> NextDraws(int n)
{
    // A draw depends on the index alone, so putting the index back lets the code under test draw
    // the very values returned here.
    const int32_t saved = rng_play_index;
    std::vector<int32_t> draws;
    for (int i = 0; i < n; i++)
        draws.push_back(RNG_PlayRandom());
    rng_play_index = saved;
    return draws;
}

// Room 0 (light 100) around the player; sector 1 east of it at light 160.
MapLevel LitRoom(int roomLight = 100)
{
    MapBuilder mb;
    MB_AddRect(mb, Room(0, 128, 0, roomLight), 0, 0, 256, 256);
    MB_AddRect(mb, Room(0, 128, 3, 160), 256, 0, 512, 256);
    MB_AddThing(mb, 64, 128, 0, 1);
    return LF_BuildLevel(mb);
}

// Calls the routine until the light changes n times; the call numbers of the changes.
std::vector<int> ChangeCalls(Thinker *th, Sector *sec, int n, std::vector<int16_t> *levels)
{
    std::vector<int> calls;
    int16_t light = sec->lightLevel;
    // Calling the routine directly keeps other thinkers from running or drawing in between. The
    // limit of 2000 calls ends the loop for a light that no longer changes; the result then holds
    // fewer than n entries.
    for (int call = 1; call <= 2000 && static_cast<int>(calls.size()) < n; call++) {
        th->routine(th);
        if (sec->lightLevel != light) {
            calls.push_back(call);
            light = sec->lightLevel;
            if (levels)
                levels->push_back(light);
        }
    }
    return calls;
}

// The list is a ring in which a new thinker goes just before the sentinel, so call this right
// after a spawn, before anything else is added.
Thinker *Newest() { return thinkerList.sentinel.prev; }

TEST_F(MoversTest, StrobeTimings)
{
    // low is the light of the room where that is dimmer than 160, and 0 where no neighbour is
    // dimmer, as with 200.
    struct Case { const char *what; int roomLight; int32_t dark; int32_t inSync; int16_t low; } cases[] = {
        {"slow strobe, random start", 100, 35, 0, 100},
        {"fast strobe in sync",       100, 15, 1, 100},
        {"brighter neighbours",       200, 15, 1, 0},
    };
    for (auto &c : cases) {
        if (&c != &cases[0]) {
            TearDown();
            SetUp();
        }
        Load(LitRoom(c.roomLight));
        Sector *sec = &sectors[1];
        sec->special = 2;
        // Looked up before the spawn, which uses this draw for a random start: (draw & 7) + 1
        // gives 1 to 8.
        const int32_t draw = NextDraws(1)[0];
        const int32_t before = rng_play_index;
        P_SpawnStrobingLight(sec, c.dark, c.inSync);
        EXPECT_EQ(sec->special, 0) << c.what;
        EXPECT_EQ(rng_play_index != before, !c.inSync) << c.what << ": one draw unless in sync";
        StrobingLight *s = reinterpret_cast<StrobingLight *>(Newest());
        const int first = c.inSync ? 1 : (draw & 7) + 1;
        EXPECT_EQ(s->count, first) << c.what;
        std::vector<int16_t> levels;
        std::vector<int> calls = ChangeCalls(&s->thinker, sec, 4, &levels);
        // The light goes dark at the first change, stays dark for c.dark calls and bright for 5.
        // In sync with 15 the changes fall on calls 1, 16, 21 and 36.
        std::vector<int> want = {first, first + c.dark, first + c.dark + 5, first + 2 * c.dark + 5};
        EXPECT_EQ(calls, want) << c.what;
        std::vector<int16_t> wantLevels = {c.low, 160, c.low, 160};
        EXPECT_EQ(levels, wantLevels) << c.what;
    }
}

TEST_F(MoversTest, FlickerAndFlashFollowTheDraws)
{
    Load(LitRoom());
    Sector *sec = &sectors[1];

    // Flicker: every 4th tic, the maximum less 0-3 x 16, never under min + 16.
    RNG_ClearRandom();
    P_SpawnFlickeringLight(sec);
    Thinker *flicker = Newest();
    // Spawning a flicker draws nothing, so these eight values belong to the eight changes and the
    // index ends at 8.
    std::vector<int32_t> draws = NextDraws(8);
    for (int i = 0; i < 8; i++) {
        for (int t = 0; t < 3; t++) {
            flicker->routine(flicker);
        }
        const int16_t before = sec->lightLevel;
        flicker->routine(flicker);
        const int32_t amount = (draws[i] & 3) * 16;
        // The floor of 116 is the dimmest neighbour, 100, plus 16. The comparison starts from the
        // present light but the result from the maximum: at 144 an amount of 32 gives 112, which
        // is under 116, so the light becomes 116 and not 128.
        const int16_t want = before - amount < 116 ? 116 : static_cast<int16_t>(160 - amount);
        EXPECT_EQ(sec->lightLevel, want) << "flicker " << i;
    }
    EXPECT_EQ(rng_play_index, 8);
    P_MarkThinkerRemoved(flicker);

    // Flash: bright for (draw & 64) + 1 tics, dark for (draw & 7) + 1.
    sec->lightLevel = 160;
    RNG_ClearRandom();
    // Taken before the spawn this time, because the flash uses the first draw for its starting
    // count. The four changes use one draw each.
    draws = NextDraws(5);
    P_SpawnFlashingLight(sec);
    Thinker *flash = Newest();
    int expectAt = (draws[0] & 64) + 1;
    std::vector<int> want;
    for (int i = 1; i <= 4; i++) {
        want.push_back(expectAt);
        // Change i goes dark on odd i (light was at the maximum), bright on even.
        expectAt += (i % 2 ? (draws[i] & 7) : (draws[i] & 64)) + 1;
    }
    std::vector<int16_t> levels;
    EXPECT_EQ(ChangeCalls(flash, sec, 4, &levels), want);
    EXPECT_EQ(levels, (std::vector<int16_t>{100, 160, 100, 160}));
}

TEST_F(MoversTest, GlowSwingsBetweenLights)
{
    Load(LitRoom());
    Sector *sec = &sectors[1];
    P_StartGlowLight(sec);
    Thinker *glow = Newest();
    int16_t lowest = 255, highest = 0;
    // The light moves by 8 a call. The first way down takes 8 calls and the way up 7, each
    // counting the step taken back, so 40 calls pass both turning points.
    for (int t = 0; t < 40; t++) {
        glow->routine(glow);
        lowest = std::min(lowest, sec->lightLevel);
        highest = std::max(highest, sec->lightLevel);
    }
    // Each step that reaches a bound is taken back: 96 and 160 are never shown.
    EXPECT_EQ(lowest, 104);
    EXPECT_EQ(highest, 152);
}

TEST_F(MoversTest, LineLightChanges)
{
    // Sectors 1 and 2 tagged 3, both beside room 0 (light 100); sector 2 also
    // beside sector 3 (light 220).
    MapBuilder mb;
    MB_AddRect(mb, Room(0, 128, 0, 100), 0, 0, 256, 256);
    MB_AddRect(mb, Room(0, 128, 3, 160), 256, 0, 512, 128);
    MB_AddRect(mb, Room(0, 128, 3, 180), 256, 128, 512, 256);
    MB_AddRect(mb, Room(0, 128, 0, 220), 512, 128, 768, 256);
    MB_AddThing(mb, 64, 64, 0, 1);
    Load(LF_BuildLevel(mb));
    Line ln = TagLine(3);

    // Level 0 asks for a search. Once the first sector has yielded 180 the level is no longer 0,
    // so sector 2 is not searched and does not take the 220 of sector 3.
    EV_LightsToLevel(&ln, 0);
    // The first sector's brightest neighbour (sector 2 at 180) holds for both.
    EXPECT_EQ(sectors[1].lightLevel, 180);
    EXPECT_EQ(sectors[2].lightLevel, 180);

    EV_LightsToDimmestNeighbour(&ln);
    EXPECT_EQ(sectors[1].lightLevel, 100);
    EXPECT_EQ(sectors[2].lightLevel, 100);

    EV_LightsToLevel(&ln, 255);
    EXPECT_EQ(sectors[1].lightLevel, 255);
    EXPECT_EQ(sectors[2].lightLevel, 255);
}

TEST_F(MoversTest, PlatLimitMessageInBothLimitSets)
{
    struct Case { int vanilla; int32_t limit; } cases[] = {{1, 30}, {0, 7680}};
    static PlatformMotion plats[MAXPLATS];
    for (auto &c : cases) {
        memset(activePlats, 0, sizeof(activePlats));
        activePlatCount = 0;
        qel_vanilla_limits = c.vanilla;
        QEL_SetEngineLimits(nullptr);
        PlayerRecord &console = players[gameFlow.consolePlayer];
        console.criticalTics = 0;
        console.criticalText = nullptr;
        for (int32_t i = 0; i < c.limit; i++)
            P_AddActivePlat(&plats[i]);
        EXPECT_EQ(console.criticalTics, 0) << c.limit << " platforms are within the limit";
        // One more than the limit: with a limit of 30 this is the 31st platform, which raises the
        // message and still goes into slot 30.
        P_AddActivePlat(&plats[c.limit]);
        EXPECT_EQ(activePlatCount, c.limit + 1);
        EXPECT_EQ(activePlats[c.limit], &plats[c.limit]) << "listed all the same";
        EXPECT_STREQ(console.criticalPrefix, "P_AddActivePlat:");
        EXPECT_STREQ(console.criticalText, "no more plats!");
        EXPECT_EQ(console.criticalTics, 140);
    }
    // The raised set has filled every slot now.
    EXPECT_EXIT(P_AddActivePlat(&plats[0]), testing::ExitedWithCode(255), "P_AddActivePlat: no more plats!");
    // Never added to the list, so the search for it ends in the fatal exit, again in a child
    // process.
    PlatformMotion stranger{};
    EXPECT_EXIT(P_RemoveActivePlat(&stranger), testing::ExitedWithCode(255),
                "P_RemoveActivePlat: can't find plat!");
    qel_vanilla_limits = 1;
    QEL_SetEngineLimits(nullptr);
}

}  // namespace
