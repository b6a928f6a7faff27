// The emulated OPL3 chip: sample values, generated tones, envelopes, routing, rhythm, stereo,
// the write buffer and the resampler.
#include "opl3emu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<OplEmuChip> NewChip(uint32_t rate = OPLEMU_NATIVE_RATE)
{
    // The caller owns the chip through the pointer, while the helpers below just borrow it with
    // get().
    auto chip = std::make_unique<OplEmuChip>();
    OPLEmu_Init(chip.get(), rate);
    return chip;
}

// Two-operator voice on channel 0: modulator muted (attack 0) unless asked, carrier held at
// full level once attacked.
void ProgramVoice(OplEmuChip *chip, int channel, int modAttack, int carAttack, int connection,
                  uint8_t release = 0x0F, uint8_t feedbackExtra = 0)
{
    // Register offsets of the modulators of channels 0 to 8; the carrier lies 3 above. Channels
    // from 9 on use the second bank: channel 10 gives base[1] | 0x100 = 0x101 for the modulator
    // and 0x104 for the carrier.
    static const int base[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
    int bank = channel >= 9 ? 0x100 : 0;
    int m = base[channel % 9] | bank;
    int c = m + 3;
    OPLEmu_SetRegister(chip, static_cast<uint16_t>(0x20 + m), 0x21);   // sustain, multiple 1
    OPLEmu_SetRegister(chip, static_cast<uint16_t>(0x20 + c), 0x21);
    // Total level 0 means no attenuation, so an operator that is attacked plays at its loudest.
    OPLEmu_SetRegister(chip, static_cast<uint16_t>(0x40 + m), 0x00);
    OPLEmu_SetRegister(chip, static_cast<uint16_t>(0x40 + c), 0x00);
    // The attack rate sits in the high nibble. The low nibble, the decay rate, stays 0, so the
    // level does not fall after the attack.
    OPLEmu_SetRegister(chip, static_cast<uint16_t>(0x60 + m), static_cast<uint8_t>(modAttack << 4));
    OPLEmu_SetRegister(chip, static_cast<uint16_t>(0x60 + c), static_cast<uint8_t>(carAttack << 4));
    // The high nibble is the sustain level and the low one the release rate: the default 0x0F
    // gives level 0, the loudest, and the fastest release.
    OPLEmu_SetRegister(chip, static_cast<uint16_t>(0x80 + m), release);
    OPLEmu_SetRegister(chip, static_cast<uint16_t>(0x80 + c), release);
    int ch = (channel % 9) | bank;
    // Bit 0 is the connection, 0 for FM and 1 for additive. feedbackExtra goes into the same
    // register and carries the output bits in the stereo tests, such as 0x10 for left.
    OPLEmu_SetRegister(chip, static_cast<uint16_t>(0xC0 + ch), static_cast<uint8_t>(connection | feedbackExtra));
}

// 440 Hz: F-number 580 in block 4.
void KeyOn(OplEmuChip *chip, int channel, bool on = true, int fnum = 580, int block = 4)
{
    int reg = (channel % 9) | (channel >= 9 ? 0x100 : 0);
    // The low eight bits of the F-number go out first, because the next register holds the key bit
    // and starts the note. For 580 = 0x244 in block 4 the two values are 0x44 and 0x20 | 0x10 |
    // 0x02 = 0x32. A key-off repeats the pitch, so the note keeps it while it fades.
    OPLEmu_SetRegister(chip, static_cast<uint16_t>(0xA0 + reg), static_cast<uint8_t>(fnum & 0xFF));
    OPLEmu_SetRegister(chip, static_cast<uint16_t>(0xB0 + reg),
                       static_cast<uint8_t>((on ? 0x20 : 0) | (block << 2) | (fnum >> 8)));
}

// Ticks the chip once for each sample and keeps one side, 0 for left and 1 for right. The chip
// moves on, so a second call returns the samples that follow, not the other side of the same ones.
std::vector<int16_t> Native(OplEmuChip *chip, int samples, int side = 0)
{
    std::vector<int16_t> out;
    for (int i = 0; i < samples; i++) {
        int16_t s[2];
        OPLEmu_Tick(chip, s);
        out.push_back(s[side]);
    }
    return out;
}

// Counts the steps from below zero to zero or above. A plain tone makes one such step in each
// cycle, so over one second of samples the count is the frequency in Hz.
int Crossings(const std::vector<int16_t> &v)
{
    int n = 0;
    for (size_t i = 1; i < v.size(); i++)
        if (v[i - 1] < 0 && v[i] >= 0)
            n++;
    return n;
}

int Peak(const std::vector<int16_t> &v)
{
    int p = 0;
    // The sample is widened to int before abs, so that -32768 gives 32768.
    for (int16_t s : v)
        p = std::max(p, std::abs(static_cast<int>(s)));
    return p;
}

} // namespace

TEST(OplEmuWave, SampleValuesOfTheTables)
{
    // The arguments are the waveform, the phase and the attenuation. A cycle has 1024 phase steps,
    // so 256 is the crest of the sine and 768 its trough.
    EXPECT_EQ(OPLEmu_Wave(0, 0, 0), 12);
    EXPECT_EQ(OPLEmu_Wave(0, 256, 0), 4084);
    // The negative half is the bitwise complement of the positive one: ~4084 = -4085. For the same
    // reason a fully attenuated sample there is ~0 = -1 and not 0.
    EXPECT_EQ(OPLEmu_Wave(0, 768, 0), -4085);
    EXPECT_EQ(OPLEmu_Wave(1, 768, 0), 0);    // half sine: silent half
    EXPECT_EQ(OPLEmu_Wave(2, 768, 0), 4084);  // absolute sine
    EXPECT_EQ(OPLEmu_Wave(3, 384, 0), 0);    // pulse sine: silent second quarter
    EXPECT_EQ(OPLEmu_Wave(6, 0, 0), 4084);
    EXPECT_EQ(OPLEmu_Wave(6, 0x200, 0), -4085);
    EXPECT_EQ(OPLEmu_Wave(0, 256, 0x1FF), 0);   // full attenuation
    EXPECT_EQ(OPLEmu_Wave(0, 768, 0x1FF), -1);
}

TEST(OplEmuChipTest, SilentAfterInit)
{
    auto chip = NewChip();
    // Covers the first 2000 samples on the left; the next line covers the following 2000 on the
    // right.
    EXPECT_EQ(Peak(Native(chip.get(), 2000, 0)), 0);
    EXPECT_EQ(Peak(Native(chip.get(), 2000, 1)), 0);
}

TEST(OplEmuChipTest, SineAtItsFrequencyNativeAndResampled)
{
    for (int block : {3, 4, 5}) {
        auto chip = NewChip();
        ProgramVoice(chip.get(), 0, 0, 15, 0);
        KeyOn(chip.get(), 0, true, 580, block);
        std::vector<int16_t> v = Native(chip.get(), OPLEMU_NATIVE_RATE);
        // Each block up doubles the pitch, and block 4 gives 440 Hz, so blocks 3, 4 and 5 give
        // 220, 440 and 880. One second is sampled, and the tolerance of 1 allows for a cycle cut
        // off at either end.
        int expected = 440 * (1 << block) / 16;
        EXPECT_NEAR(Crossings(v), expected, 1) << "block " << block;
        EXPECT_GT(Peak(v), 4000);
    }
    for (uint32_t rate : {44100u, 22050u, 48000u}) {
        auto chip = NewChip(rate);
        ProgramVoice(chip.get(), 0, 0, 15, 0);
        KeyOn(chip.get(), 0);
        // The frames are interleaved left and right, so one second takes two entries per frame and
        // the left samples are those with even index.
        std::vector<int16_t> buf(rate * 2);
        OPLEmu_RenderFrames(chip.get(), buf.data(), rate);
        std::vector<int16_t> left;
        for (uint32_t i = 0; i < rate; i++)
            left.push_back(buf[2 * i]);
        EXPECT_NEAR(Crossings(left), 440, 1) << "rate " << rate;
    }
}

TEST(OplEmuChipTest, NativeRateRatioPassesSamplesThrough)
{
    // Two chips get the same program because reading samples advances a chip: one supplies the
    // native samples, the other the resampled ones.
    auto a = NewChip();
    auto b = NewChip();
    EXPECT_EQ(a->ratio, 1024);
    for (OplEmuChip *c : {a.get(), b.get()}) {
        ProgramVoice(c, 0, 0, 15, 0);
        KeyOn(c, 0);
    }
    std::vector<int16_t> native = Native(a.get(), 500);
    int16_t frame[2];
    OPLEmu_ResampledFrame(b.get(), frame);   // the first two frames are the zeros before any sample
    OPLEmu_ResampledFrame(b.get(), frame);
    for (int i = 0; i < 500; i++) {
        OPLEmu_ResampledFrame(b.get(), frame);
        // ASSERT ends the test at the first difference, since a shift by one frame would otherwise
        // report nearly all 500.
        ASSERT_EQ(frame[0], native[i]) << i;
    }
}

TEST(OplEmuChipTest, AttackAndReleaseTiming)
{
    // Samples until the carrier first reaches near full level, by attack rate.
    auto attackTime = [](int rate) {
        auto chip = NewChip();
        ProgramVoice(chip.get(), 0, 0, rate, 0);
        KeyOn(chip.get(), 0);
        // Two seconds are enough for the slow rates to get loud. The limit of 3500 is below the
        // crest of 4084, so that it is reached before the very last step of the attack; -1 means
        // it was not reached.
        std::vector<int16_t> v = Native(chip.get(), OPLEMU_NATIVE_RATE * 2);
        for (size_t i = 0; i < v.size(); i++)
            if (std::abs(v[i]) > 3500)
                return static_cast<int>(i);
        return -1;
    };
    int a15 = attackTime(15), a12 = attackTime(12), a8 = attackTime(8);
    EXPECT_GE(a15, 0);
    // At the chip's rate of about 49.7 kHz, a cycle of 440 Hz lasts about 113 samples.
    EXPECT_LT(a15, 120);   // instant attack: one cycle of 440 Hz at most
    EXPECT_GT(a12, a15);
    EXPECT_GT(a8, a12);
    EXPECT_EQ(attackTime(0), -1);   // attack rate 0 never sounds

    // Samples after key-off until the output stays silent, by release rate.
    auto releaseTime = [](uint8_t rate) {
        auto chip = NewChip();
        ProgramVoice(chip.get(), 0, 0, 15, 0, rate);
        KeyOn(chip.get(), 0);
        // About nine cycles pass first, so the fast attack is over and the release starts from
        // full level.
        Native(chip.get(), 1000);
        KeyOn(chip.get(), 0, false);
        std::vector<int16_t> v = Native(chip.get(), OPLEMU_NATIVE_RATE * 4);
        // Finds the last sample louder than 1, not the first quiet one, because a tone also passes
        // through zero in each cycle. Silent operators rest at 0 or -1, which is why 1 still
        // counts as silence.
        int last = -1;
        for (size_t i = 0; i < v.size(); i++)
            if (std::abs(v[i]) > 1)
                last = static_cast<int>(i);
        return last;
    };
    int r15 = releaseTime(15), r10 = releaseTime(10), r6 = releaseTime(6);
    EXPECT_LT(r15, 500);
    EXPECT_GT(r10, r15);
    EXPECT_GT(r6, r10);
    // A tone still sounding at the end would put the last loud sample at or close to the end of
    // the four seconds.
    EXPECT_LT(r6, OPLEMU_NATIVE_RATE * 4 - 1);   // it does end
}

TEST(OplEmuChipTest, SustainHoldsUntilKeyOff)
{
    auto chip = NewChip();
    ProgramVoice(chip.get(), 0, 0, 15, 0);
    // 0x63 and 0x83 belong to the carrier of channel 0. These writes have to follow ProgramVoice,
    // which sets the same registers to decay 0 and sustain level 0.
    OPLEmu_SetRegister(chip.get(), 0x63, 0xF4);   // decay 4
    OPLEmu_SetRegister(chip.get(), 0x83, 0x4F);   // sustain level 4
    KeyOn(chip.get(), 0);
    Native(chip.get(), OPLEMU_NATIVE_RATE);
    // State 2 is the sustain phase. The sustain level counts in steps of 16 of envLevel, so level
    // 4 means 64 to 79.
    EXPECT_EQ(chip->ops[3].envState, 2);
    EXPECT_EQ(chip->ops[3].envLevel >> 4, 4);
    // 2000 samples hold more than 17 cycles, enough to catch the crest. An equal peak a second
    // later shows that the level no longer falls.
    int early = Peak(Native(chip.get(), 2000));
    Native(chip.get(), OPLEMU_NATIVE_RATE);
    int late = Peak(Native(chip.get(), 2000));
    EXPECT_EQ(early, late);
    EXPECT_GT(late, 500);
}

TEST(OplEmuChipTest, RoutingByMutingOperators)
{
    struct Case {
        int connection, modAttack, carAttack;
        bool audible;
    } cases[] = {
        {0, 15, 0, false},   // FM: only the carrier reaches the output
        {0, 0, 15, true},
        {1, 15, 0, true},    // additive: the modulator is heard too
        {1, 0, 0, false},
    };
    for (const Case &c : cases) {
        auto chip = NewChip();
        ProgramVoice(chip.get(), 0, c.modAttack, c.carAttack, c.connection);
        KeyOn(chip.get(), 0);
        // The limit of 100 is far above the 0 or -1 that a silent operator gives and far below a
        // full-level tone.
        EXPECT_EQ(Peak(Native(chip.get(), 2000)) > 100, c.audible)
            << c.connection << " " << c.modAttack << " " << c.carAttack;
    }
}

TEST(OplEmuChipTest, FourOperatorAlgorithms)
{
    // Pair channels 0 and 3; mute one operator at a time and see whether it reaches the output.
    // Operators: P1 = 0, P2 = 3, C1 = 6, C2 = 9.
    struct Case {
        int con0, con3;
        // Holds the operators that get attack rate 0. A silent case mutes all operators that reach
        // the output, and its partner leaves one of them on: with {0, 1}, muting 3 and 9 silences
        // both chains, while muting 9 alone leaves P2 to be heard.
        std::vector<int> muted;
        bool audible;
    } cases[] = {
        {0, 0, {9}, false}, {0, 0, {0}, true},           // algorithm 0, a chain of four: only C2
        {0, 1, {3, 9}, false}, {0, 1, {9}, true},        // 1: P1->P2 plus C1->C2
        {1, 0, {0, 9}, false}, {1, 0, {9}, true},        // 2: P1 plus P2->C1->C2
        {1, 1, {0, 6, 9}, false}, {1, 1, {0, 9}, true},  // 3: P1 plus P2->C1 plus C2
    };
    static const uint8_t opAddr[4] = {0x00, 0x03, 0x08, 0x0B};
    for (const Case &c : cases) {
        auto chip = NewChip();
        // Register 0x105 switches on OPL3 mode, and bit 0 of 0x104 joins channels 0 and 3 into one
        // voice.
        OPLEmu_SetRegister(chip.get(), 0x105, 1);
        OPLEmu_SetRegister(chip.get(), 0x104, 0x01);
        for (int i = 0; i < 4; i++) {
            // Turns i = 0, 1, 2, 3 into the operators 0, 3, 6, 9. The register offsets in opAddr
            // differ from these numbers because the offsets 6 and 7 are not used.
            int op = (i < 2 ? 0 : 6) + (i % 2 ? 3 : 0);
            uint8_t a = opAddr[i];
            OPLEmu_SetRegister(chip.get(), 0x20 + a, 0x21);
            OPLEmu_SetRegister(chip.get(), 0x40 + a, 0x00);
            OPLEmu_SetRegister(chip.get(), 0x60 + a, std::count(c.muted.begin(), c.muted.end(), op) ? 0x00 : 0xF0);
            OPLEmu_SetRegister(chip.get(), 0x80 + a, 0x0F);
        }
        // In OPL3 mode a channel is heard on the sides whose bits are set, so both channels need
        // 0x30.
        OPLEmu_SetRegister(chip.get(), 0xC0, static_cast<uint8_t>(0x30 | c.con0));
        OPLEmu_SetRegister(chip.get(), 0xC3, static_cast<uint8_t>(0x30 | c.con3));
        // Keying channel 0 starts all four operators: in the chain of four, C2 of channel 3 is
        // heard without a key-on of its own.
        KeyOn(chip.get(), 0);
        EXPECT_EQ(Peak(Native(chip.get(), 2000)) > 100, c.audible)
            << c.con0 << c.con3 << " muted " << c.muted.size();
        // The value is the same for all eight cases, so it does not depend on the connection bits.
        EXPECT_EQ(chip->channels[0].algorithm, 8);
    }
}

TEST(OplEmuChipTest, StereoMasksOnlyInOpl3Mode)
{
    for (bool opl3 : {false, true}) {
        auto chip = NewChip();
        OPLEmu_SetRegister(chip.get(), 0x105, opl3);
        ProgramVoice(chip.get(), 0, 0, 15, 0, 0x0F, 0x10);   // left only
        KeyOn(chip.get(), 0);
        EXPECT_GT(Peak(Native(chip.get(), 2000, 0)), 1000);
        // Without OPL3 mode the left-only bit has no effect and the right side plays as well.
        EXPECT_EQ(Peak(Native(chip.get(), 2000, 1)) > 1000, !opl3);
        OPLEmu_SetRegister(chip.get(), 0xE3, 7);
        // Without OPL3 mode just two bits of the waveform count: 7 & 3 = 3.
        EXPECT_EQ(chip->ops[3].waveform, opl3 ? 7 : 3);
    }
    // a second-bank channel plays too
    auto chip = NewChip();
    OPLEmu_SetRegister(chip.get(), 0x105, 1);
    ProgramVoice(chip.get(), 10, 0, 15, 0, 0x0F, 0x30);
    KeyOn(chip.get(), 10);
    EXPECT_GT(Peak(Native(chip.get(), 2000, 1)), 1000);
}

TEST(OplEmuChipTest, RhythmModeKeysDrums)
{
    auto chip = NewChip();
    // bass drum on channel 6 (operators 12 and 15), hi-hat on operator 13
    for (uint8_t a : {0x10, 0x13, 0x11}) {
        OPLEmu_SetRegister(chip.get(), 0x20 + a, 0x21);
        OPLEmu_SetRegister(chip.get(), 0x40 + a, 0x00);
        OPLEmu_SetRegister(chip.get(), 0x60 + a, 0xF0);
        OPLEmu_SetRegister(chip.get(), 0x80 + a, 0x0F);
    }
    // 0x09 has no key bit: it is block 2 with the high F-number bits 1, so the F-number is 0x180.
    // The drums are thus started by register 0xBD alone.
    OPLEmu_SetRegister(chip.get(), 0xA6, 0x80);
    OPLEmu_SetRegister(chip.get(), 0xB6, 0x09);
    OPLEmu_SetRegister(chip.get(), 0xA7, 0x80);
    OPLEmu_SetRegister(chip.get(), 0xB7, 0x09);
    // 0x20 turns rhythm mode on and 0x10 strikes the bass drum, which uses both operators of
    // channel 6. The key value 2 marks a drum key, apart from the channel's own key-on.
    OPLEmu_SetRegister(chip.get(), 0xBD, 0x30);
    EXPECT_EQ(chip->ops[12].key, 2);
    EXPECT_EQ(chip->ops[15].key, 2);
    EXPECT_EQ(chip->ops[13].key, 0);
    EXPECT_EQ(chip->channels[6].type, 3);
    EXPECT_GT(Peak(Native(chip.get(), 2000)), 1000);

    OPLEmu_SetRegister(chip.get(), 0xBD, 0x21);   // hi-hat only
    EXPECT_EQ(chip->ops[12].key, 0);
    EXPECT_EQ(chip->ops[13].key, 2);
    // Lets the released bass drum fade out, so that the next 4000 samples hold the hi-hat alone.
    Native(chip.get(), 4000);
    std::vector<int16_t> hat = Native(chip.get(), 4000);
    EXPECT_GT(Peak(hat), 200);
    // F-number 0x180 in block 2 is about 73 Hz, which would make about 6 crossings in 4000
    // samples.
    EXPECT_GT(Crossings(hat), 200);   // noise: far more crossings than the 0x80/block 2 tone

    // The low five bits strike all five drums, so that each of the operators 12 to 17 has a key to
    // lose.
    OPLEmu_SetRegister(chip.get(), 0xBD, 0x3F);
    OPLEmu_SetRegister(chip.get(), 0xBD, 0x00);   // rhythm off releases every drum
    for (int op = 12; op < 18; op++)
        EXPECT_EQ(chip->ops[op].key, 0) << op;
    EXPECT_EQ(chip->channels[6].type, 0);
    Native(chip.get(), 3000);
    EXPECT_LE(Peak(Native(chip.get(), 1000)), 8);   // silent operators give 0 or -1 each
}

TEST(OplEmuChipTest, VibratoDepth)
{
    auto chip = NewChip();
    OplEmuOperator *op = &chip->ops[3];
    // The state is set by hand and one phase step is made without a tick, so phase holds exactly
    // one increment.
    chip->channels[0].fnum = 0x3FF;
    chip->channels[0].block = 1;
    op->vibrato = 1;
    op->multiplier = 1;
    chip->vibratoPos = 1;
    chip->vibratoShift = 0;
    op->phase = 0;
    OPLEmu_AdvancePhase(op);
    // At this vibrato position the F-number rises by half of its top three bits, 7 >> 1 = 3, from
    // 1023 to 1026. Block 1 doubles it before the halving, and multiple 1 counts as 2 halves, so
    // the step is 1026.
    EXPECT_EQ(op->phase, static_cast<uint32_t>((((0x3FF + 3) << 1) >> 1) * 2 >> 1));
}

TEST(OplEmuChipTest, WriteBufferSpacesWrites)
{
    auto chip = NewChip();
    for (int i = 0; i < 4; i++)
        OPLEmu_QueueRegister(chip.get(), static_cast<uint16_t>(0x40 + i), 0x10);
    // -1 means not seen yet, so that the loop notes for each operator the first sample after which
    // its level has changed.
    std::vector<int> appliedAt(4, -1);
    for (int s = 0; s < 12; s++) {
        int16_t out[2];
        OPLEmu_Tick(chip.get(), out);
        for (int i = 0; i < 4; i++)
            if (appliedAt[i] < 0 && chip->ops[i].totalLevel == 0x10)
                appliedAt[i] = s;
    }
    // The writes were queued without a tick between them, yet they reach the chip two samples
    // apart.
    for (int i = 1; i < 4; i++)
        EXPECT_EQ(appliedAt[i] - appliedAt[i - 1], 2);

    // after a long pause a write takes effect with the next sample
    Native(chip.get(), 1000);
    OPLEmu_QueueRegister(chip.get(), 0x44, 0x22);
    Native(chip.get(), 1);
    EXPECT_EQ(chip->ops[4].totalLevel, 0x22);

    // a full buffer applies its oldest write at once
    auto full = NewChip();
    // This write and the loop's OPLEMU_WRITEBUF_SIZE - 1 writes fill the buffer exactly. No sample
    // is generated in between, so the level is still 0.
    OPLEmu_QueueRegister(full.get(), 0x40, 0x05);
    for (int i = 1; i < OPLEMU_WRITEBUF_SIZE; i++)
        OPLEmu_QueueRegister(full.get(), 0x41, 0x01);
    EXPECT_EQ(full->ops[0].totalLevel, 0);
    // The new write needs the slot of the oldest one, so the 0x05 is applied within this call,
    // without a tick.
    OPLEmu_QueueRegister(full.get(), 0x42, 0x01);
    EXPECT_EQ(full->ops[0].totalLevel, 5);
}
