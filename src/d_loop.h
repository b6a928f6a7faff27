// Tic loop and tic scheduling: elapsed time becomes tics at 35 per second; one
// tic command is built per new tic into a ring of tic sets, and game tics run
// once every player's command for them is present. Local play, demos and
// network play share this scheduler.
#pragma once

#include <cstdint>

#include "d_ticcmd.h"

struct NetGameSettings;   // net_defs.h

constexpr int32_t NET_MAXPLAYERS = 8;   // slots in a tic set; 0-3 are the game's players
constexpr int32_t BACKUPTICS     = 128; // entries of the tic ring

// One tic of all players.
struct TicCommandSet {
    TicCommand cmds[NET_MAXPLAYERS];
    int32_t    ingame[NET_MAXPLAYERS];
};

// The routines the tic loop calls, installed once with D_SetLoopInterface.
struct LoopInterface {
    void (*ProcessEvents)();                                // drain the event queue into the responders
    void (*BuildTicCommand)(TicCommand *cmd, int32_t maketic); // fill the local command
    void (*RunTic)(TicCommand *cmds, int32_t *ingame);      // run one game tic
    void (*RunMenu)();                                      // the menu ticker
};

// The tic ring: entry = tic number % BACKUPTICS, counted in tic-duplication units.
extern TicCommandSet ticdata[BACKUPTICS];

extern int32_t gametic;        // game tics run since start: the current tic
extern int32_t maketic;        // tics built by this machine (tic-duplication units)
extern int32_t ticdup;         // each tic command runs this many times (at least 1)
extern int32_t newsync;        // new clock synchronisation; 1 until the game settings say
extern int32_t singletics;     // one tic per frame, no clock (time demos, fast-forward)
extern int32_t localplayer;    // this machine's slot in the tic sets
extern int32_t events_blocked; // set by the start-up: events are not handed to the responders
extern int32_t loop_ingame[NET_MAXPLAYERS];  // the in-game flags of the tic last run

// The commands of the tic being run, read by the game ticker.
extern TicCommand *current_tic_commands;

void    D_SetLoopInterface(const LoopInterface *loop);
void    TryRunTics();               // run the due game tics; called once per frame
int32_t D_MakeOneTic();             // pump input, build at most one tic; 1 when one was built
void    D_UpdateNetworkAndTics();   // service the network, build the tics elapsed time calls for
void    D_PollNetwork();            // D_UpdateNetworkAndTics unless in single-tic mode
void    D_MarkLoopStart();          // the network update counts new tics from now on

// The game's loop routines.
void D_ProcessEventQueue();
void D_RunGameTic(TicCommand *cmds, int32_t *ingame);

// Installs the loop interface and agrees the game settings.
void D_CheckNetGame();
// Completes the settings and, in a network game, waits for the game start;
// the callback (or nullptr) may abort the wait by returning false.
void D_WaitForNetLaunch(NetGameSettings *settings, bool (*ready)(int32_t ready_players, int32_t players));

// For tests: forget every counter, the ring and the interface.
void D_ResetLoopForTest();
