// Stand-in for the intermission until the real module lands: nothing to show.
#pragma once

struct LevelEndStats;

void WI_Begin(LevelEndStats *stats);
void WI_Tick();
void WI_Draw();
void WI_Unload();
