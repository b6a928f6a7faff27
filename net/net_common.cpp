/*
 * Keeps one end of a client-server link alive, in order and properly closed. Incoming packets go
 * through NET_Link_Receive, which consumes link traffic and hands the rest back to the caller.
 * NET_Link_Tick must be called regularly, because keepalives, resends, time-outs and disconnect
 * retries happen only there. Reliable packets wait in a queue whose head alone is in flight: its
 * acknowledgement removes it, and a later tick sends the successor.
 */
#include "net_common.h"

#include "i_system.h"
#include "net_defs.h"
#include "net_io.h"
#include "net_log.h"
#include "net_packet.h"

uint32_t NET_MillisecondsSince(uint32_t then)
{
    // Unsigned subtraction survives the wrap: from 0xFFFFFFF0 to 0x00000010 gives 32.
    return I_MillisecondsSinceStart() - then;
}

static void Init(NetConnection *conn, NetAddress *address, int32_t state, int32_t protocol)
{
    conn->state = state;
    conn->reason = NET_DISCONNECT_LOCAL;
    conn->address = address;
    conn->protocol = protocol;
    conn->disconnect_pending = false;
    conn->disconnect_time = 0;
    conn->disconnect_tries = 0;
    // Both timers start at set-up, so a new link is neither timed out nor due a keepalive straight
    // away.
    conn->last_send = I_MillisecondsSinceStart();
    conn->last_receive = I_MillisecondsSinceStart();
    conn->reliable_queue = nullptr;
    conn->send_seq = 0;
    conn->recv_seq = 0;
}

void NET_Link_InitClient(NetConnection *conn, NetAddress *address)
{
    Init(conn, address, NET_CONN_STATE_CONNECTING, NET_PROTOCOL_UNKNOWN);
}

void NET_Link_InitServer(NetConnection *conn, NetAddress *address, int32_t protocol)
{
    Init(conn, address, NET_CONN_STATE_CONNECTED, protocol);
}

void NET_Link_Send(NetConnection *conn, NetPacket *packet)
{
    NET_SendTo(conn->address, packet);
    conn->last_send = I_MillisecondsSinceStart();
}

// A link packet: sent at once, no reliable header.
static void SendLinkPacket(NetConnection *conn, int32_t type, int32_t byte = -1)
{
    NetPacket *packet = NET_PacketCreate(10);
    NET_PutShortBE(packet, (uint32_t)type);
    // A negative byte means that the packet carries its type alone.
    if (byte >= 0)
        NET_PutByte(packet, (uint32_t)byte);
    NET_Link_Send(conn, packet);
    NET_PacketDestroy(packet);
}

NetPacket *NET_Link_QueueReliable(NetConnection *conn, int32_t type)
{
    NetPacket *packet = NET_PacketCreate(100);
    NET_PutShortBE(packet, (uint32_t)type | NET_RELIABLE_PACKET);
    NET_PutByte(packet, conn->send_seq);

    // The queue owns the packet from here on. Nothing is sent yet; NET_Link_Tick does that in the
    // connected state, so the payload must be complete before the next tick.
    NetReliablePacket *entry = new NetReliablePacket{packet, false, 0, conn->send_seq, nullptr};
    NetReliablePacket **tail = &conn->reliable_queue;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = entry;
    conn->send_seq = (uint8_t)(conn->send_seq + 1);
    return packet;
}

void NET_Link_FreeQueue(NetConnection *conn)
{
    // Destroys the packets too, so pointers obtained from NET_Link_QueueReliable are dead
    // afterwards.
    while (NetReliablePacket *entry = conn->reliable_queue) {
        conn->reliable_queue = entry->next;
        NET_PacketDestroy(entry->packet);
        delete entry;
    }
}

// An acknowledgement names the sequence number expected next.
static void ReceiveReliableAck(NetConnection *conn, NetPacket *packet)
{
    uint32_t seq;
    if (!NET_GetByte(packet, &seq)) {
        NET_DebugLog("link: short reliable acknowledgement dropped");
        return;
    }
    NetReliablePacket *head = conn->reliable_queue;
    // The cast wraps the byte, so head 255 is acknowledged by 0. Any other number, such as a
    // repeated acknowledgement of an earlier packet, leaves the head queued.
    if (head == nullptr || seq != (uint8_t)(head->seq + 1))
        return;
    conn->reliable_queue = head->next;
    NET_PacketDestroy(head->packet);
    delete head;
}

bool NET_Link_Receive(NetConnection *conn, NetPacket *packet, int32_t *type)
{
    conn->last_receive = I_MillisecondsSinceStart();

    if (*type & NET_RELIABLE_PACKET) {
        uint32_t seq;
        if (!NET_GetByte(packet, &seq)) {
            NET_DebugLog("link: reliable packet without a sequence number dropped");
            return true;
        }
        // With recv_seq 5, packet 5 is accepted and answered with 6. If packet 5 comes again it is
        // consumed without reaching the caller, and the answer is still 6.
        bool accepted = seq == conn->recv_seq;
        if (accepted)
            conn->recv_seq = (uint8_t)(conn->recv_seq + 1);
        // Refused packets are acknowledged too: a duplicate suggests that the first
        // acknowledgement was lost, and without another the peer would keep resending.
        SendLinkPacket(conn, PKT_RELIABLE_ACK, conn->recv_seq);
        if (!accepted)
            return true;
        *type &= ~(int32_t)NET_RELIABLE_PACKET;
    }

    switch (*type) {
    case PKT_DISCONNECT_ACK:
        // Counts only while this side is leaving; in other states the acknowledgement is consumed
        // without effect.
        if (conn->state == NET_CONN_STATE_DISCONNECTING) {
            conn->state = NET_CONN_STATE_DISCONNECTED;
            conn->reason = NET_DISCONNECT_LOCAL;
            conn->disconnect_pending = false;
        }
        return true;
    case PKT_KEEPALIVE:
        return true;
    case PKT_DISCONNECT:
        // Each repeated disconnect is answered again and restarts the linger time, since the peer
        // may have missed the last answer.
        SendLinkPacket(conn, PKT_DISCONNECT_ACK);
        conn->disconnect_time = I_MillisecondsSinceStart();
        conn->state = NET_CONN_STATE_DISCONNECTED_SLEEP;
        conn->reason = NET_DISCONNECT_REMOTE;
        return true;
    case PKT_RELIABLE_ACK:
        ReceiveReliableAck(conn, packet);
        return true;
    default:
        return false;
    }
}

void NET_Link_Tick(NetConnection *conn)
{
    switch (conn->state) {
    case NET_CONN_STATE_CONNECTED:
        if (NET_MillisecondsSince(conn->last_receive) > NET_CONNECTION_TIMEOUT_MS) {
            conn->state = NET_CONN_STATE_DISCONNECTED;
            conn->reason = NET_DISCONNECT_TIMEOUT;
        }
        if (NET_MillisecondsSince(conn->last_send) > NET_KEEPALIVE_MS)
            SendLinkPacket(conn, PKT_KEEPALIVE);
        if (NetReliablePacket *head = conn->reliable_queue) {
            // An unsent head goes out at once, a sent one again after more than a second
            // unacknowledged. Its successors wait, which keeps delivery in order.
            if (!head->sent || NET_MillisecondsSince(head->last_send) > NET_RELIABLE_RESEND_MS) {
                NET_Link_Send(conn, head->packet);
                head->sent = true;
                head->last_send = I_MillisecondsSinceStart();
            }
        }
        break;
    case NET_CONN_STATE_DISCONNECTING:
        if (conn->disconnect_pending || NET_MillisecondsSince(conn->disconnect_time) > NET_DISCONNECT_RETRY_MS) {
            // Five requests go out about a second apart; when the fifth also stays unanswered, the
            // link closes without an acknowledgement.
            if (conn->disconnect_tries >= NET_DISCONNECT_TRIES) {
                conn->state = NET_CONN_STATE_DISCONNECTED;
                conn->reason = NET_DISCONNECT_LOCAL;
                break;
            }
            SendLinkPacket(conn, PKT_DISCONNECT);
            ++conn->disconnect_tries;
            conn->disconnect_pending = false;
            conn->disconnect_time = I_MillisecondsSinceStart();
        }
        break;
    case NET_CONN_STATE_DISCONNECTED_SLEEP:
        if (NET_MillisecondsSince(conn->disconnect_time) > NET_LINGER_MS) {
            conn->state = NET_CONN_STATE_DISCONNECTED;
            conn->reason = NET_DISCONNECT_REMOTE;
        }
        break;
    default:
        break;
    }
}

void NET_Link_Disconnect(NetConnection *conn)
{
    // A link already closing or closed keeps its state, so repeated calls do not restart the
    // tries.
    if (conn->state == NET_CONN_STATE_DISCONNECTING || conn->state == NET_CONN_STATE_DISCONNECTED ||
        conn->state == NET_CONN_STATE_DISCONNECTED_SLEEP)
        return;
    conn->state = NET_CONN_STATE_DISCONNECTING;
    conn->disconnect_pending = true;
    conn->disconnect_tries = 0;
}
