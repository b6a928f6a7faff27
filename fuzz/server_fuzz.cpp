// Packets as a server receives them: the input as a stream of datagrams from
// four senders, each handed to the server after its wait, the server served
// every millisecond; what the server sends is dropped. A fresh server
// takes every input.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"

#include "m_argv.h"
#include "m_misc.h"
#include "net_io.h"
#include "net_packet.h"
#include "net_server.h"
#include "z_zone.h"

// ---- the senders: a network module with one waiting datagram at a time ----

static NetModule   fuzz_module;
static NetAddress  senders[FZ_SENDERS];
static NetPacket  *waiting;
static int32_t     waiting_sender;

static bool Yes() { return true; }
static void Drop(NetAddress *, NetPacket *) {}
static bool Receive(NetAddress **address, NetPacket **packet)
{
    if (waiting == nullptr)
        return false;
    *packet = waiting;
    waiting = nullptr;
    *address = &senders[waiting_sender];
    NET_AddressRef(*address);
    return true;
}
static void Text(NetAddress *address, char *buffer, int32_t size)
{
    M_FormatBounded(buffer, size_t(size), "10.0.0.%d:2342", int(address - senders) + 1);
}
static void Keep(NetAddress *) {}   // the senders live as long as the program
static NetAddress *Lookup(const char *) { return nullptr; }

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *argv[] = {"qel-vorn", "-nogui"};
    M_SetCommandLine(2, argv);
    Z_InitForTest(16 << 20);
    FZ_UseFakeClock();
    fuzz_module = {Yes, Yes, Drop, Receive, Text, Keep, Lookup};
    for (NetAddress &a : senders)
        a = {&fuzz_module, 1, nullptr};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int inputs = 0;
    if (++inputs % 256 == 0) {
        NET_SV_Start();   // frees what the clients held before their zone goes
        Z_InitForTest(16 << 20);
    }
    NET_SV_Start();
    FZ_UseFakeClock();   // every input starts at the same time
    NET_AddModule(net_server.context, &fuzz_module);
    FZ_Try([&] {
        FuzzDatagram d;
        while (FZ_NextDatagram(&data, &size, &d)) {
            // served every millisecond of the wait, as a game loop would
            for (uint32_t ms = 0; ms < d.wait_ms; ms++) {
                if (ms > 0)
                    NET_SV_Service();
                FZ_AdvanceClock(1);
            }
            waiting = NET_PacketDuplicate(d.data, d.size);
            waiting_sender = d.sender;
            NET_SV_Service();
        }
        for (int i = 0; i < 3; i++) {   // resends, timeouts and the deadlock check
            FZ_AdvanceClock(400);
            NET_SV_Service();
        }
    });
    if (waiting != nullptr) {   // a refusal left it unread
        NET_PacketDestroy(waiting);
        waiting = nullptr;
    }
    net_server.running = false;
    return 0;
}
