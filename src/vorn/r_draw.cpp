// Column and span drawers, the view window on the main screen, the fuzz
// effect's position, and the patterned border around a reduced view.
#include "r_draw.h"

#include <cassert>
#include <cstring>

#include "d_mode.h"
#include "deh_str.h"
#include "i_system.h"
#include "qel_diagnostics.h"
#include "r_data.h"
#include "v_patch.h"
#include "v_video.h"
#include "w_wad.h"
#include "z_zone.h"

ColumnInputs    columnInputs;
SpanInputs      spanInputs;
const Visplane *currentDiagnosticPlane;

ColumnDrawer currentColumnDrawer  = R_DrawColumn;
ColumnDrawer baseColumnDrawer     = R_DrawColumn;
ColumnDrawer fuzzColumnDrawer     = R_DrawFuzzColumn;
ColumnDrawer remappedColumnDrawer = R_DrawRemappedColumn;
SpanDrawer   spanDrawer           = R_DrawSpan;

// A full-screen window until the view set-up places one.
ViewWindow viewWindow = {0, 0, 0, 0, 0, {}, {}};

const int32_t fuzzOffsets[FUZZTABLE] = {
    320, -320, 320, -320, 320, 320, -320, 320, 320, -320,
    320, 320, 320, -320, 320, 320, 320, -320, -320, -320,
    -320, 320, -320, -320, 320, 320, 320, 320, -320, 320,
    -320, 320, 320, -320, -320, 320, 320, -320, -320, -320,
    -320, 320, 320, 320, 320, -320, 320, 320, -320, 320,
};
int32_t fuzzPos;
int32_t fuzzBasePos;

uint8_t *backScreen;

static constexpr int32_t BACKSCREEN_BYTES = SCREENWIDTH * BACKSCREEN_ROWS;

// ---------------------------------------------------------------------------
// Column drawers

// First texture row of a column: the texture middle is at the centre row.
static inline Fixed ColumnStartFrac(const ColumnInputs &c)
{
    return c.textureMiddle + (c.top - viewWindow.centerY) * c.step;
}

// Rows and column inside the view window, for the drawers that write one
// screen column (width = columns in the window).
static inline bool ColumnFits(const ColumnInputs &c, int32_t columns)
{
    return c.top >= 0 && c.bottom < viewWindow.height && uint32_t(c.x) < uint32_t(columns);
}

// Where the owners of the pixels from screen offset ofs, count rows of
// stride apart, are kept: nullptr when some of them would lie outside the
// owner buffer (the screen base is not the main screen), and they are then
// recorded one by one.
static inline const Visplane **OwnerRun(int32_t ofs, int32_t count, int32_t stride, int32_t pixels)
{
    if (pixelOwners == nullptr || visplaneDiagScreen == nullptr)
        return nullptr;
    // as QEL_RecordPixelOwner: addresses, as the screen base may be any buffer
    uintptr_t first = uintptr_t(ScreenBuffer + ofs) - uintptr_t(visplaneDiagScreen);
    uintptr_t last = first + uintptr_t(count) * uintptr_t(stride) + uintptr_t(pixels - 1);
    if (first >= uintptr_t(SCREENBYTES) || last >= uintptr_t(SCREENBYTES) || last < first)
        return nullptr;
    return pixelOwners + first;
}

// The texel index (frac >> 16) & 127 of a column, kept as frac << 9 so that
// the index is the top 7 bits: (frac << 9) >> 25 takes the same bits, and
// adding step << 9 carries out of them as adding step wraps the index.
static inline uint32_t ColumnIndexFrac(Fixed frac)
{
    return uint32_t(frac) << 9;
}

// A run of one texel value across Pixels screen columns.
template <int Pixels>
static inline void PutPixels(uint8_t *dest, uint8_t v)
{
    dest[0] = v;
    if constexpr (Pixels == 2)
        dest[1] = v;
}

template <int Pixels>
static inline void PutOwners(const Visplane **owner, const Visplane *plane)
{
    owner[0] = plane;
    if constexpr (Pixels == 2)
        owner[1] = plane;
}

// count texels from dest, each written to Pixels screen columns and the
// next Stride bytes on; each texel's index taken from the position by
// Index, the position advancing by step. Unrolled by four.
template <int Pixels, int32_t Stride, uint32_t (*Index)(uint32_t)>
static inline void TexelRun(uint8_t *dest, int32_t count, const uint8_t *source, const uint8_t *light,
                            uint32_t position, uint32_t step)
{
    while (count >= 4) {
        const uint8_t a = light[source[Index(position)]];
        const uint8_t b = light[source[Index(position + step)]];
        const uint8_t c = light[source[Index(position + 2 * step)]];
        const uint8_t d = light[source[Index(position + 3 * step)]];
        PutPixels<Pixels>(dest, a);
        PutPixels<Pixels>(dest + Stride, b);
        PutPixels<Pixels>(dest + 2 * Stride, c);
        PutPixels<Pixels>(dest + 3 * Stride, d);
        position += 4 * step;
        dest += 4 * Stride;
        count -= 4;
    }
    while (count-- > 0) {
        PutPixels<Pixels>(dest, light[source[Index(position)]]);
        position += step;
        dest += Stride;
    }
}

// A column's texel: the top 7 bits of its position.
static inline uint32_t ColumnTexel(uint32_t f)
{
    return f >> 25;
}

// The same rows' owners.
template <int Pixels>
static inline void ColumnOwners(const Visplane **owner, uint8_t *dest, int32_t rows, const Visplane *plane)
{
    if (owner != nullptr) {
        for (int32_t i = 0; i < rows; i++, owner += SCREENWIDTH)
            PutOwners<Pixels>(owner, plane);
        return;
    }
    for (int32_t i = 0; i < rows; i++, dest += SCREENWIDTH)
        for (int32_t k = 0; k < Pixels; k++)
            QEL_RecordPixelOwner(pixelOwners, plane, dest + k);
}

// A wall column: the logical column x covers screen columns Pixels * x on.
// The rows of a column (false when it has none) and the screen offset of its
// top pixel; a column off the window is fatal.
template <int Pixels>
static inline bool ColumnStart(const ColumnInputs &c, int32_t *rows, int32_t *ofs)
{
    *rows = c.bottom - c.top + 1;
    if (*rows <= 0)
        return false;
    if (!ColumnFits(c, viewWindow.width >> (Pixels - 1)))
        I_Error("R_DrawColumn: %i to %i at %i", c.top, c.bottom, c.x);
    *ofs = viewWindow.rowStart[c.top] + viewWindow.columnOffset[Pixels * c.x];
    return true;
}

template <int Pixels>
static inline void DrawColumnPixels()
{
    const ColumnInputs &c = columnInputs;
    int32_t rows, ofs;
    if (!ColumnStart<Pixels>(c, &rows, &ofs))
        return;
    assert(c.source != nullptr && c.lightTable != nullptr);

    uint8_t *const dest = ScreenBuffer + ofs;
    if (currentDiagnosticPlane != nullptr)
        ColumnOwners<Pixels>(OwnerRun(ofs, rows - 1, SCREENWIDTH, Pixels), dest, rows, currentDiagnosticPlane);
    TexelRun<Pixels, SCREENWIDTH, ColumnTexel>(dest, rows, c.source, c.lightTable,
                                               ColumnIndexFrac(ColumnStartFrac(c)), ColumnIndexFrac(c.step));
}

void R_DrawColumn()
{
    DrawColumnPixels<1>();
}

void R_DrawColumnWide()
{
    DrawColumnPixels<2>();
}

// Sprite columns in a player's colours: the source is a post, indexed
// without wrapping, and no owner is recorded.
template <int Pixels>
static inline void DrawRemappedColumnPixels()
{
    const ColumnInputs &c = columnInputs;
    int32_t rows, ofs;
    if (!ColumnStart<Pixels>(c, &rows, &ofs))
        return;
    assert(c.source != nullptr && c.lightTable != nullptr && c.remapTable != nullptr);

    uint8_t *dest = ScreenBuffer + ofs;
    const uint8_t *const source = c.source;
    const uint8_t *const light = c.lightTable;
    const uint8_t *const remap = c.remapTable;
    Fixed frac = ColumnStartFrac(c);
    const Fixed step = c.step;
    while (rows >= 2) {
        const uint8_t a = light[remap[source[frac >> 16]]];
        const uint8_t b = light[remap[source[Fixed(frac + step) >> 16]]];
        PutPixels<Pixels>(dest, a);
        PutPixels<Pixels>(dest + SCREENWIDTH, b);
        frac += 2 * step;
        dest += 2 * SCREENWIDTH;
        rows -= 2;
    }
    if (rows > 0)
        PutPixels<Pixels>(dest, light[remap[source[frac >> 16]]]);
}

void R_DrawRemappedColumn()
{
    DrawRemappedColumnPixels<1>();
}

void R_DrawRemappedColumnWide()
{
    DrawRemappedColumnPixels<2>();
}

// ---------------------------------------------------------------------------
// Fuzz: each pixel takes the darkened colour of the pixel above or below it.

// Keeps the first and last view rows out of the offsets, which would read
// above or below the view; the last row is done separately from itself or
// the row above. Returns false when nothing is left to draw.
static bool FuzzPrepare(ColumnInputs &c, int32_t columns, bool *cut)
{
    if (c.top == 0)
        c.top = 1;
    *cut = false;
    if (c.bottom == viewWindow.height - 1) {
        c.bottom = viewWindow.height - 2;
        *cut = true;
    }
    if (c.bottom < c.top)
        return false;
    if (!ColumnFits(c, columns))
        I_Error("R_DrawFuzzColumn: %i to %i at %i", c.top, c.bottom, c.x);
    return true;
}

static inline const uint8_t *FuzzLightTable()
{
    assert(colormaps != nullptr);
    return colormaps[COLORMAP_FUZZ];
}

template <int Pixels>
static inline void DrawFuzzColumnPixels()
{
    ColumnInputs &c = columnInputs;
    bool cut;
    if (!FuzzPrepare(c, viewWindow.width >> (Pixels - 1), &cut))
        return;

    uint8_t *const screen = ScreenBuffer;
    const uint8_t *const fuzz = FuzzLightTable();
    int32_t ofs = viewWindow.rowStart[c.top] + viewWindow.columnOffset[Pixels * c.x];
    int32_t count = c.bottom - c.top;
    int32_t pos = fuzzPos;
    do {
        const int32_t from = ofs + fuzzOffsets[pos];
        for (int32_t i = 0; i < Pixels; i++)
            screen[ofs + i] = fuzz[screen[from + i]];
        if (++pos == FUZZTABLE)
            pos = 0;
        ofs += SCREENWIDTH;
    } while (count--);
    fuzzPos = pos;

    // ofs is now the view's last row: +320 reads itself, -320 the row above
    if (cut) {
        const int32_t from = ofs + (fuzzOffsets[pos] - SCREENWIDTH) / 2;
        for (int32_t i = 0; i < Pixels; i++)
            screen[ofs + i] = fuzz[screen[from + i]];
    }
}

void R_DrawFuzzColumn()
{
    DrawFuzzColumnPixels<1>();
}

void R_DrawFuzzColumnWide()
{
    DrawFuzzColumnPixels<2>();
}

void R_AdvanceFuzzPos()
{
    // nothing fuzzy drawn since the last restore: step on, so the pattern moves
    // once per tic however many frames are drawn
    if (fuzzPos == fuzzBasePos)
        fuzzPos = (fuzzPos + 1) % FUZZTABLE;
    fuzzBasePos = fuzzPos;
}

void R_RestoreFuzzPos()
{
    fuzzPos = fuzzBasePos;
}

// ---------------------------------------------------------------------------
// Span drawers

// The texture position packed into one word: x's bits 6..21 in the high half,
// y's in the low half; the texel of a 64 x 64 flat is then a few shifts away.
static inline uint32_t PackFlatPosition(Fixed x, Fixed y)
{
    return ((uint32_t(x) << 10) & 0xFFFF0000u) | ((uint32_t(y) >> 6) & 0xFFFFu);
}

static inline uint32_t FlatTexel(uint32_t packed)
{
    return ((packed >> 4) & 4032) | (packed >> 26);
}

// Rows 0 .. height - 1 and columns inside the view only: a row at the view's
// height (or row 200 of a full-height view) is off the window.
static inline bool SpanFits(const SpanInputs &s, int32_t columns)
{
    return s.firstX <= s.lastX && s.firstX >= 0 && s.lastX < columns
           && uint32_t(s.row) < uint32_t(viewWindow.height);
}

// The wide drawer leaves the span's ends doubled in spanInputs: they are
// screen columns from then on.
template <int Pixels>
static inline void DrawSpanPixels()
{
    SpanInputs &s = spanInputs;
    if (!SpanFits(s, viewWindow.width >> (Pixels - 1)))
        I_Error("R_DrawSpan: %i to %i at %i", s.firstX, s.lastX, s.row);
    assert(s.source != nullptr && s.lightTable != nullptr);

    const int32_t count = s.lastX - s.firstX + 1;
    if constexpr (Pixels == 2) {
        s.firstX <<= 1;
        s.lastX <<= 1;
    }

    const uint32_t position = PackFlatPosition(s.xPosition, s.yPosition);
    const uint32_t step = PackFlatPosition(s.xStep, s.yStep);
    const int32_t ofs = viewWindow.rowStart[s.row] + viewWindow.columnOffset[s.firstX];
    uint8_t *const dest = ScreenBuffer + ofs;
    if (const Visplane *plane = currentDiagnosticPlane) {
        const int32_t pixels = count * Pixels;
        if (const Visplane **owner = OwnerRun(ofs, 0, 0, pixels)) {
            for (int32_t i = 0; i < pixels; i++)
                owner[i] = plane;
        } else {
            for (int32_t i = 0; i < pixels; i++)
                QEL_RecordPixelOwner(pixelOwners, plane, dest + i);
        }
    }
    TexelRun<Pixels, Pixels, FlatTexel>(dest, count, s.source, s.lightTable, position, step);
}

void R_DrawSpan()
{
    DrawSpanPixels<1>();
}

void R_DrawSpanWide()
{
    DrawSpanPixels<2>();
}

// ---------------------------------------------------------------------------
// Drawer slots and the view window

void R_SelectDrawers(int32_t detail)
{
    if (detail == 0) {
        currentColumnDrawer  = R_DrawColumn;
        baseColumnDrawer     = R_DrawColumn;
        fuzzColumnDrawer     = R_DrawFuzzColumn;
        remappedColumnDrawer = R_DrawRemappedColumn;
        spanDrawer           = R_DrawSpan;
    } else {
        currentColumnDrawer  = R_DrawColumnWide;
        baseColumnDrawer     = R_DrawColumnWide;
        fuzzColumnDrawer     = R_DrawFuzzColumnWide;
        remappedColumnDrawer = R_DrawRemappedColumnWide;
        spanDrawer           = R_DrawSpanWide;
    }
}

void R_SetViewWindow(int32_t width, int32_t height)
{
    // a reduced view must stay above the status bar, a full-width one on the screen
    int32_t maxHeight = width == SCREENWIDTH ? SCREENHEIGHT : BACKSCREEN_ROWS;
    if (width < 1 || width > SCREENWIDTH || height < 1 || height > maxHeight)
        I_Error("R_SetViewWindow: bad view size %ix%i", width, height);

    viewWindow.width = width;
    viewWindow.height = height;
    viewWindow.centerY = height / 2;
    viewWindow.x = (SCREENWIDTH - width) >> 1;
    viewWindow.y = width == SCREENWIDTH ? 0 : (BACKSCREEN_ROWS - height) >> 1;
    for (int32_t i = 0; i < width; i++)
        viewWindow.columnOffset[i] = viewWindow.x + i;
    for (int32_t i = 0; i < height; i++)
        viewWindow.rowStart[i] = (viewWindow.y + i) * SCREENWIDTH;
}

// ---------------------------------------------------------------------------
// View border

static void FreeBackScreen()
{
    if (backScreen != nullptr) {
        Z_Free(backScreen);
        backScreen = nullptr;
    }
}

// The backdrop flat tiled over the whole back screen. A flat lump shorter
// than 64 x 64 reads as black past its end.
static void FillBackdrop(const char *flatName)
{
    int32_t lump = W_GetNumForName(flatName);
    int32_t length = W_LumpLength(lump);
    const uint8_t *data = static_cast<const uint8_t *>(W_CacheLumpNum(lump, ZONE_STATIC));
    uint8_t flat[FLAT_SOURCE_BYTES] = {};
    memcpy(flat, data, length < FLAT_SOURCE_BYTES ? (length > 0 ? length : 0) : FLAT_SOURCE_BYTES);
    W_ReleaseLumpNum(lump);

    for (int32_t y = 0; y < BACKSCREEN_ROWS; y++) {
        uint8_t *row = backScreen + y * SCREENWIDTH;
        const uint8_t *src = flat + (y & 63) * 64;
        for (int32_t x = 0; x < SCREENWIDTH; x += 64)
            memcpy(row + x, src, 64);
    }
}

static void DrawBorderPatch(int32_t x, int32_t y, const char *name)
{
    V_DrawPatch(x, y, V_CachePatchName(name, ZONE_CACHE), name);
}

void R_PaintBorderBackdrop()
{
    const char *floorFlat   = DEH_LookupString("FLOOR7_2");
    const char *rockFlat    = DEH_LookupString("GRNROCK");
    const char *top         = DEH_LookupString("brdr_t");
    const char *bottom      = DEH_LookupString("brdr_b");
    const char *left        = DEH_LookupString("brdr_l");
    const char *right       = DEH_LookupString("brdr_r");
    const char *topLeft     = DEH_LookupString("brdr_tl");
    const char *topRight    = DEH_LookupString("brdr_tr");
    const char *bottomLeft  = DEH_LookupString("brdr_bl");
    const char *bottomRight = DEH_LookupString("brdr_br");

    const int32_t width = viewWindow.width, height = viewWindow.height;
    const int32_t wx = viewWindow.x, wy = viewWindow.y;
    if (width == SCREENWIDTH || width == 0) {
        FreeBackScreen();
        return;
    }

    if (backScreen == nullptr)
        Z_Malloc(BACKSCREEN_BYTES, ZONE_STATIC, &backScreen);
    FillBackdrop(gameMode == MODE_COMMERCIAL ? rockFlat : floorFlat);

    V_UseScreenBuffer(backScreen, BACKSCREEN_ROWS);
    for (int32_t i = 0; i < width; i += 8)
        DrawBorderPatch(wx + i, wy - 8, top);
    for (int32_t i = 0; i < width; i += 8)
        DrawBorderPatch(wx + i, wy + height, bottom);
    for (int32_t j = 0; j < height; j += 8)
        DrawBorderPatch(wx - 8, wy + j, left);
    for (int32_t j = 0; j < height; j += 8)
        DrawBorderPatch(wx + width, wy + j, right);
    DrawBorderPatch(wx - 8, wy - 8, topLeft);
    DrawBorderPatch(wx + width, wy - 8, topRight);
    DrawBorderPatch(wx - 8, wy + height, bottomLeft);
    DrawBorderPatch(wx + width, wy + height, bottomRight);
    V_UseMainScreen();
}

void R_CopyBackScreenBytes(int32_t offset, int32_t count)
{
    if (backScreen == nullptr)
        return;
    int64_t first = offset < 0 ? 0 : offset;
    int64_t end = int64_t(offset) + count;
    if (end > BACKSCREEN_BYTES)
        end = BACKSCREEN_BYTES;
    if (end > first)
        memcpy(ScreenBuffer + first, backScreen + first, size_t(end - first));
}

void R_RestoreBorder()
{
    const int32_t width = viewWindow.width, height = viewWindow.height;
    if (width == SCREENWIDTH || width == 0)
        return;
    const int32_t top = (BACKSCREEN_ROWS - height) / 2;
    const int32_t side = (SCREENWIDTH - width) / 2;
    if (backScreen != nullptr) {
        // the top border and the first left margin
        R_CopyBackScreenBytes(0, top * SCREENWIDTH + side);
        // the last right margin and the bottom border
        R_CopyBackScreenBytes((top + height) * SCREENWIDTH - side, top * SCREENWIDTH + side);
        // each right margin with the next row's left margin
        for (int32_t r = 1; r < height; r++)
            R_CopyBackScreenBytes((top + r - 1) * SCREENWIDTH + SCREENWIDTH - side, 2 * side);
    }
    V_GrowDirtyBox(0, 0, SCREENWIDTH, BACKSCREEN_ROWS);
}
