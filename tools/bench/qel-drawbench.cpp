// Times the column and span drawers on a full-width view and prints how many
// columns and spans each draws per second, so changes to them can be measured.
//
// Usage: qel-drawbench [rounds]   (default 200; one round covers the whole view)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "m_fixed.h"
#include "r_data.h"
#include "r_draw.h"
#include "v_video.h"

namespace {

// Drives each drawer with made-up textures and tables and reports its speed. The drawers take no
// arguments: main fills the shared columnInputs and spanInputs with sources and tables, and the
// round functions change only the position and step before each call. The Bench functions time a
// number of rounds and pass call and pixel totals to Report. The view window has to be set before
// the first drawer runs.
uint8_t  texture[COLUMN_SOURCE_BYTES];
uint8_t  post[1024];   // the remapped drawer does not wrap: room on both sides of the middle
uint8_t  flatTexels[FLAT_SOURCE_BYTES];
uint8_t  light[256];
uint8_t  remap[256];
ColorMap maps[COLORMAP_INVULN + 2];

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One round: every view column from top to bottom through the drawer.
void ColumnRound(ColumnDrawer drawer, int32_t columns, int32_t rows)
{
    for (int32_t x = 0; x < columns; x++) {
        columnInputs.x = x;
        columnInputs.top = 0;
        columnInputs.bottom = rows - 1;
        // Start and step are 16.16 fixed point and vary with the column. The step stays below 0.75
        // texel, so 168 rows advance less than 126 texels, little against the 512 bytes on either
        // side of the middle of post.
        columnInputs.textureMiddle = (x & 31) << 16;
        columnInputs.step = 0xB000 + (x & 0xFFF);
        drawer();
    }
}

// One round: every view row from left to right, at a slant across the flat.
void SpanRound(SpanDrawer drawer, int32_t columns, int32_t rows)
{
    for (int32_t y = 0; y < rows; y++) {
        spanInputs.row = y;
        spanInputs.firstX = 0;
        spanInputs.lastX = columns - 1;
        // Each row starts 4 texels further in x and 2 back in y. The steps drift too, from 0x9000
        // and 0x3000 in row 0 to 53063 and 5441 in row 167, so both stay positive.
        spanInputs.xPosition = y << 18;
        spanInputs.yPosition = -(y << 17);
        spanInputs.xStep = 0x9000 + y * 97;
        spanInputs.yStep = 0x3000 - y * 41;
        drawer();
    }
}

// The unit comes from the name: it must contain "Span" to be printed as spans, otherwise it says
// columns.
void Report(const char *name, int64_t calls, int64_t pixels, double seconds)
{
    // Keeps the divisions below defined when the clock shows no elapsed time.
    if (seconds <= 0)
        seconds = 1e-9;
    printf("%-26s %10lld calls %8.3f s  %12.0f %s/s  %8.1f Mpixels/s\n", name, static_cast<long long>(calls),
           seconds, calls / seconds, strstr(name, "Span") ? "spans" : "columns", pixels / seconds / 1e6);
}

void BenchColumns(const char *name, ColumnDrawer drawer, int32_t columns, int32_t rows, int32_t rounds,
                  int32_t pixelsPerColumnPixel)
{
    auto start = std::chrono::steady_clock::now();
    for (int32_t r = 0; r < rounds; r++)
        ColumnRound(drawer, columns, rows);
    double s = Seconds(start);
    // Widened before multiplying, so large round counts do not overflow 32 bits. The time includes
    // the filling of the inputs as well as the drawer.
    int64_t calls = int64_t(rounds) * columns;
    Report(name, calls, calls * rows * pixelsPerColumnPixel, s);
}

void BenchSpans(const char *name, SpanDrawer drawer, int32_t columns, int32_t rows, int32_t rounds,
                int32_t pixelsPerSpanPixel)
{
    auto start = std::chrono::steady_clock::now();
    for (int32_t r = 0; r < rounds; r++)
        SpanRound(drawer, columns, rows);
    double s = Seconds(start);
    int64_t calls = int64_t(rounds) * rows;
    Report(name, calls, calls * columns * pixelsPerSpanPixel, s);
}

}  // namespace

int main(int argc, char **argv)
{
    int32_t rounds = argc > 1 ? atoi(argv[1]) : 200;
    // atoi gives 0 for text that is no number, which ends up as one round.
    if (rounds < 1)
        rounds = 1;

    for (int32_t i = 0; i < 256; i++) {
        light[i] = uint8_t(255 - i);
        remap[i] = uint8_t(i ^ 0x5A);
        for (int32_t m = 0; m < COLORMAP_INVULN + 2; m++)
            maps[m][i] = uint8_t(i + m);
    }
    for (int32_t i = 0; i < COLUMN_SOURCE_BYTES; i++)
        texture[i] = uint8_t(i * 7);
    for (int32_t i = 0; i < 1024; i++)
        post[i] = uint8_t(i * 3);
    for (int32_t i = 0; i < FLAT_SOURCE_BYTES; i++)
        flatTexels[i] = uint8_t(i * 13 + (i >> 6));
    colormaps = maps;
    // Gives every run the same starting picture and touches the whole buffer before any timing.
    memset(ScreenBuffer, 0x40, SCREENBYTES);

    columnInputs.lightTable = light;
    columnInputs.source = texture;
    columnInputs.remapTable = remap;
    spanInputs.source = flatTexels;
    spanInputs.lightTable = light;
    currentDiagnosticPlane = nullptr;

    const int32_t width = SCREENWIDTH, height = 168;   // screen size 10
    // The sizes passed to the benchmarks below come from the same two values and must not exceed
    // this window.
    R_SetViewWindow(width, height);
    printf("View %dx%d, %d rounds\n", width, height, rounds);

    BenchColumns("R_DrawColumn", R_DrawColumn, width, height, rounds, 1);
    // Wide drawers cover two pixels per column, so half the calls with a factor of 2 give the same
    // pixel total as the normal drawer.
    BenchColumns("R_DrawColumnWide", R_DrawColumnWide, width / 2, height, rounds, 2);
    // The remapped drawers read on both sides of their source, so they start from the middle of
    // post; the texture is put back before the fuzz drawers.
    columnInputs.source = post + 512;
    BenchColumns("R_DrawRemappedColumn", R_DrawRemappedColumn, width, height, rounds, 1);
    BenchColumns("R_DrawRemappedColumnWide", R_DrawRemappedColumnWide, width / 2, height, rounds, 2);
    columnInputs.source = texture;
    BenchColumns("R_DrawFuzzColumn", R_DrawFuzzColumn, width, height, rounds, 1);
    BenchColumns("R_DrawFuzzColumnWide", R_DrawFuzzColumnWide, width / 2, height, rounds, 2);
    BenchSpans("R_DrawSpan", R_DrawSpan, width, height, rounds, 1);
    BenchSpans("R_DrawSpanWide", R_DrawSpanWide, width / 2, height, rounds, 2);
    return 0;
}
