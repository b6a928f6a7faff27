// Map utilities: distances, line sides, openings, blockmap links and walks,
// on records built by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "level_fixture.h"

#include "info.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "r_defs.h"

namespace {

constexpr Fixed U = FX_UNIT;

TEST(RoughDistance, SubtractsHalfTheSmallerSide)
{
    // Each result is |dx| + |dy| less half the smaller one, halved in integers: 3 and 4 give 3 + 4
    // - 1 = 6, and two sides of 10 units give 20 - 5 = 15.
    struct Case { Fixed dx, dy, want; } cases[] = {
        {3, 4, 6},
        {-4, 3, 6},
        {0, 0, 0},
        {-10 * U, -10 * U, 15 * U},
        {INT32_MIN, 0, INT32_MIN / 2},   // its negation stays negative and is the smaller
    };
    for (auto &c : cases)
        EXPECT_EQ(P_RoughDistance(c.dx, c.dy), c.want) << c.dx << "," << c.dy;
}

// A line from (x1, y1) to (x2, y2) in whole units, with its box and slope kind.
struct TestLine {
    // line.v1 and line.v2 point into this array, so a copied TestLine would still refer to the
    // vertices of the one it was copied from.
    Vertex v[2];
    Line   line{};

    TestLine(int x1, int y1, int x2, int y2)
    {
        v[0] = {x1 * U, y1 * U};
        v[1] = {x2 * U, y2 * U};
        line.v1 = &v[0];
        line.v2 = &v[1];
        line.dx = v[1].x - v[0].x;
        line.dy = v[1].y - v[0].y;
        line.box[BOX_TOP] = std::max(v[0].y, v[1].y);
        line.box[BOX_BOTTOM] = std::min(v[0].y, v[1].y);
        line.box[BOX_LEFT] = std::min(v[0].x, v[1].x);
        line.box[BOX_RIGHT] = std::max(v[0].x, v[1].x);
        // Vertical is tested first, so a line of no length would count as vertical. After that the
        // sign of dy ^ dx decides: (0, 10) to (10, 0) has opposite signs, the result is negative,
        // and so is the slope.
        if (line.dx == 0)
            line.slopeKind = SLOPE_VERTICAL;
        else if (line.dy == 0)
            line.slopeKind = SLOPE_HORIZONTAL;
        else
            line.slopeKind = (line.dy ^ line.dx) >= 0 ? SLOPE_POSITIVE : SLOPE_NEGATIVE;
        line.sideNum[1] = -1;
    }
};

TEST(LineSide, PointsOnEachSideAndOnTheLine)
{
    // Looking from v1 to v2, the right side is 0 and the left side is 1. north and south cover the
    // same points but run opposite ways, so their answers are swapped, even for a point exactly on
    // the line.
    TestLine north(0, 0, 0, 10), south(0, 10, 0, 0), east(0, 0, 10, 0), west(10, 0, 0, 0), diag(0, 0, 10, 10);
    struct Case { const char *what; const Line *line; Fixed x, y; int32_t want; } cases[] = {
        {"vertical up, on it",           &north.line, 0, 5 * U, 1},
        {"vertical up, east",            &north.line, 1, 5 * U, 0},
        {"vertical up, west",            &north.line, -1, 5 * U, 1},
        {"vertical down, on it",         &south.line, 0, 5 * U, 0},
        {"vertical down, east",          &south.line, U, 5 * U, 1},
        {"horizontal east, above",       &east.line, 5 * U, 1, 1},
        {"horizontal east, on it",       &east.line, 5 * U, 0, 0},
        {"horizontal west, on it",       &west.line, 5 * U, 0, 1},
        {"horizontal west, above",       &west.line, 5 * U, U, 0},
        {"diagonal, on it",              &diag.line, 5 * U, 5 * U, 1},
        {"diagonal, right of it",        &diag.line, 6 * U, 5 * U, 0},
        {"diagonal, left of it",         &diag.line, 5 * U, 6 * U, 1},
    };
    for (auto &c : cases)
        EXPECT_EQ(P_LineSideOfPoint(c.x, c.y, c.line), c.want) << c.what;
}

TEST(LineSide, BoxesBesideAndAcrossLines)
{
    TestLine vert(0, 0, 0, 10), vertDown(0, 10, 0, 0), horiz(0, 0, 10, 0), pos(0, 0, 10, 10), neg(0, 10, 10, 0);
    auto Box = [](int top, int bottom, int left, int right) {
        return std::vector<Fixed>{top * U, bottom * U, left * U, right * U};
    };
    // -1 means the box lies on both sides. The box from (5, 1) to (6, 2) is wholly right of the
    // rising diagonal and gives 0; the one from (4, 4) to (6, 6) has the diagonal through it.
    struct Case { const char *what; Line *line; std::vector<Fixed> box; int32_t want; } cases[] = {
        {"vertical, box east",        &vert.line, Box(5, 1, 1, 3), 0},
        {"vertical, box west",        &vert.line, Box(5, 1, -3, -1), 1},
        {"vertical, box across",      &vert.line, Box(5, 1, -1, 1), -1},
        {"vertical down, box east",   &vertDown.line, Box(5, 1, 1, 3), 1},
        {"horizontal, box above",     &horiz.line, Box(3, 1, 1, 5), 1},
        {"horizontal, box across",    &horiz.line, Box(1, -1, 1, 5), -1},
        {"positive, box below right", &pos.line, Box(2, 1, 5, 6), 0},
        {"positive, box across",      &pos.line, Box(6, 4, 4, 6), -1},
        {"negative, box above right", &neg.line, Box(9, 8, 8, 9), 1},
        {"negative, box across",      &neg.line, Box(6, 4, 4, 6), -1},
    };
    for (auto &c : cases)
        EXPECT_EQ(P_LineSideOfBox(c.box.data(), c.line), c.want) << c.what;

    // A slope kind that is none of the four. This box gave -1 when the line was vertical, so the 0
    // comes from the unmatched kind alone.
    vert.line.slopeKind = 7;
    EXPECT_EQ(P_LineSideOfBox(Box(5, 1, -1, 1).data(), &vert.line), 0);
}

TEST(LineOpening, TwoSectorsAndOneSidedLines)
{
    Sector front{}, back{};
    front.floorHeight = 8 * U;
    front.ceilingHeight = 128 * U;
    back.floorHeight = 24 * U;
    back.ceilingHeight = 96 * U;
    TestLine t(0, 0, 0, 10);
    t.line.frontSector = &front;
    t.line.backSector = &back;
    t.line.sideNum[1] = 3;
    // The gap runs from the lower ceiling, min(128, 96) = 96, down to the higher floor, max(8, 24)
    // = 24, which leaves 72. lowestFloor takes the other floor, 8.
    P_ComputeLineOpening(&t.line);
    EXPECT_EQ(lineOpening.top, 96 * U);
    EXPECT_EQ(lineOpening.bottom, 24 * U);
    EXPECT_EQ(lineOpening.range, 72 * U);
    EXPECT_EQ(lineOpening.lowestFloor, 8 * U);

    // A one-sided line sets only the range; the rest stays from before.
    t.line.sideNum[1] = -1;
    P_ComputeLineOpening(&t.line);
    EXPECT_EQ(lineOpening.range, 0);
    EXPECT_EQ(lineOpening.top, 96 * U);
    EXPECT_EQ(lineOpening.bottom, 24 * U);
    EXPECT_EQ(lineOpening.lowestFloor, 8 * U);
}

class BlockWalk : public ::testing::Test {
protected:
    TinyLevel level;
    MapObject things[4]{};

    void SetUp() override { level.Build(); }

    // The record is wiped before it is linked, so a slot must not be reused while lists still
    // point at it: its own links would be lost.
    MapObject *At(int i, Fixed x, Fixed y)
    {
        things[i] = MapObject{};
        things[i].x = x;
        things[i].y = y;
        P_LinkThing(&things[i]);
        return &things[i];
    }
};

// The callbacks get nothing but the object, so they report through this global, which has to be
// cleared before a walk is checked.
std::vector<MapObject *> visited;
int32_t Collect(MapObject *mo)
{
    visited.push_back(mo);
    return 1;
}
int32_t StopAtSecond(MapObject *mo)
{
    visited.push_back(mo);
    return visited.size() < 2;
}

TEST_F(BlockWalk, ThingsComeNewestFirstAndOutsideOnesAreNotFound)
{
    // 10 and 20 units both fall into column 8, row 8, while x = -2000 lies left of the grid. That
    // object still joins the sector's list, but no cell's.
    MapObject *a = At(0, 10 * U, 10 * U);
    MapObject *b = At(1, 20 * U, 20 * U);
    MapObject *outside = At(2, -2000 * U, 0);
    EXPECT_EQ(a->subsector, &level.ss[0]);
    EXPECT_EQ(level.sec[0].thingList, outside);
    EXPECT_EQ(outside->blockNext, nullptr);
    EXPECT_EQ(outside->blockPrev, nullptr);

    visited.clear();
    EXPECT_EQ(P_ForEachThingInBlock(8, 8, Collect), 1);
    EXPECT_EQ(visited, (std::vector<MapObject *>{b, a}));
    visited.clear();
    EXPECT_EQ(P_ForEachThingInBlock(8, 8, StopAtSecond), 0);
    EXPECT_EQ(visited.size(), 2u);

    // Unlinking the outside object leaves the cell heads alone.
    P_UnlinkThing(outside);
    EXPECT_EQ(level.links[8 * 16 + 8], b);
    P_UnlinkThing(b);
    EXPECT_EQ(level.links[8 * 16 + 8], a);
    EXPECT_EQ(level.sec[0].thingList, a);

    visited.clear();
    // One step past each edge of the 16 by 16 grid: the walk reports 1, as if it had run to its
    // end, without a single callback.
    for (auto [cx, cy] : {std::pair{-1, 0}, {0, -1}, {16, 0}, {0, 16}})
        EXPECT_EQ(P_ForEachThingInBlock(cx, cy, Collect), 1);
    EXPECT_TRUE(visited.empty());
}

std::vector<int32_t> lineVisits;
int32_t CollectLine(Line *line)
{
    lineVisits.push_back(static_cast<int32_t>(line - lines));
    return 1;
}
int32_t StopAtLine(Line *line)
{
    lineVisits.push_back(static_cast<int32_t>(line - lines));
    return 0;
}

TEST(BlockLines, EachLineOncePerSearchAndCellsOutsideTheLoadedTable)
{
    // Two cells: the first lists lines 0 and 1 (its first entry is a line
    // like any other), the second line 1.
    int16_t lump[] = {0, 0, 2, 1, 6, 9, 0, 1, -1, 1, -1};
    Line two[2]{};
    MapObject *links[2]{};
    lines = two;
    numLines = 2;
    blockmap = {};
    blockmap.lump = lump;
    // The offsets follow four leading words and count from the start of the lump: 6 leads to 0, 1,
    // -1 and 9 leads to 1, -1, where -1 ends a list.
    blockmap.offsets = lump + 4;
    blockmap.words = 11;
    blockmap.columns = 2;
    blockmap.rows = 1;
    blockmap.links = links;
    blockmap.cells = 2;

    validCount++;
    lineVisits.clear();
    EXPECT_EQ(P_ForEachLineInBlock(0, 0, CollectLine), 1);
    EXPECT_EQ(P_ForEachLineInBlock(1, 0, CollectLine), 1);
    EXPECT_EQ(lineVisits, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(two[1].validCount, validCount);

    validCount++;
    lineVisits.clear();
    EXPECT_EQ(P_ForEachLineInBlock(1, 0, CollectLine), 1);
    EXPECT_EQ(lineVisits, (std::vector<int32_t>{1}));

    validCount++;
    lineVisits.clear();
    EXPECT_EQ(P_ForEachLineInBlock(0, 0, StopAtLine), 0);
    EXPECT_EQ(lineVisits, (std::vector<int32_t>{0}));

    // Columns and rows changed after loading reach no cell past the table.
    validCount++;
    lineVisits.clear();
    // The wider grid admits column 2, but its index 2 is not below the 2 cells that were loaded.
    // Likewise row 3 of the taller grid gives index 3 * 2 + 0 = 6.
    blockmap.columns = 3;
    EXPECT_EQ(P_ForEachLineInBlock(2, 0, CollectLine), 1);
    blockmap.columns = 2;
    blockmap.rows = 5;
    EXPECT_EQ(P_ForEachLineInBlock(0, 3, CollectLine), 1);
    EXPECT_EQ(P_ForEachLineInBlock(-1, 0, CollectLine), 1);
    EXPECT_TRUE(lineVisits.empty());
    EXPECT_FALSE(P_BlockCellInside(0, 1));
    EXPECT_TRUE(P_BlockCellInside(1, 0));
    // The blockmap points at arrays local to this test, so it is emptied before they go out of
    // scope.
    blockmap = {};
}

}  // namespace
