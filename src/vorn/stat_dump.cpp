// Stand-in for the statistics report until the real module lands: no levels are recorded.
#include "stat_dump.h"

void STAT_CopyLevel(LevelEndStats *) {}
void STAT_WriteReport() {}
