// The network start of the game program, as a user runs it: a dedicated
// server and two game programs on 127.0.0.1 start a cooperative game and a
// deathmatch on the project's IWAD and keep their worlds in step (the game
// stops with a consistency failure otherwise); a host with "-server" starts
// by itself once "-nodes" players are in; an address with no server behind
// it fails after the handshake's time limit.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "net_process.h"
#include "temp_dir.h"

static const std::string vorn = std::string(QEL_BINARY_DIR) + "/qel-vorn";
static const std::string iwad = std::string(QEL_BINARY_DIR) + "/qel.wad";

struct TempDir {
    std::string path = TMP_MakeDir("qel-netstart");
    ~TempDir() { TMP_RemoveTree(path); }
};

static const std::vector<std::string> headless = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

static NPProcess Game(const std::string &dir, const std::string &name, std::vector<std::string> args)
{
    std::vector<std::string> all = {"-iwad", iwad, "-nogui", "-nosound", "-netlog", dir + "/" + name + ".log",
                                    "-config", dir + "/" + name + ".cfg"};
    all.insert(all.end(), args.begin(), args.end());
    return NP_Spawn(vorn, all, dir + "/" + name + ".out", headless);
}

static int32_t Count(const std::string &text, const std::string &needle)
{
    int32_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

static void PlayTogether(const std::vector<std::string> &game_args)
{
    TempDir dir;
    int32_t port = NP_FreeUdpPort();
    NPProcess server = NP_Spawn(vorn, {"-dedicated", "-privateserver", "-port", std::to_string(port), "-netlog",
                                       dir.path + "/server.log"},
                                dir.path + "/server.out");
    ASSERT_TRUE(NP_WaitForText(dir.path + "/server.out", "Dedicated server mode.", 10000));
    usleep(100000);
    std::string here = "127.0.0.1:" + std::to_string(port);
    std::vector<std::string> first = {"-connect", here, "-nodes", "2"};
    first.insert(first.end(), game_args.begin(), game_args.end());
    NPProcess a = Game(dir.path, "a", first);
    ASSERT_TRUE(NP_WaitForText(dir.path + "/a.out", "D_InitNetGame: Connected to " + here, 30000));
    NPProcess b = Game(dir.path, "b", {"-connect", here});
    // 200 tics past the start: beyond the consistency check's first 128 tics
    ASSERT_TRUE(NP_WaitForText(dir.path + "/a.out", "P_SetupLevel", 30000));
    ASSERT_TRUE(NP_WaitForText(dir.path + "/b.out", "P_SetupLevel", 30000));
    sleep(7);
    EXPECT_EQ(NP_Wait(a, 0), -1) << "the first game ended early:\n" << NP_ReadFile(dir.path + "/a.out");
    EXPECT_EQ(NP_Wait(b, 0), -1) << "the second game ended early:\n" << NP_ReadFile(dir.path + "/b.out");
    NP_Kill(server);
    std::string log = NP_ReadFile(dir.path + "/server.log");
    EXPECT_GT(Count(log, "stored tic"), 2 * 200);
    for (const char *name : {"a", "b"}) {
        std::string out = NP_ReadFile(dir.path + "/" + name + ".out");
        EXPECT_EQ(out.find("consistency failure"), std::string::npos) << out;
    }
    EXPECT_NE(NP_ReadFile(dir.path + "/a.out").find("player 1 of 2"), std::string::npos);
    EXPECT_NE(NP_ReadFile(dir.path + "/b.out").find("player 2 of 2"), std::string::npos);
}

TEST(NetStart, ACooperativeGameOfTwoProgramsStaysInStep)
{
    PlayTogether({"-skill", "4"});
}

TEST(NetStart, ADeathmatchOfTwoProgramsStaysInStep)
{
    PlayTogether({"-deathmatch", "-warp", "2"});
}

TEST(NetStart, AHostStartsOnceTheNodesAreInAndAQuitterLeavesItRunning)
{
    TempDir dir;
    int32_t port = NP_FreeUdpPort();
    NPProcess host = Game(dir.path, "host", {"-server", "-privateserver", "-port", std::to_string(port), "-nodes", "2"});
    ASSERT_TRUE(NP_WaitForText(dir.path + "/host.out", "D_InitNetGame: Connected to local server", 30000));
    NPProcess join = Game(dir.path, "join", {"-connect", "127.0.0.1:" + std::to_string(port)});
    ASSERT_TRUE(NP_WaitForText(dir.path + "/host.out", "P_SetupLevel", 30000));
    ASSERT_TRUE(NP_WaitForText(dir.path + "/join.out", "P_SetupLevel", 30000));
    sleep(1);
    NP_Kill(join);   // gone without a word: the host times it out or plays on alone
    sleep(1);
    EXPECT_EQ(NP_Wait(host, 0), -1) << NP_ReadFile(dir.path + "/host.out");
    NP_Kill(host);
    EXPECT_NE(NP_ReadFile(dir.path + "/host.log").find("server: initialized new client from local client"),
              std::string::npos);
}

TEST(NetStart, AStopRequestEndsTheWaitForPlayers)
{
    TempDir dir;
    int32_t port = NP_FreeUdpPort();
    NPProcess host = Game(dir.path, "host", {"-server", "-privateserver", "-port", std::to_string(port), "-nodes", "2"});
    ASSERT_TRUE(NP_WaitForText(dir.path + "/host.out", "D_InitNetGame: Connected to local server", 30000));
    kill(host.pid, SIGTERM);
    EXPECT_EQ(NP_Wait(host, 10000), 0);
    EXPECT_NE(NP_ReadFile(dir.path + "/host.out").find("Quitting on signal 15"), std::string::npos);
    NP_Kill(host);
}

TEST(NetStart, AnAddressWithNoServerFailsAfterFiveSeconds)
{
    TempDir dir;
    int32_t port = NP_FreeUdpPort();
    NPProcess game = Game(dir.path, "lonely", {"-connect", "127.0.0.1:" + std::to_string(port)});
    EXPECT_NE(NP_Wait(game, 12000), 0);
    std::string out = NP_ReadFile(dir.path + "/lonely.out");
    EXPECT_NE(out.find("D_InitNetGame: Failed to connect to 127.0.0.1:" + std::to_string(port)), std::string::npos)
        << out;
    // no master server is configured: none is asked to punch a hole, silently
    EXPECT_EQ(out.find("master server"), std::string::npos) << out;
    std::string log = NP_ReadFile(dir.path + "/lonely.log");
    EXPECT_NE(log.find("client: no response to SYN, requesting hole punch"), std::string::npos);
    // one a second; a sixth when the last second's send falls just before the give-up
    EXPECT_GE(Count(log, "client: sending SYN"), 5);
    EXPECT_LE(Count(log, "client: sending SYN"), 6);
}
