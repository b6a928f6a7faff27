#include "net_dedicated.h"

#include <cstdio>

#include "i_system.h"
#include "m_argv.h"
#include "m_misc.h"
#include "net_io.h"
#include "net_log.h"
#include "net_sdl.h"
#include "net_server.h"
#include "plat_signal.h"

// Game parameters belong to the first player to join, not to the server.
static const char *const refused_parameters[] = {
    "-deh",   "-iwad",  "-cdrom", "-gameversion", "-nomonsters", "-respawn", "-fast",     "-altdeath", "-deathmatch",
    "-turbo", "-merge", "-af",    "-as",          "-aa",         "-file",    "-wart",     "-skill",    "-episode",
    "-timer", "-avg",   "-warp",  "-loadgame",    "-longtics",   "-extratics", "-dup",    "-shorttics",
};

// The server's own options that take a value, which may look like a file.
static const char *const value_options[] = {"-port", "-netlog", "-servername"};

[[noreturn]] static void RefuseParameter(const char *parameter)
{
    I_Error("The command line parameter '%s' was specified to a dedicated server.\n"
            "Game parameters should be specified to the first player to join a server, \n"
            "not to the server itself. ",
            parameter);
}

static bool IsValueOfOwnOption(int32_t i)
{
    for (const char *option : value_options)
        if (M_StrCaseCmp(command_line.arguments[i - 1], option) == 0)
            return true;
    return false;
}

void NET_RunDedicatedServer()
{
    for (const char *parameter : refused_parameters)
        for (int32_t i = 1; i < command_line.count; ++i)
            if (M_StrCaseCmp(command_line.arguments[i], parameter) == 0)
                RefuseParameter(parameter);
    // a game file named without "-file" would be as silently unused
    for (int32_t i = 1; i < command_line.count; ++i) {
        const char *argument = command_line.arguments[i];
        if (argument[0] != '-' && M_IsGameFileName(argument) && !IsValueOfOwnOption(i))
            RefuseParameter(argument);
    }

    NET_OpenDebugLog();
    NET_SV_Start();
    if (!net_sdl_module.InitServer())
        I_Error("Failed to initialize networking");
    NET_AddModule(net_server.context, &net_sdl_module);
    NET_SV_RegisterWithMaster();
    // runs until Ctrl-C or a stop request, which end it as a normal exit does
    while (PLAT_StopSignal() == 0) {
        if (net_server.running)
            NET_SV_Service();
        I_SleepMs(1);
    }
    printf("Quitting on signal %d.\n", PLAT_StopSignal());
    I_ExitProgram();
}
