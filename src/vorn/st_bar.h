// Stand-in for the status bar until the real module lands: nothing is drawn.
#pragma once

#include <cstdint>

#include "d_event.h"

extern int32_t statusBarPalette;   // the status bar's current palette number

void    ST_Init();
void    ST_Tick();
void    ST_Draw();
void    ST_RefreshPalette();
void    ST_ResetForPlayer();
int32_t ST_HandleCheatInput(const InputEvent *event);   // always 0
