// Action routines: what a state row does when a map object or a weapon sprite
// enters it. Most take the map object; the weapon routines take the player and
// the weapon sprite that runs them. Patches may move any routine to any row.
#pragma once

struct MapObject;
struct PlayerRecord;
struct WeaponSprite;

using ObjectActionFn = void (*)(MapObject *object);
using WeaponActionFn = void (*)(PlayerRecord *player, WeaponSprite *sprite);

// One routine reference of the state table, compared by identity. At most one
// of the two is set. A map object state calls only `object`, a weapon sprite
// state only `weapon`, so a routine a patch moved to the other kind of state
// is not called there.
struct ActionRoutine {
    ObjectActionFn object;
    WeaponActionFn weapon;

    friend constexpr bool operator==(const ActionRoutine &, const ActionRoutine &) = default;
    constexpr explicit operator bool() const { return object != nullptr || weapon != nullptr; }
};

constexpr ActionRoutine ACT_NONE{nullptr, nullptr};
constexpr ActionRoutine Obj(ObjectActionFn f) { return {f, nullptr}; }
constexpr ActionRoutine Wpn(WeaponActionFn f) { return {nullptr, f}; }

// ---- Monster behaviour ----
void A_LookForTarget(MapObject *actor);      // idle: wakes on sound or sight
void A_ChaseTarget(MapObject *actor);        // walking: chase, melee or missile
void A_TurnToTarget(MapObject *actor);       // first frames of attacks

// ---- Monster and world routines ----
void A_ZombieShot(MapObject *actor);
void A_TripleShot(MapObject *actor);
void A_RapidShot(MapObject *actor);
void A_RapidRefire(MapObject *actor);
void A_ArachnidRefire(MapObject *actor);
void A_ArachnotronShot(MapObject *actor);
void A_ImpAttack(MapObject *actor);
void A_DemonBite(MapObject *actor);
void A_CacodemonAttack(MapObject *actor);
void A_CyberdemonRocket(MapObject *actor);
void A_BaronAttack(MapObject *actor);
void A_RevenantMissile(MapObject *actor);
void A_SeekerTrack(MapObject *actor);
void A_RevenantSwing(MapObject *actor);
void A_RevenantPunch(MapObject *actor);
void A_ArchVileChase(MapObject *actor);
void A_ArchVileAttackSound(MapObject *actor);
void A_ArchVileAim(MapObject *actor);
void A_ArchVileBlast(MapObject *actor);
void A_FlameStartSound(MapObject *actor);
void A_FlameCrackleSound(MapObject *actor);
void A_FireFollow(MapObject *actor);
void A_MancubusRaise(MapObject *actor);
void A_MancubusVolley1(MapObject *actor);
void A_MancubusVolley2(MapObject *actor);
void A_MancubusVolley3(MapObject *actor);
void A_LostSoulCharge(MapObject *actor);
void A_PainElementalAttack(MapObject *actor);
void A_PainElementalDie(MapObject *actor);
void A_DeathSound(MapObject *actor);
void A_GibSound(MapObject *actor);
void A_PainSound(MapObject *actor);
void A_DropCorpse(MapObject *actor);
void A_ExplosionBlast(MapObject *actor);
void A_BossDefeated(MapObject *actor);
void A_HangingFigureDie(MapObject *actor);
void A_HoofStep(MapObject *actor);
void A_MetalStep(MapObject *actor);
void A_ArachnotronStep(MapObject *actor);
void A_PlayerDeathSound(MapObject *actor);
void R_BrainAwake(MapObject *actor);
void A_BrainSpit(MapObject *actor);
void A_CubeSpawnSound(MapObject *actor);
void A_CubeFlight(MapObject *actor);
void A_BrainPainSound(MapObject *actor);
void A_BrainDeathExplosions(MapObject *actor);
void A_BrainExtraExplosion(MapObject *actor);
void A_BrainDefeated(MapObject *actor);
void A_BfgRaySweep(MapObject *actor);        // the BFG shot's explosion

// ---- Weapon sprites ----
void A_WeaponIdle(PlayerRecord *player, WeaponSprite *sprite);
void A_HoldFire(PlayerRecord *player, WeaponSprite *sprite);
void A_ReloadAmmoCheck(PlayerRecord *player, WeaponSprite *sprite);
void A_WeaponDown(PlayerRecord *player, WeaponSprite *sprite);
void A_WeaponUp(PlayerRecord *player, WeaponSprite *sprite);
void A_FlashOn(PlayerRecord *player, WeaponSprite *sprite);
void A_FistPunch(PlayerRecord *player, WeaponSprite *sprite);
void A_SawCut(PlayerRecord *player, WeaponSprite *sprite);
void A_ShootPistol(PlayerRecord *player, WeaponSprite *sprite);
void A_ShootShotgun(PlayerRecord *player, WeaponSprite *sprite);
void A_ShootDoubleShotgun(PlayerRecord *player, WeaponSprite *sprite);
void A_DoubleShotgunOpen(PlayerRecord *player, WeaponSprite *sprite);
void A_DoubleShotgunLoad(PlayerRecord *player, WeaponSprite *sprite);
void A_DoubleShotgunClose(PlayerRecord *player, WeaponSprite *sprite);
void A_ShootChaingun(PlayerRecord *player, WeaponSprite *sprite);
void A_ShootRocket(PlayerRecord *player, WeaponSprite *sprite);
void A_ShootPlasma(PlayerRecord *player, WeaponSprite *sprite);
void A_ShootBfg(PlayerRecord *player, WeaponSprite *sprite);
void A_BfgChargeSound(PlayerRecord *player, WeaponSprite *sprite);
void A_LightOff(PlayerRecord *player, WeaponSprite *sprite);
void A_LightLow(PlayerRecord *player, WeaponSprite *sprite);
void A_LightHigh(PlayerRecord *player, WeaponSprite *sprite);
