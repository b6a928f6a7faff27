/*
 * Checks that M_EmptyBounds turns a box inside out and that M_GrowBounds then widens it point by
 * point.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "m_bbox.h"

TEST(BoundingBox, FirstPointMovesOneSidePerAxis)
{
    BoundingBox box;
    M_EmptyBounds(&box);
    EXPECT_EQ(box[BOX_TOP], INT32_MIN);
    EXPECT_EQ(box[BOX_BOTTOM], INT32_MAX);
    EXPECT_EQ(box[BOX_LEFT], INT32_MAX);
    EXPECT_EQ(box[BOX_RIGHT], INT32_MIN);

    M_GrowBounds(&box, 5, 7);
    EXPECT_EQ(box[BOX_LEFT], 5);
    EXPECT_EQ(box[BOX_BOTTOM], 7);
    EXPECT_EQ(box[BOX_RIGHT], INT32_MIN);
    EXPECT_EQ(box[BOX_TOP], INT32_MIN);

    // The first call moved left from INT32_MAX to 5 and skipped right; now 5 is not below left, so
    // right is tested and moves too.
    M_GrowBounds(&box, 5, 7);
    EXPECT_EQ(box[BOX_RIGHT], 5);
    EXPECT_EQ(box[BOX_TOP], 7);
}

TEST(BoundingBox, GrowsToCoverPoints)
{
    BoundingBox box;
    M_EmptyBounds(&box);
    const int32_t points[][2] = {{0, 0}, {-10, 20}, {30, -40}, {5, 5}, {30, 20}};
    for (auto &p : points)
        M_GrowBounds(&box, p[0], p[1]);
    EXPECT_EQ(box[BOX_LEFT], -10);
    EXPECT_EQ(box[BOX_RIGHT], 30);
    EXPECT_EQ(box[BOX_BOTTOM], -40);
    EXPECT_EQ(box[BOX_TOP], 20);
}
