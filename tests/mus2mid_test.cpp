#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "iwad_sound.h"
#include "midifile.h"
#include "mus2mid.h"
#include "temp_dir.h"
#include "wad_writer.h"
#include "z_zone.h"

namespace {

Bytes Mus(const Bytes &score)
{
    return ISND_WrapMus(score);
}

class MusTest : public ::testing::Test {
protected:
    std::string dir, path;
    void SetUp() override
    {
        Z_InitForTest(4 << 20);
        MUS_ResetVelocities();
        dir  = TMP_MakeDir("mustest");
        path = dir + "/vorn.mid";
    }
    void TearDown() override { TMP_RemoveTree(dir); }

    MidiFile *Convert(const Bytes &lump)
    {
        remove(path.c_str());
        if (!MUS_ConvertToMidiFile(lump.data(), int32_t(lump.size()), path.c_str()))
            return nullptr;
        return MIDI_LoadFile(path.c_str());
    }
    bool FileExists()
    {
        FILE *f = fopen(path.c_str(), "rb");
        if (f)
            fclose(f);
        return f != nullptr;
    }
};

// The channel events of a track as (type | channel, p1, p2, delta) rows.
std::vector<std::vector<uint32_t>> Events(const MidiTrack &t)
{
    std::vector<std::vector<uint32_t>> rows;
    for (int32_t i = 0; i < t.numEvents; ++i) {
        const MidiEvent &e = t.events[i];
        if (e.eventType == MIDI_EVENT_META)
            rows.push_back({e.eventType, e.data.meta.type, e.deltaTime});
        else
            rows.push_back({e.eventType | e.data.channel.channel, e.data.channel.param1, e.data.channel.param2,
                            e.deltaTime});
    }
    return rows;
}

TEST_F(MusTest, ConvertsEveryEventTypeToFormatZeroMidi)
{
    Bytes lump = Mus({
        0x40, 0x00, 30,           // channel 0 instrument 30
        0x40 | 0x80, 0x03, 100,   // volume 100, then a delay of 200 ticks
        0x81, 0x48,
        0x10, 0x80 | 60, 90,      // press key 60 at volume 90
        0x90, 62,                 // key 62 at the last volume, delay 3
        0x03,
        0x20, 0x00,               // pitch wheel fully down
        0x00, 60,                 // release 60
        0x30, 11,                 // system event 11: all notes off
        0x41, 0x04, 0xFF,         // pan with bit 7 set: 127
        0x60,                     // score end
    });
    MidiFile *midi = Convert(lump);
    ASSERT_NE(midi, nullptr);
    EXPECT_EQ(midi->numTracks, 1);
    EXPECT_EQ(MIDI_TimeDivision(midi), 70);
    std::vector<std::vector<uint32_t>> want = {
        {0xB0, 0x7B, 0, 0},       // the new channel's all-notes-off
        {0xC0, 30, 0, 0},
        {0xB0, 0x07, 100, 0},
        {0x90, 60, 90, 200},
    };
    want.push_back({0x90, 62, 90, 0});
    want.push_back({0xE0, 0, 0, 3});
    want.push_back({0x80, 60, 0, 0});
    want.push_back({0xB0, 0x7B, 0, 0});
    want.push_back({0xB1, 0x7B, 0, 0});   // channel 1 appears: its all-notes-off first
    want.push_back({0xB1, 0x0A, 127, 0});
    want.push_back({MIDI_EVENT_META, MIDI_META_END_OF_TRACK, 0});
    EXPECT_EQ(Events(midi->tracks[0]), want);
    MIDI_FreeFile(midi);
}

TEST_F(MusTest, ChannelsAreGivenInOrderOfUseSkippingPercussion)
{
    // MUS channels 14, 13, ... 5 in turn, then the percussion channel
    Bytes score;
    for (int c = 14; c >= 5; --c)
        score.insert(score.end(), {uint8_t(0x00 | c), 60});
    score.insert(score.end(), {0x0F, 40, 0x60});
    MidiFile *midi = Convert(Mus(score));
    ASSERT_NE(midi, nullptr);
    std::vector<uint32_t> releases;
    for (auto &row : Events(midi->tracks[0]))
        if ((row[0] & 0xF0) == 0x80)
            releases.push_back(row[0] & 0x0F);
    EXPECT_EQ(releases, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9}));
    MIDI_FreeFile(midi);
}

TEST_F(MusTest, VelocityCarriesOverToTheNextSong)
{
    MidiFile *first = Convert(Mus({0x10, 0x80 | 60, 33, 0x60}));
    ASSERT_NE(first, nullptr);
    MIDI_FreeFile(first);
    MidiFile *second = Convert(Mus({0x10, 61, 0x60}));
    ASSERT_NE(second, nullptr);
    auto rows = Events(second->tracks[0]);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1], (std::vector<uint32_t>{0x90, 61, 33, 0}));
    MIDI_FreeFile(second);
}

TEST_F(MusTest, DamagedScoresWriteNoFile)
{
    struct Case { const char *what; Bytes lump; } cases[] = {
        {"no score end", Mus({0x10, 60})},
        {"event type 5", Mus({0x50, 0x60})},
        {"event type 7", Mus({0x70, 0x60})},
        {"system event 9", Mus({0x30, 9, 0x60})},
        {"controller 10", Mus({0x40, 10, 1, 0x60})},
        {"delay cut short", Mus({0x90, 60, 0x81})},
        {"header only", Bytes{'M', 'U', 'S', 0x1A, 0, 0, 0x40, 0}},
    };
    for (auto &c : cases) {
        EXPECT_EQ(Convert(c.lump), nullptr) << c.what;
        EXPECT_FALSE(FileExists()) << c.what;
    }
}

TEST_F(MusTest, ScoreStartPastTheEndIsReported)
{
    Bytes lump = Mus({0x60});
    lump[6] = uint8_t(lump.size());   // score start just past the last byte
    lump[7] = 0;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(MUS_ConvertToMidiFile(lump.data(), int32_t(lump.size()), path.c_str()));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Error seeking to " + std::to_string(lump.size()) + "\n");
    EXPECT_FALSE(FileExists());
}

TEST_F(MusTest, LongDelaysUseSeveralBytes)
{
    // a delay of 300 ticks written in two MUS bytes comes out as two MIDI bytes
    MidiFile *midi = Convert(Mus({0x90, 60, 0x82, 0x2C, 0x10, 60, 0x60}));
    ASSERT_NE(midi, nullptr);
    auto rows = Events(midi->tracks[0]);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2][3], 300u);
    MIDI_FreeFile(midi);

    // more than 28 bits of delay once made a file the MIDI reader refused
    // (found by the mus fuzz target); the longest delta a file holds is written
    for (const Bytes &score : {Bytes{0x90, 60, 0xFF, 0xFF, 0xFF, 0x7F, 0x10, 60, 0x60},
                               Bytes{0x90, 60, 0x90, 0x80, 0x80, 0x80, 0x00, 0x10, 60, 0x60},
                               Bytes{0x90, 60, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x10, 60, 0x60}}) {
        midi = Convert(Mus(score));
        ASSERT_NE(midi, nullptr);
        rows = Events(midi->tracks[0]);
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[2][3], 0x0FFFFFFFu);
        MIDI_FreeFile(midi);
    }
}

} // namespace
