/*
 * Checks how the network records are laid out in bytes and how they are read back. A test fills a
 * struct, has a NET_Put function write it to a packet and reads the same packet with the matching
 * NET_Get function, which works because writing moves len while reading moves pos. Several tests
 * then hand the reader shortened copies, or records beyond a limit, and expect a refusal. The
 * fixture sets up the zone before each test, and the tests destroy the packets they create.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net_packet.h"
#include "net_structrw.h"
#include "z_zone.h"

class WireRecords : public ::testing::Test {
protected:
    void SetUp() override { Z_InitForTest(1 << 20); }
};

static std::vector<uint8_t> Bytes(const NetPacket *p)
{
    // Takes everything written, from the start of data up to len, so how far the packet has been
    // read makes no difference.
    return std::vector<uint8_t>(p->data, p->data + p->len);
}

static NetPacket *PacketOf(const std::vector<uint8_t> &bytes)
{
    // The packet belongs to the caller, which has to pass it to NET_PacketDestroy.
    return NET_PacketDuplicate(bytes.data(), bytes.size());
}

TEST_F(WireRecords, GameSettingsTravelInWireOrder)
{
    // The fields from dup to map count from 1 to 8, so two of them swapped on the wire would show.
    // The two -1 values test the sign: each goes out as 0xFF and has to come back as -1.
    NetGameSettings s{};
    s.dup = 1; s.extratics = 2; s.deathmatch = 3; s.nomonsters = 4; s.fast = 5; s.respawn = 6;
    s.episode = 7; s.map = 8; s.skill = -1; s.gameversion = 9; s.shorttics = 1; s.newsync = 1;
    s.timer = 0x01020304; s.loadgame = -1; s.reserved = 0; s.num_players = 2; s.consoleplayer = 1;
    s.player_params[0] = 11; s.player_params[1] = 12;

    // The record takes 22 bytes, more than the 10 given here, so the packet has to grow while it
    // is written.
    NetPacket *p = NET_PacketCreate(10);
    NET_PutGameSettings(p, &s);
    // episode travels after respawn
    EXPECT_EQ(Bytes(p), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 9, 1, 1, 1, 2, 3, 4, 0xFF, 0, 2, 1, 11, 12}));

    NetGameSettings back;
    // With the 0x55 fill, a checked field that the reader fails to store stands out; zeroed memory
    // could hide it.
    std::memset(&back, 0x55, sizeof(back));
    ASSERT_TRUE(NET_GetGameSettings(p, &back));
    EXPECT_EQ(back.skill, -1);
    EXPECT_EQ(back.loadgame, -1);
    EXPECT_EQ(back.episode, 7);
    EXPECT_EQ(back.timer, 0x01020304);
    EXPECT_EQ(back.player_params[1], 12);
    EXPECT_EQ(p->pos, p->len);

    // Every cut of the record is refused.
    for (uint64_t n = 0; n < p->len; ++n) {
        // n runs from 0 to 21. At 21 bytes just the last player parameter is lacking, and as
        // num_players says 2, one parameter is not enough.
        NetPacket *cut = NET_PacketDuplicate(p->data, n);
        EXPECT_FALSE(NET_GetGameSettings(cut, &back)) << n << " bytes";
        NET_PacketDestroy(cut);
    }
    NET_PacketDestroy(p);
}

TEST_F(WireRecords, GameSettingsKeepAtMostEightPlayerParameters)
{
    // These 20 bytes are the fixed fields. The count of players is byte 18, here 10, and the loop
    // appends ten parameters, 20 to 29.
    std::vector<uint8_t> bytes = {1, 1, 0, 0, 0, 0, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 10, 0};
    for (int i = 0; i < 10; ++i)
        bytes.push_back((uint8_t)(20 + i));
    NetPacket *p = PacketOf(bytes);
    NetGameSettings s{};
    ASSERT_TRUE(NET_GetGameSettings(p, &s));
    // The count comes back as sent, although eight parameters are stored, so it is no bound for a
    // loop over player_params. The eighth parameter is 20 + 7 = 27.
    EXPECT_EQ(s.num_players, 10);
    EXPECT_EQ(s.player_params[7], 27);
    EXPECT_EQ(p->len - p->pos, 2u);   // the rest is left unread
    NET_PacketDestroy(p);
}

TEST_F(WireRecords, TicDiffsCarryOnlyTheFlaggedFields)
{
    TicCommand full{};
    full.forward_move = -5; full.side_move = 7; full.turn = -300; full.buttons = 3;
    full.consistency = 9; full.chat_char = 'h'; full.extra_c = 1; full.extra_d = 2;
    full.extra_a = 4; full.extra_b = 0x12345; full.extra_e = 99;

    // The flags byte travels even when no field does, hence size 1 for flags 0. With shorttics the
    // turn takes one byte instead of two, so 13 becomes 12, and it comes back as a multiple of
    // 256: -1 * 256 = -256.
    struct Case { uint32_t flags; bool shorttics; uint64_t size; int16_t turn; int32_t extra_b; } cases[] = {
        {0x00, false, 1,  0,    0},
        {0xFF, false, 13, -300, 0x2345},   // extra_b: the low 16 bits
        {0xFF, true,  12, -256, 0x2345},   // -300 / 256 truncates to -1
        {0x04, true,  2,  -256, 0},
    };
    for (auto &c : cases) {
        TicDiff diff{c.flags, full};
        NetPacket *p = NET_PacketCreate(10);
        // The packet does not say which turn format it holds: back.diff is 0xFF in both full
        // cases. Writer and reader therefore have to be given the same shorttics.
        NET_PutTicDiff(p, &diff, c.shorttics);
        EXPECT_EQ(p->len, c.size) << c.flags << " " << c.shorttics;

        TicDiff back{};
        ASSERT_TRUE(NET_GetTicDiff(p, &back, c.shorttics));
        EXPECT_EQ(back.diff, c.flags);
        EXPECT_EQ(back.cmd.turn, c.turn);
        EXPECT_EQ(back.cmd.extra_b, c.extra_b);
        EXPECT_EQ(back.cmd.extra_e, 0);   // never travels
        if (c.flags == 0xFF) {
            EXPECT_EQ(back.cmd.forward_move, -5);
            EXPECT_EQ(back.cmd.chat_char, 'h');
            EXPECT_EQ(back.cmd.extra_d, 2);
        }
        for (uint64_t n = 0; n < c.size; ++n) {
            NetPacket *cut = NET_PacketDuplicate(p->data, n);
            EXPECT_FALSE(NET_GetTicDiff(cut, &back, c.shorttics)) << c.flags << " cut at " << n;
            NET_PacketDestroy(cut);
        }
        NET_PacketDestroy(p);
    }
}

TEST_F(WireRecords, TicDiffBuildAndApply)
{
    TicCommand base{};
    base.forward_move = 10; base.chat_char = 'x'; base.extra_c = 3; base.extra_d = 4; base.extra_a = 5; base.extra_b = 6;
    TicCommand next = base;
    next.chat_char = 0;
    next.extra_d = 0;
    next.extra_b = 0;
    next.turn = 5;

    // Four fields differ, yet just the turn is flagged. A chat_char, extra_d or extra_b that falls
    // to 0 needs no flag, because applying a diff without their flags clears them, while extra_c
    // and extra_a keep the base's values.
    TicDiff diff = NET_TicDiffBuild(&base, &next);
    EXPECT_EQ(diff.diff, NET_TICDIFF_TURN);

    TicCommand applied = NET_TicDiffApply(&base, &diff);
    EXPECT_EQ(applied.turn, 5);
    EXPECT_EQ(applied.forward_move, 10);
    EXPECT_EQ(applied.chat_char, 0);   // without 0x20 the base's chat character is not repeated
    EXPECT_EQ(applied.extra_c, 3);
    EXPECT_EQ(applied.extra_d, 0);
    EXPECT_EQ(applied.extra_a, 5);
    EXPECT_EQ(applied.extra_b, 0);

    next.chat_char = 'y';
    next.extra_b = 1;
    // Values other than 0 do have to travel. extra_b shares its flag with extra_a, so that flag is
    // set although extra_a is still 5.
    diff = NET_TicDiffBuild(&base, &next);
    EXPECT_EQ(diff.diff, NET_TICDIFF_TURN | NET_TICDIFF_CHATCHAR | NET_TICDIFF_EXTRA_AB);
    EXPECT_EQ(NET_TicDiffApply(&base, &diff).chat_char, 'y');
}

TEST_F(WireRecords, ConnectDataRoundTrip)
{
    NetConnectData d{};
    d.gamemode = 2; d.gamemission = 1; d.shorttics = 1; d.drone = 0; d.max_players = 4; d.is_freevorn = 1;
    for (int i = 0; i < 20; ++i) {
        // The two digests get separate ranges, 0 to 19 and 100 to 119, so mixing them up would
        // show.
        d.wad_sha1[i] = (uint8_t)i;
        d.deh_sha1[i] = (uint8_t)(100 + i);
    }
    NetPacket *p = NET_PacketCreate(10);
    NET_PutConnectData(p, &d);
    // The two digests take 40 of the 47 bytes.
    EXPECT_EQ(p->len, 47u);
    NetConnectData back{};
    ASSERT_TRUE(NET_GetConnectData(p, &back));
    EXPECT_EQ(std::memcmp(&back, &d, sizeof(d)), 0);
    NET_PacketDestroy(p);
}

TEST_F(WireRecords, ProtocolChoice)
{
    // The count is passed apart from the names so that a case can announce more names than it
    // sends. The returned packet is destroyed by the loop over the cases.
    auto list = [](std::vector<const char *> names, int count) {
        NetPacket *p = NET_PacketCreate(10);
        NET_PutByte(p, (uint32_t)count);
        for (const char *n : names)
            NET_PutString(p, n);
        return p;
    };
    // The cut-off case announces two names and holds one. Finding our name first is not enough:
    // the list has to be complete before a choice is made.
    struct Case { const char *what; NetPacket *packet; int32_t choice; } cases[] = {
        {"ours", list({"VELMORINE_VORN_0"}, 1), NET_PROTOCOL_VORN},
        {"ours second", list({"OTHER", "VELMORINE_VORN_0"}, 2), NET_PROTOCOL_VORN},
        {"count 0", list({}, 0), NET_PROTOCOL_UNKNOWN},
        {"none of ours", list({"OTHER"}, 1), NET_PROTOCOL_UNKNOWN},
        {"cut off after ours", list({"VELMORINE_VORN_0"}, 2), NET_PROTOCOL_UNKNOWN},
        {"empty packet", NET_PacketCreate(10), NET_PROTOCOL_UNKNOWN},
    };
    for (auto &c : cases) {
        EXPECT_EQ(NET_GetProtocolChoice(c.packet), c.choice) << c.what;
        NET_PacketDestroy(c.packet);
    }

    NetPacket *p = NET_PacketCreate(10);
    // What this program offers has to be acceptable to its own reader.
    NET_PutProtocolList(p);
    EXPECT_EQ(NET_GetProtocolChoice(p), NET_PROTOCOL_VORN);
    NET_PacketDestroy(p);
}

static NetWaitData TwoPlayers()
{
    // Starting from zero matters for the memcmp in the round trip: the bytes behind each name's
    // terminator and the unused player slots have to equal those of a zeroed target.
    NetWaitData w{};
    w.num_players = 2; w.num_drones = 1; w.ready_players = 1; w.max_players = 4; w.is_controller = 1;
    w.consoleplayer = 1;
    strcpy(w.player_names[0], "Grumpy Imp");
    strcpy(w.player_addrs[0], "127.0.0.1");
    strcpy(w.player_names[1], "Tired Lich");
    strcpy(w.player_addrs[1], "local client");
    w.wad_sha1[0] = 0xAA;
    w.deh_sha1[19] = 0xBB;
    w.is_freevorn = 1;
    return w;
}

TEST_F(WireRecords, WaitDataRoundTripAndRefusals)
{
    NetWaitData w = TwoPlayers();
    NetPacket *p = NET_PacketCreate(10);
    NET_PutWaitData(p, &w);
    NetWaitData back{};
    ASSERT_TRUE(NET_GetWaitData(p, &back));
    EXPECT_EQ(std::memcmp(&back, &w, sizeof(w)), 0);
    for (uint64_t n = 0; n < p->len; ++n) {
        NetPacket *cut = NET_PacketDuplicate(p->data, n);
        EXPECT_FALSE(NET_GetWaitData(cut, &back)) << "cut at " << n;
        NET_PacketDestroy(cut);
    }
    NET_PacketDestroy(p);

    struct Case { const char *what; void (*change)(NetWaitData *); } cases[] = {
        {"name of 30 characters", [](NetWaitData *d) { std::memset(d->player_names[1], 'n', 30); }},
        {"address of 30 characters", [](NetWaitData *d) { std::memset(d->player_addrs[0], 'a', 30); }},
        {"nine players", [](NetWaitData *d) { d->num_players = 9; }},
    };
    for (auto &c : cases) {
        // The changes fill a text field without a terminator or raise the player count, so the
        // writer can read past an array. The zeroed spill keeps a short overrun of w inside big
        // and ends a string there.
        struct Big { NetWaitData w; char spill[64]; } big{};
        big.w = TwoPlayers();
        c.change(&big.w);
        p = NET_PacketCreate(10);
        NET_PutWaitData(p, &big.w);
        // The limits are tested on the reading side; the writer is given the bad record as it is.
        EXPECT_FALSE(NET_GetWaitData(p, &back)) << c.what;
        NET_PacketDestroy(p);
    }
}
