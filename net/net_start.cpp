// Stand-in for the network game start until the network game lands: no network game is ever set up.
#include "net_start.h"

#include <cstdio>

#include "i_system.h"
#include "m_argv.h"
#include "net_client.h"
#include "net_log.h"

void NET_Init()
{
    NET_OpenDebugLog();
}

int32_t D_InitNetGame(NetConnectData *)
{
    I_AddExitFunction(D_LeaveNetGame, 1);

    // Asking for a network game cannot be honoured yet: say so rather than
    // silently starting alone.
    static const char *const options[] = {"-server", "-privateserver", "-autojoin", "-connect"};
    for (const char *option : options)
        if (M_FindArg(option) > 0)
            I_Error("D_InitNetGame: network games are not available in this build (%s)", option);
    return 0;
}
