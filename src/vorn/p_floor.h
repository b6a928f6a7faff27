// Moving floors and staircases, and the one routine every floor and ceiling
// mover moves its plane with.
#pragma once

#include <cstdint>

#include "m_fixed.h"
#include "p_tick.h"
#include "z_zone.h"

struct Line;
struct Sector;

// Floor mover types.
enum FloorType : int32_t {
    FLOOR_LOWER_TO_HIGHEST      = 0,   // down to the highest neighbouring floor
    FLOOR_LOWER_TO_LOWEST       = 1,   // down to the lowest floor around
    FLOOR_TURBO_LOWER           = 2,   // fast, to 8 above the highest neighbouring floor
    FLOOR_RAISE_TO_CEILING      = 3,   // up to the lowest neighbouring ceiling
    FLOOR_RAISE_TO_NEXT         = 4,   // up to the next higher neighbouring floor
    FLOOR_RAISE_TO_TEXTURE      = 5,   // up by the shortest lower texture
    FLOOR_LOWER_AND_CHANGE      = 6,   // down to the lowest floor, taking its flat and special
    FLOOR_RAISE_24              = 7,
    FLOOR_RAISE_24_AND_CHANGE   = 8,
    FLOOR_RAISE_TO_CRUSH        = 9,   // up to 8 below the lowest neighbouring ceiling, crushing
    FLOOR_RAISE_TO_NEXT_FAST    = 10,
    FLOOR_DONUT_RAISE           = 11,  // built by the donut special
    FLOOR_RAISE_512             = 12,
};

// Saved as it stands: the field order and widths are part of the savegame.
struct FloorMotion {
    Thinker thinker;
    int32_t type;           // FloorType
    int32_t crush;          // 0 or 1
    Sector *sector;
    int32_t direction;      // 1 up, -1 down
    int32_t newSpecial;     // given to the sector on arrival by the flat-changing types
    int16_t newFloorFlat;
    Fixed   destination;
    Fixed   speed;
};

// Results of P_MoveSurface.
constexpr int32_t MOVE_OK      = 0;
constexpr int32_t MOVE_BLOCKED = 1;
constexpr int32_t MOVE_ARRIVED = 2;

// Moves the sector's floor (which 0) or ceiling (which 1) one step of speed
// toward destination and refits the objects standing in it. Returns
// MOVE_OK, MOVE_BLOCKED or MOVE_ARRIVED. Takes the sector's interpolation
// snapshot first, once per game tic.
int32_t P_MoveSurface(Sector *sector, Fixed speed, Fixed destination, int32_t crush,
                      int32_t which, int32_t direction);

void P_FloorMotionThink(Thinker *thinker);

// The next sector after start tagged like line that has no mover of its
// own, -1 when there is none: the sectors every starter walks.
int32_t P_NextIdleTaggedSector(Line *line, int32_t start);

// Makes thinker the sector's one mover; and frees the sector of its mover,
// marking the thinker for removal.
void P_SetSectorMover(Sector *sector, Thinker *thinker);
void P_EndSectorMover(Sector *sector, Thinker *thinker);

// A zeroed record of type T (a thinker first, then its sector among the
// fields) in the level's zone, added to the thinker list with routine.
template <typename T>
T *P_NewSectorThinker(Sector *sector, ThinkerRoutine routine)
{
    T *record = static_cast<T *>(Z_Malloc(sizeof(T), ZONE_LEVSPEC, nullptr));
    *record = T{};
    P_AddThinker(&record->thinker);
    record->thinker.routine = routine;
    record->sector = sector;
    return record;
}

// The same, made the sector's mover: floors, ceilings, doors, platforms.
template <typename T>
T *P_NewSectorMover(Sector *sector, ThinkerRoutine routine)
{
    T *mover = P_NewSectorThinker<T>(sector, routine);
    P_SetSectorMover(sector, &mover->thinker);
    return mover;
}

// Starters: 1 when at least one tagged sector got a mover.
int32_t EV_StartFloor(Line *line, int32_t type);
int32_t EV_RaiseStairs(Line *line, int32_t type);   // 0 slow 8-unit steps, 1 fast 16-unit steps
