/*
 * Runs the client side of a networked game: it joins a server, sends the local player's tic
 * commands and puts the other players' commands in order for the game loop. NET_CL_Service drives
 * it: a pass takes the waiting packets, ticks the link, notices a lost connection and, in game,
 * drains the receive window and asks for missing tics. The state shared by these steps is
 * net_client, whose client_state goes from waiting for launch to waiting for start to in game.
 * Commands travel as differences from the preceding tic's, so they must be built and applied in
 * tic order.
 */
#include "net_client.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "d_loop.h"
#include "d_mode.h"
#include "i_system.h"
#include "m_misc.h"
#include "net_io.h"
#include "net_log.h"
#include "net_packet.h"
#include "net_server.h"
#include "net_structrw.h"

NetClientState net_client;

static uint32_t Now()
{
    return I_MillisecondsSinceStart();
}


//
// Connecting
//

bool NET_CL_Connect(NetAddress *server, bool drone)
{
    // Starts the link and returns at once; the handshake itself is NET_CL_SendSYN's and ParseSYN's
    // work. On a failed InitClient the connected flag is left as it was, so callers must check the
    // result.
    net_client.context = NET_ContextCreate();
    if (!server->module->InitClient())
        return false;
    NET_AddModule(net_client.context, server->module);
    // This reference is held for as long as connected is set; Disconnected gives it back.
    NET_AddressRef(server);
    net_client.server_addr = server;
    net_client.drone = drone;
    net_client.connected = true;
    net_client.client_state = NET_CLIENT_WAIT_LAUNCH;
    net_client.received_wait_data = false;
    // Cleared so that a reason found here later belongs to this attempt; NET_CL_Service decides by
    // it whether a drone's loss is fatal.
    net_client.reject_reason[0] = '\0';
    NET_Link_InitClient(&net_client.connection, server);
    return true;
}

// Sends one handshake request outside the reliable queue, so repeating it is up to the caller.
// Repeats do no harm on this side, since ParseSYN ignores an answer once the link has left the
// connecting state. The order of the fields is the wire format.
void NET_CL_SendSYN(const NetConnectData *data, const char *player_name)
{
    NetPacket *packet = NET_PacketCreate(10);
    NET_PutShortBE(packet, PKT_SYN);
    NET_PutLongBE(packet, NET_MAGIC_NUMBER);
    NET_PutString(packet, QEL_PACKAGE_STRING);
    NET_PutProtocolList(packet);
    NET_PutConnectData(packet, data);
    NET_PutString(packet, player_name);
    NET_Link_Send(&net_client.connection, packet);
    NET_PacketDestroy(packet);
}

// Ends the connection's life on this side: drops the server reference.
static void Disconnected()
{
    // Both NET_CL_Service and NET_CL_Disconnect end here; the flag makes a second call do nothing,
    // so the server reference is dropped once.
    if (!net_client.connected)
        return;
    net_client.connected = false;
    NET_Link_FreeQueue(&net_client.connection);
    NET_AddressUnref(net_client.server_addr);
    net_client.server_addr = nullptr;
}

//
// Sending
//

void NET_CL_SendTicCommand(const TicCommand *cmd, int32_t tic)
{
    // The queue is a ring indexed by tic, so a new tic overwrites the one NET_SEND_WINDOW tics
    // older. Storing seq lets readers tell which of the two a slot holds.
    NetSendEntry *entry = &net_client.send_queue[tic % NET_SEND_WINDOW];
    entry->active = true;
    entry->seq = tic;
    entry->time = Now();
    // The difference is taken against the command of the preceding call, and last_ticcmd moves on
    // right after. Calls must therefore come once per tic and in order, or the receiver rebuilds
    // wrong commands.
    entry->cmd = NET_TicDiffBuild(&net_client.last_ticcmd, cmd);
    net_client.last_ticcmd = *cmd;

    // Each packet repeats the last extratics tics, so one lost packet need not cost a resend. With
    // extratics 2, tic 10 sends 8-10, while tic 1 sends 0-1 because of the clamp.
    int32_t first = tic - net_client.settings.extratics;
    if (first < 0)
        first = 0;
    NET_DebugLog("client: generated tic %d, sending %d-%d", tic, first, tic);
    NET_CL_TransmitTics(first, tic);
}

// Sends the stored differences for first to last in one packet, both for new tics and for resends.
// The range is cut from the old end: with a window of 128, a request for 0-199 would send 72-199.
void NET_CL_TransmitTics(int32_t first, int32_t last)
{
    // only the send window's tics exist; a count byte holds no more anyway
    if (first < last - (NET_SEND_WINDOW - 1))
        first = last - (NET_SEND_WINDOW - 1);
    if (first < 0)
        first = 0;
    NetPacket *packet = NET_PacketCreate(512);
    NET_PutShortBE(packet, PKT_GAME_DATA);
    // This byte tells the server how far the receive window has advanced, the same value a
    // PKT_GAME_DATA_ACK carries. That is why need_ack can be cleared below without sending a
    // separate ack.
    NET_PutByte(packet, (uint32_t)net_client.recv_window_start);
    // A tic number goes out as a single byte, so the receiver has to widen it against a position
    // it already knows, as ParseGameData does for the opposite direction.
    NET_PutByte(packet, (uint32_t)first);
    NET_PutByte(packet, (uint32_t)(last - first + 1));
    int32_t latency = net_client.latency;
    if (latency > 32767)
        latency = 32767;   // a signed 16-bit field
    if (latency < -32768)
        latency = -32768;
    for (int32_t tic = first; tic <= last; ++tic) {
        NET_PutShortBE(packet, (uint32_t)latency);
        NET_PutTicDiff(packet, &net_client.send_queue[tic % NET_SEND_WINDOW].cmd,
                       net_client.settings.shorttics != 0);
    }
    NET_Link_Send(&net_client.connection, packet);
    NET_PacketDestroy(packet);
    net_client.need_ack = false;
}

// Asks the server for first to last inclusive, then stamps the entries so that the same tics are
// not asked for again until NET_RESEND_TIMEOUT_MS has passed. The count is one byte, so callers
// keep the range within the receive window.
void NET_CL_RequestRetransmit(int32_t first, int32_t last)
{
    NetPacket *packet = NET_PacketCreate(64);
    NET_PutShortBE(packet, PKT_RESEND_REQUEST);
    NET_PutLongBE(packet, (uint32_t)first);
    NET_PutByte(packet, (uint32_t)(last - first + 1));
    NET_Link_Send(&net_client.connection, packet);
    NET_PacketDestroy(packet);

    for (int32_t tic = first; tic <= last; ++tic) {
        int32_t index = tic - net_client.recv_window_start;
        if (index < 0 || index >= NET_RECV_WINDOW)
            continue;
        net_client.recv_window[index].resend_requested = true;
        net_client.recv_window[index].resend_time = Now();
    }
}

void NET_CL_RequestGameStart(const NetGameSettings *settings)
{
    // The first difference of the new game must be taken from an all-zero command, the same
    // starting point ClearWindows gives recv_base for incoming ones.
    std::memset(&net_client.last_ticcmd, 0, sizeof(net_client.last_ticcmd));
    NetPacket *packet = NET_Link_QueueReliable(&net_client.connection, PKT_GAME_START);
    NET_PutGameSettings(packet, settings);
}

void NET_CL_RequestLaunch()
{
    NET_Link_QueueReliable(&net_client.connection, PKT_LAUNCH);
}

//
// Receiving
//

static void ParseSYN(NetPacket *packet)
{
    NET_DebugLog("client: processing SYN response");
    const char *version = NET_GetCleanString(packet);
    if (version == nullptr) {
        NET_DebugLog("client: error: failed to read server version");
        return;
    }
    const char *protocol = NET_GetString(packet);
    if (protocol == nullptr || std::strcmp(protocol, NET_PROTOCOL_NAME) != 0) {
        NET_DebugLog("client: error: can't find a common protocol");
        return;
    }
    // The strings are checked before the state, so an answer without the common protocol leaves
    // the link connecting.
    if (net_client.connection.state != NET_CONN_STATE_CONNECTING)
        return;   // a repeated answer
    NET_DebugLog("client: connected to server");
    net_client.connection.state = NET_CONN_STATE_CONNECTED;
    net_client.connection.protocol = NET_PROTOCOL_VORN;
    // A different version is just a warning; the protocol name above is what decides whether the
    // connection stands.
    if (std::strcmp(version, QEL_PACKAGE_STRING) != 0)
        fprintf(stderr,
                "NET_CL_ParseSYN: This is '%s', but the server is '%s'. It is possible that this "
                "mismatch may cause the game to desync.\n",
                QEL_PACKAGE_STRING, version);
}

static void ParseReject(NetPacket *packet)
{
    const char *reason = NET_GetCleanString(packet);
    if (reason == nullptr) {
        NET_DebugLog("client: error: rejection without a reason");
        return;
    }
    // A rejection counts only during the handshake; on an established link it changes nothing.
    if (net_client.connection.state == NET_CONN_STATE_CONNECTING) {
        net_client.connection.state = NET_CONN_STATE_DISCONNECTED;
        net_client.connection.reason = NET_DISCONNECT_REMOTE;
        // kept for the failure message: the player learns why
        M_CopyBounded(net_client.reject_reason, reason, sizeof(net_client.reject_reason));
    }
}

// Reads into a local copy and publishes it after every check, so wait_data keeps its last good
// contents when a packet is bad. A player at index 1 of 3, with 2 ready and a maximum of 4,
// passes; the same data with console player 3 is dropped. A drone must be given -1, a player 0 or
// more.
void NET_CL_ReadWaitData(NetPacket *packet)
{
    NetWaitData data;
    std::memset(&data, 0, sizeof(data));
    if (!NET_GetWaitData(packet, &data)) {
        NET_DebugLog("client: error: bad waiting data dropped");
        return;
    }
    bool bad = data.num_players > data.max_players || data.ready_players > data.num_players ||
               data.max_players > NET_MAX_PLAYERS_WIRE || data.consoleplayer >= data.num_players ||
               (net_client.drone ? data.consoleplayer != -1 : data.consoleplayer < 0);
    if (bad) {
        NET_DebugLog("client: error: bad waiting data: players %d of %d, ready %d, console player %d",
                     data.num_players, data.max_players, data.ready_players, data.consoleplayer);
        return;
    }
    net_client.wait_data = data;
    net_client.received_wait_data = true;
}

// Puts both windows back to tic 0 for a new game. The all-zero recv_base matters as much as the
// empty slots, since the first received differences are applied to it.
static void ClearWindows()
{
    std::memset(net_client.recv_window, 0, sizeof(net_client.recv_window));
    std::memset(net_client.send_queue, 0, sizeof(net_client.send_queue));
    std::memset(net_client.recv_base, 0, sizeof(net_client.recv_base));
    net_client.recv_window_start = 0;
    net_client.need_ack = false;
    net_client.gamedata_recv_time = Now();   // the silence before the first tic counts from here
    net_client.latency = 0;
    net_client.last_error = 0;
    net_client.cumul_error = 0;
}

static void ParseGameStart(NetPacket *packet)
{
    NET_DebugLog("client: processing game start packet");
    NetGameSettings settings;
    std::memset(&settings, 0, sizeof(settings));
    if (!NET_GetGameSettings(packet, &settings)) {
        NET_DebugLog("client: error: failed to read settings");
        return;
    }
    // A repeated start packet is stopped here, because the first one has already moved the state
    // to in game. Without this, a repeat would wipe the windows in the middle of play.
    if (net_client.client_state != NET_CLIENT_WAIT_START) {
        NET_DebugLog("client: error: not in waiting start state, client_state=%d", net_client.client_state);
        return;
    }
    if (settings.num_players > NET_MAX_PLAYERS_WIRE || settings.consoleplayer >= settings.num_players ||
        settings.consoleplayer < -1) {
        NET_DebugLog("client: error: bad settings, num_players=%d, consoleplayer=%d", settings.num_players,
                     settings.consoleplayer);
        return;
    }
    // The same rules the server admits games by: a start outside them is refused.
    if (!NET_ValidGameSettings(gameMode, gameMission, &settings)) {
        NET_DebugLog("client: error: invalid game settings, episode=%d, map=%d, skill=%d", settings.episode,
                     settings.map, settings.skill);
        return;
    }
    // A drone has to be given console player -1 and a player a real index, since AdvanceWindow
    // uses that index to recognise the local player.
    if ((settings.consoleplayer < 0) != net_client.drone) {
        NET_DebugLog("client: error: mismatch: drone=%d, consoleplayer=%d", net_client.drone,
                     settings.consoleplayer);
        return;
    }
    NET_DebugLog("client: beginning game state");
    net_client.settings = settings;
    net_client.client_state = NET_CLIENT_IN_GAME;
    ClearWindows();
}

// Saturates into 32 bits.
static int32_t Clamp32(double value)
{
    // The limits are tested before the cast, because converting a double outside the int32_t range
    // is undefined in C++.
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return (int32_t)-2147483647 - 1;
    return (int32_t)value;
}

// Steers time_offset so that this machine's tics reach the server as late
// as the other players' do.
static void UpdateClockSync(int32_t tic, int32_t remote_latency)
{
    const NetSendEntry *sent = &net_client.send_queue[tic % NET_SEND_WINDOW];
    int32_t latency;
    // Latency is the time since this tic's own command was sent. If the slot is empty or holds an
    // older tic, this machine has not sent that tic yet and counts as 0. If a newer tic has
    // replaced it, the send time is gone and the clock state stays untouched.
    if (sent->active && sent->seq == tic)
        latency = (int32_t)(NET_MillisecondsSince(sent->time) & 0x7fffffff);
    else if (!sent->active || sent->seq < tic)
        latency = 0;
    else
        return;

    // In 64 bits and saturated: a long stall or a hostile latency figure must
    // not wrap the offset round to the other side.
    int32_t error = latency - remote_latency;
    net_client.cumul_error = Clamp32((double)net_client.cumul_error + error);
    // The offset is 16.16 fixed-point milliseconds, made from the present error, the running sum
    // and the change since last time. With latency 50, remote 30 and no earlier error, the error
    // is 20: 131072 - 13107.2 - 26214.4 = 91750.4, stored as 91750, or about 1.4 ms.
    double offset = 0.1 * ((double)error * 65536.0) - 0.01 * ((double)net_client.cumul_error * 65536.0) +
                    1310.72 * ((double)net_client.last_error - error);
    net_client.time_offset = Clamp32(std::trunc(offset));
    net_client.last_error = error;
    net_client.latency = latency;
    NET_DebugLog("client: latency %d, remote %d -> offset=%dms, cumul_error=%d", latency, remote_latency,
                 net_client.time_offset / 65536, net_client.cumul_error);
}

static void ParseGameData(NetPacket *packet)
{
    NET_DebugLog("client: processing game data packet");
    uint32_t seq_byte, num_tics;
    if (!NET_GetByte(packet, &seq_byte) || !NET_GetByte(packet, &num_tics)) {
        NET_DebugLog("client: error: failed to read header");
        return;
    }
    // The time is taken for the first packet not yet acknowledged and kept for those that follow,
    // so a steady stream of data cannot keep pushing the ack in CheckResends back.
    if (!net_client.need_ack) {
        net_client.need_ack = true;
        net_client.gamedata_recv_time = Now();
    }
    int32_t first = NET_WidenTicNumber(net_client.recv_window_start, seq_byte);
    NET_DebugLog("client: got game data, seq=%d, num_tics=%d", first, (int)num_tics);

    bool shorttics = net_client.settings.shorttics != 0;
    for (uint32_t i = 0; i < num_tics; ++i) {
        NetRecvEntry entry;
        std::memset(&entry, 0, sizeof(entry));
        uint32_t mask;
        // The mask has a value only if both reads succeed; the loop tests ok first and so does not
        // touch it otherwise.
        bool ok = NET_GetSignedShortBE(packet, &entry.latency) && NET_GetByte(packet, &mask);
        for (int32_t p = 0; ok && p < NET_MAX_PLAYERS_WIRE; ++p) {
            if (mask & (1u << p)) {
                entry.ingame[p] = true;
                ok = NET_GetTicDiff(packet, &entry.cmds[p], shorttics);
            }
        }
        // Tics stored earlier from this packet stay in the window, but the search for a gap below
        // is skipped.
        if (!ok) {
            NET_DebugLog("client: error: failed to read ticcmd %d", (int)i);
            return;
        }
        int32_t tic = first + (int32_t)i;
        int32_t index = tic - net_client.recv_window_start;
        // Tics already passed on to the game give a negative index and tics too far ahead an index
        // past the end; both are dropped, while the rest of the packet is still read.
        if (index < 0 || index >= NET_RECV_WINDOW)
            continue;
        entry.active = true;
        net_client.recv_window[index] = entry;
        NET_DebugLog("client: stored tic %d in receive window", tic);
        // The clock is steered once per packet, by its last tic, and only if that tic fell inside
        // the window.
        if (i == num_tics - 1)
            UpdateClockSync(tic, entry.latency);
    }

    // Tics missing just below this packet were lost on the way.
    int32_t gap = first - net_client.recv_window_start;
    if (gap <= 0)
        return;
    // Looks down from the entry just below this packet and stops at one that has arrived or been
    // asked for. With the window at 100, a packet starting at 105 and tic 101 present, low ends at
    // 2 and top is 4, so 102-104 are requested. Older holes are left to CheckResends.
    int32_t top = (gap < NET_RECV_WINDOW ? gap : NET_RECV_WINDOW) - 1;
    int32_t low = top + 1;
    while (low > 0 && !net_client.recv_window[low - 1].active && !net_client.recv_window[low - 1].resend_requested)
        --low;
    if (low <= top) {
        int32_t start = net_client.recv_window_start + low;
        int32_t end = net_client.recv_window_start + top;
        NET_DebugLog("client: request resend for %d-%d before %d", start, end, first);
        NET_CL_RequestRetransmit(start, end);
    }
}

static void ParseResendRequest(NetPacket *packet)
{
    NET_DebugLog("client: processing resend request");
    if (net_client.drone) {
        NET_DebugLog("client: error: resend request but we're a drone?");
        return;
    }
    uint32_t start, count;
    if (!NET_GetLongBE(packet, &start) || !NET_GetByte(packet, &count)) {
        NET_DebugLog("client: error: couldn't read start and num_tics");
        return;
    }
    NET_DebugLog("client: resend request: start=%d, num_tics=%d", (int32_t)start, (int)count);
    // tic numbers are never negative; a wider type keeps first + count in range
    int64_t first = (int32_t)start;
    int64_t last = first + (int64_t)count - 1;
    // This must come before holds, where a negative tic would give a negative remainder and an
    // index outside the queue.
    if (first < 0) {
        NET_DebugLog("client: error: resend request for negative tic %d", (int32_t)start);
        return;
    }
    auto holds = [](int64_t tic) {
        const NetSendEntry *e = &net_client.send_queue[tic % NET_SEND_WINDOW];
        return e->active && e->seq == tic;
    };
    // Trims both ends to tics the queue still has: a request for 10-14 when 10 and 11 have been
    // overwritten sends 12-14. A count of 0 makes last smaller than first and ends in the message
    // below.
    while (first <= last && !holds(first))
        ++first;
    while (last >= first && !holds(last))
        --last;
    if (first > last) {
        NET_DebugLog("client: don't have the tics to resend");
        return;
    }
    NET_DebugLog("client: resending %d-%d", (int32_t)first, (int32_t)last);
    if (net_client.connected)
        NET_CL_TransmitTics((int32_t)first, (int32_t)last);
}

static void ParseConsoleMessage(NetPacket *packet)
{
    const char *text = NET_GetCleanString(packet);
    if (text == nullptr) {
        NET_DebugLog("client: error: console message without text");
        return;
    }
    printf("Message from server:\n%s\n", text);
}

static void ParseLaunch(NetPacket *packet)
{
    NET_DebugLog("client: processing launch packet");
    if (net_client.client_state != NET_CLIENT_WAIT_LAUNCH) {
        NET_DebugLog("client: error: not in waiting launch state, client_state=%d", net_client.client_state);
        return;
    }
    uint32_t players;
    if (!NET_GetByte(packet, &players)) {
        NET_DebugLog("client: error: failed to read number of players");
        return;
    }
    if (players > (uint32_t)NET_MAX_PLAYERS_WIRE) {
        NET_DebugLog("client: error: bad number of players %u", players);
        return;
    }
    // The player count is updated from the launch packet, and the new state is what lets
    // ParseGameStart accept the settings that follow.
    net_client.wait_data.num_players = (int32_t)players;
    net_client.client_state = NET_CLIENT_WAIT_START;
    NET_DebugLog("client: now waiting for game start");
}

static void ParsePacket(NetPacket *packet)
{
    uint32_t word;
    if (!NET_GetShortBE(packet, &word)) {
        NET_DebugLog("client: packet too short for its type dropped");
        return;
    }
    int32_t type = (int32_t)word;
    NET_DebugLog("client: packet from server, type %d", type);
    NET_DebugLogHexDump(packet);
    // The link layer sees the packet first, and a true result means nothing is left to do here. It
    // gets type by pointer, so the switch must use the value as it stands after this call.
    if (NET_Link_Receive(&net_client.connection, packet, &type))
        return;

    switch (type) {
    case PKT_SYN:             ParseSYN(packet); break;
    case PKT_REJECT:          ParseReject(packet); break;
    case PKT_WAITING_DATA:    NET_CL_ReadWaitData(packet); break;
    case PKT_GAME_START:      ParseGameStart(packet); break;
    case PKT_GAME_DATA:       ParseGameData(packet); break;
    case PKT_RESEND_REQUEST:  ParseResendRequest(packet); break;
    case PKT_CONSOLE_MESSAGE: ParseConsoleMessage(packet); break;
    case PKT_LAUNCH:          ParseLaunch(packet); break;
    default:                  break;
    }
}

// Takes every waiting packet; only the server's are read.
static void PollPackets()
{
    NetAddress *from;
    NetPacket *packet;
    while (net_client.context != nullptr && NET_ContextRecv(net_client.context, &from, &packet)) {
        if (from == net_client.server_addr)
            ParsePacket(packet);
        // Every packet is destroyed and its address reference released here, read or not, so
        // handlers must copy whatever they want to keep, as ParseReject does with the reason.
        NET_PacketDestroy(packet);
        NET_AddressUnref(from);
    }
}

//
// The in-game window work of a service pass
//

static void AdvanceWindow()
{
    // For a drone -1 matches no player index, so it takes every player's commands from the server.
    int32_t local = net_client.drone ? -1 : net_client.settings.consoleplayer;
    // Hands over the unbroken run of tics at the front of the window. One missing tic holds back
    // all later ones, because each command is rebuilt from the one before it.
    while (net_client.recv_window[0].active) {
        NetRecvEntry *entry = &net_client.recv_window[0];
        TicCommandSet *set = &ticdata[net_client.recvtic % BACKUPTICS];
        for (int32_t p = 0; p < NET_MAX_PLAYERS_WIRE; ++p) {
            // The server never sends a player's own commands back: this
            // player is present by its own tic maker, not by the set.
            set->ingame[p] = p == local ? 1 : entry->ingame[p];
            if (!entry->ingame[p] || p == local)
                continue;
            // The rebuilt command becomes the base for this player's next difference. A player
            // absent from the tic is skipped above and keeps the old base.
            set->cmds[p] = NET_TicDiffApply(&net_client.recv_base[p], &entry->cmds[p]);
            net_client.recv_base[p] = set->cmds[p];
        }
        ++net_client.recvtic;
        // This overwrites slot 0, so entry must not be used after it. The last slot is then
        // cleared, or its leftover copy would pass for a received tic.
        std::memmove(&net_client.recv_window[0], &net_client.recv_window[1],
                     sizeof(NetRecvEntry) * (NET_RECV_WINDOW - 1));
        std::memset(&net_client.recv_window[NET_RECV_WINDOW - 1], 0, sizeof(NetRecvEntry));
        ++net_client.recv_window_start;
        NET_DebugLog("client: advanced receive window to %d", net_client.recv_window_start);
    }
}

static bool NeedsResend(int32_t index)
{
    const NetRecvEntry *e = &net_client.recv_window[index];
    if (e->active)
        return false;
    if (e->resend_requested)
        return NET_MillisecondsSince(e->resend_time) > NET_RESEND_TIMEOUT_MS;
    // A missing tic is normally noticed when a later packet leaves a gap. If nothing more arrives
    // there is no gap to see, so the front entry alone is also requested after a long silence.
    return index == 0 && NET_MillisecondsSince(net_client.gamedata_recv_time) > NET_GAMEDATA_SILENCE_MS;
}

static void CheckResends()
{
    int32_t run = -1;   // first entry of the current run, or -1
    // The loop runs one step past the window so that a run reaching the last entry is closed too.
    // With the window at 40 and entries 2 and 3 due, the run ends at i = 4 and tics 42-43 are
    // requested together.
    for (int32_t i = 0; i <= NET_RECV_WINDOW; ++i) {
        bool need = i < NET_RECV_WINDOW && NeedsResend(i);
        if (need && run < 0)
            run = i;
        if (!need && run >= 0) {
            int32_t first = net_client.recv_window_start + run;
            int32_t last = net_client.recv_window_start + i - 1;
            NET_DebugLog("client: resend request timed out for %d-%d (%d)", first, last,
                         (int)net_client.recv_window[run].resend_time);
            NET_CL_RequestRetransmit(first, last);
            run = -1;
        }
    }

    // A separate ack is needed only when no game data has gone out in the meantime, since
    // NET_CL_TransmitTics clears need_ack. A drone that sends no commands relies on this path.
    if (net_client.need_ack && NET_MillisecondsSince(net_client.gamedata_recv_time) > NET_ACK_DELAY_MS) {
        NET_DebugLog("client: no game data received since %d: triggering ack", (int)net_client.gamedata_recv_time);
        NetPacket *packet = NET_PacketCreate(10);
        NET_PutShortBE(packet, PKT_GAME_DATA_ACK);
        NET_PutByte(packet, (uint32_t)net_client.recv_window_start);
        NET_Link_Send(&net_client.connection, packet);
        NET_PacketDestroy(packet);
        net_client.need_ack = false;
    }
}

void NET_CL_Service()
{
    // Packets are read before the link is ticked, so the state examined below already reflects
    // whatever has arrived.
    PollPackets();
    NET_Link_Tick(&net_client.connection);

    int32_t state = net_client.connection.state;
    if (net_client.connected &&
        (state == NET_CONN_STATE_DISCONNECTED || state == NET_CONN_STATE_DISCONNECTED_SLEEP)) {
        // a refused drone learns why from the handshake, as a player does
        if (net_client.drone && net_client.reject_reason[0] == '\0')
            I_Error("Disconnected from server in drone mode.");
        printf("Disconnected from server.\n");
        // This clears connected, so the window work at the end of the pass is skipped for a link
        // that has just ended.
        Disconnected();
    }

    net_client.waiting_for_launch =
        net_client.connection.state == NET_CONN_STATE_CONNECTED && net_client.client_state == NET_CLIENT_WAIT_LAUNCH;

    if (net_client.connected && net_client.client_state == NET_CLIENT_IN_GAME) {
        // Advancing first means resends are worked out on the shifted window, for tics that are
        // really still missing.
        AdvanceWindow();
        CheckResends();
    }
}

//
// Leaving
//

void NET_CL_Disconnect()
{
    // Blocks until the link reports its end or NET_LEAVE_TIMEOUT_MS has passed; either way
    // Disconnected then frees the queue and drops the server reference.
    if (!net_client.connected)
        return;
    NET_DebugLog("client: beginning disconnect");
    NET_Link_Disconnect(&net_client.connection);
    uint32_t start = Now();
    for (;;) {
        int32_t state = net_client.connection.state;
        if (state == NET_CONN_STATE_DISCONNECTED || state == NET_CONN_STATE_DISCONNECTED_SLEEP)
            break;
        if (NET_MillisecondsSince(start) > NET_LEAVE_TIMEOUT_MS) {
            NET_DebugLog("client: no acknowledgement of disconnect received");
            fprintf(stderr, "NET_CL_Disconnect: Timeout while disconnecting from server\n");
            break;
        }
        // not NET_CL_Service: the end of the link is expected here, not lost
        PollPackets();
        NET_Link_Tick(&net_client.connection);
        // A server running in this same process gets its turn here, since this loop holds the
        // thread and the server could not otherwise answer the disconnect.
        if (net_client.server_running)
            NET_SV_Service();
        I_SleepMs(1);
    }
    NET_DebugLog("client: disconnect complete");
    Disconnected();
}

void D_LeaveNetGame()
{
    if (net_client.server_running)
        NET_SV_Shutdown();
    NET_CL_Disconnect();
}
