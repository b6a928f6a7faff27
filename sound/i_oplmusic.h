// i_oplmusic.h: the OPL music module: songs played on the OPL chip with the GENMIDI instruments.
#pragma once

#include <cstdint>

#include "i_sound.h"

extern const MusicModule musicModuleOpl;   // devices 2 and 3

// The emulated executable's OPL driver version: 0, 1 or 2; it decides how
// notes find voices.
void    I_OPL_SetDriverVersion(int32_t version);
int32_t I_OPL_DriverVersion();

// The current instruments, for the OPL debug overlay ("-opldev"); always terminated.
void I_OPL_DescribeTracks(char *buffer, int32_t size);

// GENMIDI: 8-byte header, 175 instruments of 36 bytes, 175 names of 32 bytes.
constexpr int32_t GENMIDI_NUM_INSTRS = 128;
constexpr int32_t GENMIDI_NUM_PERCUSSION = 47;
constexpr int32_t GENMIDI_NUM_TOTAL = GENMIDI_NUM_INSTRS + GENMIDI_NUM_PERCUSSION;
constexpr int32_t GENMIDI_LUMP_SIZE = 8 + GENMIDI_NUM_TOTAL * 36 + GENMIDI_NUM_TOTAL * 32;

constexpr uint16_t GENMIDI_FLAG_FIXED = 0x0001;    // fixed pitch
constexpr uint16_t GENMIDI_FLAG_2VOICE = 0x0004;   // double voice

struct GenmidiOperator {
    uint8_t tremolo, attack, sustain, waveform, scale, level;
};

struct GenmidiVoice {
    GenmidiOperator modulator;
    uint8_t         feedback;
    GenmidiOperator carrier;
    int16_t         baseNoteOffset;
};

struct GenmidiInstrument {
    uint16_t     flags;
    uint8_t      fineTuning;
    uint8_t      fixedNote;
    GenmidiVoice voices[2];
};

// Reads a GENMIDI lump; false (nothing changed) when it is too short to hold the bank.
bool I_OPL_ReadGenmidi(const uint8_t *data, int32_t length, GenmidiInstrument *instruments,
                       char (*names)[33]);

// Settings bound to the configuration file; defaults before it is read.
extern const char *snd_dmxoption;  // ""
extern int         opl_io_port;    // 0x388
