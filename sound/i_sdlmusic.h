// Music through SDL_mixer: every song becomes a MIDI file in a private folder
// of its own in the temporary folder (MUS lumps converted first), played by
// SDL_mixer's MIDI player or an external music command.
#pragma once

#include "i_sound.h"

extern const MusicModule musicModuleSdl;   // devices 4 to 9

// MIDI data of this size or more is taken for MUS, as the game's own player did.
constexpr int32_t MUSIC_MAX_MIDI_LENGTH = 0x18000;

// Writes a song's lump as the MIDI file at path: MIDI data unchanged, anything
// else converted from MUS; false when no file was written.
bool I_WriteSongFile(const void *data, int32_t length, const char *path);

// Settings bound to the configuration file; defaults before it is read.
extern const char *snd_musiccmd;  // ""
