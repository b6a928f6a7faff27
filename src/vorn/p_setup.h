// Stand-in for the level set-up until the real module lands: the start-up initialisation and the stock level-name texts.
#pragma once

#include <cstdint>

constexpr int32_t NUM_MAP_NAMES = 96;   // second game, Quorvina pack, Ozt pack: 32 each

void P_Init();
// Stock text of entry index of the map-name table (before text replacement).
const char *P_MapNameText(int32_t index);
