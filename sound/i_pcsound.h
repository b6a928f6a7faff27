// PC-speaker sound effects: each effect's DP lump is a run of 1/140-second
// tones, played one effect at a time as a square wave.
#pragma once

#include <cstdint>

#include "i_sound.h"

extern const SoundModule soundModulePcSpeaker;   // device 1

// The frequency of a tone byte in Hz, 0 for silence.
int32_t I_PCS_ToneFrequency(uint8_t tone);
// The tone callback the library calls on the mixer's thread.
void    I_PCS_ToneCallback(int32_t *duration, int32_t *frequency);
