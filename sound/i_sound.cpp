// Stand-in for the sound system dispatch until the real module lands: no sound or music module is chosen.
#include "i_sound.h"

void I_StartSoundSystem(int32_t) {}

void I_MusicStartHook() {}

int32_t I_SfxLumpNumber(const SoundEffectInfo *)
{
    return 0;
}

void I_OPL_DescribeTracks(char *buffer, int32_t size)
{
    if (buffer != nullptr && size > 0)
        buffer[0] = '\0';
}
