#include <gtest/gtest.h>

#include <SDL_net.h>
#include <unistd.h>

#include <string>

#include "i_system.h"
#include "m_argv.h"
#include "net_io.h"
#include "net_packet.h"
#include "net_sdl.h"
#include "z_zone.h"

// The module keeps one socket for the whole process; it is bound once, to a
// port no other test run is using.
static int32_t test_port;

// Starts at a port derived from the process id, so runs side by side tend to begin at different
// places: id 45123 starts at 25123. Past 60000 it wraps to 20000. A port that opens is closed
// again at once so that the module can bind it.
static int32_t FreePort()
{
    SDLNet_Init();
    for (int32_t port = 20000 + (int32_t)(getpid() % 20000); ; ++port) {
        if (port > 60000)
            port = 20000;
        if (port == 2342)
            continue;
        if (UDPsocket probe = SDLNet_UDP_Open((uint16_t)port)) {
            SDLNet_UDP_Close(probe);
            return port;
        }
    }
}

class Udp : public ::testing::Test {
protected:
    // Runs once for the whole suite, because a new zone for each test would pull the memory from
    // under the address records. The static text and array keep the argument pointers valid after
    // this function returns.
    static void SetUpTestSuite()
    {
        Z_InitForTest(4 << 20);   // addresses live as long as the process: one zone
        test_port = FreePort();
        static std::string port_text = std::to_string(test_port);
        static const char *args[] = {"qel", "-nogui", "-port", port_text.c_str()};
        M_SetCommandLine(4, args);
        ASSERT_TRUE(net_sdl_module.InitServer());
        ASSERT_TRUE(net_sdl_module.InitClient());   // the same socket
    }

    std::string Self() { return "127.0.0.1:" + std::to_string(test_port); }
};

// Waits up to two seconds for a datagram.
static bool Receive(NetAddress **from, NetPacket **packet)
{
    for (int i = 0; i < 2000; ++i) {
        if (net_sdl_module.RecvPacket(from, packet))
            return true;
        SDL_Delay(1);
    }
    return false;
}

TEST_F(Udp, LookupsShareOneRecordPerPeer)
{
    NetAddress *plain = net_sdl_module.LookupAddress("127.0.0.1");
    NetAddress *with_port = net_sdl_module.LookupAddress(Self().c_str());
    NetAddress *other = net_sdl_module.LookupAddress("127.0.0.1:5000");
    NetAddress *standard = net_sdl_module.LookupAddress("127.0.0.1:2342");
    ASSERT_NE(plain, nullptr);
    // A text without a port means the module's own -port value, so both texts lead to one record.
    EXPECT_EQ(plain, with_port);
    EXPECT_NE(plain, other);
    EXPECT_EQ(plain->refcount, 2);   // one for each lookup
    EXPECT_EQ(NET_AddressText(with_port), Self());
    EXPECT_STREQ(NET_AddressText(standard), "127.0.0.1");   // the standard port is left out
    EXPECT_STREQ(NET_AddressText(other), "127.0.0.1:5000");

    EXPECT_EQ(net_sdl_module.LookupAddress("127.0.0.1:notaport"), nullptr);
    EXPECT_EQ(net_sdl_module.LookupAddress("127.0.0.1:70000"), nullptr);
    EXPECT_EQ(net_sdl_module.LookupAddress(nullptr), nullptr);

    int32_t before = NET_SDL_AddressCount();
    NET_AddressUnref(plain);
    EXPECT_EQ(NET_SDL_AddressCount(), before);   // still held by the second lookup
    NET_AddressUnref(with_port);
    NET_AddressUnref(other);
    NET_AddressUnref(standard);
    // The four lookups made three records, as the first two share one.
    EXPECT_EQ(NET_SDL_AddressCount(), before - 3);
}

TEST_F(Udp, PacketsRoundTripAndTheSenderIsTheLookedUpRecord)
{
    NetAddress *self = net_sdl_module.LookupAddress(Self().c_str());
    NetPacket *p = NET_PacketCreate(10);
    NET_PutString(p, "hello");
    NET_SendTo(self, p);
    NET_PacketDestroy(p);

    NetAddress *from = nullptr;
    NetPacket *got = nullptr;
    ASSERT_TRUE(Receive(&from, &got));
    EXPECT_EQ(from, self);
    EXPECT_EQ(self->refcount, 2);   // the receiver's own reference
    EXPECT_STREQ(NET_GetString(got), "hello");
    NET_PacketDestroy(got);
    NET_AddressUnref(from);
    EXPECT_EQ(self->refcount, 1);   // the lookup still holds it
    NET_AddressUnref(self);

    // A sender nobody keeps is freed once its packet is handled.
    UDPsocket peer = SDLNet_UDP_Open(0);
    ASSERT_NE(peer, nullptr);
    UDPpacket *out = SDLNet_AllocPacket(16);
    SDLNet_ResolveHost(&out->address, "127.0.0.1", (uint16_t)test_port);
    out->len = 3;
    SDLNet_UDP_Send(peer, -1, out);
    // Counted after the send and before the receive: the record is made when the module takes the
    // packet in, not when it reaches the socket.
    int32_t before = NET_SDL_AddressCount();
    ASSERT_TRUE(Receive(&from, &got));
    EXPECT_EQ(NET_SDL_AddressCount(), before + 1);
    EXPECT_EQ(got->len, 3u);
    NET_PacketDestroy(got);
    NET_AddressUnref(from);
    EXPECT_EQ(NET_SDL_AddressCount(), before);
    SDLNet_FreePacket(out);
    SDLNet_UDP_Close(peer);
}

TEST_F(Udp, AFailedSendIsReportedAndSurvived)
{
    // port 0 of 127.0.0.1: the system refuses to send there
    NetAddress *bad = NET_SDL_AddressForHost(SDL_SwapBE32(0x7F000001), 0);
    NET_AddressRef(bad);
    NetPacket *p = NET_PacketCreate(10);
    NET_PutByte(p, 1);
    testing::internal::CaptureStderr();
    NET_SendTo(bad, p);
    NET_SendTo(bad, p);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("NET_SDL_SendPacket: Error transmitting packet"), 0u) << err;
    EXPECT_EQ(err.find("NET_SDL_SendPacket", 1), std::string::npos) << "reported once: " << err;

    // The socket still works.
    NetAddress *self = net_sdl_module.LookupAddress(Self().c_str());
    NET_SendTo(self, p);
    NET_PacketDestroy(p);
    NetAddress *from;
    NetPacket *got;
    ASSERT_TRUE(Receive(&from, &got));
    EXPECT_EQ(from, self);
    NET_PacketDestroy(got);
    NET_AddressUnref(from);
    NET_AddressUnref(self);
    NET_AddressUnref(bad);
}

TEST_F(Udp, TheAddressTableDoublesWhenFull)
{
    std::vector<NetAddress *> held = {NET_SDL_AddressForHost(SDL_SwapBE32(0x7F0001FFu), SDL_SwapBE16(4000))};
    NET_AddressRef(held[0]);
    int32_t size = NET_SDL_AddressTableSize();
    ASSERT_GE(size, 16);
    // Running from the current count to size inclusive leaves size + 1 records, one more than
    // fits: with 1 record and 16 slots, i goes from 1 to 16 and makes 17.
    for (int32_t i = NET_SDL_AddressCount(); i <= size; ++i) {
        NetAddress *a = NET_SDL_AddressForHost(SDL_SwapBE32(0x7F000100u + (uint32_t)i), SDL_SwapBE16(4000));
        NET_AddressRef(a);
        held.push_back(a);
    }
    EXPECT_EQ(NET_SDL_AddressTableSize(), size * 2);
    // every record is still found where it was
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(NET_SDL_AddressForHost(static_cast<IPaddress *>(held[i]->handle)->host, SDL_SwapBE16(4000)), held[i]);
    for (NetAddress *a : held)
        NET_AddressUnref(a);
}
