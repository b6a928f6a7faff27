// Column and span drawers, the view window on the main screen, the fuzz
// effect's position, and the patterned border around a reduced view.
//
// The drawers take no arguments: the caller fills columnInputs or spanInputs
// and calls the drawer in the slot for the current detail level. Every drawer
// checks its rows and columns against the view window once per call (fatal
// when outside) and then runs without per-pixel checks.
#pragma once

#include <cstdint>

#include "m_fixed.h"

struct Visplane;

constexpr int32_t MAXVIEWWIDTH  = 320;
constexpr int32_t MAXVIEWHEIGHT = 200;
constexpr int32_t BACKSCREEN_ROWS = 168;   // the screen above the 32-row status bar
constexpr int32_t FUZZTABLE = 50;

// What the drawers read from their sources. The renderer data hands out
// texture columns and flats that are at least this long, so a drawer may read
// any byte in that range whatever rows it is asked for.
constexpr int32_t COLUMN_SOURCE_BYTES = 128;   // R_DrawColumn reads source[(frac >> 16) & 127]
constexpr int32_t FLAT_SOURCE_BYTES   = 4096;  // R_DrawSpan reads a 64 x 64 flat

struct ColumnInputs {
    int32_t        x;              // view column; in low detail the logical column
    int32_t        top, bottom;    // view rows, inclusive
    const uint8_t *lightTable;     // 256-entry ColorMap row
    const uint8_t *source;         // the column's texels
    Fixed          textureMiddle;  // texture row at the view's centre row
    Fixed          step;           // texture rows per screen row
    const uint8_t *remapTable;     // player translation, remapped drawers only
};

struct SpanInputs {
    int32_t        row;
    int32_t        firstX, lastX;  // inclusive; low detail doubles them in place
    Fixed          xPosition, yPosition;   // in the flat, map units
    Fixed          xStep, yStep;           // per pixel
    const uint8_t *source;         // 64 x 64 flat
    const uint8_t *lightTable;
};

extern ColumnInputs columnInputs;
extern SpanInputs   spanInputs;
// The visplane whose pixels are being drawn, for the pixel-owner record; nullptr
// for everything that is not a plane.
extern const Visplane *currentDiagnosticPlane;

using ColumnDrawer = void (*)();
using SpanDrawer   = void (*)();

void R_DrawColumn();
void R_DrawColumnWide();
void R_DrawFuzzColumn();
void R_DrawFuzzColumnWide();
void R_DrawRemappedColumn();
void R_DrawRemappedColumnWide();
void R_DrawSpan();
void R_DrawSpanWide();

// Drawer slots for the current detail level.
extern ColumnDrawer currentColumnDrawer;   // what walls and sprites call
extern ColumnDrawer baseColumnDrawer;      // restored after a fuzzy or remapped sprite
extern ColumnDrawer fuzzColumnDrawer;
extern ColumnDrawer remappedColumnDrawer;
extern SpanDrawer   spanDrawer;
void R_SelectDrawers(int32_t detail);      // 0 full, 1 low

// Where the view lies on the main screen. Rows are kept as offsets from the
// start of the screen, not addresses, because the main screen's pixels move
// when the video output hands over its surface.
struct ViewWindow {
    int32_t x, y;             // top-left corner on the screen
    int32_t width, height;    // in screen pixels (low detail: twice the logical width)
    int32_t centerY;          // the view's centre row
    int32_t columnOffset[MAXVIEWWIDTH];   // x + column, for each view column
    int32_t rowStart[MAXVIEWHEIGHT];      // (y + row) x 320, for each view row
};
extern ViewWindow viewWindow;

// Places a view of width x height screen pixels: centred across the screen,
// and centred in the 168 rows above the status bar unless 320 wide. Fatal for
// sizes that do not fit the screen.
void R_SetViewWindow(int32_t width, int32_t height);

// The fuzz effect's row offsets and its drawing and base positions.
extern const int32_t fuzzOffsets[FUZZTABLE];
extern int32_t fuzzPos;
extern int32_t fuzzBasePos;
void R_AdvanceFuzzPos();   // once per game tic
void R_RestoreFuzzPos();   // before the masked pass of every frame

// The border around a reduced view: painted once into the back screen (a
// 320 x 168 static zone block, nullptr while the view is full width) and
// copied back around the view every frame.
extern uint8_t *backScreen;
void R_PaintBorderBackdrop();
void R_RestoreBorder();
void R_CopyBackScreenBytes(int32_t offset, int32_t count);   // clipped to the back screen
