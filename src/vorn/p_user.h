// The player think: one tic of a player from its tic command. Movement thrust
// and turning, the view height with its bob, weapon change requests, the use
// key, the vile-bomb lift, power-up counters and the think of a dead player.
// The player records themselves are in d_player.h.
#pragma once

#include "d_player.h"
#include "m_fixed.h"
#include "tables.h"

constexpr Fixed VIEW_HEIGHT_LOW  = 0x148000;   // lowest eye of a live player after a landing
constexpr Fixed VIEW_HEIGHT_DEAD = 6 * FX_UNIT;
constexpr Fixed MAX_BOB          = 16 * FX_UNIT;

// The world ticker calls it once per tic for every player in the game.
void P_RunPlayerTic(PlayerRecord *player);

// Its steps.
void P_DeadPlayerTic(PlayerRecord *player);      // sinks, turns toward the attacker, waits for use
void P_ApplyMovement(PlayerRecord *player);      // turn and thrust from the command
void P_UpdateViewHeight(PlayerRecord *player);   // bob and the landing spring
void P_PushPlayer(PlayerRecord *player, BinaryAngle angle, Fixed move);   // adds momentum
