/*
 * Routes packets between the network code and the transport modules. Incoming packets are found by
 * polling a context's modules; outgoing ones go through the module stored in the address.
 * Addresses are counted references, and the last release hands them back to their module.
 */
#include "net_io.h"

#include <cstring>

#include "i_system.h"
#include "z_zone.h"

NetAddress net_broadcast_addr;

NetContext *NET_ContextCreate()
{
    NetContext *context = static_cast<NetContext *>(Z_MallocStatic(sizeof(NetContext)));
    std::memset(context, 0, sizeof(*context));
    return context;
}

void NET_AddModule(NetContext *context, NetModule *module)
{
    if (context->num_modules >= NET_MAX_MODULES)
        I_Error("NET_AddModule: No more modules for context");
    context->modules[context->num_modules++] = module;
}

bool NET_ContextRecv(NetContext *context, NetAddress **address, NetPacket **packet)
{
    // Modules are polled in the order they were added, so a later one is reached only when those
    // before it have nothing waiting.
    for (int32_t i = 0; i < context->num_modules; ++i)
        if (context->modules[i]->RecvPacket(address, packet))
            return true;
    return false;
}

void NET_SendTo(NetAddress *address, NetPacket *packet)
{
    address->module->SendPacket(address, packet);
}

void NET_ContextBroadcast(NetContext *context, NetPacket *packet)
{
    // Calls the modules directly, because the marker has no module of its own set here for
    // NET_SendTo to use.
    for (int32_t i = 0; i < context->num_modules; ++i)
        context->modules[i]->SendPacket(&net_broadcast_addr, packet);
}

void NET_AddressRef(NetAddress *address)
{
    ++address->refcount;
}

void NET_AddressUnref(NetAddress *address)
{
    if (address == nullptr)
        return;
    --address->refcount;
    if (address->refcount <= 0)
        address->module->FreeAddress(address);
}

const char *NET_AddressText(NetAddress *address)
{
    static char buffer[128];
    buffer[0] = '\0';
    address->module->AddressText(address, buffer, 127);
    return buffer;
}
