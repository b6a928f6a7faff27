// Stand-in for the dedicated server until the network game lands: refuses to run.
#pragma once

[[noreturn]] void NET_RunDedicatedServer();
