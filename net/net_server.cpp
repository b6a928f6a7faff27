// Stand-in for the in-process network server until the network game lands: never runs.
#include "net_server.h"

void NET_SV_Service()
{
    // no server: nothing to serve
}

void NET_SV_Shutdown()
{
    // no server: no clients to let go
}
