// The network client: sends the local player's tic commands to the server as
// differences, receives every player's commands into a receive window and
// moves complete tics into the tic ring, asks for lost tics again, answers the
// server's resend requests, keeps its clock in step, and follows the server
// from the waiting room into the game.
#pragma once

#include <cstdint>

#include "d_ticcmd.h"
#include "net_common.h"
#include "net_defs.h"

struct NetAddress;
struct NetContext;

constexpr int32_t NET_SEND_WINDOW = 128;   // send-window entries, indexed by tic % 128
constexpr int32_t NET_RECV_WINDOW = 128;   // receive-window entries, from recv_start on

constexpr uint32_t NET_RESEND_TIMEOUT_MS   = 300;   // a resend request unanswered this long is repeated
constexpr uint32_t NET_GAMEDATA_SILENCE_MS = 1000;  // no game data this long: the next tic is requested
constexpr uint32_t NET_ACK_DELAY_MS        = 200;   // game data unacknowledged this long is acknowledged alone
constexpr uint32_t NET_LEAVE_TIMEOUT_MS    = 5000;

struct NetSendEntry {
    bool     active;
    int32_t  seq;       // tic number
    uint32_t time;      // milliseconds when it was generated
    TicDiff  cmd;
};

struct NetRecvEntry {
    bool     active;
    bool     resend_requested;
    uint32_t resend_time;     // of the last resend request
    int32_t  latency;         // the server's value for the tic
    bool     ingame[NET_MAX_PLAYERS_WIRE];
    TicDiff  cmds[NET_MAX_PLAYERS_WIRE];
};

struct NetClientState {
    bool            connected;
    bool            drone;           // watch-only client
    bool            server_running;  // the in-process server runs
    int32_t         client_state;    // 0 waiting for launch, 1 waiting for start, 2 in game
    bool            waiting_for_launch;
    int32_t         recvtic;         // tics whose commands from every player have arrived
    int32_t         time_offset;     // milliseconds, 16.16 fixed point
    NetGameSettings settings;        // as received in the game start
    NetWaitData     wait_data;       // the last waiting-room state received
    bool            received_wait_data;
    int32_t         player_param;    // the local player parameter of the connect data
    TicCommand      last_ticcmd;     // the command the next difference is built against
    NetSendEntry    send_queue[NET_SEND_WINDOW];
    NetRecvEntry    recv_window[NET_RECV_WINDOW];
    int32_t         recv_window_start;   // tic number of recv_window[0]
    TicCommand      recv_base[NET_MAX_PLAYERS_WIRE];  // each slot's last rebuilt command
    bool            need_ack;
    uint32_t        gamedata_recv_time;
    int32_t         latency;         // measured: sending a tic to getting it back
    int32_t         last_error;      // clock filter
    int32_t         cumul_error;
    NetAddress     *server_addr;     // one reference held while connected
    char            reject_reason[256];   // the server's refusal of the connection, or empty
    NetConnection   connection;
    NetContext     *context;
};

extern NetClientState net_client;

constexpr int32_t NET_CLIENT_WAIT_LAUNCH = 0;
constexpr int32_t NET_CLIENT_WAIT_START  = 1;
constexpr int32_t NET_CLIENT_IN_GAME     = 2;

// Opens the server address's module as a client, adds it to a new context and
// starts the connection; false when the module cannot open.
bool NET_CL_Connect(NetAddress *server, bool drone);
// Sends the connection request: magic, version, protocols, connect data, name.
void NET_CL_SendSYN(const NetConnectData *data, const char *player_name);

void NET_CL_Service();                                         // one service pass
void NET_CL_SendTicCommand(const TicCommand *cmd, int32_t tic); // records and sends a local command
void NET_CL_TransmitTics(int32_t first, int32_t last);          // sends tics from the send window
void NET_CL_RequestRetransmit(int32_t first, int32_t last);
void NET_CL_RequestGameStart(const NetGameSettings *settings);  // clears the last command, queues the start
void NET_CL_RequestLaunch();
void NET_CL_ReadWaitData(NetPacket *packet);
// Disconnects from the server, waiting at most 5 s for the acknowledgement.
void NET_CL_Disconnect();
void D_LeaveNetGame();   // exit function
