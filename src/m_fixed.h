// m_fixed.h: 16.16 fixed-point numbers, the arithmetic of the play simulation
// and the renderer. Results must be bit-identical on every machine.
#pragma once

#include <cstdint>

// Signed 16.16 fixed point: 1.0 is 0x10000.
using Fixed = int32_t;

constexpr int32_t FX_FRACBITS = 16;
constexpr Fixed   FX_UNIT     = 1 << FX_FRACBITS;
constexpr Fixed   FX_MAX      = INT32_MAX;
constexpr Fixed   FX_MIN      = INT32_MIN;

// The 64-bit product shifted right by 16 (with sign); the low 32 bits are
// kept, so results that do not fit wrap.
inline Fixed FX_Multiply(Fixed a, Fixed b)
{
    return static_cast<Fixed>(static_cast<uint32_t>((static_cast<int64_t>(a) * b) >> FX_FRACBITS));
}

// a / b with 16 fractional bits; saturates to FX_MAX or FX_MIN when the
// quotient would not fit, and for every division by zero.
Fixed FX_Divide(Fixed a, Fixed b);
