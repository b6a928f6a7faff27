#include "net_loop.h"

#include "i_system.h"
#include "m_misc.h"
#include "net_packet.h"

constexpr int32_t QUEUE_SIZE = 16;   // one slot stays empty: 15 packets at most

struct PacketQueue {
    NetPacket *packets[QUEUE_SIZE];
    int32_t    head;   // read index
    int32_t    tail;   // write index
};

static PacketQueue client_queue;   // read by the client end
static PacketQueue server_queue;   // read by the server end

// The far ends as seen from each side; never freed.
static NetAddress server_end_addr = {&net_loop_client_module, 0, nullptr};
static NetAddress client_end_addr = {&net_loop_server_module, 0, nullptr};

static bool QueueEmpty(PacketQueue *queue)
{
    // packets left from an earlier game are dropped
    while (queue->head != queue->tail) {
        NET_PacketDestroy(queue->packets[queue->head]);
        queue->head = (queue->head + 1) % QUEUE_SIZE;
    }
    queue->head = 0;
    queue->tail = 0;
    return true;
}

// Pushes a copy: the sender keeps its packet.
static void QueuePushCopy(PacketQueue *queue, const NetPacket *packet)
{
    int32_t next = (queue->tail + 1) % QUEUE_SIZE;
    if (next == queue->head)
        return;   // full: lost, as on a busy line
    queue->packets[queue->tail] = NET_PacketDuplicate(packet->data, packet->len);
    queue->tail = next;
}

static bool QueuePop(PacketQueue *queue, NetAddress *sender, NetAddress **address, NetPacket **packet)
{
    if (queue->head == queue->tail)
        return false;
    *packet = queue->packets[queue->head];
    queue->head = (queue->head + 1) % QUEUE_SIZE;
    *address = sender;
    NET_AddressRef(sender);
    return true;
}

// Only the null name names the far end.
static NetAddress *LookupFarEnd(NetAddress *far_end, const char *name)
{
    if (name != nullptr)
        return nullptr;
    NET_AddressRef(far_end);
    return far_end;
}

static void NoFree(NetAddress *) {}

// The client end

static bool CL_InitClient() { return QueueEmpty(&client_queue); }
static bool CL_InitServer()
{
    I_Error("NET_CL_InitServer: attempted to initialize client pipe end as a server!");
}
static void CL_SendPacket(NetAddress *, NetPacket *packet) { QueuePushCopy(&server_queue, packet); }
static bool CL_RecvPacket(NetAddress **address, NetPacket **packet)
{
    return QueuePop(&client_queue, &server_end_addr, address, packet);
}
static void CL_AddressText(NetAddress *, char *buffer, int32_t size) { M_CopyBounded(buffer, "local server", (size_t)size); }
static NetAddress *CL_LookupAddress(const char *name) { return LookupFarEnd(&server_end_addr, name); }

NetModule net_loop_client_module = {
    CL_InitClient, CL_InitServer, CL_SendPacket, CL_RecvPacket, CL_AddressText, NoFree, CL_LookupAddress,
};

// The server end

static bool SV_InitClient()
{
    I_Error("NET_SV_InitClient: attempted to initialize server pipe end as a client!");
}
static bool SV_InitServer() { return QueueEmpty(&server_queue); }
static void SV_SendPacket(NetAddress *, NetPacket *packet) { QueuePushCopy(&client_queue, packet); }
static bool SV_RecvPacket(NetAddress **address, NetPacket **packet)
{
    return QueuePop(&server_queue, &client_end_addr, address, packet);
}
static void SV_AddressText(NetAddress *, char *buffer, int32_t size) { M_CopyBounded(buffer, "local client", (size_t)size); }
static NetAddress *SV_LookupAddress(const char *name) { return LookupFarEnd(&client_end_addr, name); }

NetModule net_loop_server_module = {
    SV_InitClient, SV_InitServer, SV_SendPacket, SV_RecvPacket, SV_AddressText, NoFree, SV_LookupAddress,
};
