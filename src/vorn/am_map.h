// Stand-in for the automap until the real module lands: never opens.
#pragma once

#include <cstdint>

#include "d_event.h"

extern int32_t automapActive;

void    AMAP_InitOverlayColor();
void    AMAP_Draw();
int32_t AMAP_HandleEvent(const InputEvent *event);
void    AMAP_Tick();
void    AMAP_ActivateView();
void    AMAP_Close();
