// Stand-in for the game flow until the real module lands: the game-flow globals, the requests, and a game ticker that performs the actions the start-up and the title sequence post and runs the level it loads.
#pragma once

#include <cstdint>

#include "d_ticcmd.h"

constexpr int32_t MAXPLAYERS = 4;

// Which screen is up. Stored and compared as numbers.
enum GameState : int32_t {
    GS_LEVEL        = 0,
    GS_INTERMISSION = 1,
    GS_FINALE       = 2,
    GS_TITLESCREEN  = 3,
};

// The pending whole-game change, performed by G_Tick at the next game tic.
enum GameAction : int32_t {
    GA_NONE         = 0,
    GA_LOADLEVEL    = 1,
    GA_NEWGAME      = 2,
    GA_LOADGAME     = 3,
    GA_SAVEGAME     = 4,
    GA_PLAYDEMO     = 5,
    GA_COMPLETED    = 6,
    GA_VICTORY      = 7,
    GA_ADVANCELEVEL = 8,
    GA_SCREENSHOT   = 9,
};

// The game-flow globals read and written all over the game.
struct GameFlowState {
    int32_t playerInGame[MAXPLAYERS];
    int32_t consolePlayer;       // the local player
    int32_t displayPlayer;       // the player whose view is shown
    int32_t netGame;
    int32_t deathmatch;          // 0 cooperative, 1-3 deathmatch modes
    int32_t paused;              // bit 0 tic-stream pause, bit 1 local pause
    int32_t userGame;            // started by the user: saving allowed
    int32_t gameState;           // GameState
    int32_t previousState;       // the state the last ticker step saw
    int32_t gameAction;          // GameAction
    int32_t skill, episode, map;
    int32_t respawnOption, fastOption, noMonstersOption;
    int32_t respawnMonsters;
    int32_t gameStartTic;
    int32_t levelTime;           // tics since the level started
    int32_t freeze;              // freeze mode
    int32_t spectating;          // spectator camera
    // Demos.
    int32_t demoPlayback, demoRecording, singleDemo, netDemo, timeDemo;
    int32_t noDrawing;           // "-nodraw" time demo: nothing is drawn
    int32_t demoWarpMap;         // map a played demo fast-forwards to, 0 none
    int32_t demoPlayedTics, demoTotalTics;
};

extern GameFlowState gameFlow;

void G_Tick();
void G_StartNewGame(int32_t skill, int32_t episode, int32_t map);
void G_LoadLevel();

void G_RequestNewGame(int32_t skill, int32_t episode, int32_t map);
void G_RequestLoadGame(const char *path);
void G_RequestSaveGame(int32_t slot, const char *description);
void G_RequestScreenshot();

// savegame directory + "vornsav%d.dsg" for slot + 10 x the save page; the
// buffer is overwritten by the next call.
const char *G_SaveSlotPath(int32_t slot);
