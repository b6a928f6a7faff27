// Savegames: a running level saved and loaded back gives the same world; the
// header's bytes; monster targets restored; the size warning; damaged files
// refused without reading past their end.
#include <gtest/gtest.h>

#include <regex>

#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "iwad_art.h"
#include "map_builder.h"
#include "level_fixture.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "am_map.h"
#include "ct_chat.h"
#include "d_loop.h"
#include "d_main.h"
#include "d_mode.h"
#include "d_player.h"
#include "deh_str.h"
#include "g_game.h"
#include "g_saveg.h"
#include "i_system.h"
#include "info.h"
#include "m_argv.h"
#include "m_classic.h"
#include "m_menu.h"
#include "m_misc.h"
#include "m_random.h"
#include "p_ceiling.h"
#include "p_doors.h"
#include "p_floor.h"
#include "p_mobj.h"
#include "p_plats.h"
#include "p_saveg.h"
#include "p_setup.h"
#include "p_tick.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_things.h"
#include "w_wad.h"
#include "z_zone.h"

namespace {

// One step of an FNV-1a style hash, taking a whole 64-bit value where the usual form takes a byte.
// The result depends on the order of the values, so objects that swap places in the list also
// change it.
uint64_t Mix(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ull; }

// What a save keeps: objects, sectors, movers and players.
uint64_t HashWorld()
{
    // Two worlds with the same hash agree in the values listed here; a field that is not listed
    // can differ unnoticed.
    uint64_t h = 0xcbf29ce484222325ull;
    int32_t n = 0;
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
        if (t->routine != P_MapObjectThinker)
            continue;
        const MapObject *mo = P_ObjectOfThinker(t);
        // Addresses change when a level is loaded again, so pointers go in as numbers: the state
        // as its table row, the target as its position in the thinker list, and the player as a
        // slot or -1.
        for (int64_t v : {int64_t(mo->x), int64_t(mo->y), int64_t(mo->z), int64_t(mo->angle), int64_t(mo->type),
                          int64_t(mo->tics), int64_t(mo->state - state_table), int64_t(mo->flags),
                          int64_t(mo->health), int64_t(mo->momentumX), int64_t(mo->momentumZ),
                          int64_t(P_ThinkerListPosition(mo->target)), int64_t(mo->player ? mo->player - players : -1)})
            h = Mix(h, uint64_t(v));
        n++;
    }
    // The number of objects goes in as well, which marks where the objects end and the sectors
    // begin.
    h = Mix(h, uint64_t(n));
    for (int32_t i = 0; i < numSectors; i++) {
        const Sector &s = sectors[i];
        // Heights count in whole units, so a floor at 16.5 hashes like one at 16. Of the mover
        // just its presence counts, since its address differs after a load.
        for (int64_t v : {int64_t(s.floorHeight >> 16), int64_t(s.ceilingHeight >> 16), int64_t(s.lightLevel),
                          int64_t(s.special), int64_t(s.floorFlat), int64_t(s.specialData != nullptr)})
            h = Mix(h, uint64_t(v));
    }
    // Doors add their direction and countdown. Other movers show through the sector values above
    // and not through their own fields.
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
        if (t->routine == P_DoorMotionThink) {
            const DoorMotion *d = reinterpret_cast<DoorMotion *>(t);
            for (int64_t v : {int64_t(d->sector - sectors), int64_t(d->direction), int64_t(d->topCountdown)})
                h = Mix(h, uint64_t(v));
        }
    }
    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        if (!gameFlow.playerInGame[i])
            continue;
        const PlayerRecord &p = players[i];
        // A weapon sprite may have no state, and this is hashed as -1 so that it differs from row
        // 0.
        for (int64_t v : {int64_t(p.health), int64_t(p.viewZ), int64_t(p.readyWeapon), int64_t(p.ammo[0]),
                          int64_t(p.weaponSprites[0].state ? p.weaponSprites[0].state - state_table : -1),
                          int64_t(p.mapObject != nullptr)})
            h = Mix(h, uint64_t(v));
    }
    return Mix(h, uint64_t(gameFlow.levelTime));
}

std::vector<uint8_t> ReadFile(const std::string &path)
{
    // A file that cannot be opened gives an empty result, so the tests can take size 0 as a sign
    // that the temporary savegame is gone.
    std::vector<uint8_t> bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    // An int and not a byte, since EOF must stay distinct from the byte 0xff.
    int c;
    while ((c = fgetc(f)) != EOF)
        bytes.push_back(uint8_t(c));
    fclose(f);
    return bytes;
}

void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    // A failed assertion leaves this function alone; the calling test runs on with the failure
    // recorded.
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// The usual course of a test is RunLevel, Save, then Reset with LoadProjectIwad for a fresh game,
// and Load. The files in dir outlive a Reset, which is what lets a save be read back into a new
// game.
class SavegameTest : public ::testing::Test {
protected:
    std::string dir;
    std::string saveDir;

    void SetUp() override
    {
        dir = TMP_MakeDir("qel-saveg");
        // The slash at the end is needed because the game puts the file name straight after the
        // folder.
        saveDir = dir + "/";
        Reset();
        LoadProjectIwad();
    }
    void TearDown() override
    {
        // Both globals point to memory that this class or a test owns, so they are cleared before
        // that memory goes.
        current_tic_commands = nullptr;
        savegameDir = nullptr;
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }

    // Tests call this again halfway to drop the running game. It also puts the savegame options
    // back to their defaults, so a test that wants another value must set it after this call.
    void Reset()
    {
        LF_ResetGame(32 << 20);
        LF_ResetGameFlow();
        savePage = 0;
        startloadgame = -1;
        qel_restore_targets = 1;
        vanilla_savegame_limit = 1;
        // The game keeps the bare pointer, so saveDir must not change while it is in use.
        savegameDir = const_cast<char *>(saveDir.c_str());
    }

    // Reset drops the loaded WADs, so this must follow it before a level is started or loaded. The
    // same file in dir is written anew on every call.
    void LoadProjectIwad()
    {
        WadWriter wad;
        std::string error;
        ASSERT_TRUE(IWAD_Build(IwadOptions(), wad, &error)) << error;
        const std::string path = dir + "/qel.wad";
        ASSERT_TRUE(WADW_WriteFile(wad, path));
        ASSERT_NE(W_AddWadFile(path.c_str()), nullptr);
        // The hash covers the lumps known at this moment, so it is built after the file is added
        // and before the renderer looks lumps up by name.
        W_BuildLumpHash();
        // The sprite names are settled before the sprite tables are built from them.
        Quietly([] {
            R_Init();
            P_ResolveIwadSpriteNames();
            R_InitSpriteTables(SpriteNameTable);
        });
    }

    // The step is a plain function pointer, so a lambda passed here cannot capture anything. It
    // must not capture the output itself either, since the test library allows one capture per
    // stream at a time.
    static std::string Quietly(void (*step)())
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        step();
        std::string out = testing::internal::GetCapturedStdout();
        // The error output is fetched to end its capture, and then dropped.
        testing::internal::GetCapturedStderr();
        return out;
    }

    // MAP01 at skill 3 after some tics of walking and turning.
    void RunLevel(int tics)
    {
        // Static, because the game reads the commands through a global pointer while the tics run.
        static TicCommand cmds[NET_MAXPLAYERS];
        cmds[0] = TicCommand{};
        cmds[0].forward_move = 25;
        cmds[0].turn = 300;
        current_tic_commands = cmds;
        Quietly([] { G_StartNewGame(SK_HARD, 1, 1); });
        for (int tic = 0; tic < tics; tic++) {
            // G_Tick does not advance gametic, so the loop does it, as the main loop would.
            G_Tick();
            gametic++;
        }
        current_tic_commands = nullptr;
    }

    // The save is called directly, not requested through a game action, so the file is written, or
    // has failed, when this returns.
    static void Save(int32_t slot, const char *description)
    {
        gameFlow.saveSlot = slot;
        M_CopyBounded(gameFlow.saveDescription, description, sizeof(gameFlow.saveDescription));
        G_DoSaveGame();
    }

    // Returns 1 when the level was loaded and 0 when the file was refused.
    static int32_t Load(const std::string &path)
    {
        M_CopyBounded(gameFlow.pendingLoadPath, path.c_str(), sizeof(gameFlow.pendingLoadPath));
        return G_LoadSavedGame();
    }

    // Offset of the first class byte of the thinkers section for one player.
    static size_t ThinkersOffset()
    {
        // The first player record starts at byte 52, a sector takes 14 bytes, and a line takes 6
        // plus 10 for each side it has: 16 for a one-sided line and 26 for a two-sided one. The
        // sum holds for a save with one player.
        size_t at = 52 + SAVEGAME_PLAYER_SIZE + size_t(numSectors) * 14;
        for (int32_t i = 0; i < numLines; i++)
            at += 6 + 10 * ((lines[i].sideNum[0] != -1) + (lines[i].sideNum[1] != -1));
        return at;
    }
};

TEST_F(SavegameTest, LoadedLevelIsTheSavedOne)
{
    RunLevel(60);
    // a monster chasing the player: its target is restored by position
    MapObject *monster = nullptr;
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next)
        if (t->routine == P_MapObjectThinker && (P_ObjectOfThinker(t)->flags & MF_COUNT_KILL))
            monster = P_ObjectOfThinker(t);
    ASSERT_NE(monster, nullptr);
    monster->target = players[0].mapObject;
    // The position is taken before the save, because the pointer means nothing once the level has
    // been loaded again.
    const int32_t monsterAt = P_ThinkerListPosition(monster);
    gameFlow.totalLevelTime = 0x012345;
    const uint64_t saved = HashWorld();
    Save(2, "saved game");
    const std::string slot = G_SaveSlotPath(2);
    EXPECT_EQ(ReadFile(G_TempSavePath()).size(), 0u);   // renamed over the slot
    const std::vector<uint8_t> bytes = ReadFile(slot);
    ASSERT_GT(bytes.size(), 52u);
    EXPECT_STREQ(players[0].message, "game saved.");

    // A fresh game with nothing of the old level left, so whatever matches below must have come
    // from the file.
    Reset();
    LoadProjectIwad();
    ASSERT_EQ(Load(slot), 1);
    EXPECT_EQ(gameFlow.gameAction, GA_NONE);
    EXPECT_EQ(gameFlow.skill, SK_HARD);
    EXPECT_EQ(gameFlow.levelTime, 60);
    EXPECT_EQ(gameFlow.totalLevelTime, 0x012345);
    EXPECT_EQ(HashWorld(), saved);
    ASSERT_NE(players[0].mapObject, nullptr);
    EXPECT_EQ(players[0].mapObject->player, &players[0]);
    // Counting starts at 1 for the first thinker after the sentinel, to match the positions that
    // P_ThinkerListPosition gives.
    int32_t n = 1;
    MapObject *loadedMonster = nullptr;
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next, n++)
        if (n == monsterAt)
            loadedMonster = P_ObjectOfThinker(t);
    ASSERT_NE(loadedMonster, nullptr);
    EXPECT_EQ(loadedMonster->target, players[0].mapObject);

    // the loaded world runs on
    for (int tic = 0; tic < 10; tic++) {
        G_Tick();
        gametic++;
    }
    EXPECT_EQ(gameFlow.levelTime, 70);

    // with target restoring off, targets are dropped
    Reset();
    LoadProjectIwad();
    // Set after Reset, which turns the option back on.
    qel_restore_targets = 0;
    ASSERT_EQ(Load(slot), 1);
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next)
        if (t->routine == P_MapObjectThinker) {
            EXPECT_EQ(P_ObjectOfThinker(t)->target, nullptr);
        }
}

TEST_F(SavegameTest, HeaderBytes)
{
    RunLevel(3);
    gameFlow.levelTime = 0x1234567;   // 24 bits are kept
    // The description is longer than its field: 23 letters are kept and byte 23 holds the closing
    // zero, so X, Y and Z are lost.
    Save(0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const std::vector<uint8_t> b = ReadFile(G_SaveSlotPath(0));
    ASSERT_GT(b.size(), 60u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(b.data()), 23), "ABCDEFGHIJKLMNOPQRSTUVW");
    EXPECT_EQ(b[23], 0);
    // The version text fills the 16 bytes from 24 to 39; its 11 characters are followed by zeros,
    // which the loop below checks.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(b.data() + 24)), "version 109");
    for (int i = 24 + 11; i < 40; i++) {
        EXPECT_EQ(b[i], 0) << i;
    }
    EXPECT_EQ(b[40], SK_HARD);
    EXPECT_EQ(b[41], 1);
    EXPECT_EQ(b[42], 1);
    // One byte for each of the four player slots, with just the first in the game.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 43, b.begin() + 47), (std::vector<uint8_t>{1, 0, 0, 0}));
    // The level time is stored with its highest byte first, and 0x1234567 loses its leading 1.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 47, b.begin() + 50), (std::vector<uint8_t>{0x23, 0x45, 0x67}));
    EXPECT_EQ(b[50], 0);   // padding before the first player record at 52
    EXPECT_EQ(b[51], 0);
    EXPECT_EQ(b[52 + 4], PST_LIVE);
    EXPECT_EQ(b[52 + 16 + 16], uint8_t(players[0].health));   // health follows four Fixed values
    const size_t thinkers = ThinkersOffset();
    EXPECT_EQ(b[thinkers], TC_MOBJ);
    // The marker stands fourth from the end, before the three bytes of the total level time.
    // Cutting off those three leaves it as the last byte.
    EXPECT_EQ(b[b.size() - 4], SAVEGAME_END_MARKER);

    // a save without the trailing total time loads with total time 0
    std::vector<uint8_t> cut(b.begin(), b.end() - 3);
    const std::string path = dir + "/cut.dsg";
    WriteFile(path, cut);
    // A value other than 0, so that the check below tells a reset time from one that was left
    // alone.
    gameFlow.totalLevelTime = 77;
    ASSERT_EQ(Load(path), 1);
    EXPECT_EQ(gameFlow.totalLevelTime, 0);
    EXPECT_EQ(gameFlow.levelTime, 0x234567);
}

TEST_F(SavegameTest, OverflowWarningAboveTheOldBuffer)
{
    RunLevel(1);
    // Enough objects to push the file past the old limit, which the size check below confirms.
    // They may share one point, since spawning does not test for collisions.
    for (int i = 0; i < 1300; i++)
        P_SpawnMapObject(0, 0, ONFLOORZ, MT_ZOMBIEMAN);
    std::string out = Quietly([] { Save(1, "big"); });
    EXPECT_NE(out.find("Savegame overflow (vanilla crashes here)"), std::string::npos) << out;
    EXPECT_GT(ReadFile(G_SaveSlotPath(1)).size(), size_t(SAVEGAME_VANILLA_LIMIT));   // saved all the same

    // The option governs the warning alone; the savegame is as large as before.
    vanilla_savegame_limit = 0;
    out = Quietly([] { Save(1, "big"); });
    EXPECT_EQ(out.find("Savegame overflow"), std::string::npos);
}

TEST_F(SavegameTest, FailedWriteKeepsTheSlot)
{
    RunLevel(2);
    Save(3, "first");
    const std::vector<uint8_t> before = ReadFile(G_SaveSlotPath(3));
    ASSERT_FALSE(before.empty());

    // Written only in part (the file size limit stands in for a full disk):
    // the game goes on and the slot keeps the last good savegame.
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // The soft limit alone is lowered, so the process may raise it again afterwards.
    struct rlimit small = limit;
    small.rlim_cur = 2048;   // room for the captured output, not for the savegame
    ASSERT_GT(before.size(), size_t(small.rlim_cur));
    // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is ignored
    // the write fails with an error instead, as on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Save(3, "second");
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // The limit is lifted before the checks, so that these and the rest of the test can write
    // files again.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_NE(err.find("Error while writing save game"), std::string::npos) << err;
    EXPECT_STREQ(players[0].message, "game not saved: could not write the file.");
    EXPECT_EQ(gameFlow.gameAction, GA_NONE);
    EXPECT_EQ(ReadFile(G_SaveSlotPath(3)), before);
    // The partly written temporary file is gone too, so it cannot be taken for a savegame.
    EXPECT_EQ(ReadFile(G_TempSavePath()).size(), 0u);

    // the temporary name is taken by a directory: nothing can be written there
    const std::string blocked = dir + "/blocked/";
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((blocked + "temp.dsg").c_str(), 0700), 0);
    const std::string slot = blocked + "vornsav3.dsg";
    // The slot gets the good bytes by hand, because the game itself cannot save into this folder.
    WriteFile(slot, before);
    savegameDir = const_cast<char *>(blocked.c_str());
    // The path lies in a folder that does not exist, so the recovery copy cannot be written
    // either.
    setenv("TEMP", (blocked + "temp.dsg/missing").c_str(), 1);
    // The game goes on and says so on screen (in a child: TEMP is read once a run).
    EXPECT_EXIT(
        {
            Save(3, "second");
            const char *shown = players[0].message;
            exit(shown != nullptr && std::string(shown) == "game not saved: could not write the file." &&
                         players[0].messageLock == 1 && gameFlow.gameAction == GA_NONE
                     ? 0
                     : 1);
        },
        testing::ExitedWithCode(0), "");
    unsetenv("TEMP");
    // The child worked on the same files, so the slot is compared once more here in the parent.
    EXPECT_EQ(ReadFile(slot), before);
}

// The recovery copy goes to a folder of its own: a file of the user's of
// that name in the temporary folder stays as it was.
TEST_F(SavegameTest, RecoveryCopyHasAFolderOfItsOwn)
{
    const std::string temp = TMP_ProcessTempDir("qel-saveg-temp");   // before anything reads TEMP
    const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
    WriteFile(temp + "/recovery.dsg", mine);
    RunLevel(2);
    const std::string blocked = dir + "/blocked/";
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((blocked + "temp.dsg").c_str(), 0700), 0);   // no temporary file can be made
    // With the temporary name taken by a directory, the save has to turn to the recovery copy in
    // the TEMP folder.
    savegameDir = const_cast<char *>(blocked.c_str());

    testing::internal::CaptureStdout();
    Save(3, "second");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(players[0].message, "game not saved: could not write the file.");
    std::smatch saved;
    // The path of the copy is not known beforehand, so it is read from the message, between the
    // quotes.
    ASSERT_TRUE(std::regex_search(out, saved, std::regex("is saved in '([^']*)' for recovery"))) << out;
    const std::string copy = saved[1].str();
    // Searching backwards from position 0 can match at the start alone, so this tests that the
    // path begins with the prefix.
    EXPECT_EQ(copy.rfind(temp + "/qel-", 0), 0u) << copy;
    EXPECT_GT(ReadFile(copy).size(), 1000u);
    EXPECT_EQ(ReadFile(temp + "/recovery.dsg"), mine);
    // This folder is separate from dir, which is the one that TearDown removes.
    TMP_RemoveTree(temp);
}

// A raise door used on a sector whose floor moves writes -1 into the mover's
// new flat; the mover never gives it, and the savegame loads.
TEST_F(SavegameTest, DoorUsedOverAFloorMoverLoads)
{
    RunLevel(2);
    Line *line = nullptr;
    // Takes the first two-sided line whose back sector has no mover yet, so that the floor mover
    // made below is the one the door meets.
    for (int32_t i = 0; i < numLines && line == nullptr; i++)
        if (lines[i].sideNum[1] != -1 && !lines[i].backSector->specialData)
            line = &lines[i];
    ASSERT_NE(line, nullptr);
    Sector *sec = line->backSector;
    FloorMotion *floor = P_NewSectorMover<FloorMotion>(sec, P_FloorMotionThink);
    floor->type = FLOOR_RAISE_TO_NEXT;
    floor->direction = 1;
    floor->speed = FX_UNIT;
    floor->destination = sec->floorHeight + 64 * FX_UNIT;
    // The line becomes a door for the one call and then gets its own special back, so the save
    // holds the level's usual line.
    const int16_t special = line->special;
    line->special = 1;
    testing::internal::CaptureStderr();
    EV_VerticalDoor(line, players[0].mapObject);
    testing::internal::GetCapturedStderr();
    line->special = special;
    // Makes sure that the -1 is really there; without it the load below would prove nothing.
    ASSERT_EQ(floor->newFloorFlat, -1);
    const uint64_t saved = HashWorld();
    Save(5, "door on a lift");

    Reset();
    LoadProjectIwad();
    ASSERT_EQ(Load(G_SaveSlotPath(5)), 1);
    EXPECT_EQ(HashWorld(), saved);
}

// A scrolling wall goes on from the offset it was saved with.
TEST_F(SavegameTest, ScrollingWallKeepsItsOffset)
{
    MapBuilder mb;
    MapSector room;
    MB_AddRect(mb, room, 0, 0, 256, 256);
    MapLineProps scroll;
    scroll.special = 48;   // scrolls left
    // The west wall of the room is the one that scrolls; the other walls keep the default
    // properties.
    MB_SetLines(mb, {0, 0}, {0, 256}, scroll);
    MB_AddThing(mb, 64, 64, 0, 1);
    const MapLevel level = LF_BuildLevel(mb);
    // The level takes the name MAP01, which RunLevel starts, so it must be added after the
    // project's IWAD to take precedence, and again after each Reset.
    auto addLevel = [&] {
        WadWriter wad;
        MB_AddToWad(wad, "MAP01", level);
        ASSERT_TRUE(LF_WriteAndAddWad(wad, dir + "/scroll.wad"));
    };
    addLevel();
    RunLevel(7);
    // Finds the front side of the scrolling line anew on each call, since loading a level replaces
    // the arrays.
    auto scrolled = [] {
        for (int32_t i = 0; i < numLines; i++)
            if (lines[i].special == 48)
                return &sides[lines[i].sideNum[0]];
        // The cast gives both returns the same type, which a lambda without a declared return type
        // needs.
        return static_cast<Side *>(nullptr);
    };
    ASSERT_NE(scrolled(), nullptr);
    const Fixed offset = scrolled()->xOffset;
    EXPECT_GT(offset, 0);
    Save(6, "scrolling");

    Reset();
    LoadProjectIwad();
    addLevel();
    ASSERT_EQ(Load(G_SaveSlotPath(6)), 1);
    EXPECT_EQ(scrolled()->xOffset, offset);
    // One tic moves the wall by exactly one unit, so the scroller itself is active again and not
    // just its offset restored.
    G_Tick();
    EXPECT_EQ(scrolled()->xOffset, offset + FX_UNIT);
}

// Every damaged file is refused with its fault named, before the running
// game changes; the game goes on as it was.
TEST_F(SavegameTest, DamagedSavegamesAreRefused)
{
    RunLevel(20);
    Save(4, "good");
    const std::vector<uint8_t> good = ReadFile(G_SaveSlotPath(4));
    const size_t thinkers = ThinkersOffset();
    ASSERT_LT(thinkers + 8, good.size());
    // The record starts at the next multiple of 4 after the class byte: with the class byte at
    // 1001, bytes 1002 and 1003 are padding and the record begins at 1004.
    const size_t record = (thinkers + 1 + 3) & ~size_t(3);   // the first object, after its class byte and padding
    const size_t world = 52 + SAVEGAME_PLAYER_SIZE;
    const uint64_t running = HashWorld();
    // Writes the lowest byte first, as the savegame stores its 32-bit values: 0x7000 becomes 00 70
    // 00 00.
    auto put32 = [](std::vector<uint8_t> &b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };

    // The cut files are made in the table; the others start as the good file and are damaged below
    // by their index, so a new row must not shift the ones after it. An empty message means that
    // the refusal prints nothing.
    struct Case { const char *what; std::vector<uint8_t> bytes; const char *message; } cases[] = {
        {"short file",            std::vector<uint8_t>(good.begin(), good.begin() + 30), "shorter than a savegame header"},
        {"other version",         good, ""},
        {"bad weapon",            good, "unknown weapon"},
        {"truncated player",      std::vector<uint8_t>(good.begin(), good.begin() + 100), "ends inside the player"},
        {"no player",             good, "no player"},
        {"unknown skill",         good, "skill 9"},
        {"level not in the WADs", good, "not in the loaded WADs"},
        {"unknown thinker class", good, "Unknown tclass 9 in savegame"},
        {"bad state row",         good, "unknown state"},
        {"truncated objects",     std::vector<uint8_t>(good.begin(), good.begin() + thinkers + 40), "ends inside the map objects"},
        {"bad end marker",        good, "Bad savegame"},
        {"bad flat",              good, "unknown flat"},
        {"last look past the players", good, "looks first at player slot 1073741824"},
        {"sprite frame not drawn", good, "frame 28672 of sprite"},
        // what a file of the other game shows: its level's data does not fit
        {"another game's episode", good, "belongs to another game or IWAD: sector 0 has the unknown flat"},
        {"an episode no game has", good, "belongs to another game or IWAD: skill 3, episode 0, map 1 do not exist"},
    };
    cases[1].bytes[24 + 10] = '6';   // "version 106"
    cases[2].bytes[52 + 112] = 99;
    // Clears the first of the four player flags, which leaves the savegame without a player.
    cases[4].bytes[43] = 0;
    cases[5].bytes[40] = 9;
    cases[6].bytes[42] = 99;
    cases[7].bytes[thinkers] = 9;
    put32(cases[8].bytes, record + 100, 0x7fff);
    cases[10].bytes[good.size() - 4] = 0x1e;
    // A sector begins with two 16-bit heights, so its floor flat is at bytes 4 and 5; together
    // these bytes give 0x7fff.
    cases[11].bytes[world + 4] = 0xff;   // sector 0 floor flat
    cases[11].bytes[world + 5] = 0x7f;
    // 0x40000000 is the 1073741824 of the expected message, as 0x7000 in the next line is the
    // 28672.
    put32(cases[12].bytes, record + 136, 0x40000000);
    put32(cases[13].bytes, record + 40, 0x7000);
    // The same bad flat as in case 11, but with episode 3 in the header, which turns the refusal
    // into one about another game.
    cases[14].bytes = cases[11].bytes;
    cases[14].bytes[41] = 3;
    cases[15].bytes[41] = 0;
    CT_Init();   // the message font, for the width of its lines
    int wrapped = 0;
    for (Case &c : cases) {
        const std::string path = dir + "/refused.dsg";
        WriteFile(path, c.bytes);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Load(path), 0) << c.what;
        const std::string out = testing::internal::GetCapturedStdout();
        if (*c.message)
            EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
        else
            EXPECT_EQ(out, "") << c.what;
        // the player's message says the same on lines that fit the screen
        if (*c.message) {
            // A copy, because the next load gives the player another message.
            const std::string message = players[0].message;
            std::string flat = message;
            // The line breaks become spaces, so the text can be compared whatever the place where
            // it was wrapped.
            std::replace(flat.begin(), flat.end(), '\n', ' ');
            // For another game the player gets the general sentence, while the output also names
            // the detail.
            if (out.find("another game") != std::string::npos)
                EXPECT_EQ(flat, "Savegame refused: it belongs to another game or IWAD") << c.what;
            else
                EXPECT_TRUE(flat.find("Savegame refused: ") == 0 && flat.find(c.message) != std::string::npos)
                    << c.what << ": " << flat;
            std::stringstream lines(message);
            for (std::string line; std::getline(lines, line);)
                EXPECT_LE(M_SmallTextWidth(line.c_str()), SCREENWIDTH) << c.what << ": " << line;
            wrapped += message.find('\n') != std::string::npos;
        }
        // The level kept running through all earlier cases, so a change made by one refused load
        // would show here.
        EXPECT_EQ(HashWorld(), running) << c.what;
        EXPECT_EQ(gameFlow.gameAction, GA_NONE);
    }
    EXPECT_GT(wrapped, 0) << "no refusal was long enough to need a second line";
    // The good file still loads after all the refusals, so none of them left the loader in a bad
    // state.
    EXPECT_EQ(Load(G_SaveSlotPath(4)), 1);
}

}  // namespace
