// Stand-in for the network client until the network game lands: never connected.
// The network client's state read and written by the tic loop, and the client
// calls the tic loop makes.
#pragma once

#include <cstdint>

#include "d_ticcmd.h"
#include "net_defs.h"

constexpr int32_t NET_SEND_WINDOW = 128;   // send-window entries, indexed by tic % 128

struct NetSendEntry {
    bool    active;
    int32_t seq;       // tic number
    int32_t time;      // milliseconds when it was generated
    TicDiff cmd;
};

struct NetClientState {
    bool            connected;
    bool            drone;           // watch-only client
    bool            server_running;  // the in-process server runs
    int32_t         client_state;    // 0 waiting for launch, 1 waiting for start, 2 in game
    int32_t         recvtic;         // tics whose commands from every player have arrived
    int32_t         time_offset;     // milliseconds, 16.16 fixed point
    NetGameSettings settings;        // as received in the game start
    NetWaitData     wait_data;       // the last waiting-room state received
    int32_t         player_param;    // the local player parameter of the connect data
    TicCommand      last_ticcmd;     // the command the next difference is built against
    NetSendEntry    send_queue[NET_SEND_WINDOW];
};

extern NetClientState net_client;

constexpr int32_t NET_CLIENT_IN_GAME = 2;

void NET_CL_Service();                                         // polls the client's packets
void NET_CL_SendTicCommand(const TicCommand *cmd, int32_t tic); // records and sends a local command
void NET_CL_TransmitTics(int32_t first, int32_t last);          // sends tics from the send window
void NET_CL_RequestGameStart(const NetGameSettings *settings);  // clears the last command, queues the start
