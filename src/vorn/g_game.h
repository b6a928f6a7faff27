// Game flow: which screen is up, the pending whole-game change, new games and
// level starts, the level end with its record for the intermission, the
// next-map and par-time rules, and the savegame slot paths. Everything that
// switches levels or games posts an action; G_Tick performs it at the start
// of the next game tic so that every machine and every demo sees it on the
// same tic.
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

enum Skill : int32_t {
    SK_BABY      = 0,
    SK_EASY      = 1,
    SK_MEDIUM    = 2,
    SK_HARD      = 3,
    SK_NIGHTMARE = 4,   // monsters respawn and are fast
};

constexpr int32_t CONSISTENCY_COLUMNS = 128;   // one per tic-ring slot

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
    int32_t skill, episode, map; // map and episode count from 1
    int32_t respawnOption, fastOption, noMonstersOption;   // "-respawn", "-fast", "-nomonsters"
    int32_t respawnMonsters;
    int32_t gameStartTic;        // advanced on held tics too
    int32_t levelTime;           // tics since the level started
    int32_t freeze;              // freeze mode
    int32_t spectating;          // spectator camera
    // Demos.
    int32_t demoPlayback, demoRecording, singleDemo, netDemo, timeDemo;
    int32_t noDrawing;           // "-nodraw" time demo: nothing is drawn
    int32_t demoWarpMap;         // map a played demo fast-forwards to, 0 none
    int32_t demoPlayedTics, demoTotalTics;
    // Requests and what travels through the tic stream.
    int32_t pendingSkill, pendingEpisode, pendingMap;   // G_RequestNewGame
    char    pendingLoadPath[256];                       // G_RequestLoadGame
    int32_t saveSlot;
    char    saveDescription[32];
    int32_t sendSave, sendPause; // put a save or pause command into the next tic command
    int32_t secretExit;          // the level was left through a secret exit
    int32_t totalLevelTime;      // tics: completed levels, each cut to whole seconds
    int32_t turbo[MAXPLAYERS];   // forward move above 50 since the last report
    // The byte each player's commands should carry, per tic-ring slot.
    uint8_t consistency[MAXPLAYERS][CONSISTENCY_COLUMNS];
};

extern GameFlowState gameFlow;

// One player's part of the level-end record; fields as the intermission and
// the statistics capture read them.
struct PlayerLevelStats {
    int32_t inGame;
    int32_t kills, items, secrets;
    int32_t time;                // the level time, tics
    int32_t frags[MAXPLAYERS];
};

// The record handed to the intermission and the statistics capture.
struct LevelEndStats {
    int32_t          episode;    // 0-based
    int32_t          didSecret;
    int32_t          lastMap;    // 0-based
    int32_t          nextMap;    // 0-based
    int32_t          maxKills, maxItems, maxSecrets;
    int32_t          maxFrags;   // always 0
    int32_t          parTime;    // tics
    int32_t          consolePlayer;
    PlayerLevelStats players[MAXPLAYERS];
    int32_t          totalTime;  // tics, this level included
};

extern LevelEndStats levelEndStats;

// The world-tick counter as it stood when this game tic's state ticker began;
// the renderer interpolates only while the counter is ahead of it.
extern int32_t worldTickCopy;

// One game tic; the tic loop's RunTic routine calls it.
void G_Tick();
// Starts a game at once (not through the action queue).
void G_StartNewGame(int32_t skill, int32_t episode, int32_t map);
// The skill, episode and map a new game with these values starts.
void G_ClampGameStart(int32_t *skill, int32_t *episode, int32_t *map);
// Loads the current map.
void G_LoadLevel();
// Ends the level: the level-end record, then the intermission or the finale.
void G_CompleteLevel();
// The intermission has ended.
void G_IntermissionDone();

// Requests: each stores its arguments and posts an action or a flag.
void G_RequestNewGame(int32_t skill, int32_t episode, int32_t map);
void G_RequestLoadGame(const char *path);
void G_RequestSaveGame(int32_t slot, const char *description);
void G_RequestScreenshot();
void G_RequestLevelExit();
void G_RequestSecretExit();

// 1 when the run key or the run joystick button is held (always-run
// settings do not count).
int32_t G_IsRunHeld();

// savegame directory + "vornsav%d.dsg" for slot + 10 x the save page; the
// buffer is overwritten by the next call.
const char *G_SaveSlotPath(int32_t slot);

// Settings bound to the configuration file; defaults before it is read.
extern int qel_pistol_start;  // 0
