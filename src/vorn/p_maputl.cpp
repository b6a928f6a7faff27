// Stand-in for the map utilities until the real module lands: rough distance and the linking of things into sectors and the blockmap.
#include "p_maputl.h"

#include "info.h"
#include "p_mobj.h"
#include "r_defs.h"

Fixed P_RoughDistance(Fixed dx, Fixed dy)
{
    // Negation leaves the most negative value as it is.
    Fixed a = dx < 0 ? static_cast<Fixed>(0u - static_cast<uint32_t>(dx)) : dx;
    Fixed b = dy < 0 ? static_cast<Fixed>(0u - static_cast<uint32_t>(dy)) : dy;
    return a + b - ((a < b ? a : b) >> 1);
}

// Side of a BSP partition: 0 front, 1 back.
static int32_t PointSideOfNode(Fixed x, Fixed y, const BspNode *node)
{
    if (node->dx == 0)
        return x <= node->x ? node->dy > 0 : node->dy < 0;
    if (node->dy == 0)
        return y <= node->y ? node->dx < 0 : node->dx > 0;
    Fixed ex = x - node->x;
    Fixed ey = y - node->y;
    if ((node->dy ^ node->dx ^ ex ^ ey) & INT32_MIN)
        return ((node->dy ^ ex) & INT32_MIN) ? 1 : 0;
    Fixed left = FX_Multiply(node->dy >> 16, ex);
    Fixed right = FX_Multiply(ey, node->dx >> 16);
    return right >= left ? 1 : 0;
}

// The subsector containing the point, as the renderer's BSP walk finds it.
static Subsector *LocateSubsector(Fixed x, Fixed y)
{
    if (numNodes == 0)
        return subsectors;
    uint32_t n = static_cast<uint32_t>(numNodes - 1);
    while (!(n & NF_SUBSECTOR)) {
        const BspNode *node = &nodes[n];
        n = node->children[PointSideOfNode(x, y, node)];
    }
    return &subsectors[n & ~static_cast<uint32_t>(NF_SUBSECTOR)];
}

// Cell index of a point, or -1 when it lies outside the blockmap.
static int32_t BlockCell(Fixed x, Fixed y)
{
    int32_t cx = (x - blockmap.originX) >> 23;
    int32_t cy = (y - blockmap.originY) >> 23;
    if (blockmap.links == nullptr || cx < 0 || cy < 0 || cx >= blockmap.columns || cy >= blockmap.rows)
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
            int32_t cell = BlockCell(object->x, object->y);
            if (cell >= 0)
                blockmap.links[cell] = object->blockNext;
        }
    }
}

void P_LinkThing(MapObject *object)
{
    Subsector *ss = LocateSubsector(object->x, object->y);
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
        int32_t cell = BlockCell(object->x, object->y);
        if (cell >= 0) {
            MapObject **head = &blockmap.links[cell];
            object->blockPrev = nullptr;
            object->blockNext = *head;
            if (*head)
                (*head)->blockPrev = object;
            *head = object;
        } else {
            object->blockNext = object->blockPrev = nullptr;
        }
    }
}
