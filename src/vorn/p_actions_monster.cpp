// The monsters' and the world's action routines: attacks, sounds of sight,
// pain and death, the arch-vile and its fire, lost souls, the seeker missile,
// the boss deaths, the hanging figure and the brain with its cube shooter.
// Patches may move any routine to any state, so each one works on whatever
// object runs it and relies only on the fields it names.
#include <cstdio>

#include "d_loop.h"
#include "d_mode.h"
#include "d_player.h"
#include "g_game.h"
#include "i_system.h"
#include "info.h"
#include "m_random.h"
#include "p_actions.h"
#include "p_attack.h"
#include "p_doors.h"
#include "p_enemy.h"
#include "p_floor.h"
#include "p_inter.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_sight.h"
#include "qel_limits.h"
#include "r_defs.h"
#include "r_main.h"
#include "s_sound.h"
#include "tables.h"

// Carries out what monsters, their missiles and the brain do when a state is entered. An attack
// generally returns without a target, turns the actor, then strikes, fires or launches. Later
// calls find earlier results through object fields: `tracer` leads the seeker to its victim and
// the arch-vile to its fire, and `target` leads a cube to its landing spot. The brain's spots sit
// in a shared list that R_BrainAwake fills and A_BrainSpit walks, while A_CubeFlight counts each
// cube down. Death routines scan the thinker list for survivors before they open the way. Play
// random draws are consumed in sequence, so their order matters.
constexpr SoundEffectId SFX_PISTOL = 1;
constexpr SoundEffectId SFX_SHOTGN = 2;
constexpr SoundEffectId SFX_SLOP   = 31;
constexpr SoundEffectId SFX_TELEPT = 35;
constexpr SoundEffectId SFX_SKEPCH = 53;
constexpr SoundEffectId SFX_VILATK = 54;
constexpr SoundEffectId SFX_CLAW   = 55;
constexpr SoundEffectId SFX_SKESWG = 56;
constexpr SoundEffectId SFX_PLDETH = 57;
constexpr SoundEffectId SFX_PDIEHI = 58;
// The PODTH and BGDTH ids are used as the ends of two runs, 59 to 61 and 62 to 63, from which
// A_DeathSound draws; each run must stay contiguous.
constexpr SoundEffectId SFX_PODTH1 = 59;
constexpr SoundEffectId SFX_PODTH3 = 61;
constexpr SoundEffectId SFX_BGDTH1 = 62;
constexpr SoundEffectId SFX_BGDTH2 = 63;
constexpr SoundEffectId SFX_BSPWLK = 79;
constexpr SoundEffectId SFX_BAREXP = 82;
constexpr SoundEffectId SFX_HOOF   = 84;
constexpr SoundEffectId SFX_METAL  = 85;
constexpr SoundEffectId SFX_FLAME  = 91;
constexpr SoundEffectId SFX_FLAMST = 92;
constexpr SoundEffectId SFX_BOSPIT = 94;
constexpr SoundEffectId SFX_BOSCUB = 95;
constexpr SoundEffectId SFX_BOSSIT = 96;
constexpr SoundEffectId SFX_BOSPN  = 97;
constexpr SoundEffectId SFX_BOSDTH = 98;
constexpr SoundEffectId SFX_MANATK = 99;

// Serves both as the aiming distance and as the reach of the bullets, so a slope is found for
// exactly the range that is then fired over.
constexpr Fixed       MISSILE_RANGE   = 2048 * FX_UNIT;
constexpr Fixed       FIRE_OFFSET     = 24 * FX_UNIT;
constexpr Fixed       SKULL_SPEED     = 20 * FX_UNIT;
// Compared with "greater than" before a launch: with 20 souls on the map one more still appears,
// with 21 none does.
constexpr int32_t     MAX_LOST_SOULS  = 20;
constexpr BinaryAngle FAT_SPREAD      = ANG_90 / 8;   // 11.25 degrees
// The change of vertical momentum per tracking step; the seeker bends towards the wanted slope by
// this amount instead of taking it at once.
constexpr Fixed       SEEKER_CLIMB    = FX_UNIT / 8;
// Entries in the first allocation of the brain's spot list. Each later growth doubles it and is
// reported on stderr.
constexpr int32_t     BRAIN_LIST_START = 32;

// The seeker's turn per tracking step; a variable so that it can be tuned.
static BinaryAngle seekerTurn = 0x0C000000;

static Fixed Magnitude(Fixed v)
{
    return v < 0 ? -v : v;
}

static Fixed CosineOf(BinaryAngle an)
{
    return TAB_FineCosine[TAB_FineAngle(an)];
}

static Fixed SineOf(BinaryAngle an)
{
    return TAB_FineSine[TAB_FineAngle(an)];
}

// a / b, with the division by zero (patched tables) and the one overflowing
// quotient read as 0.
static int32_t SafeDivide(int32_t a, int32_t b)
{
    if (b == 0 || (b == -1 && a == INT32_MIN))
        return 0;
    return a / b;
}

// Each live map object in thinker order; stop when the visitor returns false.
template <typename Visit>
static void ForEachMapObject(Visit visit)
{
    const Thinker *sentinel = &thinkerList.sentinel;
    // The next pointer is read after the visit, so a visitor must leave the current thinker
    // linked. Objects appended during the walk would be visited too.
    for (Thinker *th = sentinel->next; th != sentinel; th = th->next) {
        if (th->routine != P_MapObjectThinker)
            continue;
        if (!visit(P_ObjectOfThinker(th)))
            return;
    }
}

// ---- Hitscan attacks ----

// One bullet along the monster's angle: spread first, then damage.
static void MonsterBullet(MapObject *actor, Fixed slope)
{
    // The signed difference becomes unsigned before the shift, so a negative one wraps round the
    // circle to the other side. A difference of 128 turns the shot by 128 << 20, which is 11.25
    // degrees.
    const BinaryAngle angle = actor->angle + (static_cast<BinaryAngle>(P_RandomDifference()) << 20);
    // Three to fifteen points in steps of three: a draw of 7 gives (7 % 5 + 1) * 3 = 9.
    const int32_t damage = (RNG_PlayRandom() % 5 + 1) * 3;
    P_HitscanAttack(actor, angle, MISSILE_RANGE, slope, damage);
}

void A_ZombieShot(MapObject *actor)
{
    if (!actor->target)
        return;
    A_TurnToTarget(actor);
    // Aimed after the turn, because the search for a slope runs along the actor's new angle.
    const Fixed slope = P_AimAttack(actor, actor->angle, MISSILE_RANGE, 0);
    S_PlaySound(actor, SFX_PISTOL);
    MonsterBullet(actor, slope);
}

void A_TripleShot(MapObject *actor)
{
    if (!actor->target)
        return;
    S_PlaySound(actor, SFX_SHOTGN);
    A_TurnToTarget(actor);
    // One slope is shared by the three bullets; each draws its own spread and damage in
    // MonsterBullet.
    const Fixed slope = P_AimAttack(actor, actor->angle, MISSILE_RANGE, 0);
    for (int32_t i = 0; i < 3; i++)
        MonsterBullet(actor, slope);
}

void A_RapidShot(MapObject *actor)
{
    if (!actor->target)
        return;
    S_PlaySound(actor, SFX_SHOTGN);
    A_TurnToTarget(actor);
    const Fixed slope = P_AimAttack(actor, actor->angle, MISSILE_RANGE, 0);
    MonsterBullet(actor, slope);
}

// Keeps firing while the target lives and is in sight, with a chance in 256 to go on anyway.
static void Refire(MapObject *actor, int32_t keepOdds)
{
    A_TurnToTarget(actor);
    // The draw comes before the target is examined and is consumed on every call. With odds of 40,
    // draws 0 to 39 keep the actor firing even if the target is dead or hidden.
    if (RNG_PlayRandom() < keepOdds)
        return;
    // Going to the see state is what ends the burst; otherwise the actor's state sequence simply
    // continues.
    if (!actor->target || actor->target->health <= 0 || !P_HasLineOfSight(actor, actor->target))
        P_SetMobjState(actor, actor->info->see_state);
}

void A_RapidRefire(MapObject *actor)
{
    Refire(actor, 40);
}

void A_ArachnidRefire(MapObject *actor)
{
    Refire(actor, 10);
}

// ---- Melee and missile attacks ----

void A_ArachnotronShot(MapObject *actor)
{
    if (!actor->target)
        return;
    A_TurnToTarget(actor);
    P_LaunchMissile(actor, actor->target, MT_ARACHNOTRON_SHOT);
}

void A_ImpAttack(MapObject *actor)
{
    if (!actor->target)
        return;
    A_TurnToTarget(actor);
    // In reach the claw replaces the missile, so one call never does both. Damage runs from 3 to
    // 24: a draw of 13 gives (13 % 8 + 1) * 3 = 18.
    if (P_InMeleeReach(actor)) {
        S_PlaySound(actor, SFX_CLAW);
        const int32_t damage = (RNG_PlayRandom() % 8 + 1) * 3;
        P_DamageObject(actor->target, actor, actor, damage);
        return;
    }
    P_LaunchMissile(actor, actor->target, MT_IMP_SHOT);
}

void A_DemonBite(MapObject *actor)
{
    if (!actor->target)
        return;
    A_TurnToTarget(actor);
    // Reach is tested again at the moment of the bite, so a target that has stepped back takes
    // nothing. A hit costs 4 to 40 points.
    if (P_InMeleeReach(actor)) {
        const int32_t damage = (RNG_PlayRandom() % 10 + 1) * 4;
        P_DamageObject(actor->target, actor, actor, damage);
    }
}

void A_CacodemonAttack(MapObject *actor)
{
    if (!actor->target)
        return;
    A_TurnToTarget(actor);
    if (P_InMeleeReach(actor)) {
        // Ten to sixty points in steps of ten.
        const int32_t damage = (RNG_PlayRandom() % 6 + 1) * 10;
        P_DamageObject(actor->target, actor, actor, damage);
        return;
    }
    P_LaunchMissile(actor, actor->target, MT_CACODEMON_SHOT);
}

void A_CyberdemonRocket(MapObject *actor)
{
    if (!actor->target)
        return;
    A_TurnToTarget(actor);
    P_LaunchMissile(actor, actor->target, MT_ROCKET);
}

void A_BaronAttack(MapObject *actor)
{
    if (!actor->target)
        return;
    // There is no turn here, unlike in the imp's and the cacodemon's routines: the actor keeps its
    // angle. A claw hit costs 10 to 80 points.
    if (P_InMeleeReach(actor)) {
        S_PlaySound(actor, SFX_CLAW);
        const int32_t damage = (RNG_PlayRandom() % 8 + 1) * 10;
        P_DamageObject(actor->target, actor, actor, damage);
        return;
    }
    P_LaunchMissile(actor, actor->target, MT_BARON_SHOT);
}

// ---- Revenant ----

void A_RevenantMissile(MapObject *actor)
{
    if (!actor->target)
        return;
    A_TurnToTarget(actor);
    // The actor itself is lifted for the launch, so the missile starts 16 units higher. The same
    // amount must come off again right after it, or the actor would stay raised.
    actor->z += 16 * FX_UNIT;   // from the shoulder launcher
    MapObject *mo = P_LaunchMissile(actor, actor->target, MT_SEEKER);
    actor->z -= 16 * FX_UNIT;
    // Moves the missile one step of its momentum further along before its first own move. The
    // tracer set below is what A_SeekerTrack steers by; without it the missile flies straight.
    mo->x += mo->momentumX;
    mo->y += mo->momentumY;
    mo->tracer = actor->target;
}

void A_SeekerTrack(MapObject *actor)
{
    // Tracks on every fourth tic, counted from the start of the game and not of the program, so
    // that the same game steers on the same tics however long the program ran before it.
    if ((gametic - gameFlow.gameStartTic) & 3)
        return;

    P_SpawnBulletPuff(actor->x, actor->y, actor->z);
    MapObject *smoke = P_SpawnMapObject(actor->x - actor->momentumX, actor->y - actor->momentumY, actor->z, MT_SEEKER_SMOKE);
    smoke->momentumZ = FX_UNIT;
    // Shortens the puff's first state by 0 to 3 tics so the trail does not fade in step; the clamp
    // below keeps at least one tic.
    smoke->tics -= RNG_PlayRandom() & 3;
    if (smoke->tics < 1)
        smoke->tics = 1;

    MapObject *dest = actor->tracer;
    // Without a living victim the missile still leaves smoke but keeps its last momentum.
    if (!dest || dest->health <= 0)
        return;

    const BinaryAngle exact = R_AngleBetweenPoints(actor->x, actor->y, dest->x, dest->y);
    if (exact != actor->angle) {
        // Unsigned subtraction gives the turn still needed modulo a full circle; above half a
        // circle the shorter way is to decrease the angle. From 0x10000000 to 0x08000000 the
        // difference is 0xF8000000, so the angle drops by 0x0C000000 to 0x04000000. The difference
        // is then 0x04000000, which means the turn went past, and the angle snaps to the exact
        // one.
        if (exact - actor->angle > 0x80000000u) {
            actor->angle -= seekerTurn;
            if (exact - actor->angle < 0x80000000u)
                actor->angle = exact;
        } else {
            actor->angle += seekerTurn;
            if (exact - actor->angle > 0x80000000u)
                actor->angle = exact;
        }
    }
    // Momentum is rebuilt from the speed in the object's type, so a turn changes the direction and
    // not the horizontal speed.
    const int32_t speed = actor->info->speed;
    actor->momentumX = FX_Multiply(speed, CosineOf(actor->angle));
    actor->momentumY = FX_Multiply(speed, SineOf(actor->angle));

    // Roughly the tics left until the victim is reached, at least 1 because it divides the height
    // difference next. A patched speed of 0 also ends as 1.
    int32_t dist = SafeDivide(P_RoughDistance(dest->x - actor->x, dest->y - actor->y), speed);
    if (dist < 1)
        dist = 1;
    // Aims 40 units above the victim's z and compares the climb per tic this needs with the
    // present one.
    const Fixed slope = (dest->z + 40 * FX_UNIT - actor->z) / dist;
    if (slope < actor->momentumZ)
        actor->momentumZ -= SEEKER_CLIMB;
    else
        actor->momentumZ += SEEKER_CLIMB;
}

void A_RevenantSwing(MapObject *actor)
{
    if (!actor->target)
        return;
    A_TurnToTarget(actor);
    S_PlaySound(actor, SFX_SKESWG);
}

void A_RevenantPunch(MapObject *actor)
{
    if (!actor->target)
        return;
    A_TurnToTarget(actor);
    if (P_InMeleeReach(actor)) {
        // Six to sixty points. The damage is drawn and the sound played only when the punch lands.
        const int32_t damage = (RNG_PlayRandom() % 10 + 1) * 6;
        S_PlaySound(actor, SFX_SKEPCH);
        P_DamageObject(actor->target, actor, actor, damage);
    }
}

// ---- Arch-vile ----

static MapObject *corpseHit;
// Centre of the search: A_ArchVileChase sets it before it walks the blocks, because the block
// callback receives nothing but the thing.
static Fixed      vileProbeX, vileProbeY;

// Accepts a corpse near the probe point that can be raised and would fit.
static int32_t PIT_RaisableCorpse(MapObject *thing)
{
    // Returning 1 lets the block walk go on. A tics value of -1 marks a state that never ends by
    // itself, so a body still falling is passed over, as is a type with no raise state.
    if (!(thing->flags & MF_CORPSE) || thing->tics != -1 || thing->info->raise_state == S_NULL)
        return 1;
    const Fixed maxdist = thing->info->radius + thing_types[MT_ARCHVILE].radius;
    if (Magnitude(thing->x - vileProbeX) > maxdist || Magnitude(thing->y - vileProbeY) > maxdist)
        return 1;
    corpseHit = thing;
    corpseHit->momentumX = corpseHit->momentumY = 0;
    // The corpse is tried at its full height, since a kill divided the height by four: 14 units
    // are tested as 56. The shift back must follow whether it fits or not.
    corpseHit->height <<= 2;
    const int32_t fits = P_CheckPlacement(corpseHit, corpseHit->x, corpseHit->y);
    corpseHit->height >>= 2;
    // Zero stops the walk and tells the caller that `corpseHit` is valid. After a corpse that does
    // not fit, `corpseHit` is set as well, so it may be read only after a stopped walk.
    return fits ? 0 : 1;
}

void A_ArchVileChase(MapObject *actor)
{
    // Only directions 0 to 7 index the step tables; with any other value the routine goes straight
    // to the ordinary chase.
    if (actor->movedir >= 0 && actor->movedir < 8) {
        // Looks at the place one step ahead in the walking direction, not at where the actor
        // stands.
        vileProbeX = actor->x + actor->info->speed * moveStepX[actor->movedir];
        vileProbeY = actor->y + actor->info->speed * moveStepY[actor->movedir];

        // Widens the search by twice the largest thing radius on each side, because a thing is
        // listed in the block of its centre while its body can reach into the neighbouring ones.
        const int32_t xl = (vileProbeX - blockmap.originX - MAX_THING_RADIUS * 2) >> BLOCK_SHIFT;
        const int32_t xh = (vileProbeX - blockmap.originX + MAX_THING_RADIUS * 2) >> BLOCK_SHIFT;
        const int32_t yl = (vileProbeY - blockmap.originY - MAX_THING_RADIUS * 2) >> BLOCK_SHIFT;
        const int32_t yh = (vileProbeY - blockmap.originY + MAX_THING_RADIUS * 2) >> BLOCK_SHIFT;

        for (int32_t bx = xl; bx <= xh; bx++) {
            for (int32_t by = yl; by <= yh; by++) {
                if (P_ForEachThingInBlock(bx, by, PIT_RaisableCorpse))
                    continue;
                // Raise it: face it for a moment, keeping the real target.
                MapObject *keep = actor->target;
                // A_TurnToTarget reads only the target field, so the corpse is put there for the
                // call and the enemy put back right after.
                actor->target = corpseHit;
                A_TurnToTarget(actor);
                actor->target = keep;
                P_SetMobjState(actor, S_ARCHVILE_HEAL);
                S_PlaySound(corpseHit, SFX_SLOP);

                const ThingTypeInfo *info = corpseHit->info;
                P_SetMobjState(corpseHit, info->raise_state);
                corpseHit->height <<= 2;   // a kill divided it by four
                // Flags and health come back from the type, which undoes what death changed. The
                // cleared target makes the raised monster look for an enemy anew.
                corpseHit->flags = info->flags;
                corpseHit->health = info->spawn_health;
                corpseHit->target = nullptr;
                return;
            }
        }
    }
    A_ChaseTarget(actor);
}

void A_ArchVileAttackSound(MapObject *actor)
{
    S_PlaySound(actor, SFX_VILATK);
}

void A_ArchVileAim(MapObject *actor)
{
    if (!actor->target)
        return;
    A_TurnToTarget(actor);
    // The target's x stands for both coordinates, as in the original
    // executables; the follow below moves the fire when the victim is seen.
    MapObject *fire = P_SpawnMapObject(actor->target->x, actor->target->x, actor->target->z, MT_ARCHVILE_FIRE);
    actor->tracer = fire;
    // The fire keeps both ends of the attack: its target is the arch-vile that must see, its
    // tracer the victim it burns at. A_FireFollow depends on this assignment.
    fire->target = actor;
    fire->tracer = actor->target;
    A_FireFollow(fire);
}

void A_FireFollow(MapObject *actor)
{
    MapObject *dest = actor->tracer;
    if (!dest)
        return;
    MapObject *looker = P_ObjectOrDummy(actor->target);
    if (!actor->target)
        looker->subsector = R_LocateSubsector(looker->x, looker->y);   // the stand-in looks from where it stands
    // The fire stays where it was while the arch-vile cannot see the victim.
    if (!P_HasLineOfSight(looker, dest))
        return;

    // Unlinked at the old position and linked again at the new one, so that the map's lists agree
    // with the coordinates. It stands 24 units in front of the victim, along the victim's own
    // angle.
    P_UnlinkThing(actor);
    actor->x = dest->x + FX_Multiply(FIRE_OFFSET, CosineOf(dest->angle));
    actor->y = dest->y + FX_Multiply(FIRE_OFFSET, SineOf(dest->angle));
    actor->z = dest->z;
    P_LinkThing(actor);
    actor->interpolate = -actor->tics;   // the jump is not drawn as motion
}

void A_FlameStartSound(MapObject *actor)
{
    S_PlaySound(actor, SFX_FLAMST);
    A_FireFollow(actor);
}

void A_FlameCrackleSound(MapObject *actor)
{
    S_PlaySound(actor, SFX_FLAME);
    A_FireFollow(actor);
}

void A_ArchVileBlast(MapObject *actor)
{
    if (!actor->target)
        return;
    A_TurnToTarget(actor);
    // Sight is checked at the moment of the blast, so a victim who has reached cover takes neither
    // the direct hit nor the explosion.
    if (!P_HasLineOfSight(actor, actor->target))
        return;

    S_PlaySound(actor, SFX_BAREXP);
    P_DamageObject(actor->target, actor, actor, 20);
    // A patched mass of 0 would divide by zero: no lift then.
    if (actor->target->info->mass)
        actor->target->momentumZ = 1000 * FX_UNIT / actor->target->info->mass;

    MapObject *fire = actor->tracer;
    if (!fire)
        return;
    // Moved without re-linking, only for the explosion's centre.
    fire->x = actor->target->x - FX_Multiply(FIRE_OFFSET, CosineOf(actor->angle));
    fire->y = actor->target->y - FX_Multiply(FIRE_OFFSET, SineOf(actor->angle));
    P_RadiusDamage(fire, actor, 70);
}

// ---- Mancubus ----

void A_MancubusRaise(MapObject *actor)
{
    A_TurnToTarget(actor);
    S_PlaySound(actor, SFX_MANATK);
}

// Turns a fresh missile by delta and sets its momentum for the new angle.
static void TurnMissile(MapObject *mo, BinaryAngle delta)
{
    // The vertical momentum stays as launched, so only the heading changes.
    mo->angle += delta;
    mo->momentumX = FX_Multiply(mo->info->speed, CosineOf(mo->angle));
    mo->momentumY = FX_Multiply(mo->info->speed, SineOf(mo->angle));
}

void A_MancubusVolley1(MapObject *actor)
{
    A_TurnToTarget(actor);
    // The actor turns along with its volley. Both missiles are launched at the target, and the
    // second is then turned 11.25 degrees further.
    actor->angle += FAT_SPREAD;
    MapObject *target = P_ObjectOrDummy(actor->target);
    P_LaunchMissile(actor, target, MT_MANCUBUS_SHOT);
    MapObject *mo = P_LaunchMissile(actor, target, MT_MANCUBUS_SHOT);
    TurnMissile(mo, FAT_SPREAD);
}

void A_MancubusVolley2(MapObject *actor)
{
    A_TurnToTarget(actor);
    actor->angle -= FAT_SPREAD;
    MapObject *target = P_ObjectOrDummy(actor->target);
    P_LaunchMissile(actor, target, MT_MANCUBUS_SHOT);
    MapObject *mo = P_LaunchMissile(actor, target, MT_MANCUBUS_SHOT);
    // Subtracting from 0u gives the negative angle modulo a full circle: this missile is turned
    // back by 22.5 degrees.
    TurnMissile(mo, 0u - FAT_SPREAD * 2);
}

void A_MancubusVolley3(MapObject *actor)
{
    A_TurnToTarget(actor);
    MapObject *target = P_ObjectOrDummy(actor->target);
    MapObject *mo = P_LaunchMissile(actor, target, MT_MANCUBUS_SHOT);
    // The last volley is a pair turned 5.625 degrees to either side of its launch angle, with no
    // extra turn of the actor.
    TurnMissile(mo, 0u - FAT_SPREAD / 2);
    mo = P_LaunchMissile(actor, target, MT_MANCUBUS_SHOT);
    TurnMissile(mo, FAT_SPREAD / 2);
}

// ---- Lost souls and the pain elemental ----

void A_LostSoulCharge(MapObject *actor)
{
    if (!actor->target)
        return;
    MapObject *dest = actor->target;
    // Marks the soul as being in its charge; the momentum set below carries it.
    actor->flags |= MF_SKULL_FLY;
    if (actor->info->attack_sound)
        S_PlaySound(actor, actor->info->attack_sound);
    A_TurnToTarget(actor);
    actor->momentumX = FX_Multiply(SKULL_SPEED, CosineOf(actor->angle));
    actor->momentumY = FX_Multiply(SKULL_SPEED, SineOf(actor->angle));
    // Tics of flight at 20 units per tic: 400 units take 20. The climb is spread over them so that
    // the soul arrives at half the target's height; the minimum of 1 keeps the next division
    // valid.
    int32_t dist = P_RoughDistance(dest->x - actor->x, dest->y - actor->y) / SKULL_SPEED;
    if (dist < 1)
        dist = 1;
    actor->momentumZ = (dest->z + (dest->height >> 1) - actor->z) / dist;
}

void P_LaunchLostSoul(MapObject *actor, uint32_t angle)
{
    int32_t souls = 0;
    ForEachMapObject([&](MapObject *mo) {
        // Health is not looked at, so a dying soul counts until its object is gone.
        if (mo->type == MT_LOST_SOUL)
            souls++;
        return true;
    });
    if (souls > MAX_LOST_SOULS)
        return;

    // Starts the soul clear of its parent: one and a half times both radii plus 4 units. Radii
    // that add up to 40 units give a distance of 64.
    const Fixed prestep = 4 * FX_UNIT + 3 * (actor->info->radius + thing_types[MT_LOST_SOUL].radius) / 2;
    const Fixed x = actor->x + FX_Multiply(prestep, CosineOf(angle));
    const Fixed y = actor->y + FX_Multiply(prestep, SineOf(angle));
    const Fixed z = actor->z + 8 * FX_UNIT;
    MapObject *soul = P_SpawnMapObject(x, y, z, MT_LOST_SOUL);

    // Launched into a wall or another object: it dies at once.
    if (!P_AttemptMove(soul, soul->x, soul->y)) {
        P_DamageObject(soul, actor, actor, 10000);
        return;
    }
    // The soul inherits the parent's target and charges at once; without a target A_LostSoulCharge
    // returns and the soul stays without this momentum.
    soul->target = actor->target;
    A_LostSoulCharge(soul);
}

void A_PainElementalAttack(MapObject *actor)
{
    if (!actor->target)
        return;
    A_TurnToTarget(actor);
    P_LaunchLostSoul(actor, actor->angle);
}

void A_PainElementalDie(MapObject *actor)
{
    // Cleared before the launches, since each of them tests its soul's spot. The three souls leave
    // to the left, behind and to the right.
    actor->flags &= ~MF_SOLID;
    P_LaunchLostSoul(actor, actor->angle + ANG_90);
    P_LaunchLostSoul(actor, actor->angle + ANG_180);
    P_LaunchLostSoul(actor, actor->angle + ANG_270);
}

// ---- Sounds of pain and death ----

void A_DeathSound(MapObject *actor)
{
    int32_t sound = actor->info->death_sound;
    if (!sound)
        return;
    // A type that names one sound of a group gets a random member of it, so the id in the type
    // only selects the group. Other sounds use no draw.
    if (sound >= SFX_PODTH1 && sound <= SFX_PODTH3)
        sound = SFX_PODTH1 + RNG_PlayRandom() % 3;
    else if (sound >= SFX_BGDTH1 && sound <= SFX_BGDTH2)
        sound = SFX_BGDTH1 + RNG_PlayRandom() % 2;
    if (actor->type == MT_SPIDER_MASTERMIND || actor->type == MT_CYBERDEMON)
        S_PlaySound(nullptr, sound);   // heard everywhere
    else
        S_PlaySound(actor, sound);
}

void A_GibSound(MapObject *actor)
{
    S_PlaySound(actor, SFX_SLOP);
}

void A_PainSound(MapObject *actor)
{
    if (actor->info->pain_sound)
        S_PlaySound(actor, actor->info->pain_sound);
}

void A_DropCorpse(MapObject *actor)
{
    actor->flags &= ~MF_SOLID;
}

void A_ExplosionBlast(MapObject *actor)
{
    // The object's target is passed as the one responsible, which for a missile is whoever fired
    // it.
    P_RadiusDamage(actor, actor->target, 128);
}

void A_PlayerDeathSound(MapObject *actor)
{
    if (gameMode == MODE_COMMERCIAL && actor->health < -50)
        S_PlaySound(actor, SFX_PDIEHI);   // gibbed
    else
        S_PlaySound(actor, SFX_PLDETH);
}

void A_HoofStep(MapObject *actor)
{
    S_PlaySound(actor, SFX_HOOF);
    A_ChaseTarget(actor);
}

void A_MetalStep(MapObject *actor)
{
    S_PlaySound(actor, SFX_METAL);
    A_ChaseTarget(actor);
}

void A_ArachnotronStep(MapObject *actor)
{
    S_PlaySound(actor, SFX_BSPWLK);
    A_ChaseTarget(actor);
}

// ---- Boss deaths ----

// True when another object of the actor's type is still alive.
static bool AnotherOfTypeAlive(MapObject *actor)
{
    bool alive = false;
    ForEachMapObject([&](MapObject *mo) {
        // The actor itself is left out, so the answer does not depend on its own health. The first
        // survivor ends the walk.
        if (mo != actor && mo->type == actor->type && mo->health > 0)
            alive = true;
        return !alive;
    });
    return alive;
}

// The movers' starters read only the tag of the line they are given.
static Line TagLine(int16_t tag)
{
    Line line{};
    line.tag = tag;
    return line;
}

// Whether this boss's death counts on the current map.
static bool BossQualifies(int32_t type)
{
    if (gameMode == MODE_COMMERCIAL)
        return gameFlow.map == 7 && (type == MT_MANCUBUS || type == MT_ARACHNOTRON);
    if (gameVersion < VERSION_ULTIMATE)
        return gameFlow.map == 8 && !(type == MT_BARON && gameFlow.episode != 1);
    switch (gameFlow.episode) {
    case 1:
        return gameFlow.map == 8 && type == MT_BARON;
    case 2:
        return gameFlow.map == 8 && type == MT_CYBERDEMON;
    case 3:
        return gameFlow.map == 8 && type == MT_SPIDER_MASTERMIND;
    case 4:
        return (gameFlow.map == 6 && type == MT_CYBERDEMON) || (gameFlow.map == 8 && type == MT_SPIDER_MASTERMIND);
    default:
        return gameFlow.map == 8;
    }
}

void A_BossDefeated(MapObject *actor)
{
    if (!BossQualifies(actor->type))
        return;

    bool someoneAlive = false;
    for (int32_t i = 0; i < MAXPLAYERS; i++)
        someoneAlive = someoneAlive || (gameFlow.playerInGame[i] && players[i].health > 0);
    if (!someoneAlive)
        return;   // no one left to open the way for
    // The way opens with the last of its kind; earlier deaths end here.
    if (AnotherOfTypeAlive(actor))
        return;

    if (gameMode == MODE_COMMERCIAL) {
        if (gameFlow.map == 7) {
            if (actor->type == MT_MANCUBUS) {
                // Tag 666 selects the sectors to move. The line is a local, so the starter may use
                // it only during the call.
                Line line = TagLine(666);
                EV_StartFloor(&line, FLOOR_LOWER_TO_LOWEST);
                return;
            }
            if (actor->type == MT_ARACHNOTRON) {
                Line line = TagLine(667);
                EV_StartFloor(&line, FLOOR_RAISE_TO_TEXTURE);
                return;
            }
        }
    } else if (gameFlow.episode == 1) {
        Line line = TagLine(666);
        EV_StartFloor(&line, FLOOR_LOWER_TO_LOWEST);
        return;
    } else if (gameFlow.episode == 4) {
        if (gameFlow.map == 6) {
            Line line = TagLine(666);
            EV_StartDoor(&line, DOOR_BLAZE_OPEN);
            return;
        }
        if (gameFlow.map == 8) {
            Line line = TagLine(666);
            EV_StartFloor(&line, FLOOR_LOWER_TO_LOWEST);
            return;
        }
    }
    // Reached, for example, on map 8 of episodes 2 and 3, where the boss's death ends the level
    // instead of moving a floor or door.
    G_RequestLevelExit();
}

void A_HangingFigureDie(MapObject *actor)
{
    actor->flags &= ~MF_SOLID;
    if (AnotherOfTypeAlive(actor))
        return;
    // Neither the map nor the players are checked: on any map the last figure to die opens the
    // doors tagged 666.
    Line line = TagLine(666);
    EV_StartDoor(&line, DOOR_OPEN);
}

// ---- The brain and its cube shooter ----

MapObject **braintargets;
int32_t     numbraintargets;
int32_t     braintargetsCapacity;
int32_t     braintargetNext;
int32_t     brainSpitAlternate;

void P_ClearBrainTargets()
{
    // Only the count and the position are reset; the storage and its capacity stay for the next
    // level.
    numbraintargets = 0;
    braintargetNext = 0;
}

void R_BrainAwake(MapObject *)
{
    P_ClearBrainTargets();
    ForEachMapObject([](MapObject *mo) {
        if (mo->type != MT_CUBE_TARGET)
            return true;
        // Grows from 0 to 32, then to 64, 128 and so on. The spots keep thinker order, which is
        // also the order in which the brain shoots at them.
        if (numbraintargets == braintargetsCapacity) {
            const int32_t capacity = braintargetsCapacity ? braintargetsCapacity * 2 : BRAIN_LIST_START;
            braintargets = static_cast<MapObject **>(I_Realloc(braintargets, static_cast<size_t>(capacity) * sizeof(*braintargets)));
            braintargetsCapacity = capacity;
            if (capacity > BRAIN_LIST_START)
                fprintf(stderr, "R_BrainAwake: Raised braintargets limit to %d.\n", capacity);
        }
        braintargets[numbraintargets++] = mo;
        return true;
    });
    S_PlaySound(nullptr, SFX_BOSSIT);
}

// True when the spot is a live object of the current level: the list
// outlives levels and savegame loads, and a stale entry must not be used.
static bool SpotIsLive(MapObject *spot)
{
    bool live = false;
    ForEachMapObject([&](MapObject *mo) {
        // Compares addresses and never reads through `spot`, which may point to freed memory. The
        // type is read from the live object, so a reused address passes only if a cube target is
        // there now.
        live = (mo == spot && mo->type == MT_CUBE_TARGET);
        return !live;
    });
    return live;
}

void A_BrainSpit(MapObject *actor)
{
    // The switch flips on each call at every skill. Starting from 0, the easy skills shoot on the
    // first call, skip the second and shoot on the third.
    const int32_t wasSet = brainSpitAlternate;
    brainSpitAlternate ^= 1;
    if (gameFlow.skill <= SK_EASY && wasSet)
        return;   // every second shot only

    // Checks just the entry about to be used; if it is stale the whole list is dropped, and the
    // empty list is built again below.
    if (numbraintargets > 0 && !SpotIsLive(braintargets[braintargetNext]))
        P_ClearBrainTargets();
    if (numbraintargets == 0) {
        R_BrainAwake(actor);
        QEL_PrintWarning("A_BrainSpit: numbraintargets was 0 (vanilla crashes here)", 1);
        P_SetCriticalMessage("A_BrainSpit:", "numbraintargets was 0 (vanilla crashes here)", 140);
        if (numbraintargets == 0)
            return;
    }

    MapObject *targ = braintargets[braintargetNext];
    // Steps through the spots in turn and wraps to the first; the count cannot be 0 here because
    // of the return above.
    braintargetNext = (braintargetNext + 1) % numbraintargets;

    MapObject *cube = P_LaunchMissile(actor, targ, MT_CUBE);
    // Replaces the target with the landing spot, which A_CubeFlight reads on arrival.
    cube->target = targ;
    const int32_t tics = cube->state ? cube->state->tics : 0;
    // Counts state entries, not tics: 640 units at 10 units per tic take 64 tics, and with 4 tics
    // per state that makes 16 entries.
    cube->reactionTime = SafeDivide(SafeDivide(targ->y - actor->y, cube->momentumY), tics);
    S_PlaySound(nullptr, SFX_BOSPIT);
}

void A_CubeSpawnSound(MapObject *actor)
{
    S_PlaySound(actor, SFX_BOSCUB);
    A_CubeFlight(actor);
}

// The monster a cube brings, by a draw: the first row whose bound it is below.
static int32_t CubeMonster(int32_t r)
{
    static const struct {
        int32_t below, type;
    } rows[] = {
        {50, MT_IMP},          {90, MT_DEMON},      {120, MT_SPECTRE},    {130, MT_PAIN_ELEMENTAL},
        {160, MT_CACODEMON},   {162, MT_ARCHVILE},  {172, MT_REVENANT},   {192, MT_ARACHNOTRON},
        {222, MT_MANCUBUS},    {246, MT_HELL_KNIGHT},
    };
    // The bounds must rise, since each row covers the draws from the previous bound up to its own.
    // A draw of 161 passes 160 and stops at 162, the arch-vile; draws from 246 on match no row and
    // give the baron.
    for (const auto &row : rows) {
        if (r < row.below)
            return row.type;
    }
    return MT_BARON;
}

void A_CubeFlight(MapObject *actor)
{
    // One count goes for each state entry, including those through A_CubeSpawnSound; the cube
    // lands on the call that brings it to exactly 0.
    if (--actor->reactionTime)
        return;   // still flying

    MapObject *targ = P_ObjectOrDummy(actor->target);
    MapObject *fire = P_SpawnMapObject(targ->x, targ->y, targ->z, MT_CUBE_FIRE);
    S_PlaySound(fire, SFX_TELEPT);

    const int32_t type = CubeMonster(RNG_PlayRandom());
    MapObject *monster = P_SpawnMapObject(targ->x, targ->y, targ->z, type);
    // The monster starts out awake when it finds a player at once.
    if (P_SearchForPlayers(monster, true))
        P_SetMobjState(monster, monster->info->see_state);
    P_TelefragMove(monster, monster->x, monster->y);   // kill what stands there
    // Comes last because the cube's target was needed to place the fire and the monster.
    P_RemoveMapObject(actor);
}

void A_BrainPainSound(MapObject *)
{
    S_PlaySound(nullptr, SFX_BOSPN);
}

// One rocket of the brain's death at x, y; its height, lift and tics are drawn.
static void BrainRocket(Fixed x, Fixed y)
{
    const Fixed z = 128 + RNG_PlayRandom() * 2 * FX_UNIT;
    MapObject *th = P_SpawnMapObject(x, y, z, MT_ROCKET);
    th->momentumZ = RNG_PlayRandom() * 512;
    P_SetMobjState(th, S_BRAIN_EXPLOSION);
    // Takes 0 to 7 tics off the state just set, so the rockets do not burst together; it has to
    // follow the state change, which sets the tics.
    th->tics -= RNG_PlayRandom() & 7;
    if (th->tics < 1)
        th->tics = 1;
}

void A_BrainDeathExplosions(MapObject *actor)
{
    // Counted in 64 bits so that a brain at the edge of the map cannot wrap the row forever.
    const int64_t end = static_cast<int64_t>(actor->x) + 320 * FX_UNIT;
    // A row from 196 units west of the brain to just short of 320 east in steps of 8, which makes
    // 65 rockets, all 320 units south of it.
    for (int64_t x = static_cast<int64_t>(actor->x) - 196 * FX_UNIT; x < end; x += 8 * FX_UNIT)
        BrainRocket(static_cast<Fixed>(static_cast<uint32_t>(x)), actor->y - 320 * FX_UNIT);
    S_PlaySound(nullptr, SFX_BOSDTH);
}

void A_BrainExtraExplosion(MapObject *actor)
{
    // Scatters a single rocket to either side of the brain's x, at the brain's own y and not in
    // the row to the south.
    const Fixed x = actor->x + P_RandomDifference() * 2048;
    BrainRocket(x, actor->y);
}

void A_BrainDefeated(MapObject *)
{
    G_RequestLevelExit();
}
