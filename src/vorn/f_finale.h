// Stand-in for the finale until the real module lands: nothing to show.
#pragma once

#include <cstdint>

#include "d_event.h"

void    FIN_Start();
void    FIN_Tick();
void    FIN_Draw();
int32_t FIN_HandleEvent(const InputEvent *event);
