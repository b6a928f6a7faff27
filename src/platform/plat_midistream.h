// Stand-in for the Windows MIDI output devices and their stream interface:
// this platform has none, so a device of our own plays queued stream buffers
// on its own clock (time division and tempo), calls back when a buffer is
// done and records every event it was sent. By default no device is listed;
// the environment variable "QEL_MIDI_DEVICES" (names separated by ';') or a
// test lists some, and then the mapper (-1) is present too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t PLAT_MIDI_MAPPER = -1;

// Result codes of the stream calls, 0 on success.
constexpr int32_t PLAT_MMSYSERR_NOERROR     = 0;
constexpr int32_t PLAT_MMSYSERR_ERROR       = 1;
constexpr int32_t PLAT_MMSYSERR_BADDEVICEID = 2;
constexpr int32_t PLAT_MMSYSERR_NOMEM       = 7;
constexpr int32_t PLAT_MMSYSERR_INVALPARAM  = 11;
constexpr int32_t PLAT_MIDIERR_UNPREPARED   = 64;
constexpr int32_t PLAT_MIDIERR_STILLPLAYING = 65;

// Stream event words (the upper byte says what the event is).
constexpr uint32_t PLAT_MEVT_SHORTMSG = 0x00000000;
constexpr uint32_t PLAT_MEVT_TEMPO    = 0x01000000;
constexpr uint32_t PLAT_MEVT_NOP      = 0x02000000;
constexpr uint32_t PLAT_MEVT_LONGMSG  = 0x80000000;

// The message the callback receives when a buffer has been played.
constexpr int32_t PLAT_MOM_DONE = 0x3C9;

// One buffer of stream events (delta, stream id, event word, then the bytes of
// a long message padded to 4); the caller owns data.
struct PlatMidiHeader {
    uint8_t *data;
    uint32_t bufferLength;
    uint32_t bytesRecorded;   // the bytes of events in data
    uint32_t flags;           // PLAT_MHDR_*; changed by the device while queued
};
constexpr uint32_t PLAT_MHDR_DONE     = 1;
constexpr uint32_t PLAT_MHDR_PREPARED = 2;
constexpr uint32_t PLAT_MHDR_INQUEUE  = 4;

struct PlatMidiStream;
// Called on the device's thread.
using PlatMidiCallback = void (*)(int32_t message, void *user);

// Devices: numbered 0..count-1; the mapper answers to PLAT_MIDI_MAPPER.
int32_t PLAT_MidiOutNumDevices();
bool    PLAT_MidiOutDeviceName(int32_t device, std::string *name);   // false when absent
// The names the setup's device list shows: the mapper, then each device.
std::vector<std::string> PLAT_MidiOutDeviceNames();
// The system's text for a result code, or null when it has none.
const char *PLAT_MidiOutErrorText(int32_t code);

// The stream opens stopped; restart plays what is queued.
int32_t PLAT_MidiStreamOpen(PlatMidiStream **stream, int32_t device, PlatMidiCallback callback, void *user);
int32_t PLAT_MidiStreamClose(PlatMidiStream *stream);
int32_t PLAT_MidiStreamSetTimeDivision(PlatMidiStream *stream, uint32_t ticks_per_quarter);   // 0 refused
int32_t PLAT_MidiStreamSetTempo(PlatMidiStream *stream, uint32_t microseconds_per_quarter);  // 0 refused
int32_t PLAT_MidiOutPrepareHeader(PlatMidiStream *stream, PlatMidiHeader *header);
int32_t PLAT_MidiOutUnprepareHeader(PlatMidiStream *stream, PlatMidiHeader *header);
int32_t PLAT_MidiStreamOut(PlatMidiStream *stream, PlatMidiHeader *header);
int32_t PLAT_MidiStreamRestart(PlatMidiStream *stream);
// Stops playing and hands every queued buffer back as done.
int32_t PLAT_MidiStreamStop(PlatMidiStream *stream);

// What the device was sent, in order: every event with its delta and the
// stream tick at which it was played; long messages with their bytes.
struct PlatMidiRecord {
    uint64_t             tick;
    uint64_t             micros;  // stream time by the division and tempo
    uint32_t             delta;
    uint32_t             event;   // the event word
    std::vector<uint8_t> bytes;   // a long message's bytes
};

// For tests.
void PLAT_SetMidiDevicesForTest(const std::vector<std::string> &names);   // empty: none
std::vector<PlatMidiRecord> PLAT_MidiRecordForTest();
void     PLAT_ClearMidiRecordForTest();
uint32_t PLAT_MidiBuffersDoneForTest();
// Device time runs this many times faster than real time (1 = real time).
void PLAT_SetMidiSpeedForTest(uint32_t factor);
// The named call ("midiStreamOpen", "midiStreamOut", ...) fails with code
// from now on; a null name clears every failure.
void PLAT_FailMidiCallForTest(const char *call, int32_t code);
// A hanging device: 1 stops playing queued buffers, 2 also blocks every
// stream-out call until released; 0 answers again and releases blocked calls.
void PLAT_HangMidiDeviceForTest(int32_t mode);
int32_t PLAT_MidiCallsBlockedForTest();   // stream-out calls waiting on a hang
