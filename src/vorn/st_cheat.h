// Cheat input: every key-down of a level offered to the game's cheat
// sequences and the product's cheat keys, and what each cheat does to the
// status bar's player. The matcher never consumes an event; after the shared
// prefix it holds the game keys back for a while.
#pragma once

#include <cstdint>

#include "d_event.h"
#include "m_cheat.h"

// The cheat table, in this order; the patch loader rewrites the records from
// CHEAT_GOD_MODE to CHEAT_LEVEL_WARP.
enum CheatIndex : int32_t {
    CHEAT_PREFIX = 0,
    CHEAT_GOD_MODE,
    CHEAT_WEAPONS,            // ammunition and armour, no keys
    CHEAT_WEAPONS_KEYS,
    CHEAT_MUSIC,
    CHEAT_NOCLIP_FIRST,
    CHEAT_NOCLIP_SECOND,
    CHEAT_POWERUP_FIRST,      // six toggles in power-up order
    CHEAT_POWERUP_PROMPT = CHEAT_POWERUP_FIRST + 6,
    CHEAT_CHAINSAW,
    CHEAT_POSITION,
    CHEAT_MAP_REVEAL,
    CHEAT_LEVEL_WARP,
    CHEAT_KILL_ALL_FIRST,
    CHEAT_KILL_ALL_SECOND,
    CHEAT_FREEZE,
    CHEAT_NO_TARGET,
    CHEAT_BUDDHA,
    NUM_CHEATS,
};

extern CheatSequence cheatSequences[NUM_CHEATS];

// Offered every event by the game responder in a level; always 0.
int32_t ST_HandleCheatInput(const InputEvent *event);

// For tests: every record's match state cleared and its built-in sequence back.
void ST_ResetCheatsForTest();

// Settings bound to the configuration file; defaults before it is read.
extern KeyCode key_qel_kowun;   // 0
extern KeyCode key_qel_kozep;   // 0
extern KeyCode key_qel_kotr;    // 0
extern KeyCode key_qel_kobemy;  // 0
extern KeyCode key_qel_kopi;    // 0
