// Stand-in for the sound front end until the real module lands: silent.
#pragma once

#include <cstdint>

struct MapObject;

// Number of a sound effect, 1 to 109; 0 none.
using SoundEffectId = int32_t;

void S_Init(int32_t sfx_volume, int32_t music_volume);
void S_ShutdownAtExit();                 // exit function
void S_UpdateChannels(MapObject *listener);
// origin: a map object, a sector's sound origin, or nullptr for no position.
void S_PlaySound(void *origin, SoundEffectId effect);
void S_StopOriginSound(MapObject *origin);
void S_LevelSoundReset();
void S_PauseMusicPlayback();
void S_ResumeMusicPlayback();
void S_SwitchMusic(int32_t music, int32_t looping);
void S_PlayMusicOnce(int32_t music);
