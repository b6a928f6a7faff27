// The large levels of the project's own IWAD: a grid of rooms joined by doors, corridors, stairs,
// lifts and windows, with an open field of pads for the engine limits on the largest ones, sized
// like the game's own levels. Built from a fixed seed: the same plan always gives the same level.
#pragma once

#include <cstdint>
#include <string>

#include "iwad_art.h"
#include "map_builder.h"

struct LargeLevelPlan {
    int32_t  map;              // map number in its layout (E1Mn or MAPnn)
    int32_t  columns, rows;    // rooms of the grid
    int32_t  field_strips;     // 0: no field; else north-south strips of the open field south of the grid
    int32_t  things_per_room;  // besides the field's own
    uint32_t seed;
};

// The plan of the map in the layout, or nullptr when the map follows the small plan.
const LargeLevelPlan *ILV_LargePlan(int32_t map, const IwadOptions &opt);

// Player 1 starts on a balcony over the field (when there is one), out of its monsters' sight, or
// in the first room, facing east; the rooms of the grid's south row are joined one to the next by
// passable links, so that walking east from the start goes through them.
bool ILV_BuildLarge(const LargeLevelPlan &plan, const IwadOptions &opt, MapLevel &out, std::string *error);
