// Stand-in for the player records until the player think lands: the fields the start-up, main loop and message routines use.
#pragma once

#include <cstdint>

#include "d_ticcmd.h"
#include "g_game.h"

struct MapObject;

enum PlayerState : int32_t {
    PST_LIVE   = 0,
    PST_DEAD   = 1,
    PST_REBORN = 2,
};

struct PlayerRecord {
    MapObject     *mapObject;     // the body, none between levels
    int32_t        playerState;   // PlayerState
    TicCommand     command;       // the command of the current tic
    const char    *message;       // owned by whoever set it
    int32_t        messageTics;
    const uint8_t *messageColor;  // colour table, or none
    int32_t        messageLock;   // a forced message is being shown
    const char    *criticalPrefix;
    const char    *criticalText;
    int32_t        criticalTics;
};

extern PlayerRecord players[MAXPLAYERS];
