// Stand-in for the finale until the real module lands: nothing to show.
#include "f_finale.h"

#include "am_map.h"
#include "g_game.h"

void FIN_Start()
{
    gameFlow.gameAction = GA_NONE;
    gameFlow.gameState = GS_FINALE;
    if (automapActive)
        AMAP_Close();
}

void FIN_Tick() {}
void FIN_Draw() {}

int32_t FIN_HandleEvent(const InputEvent *)
{
    return 0;
}
