// MUS to MIDI. MUS ticks are 1/140 s; with 70 ticks per quarter note at the
// default tempo a MIDI tick is 1/140 s as well, so delays copy unchanged.
#include "mus2mid.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "m_misc.h"
#include "memio.h"

// Converts a MUS score in memory into a MIDI file image with a single track. Convert reads one MUS
// event at a time and hands its MIDI form to Writer, which adds the delta time and counts the
// track's bytes. MUS puts a delay after an event and MIDI puts it before one, so the delay waits
// in queuedTime until the next event is written. The track length is known only at the score end
// and is then patched into the header. The remembered velocities are static, so a result can
// depend on songs converted earlier.
static constexpr int32_t MUS_PERCUSSION = 15;
static constexpr int32_t MIDI_PERCUSSION = 9;
// 14 bytes of file header plus the four of "MTrk".
static constexpr int32_t TRACK_LENGTH_OFFSET = 18;
// The longest delta time a MIDI file can hold (four bytes of seven bits).
static constexpr uint32_t MIDI_MAX_DELTA = 0x0FFFFFFF;

// Indexed by MUS controller number. Convert takes 1-9 from controller changes and 10-14 from
// system events, and its range checks keep the index inside the table.
static const uint8_t controllerMap[15] = {
    0x00, 0x20, 0x01, 0x07, 0x0A, 0x0B, 0x5B, 0x5D, 0x40, 0x43,   // 0 is the program change
    0x78, 0x7B, 0x7E, 0x7F, 0x79,                                   // system events 10-14
};

// The division of 70 sits in bytes 12 and 13. The last four bytes hold the place of the track
// length until the score ends.
static const uint8_t midiHeader[22] = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 70,
    'M', 'T', 'r', 'k', 0, 0, 0, 0,
};

// Carried over from song to song, as the game's own player did.
static uint8_t channelVelocities[16] = {127, 127, 127, 127, 127, 127, 127, 127,
                                        127, 127, 127, 127, 127, 127, 127, 127};

void MUS_ResetVelocities()
{
    memset(channelVelocities, 127, sizeof(channelVelocities));
}

namespace {

// One Writer serves one conversion. channelMap has no default, so it must be filled with -1 before
// the first call to Channel.
struct Writer {
    MemStream *out;
    uint32_t   queuedTime = 0;
    uint32_t   trackSize  = 0;
    int32_t    channelMap[16];

    // Track data must go through here to be counted. The 22 header bytes are written directly to
    // the stream and so stay out of trackSize.
    bool Byte(uint8_t b)
    {
        ++trackSize;
        return MEM_WriteByte(&b, out) == 1;
    }

    // Packs the groups of seven bits into buffer with the first byte to send lowest. For 200, 0x48
    // goes in first, then is shifted up to make 0x4881, which is sent as 81 48. The 32-bit buffer
    // has room for four groups, which is why delays are capped at MIDI_MAX_DELTA.
    bool Time()
    {
        uint32_t buffer = queuedTime & 0x7F;
        while ((queuedTime >>= 7) != 0) {
            buffer <<= 8;
            buffer |= ((queuedTime & 0x7F) | 0x80);
        }
        for (;;) {
            if (!Byte(uint8_t(buffer & 0xFF)))
                return false;
            if (buffer & 0x80)
                buffer >>= 8;
            else
                break;
        }
        queuedTime = 0;
        return true;
    }

    // With nbytes 1, as for a program change, b is ignored.
    bool Event(uint8_t status, int32_t nbytes, uint8_t a, uint8_t b)
    {
        if (!Time() || !Byte(status) || !Byte(a))
            return false;
        return nbytes < 2 || Byte(b);
    }

    // The MIDI channel of a MUS channel, given on first use.
    int32_t Channel(int32_t mus)
    {
        if (mus == MUS_PERCUSSION)
            return MIDI_PERCUSSION;
        // Channels are numbered in order of first use, whatever their MUS number.
        if (channelMap[mus] == -1) {
            int32_t highest = -1;
            for (int32_t i = 0; i < 16; ++i)
                if (channelMap[i] > highest)
                    highest = channelMap[i];
            int32_t next = highest + 1;
            // Keeps the percussion channel free: after 8 comes 10. The 15 other MUS channels then
            // fill 0-8 and 10-15 exactly.
            if (next == MIDI_PERCUSSION)
                ++next;
            // The event written next uses up any queued delay, so the MUS event that introduced
            // the channel follows it with a delta of 0.
            channelMap[mus] = next;
            // all notes off on the new channel
            if (!Event(uint8_t(0xB0 | next), 2, 0x7B, 0))
                return -1;
        }
        return channelMap[mus];
    }
};

bool ReadByte(MemStream *in, uint8_t *b)
{
    return MEM_ReadBlock(b, 1, 1, in) == 1;
}

// MUS stores its numbers low byte first, unlike MIDI.
uint16_t Le16(const uint8_t *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// Succeeds only on reaching a score end event; input that runs out earlier is a failure.
bool Convert(MemStream *in, Writer &w, int32_t length)
{
    uint8_t header[14];
    if (MEM_ReadBlock(header, sizeof(header), 1, in) != 1)
        return false;
    uint16_t scoreStart = Le16(header + 6);
    if (scoreStart >= uint32_t(length) || !MEM_Seek(in, scoreStart)) {
        printf("Error seeking to %i\n", scoreStart);
        return false;
    }
    if (!MEM_WriteBlock(midiHeader, sizeof(midiHeader), w.out))
        return false;

    for (;;) {
        uint8_t descriptor;
        if (!ReadByte(in, &descriptor))
            return false;   // no score end
        // Resolved before the type is looked at, so the first event on a channel writes the
        // notes-off event whatever its type.
        int32_t channel = w.Channel(descriptor & 0x0F);
        if (channel < 0)
            return false;
        // Bits 0-3 are the channel, bits 4-6 the type, and bit 7 says that a delay follows. 0x91
        // is a key press on channel 1 with a delay after it.
        int32_t type = (descriptor >> 4) & 7;
        uint8_t key, value, controller;
        switch (type) {
        case 0:   // release key
            if (!ReadByte(in, &key) || !w.Event(uint8_t(0x80 | channel), 2, key & 0x7F, 0))
                return false;
            break;
        case 1:   // press key
            if (!ReadByte(in, &key))
                return false;
            // The top bit of the key says that a velocity byte follows. Without it the note takes
            // the last velocity remembered for this MIDI channel.
            if (key & 0x80) {
                if (!ReadByte(in, &value))
                    return false;
                channelVelocities[channel] = value & 0x7F;
            }
            if (!w.Event(uint8_t(0x90 | channel), 2, key & 0x7F, channelVelocities[channel]))
                return false;
            break;
        case 2:   // pitch wheel: 0..255 to a 14-bit bend
            // The low data byte comes first. 128 gives 0 and 64, the centre of the bend range; 255
            // gives 64 and 127.
            if (!ReadByte(in, &value) ||
                !w.Event(uint8_t(0xE0 | channel), 2, uint8_t((value << 6) & 0x7F), uint8_t(value >> 1)))
                return false;
            break;
        case 3:   // system event
            if (!ReadByte(in, &controller) || controller < 10 || controller > 14 ||
                !w.Event(uint8_t(0xB0 | channel), 2, controllerMap[controller], 0))
                return false;
            break;
        case 4:   // change controller
            if (!ReadByte(in, &controller) || !ReadByte(in, &value) || controller >= 10)
                return false;
            // The program change has its own MIDI status and one data byte, so it skips the table.
            if (controller == 0) {
                if (!w.Event(uint8_t(0xC0 | channel), 1, value & 0x7F, 0))
                    return false;
            } else {
                // Limited to 127, since a byte with the top bit set would be read as a status
                // byte.
                if (value & 0x80)
                    value = 0x7F;
                if (!w.Event(uint8_t(0xB0 | channel), 2, controllerMap[controller], value))
                    return false;
            }
            break;
        case 6: {   // score end
            // The end-of-track event also needs a delta time, which takes the delay left after the
            // last event.
            if (!w.Time() || !w.Byte(0xFF) || !w.Byte(0x2F) || !w.Byte(0x00))
                return false;
            uint8_t *buffer;
            uint64_t size;
            MEM_GetBuffer(w.out, &buffer, &size);
            if (size <= TRACK_LENGTH_OFFSET) {
                printf("Error seeking to %i\n", TRACK_LENGTH_OFFSET);
                return false;
            }
            // Patched after the last byte is written, when trackSize is final, and stored high
            // byte first: 300 becomes 00 00 01 2C.
            buffer[18] = uint8_t(w.trackSize >> 24);
            buffer[19] = uint8_t(w.trackSize >> 16);
            buffer[20] = uint8_t(w.trackSize >> 8);
            buffer[21] = uint8_t(w.trackSize);
            return true;
        }
        default:   // 5 and 7 are not part of the format
            return false;
        }

        if (descriptor & 0x80) {
            // a longer delay would not fit the MIDI file's delta times: the
            // longest one it holds is as good as forever (weeks of silence)
            uint32_t delay = 0;
            uint8_t  b;
            do {
                if (!ReadByte(in, &b))
                    return false;
                // Tested before multiplying, so the value cannot overflow. Once at the limit it
                // stays there, while the remaining delay bytes are still consumed.
                delay = delay > MIDI_MAX_DELTA >> 7 ? MIDI_MAX_DELTA : delay * 128 + (b & 0x7F);
            } while (b & 0x80);
            // Each event that gets here has already written out the queued time, so the sum stays
            // within the limit.
            w.queuedTime += delay;
        }
    }
}

} // namespace

// *buffer and *out_length are set only on success.
bool MUS_ConvertToMidi(const void *data, int32_t length, uint8_t **buffer, int32_t *out_length)
{
    if (data == nullptr || length <= 0)
        return false;
    MemStream *in = MEM_OpenRead(data, uint64_t(length));
    Writer     w;
    w.out = MEM_OpenWrite();
    for (int32_t &m : w.channelMap)
        m = -1;
    bool ok = Convert(in, w, length);
    if (ok) {
        uint8_t *out;
        uint64_t size;
        MEM_GetBuffer(w.out, &out, &size);
        *buffer = static_cast<uint8_t *>(malloc(size));
        // The caller gets a separate block, because the stream is closed below.
        memcpy(*buffer, out, size);
        *out_length = int32_t(size);
    }
    MEM_Close(in);
    MEM_Close(w.out);
    return ok;
}

bool MUS_ConvertToMidiFile(const void *data, int32_t length, const char *path)
{
    uint8_t *buffer;
    int32_t  size;
    if (!MUS_ConvertToMidi(data, length, &buffer, &size))
        return false;
    bool ok = M_SaveBufferToFile(path, buffer, size_t(size));
    free(buffer);
    return ok;
}
