// Line of sight between two map objects: the REJECT table first, then a walk
// of the BSP tree along the sight line that narrows the visible slopes at
// every two-sided line crossed.
#pragma once

#include <cstdint>

#include "m_fixed.h"

struct MapObject;

// Sight state, shared with the aim: the eye height of the looker and the
// slopes to the top and the bottom of what is still visible.
extern Fixed sightEyeZ;
extern Fixed topSlope;
extern Fixed bottomSlope;

// 1 when the looker can see the target.
int32_t P_HasLineOfSight(MapObject *looker, MapObject *target);
