/*
 * Drives the network client against a scripted server, first over the loopback pipe with a fake
 * clock and at the end over real UDP. In the fixture, Send queues packets as the server would,
 * NET_CL_Service lets the client act on them, and Drain or Only collects what it sent back. The
 * cases then look into the globals net_client and ticdata, which SetUp clears. Reliable packets
 * carry running numbers, so a script has to follow the order of the handshake: SYN, launch, game
 * start.
 */
#include <gtest/gtest.h>

#include <SDL_net.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "d_loop.h"
#include "d_mode.h"
#include "i_system.h"
#include "m_argv.h"
#include "net_client.h"
#include "net_io.h"
#include "net_loop.h"
#include "net_sdl.h"
#include "net_packet.h"
#include "net_structrw.h"
#include "z_zone.h"

// The time in milliseconds that the client sees. A delay just advances it, so code that waits for
// a timeout gets there at once instead of sleeping.
static uint64_t fake_ms;
static uint64_t FakeTicks() { return fake_ms; }
static void     FakeDelay(uint32_t ms) { fake_ms += ms; }

// One packet the client sent, as the server end of the pipe got it.
struct Sent {
    // The type without the reliable bit, so cases can compare it with the PKT_ values directly.
    int32_t              type;
    std::vector<uint8_t> payload;   // after the type (and the reliable header)
};

// The client over the loopback pipe with a scripted server at the other end.
class Client : public ::testing::Test {
protected:
    NetAddress *to_client = nullptr;
    // Starts at 0 in each case and goes up with every reliable Send, including packets whose
    // content the client then refuses.
    uint8_t     server_seq = 0;   // reliable numbers the script sends

    void SetUp() override
    {
        const char *args[] = {"qel", "-nogui"};
        M_SetCommandLine(2, args);
        // what an earlier case left queued lives in the zone about to go
        NET_Link_FreeQueue(&net_client.connection);
        net_loop_client_module.InitClient();
        net_loop_server_module.InitServer();
        Z_InitForTest(1 << 20);
        // Set before the tick source is installed, so that the first reading already sees 5000.
        fake_ms = 5000;
        I_SetTickSource(FakeTicks, FakeDelay);
        (void)I_MillisecondsSinceStart();
        // This wipes the connection's queue pointers too, so the queue has to be freed before this
        // point.
        std::memset(&net_client, 0, sizeof(net_client));
        std::memset(ticdata, 0, sizeof(ticdata));
        gameMode = MODE_COMMERCIAL;   // the game the starts below are checked against
        gameMission = (GameMission)1;
        to_client = net_loop_server_module.LookupAddress(nullptr);
        NetAddress *server = net_loop_client_module.LookupAddress(nullptr);
        // Succeeds without an answer from the server. The state becomes connected when a case has
        // sent the SYN reply and serviced it.
        ASSERT_TRUE(NET_CL_Connect(server, false));
        // Gives back the reference from the lookup; the client holds one of its own.
        NET_AddressUnref(server);
    }

    void TearDown() override { I_SetTickSource(nullptr); }

    // Writes the type, for a reliable packet with the top bit set and a one-byte number after it,
    // then whatever the callback adds. A reliable launch with number 1 starts 0x80, PKT_LAUNCH, 1.
    // The packet waits in the pipe until the client is serviced, and the local copy is destroyed
    // here.
    void Send(int32_t type, const std::function<void(NetPacket *)> &payload = nullptr, bool reliable = false)
    {
        NetPacket *p = NET_PacketCreate(10);
        NET_PutShortBE(p, (uint32_t)type | (reliable ? NET_RELIABLE_PACKET : 0));
        if (reliable)
            NET_PutByte(p, server_seq++);
        if (payload)
            payload(p);
        NET_SendTo(to_client, p);
        NET_PacketDestroy(p);
    }

    // Sends the bytes exactly as given, for packets that Send could not build, such as half a
    // type. It does not touch server_seq.
    void SendBytes(const std::vector<uint8_t> &bytes)
    {
        NetPacket *p = NET_PacketDuplicate(bytes.data(), bytes.size());
        NET_SendTo(to_client, p);
        NET_PacketDestroy(p);
    }

    // Empties the client's side of the pipe. Both the packet and the sender's address belong to
    // the receiver, so both are released on every round.
    std::vector<Sent> Drain()
    {
        std::vector<Sent> out;
        NetAddress *from;
        NetPacket *p;
        while (net_loop_server_module.RecvPacket(&from, &p)) {
            uint32_t word = 0;
            NET_GetShortBE(p, &word);
            Sent s{(int32_t)(word & 0x7FFF), {}};
            // Steps over the reliable number, so the payload starts at the same place for both
            // kinds of packet.
            if (word & NET_RELIABLE_PACKET)
                ++p->pos;
            s.payload.assign(p->data + p->pos, p->data + p->len);
            out.push_back(s);
            NET_PacketDestroy(p);
            NET_AddressUnref(from);
        }
        return out;
    }

    // Drains the whole pipe and drops the other types, so a second call for another type finds
    // nothing unless the client has sent more since.
    std::vector<Sent> Only(int32_t type)
    {
        std::vector<Sent> out;
        for (Sent &s : Drain())
            if (s.type == type)
                out.push_back(s);
        return out;
    }

    void Connected()
    {
        // Reliable number 0. The two strings are the server's version and the protocol it chose.
        Send(PKT_SYN, [](NetPacket *p) { NET_PutString(p, "QEL 1.6"); NET_PutString(p, "VELMORINE_VORN_0"); }, true);
        NET_CL_Service();
        ASSERT_EQ(net_client.connection.state, NET_CONN_STATE_CONNECTED);
    }

    // A start that the client accepts for a player; cases alter single fields from here. A drone
    // would need a console player of -1.
    static NetGameSettings TwoPlayerSettings(int32_t console)
    {
        NetGameSettings s{};
        s.dup = 1; s.extratics = 1; s.num_players = 2; s.consoleplayer = console; s.skill = 2;
        s.episode = 1; s.map = 1; s.gameversion = 9; s.loadgame = -1;
        return s;
    }

    // Takes the client from the handshake to a running game, with a refused start on the way. The
    // numbers used are 0 for the SYN, 1 for the launch, 2 for the refused start and 3 for the good
    // one, so server_seq is 4 afterwards.
    void InGame(int32_t console = 0)
    {
        Connected();
        Send(PKT_LAUNCH, [](NetPacket *p) { NET_PutByte(p, 2); }, true);
        NET_CL_Service();
        NetGameSettings s = TwoPlayerSettings(console);
        // A start outside the game's mode table is dropped like any bad start.
    NetGameSettings outside = s;
    outside.map = 33;
    Send(PKT_GAME_START, [&](NetPacket *p) { NET_PutGameSettings(p, &outside); }, true);
    NET_CL_Service();
    EXPECT_EQ(net_client.client_state, NET_CLIENT_WAIT_START);

    Send(PKT_GAME_START, [&](NetPacket *p) { NET_PutGameSettings(p, &s); }, true);
        NET_CL_Service();
        ASSERT_EQ(net_client.client_state, NET_CLIENT_IN_GAME);
        // Throws away the acknowledgements and the like from the way in, so that a case sees just
        // what it provokes itself.
        Drain();
    }

    // Server game data: tics first.. with the given players' commands.
    void GameData(int32_t first, int32_t count, uint32_t mask, int8_t forward = 0, int32_t latency = 0)
    {
        // The first tic and the count are one byte each. Every tic then has a 16-bit latency, a
        // mask of players and one command for each bit set, in rising player order. All players in
        // the mask get the same forward move.
        Send(PKT_GAME_DATA, [&](NetPacket *p) {
            NET_PutByte(p, (uint32_t)first);
            NET_PutByte(p, (uint32_t)count);
            for (int32_t i = 0; i < count; ++i) {
                // Sixteen bits on the wire: -32768, used by the clock case below, goes out as
                // 0x8000 and is the lowest value that fits.
                NET_PutShortBE(p, (uint32_t)latency);
                NET_PutByte(p, mask);
                for (int32_t b = 0; b < 8; ++b) {
                    if (mask & (1u << b)) {
                        TicDiff d{};
                        d.diff = NET_TICDIFF_FORWARD;
                        d.cmd.forward_move = forward;
                        NET_PutTicDiff(p, &d, false);
                    }
                }
            }
        });
    }

    // Resend requests the client sent: {first tic, count}.
    std::vector<std::pair<int32_t, int32_t>> ResendRequests()
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (Sent &s : Only(PKT_RESEND_REQUEST)) {
            // Four bytes of first tic, most significant first, then one byte of count: 0 0 0 1 1
            // asks for tic 1 alone.
            const std::vector<uint8_t> &b = s.payload;
            out.push_back({(int32_t)((uint32_t)b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]), b[4]});
        }
        return out;
    }
};

TEST_F(Client, FollowsTheServerIntoTheGame)
{
    testing::internal::CaptureStderr();
    Send(PKT_SYN, [](NetPacket *p) { NET_PutString(p, "QEL 1.5"); NET_PutString(p, "VELMORINE_VORN_0"); }, true);
    NET_CL_Service();
    std::string err = testing::internal::GetCapturedStderr();
    // A different version is reported but does not stop the connection.
    EXPECT_NE(err.find("This is 'QEL 1.6', but the server is 'QEL 1.5'."), std::string::npos) << err;
    EXPECT_EQ(net_client.connection.state, NET_CONN_STATE_CONNECTED);
    EXPECT_TRUE(net_client.waiting_for_launch);
    // The SYN was reliable, so it has to be acknowledged, and just once.
    EXPECT_EQ(Only(PKT_RELIABLE_ACK).size(), 1u);

    NetWaitData w{};
    w.num_players = 2; w.max_players = 4; w.consoleplayer = 1; w.is_controller = 1;
    Send(PKT_WAITING_DATA, [&](NetPacket *p) { NET_PutWaitData(p, &w); });
    NET_CL_Service();
    EXPECT_TRUE(net_client.received_wait_data);
    EXPECT_EQ(net_client.wait_data.consoleplayer, 1);

    Send(PKT_LAUNCH, [](NetPacket *p) { NET_PutByte(p, 2); }, true);
    NET_CL_Service();
    EXPECT_EQ(net_client.client_state, NET_CLIENT_WAIT_START);
    EXPECT_FALSE(net_client.waiting_for_launch);

    NetGameSettings s = TwoPlayerSettings(1);
    NET_CL_RequestGameStart(&s);
    NET_CL_Service();
    std::vector<Sent> start = Only(PKT_GAME_START);
    ASSERT_EQ(start.size(), 1u);
    // Pins the size of the settings on the wire; a field added or dropped in NET_PutGameSettings
    // shows up here.
    EXPECT_EQ(start[0].payload.size(), 22u);

    Send(PKT_GAME_START, [&](NetPacket *p) { NET_PutGameSettings(p, &s); }, true);
    NET_CL_Service();
    EXPECT_EQ(net_client.client_state, NET_CLIENT_IN_GAME);
    EXPECT_EQ(net_client.settings.consoleplayer, 1);

    // A second game start is refused and the game goes on.
    NetGameSettings other = TwoPlayerSettings(0);
    Send(PKT_GAME_START, [&](NetPacket *p) { NET_PutGameSettings(p, &other); }, true);
    NET_CL_Service();
    EXPECT_EQ(net_client.client_state, NET_CLIENT_IN_GAME);
    EXPECT_EQ(net_client.settings.consoleplayer, 1);
}

TEST_F(Client, RejectionEndsTheAttempt)
{
    // Sent before any SYN reply, so the refusal meets a client that is still connecting.
    Send(PKT_REJECT, [](NetPacket *p) { NET_PutString(p, "Version mismatch"); });
    testing::internal::CaptureStdout();
    NET_CL_Service();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Disconnected from server.\n");
    EXPECT_EQ(net_client.connection.state, NET_CONN_STATE_DISCONNECTED);
    EXPECT_EQ(net_client.connection.reason, NET_DISCONNECT_REMOTE);
    EXPECT_STREQ(net_client.reject_reason, "Version mismatch");
    EXPECT_FALSE(net_client.connected);
    // The address is let go as well; nothing may use it after a refusal.
    EXPECT_EQ(net_client.server_addr, nullptr);
}

TEST_F(Client, WaitingDataIsCheckedBeforeUse)
{
    Connected();
    // Each change spoils one field of a valid packet. A drone must have console player -1 exactly,
    // a player a number from 0 up to one less than num_players, and ready_players may not exceed
    // num_players, nor num_players max_players. Nine slots are too many.
    struct Case { const char *what; bool drone; void (*change)(NetWaitData *); bool kept; } cases[] = {
        {"a player", false, [](NetWaitData *) {}, true},
        {"a drone as -1", true, [](NetWaitData *d) { d->consoleplayer = -1; }, true},
        {"a drone as player 0", true, [](NetWaitData *) {}, false},
        {"a player as -1", false, [](NetWaitData *d) { d->consoleplayer = -1; }, false},
        {"a drone as -2", true, [](NetWaitData *d) { d->consoleplayer = -2; }, false},
        {"console player past the players", false, [](NetWaitData *d) { d->consoleplayer = 2; }, false},
        {"more players than slots", false, [](NetWaitData *d) { d->max_players = 1; }, false},
        {"more ready than players", false, [](NetWaitData *d) { d->ready_players = 3; }, false},
        {"nine slots", false, [](NetWaitData *d) { d->max_players = 9; }, false},
    };
    for (auto &c : cases) {
        NetWaitData w{};
        w.num_players = 2; w.ready_players = 2; w.max_players = 4; w.consoleplayer = 0;
        c.change(&w);
        net_client.drone = c.drone;
        // Cleared every time, since it stays set after a packet that was kept and would make the
        // next refused one look accepted.
        net_client.received_wait_data = false;
        Send(PKT_WAITING_DATA, [&](NetPacket *p) { NET_PutWaitData(p, &w); });
        NET_CL_Service();
        EXPECT_EQ(net_client.received_wait_data, c.kept) << c.what;
    }
}

TEST_F(Client, GameStartSettingsAreCheckedBeforeUse)
{
    Connected();
    Send(PKT_LAUNCH, [](NetPacket *p) { NET_PutByte(p, 2); }, true);
    NET_CL_Service();
    // No row may be accepted: one that was would put the client into the game, and the rows after
    // it would no longer meet a client waiting for its start.
    struct Case { const char *what; bool drone; int32_t players; int32_t console; } cases[] = {
        {"nine players", false, 9, 0},
        {"console player past the players", false, 2, 2},
        {"a player without a number", false, 2, -1},
        {"a drone with a number", true, 2, 0},
        {"a drone as -2", true, 2, -2},
    };
    for (auto &c : cases) {
        net_client.drone = c.drone;
        NetGameSettings s = TwoPlayerSettings(c.console);
        s.num_players = c.players;
        Send(PKT_GAME_START, [&](NetPacket *p) { NET_PutGameSettings(p, &s); }, true);
        NET_CL_Service();
        EXPECT_EQ(net_client.client_state, NET_CLIENT_WAIT_START) << c.what;
    }
}

// Short and malformed packets of every type the client reads are dropped
// without effect.
TEST_F(Client, MalformedPacketsAreDropped)
{
    InGame();
    // One good tic first, so that the window stands at 1 and a wrongly accepted packet would
    // visibly move it.
    GameData(0, 1, 3);
    NET_CL_Service();
    ASSERT_EQ(net_client.recvtic, 1);
    NetClientState before = net_client;

    // Packets cut off at one field after another, with a few whole ones whose numbers are out of
    // range. A resend request from tic 0x7FFFFFFF for 255 tics would run past the largest 32-bit
    // signed number. The one row with the reliable bit lacks its number, so recv_seq must not
    // move.
    const std::vector<std::vector<uint8_t>> cases = {
        {},                                   // no type
        {0x00},                               // half a type
        {0x80, PKT_LAUNCH},                   // reliable without its number
        {0, PKT_GAME_DATA},                   // no header
        {0, PKT_GAME_DATA, 1},                // half a header
        {0, PKT_GAME_DATA, 1, 1},             // no tic
        {0, PKT_GAME_DATA, 1, 1, 0, 0, 1},    // a player without a command
        {0, PKT_GAME_DATA, 1, 1, 0, 0, 1, 0xFF, 1},   // a command cut short
        {0, PKT_RESEND_REQUEST, 0, 0, 0},     // short start
        {0, PKT_RESEND_REQUEST, 0, 0, 0, 0},  // no count
        {0, PKT_RESEND_REQUEST, 0x80, 0, 0, 0, 5},   // a negative tic
        {0, PKT_RESEND_REQUEST, 0x7F, 0xFF, 0xFF, 0xFF, 255},   // past the last tic number
        {0, PKT_WAITING_DATA, 2, 0, 0, 4, 0, 0},     // names missing
        {0, PKT_CONSOLE_MESSAGE, 'h', 'i'},   // no terminator
        {0, PKT_REJECT},
        {0, PKT_SYN},
        {0, PKT_SYN, 'Q', 0},
        {0, PKT_RELIABLE_ACK},
        {0, 0x7F, 0x7F},                      // an unknown type
    };
    testing::internal::CaptureStdout();
    // Everything is queued before a single service, so one bad packet must not keep the client
    // from dealing with the next.
    for (size_t i = 0; i < cases.size(); ++i)
        SendBytes(cases[i]);
    NET_CL_Service();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    // A reject without its text must not end the connection.
    EXPECT_TRUE(net_client.connected);
    EXPECT_EQ(net_client.client_state, NET_CLIENT_IN_GAME);
    EXPECT_EQ(net_client.recvtic, 1);
    EXPECT_EQ(net_client.recv_window_start, 1);
    EXPECT_EQ(net_client.connection.recv_seq, before.connection.recv_seq);
    // The cut packets for tic 1 must not leave a half-filled entry in the window.
    EXPECT_FALSE(net_client.recv_window[0].active);
    std::vector<Sent> sent = Drain();
    for (Sent &s : sent)
        EXPECT_NE(s.type, PKT_GAME_DATA) << "nothing was resent";
}

TEST_F(Client, ReceivedTicsRebuildTheOtherPlayersCommands)
{
    InGame(0);
    ticdata[0].cmds[0].forward_move = 99;   // the tic maker's own command
    // Mask 0x2 is player 1 alone. Tics 0 and 1 are both complete, so recvtic and the start of the
    // window move to 2.
    GameData(0, 2, 0x2, 25);   // as a server sends it: never this player's own
    NET_CL_Service();
    EXPECT_EQ(net_client.recvtic, 2);
    EXPECT_EQ(ticdata[0].ingame[0], 1);   // still in the game by its own tic maker
    EXPECT_EQ(net_client.recv_window_start, 2);
    EXPECT_EQ(ticdata[0].cmds[0].forward_move, 99);   // left alone
    EXPECT_EQ(ticdata[0].cmds[1].forward_move, 25);
    EXPECT_EQ(ticdata[1].ingame[1], 1);
    EXPECT_EQ(ticdata[1].ingame[2], 0);

    // A tic behind the window is read but not stored, and asks nothing.
    GameData(1, 1, 0x3, 7);
    NET_CL_Service();
    // Tic 1 was already passed on, so the late copy changes nothing.
    EXPECT_EQ(net_client.recvtic, 2);
    EXPECT_TRUE(ResendRequests().empty());
}

TEST_F(Client, GapsAreRequestedOnceThenAgainAfterTheTimeOut)
{
    InGame();
    // Tic 3 comes first. Tics 0 to 2 are missing, so one request for {0, 3} goes out and no tic is
    // handed on yet.
    GameData(3, 1, 0x3);
    NET_CL_Service();
    EXPECT_EQ(ResendRequests(), (std::vector<std::pair<int32_t, int32_t>>{{0, 3}}));
    EXPECT_EQ(net_client.recvtic, 0);

    GameData(4, 1, 0x3);   // the gap is already asked for
    NET_CL_Service();
    EXPECT_TRUE(ResendRequests().empty());

    // 301 ms without the missing tics is long enough for the same request to go out again.
    fake_ms += 301;
    NET_CL_Service();
    EXPECT_EQ(ResendRequests(), (std::vector<std::pair<int32_t, int32_t>>{{0, 3}}));

    GameData(0, 3, 0x3);
    NET_CL_Service();
    // Tics 3 and 4 were held in the window, so once 0 to 2 arrive all five are passed on at once.
    EXPECT_EQ(net_client.recvtic, 5);
}

TEST_F(Client, SilenceRequestsTheNextTicAndDataIsAcknowledged)
{
    InGame();
    GameData(0, 1, 0x3);
    NET_CL_Service();
    // Data that is not answered by tics of our own is acknowledged after a short wait. The byte is
    // the next tic expected, 1.
    fake_ms += 201;
    NET_CL_Service();
    std::vector<Sent> acks = Only(PKT_GAME_DATA_ACK);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].payload, std::vector<uint8_t>{1});

    // 201 + 799 is exactly 1000 ms since the last data, which is not yet too long; the next
    // millisecond makes it so.
    fake_ms += 799;
    NET_CL_Service();
    EXPECT_TRUE(ResendRequests().empty());
    fake_ms += 1;   // more than a second since the last game data
    NET_CL_Service();
    EXPECT_EQ(ResendRequests(), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
}

TEST_F(Client, SendsTicsAndAnswersResendRequests)
{
    InGame();
    TicCommand cmd{};
    for (int32_t tic = 0; tic < 3; ++tic) {
        // A different move for each tic, so that the commands are not all alike.
        cmd.forward_move = (int8_t)(tic + 1);
        NET_CL_SendTicCommand(&cmd, tic);
    }
    std::vector<Sent> data = Only(PKT_GAME_DATA);
    ASSERT_EQ(data.size(), 3u);
    // receive-window start, first tic, count; the last carries tics 1-2 (one extra tic)
    EXPECT_EQ(std::vector<uint8_t>(data[2].payload.begin(), data[2].payload.begin() + 3),
              (std::vector<uint8_t>{0, 1, 2}));

    // Sends one resend request and returns {first tic, count} of every game-data packet it brings
    // back. The acknowledgement byte in front is left out.
    auto request = [&](int32_t first, int32_t count) {
        Send(PKT_RESEND_REQUEST, [&](NetPacket *p) { NET_PutLongBE(p, (uint32_t)first); NET_PutByte(p, (uint32_t)count); });
        NET_CL_Service();
        std::vector<std::vector<uint8_t>> heads;
        for (Sent &s : Only(PKT_GAME_DATA))
            heads.push_back({s.payload[1], s.payload[2]});
        return heads;
    };
    // Tics 1 to 5 are asked for, but just 1 and 2 have been sent.
    EXPECT_EQ(request(1, 5), (std::vector<std::vector<uint8_t>>{{1, 2}}));   // trimmed to what is held
    EXPECT_TRUE(request(200, 3).empty());   // "don't have the tics to resend"
    EXPECT_TRUE(request(0, 0).empty());
    // The window has 128 slots and 128 % 128 = 0, so the tic number kept in the slot has to be
    // compared as well.
    EXPECT_TRUE(request(128, 1).empty());   // same window slot as tic 0, another tic

    // A server asking for more extra tics than the window holds gets the window.
    net_client.settings.extratics = 255;
    NET_CL_SendTicCommand(&cmd, 300);
    data = Only(PKT_GAME_DATA);
    ASSERT_EQ(data.size(), 1u);
    // 128 tics ending at 300 start at 173, which still fits in the one byte.
    EXPECT_EQ(data[0].payload[1], (uint8_t)(300 - 127));
    EXPECT_EQ(data[0].payload[2], 128);
}

TEST_F(Client, ClockFilterFollowsTheFormulaAndCannotOverflow)
{
    InGame();
    // Tic 0 back before this machine sent it: no latency measured yet.
    fake_ms += 40;
    // No send time exists for tic 0, so the measured latency stays 0 and the error is 0 - 10 =
    // -10.
    GameData(0, 1, 0x3, 0, 10);
    NET_CL_Service();
    EXPECT_EQ(net_client.latency, 0);
    EXPECT_EQ(net_client.cumul_error, -10);
    net_client.cumul_error = 0;
    net_client.last_error = 0;
    // Moves the window back so that tic 0 can be received a second time, now with a send time to
    // measure from. The sums are cleared so the worked figures below start from zero.
    net_client.recv_window_start = 0;

    TicCommand cmd{};
    NET_CL_SendTicCommand(&cmd, 0);
    fake_ms += 40;
    // 40 measured minus 10 reported is an error of 30, and the offset comes to 137625 once the
    // fraction is cut.
    GameData(0, 1, 0x3, 0, 10);   // back after 40 ms; the server says 10
    NET_CL_Service();
    // error 30: 0.1 * 30 * 65536 - 0.01 * 30 * 65536 + 1310.72 * (0 - 30)
    EXPECT_EQ(net_client.time_offset, (int32_t)std::trunc(196608.0 - 19660.8 - 39321.6));
    EXPECT_EQ(net_client.latency, 40);
    EXPECT_EQ(net_client.cumul_error, 30);

    // A server reporting absurd latencies: the products with 65536 leave 32
    // bits at once; the filter follows the formula in full and saturates.
    auto saturate = [](double v) {
        // Limits the value before the cast, because converting a double outside the range of
        // int32_t is undefined behaviour.
        return v >= 2147483647.0 ? 2147483647 : v <= -2147483648.0 ? INT32_MIN : (int32_t)v;
    };
    // What the step above left behind: both the running sum and the last error are 30.
    double cumul = 30, last = 30;
    for (int32_t tic = 1; tic < 40; ++tic) {
        NET_CL_SendTicCommand(&cmd, tic);
        GameData(tic, 1, 0x3, 0, -32768);
        // The clock moves between the send and the service, and the age of the tic is taken at the
        // service, so 20000 ms are measured.
        fake_ms += 20000;
        NET_CL_Service();
        // 52768 * 65536 is 3,458,203,648, already beyond 32 bits. The first round still ends in
        // range: 345,820,364.8 - 34,601,697.28 - 69,124,751.36 = 242,093,916.16. From the second
        // round on the last term is zero, since the error no longer changes.
        double error = 20000.0 + 32768.0;
        cumul += error;
        double expected = 0.1 * error * 65536 - 0.01 * cumul * 65536 + 1310.72 * (last - error);
        last = error;
        ASSERT_EQ(net_client.time_offset, saturate(std::trunc(expected))) << tic;
        ASSERT_EQ(net_client.cumul_error, (int32_t)cumul) << tic;
        Drain();
    }

    // Ten below the limit, so an error of 52768 would wrap the sum. It has to stop at INT32_MAX,
    // and the correction from so large a sum pushes the offset to its lower limit.
    net_client.cumul_error = INT32_MAX - 10;
    NET_CL_SendTicCommand(&cmd, 40);
    GameData(40, 1, 0x3, 0, -32768);
    fake_ms += 20000;
    NET_CL_Service();
    EXPECT_EQ(net_client.cumul_error, INT32_MAX);
    EXPECT_EQ(net_client.time_offset, INT32_MIN);
}

TEST_F(Client, DisconnectFromTheServerEndsTheGameOnce)
{
    InGame();
    testing::internal::CaptureStdout();
    Send(PKT_DISCONNECT);
    NET_CL_Service();
    // The second service finds the client already disconnected and must not print the message
    // again.
    NET_CL_Service();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Disconnected from server.\n");
    EXPECT_FALSE(net_client.connected);
    EXPECT_EQ(Only(PKT_DISCONNECT_ACK).size(), 1u);
}

TEST_F(Client, ADroneThatLosesTheServerStops)
{
    // Set before connecting, so the whole session runs as a drone.
    net_client.drone = true;
    Connected();
    Send(PKT_DISCONNECT);
    // The exit happens in a child process, which leaves this one free to go on with the other
    // cases.
    EXPECT_EXIT(NET_CL_Service(), testing::ExitedWithCode(255), "Disconnected from server in drone mode.");
}

TEST_F(Client, LeavingGivesUpAfterFiveSeconds)
{
    InGame();
    testing::internal::CaptureStderr();
    uint64_t start = fake_ms;
    // The script never answers, so the client keeps asking until its time is up. The fake delay
    // makes the five seconds pass without real waiting.
    D_LeaveNetGame();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("NET_CL_Disconnect: Timeout while disconnecting from server"),
              std::string::npos);
    EXPECT_GE(fake_ms - start, 5000u);
    EXPECT_LE(fake_ms - start, 5010u);
    EXPECT_FALSE(net_client.connected);
    // Five requests in five seconds, so the client repeats itself at about one a second rather
    // than on every pass.
    EXPECT_EQ(Only(PKT_DISCONNECT).size(), 5u);
}

// The handshake and a game-data round over real UDP on 127.0.0.1, against a
// bare socket playing the server; every wait is bounded.
TEST(ClientOverUdp, ConnectsAndExchangesGameData)
{
    SDLNet_Init();
    UDPsocket server = nullptr;
    // Starts from a port between 20000 and 39999 taken from the process id, so tests running side
    // by side seldom meet, and steps upward until one opens.
    for (int32_t port = 20000 + (int32_t)((getpid() * 7) % 20000); server == nullptr; ++port)
        server = SDLNet_UDP_Open((uint16_t)(port == 2342 ? 2343 : port));
    // Channel -1 gives the socket's own address. Its port is in network byte order, hence the
    // Read16.
    uint16_t server_port = SDLNet_Read16(&SDLNet_UDP_GetPeerAddress(server, -1)->port);

    const char *args[] = {"qel", "-nogui"};
    M_SetCommandLine(2, args);
    Z_InitForTest(1 << 20);
    // Back to the real clock, since packets now take real time to arrive.
    I_SetTickSource(nullptr);
    std::memset(&net_client, 0, sizeof(net_client));
    std::string name = "127.0.0.1:" + std::to_string(server_port);
    NetAddress *address = net_sdl_module.LookupAddress(name.c_str());
    ASSERT_NE(address, nullptr);
    ASSERT_TRUE(NET_CL_Connect(address, false));
    NET_AddressUnref(address);
    // The address is still valid after the unref because the client keeps a reference.
    EXPECT_EQ(address->refcount, 1);   // the client's own

    NetConnectData data{};
    data.max_players = 4;
    NET_CL_SendSYN(&data, "Tired Lich");

    UDPpacket *in = SDLNet_AllocPacket(1500);
    // Polls for about two seconds at most and drops datagrams of other types. The match stays in
    // the shared packet, where the callers read its bytes and its sender.
    auto wait_for_datagram = [&](uint32_t type) {
        for (int i = 0; i < 2000; ++i) {
            if (SDLNet_UDP_Recv(server, in) == 1 && in->len >= 2 && SDLNet_Read16(in->data) == type)
                return true;
            SDL_Delay(1);
        }
        return false;
    };
    ASSERT_TRUE(wait_for_datagram(PKT_SYN));
    // A copy, since the shared packet is overwritten by the next receive. The reads below each
    // move its position, so they must follow the order on the wire: type, magic number, version,
    // protocols, connect data, player name.
    NetPacket *syn = NET_PacketDuplicate(in->data, (uint64_t)in->len);
    uint32_t word, magic;
    ASSERT_TRUE(NET_GetShortBE(syn, &word) && NET_GetLongBE(syn, &magic));
    EXPECT_EQ(magic, NET_MAGIC_NUMBER);
    EXPECT_STREQ(NET_GetString(syn), "QEL 1.6");
    EXPECT_EQ(NET_GetProtocolChoice(syn), NET_PROTOCOL_VORN);
    NetConnectData back{};
    EXPECT_TRUE(NET_GetConnectData(syn, &back));
    EXPECT_STREQ(NET_GetString(syn), "Tired Lich");
    NET_PacketDestroy(syn);

    auto answer = [&](const std::vector<uint8_t> &bytes) {
        UDPpacket out{};
        // Replies to whoever sent the last datagram received, so a wait must have succeeded before
        // the first answer.
        out.address = in->address;
        out.data = const_cast<uint8_t *>(bytes.data());
        out.len = (int)bytes.size();
        SDLNet_UDP_Send(server, -1, &out);
    };
    // A reliable SYN with number 0, followed by two strings that each need their closing zero
    // byte.
    std::vector<uint8_t> reply = {0x80, PKT_SYN, 0};
    for (char c : std::string("QEL 1.6")) reply.push_back((uint8_t)c);
    reply.push_back(0);
    for (char c : std::string("VELMORINE_VORN_0")) reply.push_back((uint8_t)c);
    reply.push_back(0);
    answer(reply);
    // Delivery is not immediate, so the client is serviced again and again until the state changes
    // or the tries run out.
    for (int i = 0; i < 2000 && net_client.connection.state != NET_CONN_STATE_CONNECTED; ++i) {
        NET_CL_Service();
        SDL_Delay(1);
    }
    ASSERT_EQ(net_client.connection.state, NET_CONN_STATE_CONNECTED);
    EXPECT_TRUE(wait_for_datagram(PKT_RELIABLE_ACK));

    // Straight into the game: launch, then the start.
    answer({0x80, PKT_LAUNCH, 1, 2});
    NetPacket *start = NET_PacketCreate(10);
    NET_PutShortBE(start, PKT_GAME_START | NET_RELIABLE_PACKET);
    // Number 2, after 0 for the SYN and 1 for the launch.
    NET_PutByte(start, 2);
    NetGameSettings s{};
    s.dup = 1; s.num_players = 2; s.consoleplayer = 1;
    s.episode = 1; s.map = 1; s.gameversion = 9; s.skill = 2; s.loadgame = -1;
    // The start is checked against the game being played, and this test has no fixture to set it.
    gameMode = MODE_COMMERCIAL;
    gameMission = (GameMission)1;
    NET_PutGameSettings(start, &s);
    answer(std::vector<uint8_t>(start->data, start->data + start->len));
    NET_PacketDestroy(start);
    for (int i = 0; i < 2000 && net_client.client_state != NET_CLIENT_IN_GAME; ++i) {
        NET_CL_Service();
        SDL_Delay(1);
    }
    ASSERT_EQ(net_client.client_state, NET_CLIENT_IN_GAME);

    TicCommand cmd{};
    cmd.forward_move = 12;
    NET_CL_SendTicCommand(&cmd, 0);
    ASSERT_TRUE(wait_for_datagram(PKT_GAME_DATA));
    // receive-window start 0, first tic 0, one tic, latency 0, the forward move
    EXPECT_EQ(std::vector<uint8_t>(in->data + 2, in->data + in->len), (std::vector<uint8_t>{0, 0, 1, 0, 0, 1, 12}));

    // First tic 0, one tic, latency 0, mask 3 for both players. Player 0 has the forward flag and
    // a move of 7; player 1 has flags of 0, so no value follows.
    answer({0, PKT_GAME_DATA, 0, 1, 0, 0, 3, 1, 7, 0});   // player 0 moves; player 1 is this machine
    for (int i = 0; i < 2000 && net_client.recvtic == 0; ++i) {
        NET_CL_Service();
        SDL_Delay(1);
    }
    EXPECT_EQ(net_client.recvtic, 1);
    EXPECT_EQ(ticdata[0].cmds[0].forward_move, 7);

    SDLNet_FreePacket(in);
    SDLNet_UDP_Close(server);
}
