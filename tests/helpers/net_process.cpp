/*
 * Runs programs as child processes and carries UDP between them on the loopback address, with a
 * relay that can lose and reorder datagrams. A child's output goes to a file, which the test polls
 * for text while the child runs; the child is then waited for or killed, and either way its pid is
 * cleared. The relay runs on its own thread between NP_StartRelay and NP_StopRelay, sharing its
 * NPRelay with the test. It is built on the same socket helpers the tests can call.
 */
#include "net_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

static sockaddr_in Loopback(int32_t port)
{
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    return a;
}

// Port 0 lets the system choose a free port. The caller closes the socket.
int32_t NP_OpenUdp(int32_t port)
{
    int32_t s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return -1;
    sockaddr_in a = Loopback(port);
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
        close(s);
        return -1;
    }
    return s;
}

static int32_t LocalPort(int32_t s)
{
    sockaddr_in a;
    socklen_t len = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

int32_t NP_FreeUdpPort()
{
    // Ports above the usual ephemeral range start are picked at random, then checked.
    static uint32_t seed = (uint32_t)getpid() * 2654435761u;
    // The start value comes from the process id, so test programs running side by side try
    // different ports. Candidates lie from 20000 to 39999, and one counts as free when it can be
    // bound; the probe is closed again so the caller can bind it.
    for (int32_t tries = 0; tries < 200; ++tries) {
        seed = seed * 1103515245u + 12345u;
        int32_t port = 20000 + (int32_t)((seed >> 8) % 20000);
        int32_t s = NP_OpenUdp(port);
        if (s >= 0) {
            close(s);
            return port;
        }
    }
    // After 200 taken ports the system picks one.
    int32_t s = NP_OpenUdp(0);
    int32_t port = LocalPort(s);
    close(s);
    return port;
}

bool NP_SendUdp(int32_t s, int32_t port, const void *data, size_t size)
{
    sockaddr_in a = Loopback(port);
    return sendto(s, data, size, 0, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == (ssize_t)size;
}

// Returns -1 when nothing arrives in time; 0 is an empty datagram. One longer than size is cut to
// fit.
int32_t NP_RecvUdp(int32_t s, void *buffer, size_t size, int32_t timeout_ms, int32_t *from_port)
{
    pollfd p = {s, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0)
        return -1;
    sockaddr_in a;
    socklen_t len = sizeof(a);
    ssize_t n = recvfrom(s, buffer, size, 0, reinterpret_cast<sockaddr *>(&a), &len);
    if (from_port != nullptr)
        *from_port = ntohs(a.sin_port);
    return (int32_t)n;
}

NPProcess NP_Spawn(const std::string &program, const std::vector<std::string> &args, const std::string &output_path,
                   const std::vector<std::string> &environment)
{
    NPProcess process;
    process.output_path = output_path;
    pid_t pid = fork();
    if (pid == 0) {
        int32_t fd = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            // Both streams share one open file and its offset, so their output interleaves instead
            // of overwriting.
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        // putenv keeps the pointer it is given, hence the copy.
        for (const std::string &e : environment)
            putenv(strdup(e.c_str()));
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output
        // inherited from the test program, which would otherwise run and print twice.
        _exit(127);
    }
    process.pid = pid;
    return process;
}

// A normal exit gives the exit code, a signal 128 plus its number (SIGKILL, 9, gives 137). A child
// still running at the deadline is killed and gives -1. The status is checked before the clock, so
// even a timeout of 0 notices a child that has finished.
int32_t NP_Wait(NPProcess &process, int32_t timeout_ms)
{
    if (process.pid <= 0)
        return -1;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status;
        pid_t r = waitpid(process.pid, &status, WNOHANG);
        if (r == process.pid) {
            process.pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() > until) {
            NP_Kill(process);
            return -1;
        }
        usleep(2000);
    }
}

void NP_Kill(NPProcess &process)
{
    // More than a shortcut: kill with pid -1 would signal every process the user may signal, and
    // with 0 the whole process group.
    if (process.pid <= 0)
        return;
    kill(process.pid, SIGKILL);
    // Collects the killed child so that it doesn't stay behind as a zombie.
    waitpid(process.pid, nullptr, 0);
    process.pid = -1;
}

std::string NP_ReadFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The whole file is read again every 5 ms. A file not there yet reads as empty, so the wait simply
// goes on.
bool NP_WaitForText(const std::string &path, const std::string &text, int32_t timeout_ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until) {
        if (NP_ReadFile(path).find(text) != std::string::npos)
            return true;
        usleep(5000);
    }
    return false;
}

// Each client port gets its own upstream socket, so the server sees clients as separate senders
// and a reply's socket tells whose it is.
static void RelayLoop(NPRelay *relay)
{
    int32_t front = NP_OpenUdp(relay->listen_port);
    std::map<int32_t, int32_t> upstream;   // client port -> socket towards the server
    std::vector<uint8_t> held;
    int32_t held_socket = -1, held_port = 0;
    int32_t count = 0;
    uint8_t buffer[2048];
    while (!relay->stop) {
        std::vector<pollfd> fds;
        fds.push_back({front, POLLIN, 0});
        std::vector<int32_t> clients;
        for (auto &[port, s] : upstream) {
            fds.push_back({s, POLLIN, 0});
            clients.push_back(port);
        }
        // The 20 ms limit lets the loop notice stop when no traffic comes.
        if (poll(fds.data(), fds.size(), 20) <= 0)
            continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            int32_t from = 0;
            int32_t n = NP_RecvUdp(fds[i].fd, buffer, sizeof(buffer), 0, &from);
            if (n < 0)
                continue;
            int32_t out_socket, out_port;
            if (i == 0) {
                if (!upstream.count(from))
                    upstream[from] = NP_OpenUdp(0);
                out_socket = upstream[from];
                out_port = relay->server_port;
            } else {
                out_socket = front;
                // fds[0] is the front socket, so the client of fds[i] is clients[i - 1].
                out_port = clients[i - 1];
            }
            // Both directions share the count, and dropping is tested before holding. With
            // reorder_every 3 and no drops, the third datagram waits until the fourth has gone: 1,
            // 2, 4, 3. One still held at the stop is discarded.
            ++count;
            if (relay->drop_every > 0 && count % relay->drop_every == 0) {
                ++relay->dropped;
                continue;
            }
            if (relay->reorder_every > 0 && count % relay->reorder_every == 0 && held_socket < 0) {
                held.assign(buffer, buffer + n);
                held_socket = out_socket;
                held_port = out_port;
                continue;
            }
            NP_SendUdp(out_socket, out_port, buffer, (size_t)n);
            ++relay->relayed;
            if (held_socket >= 0) {
                NP_SendUdp(held_socket, held_port, held.data(), held.size());
                held_socket = -1;
                ++relay->relayed;
            }
        }
    }
    close(front);
    for (auto &[port, s] : upstream)
        close(s);
}

void NP_StartRelay(NPRelay &relay)
{
    // Reset before the thread starts, or a relay used again would end at once. The thread keeps
    // the address of relay, which must not move until NP_StopRelay.
    relay.stop = false;
    relay.thread = std::thread(RelayLoop, &relay);
}

void NP_StopRelay(NPRelay &relay)
{
    relay.stop = true;
    // Makes a second stop, or one without a start, harmless.
    if (relay.thread.joinable())
        relay.thread.join();
}
