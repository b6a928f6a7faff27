/*
 * Checks the packet buffer, the widening of tic numbers and the debug log against exact values.
 * Writers append at len and grow the buffer as needed, while readers take from pos, so the reading
 * tests build a packet from literal bytes and compare both the result and the place where the
 * cursor stopped. Packets come from the zone, which the fixture sets up before each of its tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "i_system.h"
#include "m_argv.h"
#include "net_log.h"
#include "net_packet.h"
#include "temp_dir.h"
#include "z_zone.h"

static NetPacket *PacketOf(const std::vector<uint8_t> &bytes)
{
    return NET_PacketDuplicate(bytes.data(), bytes.size());
}

class Packets : public ::testing::Test {
protected:
    void SetUp() override { Z_InitForTest(1 << 20); }
};

TEST_F(Packets, GrowsByDoublingAndKeepsTheBytes)
{
    NetPacket *p = NET_PacketCreate(0);
    EXPECT_EQ(p->alloced, 256u);
    for (int i = 0; i < 257; ++i)
        NET_PutByte(p, (uint32_t)i);
    EXPECT_EQ(p->alloced, 512u);
    ASSERT_EQ(p->len, 257u);
    for (int i = 0; i < 257; ++i)
        ASSERT_EQ(p->data[i], (uint8_t)i);

    NetPacket *small = NET_PacketCreate(2);
    NET_PutString(small, "a longer text than two bytes");
    // The text takes 28 characters and a NUL, 29 bytes, so the capacity doubles from 2 through 4,
    // 8 and 16 to 32 in one write.
    EXPECT_EQ(small->alloced, 32u);
    EXPECT_STREQ(NET_GetString(small), "a longer text than two bytes");
    NET_PacketDestroy(small);
    NET_PacketDestroy(p);
}

TEST_F(Packets, WritersAreBigEndianAndReadersSignExtend)
{
    NetPacket *p = NET_PacketCreate(10);
    NET_PutShortBE(p, 4660);
    NET_PutLongBE(p, 0x56ABE18C);
    NET_PutByte(p, 0x1FF);
    EXPECT_EQ(std::vector<uint8_t>(p->data, p->data + p->len),
              (std::vector<uint8_t>{0x12, 0x34, 0x56, 0xAB, 0xE1, 0x8C, 0xFF}));
    NET_PacketDestroy(p);

    // The same bytes are read signed and then unsigned: 0xFFFE is 65534 or 65534 - 65536 = -2, and
    // 0x80 is 128 or -128.
    p = PacketOf({0xFF, 0xFE, 0xFF, 0xFE, 0x80, 0x80});
    uint32_t u;
    int32_t s;
    ASSERT_TRUE(NET_GetSignedShortBE(p, &s));
    EXPECT_EQ(s, -2);
    ASSERT_TRUE(NET_GetShortBE(p, &u));
    EXPECT_EQ(u, 65534u);
    ASSERT_TRUE(NET_GetSignedByte(p, &s));
    EXPECT_EQ(s, -128);
    ASSERT_TRUE(NET_GetByte(p, &u));
    EXPECT_EQ(u, 128u);
    NET_PacketDestroy(p);
}

TEST_F(Packets, ShortReadsFailAndLeaveTheCursor)
{
    struct Case { const char *what; std::vector<uint8_t> bytes; bool (*read)(NetPacket *); } cases[] = {
        {"byte of nothing", {}, [](NetPacket *p) { uint32_t v; return NET_GetByte(p, &v); }},
        {"short of one byte", {1}, [](NetPacket *p) { uint32_t v; return NET_GetShortBE(p, &v); }},
        {"signed short of one byte", {1}, [](NetPacket *p) { int32_t v; return NET_GetSignedShortBE(p, &v); }},
        {"long of three bytes", {1, 2, 3}, [](NetPacket *p) { uint32_t v; return NET_GetLongBE(p, &v); }},
        {"signed byte of nothing", {}, [](NetPacket *p) { int32_t v; return NET_GetSignedByte(p, &v); }},
    };
    for (auto &c : cases) {
        NetPacket *p = PacketOf(c.bytes);
        EXPECT_FALSE(c.read(p)) << c.what;
        EXPECT_EQ(p->pos, 0u) << c.what;
        NET_PacketDestroy(p);
    }

    // A digest cut short takes what is there.
    NetPacket *p = PacketOf(std::vector<uint8_t>(19, 7));
    uint8_t digest[20] = {};
    // Unlike the readers above, this one consumes the 19 bytes it finds before it fails, so the
    // digest is partly filled.
    EXPECT_FALSE(NET_GetDigest(p, digest));
    EXPECT_EQ(p->pos, 19u);
    EXPECT_EQ(digest[18], 7);
    NET_PacketDestroy(p);
}

TEST_F(Packets, StringsEndAtTheirNulOrNotAtAll)
{
    NetPacket *p = PacketOf({'a', 'b', 0, 'c', 'd'});
    EXPECT_STREQ(NET_GetString(p), "ab");
    EXPECT_EQ(p->pos, 3u);
    // "cd" has no NUL before the end: the result is null, yet the cursor moves from 3 to 5, and a
    // further read there is null too.
    EXPECT_EQ(NET_GetString(p), nullptr);
    EXPECT_EQ(p->pos, 5u);
    EXPECT_EQ(NET_GetString(p), nullptr);
    NET_PacketDestroy(p);

    p = PacketOf({'a', 0x01, 'b', '\n', 'c', 0x7F, 0xC3, 0});
    // 0x01, 0x7F and 0xC3 are dropped while the newline stays; the cursor counts the dropped bytes
    // and the NUL, hence 8.
    EXPECT_STREQ(NET_GetCleanString(p), "ab\nc");
    EXPECT_EQ(p->pos, 8u);
    NET_PacketDestroy(p);
}

TEST(TicNumbers, WidenFromTheLowByte)
{
    // The low byte is put into the reference's block of 256 or a neighbouring one: 250 then 3
    // gives 256 + 3 = 259. The choice is not simply the nearest: for reference 63, 177 would be
    // 114 ahead and -79 is 142 behind, yet -79 is taken, while reference 64 keeps 177.
    struct Case { int32_t reference; uint32_t received; int32_t tic; } cases[] = {
        {1000, 232, 1000},
        {258,  250, 250},    // the previous block of 256
        {250,  3,   259},    // the next block
        {300,  100, 356},
        {0,    255, -1},     // before the first tic: the caller drops it
        {63,   177, -79},
        {64,   177, 177},
    };
    for (auto &c : cases)
        EXPECT_EQ(NET_WidenTicNumber(c.reference, c.received), c.tic) << c.reference << " " << c.received;
}

static std::string ReadFile(const std::string &path)
{
    std::string text;
    if (FILE *f = fopen(path.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
            text.append(buf, n);
        fclose(f);
    }
    return text;
}

TEST_F(Packets, DebugLogWritesLinesAndUnreadBytes)
{
    std::string dir = TMP_MakeDir("qel-netlog");
    std::string path = dir + "/net.log";
    const char *args[] = {"qel", "-netlog", path.c_str()};
    M_SetCommandLine(3, args);
    NET_OpenDebugLog();
    NET_DebugLog("client: %s", "hello");

    std::vector<uint8_t> bytes;
    for (int i = 0; i < 19; ++i)
        bytes.push_back((uint8_t)(i + 0xE0));
    NetPacket *p = PacketOf(bytes);
    p->pos = 1;
    // Byte 0 (0xE0) counts as read, so 18 bytes remain: sixteen on the first line and two on the
    // second.
    NET_DebugLogHexDump(p);
    p->pos = 19;
    NET_DebugLogHexDump(p);   // nothing unread: nothing written
    NET_PacketDestroy(p);
    NET_CloseDebugLog();

    std::string text = ReadFile(path);
    std::string first = text.substr(0, text.find('\n') + 1);
    // The first eight characters of the line are a prefix whose content is left unchecked.
    EXPECT_EQ(first.substr(8), ": client: hello\n");
    EXPECT_EQ(text.substr(first.size()),
              "\te1 e2 e3 e4 e5 e6 e7 e8 e9 ea eb ec ed ee ef f0\n\tf1 f2\n");
    NET_DebugLog("closed: not written");

    // "-netlog" with no file after it opens nothing.
    const char *last[] = {"qel", "-netlog"};
    M_SetCommandLine(2, last);
    NET_OpenDebugLog();
    NET_DebugLog("nowhere");
    EXPECT_EQ(ReadFile(path), text);
    TMP_RemoveTree(dir);
}
