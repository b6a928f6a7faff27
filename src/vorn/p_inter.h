// What players get from the things they touch and what map objects lose when
// they are hit: the two player message slots every subsystem writes to, the
// routines that give ammo, weapons, health, armour, keys and power-ups, the
// touch pickups, the damage rule and the kill rule.
#pragma once

#include <cstdint>

struct MapObject;
struct PlayerRecord;

// Sets a player's message (text owned by the caller) for 140 tics with a
// colour table or none. An ordinary message is dropped while messages are
// off or a forced message holds the lock; a forced one is always taken and
// sets the lock (PlayerRecord::messageLock) until the display player's
// message has run out.
void P_SetPlayerMessage(PlayerRecord *player, const char *text, int32_t forced, const uint8_t *color);
// Sets the console player's critical message; the world ticker counts its tics down.
void P_SetCriticalMessage(const char *prefix, const char *text, int32_t tics);
// Clears the console player's message and critical message (texts none, both
// counters 1), as the end of a game and the finale do.
void P_ClearConsoleMessages();

// Each returns true when the item was used.
// clips 0 gives half a clip; amounts double on skills 0 and 4.
bool P_GiveAmmo(PlayerRecord *player, int32_t ammo, int32_t clips);
// dropped: the weapon came from a killed monster (gives one clip, never stays in the level).
bool P_GrantWeapon(PlayerRecord *player, int32_t weapon, bool dropped);
bool P_GrantHealth(PlayerRecord *player, int32_t amount);   // up to 100
bool P_GrantArmour(PlayerRecord *player, int32_t armourClass);
void P_GrantKey(PlayerRecord *player, int32_t card);
bool P_GivePowerUp(PlayerRecord *player, int32_t power);   // also the power-up cheats

// Touch pickup of a special item by an object with the pick-up flag.
void P_SpecialThing(MapObject *special, MapObject *toucher);

// inflictor: what hit (missile, the attacker for hitscan and melee, none for
// sector damage); source: who is credited, may be none.
void P_DamageObject(MapObject *target, MapObject *inflictor, MapObject *source, int32_t amount);
// Turns the target into a corpse, credits the kill and drops the target's item.
void P_KillObject(MapObject *source, MapObject *target);

// Settings bound to the configuration file; defaults before it is read.
extern int show_messages;  // 1
