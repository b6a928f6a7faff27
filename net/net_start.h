// The network game start: the network initialisation step, the server and
// the connect chosen from the command line, the SYN handshake, and the
// text-mode window that waits for the game's launch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net_defs.h"

struct NetAddress;
struct TextWidget;

// "-netlog" debug log and, when unset, a random player name.
void  NET_Init();
char *NET_RandomPlayerName();   // a new heap string: an adjective, a space, a noun
// Registers D_LeaveNetGame; non-zero when a network game was set up.
int32_t D_InitNetGame(NetConnectData *connect_data);
// The connection request of a client started with NET_CL_Connect, repeated
// until the server answers or refuses, 5 s at most; false with the fatal text
// of a failed start in failure, the server's reason in it when it gave one.
bool NET_Handshake(const NetConnectData *data, NetAddress *server, char *failure, size_t size);

void NET_GUI_CancelCallback(TextWidget *widget, void *data);
void NET_GUI_CloseWindowCallback(TextWidget *widget, void *window);

// Settings bound to the configuration file; defaults before it is read.
extern const char *player_name;  // no text until the network code or the file gives one
