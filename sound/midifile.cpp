// MIDI file reading.
#include "midifile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "i_system.h"
#include "m_misc.h"

namespace {

// Loads a format 0 or 1 MIDI file into heap arrays of decoded events. MIDI_LoadFile checks the
// 14-byte header, then calls ReadTrack for each track, which calls ReadEvent until an end-of-track
// event arrives. The Reader passed down this chain holds the file and the count of bytes left,
// which bounds lengths before memory is allocated for them. A failure prints a message at the
// level that noticed it and usually more on the way up, and the partly built file is released
// through MIDI_FreeFile. That works because unfilled structures are zeroed and only complete
// events are counted.
struct Reader {
    FILE   *file;
    int64_t remaining;   // bytes left in the file
};

// The count drops only after a successful read, so it stays in step with the file position.
bool ReadByte(Reader *r, uint8_t *out)
{
    int c = fgetc(r->file);
    if (c == EOF) {
        fprintf(stderr, "ReadByte: Unexpected end of file\n");
        return false;
    }
    --r->remaining;
    *out = uint8_t(c);
    return true;
}

// Each byte gives seven bits, most significant group first, and a clear top bit marks the last
// byte. 0x81 0x48 gives (1 << 7) | 0x48 = 200. Four bytes limit the result to 0x0FFFFFFF; a fourth
// byte with its top bit still set is an error.
bool ReadVariableLength(Reader *r, uint32_t *out)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t b;
        if (!ReadByte(r, &b)) {
            fprintf(stderr, "ReadVariableLength: Error while reading variable-length value\n");
            return false;
        }
        value = (value << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) {
            *out = value;
            return true;
        }
    }
    fprintf(stderr, "ReadVariableLength: Variable-length value too long: maximum of four bytes\n");
    return false;
}

// Returns a malloc block that the caller must free. A length of zero still gives a block, because
// one extra byte is allocated, so null means failure and not empty data.
uint8_t *ReadByteSequence(Reader *r, uint32_t length)
{
    // a length past the end of the file would only allocate for nothing
    if (int64_t(length) > r->remaining) {
        fprintf(stderr, "ReadByteSequence: Error while reading byte %u\n", uint32_t(r->remaining));
        return nullptr;
    }
    uint8_t *data = static_cast<uint8_t *>(malloc(size_t(length) + 1));
    if (data == nullptr) {
        fprintf(stderr, "ReadByteSequence: Failed to allocate buffer\n");
        return nullptr;
    }
    for (uint32_t i = 0; i < length; ++i)
        if (!ReadByte(r, &data[i])) {
            fprintf(stderr, "ReadByteSequence: Error while reading byte %u\n", i);
            free(data);
            return nullptr;
        }
    // The extra byte is zero, so text payloads can be read as C strings.
    data[length] = 0;
    return data;
}

// On false the event owns no memory, so the caller can drop it without FreeEvent. last_status
// carries the status byte from one event of the track to the next.
bool ReadEvent(Reader *r, MidiEvent *event, uint32_t *last_status)
{
    if (!ReadVariableLength(r, &event->deltaTime)) {
        fprintf(stderr, "ReadEvent: Failed to read event timestamp\n");
        return false;
    }
    uint8_t status;
    if (!ReadByte(r, &status)) {
        fprintf(stderr, "ReadEvent: Failed to read event type\n");
        return false;
    }
    // Status bytes have the top bit set. After 90 3C 40, the bytes 00 3E 40 are a delta time of 0
    // and then 3E, which has no top bit, so 90 is used again and 3E becomes the first parameter.
    if ((status & 0x80) == 0) {
        // running status: this byte is data
        status = uint8_t(*last_status);
        if (fseek(r->file, -1, SEEK_CUR) != 0) {
            fprintf(stderr, "ReadEvent: Unable to seek in stream\n");
            return false;
        }
        // The byte just put back will be read and counted a second time.
        ++r->remaining;
    }
    *last_status = status;

    // Dropping the low four bits folds the 16 channels into one case. SysEx and meta events all
    // give 0xF0 here, so they pass through the default case and are told apart by the full status
    // byte.
    uint32_t kind = status & 0xF0;
    switch (kind) {
    case MIDI_EVENT_NOTE_OFF:
    case MIDI_EVENT_NOTE_ON:
    case MIDI_EVENT_AFTERTOUCH:
    case MIDI_EVENT_CONTROLLER:
    case MIDI_EVENT_PITCH_BEND:
    case MIDI_EVENT_PROGRAM_CHANGE:
    case MIDI_EVENT_CHAN_AFTERTOUCH: {
        event->eventType = kind;
        event->data.channel.channel = status & 0x0F;
        uint8_t a, b = 0;
        // Program change and channel aftertouch carry one data byte, the others two. Reading a
        // second byte for those two would swallow the start of the next event; their param2 stays
        // 0.
        bool    two = kind != MIDI_EVENT_PROGRAM_CHANGE && kind != MIDI_EVENT_CHAN_AFTERTOUCH;
        if (!ReadByte(r, &a) || (two && !ReadByte(r, &b))) {
            fprintf(stderr, "ReadChannelEvent: Error while reading channel event parameters\n");
            return false;
        }
        event->data.channel.param1 = a;
        event->data.channel.param2 = b;
        return true;
    }
    default:
        break;
    }

    if (status == MIDI_EVENT_SYSEX || status == MIDI_EVENT_SYSEX_SPLIT) {
        event->eventType = status;
        if (!ReadVariableLength(r, &event->data.sysex.length)) {
            fprintf(stderr, "ReadSysExEvent: Failed to read length of SysEx block\n");
            return false;
        }
        // The payload excludes the status byte, which remains only in eventType.
        event->data.sysex.data = ReadByteSequence(r, event->data.sysex.length);
        if (event->data.sysex.data == nullptr) {
            fprintf(stderr, "ReadSysExEvent: Failed while reading SysEx event\n");
            return false;
        }
        return true;
    }
    if (status == MIDI_EVENT_META) {
        event->eventType = status;
        uint8_t type;
        if (!ReadByte(r, &type)) {
            fprintf(stderr, "ReadMetaEvent: Failed to read meta event type\n");
            return false;
        }
        event->data.meta.type = type;
        if (!ReadVariableLength(r, &event->data.meta.length)) {
            fprintf(stderr, "ReadSysExEvent: Failed to read length of SysEx block\n");
            return false;
        }
        event->data.meta.data = ReadByteSequence(r, event->data.meta.length);
        if (event->data.meta.data == nullptr) {
            fprintf(stderr, "ReadSysExEvent: Failed while reading SysEx event\n");
            return false;
        }
        // a player divides by the tempo; a short or zero one is damage
        if (type == MIDI_META_SET_TEMPO) {
            const uint8_t *d = event->data.meta.data;
            // The tempo is three bytes, high byte first, in microseconds per quarter note: 07 A1
            // 20 is 500000. OR-ing the bytes gives zero only when all three are zero.
            if (event->data.meta.length < 3 || (d[0] | d[1] | d[2]) == 0) {
                fprintf(stderr, "ReadMetaEvent: Invalid tempo event\n");
                // ReadTrack does not count a failed event, so MIDI_FreeFile would never reach this
                // block.
                free(event->data.meta.data);
                return false;
            }
        }
        return true;
    }

    fprintf(stderr, "ReadEvent: Unknown MIDI event type: 0x%x\n", status);
    return false;
}

// eventType decides which union member is valid, so it must be set before this is called. Channel
// events own no memory.
void FreeEvent(MidiEvent *event)
{
    if (event->eventType == MIDI_EVENT_SYSEX || event->eventType == MIDI_EVENT_SYSEX_SPLIT)
        free(event->data.sysex.data);
    else if (event->eventType == MIDI_EVENT_META)
        free(event->data.meta.data);
}

bool CheckChunkHeader(const uint8_t *id, const char *expected)
{
    if (memcmp(id, expected, 4) == 0)
        return true;
    // The chunk id has no terminator in the file, so it is copied with one added for printing.
    const char got[5] = {char(id[0]), char(id[1]), char(id[2]), char(id[3]), '\0'};
    fprintf(stderr, "CheckChunkHeader: Expected '%s' chunk header, got '%s'\n", expected,
            M_EscapedText(got, 4).c_str());
    return false;
}

// Assembled byte by byte, so the result does not depend on the byte order of the machine: 00 00 01
// 2C gives 300.
uint32_t Be32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The track must arrive zeroed. Its declared length is checked against the rest of the file, but
// the loop ends at the end-of-track event, which is stored as the last entry.
bool ReadTrack(Reader *r, MidiTrack *track)
{
    uint8_t header[8];
    if (fread(header, 1, 8, r->file) != 8) {
        fprintf(stderr, "ReadTrack: Failed to read track header\n");
        return false;
    }
    // fread went past ReadByte, so the eight header bytes are subtracted here.
    r->remaining -= 8;
    if (!CheckChunkHeader(header, "MTrk"))
        return false;
    track->dataLength = Be32(header + 4);
    if (int64_t(track->dataLength) > r->remaining) {
        fprintf(stderr, "ReadTrack: Track of %u bytes runs past the end of the file\n", track->dataLength);
        return false;
    }

    // Zero is no valid status, so a track whose first event lacks a status byte ends in the
    // unknown event type error.
    uint32_t last_status = 0;
    size_t   capacity = size_t(track->numEvents);
    for (;;) {
        // doubling: one entry at a time would copy the array for every event
        if (size_t(track->numEvents) == capacity) {
            capacity = capacity < 64 ? 64 : capacity * 2;
            track->events = static_cast<MidiEvent *>(I_Realloc(track->events, sizeof(MidiEvent) * capacity));
        }
        // Taken again on each pass, because growing the array may have moved it.
        MidiEvent *event = &track->events[track->numEvents];
        memset(event, 0, sizeof(*event));
        if (!ReadEvent(r, event, &last_status))
            return false;
        // Counted only once complete, so numEvents never covers an entry that failed halfway.
        ++track->numEvents;
        if (event->eventType == MIDI_EVENT_META && event->data.meta.type == MIDI_META_END_OF_TRACK)
            return true;
    }
}

} // namespace

// Also accepts a partly loaded file: without a valid header numTracks is 0, and tracks not yet
// reached have no events and a null array.
void MIDI_FreeFile(MidiFile *file)
{
    if (file == nullptr)
        return;
    for (int32_t t = 0; t < file->numTracks; ++t) {
        for (int32_t e = 0; e < file->tracks[t].numEvents; ++e)
            FreeEvent(&file->tracks[t].events[e]);
        free(file->tracks[t].events);
    }
    free(file->tracks);
    free(file);
}

int32_t MIDI_TimeDivision(const MidiFile *file)
{
    // The cast turns the top bit of the 16-bit field into the sign, which selects between the two
    // forms. 00 60 gives 96 ticks per quarter note.
    int32_t d = int16_t((file->header[12] << 8) | file->header[13]);
    if (d < 0)   // frames per second (negated) times ticks per frame
        d = -(d / 256) * (d & 0xFF);
    return d;
}

// The caller owns the result and releases it with MIDI_FreeFile.
MidiFile *MIDI_LoadFile(const char *path)
{
    FILE *f = M_OpenFileUtf8(path, "rb");
    if (f == nullptr) {
        fprintf(stderr, "MIDI_LoadFile: Failed to open '%s'\n", path);
        return nullptr;
    }
    Reader r{f, M_GetFileLength(f)};

    // Zeroed memory is what lets MIDI_FreeFile run after a failure at any later point.
    MidiFile *file = static_cast<MidiFile *>(calloc(1, sizeof(MidiFile)));
    bool      ok   = false;
    if (fread(file->header, 1, 14, f) == 14) {
        r.remaining -= 14;
        uint32_t size     = Be32(file->header + 4);
        uint16_t format   = uint16_t((file->header[8] << 8) | file->header[9]);
        uint16_t tracks   = uint16_t((file->header[10] << 8) | file->header[11]);
        if (!CheckChunkHeader(file->header, "MThd") || size != 6) {
            fprintf(stderr, "ReadFileHeader: Invalid MIDI chunk header! chunk_size=%i\n", int(size));
        } else if (tracks == 0 || format > 1) {
            fprintf(stderr, "ReadFileHeader: Only type 0/1 MIDI files supported!\n");
        } else if (MIDI_TimeDivision(file) == 0) {
            // players divide by the division
            fprintf(stderr, "ReadFileHeader: Invalid time division\n");
        } else {
            file->numTracks = tracks;
            file->tracks    = static_cast<MidiTrack *>(calloc(tracks, sizeof(MidiTrack)));
            ok = true;
            // Stops at the first bad track; one damaged track rejects the whole file.
            for (int32_t t = 0; t < tracks && ok; ++t)
                ok = ReadTrack(&r, &file->tracks[t]);
        }
    } else {
        fprintf(stderr, "ReadFileHeader: Invalid MIDI chunk header! chunk_size=%i\n", 0);
    }
    fclose(f);
    if (!ok) {
        MIDI_FreeFile(file);
        return nullptr;
    }
    return file;
}
