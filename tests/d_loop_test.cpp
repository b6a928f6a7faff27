#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "d_event.h"
#include "d_loop.h"
#include "d_main.h"
#include "deh_str.h"
#include "g_game.h"
#include "g_input.h"
#include "i_input.h"
#include "i_system.h"
#include "i_video.h"
#include "m_argv.h"
#include "net_client.h"
#include "net_defs.h"
#include "net_loop.h"
#include "p_tick.h"
#include "p_user.h"
#include "z_zone.h"

// A fake millisecond clock: sleeping moves it on.
static uint64_t fake_ms;
static uint64_t FakeTicks() { return fake_ms; }
static void     FakeDelay(uint32_t ms) { fake_ms += ms; }

constexpr uint64_t CLOCK_START = 1000;

// Puts the clock at the first millisecond of tic n since the start.
static void SetClockTic(int64_t n)
{
    fake_ms = CLOCK_START + (uint64_t)((n * 1000 + 34) / 35);
}

static int64_t ClockTic()
{
    return (int64_t)(fake_ms - CLOCK_START) * 35 / 1000;
}

static void SetArgs(std::vector<const char *> args)
{
    M_SetCommandLine((int32_t)args.size(), args.data());
}

// What the scripted loop interface saw.
struct RunRecord {
    int32_t    gametic;
    TicCommand cmd;          // slot 0's command as RunTic got it
    TicCommand *cmds;        // the ring entry handed over
    int32_t    ingame[NET_MAXPLAYERS];
};

static std::vector<RunRecord> runs;
static std::vector<int32_t>   built;     // made-tic numbers handed to the builder
static int32_t                events_calls;
static int32_t                menu_calls;
static void (*build_extra)(TicCommand *cmd, int32_t maketic);

static void ScriptProcessEvents() { ++events_calls; }
static void ScriptRunMenu()       { ++menu_calls; }

static void ScriptBuild(TicCommand *cmd, int32_t tic)
{
    built.push_back(tic);
    cmd->turn = (int16_t)tic;   // lets each run tell which command it got
    if (build_extra)
        build_extra(cmd, tic);
}

static void ScriptRunTic(TicCommand *cmds, int32_t *ingame)
{
    RunRecord r;
    r.gametic = gametic;
    r.cmd = cmds[0];
    r.cmds = cmds;
    std::memcpy(r.ingame, ingame, sizeof(r.ingame));
    runs.push_back(r);
}

static const LoopInterface script_loop = {
    ScriptProcessEvents, ScriptBuild, ScriptRunTic, ScriptRunMenu,
};

class TicLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetArgs({"qel", "-nogui"});
        fake_ms = CLOCK_START;
        I_SetTickSource(FakeTicks, FakeDelay);
        (void)I_MillisecondsSinceStart();   // takes the clock base
        D_ResetLoopForTest();
        net_loop_server_module.InitServer();   // drops packets sent by the last test
        Z_InitForTest(1 << 20);
        std::memset(&net_client, 0, sizeof(net_client));
        // Commands a "connected" client sends go into the loopback pipe, unread.
        net_client.connection.address = net_loop_client_module.LookupAddress(nullptr);
        qel_uncapped_fps = 0;
        window_state.not_minimised = 1;
        runs.clear();
        built.clear();
        events_calls = 0;
        menu_calls = 0;
        build_extra = nullptr;
        D_SetLoopInterface(&script_loop);
        D_MarkLoopStart();
    }

    void TearDown() override
    {
        I_SetTickSource(nullptr);
    }

    // The single-player start: no network, one player.
    void StartSinglePlayer(std::vector<const char *> args = {})
    {
        std::vector<const char *> all = {"qel", "-nogui"};
        all.insert(all.end(), args.begin(), args.end());
        SetArgs(all);
        NetGameSettings settings{};
        D_WaitForNetLaunch(&settings, nullptr);
        D_MarkLoopStart();
    }

    // A client in a two-player game whose received tics the test sets.
    void StartConnected(int32_t slot, bool new_sync)
    {
        net_client.connected = true;
        localplayer = slot;
        newsync = new_sync;
        loop_ingame[0] = 1;
        loop_ingame[1] = 1;
    }
};

TEST_F(TicLoop, SinglePlayerUsesOldSyncUnlessAsked)
{
    StartSinglePlayer();
    EXPECT_EQ(newsync, 0);
    EXPECT_EQ(ticdup, 1);
    EXPECT_EQ(loop_ingame[0], 1);
    EXPECT_EQ(loop_ingame[1], 0);

    StartSinglePlayer({"-newsync"});
    EXPECT_EQ(newsync, 1);
}

TEST_F(TicLoop, OldSyncRunsRealTicsAgainstAvailableTics)
{
    // The client's made tics are far ahead; the received count decides what
    // is available.
    struct Case { int32_t real, available, run; } cases[] = {
        {3, 6, 4},
        {3, 4, 3},
        {5, 3, 3},
        {0, 2, 1},
        {2, 0, 0},   // nothing arrives: the wait gives up after a few tics
    };
    for (auto &c : cases) {
        SetUp();
        StartConnected(0, false);
        maketic = 20;
        net_client.recvtic = c.available;
        SetClockTic(c.real);
        TryRunTics();
        EXPECT_EQ((int32_t)runs.size(), c.run) << "real " << c.real << " available " << c.available;
        EXPECT_EQ(gametic, c.run);
    }
}

TEST_F(TicLoop, NewSyncRunsEveryAvailableTic)
{
    // Two tics arrived while no real time passed: old sync runs one in this
    // frame, new sync both.
    for (int32_t sync = 0; sync <= 1; ++sync) {
        SetUp();
        StartConnected(0, sync);
        maketic = 20;
        net_client.recvtic = 2;
        TryRunTics();
        EXPECT_EQ(gametic, sync ? 2 : 1) << "sync " << sync;
    }
}

TEST_F(TicLoop, SinglePlayerCatchesUpAfterAStall)
{
    // Ten tics of stall: old sync has built five (lead limit 4) and runs
    // them; new sync has built three (lead limit 2).
    struct Case { std::vector<const char *> args; int32_t built, run; } cases[] = {
        {{},           5, 5},
        {{"-newsync"}, 3, 3},
    };
    for (auto &c : cases) {
        SetUp();
        StartSinglePlayer(c.args);
        SetClockTic(10);
        TryRunTics();
        EXPECT_EQ(maketic, c.built) << newsync;
        EXPECT_EQ((int32_t)runs.size(), c.run) << newsync;
        for (size_t i = 0; i < runs.size(); ++i)
            EXPECT_EQ(runs[i].cmd.turn, (int16_t)i) << newsync;
    }
}

TEST_F(TicLoop, SteadyClockRunsOneTicPerTic)
{
    StartSinglePlayer();
    for (int32_t t = 1; t <= 70; ++t) {
        SetClockTic(t);
        TryRunTics();
        ASSERT_EQ(gametic, t);
    }
    EXPECT_EQ(maketic, 70);
    for (int32_t i = 0; i < 70; ++i)
        EXPECT_EQ(runs[i].cmd.turn, i);
}

TEST_F(TicLoop, TicMakerLeadLimit)
{
    struct Case { int32_t new_sync; bool connected; int32_t builds; } cases[] = {
        {0, false, 5},   // declines when 5 ahead
        {0, true,  5},
        {1, false, 3},
        {1, true,  9},
    };
    for (auto &c : cases) {
        SetUp();
        newsync = c.new_sync;
        net_client.connected = c.connected;
        int32_t made = 0;
        for (int32_t i = 0; i < 12; ++i)
            made += D_MakeOneTic();
        EXPECT_EQ(made, c.builds) << "newsync " << c.new_sync << " connected " << c.connected;
        EXPECT_EQ(maketic, c.builds);
        // Events and the menu run on every call, also when no tic is built.
        EXPECT_EQ(events_calls, 12);
        EXPECT_EQ(menu_calls, 12);
    }
}

TEST_F(TicLoop, TicMakerStoresTheLocalSlot)
{
    localplayer = 2;
    ASSERT_EQ(D_MakeOneTic(), 1);
    EXPECT_EQ(ticdata[0].ingame[2], 1);
    EXPECT_EQ(ticdata[0].ingame[0], 0);
    EXPECT_EQ(built, std::vector<int32_t>{0});
}

static void ChatAndPause(TicCommand *cmd, int32_t tic)
{
    if (tic == 0) {
        cmd->chat_char = 'x';
        cmd->buttons = BT_SPECIAL | BTS_PAUSE;
    } else if (tic == 1) {
        cmd->buttons = BT_ATTACK;
    }
}

TEST_F(TicLoop, DuplicatedTicsActOnChatAndSpecialsOnce)
{
    StartSinglePlayer({"-dup", "2"});
    ASSERT_EQ(ticdup, 2);
    build_extra = ChatAndPause;

    SetClockTic(2);   // one tic in duplication units
    TryRunTics();
    SetClockTic(4);
    TryRunTics();

    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(built, (std::vector<int32_t>{0, 1}));
    // Tic 0 twice: the chat character and the pause only the first time.
    EXPECT_EQ(runs[0].cmd.chat_char, 'x');
    EXPECT_EQ(runs[0].cmd.buttons, BT_SPECIAL | BTS_PAUSE);
    EXPECT_EQ(runs[1].cmd.chat_char, 0);
    EXPECT_EQ(runs[1].cmd.buttons, 0);
    EXPECT_EQ(runs[1].cmd.turn, 0);
    // Tic 1 twice: ordinary buttons stay.
    EXPECT_EQ(runs[2].cmd.buttons, BT_ATTACK);
    EXPECT_EQ(runs[3].cmd.buttons, BT_ATTACK);
    EXPECT_EQ(runs[3].cmd.turn, 1);
    EXPECT_EQ(gametic, 4);
}

TEST_F(TicLoop, OptionsOutOfRangeAreRefused)
{
    struct Case { std::vector<const char *> args; const char *message; } cases[] = {
        {{"-dup", "0"},         "-dup: '0' is not a number from 1 to 255"},
        {{"-dup", "-3"},        "-dup: '-3' is not a number from 1 to 255"},
        {{"-dup", "256"},       "-dup: '256' is not a number from 1 to 255"},
        {{"-dup", "two"},       "-dup: 'two' is not a number from 1 to 255"},
        {{"-extratics", "-1"},  "-extratics: '-1' is not a number from 0 to 127"},
        {{"-extratics", "128"}, "-extratics: '128' is not a number from 0 to 127"},
    };
    for (auto &c : cases) {
        EXPECT_EXIT(StartSinglePlayer(c.args), ::testing::ExitedWithCode(255), c.message)
            << c.args[0] << " " << c.args[1];
    }

    StartSinglePlayer({"-dup", "255", "-extratics", "0"});
    EXPECT_EQ(ticdup, 255);
}

TEST_F(TicLoop, ExtraTicsAndDupGoIntoTheSettings)
{
    NetGameSettings settings{};
    SetArgs({"qel", "-extratics", "3", "-dup", "3", "-newsync"});
    net_client.player_param = 7;
    D_WaitForNetLaunch(&settings, nullptr);
    EXPECT_EQ(settings.extratics, 3);
    EXPECT_EQ(settings.dup, 3);
    EXPECT_EQ(settings.newsync, 1);
    EXPECT_EQ(settings.num_players, 1);
    EXPECT_EQ(settings.consoleplayer, 0);
    EXPECT_EQ(settings.player_params[0], 7);

    SetArgs({"qel"});
    D_WaitForNetLaunch(&settings, nullptr);
    EXPECT_EQ(settings.extratics, 1);
    EXPECT_EQ(settings.dup, 1);
    EXPECT_EQ(settings.newsync, 0);
}

TEST_F(TicLoop, DroneBuildsAndRunsNothing)
{
    StartSinglePlayer();
    net_client.drone = true;
    EXPECT_EQ(D_MakeOneTic(), 0);
    SetClockTic(3);
    TryRunTics();
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(maketic, 0);
    EXPECT_LE(ClockTic(), 3 + 6);   // the wait gave up after a few tics
}

TEST_F(TicLoop, ConnectedDroneWithNobodyInGameReturns)
{
    // Tics keep arriving, but nobody is in game any more: the wait must end.
    net_client.connected = true;
    net_client.drone = true;
    newsync = 0;
    net_client.recvtic = 10;
    SetClockTic(1);
    TryRunTics();
    EXPECT_TRUE(runs.empty());
    EXPECT_LE(ClockTic(), 1 + 6);

    // With a player in game the drone runs what it received.
    loop_ingame[0] = 1;
    SetClockTic(20);
    TryRunTics();
    EXPECT_FALSE(runs.empty());
    EXPECT_EQ(maketic, 0);
}

TEST_F(TicLoop, WaitForCommandsGivesUpAfterAFewTics)
{
    StartConnected(0, true);
    maketic = 5;
    net_client.recvtic = 0;
    SetClockTic(1);
    TryRunTics();
    EXPECT_TRUE(runs.empty());
    EXPECT_GT(ClockTic(), 1 + 4);
    EXPECT_LE(ClockTic(), 1 + 6);
}

TEST_F(TicLoop, OfflineSlotsAreNotInGame)
{
    // Without a connection only the local slot's flag survives.
    localplayer = 1;
    ticdata[0].ingame[0] = 1;
    ticdata[0].ingame[3] = 1;
    SetClockTic(1);
    TryRunTics();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].ingame[0], 0);
    EXPECT_EQ(runs[0].ingame[1], 1);
    EXPECT_EQ(runs[0].ingame[3], 0);
    EXPECT_EQ(loop_ingame[1], 1);
    EXPECT_EQ(loop_ingame[0], 0);
}

TEST_F(TicLoop, RingWrapsAt128)
{
    StartSinglePlayer();
    for (int32_t t = 1; t <= 300; ++t) {
        SetClockTic(t);
        TryRunTics();
    }
    ASSERT_EQ(runs.size(), 300u);
    for (int32_t i = 0; i < 300; ++i) {
        EXPECT_EQ(runs[i].cmds, ticdata[i % BACKUPTICS].cmds) << i;
        EXPECT_EQ(runs[i].cmd.turn, i) << i;
    }
}

TEST_F(TicLoop, SingleTicModeRunsOneTicPerCall)
{
    StartSinglePlayer();
    singletics = 1;
    for (int32_t i = 0; i < 5; ++i)
        TryRunTics();   // the clock does not move
    EXPECT_EQ(gametic, 5);
    EXPECT_EQ(maketic, 5);
}

TEST_F(TicLoop, NewSyncClockFollowsTheTimeOffset)
{
    // Three tics' worth of milliseconds ahead: new sync builds them at once,
    // old sync ignores the offset.
    for (int32_t sync = 0; sync <= 1; ++sync) {
        SetUp();
        StartConnected(0, sync);
        D_MarkLoopStart();
        net_client.time_offset = 86 * 65536;   // 86 ms: three tics
        D_UpdateNetworkAndTics();
        EXPECT_EQ(maketic, sync ? 3 : 0) << "sync " << sync;
    }
}

TEST_F(TicLoop, ReceivedBehindTheGameIsFatal)
{
    EXPECT_EXIT(
        {
            StartConnected(0, true);
            maketic = 10;
            gametic = 5;
            net_client.recvtic = 3;
            TryRunTics();
        },
        ::testing::ExitedWithCode(255), "TryRunTics: lowtic < gametic");
}

TEST_F(TicLoop, OldSyncFollowerSkipsWhenAlwaysAhead)
{
    // The received tics lag two behind the clock. The key player (the lowest
    // slot in game) keeps building with the clock; the other slot sees its
    // made tics stay ahead of the received ones for four frames and skips
    // building one tic.
    struct Case { int32_t slot, made; } cases[] = {
        {0, 8},
        {1, 7},
    };
    for (auto &c : cases) {
        SetUp();
        StartConnected(c.slot, false);
        for (auto &set : ticdata) {   // what the network client puts in
            set.ingame[0] = 1;
            set.ingame[1] = 1;
        }
        for (int32_t t = 3; t <= 8; ++t) {
            SetClockTic(t);
            net_client.recvtic = t - 2;
            TryRunTics();
        }
        EXPECT_EQ(maketic, c.made) << "slot " << c.slot;
        EXPECT_EQ(gametic, 6) << "slot " << c.slot;
    }
}

TEST_F(TicLoop, UncappedFrameRateDrawsAgainOrWaits)
{
    // No tic due. When the last tic ran the world, or paused with the
    // spectator camera, the call returns at once (the main loop draws another
    // interpolated frame); otherwise (a title screen, a world that stood
    // still), or with the window minimised, it waits for the next tic.
    struct Case { int32_t world_ran, paused, spectating, not_minimised; bool waits; } cases[] = {
        {1, 0, 0, 1, false},
        {1, 0, 0, 0, true},
        {0, 0, 0, 1, true},
        {0, 1, 1, 1, false},
        {0, 0, 1, 1, true},
        {0, 1, 0, 1, true},
        {0, 1, 1, 0, true},
    };
    for (auto &c : cases) {
        SetUp();
        StartSinglePlayer();
        qel_uncapped_fps = 1;
        worldTickCopy = 40;
        worldTickCount = 40 + c.world_ran;
        gameFlow.paused = c.paused;
        gameFlow.spectating = c.spectating;
        window_state.not_minimised = c.not_minimised;
        TryRunTics();
        EXPECT_EQ(runs.size(), c.waits ? 1u : 0u)
            << c.world_ran << c.paused << c.spectating << c.not_minimised;
        EXPECT_EQ(ClockTic() >= 1, c.waits) << c.world_ran << c.paused << c.spectating << c.not_minimised;
    }
    worldTickCount = worldTickCopy = 0;
    gameFlow = GameFlowState{};
}

TEST_F(TicLoop, UncappedFrameRatePacesNewSyncByRealTics)
{
    // New sync with the uncapped frame rate counts like old sync: two tics
    // available and no real time passed run one tic.
    StartConnected(0, true);
    qel_uncapped_fps = 1;
    maketic = 20;
    net_client.recvtic = 2;
    TryRunTics();
    EXPECT_EQ(gametic, 1);
}

class GameLoop : public TicLoop {
protected:
    void SetUp() override
    {
        TicLoop::SetUp();
        Z_InitForTest(1 << 20);
        DEH_ResetForTest();
        gameFlow = GameFlowState{};
        for (auto &p : players)
            p = PlayerRecord{};
        gameFlow.gameState = GS_LEVEL;
        gameFlow.playerInGame[0] = 1;
    }

    void TearDown() override
    {
        gameFlow = GameFlowState{};
        for (auto &p : players)
            p = PlayerRecord{};
        TicLoop::TearDown();
    }
};

TEST_F(GameLoop, LeavingPlayerIsAnnouncedOnce)
{
    gameFlow.playerInGame[1] = 1;
    TicCommandSet set{};
    set.ingame[0] = 1;
    D_RunGameTic(set.cmds, set.ingame);
    ASSERT_NE(players[0].message, nullptr);
    EXPECT_STREQ(players[0].message, "Player 2 left the game");
    EXPECT_EQ(players[0].messageLock, 1);   // forced
    EXPECT_EQ(gameFlow.playerInGame[1], 0);
    EXPECT_EQ(current_tic_commands, set.cmds);

    players[0] = PlayerRecord{};
    D_RunGameTic(set.cmds, set.ingame);
    EXPECT_EQ(players[0].message, nullptr);
}

TEST_F(GameLoop, LeaveMessageFollowsTheReplacementText)
{
    struct Case { const char *replacement, *shown; } cases[] = {
        {"Joueur 1 est parti", "Joueur 3 est parti"},
        {"Bye",               "Bye"},              // no digit position: as it stands
    };
    for (auto &c : cases) {
        SetUp();
        DEH_SetStringReplacement("Player 1 left the game", c.replacement);
        gameFlow.playerInGame[2] = 1;
        TicCommandSet set{};
        set.ingame[0] = 1;
        D_RunGameTic(set.cmds, set.ingame);
        ASSERT_NE(players[0].message, nullptr);
        EXPECT_STREQ(players[0].message, c.shown);
    }
}

TEST_F(GameLoop, NoLeaveCheckDuringDemoPlayback)
{
    gameFlow.demoPlayback = 1;
    gameFlow.playerInGame[1] = 1;
    TicCommandSet set{};
    set.ingame[0] = 1;
    D_RunGameTic(set.cmds, set.ingame);
    EXPECT_EQ(gameFlow.playerInGame[1], 1);
    EXPECT_EQ(players[0].message, nullptr);
}

TEST_F(GameLoop, PauseCommandActsOnceAcrossDuplicatedTics)
{
    StartSinglePlayer({"-dup", "2"});
    build_extra = ChatAndPause;
    LoopInterface loop = {ScriptProcessEvents, ScriptBuild, D_RunGameTic, ScriptRunMenu};
    D_SetLoopInterface(&loop);
    SetClockTic(2);
    TryRunTics();
    EXPECT_EQ(gametic, 2);
    EXPECT_EQ(gameFlow.paused, 1);
}

TEST_F(GameLoop, EventsGoToTheRespondersUnlessBlocked)
{
    D_ClearEventQueue();
    InputEvent event{EV_KEYDOWN, 'a', 'a', 0, 0};
    D_PostEvent(&event);

    events_blocked = 1;
    D_ProcessEventQueue();
    EXPECT_NE(D_NextQueuedEvent(), nullptr);   // still there

    D_PostEvent(&event);
    events_blocked = 0;
    D_ProcessEventQueue();
    EXPECT_EQ(D_NextQueuedEvent(), nullptr);
    D_ClearEventQueue();
}

TEST_F(GameLoop, CheckNetGameSettlesASinglePlayerGame)
{
    struct Case {
        std::vector<const char *> args;
        int32_t deathmatch, timer;
        const char *tail;   // what the log ends with
    } cases[] = {
        {{}, 0, 0, "  player 1 of 1 (1 nodes)\n"},
        {{}, 1, 5, "Levels will end after 5 minutes.\n"},
        {{}, 1, 1, "Levels will end after 1 minute.\n"},
        {{}, 0, 5, "  player 1 of 1 (1 nodes)\n"},   // no limit in cooperative play
        {{"-avg"}, 1, 20, "Austin Virtual Gaming: Levels will end after 20 minutes\n"},
    };
    for (auto &c : cases) {
        SetUp();
        std::vector<const char *> args = {"qel", "-nogui"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SetArgs(args);
        gameFlow.playerInGame[0] = 0;
        gameFlow.deathmatch = c.deathmatch;
        levelTimeLimit = c.timer;
        startskill = 2;
        startepisode = 1;
        startmap = 3;
        testing::internal::CaptureStdout();
        D_CheckNetGame();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("  startskill: 3  deathmatch: " + std::to_string(c.deathmatch) +
                           "  startmap: 3  startepisode: 1\n"),
                  std::string::npos)
            << out;
        ASSERT_GE(out.size(), std::strlen(c.tail));
        EXPECT_EQ(out.substr(out.size() - std::strlen(c.tail)), c.tail) << out;
        EXPECT_EQ(gameFlow.playerInGame[0], 1);
        EXPECT_EQ(gameFlow.playerInGame[1], 0);
        EXPECT_EQ(gameFlow.consolePlayer, 0);
        EXPECT_EQ(lowResTurning, 0);
    }
    levelTimeLimit = 0;
}

TEST_F(GameLoop, CheckNetGameReducesTurningForVanillaRecording)
{
    struct Case { std::vector<const char *> args; int32_t reduced; } cases[] = {
        {{"-record", "x"},               1},
        {{"-record", "x", "-longtics"},  0},
        {{"-shorttics"},                 1},
        {{"-longtics", "-shorttics"},    1},
    };
    for (auto &c : cases) {
        SetUp();
        std::vector<const char *> args = {"qel", "-nogui"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SetArgs(args);
        testing::internal::CaptureStdout();
        D_CheckNetGame();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(lowResTurning, c.reduced) << args.size();
        EXPECT_EQ(out.find("NOTE: Turning resolution is reduced;") != std::string::npos, c.reduced == 1)
            << out;
    }
    lowResTurning = 0;
}
