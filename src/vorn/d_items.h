// The weapon and ammunition tables: which ammunition each weapon uses and
// which state rows its sprite runs through, and how much ammunition a clip
// gives and a player can carry. Patches rewrite them at start-up.
#pragma once

#include <cstdint>

enum WeaponType : int32_t {
    WP_FIST = 0, WP_PISTOL = 1, WP_SHOTGUN = 2, WP_CHAINGUN = 3, WP_ROCKET_LAUNCHER = 4,
    WP_PLASMA_GUN = 5, WP_BFG9000 = 6, WP_CHAINSAW = 7, WP_SUPER_SHOTGUN = 8,
    NUM_WEAPONS = 9,
    WP_NO_CHANGE = 10      // pending weapon: no change requested
};

enum AmmoType : int32_t {
    AM_BULLETS = 0, AM_SHELLS = 1, AM_CELLS = 2, AM_ROCKETS = 3,
    NUM_AMMO = 4,
    AM_NONE = 5            // the fist and the chainsaw
};

// Six signed 32-bit fields in this order (the patch loader writes them by position).
struct WeaponInfo {
    int32_t ammo;          // AmmoType
    int32_t raise_state;   // state rows; 0 = none
    int32_t lower_state;
    int32_t ready_state;
    int32_t attack_state;
    int32_t flash_state;
};

extern WeaponInfo weapon_info[NUM_WEAPONS];

extern int32_t ammo_per_clip[NUM_AMMO];   // 10, 4, 20, 1
extern int32_t max_ammo[NUM_AMMO];        // 200, 50, 300, 50
