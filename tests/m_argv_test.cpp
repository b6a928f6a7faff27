/*
 * Checks how the global command_line is rewritten: a test installs arguments with SetArgs, runs
 * one M_ function on them, and compares the complete result read back by GetArgs, so order and
 * count are checked along with the words. Response files and dropped files are real files in a
 * temporary directory made by the fixture for each test. Cases that must end the program run
 * inside EXPECT_EXIT, in a child process, so the exit code and message can be checked while the
 * test itself goes on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "m_argv.h"
#include "plat_system.h"
#include "temp_dir.h"
#include "wad_writer.h"

using Args = std::vector<std::string>;

// argv only borrows the characters of args and is gone on return, while GetArgs reads the line
// later. The tests therefore rely on M_SetCommandLine not depending on these pointers afterwards.
static void SetArgs(const Args &args)
{
    std::vector<const char *> argv;
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    M_SetCommandLine((int32_t)argv.size(), argv.data());
}

static Args GetArgs()
{
    Args out;
    for (int32_t i = 0; i < command_line.count; i++)
        out.push_back(command_line.arguments[i]);
    return out;
}

// The function under test takes writable strings, so it gets pointers into a private copy. The
// copy is complete before the first pointer is taken, since growing it later could move the
// strings.
static void Prepare(const Args &args)
{
    std::vector<std::string> copy = args;
    std::vector<char *> argv;
    for (std::string &a : copy)
        argv.push_back(a.data());
    M_PrepareCommandLine((int32_t)argv.size(), argv.data());
}

// A failed ASSERT here returns from this helper only; the calling test is marked as failed but
// carries on.
static void WriteText(const std::string &path, const std::string &text)
{
    if (text.empty()) {   // the byte writer wants at least one byte
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_TRUE(f != nullptr);
        fclose(f);
        return;
    }
    ASSERT_TRUE(WADW_WriteBytes(Bytes(text.begin(), text.end()), path));
}

class CommandLineTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = TMP_MakeDir("qel-argv");
        ASSERT_FALSE(dir.empty());
        // The empty hook receives both strings and does nothing with them, so the fatal cases
        // raise no error box during a test run.
        PLAT_SetErrorBoxHook([](const char *, const char *) {});
    }
    void TearDown() override { TMP_RemoveTree(dir); }
    // Returns the full path, ready to follow '@' or -response. Using a name again replaces the
    // earlier contents, which the loops over cases depend on.
    std::string File(const std::string &name, const std::string &text)
    {
        std::string path = dir + "/" + name;
        WriteText(path, text);
        return path;
    }
};

TEST(Options, MatchWholeArgumentsIgnoringCase)
{
    SetArgs({"-warp", "-WARP", "1", "-nomonsters", "-file"});
    EXPECT_EQ(M_FindArg("-warp"), 1);            // index 0 is never matched
    EXPECT_EQ(M_FindArg("-NoMonsters"), 3);
    EXPECT_EQ(M_FindArg("-nomonster"), 0);
    EXPECT_TRUE(M_HasArg("-file"));
    EXPECT_FALSE(M_HasArg("-nogui"));
    EXPECT_EQ(M_FindArgWithValues("-warp", 1), 1);
    // The line has five arguments, so for the match at index 1 the third value is at 1 + 3 = 4,
    // the last valid index.
    EXPECT_EQ(M_FindArgWithValues("-warp", 3), 1);
    EXPECT_EQ(M_FindArgWithValues("-warp", 4), 0);   // 1 + 4 is past the end
    EXPECT_EQ(M_FindArgWithValues("-file", 1), 0);   // no value follows
    // Asking for zero values makes this a plain search, so an option at the very end is still
    // found.
    EXPECT_EQ(M_FindArgWithValues("-file", 0), 4);
}

TEST_F(CommandLineTest, ResponseFileSplitsWords)
{
    // 150 words check that a long file is split completely. A line break follows w0, w7, w14 and
    // so on, and a space follows the others, which mixes both separators in one text.
    Args many;
    std::string many_text;
    for (int i = 0; i < 150; i++) {
        many.push_back("w" + std::to_string(i));
        many_text += "w" + std::to_string(i) + (i % 7 ? " " : "\r\n");
    }

    // A quote opens a quoted word only at the start of a word: un"quoted" keeps its quotes as
    // ordinary characters. The closing quote ends the word even with no space after it, so
    // "joined"next gives two words, and "" gives an empty one. Tabs inside quotes are kept. The
    // bytes of the UTF-8 characters are not separators, not even those of the wide space before z.
    struct Case { std::string text; Args words; } cases[] = {
        {"a b\tc\n",                       {"a", "b", "c"}},
        {"-warp 1 \"my maps/e1.wad\"\n",   {"-warp", "1", "my maps/e1.wad"}},
        {"\"two words\" x",                {"two words", "x"}},
        {"\"joined\"next",                 {"joined", "next"}},
        {"\"\" x",                         {"", "x"}},
        {"un\"quoted\" y",                 {"un\"quoted\"", "y"}},
        {"\v\f\r\n  \xc3\xa9t\xc3\xa9 \xe2\x80\x83z", {"\xc3\xa9t\xc3\xa9", "\xe2\x80\x83z"}},
        {"\"a\tb\"",                       {"a\tb"}},
        {"",                               {}},
        {" \n\t ",                         {}},
        {many_text,                        many},
    };
    for (auto &c : cases) {
        std::string path = File("words.rsp", c.text);
        // The file stands between other arguments, to show that its words take its exact place and
        // the neighbours keep their order.
        SetArgs({"prog", "-first", "@" + path, "-last", "v"});
        M_ExpandResponseFiles();
        Args want = {"prog", "-first"};
        want.insert(want.end(), c.words.begin(), c.words.end());
        want.insert(want.end(), {"-last", "v"});
        EXPECT_EQ(GetArgs(), want) << c.text;
    }
}

TEST_F(CommandLineTest, ResponseFileByOption)
{
    std::string path = File("opts.rsp", "-skill 4");
    SetArgs({"prog", "-RESPONSE", path, "-x"});
    M_ExpandResponseFiles();
    // The option is replaced by "-_" and keeps its place, and the file name gives way to the
    // file's words. Four arguments thus become five: one name is removed and two words are added.
    EXPECT_EQ(GetArgs(), (Args{"prog", "-_", "-skill", "4", "-x"}));

    SetArgs({"prog", "-x", "-response"});   // no file name follows: ignored
    M_ExpandResponseFiles();
    EXPECT_EQ(GetArgs(), (Args{"prog", "-x", "-response"}));
}

TEST_F(CommandLineTest, NestedResponseFiles)
{
    std::string inner = File("inner.rsp", "-in1 -in2");
    std::string empty = File("empty.rsp", "");
    // A file's first word is not looked at again; later '@' words are expanded.
    std::string outer = File("outer.rsp", "@" + inner + " mid @" + inner);
    // The first word of outer lands at index 1, where "@outer" stood, and stays as written. The
    // second reference to inner comes after "mid" and is expanded into -in1 and -in2.
    SetArgs({"prog", "@" + outer, "end"});
    M_ExpandResponseFiles();
    EXPECT_EQ(GetArgs(), (Args{"prog", "@" + inner, "mid", "-in1", "-in2", "end"}));

    // An empty file must not hide the argument that moves into its place.
    SetArgs({"prog", "@" + empty, "@" + inner});
    M_ExpandResponseFiles();
    EXPECT_EQ(GetArgs(), (Args{"prog", "-in1", "-in2"}));
}

// In self.rsp the reference comes second, after -x, because a first word brought in by '@' would
// be left alone and no loop would start. With -response the words start one place after the
// option, so there the first word is looked at and the loop runs.
TEST_F(CommandLineTest, ResponseFileNamingItselfIsFatal)
{
    std::string at_self = dir + "/self.rsp";
    File("self.rsp", "-x @" + at_self);
    std::string by_option = dir + "/opt.rsp";
    File("opt.rsp", "-response " + by_option);
    // The second string is not passed on as one argument: it only selects the other branch and
    // labels a failure. An option and its file name must be two separate arguments.
    for (const std::string &arg : {"@" + at_self, "-response " + by_option}) {
        EXPECT_EXIT(
            {
                if (arg[0] == '@')
                    SetArgs({"prog", "-nogui", arg});
                else
                    SetArgs({"prog", "-nogui", "-response", by_option});
                M_ExpandResponseFiles();
            },
            ::testing::ExitedWithCode(255), "Response files nested more than 64 deep: does one name itself\\?")
            << arg;
    }
}

// Many files side by side are no loop, however many there are; a chain of
// files each naming the next is fine up to the nesting limit.
TEST_F(CommandLineTest, ManyResponseFilesOnOneLine)
{
    // 300 files on one line are far more than the 64 levels allowed, so this fails if expansions
    // are counted instead of nesting depth.
    std::vector<std::string> args = {"prog"};
    Args want = {"prog"};
    for (int i = 0; i < 300; i++) {
        args.push_back("@" + File("r" + std::to_string(i) + ".rsp", "-w" + std::to_string(i)));
        want.push_back("-w" + std::to_string(i));
    }
    SetArgs(args);
    M_ExpandResponseFiles();
    EXPECT_EQ(GetArgs(), want);

    // The chain is built from its deepest file back to the first, because each file has to contain
    // the path of the next. chain1 is level 1 and chain64 is level 64, exactly at the limit. "-d"
    // goes first in each link so that the '@' word is not the file's first word. The result is 63
    // times -d, then -deepest.
    std::string next = File("chain64.rsp", "-deepest");
    for (int i = 63; i >= 1; i--)
        next = File("chain" + std::to_string(i) + ".rsp", "-d @" + next);
    SetArgs({"prog", "@" + next});
    M_ExpandResponseFiles();
    Args chain = {"prog"};
    for (int i = 1; i <= 63; i++)
        chain.push_back("-d");
    chain.push_back("-deepest");
    EXPECT_EQ(GetArgs(), chain);
}

TEST_F(CommandLineTest, UnclosedQuotesAreFatal)
{
    // A line break inside quotes counts as unclosed even when a closing quote follows on the next
    // line.
    for (const char *text : {"-a \"open to the end", "\"line\nbreak\" x"}) {
        std::string path = File("bad.rsp", text);
        EXPECT_EXIT(
            {
                SetArgs({"prog", "-nogui", "@" + path});
                M_ExpandResponseFiles();
            },
            ::testing::ExitedWithCode(255), "Quotes unclosed in response file '.*bad\\.rsp'")
            << text;
    }
}

TEST_F(CommandLineTest, UnreadableResponseFileExitsWithOne)
{
    // The second path is the directory itself, which exists but has no text to read; it must end
    // the same way as a missing file. EXPECT_EXIT matches standard error only, so the child
    // redirects its standard output there first.
    for (std::string path : {dir + "/missing.rsp", dir}) {
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);   // the message goes to standard output
                SetArgs({"prog", "@" + path});
                M_ExpandResponseFiles();
            },
            ::testing::ExitedWithCode(1), "^\nNo such response file!$")
            << path;
    }
}

TEST_F(CommandLineTest, ConsoleOnlyFromTheCommandLine)
{
    std::string path = File("console.rsp", "-console");
    // Here -console arrives through the file: it appears in the finished line but sets no title.
    // This case has to come before the direct one, because it expects a title that is still empty.
    Prepare({"prog", "@" + path});
    EXPECT_EQ(GetArgs(), (Args{"prog", "-console"}));
    EXPECT_STREQ(PLAT_ConsoleTitle(), "");

    Prepare({"prog", "-CONSOLE"});
    EXPECT_STREQ(PLAT_ConsoleTitle(), "QEL Console");
}

//
// Dropped files
//

class DroppedFilesTest : public CommandLineTest {
protected:
    // The iwad flag is set whatever the name, so maps.wad ending up under -merge shows that
    // sorting goes by file name and not by this flag.
    std::string Wad(const std::string &name)
    {
        WadWriter wad;
        wad.iwad = true;
        WADW_AddText(wad, "TEXT", "hello");
        std::string path = dir + "/" + name;
        EXPECT_TRUE(WADW_WriteFile(wad, path));
        return path;
    }
    std::string Lump(const std::string &name, Bytes header)
    {
        std::string path = dir + "/" + name;
        EXPECT_TRUE(WADW_WriteBytes(header, path));
        return path;
    }
    // Fills up with zeros to 16 bytes, so that a case is decided by its first bytes and not by its
    // length.
    static Bytes DemoHeader(std::initializer_list<uint8_t> first)
    {
        Bytes b(first);
        b.resize(16, 0);
        return b;
    }
    // Puts the program path at index 0, as on a real line, and returns the line after it has been
    // sorted in place.
    Args Sorted(const Args &files)
    {
        Args args = {"prog"};
        args.insert(args.end(), files.begin(), files.end());
        SetArgs(args);
        M_SortLooseFiles();
        return GetArgs();
    }
};

TEST_F(DroppedFilesTest, SortedIntoOptions)
{
    std::string iwad = Wad("VORN2.WAD");
    std::string iwad2 = Wad("vorn.wad");
    std::string pwad = Wad("maps.wad");
    std::string pwad2 = Wad("more.WAD");
    std::string deh = File("fix.deh", "Patch File");
    std::string whe = File("fix.whe", "Patch File");
    std::string demo = Lump("run.lmp", DemoHeader({109, 2, 1, 1}));
    std::string demo2 = Lump("two.lmp", DemoHeader({2, 1, 1}));
    std::string text = File("notes.txt", "hello");
    std::string odd = File("ab", "x");

    // The input order is turned round: the options come out as -iwad, -merge, -deh, -playdemo,
    // wherever their files stood.
    EXPECT_EQ(Sorted({demo, deh, pwad, iwad}),
              (Args{"prog", "-iwad", iwad, "-merge", pwad, "-deh", deh, "-playdemo", demo}));

    // Later IWAD-named files and demos are merged, in their order.
    EXPECT_EQ(Sorted({demo2, iwad2, pwad2, demo, iwad, whe}),
              (Args{"prog", "-iwad", iwad2, "-merge", pwad2, demo, iwad, "-deh", whe, "-playdemo", demo2}));

    // Files of other kinds stay first, right after the program path.
    EXPECT_EQ(Sorted({pwad, text, odd}), (Args{"prog", text, odd, "-merge", pwad}));
}

TEST_F(DroppedFilesTest, DemoHeaderTest)
{
    // The cases sit on both sides of each limit. Without a version byte the skill goes up to 4, so
    // 5 as first byte is neither a skill nor an accepted version; after a version byte skill 5
    // still passes and 6 does not. Episode 9 and map 99 pass, 10 and 100 fail. A .lmp file that is
    // no demo is merged.
    struct Case { Bytes header; bool demo; } cases[] = {
        {DemoHeader({0, 9, 99}),        true},    // no version byte: skill, episode, map
        {DemoHeader({4, 0, 0}),         true},
        {DemoHeader({4, 10, 0}),        false},
        {DemoHeader({3, 1, 100}),       false},
        {DemoHeader({5, 1, 1}),         false},
        {DemoHeader({104, 5, 9, 99}),   true},    // version, skill, episode, map
        {DemoHeader({109, 0, 1, 1}),    true},
        {DemoHeader({111, 0, 1, 1}),    true},
        {DemoHeader({110, 0, 1, 1}),    false},
        {DemoHeader({103, 0, 1, 1}),    false},
        {DemoHeader({109, 6, 1, 1}),    false},
        {DemoHeader({109, 2, 10, 1}),   false},
        {DemoHeader({109, 2, 1, 100}),  false},
        {Bytes{109, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0}, false},   // 11 bytes: too short
    };
    for (auto &c : cases) {
        std::string demo = Lump("d.lmp", c.header);
        Args want = c.demo ? Args{"prog", "-playdemo", demo} : Args{"prog", "-merge", demo};
        EXPECT_EQ(Sorted({demo}), want) << (int)c.header[0] << " " << (int)c.header[1] << " "
                                        << (int)c.header[2] << " " << (int)c.header[3];
    }

    // A file that cannot be read has no header to test, so its extension alone sends it to -merge.
    std::string missing = dir + "/missing.lmp";
    EXPECT_EQ(Sorted({missing}), (Args{"prog", "-merge", missing}));
}

TEST_F(DroppedFilesTest, AnyOtherArgumentLeavesTheLineAlone)
{
    std::string pwad = Wad("maps.wad");
    std::string deh = File("fix.deh", "Patch File");
    // Each case pairs a full path that could be sorted with one argument that blocks it: an
    // option, a drive-letter path, a relative name, a two-character path, or an '@' word.
    Args cases[] = {
        {pwad, "-nogui"},
        {"C:/games/maps.wad", pwad},
        {"maps.wad", deh},
        {pwad, "/a"},
        {"@" + pwad, deh},
    };
    for (const Args &files : cases) {
        Args want = {"prog"};
        want.insert(want.end(), files.begin(), files.end());
        EXPECT_EQ(Sorted(files), want) << files[0] << " " << files[1];
    }
    EXPECT_EQ(Sorted({}), (Args{"prog"}));
}
