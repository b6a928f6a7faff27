// Play-simulation globals that the game flow's record does not hold: the
// level's totals, counted while things and specials spawn and read by the
// level end and the displays.
#pragma once

#include <cstdint>

extern int32_t totalKills;     // monsters that count as kills
extern int32_t totalItems;     // items that count
extern int32_t totalSecrets;   // secret sectors
