// Monster behaviour: waking on the sight of a player or the noise of a
// weapon, chasing in eight compass directions, deciding between melee,
// missile and pursuit, stepping, floating and opening doors on the way. The
// action routines built on it are declared in p_actions.h. Every random
// number comes from the play stream, in the order demos depend on.
#pragma once

#include <cstdint>

#include "m_fixed.h"

struct MapObject;
struct Sector;

// Movement directions, stored in MapObject::movedir.
enum MoveDirection : int32_t {
    DI_EAST      = 0,
    DI_NORTHEAST = 1,
    DI_NORTH     = 2,
    DI_NORTHWEST = 3,
    DI_WEST      = 4,
    DI_SOUTHWEST = 5,
    DI_SOUTH     = 6,
    DI_SOUTHEAST = 7,
    DI_NODIR     = 8,
    NUM_DIRS     = 9,
};

// One step of speed 1 in each direction (16.16); the diagonal is 47000.
extern const Fixed   moveStepX[8];
extern const Fixed   moveStepY[8];
extern const int32_t oppositeDirection[NUM_DIRS];
// By (dy < 0) * 2 + (dx > 0): north-west, north-east, south-west, south-east.
extern const int32_t diagonalDirection[4];

// The noise of the noise maker floods out of the emitter's sector: every
// sector reached records the noise maker as its sound target. It passes one
// sound-blocking line and stops at the second, and never passes a closed door.
void P_AlertBySound(MapObject *noiseMaker, MapObject *emitter);
// The recursive flood behind P_AlertBySound (blocks: sound-blocking lines crossed, 0 or 1).
void P_FloodSound(Sector *sector, int32_t blocks);

// The target is within 44 units plus its type's radius, and in sight.
bool P_InMeleeReach(MapObject *actor);
// Whether to start a missile attack now; draws only when it gets to the odds.
bool P_DecideMissile(MapObject *actor);
// One step in the current movement direction; floats up or down, or opens
// the door lines it bumped. A direction outside 0..8 is fatal.
bool P_StepMonster(MapObject *actor);
// P_StepMonster, and on success a new movement count 0..15.
bool P_TryStep(MapObject *actor);
// Chooses and tries a new movement direction towards the target; without a
// target it is fatal.
void P_NewChaseDir(MapObject *actor);
// Looks for a live, visible player (at most two present ones per call); the
// one found becomes the target. allAround false: one behind the monster
// counts only within 64 units.
bool P_SearchForPlayers(MapObject *actor, bool allAround);

// ---- The brain's cube shooter ----

// The cube target spots, in thinker-list order when the shooter woke. The
// storage grows (32, then doubling) and is never freed.
extern MapObject **braintargets;
extern int32_t     numbraintargets;
extern int32_t     braintargetsCapacity;
extern int32_t     braintargetNext;      // index of the next spot to use
extern int32_t     brainSpitAlternate;   // the easy skills' every-second-shot flag, never reset

// Forgets the spots (the capacity stays), so that the next spit rebuilds the
// list from the current level. For the level set-up and savegame loads.
void P_ClearBrainTargets();

// Launches a lost soul from the pain elemental along angle, unless more than
// 20 lost souls exist.
void P_LaunchLostSoul(MapObject *actor, uint32_t angle);
