// Stand-in for the network game start until the network game lands: no network game is ever set up.
#pragma once

#include <cstdint>

#include "net_defs.h"

// "-netlog" debug log.
void NET_Init();
char *NET_RandomPlayerName();   // a new heap string: an adjective, a space, a noun
// Registers D_LeaveNetGame; non-zero when a network game was set up.
int32_t D_InitNetGame(NetConnectData *connect_data);
