// Stand-in for movement, collision, sliding and aiming until the real modules land: a move checks only the heights of the sector it ends in; nothing blocks, slides or is aimed at.
#pragma once

#include <cstdint>

#include "m_fixed.h"
#include "tables.h"

struct Line;
struct MapObject;

// Results of the last position check.
struct PlacementResults {
    MapObject *mover;
    int32_t    flags;          // the mover's flags when the check began
    Fixed      x, y;
    Fixed      box[4];         // top, bottom, left, right
    Fixed      floor, ceiling, dropoffFloor;
    Line      *ceilingLine;    // the line that last lowered the ceiling
    int32_t    floatOk;        // set by P_AttemptMove once the object fits
};
extern PlacementResults placement;

// 1 when the object may stand at x, y.
int32_t P_CheckPlacement(MapObject *object, Fixed x, Fixed y);
// 1 when the object moved there.
int32_t P_AttemptMove(MapObject *object, Fixed x, Fixed y);

// Attack state of the last aim or hitscan attack.
extern Fixed      attackRange;
extern MapObject *lineTarget;   // what the last aim found, null when nothing

// The move of a player whose straight move was blocked.
void  P_SlideAlongWalls(MapObject *object);
// Slope to the first shootable object in range, 0 when none (line target null).
Fixed P_AimAttack(MapObject *shooter, BinaryAngle angle, Fixed distance, int32_t probe);
