/*
 * Checks how the lumps of a PWAD are merged into the flats and sprites sections of an IWAD,
 * through command line options and through direct calls. A test writes small WADs into a temporary
 * directory, loads one as the IWAD, runs a merge and compares the lump table, read back by name
 * and origin, with an expected list. The lump table and the command line are global, so a loop
 * over cases has to reset the table and load the IWAD again before each merge, and the options
 * must be set before W_ApplyMergeOptions reads them.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "m_argv.h"
#include "level_fixture.h"
#include "temp_dir.h"
#include "w_main.h"
#include "w_merge.h"
#include "w_wad.h"
#include "wad_writer.h"
#include "z_zone.h"

namespace {

using Names = std::vector<std::string>;

// Replaces the whole command line. The program name takes index 0 and -nogui index 1, so a test's
// own options begin at index 2.
void SetArgs(std::vector<std::string> args)
{
    args.insert(args.begin(), "qel-vorn");
    args.insert(args.begin() + 1, "-nogui");
    // The pointers are collected after both inserts, because an insert moves the strings and would
    // leave earlier c_str() pointers dangling.
    std::vector<const char *> argv;
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    M_SetCommandLine(int32_t(argv.size()), argv.data());
}

// Each lump's data says where it came from: "i:" for the IWAD, else the
// PWAD's tag, so the table can be read back as NAME or NAME* (from a PWAD).
WadWriter MakeWad(bool iwad, const Names &names, const std::string &origin)
{
    WadWriter w{iwad, {}};
    // The text is the origin followed by the name, as in i:PLAYPAL, so even a lump with a
    // one-letter name holds the two bytes that Table() wants.
    for (const std::string &n : names)
        WADW_AddText(w, n, origin + n);
    return w;
}

// Lists the lump table in its order, one string per record. Data that begins with the letter i
// counts as the IWAD's, so the tag of a PWAD must begin with another letter.
Names Table()
{
    Names out;
    for (int32_t i = 0; i < numlumps; i++) {
        // A name of eight characters fills its field without a closing zero, so strnlen has to
        // bound the read.
        std::string name(lump_table[i]->name, strnlen(lump_table[i]->name, 8));
        // A lump of fewer than two bytes leaves these zeros in place and is listed with a star.
        char data[2] = {};
        if (lump_table[i]->size >= 2)
            memcpy(data, W_CacheLumpNum(i, ZONE_CACHE), 2);
        out.push_back(data[0] == 'i' ? name : name + "*");
    }
    return out;
}

class MergeTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        SetArgs({});
        LF_EmptyLumpTable(8 << 20);
        dir = TMP_MakeDir("mergetest");
    }
    void TearDown() override
    {
        // The table is dropped first, while the files its records came from still exist.
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }

    std::string Write(const std::string &name, const WadWriter &wad)
    {
        std::string path = dir + "/" + name;
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this
        // function must hand back the path.
        EXPECT_TRUE(WADW_WriteFile(wad, path));
        return path;
    }
    void LoadIwad(const Names &names)
    {
        // A failure here leaves LoadIwad but not the calling test, which would go on with whatever
        // the table holds.
        ASSERT_TRUE(W_AddWadFile(Write("iwad.wad", MakeWad(true, names, "i:")).c_str()));
    }
};

// One PWAD is merged per case and the whole table is compared, order included. In the first case
// the IWAD's FLAT2 disappears and the PWAD's FLAT2 and FLAT3 go in just before F_END, giving
// FLAT1, FLAT2*, FLAT3*. In the rotation 0 case TROOA1 to TROOA8 all go, TROOB1 stays, and TROOA0*
// lands behind it.
TEST_F(MergeTest, SectionsBeforeAndAfter)
{
    struct Case {
        const char *what;
        const char *option;
        // The expected list is in the notation of Table(), with a star on lumps that came from the
        // PWAD.
        Names       iwad, pwad, after;
    } cases[] = {
        {"FF flats go before F_END and hide the IWAD's", "-merge",
         {"PLAYPAL", "F_START", "FLAT1", "FLAT2", "F_END", "S_START", "TROOA1", "S_END"},
         {"FF_START", "FLAT2", "FLAT3", "FF_END"},
         {"PLAYPAL", "F_START", "FLAT1", "FLAT2*", "FLAT3*", "F_END", "S_START", "TROOA1", "S_END"}},
        {"rotation 0 replaces all eight rotations", "-merge",
         {"F_START", "F_END", "S_START", "TROOA1", "TROOA2", "TROOA3", "TROOA4", "TROOA5", "TROOA6",
          "TROOA7", "TROOA8", "TROOB1", "S_END"},
         {"SS_START", "TROOA0", "SS_END"},
         {"F_START", "F_END", "S_START", "TROOB1", "TROOA0*", "S_END"}},
        {"a two-frame lump stays while one slot is its own", "-merge",
         {"F_START", "F_END", "S_START", "TROOA1", "TROOA2A8", "S_END"},
         {"S_START", "TROOA2", "S_END"},
         {"F_START", "F_END", "S_START", "TROOA1", "TROOA2A8", "TROOA2*", "S_END"}},
        {"a two-frame lump goes when both slots are taken", "-merge",
         {"F_START", "F_END", "S_START", "TROOA1", "TROOA2A8", "S_END"},
         {"S_START", "TROOA2", "TROOA8", "S_END"},
         {"F_START", "F_END", "S_START", "TROOA1", "TROOA2*", "TROOA8*", "S_END"}},
        {"sprite names ignore case, frames do not", "-merge",
         {"F_START", "F_END", "S_START", "TROOA1", "S_END"},
         {"S_START", "trooA1", "trooa2", "S_END"},
         {"F_START", "F_END", "S_START", "trooA1*", "trooa2*", "S_END"}},
        {"lumps outside sections follow the IWAD list", "-merge",
         {"MAP01", "F_START", "F_END", "S_START", "S_END"},
         {"MAP01", "F_START", "FLATX", "F_END", "DEMO1"},
         {"MAP01", "F_START", "FLATX*", "F_END", "S_START", "S_END", "MAP01*", "DEMO1*"}},
        {"rotation 9 is left out", "-merge",
         {"F_START", "F_END", "S_START", "TROOA1", "S_END"},
         {"S_START", "TROOA9", "TROOB1", "S_END"},
         {"F_START", "F_END", "S_START", "TROOA1", "TROOB1*", "S_END"}},
        {"a second flats section is not merged into", "-merge",
         {"F_START", "A", "F_END", "F_START", "B", "F_END", "S_START", "S_END"},
         {"F_START", "C", "B", "F_END"},
         {"F_START", "A", "C*", "B*", "F_END", "F_START", "B", "F_END", "S_START", "S_END"}},
        {"a second sprites section is not merged into", "-merge",
         {"F_START", "F_END", "S_START", "TROOA1", "S_END", "S_START", "TROOA1", "S_END"},
         {"S_START", "TROOB1", "S_END"},
         {"F_START", "F_END", "S_START", "TROOA1", "TROOB1*", "S_END", "S_START", "TROOA1", "S_END"}},
        {"overlapping PWAD sections put each lump in once", "-merge",
         {"F_START", "F_END", "S_START", "S_END"},
         {"S_START", "F_START", "X", "S_END", "F_END"},
         {"F_START", "X*", "S_END*", "F_END", "S_START", "F_START*", "S_END", "F_END*"}},
        {"-af replaces flats in place", "-af",
         {"F_START", "FLAT1", "FLAT2", "F_END", "S_START", "TROOA1", "S_END"},
         {"FLAT2", "TROOA1", "OTHER"},
         {"F_START", "FLAT1", "FLAT2*", "F_END", "S_START", "TROOA1", "S_END"}},
        {"-as replaces sprites in place", "-as",
         {"F_START", "FLAT1", "FLAT2", "F_END", "S_START", "TROOA1", "S_END"},
         {"FLAT2", "TROOA1", "OTHER"},
         {"F_START", "FLAT1", "FLAT2", "F_END", "S_START", "TROOA1*", "S_END"}},
        {"-aa replaces both", "-aa",
         {"F_START", "FLAT1", "FLAT2", "F_END", "S_START", "TROOA1", "S_END"},
         {"flat2", "TROOA1", "OTHER"},
         {"F_START", "FLAT1", "flat2*", "F_END", "S_START", "TROOA1*", "S_END"}},
        {"-nwtmerge hides IWAD sprites the file has", "-nwtmerge",
         {"F_START", "FLAT1", "F_END", "S_START", "TROOA1", "TROOB1", "S_END"},
         {"S_START", "TROOA1", "S_END", "FLAT1"},
         {"F_START", "FLAT1", "F_END", "S_START", "", "TROOB1", "S_END"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without the reset the lumps of the previous case would still stand in front of this
        // IWAD.
        W_ResetForTest();
        LoadIwad(c.iwad);
        std::string pwad = Write("pwad.wad", MakeWad(false, c.pwad, "p:"));
        SetArgs({c.option, pwad});
        testing::internal::CaptureStdout();
        // The result 1 says that an option changed the set of lumps.
        EXPECT_EQ(W_ApplyMergeOptions(), 1);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(Table(), c.after);
        // This check is chosen by the wording of the case, so renaming the case would silently
        // switch it off. The lump that is left out must be named in the output.
        if (strstr(c.what, "rotation 9")) {
            EXPECT_NE(out.find("TROOA9"), std::string::npos) << out;
        }
        // Chosen by wording too. It applies to the second flats section and the second sprites
        // section, where the merge goes on with the first section and prints a warning.
        if (strstr(c.what, "second")) {
            EXPECT_NE(out.find("Warning: a second"), std::string::npos) << out;
        }

        // A set keeps one copy of each pointer, so it is smaller than the table if a record was
        // inserted twice. That could happen to X in the overlapping case, which lies between both
        // the flats and the sprites markers of the PWAD.
        std::unordered_set<LumpInfo *> records(lump_table, lump_table + numlumps);
        EXPECT_EQ(records.size(), size_t(numlumps)) << "a record is in the table twice";
        W_BuildLumpHash();
        // Looks each expected name up without its star, to show that the merged table can be
        // hashed and searched. For a name without a star find gives npos and substr keeps it
        // whole.
        for (const std::string &name : c.after)
            EXPECT_GE(W_LookupLump(name.substr(0, name.find('*')).c_str()), 0) << name;
    }
}

// The options run in a fixed order, whatever their order on the command line. With -file Q before
// -merge P, PMAP* still comes before QMAP*, because the merge is done first.
TEST_F(MergeTest, OptionParsing)
{
    struct Case {
        const char *what;
        Names       args;     // "P" and "Q" stand for two PWADs
        // The expected result of W_ApplyMergeOptions, which is 1 even for a -file that is followed
        // by no file.
        int32_t     modified;
        Names       after;
        const char *printed;
    } cases[] = {
        {"no options", {}, 0, {"F_START", "F_END", "S_START", "S_END"}, ""},
        {"-merge last does nothing", {"-merge"}, 0, {"F_START", "F_END", "S_START", "S_END"}, ""},
        {"-merge then -file adds only", {"-merge", "-file", "P"}, 1,
         {"F_START", "F_END", "S_START", "S_END", "F_START*", "PFLAT*", "F_END*", "PMAP*"}, "  adding "},
        {"-file without files still counts", {"-file", "-merge"}, 1,
         {"F_START", "F_END", "S_START", "S_END"}, ""},
        {"options run in their own order", {"-file", "Q", "-merge", "P"}, 1,
         {"F_START", "PFLAT*", "F_END", "S_START", "S_END", "PMAP*", "QMAP*"}, "  merging "},
        {"a missing file is skipped", {"-merge", "missing.wad", "P"}, 1,
         {"F_START", "PFLAT*", "F_END", "S_START", "S_END", "PMAP*"}, " couldn't open missing.wad\n"},
        {"only the first occurrence counts", {"-merge", "P", "-merge", "Q"}, 1,
         {"F_START", "PFLAT*", "F_END", "S_START", "S_END", "PMAP*"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        W_ResetForTest();
        LoadIwad({"F_START", "F_END", "S_START", "S_END"});
        // P has a flats section of its own, which tells merging from adding: a merge puts PFLAT*
        // between the IWAD's markers, while -file appends F_START*, PFLAT* and F_END* behind the
        // IWAD's lumps.
        std::string p = Write("p.wad", MakeWad(false, {"F_START", "PFLAT", "F_END", "PMAP"}, "p:"));
        std::string q = Write("q.wad", MakeWad(false, {"QMAP"}, "q:"));
        Names args;
        // The paths exist only once the files are written, so the letters are exchanged for them
        // here. Other arguments, such as missing.wad, pass through unchanged.
        for (const std::string &a : c.args)
            args.push_back(a == "P" ? p : a == "Q" ? q : a);
        SetArgs(args);
        testing::internal::CaptureStdout();
        EXPECT_EQ(W_ApplyMergeOptions(), c.modified);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(Table(), c.after);
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    }
}

// All six options name the same file in one run. The output is compared as a whole, so the order
// of the steps and the exact spacing count, and an extra warning would fail the test.
TEST_F(MergeTest, MessagesOfTheOptions)
{
    LoadIwad({"F_START", "F_END", "S_START", "S_END"});
    std::string p = Write("p.wad", MakeWad(false, {"X"}, "p:"));
    SetArgs({"-merge", p, "-nwtmerge", p, "-af", p, "-as", p, "-aa", p, "-file", p});
    testing::internal::CaptureStdout();
    W_ApplyMergeOptions();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  merging " + p + "\n performing NWT-style merge of " + p + "\n merging flats from " + p +
                  "\n merging sprites from " + p + "\n merging sprites and flats from " + p +
                  "\n  adding " + p + "\n");
}

// Each statement runs in a child process, so the IWAD it loads does not reach this process or the
// other check. In the second one both sprite markers exist, but S_END stands before S_START and
// that is no section.
TEST_F(MergeTest, MissingIwadSectionsAreFatal)
{
    std::string p = Write("p.wad", MakeWad(false, {"X"}, "p:"));
    EXPECT_EXIT(
        {
            LoadIwad({"S_START", "S_END"});
            W_MergeIntoSections(p.c_str());
        },
        ::testing::ExitedWithCode(255), "Flats section not found in IWAD");
    EXPECT_EXIT(
        {
            LoadIwad({"F_START", "F_END", "S_END", "S_START"});
            W_MergeIntoSections(p.c_str());
        },
        ::testing::ExitedWithCode(255), "Sprites section not found in IWAD");
}

TEST_F(MergeTest, FindMarkedSection)
{
    LoadIwad({"A", "FF_START", "B", "F_START", "C", "FF_END", "D"});
    // The lumps are numbered A 0, FF_START 1, B 2, F_START 3, C 4, FF_END 5 and D 6. A section
    // begins after its start marker and its count leaves out the end marker.
    SectionList all = {0, numlumps}, s;
    EXPECT_TRUE(W_FindMarkedSection(all, "F_START", "F_END", "FF_START", "FF_END", &s));
    EXPECT_EQ(s.first, 4);   // F_START is preferred to an earlier FF_START
    // F_START at 3 is closed by FF_END at 5, so the two spellings may be mixed, and C alone lies
    // between them.
    EXPECT_EQ(s.count, 1);
    EXPECT_TRUE(W_FindMarkedSection(all, "FF_START", "FF_END", nullptr, nullptr, &s));
    EXPECT_EQ(s.first, 2);
    EXPECT_EQ(s.count, 3);
    EXPECT_FALSE(W_FindMarkedSection(all, "F_START", "F_END", nullptr, nullptr, &s));
    EXPECT_EQ(s.count, 0);
    EXPECT_FALSE(W_FindMarkedSection(all, "FF_END", "FF_START", nullptr, nullptr, &s));   // out of order
    EXPECT_TRUE(W_FindMarkedSection(all, "B", "F_START", nullptr, nullptr, &s));
    EXPECT_EQ(s.count, 0);   // adjacent markers: an empty section
}

// Three hundred sprites with one frame each make the frame table grow. The PWAD brings two of the
// same frames again, so the count stays at 300.
TEST_F(MergeTest, SpriteFrameTableGrows)
{
    Names iwad = {"F_START", "F_END", "S_START"};
    char name[9];
    for (int i = 0; i < 300; i++) {
        snprintf(name, sizeof(name), "S%03dA1", i);
        iwad.push_back(name);
    }
    iwad.push_back("S_END");
    LoadIwad(iwad);
    std::string p = Write("p.wad", MakeWad(false, {"S_START", "S299A1", "S000A1", "S_END"}, "p:"));
    ASSERT_TRUE(W_MergeIntoSections(p.c_str()));
    EXPECT_GE(sprite_frames.allocated, 300);
    EXPECT_EQ(sprite_frames.count, 300);
    Names after = Table();
    ASSERT_EQ(after.size(), iwad.size());
    // S000A1 stood at 3 and S299A1 at 302. With both gone, S001A1 to S298A1 fill 3 to 300, and the
    // PWAD's two lumps follow in the PWAD's own order.
    EXPECT_EQ(after[3], "S001A1");
    EXPECT_EQ(after[301], "S299A1*");
    EXPECT_EQ(after[302], "S000A1*");
}

TEST_F(MergeTest, TildeInAMergeIsMergedOnce)
{
    LoadIwad({"F_START", "F_END", "S_START", "S_END"});
    std::string p = Write("p.wad", MakeWad(false, {"PMAP"}, "p:"));
    std::string q = Write("q.wad", MakeWad(false, {"QMAP"}, "q:"));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(W_MergeIntoSections(("~" + p).c_str()));
    W_NWTMergeFile(("~" + p).c_str());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("only a file given with -file is reloaded"),
              std::string::npos);
    // No reload was armed: a '~' file of -file is still allowed.
    ASSERT_TRUE(W_AddWadFile(("~" + q).c_str()));
    // The reload rereads q.wad, the '~' file that was added, and leaves the merged PMAP where it
    // is.
    W_ReloadTildeWad();
    EXPECT_EQ(Table(), (Names{"F_START", "F_END", "S_START", "S_END", "PMAP*", "QMAP*"}));
}

// Names are sorted without regard to case: a.wad comes before B.WAD, although a capital B sorts
// before a small a by character code. The folder extra.wad and the file notes.txt are passed over,
// and c.LMP becomes the lump C.
TEST_F(MergeTest, AutoloadDirectoryMergesSortedFiles)
{
    LoadIwad({"F_START", "F_END", "S_START", "S_END"});
    std::string autoload = dir + "/autoload";
    ASSERT_EQ(mkdir(autoload.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((autoload + "/extra.wad").c_str(), 0700), 0);
    ASSERT_TRUE(WADW_WriteFile(MakeWad(false, {"LUMPB"}, "b:"), autoload + "/B.WAD"));
    ASSERT_TRUE(WADW_WriteFile(MakeWad(false, {"F_START", "AFLAT", "F_END", "LUMPA"}, "a:"), autoload + "/a.wad"));
    ASSERT_TRUE(WADW_WriteBytes(Bytes{'c', ':'}, autoload + "/c.LMP"));
    ASSERT_TRUE(WADW_WriteBytes(Bytes{'x'}, autoload + "/notes.txt"));
    testing::internal::CaptureStdout();
    W_MergeAutoloadDir(autoload.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Table(), (Names{"F_START", "AFLAT*", "F_END", "S_START", "S_END", "LUMPA*", "LUMPB*", "C*"}));
    EXPECT_NE(out.find("  [autoload]  merging "), std::string::npos) << out;
    EXPECT_LT(out.find("a.wad"), out.find("B.WAD"));

    W_MergeAutoloadDir((dir + "/nonexistent").c_str());   // nothing happens
    EXPECT_EQ(numlumps, 8);
}

// AGRDA1 alone points to one sibling game, but together with ETTNA1 to another, so the second lump
// has to be taken into account. Lower case names are recognised too.
TEST_F(MergeTest, SiblingIwadsAreRejected)
{
    struct Case {
        Names       lumps;
        const char *message;   // nullptr: accepted
    } cases[] = {
        {{"E1M1", "TROOA1"}, nullptr},
        {{"IMPXA1"}, "You are trying to use a Wyrdane IWAD file with the qel-vorn binary.\nThis isn't going to "
                     "work.\nYou probably want to use the qel-wyrdane binary."},
        {{"AGRDA1", "ETTNA1"}, "use a Nivex IWAD file with the qel-vorn binary.*the qel-nivex binary"},
        {{"agrda1"}, "use a Kalder IWAD file with the qel-vorn binary.*the qel-kalder binary"},
    };
    for (const Case &c : cases) {
        W_ResetForTest();
        LoadIwad(c.lumps);
        // The messages are regular expressions in which .* skips the middle of the text, line
        // breaks included. An accepted IWAD is checked by the call simply returning, as an exit
        // would end the whole test program.
        if (c.message)
            EXPECT_EXIT(W_RejectSiblingIwad(), ::testing::ExitedWithCode(255), c.message);
        else
            W_RejectSiblingIwad();
    }
}

}  // namespace
