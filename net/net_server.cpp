/*
 * Runs the game server: it admits clients, keeps the lobby, starts the game and relays each
 * player's tics to the others. NET_SV_Start must come first; after that NET_SV_Service does the
 * work, first handling the packets that have arrived, then the master server, each client's link
 * and finally the tic window. The shared state is net_server, whose phase goes from waiting for
 * launch to waiting for start to in game, and back when the game ends. Players' tics enter a
 * receive window common to all and leave through a send queue kept for each client.
 */
#include "net_server.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d_mode.h"
#include "i_system.h"
#include "m_argv.h"
#include "m_misc.h"
#include "net_io.h"
#include "net_log.h"
#include "net_client.h"
#include "net_packet.h"
#include "net_structrw.h"

NetServer net_server;

static uint32_t Now()
{
    return I_MillisecondsSinceStart();
}

//
// The game's rules
//

struct GameModeLimit {
    int32_t mission, mode, episode, map;
};

// Each row allows one pair of mission and mode and gives its highest episode and map: {6, 1, 3, 9}
// lets mission 6 in mode 1 go up to episode 3, map 9. A pair without a row is invalid, which is
// what NET_ValidModeMission tests.
static const GameModeLimit mode_limits[] = {
    {4, 3, 1, 5},  {0, 0, 1, 9},  {0, 1, 3, 9},  {0, 3, 4, 9},  {1, 2, 1, 32}, {2, 2, 1, 32}, {3, 2, 1, 32},
    {5, 2, 1, 32}, {6, 0, 1, 9},  {6, 1, 3, 9},  {6, 3, 5, 9},  {7, 2, 1, 60}, {8, 2, 1, 34},
};

static const GameModeLimit *FindLimit(int32_t mode, int32_t mission)
{
    for (const GameModeLimit &limit : mode_limits)
        if (limit.mode == mode && limit.mission == mission)
            return &limit;
    return nullptr;
}

bool NET_ValidModeMission(int32_t mode, int32_t mission)
{
    return FindLimit(mode, mission) != nullptr;
}

static bool VersionFitsMission(int32_t version, int32_t mission)
{
    if (mission >= 0 && mission <= 5)
        return version >= 1 && version <= 9;
    if (mission == 6)
        return version == 10;
    if (mission == 7)
        return version == 11;
    if (mission == 8)
        return version == 12 || version == 13;
    return false;
}

bool NET_ValidGameSettings(int32_t mode, int32_t mission, const NetGameSettings *s)
{
    if (s->dup < 1 || s->extratics < 0 || s->deathmatch < 0 || s->deathmatch > 3 || s->skill < -1 || s->skill > 4)
        return false;
    // Beyond these the send queues could not hold the repeated tics, or the
    // level timer and the savegame slot would name nothing.
    if (s->extratics > NET_SV_MAX_EXTRATICS || s->timer < 0 || s->timer > NET_SV_MAX_TIMER ||
        s->loadgame < -1 || s->loadgame > NET_SV_MAX_LOADGAME)
        return false;
    if (!VersionFitsMission(s->gameversion, mission))
        return false;
    // These two episodes lie beyond the limits in the table and have fewer maps, so they must be
    // decided before the general check, which would refuse them.
    if (mission == 6 && mode == 3 && s->episode == 6)
        return s->map >= 1 && s->map <= 3;
    if (mission == 6 && mode == 1 && s->episode == 4)
        return s->map == 1;
    const GameModeLimit *limit = FindLimit(mode, mission);
    return limit != nullptr && s->episode >= 1 && s->episode <= limit->episode && s->map >= 1 &&
           s->map <= limit->map;
}

// Returns a heap copy that the client record owns and later frees. Characters outside printable
// ASCII are dropped without counting towards the length limit, and a name with nothing left
// becomes "Player".
char *NET_CleanPlayerName(const char *name)
{
    char clean[NET_MAX_NAME_LEN + 1];
    size_t length = 0;
    for (const char *c = name; *c != '\0' && length < NET_MAX_NAME_LEN; ++c)
        if (*c >= 0x20 && *c <= 0x7E)
            clean[length++] = *c;
    clean[length] = '\0';
    return M_DuplicateString(length > 0 ? clean : "Player");
}

bool NET_IsNumericAddress(const char *text)
{
    int32_t parts = 0;
    const char *c = text;
    for (;;) {
        int32_t value = 0, digits = 0;
        while (*c >= '0' && *c <= '9' && digits < 4) {
            value = value * 10 + (*c - '0');
            ++digits;
            ++c;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        if (++parts == 4)
            break;
        if (*c++ != '.')
            return false;
    }
    if (*c == '\0')
        return true;
    if (*c++ != ':')
        return false;
    int32_t port = 0, digits = 0;
    // At most six digits are read, so port cannot overflow. A seventh leaves a character standing
    // and the final test fails, while 70000 fails on its range.
    while (*c >= '0' && *c <= '9' && digits < 6) {
        port = port * 10 + (*c - '0');
        ++digits;
        ++c;
    }
    return *c == '\0' && digits > 0 && port >= 1 && port <= 65535;
}

//
// Clients and players
//

static bool Connected(const NetServerClient *client)
{
    // Both tests matter: a slot stays active while its link is being set up or taken down, and
    // such a client must not count as present.
    return client->active && client->connection.state == NET_CONN_STATE_CONNECTED;
}

NetServerClient *NET_SV_ClientByAddress(NetAddress *address)
{
    for (NetServerClient &client : net_server.clients)
        if (client.active && client.address == address)
            return &client;
    return nullptr;
}

// Numbers the connected players 0, 1, 2 and so on in slot order and rebuilds the players table to
// match; drones get -1. If slots 0, 2 and 3 hold a player, a drone and a player, the players
// become 0 and 1. The receive window is indexed by these numbers, so they must not change while a
// game runs.
void NET_SV_NumberPlayers()
{
    int32_t next = 0;
    for (NetServerClient &client : net_server.clients) {
        if (!Connected(&client))
            continue;
        if (client.drone) {
            client.player = -1;
        } else if (next < NET_MAX_PLAYERS_WIRE) {
            client.player = next;
            net_server.players[next++] = &client;
        }
    }
    for (; next < NET_MAX_PLAYERS_WIRE; ++next)
        net_server.players[next] = nullptr;
}

// The controller is the connected player who joined first. It is worked out anew on each call, so
// when that player leaves the role passes to the next oldest without further bookkeeping.
NetServerClient *NET_SV_PickController()
{
    NetServerClient *best = nullptr;
    for (NetServerClient &client : net_server.clients) {
        if (!Connected(&client) || client.drone)
            continue;
        // The signed difference still orders the times correctly after the millisecond counter
        // wraps. A tie keeps the lower slot.
        if (best == nullptr || (int32_t)(client.connect_time - best->connect_time) < 0)
            best = &client;
    }
    return best;
}

// Counts through the players table, so a client that has just joined is missing until
// NET_SV_NumberPlayers runs again. One that has dropped out is skipped at once, as its link is no
// longer connected.
int32_t NET_SV_CountPlayers()
{
    int32_t count = 0;
    for (NetServerClient *player : net_server.players)
        if (player != nullptr && Connected(player))
            ++count;
    return count;
}

int32_t NET_SV_PlayerLimit()
{
    // The first connected client in slot order sets the limit, and it may be a drone.
    for (NetServerClient &client : net_server.clients)
        if (Connected(&client))
            return client.max_players;
    return NET_MAX_PLAYERS_WIRE;
}

static int32_t CountConnected(bool drones_only)
{
    int32_t count = 0;
    for (NetServerClient &client : net_server.clients)
        if (Connected(&client) && (!drones_only || client.drone))
            ++count;
    return count;
}

static const char *ModeLabel(int32_t mode)
{
    switch (mode) {
    case 0:  return "shareware";
    case 1:  return "registered";
    case 2:  return "commercial";
    case 3:  return "retail";
    default: return "unknown";
    }
}

//
// Admission
//

void NET_SV_RejectClient(NetAddress *address, const char *reason)
{
    NET_DebugLog("server: sending reject to %s", NET_AddressText(address));
    // Sent directly rather than over a link, because the refused sender has none. Nothing repeats
    // it if it is lost.
    NetPacket *packet = NET_PacketCreate(10);
    NET_PutShortBE(packet, PKT_REJECT);
    NET_PutString(packet, reason);
    NET_SendTo(address, packet);
    NET_PacketDestroy(packet);
}

// Decides on a request to join. The packet is read and checked in full before any state changes,
// then the server's phase, the free places and the game are tested, and only then is a slot
// filled. Malformed packets are dropped with a log line; refusals that the user can act on are
// answered with a reason.
void NET_SV_HandleSyn(NetPacket *packet, NetServerClient *client, NetAddress *address)
{
    NET_DebugLog("server: processing SYN packet");
    uint32_t magic;
    if (!NET_GetLongBE(packet, &magic)) {
        NET_DebugLog("server: error: no magic number for SYN");
        return;
    }
    if (magic == NET_OLD_MAGIC_NUMBER) {
        NET_DebugLog("server: error: client using old magic number: %d", (int32_t)magic);
        NET_SV_RejectClient(address, "You are using an old client version that is not supported by this server. "
                                     "This server is running QEL 1.6.");
        return;
    }
    if (magic != NET_MAGIC_NUMBER) {
        NET_DebugLog("server: error: wrong magic number: %d", (int32_t)magic);
        return;
    }
    // This points into the packet, as does the player name read further down; both are used or
    // copied before the caller destroys it.
    const char *version = NET_GetCleanString(packet);
    if (version == nullptr) {
        NET_DebugLog("server: error: no version from client");
        return;
    }
    int32_t protocol = NET_GetProtocolChoice(packet);
    if (protocol == NET_PROTOCOL_UNKNOWN) {
        char reason[256];
        M_FormatBounded(reason, sizeof(reason),
                        "Version mismatch: server version is: QEL 1.6; client is: %s. No common compatible "
                        "protocol could be negotiated.",
                        version);
        NET_SV_RejectClient(address, reason);
        NET_DebugLog("server: error: no common protocol");
        return;
    }
    NetConnectData data;
    std::memset(&data, 0, sizeof(data));
    if (!NET_GetConnectData(packet, &data)) {
        NET_DebugLog("server: error: failed to read connect data");
        return;
    }
    if (!NET_ValidModeMission(data.gamemode, data.gamemission) || data.max_players > NET_MAX_PLAYERS_WIRE ||
        data.max_players < 1) {
        NET_DebugLog("server: error: invalid connect data, max_players=%d, gamemission=%d, gamemode=%d",
                     data.max_players, data.gamemission, data.gamemode);
        return;
    }
    const char *name = NET_GetCleanString(packet);
    if (name == nullptr) {
        NET_DebugLog("server: error: failed to read player name");
        return;
    }
    // A client already admitted whose answer was lost asks again: it must
    // not be counted against itself (and refused as "full") nor answered twice.
    if (client != nullptr && client->connection.state != NET_CONN_STATE_DISCONNECTED) {
        NET_DebugLog("server: client is already initialized (duplicate SYN?)");
        return;
    }
    if (net_server.state != SV_WAITING_LAUNCH) {
        NET_DebugLog("server: error: not in waiting launch state, server_state=%d", net_server.state);
        NET_SV_RejectClient(address, "Server is not currently accepting connections");
        return;
    }
    // The player count reads the players table, so the table has to be brought up to date first.
    NET_SV_NumberPlayers();
    int32_t players = NET_SV_CountPlayers();
    int32_t limit = NET_SV_PlayerLimit();
    // A drone does not use up a player's place, but it does need one of the NET_MAXCLIENTS slots.
    if ((!data.drone && players >= limit) || CountConnected(false) >= NET_MAXCLIENTS) {
        NET_DebugLog("server: no more players, num_players=%d, max=%d", players, limit);
        NET_SV_RejectClient(address, "Server is full!");
        return;
    }
    // The first player to join decides which game the server runs, and this can change as long as
    // no player is connected. A drone does not set it and must match what is already there.
    if (players == 0 && !data.drone) {
        net_server.gamemode = data.gamemode;
        net_server.gamemission = data.gamemission;
        NET_DebugLog("server: new game, mode=%d, mission=%d", net_server.gamemode, net_server.gamemission);
    }
    if (data.gamemode != net_server.gamemode || data.gamemission != net_server.gamemission) {
        NET_DebugLog("server: wrong mode/mission, %d != %d || %d != %d", data.gamemode, net_server.gamemode,
                     data.gamemission, net_server.gamemission);
        char reason[128];
        M_FormatBounded(reason, sizeof(reason), "Game mismatch: server is %s (%s), client is %s (%s)",
                        D_MissionShortName(net_server.gamemission), ModeLabel(net_server.gamemode),
                        D_MissionShortName(data.gamemission), ModeLabel(data.gamemode));
        NET_SV_RejectClient(address, reason);
        return;
    }

    if (client == nullptr) {
        for (NetServerClient &slot : net_server.clients)
            if (!slot.active) {
                client = &slot;
                break;
            }
        if (client == nullptr)
            return;
    } else {
        // the old record's leftovers go before it is used again
        NET_Link_FreeQueue(&client->connection);
        std::free(client->name);
        client->name = nullptr;
        NET_AddressUnref(client->address);
        client->address = nullptr;
    }

    // The slot counts as active from here, but the client is not a player until its link reaches
    // the connected state, so player stays -1 and the numbering passes it over.
    client->active = 1;
    NET_Link_InitServer(&client->connection, address, protocol);
    client->address = address;
    // The caller releases its own reference once the packet has been handled; this one keeps the
    // address alive for the slot.
    NET_AddressRef(address);
    client->connect_time = Now();
    client->last_wait_time = -1;
    // This flag, not the time above, makes the first lobby update go out as soon as the client is
    // connected.
    client->wait_sent = false;
    client->sendseq = 0;
    client->acked = 0;
    client->ready = 0;
    client->last_gamedata_time = 0;
    // Fills each seq with 0xFFFFFFFF, so an unused slot does not pass for a stored tic. With
    // zeros, slot 0 would claim to hold tic 0, and a resend could send an empty one.
    std::memset(client->sendqueue, 0xFF, sizeof(client->sendqueue));
    NET_DebugLog("server: initialized new client from %s", NET_AddressText(address));
    std::memcpy(client->wad_sha1, data.wad_sha1, sizeof(client->wad_sha1));
    std::memcpy(client->deh_sha1, data.deh_sha1, sizeof(client->deh_sha1));
    client->is_freevorn = data.is_freevorn;
    client->max_players = data.max_players;
    client->drone = data.drone;
    client->shorttics = data.shorttics;
    client->player_param = data.player_param;
    client->player = -1;
    client->name = NET_CleanPlayerName(name);

    // Queued as a reliable packet, because the client cannot go on without this answer. The
    // strings are appended through the returned pointer after queuing.
    NetPacket *answer = NET_Link_QueueReliable(&client->connection, PKT_SYN);
    NET_PutString(answer, QEL_PACKAGE_STRING);
    NET_PutString(answer, NET_PROTOCOL_NAME);
}

//
// The lobby
//

void NET_SV_SendWaitData(NetServerClient *client)
{
    // Clients may have come or gone since the last update, and both the count and the name table
    // below depend on fresh numbers.
    NET_SV_NumberPlayers();
    NetServerClient *controller = NET_SV_PickController();
    NetWaitData data;
    std::memset(&data, 0, sizeof(data));
    data.num_players = NET_SV_CountPlayers();
    data.num_drones = CountConnected(true);
    for (NetServerClient &other : net_server.clients)
        if (Connected(&other) && !other.drone && other.ready)
            ++data.ready_players;
    data.max_players = NET_SV_PlayerLimit();
    // The data is built separately for each recipient, since this field and the player number
    // differ between them.
    data.is_controller = client == controller;
    data.consoleplayer = client->player;
    // The numbering fills the table from 0 with connected players only.
    for (int32_t i = 0; i < data.num_players && i < NET_MAX_PLAYERS_WIRE; ++i) {
        NetServerClient *player = net_server.players[i];
        if (player == nullptr)
            continue;
        M_CopyBounded(data.player_names[i], player->name, sizeof(data.player_names[i]));
        M_CopyBounded(data.player_addrs[i], NET_AddressText(player->address), sizeof(data.player_addrs[i]));
    }
    // The digests describe the controller's files. With only drones connected there is no
    // controller, and the client gets its own values back.
    NetServerClient *source = controller != nullptr ? controller : client;
    std::memcpy(data.wad_sha1, source->wad_sha1, sizeof(data.wad_sha1));
    std::memcpy(data.deh_sha1, source->deh_sha1, sizeof(data.deh_sha1));
    data.is_freevorn = source->is_freevorn;

    NetPacket *packet = NET_PacketCreate(10);
    NET_PutShortBE(packet, PKT_WAITING_DATA);
    NET_PutWaitData(packet, &data);
    NET_Link_Send(&client->connection, packet);
    NET_PacketDestroy(packet);
}

// Reopens the lobby and starts to disconnect whoever is left. The slots are not freed here:
// RunClient does that once each link has finished, so clients stay active for a while after this
// returns.
void NET_SV_EndGame()
{
    net_server.state = SV_WAITING_LAUNCH;
    net_server.gamemode = MODE_INDETERMINATE;
    for (NetServerClient &client : net_server.clients)
        if (client.active)
            NET_Link_Disconnect(&client.connection);
}

//
// Launch and game start
//

static void ParseLaunch(NetServerClient *client)
{
    NET_DebugLog("server: processing launch packet");
    NetServerClient *controller = NET_SV_PickController();
    if (client != controller) {
        NET_DebugLog("server: error: this client isn't the controller, %d != %d", (int32_t)(client - net_server.clients),
                     controller != nullptr ? (int32_t)(controller - net_server.clients) : -1);
        return;
    }
    if (net_server.state != SV_WAITING_LAUNCH) {
        NET_DebugLog("server: error: not in waiting launch state, state=%d", net_server.state);
        return;
    }
    NET_DebugLog("server: sending launch to all clients");
    NET_SV_NumberPlayers();
    int32_t players = NET_SV_CountPlayers();
    for (NetServerClient &other : net_server.clients) {
        if (!Connected(&other))
            continue;
        // Drones are told about the launch too, although the count in the packet covers players
        // only.
        NetPacket *packet = NET_Link_QueueReliable(&other.connection, PKT_LAUNCH);
        NET_PutByte(packet, (uint32_t)players);
    }
    // From here on NET_SV_HandleSyn turns newcomers away, and a player who leaves aborts the
    // start.
    net_server.state = SV_WAITING_START;
}

bool NET_SV_ValidateSettings(const NetGameSettings *settings)
{
    return NET_ValidGameSettings(net_server.gamemode, net_server.gamemission, settings);
}

static void ParseGameStart(NetPacket *packet, NetServerClient *client)
{
    NET_DebugLog("server: processing game start packet");
    if (net_server.state != SV_WAITING_START) {
        NET_DebugLog("server: error: not in waiting start state, server_state=%d", net_server.state);
        return;
    }
    // The settings are read from the controller alone; from others the packet just means that they
    // are ready. A controller that sends again before the start replaces its earlier settings.
    if (client == NET_SV_PickController()) {
        NetGameSettings settings;
        // Read into a local, so that a short or invalid packet leaves the stored settings and the
        // ready mark as they were.
        std::memset(&settings, 0, sizeof(settings));
        if (!NET_GetGameSettings(packet, &settings)) {
            NET_DebugLog("server: error: no settings from controller");
            return;
        }
        if (!NET_SV_ValidateSettings(&settings)) {
            NET_DebugLog("server: error: invalid game settings");
            return;
        }
        net_server.settings = settings;
    }
    client->ready = 1;
    NET_SV_TryStartGame();
    for (NetServerClient &other : net_server.clients)
        if (Connected(&other) && other.ready)
            NET_SV_SendWaitData(&other);
}

void NET_SV_TryStartGame()
{
    // Drones must be ready as well as players. A single client that is not ready postpones the
    // start, and the check is made again on each service pass.
    for (NetServerClient &client : net_server.clients)
        if (Connected(&client) && !client.ready) {
            NET_DebugLog("server: not all clients ready to start yet");
            return;
        }
    NET_DebugLog("server: all clients ready, starting game");
    NET_SV_NumberPlayers();
    NetGameSettings &s = net_server.settings;
    // One player with short tics switches them on for all, since the relayed tics use a single
    // format.
    s.shorttics = 0;
    for (NetServerClient *player : net_server.players)
        if (player != nullptr && player->shorttics)
            s.shorttics = 1;
    s.num_players = NET_SV_CountPlayers();
    for (int32_t i = 0; i < NET_MAX_PLAYERS_WIRE; ++i)
        s.player_params[i] = net_server.players[i] != nullptr ? net_server.players[i]->player_param : 0;
    for (NetServerClient &client : net_server.clients) {
        if (!Connected(&client))
            continue;
        // Starts the deadlock timer now; otherwise the silence of the lobby would count against
        // the client at once.
        client.last_gamedata_time = (int32_t)Now();
        NetGameSettings own = s;
        // Only this field differs between the copies: it tells each client which player it is,
        // with -1 for a drone.
        own.consoleplayer = client.drone ? -1 : client.player;
        NetPacket *packet = NET_Link_QueueReliable(&client.connection, PKT_GAME_START);
        NET_PutGameSettings(packet, &own);
    }
    NET_DebugLog("server: beginning game state");
    net_server.state = SV_IN_GAME;
    std::memset(net_server.recvwindow, 0, sizeof(net_server.recvwindow));
    // Row r of the window stands for tic recv_start + r, so with the window cleared row 0 is tic
    // 0.
    net_server.recv_start = 0;
}

//
// The tic exchange
//

static uint32_t LowestAck()
{
    // The lowest tic that some connected client still waits for. Drones count too, as they receive
    // tics like players do. With nobody connected the result is 0.
    uint32_t lowest = 0;
    bool any = false;
    for (NetServerClient &client : net_server.clients)
        if (Connected(&client) && (!any || client.acked < lowest)) {
            lowest = client.acked;
            any = true;
        }
    return lowest;
}

// Asks a client to send a range of its own tics again and notes the time in each window entry. The
// marks keep ParseGameData from asking for the same gap with each packet, and let
// NET_SV_ResendTimeouts ask again when no answer comes.
void NET_SV_RequestRetransmit(NetServerClient *client, uint32_t first, uint32_t last)
{
    NET_DebugLog("server: send resend to %s for tics %d-%d", NET_AddressText(client->address), (int32_t)first,
                 (int32_t)last);
    NetPacket *packet = NET_PacketCreate(10);
    NET_PutShortBE(packet, PKT_RESEND_REQUEST);
    NET_PutLongBE(packet, first);
    // The count travels as one byte, so a range must stay below 256 tics; the callers' ranges lie
    // within the window or span six tics.
    NET_PutByte(packet, last - first + 1);
    NET_Link_Send(&client->connection, packet);
    NET_PacketDestroy(packet);
    if (client->player < 0)
        return;
    // Comparing distances from first rather than the numbers themselves keeps the loop right even
    // if the range runs past the 32-bit limit.
    for (uint32_t tic = first; tic - first <= last - first; ++tic) {
        uint32_t row = tic - net_server.recv_start;
        // Because row is unsigned, a tic before the window becomes a huge number, so this one test
        // rejects both sides.
        if (row < (uint32_t)NET_SV_WINDOW) {
            NetSvRecvEntry &entry = net_server.recvwindow[row][client->player];
            entry.resend_requested = true;
            entry.resend_time = Now();
        }
    }
}

static void ParseGameData(NetPacket *packet, NetServerClient *client)
{
    if (net_server.state != SV_IN_GAME) {
        NET_DebugLog("server: error: not in game state: server_state=%d", net_server.state);
        return;
    }
    if (client->drone || client->player < 0) {
        NET_DebugLog("server: error: game data from a drone?");
        return;
    }
    uint32_t ack, seq, num_tics;
    if (!NET_GetByte(packet, &ack) || !NET_GetByte(packet, &seq) || !NET_GetByte(packet, &num_tics)) {
        NET_DebugLog("server: error: failed to read header");
        return;
    }
    NET_DebugLog("server: got game data, seq=%d, num_tics=%d, ackseq=%d", (int32_t)seq, (int32_t)num_tics,
                 (int32_t)ack);
    // Both numbers arrive as one byte and are rebuilt near the window's start: with recv_start
    // 300, a received 50 becomes 306.
    uint32_t ackseq = (uint32_t)NET_WidenTicNumber((int32_t)net_server.recv_start, ack);
    uint32_t first = (uint32_t)NET_WidenTicNumber((int32_t)net_server.recv_start, seq);
    for (uint32_t i = 0; i < num_tics; ++i) {
        int32_t latency;
        TicDiff diff;
        std::memset(&diff, 0, sizeof(diff));
        if (!NET_GetSignedShortBE(packet, &latency) || !NET_GetTicDiff(packet, &diff, net_server.settings.shorttics)) {
            NET_DebugLog("server: error: failed to read tic %u of game data", i);
            // Tics stored before the break are kept, but the acknowledgement and the gap check
            // below are skipped.
            return;
        }
        uint32_t row = first + i - net_server.recv_start;
        // Tics that have left the window or lie beyond it are dropped only after being read, since
        // the next tic begins where this one ends. With recv_start 100 and first 98, the first two
        // are skipped and the third goes to row 0.
        if (row >= (uint32_t)NET_SV_WINDOW)
            continue;
        NetSvRecvEntry &entry = net_server.recvwindow[row][client->player];
        entry.active = true;
        entry.latency = latency < 0 ? 0 : latency > NET_SV_MAX_LATENCY ? NET_SV_MAX_LATENCY : latency;
        entry.diff = diff;
        client->last_gamedata_time = (int32_t)Now();
        NET_DebugLog("server: stored tic %d for player %d", (int32_t)(first + i), client->player);
    }
    // An acknowledgement may not run ahead of what this client was sent.
    if ((int32_t)(ackseq - client->acked) > 0 && (int32_t)(ackseq - client->sendseq) <= 0) {
        NET_DebugLog("server: acknowledged up to %d", (int32_t)ackseq);
        client->acked = ackseq;
    }
    // Looks for tics lost just before this packet. With recv_start 100, first 105 and rows 0 and 1
    // filled, the scan starts at row 4 and stops at row 1, so tics 102 to 104 are requested.
    int32_t d = (int32_t)(first - net_server.recv_start);
    if (d > 0) {
        // A packet from beyond the window must not send the scan past its last row.
        if (d > NET_SV_WINDOW - 1)
            d = NET_SV_WINDOW - 1;
        int32_t row = d - 1;
        int32_t last_missing = row;
        while (row >= 0) {
            const NetSvRecvEntry &entry = net_server.recvwindow[row][client->player];
            // A tic already asked for ends the scan too; from then on its repetition is up to
            // NET_SV_ResendTimeouts.
            if (entry.active || entry.resend_requested)
                break;
            --row;
        }
        if (row < last_missing) {
            uint32_t from = net_server.recv_start + (uint32_t)(row + 1);
            uint32_t to = net_server.recv_start + (uint32_t)last_missing;
            NET_DebugLog("server: request resend for %d-%d before %d", (int32_t)from, (int32_t)to, (int32_t)first);
            NET_SV_RequestRetransmit(client, from, to);
        }
    }
}

static void ParseGameDataAck(NetPacket *packet, NetServerClient *client)
{
    NET_DebugLog("server: processing game data ack packet");
    if (net_server.state != SV_IN_GAME) {
        NET_DebugLog("server: error: not in game state, server_state=%d", net_server.state);
        return;
    }
    uint32_t ack;
    if (!NET_GetByte(packet, &ack)) {
        NET_DebugLog("server: error: missing acknowledgement field");
        return;
    }
    uint32_t ackseq = (uint32_t)NET_WidenTicNumber((int32_t)net_server.recv_start, ack);
    // Only a step forward, and no further than what was sent, is taken. With acked 40 and sendseq
    // 45, values 41 to 45 are accepted, 45 meaning that everything sent has arrived; 38 and 46 are
    // ignored. The signed differences keep this right across a counter wrap.
    if ((int32_t)(ackseq - client->acked) > 0 && (int32_t)(ackseq - client->sendseq) <= 0) {
        NET_DebugLog("server: acknowledged up to %d", (int32_t)ackseq);
        client->acked = ackseq;
    }
}

static void ParseResendRequest(NetPacket *packet, NetServerClient *client)
{
    NET_DebugLog("server: processing resend request");
    uint32_t first, count;
    if (!NET_GetLongBE(packet, &first) || !NET_GetByte(packet, &count)) {
        NET_DebugLog("server: error: missing fields for resend");
        return;
    }
    // No tic before 0, none not yet built, and an empty range asks for nothing.
    if (count == 0 || (int32_t)first < 0 || (uint64_t)first + count > client->sendseq) {
        NET_DebugLog("server: error: bad resend range %d+%u", (int32_t)first, count);
        return;
    }
    uint32_t last = first + count - 1;
    // The whole range is checked before anything is sent, because NET_SV_TransmitTics treats a
    // missing tic as a fatal error. The queue is a ring: tic n shares its slot with tic n +
    // NET_SV_WINDOW, so an old tic may have been overwritten.
    for (uint32_t tic = first; tic <= last; ++tic)
        if (client->sendqueue[tic % NET_SV_WINDOW].seq != tic) {
            NET_DebugLog("server: error: don't have tic %d any more, can't resend", (int32_t)tic);
            return;
        }
    NET_DebugLog("server: resending tics %d-%d", (int32_t)first, (int32_t)last);
    NET_SV_TransmitTics(client, first, last);
}

// Sends a range of tics from the client's queue in one unreliable packet: the low byte of the
// first tic, the count, and for each tic the latency, a mask of players and one command for each
// player in it. Each tic in the range must still be in the queue, or the server stops with an
// error.
void NET_SV_TransmitTics(NetServerClient *client, uint32_t first, uint32_t last)
{
    NetPacket *packet = NET_PacketCreate(64);
    NET_PutShortBE(packet, PKT_GAME_DATA);
    NET_PutByte(packet, first & 0xFF);
    NET_PutByte(packet, last - first + 1);
    for (uint32_t tic = first; tic - first <= last - first; ++tic) {
        const NetTicSet &set = client->sendqueue[tic % NET_SV_WINDOW];
        if (set.seq != tic)
            I_Error("Wanted to send %i, but %i is in its place", (int32_t)tic, (int32_t)set.seq);
        NET_PutShortBE(packet, (uint32_t)set.latency & 0xFFFF);
        // The mask tells the reader whose commands follow, in rising player order: players 0 and 2
        // give 0x05 and two commands.
        uint32_t mask = 0;
        for (int32_t i = 0; i < NET_MAX_PLAYERS_WIRE; ++i)
            if (set.ingame[i])
                mask |= 1u << i;
        NET_PutByte(packet, mask);
        for (int32_t i = 0; i < NET_MAX_PLAYERS_WIRE; ++i)
            if (set.ingame[i])
                NET_PutTicDiff(packet, &set.cmds[i], net_server.settings.shorttics);
    }
    NET_Link_Send(&client->connection, packet);
    NET_PacketDestroy(packet);
}

// Builds and sends the client's next tic once the other players' commands for it have arrived;
// otherwise it returns and the next service pass tries again. It advances by one tic at most per
// call.
void NET_SV_SendNextTic(NetServerClient *client)
{
    // Holds back the fast clients so that none runs too far ahead of the slowest, whose missing
    // acknowledgements also keep the receive window from moving.
    if (client->sendseq - LowestAck() > (uint32_t)NET_SV_MAX_AHEAD)
        return;
    uint32_t row = client->sendseq - net_server.recv_start;
    if (row >= (uint32_t)NET_SV_WINDOW)
        return;
    int32_t others = 0;
    for (int32_t i = 0; i < NET_MAX_PLAYERS_WIRE; ++i) {
        NetServerClient *player = net_server.players[i];
        if (player == nullptr || player == client || !Connected(player))
            continue;
        // One missing command holds up the whole tic, because clients that played it with
        // different commands would drift apart. The client's own commands are neither waited for
        // nor sent back, as it has them already.
        if (!net_server.recvwindow[row][i].active)
            return;
        ++others;
    }
    // Without other players nothing above makes the client wait, so its lead over the receive
    // window is limited here.
    if (others == 0 && client->sendseq > net_server.recv_start + NET_SV_SOLO_AHEAD)
        return;

    NetTicSet &set = client->sendqueue[client->sendseq % NET_SV_WINDOW];
    // The slot may still hold the tic from NET_SV_WINDOW earlier. Clearing it stops old commands
    // from reappearing, and from here that tic can no longer be resent.
    std::memset(&set, 0, sizeof(set));
    set.seq = client->sendseq;
    for (int32_t i = 0; i < NET_MAX_PLAYERS_WIRE; ++i) {
        NetServerClient *player = net_server.players[i];
        if (player == nullptr || player == client)
            continue;
        const NetSvRecvEntry &entry = net_server.recvwindow[row][i];
        // A player who has left keeps a place in the table. Once the tics received from it are
        // used up, its entry is inactive and the others see it drop out of the game.
        set.ingame[i] = entry.active;
        if (entry.active) {
            set.cmds[i] = entry.diff;
            // The tic carries the worst latency among the other players.
            if (entry.latency > set.latency)
                set.latency = entry.latency;
        }
    }
    int32_t extratics = net_server.settings.extratics;
    if (extratics > NET_SV_MAX_EXTRATICS)
        extratics = NET_SV_MAX_EXTRATICS;
    // Each packet repeats the last few tics, so that the next one makes good a single loss without
    // a request. With extratics 2, tic 10 goes out as 8 to 10; tic 1 goes out as 0 to 1, since
    // there is nothing before tic 0.
    uint32_t first = client->sendseq > (uint32_t)extratics ? client->sendseq - (uint32_t)extratics : 0;
    NET_DebugLog("server: send tics %d-%d to %s", (int32_t)first, (int32_t)client->sendseq,
                 NET_AddressText(client->address));
    NET_SV_TransmitTics(client, first, client->sendseq);
    ++client->sendseq;
}

// Breaks a standstill in which the client waits for tics from the server while the server waits
// for tics from the client. After too long a silence it asks for the first missing tics and sends
// again what the client has not acknowledged, since a loss in either direction can be the cause.
void NET_SV_DeadlockCheck(NetServerClient *client)
{
    if (client->drone || client->player < 0)
        return;
    if (NET_MillisecondsSince((uint32_t)client->last_gamedata_time) <= NET_SV_DEADLOCK_MS)
        return;
    NET_DebugLog("server: no gamedata from %s since %d - deadlock?", NET_AddressText(client->address),
                 client->last_gamedata_time);
    for (int32_t row = 0; row < NET_SV_WINDOW; ++row) {
        if (net_server.recvwindow[row][client->player].active)
            continue;
        uint32_t first = net_server.recv_start + (uint32_t)row;
        NET_DebugLog("server: deadlock: sending resend request for %d-%d", (int32_t)first, (int32_t)(first + 5));
        NET_SV_RequestRetransmit(client, first, first + 5);
        // Restarts the timer, so that this burst is not repeated on each pass while the silence
        // lasts.
        client->last_gamedata_time = (int32_t)Now();
        if (client->acked < client->sendseq) {
            // only what the queue still holds can go again
            uint32_t from = client->acked;
            if (client->sendseq - from > (uint32_t)NET_SV_WINDOW)
                from = client->sendseq - NET_SV_WINDOW;
            NET_DebugLog("server: also resending tics %d-%d to break deadlock", (int32_t)from,
                         (int32_t)(client->sendseq - 1));
            NET_SV_TransmitTics(client, from, client->sendseq - 1);
        }
        return;
    }
}

// Moves the window forward past tics that nobody needs any more. Row 0 may go once each connected
// client has acknowledged its tic and each connected player's own command for it has arrived.
void NET_SV_AdvanceRecvWindow()
{
    bool any = false;
    for (NetServerClient *player : net_server.players)
        if (player != nullptr && Connected(player))
            any = true;
    if (!any)
        return;
    uint32_t lowest = LowestAck();
    while (net_server.recv_start < lowest) {
        for (int32_t i = 0; i < NET_MAX_PLAYERS_WIRE; ++i) {
            NetServerClient *player = net_server.players[i];
            // Acknowledgements do not prove this: they cover the tics of the others, which the
            // client can have received while its own command was lost.
            if (player != nullptr && Connected(player) && !net_server.recvwindow[0][i].active)
                return;
        }
        // Shifting the rows down keeps row 0 at recv_start; the freed last row must be cleared, or
        // its old entries would pass for commands of a new tic.
        std::memmove(net_server.recvwindow[0], net_server.recvwindow[1],
                     sizeof(net_server.recvwindow[0]) * (NET_SV_WINDOW - 1));
        std::memset(net_server.recvwindow[NET_SV_WINDOW - 1], 0, sizeof(net_server.recvwindow[0]));
        ++net_server.recv_start;
        NET_DebugLog("server: advanced receive window to %d", (int32_t)net_server.recv_start);
    }
}

// Asks again for tics that were requested but did not arrive in time, joining neighbouring overdue
// rows into one request. If rows 2 and 3 are overdue, one packet asks for recv_start + 2 to
// recv_start + 3. Gaps not yet requested are left to ParseGameData and NET_SV_DeadlockCheck.
void NET_SV_ResendTimeouts()
{
    for (int32_t i = 0; i < NET_MAX_PLAYERS_WIRE; ++i) {
        NetServerClient *player = net_server.players[i];
        if (player == nullptr || !Connected(player))
            continue;
        int32_t run_start = -1;
        // The extra turn after the last row counts as not overdue, so a run that reaches the end
        // of the window is still closed and sent.
        for (int32_t row = 0; row <= NET_SV_WINDOW; ++row) {
            bool counts = false;
            if (row < NET_SV_WINDOW) {
                const NetSvRecvEntry &entry = net_server.recvwindow[row][i];
                counts = !entry.active && entry.resend_requested &&
                         NET_MillisecondsSince(entry.resend_time) > NET_SV_RESEND_MS;
            }
            if (counts && run_start < 0)
                run_start = row;
            if (!counts && run_start >= 0) {
                uint32_t first = net_server.recv_start + (uint32_t)run_start;
                uint32_t last = net_server.recv_start + (uint32_t)row - 1;
                NET_DebugLog("server: resend request to %s timed out for %d-%d (%d)", NET_AddressText(player->address),
                             (int32_t)first, (int32_t)last, (int32_t)net_server.recvwindow[run_start][i].resend_time);
                // This also renews the entries' request times, so the next repetition is a full
                // interval away.
                NET_SV_RequestRetransmit(player, first, last);
                run_start = -1;
            }
        }
    }
}

//
// Console messages
//

static void SendClientTextV(NetServerClient *client, const char *format, va_list args)
{
    char text[1024];
    M_FormatBoundedV(text, sizeof(text), format, args);
    NetPacket *packet = NET_Link_QueueReliable(&client->connection, PKT_CONSOLE_MESSAGE);
    NET_PutString(packet, text);
}

void NET_SV_SendClientText(NetServerClient *client, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    SendClientTextV(client, format, args);
    va_end(args);
}

void NET_SV_AnnounceToAll(const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    M_FormatBoundedV(text, sizeof(text), format, args);
    va_end(args);
    // The finished text goes through "%s" so that a percent sign in it, from a player's name for
    // instance, is not taken as a format a second time.
    for (NetServerClient &client : net_server.clients)
        if (Connected(&client))
            NET_SV_SendClientText(&client, "%s", text);
    printf("%s\n", text);
    fflush(stdout);
}

//
// The master server
//

const char *NET_MasterServer()
{
    const char *text = getenv("QEL_MASTER_SERVER");
    // Unset and empty mean the same to the callers, which test the first character only.
    return text != nullptr ? text : "";
}

static NetAddress *ResolveInContext(NetContext *context, const char *name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    for (int32_t i = 0; i < context->num_modules; ++i)
        if (NetAddress *address = context->modules[i]->LookupAddress(name))
            return address;
    return nullptr;
}

// Null stands both for no master configured and for a name that does not resolve; only the second
// prints a warning. The caller owns the reference that comes with the result.
NetAddress *NET_ResolveMaster(NetContext *context)
{
    const char *name = NET_MasterServer();
    if (name[0] == '\0')
        return nullptr;
    NetAddress *address = ResolveInContext(context, name);
    if (address == nullptr)
        fprintf(stderr, "Warning: Failed to resolve address for master server: %s\n", name);
    return address;
}

static void SendRegistration()
{
    NetPacket *packet = NET_PacketCreate(4);
    NET_PutShortBE(packet, MPKT_REGISTER);
    NET_SendTo(net_server.master_address, packet);
    NET_PacketDestroy(packet);
    // The registration is not sent reliably and the master may forget it, so NET_SV_MasterTick
    // repeats it, counting from this time.
    net_server.master_register_time = Now();
}

void NET_SV_RegisterWithMaster()
{
    if (M_FindArg("-privateserver") > 0) {
        // Without an address the periodic work stops as well, so a private server does not
        // register later either.
        net_server.master_address = nullptr;
        return;
    }
    net_server.master_address = NET_ResolveMaster(net_server.context);   // keeps the lookup's reference
    if (net_server.master_address == nullptr)
        return;
    SendRegistration();
    net_server.master_resolve_time = Now();
}

void NET_SV_MasterTick()
{
    if (net_server.master_address == nullptr)
        return;
    // Looks the name up again every eight hours (28,800,000 ms), since the master may have moved.
    // The new address is fetched before the old one is released, so if both are the same record it
    // does not lose its last reference in between.
    if (NET_MillisecondsSince(net_server.master_resolve_time) > 28800000u) {
        NetAddress *fresh = NET_ResolveMaster(net_server.context);
        NET_AddressUnref(net_server.master_address);
        net_server.master_address = fresh;
        net_server.master_resolve_time = Now();
    }
    if (net_server.master_address != nullptr && NET_MillisecondsSince(net_server.master_register_time) > 30000u)
        SendRegistration();
}

void NET_SV_HandleMasterMessage(NetPacket *packet)
{
    uint32_t type;
    if (!NET_GetShortBE(packet, &type)) {
        NET_DebugLog("server: error: no packet type in master server message");
        return;
    }
    NET_DebugLog("server: packet from master server; type %d", (int32_t)type);
    NET_DebugLogHexDump(packet);
    if (type == MPKT_REGISTER_RESPONSE) {
        uint32_t result;
        if (!NET_GetShortBE(packet, &result))
            return;
        // Zero means refused. Registration is repeated every 30 seconds, so the flag keeps success
        // from being printed each time.
        if (result == 0) {
            printf("Failed to register with master server at %s\n", NET_MasterServer());
        } else if (!net_server.master_registered) {
            printf("Registered with master server at %s\n", NET_MasterServer());
            net_server.master_registered = true;
        }
        fflush(stdout);
        net_server.master_answered = true;
    } else if (type == MPKT_HOLE_PUNCH) {
        const char *text = NET_GetCleanString(packet);
        if (text == nullptr) {
            NET_DebugLog("server: error: hole punch request but no address provided");
            return;
        }
        // a name would make the server look it up on the relay's say-so
        NetAddress *address = NET_IsNumericAddress(text) ? ResolveInContext(net_server.context, text) : nullptr;
        if (address == nullptr) {
            NET_DebugLog("server: error: failed to resolve address: %s", text);
            return;
        }
        // The datagram's contents hardly matter: sending one outwards lets a NAT in front of the
        // server accept packets coming back from that address.
        NetPacket *punch = NET_PacketCreate(2);
        NET_PutShortBE(punch, PKT_HOLE_PUNCH);
        NET_SendTo(address, punch);
        NET_PacketDestroy(punch);
        NET_DebugLog("server: sent hole punch to %s", NET_AddressText(address));
        NET_AddressUnref(address);
    }
}

//
// Queries
//

// Recent query senders, to answer each at a bounded rate. A sender is known
// by its address and port as its module writes them, not by its address
// record: the record of a sender that is not a client is freed after each
// packet, and the next sender's record may take its memory.
struct QuerySender {
    const NetModule *module;      // none: a free slot
    char             text[48];    // host and port; no module writes more
    uint32_t         window_start;
    int32_t          count;
};
static QuerySender query_senders[64];

// Counts queries per sender over periods of one second. The first query opens a period, further
// ones are allowed up to the limit, and the first query after the second has passed starts a new
// one.
static bool QueryAllowed(NetAddress *address)
{
    char text[sizeof(QuerySender::text)] = {};
    address->module->AddressText(address, text, (int32_t)sizeof(text));
    uint32_t now = Now();
    QuerySender *oldest = &query_senders[0];
    for (QuerySender &sender : query_senders) {
        if (sender.module == address->module && std::strcmp(sender.text, text) == 0) {
            if (now - sender.window_start >= 1000) {
                sender.window_start = now;
                sender.count = 0;
            }
            // Refused queries are counted too but do not move the start of the period, so a sender
            // that keeps asking is answered again once the second is over.
            return ++sender.count <= NET_SV_QUERIES_PER_SECOND;
        }
        // A free slot is taken in preference to a used one; among used slots the one whose period
        // began longest ago is chosen.
        if (sender.module == nullptr || now - sender.window_start > now - oldest->window_start)
            oldest = &sender;
    }
    // A new sender takes the slot idle longest; a busy table forgets a sender
    // only after its second has passed.
    if (oldest->module != nullptr && now - oldest->window_start < 1000)
        return false;
    oldest->module = address->module;
    std::memcpy(oldest->text, text, sizeof(text));
    oldest->window_start = now;
    oldest->count = 1;
    return true;
}

void NET_SV_AnswerQuery(NetAddress *address)
{
    if (!QueryAllowed(address)) {
        NET_DebugLog("server: too many queries from %s; dropped", NET_AddressText(address));
        return;
    }
    NET_DebugLog("server: sending query response to %s", NET_AddressText(address));
    NetPacket *packet = NET_PacketCreate(64);
    // The order of the fields is fixed by the reader, HandleAnswer: version text, five single
    // bytes, description, then the protocols.
    NET_PutShortBE(packet, PKT_QUERY_RESPONSE);
    NET_PutString(packet, QEL_PACKAGE_STRING);
    NET_PutByte(packet, (uint32_t)net_server.state);
    NET_PutByte(packet, (uint32_t)NET_SV_CountPlayers());
    NET_PutByte(packet, (uint32_t)NET_SV_PlayerLimit());
    NET_PutByte(packet, (uint32_t)net_server.gamemode);
    NET_PutByte(packet, (uint32_t)net_server.gamemission);
    int32_t i = M_FindArgWithValues("-servername", 1);
    NET_PutString(packet, i > 0 ? command_line.arguments[i + 1] : "Unnamed server");
    NET_PutProtocolList(packet);
    NET_SendTo(address, packet);
    NET_PacketDestroy(packet);
}

//
// Start, service and shutdown
//

void NET_SV_Start()
{
    // What an earlier run left behind must be released before the memset wipes the pointers to it.
    // On the first start the records are all zero and there is nothing to release.
    for (NetServerClient &client : net_server.clients) {
        NET_Link_FreeQueue(&client.connection);
        std::free(client.name);
        NET_AddressUnref(client.address);
    }
    NET_AddressUnref(net_server.master_address);
    std::memset(&net_server, 0, sizeof(net_server));
    std::memset(query_senders, 0, sizeof(query_senders));
    net_server.context = NET_ContextCreate();
    net_server.state = SV_WAITING_LAUNCH;
    net_server.gamemode = MODE_INDETERMINATE;
    net_server.gamemission = MISSION_NONE;
    net_server.running = true;
}

static void HandlePacket(NetPacket *packet, NetAddress *address)
{
    // The master is recognised before any client lookup, and its messages have types of their own,
    // so they must not reach the switch below.
    if (address == net_server.master_address && address != nullptr) {
        NET_SV_HandleMasterMessage(packet);
        return;
    }
    NetServerClient *client = NET_SV_ClientByAddress(address);
    uint32_t word;
    if (!NET_GetShortBE(packet, &word))
        return;
    int32_t type = (int32_t)word;
    NET_DebugLog("server: packet from %s; type %d", NET_AddressText(address), type & ~(int32_t)NET_RELIABLE_PACKET);
    NET_DebugLogHexDump(packet);
    // Join requests and queries may come from strangers, so they are handled before a known client
    // is required.
    if (type == PKT_SYN) {
        NET_SV_HandleSyn(packet, client, address);
        return;
    }
    if (type == PKT_QUERY) {
        NET_SV_AnswerQuery(address);
        return;
    }
    if (client == nullptr)
        return;
    // The link looks at the packet first and may consume it altogether. It receives the type by
    // address, so the switch below works with whatever value it leaves there.
    if (NET_Link_Receive(&client->connection, packet, &type))
        return;
    // Only a live link carries game traffic.
    if (client->connection.state != NET_CONN_STATE_CONNECTED)
        return;
    switch (type) {
    case PKT_GAME_START:     ParseGameStart(packet, client); break;
    case PKT_LAUNCH:         ParseLaunch(client); break;
    case PKT_GAME_DATA:      ParseGameData(packet, client); break;
    case PKT_GAME_DATA_ACK:  ParseGameDataAck(packet, client); break;
    case PKT_RESEND_REQUEST: ParseResendRequest(packet, client); break;
    default:                 break;
    }
}

static void FreeClient(NetServerClient *client)
{
    client->active = 0;
    NET_Link_FreeQueue(&client->connection);
    std::free(client->name);
    client->name = nullptr;
    NET_AddressUnref(client->address);
    client->address = nullptr;
}

static void RunClient(NetServerClient *client)
{
    // Ticking the link can end it, so the state is read afterwards.
    NET_Link_Tick(&client->connection);
    if (client->connection.state == NET_CONN_STATE_DISCONNECTED) {
        if (client->connection.reason == NET_DISCONNECT_TIMEOUT) {
            NET_DebugLog("server: client at %s timed out", NET_AddressText(client->address));
            NET_SV_AnnounceToAll("Client '%s' timed out and disconnected", client->name);
        }
        bool drone = client->drone;
        char *name = client->name;
        // The name is still needed for the message below, so it is taken out of the record before
        // FreeClient would free it.
        client->name = nullptr;
        FreeClient(client);
        // The others were told a player count at launch that is no longer true, so the start is
        // called off. A drone is not part of that count and may leave.
        if (net_server.state == SV_WAITING_START && !drone) {
            NET_SV_AnnounceToAll("Game startup aborted because player '%s' disconnected.", name);
            NET_SV_EndGame();
        }
        std::free(name);
        // no renumbering here: in game the numbers must stay as they started
        if (NET_SV_CountPlayers() == 0) {
            NET_DebugLog("server: no player clients left, game ended");
            // Drones alone do not keep a game going; this also disconnects them and reopens the
            // lobby.
            NET_SV_EndGame();
        }
        return;
    }
    if (client->connection.state != NET_CONN_STATE_CONNECTED)
        return;
    if (net_server.state == SV_WAITING_LAUNCH) {
        // A lobby update goes out as soon as the client is connected and then at a fixed interval,
        // so a lost one is soon replaced.
        if (!client->wait_sent || NET_MillisecondsSince((uint32_t)client->last_wait_time) > NET_SV_WAIT_DATA_MS) {
            NET_SV_SendWaitData(client);
            client->last_wait_time = (int32_t)Now();
            client->wait_sent = true;
        }
    } else if (net_server.state == SV_IN_GAME) {
        NET_SV_SendNextTic(client);
        NET_SV_DeadlockCheck(client);
    }
}

// Does one round of work and must be called regularly. Packets come first, so that
// acknowledgements and commands that have just arrived already count when the clients' next tics
// are built and the window is moved.
void NET_SV_Service()
{
    if (!net_server.running)
        return;
    NetAddress *address;
    NetPacket *packet;
    // A flood must not keep the server from its own upkeep.
    for (int32_t n = 0; n < 1024 && NET_ContextRecv(net_server.context, &address, &packet); ++n) {
        HandlePacket(packet, address);
        NET_PacketDestroy(packet);
        NET_AddressUnref(address);
    }
    NET_SV_MasterTick();
    for (NetServerClient &client : net_server.clients)
        if (client.active)
            RunClient(&client);
    if (net_server.state == SV_WAITING_START) {
        // Tried again here because no packet may announce the last obstacle's end: if the one
        // client that was not ready is a drone and leaves, the start can go ahead.
        NET_SV_TryStartGame();
    } else if (net_server.state == SV_IN_GAME) {
        NET_SV_AdvanceRecvWindow();
        NET_SV_ResendTimeouts();
    }
}

void NET_SV_Shutdown()
{
    if (!net_server.running)
        return;
    fprintf(stderr, "SV: Shutting down server...\n");
    for (NetServerClient &client : net_server.clients) {
        int32_t state = client.connection.state;
        // Clients that are already leaving are not asked twice; the loop below waits for their
        // slots as well.
        if (client.active && state != NET_CONN_STATE_DISCONNECTING && state != NET_CONN_STATE_DISCONNECTED)
            NET_Link_Disconnect(&client.connection);
    }
    uint32_t start = Now();
    for (;;) {
        bool any = false;
        for (NetServerClient &client : net_server.clients)
            if (client.active)
                any = true;
        if (!any)
            break;
        // A client that has vanished would otherwise hold up the shutdown for as long as its link
        // keeps trying.
        if (NET_MillisecondsSince(start) > NET_LEAVE_TIMEOUT_MS) {
            fprintf(stderr, "SV: Timed out waiting for clients to disconnect.\n");
            break;
        }
        // When the local player runs in this same process, its client has to be serviced here too,
        // or its end of the link would not answer the disconnect.
        if (net_client.connected)
            NET_CL_Service();
        // Still running the normal service lets the disconnects complete; RunClient frees each
        // finished slot, which is what ends this loop.
        NET_SV_Service();
        I_SleepMs(1);
    }
}
