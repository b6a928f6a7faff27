/*
 * Finds game servers by sending small query packets and collecting the answers in one list of
 * targets. A search empties the list, seeds it with a single address, a broadcast entry or the
 * master server, then polls until each target has answered or been given up. Each poll expires
 * silent targets, sends at most one query and handles at most one incoming packet. A master's
 * reply appends further servers to the same list, which are then queried in turn. Appending can
 * move the list, so target pointers must not be kept across it.
 */
#include "net_query.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "i_system.h"
#include "m_misc.h"
#include "net_defs.h"
#include "net_io.h"
#include "net_packet.h"
#include "net_sdl.h"
#include "net_server.h"
#include "net_structrw.h"

NetQueryTarget *net_query_targets = nullptr;
int32_t net_query_num_targets = 0;
bool net_query_running = false;

// Created by the first search and reused by later ones, since the socket behind it is shared by
// the whole process.
static NetContext *query_context = nullptr;
static bool heading_printed = false;
// Time of the last query to any target; the sending rate is limited over the whole list, not per
// target.
static uint32_t last_query_time = 0;

static uint32_t Now()
{
    return I_MillisecondsSinceStart();
}

static void QueryContextReady()
{
    if (query_context != nullptr)
        return;
    query_context = NET_ContextCreate();
    net_sdl_module.InitClient();
    NET_AddModule(query_context, &net_sdl_module);
}

static NetAddress *Resolve(const char *name)
{
    // The modules are asked in order and the first that understands the name wins. The address
    // comes with a reference that the caller must drop.
    for (int32_t i = 0; i < query_context->num_modules; ++i)
        if (NetAddress *address = query_context->modules[i]->LookupAddress(name))
            return address;
    return nullptr;
}

void NET_Query_FreeTargets()
{
    for (int32_t i = 0; i < net_query_num_targets; ++i)
        NET_AddressUnref(net_query_targets[i].address);
    std::free(net_query_targets);
    net_query_targets = nullptr;
    net_query_num_targets = 0;
}

// Addresses are compared by pointer, which works because a peer has one record for as long as it
// is referenced. A null address is the key of the broadcast entry. With create set, a missing
// target is appended as a queued server; the result is null when it is not found and may not be
// added.
NetQueryTarget *NET_Query_TargetFor(NetAddress *address, bool create)
{
    for (int32_t i = 0; i < net_query_num_targets; ++i)
        if (net_query_targets[i].address == address)
            return &net_query_targets[i];
    if (!create || net_query_num_targets >= NET_QUERY_MAX_TARGETS)
        return nullptr;
    // The block may move here, so target pointers obtained earlier are stale afterwards.
    net_query_targets = static_cast<NetQueryTarget *>(
        I_Realloc(net_query_targets, sizeof(NetQueryTarget) * (size_t)(net_query_num_targets + 1)));
    NetQueryTarget *target = &net_query_targets[net_query_num_targets++];
    // The grown block's new bytes are undefined; clearing them gives the entry a query count of
    // zero and empty answer texts.
    std::memset(target, 0, sizeof(*target));
    target->kind = NET_QUERY_SERVER;
    target->state = NET_QUERY_QUEUED;
    target->address = address;
    // The list takes a reference of its own, so callers still release the one they hold.
    if (address != nullptr)
        NET_AddressRef(address);
    return target;
}

void NET_Query_SendQuery(NetAddress *address)
{
    NetPacket *packet = NET_PacketCreate(4);
    NET_PutShortBE(packet, PKT_QUERY);
    if (address == nullptr)
        NET_ContextBroadcast(query_context, packet);
    else
        NET_SendTo(address, packet);
    NET_PacketDestroy(packet);
}

static void SendMasterQuery(NetAddress *address)
{
    // The master is asked with two message types, each in its own datagram; HandleMasterList
    // accepts one response type.
    for (uint32_t type : {(uint32_t)MPKT_QUERY, (uint32_t)MPKT_QUERY_SECOND}) {
        NetPacket *packet = NET_PacketCreate(4);
        NET_PutShortBE(packet, type);
        NET_SendTo(address, packet);
        NET_PacketDestroy(packet);
    }
}

static void CheckTimeouts()
{
    for (int32_t i = 0; i < net_query_num_targets; ++i) {
        NetQueryTarget *target = &net_query_targets[i];
        // A target is given up once its third query has gone unanswered for the timeout: with
        // queries at about 0, 2000 and 4000 ms that is just after 6000 ms. NET_Query_Poll runs
        // this before sending, or a fourth query would go out instead.
        if (target->state == NET_QUERY_QUERIED && target->query_count > 2 &&
            Now() - target->query_time > NET_QUERY_TIMEOUT_MS) {
            target->state = NET_QUERY_NO_RESPONSE;
            if (target->kind == NET_QUERY_MASTER)
                fprintf(stderr, "NET_MasterQuery: no response from master server.\n");
        }
    }
}

void NET_Query_PollTargets()
{
    // At most one query leaves per interval, so a list of 100 servers needs about five seconds for
    // its first round.
    if (Now() - last_query_time < NET_QUERY_INTERVAL_MS)
        return;
    for (int32_t i = 0; i < net_query_num_targets; ++i) {
        NetQueryTarget *target = &net_query_targets[i];
        bool due = target->state == NET_QUERY_QUEUED ||
                   (target->state == NET_QUERY_QUERIED && Now() - target->query_time > NET_QUERY_TIMEOUT_MS);
        if (!due)
            continue;
        if (target->kind == NET_QUERY_MASTER)
            SendMasterQuery(target->address);
        else
            NET_Query_SendQuery(target->kind == NET_QUERY_BROADCAST ? nullptr : target->address);
        ++target->query_count;
        target->state = NET_QUERY_QUERIED;
        target->query_time = Now();
        last_query_time = Now();
        // Stopping after one send keeps the pace. The scan restarts at the front next time, but a
        // target just queried is not due again until its timeout, so later entries get their turn.
        return;
    }
}

// The master goes by its index: appending servers moves the list.
static void HandleMasterList(NetPacket *packet, int32_t master)
{
    uint32_t type;
    if (!NET_GetShortBE(packet, &type) || type != MPKT_QUERY_RESPONSE)
        return;
    while (packet->pos < packet->len) {
        const char *text = NET_GetCleanString(packet);
        if (text == nullptr)
            break;
        // A list of names would make this program look up whatever the master says.
        if (!NET_IsNumericAddress(text))
            continue;
        NetAddress *address = Resolve(text);
        if (address == nullptr)
            continue;
        // A server listed twice finds its existing entry and is queried once. When the list is
        // full the result is null and the server is dropped.
        NET_Query_TargetFor(address, true);
        NET_AddressUnref(address);
    }
    // Also reached when the list breaks off early: what was read is kept, and the servers queued
    // above now keep the search going.
    net_query_targets[master].state = NET_QUERY_ANSWERED;
}

static void HandleAnswer(NetPacket *packet, NetAddress *from, NetQueryCallback callback, void *user)
{
    uint32_t type;
    if (!NET_GetShortBE(packet, &type) || type != PKT_QUERY_RESPONSE)
        return;
    // The answer is collected in a local first, so a packet that ends early leaves the target
    // untouched and still waiting.
    NetQueryData data;
    std::memset(&data, 0, sizeof(data));
    uint32_t bytes[5];
    data.version = NET_GetCleanString(packet);
    if (data.version == nullptr)
        return;
    for (uint32_t &b : bytes)
        if (!NET_GetByte(packet, &b))
            return;
    data.description = NET_GetCleanString(packet);
    if (data.description == nullptr)
        return;
    data.server_state = (int32_t)bytes[0];
    data.num_players = (int32_t)bytes[1];
    data.max_players = (int32_t)bytes[2];
    data.gamemode = (int32_t)bytes[3];
    data.gamemission = (int32_t)bytes[4];
    data.protocol = NET_GetProtocolChoice(packet);

    NetQueryTarget *target = NET_Query_TargetFor(from, false);
    // An unknown sender is accepted only while a broadcast is waiting for answers. It becomes a
    // target of its own, and its ping is measured from the time the broadcast went out.
    if (target == nullptr) {
        NetQueryTarget *broadcast = NET_Query_TargetFor(nullptr, false);
        if (broadcast == nullptr || broadcast->state != NET_QUERY_QUERIED)
            return;
        // Copied out now because broadcast may be stale after the next call.
        uint32_t query_time = broadcast->query_time;
        target = NET_Query_TargetFor(from, true);   // may move the list
        if (target == nullptr)
            return;
        target->state = NET_QUERY_QUERIED;
        target->query_time = query_time;
    }
    // Repeated answers, and answers after a target was given up, stop here, so the callback runs
    // once at most for each target.
    if (target->state == NET_QUERY_ANSWERED || target->state == NET_QUERY_NO_RESPONSE ||
        target->kind != NET_QUERY_SERVER)
        return;
    // The parsed strings lie in the packet, which the caller destroys on return, so the target
    // needs its own copies.
    M_CopyBounded(target->version, data.version, sizeof(target->version));
    M_CopyBounded(target->description, data.description, sizeof(target->description));
    data.version = target->version;
    data.description = target->description;
    target->state = NET_QUERY_ANSWERED;
    target->data = data;
    target->ping = Now() - target->query_time;
    if (callback != nullptr)
        callback(from, &target->data, target->ping, user);
}

void NET_Query_PollResponses(NetQueryCallback callback, void *user)
{
    NetAddress *from;
    NetPacket *packet;
    if (query_context == nullptr || !NET_ContextRecv(query_context, &from, &packet))
        return;
    // The sender decides how a packet is read: a list of servers is accepted only from the
    // master's own address.
    NetQueryTarget *target = NET_Query_TargetFor(from, false);
    if (target != nullptr && target->kind == NET_QUERY_MASTER)
        HandleMasterList(packet, (int32_t)(target - net_query_targets));
    else
        HandleAnswer(packet, from, callback, user);
    // Receiving hands over the packet and one reference to the sender; both end here, after the
    // handlers have taken what they keep.
    NET_PacketDestroy(packet);
    NET_AddressUnref(from);
}

static bool SearchGoesOn()
{
    // The broadcast entry is never marked as answered, because answers go to the entries of their
    // senders. A LAN search therefore runs until the broadcast's third query times out, about six
    // seconds.
    for (int32_t i = 0; i < net_query_num_targets; ++i)
        if (net_query_targets[i].state != NET_QUERY_ANSWERED && net_query_targets[i].state != NET_QUERY_NO_RESPONSE)
            return true;
    return false;
}

bool NET_Query_Poll(NetQueryCallback callback, void *user)
{
    CheckTimeouts();
    NET_Query_PollTargets();
    NET_Query_PollResponses(callback, user);
    return SearchGoesOn();
}

bool NET_Query_StartLanSearch()
{
    QueryContextReady();
    NET_Query_FreeTargets();
    // The list was emptied just above, so there is room and the result cannot be null.
    NetQueryTarget *target = NET_Query_TargetFor(nullptr, true);
    target->kind = NET_QUERY_BROADCAST;
    return true;
}

const char NET_QUERY_NO_MASTER[] = "No master server is configured:\nQEL_MASTER_SERVER names one (host:port).";

bool NET_Query_StartMasterSearch()
{
    QueryContextReady();
    NET_Query_FreeTargets();
    NetAddress *master = NET_ResolveMaster(query_context);
    if (master == nullptr)
        return false;
    NET_Query_TargetFor(master, true)->kind = NET_QUERY_MASTER;
    NET_AddressUnref(master);
    return true;
}

void NET_Query_AutojoinStop(NetAddress *, NetQueryData *, uint32_t, void *)
{
    net_query_running = false;
}

//
// The game program's searches
//

static void RunSearch(NetQueryCallback callback)
{
    net_query_running = true;
    // Either the callback clears the flag, as QueryAnswered does after one answer, or the last
    // open target settles.
    while (net_query_running && NET_Query_Poll(callback, nullptr))
        I_SleepMs(1);
}

static void FinishSearch()
{
    int32_t found = 0;
    // The master and broadcast entries are not servers and stay out of the count.
    for (int32_t i = 0; i < net_query_num_targets; ++i)
        if (net_query_targets[i].kind == NET_QUERY_SERVER && net_query_targets[i].state == NET_QUERY_ANSWERED)
            ++found;
    printf("\n%i server(s) found.\n", found);
    NET_Query_FreeTargets();
}

void NET_Query_SearchLan()
{
    NET_Query_StartLanSearch();
    heading_printed = false;
    printf("\nSearching for servers on local LAN ...\n");
    RunSearch(NET_Query_PrintServer);
    FinishSearch();
}

void NET_Query_SearchInternet()
{
    if (!NET_Query_StartMasterSearch()) {
        // A name that is configured but does not resolve has already been reported by
        // NET_ResolveMaster.
        if (NET_MasterServer()[0] == '\0')
            printf("%s\n", NET_QUERY_NO_MASTER);
        return;
    }
    heading_printed = false;
    printf("\nSearching for servers on Internet ...\n");
    RunSearch(NET_Query_PrintServer);
    FinishSearch();
}

static void QueryAnswered(NetAddress *, NetQueryData *, uint32_t, void *)
{
    net_query_running = false;
}

void NET_QueryAddress(const char *host)
{
    QueryContextReady();
    NET_Query_FreeTargets();
    NetAddress *address = Resolve(host);
    if (address == nullptr)
        I_Error("NET_QueryAddress: Host '%s' not found!", host);
    NetQueryTarget *target = NET_Query_TargetFor(address, true);
    NET_AddressUnref(address);
    (void)target;
    printf("\nQuerying '%s'...\n", host);
    RunSearch(QueryAnswered);
    // The list was emptied before this address was added, so it is entry 0.
    target = &net_query_targets[0];
    if (target->state != NET_QUERY_ANSWERED)
        I_Error("No response from '%s'", host);
    heading_printed = false;
    NET_Query_PrintServer(target->address, &target->data, target->ping, nullptr);
    NET_Query_FreeTargets();
}

void NET_Query_PrintPadded(int32_t width, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int written = vprintf(format, args);
    va_end(args);
    // Text longer than width is not cut; it just gets no padding.
    for (; written < width; ++written)
        putchar(' ');
}

static const char *GameWord(int32_t mode, int32_t mission)
{
    // The mode matters for mission 0 alone; the other missions have one word each.
    switch (mission) {
    case 0:
        return mode == 0 ? "swvorn" : mode == 1 ? "regvorn" : mode == 3 ? "ultvorn" : "vorn";
    case 1: return "vorn2";
    case 2: return "ozt";
    case 3: return "quorvina";
    case 4: return "gloam";
    case 5: return "zerax";
    case 6: return "wyrdane";
    case 7: return "nivex";
    case 8: return "kalder";
    default: return "?";
    }
}

void NET_Query_PrintServer(NetAddress *address, NetQueryData *data, uint32_t ping, void *)
{
    if (!heading_printed) {
        putchar('\n');
        NET_Query_PrintPadded(5, "Ping");
        NET_Query_PrintPadded(18, "Address");
        NET_Query_PrintPadded(8, "Players");
        printf("Description\n");
        for (int32_t i = 0; i < 70; ++i)
            putchar('=');
        putchar('\n');
        heading_printed = true;
    }
    NET_Query_PrintPadded(5, "%4i", (int32_t)ping);
    // Heading widths of 5, 18 and 8 and row widths of 5, 22 and 4 both add up to 31, so the
    // descriptions line up under their heading.
    NET_Query_PrintPadded(22, "%s", NET_AddressText(address));
    NET_Query_PrintPadded(4, "%i/%i ", data->num_players, data->max_players);
    if (data->gamemode != 4)
        printf("(%s) ", GameWord(data->gamemode, data->gamemission));
    if (data->server_state != 0)
        printf("(game running) ");
    printf("%s\n", data->description);
    fflush(stdout);
}
