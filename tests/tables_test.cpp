/*
 * Pins the integer trigonometry tables to exact values, since a difference of one unit in an entry
 * counts as a failure. Angles are 32-bit numbers with 2^32 to the full circle, so sums wrap by
 * themselves, and the sine table divides that circle into 8192 steps. Sine is checked against a
 * formula plus a list of exceptions, tangent by symmetry and rise, and the slope table by
 * comparison with atan. The last test covers the division that turns a ratio into an index from 0
 * to 2048 for the slope table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <set>

#include "tables.h"

namespace {

// The value is 64 bits wide so that one type can hold both negative sines and tangents and
// unsigned 32-bit angles.
struct Entry { int index; int64_t value; };

// The entries where the game's sine table departs from the double formula.
const Entry sine_departures[] = {
    {455, 22433},   {1080, 48305},  {2268, 64600},  {3212, 41088},  {3324, 36556},
    {3640, 22433},  {3822, 13646},  {4147, -2588},  {4551, -22433}, {4959, -40299},
    {5174, -48236}, {6722, -59189}, {7111, -48305}, {7140, -47307}, {7170, -46251},
    {7328, -40299}, {7396, -37550}, {7420, -36556}, {7947, -12217}, {8077, -5747},
    {8140, -2588},  {8262, 3542},   {8306, 5747},   {8821, 30427},  {8823, 30516},
    {8963, 36556},  {9055, 40299},  {9259, 47861},  {9272, 48305},  {9325, 50064},
    {9451, 53912},  {9465, 54309},  {10019, 64600},
};

}  // namespace

TEST(Tables, Sizes)
{
    // 10240 is 8192 + 2048, five quarters of a circle. The extra quarter lets the cosine start
    // 2048 entries in and still run a full turn.
    EXPECT_EQ(std::size(TAB_FineSine), 10240u);
    EXPECT_EQ(std::size(TAB_FineTangent), 4096u);
    EXPECT_EQ(std::size(TAB_SlopeToAngle), 2049u);
    EXPECT_EQ(TAB_FineAngle(ANG_90), 2048);
    EXPECT_EQ(TAB_FineAngle(ANG_MAX), 8191);
    // 270 + 180 = 450 degrees, which wraps past 2^32 to 90. The cast cuts the sum to 32 bits in
    // case the constants are of a wider type.
    EXPECT_EQ(static_cast<BinaryAngle>(ANG_270 + ANG_180), ANG_90);
}

TEST(FineSine, FollowsTheFormulaBesideItsDepartures)
{
    std::set<int> departed;
    for (auto &d : sine_departures) {
        departed.insert(d.index);
        EXPECT_EQ(TAB_FineSine[d.index], d.value) << d.index;
    }
    // The set drops duplicates, so a size of 33 also proves that no index is listed twice.
    ASSERT_EQ(departed.size(), 33u);
    // every other entry is at least 0.00006 from an integer, so any sound double sine agrees
    for (int i = 0; i < 10240; i++) {
        if (departed.count(i))
            continue;
        // Entries are sampled in the middle of a step and cut toward zero. Entry 0 is 65536 *
        // sin(half a step) = 25.1, stored as 25; entry 4096 is -25 and not -26, as rounding down
        // would give. The peak stays at 65535 for the same reason.
        const auto want = static_cast<int32_t>(65536.0 * std::sin((i + 0.5) * 2 * M_PI / 8192));
        ASSERT_EQ(TAB_FineSine[i], want) << i;
    }
}

TEST(FineSine, KnownEntries)
{
    const Entry known[] = {
        {0, 25}, {1, 75}, {2, 125}, {3, 175}, {4, 226}, {5, 276}, {6, 326}, {7, 376},
        {2048, 65535}, {4096, -25}, {6144, -65535}, {8192, 25}, {10239, 65535},
    };
    for (auto &k : known)
        EXPECT_EQ(TAB_FineSine[k.index], k.value) << k.index;
    // the fifth quarter is computed, not copied from the first
    EXPECT_NE(TAB_FineSine[8262], TAB_FineSine[70]);
    // 8306 is 8192 + 114, the same angle one turn later, yet only the later entry is among the
    // departures. Filling the last quarter by copying the first would break both of these.
    EXPECT_NE(TAB_FineSine[8306], TAB_FineSine[114]);
}

TEST(FineSine, CosineIsTheSineAQuarterOn)
{
    EXPECT_EQ(TAB_FineCosine, &TAB_FineSine[2048]);
    EXPECT_EQ(TAB_FineCosine[0], 65535);
    EXPECT_EQ(TAB_FineCosine[2048], -25);
    // 2048 + 8191 = 10239: the last cosine entry is the last entry of the sine table.
    EXPECT_EQ(TAB_FineCosine[8191], TAB_FineSine[10239]);
}

TEST(FineTangent, KnownEntriesAndOddSymmetry)
{
    // The table runs from just above -90 to just below 90 degrees in half-step offsets, so no
    // entry is 0 and the sign changes between 2047 and 2048. The mirror of index i is 4095 - i:
    // 512 pairs with 3583, which is why 3584 holds a different magnitude.
    const Entry known[] = {
        {0, -170910304}, {1, -56965752}, {2, -34178904}, {512, -158046},
        {1024, -65485},  {1536, -27116}, {2047, -25},    {2048, 25},
        {2560, 27175},   {3072, 65586},  {3584, 158389}, {4095, 170910304},
    };
    for (auto &k : known)
        EXPECT_EQ(TAB_FineTangent[k.index], k.value) << k.index;
    for (int i = 0; i < 4096; i++)
        ASSERT_EQ(TAB_FineTangent[4095 - i], -TAB_FineTangent[i]) << i;
    for (int i = 1; i < 4096; i++)
        ASSERT_GT(TAB_FineTangent[i], TAB_FineTangent[i - 1]) << i;
}

TEST(SlopeToAngle, KnownEntriesAndRise)
{
    const Entry known[] = {
        {0, 0},           {1, 333772},       {2, 667544},       {256, 85004760},
        {512, 167458912}, {1024, 316933408}, {1536, 439875008}, {2047, 536704000},
        {2048, 536870912},
    };
    for (auto &k : known)
        EXPECT_EQ(TAB_SlopeToAngle[k.index], static_cast<BinaryAngle>(k.value)) << k.index;
    EXPECT_EQ(TAB_SlopeToAngle[2048], ANG_45);
    // Index i stands for the slope i / 2048, and 2^32 / (2 * pi) turns radians into angle units.
    // At 2048 the slope is 1 and the angle 2^29, which is ANG_45. The tolerance of 24 is in those
    // units.
    for (int i = 1; i <= 2048; i++) {
        ASSERT_GE(TAB_SlopeToAngle[i], TAB_SlopeToAngle[i - 1]) << i;
        // within float precision of the angle of the slope
        const double exact = std::atan(i / 2048.0) * 4294967296.0 / (2 * M_PI);
        ASSERT_NEAR(TAB_SlopeToAngle[i], exact, 24.0) << i;
    }
}

TEST(SlopeIndex, ClampsAndDivides)
{
    // The index is num * 8 / (den >> 8), limited to 2048: 32768 over 65536 gives 262144 / 256 =
    // 1024. Denominators below 512 have to be caught first. For 100 / 511 the formula would give
    // 800, and for 0 / 0 it would divide by zero.
    struct Case { uint32_t num, den; int32_t want; } cases[] = {
        {100, 511, 2048},                  // tiny denominators give the largest slope
        {0, 0, 2048},
        {1, 65536, 0},                     // 8 / 256
        {65536, 65536, 2048},
        {32768, 65536, 1024},
        {65536, 131072, 1024},
        {65537, 65536, 2048},              // above 2048 clamps
        {0xFFFFFFFF, 0xFFFFFFFF, 256},     // numerator x 8 wraps to 32 bits
        {0x20000000, 0x40000000, 0},       // 0x20000000 x 8 wraps to 0
        {512, 512, 2048},
    };
    for (auto &c : cases)
        EXPECT_EQ(TAB_SlopeIndex(c.num, c.den), c.want) << c.num << " / " << c.den;
}
