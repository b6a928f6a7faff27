// Stand-in for the server queries until the network game lands: no server answers.
#include "net_query.h"

#include <cstdio>

#include "i_system.h"

void NET_Query_SearchInternet()
{
    printf("NET_Query_SearchInternet: server queries are not available in this build\n");
}

void NET_Query_SearchLan()
{
    printf("\nSearching for servers on local LAN ...\n");
    printf("\n%i server(s) found.\n", 0);
}

void NET_QueryAddress(const char *address)
{
    printf("\nQuerying '%s'...\n", address);
    I_Error("No response from '%s'", address);
}
