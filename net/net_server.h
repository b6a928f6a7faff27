// Stand-in for the in-process network server until the network game lands: never runs.
#pragma once

void NET_SV_Service();   // polls the in-process server's packets
