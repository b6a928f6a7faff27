// The patch loader: reads patch files and DEHACKED lumps line by line into
// their sections, which rewrite the game's tables and texts at start-up, and
// digests every patchable table for the network game's settings check.
#pragma once

#include <cstdint>
#include <cstdio>

#include "sha1.h"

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

// One patch being read.
struct DehStream {
    int32_t        source;       // DEH_SOURCE_FILE or DEH_SOURCE_LUMP
    char          *name;         // the path as passed, or the lump's name
    const uint8_t *lumpData;
    int32_t        lumpSize;
    int32_t        position;
    int32_t        lump;
    FILE          *file;
    int32_t        lineNumber;   // the first character read makes it 1
    int32_t        lineStart;    // a newline was just returned
    char          *buffer;       // the current line; doubles when full
    int32_t        bufferSize;
    int32_t        error;        // set by any error: the patch has failed
};

constexpr int32_t DEH_SOURCE_FILE = 0;
constexpr int32_t DEH_SOURCE_LUMP = 1;

// What a table field may hold; a value outside it would index past a table.
enum DehRange : int32_t {
    DEH_ANY = 0, DEH_STATE = 1, DEH_SPRITE = 2, DEH_SOUND = 3, DEH_AMMO = 4, DEH_LUMP = 5
};

struct DehMappingRow {
    const char *name;      // null ends the table
    const void *field;     // inside the template; null: unsupported
    int32_t     width;     // 1, 2 or 4 bytes
    int32_t     isString;
    int32_t     range;     // DehRange
};

struct DehMapping {
    const void   *base;    // the template record
    DehMappingRow rows[32];
};

struct DehSection {
    const char *name;
    void  (*init)();
    void *(*start)(DehStream *stream, char *line);
    void  (*line)(DehStream *stream, char *line, void *context);
    void  (*end)(DehStream *stream, void *context);
    void  (*digest)(SHA1Context *context);
};

// The per-patch comment switches.
extern int32_t deh_allowLongStrings;
extern int32_t deh_allowLongCheats;
extern int32_t deh_allowExtendedStrings;
extern int32_t deh_applyCheats;   // cleared by "-nocheats"

// Each returns false when the patch cannot be loaded.
bool DEH_LoadFile(const char *path);
bool DEH_LoadFromLump(int32_t lump, int32_t allow_long, int32_t allow_error);
bool DEH_LoadLumpByName(const char *name, int32_t allow_long, int32_t allow_error);
void DEH_LoadCommandLinePatches();
void DEH_LoadDirectoryPatches(const char *directory);
// A patch held in memory, read like a lump named name; false when it failed.
bool DEH_LoadFromMemory(const char *name, const void *data, int32_t size,
                        int32_t allow_long, int32_t allow_error);

// SHA-1 over the patchable tables.
void DEH_ComputePatchHash(uint8_t digest[20]);

int   DEH_NextChar(DehStream *stream);                 // -1 at the end
char *DEH_NextLine(DehStream *stream, int escapes);    // null at the end
void  DEH_RunPatch(DehStream *stream);
void  DEH_ReportWarning(DehStream *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
void  DEH_ReportError(DehStream *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
bool  DEH_SplitAssignment(char *line, char **name, char **value);
bool  DEH_AssignField(DehStream *stream, const DehMapping *mapping, void *record,
                      const char *field, int32_t value);
void  DEH_DigestMapping(SHA1Context *context, const DehMapping *mapping, const void *record);

// For tests: the built-in tables, cheats and texts back, as before any patch.
void DEH_ResetPatchesForTest();
