// Four-player game on loopback: a dedicated server and four scripted players
// as processes; prints the tic round trip (a tic sent until every player's
// commands for it are back) and the packets per tic the server handled,
// beside the floor: a bare UDP ping-pong on 127.0.0.1 in the same run.
//
// qel-netbench [tics] [tics_per_second]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net_process.h"
#include "temp_dir.h"

// Starts a server and four players as child processes, waits for the players and works out the
// figures from the text they leave in a temporary directory. Player output gives the round trip,
// the tics played and the line compared between players; the server log gives the packet counts.
// The programs are looked up relative to this executable, so it can be started from any directory.
// The bare UDP figure is taken last, once the game processes are done.
static std::string ProgramDir()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return ".";
    // readlink does not terminate the text, hence the one byte held back above.
    path[n] = '\0';
    std::string p = path;
    return p.substr(0, p.rfind('/'));
}

static double UdpFloorMs(int32_t rounds)
{
    int32_t a = NP_OpenUdp(0), b = NP_OpenUdp(0);
    int32_t port_b = 0;
    // learn b's port through a first datagram
    int32_t probe_port = NP_FreeUdpPort();
    // b is reopened on a port number chosen beforehand, so that a knows where to send. b in turn
    // answers to the port that the receive call stores in from.
    close(b);
    b = NP_OpenUdp(probe_port);
    port_b = probe_port;
    uint8_t buffer[64] = {0};
    int32_t from = 0;
    auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < rounds; ++i) {
        NP_SendUdp(a, port_b, buffer, 16);
        NP_RecvUdp(b, buffer, sizeof(buffer), 1000, &from);
        NP_SendUdp(b, from, buffer, 16);
        NP_RecvUdp(a, buffer, sizeof(buffer), 1000);
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    close(a);
    close(b);
    // One round is two datagrams, there and back, matching a round trip. rounds must be above
    // zero.
    return ms / rounds;
}

// Counts occurrences, which equals lines only while the needle appears at most once per line.
static int32_t CountLines(const std::string &text, const std::string &needle)
{
    int32_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

int main(int argc, char **argv)
{
    int32_t tics = argc > 1 ? atoi(argv[1]) : 350;
    int32_t rate = argc > 2 ? atoi(argv[2]) : 35;
    std::string dir = ProgramDir();
    std::string vorn = dir + "/../qel-vorn";
    std::string peer = dir + "/qel-netpeer";
    std::string work = TMP_MakeDir("qel-netbench");

    int32_t port = NP_FreeUdpPort();
    NPProcess server = NP_Spawn(vorn, {"-dedicated", "-privateserver", "-port", std::to_string(port), "-netlog",
                                       work + "/server.log"},
                                work + "/server.out");
    if (!NP_WaitForText(work + "/server.out", "Dedicated server mode.", 3000)) {
        fprintf(stderr, "qel-netbench: the server did not start\n");
        return 1;
    }
    usleep(100000);
    // The nominal playing time in milliseconds plus 15 seconds of slack: 350 tics at 35 per second
    // give 10000 + 15000 = 25000.
    int32_t timeout = tics * 1000 / rate + 15000;
    std::vector<NPProcess> peers;
    for (int32_t i = 0; i < 4; ++i) {
        std::string name = "p" + std::to_string(i);
        peers.push_back(NP_Spawn(peer, {"-connect", "127.0.0.1:" + std::to_string(port), "-name", name, "-nodes", "4",
                                        "-tics", std::to_string(tics), "-rate", std::to_string(rate), "-timeout",
                                        std::to_string(timeout)},
                                 work + "/" + name + ".out"));
        // Player 0 gets up to 3 seconds to connect before the others are started.
        if (i == 0)
            NP_WaitForText(work + "/p0.out", "connected", 3000);
    }
    bool ok = true;
    double roundtrip = 0;
    int32_t played = tics;
    std::string hash;
    for (int32_t i = 0; i < 4; ++i) {
        // Waits 5 seconds longer than the limit given to the player itself, so a player that runs
        // out of time can end on its own first.
        if (NP_Wait(peers[i], timeout + 5000) != 0)
            ok = false;
        std::string out = NP_ReadFile(work + "/p" + std::to_string(i) + ".out");
        size_t at = out.find("roundtrip_ms ");
        // 13 is the length of the search text, so atof starts at the number. Each player adds a
        // quarter, which makes the sum an average.
        if (at != std::string::npos)
            roundtrip += atof(out.c_str() + at + 13) / 4;
        // players play on a little past the hashed tics: the server's counts cover all of them
        size_t p = out.find("played ");
        // Taken from player 0 alone; without this line the requested tic count stands.
        if (i == 0 && p != std::string::npos)
            played = atoi(out.c_str() + p + 7);
        size_t h = out.find("tics ");
        // The rest of the line from "tics " on, which must be the same text for all four players.
        std::string line = h == std::string::npos ? "" : out.substr(h, out.find('\n', h) - h);
        if (i == 0)
            hash = line;
        else if (line != hash)
            ok = false;
    }
    // The server is stopped before its log is read, so the counts come from a finished file.
    NP_Kill(server);
    std::string log = NP_ReadFile(work + "/server.log");
    int32_t received = CountLines(log, "server: packet from");
    int32_t game_data_sent = CountLines(log, "server: send tics");
    double floor = UdpFloorMs(2000);
    TMP_RemoveTree(work);

    printf("qel-netbench: 4 players, %d tics at %d tics/s on 127.0.0.1\n", tics, rate);
    printf("  tic round trip        %8.3f ms  (floor: UDP ping-pong %.3f ms)\n", roundtrip, floor);
    // With 350 tics played, 1400 packets received would print as 4.00.
    printf("  packets in per tic    %8.2f       (4 players; floor 4.00: one data packet each)\n",
           (double)received / played);
    printf("  game data out per tic %8.2f       (floor 4.00: one to each player)\n", (double)game_data_sent / played);
    printf("  command streams       %s\n", ok ? "identical" : "DIFFER OR FAILED");
    return ok ? 0 : 1;
}
