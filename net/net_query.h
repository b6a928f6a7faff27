// Server queries: the query driver with its list of targets (one server, the
// LAN broadcast, the master server and the servers it lists), the pacing of
// queries, the answers with their ping, and the command-line searches with
// their printed server list.
#pragma once

#include <cstdint>

struct NetAddress;

// One server's answer; the texts live as long as the target list.
struct NetQueryData {
    const char *version;
    int32_t     server_state;
    int32_t     num_players;
    int32_t     max_players;
    int32_t     gamemode;
    int32_t     gamemission;
    const char *description;
    int32_t     protocol;      // NET_PROTOCOL_VORN, or NET_PROTOCOL_UNKNOWN
};

enum NetQueryTargetKind : int32_t { NET_QUERY_SERVER = 0, NET_QUERY_MASTER = 1, NET_QUERY_BROADCAST = 2 };
enum NetQueryTargetState : int32_t {
    NET_QUERY_QUEUED = 0, NET_QUERY_QUERIED = 1, NET_QUERY_ANSWERED = 2, NET_QUERY_NO_RESPONSE = 3,
};

struct NetQueryTarget {
    int32_t      kind;
    int32_t      state;
    NetAddress  *address;     // one reference held; none for the broadcast
    NetQueryData data;
    uint32_t     ping;
    uint32_t     query_time;
    int32_t      query_count;
    char         version[64];       // the answer's texts, copied
    char         description[128];
};

using NetQueryCallback = void (*)(NetAddress *address, NetQueryData *data, uint32_t ping, void *user);

constexpr int32_t  NET_QUERY_MAX_TARGETS = 512;   // a master's list beyond this is not followed
constexpr uint32_t NET_QUERY_INTERVAL_MS = 50;
constexpr uint32_t NET_QUERY_TIMEOUT_MS  = 2000;

// The driver's state, read by the setup program's server browser.
extern NetQueryTarget *net_query_targets;
extern int32_t         net_query_num_targets;
extern bool            net_query_running;

NetQueryTarget *NET_Query_TargetFor(NetAddress *address, bool create);
void NET_Query_SendQuery(NetAddress *address);
void NET_Query_PollTargets();
void NET_Query_PollResponses(NetQueryCallback callback, void *user);
bool NET_Query_Poll(NetQueryCallback callback, void *user);
bool NET_Query_StartLanSearch();
bool NET_Query_StartMasterSearch();   // false at once when no master server is configured
// What a search through the master server says when none is configured.
extern const char NET_QUERY_NO_MASTER[];
void NET_Query_AutojoinStop(NetAddress *address, NetQueryData *data, uint32_t ping, void *user);
void NET_Query_FreeTargets();   // drops every target's reference and empties the list

void NET_Query_SearchInternet();
void NET_Query_SearchLan();
void NET_QueryAddress(const char *address);
void NET_Query_PrintServer(NetAddress *address, NetQueryData *data, uint32_t ping, void *user);
void NET_Query_PrintPadded(int32_t width, const char *format, ...) __attribute__((format(printf, 2, 3)));
