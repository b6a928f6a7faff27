// The setup's launch paths: the response file each one writes, values that
// cannot be passed, and the game program started with one "@" argument.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "m_argv.h"
#include "m_misc.h"
#include "setup.h"
#include "temp_dir.h"
#include "textui_fixture.h"

// The first entry must be the program name, since readers of the arguments, such as GameWords,
// start at the second.
static void SetArgs(std::initializer_list<const char *> args)
{
    std::vector<const char *> v(args);
    M_SetCommandLine((int32_t)v.size(), v.data());
}

// SETUP_ChooseGame goes on through a callback; these tests simply carry on after the call, so
// there is nothing to do in it.
static void NoContinuation(const char *) {}

TEST(SetupLaunch, EveryPathWritesItsResponseFile)
{
    // prepare changes the shared launch settings or the command line, write fills the response
    // file from them, and text is the exact result. The lambdas capture nothing, which lets them
    // convert to plain function pointers.
    struct Case {
        const char *what;
        void (*prepare)();
        void (*write)(ResponseFile *rf);
        const char *text;
    } cases[] = {
        {"plain launch passes the setup's own arguments, quoting those with a blank",
         [] { SetArgs({"qel-setup", "-skill", "3", "C:\\My Games\\x.wad", "a\"b", ""}); },
         [](ResponseFile *rf) { SETUP_PassCommandLine(rf); },
         "-skill\n3\n\"C:\\My Games\\x.wad\"\na\"b\n\"\"\n"},
        {"warp on a map-only IWAD",
         [] { launch.iwad = "vorn2.wad"; launch.warp_map = 15; },
         [](ResponseFile *rf) { SETUP_WriteGameArgs(rf, 0); },
         "-iwad \"vorn2.wad\"\n-skill 3\n-warp 15\n"},
        {"warp by episode and map, monster options in order",
         [] { launch.iwad = "vorn.wad"; launch.warp_kind = 0; launch.warp_episode = 2; launch.warp_map = 5;
              // The monster options are set after the warp here but come out before it, so the
              // order in the file is the writer's and not that of the assignments.
              launch.nomonsters = 1; launch.fast = 1; },
         [](ResponseFile *rf) { SETUP_WriteGameArgs(rf, 0); },
         "-iwad \"vorn.wad\"\n-skill 3\n-nomonsters\n-fast\n-warp 2 5\n"},
        {"server: deathmatch 2.0, time limit, not registered",
         [] { launch.iwad = "vorn2.wad"; launch.game_type = 2; launch.timer = 10; launch.privateserver = 1; },
         [](ResponseFile *rf) { SETUP_WriteGameArgs(rf, 1); },
         "-iwad \"vorn2.wad\"\n-skill 3\n-warp 1\n-server\n-port 2342\n-altdeath\n-timer 10\n-privateserver\n"},
        {"extra parameters first, WADs of slots 1 and 3 last",
         [] { launch.extra[0] = "-nomusic"; launch.wads[1] = "a.wad"; launch.wads[3] = "my b.wad"; },
         [](ResponseFile *rf) { SETUP_WriteGameArgs(rf, 0); },
         "-nomusic\n-skill 3\n-warp 1\n-merge\n\"a.wad\"\n\"my b.wad\"\n"},
        {"join: the address, then the IWAD and WADs",
         [] { launch.address = "192.168.0.4:2342"; launch.iwad = "vorn2.wad"; launch.wads[0] = "x.wad"; },
         [](ResponseFile *rf) { SETUP_WriteJoinArgs(rf); },
         "-connect \"192.168.0.4:2342\"\n-iwad \"vorn2.wad\"\n-merge\n\"x.wad\"\n"},
    };
    for (const Case &c : cases) {
        SetArgs({"qel-setup"});
        // Each row starts from the defaults, so it names only what differs. The "-skill 3" and
        // "-warp 1" that rows expect without setting them come from here.
        SETUP_ResetLaunchSettings();
        c.prepare();
        // Zero initialisation is the valid empty state: no text and not refused.
        ResponseFile rf = {};
        c.write(&rf);
        EXPECT_FALSE(rf.refused) << c.what;
        EXPECT_EQ(SETUP_ResponseText(&rf), c.text) << c.what;
    }
    // launch is shared by the tests in this program, so no row's values may stay behind.
    SETUP_ResetLaunchSettings();
}

TEST(SetupLaunch, ValuesThatCannotBeQuotedAreRefused)
{
    // Each value holds a character that double quotes cannot contain: a quote, a line break, a tab
    // or an escape.
    const char *bad[] = {
        "host\" -warp 9 \"x",   // a quote would end the word and add arguments
        "a.wad\n-deh evil.deh",  // a line break
        "tab\there",
        "\x1b[2J",
    };
    for (const char *value : bad) {
        std::string out;
        // The same value is tried at two levels. The quoting function reports failure by its
        // result, while the writer built on it records the failure in rf.refused, so callers can
        // write all their lines and check once at the end.
        EXPECT_FALSE(SETUP_QuoteValue(value, &out)) << value;
        SETUP_ResetLaunchSettings();
        launch.address = value;
        ResponseFile rf = {};
        SETUP_WriteJoinArgs(&rf);
        EXPECT_TRUE(rf.refused) << value;
        // A refused value must not be in the text either, not even in part of a longer line.
        EXPECT_EQ(SETUP_ResponseText(&rf).find(value), std::string::npos) << value;
    }
    std::string out;
    // Bytes of 0x80 and above belong to UTF-8 letters and must pass. A control character test that
    // compared them as signed char would see negative numbers and refuse them.
    ASSERT_TRUE(SETUP_QuoteValue("Ünïcode path/é.wad", &out));
    EXPECT_EQ(out, "\"Ünïcode path/é.wad\"");
    SETUP_ResetLaunchSettings();
}

// What the game program makes of a response file: its own reader's words.
static std::vector<std::string> GameWords(const ResponseFile *rf)
{
    // The text makes a full round trip: saved to a file, named by an "@" argument, and expanded by
    // the game's own reader. Comparing words rather than text shows that quoting and splitting
    // agree.
    std::string path = TMP_ProcessTempDir() + "/read-back.rsp";
    std::string text = SETUP_ResponseText(rf);
    EXPECT_TRUE(M_SaveBufferToFile(path.c_str(), text.data(), text.size()));
    std::string at = "@" + path;
    SetArgs({"qel-vorn", at.c_str()});
    M_ExpandResponseFiles();
    // Skips the program name and copies the words into strings, because the next line replaces the
    // command line they come from.
    std::vector<std::string> words(command_line.arguments + 1, command_line.arguments + command_line.count);
    SetArgs({"qel-setup"});
    return words;
}

TEST(SetupLaunch, ExtraParametersReachTheGameAsWords)
{
    SetArgs({"qel-setup", "-nosound", "my dir/x.wad"});
    SETUP_ResetLaunchSettings();
    // One slot may hold several words, and the empty slot 1 between the two used ones adds
    // nothing.
    launch.extra[0] = "-skill 5";
    launch.extra[2] = "-file \"my maps/e1.wad\" b.wad";
    launch.iwad = "vorn.wad";
    ResponseFile rf = {};
    // The order of these two calls is the order in the file: extra parameters, then the launch
    // settings, then the setup's own arguments.
    SETUP_WriteGameArgs(&rf, 0);
    SETUP_PassCommandLine(&rf);
    ASSERT_FALSE(rf.refused);
    // "-skill" appears twice on purpose: an extra parameter is passed on as typed and does not
    // replace the "-skill 3" of the launch settings.
    const std::vector<std::string> want = {"-skill", "5", "-file", "my maps/e1.wad", "b.wad", "-iwad", "vorn.wad",
                                           "-skill", "3", "-warp", "1", "-nosound", "my dir/x.wad"};
    EXPECT_EQ(GameWords(&rf), want);

    // only what could end the line early is refused
    for (const char *bad : {"-skill 5\n-deh evil.deh", "-skill\t5", "-warp 1\r"}) {
        SETUP_ResetLaunchSettings();
        launch.extra[4] = bad;
        ResponseFile refused = {};
        // The server form is used here, while the rows below use the plain one, so refusal is seen
        // in both.
        SETUP_WriteGameArgs(&refused, 1);
        EXPECT_TRUE(refused.refused) << bad;
        EXPECT_EQ(SETUP_ResponseText(&refused).find(bad), std::string::npos) << bad;
    }

    // a quote the game's reader would find unclosed stops the launch here, with
    // a message saying so; one closed on its line goes through
    TF_OpenScreen();
    // In the second row the first pair closes and the quote before b opens another that never
    // does, so counting a single pair is not enough. An empty pair of quotes is complete and
    // passes.
    struct Case { const char *extra; bool refused; } quotes[] = {
        {"-file \"my maps/e1.wad", true},
        {"\"a\" \"b", true},
        {"-warp 1 \"", true},
        {"a\"b c\"", false},   // a quote inside a word is the word's own
        {"\"\"", false},
    };
    for (const Case &c : quotes) {
        SETUP_ResetLaunchSettings();
        launch.extra[1] = c.extra;
        ResponseFile rf = {};
        SETUP_WriteGameArgs(&rf, 0);
        EXPECT_EQ(rf.refused, c.refused) << c.extra;
        // Rows that are accepted end here, since the message below belongs to a refused launch.
        if (!c.refused)
            continue;
        EXPECT_EQ(SETUP_ResponseText(&rf).find(c.extra), std::string::npos) << c.extra;
        // Standard error is captured and dropped to keep the test's output readable; the message
        // is looked for on the screen.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(SETUP_RefuseLaunch(&rf));
        testing::internal::GetCapturedStderr();
        // The dump reads the cell buffer, so the desktop has to be painted first for the new
        // window to be in it.
        TS_DesktopPaint();
        EXPECT_NE(TF_Dump().find("that is not closed on its line"), std::string::npos) << c.extra << TF_Dump();
        // Without this, the message of one row could satisfy the check of the next.
        TF_CloseAllWindows();
    }
    SETUP_ResetLaunchSettings();
}

static std::string ReadFile(const std::string &path)
{
    // A missing file reads as an empty string, so comparing with "mine\n" also catches a user's
    // file that was deleted.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The files the setup hands the game lie in folders of their own under the
// temporary folder: the user's files of the same names there stay as they were.
static void ExpectOnlyTheUsersFiles(const std::string &dir)
{
    for (const char *name : {"velmorin.rsp", "tmp.cfg"})
        EXPECT_EQ(ReadFile(dir + "/" + name), "mine\n") << name;
    // rfind with position 0 matches only at the start of the name, so npos here means that no
    // entry beginning with "qel-" was left behind.
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().rfind("qel-", 0), std::string::npos) << entry.path();
}

static std::string StartLaunchTest()
{
    std::string dir = TMP_MakeDir("setup-launch");
    // The stub that stands in for the game runs as a child process and takes its orders from the
    // environment, so these must be set before the launch. It writes what it received to the
    // record and ends with the given status.
    setenv("STUB_RECORD", (dir + "/record.txt").c_str(), 1);
    setenv("STUB_EXIT", "7", 1);
    setenv("TEMP", dir.c_str(), 1);   // read once a run: each test runs alone
    // Files with the names the setup uses are put in place first, so that overwriting or removing
    // them would show.
    for (const char *name : {"velmorin.rsp", "tmp.cfg"})
        EXPECT_TRUE(M_SaveBufferToFile((dir + "/" + name).c_str(), "mine\n", 5));
    return dir;
}

TEST(SetupLaunch, RunsTheGameWithOneResponseFileAndRemovesIt)
{
    std::string dir = StartLaunchTest();
    std::string record = dir + "/record.txt";

    SetArgs({"qel-setup", "-game", "vorn"});
    SETUP_ChooseGame(NoContinuation);
    // Checked with ASSERT, as the rest means nothing if another program would be started.
    ASSERT_STREQ(SETUP_GameExecutable(), "qel-vorn");
    ASSERT_TRUE(SETUP_GameIsLaunchable());   // the stub stands beside the tests

    ResponseFile rf = {};
    SETUP_ResponseLine(&rf, "-warp 5");
    SETUP_ResponseValue(&rf, "-iwad", "a b.wad");
    // 7 is the stub's own exit status handed back, a value that neither a normal end nor a failed
    // start would give.
    EXPECT_EQ(SETUP_RunGame(&rf), 7);

    std::string got = ReadFile(record);
    EXPECT_EQ(got.substr(0, 5), "arg: ");
    EXPECT_NE(got.find("arg: @"), std::string::npos) << got;
    EXPECT_NE(got.find("-warp 5\n-iwad \"a b.wad\"\n"), std::string::npos) << got;
    // The three line ends are the "arg: " line and the two lines of the response file, so a second
    // argument would make four.
    EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 3) << "one argument and two lines: " << got;
    // the file is gone once the game has ended, its folder too
    std::string path = got.substr(6, got.find('\n') - 6);
    // The path was cut from the record after the six characters of "arg: @", up to the line's end.
    // It must lie in a "qel-" folder and not directly in the temporary folder.
    EXPECT_EQ(path.rfind(dir + "/qel-", 0), 0u) << path;
    EXPECT_FALSE(M_PathExistsUtf8(path.c_str())) << path;
    ExpectOnlyTheUsersFiles(dir);

    SetArgs({"qel-setup", "-game", "wyrdane"});
    SETUP_ChooseGame(NoContinuation);
    EXPECT_FALSE(SETUP_GameIsLaunchable());   // no such program is built here
    // -1 stands for a game that could not be started, apart from any status the stub returned
    // above.
    EXPECT_EQ(SETUP_RunGame(&rf), -1);

    unsetenv("STUB_EXIT");
    TMP_RemoveTree(dir);
}

// "Test" in the control screens hands the game the settings in a file of its
// own, gone once the game has ended.
TEST(SetupLaunch, TestingTheControlsUsesAPrivateSettingsFile)
{
    TF_OpenScreen();
    std::string dir = StartLaunchTest();
    SetArgs({"qel-setup", "-game", "vorn"});
    SETUP_ChooseGame(NoContinuation);
    SETUP_TestControls(nullptr, nullptr);

    const std::string got = ReadFile(dir + "/record.txt");
    const size_t at = got.find("-config \"");
    ASSERT_NE(at, std::string::npos) << got;
    // The nine characters of -config, the blank and the opening quote are skipped, and the value
    // runs to the next quote. With the option found at 10, the path starts at 19.
    const std::string config = got.substr(at + 9, got.find('"', at + 9) - at - 9);
    EXPECT_EQ(config.rfind(dir + "/qel-", 0), 0u) << config;
    // "/tmp.cfg" is eight characters. Together with the folder check above, this shows the
    // settings file shares only its name with the user's own tmp.cfg.
    EXPECT_EQ(config.substr(config.size() - 8), "/tmp.cfg");
    EXPECT_NE(got.find("-testcontrols"), std::string::npos) << got;
    // The stub has ended by now, so the private folder must be gone and the user's two files
    // unchanged.
    ExpectOnlyTheUsersFiles(dir);
    TF_CloseAllWindows();
    unsetenv("STUB_EXIT");
    TMP_RemoveTree(dir);
}
