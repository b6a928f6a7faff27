// A scripted network player for the process tests and the benchmark: joins a
// server over UDP, launches when it is the controller and enough peers are
// in, plays a fixed command script and prints a hash chained over every tic
// it received, so that all players' outputs must agree.
//
// qel-netpeer -connect HOST:PORT [-name N] [-nodes N] [-tics N] [-rate TICS_PER_S]
//             [-leave TIC] [-drone] [-mode M -mission X] [-episode E -map M]
//             [-extratics N] [-deathmatch N] [-netlog FILE] [-timeout MS]
//
// With -game it is the whole game program instead, every option of which it
// takes (-iwad, -connect, -deathmatch, -record...), played by a deathmatch
// player of its own in place of the keyboard (see BotCommand); -quitafter N
// ends it after N game tics, so that a recording game program sees it leave
// and finishes its demo.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d_loop.h"
#include "d_main.h"
#include "d_mode.h"
#include "d_player.h"
#include "g_game.h"
#include "g_input.h"
#include "i_system.h"
#include "m_argv.h"
#include "m_menu.h"
#include "net_client.h"
#include "net_io.h"
#include "net_log.h"
#include "net_sdl.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_sight.h"
#include "p_tick.h"
#include "plat_signal.h"
#include "r_main.h"
#include "z_zone.h"

static int32_t IntArg(const char *name, int32_t fallback)
{
    int32_t i = M_FindArgWithValues(name, 1);
    return i > 0 ? atoi(command_line.arguments[i + 1]) : fallback;
}

static const char *TextArg(const char *name, const char *fallback)
{
    int32_t i = M_FindArgWithValues(name, 1);
    return i > 0 ? command_line.arguments[i + 1] : fallback;
}

// The command player p gives at tic t: every field moves, turns stay whole
// bytes so that short tics carry them unchanged.
static TicCommand Script(int32_t p, int32_t t)
{
    TicCommand cmd;
    std::memset(&cmd, 0, sizeof(cmd));
    cmd.forward_move = (int8_t)((t * 3 + p * 17) % 50 - 25);
    cmd.side_move = (int8_t)((t * 5 + p * 3) % 40 - 20);
    cmd.turn = (int16_t)((((t * 7 + p * 11) % 64) - 32) * 256);
    cmd.buttons = (uint8_t)((t / 10 + p) & 3);
    cmd.consistency = (uint8_t)(t + p);
    return cmd;
}

//
// The deathmatch player of -game
//
// It reads the world its own game program simulates, which every node holds
// alike, so its commands carry the right check bytes. It aims at the nearest
// opponent it can see (a monster counts at twice its distance), strafing and
// closing in as it fires; with nothing in sight it runs about, turning away
// from walls and pressing use on them to open doors; dead, it waits a second
// and presses use to come back. Turns are whole multiples of 256, all a demo
// without long tics holds.

struct Bot {
    int16_t turns[BACKUPTICS];   // the turn built for each tic not yet run
    Fixed   last_x, last_y;      // the body's position at the last game tic seen
    int32_t last_tic;
    int32_t stuck;               // game tics in a row it did not move while running
    int32_t escape;              // tics of turning away still to go
    int32_t escapes;             // turns away so far: their side alternates
    int32_t dead;                // commands built while dead
    int32_t quit_after;          // game tics to run before quitting; 0: never
    int32_t tics_run;
};

static Bot bot;

static int16_t WholeTurn(int32_t turn, int32_t limit)
{
    if (turn > limit)
        turn = limit;
    if (turn < -limit)
        turn = -limit;
    return (int16_t)((turn + 128) & ~0xFF);
}

// The nearest living player or monster in sight within 2048 units, a monster
// counting at twice its distance; its distance.
static MapObject *NearestFoe(MapObject *me, Fixed *distance)
{
    MapObject *best = nullptr;
    Fixed best_score = INT_MAX;
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
        if (t->routine != P_MapObjectThinker)
            continue;
        MapObject *mo = P_ObjectOfThinker(t);
        const int32_t weight = mo->player != nullptr ? 1 : mo->flags & MF_COUNT_KILL ? 2 : 0;
        if (weight == 0 || mo == me || mo->health <= 0 || !(mo->flags & MF_SHOOTABLE))
            continue;
        const Fixed d = P_RoughDistance(mo->x - me->x, mo->y - me->y);
        if (d < 2048 * FX_UNIT && d * weight < best_score && P_HasLineOfSight(me, mo)) {
            best = mo;
            best_score = d * weight;
            *distance = d;
        }
    }
    return best;
}

static void BotCommand(TicCommand *cmd, int32_t maketic)
{
    // the check byte, and whatever a pause or save must carry
    G_BuildTicCommand(cmd, maketic);
    int16_t &turn_slot = bot.turns[maketic % BACKUPTICS];
    turn_slot = 0;
    const int32_t me = gameFlow.consolePlayer;
    PlayerRecord *player = &players[me];
    MapObject *mo = player->mapObject;
    if (gameFlow.gameState != GS_LEVEL || mo == nullptr)
        return;
    if (player->playerState != PST_LIVE) {
        if (++bot.dead > 35 && (bot.dead & 1))
            cmd->buttons |= BT_USE;
        return;
    }
    bot.dead = 0;

    // where it will face when this command runs: the turns built ahead of the game add up
    BinaryAngle facing = mo->angle;
    for (int32_t t = gametic; t < maketic; ++t)
        facing += (BinaryAngle)(uint16_t)bot.turns[t % BACKUPTICS] << 16;

    const int32_t phase = maketic + me * 37;
    Fixed distance;
    MapObject *foe = NearestFoe(mo, &distance);
    int32_t forward = 0, side = 0, turn = 0;
    if (foe != nullptr) {
        const int32_t off = (int32_t)(R_AngleBetweenPoints(mo->x, mo->y, foe->x, foe->y) - facing);
        turn = WholeTurn(off >> 16, 2048);
        const int32_t left = off - ((int32_t)turn << 16);
        if (left < 0x01800000 && left > -0x01800000)
            cmd->buttons |= BT_ATTACK;
        forward = distance > 512 * FX_UNIT ? 40 : distance < 160 * FX_UNIT ? -24 : 8;
        side = (phase / 24) & 1 ? 24 : -24;
        bot.stuck = bot.escape = 0;
    } else if (bot.escape > 0) {
        --bot.escape;
        turn = bot.escapes & 1 ? 1024 : -1024;
        forward = 8;
    } else {
        if (gametic != bot.last_tic) {
            const Fixed moved = P_RoughDistance(mo->x - bot.last_x, mo->y - bot.last_y);
            bot.stuck = moved < FX_UNIT ? bot.stuck + 1 : 0;
        }
        if (bot.stuck >= 4) {
            // against a wall, or a door: try it, then turn away
            cmd->buttons |= BT_USE;
            bot.escape = 8 + (phase % 9);
            ++bot.escapes;
            bot.stuck = 0;
        }
        forward = 40;
        // a slow weave, to one side and back, its rhythm the player's own
        turn = ((phase / (50 + me * 9)) % 3 - 1) * 256;
    }
    bot.last_x = mo->x;
    bot.last_y = mo->y;
    bot.last_tic = gametic;
    cmd->forward_move = (int8_t)forward;
    cmd->side_move = (int8_t)side;
    cmd->turn = (int16_t)turn;
    turn_slot = cmd->turn;
}

static void BotRunTic(TicCommand *cmds, int32_t *ingame)
{
    D_RunGameTic(cmds, ingame);
    if (bot.quit_after > 0 && ++bot.tics_run >= bot.quit_after) {
        printf("qel-netpeer: quitting after %d game tics\n", bot.tics_run);
        I_ExitProgram();
    }
}

static void InstallBot()
{
    static const LoopInterface loop = {D_ProcessEventQueue, BotCommand, BotRunTic, M_TickMenu};
    D_SetLoopInterface(&loop);
}

static int PlayGame(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    PLAT_CatchStopSignals();
    bot.quit_after = IntArg("-quitafter", 0);
    D_BeforeMainLoopHook = InstallBot;
    I_ProgramMain(argc, argv);
    return 0;
}

static uint32_t HashTic(const TicCommandSet *set)
{
    uint32_t h = 2166136261u;
    auto mix = [&h](uint32_t v) {
        for (int32_t i = 0; i < 4; ++i) {
            h ^= (v >> (i * 8)) & 0xFF;
            h *= 16777619u;
        }
    };
    for (int32_t p = 0; p < NET_MAX_PLAYERS_WIRE; ++p) {
        mix((uint32_t)set->ingame[p]);
        if (!set->ingame[p])
            continue;
        const TicCommand &c = set->cmds[p];
        mix((uint32_t)(uint8_t)c.forward_move);
        mix((uint32_t)(uint8_t)c.side_move);
        mix((uint32_t)(uint16_t)c.turn);
        mix(c.buttons);
        mix(c.consistency);
    }
    return h;
}

static uint32_t deadline;

static void Service()
{
    if (net_client.connected)
        NET_CL_Service();
    if ((int32_t)(I_MillisecondsSinceStart() - deadline) > 0) {
        printf("timeout\n");
        fflush(stdout);
        exit(3);
    }
    I_SleepMs(1);
}

int main(int argc, char **argv)
{
    M_SetCommandLine(argc, argv);
    if (M_FindArg("-game") > 0)
        return PlayGame(argc, argv);
    Z_Init();
    NET_OpenDebugLog();
    deadline = I_MillisecondsSinceStart() + (uint32_t)IntArg("-timeout", 20000);

    const char *server_text = TextArg("-connect", "127.0.0.1");
    net_sdl_module.InitClient();
    NetAddress *server = net_sdl_module.LookupAddress(server_text);
    if (server == nullptr) {
        printf("unresolved %s\n", server_text);
        return 2;
    }
    bool drone = M_FindArg("-drone") > 0;
    gameMode = (GameMode)IntArg("-mode", MODE_COMMERCIAL);
    gameMission = (GameMission)IntArg("-mission", 1);

    NetConnectData data;
    std::memset(&data, 0, sizeof(data));
    data.gamemode = gameMode;
    data.gamemission = gameMission;
    data.drone = drone;
    data.max_players = IntArg("-maxplayers", 4);
    data.shorttics = M_FindArg("-shorttics") > 0;
    if (!NET_CL_Connect(server, drone))
        return 2;
    NET_AddressUnref(server);

    const char *name = TextArg("-name", "Peer");
    uint32_t start = I_MillisecondsSinceStart(), last_syn = 0;
    bool sent = false;
    while (net_client.connection.state == NET_CONN_STATE_CONNECTING) {
        if (!sent || I_MillisecondsSinceStart() - last_syn > 1000) {
            NET_CL_SendSYN(&data, name);
            sent = true;
            last_syn = I_MillisecondsSinceStart();
        }
        if (I_MillisecondsSinceStart() - start > 5000)
            break;
        Service();
    }
    if (net_client.connection.state != NET_CONN_STATE_CONNECTED) {
        printf("refused\n");
        fflush(stdout);
        return 1;
    }
    printf("connected\n");
    fflush(stdout);

    int32_t nodes = IntArg("-nodes", 0);
    bool launched = false;
    while (net_client.client_state == NET_CLIENT_WAIT_LAUNCH) {
        const NetWaitData &w = net_client.wait_data;
        if (!launched && net_client.received_wait_data && w.is_controller && nodes > 0 &&
            w.num_players + w.num_drones >= nodes) {
            NET_CL_RequestLaunch();
            launched = true;
        }
        if (!net_client.connected) {
            printf("lost\n");
            return 1;
        }
        Service();
    }

    NetGameSettings settings;
    std::memset(&settings, 0, sizeof(settings));
    settings.dup = 1;
    settings.extratics = IntArg("-extratics", 1);
    settings.deathmatch = IntArg("-deathmatch", 0);
    settings.episode = IntArg("-episode", 1);
    settings.map = IntArg("-map", 1);
    settings.skill = 2;
    settings.gameversion = IntArg("-gameversion", 9);
    settings.loadgame = -1;
    NET_CL_RequestGameStart(&settings);
    while (net_client.client_state != NET_CLIENT_IN_GAME) {
        if (!net_client.connected) {
            printf("lost\n");
            return 1;
        }
        Service();
    }
    int32_t me = net_client.settings.consoleplayer;
    printf("player %d of %d\n", me, net_client.settings.num_players);
    fflush(stdout);

    int32_t tics = IntArg("-tics", 350);
    // Players play on past the hashed tics before leaving. The server sends a
    // player the tic sets without waiting for its own commands, so having
    // consumed every hashed tic says nothing of whether the server has this
    // player's commands for them. Others consume a tic only once it has; and
    // no one builds more than BACKUPTICS / 2 ahead of what it consumed, so
    // reaching this many tics means every other player has consumed all the
    // hashed ones, this player's commands in them.
    int32_t total = drone ? tics : tics + BACKUPTICS / 2 + 1;
    int32_t rate = IntArg("-rate", 35);
    int32_t leave = IntArg("-leave", -1);
    uint32_t game_start = I_MillisecondsSinceStart();
    uint32_t send_time[BACKUPTICS];
    double roundtrip_sum = 0;
    int32_t roundtrips = 0;
    int32_t made = 0, consumed = 0;
    uint32_t chain = 0;
    FILE *hashes = nullptr;
    if (const char *path = TextArg("-hashes", nullptr))
        hashes = fopen(path, "w");

    while (consumed < total) {
        uint32_t elapsed = I_MillisecondsSinceStart() - game_start;
        // The tic ring holds BACKUPTICS: never build further ahead of what arrived.
        if (!drone && made < total && (int64_t)made * 1000 <= (int64_t)elapsed * rate &&
            made - net_client.recvtic < BACKUPTICS / 2) {
            if (made == leave) {
                NET_CL_Disconnect();
                printf("left at %d\n", made);
                fflush(stdout);
                return 0;
            }
            TicCommand cmd = Script(me, made);
            send_time[made % BACKUPTICS] = I_MillisecondsSinceStart();
            NET_CL_SendTicCommand(&cmd, made);
            ++made;
        }
        Service();
        if (!net_client.connected) {
            printf("lost at %d\n", consumed);
            return 1;
        }
        while (consumed < net_client.recvtic && consumed < total && (drone || consumed < made)) {
            TicCommandSet set = ticdata[consumed % BACKUPTICS];
            if (!drone) {
                // the client must keep its own player in the game
                if (!set.ingame[me]) {
                    printf("own player absent at tic %d\n", consumed);
                    fflush(stdout);
                    return 4;
                }
                set.cmds[me] = Script(me, consumed);
                roundtrip_sum += I_MillisecondsSinceStart() - send_time[consumed % BACKUPTICS];
                ++roundtrips;
            }
            if (consumed < tics) {
                uint32_t h = HashTic(&set);
                if (hashes != nullptr)
                    fprintf(hashes, "%d %08x\n", consumed, h);
                chain = chain * 31 + h;
            }
            ++consumed;
        }
    }
    if (hashes != nullptr)
        fclose(hashes);
    printf("tics %d hash %08x\n", tics, chain);
    printf("played %d\n", consumed);
    if (roundtrips > 0)
        printf("roundtrip_ms %.3f\n", roundtrip_sum / roundtrips);
    fflush(stdout);
    NET_CL_Disconnect();
    return 0;
}
