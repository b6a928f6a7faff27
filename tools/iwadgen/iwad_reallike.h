// A level of the project's own IWAD drawn to cost what the game's own levels cost to render: a
// town of small outdoor squares under the sky, each its own sector with a height and a light of
// its own, between blocks of solid buildings, some squares roofed over, fences of see-through
// middle textures between some, and a crowd of things in the streets.
#pragma once

#include <cstdint>
#include <string>

#include "iwad_art.h"
#include "map_builder.h"

// The map number of the town in the layout (E1Mn or MAPnn).
int32_t IRL_TownMap(const IwadOptions &opt);

// Player 1 starts in the middle of the town; the other starts and the deathmatch starts stand
// about it, so that their views look over the whole town. Built from a fixed seed.
bool IRL_BuildTown(const IwadOptions &opt, MapLevel &out, std::string *error);
