// Map utilities every play routine shares: rough distance, the side of a line
// a point or a box lies on, the opening between a line's two sectors, linking
// map objects into the sector thing lists and the blockmap, and the walks over
// the lines and the objects of one blockmap cell.
#pragma once

#include <cstdint>

#include "m_fixed.h"
#include "p_mobj.h"   // the inline cell walk reads the objects' links
#include "r_defs.h"

struct Line;
struct MapObject;
struct Subsector;

// Visit stamp shared by the play searches and the renderer's frame set-up:
// a search advances it and stamps each line or sector it visits; only
// equality with the current value counts. 1 at start-up, only grows.
extern int32_t validCount;

// Results of the last P_ComputeLineOpening.
struct LineOpening {
    Fixed top;           // the lower ceiling
    Fixed bottom;        // the higher floor
    Fixed range;         // top - bottom; 0 for a one-sided line
    Fixed lowestFloor;   // the lower floor
};
extern LineOpening lineOpening;

// Cell edge in map units and the widening of object searches by the largest
// object radius.
constexpr int32_t BLOCK_SHIFT = 23;           // 128 units
constexpr Fixed   MAX_THING_RADIUS = 32 * FX_UNIT;

// |dx| + |dy| - half the smaller of the two.
Fixed   P_RoughDistance(Fixed dx, Fixed dy);
// 0 front, 1 back.
int32_t P_LineSideOfPoint(Fixed x, Fixed y, const Line *line);
// box: top, bottom, left, right. 0 or 1 when wholly on that side, -1 when the
// line passes through it.
int32_t P_LineSideOfBox(const Fixed *box, const Line *line);
// Fills lineOpening; for a one-sided line only the range (0).
void    P_ComputeLineOpening(const Line *line);

// Out of, and into, the object's sector thing list and blockmap cell.
void    P_UnlinkThing(MapObject *object);
void    P_LinkThing(MapObject *object);   // also sets the object's subsector
void    P_LinkThingInto(MapObject *object, Subsector *ss);   // ss: the one its x, y lie in

// Cells of the blockmap as loaded, whatever its columns and rows say now:
// emulated overruns elsewhere may change those afterwards, and cells past
// the loaded table do not exist.
inline int32_t P_LoadedBlockCells()
{
    return blockmap.links == nullptr ? 0 : blockmap.cells;
}

// True when the cell exists in the loaded blockmap. Inline for the cell
// walks, which every position check runs many times: the count of loaded
// cells is kept, not read from the lump at each test.
inline bool P_BlockCellInside(int32_t cx, int32_t cy)
{
    if (cx < 0 || cy < 0 || cx >= blockmap.columns || cy >= blockmap.rows)
        return false;
    const int64_t cell = static_cast<int64_t>(cy) * blockmap.columns + cx;
    return cell < P_LoadedBlockCells();
}
// Each routine returns 1 to go on, 0 to stop; the walks return 0 when the
// routine stopped them, else 1. Cells outside the blockmap have nothing.
int32_t P_ForEachLineInBlock(int32_t cx, int32_t cy, int32_t (*routine)(Line *line));
int32_t P_ForEachThingInBlock(int32_t cx, int32_t cy, int32_t (*routine)(MapObject *thing));

// The walk of P_ForEachThingInBlock, inline for a visit the compiler can see
// into (the position check's).
template <typename Visit>
inline int32_t P_WalkThingsInBlock(int32_t cx, int32_t cy, Visit &&visit)
{
    if (!P_BlockCellInside(cx, cy))
        return 1;
    for (MapObject *mo = blockmap.links[cy * blockmap.columns + cx]; mo;) {
        MapObject *here = mo;
        // The routine may move or remove the object; its link is read after.
        if (!visit(here))
            return 0;
        mo = here->blockNext;
    }
    return 1;
}
