// Random numbers: two streams over one fixed table of 256 bytes. The play
// stream drives everything that changes the world, so demos and network games
// depend on the number and order of its draws; the other stream serves effects
// that no other machine has to reproduce (the screen melt, sound pitch,
// status-bar face, intermission animation).
#pragma once

#include <cstdint>

extern const uint8_t RNG_Table[256];

// The stream positions, each always 0..255. Not saved with the game.
extern int32_t rng_play_index;
extern int32_t rng_other_index;

int32_t RNG_PlayRandom();       // 0..255, the next byte of the play stream
int32_t RNG_OtherRandom();      // 0..255, the next byte of the other stream
int32_t P_RandomDifference();   // -255..255: two play draws, the first minus the second
void    RNG_ClearRandom();      // both streams back to their start
