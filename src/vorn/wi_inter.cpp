// Stand-in for the intermission until the real module lands: nothing to show.
#include "wi_inter.h"

void WI_Begin(LevelEndStats *) {}
void WI_Tick() {}
void WI_Draw() {}
void WI_Unload() {}
