// Map utilities: distance, line sides, line openings, linking objects into
// sectors and the blockmap, and the per-cell walks.
#include "p_maputl.h"

#include "info.h"
#include "p_mobj.h"
#include "r_defs.h"
#include "r_main.h"

// Answers side and opening questions about lines, threads objects onto two doubly linked lists
// (their sector's and their blockmap cell's), and walks the cells. Opening results sit in the
// shared lineOpening until the next two-sided line overwrites them. A line may be listed in
// several cells, so a search has to advance validCount before its first cell, or lines stamped by
// an earlier search are skipped. Unlinking finds a list head from the object's flags, subsector
// and position, so these must be the ones it was linked with.
int32_t     validCount = 1;
LineOpening lineOpening;

// Negation leaves the most negative value as it is.
static Fixed Magnitude(Fixed v)
{
    return v < 0 ? static_cast<Fixed>(0u - static_cast<uint32_t>(v)) : v;
}

// Cheap estimate without a square root: for 3 and 4 units it gives 3 + 4 - 1.5 = 5.5, where the
// true distance is 5.
Fixed P_RoughDistance(Fixed dx, Fixed dy)
{
    Fixed a = Magnitude(dx);
    Fixed b = Magnitude(dy);
    return a + b - ((a < b ? a : b) >> 1);
}

// Takes the sign of a cross product, with the line's deltas cut to whole units first. A point
// exactly on a sloped line counts as back; on an axis-parallel line the answer depends on the
// line's direction.
int32_t P_LineSideOfPoint(Fixed x, Fixed y, const Line *line)
{
    const Fixed vx = line->v1->x;
    const Fixed vy = line->v1->y;
    if (line->dx == 0)
        return x > vx ? line->dy < 0 : line->dy > 0;
    if (line->dy == 0)
        return y > vy ? line->dx > 0 : line->dx < 0;
    Fixed left = FX_Multiply(line->dy >> FX_FRACBITS, x - vx);
    Fixed right = FX_Multiply(y - vy, line->dx >> FX_FRACBITS);
    return right >= left ? 1 : 0;
}

// Tests just the two corners that lie farthest apart across the line; if both fall on one side, so
// does the whole box.
int32_t P_LineSideOfBox(const Fixed *box, const Line *line)
{
    int32_t p1, p2;
    switch (line->slopeKind) {
    case SLOPE_HORIZONTAL:
        // The comparisons are strict, so a box whose top edge lies exactly on the line does not
        // cross it, while one resting on it with its bottom edge gives 1 and 0, hence -1.
        p1 = box[BOX_TOP] > line->v1->y;
        p2 = box[BOX_BOTTOM] > line->v1->y;
        if (line->dx < 0) {
            p1 ^= 1;
            p2 ^= 1;
        }
        break;
    case SLOPE_VERTICAL:
        p1 = box[BOX_RIGHT] < line->v1->x;
        p2 = box[BOX_LEFT] < line->v1->x;
        if (line->dy < 0) {
            p1 ^= 1;
            p2 ^= 1;
        }
        break;
    case SLOPE_POSITIVE:
        // A rising line separates the top left corner from the bottom right one; a falling line
        // needs the other diagonal.
        p1 = P_LineSideOfPoint(box[BOX_LEFT], box[BOX_TOP], line);
        p2 = P_LineSideOfPoint(box[BOX_RIGHT], box[BOX_BOTTOM], line);
        break;
    case SLOPE_NEGATIVE:
        p1 = P_LineSideOfPoint(box[BOX_RIGHT], box[BOX_TOP], line);
        p2 = P_LineSideOfPoint(box[BOX_LEFT], box[BOX_BOTTOM], line);
        break;
    default:
        return 0;
    }
    return p1 == p2 ? p1 : -1;
}

void P_ComputeLineOpening(const Line *line)
{
    if (line->sideNum[1] == -1) {
        // Top, bottom and lowestFloor keep the values of an earlier line here, so callers must
        // look at the range first.
        lineOpening.range = 0;
        return;
    }
    const Sector *front = line->frontSector;
    const Sector *back = line->backSector;
    lineOpening.top = front->ceilingHeight < back->ceilingHeight ? front->ceilingHeight : back->ceilingHeight;
    lineOpening.bottom = front->floorHeight > back->floorHeight ? front->floorHeight : back->floorHeight;
    lineOpening.lowestFloor = front->floorHeight < back->floorHeight ? front->floorHeight : back->floorHeight;
    // Zero or negative when one sector's floor reaches the other's ceiling, as at a closed door.
    lineOpening.range = lineOpening.top - lineOpening.bottom;
}

// Cell index of a point, or -1 when it lies outside the blockmap.
static int32_t CellOfPoint(Fixed x, Fixed y)
{
    if (x < blockmap.originX || y < blockmap.originY)
        return -1;
    int32_t cx = (x - blockmap.originX) >> BLOCK_SHIFT;
    int32_t cy = (y - blockmap.originY) >> BLOCK_SHIFT;
    if (!P_BlockCellInside(cx, cy))
        return -1;
    return cy * blockmap.columns + cx;
}

void P_UnlinkThing(MapObject *object)
{
    if (!(object->flags & MF_NO_SECTOR_LINK)) {
        if (object->sectorNext)
            object->sectorNext->sectorPrev = object->sectorPrev;
        if (object->sectorPrev)
            object->sectorPrev->sectorNext = object->sectorNext;
        else
            object->subsector->sector->thingList = object->sectorNext;
    }
    if (!(object->flags & MF_NO_BLOCKMAP_LINK)) {
        if (object->blockNext)
            object->blockNext->blockPrev = object->blockPrev;
        if (object->blockPrev) {
            object->blockPrev->blockNext = object->blockNext;
        } else {
            // Without a predecessor the object heads its cell's list, and that cell is worked out
            // from its present x and y.
            int32_t cell = CellOfPoint(object->x, object->y);
            if (cell >= 0)
                blockmap.links[cell] = object->blockNext;
        }
    }
}

void P_LinkThing(MapObject *object)
{
    P_LinkThingInto(object, R_LocateSubsector(object->x, object->y));
}

void P_LinkThingInto(MapObject *object, Subsector *ss)
{
    object->subsector = ss;
    if (!(object->flags & MF_NO_SECTOR_LINK)) {
        Sector *sec = ss->sector;
        object->sectorPrev = nullptr;
        object->sectorNext = sec->thingList;
        if (sec->thingList)
            sec->thingList->sectorPrev = object;
        sec->thingList = object;
    }
    if (!(object->flags & MF_NO_BLOCKMAP_LINK)) {
        int32_t cell = CellOfPoint(object->x, object->y);
        if (cell >= 0) {
            MapObject **head = &blockmap.links[cell];
            object->blockPrev = nullptr;
            object->blockNext = *head;
            if (*head)
                (*head)->blockPrev = object;
            *head = object;
        } else {
            // Clearing both links outside the blockmap keeps a later unlink from writing to
            // neighbours of a former cell.
            object->blockNext = object->blockPrev = nullptr;
        }
    }
}

int32_t P_ForEachLineInBlock(int32_t cx, int32_t cy, int32_t (*routine)(Line *line))
{
    if (!P_BlockCellInside(cx, cy) || blockmap.offsets == nullptr)
        return 1;
    // The level set-up checked that every list lies in the lump and ends with -1.
    const int32_t at = blockmap.offsets[cy * blockmap.columns + cx];
    for (const int16_t *entry = blockmap.lump + at; *entry != -1; entry++) {
        Line *line = &lines[*entry];
        if (line->validCount == validCount)
            continue;
        // Stamped before the routine runs, so a line that stops the walk also counts as visited.
        line->validCount = validCount;
        if (!routine(line))
            return 0;
    }
    return 1;
}

int32_t P_ForEachThingInBlock(int32_t cx, int32_t cy, int32_t (*routine)(MapObject *thing))
{
    return P_WalkThingsInBlock(cx, cy, routine);
}
