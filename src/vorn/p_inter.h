// Stand-in for pickups, damage and player messages until the real module lands: the two message setters.
#pragma once

#include <cstdint>

struct PlayerRecord;

// Sets a player's message for 140 tics; while messages are off or a forced
// message shows, only a forced one is taken.
void P_SetPlayerMessage(PlayerRecord *player, const char *text, int32_t forced, const uint8_t *color);
// Sets the console player's critical message.
void P_SetCriticalMessage(const char *prefix, const char *text, int32_t tics);
