// The network server: the lobby with its client table and admission, the
// controller's launch and the game start with the settings check, the tic
// exchange between the players, console messages, the answer to queries and
// the master-server registration.
#pragma once

#include <cstdint>

#include "net_common.h"
#include "net_defs.h"

struct NetAddress;
struct NetContext;
struct NetPacket;

enum NetServerState : int32_t {
    SV_WAITING_LAUNCH = 0,
    SV_WAITING_START  = 1,
    SV_IN_GAME        = 2,
};

constexpr int32_t NET_MAXCLIENTS       = 16;
constexpr int32_t NET_SV_WINDOW        = 128;   // tics of the receive window and of each send queue
constexpr int32_t NET_SV_MAX_AHEAD     = 40;    // tics beyond the slowest acknowledgement
constexpr int32_t NET_SV_SOLO_AHEAD    = 10;    // tics beyond the window with no other player
constexpr uint32_t NET_SV_WAIT_DATA_MS = 1000;
constexpr uint32_t NET_SV_RESEND_MS    = 300;
constexpr uint32_t NET_SV_DEADLOCK_MS  = 1000;
constexpr int32_t NET_SV_MAX_EXTRATICS = NET_SV_WINDOW - 1;   // the send queue must still hold them
constexpr int32_t NET_SV_MAX_LOADGAME  = 79;
constexpr int32_t NET_SV_MAX_TIMER     = 0x7fffffff / (35 * 60);   // minutes whose tics fit 32 bits
constexpr int32_t NET_SV_MAX_LATENCY   = 30000;   // milliseconds a client may report

struct NetSvRecvEntry {
    bool     active;
    int32_t  latency;
    bool     resend_requested;
    uint32_t resend_time;
    TicDiff  diff;
};

struct NetTicSet {
    int32_t  latency;
    uint32_t seq;
    uint32_t ingame[NET_MAX_PLAYERS_WIRE];
    TicDiff  cmds[NET_MAX_PLAYERS_WIRE];
};

struct NetServerClient {
    int32_t       active;
    int32_t       player;          // -1 for a drone
    NetAddress   *address;         // one reference, shared with the connection
    NetConnection connection;
    int32_t       last_wait_time;  // of the last waiting data, when wait_sent
    bool          wait_sent;       // -1 is a time the counter can take: never is a flag
    char         *name;            // cleaned and capped at admission
    int32_t       ready;
    uint32_t      connect_time;
    int32_t       last_gamedata_time;
    int32_t       shorttics;
    uint32_t      sendseq;
    NetTicSet     sendqueue[NET_SV_WINDOW];
    uint32_t      acked;
    int32_t       max_players;
    int32_t       drone;
    uint8_t       wad_sha1[20];
    uint8_t       deh_sha1[20];
    int32_t       is_freevorn;
    int32_t       player_param;
};

struct NetServer {
    bool             running;
    NetContext      *context;
    int32_t          state;        // NetServerState
    int32_t          gamemode;     // 4 while no game is set up
    int32_t          gamemission;
    NetServerClient  clients[NET_MAXCLIENTS];
    NetServerClient *players[NET_MAX_PLAYERS_WIRE];
    NetGameSettings  settings;
    NetSvRecvEntry   recvwindow[NET_SV_WINDOW][NET_MAX_PLAYERS_WIRE];
    uint32_t         recv_start;
    NetAddress      *master_address;
    uint32_t         master_resolve_time;
    uint32_t         master_register_time;
    bool             master_registered;
    bool             master_answered;
};

extern NetServer net_server;

// The master server's endpoint, host:port, from the environment variable
// QEL_MASTER_SERVER; none is built in, so without it a public server runs
// unregistered, an Internet search says that none is configured and no hole
// punch is asked.
const char *NET_MasterServer();
// The master server through the context's modules, with one reference held.
// nullptr when none is configured (nothing is contacted or printed) or when
// the configured name does not resolve (a warning names it).
NetAddress *NET_ResolveMaster(NetContext *context);

// The game's rules shared by both ends: modes the server admits and the
// settings a game may start with.
bool NET_ValidModeMission(int32_t mode, int32_t mission);
bool NET_ValidGameSettings(int32_t mode, int32_t mission, const NetGameSettings *settings);
// A player name as it may be stored, printed and relayed: printable
// characters only, at most 29 of them, never empty. A new heap string.
char *NET_CleanPlayerName(const char *name);
// Only "a.b.c.d" or "a.b.c.d:port": texts from the network that name peers.
bool NET_IsNumericAddress(const char *text);

void NET_SV_Start();
void NET_SV_Service();
void NET_SV_Shutdown();   // disconnects every client, serving until they are gone or 5 s passed

NetServerClient *NET_SV_ClientByAddress(NetAddress *address);
void             NET_SV_NumberPlayers();
NetServerClient *NET_SV_PickController();
int32_t          NET_SV_CountPlayers();
int32_t          NET_SV_PlayerLimit();
void             NET_SV_HandleSyn(NetPacket *packet, NetServerClient *client, NetAddress *address);
void             NET_SV_RejectClient(NetAddress *address, const char *reason);
void             NET_SV_SendWaitData(NetServerClient *client);
void             NET_SV_EndGame();

bool NET_SV_ValidateSettings(const NetGameSettings *settings);
void NET_SV_TryStartGame();

void NET_SV_SendNextTic(NetServerClient *client);
void NET_SV_DeadlockCheck(NetServerClient *client);
void NET_SV_AdvanceRecvWindow();
void NET_SV_ResendTimeouts();
void NET_SV_TransmitTics(NetServerClient *client, uint32_t first, uint32_t last);
void NET_SV_RequestRetransmit(NetServerClient *client, uint32_t first, uint32_t last);

void NET_SV_AnnounceToAll(const char *format, ...) __attribute__((format(printf, 1, 2)));
void NET_SV_SendClientText(NetServerClient *client, const char *format, ...) __attribute__((format(printf, 2, 3)));
void NET_SV_RegisterWithMaster();
void NET_SV_MasterTick();
void NET_SV_HandleMasterMessage(NetPacket *packet);
void NET_SV_AnswerQuery(NetAddress *address);
// Queries answered to one sender within a second; more are dropped.
constexpr int32_t NET_SV_QUERIES_PER_SECOND = 4;
