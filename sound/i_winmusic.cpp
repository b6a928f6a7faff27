// Windows MIDI stream music module and its event translation.
#include "i_winmusic.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "i_sound.h"
#include "m_misc.h"
#include "midifile.h"
#include "mus2mid.h"
#include "plat_event.h"
#include "plat_midistream.h"

// Settings bound to the configuration file.
const char *winmm_midi_device = nullptr;
// At 0 I_WIN_InitMusic picks I_WIN_TranslateCompat; any other value picks I_WIN_TranslateFull,
// which from 2 up also passes on SysEx, aftertouch and otherwise unhandled controllers. It is
// copied to complevel at init, so a later change waits for the next init.
int winmm_complevel = 0;
// PutDeviceReset reads this at each reset: 0 resets by plain controllers, 1 sends GM, 2 GS and 3
// XG. Other values send no reset message, but the notes are still silenced and the bend range set.
int winmm_reset_type = 1;
// Milliseconds of silence after a reset, put in the stream as a NOP; zero or less adds none.
int winmm_reset_delay = 0;

namespace {

constexpr int32_t  NUM_CHANNELS     = 16;
constexpr int32_t  DRUM_CHANNEL     = 9;
// The start reset with type 0 and a delay takes 3084 bytes (257 events of 12), so it fits without
// growing. A long SysEx message can exceed this size, and Reserve handles that.
constexpr uint32_t BUFFER_START     = 8192;
constexpr uint32_t DEFAULT_TEMPO    = 500000;
// The player looks at volume, pause and halt requests between buffers, so a small count keeps
// their delay to a few events. A larger one would make them answer later.
constexpr int32_t  EVENTS_PER_FILL  = 4;
constexpr int32_t  PAUSE_STEP_MS    = 100;

// Play states.
constexpr int32_t STATE_STOPPED = 0;
constexpr int32_t STATE_PLAYING = 1;
constexpr int32_t STATE_PAUSING = 2;
constexpr int32_t STATE_PAUSED  = 3;

// The play position in one track. SaveLoopStart copies the live half of each pair to the saved
// half and JumpToLoopStart copies it back, so a new position field needs a saved twin in both, and
// a reset in RewindTracks.
struct TrackState {
    const MidiTrack *track;
    int32_t          index, savedIndex;   // the next event
    // Time of the last event taken from this track, not of the next one; FillBuffer adds the next
    // event's deltaTime to it.
    uint32_t         time, savedTime;     // absolute ticks
    bool             end, savedEnd;
};

// A registered song with its play position; the position belongs to the
// player thread while it runs.
struct WinSong {
    // Owned by the song. The track pointers in tracks point into it, so both are freed together in
    // FreeSongData.
    MidiFile   *file;
    int32_t     numTracks;
    TrackState *tracks;
    uint32_t    division;        // ticks per quarter note
    uint32_t    startTempo;
    bool        frameBased;      // SMPTE time: tempo events do not apply
    uint32_t    tempo;
    // Tick of the last event sent for the whole song. Deltas in the stream are measured from here,
    // not from the track's own previous event.
    uint32_t    songTime, savedSongTime;
    bool        loopStartSaved, loopEnd, markerLoop;
    bool        freePending;     // freed by the player thread when it ends
};

// The one buffer that goes round between player and device. It is refilled after the device has
// handed it back, and header.data and header.bufferLength must follow data and capacity whenever
// these change.
struct StreamBuffer {
    PlatMidiStream *stream;   // the stream the header is prepared for
    uint8_t       *data;
    uint32_t       capacity;
    uint32_t       used;
    PlatMidiHeader header;
};

// What to send in place of a program change: Bank puts a bank select before the same program,
// Program replaces the program number, None leaves it as it is.
enum class SubKind { None, Bank, Program };
struct Substitution {
    SubKind kind;
    int32_t value;
};

using Translator = int32_t (*)(uint32_t delta, const MidiEvent *event, WinSong *song, TrackState *track);

// Main-thread state.
PlatMidiStream *stream;
int32_t         deviceId;
char           *deviceName;      // heap copy of the chosen device's name
char           *settingCopy;     // heap text winmm_midi_device points to when replaced here
PlatEvent      *bufferDone, *exitEvent;
Translator      translate;
int32_t         complevel;
WinSong        *registeredSong;
bool            songRegistered;
// No real volume is -1, so the first call to I_WIN_SetMusicVolume gets past its equality test.
int32_t         lastVolume = -1;
// Upper limit on each wait for the player or the device, so a driver that stops answering cannot
// hang the main thread.
int32_t         waitLimitMs = 3000;
std::thread     player;

// Shared with the player thread.
std::atomic<int32_t>  playState{STATE_STOPPED};
// Set before the player starts and cleared by it after the first buffer, which carries the device
// reset in place of song events.
std::atomic<bool>     initialPending{false};
std::atomic<bool>     volumePending{false};
std::atomic<bool>     looping{false};
// Factor applied to each channel's own volume; it can exceed 1, which is why the results are
// capped at 127.
std::atomic<float>    volumeFactor{1.0f};
// The clock now set on the stream, kept apart from the song because I_WIN_ShutdownMusic needs it
// to turn the reset delay into ticks when the song may already be freed.
std::atomic<uint32_t> streamDivision{96};
std::atomic<uint32_t> streamTempo{DEFAULT_TEMPO};

// Guards the player's lifetime and what it must clean up when it outlives a
// halt that timed out.
std::mutex              threadLock;
std::condition_variable threadEnded;
// True from just before the thread is created until its cleanup is done. Together with
// player.joinable() it tells a normal player from one that was detached after a timeout.
bool                    threadRunning;
WinSong                *threadSong;
// Hands the closing of the stream, buffer and events to a detached player. Whoever sets it must
// drop its own pointers to them.
bool                    closePending;

// Owned by the player thread while it runs (and by the main thread otherwise).
StreamBuffer buffer;
// Volumes as the song asked for them, before volumeFactor. Keeping the scaled values here would
// make each volume change compound the one before.
uint8_t      channelVolume[NUM_CHANNELS];
uint8_t      drumChannel[NUM_CHANNELS];
uint8_t      channelBank[NUM_CHANNELS];
// Nonzero once a program was accepted or a kit was replaced since the last bank select on the
// channel. I_WIN_FindFallback uses it to choose between bank 0 and a search through lower banks.
int32_t      channelFallback[NUM_CHANNELS];
// Turns on instrument substitution. PutDeviceReset sets it after a GS reset with a nonzero
// complevel, and a reset message inside the song turns it off again.
bool         gsMode;

bool present[128][128];   // instruments a GS device has, by bank and program

// Programs present per bank beyond bank 0 and 127 (all), as ranges.
struct PresentRange {
    uint8_t bank, first, last;
};
constexpr PresentRange presentRanges[] = {
    {1, 38, 38}, {1, 57, 57}, {1, 60, 60}, {1, 80, 81}, {1, 98, 98}, {1, 102, 102}, {1, 104, 104}, {1, 120, 127},
    {2, 102, 102}, {2, 120, 120}, {2, 122, 127},
    {3, 122, 127},
    {4, 122, 122}, {4, 124, 126},
    {5, 122, 122}, {5, 124, 126},
    {6, 125, 125},
    {7, 125, 125},
    {8, 0, 6}, {8, 11, 12}, {8, 14, 14}, {8, 16, 17}, {8, 19, 19}, {8, 21, 21}, {8, 24, 28}, {8, 30, 31},
    {8, 38, 40}, {8, 48, 48}, {8, 50, 50}, {8, 61, 63}, {8, 80, 81}, {8, 107, 107}, {8, 115, 118}, {8, 125, 125},
    {9, 14, 14}, {9, 118, 118}, {9, 125, 125},
    {16, 0, 0}, {16, 4, 6}, {16, 16, 16}, {16, 19, 19}, {16, 24, 25}, {16, 28, 28}, {16, 39, 39}, {16, 62, 63},
    {24, 4, 4}, {24, 6, 6},
    {32, 16, 17}, {32, 24, 24}, {32, 52, 52},
    {126, 0, 63},
};

// Bank 0 must be complete, since the searches in I_WIN_FindFallback end there without checking it.
void FillInstrumentTable()
{
    memset(present, 0, sizeof(present));
    for (int32_t p = 0; p < 128; ++p)
        present[0][p] = present[127][p] = true;
    for (const PresentRange &r : presentRanges)
        for (int32_t p = r.first; p <= r.last; ++p)
            present[r.bank][p] = true;
}

// ---- the stream buffer ----

void PutWord(uint8_t *p, uint32_t v)
{
    // The stream wants its words low byte first; writing them bytewise also avoids any alignment
    // demand on p.
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Room for needed more bytes; the header is prepared again around the move.
void Reserve(uint32_t needed)
{
    // Callers must take their write pointer after this call, because realloc may move the data.
    if (buffer.used + needed <= buffer.capacity)
        return;
    if (int32_t code = PLAT_MidiOutUnprepareHeader(buffer.stream, &buffer.header))
        I_WIN_ReportError("midiOutUnprepareHeader", code);
    // Doubling keeps repeated growth rare, and adding needed covers one message larger than the
    // doubled size. The result is rounded up to a multiple of 4: with 8192 bytes and 12 more
    // needed it becomes 16396.
    uint32_t capacity = (buffer.capacity * 2 + needed + 3) & ~3u;
    buffer.data       = static_cast<uint8_t *>(realloc(buffer.data, capacity));
    if (buffer.data == nullptr) {
        fprintf(stderr, "I_WIN: Failed to grow the stream buffer to %u bytes\n", capacity);
        abort();
    }
    buffer.capacity            = capacity;
    buffer.header.data         = buffer.data;
    buffer.header.bufferLength = capacity;
    // The header has to describe the new block before it is prepared, so its fields are set first.
    if (int32_t code = PLAT_MidiOutPrepareHeader(buffer.stream, &buffer.header))
        I_WIN_ReportError("midiOutPrepareHeader", code);
}

// One short stream event is three words: the delta in ticks since the previous event, a stream id
// that must be zero, and the event word with its type in the top bits.
void PutEvent(uint32_t delta, uint32_t word)
{
    Reserve(12);
    uint8_t *p = buffer.data + buffer.used;
    PutWord(p, delta);
    PutWord(p + 4, 0);
    PutWord(p + 8, word);
    buffer.used += 12;
}

// Packs a channel message into one word, low byte first: status 0xB2 with data 7 and 100 becomes
// 0x006407B2. The masks keep a stray high bit in the data from spilling into the next byte.
void PutShort(uint32_t delta, uint32_t status, uint32_t data1, uint32_t data2)
{
    PutEvent(delta, PLAT_MEVT_SHORTMSG | (status & 0xFF) | (data1 & 0x7F) << 8 | (data2 & 0x7F) << 16);
}

// Sounds nothing but still lets delta pass. Each dropped event must leave one of these, or all
// later events would come too early by its delta.
void PutNop(uint32_t delta)
{
    PutEvent(delta, PLAT_MEVT_NOP);
}

void PutController(uint32_t delta, int32_t channel, uint32_t number, uint32_t value)
{
    PutShort(delta, MIDI_EVENT_CONTROLLER | uint32_t(channel), number, value);
}

// A long message: first (0 for none) and then count bytes of data.
void PutLong(uint32_t delta, uint8_t first, const uint8_t *data, uint32_t count)
{
    uint32_t total  = count + (first ? 1 : 0);
    // Events in the buffer must start on a 4-byte boundary, so the data is padded with zeros while
    // the event word keeps the true length. The 11 bytes of gsReset take 12, which with the three
    // header words makes 24.
    uint32_t padded = (total + 3) & ~3u;
    Reserve(12 + padded);
    uint8_t *p = buffer.data + buffer.used;
    PutWord(p, delta);
    PutWord(p + 4, 0);
    PutWord(p + 8, PLAT_MEVT_LONGMSG | total);
    uint8_t *bytes = p + 12;
    memset(bytes, 0, padded);
    if (first)
        *bytes++ = first;
    memcpy(bytes, data, count);
    buffer.used += 12 + padded;
}

void SendBuffer(PlatMidiStream *s)
{
    // an empty buffer would come straight back and wake the player again
    if (buffer.used == 0)
        return;
    buffer.header.bytesRecorded = buffer.used;
    if (int32_t code = PLAT_MidiStreamOut(s, &buffer.header))
        I_WIN_ReportError("midiStreamOut", code);
}

// Turns a time into stream ticks, rounded to the nearest and capped at the largest signed 32-bit
// value. 100 ms at division 96 and tempo 500000 is 19.2, so 19 ticks.
uint32_t MillisecondsToTicks(double ms, uint32_t division, uint32_t tempo)
{
    double ticks = ms * 1000.0 * division / tempo + 0.5;
    return ticks >= 2147483647.0 ? 2147483647u : uint32_t(int32_t(ticks));
}

// ---- translation ----

void PutScaledVolume(uint32_t delta, int32_t channel, uint32_t value)
{
    // The unscaled value is stored first, so PlayOneBuffer can scale it again when the music
    // volume changes. With a factor of 0.5, volume 100 is stored as 100 and sent as 50.
    channelVolume[channel] = uint8_t(value & 0x7F);
    int32_t scaled         = int32_t(float(value & 0x7F) * volumeFactor.load() + 0.5f);
    PutController(delta, channel, 7, uint32_t(scaled > 127 ? 127 : scaled));
}

void ResetTranslatorState()
{
    for (int32_t c = 0; c < NUM_CHANNELS; ++c) {
        drumChannel[c]     = c == DRUM_CHANNEL;
        channelBank[c]     = 0;
        channelFallback[c] = 0;
    }
    gsMode = false;
}

// Called while the loopStart marker is being translated, when its track index has already moved
// past it and songTime is the marker's tick. The loop therefore begins with the event after the
// marker.
void SaveLoopStart(WinSong *song)
{
    for (int32_t t = 0; t < song->numTracks; ++t) {
        TrackState &ts = song->tracks[t];
        ts.savedIndex  = ts.index;
        ts.savedTime   = ts.time;
        ts.savedEnd    = ts.end;
    }
    song->savedSongTime  = song->songTime;
    song->loopStartSaved = true;
}

// Carries out the meta events that steer playback. Each path puts exactly one event with delta in
// the stream, either the tempo change or the NOP at the end, so the time is counted once.
void I_WIN_PutMetaEvent(uint32_t delta, const MidiEvent *event, WinSong *song, TrackState *track)
{
    const uint8_t *data   = event->data.meta.data;
    uint32_t       length = event->data.meta.length;
    switch (event->data.meta.type) {
    case MIDI_META_END_OF_TRACK:
        track->end = true;
        break;
    case MIDI_META_SET_TEMPO:
        // frame-based time runs on the clock set at registration; a zero tempo would stop the clock
        if (!song->frameBased && length >= 3) {
            // Three bytes, high one first, in microseconds per quarter note: 07 A1 20 is 500000,
            // or 120 beats a minute.
            uint32_t tempo = uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2];
            if (tempo != 0) {
                song->tempo = tempo;
                streamTempo = tempo;
                PutEvent(delta, PLAT_MEVT_TEMPO | tempo);
                return;
            }
        }
        break;
    case 6:   // marker
        // A loopEnd without an earlier loopStart is ignored. The marker just raises a flag;
        // FillBuffer makes the jump, since other tracks may still have events on the same tick.
        if (complevel != 0) {
            if (length == 9 && memcmp(data, "loopStart", 9) == 0)
                SaveLoopStart(song);
            else if (length == 7 && memcmp(data, "loopEnd", 7) == 0 && song->loopStartSaved)
                song->loopEnd = true;
        }
        break;
    default:
        break;
    }
    PutNop(delta);
}

// Translator for complevel 0. It passes notes, bends, programs and a fixed set of controllers and
// turns the rest into NOPs. Like I_WIN_TranslateFull it returns 0 after a SysEx event, which makes
// FillBuffer send the buffer right there.
int32_t I_WIN_TranslateCompat(uint32_t delta, const MidiEvent *event, WinSong *song, TrackState *track)
{
    uint32_t ch = event->data.channel.channel, p1 = event->data.channel.param1, p2 = event->data.channel.param2;
    switch (event->eventType) {
    case MIDI_EVENT_NOTE_OFF:
    case MIDI_EVENT_NOTE_ON:
    case MIDI_EVENT_PITCH_BEND:
        PutShort(delta, event->eventType | ch, p1, p2);
        break;
    case MIDI_EVENT_PROGRAM_CHANGE:
        PutShort(delta, event->eventType | ch, p1, 0);
        break;
    case MIDI_EVENT_CONTROLLER:
        switch (p1) {
        case 7:
            PutScaledVolume(delta, int32_t(ch), p2);
            break;
        case 1: case 10: case 11: case 64: case 67: case 91: case 93: case 120: case 123:
            PutController(delta, int32_t(ch), p1, p2);
            break;
        // Bank selects are forced to 0 here, so the song stays with the basic instruments; 121
        // carries no value of its own.
        case 0: case 32: case 121:
            PutController(delta, int32_t(ch), p1, 0);
            break;
        default:
            PutNop(delta);
            break;
        }
        break;
    case MIDI_EVENT_SYSEX:
    case MIDI_EVENT_SYSEX_SPLIT:
        PutNop(delta);
        return 0;
    case MIDI_EVENT_META:
        I_WIN_PutMetaEvent(delta, event, song, track);
        break;
    default:
        PutNop(delta);
        break;
    }
    return 1;
}

// Maps a drum kit number to the first of its group of eight: 27 gives 24. Kits 25 and 127 stand
// for themselves, and the others from 64 up fall back to kit 0.
int32_t SubstituteKit(int32_t kit)
{
    if (kit == 127 || kit == 25)
        return kit;
    return kit < 64 ? 8 * (kit / 8) : 0;
}

// Decides how a program change must be altered so that a GS device has the instrument. It relies
// on the bank that I_WIN_TranslateFull noted from controller 0, so that note must come before the
// program change is looked up.
Substitution I_WIN_FindFallback(int32_t channel, int32_t program)
{
    if (drumChannel[channel]) {
        int32_t kit = SubstituteKit(program);
        if (kit == program)
            return {SubKind::None, 0};
        channelFallback[channel] = 1;
        return {SubKind::Program, kit};
    }
    int32_t bank = channelBank[channel];
    if (bank == 0 || present[bank][program]) {
        channelFallback[channel] = 1;
        return {SubKind::None, 0};
    }
    // With nothing accepted since the bank select, or with a bank above 63, the plain instrument
    // of bank 0 is used.
    if (!channelFallback[channel] || bank > 63)
        return {SubKind::Bank, 0};
    // Steps down through the multiples of 8. After bank 9 with program 14, which is present,
    // program 0 is missing there; 9 rounds down to 8, where program 0 exists, so bank 8 is sent.
    int32_t b = bank & ~7;
    while (b > 0 && !present[b][program])
        b -= 8;
    return {SubKind::Bank, b};
}

void I_WIN_PutProgramChange(uint32_t delta, int32_t channel, int32_t program, Substitution sub)
{
    switch (sub.kind) {
    case SubKind::Bank:
        PutController(delta, channel, 0, uint32_t(sub.value));
        // The bank select before it already took the delta, so the program change follows on the
        // same tick with 0. The bank must come first, as it takes effect with the next program
        // change.
        PutShort(0, MIDI_EVENT_PROGRAM_CHANGE | uint32_t(channel), uint32_t(program), 0);
        break;
    case SubKind::Program:
        PutShort(delta, MIDI_EVENT_PROGRAM_CHANGE | uint32_t(channel), uint32_t(sub.value), 0);
        break;
    case SubKind::None:
        PutShort(delta, MIDI_EVENT_PROGRAM_CHANGE | uint32_t(channel), uint32_t(program), 0);
        break;
    }
}

// The channel of a GS part byte 0x10..0x1F.
int32_t PartChannel(uint8_t part)
{
    // Part 0x10 is the drum channel, and the others fill the channels around it in order: 0x11
    // gives 0, 0x19 gives 8, 0x1A gives 10 and 0x1F gives 15.
    if (part == 0x10)
        return DRUM_CHANNEL;
    return part < 0x1A ? part - 0x11 : part - 0x10;
}

bool GsChecksumOk(const uint8_t *d)
{
    // The address and value bytes are summed modulo 128 and taken from 128. For part 0x11,
    // parameter 0x19 and value 100 the sum is 206, the remainder 78 and the checksum 50.
    return d[8] == 128 - ((0x40 + d[5] + d[6] + d[7]) % 128);
}

// A GS part message: F0 41 dd 42 12 40 pp <parameter> vv cs F7.
bool IsGsPartMessage(const MidiEvent *event, uint8_t parameter, bool any_device)
{
    const uint8_t *d = event->data.sysex.data;
    // The length is tested first, so the later indexes stay within the data. The leading F0 is not
    // part of the data, which is why d[0] is already the second byte of the message.
    return event->data.sysex.length == 10 && d[0] == 0x41 && (any_device || d[1] == 0x10) && d[2] == 0x42 &&
           d[3] == 0x12 && d[4] == 0x40 && d[5] >= 0x10 && d[5] <= 0x1F && d[6] == parameter && GsChecksumOk(d);
}

// Matches the bytes after F0 against pattern, where 0x100 stands for any byte.
bool MatchesBytes(const MidiEvent *event, std::initializer_list<int32_t> pattern)
{
    if (event->data.sysex.length != pattern.size() + 1)   // and the closing F7
        return false;
    const uint8_t *d = event->data.sysex.data;
    for (int32_t p : pattern) {
        if (p != 0x100 && *d != p)
            return false;
        ++d;
    }
    return true;
}

// Recognizes messages in the song that reset the whole device, whatever device number they name.
// The volumes must be sent again after one, as the device drops the scaled ones.
bool IsDeviceReset(const MidiEvent *event)
{
    constexpr int32_t X = 0x100;
    return MatchesBytes(event, {0x43, X, 0x4C, 0x00, 0x00, 0x7E, 0x00}) ||
           MatchesBytes(event, {0x43, X, 0x4C, 0x00, 0x00, 0x7F, 0x00}) ||
           MatchesBytes(event, {0x43, X, 0x2B, 0x00, 0x00, 0x7F, 0x00, 0x01}) ||
           MatchesBytes(event, {0x7E, X, 0x09, 0x01}) || MatchesBytes(event, {0x7E, X, 0x09, 0x02}) ||
           MatchesBytes(event, {0x7E, X, 0x09, 0x03}) ||
           MatchesBytes(event, {0x41, X, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41}) ||
           MatchesBytes(event, {0x41, X, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x00, 0x01}) ||
           MatchesBytes(event, {0x41, X, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x01, 0x00});
}

void PutSysEx(uint32_t delta, const MidiEvent *event)
{
    // A part volume given by SysEx would bypass the music volume, so it is replaced by a scaled
    // controller 7 on the part's channel.
    if (IsGsPartMessage(event, 0x19, true)) {
        PutScaledVolume(delta, PartChannel(event->data.sysex.data[5]), event->data.sysex.data[7]);
        return;
    }
    PutLong(delta, 0xF0, event->data.sysex.data, event->data.sysex.length);
    if (IsDeviceReset(event)) {
        // Puts each channel at its default of 100, scaled by the music volume. The delta is 0
        // because the reset message itself used it up.
        for (int32_t c = 0; c < NUM_CHANNELS; ++c)
            PutScaledVolume(0, c, 100);
        // From here on the song has set up the device its own way, so substitution ends too: the
        // call clears gsMode until the next PutDeviceReset.
        if (gsMode)
            ResetTranslatorState();
    }
}

// Translator for complevel 1 and up. In GS mode it first updates the channel's bank and drum
// state, then writes the event; a program change needs that state to find its substitute.
int32_t I_WIN_TranslateFull(uint32_t delta, const MidiEvent *event, WinSong *song, TrackState *track)
{
    uint32_t     ch = event->data.channel.channel, p1 = event->data.channel.param1, p2 = event->data.channel.param2;
    Substitution sub{SubKind::None, 0};
    bool         level2 = complevel >= 2;

    if (gsMode) {
        if (event->eventType == MIDI_EVENT_PROGRAM_CHANGE) {
            sub = I_WIN_FindFallback(int32_t(ch), int32_t(p1 & 0x7F));
        } else if (event->eventType == MIDI_EVENT_CONTROLLER && p1 == 0) {
            channelBank[ch]     = uint8_t(p2 & 0x7F);
            // A new bank select starts a fresh choice: what was accepted under the old bank no
            // longer counts.
            channelFallback[ch] = 0;
        } else if (event->eventType == MIDI_EVENT_CONTROLLER && p1 == 32) {
            channelFallback[ch] = 0;
            // The low half of the bank is forced to 0, since the instrument table knows banks by
            // controller 0 alone.
            p2                  = 0;
        } else if (event->eventType == MIDI_EVENT_SYSEX && level2 && IsGsPartMessage(event, 0x15, false)) {
            const uint8_t *d = event->data.sysex.data;
            // Notes whether a part plays drums, nonzero meaning yes, so later programs there are
            // treated as kits. The message itself still goes out through PutSysEx below.
            drumChannel[PartChannel(d[5])] = d[7];
        }
    }

    switch (event->eventType) {
    case MIDI_EVENT_NOTE_OFF:
    case MIDI_EVENT_NOTE_ON:
    case MIDI_EVENT_PITCH_BEND:
        PutShort(delta, event->eventType | ch, p1, p2);
        break;
    case MIDI_EVENT_CONTROLLER:
        switch (p1) {
        case 0: case 1: case 6: case 10: case 11: case 38: case 64: case 67: case 91: case 93:
        case 120: case 123: case 126: case 127: case 32:
            PutController(delta, int32_t(ch), p1, p2);
            break;
        case 7:
            PutScaledVolume(delta, int32_t(ch), p2);
            break;
        case 121:
            PutController(delta, int32_t(ch), p1, 0);
            break;
        // 39 is the fine part of the volume, which the scaling does not cover. The others are the
        // numbers ScanLoopControllers counts as loop controls, which mean nothing to the device.
        case 39: case 110: case 111: case 112: case 113: case 116: case 117: case 118: case 119:
            PutNop(delta);
            break;
        case 98: case 99: case 100: case 101: {
            // Only the registered parameters 0 to 2 and the null parameter pass below complevel 2.
            // Controllers 6 and 38 are still sent, and with the null parameter selected they
            // change nothing.
            bool plain = (p1 == 100 && (p2 <= 2 || p2 == 127)) || (p1 == 101 && (p2 == 0 || p2 == 127));
            if (plain || level2) {
                PutController(delta, int32_t(ch), p1, p2);
            } else {
                // the device gets no parameter it might misread: select the null one
                PutController(delta, int32_t(ch), 100, 127);
                PutController(0, int32_t(ch), 101, 127);
            }
            break;
        }
        default:
            if (level2)
                PutController(delta, int32_t(ch), p1, p2);
            else
                PutNop(delta);
            break;
        }
        break;
    case MIDI_EVENT_AFTERTOUCH:
        if (level2)
            PutShort(delta, event->eventType | ch, p1, p2);
        else
            PutNop(delta);
        break;
    case MIDI_EVENT_CHAN_AFTERTOUCH:
        if (level2)
            PutShort(delta, event->eventType | ch, p1, 0);
        else
            PutNop(delta);
        break;
    case MIDI_EVENT_PROGRAM_CHANGE:
        I_WIN_PutProgramChange(delta, int32_t(ch), int32_t(p1), sub);
        break;
    case MIDI_EVENT_SYSEX:
        if (level2)
            PutSysEx(delta, event);
        else
            PutNop(delta);
        return 0;
    case MIDI_EVENT_SYSEX_SPLIT:   // a continuation: nothing on its own to send
        PutNop(delta);
        return 0;
    case MIDI_EVENT_META:
        I_WIN_PutMetaEvent(delta, event, song, track);
        break;
    default:
        PutNop(delta);
        break;
    }
    return 1;
}

// ---- the device reset ----

constexpr uint8_t gmSystemOn[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
constexpr uint8_t gsReset[]    = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
constexpr uint8_t xgSystemOn[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};

// Silences the device, resets it by winmm_reset_type and sets the bend range, volume and delay. It
// only fills the buffer; the caller empties it before and sends it after. I_WIN_ShutdownMusic
// passes false for at_start.
void PutDeviceReset(bool at_start, uint32_t division, uint32_t tempo)
{
    for (int32_t c = 0; c < NUM_CHANNELS; ++c) {
        PutController(0, c, 123, 0);
        PutController(0, c, 120, 0);
    }
    // Must come before the switch, since it clears the gsMode that the GS case sets.
    ResetTranslatorState();
    switch (winmm_reset_type) {
    case 0:
        for (int32_t c = 0; c < NUM_CHANNELS; ++c) {
            PutController(0, c, 121, 0);
            PutController(0, c, 10, 64);
            PutController(0, c, 0, 0);
            PutController(0, c, 32, 0);
            PutShort(0, MIDI_EVENT_PROGRAM_CHANGE | uint32_t(c), 0, 0);
            PutController(0, c, 91, 40);
            PutController(0, c, 93, 0);
        }
        break;
    case 1:
        PutLong(0, 0, gmSystemOn, sizeof(gmSystemOn));
        break;
    case 2:
        PutLong(0, 0, gsReset, sizeof(gsReset));
        gsMode = complevel != 0;
        break;
    case 3:
        PutLong(0, 0, xgSystemOn, sizeof(xgSystemOn));
        break;
    default:
        break;
    }
    for (int32_t c = 0; c < NUM_CHANNELS; ++c) {
        // Selects the pitch bend range, sets it to 2 semitones and 0 cents, then selects the null
        // parameter so a later data entry cannot change it by accident.
        PutController(0, c, 100, 0);
        PutController(0, c, 101, 0);
        PutController(0, c, 6, 2);
        PutController(0, c, 38, 0);
        PutController(0, c, 100, 127);
        PutController(0, c, 101, 127);
    }
    if (at_start || winmm_reset_type == 0) {
        // the final reset leaves the device at full volume; the music volume stays as set
        float   factor = at_start ? volumeFactor.load() : 1.0f;
        // The volumes follow the reset message, which would otherwise undo them. A factor of 0.5
        // sends 50 while channelVolume keeps the unscaled 100.
        int32_t value  = int32_t(factor * 100 + 0.5f);
        for (int32_t c = 0; c < NUM_CHANNELS; ++c) {
            PutController(0, c, 7, uint32_t(value > 127 ? 127 : value));
            channelVolume[c] = 100;
        }
    }
    if (winmm_reset_delay > 0)
        PutNop(MillisecondsToTicks(winmm_reset_delay, division, tempo));
}

// ---- the player ----

void RewindTracks(WinSong *song)
{
    for (int32_t t = 0; t < song->numTracks; ++t) {
        TrackState &ts = song->tracks[t];
        ts.index = ts.savedIndex = 0;
        ts.time = ts.savedTime = 0;
        ts.end = ts.savedEnd = false;
    }
    song->songTime = song->savedSongTime = 0;
    song->loopStartSaved = song->loopEnd = false;
}

void JumpToLoopStart(WinSong *song)
{
    // Cleared first, or the next event with a nonzero delta would jump again at once.
    // loopStartSaved stays set, so the loop can repeat.
    song->loopEnd = false;
    for (int32_t t = 0; t < song->numTracks; ++t) {
        TrackState &ts = song->tracks[t];
        ts.index       = ts.savedIndex;
        ts.time        = ts.savedTime;
        ts.end         = ts.savedEnd;
    }
    song->songTime = song->savedSongTime;
}

void ScanLoopControllers(WinSong *song)
{
    int32_t others = 0, count111 = 0;
    for (int32_t t = 0; t < song->numTracks; ++t) {
        const MidiTrack *track = song->tracks[t].track;
        for (int32_t e = 0; e < track->numEvents; ++e) {
            const MidiEvent &ev = track->events[e];
            if (ev.eventType != MIDI_EVENT_CONTROLLER)
                continue;
            uint32_t n = ev.data.channel.param1;
            if (n == 111)
                ++count111;
            else if (n == 110 || n == 112 || n == 113 || (n >= 116 && n <= 119))
                ++others;
        }
        song->tracks[t].index = song->tracks[t].savedIndex = 0;
    }
    song->markerLoop = count111 == 1 && others == 0;
}

// Merges the tracks by time and translates up to EVENTS_PER_FILL events into the buffer. When the
// song is over and does not repeat, the buffer stays empty, SendBuffer sends nothing and the
// player sleeps until another event wakes it.
void FillBuffer(PlatMidiStream *s, WinSong *song)
{
    int32_t added = 0;
    int32_t jumps = 0;   // a loop with nothing in it must not spin here
    while (added < EVENTS_PER_FILL && jumps < 64) {
        int32_t  best     = -1;
        uint32_t bestTime = 0;
        for (int32_t t = 0; t < song->numTracks; ++t) {
            const TrackState &ts = song->tracks[t];
            if (ts.end)
                continue;
            // A track with no events left competes with its last time, so it is soon picked and
            // marked as ended below.
            uint32_t time = ts.time;
            if (ts.index < ts.track->numEvents)
                time += ts.track->events[ts.index].deltaTime;
            // The strict comparison lets the lower-numbered track go first when two events share a
            // tick.
            if (best < 0 || time < bestTime) {
                best     = t;
                bestTime = time;
            }
        }

        if (best >= 0) {
            TrackState &ts = song->tracks[best];
            ts.time        = bestTime;
            if (ts.index >= ts.track->numEvents) {
                ts.end = true;
                continue;
            }
            // bestTime is the earliest time among the live tracks, so it is not below songTime and
            // the unsigned difference does not wrap.
            uint32_t delta = bestTime - song->songTime;
            // everything at the loop end's tick plays; the first later event goes back
            if (song->loopEnd && delta != 0) {
                JumpToLoopStart(song);
                ++jumps;
                continue;
            }
            song->songTime         = bestTime;
            // The index moves on before the translation, because SaveLoopStart copies it from
            // inside that call.
            const MidiEvent *event = &ts.track->events[ts.index++];
            ++added;
            if (translate(delta, event, song, &ts) == 0 || added == EVENTS_PER_FILL)
                break;
            continue;
        }

        // A song that has ended without passing tick 0 takes up no time; repeating it would send
        // events with no pause between them.
        if (song->songTime == 0)
            break;
        if (song->loopEnd || song->markerLoop) {
            JumpToLoopStart(song);
            ++jumps;
            continue;
        }
        if (!looping)
            break;
        // Controllers left over from the end of the song, such as a held pedal, would otherwise
        // carry into its start.
        for (int32_t c = 0; c < NUM_CHANNELS; ++c)
            PutController(0, c, 121, 0);
        RewindTracks(song);
        ++jumps;
    }
    SendBuffer(s);
}

// Handles one wake-up with at most one buffer: first the device reset, then a changed volume, then
// whatever the play state asks for. The device has handed the buffer back by now, so it can be
// overwritten.
void PlayOneBuffer(PlatMidiStream *s, WinSong *song)
{
    buffer.used = 0;
    if (initialPending) {
        volumePending = false;   // the reset sets the volumes with the factor of now
        PutDeviceReset(true, song->division, song->tempo);
        SendBuffer(s);
        ScanLoopControllers(song);
        initialPending = false;
        return;
    }
    // The exchange takes the request before the factor is read, so a volume set meanwhile raises
    // the flag again and is handled on the next wake-up.
    if (volumePending.exchange(false)) {
        for (int32_t c = 0; c < NUM_CHANNELS; ++c)
            PutScaledVolume(0, c, channelVolume[c]);
        SendBuffer(s);
        return;
    }
    int32_t state = playState;
    switch (state) {
    case STATE_PAUSING:
        for (int32_t c = 0; c < NUM_CHANNELS; ++c) {
            PutController(0, c, 123, 0);
            PutController(0, c, 120, 0);
        }
        SendBuffer(s);
        // a resume meanwhile wins
        playState.compare_exchange_strong(state, STATE_PAUSED);
        break;
    case STATE_PAUSED:
        // A short silence keeps the buffer coming back, and each return lets the player see a
        // resume or volume change. At division 96 and tempo 500000 it lasts 19 ticks.
        PutNop(MillisecondsToTicks(PAUSE_STEP_MS, song->division, song->tempo));
        SendBuffer(s);
        break;
    case STATE_PLAYING:
        FillBuffer(s, song);
        break;
    default:
        break;
    }
}

void FreeSongData(WinSong *song)
{
    MIDI_FreeFile(song->file);
    free(song->tracks);
    free(song);
}

// The order matters: the stop makes the device give the buffer back, the header is released before
// its memory is freed, and the stream closes before the event its callback signals.
void CloseStreamAndEvents(PlatMidiStream *s, PlatEvent *done, PlatEvent *exit_event)
{
    if (int32_t code = PLAT_MidiStreamStop(s))
        I_WIN_ReportError("midiStreamStop", code);
    if (int32_t code = PLAT_MidiOutUnprepareHeader(s, &buffer.header))
        I_WIN_ReportError("midiOutUnprepareHeader", code);
    if (int32_t code = PLAT_MidiStreamClose(s))
        I_WIN_ReportError("midiStreamClose", code);
    free(buffer.data);
    buffer = StreamBuffer{};
    PLAT_CloseEvent(done);
    PLAT_CloseEvent(exit_event);
}

void PlayerThread(PlatMidiStream *s, WinSong *song, PlatEvent *done, PlatEvent *exit_event)
{
    PlatEvent *events[2] = {exit_event, done};
    // Result 0 is the exit event and ends the loop; a finished buffer leads to the next one. The
    // main thread sets the done event once itself to get the first buffer going.
    while (PLAT_WaitForEvents(events, 2, -1) != 0)
        PlayOneBuffer(s, song);

    // What the main thread left to us after giving up waiting.
    std::lock_guard<std::mutex> guard(threadLock);
    // Done under the lock in which I_WIN_FreeSong and I_WIN_ShutdownMusic leave their requests, so
    // a song or stream is released by one side and not by both.
    if (song->freePending)
        FreeSongData(song);
    if (closePending) {
        CloseStreamAndEvents(s, done, exit_event);
        closePending = false;
    }
    threadSong    = nullptr;
    // Cleared after the cleanup, since the main thread takes it as leave to use the stream, the
    // buffer and the song again.
    threadRunning = false;
    threadEnded.notify_all();
}

// True while a player detached by I_WIN_HaltSong is still running. It may still use the shared
// buffer, so init, registering and starting are refused until it ends.
bool PlayerLingers()
{
    std::lock_guard<std::mutex> guard(threadLock);
    return threadRunning && !player.joinable();
}

// Called by the device's side, not by the player. It just signals the event given at open, and the
// work is done on the player thread.
void StreamCallback(int32_t message, void *user)
{
    if (message == PLAT_MOM_DONE)
        PLAT_SetEvent(static_cast<PlatEvent *>(user));
}

// ---- module operations ----

void I_WIN_HaltSong();

// Chooses the device: the first whose name occurs in the setting, else the
// mapper, whose name then replaces the setting.
void ChooseDevice()
{
    const char *wanted = winmm_midi_device;
    std::string name;
    deviceId = PLAT_MIDI_MAPPER;
    if (wanted != nullptr && wanted[0] != '\0') {
        for (int32_t d = PLAT_MIDI_MAPPER; d < PLAT_MidiOutNumDevices(); ++d)
            if (PLAT_MidiOutDeviceName(d, &name) && strstr(wanted, name.c_str()) != nullptr) {
                deviceId = d;
                break;
            }
    }
    free(deviceName);
    deviceName = nullptr;
    if (!PLAT_MidiOutDeviceName(deviceId, &name))
        return;
    deviceName = M_DuplicateString(name.c_str());
    if (deviceId == PLAT_MIDI_MAPPER) {
        char *old         = settingCopy;
        settingCopy       = M_DuplicateString(name.c_str());
        winmm_midi_device = settingCopy;
        // Freed last, because winmm_midi_device may point to the old copy until it is set to the
        // new one.
        free(old);
    }
}

// Returns 1 when the stream is open and 0 when this module cannot play. The player thread is not
// created here but by each I_WIN_StartSong.
int32_t I_WIN_InitMusic()
{
    // a Timidity configuration means the mixer's player is wanted
    if (timidity_cfg_path != nullptr && timidity_cfg_path[0] != '\0')
        return 0;
    if (PlayerLingers()) {
        fprintf(stderr, "I_WIN_InitMusic: The MIDI device is not answering.\n");
        return 0;
    }
    ChooseDevice();
    // no device at all, as on a system without one: the next module plays, nothing to say
    if (deviceName == nullptr)
        return 0;
    bufferDone = PLAT_CreateEvent();
    if (int32_t code = PLAT_MidiStreamOpen(&stream, deviceId, StreamCallback, bufferDone)) {
        I_WIN_ReportError("midiStreamOpen", code);
        PLAT_CloseEvent(bufferDone);
        bufferDone = nullptr;
        stream     = nullptr;
        return 0;
    }
    // The header must be prepared before any buffer is sent, and buffer.stream is kept so that
    // Reserve can do it again with the same stream.
    buffer.stream              = stream;
    buffer.data                = static_cast<uint8_t *>(calloc(1, BUFFER_START));
    buffer.capacity            = BUFFER_START;
    buffer.used                = 0;
    buffer.header              = PlatMidiHeader{buffer.data, BUFFER_START, 0, 0};
    if (int32_t code = PLAT_MidiOutPrepareHeader(stream, &buffer.header))
        I_WIN_ReportError("midiOutPrepareHeader", code);
    exitEvent = PLAT_CreateEvent();
    complevel = winmm_complevel;
    translate = complevel == 0 ? I_WIN_TranslateCompat : I_WIN_TranslateFull;
    ResetTranslatorState();
    playState = STATE_STOPPED;
    FillInstrumentTable();
    return 1;
}

void I_WIN_ShutdownMusic()
{
    if (stream == nullptr)
        return;
    // The player must be gone before the buffer is reused for the final reset, as both would write
    // to it.
    I_WIN_HaltSong();
    {
        std::lock_guard<std::mutex> guard(threadLock);
        if (threadRunning) {
            // the player still holds the stream: it closes everything when it ends
            closePending = true;
            stream       = nullptr;
            bufferDone = exitEvent = nullptr;
            return;
        }
    }
    buffer.used = 0;
    PutDeviceReset(false, streamDivision, streamTempo);
    // An older signal left in the event would end the wait below before the reset has been played.
    PLAT_ResetEvent(bufferDone);
    SendBuffer(stream);
    if (int32_t code = PLAT_MidiStreamRestart(stream))
        I_WIN_ReportError("midiStreamRestart", code);
    // Gives the device time to play the reset, including its delay, before the stream is closed,
    // but no longer than waitLimitMs.
    PLAT_WaitForEvents(&bufferDone, 1, waitLimitMs);
    CloseStreamAndEvents(stream, bufferDone, exitEvent);
    stream     = nullptr;
    bufferDone = exitEvent = nullptr;
}

void I_WIN_SetMusicVolume(int32_t volume)
{
    if (volume == lastVolume)
        return;
    lastVolume   = volume;
    // The square root makes low settings less quiet: of 120 steps, 30 gives a factor of 0.5 and
    // 120 gives 1.
    volumeFactor = std::sqrt(float(volume) / 120.0f);
    if (songRegistered)
        volumePending = true;
}

void I_WIN_PauseMusic()
{
    if (stream)
        playState = STATE_PAUSING;
}

void I_WIN_ResumeMusic()
{
    if (stream)
        playState = STATE_PLAYING;
}

// The stream's clock for a header's division: ticks per quarter note and the
// tempo to start with; false when the division gives no clock.
bool StreamClock(const MidiFile *file, uint32_t *division, uint32_t *tempo, bool *frame_based)
{
    // Bytes 12 and 13 of the header hold the division, high byte first. Read as signed it tells
    // the two kinds apart: 00 60 is 96 ticks per quarter note, while a negative value is
    // frame-based time.
    int32_t d = int16_t((file->header[12] << 8) | file->header[13]);
    if (d > 0) {
        *division    = uint32_t(d);
        *tempo       = DEFAULT_TEMPO;
        *frame_based = false;
        return true;
    }
    // frames per second (negated in the high byte) times ticks per frame:
    // a "quarter note" of one second; 29 stands for 30 frames in 1.001 s
    int32_t fps = -int32_t(int8_t(file->header[12]));
    int32_t tpf = file->header[13];
    if (fps <= 0 || tpf == 0)
        return false;
    *division    = uint32_t((fps == 29 ? 30 : fps) * tpf);
    *tempo       = fps == 29 ? 1001000 : 1000000;
    *frame_based = true;
    return true;
}

// Turns MIDI or MUS data into a loaded song and sets the stream to its clock. It returns null on
// failure with the file freed; otherwise the caller owns the song until I_WIN_FreeSong.
void *I_WIN_RegisterSong(void *data, int32_t length)
{
    if (stream == nullptr)
        return nullptr;
    if (PlayerLingers()) {
        fprintf(stderr, "I_WIN_RegisterSong: The MIDI device is not answering.\n");
        return nullptr;
    }
    char     *path = M_PrivateTempFilePath("vorn.mid");
    MidiFile *file = nullptr;
    if (path != nullptr) {
        const uint8_t *bytes = static_cast<const uint8_t *>(data);
        // Data that does not begin with a MIDI header is taken as MUS and converted. Both ways end
        // in a temporary file, which can go as soon as MIDI_LoadFile has read it.
        if (length > 4 && memcmp(bytes, "MThd", 4) == 0)
            M_SaveBufferToFile(path, data, size_t(length));
        else
            MUS_ConvertToMidiFile(data, length, path);
        file = M_PathExistsUtf8(path) ? MIDI_LoadFile(path) : nullptr;
        M_RemovePrivateTempFile(path);
    }
    if (file == nullptr) {
        fprintf(stderr, "I_WIN_RegisterSong: Failed to load MID.\n");
        return nullptr;
    }

    uint32_t division, tempo;
    bool     frame_based;
    if (!StreamClock(file, &division, &tempo, &frame_based)) {
        fprintf(stderr, "I_WIN_RegisterSong: Invalid time division.\n");
        MIDI_FreeFile(file);
        return nullptr;
    }
    int32_t code = PLAT_MidiStreamSetTimeDivision(stream, division);
    if (code == 0)
        code = PLAT_MidiStreamSetTempo(stream, tempo);
    if (code != 0) {
        I_WIN_ReportError("midiStreamProperty", code);
        MIDI_FreeFile(file);
        return nullptr;
    }
    streamDivision = division;
    streamTempo    = tempo;

    WinSong *song    = static_cast<WinSong *>(calloc(1, sizeof(WinSong)));
    song->file       = file;
    song->numTracks  = file->numTracks;
    song->tracks     = static_cast<TrackState *>(calloc(size_t(file->numTracks), sizeof(TrackState)));
    song->division   = division;
    // startTempo is kept because tempo events overwrite tempo while playing; I_WIN_StartSong
    // restores it.
    song->startTempo = song->tempo = tempo;
    song->frameBased = frame_based;
    for (int32_t t = 0; t < file->numTracks; ++t)
        song->tracks[t].track = &file->tracks[t];
    songRegistered = true;
    registeredSong = song;
    PLAT_ResetEvent(bufferDone);
    PLAT_ResetEvent(exitEvent);
    return song;
}

// Stops and collects the player, and does nothing when none was started. On a timeout the thread
// is detached, and from then on the song and stream may still be in its hands.
void I_WIN_HaltSong()
{
    if (!player.joinable())
        return;
    PLAT_SetEvent(exitEvent);
    bool ended;
    {
        std::unique_lock<std::mutex> held(threadLock);
        // std::thread has no join with a time limit, so the wait is for threadRunning to turn
        // false. The inner block drops the lock before the join, as the player needs it to finish.
        ended = threadEnded.wait_for(held, std::chrono::milliseconds(waitLimitMs), [] { return !threadRunning; });
    }
    if (ended) {
        player.join();
    } else {
        fprintf(stderr, "I_WIN_HaltSong: The MIDI device is not answering.\n");
        player.detach();   // it frees what it still holds when it ends
    }
    playState = STATE_STOPPED;
    if (stream)
        if (int32_t code = PLAT_MidiStreamStop(stream))
            I_WIN_ReportError("midiStreamStop", code);
}

void I_WIN_FreeSong(void *handle)
{
    WinSong *song = static_cast<WinSong *>(handle);
    if (song == nullptr)
        return;
    bool playing;
    {
        std::lock_guard<std::mutex> guard(threadLock);
        playing = threadRunning && threadSong == song;
    }
    // The halt runs without the lock, because it takes the lock itself.
    if (playing && player.joinable())
        I_WIN_HaltSong();
    if (registeredSong == song)
        registeredSong = nullptr;
    std::lock_guard<std::mutex> guard(threadLock);
    // Checked again after the halt, which may have timed out. The player then still reads the song
    // and frees it when it ends.
    if (threadRunning && threadSong == song)
        song->freePending = true;
    else
        FreeSongData(song);
}

void I_WIN_StartSong(void *handle, int32_t loop)
{
    WinSong *song = static_cast<WinSong *>(handle);
    if (stream == nullptr || song == nullptr)
        return;
    I_WIN_HaltSong();
    if (PlayerLingers())
        return;
    looping = loop != 0;
    RewindTracks(song);
    song->tempo = song->startTempo;
    // An exit event still set from an earlier halt would end the new player before it sent
    // anything.
    PLAT_ResetEvent(exitEvent);
    // The start state must be complete before the thread exists, since its first wake-up already
    // reads it.
    initialPending = true;
    playState      = STATE_PLAYING;
    {
        std::lock_guard<std::mutex> guard(threadLock);
        // Set before the thread is created: set afterwards, it could overwrite the false of a
        // player that had already ended, and later waits would time out.
        threadRunning = true;
        threadSong    = song;
    }
    player = std::thread(PlayerThread, stream, song, bufferDone, exitEvent);
    // No buffer has been sent yet, so none can come back; this signal stands in for the first
    // return.
    PLAT_SetEvent(bufferDone);
    if (int32_t code = PLAT_MidiStreamRestart(stream))
        I_WIN_ReportError("midiStreamRestart", code);
}

int32_t I_WIN_MusicPlaying()
{
    // Tells whether a song with tracks is registered, not whether it sounds: it stays true while
    // paused and after the song has ended.
    return registeredSong != nullptr && registeredSong->numTracks > 0;
}

constexpr int32_t winDevices[] = {SND_PAS, SND_WAVEBLASTER, SND_SOUNDCANVAS, SND_GENMIDI, SND_AWE32};

} // namespace

// Prints the message and returns, so the caller decides whether to go on; most of the calls here
// carry on after an error.
void I_WIN_ReportError(const char *operation, int32_t code)
{
    const char *text = PLAT_MidiOutErrorText(code);
    if (text)
        fprintf(stderr, "%s: %s.\n", operation, text);
    else
        fprintf(stderr, "%s: Unknown midiStream error.\n", operation);
}

// Lets a test shorten the waits, so that the timeout paths are reached quickly.
void I_WIN_SetWaitLimitForTest(int32_t ms)
{
    waitLimitMs = ms;
}

bool I_WIN_PlayerRunningForTest()
{
    std::lock_guard<std::mutex> guard(threadLock);
    return threadRunning;
}

// The way into this module for the rest of the program: the operations above have no outside
// linkage and are reached through these pointers.
const MusicModule musicModuleWin = {
    winDevices,       int32_t(std::size(winDevices)),
    I_WIN_InitMusic,    I_WIN_ShutdownMusic,
    I_WIN_SetMusicVolume, I_WIN_PauseMusic,
    I_WIN_ResumeMusic,  I_WIN_RegisterSong,
    I_WIN_FreeSong,     I_WIN_StartSong,
    I_WIN_HaltSong,     I_WIN_MusicPlaying,
    nullptr,
};
