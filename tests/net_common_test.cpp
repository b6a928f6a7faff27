/*
 * Drives the reliable-delivery, keepalive, time-out and disconnect rules of the NET_Link functions
 * without sockets or real waiting. A test queues something on one connection, NET_Link_Tick sends
 * what is due into the loopback pipe, and a helper drains the other side into NET_Link_Receive,
 * whose replies wait in the pipe until they are drained in turn. Time stands still unless a test
 * moves the fake clock, so deadlines can be checked to the millisecond.
 */
#include <gtest/gtest.h>

#include <vector>

#include "i_system.h"
#include "m_argv.h"
#include "net_common.h"
#include "net_defs.h"
#include "net_io.h"
#include "net_loop.h"
#include "net_packet.h"
#include "z_zone.h"

static uint64_t fake_ms;
static uint64_t FakeTicks() { return fake_ms; }

// Two ends of a link over the loopback pipe: "near" is the client's end,
// "far" the server's; packets move only when the test delivers them.
class Link : public ::testing::Test {
protected:
    NetConnection near_end{}, far_end{};
    NetAddress   *to_server = nullptr, *to_client = nullptr;

    void SetUp() override
    {
        const char *args[] = {"qel", "-nogui"};
        M_SetCommandLine(2, args);
        net_loop_server_module.InitServer();
        net_loop_client_module.InitClient();
        Z_InitForTest(1 << 20);
        fake_ms = 1000;
        // The fake clock must be in place before the links are initialised, as their timers start
        // from it. The discarded read that follows makes 1000 the zero point, which a later test
        // relies on to set the counter to an exact value.
        I_SetTickSource(FakeTicks);
        (void)I_MillisecondsSinceStart();
        to_server = net_loop_client_module.LookupAddress(nullptr);
        to_client = net_loop_server_module.LookupAddress(nullptr);
        NET_Link_InitClient(&near_end, to_server);
        NET_Link_InitServer(&far_end, to_client, NET_PROTOCOL_VORN);
        near_end.state = NET_CONN_STATE_CONNECTED;
    }

    // Tests may end with unacknowledged packets still queued, and the tick source outlives the
    // fixture, so both are cleared for the next test.
    void TearDown() override
    {
        NET_Link_FreeQueue(&near_end);
        NET_Link_FreeQueue(&far_end);
        I_SetTickSource(nullptr);
    }

    // Hands everything waiting at one end to its connection; the types the
    // connection left to its owner, reliable bit removed.
    std::vector<int32_t> Deliver(NetModule *module, NetConnection *conn, std::vector<int32_t> *all = nullptr)
    {
        std::vector<int32_t> left;
        NetAddress *from;
        NetPacket *packet;
        // RecvPacket hands over a packet and an address reference; both are released on each pass,
        // also when the packet is too short to hold a type.
        while (module->RecvPacket(&from, &packet)) {
            uint32_t word;
            if (NET_GetShortBE(packet, &word)) {
                int32_t type = (int32_t)word;
                // Recorded before NET_Link_Receive clears the reliable bit through the pointer, so
                // "all" shows types as sent, consumed packets included, and "left" shows plain
                // ones.
                if (all)
                    all->push_back(type);
                if (!NET_Link_Receive(conn, packet, &type))
                    left.push_back(type);
            }
            NET_PacketDestroy(packet);
            NET_AddressUnref(from);
        }
        return left;
    }
    std::vector<int32_t> ToFar(std::vector<int32_t> *all = nullptr) { return Deliver(&net_loop_server_module, &far_end, all); }
    std::vector<int32_t> ToNear(std::vector<int32_t> *all = nullptr) { return Deliver(&net_loop_client_module, &near_end, all); }

    // Types sent by near without delivering them.
    std::vector<int32_t> SentByNear()
    {
        std::vector<int32_t> types;
        NetAddress *from;
        NetPacket *packet;
        // Reading the server's side takes the packets out of the pipe without showing them to
        // far_end, so for near they are lost and bring no answer.
        while (net_loop_server_module.RecvPacket(&from, &packet)) {
            uint32_t word = 0;
            NET_GetShortBE(packet, &word);
            types.push_back((int32_t)word);
            NET_PacketDestroy(packet);
            NET_AddressUnref(from);
        }
        return types;
    }
};

constexpr int32_t RELIABLE_LAUNCH = PKT_LAUNCH | NET_RELIABLE_PACKET;

TEST_F(Link, ReliablePacketsTravelOneAtATimeInOrder)
{
    NET_PutByte(NET_Link_QueueReliable(&near_end, PKT_LAUNCH), 1);
    NET_PutByte(NET_Link_QueueReliable(&near_end, PKT_LAUNCH), 2);

    NET_Link_Tick(&near_end);
    std::vector<int32_t> all;
    EXPECT_EQ(ToFar(&all), std::vector<int32_t>{PKT_LAUNCH});
    EXPECT_EQ(all, std::vector<int32_t>{RELIABLE_LAUNCH});
    NET_Link_Tick(&near_end);
    EXPECT_TRUE(ToFar().empty());   // the second waits for the acknowledgement

    all.clear();
    ToNear(&all);   // the acknowledgement
    EXPECT_EQ(all, std::vector<int32_t>{PKT_RELIABLE_ACK});
    NET_Link_Tick(&near_end);
    EXPECT_EQ(ToFar(), std::vector<int32_t>{PKT_LAUNCH});
    ToNear();
    EXPECT_EQ(near_end.reliable_queue, nullptr);
    // recv_seq is the next number expected: after 0 and 1 it is 2.
    EXPECT_EQ(far_end.recv_seq, 2);
}

TEST_F(Link, LostAcknowledgementsMeanResendsThatAreHandledOnce)
{
    NET_Link_QueueReliable(&near_end, PKT_LAUNCH);
    NET_Link_Tick(&near_end);
    EXPECT_EQ(ToFar(), std::vector<int32_t>{PKT_LAUNCH});
    net_loop_client_module.InitClient();   // the acknowledgement is lost

    // Exactly 1000 ms after the send nothing is due. The limit has to be exceeded, so 1001 ms
    // brings both the keepalive and the resend.
    fake_ms += 1000;
    NET_Link_Tick(&near_end);
    EXPECT_TRUE(SentByNear().empty());   // not yet more than a second
    fake_ms += 1;
    NET_Link_Tick(&near_end);
    std::vector<int32_t> all;
    EXPECT_TRUE(ToFar(&all).empty());   // the duplicate is consumed...
    EXPECT_EQ(all, (std::vector<int32_t>{PKT_KEEPALIVE, RELIABLE_LAUNCH}));
    EXPECT_EQ(far_end.recv_seq, 1);
    ToNear();   // ...and acknowledged again with the same number
    EXPECT_EQ(near_end.reliable_queue, nullptr);
}

TEST_F(Link, AcknowledgementsAndMalformedLinkPackets)
{
    NET_Link_QueueReliable(&near_end, PKT_LAUNCH);
    // Feeds raw bytes straight to near_end, past the pipe. False means the packet is left to the
    // owner, true that the link used it up or dropped it.
    auto receive = [&](std::vector<uint8_t> bytes) {
        NetPacket *p = NET_PacketDuplicate(bytes.data(), bytes.size());
        uint32_t word;
        bool consumed = true;
        if (NET_GetShortBE(p, &word)) {
            int32_t type = (int32_t)word;
            consumed = NET_Link_Receive(&near_end, p, &type);
        }
        NET_PacketDestroy(p);
        return consumed;
    };
    // The queued packet has number 0, so it takes an acknowledgement of 1 to free it.
    EXPECT_TRUE(receive({0, PKT_RELIABLE_ACK, 2}));   // not head + 1
    EXPECT_NE(near_end.reliable_queue, nullptr);
    EXPECT_TRUE(receive({0, PKT_RELIABLE_ACK}));      // no number
    EXPECT_NE(near_end.reliable_queue, nullptr);
    EXPECT_TRUE(receive({0x80, PKT_LAUNCH}));        // reliable without a sequence byte
    EXPECT_EQ(near_end.recv_seq, 0);
    EXPECT_TRUE(receive({0x80, PKT_LAUNCH, 5}));     // out of order
    EXPECT_EQ(near_end.recv_seq, 0);
    EXPECT_FALSE(receive({0x80, PKT_LAUNCH, 0}));
    EXPECT_EQ(near_end.recv_seq, 1);
    EXPECT_TRUE(receive({0, PKT_RELIABLE_ACK, 1}));
    EXPECT_EQ(near_end.reliable_queue, nullptr);
    EXPECT_FALSE(receive({0, 42}));                   // unknown types go to the owner
}

TEST_F(Link, SequenceNumbersWrap)
{
    // Sequence numbers are one byte: the packets get 255 and 0, leaving send_seq at 1. Both ends
    // are preset alike, or far would drop the first packet as out of order.
    near_end.send_seq = 255;
    far_end.recv_seq = 255;
    NET_Link_QueueReliable(&near_end, PKT_LAUNCH);
    NET_Link_QueueReliable(&near_end, PKT_LAUNCH);
    EXPECT_EQ(near_end.send_seq, 1);
    for (int i = 0; i < 2; ++i) {
        NET_Link_Tick(&near_end);
        EXPECT_EQ(ToFar(), std::vector<int32_t>{PKT_LAUNCH}) << i;
        ToNear();
    }
    EXPECT_EQ(far_end.recv_seq, 1);
    EXPECT_EQ(near_end.reliable_queue, nullptr);
}

TEST_F(Link, KeepalivesEverySecondAndATimeOutAfterThirty)
{
    // Each step is one millisecond past the keepalive interval. After 29 steps 29,029 ms have
    // passed, still under the thirty-second limit, and near has heard nothing because SentByNear
    // swallows its packets.
    for (int s = 1; s <= 29; ++s) {
        fake_ms += 1001;
        NET_Link_Tick(&near_end);
        ASSERT_EQ(SentByNear(), std::vector<int32_t>{PKT_KEEPALIVE}) << s;
    }
    EXPECT_EQ(near_end.state, NET_CONN_STATE_CONNECTED);
    fake_ms += 1001;   // 30.029 s of silence
    NET_Link_Tick(&near_end);
    EXPECT_EQ(near_end.state, NET_CONN_STATE_DISCONNECTED);
    EXPECT_EQ(near_end.reason, NET_DISCONNECT_TIMEOUT);
}

TEST_F(Link, TimersSurviveTheMillisecondCounterWrap)
{
    fake_ms = 1000 + 0xFFFFFC00ull;   // 1024 ms before the 32-bit counter wraps
    // Started afresh at the new time; otherwise the jump from SetUp's 1000 would count as a huge
    // silence and the link would time out.
    NET_Link_InitClient(&near_end, to_server);
    near_end.state = NET_CONN_STATE_CONNECTED;
    NET_PutByte(NET_Link_QueueReliable(&near_end, PKT_LAUNCH), 1);
    NET_Link_Tick(&near_end);
    EXPECT_EQ(SentByNear(), std::vector<int32_t>{RELIABLE_LAUNCH});

    fake_ms += 500;   // across the wrap
    NET_Link_Tick(&near_end);
    EXPECT_TRUE(SentByNear().empty());   // no early resend, no keepalive
    EXPECT_EQ(near_end.state, NET_CONN_STATE_CONNECTED);
    fake_ms += 501;
    NET_Link_Tick(&near_end);
    EXPECT_EQ(SentByNear(), (std::vector<int32_t>{PKT_KEEPALIVE, RELIABLE_LAUNCH}));
}

TEST_F(Link, DisconnectingFromASilentPeerGivesUpAfterFiveTries)
{
    NET_Link_Disconnect(&near_end);
    std::vector<uint64_t> sent_at;
    for (int ms = 0; ms <= 7000; ms += 10) {
        NET_Link_Tick(&near_end);
        for (int32_t type : SentByNear())
            if (type == PKT_DISCONNECT)
                sent_at.push_back(fake_ms);
        // Leaving before the clock advances keeps fake_ms at the moment of giving up, which the
        // total checked below relies on.
        if (near_end.state == NET_CONN_STATE_DISCONNECTED)
            break;
        fake_ms += 10;
    }
    ASSERT_EQ(sent_at.size(), 5u);
    for (size_t i = 1; i < sent_at.size(); ++i)
        EXPECT_EQ(sent_at[i] - sent_at[i - 1], 1010u);   // more than a second, in 10 ms steps
    EXPECT_EQ(near_end.state, NET_CONN_STATE_DISCONNECTED);
    EXPECT_EQ(near_end.reason, NET_DISCONNECT_LOCAL);
    // Tries go out at 0, 1010, 2020, 3030 and 4040 ms, and the last one gets its full wait too, so
    // the end comes at 5050.
    EXPECT_EQ(fake_ms - sent_at[0], 5050u);

    NET_Link_Disconnect(&near_end);   // already over: stays so
    EXPECT_EQ(near_end.state, NET_CONN_STATE_DISCONNECTED);
}

TEST_F(Link, DisconnectHandshake)
{
    NET_Link_Disconnect(&near_end);
    NET_Link_Tick(&near_end);
    // far is not ticked here, so its answer is sent from within NET_Link_Receive; that answer is
    // what lets near finish.
    ToFar();
    EXPECT_EQ(far_end.state, NET_CONN_STATE_DISCONNECTED_SLEEP);
    EXPECT_EQ(far_end.reason, NET_DISCONNECT_REMOTE);
    ToNear();
    EXPECT_EQ(near_end.state, NET_CONN_STATE_DISCONNECTED);
    EXPECT_EQ(near_end.reason, NET_DISCONNECT_LOCAL);

    fake_ms += 5000;
    NET_Link_Tick(&far_end);
    EXPECT_EQ(far_end.state, NET_CONN_STATE_DISCONNECTED_SLEEP);   // lingers to answer retries
    fake_ms += 1;
    NET_Link_Tick(&far_end);
    EXPECT_EQ(far_end.state, NET_CONN_STATE_DISCONNECTED);
    EXPECT_EQ(far_end.reason, NET_DISCONNECT_REMOTE);
}
