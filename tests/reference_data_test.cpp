// The fixed references' files: digest lines written and read back, a playback that leaves its
// recording named by tic and part of the world, damaged files refused, and files read the same
// plain or compressed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "reference_data.h"
#include "reference_views.h"
#include "temp_dir.h"

namespace {

// Consecutive values make each field differ from its neighbours, so a mixed-up column shows.
// Fields(20) has 21, hex 0015, as its random index and 22, hex 0016, as its player position.
WorldFields Fields(uint16_t base)
{
    WorldFields f;
    for (int32_t i = 0; i < RF_FIELD_COUNT; i++)
        f.v[i] = uint16_t(base + i);
    // The random index has two hex digits in a digest line, the other fields four, so it must stay
    // within a byte to survive being written and read back.
    f.v[RF_RANDOM] &= 0xFF;
    return f;
}

TEST(ReferenceDigests, NameTheFirstTicAndThePartsThatDiffer)
{
    const std::vector<WorldFields> recorded = {Fields(10), Fields(20), Fields(30)};
    std::vector<WorldFields> moved = recorded;
    moved[1].v[RF_RANDOM] = 0x7e;
    moved[1].v[RF_PLAYER_POSITION] ^= 1;
    // Tic 3 differs too, yet the expected text ends with tic 2: only the first differing tic is
    // reported, with its fields.
    moved[2].v[RF_SECTORS] ^= 1;
    struct Case {
        std::vector<WorldFields> played;
        std::string difference;
    } cases[] = {
        {recorded, ""},
        {moved, "tic 2 differs in random index (recorded 0015, played 007e), player position (recorded 0016, "
                "played 0017)"},
        {{Fields(10), Fields(20)}, "the recording has 3 tics, the playback 2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RF_FirstDifference(recorded, c.played), c.difference);

    std::vector<WorldFields> back;
    std::string error;
    ASSERT_TRUE(RF_ParseDigests(RF_FormatDigests(recorded), &back, &error)) << error;
    EXPECT_EQ(RF_FirstDifference(recorded, back), "");
}

TEST(ReferenceDigests, DamagedFilesAreRefusedWithTheLine)
{
    struct Case {
        std::string text, error;
    } cases[] = {
        {"0001 02 0003 0004 0005 0006 0007 0008\n0001 02 0003\n", "line 2 is damaged: 0001 02 0003"},
        {"0001 02 0003 0004 0005 0006 0007 10008\n", "line 1 is damaged: 0001 02 0003 0004 0005 0006 0007 10008"},
        {"tic 1\n", "line 1 is damaged: tic 1"},
    };
    for (const Case &c : cases) {
        std::vector<WorldFields> out;
        std::string error;
        EXPECT_FALSE(RF_ParseDigests(c.text, &out, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }

    std::vector<uint32_t> sums(RVF_Cases().size(), 0x12345678u);
    std::string table = RVF_FormatChecksums(sums), error;
    std::vector<uint32_t> back;
    ASSERT_TRUE(RVF_ParseChecksums(table, &back, &error)) << error;
    EXPECT_EQ(back, sums);
    // a case moved out of its place, and a table cut short
    std::string swapped = table;
    // The leading newline ties the match to the start of a row, and both strings have 9
    // characters, so nothing else moves. The sums are all equal, so only the case columns can give
    // the change away.
    swapped.replace(swapped.find("\n0 1 0 3 "), 9, "\n0 1 0 4 ");
    EXPECT_FALSE(RVF_ParseChecksums(swapped, &back, &error));
    EXPECT_EQ(error, "checksum line 1 is damaged or out of order: 0 1 0 4 12345678");
    EXPECT_FALSE(RVF_ParseChecksums(table.substr(0, table.rfind("\n0 ")), &back, &error));
    EXPECT_NE(error.find("cases of"), std::string::npos) << error;
}

TEST(ReferenceFiles, ReadTheSamePlainOrCompressed)
{
    const std::string dir = TMP_MakeDir("reffiles");
    Bytes data(100000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t(i * 7 / 3);
    for (bool compress : {false, true}) {
        const std::string path = dir + (compress ? "/data.gz" : "/data");
        ASSERT_TRUE(RF_WriteFile(path, data, compress));
        Bytes back;
        std::string error;
        ASSERT_TRUE(RF_ReadFile(path, &back, &error)) << error;
        EXPECT_EQ(back, data) << path;
    }
    Bytes back;
    std::string error;
    EXPECT_FALSE(RF_ReadFile(dir + "/none", &back, &error));
    EXPECT_EQ(error, "cannot open " + dir + "/none");
    // a compressed file cut short is damaged, not a shorter file
    std::string raw;
    {
        // Read with plain stdio because RF_ReadFile would return the decompressed data, not the
        // gzip bytes that are to be cut.
        FILE *f = fopen((dir + "/data.gz").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
            raw.append(chunk, n);
        fclose(f);
    }
    // Compression is off so that the half stream reaches the disk as it is, not wrapped in a whole
    // gzip file.
    ASSERT_TRUE(RF_WriteFile(dir + "/cut.gz", Bytes(raw.begin(), raw.begin() + raw.size() / 2), false));
    EXPECT_FALSE(RF_ReadFile(dir + "/cut.gz", &back, &error));
    EXPECT_EQ(error, dir + "/cut.gz is damaged or too large");
    TMP_RemoveTree(dir);
}

}  // namespace
