/*
 * Tests for the column, span and fuzz drawers, the view window set-up and the view border, which
 * compare screen bytes with values worked out by hand. A draw test fills the global columnInputs
 * or spanInputs, calls a drawer directly or through the slots that R_SelectDrawers sets, and reads
 * ScreenBuffer back. Drawer slots, fuzz position and view window are globals that outlive a test,
 * so DrawTest sets them again before its tests. The border tests write a small WAD to a temporary
 * directory and check the back screen painted from its flats and patches.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d_mode.h"
#include "iwad_art.h"
#include "m_argv.h"
#include "qel_diagnostics.h"
#include "r_data.h"
#include "r_draw.h"
#include "temp_dir.h"
#include "v_video.h"
#include "w_wad.h"
#include "wad_writer.h"
#include "z_zone.h"

namespace {

// Fill value that marks untouched pixels. Columns drawn from tallSource through lightPlusOne give
// 1 to 128 or 201 to 208, so they cannot be mistaken for it.
constexpr uint8_t BACKGROUND = 0xEE;

// Sets up a 4 MiB zone on the first call and does nothing on later ones, so tests can call it in
// whatever order or selection they run.
void EnsureZone()
{
    static bool ready = false;
    if (!ready) {
        Z_InitForTest(4 << 20);
        ready = true;
    }
}

// Light table that adds 1, so a texel and its lit colour differ.
uint8_t lightPlusOne[256];
// A 256-row source whose second half differs from the first: texel i is
// i for i < 128 and 200 + (i AND 7) above, so reading past row 127 shows.
uint8_t tallSource[256];
// Flat texel (x, y) = 3x + 5y (mod 256): neighbours along x and y, and x and
// y swapped, all give different values.
uint8_t flat[4096];
// Colormaps for the fuzz drawer: map 6 adds 100.
ColorMap testColormaps[34];

// Takes absolute screen coordinates, not view ones, and does no range check. View column 9, row 5
// of the 96 x 48 window is Pixel(112 + 9, 60 + 5).
uint8_t Pixel(int32_t x, int32_t y)
{
    return ScreenBuffer[y * SCREENWIDTH + x];
}

// Fixture for the drawers: known source tables, a screen full of BACKGROUND and a small window in
// the middle of the screen, so that a stray write on any side of the view shows up in Changed().
class DrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *args[] = {"qel-vorn", "-nogui"};
        M_SetCommandLine(2, args);
        V_ResetForTest();
        memset(ScreenBuffer, BACKGROUND, SCREENBYTES);
        // The additions wrap in a byte: lightPlusOne[255] is 0, and the fuzz map turns 200 into
        // 44. The other 33 colormaps are identities, so a fuzz drawer using the wrong map would
        // leave values unchanged.
        for (int32_t i = 0; i < 256; i++) {
            lightPlusOne[i] = uint8_t(i + 1);
            tallSource[i] = i < 128 ? uint8_t(i) : uint8_t(200 + (i & 7));
            for (int32_t m = 0; m < 34; m++)
                testColormaps[m][i] = uint8_t(m == COLORMAP_FUZZ ? i + 100 : i);
        }
        for (int32_t i = 0; i < 4096; i++)
            flat[i] = uint8_t((i & 63) * 3 + (i >> 6) * 5);
        // The fuzz tests get their darkening from this global, while the column and span helpers
        // pass lightPlusOne in the inputs.
        colormaps = testColormaps;
        // With no current plane, drawing records no pixel owners; PlanePixelsRecordTheirOwner
        // relies on this for its last column.
        currentDiagnosticPlane = nullptr;
        // Both are cleared together because R_AdvanceFuzzPos compares them to tell whether fuzz
        // was drawn.
        fuzzPos = fuzzBasePos = 0;
        R_SelectDrawers(0);
        R_SetViewWindow(96, 48);   // screen size 3: the window's corner is (112, 60)
    }

    // Fills the column inputs for view column x, rows top to bottom inclusive. It also clears
    // remapTable, so a test that needs a remap has to set it after this call, not before.
    static void Column(int32_t x, int32_t top, int32_t bottom, Fixed middle, Fixed step,
                       const uint8_t *source = tallSource)
    {
        columnInputs.x = x;
        columnInputs.top = top;
        columnInputs.bottom = bottom;
        columnInputs.lightTable = lightPlusOne;
        columnInputs.source = source;
        columnInputs.textureMiddle = middle;
        columnInputs.step = step;
        columnInputs.remapTable = nullptr;
    }

    // Fills the span inputs for columns x1 to x2 inclusive. The positions are those of the first
    // column, and the steps are added for each column after it.
    static void Span(int32_t row, int32_t x1, int32_t x2, Fixed xpos, Fixed ypos, Fixed xstep, Fixed ystep)
    {
        spanInputs.row = row;
        spanInputs.firstX = x1;
        spanInputs.lastX = x2;
        spanInputs.xPosition = xpos;
        spanInputs.yPosition = ypos;
        spanInputs.xStep = xstep;
        spanInputs.yStep = ystep;
        spanInputs.source = flat;
        spanInputs.lightTable = lightPlusOne;
    }

    // The view column's screen pixels from view row first to last.
    static std::vector<int> ViewColumn(int32_t x, int32_t first, int32_t last)
    {
        // Held as int rather than uint8_t so that a failed comparison prints numbers instead of
        // characters.
        std::vector<int> out;
        for (int32_t r = first; r <= last; r++)
            out.push_back(Pixel(viewWindow.x + x, viewWindow.y + r));
        return out;
    }

    // Number of screen pixels that are not the background.
    static int32_t Changed()
    {
        // Scans the whole screen, so comparing the count with the expected number of pixels also
        // proves that nothing was drawn elsewhere. A pixel drawn with the value BACKGROUND would
        // not be counted.
        int32_t n = 0;
        for (int32_t i = 0; i < SCREENBYTES; i++)
            n += ScreenBuffer[i] != BACKGROUND;
        return n;
    }
};

// 1.0 in 16.16 fixed point, so ONE / 2 is half a texel.
constexpr Fixed ONE = 1 << 16;

// Traced for "one pixel": 30 + (10 - 24) = 16, and the light table makes it 17. Rows wrap at 128:
// in "negative rows wrap" the first row is 0 + (22 - 24) = -2, which becomes texel 126 and is lit
// to 127.
TEST_F(DrawTest, ColumnDrawsTexelsThroughTheLightTable)
{
    // centre row 24: frac at the top = middle + (top - 24) x step
    struct Case {
        const char *what;
        int32_t top, bottom;
        Fixed middle, step;
        std::vector<int> pixels;   // light[texel] from top to bottom
    } cases[] = {
        {"one pixel",             10, 10, 30 * ONE, ONE,     {17}},
        {"one texel a row",       20, 23, 30 * ONE, ONE,     {27, 28, 29, 30}},
        {"two rows a texel",      24, 27, 5 * ONE,  ONE / 2, {6, 6, 7, 7}},
        {"every other texel",     24, 26, 5 * ONE,  2 * ONE, {6, 8, 10}},
        {"wraps at 128 rows",     24, 27, 126 * ONE, ONE,    {127, 128, 1, 2}},
        {"negative rows wrap",    22, 24, 0,        ONE,     {127, 128, 1}},
        {"last row of the view",  47, 47, 0,        ONE,     {24}},
    };
    for (const Case &c : cases) {
        // Cleared for each case, or Changed() would also count the pixels of the cases before it.
        memset(ScreenBuffer, BACKGROUND, SCREENBYTES);
        Column(7, c.top, c.bottom, c.middle, c.step);
        R_DrawColumn();
        EXPECT_EQ(ViewColumn(7, c.top, c.bottom), c.pixels) << c.what;
        EXPECT_EQ(Changed(), int32_t(c.pixels.size())) << c.what;
    }
}

// Both ends of a run are inclusive. A column whose bottom lies above its top is allowed and draws
// nothing, whereas an empty span such as 6 to 5 is fatal, as SpansOffTheViewAreFatal expects.
TEST_F(DrawTest, EmptyColumnsAndSpansOfOneDraw)
{
    Column(3, 11, 10, 0, ONE);
    R_DrawColumn();
    R_DrawColumnWide();
    R_DrawRemappedColumn();
    R_DrawFuzzColumn();
    EXPECT_EQ(Changed(), 0);

    Span(5, 9, 9, 0, 0, ONE, 0);
    R_DrawSpan();
    EXPECT_EQ(Changed(), 1);
    EXPECT_EQ(Pixel(112 + 9, 60 + 5), lightPlusOne[flat[0]]);
}

// The order of the two tables shows in the result: texel 127 is remapped to 128 and lit to 129,
// while lighting first would give 128 and then a remapped 127. Texels 128 and 129 hold 200 and
// 201, which come out as 56 and 55; a drawer that wrapped at 128 would read 0 and 1 instead.
TEST_F(DrawTest, RemappedColumnTranslatesBeforeLightingAndDoesNotWrap)
{
    uint8_t remap[256];
    for (int32_t i = 0; i < 256; i++)
        remap[i] = uint8_t(255 - i);
    Column(0, 24, 26, 127 * ONE, ONE);
    columnInputs.remapTable = remap;
    R_DrawRemappedColumn();
    // texels 127, 128, 129: the second half of the source is read, not row 0
    EXPECT_EQ(ViewColumn(0, 24, 26), (std::vector<int>{
        lightPlusOne[remap[127]], lightPlusOne[remap[200]], lightPlusOne[remap[201]]}));
}

// In low detail the inputs hold logical columns, and the wide drawers write screen columns 2x and
// 2x + 1. Rows are not doubled, so two rows give four pixels: 30 + (30 - 24) = 36 lit to 37, then
// 38, both side by side.
TEST_F(DrawTest, LowDetailWritesEachColumnTwice)
{
    R_SelectDrawers(1);
    Column(47, 30, 31, 30 * ONE, ONE);
    currentColumnDrawer();
    // logical column 47 is screen columns 94 and 95 of the window, its last two
    EXPECT_EQ(ViewColumn(94, 30, 31), (std::vector<int>{37, 38}));
    EXPECT_EQ(ViewColumn(95, 30, 31), (std::vector<int>{37, 38}));
    EXPECT_EQ(Changed(), 4);

    uint8_t remap[256];
    for (int32_t i = 0; i < 256; i++)
        remap[i] = uint8_t(i ^ 0x40);
    // Cleared so that the count below covers the remapped column alone.
    memset(ScreenBuffer, BACKGROUND, SCREENBYTES);
    Column(2, 24, 24, 3 * ONE, ONE);
    columnInputs.remapTable = remap;
    remappedColumnDrawer();
    EXPECT_EQ(Pixel(112 + 4, 84), lightPlusOne[3 ^ 0x40]);
    EXPECT_EQ(Pixel(112 + 5, 84), lightPlusOne[3 ^ 0x40]);
    EXPECT_EQ(Changed(), 2);
}

// All five slots have to switch together, as a normal drawer left in one of them would treat a
// logical column as a screen column. Going to low detail and back shows that both settings
// overwrite the slots.
TEST_F(DrawTest, DrawerSlotsFollowTheDetailLevel)
{
    R_SelectDrawers(1);
    EXPECT_EQ(currentColumnDrawer, &R_DrawColumnWide);
    EXPECT_EQ(baseColumnDrawer, &R_DrawColumnWide);
    EXPECT_EQ(fuzzColumnDrawer, &R_DrawFuzzColumnWide);
    EXPECT_EQ(remappedColumnDrawer, &R_DrawRemappedColumnWide);
    EXPECT_EQ(spanDrawer, &R_DrawSpanWide);
    R_SelectDrawers(0);
    EXPECT_EQ(currentColumnDrawer, &R_DrawColumn);
    EXPECT_EQ(baseColumnDrawer, &R_DrawColumn);
    EXPECT_EQ(fuzzColumnDrawer, &R_DrawFuzzColumn);
    EXPECT_EQ(remappedColumnDrawer, &R_DrawRemappedColumn);
    EXPECT_EQ(spanDrawer, &R_DrawSpan);
}

// EXPECT_EXIT runs the drawer in a child process, so the fatal exit does not end the test and the
// parent's screen stays as it was. The wide drawers report the logical column they were given, so
// column 48 is named as 48 although it would land on 96.
TEST_F(DrawTest, ColumnsOutsideTheViewAreFatal)
{
    // Most fuzz cases start at row 1 because the fuzz drawer narrows a top of 0 to 1. Only the
    // exact edge rows are narrowed: -2 and 48 are still out of range and fatal.
    struct Case { ColumnDrawer drawer; int32_t x, top, bottom; const char *message; } cases[] = {
        {R_DrawColumn,             0, -1, 5,  "R_DrawColumn: -1 to 5 at 0"},
        {R_DrawColumn,             0, 0, 48,  "R_DrawColumn: 0 to 48 at 0"},    // the view is 48 rows
        {R_DrawColumn,             96, 0, 5,  "R_DrawColumn: 0 to 5 at 96"},    // and 96 columns
        {R_DrawColumn,             -1, 0, 5,  "R_DrawColumn: 0 to 5 at -1"},
        {R_DrawRemappedColumn,     96, 0, 5,  "R_DrawColumn: 0 to 5 at 96"},
        {R_DrawColumnWide,         48, 0, 5,  "R_DrawColumn: 0 to 5 at 48"},    // screen columns 96, 97
        {R_DrawRemappedColumnWide, 48, 0, 5,  "R_DrawColumn: 0 to 5 at 48"},
        {R_DrawFuzzColumn,         96, 1, 5,  "R_DrawFuzzColumn: 1 to 5 at 96"},
        {R_DrawFuzzColumn,         0, -2, 5,  "R_DrawFuzzColumn: -2 to 5 at 0"},
        {R_DrawFuzzColumn,         0, 1, 48,  "R_DrawFuzzColumn: 1 to 48 at 0"},
        {R_DrawFuzzColumnWide,     48, 1, 5,  "R_DrawFuzzColumn: 1 to 5 at 48"},
    };
    uint8_t remap[256] = {};
    for (const Case &c : cases) {
        Column(c.x, c.top, c.bottom, 0, ONE);
        // Column has just cleared this field and the remapped drawers need a table, so it is set
        // after that call.
        columnInputs.remapTable = remap;
        EXPECT_EXIT(c.drawer(), ::testing::ExitedWithCode(255), c.message) << c.message;
    }
}

// A flat index is (y AND 63) x 64 + (x AND 63), taken from the whole part of each position.
// Position -1 therefore reads texel 63 on both axes, 6402 reads column 2, and half steps visit 0,
// 0.5 and 1, giving indices 0, 0 and 65.
TEST_F(DrawTest, SpanDrawsAFlatThatRepeatsEvery64Units)
{
    struct Case {
        const char *what;
        Fixed x, y, xstep, ystep;
        std::vector<int> texels;   // flat indices from the first column
    } cases[] = {
        {"along x",           5 * ONE, 3 * ONE, ONE, 0,       {3 * 64 + 5, 3 * 64 + 6, 3 * 64 + 7}},
        {"across the x seam", 62 * ONE, 0, ONE, 0,            {62, 63, 0}},
        {"along y",           1 * ONE, 62 * ONE, 0, ONE,      {62 * 64 + 1, 63 * 64 + 1, 1}},
        {"negative positions", -ONE, -ONE, 0, 0,              {63 * 64 + 63, 63 * 64 + 63, 63 * 64 + 63}},
        {"half steps",        0, 0, ONE / 2, ONE / 2,         {0, 0, 64 + 1}},
        {"far outside",       (64 * 100 + 2) * ONE, 0, 0, 0, {2, 2, 2}},
    };
    for (const Case &c : cases) {
        memset(ScreenBuffer, BACKGROUND, SCREENBYTES);
        Span(10, 20, 22, c.x, c.y, c.xstep, c.ystep);
        R_DrawSpan();
        std::vector<int> got, want;
        for (int32_t i = 0; i < 3; i++) {
            got.push_back(Pixel(112 + 20 + i, 70));
            // The expected value goes through the same flat and light table as the drawer, so the
            // case table only has to list texel indices.
            want.push_back(lightPlusOne[flat[c.texels[i]]]);
        }
        EXPECT_EQ(got, want) << c.what;
        EXPECT_EQ(Changed(), 3) << c.what;
    }
}

// The texture advances once per logical column, so each texel covers two pixels.
TEST_F(DrawTest, LowDetailSpanCoversTwiceTheColumns)
{
    R_SetViewWindow(320, 200);
    R_SelectDrawers(1);
    Span(0, 10, 20, 0, 0, ONE, 0);
    spanDrawer();
    // The wide drawer doubles the span's ends in place, so spanInputs has to be filled again
    // before another draw. lastX is the left column of the last pair: 20 becomes 40, and pixels 20
    // to 41 are written, 22 in all.
    EXPECT_EQ(spanInputs.firstX, 20);
    EXPECT_EQ(spanInputs.lastX, 40);
    for (int32_t x = 20; x <= 41; x++)
        EXPECT_EQ(Pixel(x, 0), lightPlusOne[flat[(x - 20) / 2]]) << x;
    EXPECT_EQ(Changed(), 22);
}

// The limits come from the current view, not from the screen, so row 48 is fatal in the 96 x 48
// window but would be valid in a taller one.
TEST_F(DrawTest, SpansOffTheViewAreFatal)
{
    struct Case { SpanDrawer drawer; int32_t row, x1, x2; const char *message; } cases[] = {
        {R_DrawSpan,     48, 0, 5,  "R_DrawSpan: 0 to 5 at 48"},   // the view's height
        {R_DrawSpan,     -1, 0, 5,  "R_DrawSpan: 0 to 5 at -1"},
        {R_DrawSpan,     0, 6, 5,   "R_DrawSpan: 6 to 5 at 0"},
        {R_DrawSpan,     0, -1, 5,  "R_DrawSpan: -1 to 5 at 0"},
        {R_DrawSpan,     0, 0, 96,  "R_DrawSpan: 0 to 96 at 0"},
        {R_DrawSpanWide, 0, 0, 48,  "R_DrawSpan: 0 to 48 at 0"},
    };
    for (const Case &c : cases) {
        Span(c.row, c.x1, c.x2, 0, 0, 0, 0);
        EXPECT_EXIT(c.drawer(), ::testing::ExitedWithCode(255), c.message) << c.message;
    }
    // a full-height view ends at row 199
    R_SetViewWindow(320, 200);
    Span(200, 0, 5, 0, 0, 0, 0);
    EXPECT_EXIT(R_DrawSpan(), ::testing::ExitedWithCode(255), "R_DrawSpan: 0 to 5 at 200");
    // The largest span that is still valid: the last row at full width, which is 320 pixels.
    Span(199, 0, 319, 0, 0, 0, 0);
    R_DrawSpan();
    EXPECT_EQ(Changed(), 320);
}

// Checks that span and column pixels are tagged with currentDiagnosticPlane in pixelOwners,
// including both halves of a low-detail column, and that remapped columns and draws without a
// current plane leave no tag.
TEST_F(DrawTest, PlanePixelsRecordTheirOwner)
{
    EnsureZone();
    static const uint8_t colors[16] = {};
    QEL_InitDiagnostics(colors, 16, 128);
    visplaneDiagScreen = ScreenBuffer;
    // Only the address matters: it is a distinct non-null value to compare with, and no real plane
    // stands behind it.
    const Visplane *plane = reinterpret_cast<const Visplane *>(&colors[1]);

    currentDiagnosticPlane = plane;
    Span(2, 0, 3, 0, 0, ONE, 0);
    R_DrawSpan();
    Column(10, 5, 6, 0, ONE);
    R_DrawColumn();
    R_SelectDrawers(1);
    Column(20, 8, 8, 0, ONE);
    currentColumnDrawer();
    uint8_t remap[256] = {};
    Column(30, 9, 9, 15 * ONE, ONE);   // texel 0: this drawer does not wrap
    columnInputs.remapTable = remap;
    remappedColumnDrawer();   // sprites are never a plane's
    currentDiagnosticPlane = nullptr;
    Column(5, 20, 20, 0, ONE);
    R_DrawColumn();

    std::vector<int32_t> owned;
    // The scan runs in screen order, so the expected list below has to be sorted by row and then
    // by column.
    for (int32_t i = 0; i < SCREENBYTES; i++)
        if (pixelOwners[i] != nullptr) {
            EXPECT_EQ(pixelOwners[i], plane);
            owned.push_back(i);
        }
    auto at = [](int32_t x, int32_t row) { return (60 + row) * SCREENWIDTH + 112 + x; };
    EXPECT_EQ(owned, (std::vector<int32_t>{at(0, 2), at(1, 2), at(2, 2), at(3, 2), at(10, 5), at(10, 6),
                                            at(40, 8), at(41, 8)}));
    // The owner table outlives the test, so its tags are cleared for whatever runs next.
    memset(pixelOwners, 0, SCREENBYTES * sizeof *pixelOwners);
}

// ---------------------------------------------------------------------------
// Fuzz

class FuzzTest : public DrawTest {
protected:
    // Row numbers in view column 0 make each result show which row it was copied from and how
    // often it was darkened: 102 is row 2 darkened once, 202 is row 2 darkened twice.
    void SetUp() override
    {
        DrawTest::SetUp();
        // view column 0 holds its view row number
        for (int32_t r = 0; r < 48; r++)
            ScreenBuffer[(60 + r) * SCREENWIDTH + 112] = uint8_t(r);
    }
};

// One pass through the fuzz colormap; F(F(v)) is a pixel copied from a row that had itself been
// fuzzed already.
uint8_t F(int v) { return uint8_t(v + 100); }

// The fuzz drawer reads a neighbouring row, so the view's edge rows need care. Row 0 is skipped,
// rows 1 to 46 use the offsets, and row 47 is drawn separately: an offset pointing below the view
// makes it read itself.
TEST_F(FuzzTest, WholeViewColumnKeepsInsideTheView)
{
    struct Case { int32_t start; int lastRow; } cases[] = {
        // 46 rows go through the offsets; the last row reads the offset after them
        {0, F(47)},      // offset 46 is +320: the last row copies itself
        {2, F(F(47))},   // offset 48 is -320: it copies row 46, which took row 47
    };
    for (const Case &c : cases) {
        // drawn twice, with different pixels around the view: a read outside
        // the view would make the two columns differ
        std::vector<int> first;
        for (uint8_t outside : {uint8_t(0x11), BACKGROUND}) {
            // Run again for each pass because the previous draw has overwritten the row numbers
            // and narrowed the inputs. It also resets fuzzPos, so the start value has to be
            // assigned after it.
            SetUp();
            for (int32_t y = 0; y < SCREENHEIGHT; y++)
                if (y < 60 || y >= 108)
                    ScreenBuffer[y * SCREENWIDTH + 112] = outside;
            fuzzPos = c.start;
            Column(0, 0, 47, 0, 0);
            R_DrawFuzzColumn();
            EXPECT_EQ(columnInputs.top, 1);
            EXPECT_EQ(columnInputs.bottom, 46);
            // Only the 46 middle rows advance the position. The last row looks at the next offset
            // without using it up, so a start of 0 ends at 46 and a start of 2 at 48.
            EXPECT_EQ(fuzzPos, (c.start + 46) % FUZZTABLE) << c.start;
            std::vector<int> column = ViewColumn(0, 0, 47);
            EXPECT_EQ(column[0], 0) << c.start;   // the first row is left alone
            // From start 0, row 45 takes row 46 from below and row 46 then takes row 45 from
            // above, so it is darkened twice. From start 2, row 46 takes row 47 from below,
            // darkened once.
            EXPECT_EQ(column[46], c.start == 0 ? F(F(46)) : F(47)) << c.start;
            EXPECT_EQ(column[47], c.lastRow) << c.start;
            if (first.empty())
                first = column;
            else
                EXPECT_EQ(column, first) << "read outside the view, start " << c.start;
        }
    }
}

// Rows are drawn from top to bottom in place, so an upward offset reads a finished row. Row 1
// takes row 2 and becomes 102; row 2 then takes row 1 and becomes 202.
TEST_F(FuzzTest, EachRowTakesTheDarkenedRowAboveOrBelow)
{
    // offsets +, -, +, -, +, +, -: rows above were fuzzed already, rows below not yet
    Column(0, 1, 7, 0, 0);
    R_DrawFuzzColumn();
    EXPECT_EQ(ViewColumn(0, 0, 8), (std::vector<int>{
        0, F(2), F(F(2)), F(4), F(F(4)), F(6), F(7), F(F(7)), 8}));
    EXPECT_EQ(fuzzPos, 7);
}

// Starting near the end of the 50 offsets, four rows use 48, 49, 0 and 1. Row 13 reads row 12,
// which already holds darkened row 13, so its own value comes back darkened twice as 213.
TEST_F(FuzzTest, PositionCyclesThroughTheTable)
{
    fuzzPos = 48;
    Column(0, 10, 13, 0, 0);
    R_DrawFuzzColumn();   // offsets 48 (-), 49 (+), 0 (+), 1 (-)
    EXPECT_EQ(ViewColumn(0, 10, 13), (std::vector<int>{F(9), F(12), F(13), F(F(13))}));
    EXPECT_EQ(fuzzPos, 2);
}

// The position moves once per row, not once per pixel: two rows of two pixels leave it at 2.
// Different values in the neighbouring screen column show that each half copies from its own
// column, as 53 becomes 153 and then 253.
TEST_F(FuzzTest, LowDetailUsesOneOffsetForBothColumns)
{
    R_SelectDrawers(1);
    for (int32_t r = 0; r < 48; r++)
        ScreenBuffer[(60 + r) * SCREENWIDTH + 113] = uint8_t(50 + r);
    Column(0, 2, 3, 0, 0);
    fuzzColumnDrawer();   // offsets 0 (+), 1 (-)
    EXPECT_EQ(ViewColumn(0, 2, 3), (std::vector<int>{F(3), F(F(3))}));
    EXPECT_EQ(ViewColumn(1, 2, 3), (std::vector<int>{F(53), F(F(53))}));
    EXPECT_EQ(fuzzPos, 2);
}

// fuzzBasePos holds the position at which a tic's frames start, and fuzzPos moves as they draw.
// R_AdvanceFuzzPos steps the pattern only if the two are equal, then stores the result in both;
// R_RestoreFuzzPos copies the base back, so redrawing within a tic repeats the same pattern.
TEST(FuzzPosition, OneStepPerTicWhateverIsDrawn)
{
    EXPECT_EQ(fuzzOffsets[0], 320);
    EXPECT_EQ(fuzzOffsets[49], 320);
    int32_t below = 0;
    for (int32_t v : fuzzOffsets)
        below += v == 320;
    EXPECT_EQ(below, 29);   // 29 rows below, 21 above

    // a tic without fuzz steps the pattern; 49 wraps to 0
    fuzzPos = fuzzBasePos = 49;
    R_AdvanceFuzzPos();
    EXPECT_EQ(fuzzPos, 0);
    EXPECT_EQ(fuzzBasePos, 0);
    // a tic whose frames drew fuzz keeps where the drawing left off
    fuzzPos = 17;
    R_AdvanceFuzzPos();
    EXPECT_EQ(fuzzPos, 17);
    EXPECT_EQ(fuzzBasePos, 17);
    // every frame of the tic starts from there
    fuzzPos = 33;
    R_RestoreFuzzPos();
    EXPECT_EQ(fuzzPos, 17);
}

// ---------------------------------------------------------------------------
// View window

TEST(ViewWindowLayout, EachScreenSizePlacesTheView)
{
    // screen size (blocks) -> the view set-up's size in screen pixels
    struct Case { int32_t blocks, width, height, x, y; } cases[] = {
        {3,  96,  48,  112, 60},
        {4,  128, 64,  96,  52},
        {5,  160, 80,  80,  44},
        {6,  192, 96,  64,  36},
        {7,  224, 112, 48,  28},
        {8,  256, 128, 32,  20},
        {9,  288, 144, 16,  12},
        {10, 320, 168, 0,   0},
        {11, 320, 200, 0,   0},
    };
    for (const Case &c : cases) {
        R_SetViewWindow(c.width, c.height);
        EXPECT_EQ(viewWindow.x, c.x) << c.blocks;
        EXPECT_EQ(viewWindow.y, c.y) << c.blocks;
        EXPECT_EQ(viewWindow.width, c.width) << c.blocks;
        EXPECT_EQ(viewWindow.height, c.height) << c.blocks;
        EXPECT_EQ(viewWindow.centerY, c.height / 2) << c.blocks;
        // columnOffset already includes the window's x, while rowStart is the offset of the screen
        // row's first pixel. A pixel is therefore rowStart[row] + columnOffset[column], and the
        // window's x must not be added again.
        EXPECT_EQ(viewWindow.columnOffset[0], c.x) << c.blocks;
        EXPECT_EQ(viewWindow.columnOffset[c.width - 1], c.x + c.width - 1) << c.blocks;
        EXPECT_EQ(viewWindow.rowStart[0], c.y * SCREENWIDTH) << c.blocks;
        EXPECT_EQ(viewWindow.rowStart[c.height - 1], (c.y + c.height - 1) * SCREENWIDTH) << c.blocks;
    }
}

TEST(ViewWindowLayout, LowDetailHalvesTheLogicalColumns)
{
    // low detail at sizes 3 and 10: logical column x lands on screen columns 2x, 2x + 1
    struct Case { int32_t width, height, logicalLast, screenLast; } cases[] = {
        {96, 48, 47, 112 + 95},
        {320, 168, 159, 319},
    };
    const char *args[] = {"qel-vorn", "-nogui"};
    M_SetCommandLine(2, args);
    for (const Case &c : cases) {
        V_ResetForTest();
        R_SetViewWindow(c.width, c.height);
        R_SelectDrawers(1);
        // The tables are uniform, so the pixel is 9 whichever texel is read. 128 bytes are enough
        // because the column drawer wraps: row 0 of the 48-row view asks for texel -24 and reads
        // 104.
        static uint8_t source[128], light[256];
        memset(source, 3, sizeof source);
        memset(light, 9, sizeof light);
        columnInputs = {c.logicalLast, 0, 0, light, source, 0, 1 << 16, nullptr};
        currentColumnDrawer();
        EXPECT_EQ(ScreenBuffer[viewWindow.y * SCREENWIDTH + c.screenLast - 1], 9) << c.width;
        EXPECT_EQ(ScreenBuffer[viewWindow.y * SCREENWIDTH + c.screenLast], 9) << c.width;
    }
    // The slots are global, so high detail is put back for later tests.
    R_SelectDrawers(0);
}

// A view narrower than the screen may be at most 168 rows high, which is why 288 x 176 is refused
// although it would fit on the screen: centring it would put its top at row -4. An empty view is
// refused too.
TEST(ViewWindowLayout, SizesOffTheScreenAreFatal)
{
    const char *args[] = {"qel-vorn", "-nogui"};
    M_SetCommandLine(2, args);
    EXPECT_EXIT(R_SetViewWindow(352, 200), ::testing::ExitedWithCode(255), "R_SetViewWindow: bad view size 352x200");
    EXPECT_EXIT(R_SetViewWindow(320, 201), ::testing::ExitedWithCode(255), "R_SetViewWindow: bad view size");
    EXPECT_EXIT(R_SetViewWindow(288, 176), ::testing::ExitedWithCode(255), "R_SetViewWindow: bad view size");
    EXPECT_EXIT(R_SetViewWindow(0, 100), ::testing::ExitedWithCode(255), "R_SetViewWindow: bad view size");
}

// ---------------------------------------------------------------------------
// Border

constexpr uint8_t BRDR_T = 11, BRDR_B = 12, BRDR_L = 13, BRDR_R = 14;
// Each border patch is filled with one of these values. They differ from one another and from the
// backdrop values, so a misplaced piece is recognised by its colour.
constexpr uint8_t BRDR_TL = 15, BRDR_TR = 16, BRDR_BL = 17, BRDR_BR = 18;

// Backdrop flats: texel (x, y) = base + y, with column 63 set to 1 so the
// 64-column repeat shows.
Bytes BackdropFlat(int32_t base)
{
    // With base 100 the rows run from 100 to 163 and with base 180 from 180 to 243, so neither
    // overflows a byte and the two flats cannot be confused.
    Bytes out(4096);
    for (int32_t i = 0; i < 4096; i++)
        out[i] = (i & 63) == 63 ? 1 : uint8_t(base + (i >> 6));
    return out;
}

// Builds a WAD with two backdrop flats and eight 8 x 8 border patches for each test, then clears
// the lumps, back screen and directory afterwards.
class BorderTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        const char *args[] = {"qel-vorn", "-nogui"};
        M_SetCommandLine(2, args);
        EnsureZone();
        W_ResetForTest();
        V_ResetForTest();
        // Selects FLOOR7_2 as the backdrop. It is set here each time because a test may switch the
        // mode to check the other flat.
        gameMode = MODE_REGISTERED;
        dir = TMP_MakeDir("rdraw");
        WadWriter wad;
        wad.iwad = true;
        WADW_AddLump(wad, "FLOOR7_2", BackdropFlat(100));
        WADW_AddLump(wad, "GRNROCK", BackdropFlat(180));
        const struct { const char *name; uint8_t color; } patches[] = {
            {"BRDR_T", BRDR_T}, {"BRDR_B", BRDR_B}, {"BRDR_L", BRDR_L}, {"BRDR_R", BRDR_R},
            {"BRDR_TL", BRDR_TL}, {"BRDR_TR", BRDR_TR}, {"BRDR_BL", BRDR_BL}, {"BRDR_BR", BRDR_BR},
        };
        for (const auto &p : patches)
            WADW_AddLump(wad, p.name, ART_EncodePatch(ART_NewImage(8, 8, p.color)));
        std::string path = dir + "/border.wad";
        ASSERT_TRUE(WADW_WriteFile(wad, path));
        ASSERT_NE(W_AddWadFile(path.c_str()), nullptr);
        // Called once the file has been added, so that the hash covers its lumps.
        W_BuildLumpHash();
    }
    void TearDown() override
    {
        // A view 320 wide has no border, and painting it releases backScreen, so the next test
        // does not begin with this one's picture.
        R_SetViewWindow(320, 168);
        R_PaintBorderBackdrop();   // frees the back screen
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }

    static uint8_t Back(int32_t x, int32_t y) { return backScreen[y * SCREENWIDTH + x]; }
};

// The bevel is 8 pixels wide and lies just outside the view: for this window rows 52 to 59 and 108
// to 115, columns 104 to 111 and 208 to 215. The cases check both ends of the sides and the first
// backdrop pixels beyond them.
TEST_F(BorderTest, BackdropAndBevelSurroundTheView)
{
    R_SetViewWindow(96, 48);   // rows 60..107, columns 112..207
    R_PaintBorderBackdrop();
    ASSERT_NE(backScreen, nullptr);
    struct Case { int32_t x, y; int value; } cases[] = {
        {0, 0, 100},           // flat row 0
        {5, 70, 106},          // flat row 70 AND 63
        {63, 3, 1},            // the flat's last column ...
        {319, 3, 1},           // ... repeated every 64 columns
        {112, 52, BRDR_T}, {207, 59, BRDR_T},
        {112, 108, BRDR_B}, {207, 115, BRDR_B},
        {104, 60, BRDR_L}, {111, 107, BRDR_L},
        {208, 60, BRDR_R}, {215, 107, BRDR_R},
        {104, 52, BRDR_TL}, {208, 52, BRDR_TR}, {104, 108, BRDR_BL}, {215, 115, BRDR_BR},
        {103, 60, 160}, {216, 60, 160}, {112, 51, 151}, {112, 116, 100 + 116 - 64},
        {112, 60, 160},   // the view area itself holds the backdrop
    };
    for (const Case &c : cases)
        EXPECT_EQ(Back(c.x, c.y), c.value) << c.x << "," << c.y;
    EXPECT_EQ(V_LastCriticalMessage().count, 0);

    // The flat is chosen at each paint, so a new mode takes effect without setting the view again.
    gameMode = MODE_COMMERCIAL;
    R_PaintBorderBackdrop();
    EXPECT_EQ(Back(0, 0), 180);
    EXPECT_EQ(Back(112, 52), BRDR_T);
}

// The copy must leave two areas alone: the view itself, and the rows from BACKSCREEN_ROWS down,
// which the back screen does not hold.
TEST_F(BorderTest, RestoreCopiesOnlyTheBorder)
{
    R_SetViewWindow(160, 80);   // screen size 5: rows 44..123, columns 80..239
    R_PaintBorderBackdrop();
    ASSERT_NE(backScreen, nullptr);
    memset(ScreenBuffer, BACKGROUND, SCREENBYTES);
    R_RestoreBorder();
    // Mismatches are counted and checked once, so a fault gives one failure instead of thousands.
    int32_t wrong = 0;
    for (int32_t y = 0; y < SCREENHEIGHT; y++)
        for (int32_t x = 0; x < SCREENWIDTH; x++) {
            bool inView = x >= 80 && x < 240 && y >= 44 && y < 124;
            uint8_t want = y >= BACKSCREEN_ROWS || inView ? BACKGROUND : Back(x, y);
            wrong += Pixel(x, y) != want;
        }
    EXPECT_EQ(wrong, 0);
}

// A border is painted first so that there is a back screen to release. Restoring and copying
// afterwards have to do nothing, as there is no longer a source to read from.
TEST_F(BorderTest, FullWidthViewHasNoBorder)
{
    R_SetViewWindow(160, 80);
    R_PaintBorderBackdrop();
    ASSERT_NE(backScreen, nullptr);
    R_SetViewWindow(320, 168);
    R_PaintBorderBackdrop();
    EXPECT_EQ(backScreen, nullptr);
    memset(ScreenBuffer, BACKGROUND, SCREENBYTES);
    R_RestoreBorder();
    R_CopyBackScreenBytes(0, 100);
    for (int32_t i = 0; i < SCREENBYTES; i++)
        ASSERT_EQ(ScreenBuffer[i], BACKGROUND) << i;
}

// A range that sticks out of the back screen is cut at both ends: offset -10 with length 15 covers
// -10 to 4, of which bytes 0 to 4 remain, and the second copy keeps only the last two bytes of row
// 167. That makes 5 + 2 = 7, and none of the copied values equals BACKGROUND.
TEST_F(BorderTest, BackScreenCopiesStayInsideIt)
{
    R_SetViewWindow(96, 48);
    R_PaintBorderBackdrop();
    memset(ScreenBuffer, BACKGROUND, SCREENBYTES);
    R_CopyBackScreenBytes(-10, 15);                      // the first 5 bytes
    R_CopyBackScreenBytes(SCREENWIDTH * BACKSCREEN_ROWS - 2, 100);   // the last 2
    int32_t changed = 0;
    for (int32_t i = 0; i < SCREENBYTES; i++)
        changed += ScreenBuffer[i] != BACKGROUND;
    EXPECT_EQ(changed, 7);
    EXPECT_EQ(Pixel(4, 0), Back(4, 0));
    EXPECT_EQ(Pixel(319, 167), Back(319, 167));
}

}  // namespace
