// Level loading: small levels drawn with the project's map builder are loaded
// into the geometry records; short REJECT lumps are padded as the 1990s
// executables saw them, missing back sides get the substitute sector, and
// damaged levels are refused with a message naming the level.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "iwad_art.h"
#include "level_fixture.h"
#include "map_builder.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "d_mode.h"
#include "d_player.h"
#include "deh_str.h"
#include "g_game.h"
#include "i_system.h"
#include "info.h"
#include "m_argv.h"
#include "p_globals.h"
#include "p_mobj.h"
#include "p_anim.h"
#include "p_plats.h"
#include "p_setup.h"
#include "p_switch.h"
#include "p_tick.h"
#include "qel_limits.h"
#include "r_data.h"
#include "w_wad.h"
#include "z_zone.h"

namespace {

// Reads the signed little-endian 16-bit word at byte offset at, the form the level lumps keep
// their numbers in. The cast to int16_t brings back the sign, so the bytes FF FF give -1, which is
// how a line says it has no back side. Both at and at + 1 must lie inside b, as nothing checks
// them.
int Get16(const Bytes &b, size_t at)
{
    return int16_t(uint16_t(b[at] | b[at + 1] << 8));
}

// The counterpart of Get16: overwrites two existing bytes, low byte first, and does not grow b.
// Only the low 16 bits of v are kept, so -2 is stored as FE FF and reads back as -2.
void Put16(Bytes &b, size_t at, int v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Sets only the two heights, in whole map units; whatever else a MapSector holds keeps its
// defaults.
MapSector Room(int floor = 0, int ceiling = 128)
{
    MapSector s;
    s.floor = floor;
    s.ceiling = ceiling;
    return s;
}

// Two rooms joined by a door: three sectors. Player 1 starts in the west room,
// a zombieman and a boss target stand in the east one.
MapLevel RoomWithDoor()
{
    // Several tests rely on the order of creation: the west room becomes sector 0, the east room
    // sector 1 and the door sector 2. The door fills the gap from x 256 to 272 between the rooms,
    // over y 96 to 160.
    MapBuilder mb;
    MB_AddRect(mb, Room(), 0, 0, 256, 256);
    MB_AddRect(mb, Room(16, 144), 272, 0, 528, 256);
    MB_Door(mb, 256, 96, 272, 160, MapDoorStyle());
    MB_AddThing(mb, 64, 128, 0, 1);
    MB_AddThing(mb, 400, 128, 180, 3004);
    MB_AddThing(mb, 450, 200, 0, 87);
    MapLevel level;
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void. A failed build is reported here, and the level is still returned.
    EXPECT_TRUE(MB_Build(mb, level, &error)) << error;
    return level;
}

// A row of fourteen rooms: 196 REJECT bits, 25 bytes.
MapLevel RowOfRooms()
{
    // REJECT holds one bit for each pair of sectors: 14 x 14 = 196 bits, or 24.5 bytes, rounded up
    // to 25. The rooms are 64 units wide and stand side by side from x 0 to 896.
    MapBuilder mb;
    for (int i = 0; i < 14; i++)
        MB_AddRect(mb, Room(i * 4, 128), i * 64, 0, i * 64 + 64, 128);
    MB_AddThing(mb, 32, 64, 0, 1);
    MapLevel level;
    std::string error;
    EXPECT_TRUE(MB_Build(mb, level, &error)) << error;
    return level;
}

// Appends one record of five 16-bit words to the THINGS lump. The order x, y, angle, type, options
// is the lump's own layout and must stay as it is; the angle is fixed at 0.
void AddThing(MapLevel &level, int x, int y, int type, int options = 7)
{
    for (int v : {x, y, 0, type, options})
        WADW_Put16(level.things, v);
}

// Record number of the first one-sided line.
int FirstOneSidedLine(const MapLevel &level)
{
    // A line record is 14 bytes, and the back side's number is its last word, at offset 12.
    // Writing the test as i + 14 <= size leaves out a cut-off record at the end and keeps an empty
    // lump from wrapping the unsigned size below zero.
    for (size_t i = 0; i + 14 <= level.linedefs.size(); i += 14) {
        if (Get16(level.linedefs, i + 12) == -1)
            return int(i / 14);
    }
    // No such line. A caller must check for this before using the result as an index or in a byte
    // offset.
    return -1;
}

// Like FirstOneSidedLine, but looks for a back side number other than -1. It goes by the side
// number alone and does not look at the line's flags.
int FirstTwoSidedLine(const MapLevel &level)
{
    for (size_t i = 0; i + 14 <= level.linedefs.size(); i += 14) {
        if (Get16(level.linedefs, i + 12) != -1)
            return int(i / 14);
    }
    return -1;
}

// Walks the circular thinker list from the sentinel until it comes round to it again, and keeps
// the thinkers whose routine is P_MapObjectThinker, so platforms, doors and the like are left out.
// The result is in list order, which the second-game test below relies on. The pointers belong to
// the level now loaded, so collect them again after another set-up.
std::vector<MapObject *> SpawnedObjects()
{
    std::vector<MapObject *> out;
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
        if (t->routine == P_MapObjectThinker)
            out.push_back(P_ObjectOfThinker(t));
    }
    return out;
}

// Fixture that gives each test its own zone, game state and temporary directory. A test first
// calls LoadLevel or LoadWad and then sets the level up; one that needs another zone size, or a
// clean start for each of its cases, calls Reset again.
class LevelLoad : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override { Reset(16 << 20); }
    void TearDown() override { Clean(); }

    // A fresh zone of the given size, no WADs and the game of a single player.
    void Reset(int32_t zone_bytes)
    {
        // Must come before dir gets its new value, or the directory of the previous Reset would be
        // left on the disk with nothing remembering its name.
        Clean();
        dir = TMP_MakeDir("qel-level");
        LF_ResetGame(zone_bytes);
        LF_StartSinglePlayer();
    }

    // Runs at least twice in a test, from Reset and from TearDown. Clearing dir marks the tree as
    // gone, so a second call does not try to remove it again, and the first call of a test finds
    // dir empty and removes nothing.
    void Clean()
    {
        // The WADs lie inside dir, so they are dropped before their files are removed.
        W_ResetForTest();
        if (!dir.empty())
            TMP_RemoveTree(dir);
        dir.clear();
    }

    // Takes the list by value because it puts the program name in front, where a command line has
    // it. An empty list therefore still makes a command line of one argument, with no options.
    static void SetArgs(std::vector<const char *> args)
    {
        args.insert(args.begin(), "qel-vorn");
        M_SetCommandLine(int32_t(args.size()), args.data());
    }

    // Textures and flats for the map builder's names, then the levels.
    void LoadWad(const std::function<void(WadWriter &)> &add_levels)
    {
        // The levels are added after the textures and flats, so the last lump of the last level is
        // also the last lump of the WAD. LevelsOfTheWrongShapeAreRefused depends on this when it
        // removes or appends a lump.
        WadWriter wad;
        wad.iwad = true;
        IwadOptions opt;
        ART_AddTextures(wad, opt);
        ART_AddFlats(wad, opt);
        add_levels(wad);
        // A failed ASSERT leaves only this helper, not the test that called it. The texture and
        // flat tables are built after this step because they are made from the lumps of the WAD
        // just added.
        ASSERT_TRUE(LF_WriteAndAddWad(wad, dir + "/levels.wad"));
        R_InitTextures();
        R_LoadFlatRange();
    }

    // The name has to be the marker that P_SetupLevel will look for in the current game mode:
    // MAP01 for map 1 of the commercial game, E1M1 for the episodic ones.
    void LoadLevel(const MapLevel &level, const char *name = "MAP01")
    {
        LoadWad([&](WadWriter &wad) { MB_AddToWad(wad, name, level); });
    }
};

TEST_F(LevelLoad, RoomWithDoorBecomesLinkedRecords)
{
    MapLevel level = RoomWithDoor();
    LoadLevel(level);
    // P_SetupLevel is called directly here, not through LF_SetupLevelQuietly, because what it
    // prints is part of the test.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    P_SetupLevel(1, 1);
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    // one line, on one stream
    EXPECT_EQ(err, "");
    // rfind with position 0 can only match at the very start, so this asks whether the output
    // begins with the text. What follows "loaded in " is left unchecked apart from the closing
    // newline.
    EXPECT_EQ(out.rfind("P_SetupLevel: MAP01, loaded in ", 0), 0u) << out;
    EXPECT_EQ(out.back(), '\n') << out;

    ASSERT_EQ(numSectors, 3);
    EXPECT_EQ(numLines, level.numlines);
    EXPECT_EQ(numSides, level.numsides);
    EXPECT_EQ(numSegs, level.numsegs);
    EXPECT_EQ(numSubsectors, level.numsubsectors);
    EXPECT_EQ(numNodes, level.numnodes);
    // A vertex in the lump is two 16-bit words, hence 4 bytes each.
    EXPECT_EQ(numVertexes, int32_t(level.vertexes.size() / 4));

    // The lump holds whole map units and the records hold fixed-point numbers, so the east room's
    // 16 and 144 are expected times FX_UNIT.
    EXPECT_EQ(sectors[1].floorHeight, 16 * FX_UNIT);
    EXPECT_EQ(sectors[1].ceilingHeight, 144 * FX_UNIT);
    EXPECT_EQ(sectors[1].drawnCeilingHeight, 144 * FX_UNIT);
    EXPECT_EQ(sectors[1].snapshotTic, -1);
    EXPECT_EQ(sectors[0].floorFlat, R_FlatNumForName("FLOOR1"));
    EXPECT_EQ(sides[lines[FirstOneSidedLine(level)].sideNum[0]].midTexture, R_TextureNumForName("WALL1"));

    // Every line sits in its front and back sectors' lists, once each.
    int32_t listed = 0;
    // totalLineCount counts entries in the sectors' line lists, not lines: a line between two
    // different sectors adds two, any other line adds one. The sum over the sectors and the count
    // made line by line below must both arrive at it.
    for (int32_t s = 0; s < numSectors; s++)
        listed += sectors[s].lineCount;
    EXPECT_EQ(listed, totalLineCount);
    int32_t expected_total = 0;
    for (int32_t i = 0; i < numLines; i++) {
        Line *ln = &lines[i];
        EXPECT_EQ(ln->frontSector, sides[ln->sideNum[0]].sector);
        EXPECT_EQ(ln->dx, ln->v2->x - ln->v1->x);
        for (Sector *sec : {ln->frontSector, ln->backSector}) {
            if (sec == nullptr)
                continue;
            int32_t hits = 0;
            for (int32_t k = 0; k < sec->lineCount; k++)
                hits += sec->lines[k] == ln;
            EXPECT_EQ(hits, 1) << "line " << i;
        }
        expected_total += ln->backSector != nullptr && ln->backSector != ln->frontSector ? 2 : 1;
    }
    EXPECT_EQ(totalLineCount, expected_total);

    // The door's two faces are two-sided lines between it and the rooms.
    Sector *door = &sectors[2];
    // The two faces towards the rooms and the two short walls between them. The sound origin is
    // the middle of the door's bounding box: (256 + 272) / 2 = 264 and (96 + 160) / 2 = 128.
    EXPECT_EQ(door->lineCount, 4);
    EXPECT_EQ(door->soundOrigin.x, 264 * FX_UNIT);
    EXPECT_EQ(door->soundOrigin.y, 128 * FX_UNIT);

    // West room: 0..256 with the blockmap from (0, 0): columns 0 to (256 + 32) / 128.
    EXPECT_EQ(blockmap.originX, 0);
    EXPECT_EQ(blockmap.originY, 0);
    EXPECT_EQ(blockmap.columns, Get16(level.blockmap, 4));
    EXPECT_EQ(blockmap.rows, Get16(level.blockmap, 6));
    EXPECT_EQ(sectors[0].blockBox[BOX_LEFT], 0);
    EXPECT_EQ(sectors[0].blockBox[BOX_BOTTOM], 0);
    // 288 / 128 is 2.25, so the room reaches into column 2, although its own right edge lies
    // exactly on the border between columns 1 and 2.
    EXPECT_EQ(sectors[0].blockBox[BOX_RIGHT], 2);
    EXPECT_EQ(sectors[0].blockBox[BOX_TOP], blockmap.rows - 1);

    for (int32_t i = 0; i < numSegs; i++) {
        Seg *seg = &segs[i];
        EXPECT_EQ(seg->frontSector, seg->side->sector);
        // The line's two-sided flag decides whether a seg has a back sector, not the presence of a
        // back side number. MissingBackSideGetsTheSubstituteSector and
        // BackSideWithoutTwoSidedFlagGivesNoBackSector take the two cases where these disagree.
        EXPECT_EQ(seg->backSector == nullptr, !(seg->line->flags & ML_TWOSIDED)) << "seg " << i;
    }
    for (int32_t i = 0; i < numSubsectors; i++)
        EXPECT_EQ(subsectors[i].sector, segs[subsectors[i].firstSeg].frontSector);

    // Three things: player 1, the zombieman and the boss target, each linked
    // into its sector and its blockmap cell.
    std::vector<MapObject *> objects = SpawnedObjects();
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(brainTargets, 1);
    EXPECT_EQ(playerStartPresent[0], 1);
    EXPECT_NE(players[0].mapObject, nullptr);
    // Only the zombieman counts as a kill; the player and the boss target do not.
    EXPECT_EQ(totalKills, 1);
    for (MapObject *mo : objects) {
        // Objects with this flag are kept out of the blockmap's links on purpose, so looking for
        // them there would fail.
        if (mo->flags & MF_NO_BLOCKMAP_LINK)
            continue;
        // A shift by 23 drops 16 fraction bits and 7 more for the 128 units of a cell. The
        // zombieman at (400, 128) lies in column 400 / 128 = 3 and row 1, so its cell is columns +
        // 3.
        int32_t cell = ((mo->y - blockmap.originY) >> 23) * blockmap.columns + ((mo->x - blockmap.originX) >> 23);
        bool found = false;
        for (MapObject *o = blockmap.links[cell]; o != nullptr; o = o->blockNext)
            found |= o == mo;
        EXPECT_TRUE(found) << "type " << mo->type;
    }
    EXPECT_EQ(players[0].mapObject->subsector->sector, &sectors[0]);
}

TEST_F(LevelLoad, EachSetUpReleasesThePreviousLevel)
{
    // Far more levels than the zone holds at once.
    Reset(1 << 20);
    // Loaded once, after Reset has replaced the 16 MiB zone with one of 1 MiB; the loop below only
    // sets the level up again and again.
    LoadLevel(RoomWithDoor());
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 60; i++) {
        P_SetupLevel(1, 1);
        // Checked after each round, so damage to the heap shows in the round that did it and not
        // many levels later.
        Z_CheckHeap();
    }
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(numSectors, 3);
    // Objects left over from earlier rounds would show here: sixty levels of three things would
    // make 180.
    EXPECT_EQ(SpawnedObjects().size(), 3u);
}

// The HUD's counters start over with the player's body on each level, so
// level after level the old executables' limits are not reported passed.
TEST_F(LevelLoad, EachLevelCountsItsOwnScrollersPlatformsAndButtons)
{
    // Twenty rooms in a row share 19 borders, at x 32, 64 and so on up to 608. Each border gets
    // special 48, so one level starts 19 scrollers, and a count that ran on through the four
    // rounds would reach 76.
    MapBuilder mb;
    MapSector room;
    for (int i = 0; i < 20; i++)
        MB_AddRect(mb, room, i * 32, 0, i * 32 + 32, 128);
    MapLineProps scroll;
    scroll.special = 48;
    for (int i = 1; i < 20; i++)
        MB_SetLines(mb, {i * 32, 0}, {i * 32, 128}, scroll);
    MB_AddThing(mb, 16, 64, 0, 1);
    LoadLevel(LF_BuildLevel(mb));
    qel_vanilla_limits = 1;
    QEL_SetEngineLimits(nullptr);
    for (int level = 0; level < 4; level++) {
        // Made-up leftovers. Without them the zeros expected below would also be found if the
        // set-up did not touch these counts at all, since this level starts no platform and no
        // button.
        activePlatCount = 12;   // what the last level left running
        activeButtonCount = 3;
        // Cleared before each round, so a text found afterwards was put there by this round's
        // set-up.
        players[0].criticalText = nullptr;
        LF_SetupLevelQuietly(1, 1);
        EXPECT_EQ(scrollerCount, 19) << level;
        EXPECT_EQ(activePlatCount, 0) << level;
        EXPECT_EQ(activeButtonCount, 0) << level;
        EXPECT_EQ(players[0].criticalText, nullptr) << level;
    }
}

TEST_F(LevelLoad, LevelNameFollowsTheMission)
{
    // In the commercial game the names form one run of 32 for each mission: map 7 of the first is
    // entry 6, map 1 of the second is entry 32 and map 32 of the third is 64 + 31 = 95. An episode
    // map counts nine to an episode, so E2M3 is (2 - 1) x 9 + 2 = 11.
    struct Case {
        GameMission mission;
        GameMode    mode;
        GameVersion version;
        int32_t     episode, map;
        // Serves only as the label of a failure; the set-up works out the marker itself from the
        // mode, episode and map.
        const char *marker;
        // Map 33 of MISSION_VORN2 is expected to run on into the second mission's first name,
        // while MISSION_OZT has no entry left after its map 32. The second argument of
        // P_EpisodeNameText is 1 only where MISSION_GLOAM and VERSION_GLOAM come together.
        std::string expected;
    } cases[] = {
        {MISSION_VORN2,    MODE_COMMERCIAL, VERSION_1_9,   1, 7,  "MAP07", P_MapNameText(6)},
        {MISSION_VORN2,    MODE_COMMERCIAL, VERSION_1_9,   1, 33, "MAP33", P_MapNameText(32)},
        {MISSION_QUORVINA, MODE_COMMERCIAL, VERSION_FINAL, 1, 1,  "MAP01", P_MapNameText(32)},
        {MISSION_OZT,      MODE_COMMERCIAL, VERSION_FINAL, 1, 32, "MAP32", P_MapNameText(95)},
        {MISSION_OZT,      MODE_COMMERCIAL, VERSION_FINAL, 1, 33, "MAP33", "UNKNOWN LEVEL"},
        {MISSION_VORN,     MODE_RETAIL,     VERSION_ULTIMATE, 2, 3, "E2M3", P_EpisodeNameText(11, 0)},
        {MISSION_GLOAM,    MODE_RETAIL,     VERSION_GLOAM, 2, 3,  "E2M3", P_EpisodeNameText(11, 1)},
        {MISSION_GLOAM,    MODE_RETAIL,     VERSION_ULTIMATE, 2, 3, "E2M3", P_EpisodeNameText(11, 0)},
        {MISSION_VORN,     MODE_RETAIL,     VERSION_ULTIMATE, 6, 1, "E6M1", "UNKNOWN LEVEL"},
        {MISSION_KALDER,   MODE_COMMERCIAL, VERSION_1_9,   1, 1,  "MAP01", "UNKNOWN LEVEL"},
    };
    MapLevel level = RoomWithDoor();
    // The same level goes in under each marker the cases need, because only the name is of
    // interest and a missing marker would end the set-up.
    LoadWad([&](WadWriter &wad) {
        for (const char *name : {"MAP01", "MAP07", "MAP32", "MAP33", "E2M3", "E6M1"})
            MB_AddToWad(wad, name, level);
    });
    for (const Case &c : cases) {
        gameMission = c.mission;
        gameMode = c.mode;
        gameVersion = c.version;
        gameFlow.episode = c.episode;
        gameFlow.map = c.map;
        LF_SetupLevelQuietly(c.episode, c.map);
        EXPECT_EQ(levelName, c.expected) << c.marker;
    }
    // A patch's replacement of the name is what the title shows.
    DEH_SetStringReplacement(P_MapNameText(0), "level 1: renamed");
    gameMission = MISSION_VORN2;
    gameMode = MODE_COMMERCIAL;
    LF_SetupLevelQuietly(1, 1);
    EXPECT_STREQ(levelName, "level 1: renamed");
}

TEST_F(LevelLoad, ShortRejectIsPaddedAsTheOldExecutablesSawIt)
{
    // Three sectors need two bytes; an empty lump gets the first two bytes of
    // the line-pointer block size, 24 + 4 x the total line count.
    MapLevel door = RoomWithDoor();
    door.reject.clear();
    LoadLevel(door);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    P_SetupLevel(1, 1);
    std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    // Only two bytes are missing, which the 16 bytes of padding cover, so no warning is due.
    EXPECT_EQ(err.find("PadRejectArray"), std::string::npos);
    // The padding is read low byte first. With a total of 70, for example, the size is 70 x 4 + 24
    // = 304 = 0x130, which gives the bytes 0x30 and 0x01.
    uint32_t size = uint32_t(totalLineCount) * 4 + 24;
    EXPECT_EQ(rejectMatrix[0], uint8_t(size));
    EXPECT_EQ(rejectMatrix[1], uint8_t(size >> 8));
}

TEST_F(LevelLoad, RejectTwentyBytesShortFillsTheRest)
{
    // Of the 25 bytes needed, 5 come from the lump and 16 from the padding words; fill is what the
    // last 4 must hold, zero unless the option is given.
    struct Case {
        std::vector<const char *> args;
        uint8_t fill;
    } cases[] = {
        {{}, 0x00},
        {{"-reject_pad_with_ff"}, 0xFF},
    };
    for (const Case &c : cases) {
        Reset(16 << 20);
        SetArgs(c.args);
        MapLevel level = RowOfRooms();
        ASSERT_EQ(level.reject.size(), 25u);
        level.reject.resize(5);
        // A value to recognise the lump by: finding it again below shows that the padding starts
        // after the lump's own bytes and does not overwrite them.
        level.reject[0] = 0xA5;
        LoadLevel(level);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        P_SetupLevel(1, 1);
        std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(numSectors, 14);
        EXPECT_NE(err.find("PadRejectArray: REJECT lump too short to pad! (20 > 16)\n"), std::string::npos) << err;
        EXPECT_EQ(rejectMatrix[0], 0xA5);
        // The four words are laid down low byte first from byte 5 on. For i = 13 the word is 13 /
        // 4 = 3 and the shift is 1 x 8, so byte 18 must be 0x4A.
        const uint32_t words[4] = {uint32_t(totalLineCount) * 4 + 24, 0, 50, 0x1D4A11};
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(rejectMatrix[5 + i], uint8_t(words[i / 4] >> (i % 4 * 8))) << "byte " << 5 + i;
        for (int i = 21; i < 25; i++)
            EXPECT_EQ(rejectMatrix[i], c.fill) << "byte " << i;
    }
}

TEST_F(LevelLoad, FullRejectIsTheLumpItself)
{
    MapLevel level = RowOfRooms();
    LoadLevel(level);
    LF_SetupLevelQuietly(1, 1);
    // All 25 bytes are there, so the matrix has to match the lump without any padding.
    EXPECT_EQ(memcmp(rejectMatrix, level.reject.data(), level.reject.size()), 0);
}

TEST_F(LevelLoad, MissingBackSideGetsTheSubstituteSector)
{
    struct Case {
        std::vector<const char *> args;
        // Raw values, not multiplied by FX_UNIT. The expected numbers put the option's values two
        // bytes apart and read them low byte first: 0x10, 0, 0x20, 0 make the floor 0x200010, and
        // 0x30 begins the ceiling. The next option, here -nosound, ends the list.
        Fixed floor, ceiling;
    } cases[] = {
        {{"-setmem", "dosbox"}, -251658240, 0},
        {{"-setmem", "0x10", "-nosound"}, 16, 0},
        {{"-setmem", "0x10", "0x20", "0x30", "-nosound"}, 0x200010, 0x30},
    };
    for (const Case &c : cases) {
        Reset(16 << 20);
        SetArgs(c.args);
        MapLevel level = RoomWithDoor();
        int wall = FirstOneSidedLine(level);
        ASSERT_GE(wall, 0);
        // Sets bit 4, the two-sided flag, in the flags word at offset 4 and leaves the back side
        // at -1, so the line claims a back that it does not have.
        Put16(level.linedefs, size_t(wall) * 14 + 4, Get16(level.linedefs, size_t(wall) * 14 + 4) | 4);
        LoadLevel(level);
        LF_SetupLevelQuietly(1, 1);
        // The line itself keeps no back sector; the substitute is given to its segs only.
        EXPECT_EQ(lines[wall].backSector, nullptr);
        int found = 0;
        for (int32_t i = 0; i < numSegs; i++) {
            if (segs[i].line != &lines[wall])
                continue;
            found++;
            // ASSERT, because the lines below read through this pointer.
            ASSERT_EQ(segs[i].backSector, P_DummyBackSector());
            EXPECT_EQ(segs[i].backSector->floorHeight, c.floor) << c.args[1];
            EXPECT_EQ(segs[i].backSector->ceilingHeight, c.ceiling) << c.args[1];
            EXPECT_EQ(segs[i].backSector->lineCount, 0);
        }
        // Without this the test would also pass if no seg lay on the wall and the loop checked
        // nothing.
        EXPECT_GT(found, 0);
    }
}

TEST_F(LevelLoad, BackSideWithoutTwoSidedFlagGivesNoBackSector)
{
    MapLevel level = RoomWithDoor();
    int wall = FirstOneSidedLine(level);
    int other = FirstTwoSidedLine(level);
    ASSERT_GE(other, 0);
    // The wall borrows a real side as its back side but keeps its flags.
    Put16(level.linedefs, size_t(wall) * 14 + 12, Get16(level.linedefs, size_t(other) * 14 + 10));
    LoadLevel(level);
    LF_SetupLevelQuietly(1, 1);
    for (int32_t i = 0; i < numSegs; i++) {
        if (segs[i].line == &lines[wall]) {
            EXPECT_EQ(segs[i].backSector, nullptr);
        }
    }
}

TEST_F(LevelLoad, LineWithBothSidesInOneSectorIsListedOnce)
{
    MapLevel level = RoomWithDoor();
    int line = FirstTwoSidedLine(level);
    // Its back side becomes its front side: both face the same sector.
    Put16(level.linedefs, size_t(line) * 14 + 12, Get16(level.linedefs, size_t(line) * 14 + 10));
    LoadLevel(level);
    LF_SetupLevelQuietly(1, 1);
    Sector *sec = lines[line].frontSector;
    ASSERT_EQ(lines[line].backSector, sec);
    int hits = 0;
    for (int32_t k = 0; k < sec->lineCount; k++)
        hits += sec->lines[k] == &lines[line];
    EXPECT_EQ(hits, 1);
    int32_t two = 0;
    for (int32_t i = 0; i < numLines; i++)
        two += lines[i].backSector != nullptr && lines[i].backSector != lines[i].frontSector;
    // One entry for each line and a second for those between two different sectors; the altered
    // line must not add a second one.
    EXPECT_EQ(totalLineCount, numLines + two);
}

TEST_F(LevelLoad, SegsRemainderIsIgnored)
{
    MapLevel level = RoomWithDoor();
    // A seg record is 12 bytes, so 25 bytes are two whole records and one byte over, which the
    // count of 2 has to leave out.
    Bytes short_segs(level.segs.begin(), level.segs.begin() + 25);
    LoadWad([&](WadWriter &wad) {
        MB_AddToWad(wad, "MAP01", level);
        WADW_AddLump(wad, "SEGS25", short_segs);
    });
    LF_SetupLevelQuietly(1, 1);
    // Called after a complete set-up because segs refer to the vertexes, lines and sides of a
    // loaded level. The extra lump stands behind the level's own, so it does not disturb their
    // order.
    P_LoadSegs(W_GetNumForName("SEGS25"));
    EXPECT_EQ(numSegs, 2);
}

TEST_F(LevelLoad, SecondGameThingEndsTheThingsOutsideTheCommercialGame)
{
    MapLevel level = RoomWithDoor();
    level.things.clear();
    AddThing(level, 64, 128, 1);
    AddThing(level, 400, 64, 3004);
    AddThing(level, 400, 128, 64);     // a second-game monster
    // This last thing tells stopping from skipping: if only the second-game monster were passed
    // over, it would be spawned too and there would be three objects.
    AddThing(level, 400, 192, 3001);
    gameMode = MODE_REGISTERED;
    gameMission = MISSION_VORN;
    LoadLevel(level, "E1M1");
    LF_SetupLevelQuietly(1, 1);
    std::vector<MapObject *> objects = SpawnedObjects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->type, MT_PLAYER);
    EXPECT_EQ(objects[1]->type, MT_ZOMBIEMAN);
}

TEST_F(LevelLoad, PlayerStartMissing)
{
    MapLevel level = RoomWithDoor();
    level.things.clear();
    AddThing(level, 400, 128, 3004);
    LoadLevel(level);
    // EXPECT_EXIT runs the set-up in a child process and compares its exit code and its error
    // output. The test's own process keeps its state, so it can go on with the next case after the
    // expected exit.
    EXPECT_EXIT(P_SetupLevel(1, 1), testing::ExitedWithCode(255), "P_LoadThings: Player 1 start missing");
    gameFlow.playerInGame[1] = 1;
    AddThing(level, 64, 128, 1);
    // The things pile up in the same level from case to case, but the WAD was written before the
    // last change. It is dropped and written anew so that the set-up sees the added start.
    W_ResetForTest();
    LoadLevel(level);
    EXPECT_EXIT(P_SetupLevel(1, 1), testing::ExitedWithCode(255), "P_LoadThings: Player 2 start missing");

    // Deathmatch needs none of them, only its own four spots.
    gameFlow.deathmatch = 1;
    for (int i = 0; i < 4; i++)
        AddThing(level, 200 + 64 * i, 64, 11);
    W_ResetForTest();
    LoadLevel(level);
    LF_SetupLevelQuietly(1, 1);
    EXPECT_EQ(numSectors, 3);
}

TEST_F(LevelLoad, DamagedLevelsAreRefused)
{
    // Each case spoils one field of a sound level. Byte offsets follow the lump records: 14 bytes
    // for a line, 30 for a side with its sector at 28, 12 for a seg, 4 for a subsector, 28 for a
    // node with its two children at 24 and 26. In the blockmap four header words come first, then
    // one offset for each cell, counted in words.
    struct Case {
        const char *what;
        std::function<void(MapLevel &)> damage;
        // A regular expression that may match any part of the error output, so [0-9]+ stands where
        // the number depends on how the builder cut the level, and some messages are given only up
        // to their first words.
        const char *message;
    } cases[] = {
        {"line vertex", [](MapLevel &l) { Put16(l.linedefs, 2, 999); },
         "P_ReadLineLump: line 0 of MAP01 uses vertex 999"},
        {"negative line vertex", [](MapLevel &l) { Put16(l.linedefs, 0, -2); },
         "P_ReadLineLump: line 0 of MAP01 uses vertex -2"},
        {"no front side", [](MapLevel &l) { Put16(l.linedefs, 10, -1); },
         "P_ReadLineLump: line 0 of MAP01 has no front side"},
        {"front side", [](MapLevel &l) { Put16(l.linedefs, 10, 500); },
         "P_ReadLineLump: line 0 of MAP01 uses side 500"},
        {"back side", [](MapLevel &l) { Put16(l.linedefs, 12, -7); },
         "P_ReadLineLump: line 0 of MAP01 uses side -7"},
        {"side sector", [](MapLevel &l) { Put16(l.sidedefs, 28, 3); },
         "P_ReadSideLump: side 0 of MAP01 faces sector 3, but the level has 3 sectors"},
        {"seg vertex", [](MapLevel &l) { Put16(l.segs, 2, 4000); },
         "P_LoadSegs: seg 0 of MAP01 uses vertex 4000"},
        {"seg line", [](MapLevel &l) { Put16(l.segs, 6, 300); },
         "P_LoadSegs: seg 0 of MAP01 lies on line 300"},
        {"seg side", [](MapLevel &l) { Put16(l.segs, 8, 2); },
         "P_LoadSegs: seg 0 of MAP01 names side 2 of its line"},
        {"seg on a missing side", [](MapLevel &l) {
             // The line's number is read from the seg first, so that the side taken away belongs
             // to the very line that seg 0 lies on.
             int line = Get16(l.segs, 6);
             Put16(l.segs, 8, 1);
             Put16(l.linedefs, size_t(line) * 14 + 12, -1);
         },
         "P_LoadSegs: linedef [0-9]+ for seg 0 references a non-existent sidedef -1"},
        {"empty subsector", [](MapLevel &l) { Put16(l.ssectors, 4, 0); },
         "P_GroupLines: Subsector 1 is not a part of any sector!"},
        {"subsector segs", [](MapLevel &l) { Put16(l.ssectors, 2, Get16(l.ssectors, 2) + 1000); },
         "P_GroupLines: subsector 0 of MAP01 holds segs"},
        {"no subsectors", [](MapLevel &l) { l.ssectors.clear(); }, "P_ReadNodeLump: MAP01 has no subsectors"},
        {"node child", [](MapLevel &l) { Put16(l.nodes, 24, 0x8000 | 700); },
         "P_ReadNodeLump: node 0 of MAP01 leads to subsector 700"},
        {"node loop", [](MapLevel &l) { Put16(l.nodes, l.nodes.size() - 4, int(l.nodes.size() / 28) - 1); },
         "P_ReadNodeLump: node [0-9]+ of MAP01 is reached twice"},
        {"blockmap header", [](MapLevel &l) { l.blockmap.resize(6); },
         "P_ReadBlockmapLump: the BLOCKMAP of MAP01 is 6 bytes, too short for its header"},
        {"blockmap cells", [](MapLevel &l) { Put16(l.blockmap, 6, 400); },
         "P_ReadBlockmapLump: the BLOCKMAP of MAP01 is [0-9]+ bytes, too short for its"},
        {"blockmap offset", [](MapLevel &l) { Put16(l.blockmap, 8, 30000); },
         "P_ReadBlockmapLump: cell 0 of the BLOCKMAP of MAP01 starts at word 30000, outside the lump"},
        {"blockmap negative offset", [](MapLevel &l) { Put16(l.blockmap, 8, -3); },
         "P_ReadBlockmapLump: cell 0 of the BLOCKMAP of MAP01 starts at word -3"},
        {"blockmap list end", [](MapLevel &l) { Put16(l.blockmap, l.blockmap.size() - 2, 0); },
         "P_ReadBlockmapLump: the line list of cell [0-9]+ of the BLOCKMAP of MAP01 runs past the lump"},
        {"blockmap line", [](MapLevel &l) { Put16(l.blockmap, size_t(Get16(l.blockmap, 8)) * 2, 5000); },
         "P_ReadBlockmapLump: cell 0 of the BLOCKMAP of MAP01 lists line 5000"},
        {"empty nodes", [](MapLevel &l) { l.nodes.clear(); }, "Map does not contain nodes."},
        {"extended nodes", [](MapLevel &l) { std::memcpy(l.nodes.data(), "XNOD", 4); },
         "RAVELIN nodes are not supported."},
        {"compressed nodes", [](MapLevel &l) { std::memcpy(l.nodes.data(), "ZNOD", 4); },
         "RAVELIN nodes are not supported."},
    };
    for (const Case &c : cases) {
        // Each case builds its level anew, because the damage is done in place and would otherwise
        // add up.
        Reset(16 << 20);
        MapLevel level = RoomWithDoor();
        c.damage(level);
        LoadLevel(level);
        EXPECT_EXIT(P_SetupLevel(1, 1), testing::ExitedWithCode(255), c.message) << c.what;
    }
}

TEST_F(LevelLoad, LevelsOfTheWrongShapeAreRefused)
{
    MapLevel level = RoomWithDoor();
    // A level whose lumps run out at the end of the WADs.
    LoadWad([&](WadWriter &wad) {
        MB_AddToWad(wad, "MAP01", level);
        // Takes away the last lump of the level, which is its BLOCKMAP, so the level ends where
        // the WAD ends.
        wad.lumps.pop_back();
    });
    EXPECT_EXIT(P_SetupLevel(1, 1), testing::ExitedWithCode(255), "P_SetupLevel: MAP01 is missing its BLOCKMAP lump");

    W_ResetForTest();
    LoadWad([&](WadWriter &wad) {
        MB_AddToWad(wad, "MAP01", level);
        // Put directly behind the level's last lump, where the other map format keeps this one.
        // The small letters check that the name is recognised whatever its case.
        WADW_AddLump(wad, "behavior", Bytes(16, 0));
    });
    EXPECT_EXIT(P_SetupLevel(1, 1), testing::ExitedWithCode(255), "Maps in Nivex formap are not supported.");

    W_ResetForTest();
    LoadWad([&](WadWriter &wad) { MB_AddToWad(wad, "MAP01", level); });
    // The WAD holds only MAP01, so asking for map 2 fails at the marker, before any lump of a
    // level is read.
    EXPECT_EXIT(P_SetupLevel(1, 2), testing::ExitedWithCode(255), "MAP02 not found");
}

TEST_F(LevelLoad, TheProjectsOwnLevelsLoad)
{
    for (bool first_game : {false, true}) {
        Reset(32 << 20);
        IwadOptions opt;
        opt.first_game = first_game;
        std::string path = LF_WriteProjectIwad(dir, opt);
        ASSERT_FALSE(path.empty());
        // This IWAD is written by the project's own routine and not by LoadWad, so the test adds
        // the file, builds the lump hash and sets up textures and flats itself, in that order.
        ASSERT_NE(W_AddWadFile(path.c_str()), nullptr);
        W_BuildLumpHash();
        R_InitTextures();
        R_LoadFlatRange();
        gameMode = first_game ? MODE_RETAIL : MODE_COMMERCIAL;
        gameMission = first_game ? MISSION_VORN : MISSION_VORN2;
        int loaded = 0;
        for (int32_t episode = 1; episode <= (first_game ? 4 : 1); episode++) {
            for (int32_t map = 1; map <= (first_game ? 9 : 32); map++) {
                char name[9];
                // The format without an episode uses only the first of the two numbers; printf
                // ignores the one left over, which is why map is passed twice in that case.
                snprintf(name, sizeof(name), first_game ? "E%dM%d" : "MAP%02d", first_game ? episode : map, map);
                // The IWAD need not hold all 36 or 32 maps, so absent ones are passed over.
                if (W_LookupLump(name) < 0)
                    continue;
                gameFlow.episode = episode;
                gameFlow.map = map;
                LF_SetupLevelQuietly(episode, map);
                EXPECT_GT(numSubsectors, 0) << name;
                EXPECT_NE(players[0].mapObject, nullptr) << name;
                loaded++;
            }
        }
        // Keeps the test from passing when not a single marker was found.
        EXPECT_GT(loaded, 0);
    }
}

}  // namespace
