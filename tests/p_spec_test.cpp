// Line and sector specials on small levels drawn with the map builder and
// loaded through the level set-up: walk-over, use and shoot activation, the
// sectors under the player, the level timer, the donut and the neighbour
// searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "level_fixture.h"
#include "map_builder.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "d_main.h"
#include "d_player.h"
#include "g_game.h"
#include "info.h"
#include "m_argv.h"
#include "m_random.h"
#include "p_floor.h"
#include "p_globals.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_spec.h"
#include "p_switch.h"
#include "p_tick.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_main.h"
#include "w_wad.h"

namespace {

// Builds a tiny level in memory, writes it to a WAD in a temporary directory, loads it and calls
// the special handlers directly, so that a test picks the tic, the tag and the actor itself. The
// level tests share one order: Load first, because it fills the global lines, sectors and players,
// then a map point is turned into a line or sector whose special and tag are overwritten by hand.
// A sector's specialData is the main signal: null means free, anything else means that a mover
// holds it. The donut tests add captured stderr to this, while the neighbour searches need no
// level and run on records linked by pointers.
constexpr Fixed U = FX_UNIT;

// Heights are whole map units here, not fixed-point values; the expectations multiply by U where
// they compare with loaded sectors.
MapSector Room(int floor = 0, int ceiling = 128, int special = 0)
{
    MapSector s;
    s.floor = floor;
    s.ceiling = ceiling;
    s.special = special;
    return s;
}

// Three rooms in a row: 0 (0..256, the player's), 1 (256..512), 2 (512..768,
// floor -64).
MapLevel ThreeRooms(int special0 = 0)
{
    // The shared edges at x = 256 and x = 512 are where neighbouring rooms meet; the walk-over
    // test looks up the first of them as its trigger line. Player start 1 stands at (64, 128),
    // well inside room 0, so special0 is the special under the player's feet.
    MapBuilder mb;
    MB_AddRect(mb, Room(0, 128, special0), 0, 0, 256, 256);
    MB_AddRect(mb, Room(), 256, 0, 512, 256);
    MB_AddRect(mb, Room(-64, 128), 512, 0, 768, 256);
    MB_AddThing(mb, 64, 128, 0, 1);
    return LF_BuildLevel(mb);
}

// A pillar (sector 2, floor 64) inside a ring (1, floor 0) inside an outer
// room (0, floor -32, flat FLOOR2).
MapLevel Donut()
{
    // The rectangles are added from the outside in, each lying wholly within the one before. The
    // three floors differ (-32, 0 and 64), so a destination height tells which sector it was taken
    // from.
    MapBuilder mb;
    MapSector outer = Room(-32, 128);
    outer.floor_flat = "FLOOR2";
    MB_AddRect(mb, outer, 0, 0, 512, 512);
    MB_AddRect(mb, Room(0, 128), 128, 128, 384, 384);
    MB_AddRect(mb, Room(64, 128), 192, 192, 320, 320);
    MB_AddThing(mb, 64, 64, 0, 1);
    return LF_BuildLevel(mb);
}

// Gives each test a freshly reset single-player game and a directory of its own. The static
// helpers find lines and sectors by position, so the tests do not depend on the numbering the map
// builder produces.
class SpecTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        LF_ResetGame(16 << 20);
        LF_StartSinglePlayer();
        dir = TMP_MakeDir("qel-pspec");
        levelTimeLimit = 0;
        // With the read flag at 0 the next donut overrun takes its values from the command line
        // again; 0 and 22 are the height and flat used when no switch is given.
        donutOverrunValuesRead = 0;
        donutOverrunFloorHeight = 0;
        donutOverrunFloorFlat = 22;
    }
    void TearDown() override
    {
        levelTimeLimit = 0;
        // The level WAD lies inside dir, so the WAD state is dropped before the directory is
        // deleted.
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }

    // Returns void because the ASSERT macros leave the function they stand in with a plain return.
    // It must run before any helper that reads lines, sectors or players[0].
    void Load(const MapLevel &level)
    {
        ASSERT_TRUE(LF_AddArtLevelWad(level, dir + "/levels.wad"));
        // The switch list holds texture numbers looked up by name, so it can be built only after
        // the art has been added, and it has to exist before a test expects a switch to flip.
        P_BuildSwitchList();
        LF_SetupLevelQuietly(1, 1);
        ASSERT_NE(players[0].mapObject, nullptr);
    }

    // Returns the lowest-numbered line that has both ends on x and spans y, ends included, or -1
    // if there is none. For (256, 128) a line from (256, 0) to (256, 256) matches, since 0 <= 128
    // <= 256.
    static int32_t VerticalLineAt(int x, int y)
    {
        for (int32_t i = 0; i < numLines; i++) {
            const Line &l = lines[i];
            if (l.v1->x == x * U && l.v2->x == x * U &&
                std::min(l.v1->y, l.v2->y) <= y * U && std::max(l.v1->y, l.v2->y) >= y * U)
                return i;
        }
        return -1;
    }

    static int32_t SectorAt(int x, int y)
    {
        // Subtracting the start of the array turns the sector pointer into its index, which
        // callers use on sectors again.
        return static_cast<int32_t>(R_LocateSubsector(x * U, y * U)->sector - sectors);
    }

    static MapObject *Monster(int x, int y, int32_t type = MT_ZOMBIEMAN)
    {
        // ONFLOORZ asks for a spawn height on the floor at that point, so callers give only x and
        // y.
        return P_SpawnMapObject(x * U, y * U, ONFLOORZ, type);
    }
};

TEST_F(SpecTest, WalkOverLinesFireOnceOrRepeatedlyAndMonstersOnlySome)
{
    struct Case {
        int16_t special;
        int32_t who;          // 0 player, else a thing type
        bool    busy;         // the tagged sector already has a mover
        bool    starts;       // a new mover drives the tagged sector
        int16_t afterwards;   // the line's special after the crossing
    } cases[] = {
        {38,  0,              false, true,  0},    // once
        {82,  0,              false, true,  82},   // repeat
        {38,  0,              true,  false, 0},    // once, consumed although nothing could start
        {2,   MT_ZOMBIEMAN,   false, false, 2},    // a door monsters may not open
        {88,  MT_ZOMBIEMAN,   false, true,  88},   // the lift monsters may use
        {88,  MT_BARON_SHOT,  false, false, 88},   // missiles trigger nothing
        {88,  MT_IMP_SHOT,    false, false, 88},
        {141, 0,              false, true,  0},
        {142, 0,              false, false, 142},  // beyond the table
    };
    Load(ThreeRooms());
    const int32_t line = VerticalLineAt(256, 128);
    ASSERT_GE(line, 0);
    Sector *target = &sectors[SectorAt(384, 128)];
    // Line and target share tag 5; this match is what leads from the crossed line to room 1.
    target->tag = 5;
    lines[line].tag = 5;
    // Stands for a running mover. It is a local object and never joins the thinker list, so it
    // must be detached from the sector before the test returns.
    Thinker dummy{};
    for (const Case &c : cases) {
        target->specialData = c.busy ? &dummy : nullptr;
        // Taken after the busy marker is set, so "starts" means a change from either null or the
        // dummy. In the busy row the pointer stays at &dummy and the comparison yields false.
        Thinker *before = target->specialData;
        lines[line].special = c.special;
        // A thing is spawned anew for each non-player row, in room 0 on the near side of the line;
        // the call passes the crossing directly, so nothing has to move.
        MapObject *mo = c.who == 0 ? players[0].mapObject : Monster(128, 128, c.who);
        P_WalkOverSpecialLine(line, 0, mo);
        EXPECT_EQ(target->specialData != before, c.starts) << c.special << " by " << c.who;
        EXPECT_EQ(lines[line].special, c.afterwards) << c.special << " by " << c.who;
        // A real mover is marked for removal and detached, which leaves the sector free for the
        // next row. The dummy is left out because it was never an allocated thinker.
        if (target->specialData && target->specialData != &dummy)
            P_MarkThinkerRemoved(target->specialData);
        target->specialData = nullptr;
    }

    // The exits keep their special (the secret exit's flag depends on the IWAD).
    for (int16_t exit : {52, 124}) {
        // Cleared for each exit, otherwise the second one would pass on the GA_COMPLETED left by
        // the first.
        gameFlow.gameAction = GA_NONE;
        lines[line].special = exit;
        P_WalkOverSpecialLine(line, 0, players[0].mapObject);
        EXPECT_EQ(gameFlow.gameAction, GA_COMPLETED);
        EXPECT_EQ(lines[line].special, exit);
    }
}

TEST_F(SpecTest, UsedLinesWorkFromTheFrontAndFlipOnlyWhenSomethingStarted)
{
    Load(ThreeRooms());
    const int32_t wall = VerticalLineAt(0, 128);   // one-sided west wall of room 0
    ASSERT_GE(wall, 0);
    Line *line = &lines[wall];
    Side *front = &sides[line->sideNum[0]];
    // The off and on pictures of one switch pair; comparing midTexture with them shows whether a
    // flip took place.
    const int32_t off = R_TextureNumForName("SW1BRCOM"), on = R_TextureNumForName("SW2BRCOM");
    Sector *target = &sectors[SectorAt(384, 128)];
    target->tag = 7;
    line->tag = 7;
    MapObject *player = players[0].mapObject;

    // From the back nothing happens; only the player's exit line 124 reports success.
    line->special = 23;
    front->midTexture = static_cast<int16_t>(off);
    EXPECT_EQ(P_ActivateUsedLine(player, line, 1), 0);
    EXPECT_EQ(target->specialData, nullptr);
    line->special = 124;
    EXPECT_EQ(P_ActivateUsedLine(player, line, 1), 1);
    EXPECT_EQ(P_ActivateUsedLine(Monster(128, 128), line, 1), 0);
    EXPECT_EQ(gameFlow.gameAction, GA_NONE);

    // Busy sector: the switch neither flips nor is consumed.
    Thinker dummy{};
    target->specialData = &dummy;
    line->special = 23;
    // The result is 1 even though the busy sector blocks the floor, so a caller cannot read
    // success from it. The texture and the special are what tell the two outcomes apart.
    EXPECT_EQ(P_ActivateUsedLine(player, line, 0), 1);
    EXPECT_EQ(front->midTexture, off);
    EXPECT_EQ(line->special, 23);

    // Free: the floor starts, the switch flips and the once-only line is spent.
    target->specialData = nullptr;
    EXPECT_EQ(P_ActivateUsedLine(player, line, 0), 1);
    EXPECT_NE(target->specialData, nullptr);
    EXPECT_EQ(front->midTexture, on);
    EXPECT_EQ(line->special, 0);

    // The exit switch flips and exits whatever.
    front->midTexture = static_cast<int16_t>(off);
    // The special has to be set again because the once-only floor line above reset it to 0.
    line->special = 11;
    EXPECT_EQ(P_ActivateUsedLine(player, line, 0), 1);
    EXPECT_EQ(front->midTexture, on);
    EXPECT_EQ(gameFlow.gameAction, GA_COMPLETED);

    // Monsters: secret lines never, manual doors yes, anything else no.
    MapObject *monster = Monster(128, 128);
    line->special = 1;
    // The secret flag is tested with special 1. It is cleared again before special 23, so that the
    // second refusal comes from the special and not from the flag.
    line->flags |= ML_SECRET;
    EXPECT_EQ(P_ActivateUsedLine(monster, line, 0), 0);
    line->flags &= ~ML_SECRET;
    line->special = 23;
    EXPECT_EQ(P_ActivateUsedLine(monster, line, 0), 0);
    // A player's unknown special is handled (nothing to do).
    line->special = 200;
    EXPECT_EQ(P_ActivateUsedLine(player, line, 0), 1);
}

TEST_F(SpecTest, ShotLinesStartTheirMoverAndFlipWhatever)
{
    Load(ThreeRooms());
    Line *line = &lines[VerticalLineAt(0, 128)];
    Side *front = &sides[line->sideNum[0]];
    const int32_t off = R_TextureNumForName("SW1BRCOM"), on = R_TextureNumForName("SW2BRCOM");
    Sector *target = &sectors[SectorAt(384, 128)];
    target->tag = 3;
    line->tag = 3;

    front->midTexture = static_cast<int16_t>(off);
    line->special = 24;
    // Both the texture and the sector are checked after the monster's shot, since a refused shot
    // must leave no trace at all.
    P_HitSpecialLine(Monster(128, 128), line);   // monsters only open the door 46
    EXPECT_EQ(front->midTexture, off);
    EXPECT_EQ(target->specialData, nullptr);
    Thinker dummy{};
    // The same busy set-up as for used lines, with the opposite outcome: the shot line flips its
    // switch and loses its special although no floor could start.
    target->specialData = &dummy;
    P_HitSpecialLine(players[0].mapObject, line);
    EXPECT_EQ(front->midTexture, on);
    EXPECT_EQ(line->special, 0);
    // The dummy is detached so that the door below finds a free sector and the non-null check can
    // only be met by a new mover.
    target->specialData = nullptr;

    front->midTexture = static_cast<int16_t>(off);
    line->special = 46;
    P_HitSpecialLine(Monster(128, 128), line);
    EXPECT_NE(target->specialData, nullptr);
    EXPECT_EQ(front->midTexture, on);
    // Special 46 is repeatable and survives the shot, whereas 24 was reset to 0.
    EXPECT_EQ(line->special, 46);
}

TEST_F(SpecTest, DamagingFloorsHurtEvery32TicsUnlessSuitedOrFrozen)
{
    // The 64 tics hold two damaging ones, 0 and 32, so hurt is twice a single hit: 20 means 10 per
    // hit for special 5, 10 means 5 for special 7, and 40 means 20 for specials 16 and 11.
    struct Case {
        int16_t special;
        bool    suit, freeze;
        int     hurt;   // health lost over tics 0..63
    } cases[] = {
        {5,  false, false, 20},
        {5,  true,  false, 0},
        {5,  false, true,  0},
        {7,  false, false, 10},
        {16, false, false, 40},
        {4,  false, true,  0},
        {11, false, true,  40},   // the exit floor ignores freeze mode
    };
    Load(ThreeRooms());
    PlayerRecord *p = &players[0];
    Sector *floor = p->mapObject->subsector->sector;
    for (const Case &c : cases) {
        floor->special = c.special;
        p->powers[PW_IRONFEET] = c.suit ? 1000 : 0;
        // Health is kept both in the player record and in the map object, and both are refilled so
        // that each row starts in step. The largest loss, 40, leaves 60, so no row gets near death
        // or the exit floor's threshold.
        p->mapObject->health = p->health = 100;
        gameFlow.freeze = c.freeze;
        int lost = 0;
        for (int32_t tic = 0; tic < 64; tic++) {
            // The level clock is set by hand, as no ticker runs here; the handler takes the damage
            // moment from it.
            gameFlow.levelTime = tic;
            const int32_t before = p->mapObject->health;
            P_PlayerInSpecialSector(p);
            // Health may change only when the low five bits of the tic are zero, that is at 0 and
            // 32. This catches damage at a wrong moment that the total alone could hide.
            EXPECT_TRUE(before == p->mapObject->health || (tic & 31) == 0) << c.special << " tic " << tic;
            lost += before - p->mapObject->health;
        }
        gameFlow.freeze = 0;
        EXPECT_EQ(lost, c.hurt) << c.special << (c.suit ? " suit" : "") << (c.freeze ? " freeze" : "");
    }
}

TEST_F(SpecTest, SuitedPlayerDrawsARandomNumberEveryTicOnTheWorstFloors)
{
    Load(ThreeRooms(16));
    PlayerRecord *p = &players[0];
    // Not counted down here, because the test calls only the sector handler; the suit therefore
    // lasts through the whole loop.
    p->powers[PW_IRONFEET] = 1000;
    const int32_t start = rng_play_index;
    // Tics 1 to 10 contain no multiple of 32, so no damage falls into the loop and the index moves
    // by the suit's own draw, one per tic. Demo playback depends on such draws keeping their
    // number and order.
    for (int32_t tic = 1; tic <= 10; tic++) {
        gameFlow.levelTime = tic;
        P_PlayerInSpecialSector(p);
    }
    // The index wraps at 256, and the mask makes the difference wrap with it: from 250 to 4 is
    // -246, and -246 & 0xff is 10.
    EXPECT_EQ((rng_play_index - start) & 0xff, 10);
    // Off the floor (in the air) nothing at all happens.
    p->mapObject->z += 8 * U;
    P_PlayerInSpecialSector(p);
    EXPECT_EQ((rng_play_index - start) & 0xff, 10);
}

TEST_F(SpecTest, ExitFloorTakesGodModeAndEndsTheLevelWhenNearlyDead)
{
    Load(ThreeRooms(11));
    PlayerRecord *p = &players[0];
    p->cheats = CF_GODMODE;
    p->health = p->mapObject->health = 100;
    // Tic 1 is no damaging tic, so losing god mode and leaving the level are seen apart from any
    // damage.
    gameFlow.levelTime = 1;
    P_PlayerInSpecialSector(p);
    EXPECT_EQ(p->cheats & CF_GODMODE, 0);
    EXPECT_EQ(gameFlow.gameAction, GA_NONE);
    // Only the player record is lowered; the map object still has 100. The exit that follows
    // therefore depends on the record's health.
    p->health = 10;
    P_PlayerInSpecialSector(p);
    EXPECT_EQ(gameFlow.gameAction, GA_COMPLETED);
}

TEST_F(SpecTest, SecretsAreCountedAtStartAndFoundOnce)
{
    Load(ThreeRooms(9));
    // The count is made while the level is set up, so the special has to be in the map before
    // Load; writing 9 into the sector later does not test it.
    EXPECT_EQ(totalSecrets, 1);
    PlayerRecord *p = &players[0];
    P_PlayerInSpecialSector(p);
    EXPECT_EQ(p->secretCount, 1);
    // Clearing the special is what makes a secret count once: the next call finds an ordinary
    // floor.
    EXPECT_EQ(sectors[SectorAt(64, 128)].special, 0);

    // With revealed secrets the find is announced.
    sectors[SectorAt(64, 128)].special = 9;
    qel_revealed_secrets = 1;
    P_PlayerInSpecialSector(p);
    // Switched off straight after the call, before an ASSERT can leave the test with the global
    // still set.
    qel_revealed_secrets = 0;
    EXPECT_EQ(p->secretCount, 2);
    ASSERT_NE(p->message, nullptr);
    EXPECT_STREQ(p->message, "A SECRET IS REVEALED!");
}

TEST_F(SpecTest, UnknownSectorSpecialPostsTheCriticalMessage)
{
    Load(ThreeRooms());
    PlayerRecord *p = &players[0];
    // One number lies between the known specials and one beyond them; both must reach the same
    // message path, with the number written into the text.
    for (int16_t special : {6, 20}) {
        p->mapObject->subsector->sector->special = special;
        P_PlayerInSpecialSector(p);
        ASSERT_NE(p->criticalText, nullptr);
        EXPECT_STREQ(p->criticalPrefix, "P_PlayerInSpecialSector:");
        EXPECT_EQ(std::string(p->criticalText),
                  "unknown special " + std::to_string(special) + " (vanilla crashes here)");
        // The message is short-lived, 2 tics, unlike the 140 tics used for the button and scroller
        // warnings.
        EXPECT_EQ(p->criticalTics, 2);
    }
}

TEST_F(SpecTest, LevelTimerEndsADeathmatchLevel)
{
    Load(ThreeRooms());
    for (int32_t deathmatch : {0, 1}) {
        // The limit is in minutes: 1 * 60 seconds * 35 tics gives 2100 tics. Limit and deathmatch
        // flag are set before P_SpawnSpecials, which starts the countdown for each row.
        levelTimeLimit = 1;
        gameFlow.deathmatch = deathmatch;
        gameFlow.gameAction = GA_NONE;
        P_SpawnSpecials();
        // Runs 2099 tics, one short of the limit, so the single call after the check is the 2100th
        // and must be the one that ends the level. Without deathmatch the same number of calls
        // changes nothing.
        for (int32_t tic = 1; tic < 2100; tic++)
            P_AdvanceSpecials();
        EXPECT_EQ(gameFlow.gameAction, GA_NONE);
        P_AdvanceSpecials();
        EXPECT_EQ(gameFlow.gameAction, deathmatch ? GA_COMPLETED : GA_NONE) << deathmatch;
        gameFlow.deathmatch = 0;
    }
}

// The donut cases share the level; each returns what the two floors were given.
struct DonutResult {
    int32_t result;
    // Null when the sector has no mover. The pointers refer to live movers and are not owned by
    // the result.
    FloorMotion *ring, *pillar;
    std::string err;
};

// Keeps pointers to the three sectors and runs the donut from a line that is not part of the
// level. The sector pointers are null until LoadDonut has run.
class DonutTest : public SpecTest {
protected:
    Sector *outer = nullptr, *ring = nullptr, *pillar = nullptr;
    // A free-standing line: only its tag is filled in, which is enough to lead EV_DoDonut to the
    // pillar.
    Line trigger{};

    void LoadDonut()
    {
        Load(Donut());
        // Each sample point lies in just one of the three areas: 32 is outside the ring's edge at
        // 128, 160 is between 128 and the pillar's edge at 192, and 256 is the centre.
        outer = &sectors[SectorAt(32, 32)];
        ring = &sectors[SectorAt(160, 160)];
        pillar = &sectors[SectorAt(256, 256)];
        pillar->tag = 9;
        trigger.tag = 9;
    }

    DonutResult Run()
    {
        testing::internal::CaptureStderr();
        DonutResult r;
        r.result = EV_DoDonut(&trigger);
        r.err = testing::internal::GetCapturedStderr();
        // specialData is a Thinker pointer, so the cast relies on the thinker being at the start
        // of FloorMotion and on the sector holding a floor mover. Both hold here, as EV_DoDonut is
        // what fills these sectors.
        r.ring = reinterpret_cast<FloorMotion *>(ring->specialData);
        r.pillar = reinterpret_cast<FloorMotion *>(pillar->specialData);
        return r;
    }

    // The ring's first line that does not face the pillar loses its back sector.
    void CutRingLine()
    {
        for (int32_t i = 0; i < ring->lineCount; i++) {
            if (ring->lines[i]->backSector != pillar) {
                ring->lines[i]->backSector = nullptr;
                return;
            }
        }
    }
};

TEST_F(DonutTest, RingRisesAndPillarSinksToTheOuterFloor)
{
    LoadDonut();
    // Make the ring's lines face inward so that their back sector is the outer room.
    for (int32_t i = 0; i < ring->lineCount; i++) {
        // Only the sector pointers are exchanged. A line shared with the outer room then has the
        // outer room behind it, and one shared with the pillar has the pillar behind it and is
        // passed over by the search.
        Line *l = ring->lines[i];
        if (l->backSector == ring) {
            l->backSector = l->frontSector;
            l->frontSector = ring;
        }
    }
    DonutResult r = Run();
    EXPECT_EQ(r.result, 1);
    ASSERT_NE(r.ring, nullptr);
    ASSERT_NE(r.pillar, nullptr);
    EXPECT_EQ(r.ring->type, FLOOR_DONUT_RAISE);
    // The ring starts at 0 and its destination is -32, yet the direction is 1: it is fixed for
    // this mover and not worked out from the two heights.
    EXPECT_EQ(r.ring->direction, 1);
    EXPECT_EQ(r.ring->speed, U / 2);
    EXPECT_EQ(r.ring->destination, -32 * U);
    EXPECT_EQ(r.ring->newFloorFlat, outer->floorFlat);
    EXPECT_EQ(r.ring->newSpecial, 0);
    EXPECT_EQ(r.pillar->type, FLOOR_LOWER_TO_HIGHEST);
    EXPECT_EQ(r.pillar->direction, -1);
    // The pillar starts at 64 and gets the same destination as the ring, so both are to end level
    // with the outer floor.
    EXPECT_EQ(r.pillar->destination, -32 * U);
    EXPECT_EQ(r.err, "");

    // A second use finds the pillar busy.
    EXPECT_EQ(Run().result, 0);
}

TEST_F(DonutTest, MissingBackSectorIsEmulatedFromTheCommandLine)
{
    const std::string warning = "EV_DoDonut: WARNING: emulating buffer overrun due to NULL back sector. "
                                "Unexpected behavior may occur in Vanilla Vorn.\n";
    // The height is a raw fixed-point number: 0x100000 is 16 * 65536, hence 16 units, while -8
    // stays a tiny fraction of one. A flat of 0 or 100000 is out of range and falls back to 22
    // with a complaint.
    struct Case {
        std::vector<const char *> args;
        Fixed   height;
        int32_t flat;
        bool    complaint;
    } cases[] = {
        {{},                          0,       22, false},
        {{"-donut", "0x100000", "3"}, 16 * U,  3,  false},
        {{"-donut", "-8", "0"},       -8,      22, true},
        {{"-donut", "0", "100000"},   0,       22, true},
    };
    LoadDonut();
    CutRingLine();
    for (const Case &c : cases) {
        std::vector<const char *> argv = {"qel-vorn"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        M_SetCommandLine(static_cast<int32_t>(argv.size()), argv.data());
        // The flag is cleared for each row, but not the stored height and flat. The third row thus
        // also shows that the default 22 replaces the 3 stored by the second.
        donutOverrunValuesRead = 0;
        // Both sectors are released, otherwise the donut would find the pillar busy and return 0
        // as in the test above.
        pillar->specialData = ring->specialData = nullptr;
        DonutResult r = Run();
        EXPECT_EQ(r.result, 1);
        ASSERT_NE(r.ring, nullptr);
        EXPECT_EQ(r.ring->destination, c.height) << argv.size();
        EXPECT_EQ(r.ring->newFloorFlat, c.flat) << argv.size();
        EXPECT_EQ(r.pillar->destination, c.height);
        std::string complaint = c.complaint
            ? "DonutOverrun: The second parameter for \"-donut\" switch should be greater than 0 and less "
              "than number of flats (" + std::to_string(numFlats) + "). Using default value (22) instead. \n"
            : "";
        // The whole of stderr is compared, so a second warning or any extra output fails the row
        // as well.
        EXPECT_EQ(r.err, warning + complaint) << argv.size();

        // Read once per run: the next overrun warns again but keeps the values.
        pillar->specialData = ring->specialData = nullptr;
        // With a count of 1 only the program name remains visible and the switch is gone; getting
        // the same height again shows that it came from the stored value.
        M_SetCommandLine(1, argv.data());
        r = Run();
        EXPECT_EQ(r.ring->destination, c.height);
        EXPECT_EQ(r.err, warning);
    }
}

TEST_F(DonutTest, PillarWithoutSecondSideEndsTheDonut)
{
    LoadDonut();
    // The outer room (sector 0) comes first; its first line made one-sided
    // ends the donut before the pillar is reached.
    ASSERT_LT(outer, pillar);
    outer->tag = 9;
    outer->lines[0]->flags &= ~ML_TWOSIDED;
    DonutResult r = Run();
    // Breaking off still returns 1, so the missing mover on the pillar is the sign that the work
    // stopped early.
    EXPECT_EQ(r.result, 1);
    EXPECT_NE(r.err.find("EV_DoDonut: linedef had no second sidedef! "
                         "Unexpected behavior may occur in Vanilla Vorn. \n"),
              std::string::npos);
    EXPECT_EQ(pillar->specialData, nullptr);
}

// Neighbour searches on hand-built records: a centre sector whose lines lead
// to neighbours of the given floors.
struct Neighbourhood {
    Sector centre{};
    std::vector<Sector> others;
    std::vector<Line> lineRecs;
    std::vector<Line *> linePtrs;

    // The floors are whole map units, whereas own is already fixed-point; hence calls such as 4 *
    // U next to plain numbers.
    explicit Neighbourhood(const std::vector<int> &floors, Fixed own = 0)
    {
        centre.floorHeight = own;
        // Both vectors get their final size before any address is taken; growing them later would
        // leave the sector and line pointers dangling.
        others.resize(floors.size());
        lineRecs.resize(floors.size() + 1);
        for (size_t i = 0; i < floors.size(); i++) {
            others[i].floorHeight = floors[i] * U;
            // Ceiling and light follow from the floor, which lets one number describe a neighbour:
            // floor -16 gives ceiling 84 and light 84, floor 96 gives 196 for both.
            others[i].ceilingHeight = (floors[i] + 100) * U;
            others[i].lightLevel = static_cast<int16_t>(100 + floors[i]);
            lineRecs[i].flags = ML_TWOSIDED;
            // Odd neighbours are put in front and even ones behind, so a search has to pick the
            // side that is not the centre in both directions.
            lineRecs[i].frontSector = (i & 1) ? &others[i] : &centre;
            lineRecs[i].backSector = (i & 1) ? &centre : &others[i];
        }
        lineRecs.back().frontSector = &centre;   // a one-sided wall
        for (Line &l : lineRecs)
            linePtrs.push_back(&l);
        centre.lineCount = static_cast<int32_t>(linePtrs.size());
        centre.lines = linePtrs.data();
    }
};

TEST(SectorNeighbours, Searches)
{
    Neighbourhood n({-16, 48, 8, 96}, 4 * U);
    EXPECT_EQ(P_LowestNeighbourFloor(&n.centre), -16 * U);
    EXPECT_EQ(P_HighestNeighbourFloor(&n.centre), 96 * U);
    EXPECT_EQ(P_NextHigherNeighbourFloor(&n.centre, 4 * U), 8 * U);
    // Nothing is higher than 96, so the height passed in comes back unchanged.
    EXPECT_EQ(P_NextHigherNeighbourFloor(&n.centre, 96 * U), 96 * U);
    EXPECT_EQ(P_LowestNeighbourCeiling(&n.centre), 84 * U);
    EXPECT_EQ(P_HighestNeighbourCeiling(&n.centre), 196 * U);
    EXPECT_EQ(P_LowestNeighbourLight(&n.centre, 200), 84);
    // The second argument is an upper bound for the result: 84 beats 200, but no neighbour is
    // darker than 50.
    EXPECT_EQ(P_LowestNeighbourLight(&n.centre, 50), 50);

    // With only the one-sided wall left, each search returns its starting value. The lowest floor
    // starts from the sector's own 4 units.
    Neighbourhood alone({}, 4 * U);
    EXPECT_EQ(P_LowestNeighbourFloor(&alone.centre), 4 * U);
    // As a signed number this is -500 * 65536, so the search starts at -500 units and a neighbour
    // below that would not be found.
    EXPECT_EQ(P_HighestNeighbourFloor(&alone.centre), static_cast<Fixed>(0xFE0C0000));
    EXPECT_EQ(P_LowestNeighbourCeiling(&alone.centre), INT32_MAX);
    EXPECT_EQ(P_HighestNeighbourCeiling(&alone.centre), 0);
    EXPECT_EQ(P_OtherSectorOfLine(alone.centre.lines[0], &alone.centre), nullptr);
}

TEST(SectorNeighbours, TwentySecondHigherFloorRaisesTheThreshold)
{
    // 21 candidates at 100..120, then 50 (the 22nd, becomes the threshold),
    // then 40 which no longer counts: the lowest stored is 50.
    std::vector<int> floors;
    for (int i = 0; i < 21; i++)
        floors.push_back(100 + i);
    floors.push_back(50);
    // 40 is above the current height of 0 and would be the answer if it still counted, so the
    // expected 50 can only come from the raised threshold.
    floors.push_back(40);
    Neighbourhood n(floors);
    EXPECT_EQ(P_NextHigherNeighbourFloor(&n.centre, 0), 50 * U);
}

TEST(SectorNeighboursDeathTest, TwentyThirdHigherFloorIsFatal)
{
    std::vector<int> floors;
    // The floors climb from 100 to 122, so each is above the current height of 0 and takes a
    // place; the 23rd is one too many.
    for (int i = 0; i < 23; i++)
        floors.push_back(100 + i);
    Neighbourhood n(floors);
    // The call runs in a child process, which must end with code 255 and print the text on stderr;
    // the pattern is a regular expression.
    EXPECT_EXIT(P_NextHigherNeighbourFloor(&n.centre, 0), testing::ExitedWithCode(255),
                "Sector with more than 22 adjoining sectors. Vanilla will crash here");
}

}  // namespace
