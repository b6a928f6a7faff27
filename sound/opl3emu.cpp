// opl3emu.cpp: the OPL3 chip: operators, channels, rhythm, four-operator pairs, write buffer,
// resampling. Integer arithmetic and tables only on the sample path.
#include "opl3emu.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// Turns register writes into FM sound, working on logarithms so that gain is an addition. Writes
// pass through a timed ring buffer or go straight to OPLEmu_SetRegister, which updates operators
// and channels and rewires the pointers that say where modulation and channel outputs come from. A
// tick runs the 36 operators in ascending number (envelope, phase, wave), sums the channels for
// left and right, moves the shared tremolo, vibrato and envelope clocks, then applies the writes
// that are due. Output frames are interpolated between ticks. OPLEmu_Init must come first, and the
// chip must then stay at its address, because that wiring points into the chip itself.
struct Tables {
    uint16_t logSine[256];
    uint16_t exponent[256];
};

// logSine holds a quarter sine as -log2 in 1/256 steps: 2137 at entry 0, where the sine is
// smallest, and 0 at entry 255. exponent undoes it, running from 2042 down to 1024.
Tables MakeTables()
{
    Tables t{};
    for (int i = 0; i < 256; i++) {
        double s = std::sin((i + 0.5) * M_PI / 512.0);
        t.logSine[i] = static_cast<uint16_t>(std::lround(-std::log2(s) * 256.0));
        t.exponent[i] = static_cast<uint16_t>(std::lround(std::pow(2.0, (255 - i) / 256.0) * 1024.0));
    }
    return t;
}

const Tables tables = MakeTables();

// Indexed by the top four bits of the 10-bit fnum.
constexpr uint8_t kslTable[16] = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
// Indexed by the ksl field: field 0 shifts the 8-bit kslValue out entirely, field 3 applies it in
// full.
constexpr uint8_t kslShift[4] = {8, 1, 2, 0};
// Twice the real multiplier, so that field 0 can mean one half; OPLEmu_AdvancePhase halves the
// product again.
constexpr uint8_t multTable[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// The row is the low two rate bits, the column the sample counter modulo 4, so a row adds 0, 1, 2
// or 3 extra steps over four samples.
constexpr uint8_t envIncrement[4][4] = {
    {0, 0, 0, 0},
    {1, 0, 0, 0},
    {1, 0, 1, 0},
    {1, 1, 1, 0},
};
// operator of the low 5 bits of an operator register address, -1 for none
constexpr int8_t operatorOfAddress[32] = {
    0, 1, 2, 3, 4, 5, -1, -1, 6, 7, 8, 9, 10, 11, -1, -1,
    12, 13, 14, 15, 16, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
};
// First operator of each channel; the second is 3 higher, so a channel's modulator is always
// processed before its carrier.
constexpr uint8_t channelBase[18] = {0, 1, 2, 6, 7, 8, 12, 13, 14, 18, 19, 20, 24, 25, 26, 30, 31, 32};

constexpr uint64_t ENV_TIMER_MAX = 0xFFFFFFFFFULL;   // 36 bits

enum : uint8_t { ENV_ATTACK = 0, ENV_DECAY = 1, ENV_SUSTAIN = 2, ENV_RELEASE = 3 };

// The low 8 bits pick the fraction, the rest counts halvings: level 0 gives 2042 << 1 = 4084,
// level 256 gives 2042.
int16_t Exp(uint32_t level)
{
    // Wave plus attenuation can pass this cap, and the shift count could then reach 32 or more,
    // which is undefined. At the cap the result is already 0.
    if (level > 0x1FFF)
        level = 0x1FFF;
    return static_cast<int16_t>((tables.exponent[level & 0xFF] << 1) >> (level >> 8));
}

int16_t Output(uint32_t x, uint16_t attenuation, bool negative)
{
    // One unit of attenuation is 8 log units, so 32 units halve the amplitude.
    uint32_t level = x + (static_cast<uint32_t>(attenuation) << 3);
    int16_t v = Exp(level);
    // The negative half is the one's complement, so silence there comes out as -1, not 0.
    return negative ? static_cast<int16_t>(~v) : v;
}

// Sixteen halvings, enough for Exp to return 0 at any attenuation.
constexpr uint32_t SILENT = 0x1000;

// Bit 8 mirrors the quarter table for the falling quarter. Bit 9, the sign of a full sine, is left
// to the caller.
uint32_t SineLog(uint16_t p)
{
    return (p & 0x100) ? tables.logSine[(p & 0xFF) ^ 0xFF] : tables.logSine[p & 0xFF];
}

// Runs through the sine at double speed: 256 positions hold a half-sine, mirrored at bit 7, and
// the second half of the cycle is silent. p = 0x40 reads entry 0x80, p = 0xC0 entry 0x7E.
uint32_t AlternatingLog(uint16_t p)
{
    if (p & 0x200)
        return SILENT;
    if (p & 0x80)
        return tables.logSine[((p ^ 0xFF) << 1) & 0xFF];
    return tables.logSine[(p << 1) & 0xFF];
}

void UpdateKsl(OplEmuOperator *op)
{
    const OplEmuChannel *ch = op->channel;
    // fnum 0x200 in block 4 gives 56 * 4 - 4 * 32 = 96. Low notes go negative and are held at 0;
    // the largest value, 256 - 32 = 224, fits the byte.
    int32_t v = (kslTable[ch->fnum >> 6] << 2) - ((8 - ch->block) << 5);
    op->kslValue = static_cast<uint8_t>(v < 0 ? 0 : v);
}

// Channel key and rhythm key use separate bits, so an operator stays keyed until both are
// released.
void KeyOn(OplEmuOperator *op, uint8_t bit) { op->key |= bit; }
void KeyOff(OplEmuOperator *op, uint8_t bit) { op->key &= static_cast<uint8_t>(~bit); }

void ProcessOperator(OplEmuOperator *op)
{
    const OplEmuChannel *ch = op->channel;
    // The last two outputs are added and scaled down: feedback 7 shifts by 2, feedback 1 by 8.
    // This must precede the update of previousOutput.
    if (ch->feedback)
        op->feedbackInput = static_cast<int16_t>((op->output + op->previousOutput) >> (9 - ch->feedback));
    else
        op->feedbackInput = 0;
    op->previousOutput = op->output;
    // The envelope goes first because it sets phaseReset, which the phase step reads.
    OPLEmu_UpdateEnvelope(op);
    OPLEmu_AdvancePhase(op);
    uint16_t p = static_cast<uint16_t>((op->phaseOutput + *op->modulation) & 0x3FF);
    op->output = OPLEmu_Wave(op->waveform, p, op->totalAttenuation);
}

int32_t ChannelSum(const OplEmuChannel *ch, uint16_t mask)
{
    // Unused slots point at the chip's zero, and an operator wired to two slots counts twice.
    int16_t sum = static_cast<int16_t>(*ch->outputs[0] + *ch->outputs[1] + *ch->outputs[2] + *ch->outputs[3]);
    return static_cast<int16_t>(sum & mask);
}

int16_t Clamp(int32_t v)
{
    if (v > 32767)
        return 32767;
    if (v < -32768)
        return -32768;
    return static_cast<int16_t>(v);
}

void UpdateFrequencyDerived(OplEmuChannel *ch)
{
    // Octave times two plus one fnum bit: bit 9, or bit 8 when noteSelect is set. Block 4 with
    // fnum 0x200 gives 9. A later change of noteSelect shows only at the next frequency write.
    ch->ksv = static_cast<uint8_t>((ch->block << 1) | ((ch->fnum >> (9 - ch->chip->noteSelect)) & 1));
    UpdateKsl(ch->ops[0]);
    UpdateKsl(ch->ops[1]);
}

// In OPL3 mode the second channel of a pair takes its pitch from the first, since
// OPLEmu_SetRegister ignores its own frequency writes.
void CopyToPair(OplEmuChannel *ch)
{
    if (ch->chip->opl3 && ch->type == 1) {
        OplEmuChannel *p = ch->pair;
        p->fnum = ch->fnum;
        p->block = ch->block;
        p->ksv = ch->ksv;
        UpdateKsl(p->ops[0]);
        UpdateKsl(p->ops[1]);
    }
}

// Sets or clears only bit 0, leaving rhythm keys alone. The first channel of a pair keys all four
// operators; the second has no key of its own.
void WriteChannelKey(OplEmuChannel *ch, bool on)
{
    auto set = [on](OplEmuChannel *c) {
        for (OplEmuOperator *op : c->ops) {
            if (on)
                KeyOn(op, 1);
            else
                KeyOff(op, 1);
        }
    };
    if (!ch->chip->opl3) {
        set(ch);
    } else if (ch->type == 1) {
        set(ch);
        set(ch->pair);
    } else if (ch->type != 2) {
        set(ch);
    }
}

void WriteRhythm(OplEmuChip *chip, uint8_t v)
{
    // Both depth bits count even when rhythm mode is off.
    chip->tremoloShift = (v & 0x80) ? 2 : 4;
    chip->vibratoShift = (v & 0x40) ? 0 : 1;
    chip->rhythm = v & 0x3F;
    OplEmuChannel *c6 = &chip->channels[6];
    OplEmuChannel *c7 = &chip->channels[7];
    OplEmuChannel *c8 = &chip->channels[8];
    if (chip->rhythm & 0x20) {
        // Rhythm voices fill two slots each, which doubles their level. OPLEmu_RouteChannel leaves
        // the outputs of type 3 channels alone, so they have to be set here.
        c6->outputs[0] = c6->outputs[1] = &c6->ops[1]->output;
        c6->outputs[2] = c6->outputs[3] = &chip->zero;
        for (OplEmuChannel *c : {c7, c8}) {
            c->outputs[0] = c->outputs[1] = &c->ops[0]->output;
            c->outputs[2] = c->outputs[3] = &c->ops[1]->output;
        }
        for (OplEmuChannel *c : {c6, c7, c8}) {
            c->type = 3;
            OPLEmu_RouteChannel(c);
        }
        // Drums use key bit 1: hi-hat 13, cymbal 17, tom-tom 14, snare 16, and the bass drum with
        // both operators of channel 6.
        auto drum = [](OplEmuOperator *op, bool on) { on ? KeyOn(op, 2) : KeyOff(op, 2); };
        drum(&chip->ops[13], chip->rhythm & 0x01);
        drum(&chip->ops[17], chip->rhythm & 0x02);
        drum(&chip->ops[14], chip->rhythm & 0x04);
        drum(&chip->ops[16], chip->rhythm & 0x08);
        drum(&chip->ops[12], chip->rhythm & 0x10);
        drum(&chip->ops[15], chip->rhythm & 0x10);
    } else {
        for (OplEmuChannel *c : {c6, c7, c8}) {
            c->type = 0;
            // With type back at 0, routing also restores the normal outputs.
            OPLEmu_RouteChannel(c);
            KeyOff(c->ops[0], 2);
            KeyOff(c->ops[1], 2);
        }
    }
}

void WriteFeedback(OplEmuChannel *ch, uint8_t v)
{
    ch->feedback = (v >> 1) & 7;
    ch->connection = v & 1;
    ch->algorithm = ch->connection;
    if (ch->chip->opl3) {
        if (ch->type == 1) {
            // The second channel of a pair carries the routing of all four operators, and the 8
            // given to the first tells OPLEmu_RouteChannel to skip it. Connections 1 and 0 give 4
            // | 2 | 0 = 6.
            ch->pair->algorithm = static_cast<uint8_t>(4 | (ch->connection << 1) | ch->pair->connection);
            ch->algorithm = 8;
            OPLEmu_RouteChannel(ch->pair);
        } else if (ch->type == 2) {
            ch->algorithm = static_cast<uint8_t>(4 | (ch->pair->connection << 1) | ch->connection);
            ch->pair->algorithm = 8;
            OPLEmu_RouteChannel(ch);
        } else {
            OPLEmu_RouteChannel(ch);
        }
        // In a four-operator pair the outputs hang on the second channel, so its masks decide the
        // panning.
        ch->leftMask = (v & 0x10) ? 0xFFFF : 0;
        ch->rightMask = (v & 0x20) ? 0xFFFF : 0;
    } else {
        OPLEmu_RouteChannel(ch);
        ch->leftMask = ch->rightMask = 0xFFFF;
    }
}

void WriteOperator(OplEmuChip *chip, uint8_t r, int bank, uint8_t v)
{
    int n = operatorOfAddress[r & 0x1F];
    if (n < 0)
        return;
    OplEmuOperator *op = &chip->ops[n + 18 * bank];
    switch (r & 0xE0) {
    case 0x20:
        op->tremolo = (v & 0x80) ? &chip->tremoloValue : &chip->zero8;
        op->vibrato = (v >> 6) & 1;
        op->sustain = (v >> 5) & 1;
        op->ksr = (v >> 4) & 1;
        op->multiplier = v & 0x0F;
        break;
    case 0x40:
        op->ksl = (v >> 6) & 3;
        op->totalLevel = v & 0x3F;
        UpdateKsl(op);
        break;
    case 0x60:
        op->attackRate = (v >> 4) & 0x0F;
        op->decayRate = v & 0x0F;
        break;
    case 0x80:
        op->sustainLevel = (v >> 4) & 0x0F;
        // Levels are compared in steps of 16 out of 512, so 15 is stretched to 31 to mean decay
        // down to silence.
        if (op->sustainLevel == 0x0F)
            op->sustainLevel = 0x1F;
        op->releaseRate = v & 0x0F;
        break;
    case 0xE0:
        op->waveform = v & (chip->opl3 ? 7 : 3);
        break;
    default:
        break;
    }
}

} // namespace

void OPLEmu_UpdateEnvelope(OplEmuOperator *op)
{
    OplEmuChip *chip = op->chip;
    // Uses the level from before this step, so a change made below is heard one sample later.
    op->totalAttenuation = static_cast<uint16_t>(*op->tremolo + op->totalLevel * 4 + op->envLevel
                                                 + (op->kslValue >> kslShift[op->ksl]));
    uint8_t regRate = 0;
    bool restart = false;
    // A key that arrives in the release state starts a new note; keying an operator that is still
    // held does not.
    if (op->key && op->envState == ENV_RELEASE) {
        restart = true;
        regRate = op->attackRate;
    } else {
        switch (op->envState) {
        case ENV_ATTACK: regRate = op->attackRate; break;
        case ENV_DECAY: regRate = op->decayRate; break;
        case ENV_SUSTAIN: regRate = op->sustain ? 0 : op->releaseRate; break;
        default: regRate = op->releaseRate; break;
        }
    }
    op->phaseReset = restart;
    // Without ksr only the top two bits of ksv count. Rate 15 with ksv 15 and ksr set gives 60 +
    // 15 = 75, whose high part 18 is capped at 15.
    uint8_t ks = static_cast<uint8_t>(op->channel->ksv >> (op->ksr ? 0 : 2));
    uint8_t rate = static_cast<uint8_t>(regRate * 4 + ks);
    uint8_t high = rate >> 2;
    uint8_t low = rate & 3;
    if (high >= 16)
        high = 15;
    uint8_t s = 0;
    if (regRate != 0) {
        if (high < 12) {
            if (chip->envPhase) {
                // envRateAdd is one more than the trailing zeros of the envelope timer, so each
                // step down in the high rate halves how often it matches. High 8, low 2 steps at
                // add 4 (one count in 16) and again at add 5 (one in 32), 1.5 times the speed of
                // low 0.
                switch (high + chip->envRateAdd) {
                case 12: s = 1; break;
                case 13: s = (low >> 1) & 1; break;
                case 14: s = low & 1; break;
                default: break;
                }
            }
        } else {
            // Fast rates move every sample or every second one, with larger steps: s = 1, 2 or 3
            // means 1, 2 or 4 units in decay.
            s = static_cast<uint8_t>((high & 3) + envIncrement[low][chip->sampleCounter & 3]);
            if (s >= 4)
                s = 3;
            if (s == 0)
                s = chip->envPhase;
        }
    }
    int32_t level = op->envLevel;
    // The fastest attack jumps straight to full level on the sample that restarts the note.
    int32_t base = (restart && high == 15) ? 0 : level;
    // The last 8 levels count as silent and snap to 0x1FF outside the attack.
    bool off = (level & 0x1F8) == 0x1F8;
    if (op->envState != ENV_ATTACK && !restart && off)
        base = 0x1FF;
    int32_t inc = 0;
    switch (op->envState) {
    case ENV_ATTACK:
        if (level == 0)
            op->envState = ENV_DECAY;
        else if (op->key && s > 0 && high != 15)
            inc = (~level << s) >> 4;
        break;
    case ENV_DECAY:
        // Equality is enough while falling towards the sustain level, since a step is at most 4
        // and the band is 16 wide.
        if ((level >> 4) == op->sustainLevel)
            op->envState = ENV_SUSTAIN;
        else if (!off && !restart && s > 0)
            inc = 1 << (s - 1);
        break;
    default:
        if (!off && !restart && s > 0)
            inc = 1 << (s - 1);
        break;
    }
    op->envLevel = static_cast<uint16_t>((base + inc) & 0x1FF);
    if (restart)
        op->envState = ENV_ATTACK;
    // Comes last so that a released key overrides any state chosen above.
    if (!op->key)
        op->envState = ENV_RELEASE;
}

void OPLEmu_AdvancePhase(OplEmuOperator *op)
{
    OplEmuChip *chip = op->chip;
    const OplEmuChannel *ch = op->channel;
    uint16_t f = ch->fnum;
    if (op->vibrato) {
        // The swing is the top three fnum bits, over eight positions: none at 0 and 4, half at odd
        // ones, full at 2 and 6, negative from 5 on. fnum 0x200 moves by 4 at most, or 2 at
        // shallow depth.
        int32_t range = (f >> 7) & 7;
        uint8_t p = chip->vibratoPos;
        if (!(p & 3))
            range = 0;
        else if (p & 1)
            range >>= 1;
        range >>= chip->vibratoShift;
        if (p & 4)
            range = -range;
        f = static_cast<uint16_t>(f + range);
    }
    // A cycle is 2^19 phase units. fnum 580 in block 4 with multiplier 1 steps 4640 a sample,
    // about 440 Hz at the native rate.
    uint32_t base = (static_cast<uint32_t>(f) << ch->block) >> 1;
    op->phaseOutput = static_cast<uint16_t>(op->phase >> 9);
    // phaseOutput was taken before the reset, so the new note starts from phase 0 on the next
    // sample.
    if (op->phaseReset)
        op->phase = 0;
    op->phase += (base * multTable[op->multiplier]) >> 1;

    uint32_t n = chip->noise & 1;
    bool rhythmMode = chip->rhythm & 0x20;
    if (op->number == 13) {
        // Kept for operators 16 and 17, which run later in the same tick. The tc bits used here
        // come from operator 17 one tick earlier.
        chip->hh2 = (op->phaseOutput >> 2) & 1;
        chip->hh3 = (op->phaseOutput >> 3) & 1;
        chip->hh7 = (op->phaseOutput >> 7) & 1;
        chip->hh8 = (op->phaseOutput >> 8) & 1;
        if (rhythmMode) {
            uint32_t x = (chip->hh2 ^ chip->hh7) | (chip->hh3 ^ chip->tc5) | (chip->tc3 ^ chip->tc5);
            op->phaseOutput = static_cast<uint16_t>((x << 9) | ((x ^ n) ? 0xD0 : 0x34));
        }
    } else if (op->number == 17 && rhythmMode) {
        chip->tc3 = (op->phaseOutput >> 3) & 1;
        chip->tc5 = (op->phaseOutput >> 5) & 1;
        uint32_t x = (chip->tc3 ^ chip->tc5) | (chip->tc5 ^ chip->hh3) | (chip->hh7 ^ chip->hh2);
        op->phaseOutput = static_cast<uint16_t>((x << 9) | 0x80);
    } else if (op->number == 16 && rhythmMode) {
        op->phaseOutput = static_cast<uint16_t>((chip->hh8 << 9) | ((chip->hh8 ^ n) << 8));
    }
    // A 23-bit feedback shift register, moved once per operator and so 36 times a tick. It must
    // start non-zero, or it would stay at 0.
    uint32_t b = ((chip->noise >> 14) ^ chip->noise) & 1;
    chip->noise = (chip->noise >> 1) | (b << 22);
}

int16_t OPLEmu_Wave(int waveform, uint16_t p, uint16_t a)
{
    // Bits 9 and 8 of the position select the half and quarter of the cycle that the shapes below
    // test.
    p &= 0x3FF;
    switch (waveform & 7) {
    case 0: return Output(SineLog(p), a, p & 0x200);
    case 1: return Output((p & 0x200) ? SILENT : SineLog(p), a, false);
    case 2: return Output(SineLog(p), a, false);
    case 3: return Output((p & 0x100) ? SILENT : tables.logSine[p & 0xFF], a, false);
    case 4: return Output(AlternatingLog(p), a, (p & 0x300) == 0x100);
    case 5: return Output(AlternatingLog(p), a, false);
    case 6: return Output(0, a, p & 0x200);
    default: {
        // A straight line in the log domain, hence an exponential decay: position 0x100 is 2048
        // log units, eight halvings. The second half runs backwards with the sign flipped.
        uint32_t x = (p & 0x200) ? (((p & 0x1FF) ^ 0x1FF) << 3) : ((p & 0x1FFu) << 3);
        return Output(x, a, p & 0x200);
    }
    }
}

// Rewires pointers only and copies no samples. It depends on type and algorithm, so both must be
// set before the call.
void OPLEmu_RouteChannel(OplEmuChannel *ch)
{
    OplEmuChip *chip = ch->chip;
    const int16_t *zero = &chip->zero;
    OplEmuOperator *o1 = ch->ops[0];
    OplEmuOperator *o2 = ch->ops[1];
    if (ch->type == 3) {
        // These four operators sound as separate drums without modulation; channel 6 keeps a
        // normal modulator and carrier for the bass drum.
        if (ch->number == 7 || ch->number == 8) {
            o1->modulation = zero;
            o2->modulation = zero;
        } else {
            o1->modulation = &o1->feedbackInput;
            o2->modulation = (ch->algorithm & 1) ? zero : &o1->output;
        }
        return;
    }
    // First channel of a pair: the call for its partner does the wiring.
    if (ch->algorithm & 8)
        return;
    if (ch->algorithm & 4) {
        OplEmuChannel *p = ch->pair;
        OplEmuOperator *p1 = p->ops[0];
        OplEmuOperator *p2 = p->ops[1];
        for (auto &out : p->outputs)
            out = zero;
        p1->modulation = &p1->feedbackInput;
        const int16_t *outs[4] = {zero, zero, zero, zero};
        // p1 and p2 belong to the first channel, o1 and o2 to the second. Case 0 chains all four;
        // 1 adds two chains of two; 2 adds p1 to a chain of three; 3 adds p1, the chain p2 to o1,
        // and o2.
        switch (ch->algorithm & 3) {
        case 0:
            p2->modulation = &p1->output;
            o1->modulation = &p2->output;
            o2->modulation = &o1->output;
            outs[0] = &o2->output;
            break;
        case 1:
            p2->modulation = &p1->output;
            o1->modulation = zero;
            o2->modulation = &o1->output;
            outs[0] = &p2->output;
            outs[1] = &o2->output;
            break;
        case 2:
            p2->modulation = zero;
            o1->modulation = &p2->output;
            o2->modulation = &o1->output;
            outs[0] = &p1->output;
            outs[1] = &o2->output;
            break;
        default:
            p2->modulation = zero;
            o1->modulation = &p2->output;
            o2->modulation = zero;
            outs[0] = &p1->output;
            outs[1] = &o1->output;
            outs[2] = &o2->output;
            break;
        }
        for (int i = 0; i < 4; i++)
            ch->outputs[i] = outs[i];
        return;
    }
    o1->modulation = &o1->feedbackInput;
    if (ch->algorithm & 1) {
        o2->modulation = zero;
        ch->outputs[0] = &o1->output;
        ch->outputs[1] = &o2->output;
    } else {
        o2->modulation = &o1->output;
        ch->outputs[0] = &o2->output;
        ch->outputs[1] = zero;
    }
    ch->outputs[2] = zero;
    ch->outputs[3] = zero;
}

void OPLEmu_Init(OplEmuChip *chip, uint32_t rate)
{
    // Also sets zero and zero8, the targets of every unconnected pointer; they must stay 0.
    std::memset(chip, 0, sizeof(*chip));
    for (int i = 0; i < 36; i++) {
        OplEmuOperator *op = &chip->ops[i];
        op->number = static_cast<uint8_t>(i);
        op->chip = chip;
        op->modulation = &chip->zero;
        op->tremolo = &chip->zero8;
        op->envLevel = 0x1FF;
        op->totalAttenuation = 0x1FF;
        op->envState = ENV_RELEASE;
    }
    for (int c = 0; c < 18; c++) {
        OplEmuChannel *ch = &chip->channels[c];
        ch->number = static_cast<uint8_t>(c);
        ch->chip = chip;
        ch->ops[0] = &chip->ops[channelBase[c]];
        ch->ops[1] = &chip->ops[channelBase[c] + 3];
        ch->ops[0]->channel = ch;
        ch->ops[1]->channel = ch;
        // Channels 0-2 pair with 3-5 in each bank; 6-8 have no partner.
        int local = c % 9;
        int bankBase = c - local;
        if (local < 3)
            ch->pair = &chip->channels[bankBase + local + 3];
        else if (local < 6)
            ch->pair = &chip->channels[bankBase + local - 3];
        else
            ch->pair = nullptr;
        for (auto &out : ch->outputs)
            out = &chip->zero;
        ch->type = 0;
        ch->leftMask = ch->rightMask = 0xFFFF;
        OPLEmu_RouteChannel(ch);
    }
    chip->noise = 1;
    chip->vibratoShift = 1;
    chip->tremoloShift = 4;
    // Output rate over native rate in 1/1024 units: 44100 Hz gives 908.
    chip->ratio = static_cast<int32_t>((static_cast<uint64_t>(rate) << 10) / OPLEMU_NATIVE_RATE);
    if (chip->ratio < 1)   // a rate below 49 Hz would stall the resampler
        chip->ratio = 1;
}

void OPLEmu_SetRegister(OplEmuChip *chip, uint16_t reg, uint8_t v)
{
    int bank = (reg >> 8) & 1;
    uint8_t r = reg & 0xFF;
    switch (r & 0xF0) {
    case 0x00:
        // Bits 0-2 pair channels 0-2, bits 3-5 channels 9-11, each with the channel 3 higher. Only
        // the types change here; the wiring follows with the next 0xC0 write.
        if (bank && r == 0x04) {
            for (int n = 0; n < 6; n++) {
                int a = n < 3 ? n : n + 6;
                bool set = (v >> n) & 1;
                chip->channels[a].type = set ? 1 : 0;
                chip->channels[a + 3].type = set ? 2 : 0;
            }
        } else if (bank && r == 0x05) {
            chip->opl3 = v & 1;
        } else if (!bank && r == 0x08) {
            chip->noteSelect = (v >> 6) & 1;
        }
        return;
    case 0x20: case 0x30: case 0x40: case 0x50: case 0x60: case 0x70:
    case 0x80: case 0x90: case 0xE0: case 0xF0:
        WriteOperator(chip, r, bank, v);
        return;
    default:
        break;
    }
    // Lies in the 0xB0 row, so it must be caught before the channel decoding, which drops numbers
    // above 8.
    if (r == 0xBD) {
        if (!bank)
            WriteRhythm(chip, v);
        return;
    }
    int local = r & 0x0F;
    if (local > 8)
        return;
    OplEmuChannel *ch = &chip->channels[local + 9 * bank];
    switch (r & 0xF0) {
    case 0xA0:
        if (chip->opl3 && ch->type == 2)
            return;
        ch->fnum = static_cast<uint16_t>((ch->fnum & 0x300) | v);
        UpdateFrequencyDerived(ch);
        CopyToPair(ch);
        break;
    case 0xB0:
        if (chip->opl3 && ch->type == 2)
            return;
        ch->fnum = static_cast<uint16_t>((ch->fnum & 0xFF) | ((v & 3) << 8));
        ch->block = (v >> 2) & 7;
        // Derived values come first, as CopyToPair passes on ksv, and the key last, so the note
        // starts at its new pitch.
        UpdateFrequencyDerived(ch);
        CopyToPair(ch);
        WriteChannelKey(ch, v & 0x20);
        break;
    case 0xC0:
        WriteFeedback(ch, v);
        break;
    default:
        break;
    }
}

void OPLEmu_QueueRegister(OplEmuChip *chip, uint16_t reg, uint8_t v)
{
    OplEmuWrite *w = &chip->writes[chip->writeIndex];
    // A slot still pending means the ring is full: its write, the oldest, is applied now and the
    // clock moves to its time, keeping the order.
    if (w->reg & 0x200) {
        OPLEmu_SetRegister(chip, w->reg & 0x1FF, w->value);
        chip->readIndex = (chip->writeIndex + 1) % OPLEMU_WRITEBUF_SIZE;
        chip->writeClock = w->time;
    }
    w->reg = static_cast<uint16_t>((reg & 0x1FF) | 0x200);
    w->value = v;
    // Writes are at least two native samples apart but not in the past: three writes on an idle
    // chip at clock 100 get 100, 102 and 104.
    uint64_t t = chip->lastWriteTime + 2;
    if (t < chip->writeClock)
        t = chip->writeClock;
    w->time = t;
    chip->lastWriteTime = t;
    chip->writeIndex = (chip->writeIndex + 1) % OPLEMU_WRITEBUF_SIZE;
}

void OPLEmu_Tick(OplEmuChip *chip, int16_t out[2])
{
    // The right sample is the sum from the previous tick, the left one from this tick.
    out[1] = Clamp(chip->mix[1]);
    for (int i = 0; i < 15; i++)
        ProcessOperator(&chip->ops[i]);
    int32_t sum = 0;
    // Operators 15-17 have not run yet, so the left sum takes their previous outputs; the right
    // sum does the same with 33-35.
    for (const OplEmuChannel &ch : chip->channels)
        sum += ChannelSum(&ch, ch.leftMask);
    chip->mix[0] = sum;
    for (int i = 15; i < 18; i++)
        ProcessOperator(&chip->ops[i]);
    out[0] = Clamp(chip->mix[0]);
    for (int i = 18; i < 33; i++)
        ProcessOperator(&chip->ops[i]);
    sum = 0;
    for (const OplEmuChannel &ch : chip->channels)
        sum += ChannelSum(&ch, ch.rightMask);
    chip->mix[1] = sum;
    for (int i = 33; i < 36; i++)
        ProcessOperator(&chip->ops[i]);

    if ((chip->sampleCounter & 0x3F) == 0x3F)
        chip->tremoloPos = (chip->tremoloPos + 1) % 210;
    // A triangle from 0 up to 105 and back over 210 steps of 64 samples, about 3.7 Hz.
    uint8_t tp = chip->tremoloPos > 104 ? static_cast<uint8_t>(210 - chip->tremoloPos) : chip->tremoloPos;
    chip->tremoloValue = tp >> chip->tremoloShift;
    if ((chip->sampleCounter & 0x3FF) == 0x3FF)
        chip->vibratoPos = (chip->vibratoPos + 1) & 7;
    chip->sampleCounter++;

    chip->envRateAdd = 0;
    // Counting trailing zeros of 0 is undefined, hence the test.
    if (chip->envTimer) {
        int zeros = __builtin_ctzll(chip->envTimer);
        chip->envRateAdd = zeros <= 12 ? static_cast<uint8_t>(zeros + 1) : 0;
    }
    // The timer normally counts every second sample; the carry adds a count after it wraps.
    if (chip->envTimerCarry || chip->envPhase) {
        if (chip->envTimer == ENV_TIMER_MAX) {
            chip->envTimer = 0;
            chip->envTimerCarry = 1;
        } else {
            chip->envTimer++;
            chip->envTimerCarry = 0;
        }
    }
    chip->envPhase ^= 1;

    // Stops at the first write not yet due. As the operators have already run, the writes are
    // heard from the next tick.
    for (;;) {
        OplEmuWrite *w = &chip->writes[chip->readIndex];
        if (!(w->reg & 0x200) || w->time > chip->writeClock)
            break;
        w->reg &= 0x1FF;
        OPLEmu_SetRegister(chip, w->reg, w->value);
        chip->readIndex = (chip->readIndex + 1) % OPLEMU_WRITEBUF_SIZE;
    }
    chip->writeClock++;
}

void OPLEmu_ResampledFrame(OplEmuChip *chip, int16_t out[2])
{
    // Each native tick uses up ratio units and each output frame adds 1024. At 908 the second
    // frame runs one tick and leaves 116.
    while (chip->position >= chip->ratio) {
        chip->prevSample[0] = chip->curSample[0];
        chip->prevSample[1] = chip->curSample[1];
        OPLEmu_Tick(chip, chip->curSample);
        chip->position -= chip->ratio;
    }
    // Linear interpolation: position is now below ratio, so the two weights are non-negative and
    // add up to ratio.
    for (int i = 0; i < 2; i++)
        out[i] = static_cast<int16_t>((chip->prevSample[i] * (chip->ratio - chip->position)
                                       + chip->curSample[i] * chip->position) / chip->ratio);
    chip->position += 1024;
}

void OPLEmu_RenderFrames(OplEmuChip *chip, int16_t *buffer, uint32_t frames)
{
    for (uint32_t i = 0; i < frames; i++)
        OPLEmu_ResampledFrame(chip, buffer + 2 * i);
}
