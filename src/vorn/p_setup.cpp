// Stand-in for the level set-up until the real module lands: the start-up initialisation and the stock level-name texts.
#include "p_setup.h"

#include <cstdio>

void P_Init() {}

const char *P_MapNameText(int32_t index)
{
    // Until the game's names are supplied each entry is its map label.
    static char names[NUM_MAP_NAMES][8];
    if (index < 0 || index >= NUM_MAP_NAMES)
        return "";
    if (names[index][0] == '\0')
        snprintf(names[index], sizeof(names[index]), "MAP%02d", index % 32 + 1);
    return names[index];
}
