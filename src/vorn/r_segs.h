// Wall rendering: the visible pieces of segs become wall ranges, drawn as
// upper, middle and lower texture columns; the floor and ceiling planes are
// marked above and below them, the column clips narrowed, and a drawseg kept
// so that sprites and see-through middle textures can be clipped later.
#pragma once

#include <cstdint>

#include "m_fixed.h"
#include "tables.h"

struct Seg;
struct Subsector;

constexpr int32_t MAXDRAWSEGS = 2048;   // the table; the active set caps how many are stored

// Silhouette bits.
constexpr int32_t SIL_NONE   = 0;
constexpr int32_t SIL_BOTTOM = 1;
constexpr int32_t SIL_TOP    = 2;
constexpr int32_t SIL_BOTH   = 3;

// A drawseg's per-column arrays are kept as positions in the openings buffer
// (the entry of its first column), so that growing the buffer moves nothing;
// or one of these.
constexpr int32_t OPENING_NONE        = -1;
constexpr int32_t OPENING_SCREENHEIGHT = -2;   // every entry the view height
constexpr int32_t OPENING_NEGATIVEONE = -3;    // every entry -1

constexpr int32_t MASKED_COLUMN_DONE = 0x7FFFFFFF;   // masked column drawn (or none)

struct DrawSeg {
    const Seg *seg;
    int32_t x1, x2;                        // first and last column
    Fixed   scale1, scale2, scaleStep;     // at the first and last column, per column
    int32_t silhouette;                    // SIL_* bits
    Fixed   bottomSilHeight, topSilHeight; // INT32_MAX and INT32_MIN make the sprite tests always or never hold
    int32_t topClip, bottomClip;           // openings positions or OPENING_*
    int32_t maskedTextureCol;              // openings position or OPENING_NONE
};

extern DrawSeg drawSegs[MAXDRAWSEGS];
extern int32_t drawSegCount;               // stored this frame

// The openings buffer: per-column clip copies and masked texture columns of
// this frame's drawsegs. Grows on demand and keeps its capacity.
extern int32_t *openings;
extern int32_t  openingsCapacity;
extern int32_t  openingsUsed;              // position of the first free entry

// The current wall's normal angle and distance, read by R_WallScaleAtAngle.
extern BinaryAngle wallNormalAngle;
extern Fixed       wallDistance;

// A column array a drawseg refers to: entry x (a view column) is
// entries[x - firstColumn]. Never biased out of its array.
struct ColumnArray {
    const int32_t *entries;
    int32_t        firstColumn;
    int32_t at(int32_t x) const { return entries[x - firstColumn]; }
};
// The array behind a drawseg's top clip or bottom clip (ref from the drawseg).
ColumnArray R_DrawSegColumns(const DrawSeg *ds, int32_t ref);
// The writable masked texture column of x (first..last column of the drawseg).
int32_t &R_MaskedTextureColumn(const DrawSeg *ds, int32_t x);

// The rows R_DrawPostColumn may draw between at a column: strictly below
// maskedCeilingClip and strictly above maskedFloorClip. Set by the masked
// wall code and by sprite drawing.
extern ColumnArray maskedFloorClip;
extern ColumnArray maskedCeilingClip;
// Row of the texture's top on screen (16.16) and the scale, for the posts.
extern Fixed spriteTop;
extern Fixed spriteScale;

// Frame start: the drawseg list becomes empty.
void R_ResetDrawSegs();
// Stores and draws one wall range of the current seg. false when the frame
// was abandoned (no visplane record left); the caller returns at once.
bool R_RenderWallRange(int32_t start, int32_t stop, const Seg *seg, const Subsector *subsector);
// Draws the drawseg's see-through middle texture for columns x1..x2.
void R_RenderMaskedSegRange(DrawSeg *ds, int32_t x1, int32_t x2);
// Draws the posts of one patch column at columnInputs.x, clipped by the
// masked clip arrays, with columnInputs.textureMiddle as the column's middle.
// With the bytes the posts lie in given (begin, end), a post the remapped
// drawer would read outside them (it does not wrap its texel index; only a
// sprite far off the map's heights gets there) is not drawn.
void R_DrawPostColumn(const uint8_t *posts, const uint8_t *begin = nullptr, const uint8_t *end = nullptr);
