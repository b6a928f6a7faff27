/*
 * Combines a newly added PWAD with the lumps already in the table. Each of the three merges adds
 * the file with W_AddWadFile, splits the table at the old numlumps into an IWAD part and a PWAD
 * part, finds the flat and sprite sections, and then rebuilds the table, blanks names or
 * overwrites records. The section lists and sprite_frames are shared state that serves one merge
 * at a time; the lists are table indexes and mean nothing once the table is rearranged. Adding the
 * file also drops the lump hash, so the table can be changed here without updating it.
 */
#include "w_merge.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "i_system.h"
#include "m_misc.h"
#include "z_zone.h"

SpriteFrameTable sprite_frames = {nullptr, 0, 0};

// The lists of the merge in progress.
static SectionList iwad_list, pwad_list;
static SectionList iwad_flats, iwad_sprites, pwad_flats, pwad_sprites;

static bool IsNamed(const LumpInfo *l, const char *name)
{
    return W_LumpNameEquals(l->name, name);
}

static bool InSection(SectionList s, int32_t i)
{
    return i >= s.first && i < s.first + s.count;
}

// Only a file added with -file is reloaded at level set-up: the merges
// rebuild or cut the table, so a '~' here just merges the file once.
static const char *StripTilde(const char *path)
{
    if (path[0] != '~')
        return path;
    printf("Warning: '%s' is merged once; only a file given with -file is reloaded.\n", path);
    return path + 1;
}

static int32_t FindInList(SectionList list, const char *name)
{
    for (int32_t i = list.first; i < list.first + list.count; i++)
        if (IsNamed(lump_table[i], name))
            return i;
    return -1;
}

// The first marker of each name counts. An alternative is tried only when the main name is absent,
// separately for start and end, so FF_START may pair with F_END. The markers are not part of the
// section: a start at 10 and an end at 15 give {11, 4}, and adjacent markers give true with a
// count of 0.
bool W_FindMarkedSection(SectionList list, const char *start, const char *end,
                         const char *alt_start, const char *alt_end, SectionList *section)
{
    int32_t s = FindInList(list, start);
    if (s < 0 && alt_start)
        s = FindInList(list, alt_start);
    int32_t e = FindInList(list, end);
    if (e < 0 && alt_end)
        e = FindInList(list, alt_end);
    if (s < 0 || e < 0 || s >= e) {
        *section = {list.first, 0};
        return false;
    }
    *section = {s + 1, e - s - 1};
    return true;
}

static void W_BuildSectionLists()
{
    if (!W_FindMarkedSection(iwad_list, "F_START", "F_END", nullptr, nullptr, &iwad_flats))
        I_Error("Flats section not found in IWAD");
    if (!W_FindMarkedSection(iwad_list, "S_START", "S_END", nullptr, nullptr, &iwad_sprites))
        I_Error("Sprites section not found in IWAD");
    // A PWAD may lack either section; the list is then empty and the loops over it do nothing.
    W_FindMarkedSection(pwad_list, "F_START", "F_END", "FF_START", "FF_END", &pwad_flats);
    W_FindMarkedSection(pwad_list, "S_START", "S_END", "SS_START", "SS_END", &pwad_sprites);
}

// Sets the lists for a file whose lumps start at first.
static void W_SetMergeLists(int32_t first)
{
    // Lumps of files added or merged earlier count as the IWAD side. With 2000 lumps before and 50
    // new ones the lists are {0, 2000} and {2000, 50}.
    iwad_list = {0, first};
    pwad_list = {first, numlumps - first};
    W_BuildSectionLists();
}

static bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Four sprite characters, frame, digit rotation, and optionally a second
// frame and digit rotation.
static bool IsSpriteFrameName(const char *name)
{
    for (int i = 0; i < 5; i++)
        if (!name[i])
            return false;
    if (!IsDigit(name[5]))
        return false;
    return !name[6] || IsDigit(name[7]);
}

static bool HasSecondFrame(const char *name)
{
    return name[6] != 0;
}

static bool SameSprite(const char *a, const char *b)
{
    for (int i = 0; i < 4; i++)
        if (toupper(uint8_t(a[i])) != toupper(uint8_t(b[i])))
            return false;
    return true;
}

// Finds the entry for one frame of the lump's sprite, or appends one with eight empty slots.
// Appending may move the array, so a returned pointer holds only until the next call.
static SpriteFrameEntry *W_SpriteFrameEntry(const LumpInfo *lump, char frame)
{
    for (int32_t i = 0; i < sprite_frames.count; i++) {
        SpriteFrameEntry *e = &sprite_frames.entries[i];
        if (e->frame == frame && SameSprite(e->sprite, lump->name))
            return e;
    }
    if (sprite_frames.count == sprite_frames.allocated) {
        // Doubling relies on ResetSpriteFrames having set a size of 128 first; from 0 it would
        // stay 0.
        int32_t grown = sprite_frames.allocated * 2;
        auto *entries = static_cast<SpriteFrameEntry *>(
            Z_MallocStatic(grown * int32_t(sizeof(SpriteFrameEntry))));
        memcpy(entries, sprite_frames.entries, size_t(sprite_frames.count) * sizeof(SpriteFrameEntry));
        Z_Free(sprite_frames.entries);
        sprite_frames.entries = entries;
        sprite_frames.allocated = grown;
    }
    SpriteFrameEntry *e = &sprite_frames.entries[sprite_frames.count++];
    memcpy(e->sprite, lump->name, 4);
    e->frame = frame;
    for (LumpInfo *&slot : e->rotations)
        slot = nullptr;
    return e;
}

static void RecordFrame(LumpInfo *lump, char frame, char rotation)
{
    // The table has slots for rotations 1 to 8 only.
    if (rotation == '9') {
        printf("Warning: sprite lump '%s' has rotation 9 and is left out of the merge.\n",
               M_EscapedText(lump->name, 8).c_str());
        return;
    }
    SpriteFrameEntry *e = W_SpriteFrameEntry(lump, frame);
    if (rotation == '0') {
        // Rotation 0 takes all eight slots; lumps recorded later can still win single ones back.
        for (LumpInfo *&slot : e->rotations)
            slot = lump;
    } else {
        // '1' maps to slot 0 and '8' to slot 7. IsSpriteFrameName has made sure of a digit, and 0
        // and 9 are handled above.
        e->rotations[rotation - '1'] = lump;
    }
}

static void W_RecordSpriteLump(LumpInfo *lump)
{
    if (!IsSpriteFrameName(lump->name))
        return;
    RecordFrame(lump, lump->name[4], lump->name[5]);
    if (HasSecondFrame(lump->name))
        RecordFrame(lump, lump->name[6], lump->name[7]);
}

static bool FrameStillUses(const LumpInfo *lump, char frame, char rotation)
{
    if (rotation == '9')
        return false;
    const SpriteFrameEntry *e = W_SpriteFrameEntry(lump, frame);
    if (rotation == '0') {
        for (const LumpInfo *slot : e->rotations)
            if (slot == lump)
                return true;
        return false;
    }
    return e->rotations[rotation - '1'] == lump;
}

// A lump stays while at least one slot it filled still points to it. An IWAD lump ABCDA2A8 loses
// slot 1 to a PWAD lump ABCDA2 but keeps slot 7, so both stay; against ABCDA0 it loses both slots
// and drops out. A name that does not follow the frame pattern was never recorded, so it is kept.
static bool W_SpriteLumpStillUsed(const LumpInfo *lump)
{
    if (!IsSpriteFrameName(lump->name))
        return true;
    if (FrameStillUses(lump, lump->name[4], lump->name[5]))
        return true;
    return HasSecondFrame(lump->name) && FrameStillUses(lump, lump->name[6], lump->name[7]);
}

static void ResetSpriteFrames()
{
    if (!sprite_frames.entries) {
        sprite_frames.allocated = 128;
        sprite_frames.entries = static_cast<SpriteFrameEntry *>(
            Z_MallocStatic(sprite_frames.allocated * int32_t(sizeof(SpriteFrameEntry))));
    }
    sprite_frames.count = 0;
}

// The merged table, each record at most once: overlapping or odd markers in
// a PWAD must not put a record in twice (its hash link would loop).
struct MergedTable {
    std::vector<LumpInfo *>             lumps;
    std::unordered_set<const LumpInfo *> seen;

    void Append(LumpInfo *l)
    {
        if (seen.insert(l).second)
            lumps.push_back(l);
    }
};

static bool IsPwadFlatName(const char *name)
{
    for (int32_t i = pwad_flats.first; i < pwad_flats.first + pwad_flats.count; i++)
        if (W_LumpNameEquals(lump_table[i]->name, name))
            return true;
    return false;
}

// Builds the new order in a separate list in two passes: first the old lumps, with the new flats
// and sprites put in and the replaced ones left out, then the rest of the PWAD. lump_table is
// written only at the end, because both passes and the flat name search read it by index.
bool W_MergeIntoSections(const char *path)
{
    path = StripTilde(path);
    int32_t first = numlumps;
    if (!W_AddWadFile(path))
        return false;
    W_SetMergeLists(first);

    // The IWAD is recorded first and the PWAD second, since the last lump recorded for a slot wins
    // it.
    ResetSpriteFrames();
    for (int32_t i = iwad_sprites.first; i < iwad_sprites.first + iwad_sprites.count; i++)
        W_RecordSpriteLump(lump_table[i]);
    for (int32_t i = pwad_sprites.first; i < pwad_sprites.first + pwad_sprites.count; i++)
        W_RecordSpriteLump(lump_table[i]);

    MergedTable out;
    out.lumps.reserve(size_t(numlumps));

    enum { NORMAL, FLATS, SPRITES } state = NORMAL;
    bool flats_done = false, sprites_done = false;
    for (int32_t i = iwad_list.first; i < iwad_list.first + iwad_list.count; i++) {
        LumpInfo *l = lump_table[i];
        switch (state) {
        case NORMAL:
            out.Append(l);
            // A second section would take the PWAD's lumps a second time.
            if (IsNamed(l, "F_START")) {
                if (flats_done)
                    printf("Warning: a second F_START section is left as it is by the merge.\n");
                else
                    state = FLATS;
            } else if (IsNamed(l, "S_START")) {
                if (sprites_done)
                    printf("Warning: a second S_START section is left as it is by the merge.\n");
                else
                    state = SPRITES;
            }
            break;
        case FLATS:
            if (IsNamed(l, "F_END")) {
                // New flats go in ahead of the end marker to stay inside the section. Old flats of
                // the same names were skipped on the way here.
                for (int32_t k = pwad_flats.first; k < pwad_flats.first + pwad_flats.count; k++)
                    out.Append(lump_table[k]);
                out.Append(l);
                state = NORMAL;
                flats_done = true;
            } else if (!IsPwadFlatName(l->name)) {
                out.Append(l);
            }
            break;
        case SPRITES:
            if (IsNamed(l, "S_END")) {
                // Within the PWAD, too, a later lump can take the slots of an earlier one, so its
                // lumps pass the same test.
                for (int32_t k = pwad_sprites.first; k < pwad_sprites.first + pwad_sprites.count; k++)
                    if (W_SpriteLumpStillUsed(lump_table[k]))
                        out.Append(lump_table[k]);
                out.Append(l);
                state = NORMAL;
                sprites_done = true;
            } else if (W_SpriteLumpStillUsed(l)) {
                out.Append(l);
            }
            break;
        }
    }

    state = NORMAL;
    // Lumps outside the sections go behind everything else. Flat and sprite markers are not
    // copied, as the sections found above were dealt with in the first pass.
    for (int32_t i = pwad_list.first; i < pwad_list.first + pwad_list.count; i++) {
        LumpInfo *l = lump_table[i];
        switch (state) {
        case NORMAL:
            if (IsNamed(l, "F_START") || IsNamed(l, "FF_START"))
                state = FLATS;
            else if (IsNamed(l, "S_START") || IsNamed(l, "SS_START"))
                state = SPRITES;
            else if (!InSection(pwad_flats, i) && !InSection(pwad_sprites, i))
                out.Append(l);
            break;
        case FLATS:
            if (IsNamed(l, "F_END") || IsNamed(l, "FF_END"))
                state = NORMAL;
            break;
        case SPRITES:
            if (IsNamed(l, "S_END") || IsNamed(l, "SS_END"))
                state = NORMAL;
            break;
        }
    }

    // Every record is shared, none copied; the table can only shrink.
    numlumps = int32_t(out.lumps.size());
    // Only pointers are dropped: the records left out still belong to the list of added files in
    // w_wad.cpp.
    memcpy(lump_table, out.lumps.data(), out.lumps.size() * sizeof(LumpInfo *));
    return true;
}

// The blanked lumps keep their places in the table, but their old names no longer find them. The
// whole new file is searched, not just its sprite section, and this must happen before
// W_RemoveLastFile frees the records that pwad_list refers to.
void W_NWTMergeFile(const char *path)
{
    path = StripTilde(path);
    int32_t first = numlumps;
    if (!W_AddWadFile(path))
        return;
    W_SetMergeLists(first);
    for (int32_t i = iwad_sprites.first; i < iwad_sprites.first + iwad_sprites.count; i++) {
        LumpInfo *l = lump_table[i];
        if (FindInList(pwad_list, l->name) >= 0)
            memset(l->name, 0, sizeof(l->name));
    }
    W_RemoveLastFile(first);
}

// Each lump of section takes the record of the new file's first lump of
// the same name.
static void W_ReplaceFromPwad(SectionList section)
{
    for (int32_t i = section.first; i < section.first + section.count; i++) {
        LumpInfo *l = lump_table[i];
        int32_t k = FindInList(pwad_list, l->name);
        if (k < 0)
            continue;
        // The old data's zone block is owned through this record: let it go
        // before the record changes, so no stale owner is left behind.
        if (l->cache)
            Z_Free(l->cache);
        *l = *lump_table[k];
        // The copy brought the new record's cache pointer along. Two records must not own one
        // block, so the data is read when next asked for.
        l->cache = nullptr;
    }
}

// Records are overwritten in place, so lump numbers below first stay valid. Lowering numlumps then
// cuts the appended entries from the table without freeing their records.
void W_ReplaceFromFile(const char *path, bool flats, bool sprites)
{
    path = StripTilde(path);
    int32_t first = numlumps;
    if (!W_AddWadFile(path))
        return;
    W_SetMergeLists(first);
    if (flats)
        W_ReplaceFromPwad(iwad_flats);
    if (sprites)
        W_ReplaceFromPwad(iwad_sprites);
    // The file stays open: the replaced records read from it.
    numlumps = first;
}
