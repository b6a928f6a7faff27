// Stand-in for the patch loader until the real module lands: files and lumps are found and reported, but their sections are not applied yet.
#pragma once

#include <cstdint>

// The miscellaneous values patches rewrite ("Misc" section).
struct MiscValues {
    int32_t maxHealth;          // 200
    int32_t maxArmor;           // 200
    int32_t greenArmorClass;    // 1
    int32_t blueArmorClass;     // 2
    int32_t maxSoulsphere;      // 200
    int32_t soulsphereHealth;   // 100
    int32_t megasphereHealth;   // 200
    int32_t bfgCellsPerShot;    // 40
    int32_t initialHealth;      // 100
    int32_t initialBullets;     // 50
    int32_t godModeHealth;      // 100
    int32_t kotrArmor;          // 200: the weapons cheat without keys
    int32_t kotrArmorClass;     // 2
    int32_t kozepArmor;         // 200: the weapons-and-keys cheat
    int32_t kozepArmorClass;    // 2
    int32_t monstersInfight;    // 0; a patch value of 221 turns it on, 202 off
};

extern MiscValues miscValues;

// Each returns 0 when the patch cannot be loaded.
int32_t DEH_LoadFile(const char *path);
int32_t DEH_LoadFromLump(int32_t lump, int32_t allow_long, int32_t allow_error);
int32_t DEH_LoadLumpByName(const char *name, int32_t allow_long, int32_t allow_error);
void    DEH_LoadCommandLinePatches();
void    DEH_LoadDirectoryPatches(const char *directory);
// SHA-1 over the patchable tables.
void    DEH_ComputePatchHash(uint8_t digest[20]);
