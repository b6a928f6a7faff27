// Platforms and lifts.
#include "p_plats.h"

#include <cstdint>

#include "g_game.h"
#include "i_system.h"
#include "m_random.h"
#include "p_floor.h"
#include "p_spec.h"
#include "qel_limits.h"
#include "r_defs.h"
#include "s_sound.h"

// Moves sector floors as lifts and rising platforms. EV_StartPlatform gives each idle sector with
// the line's tag a mover, sets its heights, speed and wait, and enters it in activePlats.
// P_PlatformThink then carries it through its up, waiting and down statuses, and the types that
// run once leave the list when they reach the top. A halted platform keeps its slot with its
// routine cleared, which is how a later perpetual start with the same tag finds and resumes it.
static constexpr SoundEffectId SOUND_PSTART = 18;
static constexpr SoundEffectId SOUND_PSTOP  = 19;
static constexpr SoundEffectId SOUND_STNMOV = 22;

// Removal clears a slot without closing the gap, so a walk must cover the whole array and not just
// the first activePlatCount entries.
PlatformMotion *activePlats[MAXPLATS];
int32_t         activePlatCount;

void P_PlatformThink(Thinker *thinker)
{
    PlatformMotion *plat = reinterpret_cast<PlatformMotion *>(thinker);
    Sector *sec = plat->sector;
    int32_t result;

    switch (plat->status) {
    case PLAT_UP:
        result = P_MoveSurface(sec, plat->speed, plat->high, plat->crush, 0, 1);
        if ((plat->type == PLAT_RAISE_AND_CHANGE || plat->type == PLAT_RAISE_TO_NEAREST) &&
            (gameFlow.levelTime & 7) == 0)
            S_PlaySound(&sec->soundOrigin, SOUND_STNMOV);
        // An obstacle on the way up turns a non-crushing platform round; EV_StartPlatform sets
        // crush to 0 for whatever it starts.
        if (result == MOVE_BLOCKED && plat->crush == 0) {
            plat->count = plat->wait;
            plat->status = PLAT_DOWN;
            S_PlaySound(&sec->soundOrigin, SOUND_PSTART);
        } else if (result == MOVE_ARRIVED) {
            plat->count = plat->wait;
            plat->status = PLAT_WAITING;
            S_PlaySound(&sec->soundOrigin, SOUND_PSTOP);
            // Types that run once end here, and plat is not read again after the removal. A
            // perpetual platform stays waiting until its count runs out.
            switch (plat->type) {
            case PLAT_DOWN_WAIT_UP_STAY:
            case PLAT_RAISE_AND_CHANGE:
            case PLAT_RAISE_TO_NEAREST:
            case PLAT_BLAZE_DWUS:
                P_RemoveActivePlat(plat);
                break;
            default:
                break;
            }
        }
        break;
    case PLAT_DOWN:
        // Downward there is no crushing, and a blocked move leaves the status alone, so it is
        // tried again at the next tic.
        result = P_MoveSurface(sec, plat->speed, plat->low, 0, 0, -1);
        if (result == MOVE_ARRIVED) {
            plat->count = plat->wait;
            plat->status = PLAT_WAITING;
            S_PlaySound(&sec->soundOrigin, SOUND_PSTOP);
        }
        break;
    case PLAT_WAITING:
        if (--plat->count == 0) {
            // The direction follows from where the floor stands: exactly at low it goes up,
            // anywhere else down.
            plat->status = sec->floorHeight == plat->low ? PLAT_UP : PLAT_DOWN;
            S_PlaySound(&sec->soundOrigin, SOUND_PSTART);
        }
        break;
    default:
        break;
    }
}

int32_t EV_StartPlatform(Line *line, int32_t type, int32_t amount)
{
    // Resumed platforms do not count in the return value: if no new one starts, the result is
    // still 0.
    if (type == PLAT_PERPETUAL) {
        for (PlatformMotion *p : activePlats) {
            if (p && p->tag == line->tag && p->status == PLAT_STOPPED) {
                p->status = p->oldStatus;
                p->thinker.routine = P_PlatformThink;
            }
        }
    }

    int32_t started = 0;
    for (int32_t secnum = P_NextIdleTaggedSector(line, -1); secnum >= 0;
         secnum = P_NextIdleTaggedSector(line, secnum)) {
        Sector *sec = &sectors[secnum];
        started = 1;
        PlatformMotion *plat = P_NewSectorMover<PlatformMotion>(sec, P_PlatformThink);
        plat->type = type;
        plat->crush = 0;
        plat->tag = line->tag;

        switch (type) {
        case PLAT_PERPETUAL: {
            plat->speed = FX_UNIT;
            Fixed low = P_LowestNeighbourFloor(sec);
            // Both limits are clamped so that the present floor lies between them: a neighbour
            // result of 96 with the floor at 64 gives a low of 64.
            plat->low = low > sec->floorHeight ? sec->floorHeight : low;
            Fixed high = P_HighestNeighbourFloor(sec);
            plat->high = high < sec->floorHeight ? sec->floorHeight : high;
            plat->wait = 105;
            // The low bit of the draw is used directly as PLAT_UP or PLAT_DOWN, so those two must
            // keep the values 0 and 1.
            plat->status = RNG_PlayRandom() & 1;
            S_PlaySound(&sec->soundOrigin, SOUND_PSTART);
            break;
        }
        case PLAT_DOWN_WAIT_UP_STAY:
        case PLAT_BLAZE_DWUS: {
            plat->speed = type == PLAT_DOWN_WAIT_UP_STAY ? 4 * FX_UNIT : 8 * FX_UNIT;
            Fixed low = P_LowestNeighbourFloor(sec);
            plat->low = low > sec->floorHeight ? sec->floorHeight : low;
            // The top is the floor as it stands now, so the lift comes back to where it started.
            plat->high = sec->floorHeight;
            plat->wait = 105;
            plat->status = PLAT_DOWN;
            S_PlaySound(&sec->soundOrigin, SOUND_PSTART);
            break;
        }
        case PLAT_RAISE_AND_CHANGE:
            plat->speed = FX_UNIT / 2;
            sec->floorFlat = sides[line->sideNum[0]].sector->floorFlat;
            plat->high = sec->floorHeight + amount * FX_UNIT;
            plat->wait = 0;
            plat->status = PLAT_UP;
            S_PlaySound(&sec->soundOrigin, SOUND_STNMOV);
            break;
        case PLAT_RAISE_TO_NEAREST:
            plat->speed = FX_UNIT / 2;
            sec->floorFlat = sides[line->sideNum[0]].sector->floorFlat;
            plat->high = P_NextHigherNeighbourFloor(sec, sec->floorHeight);
            plat->wait = 0;
            plat->status = PLAT_UP;
            sec->special = 0;
            S_PlaySound(&sec->soundOrigin, SOUND_STNMOV);
            break;
        default:
            break;
        }
        P_AddActivePlat(plat);
    }
    return started;
}

void EV_HaltPlatforms(Line *line)
{
    for (PlatformMotion *p : activePlats) {
        // Skipping stopped platforms keeps a second halt from overwriting oldStatus with
        // PLAT_STOPPED, which would leave no motion to resume. The count is untouched, so an
        // interrupted wait later goes on from the same tic.
        if (p && p->tag == line->tag && p->status != PLAT_STOPPED) {
            p->oldStatus = p->status;
            p->status = PLAT_STOPPED;
            p->thinker.routine = nullptr;
        }
    }
}

void P_AddActivePlat(PlatformMotion *platform)
{
    for (auto &slot : activePlats) {
        if (!slot) {
            slot = platform;
            activePlatCount++;
            QEL_CheckPlats(activePlatCount);   // past the set's limit: a warning, it still works
            return;
        }
    }
    I_Error("P_AddActivePlat: no more plats!");
}

void P_RemoveActivePlat(PlatformMotion *platform)
{
    for (auto &slot : activePlats) {
        if (slot == platform) {
            P_EndSectorMover(platform->sector, &platform->thinker);
            slot = nullptr;
            activePlatCount--;
            return;
        }
    }
    I_Error("P_RemoveActivePlat: can't find plat!");
}
