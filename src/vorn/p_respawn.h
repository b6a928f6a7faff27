// Players coming back into a running level and leaving a finished one: the
// new-life reset of a player record, the level-end clean-up, the choice of a
// free start spot in cooperative and deathmatch games with the teleport fog,
// and the queue of dead bodies left behind by respawns.
#pragma once

#include <cstdint>

#include "r_defs.h"

struct MapObject;

// The bodies left by respawns in this level; entry (bodyQueueSlot mod 32)
// holds the body queued last at that position. Once the queue has wrapped,
// each new body removes the oldest one.
constexpr int32_t BODY_QUEUE_SIZE = 32;
extern MapObject *bodyQueue[BODY_QUEUE_SIZE];
extern int32_t    bodyQueueSlot;   // bodies queued since the level was set up

// Level set-up: the queue starts empty.
void G_ResetBodyQueue();

// Respawns a reborn player; outside a network game the level restarts.
void G_RespawnPlayer(int32_t slot);
// Spawns the player at a free deathmatch start (20 random tries), else at
// its own cooperative start. Fewer than 4 deathmatch starts is fatal.
void G_SpawnAtDeathmatchStart(int32_t slot);
// 1 when the player may spawn at the start; a player who already has a body
// then has that body queued and a teleport fog marks the spot.
int32_t G_CheckSpot(int32_t slot, const MapThing *start);

// A new life: frags and the level's counts stay, all else starts over.
void G_ResetPlayerRecord(int32_t slot);
// Level end: powers, keys, screen effects and timers cleared, spectator off.
void G_EndLevelForPlayer(int32_t slot);
