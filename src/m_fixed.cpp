// m_fixed.cpp: fixed-point division.
#include "m_fixed.h"

Fixed FX_Divide(Fixed a, Fixed b)
{
    // Magnitudes by 32-bit negation: that of INT32_MIN stays negative, which
    // sends such a divisor to saturation and such a dividend to the division.
    const int32_t abs_a = a < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(a)) : a;
    const int32_t abs_b = b < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(b)) : b;

    if (b == 0 || (abs_a >> 14) >= abs_b)
        return ((a ^ b) < 0) ? FX_MIN : FX_MAX;

    const int64_t quotient = (static_cast<int64_t>(a) * FX_UNIT) / b;
    return static_cast<Fixed>(static_cast<uint32_t>(quotient));
}
