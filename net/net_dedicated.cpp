// Stand-in for the dedicated server until the network game lands: refuses to run.
#include "net_dedicated.h"

#include "i_system.h"

void NET_RunDedicatedServer()
{
    I_Error("NET_RunDedicatedServer: the dedicated server is not available in this build");
}
