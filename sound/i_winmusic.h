// Music through a Windows MIDI output stream: a player thread merges the
// song's tracks in time order and feeds a few events at a time to the stream,
// translated by the compatibility level in "winmm_complevel".
#pragma once

#include "i_sound.h"

extern const MusicModule musicModuleWin;   // devices 4, 6, 7, 8 and 9

// "%s: %s.\n" with the system's text for the code, on standard error.
void I_WIN_ReportError(const char *operation, int32_t code);

// For tests: how long halting and shutdown wait for the device (3000 ms).
void I_WIN_SetWaitLimitForTest(int32_t ms);
// For tests: whether a player thread is still running.
bool I_WIN_PlayerRunningForTest();

// Settings bound to the configuration file; defaults before it is read.
extern const char *winmm_midi_device;  // no text
extern int         winmm_complevel;    // 0
extern int         winmm_reset_type;   // 1
extern int         winmm_reset_delay;  // 0
