/*
 * Checks name matching, name sorting and directory searching in turn, the first two on plain
 * strings and the last on a temporary directory that the fixture fills before a test and removes
 * after it. A search is opened with a pattern list ended by nullptr, read with I_GlobNext until
 * that returns nullptr, and closed by the test that opened it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "i_glob.h"
#include "temp_dir.h"

TEST(GlobPattern, WildcardsAndCase)
{
    // A star may stand for nothing, so ".wad" fits "*.wad", but "**" refuses the empty name. A
    // question mark needs exactly one character, and the pattern has to cover the whole name:
    // "abc" fails against "ab".
    struct Case { const char *name, *pattern; int flags; bool match; } cases[] = {
        {"x.WAD",  "*.wad", GLOB_FLAG_NOCASE, true},
        {"x.WAD",  "*.wad", 0,                false},
        {"x.wad",  "*.wad", 0,                true},
        {".wad",   "*.wad", 0,                true},
        {"x.wadx", "*.wad", 0,                false},
        {"",       "*",     0,                true},
        {"",       "**",    0,                false},
        {"abc",    "**",    0,                true},
        {"a",      "a?",    0,                false},
        {"ab",     "a?",    0,                true},
        {"ab",     "a*b",   0,                true},
        {"axxb",   "a*b",   0,                true},
        {"abx",    "a*b",   0,                false},
        {"a",      "a*",    0,                true},
        {"abc",    "abc",   0,                true},
        {"abc",    "ab",    0,                false},
        {"ab",     "abc",   0,                false},
        {"Gloam.DEH", "g*.?eh", GLOB_FLAG_NOCASE, true},
        {"e1m1.lmp", "*.wad", GLOB_FLAG_NOCASE, false},
    };
    for (auto &c : cases)
        EXPECT_EQ(I_GlobMatchPattern(c.name, c.pattern, c.flags), c.match)
            << c.name << " ~ " << c.pattern << " flags " << c.flags;
}

static std::vector<std::string> Sorted(std::vector<std::string> in, int flags)
{
    // The pointers lead into the strings of the by-value parameter, so that vector must stay alive
    // and unresized until the result has been copied out.
    std::vector<char *> names;
    for (auto &s : in)
        names.push_back(s.data());
    I_QuickSortNames(names.data(), (int)names.size(), flags);
    return std::vector<std::string>(names.begin(), names.end());
}

TEST(GlobSort, AscendingWithOrWithoutCase)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Sorted({"c.LMP", "B.WAD", "a.wad"}, GLOB_FLAG_NOCASE), (V{"a.wad", "B.WAD", "c.LMP"}));
    // By character code 'B' (66) comes before 'a' (97), so the capital leads here but not above.
    EXPECT_EQ(Sorted({"c.LMP", "B.WAD", "a.wad"}, 0), (V{"B.WAD", "a.wad", "c.LMP"}));
    // '_' is 95, between 'A' (65) and 'a' (97), so this order holds only if letters are compared
    // in lower case.
    EXPECT_EQ(Sorted({"b", "_x", "A"}, GLOB_FLAG_NOCASE), (V{"_x", "A", "b"}));   // '_' before letters
    EXPECT_EQ(Sorted({}, 0), V{});
    EXPECT_EQ(Sorted({"only"}, 0), V{"only"});

    // a larger shuffled set, with runs already in order and repeats
    V many;
    // The fixed seed repeats the same data on a given C library; 300 draws from 120 names must
    // contain repeats.
    srand(7);
    for (int i = 0; i < 300; ++i)
        many.push_back("n" + std::to_string(rand() % 120));
    for (int i = 0; i < 50; ++i)
        many.push_back("z" + std::to_string(1000 + i));
    // Equal strings can't be told apart, so an unstable sort still has one right result.
    V expect = many;
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(Sorted(many, 0), expect);
}

class GlobSearchTest : public testing::Test {
protected:
    std::string dir = TMP_MakeDir("glob");
    void TearDown() override { TMP_RemoveTree(dir); }

    void Touch(const char *name)
    {
        FILE *f = fopen((dir + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    void SetUp() override
    {
        // "d.wad.bak" has the extension in the middle only, and "notes.txt" fits none of the
        // patterns used below.
        for (const char *name : {"B.WAD", "a.wad", "c.LMP", "notes.txt", "d.wad.bak"})
            Touch(name);
        ASSERT_EQ(mkdir((dir + "/extra.wad").c_str(), 0755), 0);   // a directory is never a match
    }
    std::vector<std::string> Collect(GlobSearch *search)
    {
        std::vector<std::string> out;
        // Each path is copied before the next call, so the test doesn't depend on how long the
        // returned pointer stays valid.
        for (const char *p; (p = I_GlobNext(search)) != nullptr;)
            out.push_back(p);
        return out;
    }
};

TEST_F(GlobSearchTest, SortedIgnoringCase)
{
    GlobSearch *s = I_GlobOpenPatterns(dir.c_str(), GLOB_FLAG_NOCASE | GLOB_FLAG_SORTED, "*.wad", "*.lmp", nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Collect(s), (std::vector<std::string>{dir + "/a.wad", dir + "/B.WAD", dir + "/c.LMP"}));
    EXPECT_EQ(I_GlobNext(s), nullptr);   // stays at the end
    I_GlobClose(s);
}

TEST_F(GlobSearchTest, UnsortedAndCaseSensitive)
{
    GlobSearch *s = I_GlobOpenPatterns(dir.c_str(), GLOB_FLAG_NOCASE, "*.wad", "*.lmp", nullptr);
    ASSERT_NE(s, nullptr);
    std::vector<std::string> got = Collect(s);
    // Without GLOB_FLAG_SORTED no order is promised, so the result is sorted here by character
    // code, which puts "B.WAD" first.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{dir + "/B.WAD", dir + "/a.wad", dir + "/c.LMP"}));
    I_GlobClose(s);

    s = I_GlobOpenPatterns(dir.c_str(), GLOB_FLAG_SORTED, "*.wad", "?.LMP", nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Collect(s), (std::vector<std::string>{dir + "/a.wad", dir + "/c.LMP"}));
    I_GlobClose(s);
}

TEST_F(GlobSearchTest, DirectoryGivenWithASeparatorOrBackslashes)
{
    std::string back = dir + "\\";
    GlobSearch *s = I_GlobOpenPatterns(back.c_str(), GLOB_FLAG_NOCASE | GLOB_FLAG_SORTED, "a.*", nullptr);
    ASSERT_NE(s, nullptr);
    // The path starts with the directory as given: its closing backslash serves as the separator
    // and no other is added.
    EXPECT_EQ(Collect(s), (std::vector<std::string>{back + "a.wad"}));
    I_GlobClose(s);
}

TEST_F(GlobSearchTest, MissingDirectoryGivesNoSearch)
{
    EXPECT_EQ(I_GlobOpenPatterns((dir + "/absent").c_str(), 3, "*.wad", nullptr), nullptr);
    EXPECT_EQ(I_GlobOpenPatterns((dir + "/a.wad").c_str(), 3, "*.wad", nullptr), nullptr);

    // A readable directory with no match still gives a search, which ends at the first read and
    // has to be closed.
    GlobSearch *s = I_GlobOpenPatterns(dir.c_str(), 3, "*.deh", nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(I_GlobNext(s), nullptr);
    I_GlobClose(s);
}
