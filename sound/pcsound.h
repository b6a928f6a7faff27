// The PC-speaker library: turns a stream of tones into a square wave through
// a driver ("SDL" mixes it into SDL_mixer's output; "Windows" never starts).
#pragma once

#include <cstdint>

// Asked for the next tone: its duration in milliseconds and frequency in Hz (0 silence).
using PCSoundToneCallback = void (*)(int32_t *duration, int32_t *frequency);

struct PCSoundDriver {
    const char *name;
    int32_t (*Init)(PCSoundToneCallback callback);   // non-zero on success
    void    (*Shutdown)();
};

void    PCSound_SetSampleRate(int32_t rate);
int32_t PCSound_Init(PCSoundToneCallback callback);   // 1 or 0
void    PCSound_Shutdown();

int32_t PCSound_SDL_Init(PCSoundToneCallback callback);
void    PCSound_SDL_Shutdown();
// The post-mix hook: adds the square wave to a buffer of 16-bit stereo frames.
void    PCSound_SDL_Mix(void *udata, uint8_t *buffer, int length);
int32_t PCSound_Windows_Init(PCSoundToneCallback callback);   // always 0 here
void    PCSound_Windows_Shutdown();

// For tests: the SDL driver's tone state against a mixer frequency, without a device.
void PCSound_SDL_PrepareForTest(PCSoundToneCallback callback, int32_t mixer_frequency);
