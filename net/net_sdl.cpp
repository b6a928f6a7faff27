/*
 * Carries packets over one UDP socket, which the first client or server initialisation opens.
 * Peers are kept in a table of address records, one for each host and port, so the rest of the
 * network code can compare addresses by pointer. Receiving and looking up a name both go through
 * that table and hand the caller a counted reference; freeing an address empties its slot for
 * reuse. Sending reads the host and port back from the record, except for the broadcast address,
 * which is built on the spot.
 */
#include "net_sdl.h"

#include <SDL_net.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "i_system.h"
#include "m_argv.h"
#include "m_misc.h"
#include "net_defs.h"
#include "net_log.h"
#include "net_packet.h"
#include "z_zone.h"

constexpr int32_t RECV_BUFFER_BYTES = 1500;

// Null until OpenSocket succeeds; sending and receiving test it and do nothing before then.
static UDPsocket  udp_socket;
static UDPpacket *recv_packet;
static int32_t    port = NET_DEFAULT_PORT;

// The generic address and its IP data share one block, with handle pointing at ip, so a single
// Z_Free releases both.
struct SdlAddress {
    NetAddress address;
    IPaddress  ip;
};

static SdlAddress **address_table;
static int32_t      address_table_size;

int32_t NET_SDL_AddressTableSize()
{
    return address_table_size;
}

int32_t NET_SDL_AddressCount()
{
    int32_t n = 0;
    for (int32_t i = 0; i < address_table_size; ++i)
        n += address_table[i] != nullptr;
    return n;
}

// A new record starts with a reference count of zero, so a caller that keeps the address must add
// its own reference. The port is in network byte order and is compared as it stands.
NetAddress *NET_SDL_AddressForHost(uint32_t host, uint16_t port_nbo)
{
    if (address_table == nullptr) {
        address_table_size = 16;
        address_table = static_cast<SdlAddress **>(Z_MallocStatic(address_table_size * (int32_t)sizeof(SdlAddress *)));
        std::memset(address_table, 0, address_table_size * sizeof(SdlAddress *));
    }

    // The first free slot is only remembered, because a matching record may still follow it and a
    // second record for the same peer would break comparison by pointer.
    int32_t empty = -1;
    for (int32_t i = 0; i < address_table_size; ++i) {
        SdlAddress *rec = address_table[i];
        if (rec == nullptr) {
            if (empty < 0)
                empty = i;
            continue;
        }
        if (rec->ip.host == host && rec->ip.port == port_nbo)
            return &rec->address;
    }

    // A full table doubles, so 16 slots become 32 and the new record takes index 16. Only the
    // array of pointers moves; the records stay where they are and addresses held elsewhere remain
    // valid.
    if (empty < 0) {
        int32_t bigger = address_table_size * 2;
        SdlAddress **table = static_cast<SdlAddress **>(Z_MallocStatic(bigger * (int32_t)sizeof(SdlAddress *)));
        std::memset(table, 0, bigger * sizeof(SdlAddress *));
        std::memcpy(table, address_table, address_table_size * sizeof(SdlAddress *));
        Z_Free(address_table);
        empty = address_table_size;
        address_table = table;
        address_table_size = bigger;
    }

    SdlAddress *rec = static_cast<SdlAddress *>(Z_MallocStatic(sizeof(SdlAddress)));
    rec->ip.host = host;
    rec->ip.port = port_nbo;
    rec->address.module = &net_sdl_module;
    rec->address.refcount = 0;
    rec->address.handle = &rec->ip;
    address_table[empty] = rec;
    return &rec->address;
}

static void FreeAddress(NetAddress *address)
{
    for (int32_t i = 0; i < address_table_size; ++i) {
        if (address_table[i] != nullptr && &address_table[i]->address == address) {
            Z_Free(address_table[i]);
            address_table[i] = nullptr;
            return;
        }
    }
    // An address that is not in the table was freed before or belongs elsewhere, and is treated as
    // fatal.
    I_Error("NET_SDL_FreeAddress: Attempted to remove an unused address!");
}

// "-port" when given, else the default.
static void ReadPortOption()
{
    int32_t i = M_FindArgWithValues("-port", 1);
    if (i == 0)
        return;
    const char *text = command_line.arguments[i + 1];
    int32_t value;
    if (!M_ParseInteger(text, &value) || value < 1 || value > 65535)
        I_Error("-port: '%s' is not a port number from 1 to 65535", text);
    port = value;
}

static bool OpenSocket(bool bound)
{
    // The first call settles whether the socket is bound to the port; later calls keep using that
    // socket.
    if (udp_socket != nullptr)
        return true;
    // An unbound client needs the option too: port is also the destination of broadcasts and the
    // default for names given without one.
    ReadPortOption();
    if (SDLNet_Init() < 0)
        I_Error("NET_SDL: SDL_net could not start: %s", SDLNet_GetError());
    // Port 0 lets the system choose a free one.
    udp_socket = SDLNet_UDP_Open(bound ? (uint16_t)port : 0);
    if (udp_socket == nullptr) {
        if (bound)
            I_Error("NET_SDL_InitServer: Unable to bind to port %i", port);
        I_Error("NET_SDL_InitClient: Unable to open a socket!");
    }
    recv_packet = SDLNet_AllocPacket(RECV_BUFFER_BYTES);
    if (recv_packet == nullptr)
        I_Error("NET_SDL: no memory for the receive packet");
    return true;
}

static bool InitClient()
{
    return OpenSocket(false);
}

static bool InitServer()
{
    return OpenSocket(true);
}

// A failed send is reported once per kind of failure: a peer that cannot be
// reached (no route, broadcast refused) must not end the game, and a send
// every tic must not flood the console.
static bool send_failing;
static char last_send_error[256];

static void SendPacket(NetAddress *address, NetPacket *packet)
{
    if (udp_socket == nullptr) {
        NET_DebugLog("NET_SDL_SendPacket: no socket open");
        return;
    }
    UDPpacket out;
    std::memset(&out, 0, sizeof(out));
    // The broadcast address is recognised by pointer, before its handle could be read as an IP
    // record. Its host is all ones, which reads the same in either byte order; the port has to be
    // converted.
    if (address == &net_broadcast_addr) {
        out.address.host = INADDR_BROADCAST;
        SDLNet_Write16((uint16_t)port, &out.address.port);
    } else {
        out.address = *static_cast<IPaddress *>(address->handle);
    }
    out.channel = -1;
    out.data = packet->data;
    out.len = (int)packet->len;
    out.maxlen = (int)packet->len;
    // Cleared so that a leftover value from an earlier call is not reported as the reason for this
    // failure.
    errno = 0;
    // SDL_net returns how many destinations were reached, so zero means failure. A success rearms
    // the console report for the next failure.
    if (SDLNet_UDP_Send(udp_socket, -1, &out) != 0) {
        send_failing = false;
        return;
    }
    // SDL_net leaves its error text alone when the system refuses the datagram
    const char *error = SDLNet_GetError();
    if (error[0] == '\0')
        error = errno != 0 ? std::strerror(errno) : "unknown error";
    NET_DebugLog("NET_SDL_SendPacket: Error transmitting packet: %s", error);
    // The debug log gets each failure; the console gets the first one and then only a change of
    // text.
    if (!send_failing || std::strcmp(error, last_send_error) != 0) {
        fprintf(stderr, "NET_SDL_SendPacket: Error transmitting packet: %s\n", error);
        M_CopyBounded(last_send_error, error, sizeof(last_send_error));
        send_failing = true;
    }
}

static bool RecvPacket(NetAddress **address, NetPacket **packet)
{
    if (udp_socket == nullptr)
        return false;
    int result = SDLNet_UDP_Recv(udp_socket, recv_packet);
    if (result < 0) {
        // a refused earlier send can surface here; the socket still works
        NET_DebugLog("NET_SDL_RecvPacket: Error receiving packet: %s", SDLNet_GetError());
        return false;
    }
    // No datagram is waiting. The outputs are set only on the success path below, where the data
    // is copied because the next call reuses recv_packet.
    if (result == 0)
        return false;
    *packet = NET_PacketDuplicate(recv_packet->data, (uint64_t)recv_packet->len);
    *address = NET_SDL_AddressForHost(recv_packet->address.host, recv_packet->address.port);
    // The record may be new, with a count of zero; this reference belongs to the caller, who must
    // release it.
    NET_AddressRef(*address);
    return true;
}

static void AddressText(NetAddress *address, char *buffer, int32_t size)
{
    const IPaddress *ip = static_cast<const IPaddress *>(address->handle);
    if (address == &net_broadcast_addr || ip == nullptr) {
        M_CopyBounded(buffer, "broadcast", (size_t)size);
        return;
    }
    // The host is stored in network byte order, so its bytes in memory are already in dotted order
    // on any machine.
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&ip->host);
    M_FormatBounded(buffer, (size_t)size, "%i.%i.%i.%i", b[0], b[1], b[2], b[3]);
    uint16_t p = SDLNet_Read16(&ip->port);
    // The default port is left out. For others, port_text holds at most a colon, five digits and
    // the NUL, seven of its ten bytes.
    if (p != NET_DEFAULT_PORT) {
        char port_text[10];
        M_FormatBounded(port_text, sizeof(port_text), ":%i", p);
        M_AppendBounded(buffer, port_text, (size_t)size);
    }
}

static NetAddress *LookupAddress(const char *name)
{
    if (name == nullptr)
        return nullptr;
    char host[256];
    int32_t lookup_port = port;
    if (!M_CopyBounded(host, name, sizeof(host)))
        return nullptr;
    if (char *colon = std::strchr(host, ':')) {
        *colon = '\0';
        int32_t value;
        if (!M_ParseInteger(colon + 1, &value) || value < 1 || value > 65535)
            return nullptr;
        lookup_port = value;
    }
    IPaddress ip;
    // Resolving a host name can block until the system's resolver answers.
    if (SDLNet_ResolveHost(&ip, host, (uint16_t)lookup_port) < 0)
        return nullptr;
    NetAddress *address = NET_SDL_AddressForHost(ip.host, ip.port);
    NET_AddressRef(address);
    return address;
}

NetModule net_sdl_module = {
    InitClient, InitServer, SendPacket, RecvPacket, AddressText, FreeAddress, LookupAddress,
};
