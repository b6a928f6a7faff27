#include <gtest/gtest.h>

#include "m_random.h"

TEST(Random, TableMatchesItsChecks)
{
    int32_t sum = 0;
    for (uint8_t v : RNG_Table)
        sum += v;
    EXPECT_EQ(sum, 32986);
    // one sample per row start and the last entry
    EXPECT_EQ(RNG_Table[0], 0);
    EXPECT_EQ(RNG_Table[83], 0);
    EXPECT_EQ(RNG_Table[158], 255);
    EXPECT_EQ(RNG_Table[255], 249);
}

TEST(Random, FirstDrawsAfterClear)
{
    RNG_ClearRandom();
    EXPECT_EQ(RNG_PlayRandom(), 8);
    EXPECT_EQ(RNG_PlayRandom(), 109);
    EXPECT_EQ(RNG_PlayRandom(), 220);
    EXPECT_EQ(RNG_OtherRandom(), 8);   // the other stream did not move

    RNG_ClearRandom();
    EXPECT_EQ(P_RandomDifference(), 8 - 109);
    EXPECT_EQ(rng_play_index, 2);
    EXPECT_EQ(rng_other_index, 0);
    EXPECT_EQ(RNG_PlayRandom(), 220);
}

TEST(Random, StreamsWrapAndStayApart)
{
    RNG_ClearRandom();
    for (int i = 1; i < 256; ++i)
        EXPECT_EQ(RNG_OtherRandom(), RNG_Table[i]);
    EXPECT_EQ(RNG_OtherRandom(), 0);   // the 256th draw
    EXPECT_EQ(RNG_OtherRandom(), 8);
    EXPECT_EQ(rng_play_index, 0);

    // the difference wraps like two single draws
    rng_play_index = 254;
    EXPECT_EQ(P_RandomDifference(), RNG_Table[255] - RNG_Table[0]);
    EXPECT_EQ(rng_play_index, 0);
}
