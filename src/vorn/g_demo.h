// Demo recording and playback: the ".lmp" header with the settings that start
// the same game, one command per present player per tic, the end marker; the
// requests of the start-up and the title sequence, and the ends of demos.
// The demo flags and the played/total tic counters live in gameFlow.
#pragma once

#include <cstdint>

#include "d_ticcmd.h"
#include "key_codes.h"

constexpr int32_t DEMO_HEADER_SIZE      = 13;
constexpr int32_t DEMO_VERSION_LONGTICS = 111;    // 5-byte commands with the whole turn
constexpr uint8_t DEMO_END_MARKER       = 0x80;   // where the next forward move would be
constexpr int32_t DEMO_DEFAULT_BUFFER   = 0x20000;

extern int32_t longTics;   // the demo being played or recorded uses 5-byte commands

// The demo version code of the emulated version: 106 ... 109 (fatal for 1.2).
int32_t G_DemoVersionCode();

// Recording: prepared at start-up, header written when the main loop starts,
// one command appended per present player per tic.
void G_PrepareDemoRecording(const char *name);
void G_WriteDemoHeader();
void G_WriteDemoTiccmd(TicCommand *command);   // the command becomes what a playback will read

// Playback: the requests post PlayDemo; the game ticker performs it and then
// replaces every present player's command from the demo each tic.
void G_RequestDemoPlayback(const char *lump_name);   // the name is kept, not copied
void G_RequestTimeDemo(const char *lump_name);
void G_StartDemoPlayback();
void G_ReadDemoTicCommand(TicCommand *command);      // may end the demo

// Ends whatever demo activity runs; 0 when none ran. Ends the program cleanly
// (exit code 0, a time demo's figures or the recording's name on standard
// output) after a recording, a time demo or a "-playdemo" demo, unless the
// program is already exiting.
int32_t G_FinishDemo();

// The "-strictdemos" gates for formats the old executables cannot read.
int32_t G_RecordExtensionAllowed(bool wanted, const char *feature);
int32_t G_PlaybackExtensionAllowed(bool wanted, int32_t lump, const char *feature);

// Settings bound to the configuration file; defaults before it is read.
extern KeyCode key_demo_quit;       // 'q'
extern int     vanilla_demo_limit;  // 1
