// Moving floors and staircases, and the plane mover shared with ceilings,
// doors and platforms.
#include "p_floor.h"

#include <cstdint>

#include "d_loop.h"
#include "g_game.h"
#include "i_system.h"
#include "p_map.h"
#include "p_setup.h"
#include "p_spec.h"
#include "r_data.h"
#include "r_defs.h"
#include "s_sound.h"
#include "z_zone.h"

// Moves a sector's floor or ceiling one step per call and builds the movers that ask for those
// steps. EV_StartFloor and EV_RaiseStairs walk the idle sectors sharing the line's tag and give
// each a FloorMotion with its direction, speed, destination and crush flag. P_FloorMotionThink
// then calls P_MoveSurface until it reports arrival, applies a pending flat and special, and
// releases the sector. The link between them is the sector's specialData: while it is set the
// starters pass the sector over, and arrival clears it.
static constexpr SoundEffectId SOUND_PSTOP  = 19;
static constexpr SoundEffectId SOUND_STNMOV = 22;

// The refit fails only on exactly 1: the crossed-line overrun may leave any
// value in the flag.
static bool Blocked(Sector *sector, int32_t crush)
{
    // Asking has a side effect: the call refits the objects to the sector's present heights, so
    // the plane must be moved before the question is put.
    return P_RefitSectorThings(sector, crush) == 1;
}

// One step of a plane toward destination. A plane that meets objects goes
// back where it was, except a crushing one moving toward them (pushes); a
// rising ceiling is never stopped.
static int32_t MovePlane(Sector *sector, Fixed &height, Fixed speed, Fixed destination,
                         int32_t crush, int32_t direction, bool pushes, bool unblockable)
{
    const Fixed last = height;
    // A step that would pass the destination is cut to it, but one that lands exactly on it is an
    // ordinary step. Going down from 10 to 9 at speed 1, the first call sets 9 and returns
    // MOVE_OK, and the second finds 8 below 9 and reports the arrival.
    if (direction == -1 ? height - speed < destination : height + speed > destination) {
        height = destination;
        // Arrival is returned even when objects force the plane back to its last height. The
        // second refit is needed to match the objects to the restored height.
        if (Blocked(sector, crush)) {
            height = last;
            P_RefitSectorThings(sector, crush);
        }
        return MOVE_ARRIVED;
    }
    height = direction == -1 ? height - speed : height + speed;
    if (unblockable) {
        P_RefitSectorThings(sector, crush);
        return MOVE_OK;
    }
    // A floor going up or a ceiling going down pushes. If it also has crush 1, the new height
    // stands although MOVE_BLOCKED is returned; otherwise the step is undone and the objects are
    // refitted to the old height.
    if (Blocked(sector, crush)) {
        if (pushes && crush == 1)
            return MOVE_BLOCKED;   // a crusher keeps moving through them
        height = last;
        P_RefitSectorThings(sector, crush);
        return MOVE_BLOCKED;
    }
    return MOVE_OK;
}

// Hands MovePlane a reference to the chosen height, so the sector itself is changed, and works out
// from the direction whether the plane pushes into objects and whether it can be stopped.
int32_t P_MoveSurface(Sector *sector, Fixed speed, Fixed destination, int32_t crush,
                      int32_t which, int32_t direction)
{
    // One snapshot a tic, before the first change, for the interpolation.
    if (sector->snapshotTic != gametic) {
        // Both heights are kept whichever plane moves. The tic stamp stops a second call in the
        // same tic from replacing them with heights that have already moved.
        sector->oldFloorHeight = sector->floorHeight;
        sector->oldCeilingHeight = sector->ceilingHeight;
        sector->snapshotTic = gametic;
    }

    // Another plane number or direction moves nothing and does not count as arrival.
    if ((which != 0 && which != 1) || (direction != -1 && direction != 1))
        return MOVE_OK;
    if (which == 0)
        return MovePlane(sector, sector->floorHeight, speed, destination, crush, direction,
                         direction == 1, false);
    return MovePlane(sector, sector->ceilingHeight, speed, destination, crush, direction,
                     direction == -1, direction == 1);
}

// Passes over busy sectors by searching on from each of them. A walk begins with start -1 and goes
// on with the last result; specialData is read afresh, so a sector given a mover earlier in the
// walk is skipped too.
int32_t P_NextIdleTaggedSector(Line *line, int32_t start)
{
    int32_t secnum = P_NextTaggedSector(line, start);
    while (secnum >= 0 && sectors[secnum].specialData)
        secnum = P_NextTaggedSector(line, secnum);
    return secnum;
}

void P_SetSectorMover(Sector *sector, Thinker *thinker)
{
    sector->specialData = thinker;
}

// Once the slot is empty the starters can choose this sector again.
void P_EndSectorMover(Sector *sector, Thinker *thinker)
{
    sector->specialData = nullptr;
    P_MarkThinkerRemoved(thinker);
}

void P_FloorMotionThink(Thinker *thinker)
{
    // The cast back is valid because the thinker is the first field of FloorMotion.
    FloorMotion *floor = reinterpret_cast<FloorMotion *>(thinker);
    Sector *sec = floor->sector;
    const int32_t result = P_MoveSurface(sec, floor->speed, floor->destination, floor->crush,
                                         0, floor->direction);

    // The sound follows the level clock, not the age of the mover, so floors moving at the same
    // time start it on the same tics.
    if ((gameFlow.levelTime & 7) == 0)
        S_PlaySound(&sec->soundOrigin, SOUND_STNMOV);

    if (result == MOVE_ARRIVED) {
        // Two types hand over a flat and special on arrival, the donut's rising floor and the
        // lowering floor that changes; the others leave the sector's own in place.
        if ((floor->direction == 1 && floor->type == FLOOR_DONUT_RAISE) ||
            (floor->direction == -1 && floor->type == FLOOR_LOWER_AND_CHANGE)) {
            sec->special = static_cast<int16_t>(floor->newSpecial);
            // A manual door used on this floor may have written -1 here;
            // such a number must never reach the renderer.
            if (floor->newFloorFlat >= 0 && floor->newFloorFlat < numFlats)
                sec->floorFlat = floor->newFloorFlat;
        }
        P_EndSectorMover(sec, &floor->thinker);
        S_PlaySound(&sec->soundOrigin, SOUND_PSTOP);
    }
}

static FloorMotion *NewFloor(Sector *sec)
{
    return P_NewSectorMover<FloorMotion>(sec, P_FloorMotionThink);
}

// Each destination is worked out once, from the surroundings as they stand when the floor starts;
// later changes next door do not move it.
int32_t EV_StartFloor(Line *line, int32_t type)
{
    int32_t started = 0;
    for (int32_t secnum = P_NextIdleTaggedSector(line, -1); secnum >= 0;
         secnum = P_NextIdleTaggedSector(line, secnum)) {
        Sector *sec = &sectors[secnum];
        started = 1;
        FloorMotion *floor = NewFloor(sec);
        floor->type = type;
        floor->crush = 0;

        switch (type) {
        case FLOOR_LOWER_TO_HIGHEST:
            floor->direction = -1;
            floor->speed = FX_UNIT;
            floor->destination = P_HighestNeighbourFloor(sec);
            break;
        case FLOOR_LOWER_TO_LOWEST:
            floor->direction = -1;
            floor->speed = FX_UNIT;
            floor->destination = P_LowestNeighbourFloor(sec);
            break;
        case FLOOR_TURBO_LOWER:
            floor->direction = -1;
            floor->speed = 4 * FX_UNIT;
            floor->destination = P_HighestNeighbourFloor(sec);
            // A floor already level with its highest neighbour stays there. Otherwise it stops 8
            // above: from 128 with the highest neighbour at 0 it goes down to 8.
            if (floor->destination != sec->floorHeight)
                floor->destination += 8 * FX_UNIT;
            break;
        case FLOOR_RAISE_TO_CEILING:
        case FLOOR_RAISE_TO_CRUSH: {
            floor->direction = 1;
            floor->speed = FX_UNIT;
            Fixed dest = P_LowestNeighbourCeiling(sec);
            // The floor does not aim above its own ceiling. With that at 128 and the neighbours'
            // at 160 the destination is 128, or 120 for the crushing type.
            if (dest > sec->ceilingHeight)
                dest = sec->ceilingHeight;
            if (type == FLOOR_RAISE_TO_CRUSH) {
                dest -= 8 * FX_UNIT;
                floor->crush = 1;
            }
            floor->destination = dest;
            break;
        }
        case FLOOR_RAISE_TO_NEXT:
        case FLOOR_RAISE_TO_NEXT_FAST:
            floor->direction = 1;
            floor->speed = type == FLOOR_RAISE_TO_NEXT ? FX_UNIT : 4 * FX_UNIT;
            floor->destination = P_NextHigherNeighbourFloor(sec, sec->floorHeight);
            break;
        case FLOOR_RAISE_TO_TEXTURE: {
            floor->direction = 1;
            floor->speed = FX_UNIT;
            Fixed shortest = 0x7FFFFFFF;
            for (int32_t i = 0; i < sec->lineCount; i++) {
                if (!P_SectorLineIsTwoSided(secnum, i))
                    continue;
                for (int32_t side = 0; side < 2; side++) {
                    // a line flagged two-sided may lack its back side: it has no texture to offer
                    const Side *sd = P_SectorLineSide(secnum, i, side);
                    if (sd && sd->bottomTexture >= 0 && textureHeight[sd->bottomTexture] < shortest)
                        shortest = textureHeight[sd->bottomTexture];
                }
            }
            floor->destination = sec->floorHeight + shortest;   // wraps without such textures
            break;
        }
        case FLOOR_LOWER_AND_CHANGE:
            floor->direction = -1;
            floor->speed = FX_UNIT;
            floor->destination = P_LowestNeighbourFloor(sec);
            // Preset to the sector's own values, so that a search without a match changes nothing
            // on arrival.
            floor->newFloorFlat = sec->floorFlat;
            floor->newSpecial = sec->special;
            for (int32_t i = 0; i < sec->lineCount; i++) {
                if (!P_SectorLineIsTwoSided(secnum, i))
                    continue;
                // Without a back side the level loader gives such a line the
                // dummy back sector; so does this search.
                Sector *front = P_SectorLineSideSector(secnum, i, 0);
                Sector *back = P_SectorLineSideSector(secnum, i, 1);
                if (!back)
                    back = P_DummyBackSector();
                Sector *other = front == sec ? back : front;
                // The first neighbour in line order whose floor is at the destination height
                // supplies the flat and special.
                if (other->floorHeight == floor->destination) {
                    floor->newFloorFlat = other->floorFlat;
                    floor->newSpecial = other->special;
                    break;
                }
            }
            break;
        case FLOOR_RAISE_24:
        case FLOOR_RAISE_24_AND_CHANGE:
            floor->direction = 1;
            floor->speed = FX_UNIT;
            floor->destination = sec->floorHeight + 24 * FX_UNIT;
            if (type == FLOOR_RAISE_24_AND_CHANGE) {
                // These change at once, taken from the sector in front of the triggering line, and
                // do not wait for arrival.
                sec->floorFlat = line->frontSector->floorFlat;
                sec->special = line->frontSector->special;
            }
            break;
        case FLOOR_RAISE_512:
            floor->direction = 1;
            floor->speed = FX_UNIT;
            floor->destination = sec->floorHeight + 512 * FX_UNIT;
            break;
        default:
            break;
        }
    }
    return started;
}

// One step of a staircase: rises to height, crushing.
static void StartStep(Sector *sec, Fixed speed, Fixed height)
{
    FloorMotion *floor = NewFloor(sec);
    // The type is read only on arrival, and this one leaves the step's flat and special alone.
    floor->type = FLOOR_LOWER_TO_HIGHEST;
    floor->crush = 1;
    floor->direction = 1;
    floor->speed = speed;
    floor->destination = height;
}

// Follows matching floor flats from the tagged sector. All steps start in the same tic, each bound
// for its own height: a first floor at 0 with type 0 gives 8, 16, 24 and so on.
int32_t EV_RaiseStairs(Line *line, int32_t type)
{
    const Fixed speed = type == 0 ? FX_UNIT / 4 : 4 * FX_UNIT;
    const Fixed step = type == 0 ? 8 * FX_UNIT : 16 * FX_UNIT;
    int32_t started = 0;

    for (int32_t secnum = P_NextIdleTaggedSector(line, -1); secnum >= 0;
         secnum = P_NextIdleTaggedSector(line, secnum)) {
        Sector *sec = &sectors[secnum];
        started = 1;
        // Heights add up from the first sector's floor; the floors of the later steps play no
        // part.
        Fixed height = sec->floorHeight + step;
        StartStep(sec, speed, height);
        const int16_t flat = sec->floorFlat;

        // Climb from step to step while a next one is found; the tagged
        // search goes on after the last sector that got a step.
        bool more = true;
        while (more) {
            more = false;
            for (int32_t i = 0; i < sec->lineCount; i++) {
                Line *ln = sec->lines[i];
                if (!(ln->flags & ML_TWOSIDED))
                    continue;
                // The climb leads only from a line's front to its back, so the facing of the lines
                // decides which way it goes.
                if (ln->frontSector != sec)
                    continue;
                Sector *next = ln->backSector;
                if (!next || next->floorFlat != flat)
                    continue;
                // At height 16 with steps of 8, a busy match raises the height to 24 and a free
                // one found next in the same scan goes to 32. Steps already started are busy as
                // well, which keeps the climb from running in a circle.
                height += step;   // a busy step sector still counts
                if (next->specialData)
                    continue;
                sec = next;
                secnum = static_cast<int32_t>(next - sectors);
                StartStep(sec, speed, height);
                more = true;
                // The scan must restart, because sec is now the new step and i counted the lines
                // of the old one.
                break;
            }
        }
    }
    return started;
}
