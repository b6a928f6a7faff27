// opl3emu.h: an emulated YMF262 (OPL3) FM chip, sample by sample at its native rate.
#pragma once
#include <cstdint>

constexpr int32_t OPLEMU_NATIVE_RATE = 49716;
constexpr int32_t OPLEMU_WRITEBUF_SIZE = 1024;

struct OplEmuChip;
struct OplEmuChannel;

struct OplEmuOperator {
    OplEmuChannel *channel;
    OplEmuChip    *chip;
    int16_t        output;
    int16_t        feedbackInput;
    const int16_t *modulation;      // another operator's output, own feedback input, or zero
    int16_t        previousOutput;
    uint16_t       envLevel;        // 9 bits: 0 loudest, 0x1FF silent
    uint16_t       totalAttenuation;
    uint8_t        envState;        // 0 attack, 1 decay, 2 sustain, 3 release
    uint8_t        kslValue;
    const uint8_t *tremolo;         // chip's tremolo value or zero
    uint8_t        vibrato, sustain, ksr, multiplier, ksl, totalLevel;
    uint8_t        attackRate, decayRate, sustainLevel, releaseRate, waveform;
    uint8_t        key;             // bit 0 channel key-on, bit 1 rhythm
    uint32_t       phaseReset;
    uint32_t       phase;
    uint16_t       phaseOutput;
    uint8_t        number;
};

struct OplEmuChannel {
    OplEmuOperator *ops[2];
    OplEmuChannel  *pair;
    OplEmuChip     *chip;
    const int16_t  *outputs[4];
    uint8_t         type;           // 0 two-operator, 1 first of pair, 2 second of pair, 3 rhythm
    uint16_t        fnum;
    uint8_t         block, feedback, connection, algorithm, ksv;
    uint16_t        leftMask, rightMask;
    uint8_t         number;
};

struct OplEmuWrite {
    uint64_t time;
    uint16_t reg;                   // bit 9: pending
    uint8_t  value;
};

struct OplEmuChip {
    OplEmuChannel  channels[18];
    OplEmuOperator ops[36];
    uint16_t sampleCounter;
    uint64_t envTimer;
    uint8_t  envTimerCarry, envPhase, envRateAdd;
    uint8_t  opl3, noteSelect, rhythm;
    uint8_t  vibratoPos, vibratoShift;
    uint8_t  tremoloValue, tremoloPos, tremoloShift;
    uint32_t noise;
    int16_t  zero;
    uint8_t  zero8;
    int32_t  mix[2];
    uint8_t  hh2, hh3, hh7, hh8, tc3, tc5;
    int32_t  ratio, position;
    int16_t  prevSample[2], curSample[2];
    uint64_t writeClock;
    uint32_t readIndex, writeIndex;
    uint64_t lastWriteTime;
    OplEmuWrite writes[OPLEMU_WRITEBUF_SIZE];
};

void OPLEmu_Init(OplEmuChip *chip, uint32_t rate);
void OPLEmu_SetRegister(OplEmuChip *chip, uint16_t reg, uint8_t value);   // applied at once
void OPLEmu_QueueRegister(OplEmuChip *chip, uint16_t reg, uint8_t value); // through the write buffer
void OPLEmu_Tick(OplEmuChip *chip, int16_t out[2]);                      // one native sample
void OPLEmu_ResampledFrame(OplEmuChip *chip, int16_t out[2]);            // one output-rate frame
void OPLEmu_RenderFrames(OplEmuChip *chip, int16_t *buffer, uint32_t frames);   // interleaved L, R
void OPLEmu_RouteChannel(OplEmuChannel *channel);

// operator units
void    OPLEmu_UpdateEnvelope(OplEmuOperator *op);
void    OPLEmu_AdvancePhase(OplEmuOperator *op);
int16_t OPLEmu_Wave(int waveform, uint16_t phase, uint16_t attenuation);
