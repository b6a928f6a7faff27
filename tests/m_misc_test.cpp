/*
 * Checks the bounded string calls, file helpers, environment cache, temporary paths and text
 * conversion of m_misc.h. Tables of small cases drive the string tests, while the file tests work
 * in a folder that TempDir makes and removes, and read results back with plain stdio so that the
 * helpers do not vouch for themselves. An environment name is looked up once per process, so
 * several tests of TEMP run their body in a child that a threadsafe death test starts afresh. Such
 * a child reports through its exit status, where 0 means that its steps held.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "m_misc.h"
#include "temp_dir.h"

// Returns the whole file as bytes, zero bytes included. A file that cannot be opened gives
// "<missing>", so a comparison with an empty string tells an empty file from an absent one.
static std::string ReadAll(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return "<missing>";
    std::string s;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

// When the ASSERT fires it leaves only this helper, and the calling test goes on. It also requires
// the function to return void.
static void WriteText(const std::string &path, const char *text)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fputs(text, f);
    fclose(f);
}


// Owns one temporary folder for a scope. The destructor also runs when an ASSERT leaves the test
// early. A copy would remove the same folder twice, so hand on the path, not the object.
struct TempDir {
    std::string path = TMP_MakeDir("misc");
    ~TempDir() { TMP_RemoveTree(path); }
    std::string operator/(const char *name) const { return path + "/" + name; }
};

TEST(BoundedStrings, CopyKeepsTheBufferTerminatedAndSaysWhenCut)
{
    // size is what the call is told. buf has 8 bytes and buf[size] is read as a guard, so size
    // must stay below 8.
    struct Case { size_t size; const char *src; bool whole; const char *kept; } cases[] = {
        {6, "hello",   true,  "hello"},    // exactly size - 1
        {6, "hello!",  false, "hello"},    // one too long
        {6, "hi",      true,  "hi"},
        {1, "x",       false, ""},
        {6, "",        true,  ""},
    };
    for (auto &c : cases) {
        char buf[8];
        memset(buf, 'Z', sizeof(buf));
        EXPECT_EQ(M_CopyBounded(buf, c.src, c.size), c.whole) << c.src;
        EXPECT_STREQ(buf, c.kept) << c.src;
        // The rest of the buffer up to size must be zeroed, not just terminated: for "hi" in 6
        // bytes, bytes 2 to 5 are checked.
        for (size_t i = strlen(c.kept); i < c.size; ++i)
            EXPECT_EQ(buf[i], '\0') << c.src << " byte " << i;
        EXPECT_EQ(buf[c.size], 'Z') << c.src << ": wrote past the size";
    }

    // With size 0 there is no room even for a terminator, so the call must fail and write nothing.
    char untouched[2] = {'Q', 'Q'};
    EXPECT_FALSE(M_CopyBounded(untouched, "abc", 0));
    EXPECT_EQ(untouched[0], 'Q');
}

TEST(BoundedStrings, AppendStopsAtTheEdge)
{
    // size counts the whole buffer with its present text and the terminator: "ab" plus "cde" in 5
    // bytes has room for 2 more, giving "abcd" and false.
    struct Case { const char *start; const char *src; size_t size; bool whole; const char *result; } cases[] = {
        {"ab", "cd",  5, true,  "abcd"},
        {"ab", "cde", 5, false, "abcd"},
        {"",   "xyz", 4, true,  "xyz"},
        {"abcd", "",  5, true,  "abcd"},
        {"abcd", "e", 5, false, "abcd"},
    };
    for (auto &c : cases) {
        char buf[8] = {};
        strcpy(buf, c.start);
        buf[7] = 'Z';
        EXPECT_EQ(M_AppendBounded(buf, c.src, c.size), c.whole) << c.start << "+" << c.src;
        EXPECT_STREQ(buf, c.result) << c.start << "+" << c.src;
        EXPECT_EQ(buf[7], 'Z');
    }

    char full[4] = {'a', 'b', 'c', 'd'};   // no terminator within the size
    EXPECT_FALSE(M_AppendBounded(full, "e", sizeof(full)));
    EXPECT_EQ(memcmp(full, "abcd", 4), 0);
}

TEST(BoundedStrings, FormatReturnsWhatWasStored)
{
    char buf[12];
    memset(buf, 'Z', sizeof(buf));
    // The result is the stored length, 9 characters plus a terminator in 10 bytes, where snprintf
    // would report the 10 it wanted to write.
    EXPECT_EQ(M_FormatBounded(buf, 10, "%s", "0123456789"), 9);
    EXPECT_STREQ(buf, "012345678");
    EXPECT_EQ(buf[10], 'Z');

    EXPECT_EQ(M_FormatBounded(buf, 10, "%d-%s", 42, "x"), 4);
    EXPECT_STREQ(buf, "42-x");

    buf[0] = 'Q';
    EXPECT_EQ(M_FormatBounded(buf, 0, "%s", "abc"), 0);
    EXPECT_EQ(buf[0], 'Q');
}

TEST(Strings, JoinAndDuplicate)
{
    // The null pointer ends the argument list, so it cannot be left out. The result belongs to the
    // caller, who frees it.
    char *joined = M_StringJoin("dir", "/", "", "file.wad", nullptr);
    EXPECT_STREQ(joined, "dir/file.wad");
    free(joined);
    char *single = M_StringJoin("alone", nullptr);
    EXPECT_STREQ(single, "alone");
    free(single);
    char *dup = M_DuplicateString("copy me");
    EXPECT_STREQ(dup, "copy me");
    free(dup);
}

TEST(Strings, PrefixSuffixAndCase)
{
    EXPECT_TRUE(M_EndsWith("DEMO1.LMP", ".LMP"));
    EXPECT_FALSE(M_EndsWith("demo1.lmp", ".LMP"));   // case-sensitive
    EXPECT_FALSE(M_EndsWith("MP", ".LMP"));
    EXPECT_TRUE(M_EndsWith("abc", ""));
    EXPECT_TRUE(M_StartsWith("joyb_fire", "joyb_"));
    EXPECT_FALSE(M_StartsWith("abc", "abcd"));
    EXPECT_TRUE(M_StartsWith("abc", ""));

    char demo[] = "demo1.lmp";
    M_UpperCaseInPlace(demo);
    EXPECT_STREQ(demo, "DEMO1.LMP");

    // Only the sign is compared. "_" before "a" shows that letters are folded to lower case: '_'
    // is 95 and 'a' 97, whereas 'A' would be 65 and turn the sign.
    struct Case { const char *a, *b; int sign; } cases[] = {
        {"TEMP", "temp", 0}, {"Maps.WAD", "maps.wad", 0}, {"a", "B", -1},
        {"b", "A", 1}, {"ab", "a", 1}, {"_", "a", -1}, {"", "", 0},
    };
    for (auto &c : cases) {
        int r = M_StrCaseCmp(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(M_StrNCaseCmp("E1M1x", "e1m1y", 4), 0);
    EXPECT_LT(M_StrNCaseCmp("E1M1x", "e1m1y", 5), 0);
}

TEST(Strings, ParseIntegerTriesHexOctalThenDecimal)
{
    // "08" and "09" start like octal but have no octal digit after the zero, so they fall through
    // to decimal. Text after the number is ignored, and 0xffffffff fills all 32 bits, giving -1.
    struct Case { const char *text; bool ok; int32_t value; } cases[] = {
        {"0x1A", true, 26}, {"0X1a", true, 26}, {"010", true, 8}, {"08", true, 8},
        {"09", true, 9}, {"0", true, 0}, {"  42xyz", true, 42}, {"-17", true, -17},
        {"0xffffffff", true, -1}, {"abc", false, 0}, {"", false, 0},
    };
    for (auto &c : cases) {
        int32_t v = 12345;
        EXPECT_EQ(M_ParseInteger(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(Files, SaveReadRoundTripWithEitherSeparator)
{
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    // sizeof counts the zero in the middle and the one at the end, 25 bytes in all, so text
    // handling that stopped at a zero would be noticed.
    const char data[] = "line one\nline two\0binary";
    std::string back = dir.path + "\\sub\\file.bin";   // read as dir/sub/file.bin

    ASSERT_TRUE(M_SaveBufferToFile(back.c_str(), data, sizeof(data)));
    EXPECT_EQ(ReadAll(dir / "sub/file.bin"), std::string(data, sizeof(data)));
    EXPECT_TRUE(M_PathExistsUtf8(back.c_str()));

    FILE *f = M_OpenFileUtf8(back.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Moves off the start so that a length call which seeks to the end and does not return is
    // caught.
    fseek(f, 3, SEEK_SET);
    EXPECT_EQ(M_GetFileLength(f), (int32_t)sizeof(data));
    EXPECT_EQ(ftell(f), 3);   // position kept
    fclose(f);

    // a second save truncates
    ASSERT_TRUE(M_SaveBufferToFile(back.c_str(), "x", 1));
    EXPECT_EQ(ReadAll(dir / "sub/file.bin"), "x");
    // A length of 0 is a success that leaves an empty file; ReadAll would give "<missing>" had
    // none been left.
    ASSERT_TRUE(M_SaveBufferToFile(back.c_str(), "", 0));
    EXPECT_EQ(ReadAll(dir / "sub/file.bin"), "");

    std::string renamed = dir / "sub/renamed.bin";
    EXPECT_EQ(M_RenameFileUtf8(back.c_str(), renamed.c_str()), 0);
    EXPECT_FALSE(M_PathExistsUtf8(back.c_str()));
    EXPECT_EQ(M_RemoveFileUtf8(renamed.c_str()), 0);
    EXPECT_FALSE(M_PathExistsUtf8(renamed.c_str()));
    EXPECT_NE(M_RemoveFileUtf8(renamed.c_str()), 0);

    EXPECT_FALSE(M_SaveBufferToFile((dir / "nodir/file").c_str(), "x", 1));
    EXPECT_EQ(M_OpenFileUtf8((dir / "nodir/file").c_str(), "wb"), nullptr);
}

TEST(Files, DirectoriesExistAndAreMade)
{
    TempDir dir;
    std::string made = dir.path + "\\savegames";
    M_MakeDirectoryUtf8(made.c_str());
    M_MakeDirectoryUtf8(made.c_str());   // already there: no harm
    EXPECT_TRUE(M_PathExistsUtf8((dir / "savegames").c_str()));
    EXPECT_TRUE(M_PathExistsUtf8(dir.path.c_str()));
    EXPECT_FALSE(M_PathExistsUtf8((dir / "absent").c_str()));
}

// Runs in a child, whose environment cache has not seen TEMP yet.
static int WriteThroughTempLinks(const std::string &dir)
{
    // Must come before the first M_TempFilePath, which would otherwise fix an older TEMP for the
    // rest of the process. Each failing step below returns its own number, so the exit status
    // names it.
    setenv("TEMP", dir.c_str(), 1);
    std::string victim = dir + "/victim.cfg";
    char *link = M_TempFilePath("recovery.dsg");
    if (symlink(victim.c_str(), link) != 0)
        return 2;
    if (M_SaveBufferToFile(link, "evil", 4))
        return 3;
    // errno is looked at only after the open has returned null, and ELOOP shows that the link
    // itself was the reason for the refusal.
    if (M_OpenFileUtf8(link, "wb") != nullptr || errno != ELOOP)
        return 4;
    if (M_OpenFileUtf8(link, "ab") || M_OpenFileUtf8(link, "w+b") || M_OpenFileUtf8(link, "r+b"))
        return 5;
    // a dangling link must not create its target either
    std::string target = dir + "/created-elsewhere";
    char *dangling = M_TempFilePath("vorn.mid");
    if (symlink(target.c_str(), dangling) != 0)
        return 6;
    if (M_SaveBufferToFile(dangling, "MThd", 4) || access(target.c_str(), F_OK) == 0)
        return 7;
    // reading through a link is fine
    FILE *f = M_OpenFileUtf8(link, "rb");
    if (!f)
        return 8;
    fclose(f);
    free(link);
    free(dangling);
    return 0;
}

TEST(Files, TempFileWritesNeverFollowASymbolicLink)
{
    TempDir dir;
    WriteText(dir / "victim.cfg", "precious");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit(WriteThroughTempLinks(dir.path)), testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadAll(dir / "victim.cfg"), "precious");
}

TEST(Files, OrdinaryWritesFollowLinksAndExclusiveCreationRefusesThem)
{
    // a configuration file kept elsewhere and linked in is written in place
    TempDir dir;
    std::string real = dir / "real.cfg";
    std::string link = dir / "default.cfg";
    WriteText(real, "old");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    EXPECT_TRUE(M_SaveBufferToFile(link.c_str(), "new", 3));
    EXPECT_EQ(ReadAll(real), "new");

    // exclusive creation refuses an existing file and a link
    EXPECT_EQ(M_OpenFileUtf8(real.c_str(), "wbx"), nullptr);
    EXPECT_EQ(M_OpenFileUtf8(link.c_str(), "wbx"), nullptr);
    EXPECT_EQ(ReadAll(real), "new");
    // A new name must work with the same mode, which shows that the refusals above come from the
    // existing entries and not from the "x".
    FILE *fresh = M_OpenFileUtf8((dir / "fresh").c_str(), "wbx");
    ASSERT_NE(fresh, nullptr);
    fclose(fresh);
}

// Runs in a child: a file-size limit cuts the write short.
static void SaveBeyondFileSizeLimit(const std::string &path)
{
    // By default SIGXFSZ ends the process at the limit. Ignored, it lets the write fail with an
    // error that the save can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim;
    // A lowered hard limit cannot be raised again without privilege, so this must stay out of the
    // main test process. 4096 bytes against 100 guarantees a short write.
    lim.rlim_cur = lim.rlim_max = 100;
    setrlimit(RLIMIT_FSIZE, &lim);
    static char big[4096];
    bool ok = M_SaveBufferToFile(path.c_str(), big, sizeof(big));
    // Success needs both: the save returned false, and the partial file is gone.
    exit(!ok && access(path.c_str(), F_OK) != 0 ? 0 : 1);
}

TEST(Files, ShortWriteIsAFailureAndLeavesNoFile)
{
    TempDir dir;
    std::string path = dir / "demo.lmp";
    EXPECT_EXIT(SaveBeyondFileSizeLimit(path), testing::ExitedWithCode(0), "");
}

TEST(Files, FindFileAnyCaseTriesTheListedSpellings)
{
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "Sub").c_str(), 0755), 0);
    for (const char *name : {"Sub/MAPS.wad", "Sub/lower.wad", "Sub/UPPER.WAD", "Sub/Initial.deh", "Sub/X"})
        WriteText(dir / name, "");

    struct Case { const char *asked; const char *found; } cases[] = {
        {"Maps.WAD",    "MAPS.wad"},      // upper base, lower extension
        {"LOWER.WAD",   "lower.wad"},
        {"upper.wad",   "UPPER.WAD"},
        {"INITIAL.DEH", "Initial.deh"},   // upper initial only
        {"x",           "X"},
        {"missing.wad", nullptr},
        {"mAPS.wAD",    "MAPS.wad"},
    };
    for (auto &c : cases) {
        // The answer must keep the separator that was asked with, so the expected path below is
        // built from the same sep.
        for (const char *sep : {"/", "\\"}) {
            std::string asked = dir.path + "/Sub" + sep + c.asked;
            char *found = M_FindFileAnyCase(asked.c_str());
            if (!c.found) {
                EXPECT_EQ(found, nullptr) << asked;
                continue;
            }
            ASSERT_NE(found, nullptr) << asked;
            EXPECT_EQ(std::string(found), dir.path + "/Sub" + sep + c.found) << asked;
            free(found);
        }
    }

    // the directory part keeps its spelling
    std::string wrong_dir = dir / "sub/MAPS.wad";
    EXPECT_EQ(M_FindFileAnyCase(wrong_dir.c_str()), nullptr);
}

TEST(Environment, CachedOncePerNameIgnoringCase)
{
    unsetenv("QEL_MISC_UNSET");
    EXPECT_EQ(M_GetEnvUtf8("QEL_MISC_UNSET"), nullptr);
    setenv("QEL_MISC_UNSET", "late", 1);
    EXPECT_EQ(M_GetEnvUtf8("QEL_MISC_UNSET"), nullptr);   // asked once per run

    setenv("QEL_MISC_SET", "value", 1);
    const char *v = M_GetEnvUtf8("QEL_MISC_SET");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "value");
    setenv("QEL_MISC_SET", "changed", 1);
    EXPECT_EQ(M_GetEnvUtf8("qel_misc_set"), v);           // same cached string
    EXPECT_STREQ(M_GetEnvUtf8("Qel_Misc_Set"), "value");
}

TEST(Environment, TempFilePathUsesTempOrTheCurrentDirectory)
{
    TempDir dir;
    // Takes effect only if nothing has asked for TEMP earlier in this process.
    setenv("TEMP", dir.path.c_str(), 1);
    char *path = M_TempFilePath("recovery.dsg");
    EXPECT_EQ(std::string(path), dir / "recovery.dsg");

    // a file written there replaces no planted link's target
    std::string victim = dir / "victim";
    WriteText(victim, "keep");
    ASSERT_EQ(symlink(victim.c_str(), path), 0);
    EXPECT_EQ(M_OpenFileUtf8(path, "wb"), nullptr);
    EXPECT_EQ(ReadAll(victim), "keep");
    free(path);
}

TEST(Environment, TempFilePathWithoutTemp)
{
    // in a freshly started child, whose cache has not seen TEMP yet
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("TEMP");
            char *path = M_TempFilePath("vorn.mid");
            exit(strcmp(path, "./vorn.mid") == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Runs in a child, whose environment cache has not seen TEMP yet.
static int MakePrivateTempFiles(const std::string &dir)
{
    setenv("TEMP", dir.c_str(), 1);
    char *first = M_PrivateTempFilePath("vorn.mid");
    char *second = M_PrivateTempFilePath("vorn.mid");
    if (first == nullptr || second == nullptr || strcmp(first, second) == 0)
        return 2;
    std::string folder = std::string(first).substr(0, strlen(first) - strlen("/vorn.mid"));
    struct stat st;
    // lstat is used so that a link to a folder does not pass for one, and rfind with position 0
    // tests for a prefix. Mode 0700 keeps other users out.
    if (folder.rfind(dir + "/qel-", 0) != 0 || lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        (st.st_mode & 0777) != 0700)
        return 3;
    if (!M_SaveBufferToFile(first, "MThd", 4))
        return 4;
    M_RemovePrivateTempFile(first);
    M_RemovePrivateTempFile(second);   // never written: the folder goes alone
    return access(folder.c_str(), F_OK) == 0 ? 5 : 0;
}

TEST(Environment, PrivateTempFilesGetAFolderOfTheirOwn)
{
    TempDir dir;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit(MakePrivateTempFiles(dir.path)), testing::ExitedWithCode(0), "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));

    // no folder can be made in a missing TEMP: said once, and no path
    EXPECT_EXIT(
        {
            setenv("TEMP", (dir / "absent").c_str(), 1);
            exit(M_PrivateTempFilePath("vorn.mid") == nullptr ? 0 : 1);
        },
        testing::ExitedWithCode(0), "M_PrivateTempFilePath: no folder could be made in '.*absent'");
}

TEST(Conversion, NoTextIsAnError)
{
    testing::internal::CaptureStdout();
    // Cleared first so that EINVAL can only come from the conversion.
    errno = 0;
    EXPECT_EQ(ConvertMultiByteToWide(nullptr, CODE_PAGE_UTF8), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(ConvertWideToMultiByte(nullptr, CODE_PAGE_UTF8), nullptr);
    EXPECT_EQ(M_OpenFileUtf8(nullptr, "rb"), nullptr);
    EXPECT_FALSE(M_PathExistsUtf8(nullptr));
    EXPECT_NE(M_RemoveFileUtf8(nullptr), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ConvertMultiByteToWide: Failed to convert path to wide encoding.\n"), std::string::npos);
    EXPECT_NE(out.find("ConvertWideToMultiByte: Failed to convert path to multibyte encoding.\n"), std::string::npos);

    // The two bytes c3 a9 are one character in UTF-8, so the round trip covers text beyond ASCII.
    // Both results are freed by the caller.
    char *wide = ConvertMultiByteToWide("caf\xc3\xa9.wad", CODE_PAGE_UTF8);
    char *back = ConvertWideToMultiByte(wide, CODE_PAGE_UTF8);
    EXPECT_STREQ(back, "caf\xc3\xa9.wad");
    free(wide);
    free(back);
}
