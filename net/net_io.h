// Network modules, addresses and contexts: a module is a table of transport
// operations, an address names a peer with the module that reaches it, and a
// context groups the modules a client, server or query polls together.
#pragma once

#include <cstdint>

struct NetPacket;
struct NetAddress;

struct NetModule {
    bool (*InitClient)();
    bool (*InitServer)();
    void (*SendPacket)(NetAddress *address, NetPacket *packet);   // the packet stays the caller's
    // One waiting packet and its sender, without blocking; both become the
    // caller's, the address with one reference held for the caller.
    bool (*RecvPacket)(NetAddress **address, NetPacket **packet);
    void (*AddressText)(NetAddress *address, char *buffer, int32_t size);
    void (*FreeAddress)(NetAddress *address);   // its references reached 0
    // The named peer with one reference held for the caller, or nullptr.
    NetAddress *(*LookupAddress)(const char *name);
};

struct NetAddress {
    NetModule *module;
    int32_t    refcount;
    void      *handle;    // the module's own data (UDP: the host and port)
};

constexpr int32_t NET_MAX_MODULES = 16;

struct NetContext {
    NetModule *modules[NET_MAX_MODULES];
    int32_t    num_modules;
};

NetContext *NET_ContextCreate();
void        NET_AddModule(NetContext *context, NetModule *module);
// The first module with a packet delivers it; the sender comes with one
// reference held for the caller, who drops it with NET_AddressUnref.
bool        NET_ContextRecv(NetContext *context, NetAddress **address, NetPacket **packet);
void        NET_SendTo(NetAddress *address, NetPacket *packet);
void        NET_ContextBroadcast(NetContext *context, NetPacket *packet);

void        NET_AddressRef(NetAddress *address);
void        NET_AddressUnref(NetAddress *address);   // nothing for nullptr
const char *NET_AddressText(NetAddress *address);    // one static buffer, overwritten by the next call

// The broadcast marker, recognised by the UDP module by identity.
extern NetAddress net_broadcast_addr;
