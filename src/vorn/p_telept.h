// Teleporters: the line specials that move an object to the destination
// thing in a tagged sector.
#pragma once

#include <cstdint>

struct Line;
struct MapObject;

// 1 when the object was teleported; side is the side it came from.
int32_t EV_TeleportThing(Line *line, int32_t side, MapObject *object);
