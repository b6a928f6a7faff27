// Records and numbers of the game network protocol, as the start-up, the tic
// loop, the client and the server fill and read them.
#pragma once

#include <cstdint>

#include "d_ticcmd.h"

constexpr uint32_t NET_MAGIC_NUMBER     = 0x56ABE18C;
constexpr uint32_t NET_OLD_MAGIC_NUMBER = 0xCCD974D4;   // recognised only to refuse it
constexpr char     NET_PROTOCOL_NAME[]  = "VELMORINE_VORN_0";
constexpr int32_t  NET_PROTOCOL_VORN    = 0;   // the only protocol spoken
constexpr int32_t  NET_PROTOCOL_UNKNOWN = 2;   // none in common (yet)
constexpr int32_t  NET_DEFAULT_PORT     = 2342;
constexpr int32_t  NET_MAX_PLAYERS_WIRE = 8;   // player slots of the protocol
constexpr int32_t  NET_MAX_NAME_LEN     = 29;  // names and addresses in the waiting data

// Packet types: the low 15 bits of a packet's first 16-bit word.
constexpr uint16_t NET_RELIABLE_PACKET = 0x8000;
enum NetPacketType : int32_t {
    PKT_SYN             = 0,
    PKT_REJECT          = 2,
    PKT_KEEPALIVE       = 3,
    PKT_WAITING_DATA    = 4,
    PKT_GAME_START      = 5,
    PKT_GAME_DATA       = 6,
    PKT_GAME_DATA_ACK   = 7,
    PKT_DISCONNECT      = 8,
    PKT_DISCONNECT_ACK  = 9,
    PKT_RELIABLE_ACK    = 10,
    PKT_RESEND_REQUEST  = 11,
    PKT_CONSOLE_MESSAGE = 12,
    PKT_QUERY           = 13,
    PKT_QUERY_RESPONSE  = 14,
    PKT_LAUNCH          = 15,
    PKT_HOLE_PUNCH      = 16,
};

// Master-server message sent by a client whose server does not answer.
constexpr int32_t MPKT_HOLE_PUNCH = 10;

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

// The waiting-room state the server sends.
struct NetWaitData {
    int32_t num_players;     // players connected, drones not counted
    int32_t num_drones;
    int32_t ready_players;
    int32_t max_players;
    int32_t is_controller;   // this client may start the game
    int32_t consoleplayer;   // -1 for a drone
    char    player_names[NET_MAX_PLAYERS_WIRE][NET_MAX_NAME_LEN + 1];
    char    player_addrs[NET_MAX_PLAYERS_WIRE][NET_MAX_NAME_LEN + 1];
    uint8_t wad_sha1[20];    // of the game the server compares against
    uint8_t deh_sha1[20];
    int32_t is_freevorn;
};

// Bits of TicDiff::diff: which fields travel.
constexpr uint32_t NET_TICDIFF_FORWARD = 0x01;
constexpr uint32_t NET_TICDIFF_SIDE    = 0x02;
constexpr uint32_t NET_TICDIFF_TURN    = 0x04;
constexpr uint32_t NET_TICDIFF_BUTTONS = 0x08;
constexpr uint32_t NET_TICDIFF_CONSIST = 0x10;
constexpr uint32_t NET_TICDIFF_CHATCHAR = 0x20;
constexpr uint32_t NET_TICDIFF_EXTRA_CD = 0x40;  // extra_c, extra_d
constexpr uint32_t NET_TICDIFF_EXTRA_AB = 0x80;  // extra_a, extra_b

// A tic command expressed against the previous one: flag bits say which
// fields changed; the whole new command is kept.
struct TicDiff {
    uint32_t   diff;
    TicCommand cmd;
};
