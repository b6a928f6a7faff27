/*
 * Checks the square-wave mixer by calling its mix function directly on buffers in memory.
 * PCSound_SDL_PrepareForTest sets the tone callback and the sample rate, after which every mix
 * call adds the wave to 16-bit stereo samples and asks the callback for a new tone when one runs
 * out. The tests look at tone length, pitch, silence and clipping.
 */
#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "pcsound.h"

namespace {

// Globals, because the tone callback receives nothing but its two output pointers.
int32_t toneFrequency;
int32_t callbacks;

void SteadyTone(int32_t *duration, int32_t *frequency)
{
    *duration  = 7;
    *frequency = toneFrequency;
    ++callbacks;
}

// Frames of the square wave over silence.
std::vector<int16_t> Mix(int frames)
{
    std::vector<int16_t> buffer(size_t(frames) * 2, 0);
    // The length is in bytes: two channels of two bytes make 4 per frame. The buffer must start at
    // zero, as the mixer adds to it.
    PCSound_SDL_Mix(nullptr, reinterpret_cast<uint8_t *>(buffer.data()), frames * 4);
    return buffer;
}

// Measures pitch on the left channel from jumps from negative to positive. n jumps span n - 1
// periods: at 44100 Hz, jumps at frames 252, 504 and 756 give 2 x 44100 / 504 = 175. Fewer than
// two jumps give 0.
double Frequency(const std::vector<int16_t> &stereo, int rate)
{
    int    changes = 0;
    size_t first = 0, last = 0;
    for (size_t i = 2; i < stereo.size(); i += 2)
        if (stereo[i] > 0 && stereo[i - 2] < 0) {
            if (changes == 0)
                first = i / 2;
            last = i / 2;
            ++changes;
        }
    return changes < 2 ? 0 : double(changes - 1) * rate / double(last - first);
}

TEST(PcSound, ToneLengthAndFrequencyAtTheMixerRate)
{
    toneFrequency = 175;
    callbacks = 0;
    PCSound_SDL_PrepareForTest(SteadyTone, 44100);
    Mix(308 * 10);
    EXPECT_EQ(callbacks, 10);   // 7 ms at 44100 Hz: 308 frames a tone
    std::vector<int16_t> out = Mix(44100);
    EXPECT_NEAR(Frequency(out, 44100), 175, 1);
    for (size_t i = 0; i < out.size(); i += 2) {
        ASSERT_TRUE(out[i] == 8192 || out[i] == -8192) << i;
        ASSERT_EQ(out[i], out[i + 1]);
    }
}

TEST(PcSound, LongTonesKeepTheirPitch)
{
    // the phase grows for as long as tones follow each other without silence
    toneFrequency = 1500;
    // A 7 ms tone is 336 frames, or ten and a half periods of 32 frames, so the pitch holds only
    // if the phase runs on from tone to tone.
    PCSound_SDL_PrepareForTest(SteadyTone, 48000);
    for (int s = 0; s < 120; ++s)
        Mix(48000);
    EXPECT_NEAR(Frequency(Mix(48000), 48000), 1500, 5);
}

TEST(PcSound, SilenceAddsNothing)
{
    toneFrequency = 0;
    PCSound_SDL_PrepareForTest(SteadyTone, 44100);
    std::vector<int16_t> out = Mix(2000);
    for (int16_t v : out)
        ASSERT_EQ(v, 0);
    // fewer than four bytes mix nothing
    int16_t two[1] = {5};
    PCSound_SDL_Mix(nullptr, reinterpret_cast<uint8_t *>(two), 2);
    EXPECT_EQ(two[0], 5);
}

TEST(PcSound, TheWaveSaturatesOverLoudMusic)
{
    toneFrequency = 175;
    // the first frames of a tone are the wave's high half: +8192
    struct Case { int16_t music, mixed; } cases[] = {
        {30000, 32767}, {24575, 32767}, {24574, 32766}, {-32768, -24576}, {0, 8192},
    };
    for (const Case &c : cases) {
        // Preparing again starts a new tone, so the single frame falls in the high half.
        PCSound_SDL_PrepareForTest(SteadyTone, 44100);
        int16_t frame[2] = {c.music, c.music};
        PCSound_SDL_Mix(nullptr, reinterpret_cast<uint8_t *>(frame), 4);
        EXPECT_EQ(frame[0], c.mixed) << c.music;
        EXPECT_EQ(frame[1], c.mixed) << c.music;
    }
    // and the low half
    PCSound_SDL_PrepareForTest(SteadyTone, 44100);
    // 200 frames reach past the high half of 126 frames into the low one, where -30000 - 8192 is
    // cut to -32768.
    std::vector<int16_t> loud(2 * 200, -30000);
    PCSound_SDL_Mix(nullptr, reinterpret_cast<uint8_t *>(loud.data()), int(loud.size()) * 2);
    EXPECT_EQ(*std::min_element(loud.begin(), loud.end()), -32768);
    EXPECT_EQ(*std::max_element(loud.begin(), loud.end()), -30000 + 8192);
}

} // namespace
