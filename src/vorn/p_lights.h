// Light effects of sectors (flashing, strobing, glowing, flickering) and the
// line specials that change sector lights.
#pragma once

#include <cstdint>

#include "p_tick.h"

struct Line;
struct Sector;

// Saved as they stand (flickering lights are not saved): the field order
// and widths are part of the savegame.
struct FlashingLight {
    Thinker thinker;
    Sector *sector;
    int32_t count;
    int32_t maxLight;
    int32_t minLight;
    int32_t maxTime;
    int32_t minTime;
};

struct StrobingLight {
    Thinker thinker;
    Sector *sector;
    int32_t count;
    int32_t minLight;
    int32_t maxLight;
    int32_t darkTime;
    int32_t brightTime;
};

struct GlowingLight {
    Thinker thinker;
    Sector *sector;
    int32_t minLight;
    int32_t maxLight;
    int32_t direction;   // 1 brighter, -1 darker
};

struct FlickeringLight {
    Thinker thinker;
    Sector *sector;
    int32_t count;
    int32_t maxLight;
    int32_t minLight;
};

void P_FlashThink(Thinker *thinker);
void P_StrobeThink(Thinker *thinker);
void P_GlowThink(Thinker *thinker);
void P_FlickerThink(Thinker *thinker);

// Spawned by the level's special set-up for the sector's special.
void P_SpawnFlashingLight(Sector *sector);
void P_SpawnStrobingLight(Sector *sector, int32_t darkTime, int32_t inSync);
void P_StartGlowLight(Sector *sector);
void P_SpawnFlickeringLight(Sector *sector);

void EV_StartStrobes(Line *line);
void EV_LightsToDimmestNeighbour(Line *line);
void EV_LightsToLevel(Line *line, int32_t level);
