// opl_sdl.h: the SDL OPL driver: the emulated chip run as an SDL_mixer post-mix effect.
#pragma once
#include <cstdint>

// The effect SDL_mixer runs on its audio thread; tests call it to drive the clock by hand.
void OPL_SDL_Mix(int channel, void *stream, int length, void *userdata);

uint64_t OPL_SDL_CurrentTime();   // OPL time in microseconds
void OPL_SDL_SetManualClock(int manual);   // tests: the audio thread's effect stands still
