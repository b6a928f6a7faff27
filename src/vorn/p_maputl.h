// Stand-in for the map utilities until the real module lands: rough distance and the linking of things into sectors and the blockmap.
#pragma once

#include <cstdint>

#include "m_fixed.h"

struct MapObject;

// |dx| + |dy| - half the smaller of the two.
Fixed P_RoughDistance(Fixed dx, Fixed dy);
// Out of, and into, the object's sector thing list and blockmap cell.
void  P_UnlinkThing(MapObject *object);
void  P_LinkThing(MapObject *object);   // also sets the object's subsector
