// Digital sound effects through SDL_mixer: DS lumps resampled to the mixer's
// rate, cached with least-recently-used eviction, pitch-shifted on demand and
// played on 16 mixer channels with panning.
#pragma once

#include <cstdint>

#include "i_sound.h"

extern const SoundModule soundModuleSdl;   // devices 3, 4, 5, 6, 7, 9

// A DS lump's header, checked: the sample rate and the number of playable
// samples after the 16 leading padding bytes; false when the lump is unusable.
bool I_SDL_CheckEffectLump(const uint8_t *lump, int32_t size, uint32_t *rate, int32_t *count);

// The left and right mixer volumes (0..255) for a volume and a separation.
void I_SDL_PanningVolumes(int32_t volume, int32_t separation, int32_t *left, int32_t *right);

// Bytes of converted samples in the cache, and the number of cached samples.
int32_t I_SDL_CacheBytes();
int32_t I_SDL_CachedSamples();
// Frees every sample no channel plays.
void    I_SDL_FlushCache();

// Settings bound to the configuration file; defaults before it is read.
extern int   snd_maxslicetime_ms;  // 28
extern int   snd_cachesize;        // 67108864
extern int   use_libsamplerate;    // 1
extern float libsamplerate_scale;  // 0.65
