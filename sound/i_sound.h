// Stand-in for the sound system dispatch until the real module lands: no sound or music module is chosen.
#pragma once

#include <cstdint>

struct SoundEffectInfo;

void    I_StartSoundSystem(int32_t use_sfx_prefix);
void    I_MusicStartHook();   // does nothing
// Lump number of the effect's sound; 0 while no sound module runs.
int32_t I_SfxLumpNumber(const SoundEffectInfo *effect);
// The OPL music module's track report for the "-opldev" overlay; empty while none plays.
void    I_OPL_DescribeTracks(char *buffer, int32_t size);
