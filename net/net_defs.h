// Stand-in for the network game's records until the network game lands.
// Records of the network game that the start-up and the tic loop fill and read.
#pragma once

#include <cstdint>

#include "d_ticcmd.h"

// The game settings agreed at the start of a network game (25 int32).
struct NetGameSettings {
    int32_t dup;             // tics per network tic
    int32_t extratics;       // earlier tics resent with every game-data packet
    int32_t deathmatch;
    int32_t episode;
    int32_t nomonsters;
    int32_t fast;
    int32_t respawn;
    int32_t map;
    int32_t skill;
    int32_t gameversion;
    int32_t shorttics;       // low-resolution turning in tic commands
    int32_t newsync;
    int32_t timer;           // level time limit in minutes, 0 none
    int32_t loadgame;        // savegame slot to load at start, -1 none
    int32_t reserved;
    int32_t num_players;
    int32_t consoleplayer;   // -1 for a drone
    int32_t player_params[8];
};

// What a client sends with its connection request.
struct NetConnectData {
    int32_t gamemode;
    int32_t gamemission;
    int32_t shorttics;
    int32_t drone;
    int32_t max_players;     // always 4
    int32_t is_freevorn;
    uint8_t wad_sha1[20];
    uint8_t deh_sha1[20];
    int32_t player_param;
};

// The waiting-room state the server sends (the part the game start reads).
struct NetWaitData {
    int32_t num_players;     // players connected, drones not counted
    int32_t num_drones;
    int32_t ready_players;
    int32_t max_players;
    int32_t is_controller;   // this client may start the game
    int32_t consoleplayer;   // -1 for a drone
};

// A tic command expressed against the previous one: flag bits say which
// fields changed; the whole new command is kept.
struct TicDiff {
    uint32_t   diff;
    TicCommand cmd;
};
