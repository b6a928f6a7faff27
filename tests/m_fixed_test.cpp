/*
 * Checks signed 16.16 fixed-point multiplication and division, where 65536 stands for 1, against
 * tables of exact results. Multiplication wraps when the result is too large, while division
 * saturates, and the tables concentrate on the values around those edges.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "m_fixed.h"

// The product is formed in 64 bits, shifted right by 16 and cut to 32 bits. For 3 times -0.5,
// 196608 * -32768 >> 16 gives -98304, which is -1.5.
TEST(FixedMultiply, ShiftsTheWideProductWithSign)
{
    struct Case { Fixed a, b, want; } cases[] = {
        {65536, 65536, 65536},
        {1, 1, 0},
        {-1, 1, -1},                       // arithmetic shift rounds down, not toward zero
        {-3, 1, -1},
        {-65537, 1, -2},
        {3 * 65536, -32768, -98304},
        {-3 * 65536, -32768, 98304},
        {-131072, -131072, 262144},
        {INT32_MAX, INT32_MAX, -65536},    // 0x3FFFFFFF00000001 >> 16, low 32 bits
        {INT32_MIN, INT32_MIN, 0},         // 2^46 wraps to 0
        {INT32_MIN, 65536, INT32_MIN},
        {INT32_MIN, -65536, INT32_MIN},    // 2^31 wraps
        {0x10000000, 0x100000, 0},         // 2^48: wraps, no saturation
    };
    for (auto &c : cases)
        EXPECT_EQ(FX_Multiply(c.a, c.b), c.want) << c.a << " * " << c.b;
}

// Saturates when |a| >> 14 is at least |b|, otherwise divides a * 65536 by b. With 65536 and 5 the
// test is 4 against 5, so it divides: 4294967296 / 5 gives 858993459. The saturated result is
// INT32_MIN when the signs differ and INT32_MAX when they agree.
TEST(FixedDivide, DividesOrSaturates)
{
    struct Case { Fixed a, b, want; } cases[] = {
        {196608, 131072, 98304},           // 3 / 2
        {-196608, 131072, -98304},
        {196608, -131072, -98304},
        {-196608, -131072, 98304},
        {65536, 5, 858993459},             // 4 < 5: still divides
        {-65536, 5, -858993459},
        {-1, 3, -21845},                   // truncates toward zero
        {1, -3, -21845},
        {65536, 2, INT32_MAX},             // 65536 >> 14 = 4 >= 2
        {-65536, 2, INT32_MIN},
        {65536, -2, INT32_MIN},
        {-65536, -2, INT32_MAX},
        {16383, 1, 1073676288},            // 16383 >> 14 = 0 < 1
        {16384, 1, INT32_MAX},
        {-16384, 1, INT32_MIN},            // |a| >> 14 = 1 >= 1
        {-16383, 1, -1073676288},
        {5, INT32_MIN, INT32_MIN},         // |INT32_MIN| stays negative: always saturates
        {-5, INT32_MIN, INT32_MAX},
        {INT32_MIN, -1, 0},                // magnitude negative, divides: 2^47 wraps to 0
        {INT32_MIN, 65536, INT32_MIN},
        {INT32_MIN, INT32_MIN, INT32_MAX},
    };
    for (auto &c : cases)
        EXPECT_EQ(FX_Divide(c.a, c.b), c.want) << c.a << " / " << c.b;
}

// With a zero divisor the dividend's sign alone picks the limit, and zero counts as positive.
TEST(FixedDivide, ByZeroSaturatesForEveryDividend)
{
    struct Case { Fixed a, want; } cases[] = {
        {0, INT32_MAX},
        {1, INT32_MAX},
        {65536, INT32_MAX},
        {INT32_MAX, INT32_MAX},
        {-1, INT32_MIN},
        {-65536, INT32_MIN},
        {INT32_MIN, INT32_MIN},            // its magnitude would otherwise reach the division
    };
    for (auto &c : cases)
        EXPECT_EQ(FX_Divide(c.a, 0), c.want) << c.a;
}
