// Video primitives: the 320x200 screen of palette indices, picture drawing
// (plain, mirrored, colour-translated, shadowed), rectangle copies and fills,
// and the colour arithmetic behind the blend and text-colour tables.
#pragma once

#include <cstdint>

#include "v_patch.h"
#include "z_zone.h"

constexpr int32_t SCREENWIDTH  = 320;
constexpr int32_t SCREENHEIGHT = 200;
constexpr int32_t SCREENBYTES  = SCREENWIDTH * SCREENHEIGHT;

// Shared colour types. A palette is 256 colours of {red, green, blue}; the
// PLAYPAL lump holds 14 of them: 0 normal, 1..8 damage, 9..12 bonus, 13
// radiation suit.
constexpr int32_t PALETTE_BYTES     = 768;
constexpr int32_t NUM_PLAYPALS      = 14;
constexpr int32_t NUM_TEXT_COLORS   = 38;
constexpr int32_t COLORMAP_INVULN   = 32;   // maps 0..31 are light levels, brightest first
constexpr int32_t COLORMAP_FUZZ     = 6;
constexpr int32_t COLORMAP_MENU_DIM = 12;
using Palette         = uint8_t[PALETTE_BYTES];
using ColorMap        = uint8_t[256];
using BlendTable      = uint8_t[256][256];   // [i][j]: nearest colour to the mean of i and j
using TextColorTables = uint8_t[NUM_TEXT_COLORS][256];

// The main screen: row stride 320, row 0 at the top. It is the video output's
// 8-bit surface once video is up, a buffer of this module's own before that.
extern uint8_t *ScreenBuffer;

// Setting (configuration file): V_DrawShadowedPatch casts shadows. Default 0.
extern int qel_text_shadows;

// When set, V_DrawPatch and V_DrawShadowedPatch draw translation[source byte].
extern const uint8_t *V_CurrentTranslation;

// The blend table that the text shadow reads (row c, column 0); nullptr until
// the renderer's data provides one, and no shadows are drawn until then.
extern const uint8_t (*blend_table)[256];

// The video output hands over its surface pixels (nullptr: this module's own
// buffer again); the drawing destination becomes the main screen.
void V_SetMainScreen(uint8_t *pixels);
void V_UseMainScreen();
// Another 320-stride buffer becomes the drawing destination. Drawing that
// would reach past its rows is refused like drawing off the screen.
void V_UseScreenBuffer(uint8_t *buffer, int32_t rows = SCREENHEIGHT);

// Pictures placed at (x - left offset, y - top offset). A picture that would
// leave the screen, or whose data runs outside its lump, is not drawn and the
// critical message names it for 2 tics. name is only used in that message.
void V_DrawPatch(int32_t x, int32_t y, const Patch &patch, const char *name);
void V_DrawPatchFlipped(int32_t x, int32_t y, const Patch &patch);   // never translated
void V_DrawShadowedPatch(int32_t x, int32_t y, const Patch &patch, const char *name);

// A picture lump read through the cache; the size goes with the data.
Patch V_CachePatchNum(int32_t lump, ZoneTag tag);
Patch V_CachePatchName(const char *name, ZoneTag tag);

// Copies between 320-stride buffers; fatal when any part lies off the screen.
void V_CopyRect(int32_t src_x, int32_t src_y, const uint8_t *source, int32_t width, int32_t height,
                int32_t dest_x, int32_t dest_y);
void V_DrawBlock(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t *source);  // source stride = width

// Fills of the main screen; nothing when a size is not positive.
void V_FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t color);
void V_FillRow(int32_t x, int32_t y, int32_t length, uint8_t color);
void V_GrowDirtyBox(int32_t x, int32_t y, int32_t width, int32_t height);   // nothing reads the area

// Colour arithmetic on a 768-byte palette.
int32_t V_NearestPaletteIndex(const uint8_t *palette, int32_t red, int32_t green, int32_t blue);
int32_t V_TranslateColor(const uint8_t *palette, int32_t rule, int32_t color, bool keep);
void    V_BuildBlendTable(const uint8_t *palette, uint8_t *table);   // 256 x 256 bytes, row-major

// The "-testcontrols" display of the last horizontal mouse speed.
void V_DrawMouseSpeedBox(int32_t speed);

// For tests: the last critical message the picture drawers posted, and how
// many they posted since the last reset.
struct VideoCriticalMessage {
    const char *prefix;
    const char *text;
    int32_t     tics;
    int32_t     count;
};
VideoCriticalMessage V_LastCriticalMessage();
void V_ResetForTest();   // own buffer, main screen, no translation, scale 1, no messages
