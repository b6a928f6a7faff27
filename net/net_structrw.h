// Game records on the wire: game settings, tic command differences, the
// connect data, the protocol list and the waiting-room state, each written
// and read field by field in the protocol's order.
#pragma once

#include <cstdint>

#include "net_defs.h"

struct NetPacket;

void NET_PutGameSettings(NetPacket *packet, const NetGameSettings *settings);
// Stores at most 8 player parameters and leaves further bytes unread.
bool NET_GetGameSettings(NetPacket *packet, NetGameSettings *settings);

void NET_PutTicDiff(NetPacket *packet, const TicDiff *diff, bool shorttics);
// Sets the flags word and only the flagged fields.
bool NET_GetTicDiff(NetPacket *packet, TicDiff *diff, bool shorttics);
TicDiff    NET_TicDiffBuild(const TicCommand *old_cmd, const TicCommand *new_cmd);
TicCommand NET_TicDiffApply(const TicCommand *base, const TicDiff *diff);

void NET_PutConnectData(NetPacket *packet, const NetConnectData *data);
bool NET_GetConnectData(NetPacket *packet, NetConnectData *data);

void    NET_PutProtocolList(NetPacket *packet);
// NET_PROTOCOL_VORN when the list names it, else NET_PROTOCOL_UNKNOWN.
int32_t NET_GetProtocolChoice(NetPacket *packet);

// Waiting data as it travels; texts longer than 29 characters are refused.
void NET_PutWaitData(NetPacket *packet, const NetWaitData *data);
bool NET_GetWaitData(NetPacket *packet, NetWaitData *data);
