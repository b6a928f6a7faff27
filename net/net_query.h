// Stand-in for the server queries until the network game lands: no server answers.
#pragma once

void NET_Query_SearchInternet();
void NET_Query_SearchLan();
void NET_QueryAddress(const char *address);
