// Stand-in for movement, collision, sliding and aiming until the real modules land: a move checks only the heights of the sector it ends in; nothing blocks, slides or is aimed at.
#include "p_map.h"

#include "info.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "r_defs.h"

PlacementResults placement;
Fixed            attackRange;
MapObject       *lineTarget;

// The sector the renderer's BSP walk puts the point in.
static Sector *SectorAt(Fixed x, Fixed y)
{
    // Linking computes the subsector; borrow it on a scratch object.
    MapObject probe{};
    probe.x = x;
    probe.y = y;
    probe.flags = MF_NO_SECTOR_LINK | MF_NO_BLOCKMAP_LINK;
    P_LinkThing(&probe);
    return probe.subsector->sector;
}

int32_t P_CheckPlacement(MapObject *object, Fixed x, Fixed y)
{
    placement.mover = object;
    placement.flags = object->flags;
    placement.x = x;
    placement.y = y;
    placement.box[0] = y + object->radius;
    placement.box[1] = y - object->radius;
    placement.box[2] = x - object->radius;
    placement.box[3] = x + object->radius;
    Sector *sec = SectorAt(x, y);
    placement.ceilingLine = nullptr;
    placement.floor = placement.dropoffFloor = sec->floorHeight;
    placement.ceiling = sec->ceilingHeight;
    return 1;
}

int32_t P_AttemptMove(MapObject *object, Fixed x, Fixed y)
{
    placement.floatOk = 0;
    if (!P_CheckPlacement(object, x, y))
        return 0;
    if (!(object->flags & MF_NO_CLIP)) {
        if (placement.ceiling - placement.floor < object->height)
            return 0;
        placement.floatOk = 1;
        if (!(object->flags & MF_TELEPORT)) {
            if (placement.ceiling - object->z < object->height)
                return 0;
            if (placement.floor - object->z > 24 * FX_UNIT)
                return 0;
        }
        if (!(object->flags & (MF_DROP_OFF | MF_FLOAT)) && placement.floor - placement.dropoffFloor > 24 * FX_UNIT)
            return 0;
    }
    P_UnlinkThing(object);
    object->floorHeight = placement.floor;
    object->ceilingHeight = placement.ceiling;
    object->x = x;
    object->y = y;
    P_LinkThing(object);
    return 1;
}

void P_SlideAlongWalls(MapObject *) {}

Fixed P_AimAttack(MapObject *, BinaryAngle, Fixed distance, int32_t)
{
    attackRange = distance;
    lineTarget = nullptr;
    return 0;
}
