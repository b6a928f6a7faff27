// The dedicated server as its own process on 127.0.0.1, with scripted players
// as separate processes: admission and refusals, games whose players all see
// one command stream (also through a lossy relay and when a player quits),
// and a storm of malformed and spoofed packets. The "-netlog" file and the
// players' printed hashes are the oracle.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "net_process.h"
#include "temp_dir.h"

// The directory and everything written to it last as long as the object, so each test declares it
// before starting processes that write there.
struct TempDir {
    std::string path = TMP_MakeDir("qel-net");
    ~TempDir() { TMP_RemoveTree(path); }
};

static const std::string vorn = std::string(QEL_BINARY_DIR) + "/qel-vorn";
static const std::string peer = std::string(QEL_BINARY_DIR) + "/tools/qel-netpeer";

// What a test needs to reach the server and read it back: "log" is the "-netlog" file, "out" the
// captured output.
struct Server {
    NPProcess   process;
    int32_t     port = 0;
    std::string log;
    std::string out;
};

// Returns after the server has announced itself. A failed start is recorded with EXPECT, because
// ASSERT cannot be used in a function that returns a value, so the caller carries on regardless.
static Server StartServer(const std::string &dir, std::vector<std::string> extra = {})
{
    Server s;
    s.port = NP_FreeUdpPort();
    s.log = dir + "/server.log";
    s.out = dir + "/server.out";
    std::vector<std::string> args = {"-dedicated", "-privateserver", "-port", std::to_string(s.port), "-netlog", s.log};
    args.insert(args.end(), extra.begin(), extra.end());
    s.process = NP_Spawn(vorn, args, s.out);
    // the server logs its first line once it has its socket
    EXPECT_TRUE(NP_WaitForText(s.out, "Dedicated server mode.", 10000));
    usleep(100000);
    return s;
}

// The name also names the peer's log and output files, so it must be unique within one directory.
// The port may be the server's or a relay's.
static NPProcess StartPeer(const std::string &dir, const std::string &name, int32_t port,
                           std::vector<std::string> extra = {})
{
    std::vector<std::string> args = {"-connect", "127.0.0.1:" + std::to_string(port), "-name", name,
                                     "-netlog", dir + "/" + name + ".log"};
    args.insert(args.end(), extra.begin(), extra.end());
    // the first "-timeout" counts: a test's own comes before this default
    args.insert(args.end(), {"-timeout", "30000"});
    return NP_Spawn(peer, args, dir + "/" + name + ".out");
}

// Cuts from "tics " to the end of that line. Without a newline the count becomes huge and substr
// stops at the end of the text. A missing line gives "", so equality needs a separate check for ""
// beside it: two missing lines would match.
static std::string HashLine(const std::string &output)
{
    size_t at = output.find("tics ");
    return at == std::string::npos ? "" : output.substr(at, output.find('\n', at) - at);
}

TEST(NetDedicated, RefusesGameParametersAndLooseGameFilesBeforeOpeningAPort)
{
    // "named" is the spelling expected in the message: "-SKILL" comes back as "-skill", while file
    // names keep their case. In the third row "log.lmp" is the value of "-netlog" and must be
    // passed over, so that "Patch.DEH" is the one reported.
    struct Case { std::vector<std::string> args; const char *named; } cases[] = {
        {{"-SKILL", "4", "-nogui"}, "-skill"},
        {{"x.wad"}, "x.wad"},
        {{"-netlog", "log.lmp", "-port", "2342", "Patch.DEH"}, "Patch.DEH"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        std::vector<std::string> args = {"-dedicated"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        NPProcess p = NP_Spawn(vorn, args, dir.path + "/out");
        EXPECT_NE(NP_Wait(p, 5000), 0) << c.named;
        // A non-zero exit could have many causes, so the message has to name the offending
        // parameter as well.
        std::string out = NP_ReadFile(dir.path + "/out");
        EXPECT_NE(out.find(std::string("The command line parameter '") + c.named +
                           "' was specified to a dedicated server."),
                  std::string::npos) << out;
        NP_Kill(p);
    }
}

TEST(NetDedicated, AdmitsMatchingClientsAndRefusesMismatchesAndOverflow)
{
    TempDir dir;
    Server server = StartServer(dir.path);
    // The first player's game (commercial second game, 2 slots) is the server's.
    NPProcess first = StartPeer(dir.path, "first", server.port, {"-maxplayers", "2", "-nodes", "9"});
    // The first player must be in before the others start, because its mode and mission become the
    // ones they are measured against.
    ASSERT_TRUE(NP_WaitForText(dir.path + "/first.out", "connected", 15000));
    NPProcess wrong = StartPeer(dir.path, "wrong", server.port, {"-mode", "3", "-mission", "0"});
    EXPECT_EQ(NP_Wait(wrong, 8000), 1);
    NPProcess second = StartPeer(dir.path, "second", server.port, {"-nodes", "9"});
    // Both slots must be taken before the third player asks, or it would be admitted.
    ASSERT_TRUE(NP_WaitForText(dir.path + "/second.out", "connected", 15000));
    NPProcess third = StartPeer(dir.path, "third", server.port);
    EXPECT_EQ(NP_Wait(third, 8000), 1);
    // A drone still fits when the player slots are full.
    NPProcess drone = StartPeer(dir.path, "drone", server.port, {"-drone"});
    EXPECT_TRUE(NP_WaitForText(dir.path + "/drone.out", "connected", 15000));

    // Exit code 1 is the same for both refusals; the server's log tells which rule caused each
    // one.
    std::string log = NP_ReadFile(server.log);
    EXPECT_NE(log.find("server: new game, mode=2, mission=1"), std::string::npos);
    EXPECT_NE(log.find("server: wrong mode/mission, 3 != 2 || 0 != 1"), std::string::npos);
    EXPECT_NE(log.find("server: no more players, num_players=2, max=2"), std::string::npos);
    EXPECT_NE(NP_ReadFile(dir.path + "/wrong.out").find("refused"), std::string::npos);
    for (NPProcess *p : {&first, &second, &drone})
        NP_Kill(*p);
    NP_Kill(server.process);
}

TEST(NetDedicated, TwoPlayersAndADroneSeeOneCommandStream)
{
    TempDir dir;
    Server server = StartServer(dir.path);
    // "-nodes 3" counts the drone along with the two players, whereas "player 0 of 2" below leaves
    // it out.
    std::vector<std::string> game = {"-tics", "300", "-rate", "150", "-nodes", "3", "-extratics", "1"};
    NPProcess a = StartPeer(dir.path, "a", server.port, game);
    ASSERT_TRUE(NP_WaitForText(dir.path + "/a.out", "connected", 15000));
    NPProcess b = StartPeer(dir.path, "b", server.port, game);
    NPProcess d = StartPeer(dir.path, "d", server.port, {"-drone", "-tics", "300"});
    // The 40 s wait is longer than the peer's own 30 s time-out, so a stuck peer can end by itself
    // and show the failure in its exit code.
    EXPECT_EQ(NP_Wait(a, 40000), 0);
    EXPECT_EQ(NP_Wait(b, 40000), 0);
    EXPECT_EQ(NP_Wait(d, 40000), 0);
    std::string ha = HashLine(NP_ReadFile(dir.path + "/a.out"));
    EXPECT_NE(ha, "");
    EXPECT_EQ(ha, HashLine(NP_ReadFile(dir.path + "/b.out")));
    EXPECT_EQ(ha, HashLine(NP_ReadFile(dir.path + "/d.out")));
    EXPECT_NE(NP_ReadFile(dir.path + "/a.out").find("player 0 of 2"), std::string::npos);
    EXPECT_NE(NP_ReadFile(server.log).find("server: beginning game state"), std::string::npos);
    NP_Kill(server.process);
}

TEST(NetDedicated, FourPlayersAgreeThroughALossyReorderingRelay)
{
    TempDir dir;
    Server server = StartServer(dir.path);
    NPRelay relay;
    // The players connect to the relay's port instead of the server's, and the settings are
    // complete before NP_StartRelay sets it going.
    relay.listen_port = NP_FreeUdpPort();
    relay.server_port = server.port;
    relay.drop_every = 9;
    relay.reorder_every = 5;
    NP_StartRelay(relay);
    // Losses are recovered by time-outs of up to a second each: a loaded
    // machine needs the longer limit.
    std::vector<std::string> game = {"-tics", "200", "-rate", "120", "-nodes", "4", "-deathmatch", "1",
                                     "-timeout", "90000"};
    std::vector<NPProcess> players;
    for (int32_t i = 0; i < 4; ++i) {
        players.push_back(StartPeer(dir.path, "p" + std::to_string(i), relay.listen_port, game));
        if (i == 0) {
            ASSERT_TRUE(NP_WaitForText(dir.path + "/p0.out", "connected", 15000));
        }
    }
    std::string first;
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(NP_Wait(players[i], 100000), 0) << NP_ReadFile(dir.path + "/p" + std::to_string(i) + ".out");
        std::string h = HashLine(NP_ReadFile(dir.path + "/p" + std::to_string(i) + ".out"));
        EXPECT_NE(h, "");
        if (i == 0)
            first = h;
        EXPECT_EQ(h, first);
    }
    NP_StopRelay(relay);
    // Without a dropped packet the run would say nothing about recovery from loss.
    EXPECT_GT(relay.dropped.load(), 0);
    NP_Kill(server.process);
}

TEST(NetDedicated, APlayerWhoQuitsMidGameLeavesTheOthersPlaying)
{
    TempDir dir;
    Server server = StartServer(dir.path);
    std::vector<std::string> game = {"-tics", "300", "-rate", "150", "-nodes", "3"};
    NPProcess a = StartPeer(dir.path, "a", server.port, game);
    ASSERT_TRUE(NP_WaitForText(dir.path + "/a.out", "connected", 15000));
    NPProcess b = StartPeer(dir.path, "b", server.port, game);
    // A copy of the same arguments, so c joins the same game but quits at 100 of its 300 tics.
    std::vector<std::string> leaving = game;
    leaving.insert(leaving.end(), {"-leave", "100"});
    NPProcess c = StartPeer(dir.path, "c", server.port, leaving);
    EXPECT_EQ(NP_Wait(c, 40000), 0);
    EXPECT_EQ(NP_Wait(a, 40000), 0);
    EXPECT_EQ(NP_Wait(b, 40000), 0);
    EXPECT_NE(NP_ReadFile(dir.path + "/c.out").find("left at 100"), std::string::npos);
    // c is left out of the comparison: having quit early, it did not run all 300 tics.
    std::string ha = HashLine(NP_ReadFile(dir.path + "/a.out"));
    EXPECT_NE(ha, "");
    EXPECT_EQ(ha, HashLine(NP_ReadFile(dir.path + "/b.out")));
    NP_Kill(server.process);
}

TEST(NetDedicated, CtrlCOrAStopRequestEndsTheServer)
{
    for (int sig : {SIGINT, SIGTERM}) {
        TempDir dir;
        Server server = StartServer(dir.path);
        kill(server.process.pid, sig);
        // Exit code 0 shows that the signal was handled, since its default action would kill the
        // process. The output must also give the number, for SIGINT "Quitting on signal 2".
        EXPECT_EQ(NP_Wait(server.process, 10000), 0) << "signal " << sig;
        EXPECT_NE(NP_ReadFile(server.out).find("Quitting on signal " + std::to_string(sig)), std::string::npos);
        NP_Kill(server.process);
    }
}

// Appends the low 16 bits of v, high byte first, the order in which types travel: 0x8005 becomes
// 0x80, 0x05. The casts drop any higher bits.
static void PutShort(std::vector<uint8_t> &p, uint32_t v)
{
    p.push_back((uint8_t)(v >> 8));
    p.push_back((uint8_t)v);
}

static void PutLong(std::vector<uint8_t> &p, uint32_t v)
{
    PutShort(p, v >> 16);
    PutShort(p, v & 0xFFFF);
}

TEST(NetDedicated, SurvivesAStormOfMalformedAndSpoofedPacketsAndBoundsQueryAnswers)
{
    TempDir dir;
    Server server = StartServer(dir.path);
    int32_t s = NP_OpenUdp(0);
    ASSERT_GE(s, 0);
    uint32_t seed = 12345;
    // The fixed seed makes each run send the same packets. The product wraps modulo 2^32, and the
    // shift drops the low bits, the least random ones in this kind of generator.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int32_t i = 0; i < 3000; ++i) {
        std::vector<uint8_t> p;
        switch (i % 8) {
        case 0:   // random bytes
            for (uint32_t n = next() % 64; n > 0; --n)
                p.push_back((uint8_t)next());
            break;
        case 1:   // a SYN cut anywhere, with a long dirty name
            PutShort(p, 0);
            PutLong(p, 0x56ABE18C);
            for (const char *t = "QEL 1.6"; *t; ++t)
                p.push_back((uint8_t)*t);
            p.push_back(0);
            p.push_back(1);
            for (const char *t = "VELMORINE_VORN_0"; *t; ++t)
                p.push_back((uint8_t)*t);
            p.push_back(0);
            for (int32_t b : {2, 1, 0, 0, 4, 0})
                p.push_back((uint8_t)b);
            p.resize(p.size() + 41, 0);
            // 200 bytes that cycle through "%s%n" and a newline, which would do harm if the name
            // were used as a format string or written raw to a log.
            for (int32_t n = 0; n < 200; ++n)
                p.push_back((uint8_t)("%s%n\n\x1b"[n % 5]));
            // With the terminator counted in, the remainder below is at most size - 1, so at least
            // this zero is cut off and the SYN stays incomplete.
            p.push_back(0);
            // always cut short: a whole SYN would admit the storm as a player,
            // whose launch packets would then rightly start a game
            p.resize(next() % p.size());
            break;
        case 2:   // game data, acks, resends and launches from nobody
            PutShort(p, 6 + next() % 10);
            for (uint32_t n = next() % 20; n > 0; --n)
                p.push_back((uint8_t)next());
            break;
        case 3:   // reliable-bit packets with no sequence
            PutShort(p, 0x8000 | (next() % 17));
            break;
        case 4:   // resend request for the top of the tic range
            PutShort(p, 11);
            // Adding 255 to 0xFFFFFFF0 wraps past 32 bits to 0xEF, so the end of the requested
            // range comes out below its start.
            PutLong(p, 0xFFFFFFF0u);
            p.push_back(255);
            break;
        case 5:   // old magic
            PutShort(p, 0);
            PutLong(p, 0xCCD974D4);
            break;
        case 6:   // master-style messages from a stranger
            PutShort(p, 10);
            for (const char *t = "localhost:1"; *t; ++t)
                p.push_back((uint8_t)*t);
            p.push_back(0);
            break;
        default:  // a lone type byte
            p.push_back((uint8_t)next());
            break;
        }
        NP_SendUdp(s, server.port, p.data(), p.size());
    }
    // Drain what the storm got back, then count answers to a burst of queries.
    uint8_t buffer[2048];
    // Ends when 300 ms pass without a packet; late replies to the storm could otherwise be counted
    // below.
    while (NP_RecvUdp(s, buffer, sizeof(buffer), 300) >= 0) {
    }
    // The storm held queries too, as type 13 falls within the 6 to 15 of case 2; the pause sets
    // the burst apart from them.
    sleep(1);
    uint8_t query[2] = {0, 13};
    for (int32_t i = 0; i < 40; ++i)
        NP_SendUdp(s, server.port, query, 2);
    int32_t answers = 0;
    while (NP_RecvUdp(s, buffer, sizeof(buffer), 300) >= 0)
        if (buffer[0] == 0 && buffer[1] == 14)
            ++answers;
    // At least one answer shows that the server still replies to strangers; at most four to forty
    // queries shows that a burst does not draw a reply for each packet.
    EXPECT_GE(answers, 1);
    EXPECT_LE(answers, 4);
    close(s);

    // Still serving: a game starts and runs.
    std::vector<std::string> game = {"-tics", "100", "-rate", "150", "-nodes", "2"};
    NPProcess a = StartPeer(dir.path, "a", server.port, game);
    ASSERT_TRUE(NP_WaitForText(dir.path + "/a.out", "connected", 15000));
    NPProcess b = StartPeer(dir.path, "b", server.port, game);
    EXPECT_EQ(NP_Wait(a, 40000), 0);
    EXPECT_EQ(NP_Wait(b, 40000), 0);
    EXPECT_EQ(HashLine(NP_ReadFile(dir.path + "/a.out")), HashLine(NP_ReadFile(dir.path + "/b.out")));
    // The storm's old-magic packets must have been read and turned down, not lost on the way, for
    // this line to be there.
    EXPECT_NE(NP_ReadFile(server.log).find("server: error: client using old magic number"), std::string::npos);
    NP_Kill(server.process);
}
