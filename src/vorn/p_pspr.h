// Weapon sprites: the weapon and its muzzle flash run their own small state
// machine over the shared state table; raising and lowering, firing with
// ammunition checks and the automatic weapon choice, and the bullet routines
// the weapon action routines (p_actions.h) use.
#pragma once

#include <cstdint>

#include "d_player.h"
#include "m_fixed.h"

constexpr Fixed WEAPON_TOP    = 32 * FX_UNIT;
constexpr Fixed WEAPON_BOTTOM = 128 * FX_UNIT;
constexpr Fixed WEAPON_SPEED  = 6 * FX_UNIT;    // raise and lower, per tic

// Slope of the last P_AimBullet; the hitscan routines may write it too.
extern Fixed bulletSlope;

// Enters state (0 empties the slot) on weapon sprite slot; 0-tic rows run on at once.
void P_SetWeaponSprite(PlayerRecord *player, int32_t slot, int32_t state);
// At spawn: both sprites cleared, the ready weapon raised.
void P_ResetWeaponSprites(PlayerRecord *player);
// Advances both sprites by a tic; the flash follows the weapon's offsets.
void P_TickWeaponSprites(PlayerRecord *player);

// Raises the pending weapon (the ready one when none is pending).
void P_RaiseNewWeapon(PlayerRecord *player);
// True when the ready weapon can fire; otherwise picks another and lowers.
bool P_EnsureAmmo(PlayerRecord *player);
void P_StartFiring(PlayerRecord *player);
void P_LowerWeapon(PlayerRecord *player);   // also when the player dies

void P_AimBullet(MapObject *object);                    // sets bulletSlope
void P_FireBullet(MapObject *object, int32_t accurate); // inaccurate shots spread about 5.6 degrees
