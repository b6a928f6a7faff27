// Stand-in for the statistics report until the real module lands: no levels are recorded.
#pragma once

struct LevelEndStats;

void STAT_CopyLevel(LevelEndStats *stats);
void STAT_WriteReport();   // exit function
