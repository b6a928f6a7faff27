// Stand-in for the status bar until the real module lands: nothing is drawn.
#include "st_bar.h"

int32_t statusBarPalette;

void ST_Init() {}
void ST_Tick() {}
void ST_Draw() {}
void ST_RefreshPalette() {}
void ST_ResetForPlayer() {}

int32_t ST_HandleCheatInput(const InputEvent *)
{
    return 0;
}
