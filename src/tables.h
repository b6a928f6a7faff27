// tables.h: binary angles and the built-in trigonometric tables.
#pragma once

#include <cstdint>

#include "m_fixed.h"

// A full turn is 2^32; addition wraps around the circle.
using BinaryAngle = uint32_t;

constexpr BinaryAngle ANG_45  = 0x20000000;
constexpr BinaryAngle ANG_90  = 0x40000000;
constexpr BinaryAngle ANG_180 = 0x80000000;
constexpr BinaryAngle ANG_270 = 0xC0000000;
constexpr BinaryAngle ANG_MAX = 0xFFFFFFFF;

// Fine angles: angle >> 19, 8192 a turn.
constexpr int32_t TAB_FINEANGLES        = 8192;
constexpr int32_t TAB_FINEMASK          = TAB_FINEANGLES - 1;
constexpr int32_t TAB_ANGLETOFINESHIFT  = 19;
constexpr int32_t TAB_FINESINE_SIZE     = TAB_FINEANGLES * 5 / 4;   // five quarter turns
constexpr int32_t TAB_FINETANGENT_SIZE  = TAB_FINEANGLES / 2;       // -90 .. +90 degrees
constexpr int32_t TAB_COSINE_OFFSET     = TAB_FINEANGLES / 4;

// Slopes 0/2048 .. 2048/2048 (0 to 45 degrees).
constexpr int32_t TAB_SLOPERANGE        = 2048;
constexpr int32_t TAB_SLOPETOANGLE_SIZE = TAB_SLOPERANGE + 1;

inline int32_t TAB_FineAngle(BinaryAngle angle)
{
    return static_cast<int32_t>(angle >> TAB_ANGLETOFINESHIFT);
}

extern const Fixed       TAB_FineSine[TAB_FINESINE_SIZE];
// The cosine of fine angle i (0..8191) is TAB_FineSine[i + 2048].
extern const Fixed      *const TAB_FineCosine;
// Entry i stands for the angle (i - 2048 + 0.5) fine steps.
extern const Fixed       TAB_FineTangent[TAB_FINETANGENT_SIZE];
// Entry i is the angle of the slope i / 2048.
extern const BinaryAngle TAB_SlopeToAngle[TAB_SLOPETOANGLE_SIZE];

// Index into TAB_SlopeToAngle of numerator / denominator, with
// numerator <= denominator expected; 2048 for tiny denominators. Inline:
// the renderer asks for two a seg and two a node box.
inline int32_t TAB_SlopeIndex(uint32_t numerator, uint32_t denominator)
{
    if (denominator < 512)
        return TAB_SLOPERANGE;
    const uint32_t index = (numerator << 3) / (denominator >> 8);
    return index <= static_cast<uint32_t>(TAB_SLOPERANGE) ? static_cast<int32_t>(index) : TAB_SLOPERANGE;
}
