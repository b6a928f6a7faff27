// i_oplmusic.cpp: MIDI songs on the OPL chip the way the game's own executables played them:
// each track runs as its own timed callback, notes go to a small pool of FM voices.
#include "i_oplmusic.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "deh_str.h"
#include "i_sdlmusic.h"
#include "i_sound.h"
#include "m_misc.h"
#include "midifile.h"
#include "opl.h"
#include "w_wad.h"
#include "z_zone.h"

// Settings bound to the configuration file.
const char *snd_dmxoption = "";
int opl_io_port = 0x388;

namespace {

constexpr int NUM_CHANNELS = 16;
constexpr int MAX_VOICES = 18;
constexpr int PERCUSSION_CHANNEL = 9;
constexpr int PERCUSSION_LOG = 16;

// Voices use volume; volumeBase is what the song asked for, kept so that a change of music volume
// can work out volume again. pan holds bits for register 0xC0, and bend runs from -64 to 63, where
// 32 is one semitone.
struct OplChannel {
    const GenmidiInstrument *instrument;
    int volume;
    int volumeBase;
    int pan;
    int bend;
};

// key is the MIDI key a note-off must match, note the pitch to play; for percussion they differ.
// freq and the two levels mirror what was last written, so unchanged values need no write. The
// instrument stays set after release, letting a reuse with the same one skip ProgramVoice.
struct OplVoice {
    int index;
    int bank;
    int modulator, carrier;
    const GenmidiInstrument *instrument;
    int instrumentVoice;
    OplChannel *channel;
    int key, note;
    unsigned int freq;
    int noteVolume;
    int carrierLevel, modulatorLevel;
    int pan;
    int priority;
};

// position is the next event to run. Callbacks hold pointers to these entries, so the array must
// not be freed while one is pending.
struct TrackState {
    MidiTrack *track;
    int32_t    position;
};

constexpr int modulatorOffsets[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
constexpr int carrierOffsets[9] = {0x03, 0x04, 0x05, 0x0B, 0x0C, 0x0D, 0x13, 0x14, 0x15};

constexpr uint8_t volumeTable[128] = {
    0, 1, 3, 5, 6, 8, 10, 11, 13, 14, 16, 17, 19, 20, 22, 23,
    25, 26, 27, 29, 30, 32, 33, 34, 36, 37, 39, 41, 43, 45, 47, 49,
    50, 52, 54, 55, 57, 59, 60, 61, 63, 64, 66, 67, 68, 69, 71, 72,
    73, 74, 75, 76, 77, 79, 80, 81, 82, 83, 84, 84, 85, 86, 87, 88,
    89, 90, 91, 92, 92, 93, 94, 95, 96, 96, 97, 98, 99, 99, 100, 101,
    101, 102, 103, 103, 104, 105, 105, 106, 107, 107, 108, 109, 109, 110, 110, 111,
    112, 112, 113, 113, 114, 114, 115, 115, 116, 117, 117, 118, 118, 119, 119, 120,
    120, 121, 121, 122, 122, 123, 123, 123, 124, 124, 125, 125, 126, 126, 127, 127,
};

struct FrequencyTable {
    uint16_t f[668];
};

FrequencyTable MakeFrequencyTable()
{
    // Entries 284 to 667 span one octave in 384 steps. The loop stops at 666: for 667 the formula
    // would give 1024, one more than fits in the ten bits below the block number, so that entry is
    // set by hand.
    FrequencyTable t{};
    for (int i = 0; i < 667; i++)
        t.f[i] = static_cast<uint16_t>(std::floor(513.0 * std::pow(2.0, (i - 284) / 384.0)));
    t.f[352] = 580;
    t.f[651] = 995;
    t.f[667] = 876;
    return t;
}

const FrequencyTable frequencyTable = MakeFrequencyTable();

bool initialised = false;
bool opl3Mode = false;
int numVoices = 9;
bool reverseStereo = false;
int driverVersion = 2;

GenmidiInstrument instruments[GENMIDI_NUM_TOTAL];
char instrumentNames[GENMIDI_NUM_TOTAL][33];
const GenmidiInstrument *const melodic = instruments;
const GenmidiInstrument *const percussion = instruments + GENMIDI_NUM_INSTRS;

OplChannel channels[NUM_CHANNELS];
OplVoice voices[MAX_VOICES];
// Outside the driver quirk in I_OPL_ReleaseVoice, a voice in use by this mode is in exactly one of
// freeList and allocated. Voices leave the free list at the front and return at its end, so the
// longest idle is reused first. allocated is filled oldest first, and pitch bends rearrange it.
OplVoice *freeList[MAX_VOICES];
int numFree = 0;
OplVoice *allocated[MAX_VOICES];
int numAllocated = 0;

TrackState *tracks = nullptr;
int numTracks = 0;
int runningTracks = 0;
bool songLooping = false;
uint64_t timeDivision = 96;
uint64_t tempo = 500000;
int currentVolume = 0;
int startVolume = 0;
int percussionLog[PERCUSSION_LOG];
int percussionLogPos = 0;

int ChannelEntry(const OplChannel *c) { return static_cast<int>(c - channels); }

// MIDI channel 9 is entry 15 and channel 15 is entry 9.
OplChannel *ChannelFor(unsigned int midiChannel)
{
    unsigned int c = midiChannel & 0x0F;
    // The swap puts percussion in the highest entry, so the rules in NoteStart that steal from the
    // highest entry take drum voices before melodic ones.
    if (c == 9)
        c = 15;
    else if (c == 15)
        c = 9;
    return &channels[c];
}

const GenmidiVoice *InstrumentVoice(const OplVoice *v)
{
    return &v->instrument->voices[v->instrumentVoice];
}

void WriteVoiceRegister(const OplVoice *v, int reg, int value) { OPL_WriteRegister(reg + v->bank, value); }

// ---- voices ----

void InitVoices()
{
    numFree = numVoices;
    numAllocated = 0;
    for (int i = 0; i < numVoices; i++) {
        // Clearing the voice leaves its instrument null, so its first note is sure to go through
        // ProgramVoice. Voice 12, for example, then gets index 3 in the bank at 0x100, with
        // modulator 0x08 and carrier 0x0B.
        OplVoice *v = &voices[i];
        *v = OplVoice{};
        v->index = i % 9;
        v->bank = (i / 9) * 0x100;
        v->modulator = modulatorOffsets[v->index];
        v->carrier = carrierOffsets[v->index];
        freeList[i] = v;
    }
}

OplVoice *TakeVoice()
{
    if (numFree <= 0)
        return nullptr;
    OplVoice *v = freeList[0];
    std::memmove(freeList, freeList + 1, sizeof(freeList[0]) * static_cast<size_t>(numFree - 1));
    numFree--;
    allocated[numAllocated++] = v;
    return v;
}

// Writes the top frequency bits again without the key-on bit 0x20, so the pitch stays as it is
// while the note fades.
void KeyOffVoice(const OplVoice *v) { WriteVoiceRegister(v, 0xB0 + v->index, static_cast<int>(v->freq >> 8)); }

// Keys off entry p of allocated and moves it to the free list. Later entries shift down by one, so
// a loop that releases entry i must look at i again instead of moving on.
void I_OPL_ReleaseVoice(int p)
{
    if (p >= numAllocated) {
        // the emulated driver loses every voice here until it starts again
        numAllocated = 0;
        numFree = 0;
        return;
    }
    OplVoice *v = allocated[p];
    KeyOffVoice(v);
    v->note = 0;
    v->channel = nullptr;
    std::memmove(allocated + p, allocated + p + 1, sizeof(allocated[0]) * static_cast<size_t>(numAllocated - p - 1));
    numAllocated--;
    freeList[numFree++] = v;
    // Versions 0 and 1 start a double note's second voice first, so its partner directly follows
    // it and after the shift sits at p itself. If nothing follows, p equals numAllocated and the
    // branch at the top is taken.
    if (v->instrumentVoice == 1 && driverVersion <= 1)
        I_OPL_ReleaseVoice(p);
}

void LoadOperator(const OplVoice *v, int op, const GenmidiOperator &data, int level)
{
    WriteVoiceRegister(v, 0x40 + op, level);
    WriteVoiceRegister(v, 0x20 + op, data.tremolo);
    WriteVoiceRegister(v, 0x60 + op, data.attack);
    WriteVoiceRegister(v, 0x80 + op, data.sustain);
    WriteVoiceRegister(v, 0xE0 + op, data.waveform);
}

void ProgramVoice(OplVoice *v, const GenmidiInstrument *instrument, int instrumentVoice)
{
    v->instrument = instrument;
    v->instrumentVoice = instrumentVoice;
    const GenmidiVoice *d = &instrument->voices[instrumentVoice];
    // Level 0x3F is the quietest, so the carrier is silent until I_OPL_SetVoiceVolume sets the
    // real level. With feedback bit 0 set the modulator is heard as well and starts silent too;
    // otherwise it shapes the tone and gets its own level.
    v->carrierLevel = d->carrier.scale | 0x3F;
    LoadOperator(v, v->carrier, d->carrier, v->carrierLevel);
    v->modulatorLevel = (d->feedback & 1) ? (d->modulator.scale | 0x3F) : (d->modulator.scale | d->modulator.level);
    LoadOperator(v, v->modulator, d->modulator, v->modulatorLevel);
    WriteVoiceRegister(v, 0xC0 + v->index, d->feedback | v->pan);
    // Fast attack and fast release give a low value, the first to go in ReleaseByPriority. An
    // attack byte of 0xF0 and a sustain byte of 0x0A give 30 - 15 - 10 = 5.
    v->priority = 30 - (d->carrier.attack >> 4) - (d->carrier.sustain & 0x0F);
}

void I_OPL_SetVoiceVolume(OplVoice *v, int volume)
{
    v->noteVolume = volume & 0x7F;
    const GenmidiVoice *d = InstrumentVoice(v);
    // Levels are attenuation: 0 is loudest, 63 quietest. Channel volume 100 and note volume 127
    // map to 114 and 127, so 115 * 127 * 2 >> 9 is 57 and the level is 6.
    int level = 63 - ((volumeTable[v->channel->volume & 0x7F] + 1) * volumeTable[v->noteVolume] * 2 >> 9);
    if (level == (v->carrierLevel & 0x3F))
        return;
    v->carrierLevel = (v->carrierLevel & 0xC0) | level;
    WriteVoiceRegister(v, 0x40 + v->carrier, v->carrierLevel);
    // Where the modulator is audible it must follow the volume, but it is not made louder than the
    // instrument's own level: the larger attenuation wins, so 6 against an own level of 10 gives
    // 10.
    if ((d->feedback & 1) && d->modulator.level != 63) {
        int mod = d->modulator.level > level ? d->modulator.level : level;
        mod |= v->modulatorLevel & 0xC0;
        if (mod != v->modulatorLevel) {
            v->modulatorLevel = mod;
            WriteVoiceRegister(v, 0x40 + v->modulator, mod | (d->modulator.scale & 0xC0));
        }
    }
}

unsigned int FrequencyForVoice(const OplVoice *v)
{
    const GenmidiVoice *d = InstrumentVoice(v);
    int note = v->note;
    if (!(v->instrument->flags & GENMIDI_FLAG_FIXED))
        note += d->baseNoteOffset;
    while (note < 0)
        note += 12;
    // Notes are folded by whole octaves into 0 to 95, so 100 becomes 88.
    while (note > 95)
        note -= 12;
    // A semitone is 32 steps. Note 60 without bend gives 1984; less 284 that is 1700, or block 4
    // and step 164, and the result is table entry 448 with the 4 placed at bit 10.
    int index = 64 + 32 * note + v->channel->bend;
    // A fineTuning of 128 leaves the second voice in tune, while 0 lowers it by 64 steps, or two
    // semitones. This is what can push the index below zero.
    if (v->instrumentVoice == 1)
        index += v->instrument->fineTuning / 2 - 64;
    if (index < 0)
        return frequencyTable.f[0];
    if (index < 284)
        return frequencyTable.f[index];
    int sub = (index - 284) % 384;
    int block = (index - 284) / 384;
    if (block > 7)
        block = 7;
    return frequencyTable.f[284 + sub] | static_cast<unsigned int>(block << 10);
}

// Serves both for starting and for bending a note: bit 0x20 keys the voice on, or keeps it on.
void I_OPL_UpdateFrequency(OplVoice *v)
{
    unsigned int freq = FrequencyForVoice(v);
    if (freq == v->freq)
        return;
    WriteVoiceRegister(v, 0xA0 + v->index, static_cast<int>(freq & 0xFF));
    WriteVoiceRegister(v, 0xB0 + v->index, static_cast<int>((freq >> 8) | 0x20));
    v->freq = freq;
}

void I_OPL_KeyOn(OplChannel *channel, const GenmidiInstrument *instrument, int instrumentVoice, int note,
                 int key, int volume)
{
    // With no free voice the note, or one half of a double note, is dropped.
    OplVoice *v = TakeVoice();
    if (!v)
        return;
    v->channel = channel;
    v->key = key;
    v->note = (instrument->flags & GENMIDI_FLAG_FIXED) ? instrument->fixedNote : note;
    v->pan = channel->pan;
    if (driverVersion == 0 && !opl3Mode)
        instrumentVoice = 0;
    if (instrument != v->instrument || instrumentVoice != v->instrumentVoice)
        ProgramVoice(v, instrument, instrumentVoice);
    I_OPL_SetVoiceVolume(v, volume);
    // Table values are above zero, so this forces the write that keys the voice on. Without it, a
    // voice replaying its last pitch would stay silent.
    v->freq = 0;
    I_OPL_UpdateFrequency(v);
}

// Picks the lowest priority among voices whose channel entry is not below the new note's. The last
// three of allocated are spared: with nine in use, entries 0 to 5 are considered. Entry 0 goes if
// none qualifies or fewer than four are in use.
void ReleaseByPriority(const OplChannel *channel)
{
    int best = 0;
    if (numAllocated >= 4) {
        int found = -1;
        int lowest = 0x8000;
        for (int i = 0; i <= numAllocated - 4; i++) {
            const OplVoice *v = allocated[i];
            if (ChannelEntry(v->channel) >= ChannelEntry(channel) && v->priority < lowest) {
                lowest = v->priority;
                found = i;
            }
        }
        if (found >= 0)
            best = found;
    }
    I_OPL_ReleaseVoice(best);
}

void NoteStart(OplChannel *channel, const GenmidiInstrument *instrument, int note, int key, int volume)
{
    bool dbl = (instrument->flags & GENMIDI_FLAG_2VOICE) != 0;
    if (driverVersion == 0) {
        int need = (opl3Mode && dbl) ? 2 : 1;
        // Frees voices until there is room for the note, each time from the highest channel entry;
        // on a tie the earliest in the list goes.
        while (numAllocated > numVoices - need) {
            int highest = 0;
            for (int i = 1; i < numAllocated; i++)
                if (ChannelEntry(allocated[i]->channel) > ChannelEntry(allocated[highest]->channel))
                    highest = i;
            I_OPL_ReleaseVoice(highest);
        }
        if (dbl)
            I_OPL_KeyOn(channel, instrument, 1, note, key, volume);
        I_OPL_KeyOn(channel, instrument, 0, note, key, volume);
    } else if (driverVersion == 1) {
        if (numAllocated == numVoices)
            ReleaseByPriority(channel);
        // The count is read again because the release above may have freed a pair. This test makes
        // room for the second voice of a double note.
        if (numAllocated == numVoices - 1 && dbl)
            ReleaseByPriority(channel);
        if (dbl)
            I_OPL_KeyOn(channel, instrument, 1, note, key, volume);
        I_OPL_KeyOn(channel, instrument, 0, note, key, volume);
    } else {
        if (numFree == 0 && numAllocated > 0) {
            int candidate = 0;
            // Scanning forward, a second voice becomes the candidate whatever its channel, and
            // ties on channel entry go to the later one. One voice at most is freed, so a double
            // note may find room for just its first voice.
            for (int i = 0; i < numAllocated; i++) {
                if (allocated[i]->instrumentVoice == 1
                    || ChannelEntry(allocated[i]->channel) >= ChannelEntry(allocated[candidate]->channel))
                    candidate = i;
            }
            I_OPL_ReleaseVoice(candidate);
        }
        I_OPL_KeyOn(channel, instrument, 0, note, key, volume);
        if (dbl)
            I_OPL_KeyOn(channel, instrument, 1, note, key, volume);
    }
}

// A double note has two voices with the same key, so the search goes on after the first hit.
void NoteStop(const OplChannel *channel, int key)
{
    int i = 0;
    while (i < numAllocated) {
        if (allocated[i]->channel == channel && allocated[i]->key == key)
            I_OPL_ReleaseVoice(i);
        else
            i++;
    }
}

void ReleaseChannel(const OplChannel *channel)
{
    int i = 0;
    while (i < numAllocated) {
        if (allocated[i]->channel == channel)
            I_OPL_ReleaseVoice(i);
        else
            i++;
    }
}

void UpdateChannelVolume(const OplChannel *channel)
{
    for (int i = 0; i < numAllocated; i++)
        if (allocated[i]->channel == channel)
            I_OPL_SetVoiceVolume(allocated[i], allocated[i]->noteVolume);
}

// Besides retuning, moves the channel's voices to the end of allocated with both groups kept in
// order: A1 B1 A2 becomes B1 A1 A2 when A is bent. That changes which voices the stealing rules
// reach first.
void I_OPL_PitchBend(unsigned int midiChannel, int value)
{
    OplChannel *channel = ChannelFor(midiChannel);
    channel->bend = value - 64;
    OplVoice *others[MAX_VOICES];
    OplVoice *mine[MAX_VOICES];
    int no = 0, nm = 0;
    for (int i = 0; i < numAllocated; i++) {
        OplVoice *v = allocated[i];
        if (v->channel == channel) {
            I_OPL_UpdateFrequency(v);
            mine[nm++] = v;
        } else {
            others[no++] = v;
        }
    }
    for (int i = 0; i < no; i++)
        allocated[i] = others[i];
    for (int i = 0; i < nm; i++)
        allocated[no + i] = mine[i];
}

// ---- the song ----

int Min(int a, int b) { return a < b ? a : b; }

void ResetChannels()
{
    for (OplChannel &c : channels) {
        c.instrument = &melodic[0];
        c.volume = Min(currentVolume, 100);
        c.volumeBase = 100;
        c.pan = 0x30;
        c.bend = 0;
    }
}

// Wait before the next event in microseconds: 96 ticks at tempo 500000 and division 96 give
// 500000, half a second. Multiplying first keeps the precision. At the end of the track it returns
// 0, and TrackCallback then stops.
uint64_t DelayFor(const TrackState *t)
{
    if (t->position >= t->track->numEvents)
        return 0;
    return static_cast<uint64_t>(t->track->events[t->position].deltaTime) * tempo / timeDivision;
}

void TrackCallback(void *data);

void ScheduleAllTracks()
{
    for (int i = 0; i < numTracks; i++) {
        tracks[i].position = 0;
        OPL_SetCallback(DelayFor(&tracks[i]), TrackCallback, &tracks[i]);
    }
}

void RestartCallback(void *)
{
    runningTracks = numTracks;
    startVolume = currentVolume;
    ScheduleAllTracks();
    ResetChannels();
}

void ControllerEvent(const MidiEvent *ev)
{
    OplChannel *channel = ChannelFor(ev->data.channel.channel);
    int value = static_cast<int>(ev->data.channel.param2 & 0x7F);
    switch (ev->data.channel.param1) {
    case 7:
        channel->volumeBase = value;
        // A song asking for 110 with the music volume at 80 and a start volume of 60 gets 60.
        // volumeBase keeps the 110 for I_OPL_SetMusicVolume.
        channel->volume = Min(Min(value, currentVolume), startVolume);
        UpdateChannelVolume(channel);
        break;
    case 10: {
        // Mirrors the position, so 100 becomes 44 and 48 becomes 96, which swaps the two outer
        // ranges below.
        if (reverseStereo)
            value = 144 - value;
        if (!opl3Mode)
            break;
        int pan = value >= 96 ? 0x10 : value <= 48 ? 0x20 : 0x30;
        if (pan == channel->pan)
            break;
        channel->pan = pan;
        for (int i = 0; i < numAllocated; i++) {
            OplVoice *v = allocated[i];
            if (v->channel == channel) {
                v->pan = pan;
                WriteVoiceRegister(v, 0xC0 + v->index, InstrumentVoice(v)->feedback | pan);
            }
        }
        break;
    }
    case 123:
        ReleaseChannel(channel);
        break;
    default:
        break;
    }
}

void NoteOnEvent(const MidiEvent *ev)
{
    unsigned int midiChannel = ev->data.channel.channel & 0x0F;
    int key = static_cast<int>(ev->data.channel.param1 & 0x7F);
    int velocity = static_cast<int>(ev->data.channel.param2 & 0x7F);
    OplChannel *channel = ChannelFor(midiChannel);
    // MIDI uses a note-on with velocity zero as a note-off.
    if (velocity == 0) {
        NoteStop(channel, key);
        return;
    }
    if (midiChannel == PERCUSSION_CHANNEL) {
        // The key selects the drum: 38 plays percussion[3]. Keys outside 35 to 81 have no
        // instrument here. The pitch is 60 unless the instrument has a fixed note, while the key
        // is passed on so that a note-off can match it.
        if (key < 35 || key > 81)
            return;
        percussionLog[percussionLogPos] = key;
        percussionLogPos = (percussionLogPos + 1) % PERCUSSION_LOG;
        NoteStart(&channels[15], &percussion[key - 35], 60, key, velocity);
    } else {
        NoteStart(channel, channel->instrument, key, key, velocity);
    }
}

// false for the end of the track
bool ProcessEvent(const MidiEvent *ev)
{
    switch (ev->eventType) {
    case MIDI_EVENT_NOTE_OFF:
        NoteStop(ChannelFor(ev->data.channel.channel), static_cast<int>(ev->data.channel.param1 & 0x7F));
        break;
    case MIDI_EVENT_NOTE_ON:
        NoteOnEvent(ev);
        break;
    case MIDI_EVENT_CONTROLLER:
        ControllerEvent(ev);
        break;
    case MIDI_EVENT_PROGRAM_CHANGE:
        ChannelFor(ev->data.channel.channel)->instrument = &melodic[ev->data.channel.param1 & 0x7F];
        break;
    case MIDI_EVENT_PITCH_BEND:
        I_OPL_PitchBend(ev->data.channel.channel, static_cast<int>(ev->data.channel.param2 & 0x7F));
        break;
    case MIDI_EVENT_META:
        if (ev->data.meta.type == MIDI_META_SET_TEMPO && ev->data.meta.length >= 3) {
            const uint8_t *d = ev->data.meta.data;
            uint64_t newTempo = (static_cast<uint64_t>(d[0]) << 16) | (d[1] << 8) | d[2];
            if (newTempo == 0)   // would stop the song's clock
                break;
            // The other tracks' pending waits were computed with the old tempo, so they are
            // adjusted before the new one is stored; going from 500000 to 250000 passes a factor
            // of 2.
            OPL_AdjustCallbacks(static_cast<float>(tempo) / static_cast<float>(newTempo));
            tempo = newTempo;
        } else if (ev->data.meta.type == MIDI_META_END_OF_TRACK) {
            // The last track to end restarts a looping song after 5000 microseconds. Returning
            // false keeps TrackCallback from scheduling this track again.
            runningTracks--;
            if (runningTracks <= 0 && songLooping)
                OPL_SetCallback(5000, RestartCallback, nullptr);
            return false;
        }
        break;
    default:
        break;
    }
    return true;
}

void TrackCallback(void *data)
{
    auto *t = static_cast<TrackState *>(data);
    if (t->position >= t->track->numEvents)
        return;
    // position moves on first, so DelayFor below reads the delay of the following event.
    const MidiEvent *ev = &t->track->events[t->position++];
    if (ProcessEvent(ev))
        OPL_SetCallback(DelayFor(t), TrackCallback, t);
}

// ---- the module ----

void HaltSongLocked()
{
    // Callbacks go first, since they point into tracks, which is freed below.
    OPL_ClearCallbacks();
    for (OplChannel &c : channels)
        ReleaseChannel(&c);
    std::free(tracks);
    tracks = nullptr;
    numTracks = 0;
}

int32_t I_OPL_InitMusic()
{
    OPL_SetSampleRate(static_cast<unsigned int>(snd_samplerate));
    int chip = OPL_Init(static_cast<unsigned int>(opl_io_port));
    if (chip == OPL_INIT_NONE) {
        std::printf("Dude.  The Adlib isn't responding.\n");
        return 0;
    }
    // The environment variable, even an empty one, takes the place of the setting.
    const char *options = std::getenv("DMXOPTION");
    if (!options)
        options = snd_dmxoption ? snd_dmxoption : "";
    opl3Mode = chip == OPL_INIT_OPL3 && std::strstr(options, "-opl3") != nullptr;
    numVoices = opl3Mode ? 18 : 9;
    reverseStereo = std::strstr(options, "-reverse") != nullptr;
    OPL_InitRegisters(opl3Mode);

    // Game data without an instrument bank plays no OPL music rather than stopping the game.
    int32_t lump = W_LookupLump(DEH_LookupString("genmidi"));
    if (lump < 0) {
        std::fprintf(stderr, "I_OPL_InitMusic: There is no GENMIDI lump; no OPL music.\n");
        OPL_Shutdown();
        return 0;
    }
    const auto *data = static_cast<const uint8_t *>(W_CacheLumpNum(lump, ZONE_STATIC));
    bool ok = I_OPL_ReadGenmidi(data, W_LumpLength(lump), instruments, instrumentNames);
    W_ReleaseLumpNum(lump);   // the bank is read into the module's own tables
    if (!ok) {
        std::fprintf(stderr, "I_OPL_InitMusic: The GENMIDI lump is damaged (%d bytes); no OPL music.\n",
                     W_LumpLength(lump));
        OPL_Shutdown();
        return 0;
    }
    InitVoices();
    std::memset(percussionLog, 0, sizeof(percussionLog));
    percussionLogPos = 0;
    // Set last, so after a failed start calls such as I_OPL_StartSong and I_OPL_RegisterSong
    // return at once.
    initialised = true;
    return 1;
}

void I_OPL_HaltSong()
{
    if (!initialised)
        return;
    OPL_Lock();
    HaltSongLocked();
    OPL_Unlock();
}

void I_OPL_ShutdownMusic()
{
    if (!initialised)
        return;
    I_OPL_HaltSong();
    OPL_Shutdown();
    initialised = false;
}

void I_OPL_SetMusicVolume(int32_t volume)
{
    // A volume of 8 becomes 16; from 64 up the result is held at 127.
    int v = Min(2 * volume, 127);
    if (v < 0)
        v = 0;
    if (v == currentVolume)
        return;
    OPL_Lock();
    currentVolume = v;
    for (int i = 0; i < NUM_CHANNELS; i++) {
        OplChannel *c = &channels[i];
        // Percussion takes the music volume directly, so an earlier controller 7 does not hold it
        // down.
        if (i == 15)
            c->volumeBase = c->volume = v;
        else
            c->volume = Min(c->volumeBase, v);
        if (initialised)
            UpdateChannelVolume(c);
    }
    OPL_Unlock();
}

void I_OPL_PauseMusic()
{
    if (!initialised)
        return;
    OPL_Lock();
    OPL_SetPaused(1);
    for (int i = 0; i < numAllocated; i++) {
        const OplVoice *v = allocated[i];
        // percussion points behind the melodic entries in the same array, so comparing addresses
        // tells the two apart. The voices stay allocated, and resuming does not key them on again.
        if (v->instrument < percussion)   // percussion decays by itself
            KeyOffVoice(v);
    }
    OPL_Unlock();
}

void I_OPL_ResumeMusic()
{
    if (initialised)
        OPL_SetPaused(0);
}

void *I_OPL_RegisterSong(void *data, int32_t length)
{
    if (!initialised)
        return nullptr;
    // The loader reads from a path, so the data goes through a temporary file, which is removed
    // whether or not loading worked. An oversized song just gets the warning and is still tried.
    char *path = M_PrivateTempFilePath("vorn.mid");
    if (length > MUSIC_MAX_MIDI_LENGTH - 1)
        std::printf("I_OPL_RegisterSong: Warning. Music file is > 96 kilobytes, vanilla Vorn can't play it.\n");
    MidiFile *file = nullptr;
    if (path != nullptr && I_WriteSongFile(data, length, path))
        file = MIDI_LoadFile(path);
    if (!file)
        std::fprintf(stderr, "I_OPL_RegisterSong: Failed to load MID.\n");
    if (path != nullptr)
        M_RemovePrivateTempFile(path);
    return file;
}

// A started song's tracks point into this file, so it must be halted before the file is freed;
// that is left to the caller.
void I_OPL_FreeSong(void *handle)
{
    if (initialised && handle)
        MIDI_FreeFile(static_cast<MidiFile *>(handle));
}

void I_OPL_StartSong(void *handle, int32_t looping)
{
    if (!initialised || !handle)
        return;
    auto *file = static_cast<MidiFile *>(handle);
    OPL_Lock();
    HaltSongLocked();   // a song still running would keep callbacks into freed tracks
    numTracks = file->numTracks;
    tracks = static_cast<TrackState *>(std::calloc(static_cast<size_t>(numTracks > 0 ? numTracks : 1),
                                                   sizeof(TrackState)));
    for (int i = 0; i < numTracks; i++)
        tracks[i].track = &file->tracks[i];
    runningTracks = numTracks;
    songLooping = looping != 0;
    int32_t division = MIDI_TimeDivision(file);
    // A division of zero would make DelayFor divide by zero, so 96 takes the place of zero and
    // negative values.
    timeDivision = division > 0 ? static_cast<uint64_t>(division) : 96;
    tempo = 500000;
    startVolume = currentVolume;
    ScheduleAllTracks();
    ResetChannels();
    OPL_SetPaused(0);
    OPL_Unlock();
}

int32_t I_OPL_MusicPlaying()
{
    // numTracks is cleared by a halt, so a song that has reached its end by itself still counts as
    // playing.
    return initialised && numTracks > 0;
}

const int32_t oplDevices[] = {SND_ADLIB, SND_SB};

} // namespace

const MusicModule musicModuleOpl = {
    oplDevices,
    2,
    I_OPL_InitMusic,
    I_OPL_ShutdownMusic,
    I_OPL_SetMusicVolume,
    I_OPL_PauseMusic,
    I_OPL_ResumeMusic,
    I_OPL_RegisterSong,
    I_OPL_FreeSong,
    I_OPL_StartSong,
    I_OPL_HaltSong,
    I_OPL_MusicPlaying,
    nullptr,
};

void I_OPL_SetDriverVersion(int32_t version)
{
    driverVersion = version;
}

int32_t I_OPL_DriverVersion()
{
    return driverVersion;
}

// An 8-byte header is skipped, then come 36-byte instrument records and after them 32-byte names.
// Record 2 starts at 8 + 72 = 80. Both out and names need room for GENMIDI_NUM_TOTAL entries.
bool I_OPL_ReadGenmidi(const uint8_t *data, int32_t length, GenmidiInstrument *out, char (*names)[33])
{
    if (!data || length < GENMIDI_LUMP_SIZE)
        return false;
    auto readOp = [](const uint8_t *p) {
        return GenmidiOperator{p[0], p[1], p[2], p[3], p[4], p[5]};
    };
    for (int i = 0; i < GENMIDI_NUM_TOTAL; i++) {
        const uint8_t *p = data + 8 + i * 36;
        GenmidiInstrument &ins = out[i];
        ins.flags = static_cast<uint16_t>(p[0] | (p[1] << 8));
        ins.fineTuning = p[2];
        ins.fixedNote = p[3];
        for (int v = 0; v < 2; v++) {
            // A voice takes 16 bytes: modulator at 0 to 5, feedback at 6, carrier at 7 to 12 and a
            // signed, low byte first note offset at 14.
            const uint8_t *q = p + 4 + v * 16;
            ins.voices[v].modulator = readOp(q);
            ins.voices[v].feedback = q[6];
            ins.voices[v].carrier = readOp(q + 7);
            ins.voices[v].baseNoteOffset = static_cast<int16_t>(q[14] | (q[15] << 8));
        }
        const char *n = reinterpret_cast<const char *>(data + 8 + GENMIDI_NUM_TOTAL * 36 + i * 32);
        // A name may fill its 32 bytes without a terminator, hence the 33rd byte.
        std::memcpy(names[i], n, 32);
        names[i][32] = '\0';
    }
    return true;
}

void I_OPL_DescribeTracks(char *buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return;
    buffer[0] = '\0';
    auto append = [&](const char *line) {
        size_t used = std::strlen(buffer);
        // Keeps one byte for the terminator, so text that does not fit is cut off and the buffer
        // stays a valid string.
        size_t room = static_cast<size_t>(size) - used - 1;
        size_t n = std::strlen(line);
        if (n > room)
            n = room;
        std::memcpy(buffer + used, line, n);
        buffer[used + n] = '\0';
    };
    if (!initialised || numTracks == 0) {
        append("No OPL track!");
        return;
    }
    OPL_Lock();
    char line[80];
    append("Tracks:\n");
    int lines = 1;
    int highest = -1;
    for (int i = 0; i < NUM_CHANNELS; i++)
        if (channels[i].instrument != &melodic[0])
            highest = i;
    for (int i = 0; i <= highest && lines < 24; i++) {
        bool playing = false;
        for (int j = 0; j < numAllocated; j++)
            if (allocated[j]->channel == &channels[i])
                playing = true;
        int number = static_cast<int>(channels[i].instrument - melodic);
        std::snprintf(line, sizeof(line), "chan %i: %c i#%i (%s)\n", i, playing ? '\'' : ' ', number + 1,
                      instrumentNames[number]);
        append(line);
        lines++;
    }
    append("\nLast percussion:\n");
    lines += 2;
    for (int k = 1; k <= PERCUSSION_LOG && lines < 24; k++) {
        // Walks back from the newest entry: with percussionLogPos at 0, k = 1 gives slot 15.
        int slot = (percussionLogPos - k + PERCUSSION_LOG) % PERCUSSION_LOG;
        int key = percussionLog[slot];
        // Slots not yet used hold the 0 from I_OPL_InitMusic, which ends the list.
        if (key < 35 || key > 81)
            break;
        std::snprintf(line, sizeof(line), "%cp#%i (%s)\n", slot == 0 ? '\'' : ' ', key,
                      instrumentNames[GENMIDI_NUM_INSTRS + key - 35]);
        append(line);
        lines++;
    }
    OPL_Unlock();
}
