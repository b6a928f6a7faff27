// Network packets: the wire readers on their own, then the input as one
// datagram from the server to a client in each of its states.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_common.h"

#include "m_argv.h"
#include "net_client.h"
#include "net_io.h"
#include "net_loop.h"
#include "net_packet.h"
#include "net_structrw.h"
#include "z_zone.h"

static NetAddress    *to_client;
static NetClientState connected_client;   // the client as set up, restored before each input

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *argv[] = {"qel-vorn", "-nogui"};
    M_SetCommandLine(2, argv);
    Z_InitForTest(16 << 20);
    FZ_UseFakeClock();
    net_loop_server_module.InitServer();
    to_client = net_loop_server_module.LookupAddress(nullptr);
    NetAddress *server = net_loop_client_module.LookupAddress(nullptr);
    NET_CL_Connect(server, false);
    NET_AddressUnref(server);
    net_client.connection.state = NET_CONN_STATE_CONNECTED;
    connected_client = net_client;
    return 0;
}

static void ReadersAlone(const uint8_t *data, size_t size)
{
    auto fresh = [&] { return NET_PacketDuplicate(data, size); };
    NetPacket *p = fresh();
    NetGameSettings settings;
    NET_GetGameSettings(p, &settings);
    NET_PacketDestroy(p);

    p = fresh();
    TicDiff diff;
    while (NET_GetTicDiff(p, &diff, size % 2 == 0)) {
    }
    NET_PacketDestroy(p);

    p = fresh();
    NetWaitData wait;
    NET_GetWaitData(p, &wait);
    NET_PacketDestroy(p);

    p = fresh();
    NetConnectData connect;
    NET_GetConnectData(p, &connect);
    NET_PacketDestroy(p);

    p = fresh();
    NET_GetProtocolChoice(p);
    NET_PacketDestroy(p);

    p = fresh();
    while (NET_GetCleanString(p) != nullptr) {
    }
    NET_PacketDestroy(p);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ReadersAlone(data, size);
    if (size == 0)
        return 0;

    // the first byte picks the client's state, the rest is the datagram
    uint8_t pick = data[0];
    net_client = connected_client;
    FZ_UseFakeClock();   // the time the client was set up at
    net_client.client_state = pick % 3;
    net_client.drone = (pick & 4) != 0;
    net_client.settings.shorttics = (pick & 8) != 0;
    net_client.settings.consoleplayer = net_client.drone ? -1 : 0;
    net_client.settings.num_players = 2;
    net_client.recv_window_start = (pick & 16) ? 250 : 0;

    FZ_Try([&] {
        NetPacket *packet = NET_PacketDuplicate(data + 1, size - 1);
        NET_SendTo(to_client, packet);
        NET_PacketDestroy(packet);
        NET_CL_Service();
        FZ_AdvanceClock(400);   // resend and acknowledgement timers run
        NET_CL_Service();
    });
    net_loop_server_module.InitServer();   // drops what the client answered
    return 0;
}
