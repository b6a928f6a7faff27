// Weapon sprites and the weapon action routines.
#include "p_pspr.h"

#include "d_items.h"
#include "d_mode.h"
#include "deh_main.h"
#include "i_system.h"
#include "info.h"
#include "m_random.h"
#include "p_attack.h"
#include "p_enemy.h"
#include "p_inter.h"
#include "p_map.h"
#include "p_mobj.h"
#include "p_tick.h"
#include "r_main.h"
#include "s_sound.h"

// Runs the player's weapon and flash sprites as small state machines and holds the routines their
// states call. P_TickWeaponSprites counts down the tics and P_SetWeaponSprite enters the next
// state, running its action at once; that action may fire, change the weapon or enter another
// state itself. A weapon change waits in pendingWeapon while the old weapon sinks, and
// A_WeaponDown makes it the ready one. Bullet weapons must call P_AimBullet before firing, because
// the shots take their slope from the shared bulletSlope; the aiming code reports what it found in
// lineTarget.
Fixed bulletSlope;

// Rows the weapon routines compare against.
constexpr int32_t S_SAW_READY1   = 67;   // the chainsaw's idle sound plays here
constexpr int32_t S_CHAINGUN_FIRE1 = 52;

constexpr Fixed MELEE_RANGE   = 64 * FX_UNIT;
constexpr Fixed BULLET_AIM    = 1024 * FX_UNIT;
constexpr Fixed BULLET_RANGE  = 2048 * FX_UNIT;
constexpr BinaryAngle AIM_SPREAD = 1u << 26;   // 5.625 degrees either side

static const WeaponInfo &Weapon(int32_t weapon)
{
    if (weapon < 0 || weapon >= NUM_WEAPONS)
        I_Error("Weapon: weapon %d does not exist", weapon);
    return weapon_info[weapon];
}

// The ammunition counter a weapon of this ammo type draws on. Types 4 to 7 reach
// into the maximum-ammo array that follows, as the old executables did; types
// beyond it have no counter.
static int32_t *AmmoSlot(PlayerRecord *player, int32_t type)
{
    if (type >= 0 && type < NUM_AMMO)
        return &player->ammo[type];
    // With four ammo types, type 5 lands on maxAmmo[1].
    if (type >= NUM_AMMO && type < 2 * NUM_AMMO)
        return &player->maxAmmo[type - NUM_AMMO];
    return nullptr;
}

static int32_t AmmoLeft(PlayerRecord *player, int32_t type)
{
    const int32_t *slot = AmmoSlot(player, type);
    // A type without a counter reads as empty.
    return slot ? *slot : 0;
}

static void UseAmmo(PlayerRecord *player, int32_t amount)
{
    // Nothing here stops the counter at zero; P_StartFiring has the cost checked by P_EnsureAmmo
    // before the attack states begin.
    int32_t *slot = AmmoSlot(player, Weapon(player->readyWeapon).ammo);
    if (slot)
        *slot -= amount;
}

static void SetFlash(PlayerRecord *player, int32_t offset)
{
    P_SetWeaponSprite(player, PS_FLASH, Weapon(player->readyWeapon).flash_state + offset);
}

// Play-stream spread of an angle: about 5.6 degrees at shift 18.
static BinaryAngle Spread(int32_t shift)
{
    // The difference can be negative, so it is multiplied rather than shifted; the cast wraps it,
    // and adding it to an angle then turns either way. One more shift doubles the spread.
    return static_cast<BinaryAngle>(P_RandomDifference() * (1 << shift));
}

// ---- The sprite machine ----

void P_SetWeaponSprite(PlayerRecord *player, int32_t slot, int32_t state)
{
    WeaponSprite *psp = &player->weaponSprites[slot];
    // Bounds a chain of states that last 0 tics and lead back to each other, which would otherwise
    // hang the game.
    int32_t guard = 1000002;
    do {
        if (state == S_NULL) {
            psp->state = nullptr;
            return;
        }
        if (state < 0 || state >= NUM_STATES)
            I_Error("P_SetWeaponSprite: state %d is outside the state table", state);
        StateRecord *st = &state_table[state];
        psp->state = st;
        psp->tics = st->tics;
        // The offsets apply only when misc1 is nonzero; otherwise the sprite stays where it was,
        // whatever misc2 says.
        if (st->misc1) {
            psp->sx = st->misc1 * FX_UNIT;
            psp->sy = st->misc2 * FX_UNIT;
        }
        // The action may call P_SetWeaponSprite for this same slot. So the state is read again
        // from psp afterwards: null means the sprite was removed, and the loop test uses the tics
        // of the state the nested call left behind.
        if (st->action.weapon) {
            st->action.weapon(player, psp);
            if (!psp->state)
                return;
        }
        state = psp->state->next_state;
        if (--guard == 0)
            I_Error("P_SetWeaponSprite: Infinite state cycle detected!");
    } while (psp->tics == 0);
}

void P_ResetWeaponSprites(PlayerRecord *player)
{
    for (WeaponSprite &ws : player->weaponSprites)
        ws.state = nullptr;
    // Naming the ready weapon as pending makes it rise again from the bottom of the screen.
    player->pendingWeapon = player->readyWeapon;
    P_RaiseNewWeapon(player);
}

void P_TickWeaponSprites(PlayerRecord *player)
{
    for (int32_t slot = 0; slot < NUM_WEAPON_SPRITES; slot++) {
        WeaponSprite *psp = &player->weaponSprites[slot];
        // A state with -1 tics holds until something else changes it.
        if (psp->state && psp->tics != -1) {
            if (--psp->tics == 0)
                P_SetWeaponSprite(player, slot, psp->state->next_state);
        }
    }
    // Copied after both slots have ticked, so the flash sits on the weapon's position of this tic,
    // bobbing included.
    player->weaponSprites[PS_FLASH].sx = player->weaponSprites[PS_WEAPON].sx;
    player->weaponSprites[PS_FLASH].sy = player->weaponSprites[PS_WEAPON].sy;
}

// ---- Weapon changes ----

void P_RaiseNewWeapon(PlayerRecord *player)
{
    if (player->pendingWeapon == WP_NO_CHANGE)
        player->pendingWeapon = player->readyWeapon;
    if (player->pendingWeapon == WP_CHAINSAW)
        S_PlaySound(player->mapObject, 10);   // sawup
    // The raise state must be looked up before the next line clears pendingWeapon.
    const int32_t state = Weapon(player->pendingWeapon).raise_state;
    player->pendingWeapon = WP_NO_CHANGE;
    // Set before the state is entered, because that state's action runs inside the call and may
    // already move the weapon.
    player->weaponSprites[PS_WEAPON].sy = WEAPON_BOTTOM;
    P_SetWeaponSprite(player, PS_WEAPON, state);
}

bool P_EnsureAmmo(PlayerRecord *player)
{
    int32_t cost = 1;
    if (player->readyWeapon == WP_BFG9000)
        cost = miscValues.bfgCellsPerShot;
    else if (player->readyWeapon == WP_SUPER_SHOTGUN)
        cost = 2;
    const int32_t type = Weapon(player->readyWeapon).ammo;
    // Weapons that use no ammo always pass.
    if (type == AM_NONE || AmmoLeft(player, type) >= cost)
        return true;

    const int32_t *own = player->weaponOwned;
    const int32_t *ammo = player->ammo;
    int32_t choice;
    // The first match wins, so the order is the preference: with no cells, bullets or super
    // shotgun, a player holding shells for a shotgun and rockets for a launcher gets the shotgun.
    // The pistol is chosen on bullets alone, without an ownership test, and the fist is the
    // fallback that needs nothing.
    if (own[WP_PLASMA_GUN] && ammo[AM_CELLS] > 0 && gameMode != MODE_SHAREWARE)
        choice = WP_PLASMA_GUN;
    else if (own[WP_SUPER_SHOTGUN] && ammo[AM_SHELLS] > 2 && gameMode == MODE_COMMERCIAL)
        choice = WP_SUPER_SHOTGUN;
    else if (own[WP_CHAINGUN] && ammo[AM_BULLETS] > 0)
        choice = WP_CHAINGUN;
    else if (own[WP_SHOTGUN] && ammo[AM_SHELLS] > 0)
        choice = WP_SHOTGUN;
    else if (ammo[AM_BULLETS] > 0)
        choice = WP_PISTOL;
    else if (own[WP_CHAINSAW])
        choice = WP_CHAINSAW;
    else if (own[WP_ROCKET_LAUNCHER] && ammo[AM_ROCKETS] > 0)
        choice = WP_ROCKET_LAUNCHER;
    else if (own[WP_BFG9000] && ammo[AM_CELLS] > 40 && gameMode != MODE_SHAREWARE)
        choice = WP_BFG9000;
    else
        choice = WP_FIST;
    // The choice must be stored before lowering, since A_WeaponDown takes it from there. On false
    // the weapon is already on its way down, so the caller must not enter a firing state.
    player->pendingWeapon = choice;
    P_LowerWeapon(player);
    return false;
}

void P_StartFiring(PlayerRecord *player)
{
    if (!P_EnsureAmmo(player))
        return;
    MapObject *mo = player->mapObject;
    // The body enters its attack state first: the weapon's attack action can run inside the next
    // call and put the body into the flash state, which must not be overwritten.
    P_SetMobjState(mo, S_PLAYER_ATTACK);
    P_SetWeaponSprite(player, PS_WEAPON, Weapon(player->readyWeapon).attack_state);
    P_AlertBySound(mo, mo);
}

void P_LowerWeapon(PlayerRecord *player)
{
    P_SetWeaponSprite(player, PS_WEAPON, Weapon(player->readyWeapon).lower_state);
}

// ---- Bullets ----

void P_AimBullet(MapObject *mo)
{
    // Tries straight ahead, then one spread to one side, then one to the other, stopping at the
    // first target. Only the slope is kept: the shots still fly along the object's own angle.
    BinaryAngle an = mo->angle;
    bulletSlope = P_AimAttack(mo, an, BULLET_AIM, 0);
    if (!lineTarget) {
        an += AIM_SPREAD;
        bulletSlope = P_AimAttack(mo, an, BULLET_AIM, 0);
        if (!lineTarget) {
            // Twice the spread, because one was already added: the result is the original angle
            // minus one spread.
            an -= 2 * AIM_SPREAD;
            bulletSlope = P_AimAttack(mo, an, BULLET_AIM, 0);
        }
    }
}

void P_FireBullet(MapObject *mo, int32_t accurate)
{
    // Gives 5, 10 or 15. Damage is drawn before the spread, and an accurate shot makes no spread
    // draw; changing either shifts the play random numbers that follow.
    const int32_t damage = 5 * (RNG_PlayRandom() % 3 + 1);
    BinaryAngle angle = mo->angle;
    if (!accurate)
        angle += Spread(18);
    P_HitscanAttack(mo, angle, BULLET_RANGE, bulletSlope, damage);
}

// ---- Action routines ----

void A_WeaponIdle(PlayerRecord *player, WeaponSprite *psp)
{
    MapObject *mo = player->mapObject;
    // Brings the body back from its firing pose once the weapon is idle again.
    if (mo->state == &state_table[S_PLAYER_ATTACK] || mo->state == &state_table[S_PLAYER_FLASH])
        P_SetMobjState(mo, S_PLAYER_STAND);
    if (player->readyWeapon == WP_CHAINSAW && psp->state == &state_table[S_SAW_READY1])
        S_PlaySound(mo, 11);   // sawidl
    // Tested before the trigger, so a waiting change or death takes precedence over firing.
    if (player->pendingWeapon != WP_NO_CHANGE || player->health == 0) {
        P_LowerWeapon(player);
        return;
    }
    if (player->command.buttons & BT_ATTACK) {
        const bool once = player->readyWeapon == WP_ROCKET_LAUNCHER || player->readyWeapon == WP_BFG9000;
        // The rocket launcher and the BFG need the button released between shots started here;
        // other weapons fire again while it is held.
        if (!player->attackDown || !once) {
            player->attackDown = 1;
            P_StartFiring(player);
            return;
        }
    } else {
        player->attackDown = 0;
    }
    const int32_t counter = worldTickCount;
    // The counter advances the swing by 128 fine angles a tic; with 8192 to the circle it repeats
    // every 64 tics.
    const int32_t angle = (128 * counter) & TAB_FINEMASK;
    psp->sx = FX_UNIT + FX_Multiply(player->bob, TAB_FineCosine[angle]);
    // The mask folds the angle into the half circle where the sine is not negative, so the weapon
    // dips below WEAPON_TOP but never rises above it.
    psp->sy = WEAPON_TOP + FX_Multiply(player->bob, TAB_FineSine[angle & (TAB_FINEANGLES / 2 - 1)]);
}

void A_HoldFire(PlayerRecord *player, WeaponSprite *)
{
    if ((player->command.buttons & BT_ATTACK) && player->pendingWeapon == WP_NO_CHANGE && player->health) {
        // Counted before firing because the pistol and chaingun read it: only a shot with refire
        // at 0 goes exactly straight.
        player->refire++;
        P_StartFiring(player);
    } else {
        player->refire = 0;
        // Without another shot, this still starts the change to another weapon when the ammo has
        // run out.
        P_EnsureAmmo(player);
    }
}

void A_ReloadAmmoCheck(PlayerRecord *player, WeaponSprite *)
{
    P_EnsureAmmo(player);
}

void A_WeaponDown(PlayerRecord *player, WeaponSprite *psp)
{
    // A larger sy is lower on the screen.
    psp->sy += WEAPON_SPEED;
    if (psp->sy < WEAPON_BOTTOM)
        return;
    // A dead player's weapon stays parked at the bottom. With health at 0 but another player
    // state, the sprite is removed instead.
    if (player->playerState == PST_DEAD) {
        psp->sy = WEAPON_BOTTOM;
        return;
    }
    if (player->health == 0) {
        P_SetWeaponSprite(player, PS_WEAPON, S_NULL);
        return;
    }
    // Must come before the raise, which clears pendingWeapon.
    player->readyWeapon = player->pendingWeapon;
    P_RaiseNewWeapon(player);
}

void A_WeaponUp(PlayerRecord *player, WeaponSprite *psp)
{
    psp->sy -= WEAPON_SPEED;
    if (psp->sy > WEAPON_TOP)
        return;
    psp->sy = WEAPON_TOP;
    P_SetWeaponSprite(player, PS_WEAPON, Weapon(player->readyWeapon).ready_state);
}

void A_FlashOn(PlayerRecord *player, WeaponSprite *)
{
    P_SetMobjState(player->mapObject, S_PLAYER_FLASH);
    SetFlash(player, 0);
}

void A_FistPunch(PlayerRecord *player, WeaponSprite *)
{
    MapObject *mo = player->mapObject;
    // An even number from 2 to 20, or 20 to 200 with strength.
    int32_t damage = (RNG_PlayRandom() % 10 + 1) << 1;
    if (player->powers[PW_STRENGTH])
        damage *= 10;
    const BinaryAngle angle = mo->angle + Spread(18);
    const Fixed slope = P_AimAttack(mo, angle, MELEE_RANGE, 0);
    P_HitscanAttack(mo, angle, MELEE_RANGE, slope, damage);
    if (lineTarget) {
        S_PlaySound(mo, 83);   // punch
        mo->angle = R_AngleBetweenPoints(mo->x, mo->y, lineTarget->x, lineTarget->y);
    }
}

void A_SawCut(PlayerRecord *player, WeaponSprite *)
{
    constexpr BinaryAngle STEP = ANG_90 / 20;   // 0x03333333
    constexpr BinaryAngle SNAP = ANG_90 / 21;   // 0x030C30C3
    MapObject *mo = player->mapObject;
    const int32_t damage = 2 * (RNG_PlayRandom() % 10 + 1);
    const BinaryAngle aim = mo->angle + Spread(18);
    // a hair past melee range, so the puff is not taken for a punch's
    const Fixed slope = P_AimAttack(mo, aim, MELEE_RANGE + 1, 0);
    P_HitscanAttack(mo, aim, MELEE_RANGE + 1, slope, damage);
    if (!lineTarget) {
        S_PlaySound(mo, 12);   // sawful
        return;
    }
    S_PlaySound(mo, 13);   // sawhit
    const BinaryAngle target = R_AngleBetweenPoints(mo->x, mo->y, lineTarget->x, lineTarget->y);
    // Unsigned, so a target to the right wraps to a value above ANG_180, and the two branches
    // mirror each other. More than 4.5 degrees off, the facing stops about 4.3 degrees short of
    // the target: 10 degrees off turns about 5.7. Closer than that it turns a full 4.5 and may
    // swing past, so 2 degrees off ends 2.5 beyond.
    const BinaryAngle d = target - mo->angle;
    if (d > ANG_180) {
        if (static_cast<int32_t>(d) < -static_cast<int32_t>(STEP))
            mo->angle = target + SNAP;
        else
            mo->angle -= STEP;
    } else {
        if (d > STEP)
            mo->angle = target - SNAP;
        else
            mo->angle += STEP;
    }
    mo->flags |= MF_JUST_ATTACKED;
}

void A_ShootPistol(PlayerRecord *player, WeaponSprite *)
{
    MapObject *mo = player->mapObject;
    S_PlaySound(mo, 1);   // pistol
    P_SetMobjState(mo, S_PLAYER_FLASH);
    UseAmmo(player, 1);
    SetFlash(player, 0);
    P_AimBullet(mo);
    P_FireBullet(mo, player->refire == 0);
}

void A_ShootShotgun(PlayerRecord *player, WeaponSprite *)
{
    MapObject *mo = player->mapObject;
    S_PlaySound(mo, 2);   // shotgn
    P_SetMobjState(mo, S_PLAYER_FLASH);
    UseAmmo(player, 1);
    SetFlash(player, 0);
    // One aim serves all seven pellets, which share its slope and differ only in angle and damage.
    P_AimBullet(mo);
    for (int i = 0; i < 7; i++)
        P_FireBullet(mo, 0);
}

void A_ShootDoubleShotgun(PlayerRecord *player, WeaponSprite *)
{
    MapObject *mo = player->mapObject;
    S_PlaySound(mo, 4);   // dshtgn
    P_SetMobjState(mo, S_PLAYER_FLASH);
    UseAmmo(player, 2);
    SetFlash(player, 0);
    P_AimBullet(mo);
    // The draws are separate statements because C++ does not fix the order in which call arguments
    // are evaluated. Shift 19 spreads twice as wide as the single shotgun, and the slope varies
    // too.
    for (int i = 0; i < 20; i++) {
        // three draws in this order: damage, angle, slope
        const int32_t damage = 5 * (RNG_PlayRandom() % 3 + 1);
        const BinaryAngle angle = mo->angle + Spread(19);
        const Fixed slope = bulletSlope + P_RandomDifference() * 32;
        P_HitscanAttack(mo, angle, BULLET_RANGE, slope, damage);
    }
}

void A_DoubleShotgunOpen(PlayerRecord *player, WeaponSprite *)
{
    S_PlaySound(player->mapObject, 5);   // dbopn
}

void A_DoubleShotgunLoad(PlayerRecord *player, WeaponSprite *)
{
    S_PlaySound(player->mapObject, 7);   // dbload
}

void A_DoubleShotgunClose(PlayerRecord *player, WeaponSprite *psp)
{
    S_PlaySound(player->mapObject, 6);   // dbcls
    // Lets a held trigger fire again directly from the closing frame, without passing through the
    // idle state.
    A_HoldFire(player, psp);
}

void A_ShootChaingun(PlayerRecord *player, WeaponSprite *psp)
{
    MapObject *mo = player->mapObject;
    S_PlaySound(mo, 1);   // pistol
    // Tested here as well, because P_EnsureAmmo asked for one bullet and a burst has two firing
    // frames: with one left, the second makes only the sound.
    if (AmmoLeft(player, Weapon(player->readyWeapon).ammo) == 0)
        return;
    P_SetMobjState(mo, S_PLAYER_FLASH);
    UseAmmo(player, 1);
    // each of the two fire frames shows its own flash frame
    SetFlash(player, static_cast<int32_t>(psp->state - &state_table[S_CHAINGUN_FIRE1]));
    P_AimBullet(mo);
    P_FireBullet(mo, player->refire == 0);
}

void A_ShootRocket(PlayerRecord *player, WeaponSprite *)
{
    UseAmmo(player, 1);
    P_LaunchPlayerMissile(player->mapObject, MT_ROCKET);
}

void A_ShootPlasma(PlayerRecord *player, WeaponSprite *)
{
    UseAmmo(player, 1);
    SetFlash(player, RNG_PlayRandom() & 1);
    P_LaunchPlayerMissile(player->mapObject, MT_PLASMA);
}

void A_ShootBfg(PlayerRecord *player, WeaponSprite *)
{
    // The same setting that P_EnsureAmmo tests, so the cost checked and the cost taken agree.
    UseAmmo(player, miscValues.bfgCellsPerShot);
    P_LaunchPlayerMissile(player->mapObject, MT_BFG_SHOT);
}

void A_BfgChargeSound(PlayerRecord *player, WeaponSprite *)
{
    S_PlaySound(player->mapObject, 9);   // bfg
}

void A_BfgRaySweep(MapObject *mo)
{
    for (int32_t i = 0; i < 40; i++) {
        // Forty rays 2.25 degrees apart, from 45 degrees on one side to 42.75 on the other. They
        // are centred on the missile's angle but traced from its target, the shooter, so the
        // shooter's position decides what is hit.
        const BinaryAngle an = mo->angle - ANG_90 / 2 + (ANG_90 / 40) * static_cast<BinaryAngle>(i);
        P_AimAttack(mo->target, an, BULLET_AIM, 0);
        // Copied at once, since lineTarget is shared and the calls below need the object this ray
        // found.
        MapObject *hit = lineTarget;
        if (!hit)
            continue;
        P_SpawnMapObject(hit->x, hit->y, hit->z + (hit->height >> 2), MT_BFG_HIT);
        // Fifteen draws of 1 to 8 give 15 to 120 for each ray, and an object caught by several
        // rays is damaged by each.
        int32_t damage = 0;
        for (int j = 0; j < 15; j++)
            damage += (RNG_PlayRandom() & 7) + 1;
        P_DamageObject(hit, mo->target, mo->target, damage);
    }
}

// The three light routines set a fixed level instead of adding to it, so a state sequence must end
// with this one to take the extra light away.
void A_LightOff(PlayerRecord *player, WeaponSprite *)
{
    player->extraLight = 0;
}

void A_LightLow(PlayerRecord *player, WeaponSprite *)
{
    player->extraLight = 1;
}

void A_LightHigh(PlayerRecord *player, WeaponSprite *)
{
    player->extraLight = 2;
}
