/*
 * Checks the layer that turns files into a table of lumps: adding WADs and plain files, finding
 * lumps by name, reading and caching their data, the directory digest and the reload of a '~'
 * file. Tests write their files into a temporary directory, some of them byte by byte, add them
 * with W_AddWadFile and look at the global table and the printed messages. Tests on WadBackEnd run
 * twice, without and with -mmap on the command line, which has to be there before a file is added.
 * Fatal errors are provoked in child processes, so the table of the running test stays as it was.
 */
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "m_argv.h"
#include "sha1.h"
#include "level_fixture.h"
#include "temp_dir.h"
#include "w_wad.h"
#include "wad_writer.h"
#include "z_zone.h"

namespace {

// The bytes come without a closing zero. A literal ends at its first zero on the way into
// std::string, so "PWAD\1\0" yields five bytes.
Bytes Text(const std::string &s) { return Bytes(s.begin(), s.end()); }

std::string LumpName(int32_t lump)
{
    // Eight-character names have no closing zero in the table, hence the bounded length.
    return std::string(lump_table[lump]->name, strnlen(lump_table[lump]->name, 8));
}

// Reads the tag from the zone header that lies directly in front of the data. This holds for zone
// blocks alone; the data of a mapped lump points into the file's mapping and has no such header.
ZoneTag TagOf(void *data)
{
    return reinterpret_cast<ZoneBlock *>(static_cast<char *>(data) - sizeof(ZoneBlock))->tag;
}

// Replaces the whole command line and adds just the program name, so a caller that wants -nogui
// together with another option must pass both.
void SetArgs(std::vector<const char *> args)
{
    args.insert(args.begin(), "qel-vorn");
    M_SetCommandLine(int32_t(args.size()), args.data());
}

// Every test starts with an empty lump table; the zone is made once.
class WadTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        SetArgs({"-nogui"});
        LF_EmptyLumpTable(8 << 20);
        dir = TMP_MakeDir("wadtest");
    }
    void TearDown() override
    {
        // The table is dropped before the directory that holds its files is removed.
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }

    std::string Write(const std::string &name, const WadWriter &wad)
    {
        std::string path = dir + "/" + name;
        EXPECT_TRUE(WADW_WriteFile(wad, path));
        return path;
    }
    // Writes the bytes as they are, which allows plain files and WADs with damaged headers that a
    // WadWriter would not produce.
    std::string WriteBytes(const std::string &name, const Bytes &data)
    {
        std::string path = dir + "/" + name;
        EXPECT_TRUE(WADW_WriteBytes(data, path));
        return path;
    }
};

// The same tests through the stdio and the mapping back end.
class WadBackEnd : public WadTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        // The base class comes first, because it sets the command line to -nogui alone and would
        // wipe out -mmap if it ran afterwards.
        WadTest::SetUp();
        if (GetParam())
            SetArgs({"-nogui", "-mmap"});
    }
};

INSTANTIATE_TEST_SUITE_P(Files, WadBackEnd, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "mmap" : "stdio"; });

// Fixed numbers pin the hash itself. Both spellings of PLAYPAL must give the same number, or a
// hashed lookup could not find names regardless of case.
TEST(WadNameHash, KnownValues)
{
    EXPECT_EQ(W_NameHash8(""), 5381u);
    EXPECT_EQ(W_NameHash8("PLAYPAL"), 2373570428u);
    EXPECT_EQ(W_NameHash8("playpal"), 2373570428u);
    // Only eight characters count.
    EXPECT_EQ(W_NameHash8("ABCDEFGHIJ"), W_NameHash8("abcdefgh"));
}

// The table becomes PLAYPAL 0, ABCDEFGH 1, Mixed 2 and playpal 3. The same questions are asked
// before and after the hash is built, and the linear search and the hash must agree that the later
// file wins.
TEST_F(WadTest, LookupLastOneWinsBeforeAndAfterHash)
{
    WadWriter iwad{true, {}};
    WADW_AddText(iwad, "PLAYPAL", "iwad");
    WADW_AddText(iwad, "ABCDEFGH", "eight");
    WADW_AddText(iwad, "Mixed", "mixed");
    WadWriter pwad;
    WADW_AddText(pwad, "playpal", "pwad");
    WadFile *i = W_AddWadFile(Write("base.wad", iwad).c_str());
    WadFile *p = W_AddWadFile(Write("add.wad", pwad).c_str());
    ASSERT_TRUE(i && p);
    ASSERT_EQ(numlumps, 4);

    for (bool hashed : {false, true}) {
        if (hashed)
            W_BuildLumpHash();
        SCOPED_TRACE(hashed ? "hashed" : "linear");
        EXPECT_EQ(W_LookupLump("PLAYPAL"), 3);
        EXPECT_EQ(W_LookupLump("PlayPal"), 3);
        EXPECT_EQ(W_LookupLump("abcdefgh"), 1);
        EXPECT_EQ(W_LookupLump("ABCDEFGHXYZ"), 1);   // longer names compare their first eight
        // Seven letters must not match an eight-letter name: the comparison stops at eight
        // characters, not at the end of the shorter name.
        EXPECT_EQ(W_LookupLump("ABCDEFG"), -1);
        EXPECT_EQ(W_LookupLump("MIXED"), 2);
        EXPECT_EQ(W_LookupLump("NOPE"), -1);
        EXPECT_EQ(W_CountLumpsNamed("playpal"), 2);
        EXPECT_EQ(W_GetNumForName("mixed"), 2);
    }
    EXPECT_EQ(LumpName(2), "Mixed");   // stored as written
    EXPECT_EQ(lump_table[3]->wad, p);
    // A missing name gives -1 from W_LookupLump but ends the program here.
    EXPECT_EXIT(W_GetNumForName("NOPE"), ::testing::ExitedWithCode(255), "W_GetNumForName: NOPE not found!");
}

// A plain file becomes one lump named after the file: a .lmp ending is dropped, the rest is put in
// upper case and cut to eight characters. The name noextension has eleven, so it becomes NOEXTENS
// with a warning, while eightchr just fits.
TEST_F(WadTest, PlainFilesBecomeOneLump)
{
    struct Case {
        const char *file;
        const char *lump;      // nullptr: read as a WAD
        bool        warning;
    } cases[] = {
        {"MAP01.lmp",        "MAP01",    false},
        {"verylongname.lmp", "VERYLONG", true},
        {"eightchr.lmp",     "EIGHTCHR", false},
        {"noextension",      "NOEXTENS", true},
        {"demo3",            "DEMO3",    false},
        {"x.WAD",            nullptr,    false},
        {"notawad",          nullptr,    false},
    };
    WadWriter wad;
    WADW_AddText(wad, "INSIDE", "data");
    for (const Case &c : cases) {
        W_ResetForTest();
        // The contents decide where the ending does not: notawad has no ending but holds a WAD and
        // is read as one, while noextension holds ten digits and becomes a lump.
        std::string path = c.lump ? WriteBytes(c.file, Text("0123456789")) : Write(c.file, wad);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(W_AddWadFile(path.c_str())) << c.file;
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(numlumps, 1) << c.file;
        if (!c.lump) {
            EXPECT_EQ(LumpName(0), "INSIDE") << c.file;
            // The checks below describe a lump that is the whole file, which does not apply to a
            // lump inside a WAD.
            continue;
        }
        EXPECT_EQ(LumpName(0), c.lump) << c.file;
        EXPECT_EQ(lump_table[0]->position, 0);
        EXPECT_EQ(W_LumpLength(0), 10);
        // Compared with the expected flag, so a missing warning fails as well as a needless one.
        // The message gives the bare file name, not the path.
        EXPECT_EQ(out.find("Warning: Truncated '" + std::string(c.file) + "' lump name to '" + c.lump + "'.\n") !=
                      std::string::npos, c.warning) << c.file << ": " << out;
    }
}

TEST_F(WadTest, MissingFileIsNotFatal)
{
    std::string path = dir + "/absent.wad";
    testing::internal::CaptureStdout();
    EXPECT_EQ(W_AddWadFile(path.c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " couldn't open " + path + "\n");
    EXPECT_EQ(W_AddWadFile(dir.c_str()), nullptr);   // a directory is no file
    EXPECT_EQ(numlumps, 0);
}

TEST_F(WadTest, LumpCountWarningForPwadsOnly)
{
    for (bool iwad : {false, true}) {
        W_ResetForTest();
        WadWriter big{iwad, {}};
        // One lump more than the 4046 named in the warning. Markers carry no data, which keeps the
        // file small.
        for (int i = 0; i < 4047; i++)
            WADW_AddMarker(big, "E");
        std::string path = Write("big.wad", big);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(W_AddWadFile(path.c_str()));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(numlumps, 4047);
        std::string warning = "Warning: Vanilla limit for lumps in a WAD is 4046, PWAD " + path + " has 4047\n";
        EXPECT_EQ(out == warning, !iwad) << out;
    }
}

// Header and directory faults are found when the file is added, through
// either back end; the file is closed before the message is made.
TEST_P(WadBackEnd, DamagedHeadersAreRefusedNamingTheFile)
{
    // Builds a header of 12 bytes followed by zeros, so a pad of 16 makes a file of 28 bytes with
    // room for one directory entry.
    auto header = [](const char *id, int32_t count, int32_t offset, size_t pad) {
        Bytes b;
        WADW_PutBytes(b, id, 4);
        WADW_Put32(b, count);
        WADW_Put32(b, offset);
        b.resize(b.size() + pad, 0);
        return b;
    };
    WadWriter two;
    WADW_AddText(two, "FIRST", "one");
    WADW_AddText(two, "SECOND", "two");
    const Bytes good = WADW_Build(two);   // 12 + 6 bytes of data, then 32 of directory
    Bytes one_more = good;
    // Byte 4 is the low byte of the lump count. Three entries and the header need 12 + 48 = 60
    // bytes, more than the 50 there are, so the count itself is reported as damaged.
    one_more[4] = 3;
    Bytes cut_short = good;
    // Leaves 42 bytes, while the header and two entries need 44.
    cut_short.resize(good.size() - 8);
    Bytes dir_past = good;
    // Byte 8 is the low byte of the directory offset. Two entries would fit into the file, but 20
    // + 32 = 52 is past 50, so the offset is reported and not the count.
    dir_past[8] = 20;   // the directory would run 2 bytes past the end

    struct Case {
        const char *file;
        Bytes       bytes;
        const char *message;
    } cases[] = {
        {"badid.wad",    header("JWAD", 0, 12, 0),           "Wad file .*badid.wad doesn't have IWAD or PWAD id"},
        {"short.wad",    Text("PWAD\1\0"),                   "'.*short.wad' is too short"},
        {"negcount.wad", header("PWAD", -1, 12, 0),          "'.*negcount.wad' has a damaged directory \\(-1 lumps\\)"},
        {"huge.wad",     header("IWAD", 0x7fffffff, 12, 64), "'.*huge.wad' has a damaged directory"},
        {"pastend.wad",  header("PWAD", 1, 20, 16),          "'.*pastend.wad' has its directory past the end of the file \\(offset 20, 1 lumps, 28 bytes\\)"},
        {"negdir.wad",   header("PWAD", 1, -8, 16),          "'.*negdir.wad' has its directory past the end of the file \\(offset -8, 1 lumps, 28 bytes\\)"},
        {"fardir.wad",   header("PWAD", 1, 0x7ffffff0, 16),  "'.*fardir.wad' has its directory past the end of the file \\(offset 2147483632"},
        {"onemore.wad",  one_more,                           "'.*onemore.wad' has a damaged directory \\(3 lumps\\)"},
        {"cut.wad",      cut_short,                          "'.*cut.wad' has a damaged directory \\(2 lumps\\)"},
        {"dirpast.wad",  dir_past,                           "'.*dirpast.wad' has its directory past the end of the file \\(offset 20, 2 lumps, 50 bytes\\)"},
    };
    // The edits above and the sizes in the messages rely on this length.
    ASSERT_EQ(good.size(), 50u);
    // In fardir.wad the offset 2147483632 plus one entry of 16 bytes is 2 to the power of 31, one
    // more than a signed 32-bit number can hold, so the end of the directory has to be worked out
    // without wrapping around.
    for (const Case &c : cases) {
        std::string path = WriteBytes(c.file, c.bytes);
        EXPECT_EXIT(W_AddWadFile(path.c_str()), ::testing::ExitedWithCode(255), c.message) << c.file;
    }
}

// Only regular files are data files; the others are refused before anything
// waits on them (a FIFO without a writer would block an open or a read).
TEST_P(WadBackEnd, FifosDevicesAndFoldersAreRefusedAtOnce)
{
    std::string fifo = dir + "/pipe.wad";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // All of them get the same answer as a missing file: a null result and one line of output.
    // /dev/null is refused although an empty regular file is accepted.
    for (const std::string &path : {fifo, std::string("/dev/zero"), std::string("/dev/null"), dir}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(W_AddWadFile(path.c_str()), nullptr) << path;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), " couldn't open " + path + "\n");
    }
    EXPECT_EQ(numlumps, 0);
}

TEST_F(WadTest, EmptyWadAddsNoLumps)
{
    WadWriter empty;
    ASSERT_TRUE(W_AddWadFile(Write("empty.wad", empty).c_str()));
    EXPECT_EQ(numlumps, 0);
    // Building the hash and searching it must also work with no lumps at all.
    W_BuildLumpHash();
    EXPECT_EQ(W_LookupLump("ANY"), -1);
}

TEST_P(WadBackEnd, ReadsAndCachesLumps)
{
    WadWriter wad;
    WADW_AddText(wad, "ONE", "first lump");
    WADW_AddMarker(wad, "EMPTY");
    WADW_AddText(wad, "TWO", "second");
    WadFile *file = W_AddWadFile(Write("data.wad", wad).c_str());
    ASSERT_TRUE(file);
    // Shows that the parameter took effect: the file is mapped in the -mmap run and not in the
    // other.
    EXPECT_EQ(file->mapped != nullptr, GetParam());

    // W_ReadLump writes the six bytes of the lump and no closing zero, so the string comparison
    // needs the zeroed buffer.
    char buf[16] = {};
    // Reset so that the count below covers this one read.
    DiskActivityBytes = 0;
    W_ReadLump(2, buf);
    EXPECT_STREQ(buf, "second");
    EXPECT_EQ(DiskActivityBytes, 6);
    EXPECT_EQ(W_LumpLength(0), 10);

    void *one = W_CacheLumpName("one", ZONE_STATIC);
    EXPECT_EQ(memcmp(one, "first lump", 10), 0);
    W_CacheLumpNum(1, ZONE_STATIC);   // an empty lump caches too

    if (GetParam()) {
        // Mapped: the data is the file's memory, and releasing changes nothing.
        EXPECT_EQ(one, file->mapped + lump_table[0]->position);
        // No zone block is made for a mapped lump, so its cache pointer stays null.
        EXPECT_EQ(lump_table[0]->cache, nullptr);
        W_ReleaseLumpName("ONE");
        EXPECT_EQ(W_CacheLumpNum(0, ZONE_CACHE), one);
    } else {
        EXPECT_EQ(lump_table[0]->cache, one);
        EXPECT_EQ(TagOf(one), ZONE_STATIC);
        // Releasing does not free the block. It changes the tag to ZONE_CACHE, which lets the zone
        // take the memory when it needs it; until then the next request gets the same block back.
        W_ReleaseLumpNum(0);
        EXPECT_EQ(TagOf(one), ZONE_CACHE);
        EXPECT_EQ(W_CacheLumpNum(0, ZONE_STATIC), one);   // same block, static again
        EXPECT_EQ(TagOf(one), ZONE_STATIC);
        W_ReleaseLumpNum(2);   // never cached: nothing to do
    }
}

TEST_F(WadTest, PurgedLumpIsReadAgain)
{
    WadWriter wad;
    WADW_AddLump(wad, "BIG", Bytes(100000, 0xAB));
    ASSERT_TRUE(W_AddWadFile(Write("big.wad", wad).c_str()));
    W_CacheLumpNum(0, ZONE_STATIC);
    W_ReleaseLumpNum(0);
    // Fill the zone until the search passes the purgeable block.
    std::vector<void *> blocks;
    // The zone sets the lump's cache pointer to null when it takes the block away, and that ends
    // the loop. The blocks of 64 KiB are static, so they stay and force the search onward.
    while (lump_table[0]->cache)
        blocks.push_back(Z_MallocStatic(1 << 16));
    for (void *b : blocks)
        Z_Free(b);
    const uint8_t *again = static_cast<const uint8_t *>(W_CacheLumpNum(0, ZONE_STATIC));
    // The first and the last byte show that the whole lump was read from the file again.
    EXPECT_EQ(again[0], 0xAB);
    EXPECT_EQ(again[99999], 0xAB);
}

// Code that changes a cached lump in place must not alter the WAD on disk. The write goes to a
// private copy of the page, and a new mapping after the reset shows the old text again.
TEST_F(WadTest, MappedLumpsAreCopyOnWrite)
{
    SetArgs({"-nogui", "-mmap"});
    WadWriter wad;
    WADW_AddText(wad, "TEXT", "original");
    std::string path = Write("cow.wad", wad);
    ASSERT_TRUE(W_AddWadFile(path.c_str()));
    char *p = static_cast<char *>(W_CacheLumpNum(0, ZONE_STATIC));
    memcpy(p, "scribble", 8);
    char buf[9] = {};
    W_ReadLump(0, buf);   // reads go to the file, which is unchanged
    EXPECT_STREQ(buf, "original");
    W_ResetForTest();
    ASSERT_TRUE(W_AddWadFile(path.c_str()));
    EXPECT_EQ(memcmp(W_CacheLumpNum(0, ZONE_STATIC), "original", 8), 0);
}

// A mapping of zero bytes cannot be made, so the file is opened without one. A message goes to
// stderr, and the lump of length 0 can still be cached.
TEST_F(WadTest, EmptyFileMapsNothingButOpens)
{
    SetArgs({"-nogui", "-mmap"});
    std::string path = WriteBytes("EMPTYLMP", {});
    testing::internal::CaptureStderr();
    WadFile *f = W_AddWadFile(path.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->mapped, nullptr);
    EXPECT_EQ(err, "W_Win32_OpenFile: Unable to CreateFileMapping() for " + path + "\n");
    EXPECT_EQ(W_LumpLength(0), 0);
    W_CacheLumpNum(0, ZONE_STATIC);
}

// A directory entry that points outside the file is refused when the file
// is added, before anything is allocated for it; an empty lump reads nothing
// wherever it points.
TEST_P(WadBackEnd, LumpsOutsideTheFileAreRefusedWhenAdded)
{
    // The header takes 12 bytes and three entries 48, so the data begins at 60 and the file is 64
    // bytes long. LONG would end at 12 + 100 = 112. FARAWAY ends at 2147483632 + 16, which no
    // longer fits a signed 32-bit number.
    struct Entry { int32_t position, size; const char *name; const char *message; } entries[] = {
        {12,         4,          "GOOD",       nullptr},
        {0x7ffffff0, 0,          "EMPTY",      nullptr},
        {12,         100,        "LONG",       "lump 2 \\(LONG\\) of '.*bad.wad' lies outside the file "
                                               "\\(position 12, size 100, file 64 bytes\\)"},
        {12,         -5,         "NEGSIZE",    "lump 2 \\(NEGSIZE\\) of .* \\(position 12, size -5,"},
        {-4,         4,          "NEGPOS",     "lump 2 \\(NEGPOS\\) of .* \\(position -4, size 4,"},
        {0x7ffffff0, 16,         "FARAWAY",    "lump 2 \\(FARAWAY\\) of .* \\(position 2147483632, size 16,"},
        {12,         0x7ffffff0, "HUGE",       "lump 2 \\(HUGE\\) of .* \\(position 12, size 2147483632,"},
        {16,         100,        "\x1dLOOR4_1", "lump 2 \\(\\\\x1dLOOR4_1\\) of"},   // a damaged name, escaped
    };
    for (const Entry &bad : entries) {
        Bytes b;
        WADW_PutBytes(b, "PWAD", 4);
        WADW_Put32(b, 3);
        WADW_Put32(b, 12);
        // Every file starts with the two good entries and has the one under test as lump 2, the
        // number the messages give.
        for (const Entry *e : std::initializer_list<const Entry *>{&entries[0], &entries[1], &bad}) {
            WADW_Put32(b, e->position);
            WADW_Put32(b, e->size);
            WADW_PutName(b, e->name);
        }
        WADW_PutBytes(b, "data", 4);   // bytes 60-63, past the directory
        b[12] = 60;                    // GOOD's data
        const std::string path = WriteBytes("bad.wad", b);
        if (bad.message == nullptr) {
            // The two entries without a message are added in this process, three lumps each, which
            // makes the six counted below. Refused files are added in child processes and leave no
            // trace here.
            ASSERT_TRUE(W_AddWadFile(path.c_str())) << bad.name;
            continue;
        }
        EXPECT_EXIT(W_AddWadFile(path.c_str()), ::testing::ExitedWithCode(255),
                    std::string("W_AddWadFile: ") + bad.message) << bad.name;
    }
    ASSERT_EQ(numlumps, 6);
    // GOOD is found at lump 3, the first entry of the second file, whose position was set to 60.
    // Lump 2 has the same name but position 12, and it comes earlier.
    EXPECT_EQ(memcmp(W_CacheLumpName("GOOD", ZONE_STATIC), "data", 4), 0);
    EXPECT_EQ(W_LumpLength(W_GetNumForName("EMPTY")), 0);
}

TEST_F(WadTest, LumpNumbersOutOfRangeAreFatal)
{
    WadWriter wad;
    WADW_AddText(wad, "ONLY", "x");
    ASSERT_TRUE(W_AddWadFile(Write("one.wad", wad).c_str()));
    char buf[4];
    // With one lump in the table, 1 is the first number past the end and -1 the nearest below the
    // start. All four functions must refuse both before they touch the table.
    for (int32_t lump : {1, -1}) {
        std::string n = std::to_string(lump);
        EXPECT_EXIT(W_CacheLumpNum(lump, ZONE_STATIC), ::testing::ExitedWithCode(255), "W_CacheLumpNum: " + n + " >= numlumps");
        EXPECT_EXIT(W_ReleaseLumpNum(lump), ::testing::ExitedWithCode(255), "W_ReleaseLumpNum: " + n + " >= numlumps");
        EXPECT_EXIT(W_ReadLump(lump, buf), ::testing::ExitedWithCode(255), "W_ReadLump: " + n + " >= numlumps");
        EXPECT_EXIT(W_LumpLength(lump), ::testing::ExitedWithCode(255), "W_LumpLength: " + n + " >= numlumps");
    }
}

// The digest covers, per lump: name bytes and a zero, then file index,
// position and size as big-endian words. Rebuilt here from the file bytes.
TEST_F(WadTest, DirectoryDigestMatchesTheDirectory)
{
    WadWriter a{true, {}};
    WADW_AddText(a, "PLAYPAL", "pal");
    WADW_AddText(a, "ABCDEFGH", "eight chars");
    WadWriter b;
    WADW_AddText(b, "MAP01", "level");
    Bytes fa = WADW_Build(a), fb = WADW_Build(b);
    ASSERT_TRUE(W_AddWadFile(WriteBytes("a.wad", fa).c_str()));
    ASSERT_TRUE(W_AddWadFile(WriteBytes("b.wad", fb).c_str()));
    ASSERT_TRUE(W_AddWadFile(WriteBytes("SINGLE.lmp", Text("xyz")).c_str()));

    Bytes message;
    // The highest byte goes first, so 3 is added as 0, 0, 0, 3.
    auto put_be = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            message.push_back(uint8_t(v >> s));
    };
    // Walks the directory in the raw file: 16 bytes an entry, with the position at 0, the size at
    // 4 and the name at 8. Two bytes of count and offset are enough for files this small.
    auto add_dir = [&](const Bytes &file, uint32_t index) {
        uint32_t count = file[4] | file[5] << 8;
        uint32_t dir = file[8] | file[9] << 8;
        for (uint32_t i = 0; i < count; i++) {
            const uint8_t *e = &file[dir + 16 * i];
            for (int k = 0; k < 8 && e[8 + k]; k++)
                message.push_back(e[8 + k]);
            // The zero is added after names of eight characters too, although the file stores none
            // for them.
            message.push_back(0);
            put_be(index);
            put_be(uint32_t(e[0] | e[1] << 8 | e[2] << 16 | e[3] << 24));
            put_be(uint32_t(e[4] | e[5] << 8 | e[6] << 16 | e[7] << 24));
        }
    };
    add_dir(fa, 0);
    add_dir(fb, 1);
    for (char c : std::string("SINGLE"))
        message.push_back(uint8_t(c));
    message.push_back(0);
    // The plain file is the third one added, so its index is 2. Its single lump starts at 0 and is
    // three bytes long.
    put_be(2);
    put_be(0);
    put_be(3);

    SHA1Context ctx;
    SHA1_Init(&ctx);
    SHA1_Update(&ctx, message.data(), message.size());
    Sha1Digest expected, got;
    SHA1_Digest(&ctx, expected);
    W_DirectoryDigest(got);
    EXPECT_EQ(memcmp(got, expected, 20), 0);

    // A lump of another size gives another digest.
    lump_table[0]->size++;
    Sha1Digest changed;
    // Just the record in memory was changed, so a different result shows that the digest is
    // computed from the table at each call.
    W_DirectoryDigest(changed);
    EXPECT_NE(memcmp(got, changed, 20), 0);
}

// The '~' file is reread at each level; lumps of files added after it (a
// demo) stay, with their cached data.
TEST_P(WadBackEnd, TildeReloadKeepsLaterFiles)
{
    WadWriter iwad{true, {}};
    WADW_AddText(iwad, "PLAYPAL", "pal");
    WADW_AddText(iwad, "MAP01", "iwad map");
    WadWriter level;
    WADW_AddText(level, "MAP01", "version 1");
    std::string level_path = Write("level.wad", level);
    std::string demo_path = WriteBytes("mydemo.lmp", Text("demo data"));

    ASSERT_TRUE(W_AddWadFile(Write("iwad.wad", iwad).c_str()));
    ASSERT_TRUE(W_AddWadFile(("~" + level_path).c_str()));
    ASSERT_TRUE(W_AddWadFile(demo_path.c_str()));
    W_BuildLumpHash();
    ASSERT_EQ(numlumps, 4);

    // Kept to compare with later, since a pointer held across a reload must stay valid.
    void *demo = W_CacheLumpName("MYDEMO", ZONE_STATIC);
    EXPECT_EQ(memcmp(W_CacheLumpName("MAP01", ZONE_LEVEL), "version 1", 9), 0);

    // The file gets a second lump and a longer first one, so both the number of lumps and the
    // lengths have to be read again.
    WADW_AddText(level, "MAP02", "new map");
    level.lumps[0].data = Text("version two");
    ASSERT_TRUE(WADW_WriteFile(level, level_path));
    W_ReloadTildeWad();

    std::vector<std::string> names;
    for (int32_t i = 0; i < numlumps; i++)
        names.push_back(LumpName(i));
    EXPECT_EQ(names, (std::vector<std::string>{"PLAYPAL", "MAP01", "MAP01", "MAP02", "MYDEMO"}));
    // The hash was built for the old order and the test does not rebuild it, so the reload itself
    // must leave lookups by name correct.
    EXPECT_EQ(W_CacheLumpName("MYDEMO", ZONE_STATIC), demo);
    EXPECT_EQ(memcmp(demo, "demo data", 9), 0);
    EXPECT_EQ(W_LumpLength(W_GetNumForName("MAP01")), 11);
    // The old text was cached under the same name, and the reload must not hand it out again.
    EXPECT_EQ(memcmp(W_CacheLumpName("MAP01", ZONE_LEVEL), "version two", 11), 0);

    // A '~' file that is missing at one level is back at the next.
    ASSERT_EQ(remove(level_path.c_str()), 0);
    testing::internal::CaptureStdout();
    W_ReloadTildeWad();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " couldn't open " + level_path + "\n");
    // PLAYPAL, the IWAD's MAP01 and MYDEMO remain; the demo closes the gap.
    EXPECT_EQ(numlumps, 3);
    EXPECT_EQ(LumpName(2), "MYDEMO");
    ASSERT_TRUE(WADW_WriteFile(level, level_path));
    W_ReloadTildeWad();
    EXPECT_EQ(numlumps, 5);
    // The returning lumps go in front of the demo again, at 2 and 3, so the place of the file is
    // kept while it is missing.
    EXPECT_EQ(W_GetNumForName("MAP02"), 3);
    EXPECT_EQ(W_CacheLumpName("MYDEMO", ZONE_STATIC), demo);
}

// A first '~' file is accepted, and a second one ends the program as soon as it is added, before
// any reload.
TEST_F(WadTest, SecondTildeFileIsFatal)
{
    WadWriter wad;
    WADW_AddText(wad, "A", "a");
    std::string one = "~" + Write("one.wad", wad);
    std::string two = "~" + Write("two.wad", wad);
    ASSERT_TRUE(W_AddWadFile(one.c_str()));
    EXPECT_EXIT(W_AddWadFile(two.c_str()), ::testing::ExitedWithCode(255),
                "can only reload one WAD file, and it must be the last file in the -file list.");
}

// The reload may be called when no '~' file was added, and it then leaves the table alone.
TEST_F(WadTest, ReloadWithoutTildeDoesNothing)
{
    WadWriter wad;
    WADW_AddText(wad, "A", "a");
    ASSERT_TRUE(W_AddWadFile(Write("one.wad", wad).c_str()));
    W_ReloadTildeWad();
    EXPECT_EQ(numlumps, 1);
}

}  // namespace
