// The BSP walk: the level's tree is walked front to back from the view
// point; each reached subsector gets its floor and ceiling planes and queues
// its things, and each of its segs facing the viewer is clipped against the
// sorted list of fully covered column ranges (the solid segs) before its
// visible pieces go to the wall code. Sector heights are drawn interpolated
// between tics with the uncapped frame rate.
#pragma once

#include <cstdint>

#include "m_fixed.h"
#include "r_draw.h"   // MAXVIEWWIDTH
#include "tables.h"

struct Seg;
struct Sector;
struct Subsector;

// One fully covered column range, inclusive.
struct ClipRange {
    int32_t first, last;
};

// Room for the worst case of 320 columns with the two sentinels.
constexpr int32_t MAXSEGS = MAXVIEWWIDTH / 2 + 1;

// Sorted by column, never touching; solidSegsEnd is one past the last in use.
extern ClipRange  solidSegs[MAXSEGS];
extern ClipRange *solidSegsEnd;

// The seg being clipped and drawn, shared with the wall code: its first
// angle is the view's angle to its first vertex before the view angle is
// taken off and before clipping.
extern const Seg  *currentSeg;
extern BinaryAngle segFirstAngle;
extern Sector     *frontSector;   // the subsector's sector
extern Sector     *backSector;    // the seg's back sector, or nullptr

// Frame start: only the two sentinels.
void R_ResetClipRanges();
// Walks from node n (the root is numNodes - 1, -1 without nodes). false when
// the frame was abandoned; the walk has stopped then.
bool R_WalkBspNode(int32_t n);
// True when some part of the box (top, bottom, left, right) may be visible.
bool R_BoxInView(const Fixed *box);
// Draws one subsector; false when the frame was abandoned.
bool R_Subsector(int32_t n);
// Clips one seg of the current subsector; false when the frame was abandoned.
bool R_AddSegToView(const Seg *seg, const Subsector *subsector);
// Hand the visible parts of [first, last] to the wall code; the solid form
// also covers them. false when the frame was abandoned.
bool R_ClipSolidRange(int32_t first, int32_t last, const Seg *seg, const Subsector *subsector);
bool R_ClipPassRange(int32_t first, int32_t last, const Seg *seg, const Subsector *subsector);
// This frame's drawn floor and ceiling heights of the sector.
void R_UpdateDrawnHeights(Sector *sector);
