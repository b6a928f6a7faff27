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

static void QueueEmpty(PacketQueue *queue)
{
    // packets left from an earlier game are dropped
    while (queue->head != queue->tail) {
        NET_PacketDestroy(queue->packets[queue->head]);
        queue->head = (queue->head + 1) % QUEUE_SIZE;
    }
    queue->head = 0;
    queue->tail = 0;
}

static void QueuePush(PacketQueue *queue, NetPacket *packet)
{
    int32_t next = (queue->tail + 1) % QUEUE_SIZE;
    if (next == queue->head) {
        NET_PacketDestroy(packet);   // full: lost, as on a busy line
        return;
    }
    queue->packets[queue->tail] = packet;
    queue->tail = next;
}

static NetPacket *QueuePop(PacketQueue *queue)
{
    if (queue->head == queue->tail)
        return nullptr;
    NetPacket *packet = queue->packets[queue->head];
    queue->head = (queue->head + 1) % QUEUE_SIZE;
    return packet;
}

// The far ends as seen from each side; never freed.
static NetAddress server_end_addr = {&net_loop_client_module, 0, nullptr};
static NetAddress client_end_addr = {&net_loop_server_module, 0, nullptr};

static void NoFree(NetAddress *) {}

//
// Client end
//

static bool CL_InitClient()
{
    QueueEmpty(&client_queue);
    return true;
}

static bool CL_InitServer()
{
    I_Error("NET_CL_InitServer: attempted to initialize client pipe end as a server!");
}

static void CL_SendPacket(NetAddress *, NetPacket *packet)
{
    QueuePush(&server_queue, NET_PacketDuplicate(packet->data, packet->len));
}

static bool CL_RecvPacket(NetAddress **address, NetPacket **packet)
{
    NetPacket *popped = QueuePop(&client_queue);
    if (popped == nullptr)
        return false;
    *packet = popped;
    *address = &server_end_addr;
    NET_AddressRef(*address);
    return true;
}

static void CL_AddressText(NetAddress *, char *buffer, int32_t size)
{
    M_CopyBounded(buffer, "local server", (size_t)size);
}

static NetAddress *CL_LookupAddress(const char *name)
{
    if (name != nullptr)
        return nullptr;
    NET_AddressRef(&server_end_addr);
    return &server_end_addr;
}

NetModule net_loop_client_module = {
    CL_InitClient, CL_InitServer, CL_SendPacket, CL_RecvPacket, CL_AddressText, NoFree, CL_LookupAddress,
};

//
// Server end
//

static bool SV_InitClient()
{
    I_Error("NET_SV_InitClient: attempted to initialize server pipe end as a client!");
}

static bool SV_InitServer()
{
    QueueEmpty(&server_queue);
    return true;
}

static void SV_SendPacket(NetAddress *, NetPacket *packet)
{
    QueuePush(&client_queue, NET_PacketDuplicate(packet->data, packet->len));
}

static bool SV_RecvPacket(NetAddress **address, NetPacket **packet)
{
    NetPacket *popped = QueuePop(&server_queue);
    if (popped == nullptr)
        return false;
    *packet = popped;
    *address = &client_end_addr;
    NET_AddressRef(*address);
    return true;
}

static void SV_AddressText(NetAddress *, char *buffer, int32_t size)
{
    M_CopyBounded(buffer, "local client", (size_t)size);
}

static NetAddress *SV_LookupAddress(const char *name)
{
    if (name != nullptr)
        return nullptr;
    NET_AddressRef(&client_end_addr);
    return &client_end_addr;
}

NetModule net_loop_server_module = {
    SV_InitClient, SV_InitServer, SV_SendPacket, SV_RecvPacket, SV_AddressText, NoFree, SV_LookupAddress,
};
