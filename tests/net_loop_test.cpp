/*
 * Exercises the in-process pipe that joins a client end and a server end, first through contexts
 * and then by calling the two modules directly. A packet sent to an address is copied to the other
 * end, and a receive hands out that copy together with a reference to the sender's address.
 * Whoever receives destroys the packet and drops the reference, while the sender still destroys
 * its own packet.
 */
#include <gtest/gtest.h>

#include "i_system.h"
#include "m_argv.h"
#include "net_io.h"
#include "net_loop.h"
#include "net_packet.h"
#include "z_zone.h"

class Loopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *args[] = {"qel", "-nogui"};
        M_SetCommandLine(2, args);
        net_loop_server_module.InitServer();
        net_loop_client_module.InitClient();
        Z_InitForTest(1 << 20);
    }
};

static NetPacket *OneByte(uint32_t value)
{
    NetPacket *p = NET_PacketCreate(10);
    NET_PutByte(p, value);
    return p;
}

TEST_F(Loopback, PacketsCrossThePipeBothWays)
{
    NetContext *server = NET_ContextCreate();
    NET_AddModule(server, &net_loop_server_module);
    NetContext *client = NET_ContextCreate();
    NET_AddModule(client, &net_loop_client_module);

    // A null name stands for the other end of the pipe, and a text such as an IP address finds
    // nothing. The lookup gives a reference, which the last line of the test releases.
    NetAddress *to_server = net_loop_client_module.LookupAddress(nullptr);
    ASSERT_NE(to_server, nullptr);
    EXPECT_EQ(net_loop_client_module.LookupAddress("127.0.0.1"), nullptr);
    EXPECT_STREQ(NET_AddressText(to_server), "local server");

    NetPacket *p = OneByte(42);
    NET_SendTo(to_server, p);
    p->data[0] = 0;   // the pipe sent a copy
    NET_PacketDestroy(p);

    NetAddress *from;
    NetPacket *got;
    EXPECT_FALSE(NET_ContextRecv(client, &from, &got));   // not to itself
    ASSERT_TRUE(NET_ContextRecv(server, &from, &got));
    EXPECT_EQ(got->len, 1u);
    EXPECT_EQ(got->data[0], 42);
    EXPECT_STREQ(NET_AddressText(from), "local client");

    // The answer goes back to the sender.
    NET_SendTo(from, got);
    NET_PacketDestroy(got);
    NET_AddressUnref(from);
    ASSERT_TRUE(NET_ContextRecv(client, &from, &got));
    // The answer's sender is the very record that the lookup gave, not just one with an equal
    // text.
    EXPECT_EQ(from, to_server);
    EXPECT_EQ(got->data[0], 42);
    NET_PacketDestroy(got);
    NET_AddressUnref(from);
    NET_AddressUnref(to_server);
}

TEST_F(Loopback, AFullPipeDropsTheSixteenthPacket)
{
    NetAddress *to_server = net_loop_client_module.LookupAddress(nullptr);
    // Values 0 to 14 fill the pipe and are read back in order; value 15 finds no room and is lost.
    for (uint32_t i = 0; i < 16; ++i) {
        NetPacket *p = OneByte(i);
        NET_SendTo(to_server, p);
        NET_PacketDestroy(p);
    }
    NetAddress *from;
    NetPacket *got;
    for (uint32_t i = 0; i < 15; ++i) {
        ASSERT_TRUE(net_loop_server_module.RecvPacket(&from, &got)) << i;
        EXPECT_EQ(got->data[0], i);
        NET_PacketDestroy(got);
        NET_AddressUnref(from);
    }
    EXPECT_FALSE(net_loop_server_module.RecvPacket(&from, &got));

    // An empty packet crosses too.
    NetPacket *empty = NET_PacketCreate(10);
    NET_SendTo(to_server, empty);
    NET_PacketDestroy(empty);
    ASSERT_TRUE(net_loop_server_module.RecvPacket(&from, &got));
    EXPECT_EQ(got->len, 0u);
    // The copy is sized from its length, not from the 10 asked for above: length 0 gives a
    // capacity of 256.
    EXPECT_EQ(got->alloced, 256u);
    NET_PacketDestroy(got);
    NET_AddressUnref(from);
    NET_AddressUnref(to_server);
}

TEST_F(Loopback, ContextsAskModulesInOrderAndHoldSixteen)
{
    NetContext *both = NET_ContextCreate();
    NET_AddModule(both, &net_loop_client_module);
    NET_AddModule(both, &net_loop_server_module);

    NetAddress *to_server = net_loop_client_module.LookupAddress(nullptr);
    NetAddress *to_client = net_loop_server_module.LookupAddress(nullptr);
    NetPacket *a = OneByte(1), *b = OneByte(2);
    NET_SendTo(to_server, a);   // lands at the server end
    NET_SendTo(to_client, b);   // lands at the client end, asked first
    NET_PacketDestroy(a);
    NET_PacketDestroy(b);

    NetAddress *from;
    NetPacket *got;
    // Packet 2 was sent last but comes out first, because the context tries its modules in the
    // order they were added.
    ASSERT_TRUE(NET_ContextRecv(both, &from, &got));
    EXPECT_EQ(got->data[0], 2);
    NET_PacketDestroy(got);
    NET_AddressUnref(from);
    ASSERT_TRUE(NET_ContextRecv(both, &from, &got));
    EXPECT_EQ(got->data[0], 1);
    NET_PacketDestroy(got);
    NET_AddressUnref(from);
    EXPECT_FALSE(NET_ContextRecv(both, &from, &got));

    NetContext *full = NET_ContextCreate();
    // The same module may be added repeatedly and takes a slot each time, so one is enough to
    // reach the limit.
    for (int i = 0; i < NET_MAX_MODULES; ++i)
        NET_AddModule(full, &net_loop_client_module);
    // Each exit check runs its call in a child process, so the fatal errors leave this process and
    // its pipe untouched.
    EXPECT_EXIT(NET_AddModule(full, &net_loop_client_module), testing::ExitedWithCode(255),
                "NET_AddModule: No more modules for context");
    EXPECT_EXIT(net_loop_client_module.InitServer(), testing::ExitedWithCode(255),
                "attempted to initialize client pipe end as a server!");
    EXPECT_EXIT(net_loop_server_module.InitClient(), testing::ExitedWithCode(255),
                "attempted to initialize server pipe end as a client!");
    NET_AddressUnref(to_server);
    NET_AddressUnref(to_client);
}
