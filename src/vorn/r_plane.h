// Visplanes and flat spans: every distinct (height, flat, light) floor or
// ceiling surface seen during the BSP walk is collected with a top and bottom
// row per column, and drawn after the walk as 64 x 64 flat spans or as sky
// columns (the sky's numbers are in r_sky.h).
#pragma once

#include <cstdint>

#include "m_fixed.h"
#include "r_draw.h"
#include "r_sky.h"   // skyFlatNumber, skyTexture, skyTextureMiddle

struct Seg;
struct Subsector;

constexpr int32_t MAXVISPLANES = 32767;        // records before a frame is abandoned
constexpr uint16_t PLANE_NO_ROW = 0xFFFF;      // a column the plane does not cover

// Entries of a plane's row arrays: one spare before column 0 and one after
// column 319, so column x lives at index x + PLANE_COLUMN_BIAS.
constexpr int32_t PLANE_COLUMNS     = MAXVIEWWIDTH + 2;
constexpr int32_t PLANE_COLUMN_BIAS = 1;

struct Visplane {
    Fixed            height;       // 0 for sky planes
    int32_t          flat;         // before the flat translation
    int32_t          lightLevel;   // 0 for sky planes
    int32_t          minX, maxX;   // empty: 320 and -1
    int32_t          origin;       // 1 made by R_FindPlane, 0 by R_CheckPlane
    const Seg       *seg;          // the seg that caused it, or none
    const Subsector *subsector;    // the subsector being drawn when it was made, or none
    uint16_t         top[PLANE_COLUMNS];      // PLANE_NO_ROW where not covered
    uint16_t         bottom[PLANE_COLUMNS];
};

// Column x's rows of a plane (x from -1 to 320).
inline uint16_t &R_PlaneTop(Visplane *plane, int32_t x) { return plane->top[x + PLANE_COLUMN_BIAS]; }
inline uint16_t &R_PlaneBottom(Visplane *plane, int32_t x) { return plane->bottom[x + PLANE_COLUMN_BIAS]; }

// The visplanes of the current frame, in the order they were made.
extern Visplane visplanes[MAXVISPLANES];
extern int32_t  visplaneCount;

// Set when R_FindPlane or R_CheckPlane found every record in use: the frame
// is abandoned. The BSP walk and the wall code return at once when a call
// hands back nullptr; R_RenderOneView clears the flag at the next frame start
// (R_ResetPlanes does it too).
extern bool frameAbandoned;

// Per-column clip rows shared with the wall code: the first row the floor may
// no longer cover (starts at the view height) and the last row hidden above
// (starts at -1).
extern int32_t floorClip[MAXVIEWWIDTH];
extern int32_t ceilingClip[MAXVIEWWIDTH];

// The floor and ceiling plane of the subsector being drawn (either may be
// none); set by R_Subsector, narrowed by the wall code.
extern Visplane *floorPlane;
extern Visplane *ceilingPlane;

// Frame start: clip rows reset, visplanes and openings emptied, span cache
// cleared, the flat's base scales taken from the view angle.
void R_ResetPlanes();

// The plane with this height, flat and light, made when there is none. The
// sky flat ignores height and light. nullptr when the frame is abandoned.
Visplane *R_FindPlane(Fixed height, int32_t flat, int32_t lightLevel, const Seg *seg, const Subsector *subsector);
// The plane itself, widened to start..stop, when none of the overlapping
// columns is covered yet; else a new plane with the same surface. nullptr
// when the frame is abandoned.
Visplane *R_CheckPlane(Visplane *plane, int32_t start, int32_t stop, const Seg *seg, const Subsector *subsector);

// After the BSP walk: the limit checks, then every plane as spans or sky.
void R_DrawPlanes();

// Span generation: the rows column x - 1 covered and column x no longer does
// end as spans at x - 1; rows that begin at x start there.
void R_EmitPlaneSpans(int32_t x, uint32_t top1, uint32_t bottom1, uint32_t top2, uint32_t bottom2,
                      const Visplane *plane);
void R_MapPlane(int32_t row, int32_t x1, int32_t x2, const Visplane *plane);
