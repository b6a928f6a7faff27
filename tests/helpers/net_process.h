// Process and UDP helpers for the network tests and the benchmark: free
// loopback ports, child programs with their output in a file and a time
// limit, and a lossy UDP relay between clients and a server on 127.0.0.1.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// A UDP port on 127.0.0.1 that nothing was bound to a moment ago.
int32_t NP_FreeUdpPort();

struct NPProcess {
    pid_t       pid = -1;
    std::string output_path;   // standard output and error
};

// Starts program with args; its output goes to output_path.
NPProcess NP_Spawn(const std::string &program, const std::vector<std::string> &args, const std::string &output_path,
                   const std::vector<std::string> &environment = {});
// The exit code, or -1 when it was still running after timeout_ms (then killed).
int32_t NP_Wait(NPProcess &process, int32_t timeout_ms);
void    NP_Kill(NPProcess &process);
std::string NP_ReadFile(const std::string &path);
// Waits until the file holds text, at most timeout_ms.
bool NP_WaitForText(const std::string &path, const std::string &text, int32_t timeout_ms);

// Relays datagrams from 127.0.0.1:listen_port to 127.0.0.1:server_port and
// back, one upstream socket per client; drops one datagram in drop_every
// (0: none) and holds one in reorder_every back until the next has passed.
struct NPRelay {
    int32_t           listen_port = 0;
    int32_t           server_port = 0;
    int32_t           drop_every = 0;
    int32_t           reorder_every = 0;
    std::atomic<bool> stop{false};
    std::atomic<int>  relayed{0};
    std::atomic<int>  dropped{0};
    std::thread       thread;
};
void NP_StartRelay(NPRelay &relay);
void NP_StopRelay(NPRelay &relay);

// A bare UDP socket on 127.0.0.1 for stand-ins and packet storms.
int32_t NP_OpenUdp(int32_t port);   // 0: any port; -1 on failure
bool    NP_SendUdp(int32_t socket, int32_t port, const void *data, size_t size);
// One datagram within timeout_ms: its size, or -1; from_port set when given.
int32_t NP_RecvUdp(int32_t socket, void *buffer, size_t size, int32_t timeout_ms, int32_t *from_port = nullptr);
