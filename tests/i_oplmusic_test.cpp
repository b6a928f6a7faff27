// The OPL music module through a recording OPL driver with a clock moved by hand: instruments,
// voices, levels, frequencies, pitch bend, pan, tempo, looping, the debug report.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "i_oplmusic.h"
#include "iwad_sound.h"
#include "level_fixture.h"
#include "opl.h"
#include "opl_queue.h"
#include "temp_dir.h"
#include "w_wad.h"
#include "wad_writer.h"

namespace {

// ---- a recording driver: register state, a write log and a manual clock ----

struct Recorder {
    int latch = 0;
    unsigned int status = 0;
    uint8_t regs[512] = {};
    std::vector<std::pair<int, int>> writes;
    OplCallbackQueue *queue = nullptr;
    uint64_t now = 0;
    uint64_t pauseOffset = 0;
    int paused = 0;
} rec;

int RInit(unsigned int)
{
    rec = Recorder{};
    rec.queue = OPL_Queue_Create();
    return 1;
}
void RShutdown()
{
    OPL_Queue_Destroy(rec.queue);
    rec.queue = nullptr;
}
unsigned int RRead(int) { return rec.status; }
void RWrite(int port, unsigned int v)
{
    if (port == 0)
        rec.latch = static_cast<int>(v & 0xFF);
    else if (port == 2)
        rec.latch = static_cast<int>(v & 0xFF) | 0x100;
    else if (port == 1) {
        if (rec.latch == 4)
            rec.status = v == 0x21 ? 0xC0 : 0;
        rec.regs[rec.latch] = static_cast<uint8_t>(v);
        rec.writes.push_back({rec.latch, static_cast<int>(v)});
    }
}
void RSetCallback(uint64_t us, OplCallback cb, void *data)
{
    if (rec.latch == 4 || !rec.queue) {   // detection's delay: run at once
        cb(data);
        return;
    }
    OPL_Queue_Push(rec.queue, cb, data, rec.now + us - rec.pauseOffset);
}
void RClear() { OPL_Queue_Clear(rec.queue); }
void RNothing() {}
void RPaused(int p) { rec.paused = p; }
void RAdjust(float f) { OPL_Queue_AdjustCallbacks(rec.queue, rec.now - rec.pauseOffset, f); }
const OplDriver recorder = {"Recorder", RInit, RShutdown, RRead, RWrite, RSetCallback,
                            RClear, RNothing, RNothing, RPaused, RAdjust};
const OplDriver *const recorderList[] = {&recorder};

// Moves the clock on, running the callbacks that come due.
void Advance(uint64_t us)
{
    uint64_t target = rec.now + us;
    for (;;) {
        if (rec.paused || OPL_Queue_IsEmpty(rec.queue))
            break;
        uint64_t t = OPL_Queue_Peek(rec.queue) + rec.pauseOffset;
        if (t > target)
            break;
        if (t > rec.now)
            rec.now = t;
        OplCallback cb;
        void *data;
        OPL_Queue_Pop(rec.queue, &cb, &data);
        cb(data);
    }
    if (rec.paused)
        rec.pauseOffset += target - rec.now;
    rec.now = target;
}

// ---- MIDI files ----

void Put32(Bytes &b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<uint8_t>(v >> s));
}

// One track; events are delta (one byte, under 128) followed by the event bytes.
Bytes Midi(const Bytes &events, int division = 96)
{
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, static_cast<uint8_t>(division >> 8),
               static_cast<uint8_t>(division)};
    b.insert(b.end(), {'M', 'T', 'r', 'k'});
    Bytes body = events;
    body.insert(body.end(), {0, 0xFF, 0x2F, 0});
    Put32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// The frequency value of a voice's registers, and whether it is keyed.
int Freq(int voice)
{
    int bank = voice >= 9 ? 0x100 : 0;
    int i = voice % 9;
    return rec.regs[bank + 0xA0 + i] | ((rec.regs[bank + 0xB0 + i] & 0x1F) << 8);
}
bool Keyed(int voice)
{
    int bank = voice >= 9 ? 0x100 : 0;
    return rec.regs[bank + 0xB0 + voice % 9] & 0x20;
}
int KeyedCount()
{
    int n = 0;
    for (int v = 0; v < 18; v++)
        n += Keyed(v);
    return n;
}

class OplMusic : public testing::Test {
protected:
    std::string dir;
    void *song = nullptr;
    void SetUp() override
    {
        LF_ResetGame(8 << 20);
        dir = TMP_MakeDir("oplmusictest");
        OPL_SetDriverList(recorderList, 1);
        unsetenv("OPL_DRIVER");
        unsetenv("DMXOPTION");
        snd_dmxoption = "";
        I_OPL_SetDriverVersion(2);
    }
    void TearDown() override
    {
        if (song)
            musicModuleOpl.FreeSong(song);
        musicModuleOpl.Shutdown();
        OPL_SetDriverList(nullptr, 0);
        unsetenv("DMXOPTION");
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }
    void AddWad(Bytes genmidi)
    {
        WadWriter wad;
        WADW_AddLump(wad, "GENMIDI", std::move(genmidi));
        ASSERT_TRUE(LF_WriteAndAddWad(wad, dir + "/opl.wad"));
    }
    void Start(const char *options = nullptr, Bytes genmidi = ISND_Genmidi())
    {
        AddWad(std::move(genmidi));
        if (options)
            setenv("DMXOPTION", options, 1);
        testing::internal::CaptureStdout();
        ASSERT_EQ(musicModuleOpl.Init(), 1);
        testing::internal::GetCapturedStdout();
        musicModuleOpl.SetVolume(64);
    }
    void Play(const Bytes &midi, bool looping = false)
    {
        Bytes copy = midi;
        song = musicModuleOpl.RegisterSong(copy.data(), static_cast<int32_t>(copy.size()));
        ASSERT_NE(song, nullptr);
        musicModuleOpl.StartSong(song, looping);
    }
};

// n notes on channel 0 at once, keys 40, 42, ...
Bytes Chord(int n, int channel = 0)
{
    Bytes e;
    for (int i = 0; i < n; i++)
        e.insert(e.end(), {0, static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(40 + 2 * i), 100});
    e.insert(e.end(), {0x60, static_cast<uint8_t>(0x80 | channel), 40, 0});
    return e;
}

} // namespace

TEST_F(OplMusic, VoiceCountFollowsTheOpl3Option)
{
    Start();
    Play(Midi(Chord(12)));
    Advance(1000);
    EXPECT_EQ(KeyedCount(), 9);
    musicModuleOpl.Shutdown();
    Start("-opl3");
    Play(Midi(Chord(12)));
    Advance(1000);
    EXPECT_EQ(KeyedCount(), 12);
}

TEST_F(OplMusic, NotesLevelsAndFrequencies)
{
    Start();
    // note 60 then note 120 (played as 84, two octaves up: the same F-number, block + 2)
    Play(Midi({0, 0xB0, 7, 127, 0, 0x90, 60, 127, 0x40, 0x80, 60, 0, 0, 0x90, 120, 127, 0x40, 0x80, 120, 0,
               0, 0x90, 84, 127}));
    Advance(100);
    ASSERT_TRUE(Keyed(0));
    int f60 = Freq(0);
    EXPECT_EQ(rec.regs[0x43] & 0x3F, 0);   // full volume: carrier at level 0
    Advance(500000);
    EXPECT_FALSE(Keyed(0));   // note off keys off
    int f120 = Freq(1);   // the next free voice takes the second note
    EXPECT_EQ(f120 & 0x3FF, f60 & 0x3FF);
    EXPECT_EQ((f120 >> 10) - (f60 >> 10), 2);
    Advance(500000);
    EXPECT_EQ(Freq(2), f120);
}

TEST_F(OplMusic, PitchBendMovesTheFrequencyIndex)
{
    Start();
    // bend 0 = two semitones down: the same as the note two semitones lower
    Play(Midi({0, 0x90, 62, 100, 0, 0xE0, 0, 0, 0, 0x91, 60, 100}));
    Advance(100);
    EXPECT_EQ(Freq(0), Freq(1));
}

TEST_F(OplMusic, PercussionOutsideItsRangeIsSkipped)
{
    Start();
    Play(Midi({0, 0x99, 20, 100, 0, 0x99, 90, 100, 0, 0x90, 60, 100}));
    Advance(100);
    EXPECT_EQ(KeyedCount(), 1);   // only the melodic note sounds
    char report[1024];
    I_OPL_DescribeTracks(report, sizeof(report));
    EXPECT_EQ(std::string(report), "Tracks:\n\nLast percussion:\n");
}

TEST_F(OplMusic, VersionTwoTakesOverTheLastVoiceOfTheChannel)
{
    Start();
    Play(Midi(Chord(10)));
    Advance(100);
    EXPECT_EQ(KeyedCount(), 9);
    // the tenth note (key 58) replaced the ninth voice's note; the first eight still sound
    int f = Freq(8);
    musicModuleOpl.Shutdown();
    Start();
    Play(Midi({0, 0x90, 58, 100}));
    Advance(100);
    EXPECT_EQ(Freq(0), f);
}

TEST_F(OplMusic, VolumeAndPan)
{
    Start("-opl3 -reverse");
    // pan fully left (0) is reversed to the right speaker (0x20)... 144 - 0 = 144 >= 96: 0x10
    Play(Midi({0, 0x90, 60, 100, 0, 0xB0, 10, 0, 0, 0xB0, 7, 0}));
    Advance(100);
    EXPECT_EQ(rec.regs[0xC0] & 0x30, 0x10);
    EXPECT_EQ(rec.regs[0x43] & 0x3F, 63);   // channel volume 0 silences the carrier
}

TEST_F(OplMusic, TempoChangeRescalesWaits)
{
    Start();
    // tempo doubled (250000 us per quarter) right away: a note 96 ticks later comes after 250 ms
    Play(Midi({0, 0xFF, 0x51, 3, 0x03, 0xD0, 0x90, 0x60, 0x90, 60, 100}));
    Advance(249000);
    EXPECT_EQ(KeyedCount(), 0);
    Advance(2000);
    EXPECT_EQ(KeyedCount(), 1);
}

TEST_F(OplMusic, LoopingSongStartsAgain)
{
    Start();
    Play(Midi({0, 0x90, 60, 100, 0x60, 0x80, 60, 0}), true);
    Advance(100);
    EXPECT_TRUE(Keyed(0));
    Advance(500000);
    EXPECT_FALSE(Keyed(0));
    Advance(6000);   // 5 ms after the end the song begins again
    EXPECT_EQ(KeyedCount(), 1);
    EXPECT_TRUE(musicModuleOpl.IsPlaying());
    musicModuleOpl.HaltSong();
    EXPECT_EQ(KeyedCount(), 0);
    EXPECT_FALSE(musicModuleOpl.IsPlaying());
}

// A link planted at the old fixed song name neither stops the song nor is
// written through; the song's own file and folder are gone once it is read.
TEST_F(OplMusic, ALinkAtTheOldSongNameChangesNothing)
{
    const std::string temp = TMP_ProcessTempDir();
    const std::string planted = temp + "/vorn.mid", target = dir + "/target";
    ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0);
    auto entries = [&temp] {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(temp))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = entries();
    Start();
    Play(Midi({0, 0x90, 60, 100, 0x60, 0x80, 60, 0}));
    Advance(100);
    EXPECT_TRUE(Keyed(0));
    EXPECT_EQ(entries(), before);
    EXPECT_NE(access(target.c_str(), F_OK), 0);
    unlink(planted.c_str());
}

TEST_F(OplMusic, DebugReport)
{
    Start();
    char report[512];
    I_OPL_DescribeTracks(report, sizeof(report));
    EXPECT_STREQ(report, "No OPL track!");
    Play(Midi({0, 0xC2, 4, 0, 0x92, 60, 100, 0, 0x99, 36, 100}));
    Advance(100);
    I_OPL_DescribeTracks(report, sizeof(report));
    EXPECT_EQ(std::string(report), "Tracks:\n"
                                   "chan 0:   i#1 (QEL acpiano)\n"
                                   "chan 1:   i#1 (QEL acpiano)\n"
                                   "chan 2: ' i#5 (QEL epiano1)\n"
                                   "\nLast percussion:\n"
                                   "'p#36 (QEL drum kick1)\n");
    char tiny[10];
    I_OPL_DescribeTracks(tiny, sizeof(tiny));
    EXPECT_STREQ(tiny, "Tracks:\nc");
}

TEST_F(OplMusic, DamagedOrMissingInstrumentBankIsRefused)
{
    Bytes bank = ISND_Genmidi();
    bank.resize(1000);
    AddWad(bank);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(musicModuleOpl.Init(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("GENMIDI lump is damaged"), std::string::npos);
    EXPECT_EQ(OPL_CurrentDriver(), nullptr);

    W_ResetForTest();
    WadWriter wad;
    WADW_AddLump(wad, "DEMO1", Bytes(16, 0));
    ASSERT_TRUE(LF_WriteAndAddWad(wad, dir + "/none.wad"));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(musicModuleOpl.Init(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("There is no GENMIDI lump"), std::string::npos);
    EXPECT_EQ(OPL_CurrentDriver(), nullptr);
}
