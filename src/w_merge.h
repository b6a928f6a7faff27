// Merging a PWAD's sprites and flats into the sections of the IWAD, and the
// replacements behind "-nwtmerge", "-af", "-as" and "-aa".
#pragma once

#include <cstdint>

#include "w_wad.h"

// A run of consecutive lump_table entries.
struct SectionList {
    int32_t first;
    int32_t count;
};

// One sprite frame with the lumps that provide its eight rotations.
struct SpriteFrameEntry {
    char      sprite[4];     // first four characters of the lump name
    char      frame;         // compared exactly
    LumpInfo *rotations[8];  // rotations 1 to 8; nullptr where none is known
};

struct SpriteFrameTable {
    SpriteFrameEntry *entries;   // static zone block, kept between merges
    int32_t           count;
    int32_t           allocated;
};

extern SpriteFrameTable sprite_frames;

// Adds the file and merges its sprites and flats into the IWAD's sections;
// false when it could not be opened (nothing merged).
bool W_MergeIntoSections(const char *path);
// Hides every IWAD sprite that the file also holds, then drops the file again.
void W_NWTMergeFile(const char *path);
// Replaces IWAD flats and/or sprites by the file's lumps of the same names;
// the table keeps its length.
void W_ReplaceFromFile(const char *path, bool flats, bool sprites);

// Section search over list: false (and an empty section) when a marker is
// missing or out of order. alt_start/alt_end may be nullptr.
bool W_FindMarkedSection(SectionList list, const char *start, const char *end,
                         const char *alt_start, const char *alt_end, SectionList *section);
