// Stand-in for the in-process network server until the network game lands: never runs.
#pragma once

void NET_SV_Service();    // polls the in-process server's packets
void NET_SV_Shutdown();   // disconnects every client slot before the program leaves
