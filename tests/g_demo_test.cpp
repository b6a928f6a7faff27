// Demos: a recording holds the header and every command byte for byte, plays
// back into the same commands and game settings, survives a full buffer, and
// damaged demos are refused or end cleanly; the time-demo report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

#include "iwad_art.h"
#include "level_fixture.h"
#include "map_builder.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "d_loop.h"
#include "d_main.h"
#include "d_mode.h"
#include "d_player.h"
#include "d_title.h"
#include "deh_str.h"
#include "g_demo.h"
#include "g_game.h"
#include "g_input.h"
#include "i_system.h"
#include "info.h"
#include "m_argv.h"
#include "m_menu.h"
#include "m_random.h"
#include "p_setup.h"
#include "r_data.h"
#include "r_defs.h"
#include "w_wad.h"
#include "z_zone.h"

namespace {

// Runs what ends the program with its standard output sent to standard error,
// where a death test reads it.
template <typename F> void Finished(F end)
{
    // Flushed before descriptor 1 is redirected; text still buffered would otherwise come out on
    // stderr and break the patterns anchored with ^. The redirect stays inside the death test's
    // child process.
    fflush(stdout);
    dup2(2, 1);
    end();
}

TicCommand Cmd(int8_t forward, int8_t side, int16_t turn, uint8_t buttons)
{
    // Value-initialised, so the fields not set here, chat_char and consistency among them, start
    // at zero.
    TicCommand c{};
    c.forward_move = forward;
    c.side_move = side;
    c.turn = turn;
    c.buttons = buttons;
    return c;
}

// The header fields in file order.
struct Header {
    // Tests fill this by position, so the order of the fields matters as much in the initialisers
    // as in DemoBytes.
    uint8_t version, skill, episode, map, deathmatch, respawn, fast, nomonsters, console;
    uint8_t inGame[4];
};

// The file as the old executables lay it out, written independently of the
// module under test.
Bytes DemoBytes(const Header &h, const std::vector<TicCommand> &cmds, bool long_tics, bool marker = true)
{
    Bytes out;
    // Thirteen bytes, one per field; the sizes worked out in the tests below start from this 13.
    for (uint8_t b : {h.version, h.skill, h.episode, h.map, h.deathmatch, h.respawn, h.fast, h.nomonsters,
                      h.console, h.inGame[0], h.inGame[1], h.inGame[2], h.inGame[3]})
        WADW_Put8(out, b);
    for (const TicCommand &c : cmds) {
        WADW_Put8(out, uint8_t(c.forward_move));
        WADW_Put8(out, uint8_t(c.side_move));
        // A command takes 5 bytes with long tics and 4 with short ones. The short form keeps the
        // high byte of the turn: -640 is 0xFD80 and is stored as 0xFD.
        if (long_tics)
            WADW_Put16(out, c.turn);
        else
            WADW_Put8(out, uint8_t((c.turn >> 8) & 0xff));
        WADW_Put8(out, c.buttons);
    }
    // The marker stands where the next command's forward byte would be, and a forward move of -128
    // is the same byte. Commands meant for playback must avoid that value; TwoPlayerTics uses -128
    // only for the side move.
    if (marker)
        WADW_Put8(out, 0x80);
    return out;
}

Bytes ReadFile(const std::string &path)
{
    // A file that cannot be opened reads as empty, so a missing recording shows up as a failed
    // comparison with the expected bytes.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// two players, three tics: a turn of 300 keeps only its high byte in short tics
const std::vector<TicCommand> TwoPlayerTics = {
    Cmd(25, -24, 300, BT_ATTACK),   Cmd(-50, 40, -640, BT_USE),
    Cmd(50, 0, 1280, BT_CHANGE | (2 << BT_WEAPONSHIFT)), Cmd(0, 0, 0, 0),
    Cmd(-25, 24, -1, BT_SPECIAL | BTS_PAUSE), Cmd(127, -128, 32767, 0xff & ~BT_SPECIAL),
};

// A clock that moves only when a test adds to it or FakeDelay is called, which makes the timed
// result exact.
uint64_t fakeMs;
uint64_t FakeTicks() { return fakeMs; }
void     FakeDelay(uint32_t ms) { fakeMs += ms; }

// Gives each test a fresh game and a temporary directory for its WADs and recordings. Finishing a
// recording ends the program, so tests do that in a death test's child process; the file it writes
// stays on disk for the parent to read, while the parent's own recording state is left unfinished.
class DemoTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        dir = TMP_MakeDir("qel-demo");
        Reset();
    }

    // Also called in the middle of tests, to drop the recording a child process finished but the
    // parent did not, or the level and playback left by the previous case. It keeps dir, so files
    // already written can still be read.
    void Reset()
    {
        LF_ResetGame(32 << 20, {"-nogui"});
        LF_ResetGameFlow();
        gameFlow.gameState = GS_TITLESCREEN;
        memset(gameKeyDown, 0, sizeof(gameKeyDown));
        singletics = 0;
        titleAdvancePending = 0;
        vanilla_demo_limit = 1;
        lowResTurning = 0;
    }
    void TearDown() override
    {
        // The time-demo test installs the fake clock; it is taken out here so that it does not
        // carry over into later tests.
        I_SetTickSource(nullptr, nullptr);
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }

    void SetArgs(std::vector<const char *> extra)
    {
        // The new command line replaces the one given in Reset, so -nogui has to be repeated here.
        std::vector<const char *> argv = {"qel-vorn", "-nogui"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        M_SetCommandLine(int32_t(argv.size()), argv.data());
    }

    // MAP01: one room with starts for players 1 and 2 and deathmatch; optional lumps beside it.
    void AddLevelWad(const std::vector<WadWriterLump> &extra = {})
    {
        MapBuilder mb;
        MapSector room;
        room.floor = 0;
        room.ceiling = 128;
        MB_AddRect(mb, room, 0, 0, 512, 512);
        MB_AddThing(mb, 64, 64, 0, 1);
        MB_AddThing(mb, 256, 256, 0, 2);
        for (int32_t i = 0; i < 4; ++i)   // deathmatch starts
            MB_AddThing(mb, 128 + 64 * i, 400, 0, 11);
        MapLevel level;
        std::string error;
        // A failed ASSERT in a helper returns from the helper only. The calling test is marked as
        // failed but still runs on without its level.
        ASSERT_TRUE(MB_Build(mb, level, &error)) << error;
        WadWriter wad;
        wad.iwad = true;
        IwadOptions opt;
        ART_AddTextures(wad, opt);
        ART_AddFlats(wad, opt);
        MB_AddToWad(wad, "MAP01", level);
        // Lumps passed here sit inside the same WAD as the level, which is how tests get a demo
        // that does not come from a file of its own.
        for (const WadWriterLump &l : extra)
            wad.lumps.push_back(l);
        const std::string path = dir + "/levels.wad";
        ASSERT_TRUE(LF_WriteAndAddWad(wad, path));
        // Textures and flats are set up from the loaded lumps, so this has to follow the adding of
        // the WAD.
        R_InitTextures();
        R_LoadFlatRange();
    }

    // A demo file beside the level WAD; it becomes a lump named after it.
    void AddDemoFile(const std::string &name, const Bytes &bytes)
    {
        const std::string path = dir + "/" + name;
        ASSERT_TRUE(WADW_WriteBytes(bytes, path));
        ASSERT_NE(W_AddWadFile(path.c_str()), nullptr);
        // Rebuilt after the file is added so that the playback request can find the new lump by
        // name.
        W_BuildLumpHash();
    }

    // The level set-up reports on both streams.
    static std::string Quietly(void (*step)())
    {
        // Returns what the step wrote to stdout and drops its stderr. The step must return
        // normally; calls expected to end the program go through EXPECT_EXIT instead.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        step();
        std::string out = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        return out;
    }

    // These values must agree with RecordedHeader field by field. Neighbours mostly differ, so two
    // header bytes written in the wrong order would show in the comparison.
    void SetGameForRecording()
    {
        gameFlow.skill = 3;
        gameFlow.episode = 1;
        gameFlow.map = 1;
        gameFlow.deathmatch = 2;
        gameFlow.respawnOption = 1;
        gameFlow.fastOption = 0;
        gameFlow.noMonstersOption = 1;
        gameFlow.consolePlayer = 1;
        gameFlow.playerInGame[0] = gameFlow.playerInGame[1] = 1;
    }
};

const Header RecordedHeader = {109, 3, 1, 1, 2, 1, 0, 1, 1, {1, 1, 0, 0}};

TEST_F(DemoTest, VersionCodeFollowsTheEmulatedVersion)
{
    // From VERSION_1_9 on, the listed versions share code 109, so the code alone does not tell
    // them apart.
    struct Case { GameVersion version; int32_t code; } cases[] = {
        {VERSION_1_666, 106}, {VERSION_1_7, 107}, {VERSION_1_8, 108}, {VERSION_1_9, 109},
        {VERSION_ULTIMATE, 109}, {VERSION_FINAL, 109}, {VERSION_GLOAM, 109},
    };
    for (const Case &c : cases) {
        gameVersion = c.version;
        EXPECT_EQ(G_DemoVersionCode(), c.code) << c.version;
    }
    // This version has no code and the call ends the program with status 255. EXPECT_EXIT runs it
    // in a child process, so the test itself goes on.
    gameVersion = VERSION_1_2;
    EXPECT_EXIT(G_DemoVersionCode(), testing::ExitedWithCode(255), "Vorn 1.2 does not have a version code!");
}

TEST_F(DemoTest, RecordingWritesHeaderAndCommandsByteForByte)
{
    struct Case {
        // The command-line switches of the case; written_long is the outcome expected from the two
        // together.
        bool longtics, strict;
        bool written_long;   // the format actually written
    } cases[] = {
        {false, false, false},
        {true, false, true},
        {true, true, false},   // the strict gate wins: version code, turns in steps of 256
    };
    for (const Case &c : cases) {
        const std::string label = std::string(c.longtics ? "-longtics " : "") + (c.strict ? "-strictdemos" : "");
        std::vector<const char *> args;
        if (c.longtics)
            args.push_back("-longtics");
        if (c.strict)
            args.push_back("-strictdemos");
        SetArgs(args);
        // The previous case finished its demo only in a child process, so the parent still holds
        // that buffer. A new zone starts the case without it.
        Z_InitForTest(32 << 20);
        SetGameForRecording();
        // The index of the case names the file, rec0 to rec2, so one case never reads another's
        // recording. The pattern below expects that single digit.
        const std::string base = dir + "/rec" + std::to_string(&c - cases);

        G_PrepareDemoRecording(base.c_str());
        EXPECT_EQ(gameFlow.demoRecording, 1) << label;
        EXPECT_EQ(gameFlow.userGame, 0) << label;
        testing::internal::CaptureStdout();
        G_WriteDemoHeader();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("Warning: Recording a demo file with a non-vanilla extension (Vorn 1.91 demo format). "
                           "Use -strictdemos to disable this extension.\n") != std::string::npos,
                  c.written_long)
            << label;
        // Short tics can store turns only in steps of 256, so low-resolution turning must be on
        // exactly when the long format is not written.
        EXPECT_EQ(lowResTurning, !c.written_long) << label;

        for (const TicCommand &original : TwoPlayerTics) {
            TicCommand cmd = original;
            // Neither field is part of the demo format. They are given recognisable values to show
            // that the call leaves them as they were.
            cmd.chat_char = 'x';
            cmd.consistency = 77;
            G_WriteDemoTiccmd(&cmd);
            // the game runs exactly what a playback will read
            const int16_t turn = c.written_long ? original.turn : int16_t(original.turn & ~0xff);
            // The call rewrites the turn in place. In short tics 300 becomes 256, -640 becomes
            // -768 and -1 becomes -256; in long tics they stay as they are.
            EXPECT_EQ(cmd.turn, turn) << label << " turn " << original.turn;
            EXPECT_EQ(cmd.forward_move, original.forward_move) << label;
            EXPECT_EQ(cmd.side_move, original.side_move) << label;
            EXPECT_EQ(cmd.buttons, original.buttons) << label;
            EXPECT_EQ(cmd.chat_char, 'x') << label;
            EXPECT_EQ(cmd.consistency, 77) << label;
        }
        // The child process writes the file before it exits, which is why the parent can read it
        // below.
        EXPECT_EXIT(Finished(G_FinishDemo), testing::ExitedWithCode(0), "^Demo .*/rec[0-9].lmp recorded\n$") << label;

        Header h = RecordedHeader;
        if (c.written_long)
            h.version = 111;
        // Both formats start from the same original commands; DemoBytes does the cutting of the
        // turn, so the module's output is not checked against itself.
        EXPECT_EQ(ReadFile(base + ".lmp"), DemoBytes(h, TwoPlayerTics, c.written_long)) << label;
    }
}

TEST_F(DemoTest, RecordedDemoPlaysBackTheSameCommandsAndSettings)
{
    SetGameForRecording();
    const std::string base = dir + "/round";
    G_PrepareDemoRecording(base.c_str());
    G_WriteDemoHeader();
    std::vector<TicCommand> ran;
    // Iterates over copies because the write call may change the turn. What it leaves in cmd is
    // what playback must return, so ran is filled after the call.
    for (TicCommand cmd : TwoPlayerTics) {
        G_WriteDemoTiccmd(&cmd);
        ran.push_back(cmd);
    }
    EXPECT_EXIT(Finished(G_FinishDemo), testing::ExitedWithCode(0), "^Demo .*round.lmp recorded\n$");
    EXPECT_EQ(ReadFile(base + ".lmp"), DemoBytes(RecordedHeader, TwoPlayerTics, false));

    // the parent never finished: start afresh and play the file
    Reset();
    // The level goes in first: starting the playback loads MAP01 at once, and that must already be
    // there.
    AddLevelWad();
    AddDemoFile("round.lmp", ReadFile(base + ".lmp"));
    G_RequestDemoPlayback("round");
    EXPECT_EQ(gameFlow.gameAction, GA_PLAYDEMO);
    EXPECT_EQ(gameFlow.noDrawing, 0);
    Quietly(G_StartDemoPlayback);

    EXPECT_EQ(gameFlow.gameAction, GA_NONE);
    EXPECT_EQ(gameFlow.gameState, GS_LEVEL);
    EXPECT_EQ(gameFlow.demoPlayback, 1);
    EXPECT_EQ(gameFlow.userGame, 0);
    EXPECT_EQ(gameFlow.skill, 3);
    EXPECT_EQ(gameFlow.map, 1);
    EXPECT_EQ(gameFlow.deathmatch, 2);
    EXPECT_EQ(gameFlow.respawnOption, 1);
    EXPECT_EQ(gameFlow.fastOption, 0);
    EXPECT_EQ(gameFlow.noMonstersOption, 1);
    EXPECT_EQ(gameFlow.consolePlayer, 1);
    EXPECT_EQ(gameFlow.playerInGame[1], 1);
    EXPECT_EQ(gameFlow.playerInGame[2], 0);
    // slot 1 in the game makes a network demo even when played alone
    EXPECT_EQ(gameFlow.netGame, 1);
    EXPECT_EQ(gameFlow.netDemo, 1);
    // A tic holds one command for each player in the game: 6 commands for 2 players make 3 tics.
    EXPECT_EQ(gameFlow.demoTotalTics, 3);
    EXPECT_EQ(precacheGraphics, 1);

    for (size_t i = 0; i < ran.size(); ++i) {
        // Starts with values found nowhere in the recording, so a field the reader failed to set
        // would show.
        TicCommand cmd = Cmd(9, 9, 9, 9);
        cmd.chat_char = 'k';
        G_ReadDemoTicCommand(&cmd);
        EXPECT_EQ(cmd.forward_move, ran[i].forward_move) << i;
        EXPECT_EQ(cmd.side_move, ran[i].side_move) << i;
        EXPECT_EQ(cmd.turn, ran[i].turn) << i;
        EXPECT_EQ(cmd.buttons, ran[i].buttons) << i;
        EXPECT_EQ(cmd.chat_char, 'k') << i;   // never stored
    }
    EXPECT_EQ(gameFlow.demoPlayback, 1);

    // the end marker ends the demo and hands back to the title sequence
    TicCommand live = Cmd(1, 2, 3, 4);
    // Reading the marker must leave the live command untouched while the playback state is
    // cleared.
    G_ReadDemoTicCommand(&live);
    EXPECT_EQ(live.forward_move, 1);
    EXPECT_EQ(gameFlow.demoPlayback, 0);
    EXPECT_EQ(titleAdvancePending, 1);
    // These settings were on during the playback. A single leftover would make the sum non-zero
    // and carry the demo's rules into the next game.
    EXPECT_EQ(gameFlow.netGame + gameFlow.netDemo + gameFlow.deathmatch, 0);
    EXPECT_EQ(gameFlow.respawnOption + gameFlow.fastOption + gameFlow.noMonstersOption, 0);
    EXPECT_EQ(gameFlow.playerInGame[0], 1);
    EXPECT_EQ(gameFlow.playerInGame[1], 0);
    EXPECT_EQ(gameFlow.consolePlayer, 0);
    // With no demo playing or recording, the call returns 0 instead of ending the program.
    EXPECT_EQ(G_FinishDemo(), 0);
}

TEST_F(DemoTest, LongTicsPlayFromALmpFileOnly)
{
    const Header h = {111, 2, 1, 1, 0, 0, 0, 0, 0, {1, 0, 0, 0}};
    // Turns that do not survive short tics: 300 would come back as 256 and -300 as -512. Reading
    // them back exactly shows that both bytes were used.
    const std::vector<TicCommand> tics = {Cmd(25, 0, 300, 0), Cmd(0, 5, -300, BT_USE)};
    // The same bytes are supplied twice, as a lump in the level WAD and as a file of their own, so
    // only where the demo comes from differs.
    AddLevelWad({{"WADDEMO", DemoBytes(h, tics, true)}});
    AddDemoFile("long.lmp", DemoBytes(h, tics, true));

    G_RequestDemoPlayback("long");
    const std::string out = Quietly(G_StartDemoPlayback);
    EXPECT_NE(out.find("Warning: Playing back a demo file with a non-vanilla extension (Vorn 1.91 demo format). "
                       "Use -strictdemos to disable this extension.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(longTics, 1);
    EXPECT_EQ(gameFlow.demoTotalTics, 2);
    EXPECT_EQ(gameFlow.netGame, 0);
    for (const TicCommand &want : tics) {
        TicCommand cmd{};
        G_ReadDemoTicCommand(&cmd);
        EXPECT_EQ(cmd.turn, want.turn);
        EXPECT_EQ(cmd.side_move, want.side_move);
    }

    // inside a WAD the extension is refused and the version byte mismatches
    G_RequestDemoPlayback("waddemo");
    EXPECT_EXIT(G_StartDemoPlayback(), testing::ExitedWithCode(255),
                "read 111, should be 109.*v1.91 hack demo\\?");
    SetArgs({"-strictdemos"});
    // The same file that played above is now refused, because the strict switch turns the
    // extension off for single files too.
    G_RequestDemoPlayback("long");
    EXPECT_EXIT(G_StartDemoPlayback(), testing::ExitedWithCode(255), "read 111, should be 109.*v1.91 hack demo\\?");
}

TEST_F(DemoTest, DamagedDemosAreRefusedOrEndCleanly)
{
    const Header good = {109, 2, 1, 1, 0, 0, 0, 0, 0, {1, 0, 0, 0}};
    // Builds a sound one-command demo and replaces a single byte. Offsets follow the header order:
    // 0 is the version, 8 the console player, 9 the in-game flag of the first player.
    auto with = [&](int offset, uint8_t value) {
        Bytes b = DemoBytes(good, {Cmd(1, 2, 0, 0)}, false);
        b[size_t(offset)] = value;
        return b;
    };
    Bytes header_only = DemoBytes(good, {}, false, false);
    // 13 header bytes, one command of 4 and 2 stray bytes make 19. Only (19 - 13) / 4 = 1 whole
    // tic may be counted and played.
    Bytes cut = DemoBytes(good, {Cmd(7, 0, 0, 0)}, false, false);
    cut.push_back(9);
    cut.push_back(9);   // half a command, no end marker

    struct Case {
        const char *label;
        Bytes       bytes;
        // A non-null pattern means the program must end, and the remaining fields are then not
        // looked at.
        const char *fatal;      // regex of the error, or nullptr
        int32_t     started;    // the game started (otherwise skipped at once)
        // total is the tic count found when playback starts, playable the number of reads that
        // must succeed before the next one ends the demo.
        int32_t     total, playable;
    } cases[] = {
        {"empty", Bytes(), nullptr, 0, 0, 0},
        {"12 bytes", Bytes(12, 109), nullptr, 0, 0, 0},
        {"header, no marker", header_only, nullptr, 1, 0, 0},
        {"cut in a command", cut, nullptr, 1, 1, 1},
        {"flags above 1", with(9, 7), nullptr, 1, 1, 1},
        {"version 110", with(0, 110), "different game version!\n\\(read 110, should be 109\\).*1\\.10 \\(unknown\\)", 0, 0, 0},
        {"version 3", with(0, 3), "read 3, should be 109.*This appears to be v1\\.0/v1\\.1/v1\\.2\\.", 0, 0, 0},
        {"version 255", with(0, 255), "2\\.55 \\(unknown\\)", 0, 0, 0},
        {"console player 4", with(8, 4), "damaged \\(console player 4\\)", 0, 0, 0},
        {"console player 200", with(8, 200), "damaged \\(console player 200\\)", 0, 0, 0},
        {"no player", with(9, 0), "damaged \\(no player in the game\\)", 0, 0, 0},
        {"console absent", with(8, 2), "console player 2 is not in the game", 0, 0, 0},
    };
    for (const Case &c : cases) {
        // A case that starts leaves a level loaded and its WAD in the lump table, so the next
        // DEMO1 needs a clean game.
        Reset();
        AddLevelWad({{"DEMO1", c.bytes}});
        G_RequestDemoPlayback("demo1");
        // The failing start runs in a child process and leaves nothing to check in the parent, so
        // the loop moves on.
        if (c.fatal != nullptr) {
            EXPECT_EXIT(G_StartDemoPlayback(), testing::ExitedWithCode(255), c.fatal) << c.label;
            continue;
        }
        Quietly(G_StartDemoPlayback);
        EXPECT_EQ(gameFlow.gameAction, GA_NONE) << c.label;
        EXPECT_EQ(gameFlow.gameState, c.started ? GS_LEVEL : GS_TITLESCREEN) << c.label;
        EXPECT_EQ(gameFlow.demoPlayback, c.started) << c.label;
        // A demo too short to start is skipped at once: the title sequence is told to advance and
        // the game state stays at the title screen.
        EXPECT_EQ(titleAdvancePending, !c.started) << c.label;
        if (!c.started)
            continue;
        EXPECT_EQ(gameFlow.demoTotalTics, c.total) << c.label;
        EXPECT_EQ(gameFlow.playerInGame[0], 1) << c.label;
        for (int32_t i = 0; i < c.playable; ++i) {
            TicCommand cmd{};
            G_ReadDemoTicCommand(&cmd);
            EXPECT_EQ(gameFlow.demoPlayback, 1) << c.label;
        }
        // This read finds either the marker or the end of the data. The threes must survive it,
        // and the playback must end in both situations.
        TicCommand cmd = Cmd(3, 3, 3, 3);
        testing::internal::CaptureStdout();
        G_ReadDemoTicCommand(&cmd);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(cmd.forward_move, 3) << c.label;   // nothing read past the end
        EXPECT_EQ(gameFlow.demoPlayback, 0) << c.label;
        EXPECT_EQ(titleAdvancePending, 1) << c.label;
    }

    // a demo asked for by name must exist; a title demo the IWAD lacks is passed over
    Reset();
    AddLevelWad();
    G_RequestDemoPlayback("demo2");
    Quietly(G_StartDemoPlayback);
    EXPECT_EQ(titleAdvancePending, 1);
    EXPECT_EQ(gameFlow.demoPlayback, 0);
    // Marks the demo as one asked for by name. The same missing lump that was passed over above
    // now ends the program with an error naming it.
    gameFlow.singleDemo = 1;
    G_RequestDemoPlayback("demo2");
    EXPECT_EXIT(G_StartDemoPlayback(), testing::ExitedWithCode(255), "demo2");
}

TEST_F(DemoTest, FullBufferDoublesAndKeepsEveryCommand)
{
    // The buffer grows in both cases; the setting decides only whether the player is warned about
    // it.
    struct Case { int32_t vanilla_limit; int32_t warnings; } cases[] = {{1, 2}, {0, 0}};
    for (const Case &c : cases) {
        Reset();
        SetArgs({"-maxdemo", "1"});   // 1 KiB
        vanilla_demo_limit = c.vanilla_limit;
        gameFlow.skill = 2;
        gameFlow.map = 1;
        const std::string base = dir + "/long" + std::to_string(c.vanilla_limit);
        G_PrepareDemoRecording(base.c_str());
        G_WriteDemoHeader();

        std::vector<TicCommand> tics;
        std::vector<int32_t> warned_at;
        testing::internal::CaptureStdout();
        for (int32_t i = 0; i < 600; ++i) {
            // The casts wrap, giving varied bytes over 600 commands. The low byte of the turn is
            // zero, so short tics lose nothing. Forward reaches -128 at i = 128, the value of the
            // end marker, which does no harm as this file is compared and not played.
            TicCommand cmd = Cmd(int8_t(i), int8_t(-i), int16_t(i << 8), uint8_t(i * 7));
            // Cleared before each write, so a value of 140 afterwards can only come from this very
            // command.
            players[0].criticalTics = 0;
            G_WriteDemoTiccmd(&cmd);
            tics.push_back(cmd);
            if (players[0].criticalTics == 140) {
                warned_at.push_back(i);
                EXPECT_STREQ(players[0].criticalPrefix, "G_WriteDemoTiccmd:");
                EXPECT_STREQ(players[0].criticalText, "Demo overflow (vanilla stops record here)");
            }
        }
        const std::string out = testing::internal::GetCapturedStdout();
        // growth when fewer than 16 bytes are left before a command: 13 + 4 x 249 > 1024 - 16
        if (c.warnings) {
            // At command 249 the buffer holds 13 + 4 x 249 = 1009 bytes, over 1008, and doubles to
            // 2048. At command 505 it holds 2033, over 2032, and doubles again. The next limit,
            // 4080, is not reached by 600 commands.
            EXPECT_EQ(warned_at, (std::vector<int32_t>{249, 505}));
        } else {
            EXPECT_TRUE(warned_at.empty());
        }
        size_t count = 0;
        for (size_t at = out.find("Demo overflow (vanilla stops record here)"); at != std::string::npos;
             at = out.find("Demo overflow (vanilla stops record here)", at + 1))
            ++count;
        // The console message must appear once per doubling, in step with the on-screen one, and
        // not at all with the limit off.
        EXPECT_EQ(count, size_t(c.warnings)) << out;

        // Comparing the finished file shows that the commands written before each doubling were
        // carried over in order.
        EXPECT_EXIT(Finished(G_FinishDemo), testing::ExitedWithCode(0), "recorded");
        const Header h = {109, 2, 0, 1, 0, 0, 0, 0, 0, {1, 0, 0, 0}};
        EXPECT_EQ(ReadFile(base + ".lmp"), DemoBytes(h, tics, false));
    }
}

TEST_F(DemoTest, RecordingSurvivesAZoneTooSmallToGrowIn)
{
    // 16 KiB of commands cannot double inside a 40 KiB zone: the program
    // stops, but the exit function still writes every command recorded.
    SetArgs({"-maxdemo", "16"});
    // The 32 KiB buffer would fit in this zone alone, but not beside the 16 KiB one whose commands
    // still have to be kept.
    Z_InitForTest(40 << 10);
    const std::string base = dir + "/full";
    G_PrepareDemoRecording(base.c_str());
    G_WriteDemoHeader();
    // The exit function is registered inside the child process, so it runs when the failed
    // allocation ends that process and never in the parent. The loop bound is beyond what the
    // buffer can hold, so the failure comes first.
    EXPECT_EXIT(
        {
            I_AddExitFunction(D_FinishDemoAtExit, 1);
            for (int32_t i = 0; i < 8192; ++i) {
                TicCommand cmd = Cmd(int8_t(i), 0, 0, 0);
                G_WriteDemoTiccmd(&cmd);
            }
        },
        testing::ExitedWithCode(255), "Z_Malloc: failed on allocation");
    // growth comes before the command that finds fewer than 16 bytes left
    std::vector<TicCommand> tics;
    // The last command that fits has i = 4088: 13 + 4 x 4088 = 16365, within 16368. The one after
    // it finds 16369 bytes in use, asks for growth and is lost, so 4089 commands are expected.
    for (int32_t i = 0; 13 + 4 * i <= 16384 - 16; ++i)
        tics.push_back(Cmd(int8_t(i), 0, 0, 0));
    const Header h = {109, 0, 0, 0, 0, 0, 0, 0, 0, {1, 0, 0, 0}};
    EXPECT_EQ(ReadFile(base + ".lmp"), DemoBytes(h, tics, false));
}

TEST_F(DemoTest, DemoQuitKeyEndsTheRecording)
{
    gameFlow.map = 1;
    const std::string base = dir + "/quit";
    G_PrepareDemoRecording(base.c_str());
    G_WriteDemoHeader();
    TicCommand first = Cmd(10, 0, 0, 0);
    G_WriteDemoTiccmd(&first);
    // Set after the first command, so the key is seen during the second write. That command is not
    // stored: the file holds only the first and the end marker.
    gameKeyDown[key_demo_quit] = 1;
    TicCommand second = Cmd(20, 0, 0, 0);
    EXPECT_EXIT(Finished([&] { G_WriteDemoTiccmd(&second); }), testing::ExitedWithCode(0),
                "^Demo .*quit.lmp recorded\n$");
    const Header h = {109, 0, 0, 1, 0, 0, 0, 0, 0, {1, 0, 0, 0}};
    EXPECT_EQ(ReadFile(base + ".lmp"), DemoBytes(h, {first}, false));
}

TEST_F(DemoTest, TimeDemoReportsGameAndRealTics)
{
    SetArgs({"-nodraw"});
    // One command is enough, since the report is built from the tic counters and this test plays
    // none of the demo's tics.
    AddLevelWad({{"DEMO1", DemoBytes({109, 2, 1, 1, 0, 0, 0, 0, 0, {1, 0, 0, 0}}, {Cmd(1, 0, 0, 0)}, false)}});
    fakeMs = 1000;
    I_SetTickSource(FakeTicks, FakeDelay);
    G_RequestTimeDemo("demo1");
    EXPECT_EQ(gameFlow.timeDemo, 1);
    // Follows from -nodraw on the command line; in the round-trip test, without the switch,
    // drawing stays on.
    EXPECT_EQ(gameFlow.noDrawing, 1);
    EXPECT_EQ(singletics, 1);
    EXPECT_EQ(gameFlow.gameAction, GA_PLAYDEMO);
    I_TicsSinceStart();   // takes the clock base
    Quietly(G_StartDemoPlayback);
    fakeMs += 1000;       // 35 real tics
    // Set by hand in place of running the game: 70 game tics in 35 real tics, at 35 tics a second,
    // is 70 x 35 / 35 = 70 frames a second.
    gametic = 70;
    EXPECT_EXIT(Finished(G_FinishDemo), testing::ExitedWithCode(0),
                "^Timed 70 gametics in 35 realtics.\nAverage fps: 70\\.000000\n$");
}

}   // namespace
