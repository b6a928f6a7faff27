// Movement and collision: position checks, moves, teleport moves, sector
// refits and explosions.
#include "p_map.h"

#include <cstdio>

#include "deh_main.h"
#include "g_game.h"
#include "info.h"
#include "m_argv.h"
#include "m_misc.h"
#include "m_random.h"
#include "p_inter.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_sight.h"
#include "p_spec.h"
#include "qel_limits.h"
#include "r_defs.h"
#include "r_main.h"

PlacementResults placement;
Line            *spechit[MAXSPECIALCROSS];
int32_t          numspechit;
int32_t          crushFlag;
int32_t          noFitFlag;

// The crossed-line list of the old executables held this many entries; the
// ones after it landed in the variables SpechitOverrun writes.
constexpr int32_t OLD_SPECHIT_ENTRIES = 8;
// Where the old executables' line array usually began, and its record size.
constexpr int32_t DEFAULT_SPECHIT_BASE = 0x01C09C98;
constexpr int32_t OLD_LINE_RECORD_SIZE = 62;

static int32_t spechitBase;

// Explosion in progress.
static MapObject *blastSpot;
static MapObject *blastSource;
static int32_t    blastDamage;

static Fixed Magnitude(Fixed v)
{
    return v < 0 ? static_cast<Fixed>(0u - static_cast<uint32_t>(v)) : v;
}

// The mover, its spot and box, and the lists the check fills, cleared.
static void BeginPlacement(MapObject *object, Fixed x, Fixed y)
{
    placement.mover = object;
    placement.flags = object->flags;
    placement.x = x;
    placement.y = y;
    placement.box[BOX_TOP] = y + object->radius;
    placement.box[BOX_BOTTOM] = y - object->radius;
    placement.box[BOX_LEFT] = x - object->radius;
    placement.box[BOX_RIGHT] = x + object->radius;
    placement.ceilingLine = nullptr;
    validCount++;
    numspechit = 0;
}

// The subsector of the spot, and its sector's heights as the first limits.
static void TakePlacementSector()
{
    placement.subsector = R_LocateSubsector(placement.x, placement.y);
    const Sector *sec = placement.subsector->sector;
    placement.floor = placement.dropoffFloor = sec->floorHeight;
    placement.ceiling = sec->ceilingHeight;
}

// Steps 1-3 shared by the position check and the teleport move.
static void StartPlacement(MapObject *object, Fixed x, Fixed y)
{
    BeginPlacement(object, x, y);
    TakePlacementSector();
}

// The cells the placement box touches, widened by the largest radius.
namespace {
struct CellRange {
    int32_t xl, xh, yl, yh;
};
}   // namespace

static CellRange CellsNearPlacement()
{
    return {(placement.box[BOX_LEFT] - blockmap.originX - MAX_THING_RADIUS) >> BLOCK_SHIFT,
            (placement.box[BOX_RIGHT] - blockmap.originX + MAX_THING_RADIUS) >> BLOCK_SHIFT,
            (placement.box[BOX_BOTTOM] - blockmap.originY - MAX_THING_RADIUS) >> BLOCK_SHIFT,
            (placement.box[BOX_TOP] - blockmap.originY + MAX_THING_RADIUS) >> BLOCK_SHIFT};
}

static int32_t ForThingsNearPlacement(int32_t (*routine)(MapObject *thing))
{
    const CellRange r = CellsNearPlacement();
    for (int32_t bx = r.xl; bx <= r.xh; bx++) {
        for (int32_t by = r.yl; by <= r.yh; by++) {
            if (!P_ForEachThingInBlock(bx, by, routine))
                return 0;
        }
    }
    return 1;
}

// The things a collision check passes over untouched: not solid, special or
// shootable, out of reach, or the mover itself.
static inline bool PassesBy(const MapObject *thing)
{
    const MapObject *mover = placement.mover;
    if (!(thing->flags & (MF_SOLID | MF_SPECIAL | MF_SHOOTABLE)))
        return true;
    const Fixed blockdist = thing->radius + mover->radius;
    if (Magnitude(thing->x - placement.x) >= blockdist || Magnitude(thing->y - placement.y) >= blockdist)
        return true;
    return thing == mover;
}

// ForThingsNearPlacement(PIT_CollideThing), the same cells in the same order,
// with the things passed by skipped in the walk: crowded cells hold mostly
// those, and the routine has no effect on them.
static int32_t CollideNearPlacement()
{
    const CellRange r = CellsNearPlacement();
    for (int32_t bx = r.xl; bx <= r.xh; bx++) {
        for (int32_t by = r.yl; by <= r.yh; by++) {
            if (!P_WalkThingsInBlock(bx, by, [](MapObject *thing) { return PassesBy(thing) || PIT_CollideThing(thing); }))
                return 0;
        }
    }
    return 1;
}

void P_ResetSpechitBase()
{
    spechitBase = 0;
}

void SpechitOverrun(Line *line)
{
    if (spechitBase == 0) {
        const int32_t at = M_FindArgWithValues("-spechit", 1);
        int32_t value = 0;
        if (at > 0 && M_ParseInteger(command_line.arguments[at + 1], &value))
            spechitBase = value;
        else
            spechitBase = DEFAULT_SPECHIT_BASE;
    }
    const int32_t number = static_cast<int32_t>(line - lines);
    const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(spechitBase) +
                                               static_cast<uint32_t>(number) * OLD_LINE_RECORD_SIZE);
    switch (numspechit) {
    case 9:  placement.box[BOX_TOP] = value; break;
    case 10: placement.box[BOX_BOTTOM] = value; break;
    case 11: placement.box[BOX_LEFT] = value; break;
    case 12: placement.box[BOX_RIGHT] = value; break;
    case 13: crushFlag = value; break;
    case 14: noFitFlag = value; break;
    default:
        fprintf(stderr, "SpechitOverrun: Warning: unable to emulatean overrun where numspechit=%i\n", numspechit);
        break;
    }
}

// Baron of hell and hell knight count as one kind for their missiles.
static bool SameKind(int32_t a, int32_t b)
{
    return a == b || (a == MT_BARON && b == MT_HELL_KNIGHT) || (a == MT_HELL_KNIGHT && b == MT_BARON);
}

int32_t PIT_CollideThing(MapObject *thing)
{
    if (PassesBy(thing))
        return 1;
    MapObject *mover = placement.mover;
    if (mover->flags & MF_SKULL_FLY) {
        const int32_t damage = (RNG_PlayRandom() % 8 + 1) * mover->info->damage;
        P_DamageObject(thing, mover, mover, damage);
        mover->flags &= ~MF_SKULL_FLY;
        mover->momentumX = mover->momentumY = mover->momentumZ = 0;
        P_SetMobjState(mover, mover->info->spawn_state);
        return 0;
    }

    if (mover->flags & MF_MISSILE) {
        if (mover->z > thing->z + thing->height)
            return 1;   // over it
        if (mover->z + mover->height < thing->z)
            return 1;   // under it
        if (mover->target && SameKind(mover->target->type, thing->type)) {
            if (thing == mover->target)
                return 1;   // never its own shooter
            if (thing->type != MT_PLAYER && !miscValues.monstersInfight)
                return 0;   // explodes without hurting its own kind
        }
        if (!(thing->flags & MF_SHOOTABLE))
            return (thing->flags & MF_SOLID) ? 0 : 1;
        const int32_t damage = (RNG_PlayRandom() % 8 + 1) * mover->info->damage;
        P_DamageObject(thing, mover, mover->target, damage);
        return 0;
    }

    if (thing->flags & MF_SPECIAL) {
        const int32_t solid = thing->flags & MF_SOLID;
        if (placement.flags & MF_PICK_UP)
            P_SpecialThing(thing, mover);
        return solid ? 0 : 1;
    }
    return (thing->flags & MF_SOLID) ? 0 : 1;
}

int32_t PIT_CheckLine(Line *line)
{
    const Fixed *box = placement.box;
    if (box[BOX_RIGHT] <= line->box[BOX_LEFT] || box[BOX_LEFT] >= line->box[BOX_RIGHT] ||
        box[BOX_TOP] <= line->box[BOX_BOTTOM] || box[BOX_BOTTOM] >= line->box[BOX_TOP])
        return 1;
    if (P_LineSideOfBox(box, line) != -1)
        return 1;
    if (line->backSector == nullptr)
        return 0;   // one-sided: blocks everything, missiles too

    MapObject *mover = placement.mover;
    if (!(mover->flags & MF_MISSILE)) {
        if (line->flags & ML_BLOCKING)
            return 0;
        if ((line->flags & ML_BLOCKMONSTERS) && !mover->player)
            return 0;
    }

    P_ComputeLineOpening(line);
    if (lineOpening.top < placement.ceiling) {
        placement.ceiling = lineOpening.top;
        placement.ceilingLine = line;
    }
    if (lineOpening.bottom > placement.floor)
        placement.floor = lineOpening.bottom;
    if (lineOpening.lowestFloor < placement.dropoffFloor)
        placement.dropoffFloor = lineOpening.lowestFloor;

    if (line->special) {
        // The list has room for MAXSPECIALCROSS; further lines are not kept.
        if (numspechit < MAXSPECIALCROSS) {
            spechit[numspechit] = line;
            numspechit++;
        }
        if (numspechit > OLD_SPECHIT_ENTRIES) {
            if (numspechit == OLD_SPECHIT_ENTRIES + 1)
                QEL_PrintWarning("PIT_CheckLine: Triggered SPECHITS overflow!", 0);
            SpechitOverrun(line);
        }
    }
    return 1;
}

// The position check. A move reads nothing of the check's results but the
// crossed lines and the ceiling line when an object stops it, so for a move
// (sectorAfterThings) the subsector is looked up only once the objects let
// it through; a plain check has it whatever stops it.
static int32_t CheckPlacement(MapObject *object, Fixed x, Fixed y, bool sectorAfterThings)
{
    BeginPlacement(object, x, y);
    if (!sectorAfterThings || (placement.flags & MF_NO_CLIP))
        TakePlacementSector();
    if (placement.flags & MF_NO_CLIP)
        return 1;

    if (!CollideNearPlacement())
        return 0;
    if (sectorAfterThings)
        TakePlacementSector();

    // The cells are fixed before the first line test; an overrun that moves
    // the box edges changes the tests, not the cells.
    const int32_t xl = (placement.box[BOX_LEFT] - blockmap.originX) >> BLOCK_SHIFT;
    const int32_t xh = (placement.box[BOX_RIGHT] - blockmap.originX) >> BLOCK_SHIFT;
    const int32_t yl = (placement.box[BOX_BOTTOM] - blockmap.originY) >> BLOCK_SHIFT;
    const int32_t yh = (placement.box[BOX_TOP] - blockmap.originY) >> BLOCK_SHIFT;
    for (int32_t bx = xl; bx <= xh; bx++) {
        for (int32_t by = yl; by <= yh; by++) {
            if (!P_ForEachLineInBlock(bx, by, PIT_CheckLine))
                return 0;
        }
    }
    return 1;
}

int32_t P_CheckPlacement(MapObject *object, Fixed x, Fixed y)
{
    return CheckPlacement(object, x, y, false);
}

int32_t P_AttemptMove(MapObject *object, Fixed x, Fixed y)
{
    placement.floatOk = 0;
    if (!CheckPlacement(object, x, y, true))
        return 0;

    if (!(object->flags & MF_NO_CLIP)) {
        if (placement.ceiling - placement.floor < object->height)
            return 0;   // does not fit
        placement.floatOk = 1;
        if (!(object->flags & MF_TELEPORT)) {
            if (placement.ceiling - object->z < object->height)
                return 0;   // would have to duck
            if (placement.floor - object->z > MAXSTEPHEIGHT)
                return 0;   // step too high
        }
        if (!(object->flags & (MF_DROP_OFF | MF_FLOAT)) && placement.floor - placement.dropoffFloor > MAXSTEPHEIGHT)
            return 0;   // would stand over a ledge
    }

    const Fixed oldX = object->x;
    const Fixed oldY = object->y;
    P_UnlinkThing(object);
    object->floorHeight = placement.floor;
    object->ceilingHeight = placement.ceiling;
    object->x = x;
    object->y = y;
    // A check nested in this one (a sector refit) may have replaced the
    // placement; the subsector of a point never changes.
    if (placement.x == x && placement.y == y)
        P_LinkThingInto(object, placement.subsector);
    else
        P_LinkThing(object);

    if (!(object->flags & (MF_TELEPORT | MF_NO_CLIP))) {
        // Last touched first. The count is shared: an activation that runs
        // a new position check (a teleport) restarts it and ends the walk.
        for (;;) {
            const int32_t n = numspechit;
            numspechit = n - 1;
            if (n <= 0)
                break;
            Line *line = spechit[numspechit];
            const int32_t side = P_LineSideOfPoint(object->x, object->y, line);
            const int32_t oldSide = P_LineSideOfPoint(oldX, oldY, line);
            if (side != oldSide && line->special)
                P_WalkOverSpecialLine(static_cast<int32_t>(line - lines), oldSide, object);
        }
    }
    return 1;
}

int32_t PIT_TelefragThing(MapObject *thing)
{
    MapObject *mover = placement.mover;
    if (!(thing->flags & MF_SHOOTABLE))
        return 1;
    const Fixed blockdist = thing->radius + mover->radius;
    if (Magnitude(thing->x - placement.x) >= blockdist || Magnitude(thing->y - placement.y) >= blockdist)
        return 1;
    if (thing == mover)
        return 1;
    // Monsters kill what stands on their arrival spot only on map 30.
    if (!mover->player && gameFlow.map != 30)
        return 0;
    P_DamageObject(thing, mover, mover, 10000);
    return 1;
}

int32_t P_TelefragMove(MapObject *object, Fixed x, Fixed y)
{
    StartPlacement(object, x, y);
    if (!ForThingsNearPlacement(PIT_TelefragThing))
        return 0;

    P_UnlinkThing(object);
    object->floorHeight = placement.floor;
    object->ceilingHeight = placement.ceiling;
    object->x = x;
    object->y = y;
    object->interpolate = 0;   // drawn at the new place at once
    P_LinkThing(object);
    return 1;
}

int32_t PIT_AdjustToSector(MapObject *thing)
{
    const bool onFloor = thing->z == thing->floorHeight;
    P_CheckPlacement(thing, thing->x, thing->y);
    thing->floorHeight = placement.floor;
    thing->ceilingHeight = placement.ceiling;
    if (onFloor)
        thing->z = thing->floorHeight;
    else if (thing->z + thing->height > thing->ceilingHeight)
        thing->z = thing->ceilingHeight - thing->height;

    if (thing->ceilingHeight - thing->floorHeight >= thing->height)
        return 1;   // fits

    if (thing->health <= 0) {
        P_SetMobjState(thing, S_CRUSHED_REMAINS);
        thing->flags &= ~MF_SOLID;
        thing->radius = 0;
        thing->height = 0;
        return 1;
    }
    if (thing->flags & MF_DROPPED) {
        P_RemoveMapObject(thing);
        return 1;
    }
    if (!(thing->flags & MF_SHOOTABLE))
        return 1;

    noFitFlag = 1;
    if (crushFlag && !(gameFlow.levelTime & 3)) {
        P_DamageObject(thing, nullptr, nullptr, 10);
        MapObject *blood = P_SpawnMapObject(thing->x, thing->y, thing->z + thing->height / 2, MT_BLOOD);
        blood->momentumX = P_RandomDifference() << 12;
        blood->momentumY = P_RandomDifference() << 12;
    }
    return 1;
}

int32_t P_RefitSectorThings(Sector *sector, int32_t crush)
{
    noFitFlag = 0;
    crushFlag = crush;
    for (int32_t bx = sector->blockBox[BOX_LEFT]; bx <= sector->blockBox[BOX_RIGHT]; bx++) {
        for (int32_t by = sector->blockBox[BOX_BOTTOM]; by <= sector->blockBox[BOX_TOP]; by++)
            P_ForEachThingInBlock(bx, by, PIT_AdjustToSector);
    }
    return noFitFlag;
}

int32_t PIT_BlastThing(MapObject *thing)
{
    if (!(thing->flags & MF_SHOOTABLE))
        return 1;
    if (thing->type == MT_SPIDER_MASTERMIND || thing->type == MT_CYBERDEMON)
        return 1;   // immune to explosions

    const Fixed dx = Magnitude(thing->x - blastSpot->x);
    const Fixed dy = Magnitude(thing->y - blastSpot->y);
    int32_t distance = ((dx > dy ? dx : dy) - thing->radius) >> FX_FRACBITS;
    if (distance < 0)
        distance = 0;
    if (distance < blastDamage && P_HasLineOfSight(thing, blastSpot))
        P_DamageObject(thing, blastSpot, blastSource, blastDamage - distance);
    return 1;
}

void P_RadiusDamage(MapObject *spot, MapObject *source, int32_t damage)
{
    blastSpot = spot;
    blastSource = source;
    blastDamage = damage;
    const Fixed reach = damage << FX_FRACBITS;
    const int32_t yl = (spot->y - reach - blockmap.originY) >> BLOCK_SHIFT;
    const int32_t yh = (spot->y + reach - blockmap.originY) >> BLOCK_SHIFT;
    const int32_t xl = (spot->x - reach - blockmap.originX) >> BLOCK_SHIFT;
    const int32_t xh = (spot->x + reach - blockmap.originX) >> BLOCK_SHIFT;
    for (int32_t by = yl; by <= yh; by++) {
        for (int32_t bx = xl; bx <= xh; bx++)
            P_ForEachThingInBlock(bx, by, PIT_BlastThing);
    }
}
