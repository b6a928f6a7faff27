/*
 * Plays hand-built tone lumps through the PC speaker sound module and checks the frequencies it
 * hands out. The fixture writes a small WAD and starts the module, then detaches the mixer hook so
 * that the tests themselves pull tones one callback at a time. The tone cursor therefore moves
 * only when a test asks, which makes each expected sequence exact.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include "i_pcsound.h"
#include "i_sound.h"
#include "level_fixture.h"
#include "s_sound.h"
#include "temp_dir.h"
#include "w_wad.h"
#include "wad_writer.h"

namespace {

// The count is written as given, not taken from the tones, so a lump can claim more than it holds:
// count 10 with 9 tones makes 4 + 9 = 13 bytes.
Bytes Dp(std::vector<uint8_t> tones, int count, int format = 0)
{
    Bytes out;
    WADW_Put16(out, format);
    WADW_Put16(out, count);
    out.insert(out.end(), tones.begin(), tones.end());
    return out;
}

TEST(PcSpeaker, ToneFrequencies)
{
    struct Case { uint8_t tone; int32_t hz; } cases[] = {
        {0, 0}, {1, 175}, {2, 180}, {127, 6665}, {0x81, 0}, {0xFF, 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(I_PCS_ToneFrequency(c.tone), c.hz) << int(c.tone);
}

class PcSpeakerModuleTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        LF_ResetGame(8 << 20);
        // Must be set before Init, since SDL reads it when audio is opened.
        setenv("SDL_AUDIODRIVER", "dummy", 1);   // no sound card needed
        dir = TMP_MakeDir("pcstest");
        WadWriter wad;
        WADW_AddLump(wad, "DPPISTOL", Dp({1, 0, 0x85, 2, 3, 4, 5, 6, 7, 8}, 10));   // 14 bytes: plays
        WADW_AddLump(wad, "DPSHOTGN", Dp({1, 2, 3, 4, 5, 6, 7, 8, 9}, 10));        // 13 bytes: refused
        WADW_AddLump(wad, "DPSGCOCK", Dp({1, 2}, 2, 1));                           // format 1
        WADW_AddLump(wad, "DPSAWIDL", Dp({1, 2}, 2));
        ASSERT_TRUE(LF_WriteAndAddWad(wad, dir + "/pc.wad"));
        snd_samplerate = 44100;
        ASSERT_EQ(soundModulePcSpeaker.Init(1), 1);
        Mix_SetPostMix(nullptr, nullptr);   // the test takes the tones, not the audio thread
    }
    void TearDown() override
    {
        soundModulePcSpeaker.Shutdown();
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }
    SoundEffectInfo *Effect(int id)
    {
        S_effects[id].lumpNumber = soundModulePcSpeaker.SfxLumpNumber(&S_effects[id]);
        return &S_effects[id];
    }
    // The duration is expected to be 7 on every call, also for silence and after the effect has
    // ended.
    int32_t NextFrequency()
    {
        int32_t duration, frequency;
        I_PCS_ToneCallback(&duration, &frequency);
        EXPECT_EQ(duration, 7);
        return frequency;
    }
};

TEST_F(PcSpeakerModuleTest, PlaysTheTonesOfItsLump)
{
    EXPECT_EQ(soundModulePcSpeaker.PlaySfx(Effect(1), 3, 127, 127, 127), 3);
    EXPECT_TRUE(soundModulePcSpeaker.SfxPlaying(3));
    EXPECT_FALSE(soundModulePcSpeaker.SfxPlaying(2));
    std::vector<int32_t> heard;
    // One call more than the ten tones: the eleventh returns 0, and after it channel 3 no longer
    // counts as playing. Tones 0 and 0x85 are silent but still take their turn.
    for (int i = 0; i < 11; ++i)
        heard.push_back(NextFrequency());
    EXPECT_EQ(heard, (std::vector<int32_t>{175, 0, 0, 180, 185, 190, 196, 202, 208, 214, 0}));
    EXPECT_FALSE(soundModulePcSpeaker.SfxPlaying(3));
}

TEST_F(PcSpeakerModuleTest, RefusesShortLumpsAndEffectsTheSpeakerNeverPlayed)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(soundModulePcSpeaker.PlaySfx(Effect(2), 0, 127, 127, 127), -1);
    // Refused again, yet the expected output below names shotgn only once.
    EXPECT_EQ(soundModulePcSpeaker.PlaySfx(Effect(2), 0, 127, 127, 127), -1);
    EXPECT_EQ(soundModulePcSpeaker.PlaySfx(Effect(3), 0, 127, 127, 127), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "PC speaker sound 'shotgn' is damaged and is not played\n"
              "PC speaker sound 'sgcock' is damaged and is not played\n");

    EXPECT_EQ(soundModulePcSpeaker.PlaySfx(Effect(1), 1, 127, 127, 127), 1);
    EXPECT_EQ(soundModulePcSpeaker.PlaySfx(Effect(11), 2, 127, 127, 127), -1);   // sawidl
    EXPECT_TRUE(soundModulePcSpeaker.SfxPlaying(1));   // the earlier effect goes on
    EXPECT_EQ(NextFrequency(), 175);

    soundModulePcSpeaker.StopSfx(1);
    EXPECT_FALSE(soundModulePcSpeaker.SfxPlaying(1));
    // Only one of the ten tones had been taken, so this silence comes from the stop, not from the
    // effect's end.
    EXPECT_EQ(NextFrequency(), 0);
}

} // namespace
