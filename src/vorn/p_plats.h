// Platforms and lifts, with the list of active platforms through which
// perpetual platforms are halted and resumed by tag.
#pragma once

#include <cstdint>

#include "m_fixed.h"
#include "p_tick.h"

struct Line;
struct Sector;

// Platform types.
enum PlatformType : int32_t {
    PLAT_PERPETUAL         = 0,   // between the lowest and highest floor around, for ever
    PLAT_DOWN_WAIT_UP_STAY = 1,
    PLAT_RAISE_AND_CHANGE  = 2,   // up by an amount, taking the front sector's flat
    PLAT_RAISE_TO_NEAREST  = 3,   // up to the next higher floor, taking the flat
    PLAT_BLAZE_DWUS        = 4,   // fast down-wait-up-stay
};

// Platform status.
enum PlatformStatus : int32_t {
    PLAT_UP      = 0,
    PLAT_DOWN    = 1,
    PLAT_WAITING = 2,
    PLAT_STOPPED = 3,
};

// Saved as it stands: the field order and widths are part of the savegame.
struct PlatformMotion {
    Thinker thinker;
    Sector *sector;
    Fixed   speed;
    Fixed   low;
    Fixed   high;
    int32_t wait;        // tics
    int32_t count;       // tics left
    int32_t status;      // PlatformStatus
    int32_t oldStatus;   // the status to resume
    int32_t crush;       // 0 or 1
    int32_t tag;         // the line's tag at start
    int32_t type;        // PlatformType
};

// One more than the raised limit; past the active set's limit a platform
// still works and only the critical message is shown.
constexpr int32_t MAXPLATS = 7681;
extern PlatformMotion *activePlats[MAXPLATS];   // null slots are free
extern int32_t         activePlatCount;         // the "PLT:" counter

void P_PlatformThink(Thinker *thinker);

// 1 when at least one tagged sector got a platform. amount: units, for type 2.
int32_t EV_StartPlatform(Line *line, int32_t type, int32_t amount);
// Suspends the platforms with the line's tag.
void EV_HaltPlatforms(Line *line);

void P_AddActivePlat(PlatformMotion *platform);
void P_RemoveActivePlat(PlatformMotion *platform);   // ends the platform
