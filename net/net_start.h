// The network game start: the network initialisation step, the server and
// the connect chosen from the command line, the SYN handshake, and the
// text-mode window that waits for the game's launch.
#pragma once

#include <cstdint>

#include "net_defs.h"

struct TextWidget;

// "-netlog" debug log and, when unset, a random player name.
void  NET_Init();
char *NET_RandomPlayerName();   // a new heap string: an adjective, a space, a noun
// Registers D_LeaveNetGame; non-zero when a network game was set up.
int32_t D_InitNetGame(NetConnectData *connect_data);

void NET_GUI_CancelCallback(TextWidget *widget, void *data);
void NET_GUI_CloseWindowCallback(TextWidget *widget, void *window);
