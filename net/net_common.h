// The reliable connection: one end of the link between a client and the
// server, with connection states, keepalives and time-outs, the disconnect
// handshake, and in-order delivery of reliable packets resent one at a time.
#pragma once

#include <cstdint>

struct NetAddress;
struct NetPacket;

enum NetConnState : int32_t {
    NET_CONN_STATE_CONNECTING        = 0,
    NET_CONN_STATE_CONNECTED         = 1,
    NET_CONN_STATE_DISCONNECTING     = 2,
    NET_CONN_STATE_DISCONNECTED      = 3,
    NET_CONN_STATE_DISCONNECTED_SLEEP = 4,   // the peer left; kept to answer its retries
};

enum NetDisconnectReason : int32_t {
    NET_DISCONNECT_LOCAL   = 0,   // this side left (acknowledged, or gave up)
    NET_DISCONNECT_REMOTE  = 1,
    NET_DISCONNECT_TIMEOUT = 2,
};

constexpr uint32_t NET_KEEPALIVE_MS          = 1000;
constexpr uint32_t NET_CONNECTION_TIMEOUT_MS = 30000;
constexpr uint32_t NET_RELIABLE_RESEND_MS    = 1000;
constexpr uint32_t NET_DISCONNECT_RETRY_MS   = 1000;
constexpr int32_t  NET_DISCONNECT_TRIES      = 5;
constexpr uint32_t NET_LINGER_MS             = 5000;

struct NetReliablePacket {
    NetPacket         *packet;     // type with the reliable bit, the sequence byte, the payload
    bool               sent;
    uint32_t           last_send;  // of its last transmission, when sent
    uint8_t            seq;
    NetReliablePacket *next;
};

struct NetConnection {
    int32_t            state;            // NetConnState
    int32_t            reason;           // NetDisconnectReason, in the disconnected state
    NetAddress        *address;          // the peer; its owner keeps the reference
    int32_t            protocol;         // NET_PROTOCOL_UNKNOWN until the handshake settles it
    bool               disconnect_pending; // the next tick sends a disconnect at once
    uint32_t           disconnect_time;  // of the last disconnect attempt or the peer's disconnect
    int32_t            disconnect_tries;
    uint32_t           last_send;
    uint32_t           last_receive;
    NetReliablePacket *reliable_queue;   // oldest first; only the head is in flight
    uint8_t            send_seq;
    uint8_t            recv_seq;
};

// Milliseconds from then to now, right across the millisecond counter's wrap.
uint32_t NET_MillisecondsSince(uint32_t then);

void NET_Link_InitClient(NetConnection *conn, NetAddress *address);
void NET_Link_InitServer(NetConnection *conn, NetAddress *address, int32_t protocol);
void NET_Link_Send(NetConnection *conn, NetPacket *packet);   // the packet stays the caller's
// A queued reliable packet holding its header; the caller appends the payload at once.
NetPacket *NET_Link_QueueReliable(NetConnection *conn, int32_t type);
// After the caller read the 16-bit type: true when the packet was consumed
// here; otherwise the caller handles *type, reliable bit removed.
bool NET_Link_Receive(NetConnection *conn, NetPacket *packet, int32_t *type);
void NET_Link_Tick(NetConnection *conn);
void NET_Link_Disconnect(NetConnection *conn);
void NET_Link_FreeQueue(NetConnection *conn);   // drops every queued reliable packet
