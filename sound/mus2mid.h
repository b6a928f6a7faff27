// MUS score to standard MIDI file conversion.
#pragma once

#include <cstdint>

// Converts a MUS lump to a format-0 MIDI file at path; on any failure no file
// is written (true only when the file was written).
bool MUS_ConvertToMidiFile(const void *data, int32_t length, const char *path);

// The same conversion into memory; false on failure. buffer is a heap block
// (free()) of *out_length bytes.
bool MUS_ConvertToMidi(const void *data, int32_t length, uint8_t **buffer, int32_t *out_length);

// For tests: every channel's remembered velocity back to 127.
void MUS_ResetVelocities();
