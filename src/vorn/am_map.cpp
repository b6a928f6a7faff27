// Stand-in for the automap until the real module lands: never opens.
#include "am_map.h"

int32_t automapActive;

void AMAP_InitOverlayColor() {}
void AMAP_Draw() {}

int32_t AMAP_HandleEvent(const InputEvent *)
{
    return 0;
}

void AMAP_Tick() {}

void AMAP_ActivateView() {}

void AMAP_Close()
{
    automapActive = 0;
}
