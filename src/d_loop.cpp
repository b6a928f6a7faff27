#include "d_loop.h"

#include <cstdio>
#include <cstring>

#include "d_event.h"
#include "d_main.h"
#include "d_mode.h"
#include "d_title.h"
#include "deh_str.h"
#include "g_demo.h"
#include "g_game.h"
#include "g_input.h"
#include "i_input.h"
#include "i_system.h"
#include "i_video.h"
#include "m_argv.h"
#include "m_menu.h"
#include "m_misc.h"
#include "net_client.h"
#include "net_defs.h"
#include "net_server.h"
#include "p_inter.h"
#include "p_tick.h"
#include "p_user.h"

TicCommandSet ticdata[BACKUPTICS];

int32_t gametic;
int32_t maketic;
int32_t ticdup = 1;
int32_t newsync = 1;
int32_t singletics;
int32_t localplayer;
int32_t events_blocked;
int32_t loop_ingame[NET_MAXPLAYERS];

TicCommand *current_tic_commands;

static LoopInterface loop_interface;

// The network update's bookkeeping.
static int32_t lasttime;      // adjusted time of the last update, in tics / ticdup
static int32_t skiptics;      // tics the next updates do not build

// Old-sync bookkeeping.
static int32_t frameon;
static int32_t oldnettics;
static int32_t frameskip[4];

static int32_t oldentertics;  // the previous entry tic of TryRunTics

//
// Clock
//

// Milliseconds since the clock base in 64 bits: the 32-bit count wraps after
// 49.7 days, and the tic arithmetic must not.
static uint32_t ms_last;
static uint64_t ms_high;

static int64_t ElapsedMs()
{
    uint32_t now = I_MillisecondsSinceStart();
    if (now < ms_last && ms_last - now > 0x80000000u)
        ms_high += 0x100000000ull;
    ms_last = now;
    return (int64_t)(ms_high + now);
}

static int32_t MsToTics(int64_t ms)
{
    return (int32_t)(ms * 35 / 1000);
}

// Tics of the plain clock, in tic-duplication units.
static int32_t ClockTics()
{
    return MsToTics(ElapsedMs()) / ticdup;
}

// The clock of the network update: in new-sync mode the network client's
// time offset keeps it in step with the other players.
static int32_t AdjustedTics()
{
    int64_t ms = ElapsedMs();
    if (newsync)
        ms += net_client.time_offset / 65536;
    return MsToTics(ms) / ticdup;
}

//
// What the loop asks of the video output and the game
//

// Whether the last game tic ran the world ticker: the game ticker copies the
// world-tick counter before its state tickers, and the world ticker advances it.
static bool WorldRanLastTic()
{
    return worldTickCount > worldTickCopy;
}

//
// Tic maker
//

void D_SetLoopInterface(const LoopInterface *loop)
{
    loop_interface = *loop;
}

static bool AnyInGame()
{
    for (int32_t i = 0; i < NET_MAXPLAYERS; ++i)
        if (loop_ingame[i])
            return true;
    return false;
}

int32_t D_MakeOneTic()
{
    if (I_VideoIsUp())
        I_PumpEvents();

    if (loop_interface.ProcessEvents)
        loop_interface.ProcessEvents();
    if (loop_interface.RunMenu)
        loop_interface.RunMenu();

    if (net_client.drone)
        return 0;

    // Do not run too far ahead of the game.
    int32_t lead = maketic - gametic / ticdup;
    int32_t limit = !newsync ? 4 : net_client.connected ? 8 : 2;
    if (lead > limit)
        return 0;

    TicCommand cmd;
    std::memset(&cmd, 0, sizeof(cmd));
    if (loop_interface.BuildTicCommand)
        loop_interface.BuildTicCommand(&cmd, maketic);

    if (net_client.connected)
        NET_CL_SendTicCommand(&cmd, maketic);

    TicCommandSet *set = &ticdata[maketic % BACKUPTICS];
    set->cmds[localplayer] = cmd;
    set->ingame[localplayer] = 1;
    ++maketic;
    return 1;
}

void D_UpdateNetworkAndTics()
{
    if (net_client.connected)
        NET_CL_Service();
    if (net_client.server_running)
        NET_SV_Service();

    int32_t now = AdjustedTics();
    int32_t newtics = now - lasttime;
    lasttime = now;

    if (skiptics > newtics) {
        skiptics -= newtics;
        return;
    }
    newtics -= skiptics;
    skiptics = 0;

    for (int32_t i = 0; i < newtics; ++i)
        if (!D_MakeOneTic())
            break;
}

void D_PollNetwork()
{
    if (!singletics)
        D_UpdateNetworkAndTics();
}

void D_MarkLoopStart()
{
    lasttime = AdjustedTics();
}

//
// Running tics
//

// The last tic for which every player's command is here.
static int32_t LowTic()
{
    int32_t lowtic = maketic;
    if (net_client.connected) {
        if (net_client.drone || net_client.recvtic < lowtic)
            lowtic = net_client.recvtic;
    }
    return lowtic;
}

// Old sync: a machine that is not the key player slows down when it keeps
// running ahead of the tics received.
static void OldNetSync()
{
    ++frameon;

    int32_t keyplayer = -1;
    for (int32_t i = 0; i < NET_MAXPLAYERS; ++i) {
        if (loop_ingame[i]) {
            keyplayer = i;
            break;
        }
    }
    if (keyplayer < 0 || localplayer == keyplayer)
        return;

    if (maketic <= net_client.recvtic)
        --lasttime;   // builds one extra tic next time

    frameskip[frameon & 3] = oldnettics > net_client.recvtic;
    oldnettics = maketic;

    if (frameskip[0] && frameskip[1] && frameskip[2] && frameskip[3])
        skiptics = 1;
}

// With the uncapped frame rate and no tic due: true when the main loop should
// draw another interpolated frame instead of waiting for the next tic.
static bool KeepInterpolating()
{
    if (!window_state.not_minimised)
        return false;
    return WorldRanLastTic() || (gameFlow.paused && gameFlow.spectating);
}

static bool PlayersInGame()
{
    if (net_client.connected)
        return AnyInGame() || !net_client.drone;
    return !net_client.drone;
}

void TryRunTics()
{
    int32_t entertic = ClockTics();
    int32_t realtics = entertic - oldentertics;
    oldentertics = entertic;

    if (singletics)
        D_MakeOneTic();
    else
        D_UpdateNetworkAndTics();

    int32_t lowtic = LowTic();
    int32_t availabletics = lowtic - gametic / ticdup;

    int32_t counts;
    if (newsync && !qel_uncapped_fps) {
        counts = availabletics;
    } else {
        if (realtics < availabletics - 1)
            counts = realtics + 1;
        else if (realtics < availabletics)
            counts = realtics;
        else
            counts = availabletics;

        if (qel_uncapped_fps && counts == 0) {
            if (KeepInterpolating())
                return;
            counts = 1;
        }

        if (!newsync && net_client.connected)
            OldNetSync();
    }
    if (counts < 1)
        counts = 1;

    // Wait for every player's commands; give the frame back to the main loop
    // after a few tics.
    for (;;) {
        bool in_game = PlayersInGame();
        if (in_game && gametic / ticdup + counts <= lowtic)
            break;

        if (!singletics)
            D_UpdateNetworkAndTics();
        lowtic = LowTic();

        if (lowtic < gametic / ticdup)
            I_Error("TryRunTics: lowtic < gametic");

        // Only worth going round again when someone is in game; otherwise
        // the clock below must still end the wait.
        if (in_game && gametic / ticdup + counts <= lowtic)
            continue;

        if (ClockTics() - entertic > 4)
            return;

        I_SleepMs(1);
    }

    for (int32_t i = 0; i < counts; ++i) {
        TicCommandSet *set = &ticdata[(gametic / ticdup) % BACKUPTICS];

        if (net_client.connected) {
            if (!AnyInGame() && net_client.drone)
                return;
        } else {
            if (net_client.drone)
                return;
            for (int32_t j = 0; j < NET_MAXPLAYERS; ++j)
                if (j != localplayer)
                    set->ingame[j] = 0;
        }

        for (int32_t d = 0; d < ticdup; ++d) {
            if (gametic / ticdup > lowtic)
                I_Error("gametic>lowtic");

            std::memcpy(loop_ingame, set->ingame, sizeof(loop_ingame));
            if (loop_interface.RunTic)
                loop_interface.RunTic(set->cmds, set->ingame);
            ++gametic;

            // A chat character or a special command acts once, not once per duplicate.
            for (int32_t j = 0; j < NET_MAXPLAYERS; ++j) {
                set->cmds[j].chat_char = 0;
                if (set->cmds[j].buttons & BT_SPECIAL)
                    set->cmds[j].buttons = 0;
            }
        }

        if (!singletics)
            D_UpdateNetworkAndTics();
    }
}

//
// Network game start
//

// The integer after option, or fallback when the option is absent; a value
// outside low..high is refused.
static int32_t IntOption(const char *option, int32_t fallback, int32_t low, int32_t high)
{
    int32_t i = M_FindArgWithValues(option, 1);
    if (i == 0)
        return fallback;
    int32_t value;
    const char *text = command_line.arguments[i + 1];
    if (!M_ParseInteger(text, &value) || value < low || value > high)
        I_Error("%s: '%s' is not a number from %d to %d", option, text, low, high);
    return value;
}

void D_WaitForNetLaunch(NetGameSettings *settings, bool (*ready)(int32_t ready_players, int32_t players))
{
    net_client.time_offset = 0;
    net_client.recvtic = 0;

    settings->num_players = 1;
    settings->consoleplayer = 0;
    settings->player_params[0] = net_client.player_param;

    settings->newsync = M_FindArg("-newsync") > 0;
    // Both travel as a byte; the peers' send windows hold 128 tics.
    settings->extratics = IntOption("-extratics", 1, 0, NET_SEND_WINDOW - 1);
    settings->dup = IntOption("-dup", 1, 1, 255);

    if (net_client.connected) {
        NET_CL_RequestGameStart(settings);

        while (net_client.client_state != NET_CLIENT_IN_GAME) {
            NET_CL_Service();
            if (net_client.server_running)
                NET_SV_Service();
            if (!net_client.connected)
                I_Error("Lost connection to server");
            if (ready && !ready(net_client.wait_data.ready_players, net_client.wait_data.num_players))
                I_Error("Netgame startup aborted.");
            I_SleepMs(100);
        }

        *settings = net_client.settings;
    }

    if (net_client.drone)
        settings->consoleplayer = 0;

    // Settings from a server are checked here: the tic arithmetic divides by
    // the duplication and indexes the tic sets by the console player.
    if (settings->dup < 1 || settings->dup > 255)
        I_Error("D_WaitForNetLaunch: bad tic duplication %d in the game settings", settings->dup);
    if (settings->consoleplayer < 0 || settings->consoleplayer >= NET_MAXPLAYERS)
        I_Error("D_WaitForNetLaunch: bad console player %d in the game settings", settings->consoleplayer);

    localplayer = settings->consoleplayer;
    ticdup = settings->dup;
    newsync = settings->newsync;
    for (int32_t i = 0; i < NET_MAXPLAYERS; ++i)
        loop_ingame[i] = i < settings->num_players;
}

//
// The game's loop routines
//

void D_ProcessEventQueue()
{
    if (events_blocked)
        return;
    while (InputEvent *event = D_NextQueuedEvent()) {
        if (M_HandleEvent(event))
            continue;
        G_HandleEvent(event);
    }
}

void D_RunGameTic(TicCommand *cmds, int32_t *ingame)
{
    // Kept for as long as the player message shows it.
    static char left_text[80];

    for (int32_t i = 0; i < MAXPLAYERS && !gameFlow.demoPlayback; ++i) {
        if (!gameFlow.playerInGame[i] || ingame[i])
            continue;
        M_CopyBounded(left_text, DEH_LookupString("Player 1 left the game"), sizeof(left_text));
        // The player's digit is the eighth character; a replacement too short
        // to have one is shown as it stands.
        if (std::strlen(left_text) >= 8)
            left_text[7] = (char)(left_text[7] + i);
        gameFlow.playerInGame[i] = 0;
        P_SetPlayerMessage(&players[gameFlow.consolePlayer], left_text, 1, nullptr);
        if (gameFlow.demoRecording)
            G_FinishDemo();
    }

    current_tic_commands = cmds;

    if (titleAdvancePending)
        D_AdvanceTitleSequence();

    G_Tick();
}

//
// Network game check
//

static const LoopInterface game_loop = {
    D_ProcessEventQueue, G_BuildTicCommand, D_RunGameTic, M_TickMenu,
};

void D_CheckNetGame()
{
    if (gameFlow.netGame)
        autostart = 1;

    D_SetLoopInterface(&game_loop);

    NetGameSettings settings;
    std::memset(&settings, 0, sizeof(settings));
    settings.deathmatch = gameFlow.deathmatch;
    settings.episode = startepisode;
    settings.nomonsters = gameFlow.noMonstersOption;
    settings.fast = gameFlow.fastOption;
    settings.respawn = gameFlow.respawnOption;
    settings.map = startmap;
    settings.skill = startskill;
    settings.gameversion = gameVersion;
    settings.timer = levelTimeLimit;
    settings.loadgame = startloadgame;
    if (M_HasArg("-record") && !M_HasArg("-longtics"))
        settings.shorttics = 1;
    else
        settings.shorttics = M_HasArg("-shorttics");

    D_WaitForNetLaunch(&settings, nullptr);

    // The game has four player slots.
    if (settings.consoleplayer >= MAXPLAYERS)
        I_Error("D_CheckNetGame: console player %d of a %d-player game", settings.consoleplayer, MAXPLAYERS);

    startloadgame = settings.loadgame;
    gameFlow.deathmatch = settings.deathmatch;
    startepisode = settings.episode;
    lowResTurning = settings.shorttics;
    startmap = settings.map;
    gameFlow.noMonstersOption = settings.nomonsters;
    startskill = settings.skill;
    gameFlow.fastOption = settings.fast;
    gameFlow.respawnOption = settings.respawn;
    levelTimeLimit = settings.timer;
    gameFlow.consolePlayer = settings.consoleplayer;

    if (lowResTurning)
        printf("NOTE: Turning resolution is reduced; this is probably because there is "
               "a client recording a Vanilla demo.\n");

    for (int32_t i = 0; i < MAXPLAYERS; ++i)
        gameFlow.playerInGame[i] = i < settings.num_players;

    DEH_PrintFormatted("  startskill: %i  deathmatch: %i  startmap: %i  startepisode: %i\n",
                       startskill + 1, gameFlow.deathmatch, startmap, startepisode);
    DEH_PrintFormatted("  player %i of %i (%i nodes)\n",
                       gameFlow.consolePlayer + 1, settings.num_players, settings.num_players);

    if (levelTimeLimit > 0 && gameFlow.deathmatch) {
        if (levelTimeLimit == 20 && M_HasArg("-avg")) {
            DEH_PrintFormatted("Austin Virtual Gaming: Levels will end after 20 minutes\n");
        } else {
            DEH_PrintFormatted("Levels will end after %d minute", levelTimeLimit);
            if (levelTimeLimit > 1)
                printf("s");
            printf(".\n");
        }
    }
}

void D_ResetLoopForTest()
{
    std::memset(ticdata, 0, sizeof(ticdata));
    gametic = 0;
    maketic = 0;
    ticdup = 1;
    newsync = 1;
    singletics = 0;
    localplayer = 0;
    events_blocked = 0;
    std::memset(loop_ingame, 0, sizeof(loop_ingame));
    current_tic_commands = nullptr;
    std::memset(&loop_interface, 0, sizeof(loop_interface));
    lasttime = 0;
    skiptics = 0;
    frameon = 0;
    oldnettics = 0;
    std::memset(frameskip, 0, sizeof(frameskip));
    oldentertics = 0;
    ms_last = 0;
    ms_high = 0;
}
