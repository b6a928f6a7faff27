// Aiming, instant-hit attacks and the use key, all walked along one trace.
#include "p_attack.h"

#include "d_player.h"
#include "deh_str.h"
#include "g_game.h"
#include "info.h"
#include "p_inter.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_sight.h"
#include "p_spec.h"
#include "p_trace.h"
#include "r_defs.h"
#include "r_sky.h"
#include "s_sound.h"

// The trace callbacks receive only an intercept, so the shooter, range, height, slope and damage
// reach them through these variables. They must be set before P_TraceThroughBlocks runs, and a
// nested aim or shot overwrites them.
MapObject *attackShooter;
Fixed      attackRange;
Fixed      shotZ;
Fixed      aimSlope;
int32_t    hitDamage;
MapObject *lineTarget;

// The object that pressed use.
static MapObject *useObject;

constexpr Fixed   AIM_SLOPE_LIMIT = 0xA000;   // 100 / 160 up and down
constexpr int32_t SFX_NOWAY = 81;
// Kept unscaled because it is multiplied directly by a fixed-point sine or cosine, which already
// yields a fixed-point distance.
constexpr Fixed   USE_REACH = 64;             // whole units

// Display names for the target-health widget, by thing type.
struct TargetName {
    int32_t     type;
    const char *name;
};
static const TargetName targetNames[] = {
    {1,  "ZOMBIEMAN"},
    {2,  "SHOTGUN GUY"},
    {3,  "ARCH-VILE"},
    {5,  "REVENANT"},
    {8,  "MANCUBUS"},
    {10, "HEAVY WEAPON DUDE"},
    {11, "IMP"},
    {12, "DEMON"},
    {13, "DEMON"},
    {14, "CACODEMON"},
    {15, "BARON OF HELL"},
    {17, "HELL KNIGHT"},
    {18, "LOST SOUL"},
    {19, "THE SPIDER MASTERMIND"},
    {20, "ARACHNOTRON"},
    {21, "THE CYBERDEMON"},
    {22, "PAIN ELEMENTAL"},
};

const char *P_TargetNameText(int32_t type)
{
    for (const TargetName &t : targetNames) {
        if (t.type == type)
            return t.name;
    }
    return "";
}

// lineTarget outlives the tic: the removed-object keeper must know it.
static void RegisterTarget()
{
    // One registration is enough, since it passes the variable's address and not the object it
    // points to at the time.
    static bool registered;
    if (!registered) {
        P_RegisterObjectReferences(&lineTarget, 1);
        registered = true;
    }
}

static bool InState(const MapObject *t, int32_t row)
{
    // The range check comes first, so a row outside the state table is never turned into an
    // address.
    return row >= 0 && row < NUM_STATES && t->state == &state_table[row];
}

static Fixed EndX(const MapObject *from, int32_t fine, Fixed distance)
{
    // The distance is cut to whole units before the multiplication so that the product stays
    // fixed-point; a range of 64.5 units therefore reaches only 64.
    return from->x + (distance >> FX_FRACBITS) * TAB_FineCosine[fine];
}

static Fixed EndY(const MapObject *from, int32_t fine, Fixed distance)
{
    return from->y + (distance >> FX_FRACBITS) * TAB_FineSine[fine];
}

// ---------------------------------------------------------------------------
// Aiming

int32_t PTR_AimCheck(Intercept *in)
{
    // Walks outward while narrowing the window between bottomSlope and topSlope, which starts at
    // the aim limits. This relies on intercepts arriving from near to far: each opening passed
    // limits what can be aimed at behind it.
    if (in->isLine) {
        const Line *line = in->line;
        if (!(line->flags & ML_TWOSIDED))
            return 0;
        P_ComputeLineOpening(line);
        if (lineOpening.bottom >= lineOpening.top)
            return 0;
        const Fixed dist = FX_Multiply(attackRange, in->fraction);
        // Equal floors form no step, so they leave the window alone; a missing back sector counts
        // as a difference. A step 24 units above shotZ at distance 96 raises bottomSlope to 0.25,
        // unless it is already higher.
        if (line->backSector == nullptr || line->frontSector->floorHeight != line->backSector->floorHeight) {
            const Fixed slope = FX_Divide(lineOpening.bottom - shotZ, dist);
            if (slope > bottomSlope)
                bottomSlope = slope;
        }
        if (line->backSector == nullptr || line->frontSector->ceilingHeight != line->backSector->ceilingHeight) {
            const Fixed slope = FX_Divide(lineOpening.top - shotZ, dist);
            if (slope < topSlope)
                topSlope = slope;
        }
        // Once the two slopes meet, nothing farther away can be seen through the gap, so the trace
        // ends.
        return bottomSlope < topSlope ? 1 : 0;
    }

    MapObject *t = in->thing;
    if (t == attackShooter)
        return 1;
    if (!(t->flags & MF_SHOOTABLE)) {
        // A monster that just died under the crosshair clears the widget.
        if (interceptProbe && t->health <= 0
            && (InState(t, t->info->death_state) || InState(t, t->info->xdeath_state))) {
            players[gameFlow.displayPlayer].targetTics = 0;
            return 0;
        }
        return 1;
    }
    const Fixed dist = FX_Multiply(attackRange, in->fraction);
    Fixed top = FX_Divide(t->z + t->height - shotZ, dist);
    if (top < bottomSlope)
        return 1;   // aimed over it
    Fixed bottom = FX_Divide(t->z - shotZ, dist);
    if (bottom > topSlope)
        return 1;   // aimed under it
    // The aim goes to the middle of the part still visible, not of the whole body. A body spanning
    // slopes 0.1 to 0.7 under a topSlope of 0.625 is clipped to 0.1 to 0.625 and aimed at 0.3625.
    if (top > topSlope)
        top = topSlope;
    if (bottom < bottomSlope)
        bottom = bottomSlope;
    lineTarget = t;
    aimSlope = (top + bottom) / 2;

    // Only a probe fills the widget's fields, so ordinary aiming by players or monsters leaves the
    // displayed target alone.
    if (interceptProbe && t->tics > 0 && t->type != MT_PLAYER && t->type != MT_BARREL) {
        PlayerRecord *p = &players[gameFlow.displayPlayer];
        p->targetHealth = t->health;
        p->targetMaxHealth = t->info->spawn_health;
        p->targetTics = 35;
        p->targetName = DEH_LookupString(P_TargetNameText(t->type));
    }
    return 0;
}

Fixed P_AimAttack(MapObject *from, BinaryAngle angle, Fixed distance, int32_t probe)
{
    RegisterTarget();
    interceptProbe = probe != 0;
    // The trace below uses attackShooter and not the argument, because P_ObjectOrDummy may return
    // a different object.
    attackShooter = P_ObjectOrDummy(from);
    const int32_t fine = angle >> TAB_ANGLETOFINESHIFT;
    attackRange = distance;
    // Must be cleared before the trace, because the return value below depends on whether the
    // callback set it.
    lineTarget = nullptr;
    const Fixed x2 = EndX(attackShooter, fine, distance);
    const Fixed y2 = EndY(attackShooter, fine, distance);
    // Half the body's height plus 8 units: a shooter 56 units tall aims from 36 above its z.
    // P_HitscanAttack uses the same height, so a slope found here fits a shot fired from the same
    // place.
    shotZ = attackShooter->z + (attackShooter->height >> 1) + 8 * FX_UNIT;
    topSlope = AIM_SLOPE_LIMIT;
    bottomSlope = -AIM_SLOPE_LIMIT;
    P_TraceThroughBlocks(attackShooter->x, attackShooter->y, x2, y2, PT_ADDLINES | PT_ADDTHINGS, PTR_AimCheck);
    // A level hit also gives slope 0, so callers that must tell a hit from a miss have to look at
    // lineTarget.
    return lineTarget ? aimSlope : 0;
}

void P_ProbeTargetHealth(MapObject *eye)
{
    // Everything the aim can overwrite is copied first, including the opening and the trace line.
    // Any further shared variable written by P_AimAttack or its callback must be saved and
    // restored here too; the player's target fields are left changed on purpose, as they are the
    // result.
    MapObject *const shooter = attackShooter, *const target = lineTarget;
    const Fixed range = attackRange, z = shotZ, slope = aimSlope, top = topSlope, bottom = bottomSlope;
    const int32_t damage = hitDamage, probe = interceptProbe;
    const LineOpening opening = lineOpening;
    const TraceLine trace = currentTrace;
    P_AimAttack(eye, eye->angle, 2048 * FX_UNIT, 1);
    attackShooter = shooter;
    lineTarget = target;
    attackRange = range;
    shotZ = z;
    aimSlope = slope;
    topSlope = top;
    bottomSlope = bottom;
    hitDamage = damage;
    interceptProbe = probe;
    lineOpening = opening;
    currentTrace = trace;
}

// ---------------------------------------------------------------------------
// Instant-hit shots

// The point frac along the trace, at the shot's height there.
static void ShotPoint(Fixed frac, Fixed *x, Fixed *y, Fixed *z)
{
    *x = currentTrace.x + FX_Multiply(currentTrace.dx, frac);
    *y = currentTrace.y + FX_Multiply(currentTrace.dy, frac);
    *z = shotZ + FX_Multiply(aimSlope, FX_Multiply(frac, attackRange));
}

int32_t PTR_ShotCheck(Intercept *in)
{
    if (in->isLine) {
        Line *line = in->line;
        // Runs before the test for a hit, so a shot also triggers the special lines it flies
        // through, not just the one that stops it.
        if (line->special)
            P_HitSpecialLine(attackShooter, line);
        bool hit = !(line->flags & ML_TWOSIDED);
        if (!hit) {
            P_ComputeLineOpening(line);
            // The slope to each edge of the opening is compared with the shot's own. For a level
            // shot, a step rising 10 units above shotZ has a positive slope, greater than 0, and
            // stops it.
            const Fixed dist = FX_Multiply(attackRange, in->fraction);
            if ((line->backSector == nullptr || line->frontSector->floorHeight != line->backSector->floorHeight)
                && FX_Divide(lineOpening.bottom - shotZ, dist) > aimSlope)
                hit = true;
            else if ((line->backSector == nullptr || line->frontSector->ceilingHeight != line->backSector->ceilingHeight)
                     && FX_Divide(lineOpening.top - shotZ, dist) < aimSlope)
                hit = true;
        }
        if (!hit)
            return 1;   // the shot passes

        // Stop 4 units short of the wall.
        Fixed x, y, z;
        // The distance is turned into a fraction of the trace, so 4 units at range 2048 take off
        // 1/512. The range must not be zero.
        ShotPoint(in->fraction - FX_Divide(4 * FX_UNIT, attackRange), &x, &y, &z);
        const Sector *front = line->frontSector;
        if (front->ceilingFlat == skyFlatNumber) {
            // Shots into the sky leave nothing.
            if (z > front->ceilingHeight)
                return 0;
            if (line->backSector && line->backSector->ceilingFlat == skyFlatNumber)
                return 0;
        }
        P_SpawnBulletPuff(x, y, z);
        return 0;
    }

    MapObject *t = in->thing;
    if (t == attackShooter || !(t->flags & MF_SHOOTABLE))
        return 1;
    const Fixed dist = FX_Multiply(attackRange, in->fraction);
    if (FX_Divide(t->z + t->height - shotZ, dist) < aimSlope)
        return 1;   // over it
    if (FX_Divide(t->z - shotZ, dist) > aimSlope)
        return 1;   // under it
    // Stop 10 units short of the body.
    Fixed x, y, z;
    ShotPoint(in->fraction - FX_Divide(10 * FX_UNIT, attackRange), &x, &y, &z);
    if (t->flags & MF_NO_BLOOD)
        P_SpawnBulletPuff(x, y, z);
    else
        P_SpawnBloodSplat(x, y, z, hitDamage);
    // A shot with zero damage still leaves its puff or blood but does not call the damage code.
    if (hitDamage)
        P_DamageObject(t, attackShooter, attackShooter, hitDamage);
    return 0;
}

void P_HitscanAttack(MapObject *from, BinaryAngle angle, Fixed distance, Fixed slope, int32_t damage)
{
    const int32_t fine = angle >> TAB_ANGLETOFINESHIFT;
    // Unlike in P_AimAttack, the shooter is used as given and must not be null. The slope comes
    // from the caller, and lineTarget is left untouched.
    attackShooter = from;
    hitDamage = damage;
    const Fixed x2 = EndX(from, fine, distance);
    const Fixed y2 = EndY(from, fine, distance);
    shotZ = from->z + (from->height >> 1) + 8 * FX_UNIT;
    attackRange = distance;
    aimSlope = slope;
    P_TraceThroughBlocks(from->x, from->y, x2, y2, PT_ADDLINES | PT_ADDTHINGS, PTR_ShotCheck);
}

// ---------------------------------------------------------------------------
// Use

int32_t PTR_UseCheck(Intercept *in)
{
    // Read without checking isLine, because P_PlayerUse asks the trace for lines only. Adding
    // things to that trace would require a check here.
    Line *line = in->line;
    if (!line->special) {
        P_ComputeLineOpening(line);
        // A plain line with no gap blocks the reach and plays the sound; one with a gap lets the
        // search go on to a special line behind it.
        if (lineOpening.range <= 0) {
            S_PlaySound(useObject, SFX_NOWAY);
            return 0;
        }
        return 1;
    }
    // The side is judged from where the user stands, and anything but 1 becomes 0, so the
    // activation gets only 0 or 1.
    const int32_t side = P_LineSideOfPoint(useObject->x, useObject->y, line) == 1 ? 1 : 0;
    P_ActivateUsedLine(useObject, line, side);
    return 0;   // one special line per press
}

void P_PlayerUse(PlayerRecord *player)
{
    // Set before the trace, since PTR_UseCheck takes the user from here for the sound, the side
    // test and the activation.
    useObject = player->mapObject;
    const int32_t fine = useObject->angle >> TAB_ANGLETOFINESHIFT;
    const Fixed x1 = useObject->x, y1 = useObject->y;
    P_TraceThroughBlocks(x1, y1, x1 + USE_REACH * TAB_FineCosine[fine], y1 + USE_REACH * TAB_FineSine[fine],
                         PT_ADDLINES, PTR_UseCheck);
}
