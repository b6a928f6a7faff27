// WAD file access: one lump table in load order, lookup by name (the lump
// added last wins), reading and caching lump data in zone memory.
#pragma once

#include <cstdint>

#include "sha1.h"
#include "w_file.h"
#include "z_zone.h"

struct LumpInfo {
    char     name[8];    // as stored, zero-padded; not NUL-terminated when all eight are used
    WadFile *wad;
    int32_t  position;
    int32_t  size;
    void    *cache;      // zone block owned through this field, or nullptr
    int32_t  next;       // hash chain, -1 ends it
};

extern LumpInfo **lump_table;   // every lump in load order; a lump's number is its index
extern int32_t    numlumps;

// Bytes read from lumps since the last present; the frame presenter shows the
// disk icon above 20480 and resets it every frame.
extern int32_t DiskActivityBytes;

// Changes whenever lumps are added, removed or reloaded: what was learnt of
// a lump's bytes (a picture checked sound) holds only while it stays.
extern uint32_t W_LumpTableGeneration;

// Adds a WAD, or a plain file as one lump named after it. nullptr (after
// " couldn't open %s\n") when the file cannot be opened. A leading '~' marks
// the file for reloading at every level set-up. Drops the name hash.
WadFile *W_AddWadFile(const char *path);
// Closes the file added last and cuts the table back to first_lump.
void     W_RemoveLastFile(int32_t first_lump);
void     W_BuildLumpHash();       // once all files are added; until then lookups are linear
void     W_ReloadTildeWad();      // level set-up: reread the '~' file, if any

uint32_t W_NameHash8(const char *name);
bool     W_LumpNameEquals(const char *a, const char *b);   // case-insensitive, at most 8 characters
int32_t  W_LookupLump(const char *name);        // -1 when absent
int32_t  W_GetNumForName(const char *name);     // fatal when absent
int32_t  W_CountLumpsNamed(const char *name);
int32_t  W_LumpLength(int32_t lump);
void     W_ReadLump(int32_t lump, void *buffer);

// The lump's data, tagged with tag (1 static, 5 level or 8 cache). Mapped
// files hand out their memory directly and ignore the tag.
void *W_CacheLumpNum(int32_t lump, ZoneTag tag);
void *W_CacheLumpName(const char *name, ZoneTag tag);
// The caller no longer needs the data: it becomes purgeable (tag 8).
void  W_ReleaseLumpNum(int32_t lump);
void  W_ReleaseLumpName(const char *name);

// SHA-1 over every lump's name, file index, position and size, in table order.
void W_DirectoryDigest(Sha1Digest digest);

// For tests: closes every file and empties the lump table and reload state.
void W_ResetForTest();
