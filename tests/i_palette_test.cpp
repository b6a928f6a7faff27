#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "i_palette.h"
#include "v_video.h"

namespace {

class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qel_gamma = 10;
        qel_colorblind = 0;
        palette_changed = false;
        I_ResetPaletteForTest();
    }
};

std::vector<uint8_t> Uniform(uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> p(PALETTE_BYTES);
    for (int i = 0; i < 256; i++) {
        p[3 * i] = r;
        p[3 * i + 1] = g;
        p[3 * i + 2] = b;
    }
    return p;
}

TEST(PaletteFilters, WorkedExamples)
{
    struct Case { void (*filter)(uint8_t *); uint8_t in[3], out[3]; } cases[] = {
        {I_FilterRedGreen,   {200, 50, 10}, {100, 100, 10}},
        {I_FilterRedGreen,   {50, 201, 7},  {100, 100, 7}},
        {I_FilterBlueYellow, {10, 200, 30}, {10, 100, 100}},
        {I_FilterBlueYellow, {10, 30, 255}, {10, 127, 127}},
        {I_FilterMonochrome, {10, 200, 30}, {200, 200, 200}},
        {I_FilterMonochrome, {10, 20, 30},  {30, 30, 30}},
    };
    for (const Case &c : cases) {
        uint8_t e[3] = {c.in[0], c.in[1], c.in[2]};
        c.filter(e);
        EXPECT_EQ(std::vector<uint8_t>(e, e + 3), std::vector<uint8_t>(c.out, c.out + 3))
            << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]);
    }
}

TEST(PaletteGamma, SampledValuesAndShape)
{
    const int inputs[15] = {0, 1, 2, 4, 8, 16, 32, 64, 96, 128, 160, 192, 224, 254, 255};
    const int rows[4][15] = {
        {2, 4, 5, 8, 14, 24, 42, 77, 109, 140, 170, 199, 228, 254, 255},
        {4, 7, 9, 13, 21, 33, 55, 91, 123, 153, 180, 206, 231, 254, 255},
        {8, 12, 16, 22, 31, 47, 71, 108, 139, 166, 191, 214, 235, 254, 255},
        {16, 23, 28, 36, 48, 66, 92, 128, 157, 181, 202, 221, 239, 255, 255},
    };
    for (int r = 0; r < 4; r++)
        for (int k = 0; k < 15; k++)
            EXPECT_EQ(GammaTable[11 + r][inputs[k]], rows[r][k]) << "row " << 11 + r << " at " << inputs[k];

    EXPECT_EQ(GammaTable[0][128], 64);
    EXPECT_EQ(GammaTable[0][255], 255);
    EXPECT_EQ(GammaTable[5][128], 102) << "255 x (128/255)^(1/0.75) = 101.8";
    EXPECT_EQ(GammaTable[9][1], 1) << "255 x (1/255)^(1/0.95) = 0.75";
    EXPECT_EQ(GammaTable[10][0], 1);
    EXPECT_EQ(GammaTable[10][127], 128);
    EXPECT_EQ(GammaTable[10][128], 128);
    for (int r = 0; r < NUM_GAMMA_LEVELS; r++) {
        EXPECT_EQ(GammaTable[r][255], 255) << "row " << r;
        for (int i = 1; i < 256; i++)
            ASSERT_LE(GammaTable[r][i - 1], GammaTable[r][i]) << "row " << r << " at " << i;
    }
}

TEST_F(PaletteTest, ShownColoursPassGammaAndTheDac)
{
    struct Case { int gamma; uint8_t in, out; } cases[] = {
        {10, 127, 128}, {10, 255, 252}, {10, 0, 0}, {0, 128, 64}, {0, 255, 252}, {14, 0, 16}, {11, 0, 0},
        {99, 127, 128},   // a level outside the table shows as "OFF"
        {-1, 255, 252},
    };
    for (const Case &c : cases) {
        qel_gamma = c.gamma;
        palette_changed = false;
        std::vector<uint8_t> p = Uniform(c.in, c.in, c.in);
        I_ApplyPalette(p.data(), 0);
        EXPECT_EQ(DisplayPalette[200].red, c.out) << "gamma " << c.gamma << " of " << int(c.in);
        EXPECT_EQ(DisplayPalette[200].green, c.out);
        EXPECT_EQ(DisplayPalette[200].blue, c.out);
        EXPECT_EQ(DisplayPalette[200].alpha, 255) << "shown colours are opaque";
        EXPECT_TRUE(palette_changed);
    }
}

TEST_F(PaletteTest, FilterAppliesOnlyToFullCalls)
{
    std::vector<uint8_t> p = Uniform(200, 50, 12);
    qel_colorblind = 1;
    I_ApplyPalette(p.data(), 1);
    EXPECT_EQ(DisplayPalette[7].red, 100);
    EXPECT_EQ(DisplayPalette[7].green, 100);
    EXPECT_EQ(DisplayPalette[7].blue, 12);
    EXPECT_EQ(p[0], 200) << "the caller's palette is left alone";

    I_ApplyPalette(p.data(), 0);
    EXPECT_EQ(DisplayPalette[7].red, 200);
    EXPECT_EQ(DisplayPalette[7].green, 48);

    qel_colorblind = 7;   // not a filter
    I_ApplyPalette(p.data(), 1);
    EXPECT_EQ(DisplayPalette[7].red, 200);
}

// A palette of black but for a few colours, so that the nearest-colour
// matches of the diagnostic tables can be worked out by hand.
std::vector<uint8_t> Sparse()
{
    std::vector<uint8_t> p(PALETTE_BYTES, 0);
    auto set = [&](int i, uint8_t r, uint8_t g, uint8_t b) {
        p[3 * i] = r;
        p[3 * i + 1] = g;
        p[3 * i + 2] = b;
    };
    set(112, 255, 0, 0);     // list colour 4: pure red
    set(77, 255, 68, 0);     // an orange: shown back as (255, 46, 0)
    set(50, 196, 0, 0);      // the brightest step of the red cycle ramp
    set(51, 115, 196, 0);    // the green ramp's brightest, shown back as (196, 196, 0)
    set(5, 31, 0, 0);        // level 1 of a saturated colour
    return p;
}

TEST_F(PaletteTest, DiagnosticTables)
{
    std::vector<uint8_t> p = Sparse();
    I_ApplyPalette(p.data(), 1);

    // The first eight slots counted over both rows are the list colours themselves.
    for (int d = 0; d < 4; d++) {
        EXPECT_EQ(PlaneColorMaps[0][d], DiagnosticColorList[d]) << "row 0 slot " << d;
        EXPECT_EQ(PlaneColorMaps[8][d], DiagnosticColorList[8 + d]) << "row 1 slot " << d;
    }
    // Slot 4 of row 0 is the ninth counted over both rows: pure red turned by
    // 16 hue steps is (255, 68, 0), whose nearest shown colour is the orange.
    EXPECT_EQ(PlaneColorMaps[0][4], 77);
    EXPECT_EQ(PlaneColorMaps[1][4], 5) << "the orange is saturated: level 1 is (31, 0, 0)";
    EXPECT_EQ(PlaneColorMaps[2][4], 5) << "(63, 0, 0): nearer to (31, 0, 0) than to black";
    EXPECT_EQ(PlaneColorMaps[7][4], 50) << "(223, 0, 0)";

    EXPECT_EQ(HomColorCycle[0], 0) << "step 0 is black";
    EXPECT_EQ(HomColorCycle[63], 50) << "red ramp, u = 196";
    EXPECT_EQ(HomColorCycle[64 + 63], 51) << "green ramp: (115, 196, 0)";
}

TEST_F(PaletteTest, TablesRebuildOnlyWhenTheirInputsChange)
{
    std::vector<uint8_t> a = Sparse();
    std::vector<uint8_t> b = Sparse();
    I_ApplyPalette(a.data(), 1);
    ASSERT_EQ(PlaneColorMaps[0][4], 77);

    // The same palette again, changed in place: no rebuild without a filter.
    a[3 * 77 + 1] = 0;
    I_ApplyPalette(a.data(), 1);
    EXPECT_EQ(PlaneColorMaps[0][4], 77);
    EXPECT_EQ(PaletteHsvTable[77].hue, 11) << "the old colour is kept";

    // Without full (the status bar with no filter chosen) nothing is rebuilt.
    b[3 * 77 + 1] = 0;
    I_ApplyPalette(b.data(), 0);
    EXPECT_EQ(PaletteHsvTable[77].hue, 11);

    // Another palette address rebuilds.
    I_ApplyPalette(b.data(), 1);
    EXPECT_EQ(PaletteHsvTable[77].hue, 0);

    // With a filter chosen every change filters and rebuilds, even in place.
    qel_colorblind = 2;
    b[3 * 77] = 0;
    b[3 * 77 + 2] = 200;   // (0, 0, 200) filters to (0, 100, 100)
    I_ApplyPalette(b.data(), 2);
    EXPECT_EQ(PaletteHsvTable[77].value, 100);
    EXPECT_EQ(DisplayPalette[77].green, 100);
    b[3 * 77 + 2] = 120;
    I_ApplyPalette(b.data(), 2);
    EXPECT_EQ(PaletteHsvTable[77].value, 60);
}

TEST(PaletteHsv, HueScaleOfTheDiagnosticTable)
{
    I_ResetPaletteForTest();
    qel_colorblind = 0;
    std::vector<uint8_t> p(PALETTE_BYTES, 0);
    struct Case { uint8_t rgb[3]; HsvColor hsv; } cases[] = {
        {{255, 0, 0},   {0, 255, 255}},
        {{0, 255, 0},   {85, 255, 255}},
        {{0, 0, 255},   {171, 255, 255}},   // -85 kept modulo 256
        {{255, 0, 128}, {235, 255, 255}},   // (0 - 128) x 43 / 255 = -21
        {{100, 100, 100}, {0, 0, 100}},
        {{0, 0, 0},     {0, 0, 0}},
        {{200, 100, 50}, {10, 191, 200}},   // divided by the value, not the spread
    };
    for (size_t i = 0; i < std::size(cases); i++)
        std::memcpy(&p[3 * i], cases[i].rgb, 3);
    I_ApplyPalette(p.data(), 1);
    for (size_t i = 0; i < std::size(cases); i++) {
        const HsvColor &h = PaletteHsvTable[i];
        EXPECT_EQ(h.hue, cases[i].hsv.hue) << i;
        EXPECT_EQ(h.saturation, cases[i].hsv.saturation) << i;
        EXPECT_EQ(h.value, cases[i].hsv.value) << i;
    }
}

}  // namespace
