// Level set-up: throws the previous level away, reads a level's lumps into the
// geometry records of r_defs.h, links lines into their sectors, spawns the
// things and starts the specials. Also the start-up preparation of the play
// simulation's static tables and the level names of the automap title.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "r_defs.h"

constexpr int32_t NUM_EPISODE_NAMES = 45;   // first game, and Gloam Quest: 5 episodes of 9 maps
constexpr int32_t NUM_MAP_NAMES     = 96;   // second game, Quorvina pack, Ozt pack: 32 each

// Level state kept with the records.
extern Line      **lineBuffer;        // every sector's lines, sector after sector
extern int32_t     totalLineCount;    // entries of lineBuffer: 1 or 2 per line
extern const char *levelName;         // automap title, after text replacement
extern int32_t     brainTargets;      // boss-target things (type 87) of the level
// Set, except while the demo player starts its game: the level's graphics are
// loaded at set-up.
extern int32_t     precacheGraphics;

// Loads and starts a level; the skill and the game options are the game flow's.
void P_SetupLevel(int32_t episode, int32_t map);

// What a savegame's level sections are checked against: the sector count and
// each line's two side numbers (-1: none).
struct LevelShape {
    int32_t                             sectors = 0;
    std::vector<std::array<int16_t, 2>> lineSides;
};
// The shape as P_SetupLevel would load it, read from the level's lumps while
// another level runs; false when the loaded WADs lack the level.
bool P_ReadLevelShape(int32_t episode, int32_t map, LevelShape *shape);
// The shape of the level set up now.
void P_LoadedLevelShape(LevelShape *shape);
// Once at start-up, after the renderer's tables exist.
void P_Init();

// The loaders, each given the lump number, in the order P_SetupLevel runs them.
void P_ReadBlockmapLump(int32_t lump);
void P_ReadVertexLump(int32_t lump);
void P_ReadSectorLump(int32_t lump);
void P_ReadSideLump(int32_t lump);
void P_ReadLineLump(int32_t lump);
void P_ReadSubsectorLump(int32_t lump);
void P_ReadNodeLump(int32_t lump);
void P_LoadSegs(int32_t lump);
void P_GroupLines();
void P_LoadReject(int32_t lump);   // the lump itself, or a padded copy when it is short
void P_LoadThings(int32_t lump);

// The back sector of two-sided lines whose back side does not exist: its
// heights are what the 1990s executables read through the missing side (the
// emulated DOS memory at offsets 0 and 4). Built on first use, kept for the run.
Sector *P_DummyBackSector();
// For tests: the next P_DummyBackSector reads the DOS memory again.
void    P_ResetDummyBackSector();

// Stock text of entry index of the map-name table (before text replacement);
// "" out of range.
const char *P_MapNameText(int32_t index);
// Stock text of entry index of the first game's (or Gloam Quest's) episode-map table.
const char *P_EpisodeNameText(int32_t index, int32_t gloam);
