// Monster behaviour: noise, sight, chase directions, stepping and the three
// action routines nearly every monster's state table uses.
#include "p_enemy.h"

#include "d_player.h"
#include "g_game.h"
#include "i_system.h"
#include "info.h"
#include "m_random.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_sight.h"
#include "p_spec.h"
#include "r_defs.h"
#include "r_main.h"
#include "s_sound.h"

// Wakes monsters, steers them and decides when they attack. P_AlertBySound leaves a target in the
// sectors a noise reaches; A_LookForTarget takes it from there, or finds a player by sight, and
// puts the monster in its see state. A_ChaseTarget then tries melee, then a missile, and otherwise
// steps along movedir, with P_NewChaseDir choosing a new course when moveCount runs out or the way
// is blocked. The routines draw from one shared random sequence, so adding, dropping or moving a
// draw changes what later draws decide.
const Fixed moveStepX[8] = {FX_UNIT, 47000, 0, -47000, -FX_UNIT, -47000, 0, 47000};
// Both tables are indexed by movedir, from east in turns of 45 degrees. 47000 is about 0.717 of
// FX_UNIT, so a diagonal step is nearly as long as a straight one: speed 10 gives 7.17 on each
// axis, about 10.1 in all.
const Fixed moveStepY[8] = {0, 47000, FX_UNIT, 47000, 0, -47000, -FX_UNIT, -47000};

const int32_t oppositeDirection[NUM_DIRS] = {
    DI_WEST, DI_SOUTHWEST, DI_SOUTH, DI_SOUTHEAST, DI_EAST, DI_NORTHEAST, DI_NORTH, DI_NORTHWEST, DI_NODIR,
};

const int32_t diagonalDirection[4] = {DI_NORTHWEST, DI_NORTHEAST, DI_SOUTHWEST, DI_SOUTHEAST};

constexpr Fixed MELEE_REACH   = 44 * FX_UNIT;
constexpr Fixed CLOSE_RANGE   = 64 * FX_UNIT;
constexpr Fixed DEAD_ZONE     = 10 * FX_UNIT;
constexpr Fixed FLOAT_STEP    = 4 * FX_UNIT;

constexpr SoundEffectId SFX_POSIT1 = 36;
constexpr SoundEffectId SFX_POSIT3 = 38;
constexpr SoundEffectId SFX_BGSIT1 = 39;
constexpr SoundEffectId SFX_BGSIT2 = 40;

// The old executables' abs(): the most negative value stays negative.
static Fixed Magnitude(Fixed v)
{
    return v < 0 ? -v : v;
}

// ---- Noise ----

static MapObject *soundNoiseMaker;

void P_FloodSound(Sector *sector, int32_t blocks)
{
    // soundTraversed holds blocks + 1. A sector first reached through a blocking line has 2; if
    // the noise then arrives with blocks 0, 2 <= 1 fails and the sector is flooded again, now with
    // more reach. A repeat at the same or a worse count stops here.
    if (sector->validCount == validCount && sector->soundTraversed <= blocks + 1)
        return;
    // Marked before the recursion, so that a ring of sectors does not lead round for ever.
    sector->validCount = validCount;
    sector->soundTraversed = blocks + 1;
    sector->soundTarget = soundNoiseMaker;

    for (int32_t i = 0; i < sector->lineCount; i++) {
        Line *line = sector->lines[i];
        if (!(line->flags & ML_TWOSIDED))
            continue;
        P_ComputeLineOpening(line);
        if (lineOpening.range <= 0)
            continue;   // a closed door
        // A two-sided line whose sides are not both there has no other sector.
        if (line->sideNum[0] < 0 || line->sideNum[1] < 0)
            continue;
        Sector *other = sides[line->sideNum[0]].sector;
        if (other == sector)
            other = sides[line->sideNum[1]].sector;
        // One blocking line lets the noise through and raises blocks to 1; a second one stops it.
        if (line->flags & ML_SOUNDBLOCK) {
            if (!blocks)
                P_FloodSound(other, 1);
        } else {
            P_FloodSound(other, blocks);
        }
    }
}

void P_AlertBySound(MapObject *noiseMaker, MapObject *emitter)
{
    if (noiseMaker->player && (noiseMaker->player->cheats & CF_NOTARGET))
        return;
    soundNoiseMaker = noiseMaker;
    // A new number makes the marks of earlier floods stale without clearing them. The flood starts
    // where the emitter is, but the target it leaves is the noise maker.
    validCount++;
    P_FloodSound(emitter->subsector->sector, 0);
}

// ---- Attack decisions ----

bool P_InMeleeReach(MapObject *actor)
{
    MapObject *pl = actor->target;
    if (!pl)
        return false;
    const Fixed dist = P_RoughDistance(pl->x - actor->x, pl->y - actor->y);
    // Measured between centres, hence the target's radius: with a radius of 16 the distance has to
    // be under 60.
    if (dist >= MELEE_REACH + pl->info->radius)
        return false;
    return P_HasLineOfSight(actor, pl) != 0;
}

bool P_DecideMissile(MapObject *actor)
{
    // The target has to be set already; A_ChaseTarget makes sure of it.
    if (!P_HasLineOfSight(actor, actor->target))
        return false;
    if (actor->flags & MF_JUST_HIT) {
        // Hurt: fight back at once.
        actor->flags &= ~MF_JUST_HIT;
        return true;
    }
    if (actor->reactionTime)
        return false;

    Fixed dist = P_RoughDistance(actor->x - actor->target->x, actor->y - actor->target->y) - 64 * FX_UNIT;
    if (!actor->info->melee_state)
        dist -= 128 * FX_UNIT;   // no melee: fire from further away
    dist >>= 16;

    switch (actor->type) {
    case MT_ARCHVILE:
        if (dist > 14 * 64)
            return false;
        break;
    // Limits here apply to the reduced distance. Halving makes shots likelier: 300 becomes 150
    // instead of being cut to 200.
    case MT_REVENANT:
        if (dist < 196)
            return false;
        dist >>= 1;
        break;
    case MT_SPIDER_MASTERMIND:
    case MT_CYBERDEMON:
    case MT_LOST_SOUL:
        dist >>= 1;
        break;
    default:
        break;
    }
    if (dist > 200)
        dist = 200;
    if (actor->type == MT_CYBERDEMON && dist > 160)
        dist = 160;
    // The nearer, the likelier. With a melee state, 164 units give 100, so 156 of the 256 possible
    // draws fire; without one they give -28, and any draw does. The cap of 200 leaves 56 draws at
    // long range.
    return RNG_PlayRandom() >= dist;
}

// ---- Stepping ----

bool P_StepMonster(MapObject *actor)
{
    if (actor->movedir == DI_NODIR)
        return false;
    // The unsigned cast catches negative values along with those past the table.
    if (static_cast<uint32_t>(actor->movedir) >= 8)
        I_Error("Weird actor->movedir!");

    const Fixed tryx = actor->x + actor->info->speed * moveStepX[actor->movedir];
    const Fixed tryy = actor->y + actor->info->speed * moveStepY[actor->movedir];

    // A failed attempt leaves its findings in placement, numspechit and spechit, which are read
    // below before another move can replace them.
    if (!P_AttemptMove(actor, tryx, tryy)) {
        if ((actor->flags & MF_FLOAT) && placement.floatOk) {
            // Blocked by a step or a ledge: float towards the floor the move found.
            if (actor->z < placement.floor)
                actor->z += FLOAT_STEP;
            else
                actor->z -= FLOAT_STEP;
            actor->flags |= MF_IN_FLOAT;
            return true;
        }
        if (numspechit <= 0)
            return false;

        // Bumped special lines: try to open them, last touched first.
        actor->movedir = DI_NODIR;
        bool good = false;
        while (numspechit-- > 0) {
            Line *line = spechit[numspechit];
            if (P_ActivateUsedLine(actor, line, 0))
                good = true;
        }
        return good;
    }

    actor->flags &= ~MF_IN_FLOAT;
    // Walkers go straight to the floor of the new place, up or down; floaters keep their height.
    if (!(actor->flags & MF_FLOAT))
        actor->z = actor->floorHeight;
    return true;
}

bool P_TryStep(MapObject *actor)
{
    if (!P_StepMonster(actor))
        return false;
    // Sets how long the course is kept: with 3, A_ChaseTarget takes three more steps and asks for
    // a new direction on the fourth call.
    actor->moveCount = RNG_PlayRandom() & 15;
    return true;
}

// Tries one direction; true when the monster stepped.
static bool TryDirection(MapObject *actor, int32_t dir)
{
    actor->movedir = dir;
    return P_TryStep(actor);
}

void P_NewChaseDir(MapObject *actor)
{
    if (!actor->target)
        I_Error("P_NewChaseDir: called with no target");

    // Saved first, because each attempt below overwrites movedir, even one that fails.
    const int32_t olddir = actor->movedir;
    // A direction from a damaged savegame has no opposite.
    const int32_t turnaround = (static_cast<uint32_t>(olddir) < NUM_DIRS) ? oppositeDirection[olddir] : DI_NODIR;

    const Fixed dx = actor->target->x - actor->x;
    const Fixed dy = actor->target->y - actor->y;

    int32_t d1 = DI_NODIR, d2 = DI_NODIR;
    // An axis on which the target is within 10 units gives no direction.
    if (dx > DEAD_ZONE)
        d1 = DI_EAST;
    else if (dx < -DEAD_ZONE)
        d1 = DI_WEST;
    if (dy < -DEAD_ZONE)
        d2 = DI_SOUTH;
    else if (dy > DEAD_ZONE)
        d2 = DI_NORTH;

    // Straight at the target first.
    if (d1 != DI_NODIR && d2 != DI_NODIR) {
        // With dx 100 and dy -50 the index is 1 * 2 + 1 = 3, southeast.
        actor->movedir = diagonalDirection[(dy < 0) * 2 + (dx > 0)];
        if (actor->movedir != turnaround && P_TryStep(actor))
            return;
    }

    // The draw comes first: it is made every time.
    if (RNG_PlayRandom() > 200 || Magnitude(dy) > Magnitude(dx)) {
        const int32_t t = d1;
        d1 = d2;
        d2 = t;
    }
    if (d1 == turnaround)
        d1 = DI_NODIR;
    if (d2 == turnaround)
        d2 = DI_NODIR;

    if (d1 != DI_NODIR && TryDirection(actor, d1))
        return;
    if (d2 != DI_NODIR && TryDirection(actor, d2))
        return;
    if (olddir != DI_NODIR && TryDirection(actor, olddir))
        return;

    // Any direction but back, in a random order.
    if (RNG_PlayRandom() & 1) {
        for (int32_t dir = DI_EAST; dir <= DI_SOUTHEAST; dir++) {
            if (dir != turnaround && TryDirection(actor, dir))
                return;
        }
    } else {
        for (int32_t dir = DI_SOUTHEAST; dir >= DI_EAST; dir--) {
            if (dir != turnaround && TryDirection(actor, dir))
                return;
        }
    }

    // Turning back is the last resort, so a monster does not pace to and fro while another way is
    // open.
    if (turnaround != DI_NODIR && TryDirection(actor, turnaround))
        return;
    actor->movedir = DI_NODIR;   // cannot move
}

// ---- Looking for players ----

bool P_SearchForPlayers(MapObject *actor, bool allAround)
{
    // With no player in the game the walk below would never end.
    bool anyone = false;
    for (int32_t i = 0; i < MAXPLAYERS; i++)
        anyone = anyone || gameFlow.playerInGame[i];
    if (!anyone)
        return false;

    // The slot just behind the starting one: from 1 it is 0. If only player 0 is in the game, this
    // call gives up on reaching 0, but lastLook stays there and the next call begins with that
    // player.
    const int32_t stop = (actor->lastLook - 1) & 3;
    int32_t looked = 0;
    for (;; actor->lastLook = (actor->lastLook + 1) & 3) {
        if (!gameFlow.playerInGame[actor->lastLook])
            continue;
        // At most two players are examined in a call, which spreads the sight tests over several
        // calls.
        if (looked == 2 || actor->lastLook == stop)
            return false;
        looked++;

        PlayerRecord *player = &players[actor->lastLook];
        if ((player->cheats & CF_NOTARGET) || player->health <= 0)
            continue;
        MapObject *mo = player->mapObject;
        if (!mo || !P_HasLineOfSight(actor, mo))
            continue;
        if (!allAround) {
            const BinaryAngle an = R_AngleBetweenPoints(actor->x, actor->y, mo->x, mo->y) - actor->angle;
            // The angle is relative to the monster's facing and wraps: 30 degrees to the right
            // reads as 330, outside this range and so in view.
            if (an > ANG_90 && an < ANG_270) {
                const Fixed dist = P_RoughDistance(mo->x - actor->x, mo->y - actor->y);
                if (dist > CLOSE_RANGE)
                    continue;   // behind and not close
            }
        }
        actor->target = mo;
        return true;
    }
}

// ---- The three common action routines ----

void A_LookForTarget(MapObject *actor)
{
    actor->threshold = 0;   // any shot will wake it up
    MapObject *targ = actor->subsector->sector->soundTarget;
    if (targ && targ->player && (targ->player->cheats & CF_NOTARGET))
        return;

    bool wake = false;
    if (targ && (targ->flags & MF_SHOOTABLE)) {
        // The target is kept even if an ambusher cannot see it; the monster then stays asleep
        // unless the search below finds a player.
        actor->target = targ;
        wake = !(actor->flags & MF_AMBUSH) || P_HasLineOfSight(actor, targ);
    }
    if (!wake && !P_SearchForPlayers(actor, false))
        return;

    int32_t sound = actor->info->see_sound;
    if (sound) {
        if (sound >= SFX_POSIT1 && sound <= SFX_POSIT3)
            sound = SFX_POSIT1 + RNG_PlayRandom() % 3;
        else if (sound >= SFX_BGSIT1 && sound <= SFX_BGSIT2)
            sound = SFX_BGSIT1 + RNG_PlayRandom() % 2;
        if (actor->type == MT_SPIDER_MASTERMIND || actor->type == MT_CYBERDEMON)
            S_PlaySound(nullptr, sound);   // heard everywhere
        else
            S_PlaySound(actor, sound);
    }
    P_SetMobjState(actor, actor->info->see_state);
}

void A_ChaseTarget(MapObject *actor)
{
    if (actor->reactionTime)
        actor->reactionTime--;

    // While this lasts, the network check below does not look for another target.
    if (actor->threshold) {
        if (!actor->target || actor->target->health <= 0)
            actor->threshold = 0;
        else
            actor->threshold--;
    }

    // Turn towards the movement direction, 45 degrees at a time.
    if (actor->movedir >= 0 && actor->movedir < 8) {
        // Keeps the top three bits, a multiple of 45 degrees. The signed difference then picks the
        // shorter way: from 315 towards 0 it is negative, so 45 is added and the angle wraps to 0.
        actor->angle &= 0xE0000000u;
        const int32_t delta = static_cast<int32_t>(actor->angle - (static_cast<BinaryAngle>(actor->movedir) << 29));
        if (delta > 0)
            actor->angle -= ANG_45;
        else if (delta < 0)
            actor->angle += ANG_45;
    }

    if (!actor->target || !(actor->target->flags & MF_SHOOTABLE)) {
        if (P_SearchForPlayers(actor, true))
            return;   // got a new target
        P_SetMobjState(actor, actor->info->spawn_state);
        return;
    }

    // Right after a missile attack: move on instead of firing again.
    if (actor->flags & MF_JUST_ATTACKED) {
        // Cleared at once, so the pause lasts a single call.
        actor->flags &= ~MF_JUST_ATTACKED;
        if (gameFlow.skill != SK_NIGHTMARE && !gameFlow.fastOption)
            P_NewChaseDir(actor);
        return;
    }

    if (actor->info->melee_state && P_InMeleeReach(actor)) {
        if (actor->info->attack_sound)
            S_PlaySound(actor, actor->info->attack_sound);
        P_SetMobjState(actor, actor->info->melee_state);
        return;
    }

    // Below nightmare and without the fast option, a shot is considered only when moveCount is 0,
    // at the end of a walk.
    if (actor->info->missile_state
        && (gameFlow.skill >= SK_NIGHTMARE || gameFlow.fastOption || !actor->moveCount)
        && P_DecideMissile(actor)) {
        P_SetMobjState(actor, actor->info->missile_state);
        actor->flags |= MF_JUST_ATTACKED;
        return;
    }

    // In network games a monster that lost sight of its target looks for another.
    if (gameFlow.netGame && !actor->threshold && !P_HasLineOfSight(actor, actor->target)) {
        if (P_SearchForPlayers(actor, true))
            return;
    }

    // The step is tried only while the count lasts; a spent count goes straight to a new
    // direction.
    if (--actor->moveCount < 0 || !P_StepMonster(actor))
        P_NewChaseDir(actor);

    // Draws 0, 1 and 2 pass, about one call in 85.
    if (actor->info->active_sound && RNG_PlayRandom() < 3)
        S_PlaySound(actor, actor->info->active_sound);
}

void A_TurnToTarget(MapObject *actor)
{
    if (!actor->target)
        return;
    actor->flags &= ~MF_AMBUSH;
    actor->angle = R_AngleBetweenPoints(actor->x, actor->y, actor->target->x, actor->target->y);
    // Spoils the aim at a shadowed target. A difference of 256 would be 1 << 29, or 45 degrees,
    // and a negative one wraps to a turn the other way.
    if (actor->target->flags & MF_SHADOW)
        actor->angle += static_cast<BinaryAngle>(P_RandomDifference()) << 21;
}
