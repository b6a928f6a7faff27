// Standard MIDI file reader: format 0 and 1 files into tracks of decoded events.
#pragma once

#include <cstdint>

constexpr uint32_t MIDI_EVENT_NOTE_OFF        = 0x80;
constexpr uint32_t MIDI_EVENT_NOTE_ON         = 0x90;
constexpr uint32_t MIDI_EVENT_AFTERTOUCH      = 0xA0;
constexpr uint32_t MIDI_EVENT_CONTROLLER      = 0xB0;
constexpr uint32_t MIDI_EVENT_PROGRAM_CHANGE  = 0xC0;
constexpr uint32_t MIDI_EVENT_CHAN_AFTERTOUCH = 0xD0;
constexpr uint32_t MIDI_EVENT_PITCH_BEND      = 0xE0;
constexpr uint32_t MIDI_EVENT_SYSEX           = 0xF0;
constexpr uint32_t MIDI_EVENT_SYSEX_SPLIT     = 0xF7;
constexpr uint32_t MIDI_EVENT_META            = 0xFF;

constexpr uint32_t MIDI_META_END_OF_TRACK = 0x2F;
constexpr uint32_t MIDI_META_SET_TEMPO    = 0x51;

struct MidiEvent {
    uint32_t deltaTime;
    uint32_t eventType;   // channel events without their channel bits
    union {
        struct {
            uint32_t channel;
            uint32_t param1, param2;
        } channel;
        struct {
            uint32_t length;
            uint8_t *data;
        } sysex;
        struct {
            uint32_t type;
            uint32_t length;
            uint8_t *data;   // one spare byte after the data
        } meta;
    } data;
};

struct MidiTrack {
    uint32_t   dataLength;
    int32_t    numEvents;
    MidiEvent *events;
};

struct MidiFile {
    uint8_t    header[14];   // "MThd", size, format, tracks, division, big-endian
    int32_t    numTracks;
    MidiTrack *tracks;
};

MidiFile *MIDI_LoadFile(const char *path);   // null, with messages, on failure
void      MIDI_FreeFile(MidiFile *file);
// Ticks per quarter note from the header (the frame-based form converted).
int32_t   MIDI_TimeDivision(const MidiFile *file);
