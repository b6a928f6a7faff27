// Moving ceilings and crushers.
#include "p_ceiling.h"

#include <cstdint>

#include "g_game.h"
#include "p_floor.h"
#include "p_spec.h"
#include "r_defs.h"
#include "s_sound.h"

// Moves sector ceilings a step at a time and keeps a table of the movers, so that a line can hold
// and resume them by tag. EV_StartCeiling gives a mover its heights, speed and direction and lists
// it; P_CeilingMotionThink then carries it until it arrives, where it either ends through
// UnregisterCeiling or turns round. EV_StopCrushers holds a listed mover by taking away its
// routine, and a later EV_StartCeiling with a crusher type gives it back.
static constexpr SoundEffectId SOUND_PSTOP  = 19;
static constexpr SoundEffectId SOUND_STNMOV = 22;

CeilingMotion *activeCeilings[MAXCEILINGS];

void P_RegisterCeiling(CeilingMotion *ceiling)
{
    // Slots come free in no fixed order, so the search takes the first null one. With all 30 taken
    // the ceiling still moves, but walks over the table, such as the one in EV_StopCrushers, do
    // not meet it.
    for (auto &slot : activeCeilings) {
        if (!slot) {
            slot = ceiling;
            return;
        }
    }
}

// An unlisted ceiling cannot end: it stays the sector's mover.
static void UnregisterCeiling(CeilingMotion *ceiling)
{
    for (auto &slot : activeCeilings) {
        if (slot == ceiling) {
            P_EndSectorMover(ceiling->sector, &ceiling->thinker);
            // Freed so that a later stop or start by tag does not reach a mover that has ended.
            slot = nullptr;
            return;
        }
    }
}

void P_CeilingMotionThink(Thinker *thinker)
{
    CeilingMotion *ceiling = reinterpret_cast<CeilingMotion *>(thinker);
    Sector *sec = ceiling->sector;
    int32_t result;

    switch (ceiling->direction) {
    case 0:
        break;
    case 1:
        result = P_MoveSurface(sec, ceiling->speed, ceiling->topHeight, 0, 1, 1);
        // The level clock sets the beat: the noise comes at tics 8, 16, 24 and so on, whenever the
        // ceiling began to move.
        if ((gameFlow.levelTime & 7) == 0 && ceiling->type != CEILING_SILENT_CRUSH_RAISE)
            S_PlaySound(&sec->soundOrigin, SOUND_STNMOV);
        if (result == MOVE_ARRIVED) {
            switch (ceiling->type) {
            case CEILING_RAISE_TO_HIGHEST:
                UnregisterCeiling(ceiling);
                break;
            case CEILING_SILENT_CRUSH_RAISE:
                S_PlaySound(&sec->soundOrigin, SOUND_PSTOP);
                ceiling->direction = -1;
                break;
            case CEILING_CRUSH_AND_RAISE:
            case CEILING_FAST_CRUSH_RAISE:
                ceiling->direction = -1;
                break;
            default:
                break;
            }
        }
        break;
    case -1:
        result = P_MoveSurface(sec, ceiling->speed, ceiling->bottomHeight, ceiling->crush, 1, -1);
        if ((gameFlow.levelTime & 7) == 0 && ceiling->type != CEILING_SILENT_CRUSH_RAISE)
            S_PlaySound(&sec->soundOrigin, SOUND_STNMOV);
        if (result == MOVE_ARRIVED) {
            switch (ceiling->type) {
            case CEILING_SILENT_CRUSH_RAISE:
                S_PlaySound(&sec->soundOrigin, SOUND_PSTOP);
                // Undoes the grinding speed set below, which would otherwise last through the way
                // up.
                ceiling->speed = FX_UNIT;
                ceiling->direction = 1;
                break;
            case CEILING_CRUSH_AND_RAISE:
                ceiling->speed = FX_UNIT;
                ceiling->direction = 1;
                break;
            // Needs no speed reset: a block does not slow this type, so it keeps 2 * FX_UNIT both
            // ways.
            case CEILING_FAST_CRUSH_RAISE:
                ceiling->direction = 1;
                break;
            case CEILING_LOWER_TO_FLOOR:
            case CEILING_LOWER_AND_CRUSH:
                UnregisterCeiling(ceiling);
                break;
            default:
                break;
            }
        } else if (result == MOVE_BLOCKED) {
            switch (ceiling->type) {
            case CEILING_LOWER_AND_CRUSH:
            case CEILING_CRUSH_AND_RAISE:
            case CEILING_SILENT_CRUSH_RAISE:
                ceiling->speed = FX_UNIT / 8;   // grinds through what it crushes
                break;
            default:
                break;
            }
        }
        break;
    default:
        break;
    }
}

int32_t EV_StartCeiling(Line *line, int32_t type)
{
    if (type == CEILING_CRUSH_AND_RAISE || type == CEILING_FAST_CRUSH_RAISE ||
        type == CEILING_SILENT_CRUSH_RAISE) {
        for (CeilingMotion *c : activeCeilings) {
            // Direction 0 marks a held ceiling. Both direction and routine have to come back. The
            // loop below still runs, so one call can resume some ceilings and start others.
            if (c && c->tag == line->tag && c->direction == 0) {
                c->direction = c->oldDirection;
                c->thinker.routine = P_CeilingMotionThink;
            }
        }
    }

    int32_t started = 0;
    for (int32_t secnum = P_NextIdleTaggedSector(line, -1); secnum >= 0;
         secnum = P_NextIdleTaggedSector(line, secnum)) {
        Sector *sec = &sectors[secnum];
        started = 1;
        CeilingMotion *ceiling = P_NewSectorMover<CeilingMotion>(sec, P_CeilingMotionThink);
        // Stays 0 for CEILING_LOWER_AND_CRUSH too; the three crusher cases below raise it to 1.
        ceiling->crush = 0;

        switch (type) {
        case CEILING_LOWER_TO_FLOOR:
            ceiling->bottomHeight = sec->floorHeight;
            ceiling->direction = -1;
            ceiling->speed = FX_UNIT;
            break;
        case CEILING_RAISE_TO_HIGHEST:
            ceiling->topHeight = P_HighestNeighbourCeiling(sec);
            ceiling->direction = 1;
            ceiling->speed = FX_UNIT;
            break;
        case CEILING_LOWER_AND_CRUSH:
            ceiling->bottomHeight = sec->floorHeight + 8 * FX_UNIT;
            ceiling->direction = -1;
            ceiling->speed = FX_UNIT;
            break;
        case CEILING_CRUSH_AND_RAISE:
        case CEILING_FAST_CRUSH_RAISE:
        case CEILING_SILENT_CRUSH_RAISE:
            ceiling->crush = 1;
            // The range is fixed from where the sector stands now: with the floor at 0 and the
            // ceiling at 128 the crusher runs between 128 and 8, even if the floor moves later.
            ceiling->topHeight = sec->ceilingHeight;
            ceiling->bottomHeight = sec->floorHeight + 8 * FX_UNIT;
            ceiling->direction = -1;
            ceiling->speed = type == CEILING_FAST_CRUSH_RAISE ? 2 * FX_UNIT : FX_UNIT;
            break;
        default:
            break;
        }
        ceiling->tag = sec->tag;
        ceiling->type = type;
        P_RegisterCeiling(ceiling);
    }
    return started;
}

int32_t EV_StopCrushers(Line *line)
{
    int32_t stopped = 0;
    for (CeilingMotion *c : activeCeilings) {
        // No type is tested, so a plain raising or lowering ceiling with the tag is held as well.
        // oldDirection has to be saved before direction is cleared.
        if (c && c->tag == line->tag && c->direction != 0) {
            c->oldDirection = c->direction;
            c->thinker.routine = nullptr;
            c->direction = 0;
            stopped = 1;
        }
    }
    return stopped;
}
