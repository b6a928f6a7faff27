/*
 * Exercises in-memory byte streams through their public calls and by reading position, length,
 * allocated and buffer straight from the stream. A case opens a read stream over its own array or
 * a write stream that grows its own buffer, drives it with reads, writes and seeks, then closes
 * it. Two cases that force growth check the zone heap after closing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "memio.h"
#include "z_zone.h"

class MemStreamTest : public testing::Test {
protected:
    void SetUp() override { Z_InitForTest(4 << 20); }
};

TEST_F(MemStreamTest, ReadsWholeItemsOnly)
{
    const uint8_t data[] = {1, 2, 3, 4, 5, 6, 7};
    MemStream *s = MEM_OpenRead(data, sizeof(data));
    uint8_t out[8] = {};

    EXPECT_EQ(MEM_ReadBlock(out, 1, 2, s), 2);          // 5 bytes left behind
    EXPECT_EQ(MEM_ReadBlock(out, 2, 3, s), 2);          // 3 items of 2 wanted: 2 whole ones
    EXPECT_EQ(memcmp(out, "\3\4\5\6", 4), 0);
    // 2 + 2 * 2 = 6: the position moves by whole items, so the odd seventh byte is still there for
    // the one-byte read below.
    EXPECT_EQ(s->position, 6u);
    EXPECT_EQ(MEM_ReadBlock(out, 2, 1, s), 0);          // a partial item is never read
    EXPECT_EQ(s->position, 6u);
    EXPECT_EQ(MEM_ReadBlock(out, 1, 5, s), 1);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(MEM_ReadBlock(out, 1, 1, s), 0);

    uint8_t b = 9;
    EXPECT_EQ(MEM_WriteByte(&b, s), -1);
    EXPECT_FALSE(MEM_WriteBlock(&b, 1, s));
    EXPECT_EQ(s->position, 7u);
    MEM_Close(s);   // the buffer stays ours
    EXPECT_EQ(data[0], 1);
}

TEST_F(MemStreamTest, ReadingAWriteStreamIsRefused)
{
    MemStream *s = MEM_OpenWrite();
    uint8_t b = 1, out;
    MEM_WriteByte(&b, s);
    // Goes back to 0 with one byte stored, so the -1 below comes from the kind of stream and not
    // from being at the end, which gives 0.
    MEM_Seek(s, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(MEM_ReadBlock(&out, 1, 1, s), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "not a read stream\n");
    EXPECT_EQ(s->position, 0u);
    MEM_Close(s);
}

TEST_F(MemStreamTest, WriteBufferDoublesWhenFull)
{
    MemStream *s = MEM_OpenWrite();
    EXPECT_EQ(s->allocated, 1024u);
    // Fills the buffer exactly; growth must wait for the byte that no longer fits.
    for (int i = 0; i < 1024; ++i) {
        uint8_t b = (uint8_t)i;
        ASSERT_EQ(MEM_WriteByte(&b, s), 1);
    }
    EXPECT_EQ(s->allocated, 1024u);
    uint8_t b = 0xAB;
    EXPECT_EQ(MEM_WriteByte(&b, s), 1);                 // the 1025th byte
    EXPECT_EQ(s->allocated, 2048u);

    std::vector<uint8_t> block(5000, 0x5A);
    EXPECT_TRUE(MEM_WriteBlock(block.data(), block.size(), s));
    // 1024 + 1 + 5000 = 6025, so 2048 becomes 4096 and then 8192.
    EXPECT_EQ(s->allocated, 8192u);                     // 6025 bytes: doubled twice more

    uint8_t *buf;
    uint64_t len;
    MEM_GetBuffer(s, &buf, &len);
    EXPECT_EQ(len, 6025u);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(buf[i], (uint8_t)i) << "byte " << i << " lost when the buffer grew";
    EXPECT_EQ(buf[1024], 0xAB);
    EXPECT_EQ(buf[6024], 0x5A);
    EXPECT_TRUE(MEM_WriteBlock(nullptr, 0, s));
    MEM_Close(s);
    Z_CheckHeap();
}

TEST_F(MemStreamTest, SeekOnlyBelowTheLength)
{
    MemStream *s = MEM_OpenWrite();
    std::vector<uint8_t> bytes(18, 1);
    MEM_WriteBlock(bytes.data(), bytes.size(), s);

    testing::internal::CaptureStdout();
    // With 18 bytes stored the valid targets are 0 to 17. The end itself is refused, and a failed
    // seek leaves the position alone.
    EXPECT_FALSE(MEM_Seek(s, 18));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error seeking to 18\n");
    EXPECT_EQ(s->position, 18u);

    uint8_t b = 2;
    MEM_WriteByte(&b, s);                               // length 19
    EXPECT_TRUE(MEM_Seek(s, 18));
    EXPECT_TRUE(MEM_Seek(s, 4));

    // rewriting inside keeps the high-water mark
    const uint8_t patch[] = {9, 9, 9};
    MEM_WriteBlock(patch, sizeof(patch), s);
    EXPECT_EQ(s->position, 7u);
    uint8_t *buf;
    uint64_t len;
    MEM_GetBuffer(s, &buf, &len);
    EXPECT_EQ(len, 19u);
    EXPECT_EQ(buf[4], 9);
    EXPECT_EQ(buf[7], 1);
    EXPECT_EQ(buf[18], 2);
    MEM_Close(s);

    const uint8_t data[2] = {};
    MemStream *r = MEM_OpenRead(data, 2);
    EXPECT_TRUE(MEM_Seek(r, 1));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(MEM_Seek(r, 2));
    EXPECT_FALSE(MEM_Seek(r, 0xFFFFFFFFu));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r->position, 1u);
    MEM_Close(r);
}

TEST_F(MemStreamTest, PositionSetPastTheBufferStillGrowsIt)
{
    // the MUS writer moves the position itself to patch a length field
    MemStream *s = MEM_OpenWrite();
    // Far past the 1024 bytes allocated: one doubling to 2048 would still be too small for the
    // 3001 bytes needed.
    s->position = 3000;
    uint8_t b = 7;
    EXPECT_EQ(MEM_WriteByte(&b, s), 1);
    EXPECT_GE(s->allocated, 3001u);
    EXPECT_EQ(s->length, 3001u);
    EXPECT_EQ(s->buffer[3000], 7);
    MEM_Close(s);
    Z_CheckHeap();
}
