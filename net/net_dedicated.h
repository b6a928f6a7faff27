// The dedicated server: a process that only serves, over UDP, for ever.
#pragma once

[[noreturn]] void NET_RunDedicatedServer();
