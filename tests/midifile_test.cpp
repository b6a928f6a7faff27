/*
 * Builds small MIDI files byte by byte, saves them in a temporary directory and loads them back
 * with MIDI_LoadFile. Header and Track make the chunks, Join strings them together, and Load
 * writes the file and returns the parsed result with the text from stderr. Good files are checked
 * event by event and released with MIDI_FreeFile; damaged ones must give null and a recognisable
 * message.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "midifile.h"
#include "temp_dir.h"
#include "wad_writer.h"

namespace {

// Appends the most significant byte first, as MIDI chunks need: 500 (0x1F4) goes out as 00 00 01
// F4.
void Put32Be(Bytes &out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

// The size defaults to 6, the length of the three 16-bit fields. It is a parameter so that a case
// can declare a length that doesn't match them.
Bytes Header(uint16_t format, uint16_t tracks, uint16_t division, uint32_t size = 6)
{
    Bytes out = {'M', 'T', 'h', 'd'};
    Put32Be(out, size);
    for (uint16_t v : {format, tracks, division}) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    }
    return out;
}

// A negative declared length means the real one. Any other value is written as it is, so a
// four-byte track can claim 4000 bytes.
Bytes Track(const Bytes &events, int32_t declared = -1)
{
    Bytes out = {'M', 'T', 'r', 'k'};
    Put32Be(out, declared >= 0 ? uint32_t(declared) : uint32_t(events.size()));
    out.insert(out.end(), events.begin(), events.end());
    return out;
}

// Delta 0, then the end-of-track meta event (FF 2F) with a length of zero.
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class MidiTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override { dir = TMP_MakeDir("miditest"); }
    void TearDown() override { TMP_RemoveTree(dir); }

    // Returns null when the file is refused, so callers test the result themselves, and a non-null
    // result is theirs to free. The capture brackets just the load, which keeps the expected
    // messages of damaged files out of the test log.
    MidiFile *Load(const Bytes &file, std::string *errors = nullptr)
    {
        std::string path = dir + "/song.mid";
        EXPECT_TRUE(WADW_WriteBytes(file, path));
        testing::internal::CaptureStderr();
        MidiFile *midi = MIDI_LoadFile(path.c_str());
        std::string err = testing::internal::GetCapturedStderr();
        if (errors)
            *errors = err;
        return midi;
    }
};

TEST_F(MidiTest, ReadsTracksWithRunningStatusSysExAndMeta)
{
    Bytes events = {
        0x00, 0x90, 60, 100,        // note on
        0x10, 62, 90,               // running status: another note on
        0x81, 0x00, 0xC3, 5,        // delta 128, program change on channel 3
        0x00, 0xF0, 0x02, 1, 2,     // SysEx of two bytes
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,   // tempo 500000
    };
    events.insert(events.end(), kEnd.begin(), kEnd.end());
    MidiFile *midi = Load(Join({Header(1, 2, 96), Track(events), Track(kEnd)}));
    ASSERT_NE(midi, nullptr);
    ASSERT_EQ(midi->numTracks, 2);
    const MidiTrack &t = midi->tracks[0];
    // The five events above and the end marker, which counts as an event too.
    ASSERT_EQ(t.numEvents, 6);
    EXPECT_EQ(t.events[1].eventType, MIDI_EVENT_NOTE_ON);
    EXPECT_EQ(t.events[1].data.channel.param1, 62u);
    EXPECT_EQ(t.events[1].deltaTime, 16u);
    EXPECT_EQ(t.events[2].eventType, MIDI_EVENT_PROGRAM_CHANGE);
    EXPECT_EQ(t.events[2].data.channel.channel, 3u);
    // Each length byte gives seven bits, the top bit meaning that more follow: 0x81 0x00 is 1 *
    // 128 + 0.
    EXPECT_EQ(t.events[2].deltaTime, 128u);
    EXPECT_EQ(t.events[3].data.sysex.length, 2u);
    EXPECT_EQ(t.events[4].data.meta.type, MIDI_META_SET_TEMPO);
    EXPECT_EQ(midi->tracks[1].numEvents, 1);
    EXPECT_EQ(MIDI_TimeDivision(midi), 96);
    MIDI_FreeFile(midi);
}

TEST_F(MidiTest, ALongTrackKeepsEveryEvent)
{
    // notes by running status, three bytes each: 100,000 of them and the end
    Bytes events = {0x00, 0x90, 0, 1};
    // The velocity runs from 1 to 127 and skips zero, because a note-on of velocity zero means a
    // release in MIDI.
    for (int i = 1; i < 100000; ++i)
        events.insert(events.end(), {0x00, uint8_t(i % 128), uint8_t(1 + i % 127)});
    events.insert(events.end(), kEnd.begin(), kEnd.end());
    MidiFile *midi = Load(Join({Header(0, 1, 96), Track(events)}));
    ASSERT_NE(midi, nullptr);
    const MidiTrack &t = midi->tracks[0];
    ASSERT_EQ(t.numEvents, 100001);
    // 99999 = 781 * 128 + 31, so key 31 shows that the last note kept its place after all the
    // growth.
    EXPECT_EQ(t.events[99999].data.channel.param1, uint32_t(99999 % 128));
    EXPECT_EQ(t.events[100000].data.meta.type, MIDI_META_END_OF_TRACK);
    MIDI_FreeFile(midi);
}

TEST_F(MidiTest, RefusesDamagedFilesWithAMessage)
{
    // Each row spoils one thing and names part of the message it must cause. The long meta event
    // declares 8F FF FF 7F, which is 33,554,431 bytes. The five-byte length has four continuation
    // bytes in a row, one more than a 28-bit number allows. The first tempo row has the right
    // length and a zero value, the second one byte where three are needed.
    struct Case { const char *what; Bytes file; const char *message; } cases[] = {
        {"format 2", Join({Header(2, 1, 96), Track(kEnd)}), "ReadFileHeader: Only type 0/1 MIDI files supported!\n"},
        {"no tracks", Header(0, 0, 96), "ReadFileHeader: Only type 0/1 MIDI files supported!\n"},
        {"header size 8", Join({Header(0, 1, 96, 8), Track(kEnd)}), "chunk_size=8"},
        {"division 0", Join({Header(0, 1, 0), Track(kEnd)}), "time division"},
        {"no status at the start", Join({Header(0, 1, 96), Track({0x00, 0x40, 0x40})}),
         "ReadEvent: Unknown MIDI event type: 0x0\n"},
        {"wrong chunk", Join({Header(0, 1, 96), Bytes{'M', 'T', 'r', 'x', 0, 0, 0, 4}, kEnd}),
         "Expected 'MTrk' chunk header, got 'MTrx'"},
        {"track longer than the file", Join({Header(0, 1, 96), Track(kEnd, 4000)}), "runs past the end"},
        {"cut inside an event", Join({Header(0, 1, 96), Track({0x00, 0x90, 60})}),
         "ReadChannelEvent: Error while reading channel event parameters\n"},
        {"meta longer than the file", Join({Header(0, 1, 96), Track({0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F})}),
         "ReadSysExEvent: Failed while reading SysEx event\n"},
        {"five-byte length", Join({Header(0, 1, 96), Track({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 1, 1})}),
         "maximum of four bytes"},
        {"tempo of zero", Join({Header(0, 1, 96), Track({0x00, 0xFF, 0x51, 0x03, 0, 0, 0, 0x00, 0xFF, 0x2F, 0x00})}),
         "Invalid tempo"},
        {"short tempo", Join({Header(0, 1, 96), Track({0x00, 0xFF, 0x51, 0x01, 9, 0x00, 0xFF, 0x2F, 0x00})}),
         "Invalid tempo"},
    };
    for (auto &c : cases) {
        std::string errors;
        EXPECT_EQ(Load(c.file, &errors), nullptr) << c.what;
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
    }
}

TEST_F(MidiTest, MissingFileIsReported)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(MIDI_LoadFile((dir + "/none.mid").c_str()), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("MIDI_LoadFile: Failed to open"), std::string::npos);
}

TEST_F(MidiTest, FrameBasedDivisionIsConverted)
{
    // 0xE728 is -6360: the quotient by 256 truncates to -24, times 40 ticks a frame
    MidiFile *midi = Load(Join({Header(0, 1, 0xE728), Track(kEnd)}));
    ASSERT_NE(midi, nullptr);
    // -6360 / 256 is -24.84, cut toward zero, and the low byte 0x28 is 40, so 960 comes out.
    EXPECT_EQ(MIDI_TimeDivision(midi), 24 * 40);
    MIDI_FreeFile(midi);
}

} // namespace
