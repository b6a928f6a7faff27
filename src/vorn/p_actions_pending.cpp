// Action routines whose behaviour has not been written yet: each does nothing
// until its module lands, and that module then takes its routine out of here.
#include "p_actions.h"

void A_LookForTarget(MapObject *) {}
void A_ChaseTarget(MapObject *) {}
void A_TurnToTarget(MapObject *) {}
void A_ZombieShot(MapObject *) {}
void A_TripleShot(MapObject *) {}
void A_RapidShot(MapObject *) {}
void A_RapidRefire(MapObject *) {}
void A_ArachnidRefire(MapObject *) {}
void A_ArachnotronShot(MapObject *) {}
void A_ImpAttack(MapObject *) {}
void A_DemonBite(MapObject *) {}
void A_CacodemonAttack(MapObject *) {}
void A_CyberdemonRocket(MapObject *) {}
void A_BaronAttack(MapObject *) {}
void A_RevenantMissile(MapObject *) {}
void A_SeekerTrack(MapObject *) {}
void A_RevenantSwing(MapObject *) {}
void A_RevenantPunch(MapObject *) {}
void A_ArchVileChase(MapObject *) {}
void A_ArchVileAttackSound(MapObject *) {}
void A_ArchVileAim(MapObject *) {}
void A_ArchVileBlast(MapObject *) {}
void A_FlameStartSound(MapObject *) {}
void A_FlameCrackleSound(MapObject *) {}
void A_FireFollow(MapObject *) {}
void A_MancubusRaise(MapObject *) {}
void A_MancubusVolley1(MapObject *) {}
void A_MancubusVolley2(MapObject *) {}
void A_MancubusVolley3(MapObject *) {}
void A_LostSoulCharge(MapObject *) {}
void A_PainElementalAttack(MapObject *) {}
void A_PainElementalDie(MapObject *) {}
void A_DeathSound(MapObject *) {}
void A_GibSound(MapObject *) {}
void A_PainSound(MapObject *) {}
void A_DropCorpse(MapObject *) {}
void A_ExplosionBlast(MapObject *) {}
void A_BossDefeated(MapObject *) {}
void A_HangingFigureDie(MapObject *) {}
void A_HoofStep(MapObject *) {}
void A_MetalStep(MapObject *) {}
void A_ArachnotronStep(MapObject *) {}
void A_PlayerDeathSound(MapObject *) {}
void R_BrainAwake(MapObject *) {}
void A_BrainSpit(MapObject *) {}
void A_CubeSpawnSound(MapObject *) {}
void A_CubeFlight(MapObject *) {}
void A_BrainPainSound(MapObject *) {}
void A_BrainDeathExplosions(MapObject *) {}
void A_BrainExtraExplosion(MapObject *) {}
void A_BrainDefeated(MapObject *) {}
void A_BfgRaySweep(MapObject *) {}

void A_WeaponIdle(PlayerRecord *, WeaponSprite *) {}
void A_HoldFire(PlayerRecord *, WeaponSprite *) {}
void A_ReloadAmmoCheck(PlayerRecord *, WeaponSprite *) {}
void A_WeaponDown(PlayerRecord *, WeaponSprite *) {}
void A_WeaponUp(PlayerRecord *, WeaponSprite *) {}
void A_FlashOn(PlayerRecord *, WeaponSprite *) {}
void A_FistPunch(PlayerRecord *, WeaponSprite *) {}
void A_SawCut(PlayerRecord *, WeaponSprite *) {}
void A_ShootPistol(PlayerRecord *, WeaponSprite *) {}
void A_ShootShotgun(PlayerRecord *, WeaponSprite *) {}
void A_ShootDoubleShotgun(PlayerRecord *, WeaponSprite *) {}
void A_DoubleShotgunOpen(PlayerRecord *, WeaponSprite *) {}
void A_DoubleShotgunLoad(PlayerRecord *, WeaponSprite *) {}
void A_DoubleShotgunClose(PlayerRecord *, WeaponSprite *) {}
void A_ShootChaingun(PlayerRecord *, WeaponSprite *) {}
void A_ShootRocket(PlayerRecord *, WeaponSprite *) {}
void A_ShootPlasma(PlayerRecord *, WeaponSprite *) {}
void A_ShootBfg(PlayerRecord *, WeaponSprite *) {}
void A_BfgChargeSound(PlayerRecord *, WeaponSprite *) {}
void A_LightOff(PlayerRecord *, WeaponSprite *) {}
void A_LightLow(PlayerRecord *, WeaponSprite *) {}
void A_LightHigh(PlayerRecord *, WeaponSprite *) {}
