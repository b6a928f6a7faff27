// The server in this process: the game rules it admits and starts games by,
// the cleaning of names and peer addresses, and a lobby, launch and game
// start played with the real client over the loopback pipe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "d_loop.h"
#include "d_mode.h"
#include "i_system.h"
#include "m_argv.h"
#include "m_misc.h"
#include "net_client.h"
#include "net_io.h"
#include "net_loop.h"
#include "net_packet.h"
#include "net_query.h"
#include "net_sdl.h"
#include "net_server.h"
#include "net_start.h"
#include "net_structrw.h"
#include "z_zone.h"

// Gives settings that pass as long as episode, map and version fit the game. dup is 1 because 0 is
// refused, and loadgame is -1, the lowest value accepted.
static NetGameSettings Settings(int32_t episode, int32_t map, int32_t version)
{
    NetGameSettings s;
    std::memset(&s, 0, sizeof(s));
    s.dup = 1;
    s.skill = 2;
    s.episode = episode;
    s.map = map;
    s.gameversion = version;
    s.loadgame = -1;
    return s;
}

TEST(NetServer, SettingsAreCheckedAgainstTheModeTable)
{
    // Rows pair up on both sides of a limit: mode 2 with mission 8 takes map 34 but not 35. The
    // version counts too, since map 32 of mission 1 passes with 9 and fails with 10. The last row
    // fails on its mission, as the same values pass with mission 1.
    struct Case {
        int32_t mode, mission, episode, map, version;
        bool    valid;
    } cases[] = {
        {3, 0, 4, 9, 9, true},    {3, 0, 5, 1, 9, false},   {0, 0, 2, 1, 9, false},  {0, 0, 1, 9, 9, true},
        {2, 1, 1, 32, 10, false}, {2, 1, 1, 32, 9, true},   {2, 8, 1, 34, 13, true}, {2, 8, 1, 35, 13, false},
        {1, 6, 4, 1, 10, true},   {1, 6, 4, 2, 10, false},  {3, 6, 6, 3, 10, true},  {3, 6, 6, 4, 10, false},
        {3, 4, 1, 5, 9, true},    {3, 4, 1, 6, 9, false},   {2, 7, 1, 60, 11, true}, {2, 0, 1, 1, 9, false},
    };
    for (const Case &c : cases) {
        NetGameSettings s = Settings(c.episode, c.map, c.version);
        EXPECT_EQ(NET_ValidGameSettings(c.mode, c.mission, &s), c.valid)
            << c.mode << "/" << c.mission << " E" << c.episode << "M" << c.map << " v" << c.version;
    }
    // A pointer to member lets each row name the field to change. The other fields keep values
    // that pass, so a refusal can only come from the changed one.
    struct Field {
        int32_t NetGameSettings::*field;
        int32_t value;
        bool    valid;
    } fields[] = {
        {&NetGameSettings::skill, -1, true},       {&NetGameSettings::skill, 5, false},
        {&NetGameSettings::deathmatch, 3, true},   {&NetGameSettings::deathmatch, 4, false},
        {&NetGameSettings::dup, 0, false},         {&NetGameSettings::extratics, -1, false},
        {&NetGameSettings::extratics, 127, true},  {&NetGameSettings::extratics, 128, false},
        {&NetGameSettings::loadgame, 79, true},    {&NetGameSettings::loadgame, 80, false},
        {&NetGameSettings::loadgame, -2, false},   {&NetGameSettings::timer, -1, false},
        {&NetGameSettings::timer, NET_SV_MAX_TIMER + 1, false},
    };
    for (const Field &f : fields) {
        NetGameSettings s = Settings(1, 1, 9);
        s.*f.field = f.value;
        EXPECT_EQ(NET_ValidGameSettings(2, 1, &s), f.valid) << f.value;
    }
    EXPECT_TRUE(NET_ValidModeMission(2, 8));
    EXPECT_FALSE(NET_ValidModeMission(3, 1));
    EXPECT_FALSE(NET_ValidModeMission(4, 0));
}

TEST(NetServer, NamesAreCleanedAndCappedAndPeerTextsMustBeNumeric)
{
    // Control characters are dropped one by one: the escape goes but its printable rest "[2J"
    // stays. A percent sign is ordinary text. If nothing is left the name becomes "Player", and
    // forty digits are cut to 29 characters.
    struct {
        const char *in, *out;
    } names[] = {
        {"Grumpy Imp", "Grumpy Imp"},
        {"a\nb\x1b[2Jc", "ab[2Jc"},
        {"", "Player"},
        {"\n\t", "Player"},
        {"%s%n%x", "%s%n%x"},
        {"0123456789012345678901234567890123456789", "01234567890123456789012345678"},
    };
    for (auto &n : names) {
        char *clean = NET_CleanPlayerName(n.in);
        EXPECT_STREQ(clean, n.out);
        free(clean);
    }
    // Accepted is a dotted address of four parts, none above 255, with an optional port from 1 to
    // 65535; names, a bare colon, trailing text and the overlong "0001" are refused.
    struct {
        const char *text;
        bool        ok;
    } addresses[] = {
        {"127.0.0.1", true},   {"127.0.0.1:2342", true}, {"10.0.0.255:1", true}, {"localhost", false},
        {"127.0.0.1:0", false}, {"127.0.0.1:65536", false}, {"256.0.0.1", false},  {"1.2.3", false},
        {"1.2.3.4.5", false},  {"1.2.3.4:", false},       {"", false},          {"1.2.3.4:80x", false},
        {"0001.2.3.4", false},
    };
    for (auto &a : addresses)
        EXPECT_EQ(NET_IsNumericAddress(a.text), a.ok) << a.text;
}

TEST(NetServer, TheMasterServerIsAskedOnlyWhenOneIsConfigured)
{
    Z_InitForTest(1 << 20);
    const char *args[] = {"qel"};
    M_SetCommandLine(1, args);
    // the UDP module cannot resolve the last name (its port is out of range):
    // no lookup leaves the machine
    struct Case { const char *master; std::string warning; } cases[] = {
        {nullptr, ""},
        {"", ""},
        {"master.invalid:65536", "Warning: Failed to resolve address for master server: master.invalid:65536\n"},
    };
    // An unset variable and an empty one both count as no master, without a warning; a name that
    // cannot be resolved gives one warning each time it is used.
    for (const Case &c : cases) {
        if (c.master != nullptr)
            setenv("QEL_MASTER_SERVER", c.master, 1);
        else
            unsetenv("QEL_MASTER_SERVER");
        std::string name = c.master != nullptr ? c.master : "(unset)";
        NET_SV_Start();   // a public server registers at its start
        NET_AddModule(net_server.context, &net_sdl_module);
        testing::internal::CaptureStderr();
        NET_SV_RegisterWithMaster();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning) << "registration, " << name;
        EXPECT_EQ(net_server.master_address, nullptr) << name;
        net_server.running = false;

        testing::internal::CaptureStderr();
        EXPECT_FALSE(NET_Query_StartMasterSearch()) << name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning) << "search, " << name;

        // "-search" says why it found nothing when no master is configured
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        NET_Query_SearchInternet();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning) << "-search, " << name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  c.warning.empty() ? "No master server is configured:\nQEL_MASTER_SERVER names one (host:port).\n" : "")
            << "-search, " << name;
    }
    unsetenv("QEL_MASTER_SERVER");
}

// The host's own client and server over the loopback pipe.
class LocalGame : public ::testing::Test {
protected:
    // The order matters: the zone comes first since packets come from it, and the server is
    // started and has its pipe end before the client connects. net_client is a global that earlier
    // tests may have used, so it is cleared.
    void SetUp() override
    {
        Z_InitForTest(4 << 20);
        std::memset(&net_client, 0, sizeof(net_client));
        gameMode = MODE_COMMERCIAL;
        gameMission = (GameMission)1;
        NET_SV_Start();
        net_client.server_running = true;
        ASSERT_TRUE(net_loop_server_module.InitServer());
        NET_AddModule(net_server.context, &net_loop_server_module);
        ASSERT_TRUE(net_loop_client_module.InitClient());
        NetAddress *server = net_loop_client_module.LookupAddress(nullptr);
        ASSERT_TRUE(NET_CL_Connect(server, false));
        NET_AddressUnref(server);
        NetConnectData data;
        std::memset(&data, 0, sizeof(data));
        data.gamemode = MODE_COMMERCIAL;
        data.gamemission = 1;
        data.max_players = 4;
        // The newline in the name is there to be cleaned away; the first test below expects
        // "HostName".
        NET_CL_SendSYN(&data, "Host\nName");
        Run(50);
    }
    // The client leaves while the server still counts as running, and both flags are then cleared
    // for the next test.
    void TearDown() override
    {
        D_LeaveNetGame();
        net_server.running = false;
        net_client.server_running = false;
    }
    // Each step serves the client before the server, so a message the client sends can be read in
    // the same step, and the answer is seen in the next. The sleep lets clock time pass for
    // anything that is timed.
    static void Run(int32_t steps)
    {
        for (int32_t i = 0; i < steps; ++i) {
            NET_CL_Service();
            NET_SV_Service();
            I_SleepMs(1);
        }
    }
};

TEST_F(LocalGame, TheHostIsAdmittedAsControllerAndListedAsLocalClient)
{
    ASSERT_EQ(net_client.connection.state, NET_CONN_STATE_CONNECTED);
    ASSERT_TRUE(net_client.received_wait_data);
    EXPECT_EQ(net_client.wait_data.num_players, 1);
    EXPECT_EQ(net_client.wait_data.max_players, 4);
    EXPECT_EQ(net_client.wait_data.is_controller, 1);
    EXPECT_EQ(net_client.wait_data.consoleplayer, 0);
    EXPECT_STREQ(net_client.wait_data.player_names[0], "HostName");
    EXPECT_STREQ(net_client.wait_data.player_addrs[0], "local client");
    EXPECT_EQ(net_server.gamemode, MODE_COMMERCIAL);
}

TEST_F(LocalGame, InvalidSettingsKeepTheGameFromStartingAndValidOnesStartIt)
{
    // The launch request takes the server as far as SV_WAITING_START; the game itself needs
    // settings that pass the check.
    NET_CL_RequestLaunch();
    Run(20);
    ASSERT_EQ(net_server.state, SV_WAITING_START);
    // Map 33 is one above the map 32 that the table test admits for this game. The server stays
    // where it is and does not mark the player ready, so a second request can still start the
    // game.
    NetGameSettings bad = Settings(1, 33, 9);
    NET_CL_RequestGameStart(&bad);
    Run(20);
    EXPECT_EQ(net_server.state, SV_WAITING_START);
    EXPECT_FALSE(net_server.clients[0].ready);
    NetGameSettings good = Settings(1, 7, 9);
    good.extratics = 1;
    NET_CL_RequestGameStart(&good);
    Run(20);
    ASSERT_EQ(net_server.state, SV_IN_GAME);
    ASSERT_EQ(net_client.client_state, NET_CLIENT_IN_GAME);
    EXPECT_EQ(net_client.settings.map, 7);
    // The request left num_players at 0; the 1 was filled in before the settings came back to the
    // client.
    EXPECT_EQ(net_client.settings.num_players, 1);
    EXPECT_EQ(net_client.settings.consoleplayer, 0);

    // Alone in the game the server runs at most 10 tics past its window.
    TicCommand cmd;
    std::memset(&cmd, 0, sizeof(cmd));
    for (int32_t tic = 0; tic < 30; ++tic) {
        cmd.forward_move = (int8_t)tic;
        NET_CL_SendTicCommand(&cmd, tic);
        Run(3);
    }
    Run(30);
    EXPECT_EQ(net_server.recv_start, 30u);
    // recv_start is 30 as tics 0 to 29 have all arrived. With the ten tics allowed ahead, sendseq
    // stops at 30 + 10 + 1 = 41, and the client must have received just as many.
    EXPECT_EQ(net_server.clients[0].sendseq, net_server.recv_start + NET_SV_SOLO_AHEAD + 1);
    EXPECT_EQ(net_client.recvtic, (int32_t)net_server.clients[0].sendseq);
}

// Another player's end of the line: the server hears it through a module of
// its own and answers into nothing.
static std::deque<NetPacket *> stand_in_packets;
// Declared early because the address points to the module, while the module's receive function
// hands out the address.
extern NetModule stand_in_module;
// The count starts at 0, and each receive adds the reference that the receiver later drops. The
// address is static, so StandInFree has nothing to release.
static NetAddress stand_in_address = {&stand_in_module, 0, nullptr};
static bool StandInInit() { return true; }
static void StandInSend(NetAddress *, NetPacket *) {}
// Hands out the oldest queued packet, which leaves the queue and belongs to the receiver from then
// on.
static bool StandInRecv(NetAddress **address, NetPacket **packet)
{
    if (stand_in_packets.empty())
        return false;
    *packet = stand_in_packets.front();
    stand_in_packets.pop_front();
    *address = &stand_in_address;
    NET_AddressRef(&stand_in_address);
    return true;
}
static void StandInText(NetAddress *, char *buffer, int32_t size) { M_CopyBounded(buffer, "stand-in", (size_t)size); }
static void StandInFree(NetAddress *) {}
static NetAddress *StandInLookup(const char *) { return nullptr; }
// Starting as client or server is the same here, and a lookup finds nothing: the server learns
// this address only from received packets.
NetModule stand_in_module = {StandInInit, StandInInit, StandInSend, StandInRecv, StandInText, StandInFree, StandInLookup};

static NetConnectData Game(int32_t mode, int32_t mission, int32_t max_players)
{
    NetConnectData data;
    std::memset(&data, 0, sizeof(data));
    data.gamemode = mode;
    data.gamemission = mission;
    data.max_players = max_players;
    return data;
}

// A connection request; protocols false sends an empty list.
static NetPacket *Syn(uint32_t magic, bool protocols = true, const NetConnectData &data = Game(2, 1, 4))
{
    // The fields go in the order in which a request is read: type, magic number, program version,
    // protocols, connect data, player name.
    NetPacket *p = NET_PacketCreate(0);
    NET_PutShortBE(p, PKT_SYN);
    NET_PutLongBE(p, magic);
    NET_PutString(p, "QEL 0.9");
    if (protocols)
        NET_PutProtocolList(p);
    else
        NET_PutByte(p, 0);
    NET_PutConnectData(p, &data);
    NET_PutString(p, "Other");
    return p;
}

// The request of a program on this player's own line.
static void SendFromClient(NetPacket *packet)
{
    // A null address will do, since the client's pipe end has one peer. The pipe copies the
    // packet, so it is destroyed here.
    net_loop_client_module.SendPacket(nullptr, packet);
    NET_PacketDestroy(packet);
}

// What the player, or a watch-only client, is told when the server refuses the connection.
TEST(NetServer, ARefusedPlayerIsToldTheServersReason)
{
    Z_InitForTest(4 << 20);
    const char *args[] = {"qel"};
    M_SetCommandLine(1, args);
    // arrange runs after the client is set up and before its own handshake. It sets the server's
    // state, sends a request on the client's line or lets another player's request get in first.
    struct Case {
        const char *what;
        void (*arrange)();
        const char *reason;
        bool drone = false;
    } cases[] = {
        {"an old program",
         [] { SendFromClient(Syn(NET_OLD_MAGIC_NUMBER)); },
         "You are using an old client version that is not supported by this server. This server is running QEL 1.6."},
        {"no common protocol",
         [] { SendFromClient(Syn(NET_MAGIC_NUMBER, false)); },
         "Version mismatch: server version is: QEL 1.6; client is: QEL 0.9. No common compatible protocol could be "
         "negotiated."},
        {"a game under way", [] { net_server.state = SV_IN_GAME; }, "Server is not currently accepting connections"},
        {"a drone, a game under way", [] { net_server.state = SV_IN_GAME; },
         "Server is not currently accepting connections", true},
        {"one seat, taken",
         [] { stand_in_packets.push_back(Syn(NET_MAGIC_NUMBER, true, Game(2, 1, 1))); },
         "Server is full!"},
        {"another game",
         [] { stand_in_packets.push_back(Syn(NET_MAGIC_NUMBER, true, Game(3, 0, 4))); },
         "Game mismatch: server is vorn (retail), client is vorn2 (commercial)"},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh server, so a seat taken or a game started in the last one does
        // not count.
        NET_SV_Start();
        ASSERT_TRUE(net_loop_server_module.InitServer());
        NET_AddModule(net_server.context, &net_loop_server_module);
        NET_AddModule(net_server.context, &stand_in_module);
        // The queue is freed before net_client is zeroed, because clearing it would lose the
        // pointers to the queued packets.
        NET_Link_FreeQueue(&net_client.connection);
        std::memset(&net_client, 0, sizeof(net_client));
        net_client.server_running = true;
        ASSERT_TRUE(net_loop_client_module.InitClient());
        NetAddress *server = net_loop_client_module.LookupAddress(nullptr);
        ASSERT_TRUE(NET_CL_Connect(server, c.drone));
        NET_AddressUnref(server);

        c.arrange();
        NET_SV_Service();
        NetConnectData data = Game(2, 1, 4);
        data.drone = c.drone;
        char failure[512];
        testing::internal::CaptureStdout();
        bool connected = NET_Handshake(&data, server, failure, sizeof(failure));
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(connected) << c.what;
        EXPECT_EQ(std::string(failure), std::string("D_InitNetGame: Failed to connect to local server: ") + c.reason + "\n")
            << c.what;
        net_server.running = false;
        net_client.server_running = false;
    }
    NET_SV_Start();   // frees what the last case left
    net_server.running = false;
}
