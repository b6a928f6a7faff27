// Stand-in for the sound front end until the real module lands: silent.
#include "s_sound.h"

#include "i_system.h"

void S_Init(int32_t, int32_t)
{
    I_AddExitFunction(S_ShutdownAtExit, 1);
}

void S_ShutdownAtExit() {}
void S_UpdateChannels(MapObject *) {}
void S_PlaySound(void *, SoundEffectId) {}
void S_StopOriginSound(MapObject *) {}
void S_LevelSoundReset() {}
void S_PauseMusicPlayback() {}
void S_ResumeMusicPlayback() {}
void S_SwitchMusic(int32_t, int32_t) {}
void S_PlayMusicOnce(int32_t) {}
