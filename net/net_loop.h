// The in-process loopback pipe: its two ends are network modules, so a
// player's client talks to its own server without sockets.
#pragma once

#include "net_io.h"

extern NetModule net_loop_client_module;   // the client end: sends to the server end
extern NetModule net_loop_server_module;   // the server end: sends to the client end
