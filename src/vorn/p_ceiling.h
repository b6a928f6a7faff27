// Moving ceilings and crushers, with the list of active ceilings through
// which crushers are stopped and resumed by tag.
#pragma once

#include <cstdint>

#include "m_fixed.h"
#include "p_tick.h"

struct Line;
struct Sector;

// Ceiling mover types.
enum CeilingType : int32_t {
    CEILING_LOWER_TO_FLOOR     = 0,
    CEILING_RAISE_TO_HIGHEST   = 1,
    CEILING_LOWER_AND_CRUSH    = 2,   // to 8 above the floor
    CEILING_CRUSH_AND_RAISE    = 3,   // for ever
    CEILING_FAST_CRUSH_RAISE   = 4,   // for ever, fast
    CEILING_SILENT_CRUSH_RAISE = 5,   // as 3, silent while moving
};

// Saved as it stands: the field order and widths are part of the savegame.
struct CeilingMotion {
    Thinker thinker;
    int32_t type;           // CeilingType
    Sector *sector;
    Fixed   bottomHeight;
    Fixed   topHeight;
    Fixed   speed;
    int32_t crush;          // 0 or 1
    int32_t direction;      // 1 up, -1 down, 0 stopped by EV_StopCrushers
    int32_t tag;            // the sector's tag at start
    int32_t oldDirection;   // the direction to resume
};

constexpr int32_t MAXCEILINGS = 30;
// The active ceilings; null slots are free. The level's special set-up empties it.
extern CeilingMotion *activeCeilings[MAXCEILINGS];

void P_CeilingMotionThink(Thinker *thinker);

// 1 when at least one tagged sector got a mover (resumed crushers do not count).
int32_t EV_StartCeiling(Line *line, int32_t type);
// Suspends the moving crushers with the line's tag; 1 when any was stopped.
int32_t EV_StopCrushers(Line *line);
// Lists the ceiling in the first free slot; nothing when the list is full.
void P_RegisterCeiling(CeilingMotion *ceiling);
