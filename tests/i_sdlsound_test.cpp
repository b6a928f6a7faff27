/*
 * Packs sine tones into a WAD as sound effects, plays them through the sound module into a file
 * with SDL's disk audio driver, and measures frequency, length and silence there. The fixture sets
 * the driver, the output path and the sound settings before a test calls Init, and a recording is
 * read back after Shutdown. The tests of precaching warnings and of the sample cache look at text
 * and counts instead, so they switch to the dummy driver.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "i_sdlsound.h"
#include "i_sound.h"
#include "level_fixture.h"
#include "s_sound.h"
#include "temp_dir.h"
#include "w_wad.h"
#include "wad_writer.h"

namespace {

// A DS lump of a sine tone: format 3, the rate, the length with 32 padding bytes.
Bytes Tone(int rate, int hz, int ms)
{
    // The division drops the fraction: 250 ms at 11025 gives 2756 samples, and the header then
    // says 2788.
    int   count = rate * ms / 1000;
    Bytes out;
    WADW_Put16(out, 3);
    WADW_Put16(out, rate);
    WADW_Put32(out, count + 32);
    for (int i = 0; i < 16; ++i)
        out.push_back(128);
    // Samples are unsigned with silence at 128, so an amplitude of 100 keeps them within 28 to 228
    // and none wraps round.
    for (int i = 0; i < count; ++i)
        out.push_back(uint8_t(128 + std::lround(100 * std::sin(2 * M_PI * hz * i / rate))));
    for (int i = 0; i < 16; ++i)
        out.push_back(128);
    return out;
}

struct Stereo {
    std::vector<int16_t> left, right;
};

// Frames are four bytes, left before right, low byte first. A file that cannot be opened gives two
// empty channels, which Frequency then reports as 0.
Stereo ReadRaw(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Stereo s;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        // The casts to uint8_t stop a low byte of 0x80 or more from being sign-extended, which
        // would set the whole high half.
        s.left.push_back(int16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
        s.right.push_back(int16_t(uint8_t(bytes[i + 2]) | (uint8_t(bytes[i + 3]) << 8)));
    }
    return s;
}

// Frequency from the rising zero crossings of the loud part of a channel.
double Frequency(const std::vector<int16_t> &v, int rate, int *loud_frames)
{
    size_t first = v.size(), last = 0;
    for (size_t i = 0; i < v.size(); ++i)
        if (std::abs(v[i]) > 2000) {
            first = std::min(first, i);
            last  = i;
        }
    *loud_frames = first < last ? int(last - first) : 0;
    if (first >= last)
        return 0;
    int    crossings = 0;
    size_t firstCross = 0, lastCross = 0;
    for (size_t i = first + 1; i <= last; ++i)
        if (v[i - 1] < 0 && v[i] >= 0) {
            if (crossings == 0)
                firstCross = i;
            lastCross = i;
            ++crossings;
        }
    if (crossings < 2)
        return 0;
    // N crossings enclose N - 1 periods. At 44100, 249 periods of a 1000 Hz tone span about 10981
    // frames, and 249 * 44100 / 10981 is 1000.
    return double(crossings - 1) * rate / double(lastCross - firstCross);
}

class SdlSoundTest : public ::testing::Test {
protected:
    std::string dir, raw;
    void SetUp() override
    {
        LF_ResetGame(16 << 20);
        dir = TMP_MakeDir("sdlsoundtest");
        raw = dir + "/out.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
        WadWriter wad;
        WADW_AddLump(wad, "DSPISTOL", Tone(11025, 1000, 250));
        WADW_AddLump(wad, "DSSHOTGN", Tone(11025, 500, 250));
        ASSERT_TRUE(LF_WriteAndAddWad(wad, dir + "/sfx.wad"));
        I_SDL_FlushCache();   // samples of the last test's lumps
        snd_samplerate = 44100;
        snd_maxslicetime_ms = 28;
        snd_cachesize = 64 << 20;
        snd_pitchshift = 0;
        use_libsamplerate = 0;
        libsamplerate_scale = 0.65f;
    }
    void TearDown() override
    {
        // Shutdown comes before the folder holding the driver's output is removed, and later tests
        // in this process get the dummy driver back.
        soundModuleSdl.Shutdown();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }

    // The lump number is looked up on each use, since a test may add a WAD after SetUp and the
    // global table outlives the lumps of earlier tests.
    SoundEffectInfo *Effect(int id)
    {
        SoundEffectInfo *e = &S_effects[id];
        e->lumpNumber = soundModuleSdl.SfxLumpNumber(e);
        return e;
    }

    // Plays one effect through the disk driver and reads back what was mixed.
    Stereo PlayAndRecord(int id, int separation, int pitch = 127)
    {
        EXPECT_EQ(soundModuleSdl.Init(1), 1);
        EXPECT_EQ(soundModuleSdl.PlaySfx(Effect(id), 0, 127, separation, pitch), 0);
        // Gives up after about a second, so an effect that never ends cannot hang the test.
        for (int i = 0; i < 100 && soundModuleSdl.SfxPlaying(0); ++i)
            SDL_Delay(10);
        SDL_Delay(100);
        soundModuleSdl.Shutdown();
        return ReadRaw(raw);
    }
};

TEST_F(SdlSoundTest, MixedEffectKeepsItsFrequencyThroughEveryExpander)
{
    struct Case { int converter; int rate; } cases[] = {
        {0, 44100},   // SDL's converter: a power-of-two ratio
        {0, 48000},   // the built-in expander and its filter
        {1, 44100},   // libsamplerate, linear
        {3, 22050},   // libsamplerate, fastest sinc
    };
    for (auto &c : cases) {
        use_libsamplerate = c.converter;
        snd_samplerate = c.rate;
        Stereo s = PlayAndRecord(1, 127);
        int    loud;
        double hz = Frequency(s.left, c.rate, &loud);
        EXPECT_NEAR(hz, 1000, 20) << c.converter << " at " << c.rate;
        // a quarter second of the tone
        EXPECT_NEAR(loud, c.rate / 4, c.rate / 50) << c.converter << " at " << c.rate;
        // This call overwrites loud, so the length is checked on the left channel before it.
        EXPECT_NEAR(Frequency(s.right, c.rate, &loud), 1000, 20) << c.converter << " at " << c.rate;
    }
}

TEST_F(SdlSoundTest, SeparationPansAndPitchShifts)
{
    Stereo s = PlayAndRecord(2, 0);   // fully left
    int    loud;
    EXPECT_NEAR(Frequency(s.left, 44100, &loud), 500, 10);
    int16_t rightPeak = 0;
    for (int16_t v : s.right)
        rightPeak = std::max<int16_t>(rightPeak, int16_t(std::abs(v)));
    EXPECT_EQ(rightPeak, 0);

    // a lower pitch plays a longer, lower copy
    snd_pitchshift = 1;
    s = PlayAndRecord(2, 127, 64);
    double hz = Frequency(s.left, 44100, &loud);
    // Pitch 127 would leave the tone alone; 64 stretches it by 2 - 64 / 127, about 1.496, which
    // brings 500 Hz down to about 334.
    EXPECT_NEAR(hz, 500 / (2 - 64.0 / 127), 10);
}

TEST_F(SdlSoundTest, PanningVolumes)
{
    // The results fit volume * (254 - separation) / 127 on the left and volume * separation / 127
    // on the right, so a fully panned effect reaches 254 on one side, twice the centred volume.
    struct Case { int volume, separation, left, right; } cases[] = {
        {127, 127, 127, 127}, {127, 0, 254, 0}, {127, 254, 0, 254}, {64, 127, 64, 64}, {0, 60, 0, 0},
    };
    for (auto &c : cases) {
        int32_t l, r;
        I_SDL_PanningVolumes(c.volume, c.separation, &l, &r);
        EXPECT_EQ(l, c.left) << c.volume << "/" << c.separation;
        EXPECT_EQ(r, c.right) << c.volume << "/" << c.separation;
    }
}

TEST_F(SdlSoundTest, UnusableLumpsAreRefused)
{
    // Header fields and real size are given apart, so a header can claim more than the lump holds:
    // 108 bytes are 8 of header and 100 of samples, and a length of 101 no longer fits.
    auto lump = [](int format, int rate, int length, int size) {
        Bytes b;
        WADW_Put16(b, format);
        WADW_Put16(b, rate);
        WADW_Put32(b, length);
        b.resize(size_t(size), 128);
        return b;
    };
    struct Case { const char *what; Bytes data; bool usable; } cases[] = {
        {"good", lump(3, 11025, 100, 108), true},
        {"length 48", lump(3, 11025, 48, 108), false},
        {"length 49", lump(3, 11025, 49, 108), true},
        {"length past the lump", lump(3, 11025, 101, 108), false},
        {"negative length", lump(3, 11025, -5, 108), false},
        {"format 2", lump(2, 11025, 100, 108), false},
        {"rate 0", lump(3, 0, 100, 108), false},
        {"header cut", Bytes{3, 0, 0x11, 0x2B}, false},
    };
    for (auto &c : cases) {
        uint32_t rate;
        int32_t  count;
        EXPECT_EQ(I_SDL_CheckEffectLump(c.data.data(), int32_t(c.data.size()), &rate, &count), c.usable) << c.what;
    }

    // a damaged lump plays nothing and says so once
    WadWriter wad;
    WADW_AddLump(wad, "DSSGCOCK", lump(3, 0, 100, 108));
    ASSERT_TRUE(LF_WriteAndAddWad(wad, dir + "/bad.wad"));
    ASSERT_EQ(soundModuleSdl.Init(1), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(soundModuleSdl.PlaySfx(Effect(3), 0, 127, 127, 127), -1);
    EXPECT_EQ(soundModuleSdl.PlaySfx(Effect(3), 0, 127, 127, 127), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Sound 'sgcock' has a damaged header and is not played\n");
}

// Standard output and standard error as a terminal shows them, in order.
std::string BothStreams(const std::string &path, void (*step)())
{
    fflush(stdout);
    FILE *file = fopen(path.c_str(), "w+");
    int out = dup(1), err = dup(2);
    // Both descriptors share one open file and so one offset: writes follow each other in the
    // order made, and neither stream overwrites the other. Stdout text still buffered when step
    // writes to stderr lands after it.
    dup2(fileno(file), 1);
    dup2(fileno(file), 2);
    step();
    fflush(stdout);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    rewind(file);
    std::string text;
    for (int c; (c = fgetc(file)) != EOF;)
        text += char(c);
    fclose(file);
    return text;
}

TEST_F(SdlSoundTest, PrecachingWarningsStandOnTheirOwnLines)
{
    WadWriter wad;
    Bytes damaged = Tone(11025, 500, 100);
    damaged[0] = 2;
    WADW_AddLump(wad, "DSSGCOCK", damaged);
    ASSERT_TRUE(LF_WriteAndAddWad(wad, dir + "/bad.wad"));
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(soundModuleSdl.Init(1), 1);
    std::string text = BothStreams(dir + "/streams.txt", [] { soundModuleSdl.PrecacheSounds(S_effects, 4); });
    EXPECT_EQ(text, "I_SDL_PrecacheSounds: Precaching all sound effects - [.\n"
                    "Sound 'sgcock' has a damaged header and is not played\n");
}

TEST_F(SdlSoundTest, CacheEvictsUnlockedSamplesAndFreesPitchCopies)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(soundModuleSdl.Init(1), 1);
    int base = 0;
    soundModuleSdl.PlaySfx(Effect(1), 0, 127, 127, 127);
    soundModuleSdl.PlaySfx(Effect(2), 1, 127, 127, 127);
    EXPECT_EQ(I_SDL_CachedSamples(), base + 2);

    snd_pitchshift = 1;
    // With pitch shifting on, a pitch other than 127 makes a separate copy beside the cached
    // sample.
    soundModuleSdl.PlaySfx(Effect(1), 2, 127, 127, 100);
    EXPECT_EQ(I_SDL_CachedSamples(), base + 3);
    soundModuleSdl.StopSfx(2);   // the copy goes with its last play
    EXPECT_EQ(I_SDL_CachedSamples(), base + 2);

    // a cache smaller than one sample keeps only what plays
    soundModuleSdl.StopSfx(0);
    soundModuleSdl.StopSfx(1);
    // A converted sample is about 11025 frames of 4 bytes, some 44100 bytes, so even one exceeds
    // this limit. Samples that no channel plays are thrown out to make room.
    snd_cachesize = 1000;
    soundModuleSdl.PlaySfx(Effect(86), 3, 127, 127, 127);   // chgun: the pistol's lump, its own sample
    EXPECT_EQ(I_SDL_CachedSamples(), 1);
    // Channel 3 still plays, so its sample is locked; the new one is loaded over the limit and the
    // play does not fail.
    EXPECT_EQ(soundModuleSdl.PlaySfx(Effect(2), 4, 127, 127, 127), 4);
    EXPECT_EQ(I_SDL_CachedSamples(), 2);   // the playing one stays
}

} // namespace
