// Server queries and the master protocol: the query driver against a
// dedicated server process and a local master stand-in, the command-line
// searches of the game program, and the server's registration and hole
// punches. Everything stays on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "i_system.h"
#include "net_io.h"
#include "net_process.h"
#include "net_query.h"
#include "net_server.h"
#include "temp_dir.h"
#include "z_zone.h"

static const std::string vorn = std::string(QEL_BINARY_DIR) + "/qel-vorn";

// The directory is removed at the end of the scope, also when an ASSERT leaves the test early.
struct TempDir {
    std::string path = TMP_MakeDir("qel-query");
    ~TempDir() { TMP_RemoveTree(path); }
};

// One spawned server: out holds its console output and log is the file given to -netlog. The test
// that starts it ends it with NP_Kill.
struct Server {
    NPProcess   process;
    int32_t     port = 0;
    std::string log, out;
};

static Server StartServer(const std::string &dir, std::vector<std::string> extra,
                          const std::vector<std::string> &environment = {})
{
    Server s;
    s.port = NP_FreeUdpPort();
    s.log = dir + "/server.log";
    s.out = dir + "/server.out";
    std::vector<std::string> args = {"-dedicated", "-port", std::to_string(s.port), "-netlog", s.log};
    args.insert(args.end(), extra.begin(), extra.end());
    s.process = NP_Spawn(vorn, args, s.out, environment);
    // Waits up to ten seconds for the start-up text and then 100 ms more before the caller may
    // send anything.
    EXPECT_TRUE(NP_WaitForText(s.out, "Dedicated server mode.", 10000));
    usleep(100000);
    return s;
}

// Builds a datagram as a two-byte big-endian type followed by NUL-terminated texts: type 10 with
// "a" gives 00 0A 61 00.
static std::vector<uint8_t> Message(uint32_t type, const std::vector<std::string> &texts = {})
{
    std::vector<uint8_t> p = {(uint8_t)(type >> 8), (uint8_t)type};
    for (const std::string &t : texts) {
        p.insert(p.end(), t.begin(), t.end());
        p.push_back(0);
    }
    return p;
}

// Reads two bytes unchecked, so callers first make sure that at least two arrived.
static uint32_t TypeOf(const uint8_t *p)
{
    return (uint32_t)p[0] << 8 | p[1];
}

static int32_t answers;
static void CountAnswer(NetAddress *, NetQueryData *data, uint32_t, void *)
{
    ++answers;
    EXPECT_STREQ(data->description, "Test box");
    EXPECT_EQ(data->gamemode, 4);
    EXPECT_EQ(data->server_state, 0);
}

TEST(NetQuery, MasterListIsFollowedForNumericAddressesOnly)
{
    Z_InitForTest(4 << 20);
    TempDir dir;
    Server server = StartServer(dir.path, {"-privateserver", "-servername", "Test box"});
    // Port 0 lets the system pick a free port, which getsockname then reads back in network byte
    // order.
    int32_t master = NP_OpenUdp(0);
    sockaddr_in probe;
    socklen_t len = sizeof(probe);
    getsockname(master, reinterpret_cast<sockaddr *>(&probe), &len);
    int32_t master_port = ntohs(probe.sin_port);

    // The stand-in answers the first query with a list: the server twice, a
    // name (never looked up) and a broken text.
    std::atomic<int32_t> queries{0}, seconds{0};
    // Plays the master for at most 100 rounds of 50 ms, about as long as the polling loop below
    // may run, and stops after answering one query.
    std::thread stand_in([&]() {
        uint8_t buffer[512];
        int32_t from = 0;
        for (int32_t rounds = 0; rounds < 100; ++rounds) {
            int32_t n = NP_RecvUdp(master, buffer, sizeof(buffer), 50, &from);
            if (n < 2)
                continue;
            // The type 11 message may come before the query or right after it, so it is counted in
            // both places.
            if (TypeOf(buffer) == 11)
                ++seconds;
            if (TypeOf(buffer) != 2)
                continue;
            ++queries;
            std::string here = "127.0.0.1:" + std::to_string(server.port);
            std::vector<uint8_t> list =
                Message(3, {here, "localhost:" + std::to_string(server.port + 1), here, "300.1.1.1"});
            NP_SendUdp(master, from, list.data(), list.size());
            // the second message follows the query at once
            if (NP_RecvUdp(master, buffer, sizeof(buffer), 500) >= 2 && TypeOf(buffer) == 11)
                ++seconds;
            break;
        }
    });
    std::string endpoint = "127.0.0.1:" + std::to_string(master_port);
    // Set before the search starts, as that call takes the master's address from the environment.
    setenv("QEL_MASTER_SERVER", endpoint.c_str(), 1);
    ASSERT_TRUE(NET_Query_StartMasterSearch());
    answers = 0;
    uint32_t start = I_MillisecondsSinceStart();
    // Poll drives the search and calls CountAnswer. The loop ends when it returns false, or after
    // five seconds if an answer never comes.
    while (NET_Query_Poll(CountAnswer, nullptr) && I_MillisecondsSinceStart() - start < 5000)
        I_SleepMs(1);
    stand_in.join();
    EXPECT_EQ(queries.load(), 1);
    EXPECT_EQ(seconds.load(), 1);
    // The four list entries yield one target beside the master: the repeated address is merged,
    // and the name and the broken address add none. So the server is also reported once.
    ASSERT_EQ(net_query_num_targets, 2);
    EXPECT_EQ(net_query_targets[0].kind, NET_QUERY_MASTER);
    EXPECT_EQ(net_query_targets[0].state, NET_QUERY_ANSWERED);
    EXPECT_EQ(net_query_targets[1].state, NET_QUERY_ANSWERED);
    EXPECT_EQ(answers, 1);
    // The targets and the variable belong to the process, not to the test, and are cleared so that
    // later searches start without them.
    NET_Query_FreeTargets();
    unsetenv("QEL_MASTER_SERVER");
    close(master);
    NP_Kill(server.process);
}

TEST(NetQuery, CommandLineQueryAndLanSearchListTheServer)
{
    TempDir dir;
    Server server = StartServer(dir.path, {"-privateserver", "-servername", "Test box"});
    std::string here = "127.0.0.1:" + std::to_string(server.port);
    NPProcess query = NP_Spawn(vorn, {"-query", here}, dir.path + "/query.out");
    EXPECT_EQ(NP_Wait(query, 8000), 0);
    std::string out = NP_ReadFile(dir.path + "/query.out");
    EXPECT_NE(out.find("Querying '" + here + "'..."), std::string::npos) << out;
    EXPECT_NE(out.find("Ping Address           Players Description"), std::string::npos) << out;
    EXPECT_NE(out.find(here), std::string::npos);
    EXPECT_NE(out.find("0/8 Test box"), std::string::npos) << out;

    // The broadcast stays on the loopback network.
    NPProcess lan = NP_Spawn(vorn, {"-localsearch", "-port", std::to_string(server.port)}, dir.path + "/lan.out",
                             {"QEL_NET_BROADCAST=127.255.255.255"});
    EXPECT_EQ(NP_Wait(lan, 12000), 0);
    out = NP_ReadFile(dir.path + "/lan.out");
    EXPECT_NE(out.find("Searching for servers on local LAN ..."), std::string::npos) << out;
    EXPECT_NE(out.find("1 server(s) found."), std::string::npos) << out;
    // Ending the server first leaves the same address without anyone to answer, so the last query
    // must give up, exit with an error and say why.
    NP_Kill(server.process);

    NPProcess none = NP_Spawn(vorn, {"-query", here}, dir.path + "/none.out");
    EXPECT_NE(NP_Wait(none, 12000), 0);
    EXPECT_NE(NP_ReadFile(dir.path + "/none.out").find("No response from '" + here + "'"), std::string::npos);
}

TEST(NetQuery, ServerRegistersWithTheMasterAndPunchesHolesForNumericAddressesOnly)
{
    TempDir dir;
    // The master socket is opened before the server starts: its port goes into the server's
    // environment, and the first registration then waits in the socket until it is read.
    int32_t master = NP_OpenUdp(0);
    sockaddr_in probe;
    socklen_t len = sizeof(probe);
    getsockname(master, reinterpret_cast<sockaddr *>(&probe), &len);
    int32_t master_port = ntohs(probe.sin_port);
    std::string endpoint = "127.0.0.1:" + std::to_string(master_port);
    Server server = StartServer(dir.path, {}, {"QEL_MASTER_SERVER=" + endpoint});

    uint8_t buffer[512];
    int32_t from = 0;
    int32_t n = NP_RecvUdp(master, buffer, sizeof(buffer), 3000, &from);
    ASSERT_GE(n, 2);
    EXPECT_EQ(TypeOf(buffer), 0u);
    // The registration comes from the game port itself, so the replies below go to that same port.
    EXPECT_EQ(from, server.port);
    // Type 1 followed by 1 accepts the registration and followed by 0 refuses it. The acceptance
    // is sent twice to show that it is announced once; the wait for the refusal text also gives
    // the server time to handle both.
    std::vector<uint8_t> yes = {0, 1, 0, 1};
    NP_SendUdp(master, server.port, yes.data(), yes.size());
    NP_SendUdp(master, server.port, yes.data(), yes.size());
    std::vector<uint8_t> no = {0, 1, 0, 0};
    NP_SendUdp(master, server.port, no.data(), no.size());
    EXPECT_TRUE(NP_WaitForText(server.out, "Failed to register with master server at " + endpoint, 3000));

    int32_t client = NP_OpenUdp(0);
    getsockname(client, reinterpret_cast<sockaddr *>(&probe), &len);
    int32_t client_port = ntohs(probe.sin_port);
    std::vector<uint8_t> named = Message(10, {"localhost:" + std::to_string(client_port)});
    NP_SendUdp(master, server.port, named.data(), named.size());
    // A negative count means that nothing arrived within 300 ms: the named address got no hole
    // punch.
    EXPECT_LT(NP_RecvUdp(client, buffer, sizeof(buffer), 300), 0);
    std::vector<uint8_t> numeric = Message(10, {"127.0.0.1:" + std::to_string(client_port)});
    NP_SendUdp(master, server.port, numeric.data(), numeric.size());
    n = NP_RecvUdp(client, buffer, sizeof(buffer), 2000);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(TypeOf(buffer), 16u);

    std::string out = NP_ReadFile(server.out);
    size_t first = out.find("Registered with master server at " + endpoint);
    EXPECT_NE(first, std::string::npos) << out;
    // Searching from first + 1 finds a second announcement. If the first is missing, npos + 1
    // wraps to 0 and the whole text is searched, so just the check above fails.
    EXPECT_EQ(out.find("Registered with master server", first + 1), std::string::npos);
    EXPECT_NE(NP_ReadFile(server.log).find("server: error: failed to resolve address: localhost:"), std::string::npos);
    close(client);
    close(master);
    NP_Kill(server.process);
}

// Each sender has its own query rate: one asking 20 times a second is cut
// down to the limit, while one asking twice a second is always answered.
TEST(NetQuery, AFastQuerierNeverStarvesASlowOne)
{
    TempDir dir;
    Server server = StartServer(dir.path, {"-privateserver"});
    int32_t fast = NP_OpenUdp(0);
    int32_t slow = NP_OpenUdp(0);
    ASSERT_GE(fast, 0);
    ASSERT_GE(slow, 0);
    const std::vector<uint8_t> query = Message(13);
    uint8_t buffer[2048];
    // Takes datagrams until none comes within the timeout and counts those of type 14, as the
    // comparison adds 1 or 0.
    auto drain = [&buffer](int32_t s, int32_t timeout_ms) {
        int32_t answers = 0;
        while (NP_RecvUdp(s, buffer, sizeof(buffer), timeout_ms) >= 2)
            answers += TypeOf(buffer) == 14;
        return answers;
    };
    int32_t fast_answers = 0, slow_answers = 0, slow_asked = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int32_t step = 0; step < 60; ++step) {   // 3 seconds in steps of 50 ms
        NP_SendUdp(fast, server.port, query.data(), query.size());
        // Steps 5, 15 and so on to 55 ask, which makes six slow queries 500 ms apart against sixty
        // fast ones.
        if (step % 10 == 5) {
            NP_SendUdp(slow, server.port, query.data(), query.size());
            ++slow_asked;
        }
        usleep(50000);
        fast_answers += drain(fast, 0);
        slow_answers += drain(slow, 0);
    }
    // Late answers are collected before the clock is read again, so the measured time covers them.
    fast_answers += drain(fast, 300);
    slow_answers += drain(slow, 300);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(slow_answers, slow_asked);
    // the limit in every window of a second the asking took
    EXPECT_GE(fast_answers, NET_SV_QUERIES_PER_SECOND);
    // The cast cuts a run of 3.3 seconds to 3. Adding 2 makes room for the lost part of a second
    // and for windows that do not start with the test.
    EXPECT_LE(fast_answers, NET_SV_QUERIES_PER_SECOND * (seconds + 2));
    close(fast);
    close(slow);
    NP_Kill(server.process);
}
