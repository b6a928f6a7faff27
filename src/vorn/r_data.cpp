// Renderer data: textures, flats, sprite lumps, colour tables, name lookups
// and the level preload.
#include "r_data.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "deh_str.h"
#include "g_game.h"
#include "i_system.h"
#include "info.h"
#include "m_misc.h"
#include "p_mobj.h"
#include "p_tick.h"
#include "r_defs.h"
#include "r_limits.h"
#include "r_sky.h"
#include "r_things.h"
#include "w_wad.h"
#include "z_zone.h"

Texture **textures;
int32_t   numTextures;
int32_t  *textureWidthMask;
Fixed    *textureHeight;
int32_t  *textureTranslation;

int32_t  firstFlat, lastFlat, numFlats;
int32_t *flatTranslation;

int32_t firstSpriteLump, lastSpriteLump, numSpriteLumps;
Fixed  *spriteWidth, *spriteOffset, *spriteTopOffset;

ColorMap *colormaps;
uint8_t (*textColorTables)[256];
uint8_t (*playerTranslations)[256];
bool stockPalette = true;

// What a column's lump entry holds besides a patch lump number.
constexpr int32_t COLUMN_COMPOSITE = -1;   // built from several patches, in the composite block
constexpr int32_t COLUMN_UNCOVERED = -2;   // no patch covers it: drawn as an empty column

// The wall and sky drawers read 128 texels from a column's first texel,
// whatever the texture's height.
constexpr int32_t COLUMN_READ = 128;
// Zero bytes after each copied patch lump: a column's first texel may lie up
// to three bytes past the lump's last byte (an empty column at its very end).
constexpr int32_t PATCH_PAD = PICTURE_PAD;
static_assert(PICTURE_PAD >= COLUMN_READ + 4);

// Per texture: for each column its patch lump (or the values above) and the
// offset of its first texel in the patch lump or the composite block, side by
// side as every wall column reads both; the composite block (owned through its
// slot, so purging clears it) and its size.
struct TextureColumn {
    int32_t  lump;
    uint32_t offset;
};
static TextureColumn **textureColumns;
static void    **compositeBlock;
static int32_t  *compositeSize;
static int32_t  *textureHash;   // numTextures chain heads

// Padded copies of the patch lumps that single-patch columns point into,
// indexed by lump number and owned through their slots; built on first use.
// A lump's slot keeps what a wall column reads together.
enum : uint8_t { PICTURE_UNCHECKED, PICTURE_SOUND, PICTURE_DAMAGED };
struct PatchCopySlot {
    void   *copy;
    int32_t length;   // the lump length the copy was made from
    uint8_t state;    // PICTURE_* for the copy now made, of the pictures drawn whole
};
static PatchCopySlot *patchCopy;
static int32_t  patchCopySlots;

// Padded copies of flat lumps shorter than a flat, by flat number.
static void  **flatCopy;

// An empty post list, then the 128 texels an uncovered column draws.
static const uint8_t emptyColumn[3 + COLUMN_READ] = {PATCH_COLUMN_END};

static int32_t Read16(const uint8_t *p)
{
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

static int32_t Read32(const uint8_t *p)
{
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                (uint32_t(p[3]) << 24));
}

// An 8-character name, which need not be terminated, as a C string.
static void CopyName(char out[9], const char *name)
{
    strncpy(out, name, 8);
    out[8] = '\0';
}

// A lump's name as messages show it.
static std::string LumpName(int32_t lump)
{
    return M_EscapedText(lump_table[lump]->name, 8);
}

const char *R_PictureFault(const uint8_t *data, int32_t size)
{
    if (data == nullptr || size < PATCH_HEADER_BYTES)
        return "too short for a picture header";
    int32_t width = Read16(data);
    if (width < 0 || Read16(data + 2) < 0)
        return "negative width or height";
    if (PATCH_HEADER_BYTES + 4 * int64_t(width) > size)
        return "column table runs past the end of the lump";
    for (int32_t x = 0; x < width; x++) {
        if (const char *fault = R_PictureColumnFault(data, size, x))
            return fault;
    }
    return nullptr;
}

const char *R_PictureColumnFault(const uint8_t *data, int32_t size, int32_t column)
{
    int64_t pos = uint32_t(Read32(data + PATCH_HEADER_BYTES + 4 * column));
    for (;;) {
        if (pos >= size)
            return "column data runs past the end of the lump";
        if (data[pos] == PATCH_COLUMN_END)
            return nullptr;
        if (pos + 1 >= size || pos + 4 + data[pos + 1] > size)
            return "a post runs past the end of the lump";
        pos += 4 + data[pos + 1];
    }
}

static void *ZoneArray(int32_t count, int32_t size);

// Slots for every lump now in the table: a picture copy may be asked for of
// a lump added after the textures were loaded. Copies made so far go.
static void PatchCopySlots()
{
    if (patchCopy != nullptr) {
        for (int32_t i = 0; i < patchCopySlots; i++)
            if (patchCopy[i].copy != nullptr)
                Z_Free(patchCopy[i].copy);
        Z_Free(patchCopy);
    }
    patchCopySlots = numlumps;
    patchCopy = static_cast<PatchCopySlot *>(ZoneArray(numlumps, sizeof(PatchCopySlot)));
    memset(patchCopy, 0, size_t(numlumps > 0 ? numlumps : 1) * sizeof(PatchCopySlot));
}

// A fresh set of slots at start-up (R_InitTextures and R_LoadSpritePatchInfo
// each begin with it): those of an earlier start-up may have gone with its
// zone.
static void ResetPatchCopies()
{
    patchCopy = nullptr;
    PatchCopySlots();
}

// PatchCopy when the copy is not made yet (or the lump is out of range).
// Kept out of line, as is BuildComposite: the column lookups that find the
// copy made stay small.
[[gnu::noinline]] static const uint8_t *MakePatchCopy(int32_t lump, int32_t *length)
{
    if (lump < 0 || lump >= numlumps)
        I_Error("R_GetTextureColumn: patch lump %i out of range", lump);
    if (lump >= patchCopySlots)
        PatchCopySlots();
    PatchCopySlot &slot = patchCopy[lump];
    if (slot.copy == nullptr) {
        int32_t size = W_LumpLength(lump);
        uint8_t *block = static_cast<uint8_t *>(Z_Malloc(size + PATCH_PAD, ZONE_STATIC, &slot.copy));
        W_ReadLump(lump, block);
        memset(block + size, 0, PATCH_PAD);
        slot.length = size;
        slot.state = PICTURE_UNCHECKED;
        Z_ChangeTag(block, ZONE_CACHE, "src/vorn/r_data", __LINE__);
    }
    *length = slot.length;
    return static_cast<const uint8_t *>(slot.copy);
}

// The padded copy of a patch lump, and the length it was made from. Wall
// columns ask for one per column drawn, so a made copy is found inline.
static inline const uint8_t *PatchCopy(int32_t lump, int32_t *length)
{
    if (uint32_t(lump) < uint32_t(numlumps) && lump < patchCopySlots && patchCopy[lump].copy != nullptr) {
        *length = patchCopy[lump].length;
        return static_cast<const uint8_t *>(patchCopy[lump].copy);
    }
    return MakePatchCopy(lump, length);
}

const uint8_t *R_PaddedPicture(int32_t lump, int32_t *length)
{
    const uint8_t *copy = PatchCopy(lump, length);
    PatchCopySlot &slot = patchCopy[lump];
    if (slot.state == PICTURE_UNCHECKED)
        slot.state = R_PictureFault(copy, *length) ? PICTURE_DAMAGED : PICTURE_SOUND;
    return slot.state == PICTURE_SOUND ? copy : nullptr;
}

// ---- Textures ----

// Fills the column lookup of one texture; checked[lump] marks the patch
// lumps already found sound.
static void R_GenerateLookup(int32_t tex, uint8_t *checked)
{
    Texture *t = textures[tex];
    char texname[9];
    CopyName(texname, t->name);

    compositeBlock[tex] = nullptr;
    compositeSize[tex] = 0;
    int32_t *count = static_cast<int32_t *>(Z_Malloc(t->width * int32_t(sizeof(int32_t)), ZONE_STATIC, nullptr));
    memset(count, 0, size_t(t->width) * sizeof(int32_t));

    for (int32_t i = 0; i < t->patchCount; i++) {
        const TexturePatch &p = t->patches[i];
        const uint8_t *data = static_cast<const uint8_t *>(W_CacheLumpNum(p.lump, ZONE_CACHE));
        int32_t size = W_LumpLength(p.lump);
        if (!checked[p.lump]) {
            if (const char *fault = R_PictureFault(data, size))
                I_Error("R_GenerateLookup: patch %s in texture %s is damaged: %s", LumpName(p.lump).c_str(),
                        M_EscapedText(texname).c_str(), fault);
            checked[p.lump] = 1;
        }
        int32_t x1 = p.originX;
        int32_t x2 = x1 + Read16(data);
        int32_t x = x1 < 0 ? 0 : x1;
        if (x2 > t->width)
            x2 = t->width;
        for (; x < x2; x++) {
            count[x]++;
            textureColumns[tex][x] = {p.lump, uint32_t(Read32(data + PATCH_HEADER_BYTES + 4 * (x - x1))) + 3};
        }
    }

    for (int32_t x = 0; x < t->width; x++) {
        if (count[x] == 0) {
            std::string text = "\nR_GenerateLookup: missing a patch in the texture \"";
            text += M_EscapedText(texname);
            text += "\"";
            QEL_PrintWarning(text.c_str(), 0);
            break;
        }
        if (count[x] > 1) {
            textureColumns[tex][x] = {COLUMN_COMPOSITE, uint32_t(compositeSize[tex])};
            if (compositeSize[tex] > 0x10000 - t->height)
                I_Error("R_GenerateLookup: texture %i is >64k", tex);
            compositeSize[tex] += t->height;
        }
    }
    Z_Free(count);
}

// Copies one patch column's posts into a composite column of the given height.
static void CopyPatchColumn(const uint8_t *data, int32_t size, int64_t pos, uint8_t *dest, int32_t origin_y,
                            int32_t height)
{
    // The lump was checked when the textures were loaded; the bounds are kept
    // anyway, so that a lump changed since cannot lead outside it.
    while (pos < size && data[pos] != PATCH_COLUMN_END) {
        if (pos + 4 > size || pos + 4 + data[pos + 1] > size)
            return;
        int32_t delta = data[pos], length = data[pos + 1];
        int32_t position = origin_y + delta;
        int32_t count = length;
        if (position < 0) {
            count += position;
            position = 0;
        }
        if (origin_y + delta + length > height)
            count = height - position;
        // The texels are taken from the post's start even when its top was cut.
        if (count > 0)
            memcpy(dest + position, data + pos + 3, size_t(count));
        pos += length + 4;
    }
}

[[gnu::noinline]] static void BuildComposite(int32_t tex)
{
    Texture *t = textures[tex];
    // Room for the drawers' 128-texel read from the last column.
    int32_t pad = t->height < COLUMN_READ ? COLUMN_READ - t->height : 0;
    int32_t total = compositeSize[tex] + pad;
    uint8_t *block = static_cast<uint8_t *>(Z_Malloc(total, ZONE_STATIC, &compositeBlock[tex]));
    memset(block, 0, size_t(total));

    for (int32_t i = 0; i < t->patchCount; i++) {
        const TexturePatch &p = t->patches[i];
        const uint8_t *data = static_cast<const uint8_t *>(W_CacheLumpNum(p.lump, ZONE_CACHE));
        int32_t size = W_LumpLength(p.lump);
        int32_t width = size >= PATCH_HEADER_BYTES ? Read16(data) : 0;
        int32_t x1 = p.originX;
        int32_t x2 = x1 + width;
        int32_t x = x1 < 0 ? 0 : x1;
        if (x2 > t->width)
            x2 = t->width;
        for (; x < x2; x++) {
            if (textureColumns[tex][x].lump != COLUMN_COMPOSITE)
                continue;
            int64_t table = PATCH_HEADER_BYTES + 4 * int64_t(x - x1);
            if (table + 4 > size)
                continue;
            CopyPatchColumn(data, size, uint32_t(Read32(data + table)), block + textureColumns[tex][x].offset, p.originY,
                            t->height);
        }
    }
    Z_ChangeTag(block, ZONE_CACHE, "src/vorn/r_data", 282);
}

const uint8_t *R_GetTextureColumn(int32_t texture, int32_t column)
{
    if (uint32_t(texture) >= uint32_t(numTextures))
        I_Error("R_GetTextureColumn: texture %i out of range", texture);
    column &= textureWidthMask[texture];
    const TextureColumn c = textureColumns[texture][column];
    const int32_t  lump = c.lump;
    const uint32_t offset = c.offset;
    if (lump >= 0) {
        int32_t length;
        const uint8_t *copy = PatchCopy(lump, &length);
        if (offset > uint32_t(length) + 3)
            return emptyColumn + 3;
        return copy + offset;
    }
    if (lump == COLUMN_UNCOVERED)
        return emptyColumn + 3;
    if (compositeBlock[texture] == nullptr)
        BuildComposite(texture);
    return static_cast<const uint8_t *>(compositeBlock[texture]) + offset;
}

bool R_TextureColumnIsComposite(int32_t texture, int32_t column)
{
    if (uint32_t(texture) >= uint32_t(numTextures))
        return false;
    return textureColumns[texture][column & textureWidthMask[texture]].lump == COLUMN_COMPOSITE;
}

const uint8_t *R_GetTextureColumnPosts(int32_t texture, int32_t column)
{
    if (uint32_t(texture) >= uint32_t(numTextures))
        I_Error("R_GetTextureColumnPosts: texture %i out of range", texture);
    column &= textureWidthMask[texture];
    const TextureColumn c = textureColumns[texture][column];
    const int32_t  lump = c.lump;
    const uint32_t offset = c.offset;
    if (lump < 0)
        return emptyColumn;
    int32_t length;
    const uint8_t *copy = PatchCopy(lump, &length);
    if (offset > uint32_t(length) + 3)
        return emptyColumn;
    return copy + offset - 3;
}

// A texture directory: its lump, data, length and count.
struct TextureDirectory {
    const char    *name;
    int32_t        lump;
    const uint8_t *data;
    int32_t        length;
    int32_t        count;
};

static TextureDirectory OpenDirectory(const char *name, int32_t lump)
{
    TextureDirectory dir{name, lump, nullptr, 0, 0};
    if (lump < 0)
        return dir;
    dir.data = static_cast<const uint8_t *>(W_CacheLumpNum(lump, ZONE_STATIC));
    dir.length = W_LumpLength(lump);
    dir.count = dir.length >= 4 ? Read32(dir.data) : -1;
    if (dir.count < 0 || 4 + 4 * int64_t(dir.count) > dir.length)
        I_Error("R_InitTextures: %s has a damaged directory (%i textures in %i bytes)", M_EscapedText(name).c_str(),
                dir.count,
                dir.length);
    return dir;
}

static void *ZoneArray(int32_t count, int32_t size)
{
    return Z_Malloc((count > 0 ? count : 1) * size, ZONE_STATIC, nullptr);
}

void R_InitTextures()
{
    // Patch names to lumps.
    const char *pnames = DEH_LookupString("PNAMES");
    int32_t pnames_lump = W_GetNumForName(pnames);
    const uint8_t *names = static_cast<const uint8_t *>(W_CacheLumpNum(pnames_lump, ZONE_STATIC));
    int32_t names_length = W_LumpLength(pnames_lump);
    int32_t num_names = names_length >= 4 ? Read32(names) : -1;
    if (num_names < 0 || 4 + 8 * int64_t(num_names) > names_length)
        I_Error("R_InitTextures: %s is damaged (%i patch names in %i bytes)", M_EscapedText(pnames).c_str(),
                num_names, names_length);
    int32_t *patch_lookup = static_cast<int32_t *>(ZoneArray(num_names, sizeof(int32_t)));
    for (int32_t i = 0; i < num_names; i++) {
        char name[9];
        CopyName(name, reinterpret_cast<const char *>(names + 4 + 8 * i));
        patch_lookup[i] = W_LookupLump(name);
    }
    W_ReleaseLumpNum(pnames_lump);

    const char *texture1 = DEH_LookupString("TEXTURE1");
    const char *texture2 = DEH_LookupString("TEXTURE2");
    TextureDirectory dirs[2] = {OpenDirectory(texture1, W_GetNumForName(texture1)),
                                OpenDirectory(texture2, W_LookupLump(texture2))};
    numTextures = dirs[0].count + dirs[1].count;

    textures = static_cast<Texture **>(ZoneArray(numTextures, sizeof(Texture *)));
    textureColumns = static_cast<TextureColumn **>(ZoneArray(numTextures, sizeof(TextureColumn *)));
    compositeBlock = static_cast<void **>(ZoneArray(numTextures, sizeof(void *)));
    compositeSize = static_cast<int32_t *>(ZoneArray(numTextures, sizeof(int32_t)));
    textureWidthMask = static_cast<int32_t *>(ZoneArray(numTextures, sizeof(int32_t)));
    textureHeight = static_cast<Fixed *>(ZoneArray(numTextures, sizeof(Fixed)));

    const TextureDirectory *dir = &dirs[0];
    for (int32_t i = 0, j = 0; i < numTextures; i++, j++) {
        if (i % 64 == 0)
            printf(".");
        if (i == dirs[0].count) {
            dir = &dirs[1];
            j = 0;
        }
        int32_t offset = Read32(dir->data + 4 + 4 * j);
        if (offset > dir->length || offset < 0 || int64_t(offset) + 22 > dir->length)
            I_Error("R_InitTextures: bad texture directory");
        const uint8_t *rec = dir->data + offset;
        char name[9];
        CopyName(name, reinterpret_cast<const char *>(rec));
        int32_t width = Read16(rec + 12), height = Read16(rec + 14), patch_count = Read16(rec + 20);
        if (patch_count < 0)
            I_Error("R_InitTextures: texture %s has a negative patch count (%i)", M_EscapedText(name).c_str(),
                    patch_count);
        if (int64_t(offset) + 22 + 10 * int64_t(patch_count) > dir->length)
            I_Error("R_InitTextures: texture %s runs past the end of %s", M_EscapedText(name).c_str(),
                    M_EscapedText(dir->name).c_str());
        if (width <= 0 || height < 0)
            I_Error("R_InitTextures: texture %s has a bad size (%i x %i)", M_EscapedText(name).c_str(), width,
                    height);

        Texture *t = static_cast<Texture *>(
            Z_Malloc(int32_t(sizeof(Texture) + patch_count * sizeof(TexturePatch)), ZONE_STATIC, nullptr));
        textures[i] = t;
        memcpy(t->name, rec, 8);
        t->width = int16_t(width);
        t->height = int16_t(height);
        t->index = i;
        t->next = -1;
        t->patchCount = int16_t(patch_count);
        t->patches = reinterpret_cast<TexturePatch *>(t + 1);
        for (int32_t k = 0; k < patch_count; k++) {
            const uint8_t *place = rec + 22 + 10 * k;
            int32_t index = Read16(place + 4);
            if (index < 0 || index >= num_names)
                I_Error("R_InitTextures: texture %s uses patch %i, but %s has %i names", M_EscapedText(name).c_str(),
                        index, M_EscapedText(pnames).c_str(),
                        num_names);
            t->patches[k].originX = int16_t(Read16(place));
            t->patches[k].originY = int16_t(Read16(place + 2));
            t->patches[k].lump = patch_lookup[index];
            if (t->patches[k].lump == -1)
                I_Error("R_InitTextures: Missing patch in texture %s", M_EscapedText(name).c_str());
        }

        textureColumns[i] = static_cast<TextureColumn *>(ZoneArray(width, sizeof(TextureColumn)));
        for (int32_t x = 0; x < width; x++)
            textureColumns[i][x] = {COLUMN_UNCOVERED, 0};
        int32_t power = 1;
        while (power * 2 <= width)
            power <<= 1;
        textureWidthMask[i] = power - 1;
        textureHeight[i] = height << FX_FRACBITS;
    }

    Z_Free(patch_lookup);
    W_ReleaseLumpNum(dirs[0].lump);
    if (dirs[1].lump >= 0)
        W_ReleaseLumpNum(dirs[1].lump);

    ResetPatchCopies();
    uint8_t *checked = static_cast<uint8_t *>(ZoneArray(numlumps, 1));
    memset(checked, 0, size_t(numlumps > 0 ? numlumps : 1));
    for (int32_t i = 0; i < numTextures; i++)
        R_GenerateLookup(i, checked);
    Z_Free(checked);

    textureTranslation = static_cast<int32_t *>(ZoneArray(numTextures + 1, sizeof(int32_t)));
    for (int32_t i = 0; i <= numTextures; i++)
        textureTranslation[i] = i;

    // Chains keep the directory order, so the first texture of a name wins.
    textureHash = static_cast<int32_t *>(ZoneArray(numTextures, sizeof(int32_t)));
    for (int32_t i = 0; i < numTextures; i++)
        textureHash[i] = -1;
    for (int32_t i = 0; i < numTextures; i++) {
        Texture *t = textures[i];
        t->index = i;
        t->next = -1;
        uint32_t slot = W_NameHash8(t->name) % uint32_t(numTextures);
        int32_t *link = &textureHash[slot];
        while (*link != -1)
            link = &textures[*link]->next;
        *link = i;
    }
}

// ---- Flats and sprite lumps ----

// The lumps strictly between two markers: first, last and count.
static void MarkerRange(const char *start, const char *end, int32_t *first, int32_t *last, int32_t *count,
                        const char *who)
{
    const char *start_name = DEH_LookupString(start);
    const char *end_name = DEH_LookupString(end);
    *first = W_GetNumForName(start_name) + 1;
    *last = W_GetNumForName(end_name) - 1;
    *count = *last - *first + 1;
    if (*count < 0)
        I_Error("%s: %s comes before %s", who, M_EscapedText(end_name).c_str(), M_EscapedText(start_name).c_str());
}

void R_LoadFlatRange()
{
    MarkerRange("F_START", "F_END", &firstFlat, &lastFlat, &numFlats, "R_LoadFlatRange");
    flatTranslation = static_cast<int32_t *>(ZoneArray(numFlats + 1, sizeof(int32_t)));
    for (int32_t i = 0; i <= numFlats; i++)
        flatTranslation[i] = i;
    flatCopy = static_cast<void **>(ZoneArray(numFlats, sizeof(void *)));
    memset(flatCopy, 0, size_t(numFlats > 0 ? numFlats : 1) * sizeof(void *));
}

const uint8_t *R_CacheFlat(int32_t flat, ZoneTag tag)
{
    if (uint32_t(flat) >= uint32_t(numFlats))
        I_Error("R_CacheFlat: flat %i out of range", flat);
    int32_t lump = firstFlat + flat;
    int32_t size = W_LumpLength(lump);
    if (size >= FLAT_BYTES)
        return static_cast<const uint8_t *>(W_CacheLumpNum(lump, tag));
    // The span drawer reads all 4096 texels of whatever it is given.
    if (flatCopy[flat] == nullptr) {
        uint8_t *block = static_cast<uint8_t *>(Z_Malloc(FLAT_BYTES, ZONE_STATIC, &flatCopy[flat]));
        memset(block, 0, FLAT_BYTES);
        if (size > 0)
            W_ReadLump(lump, block);
        Z_ChangeTag(block, tag < ZONE_PURGELEVEL ? tag : ZONE_CACHE, "src/vorn/r_data", __LINE__);
    }
    return static_cast<const uint8_t *>(flatCopy[flat]);
}

void R_LoadSpritePatchInfo()
{
    MarkerRange("S_START", "S_END", &firstSpriteLump, &lastSpriteLump, &numSpriteLumps, "R_LoadSpritePatchInfo");
    ResetPatchCopies();
    spriteWidth = static_cast<Fixed *>(ZoneArray(numSpriteLumps, sizeof(Fixed)));
    spriteOffset = static_cast<Fixed *>(ZoneArray(numSpriteLumps, sizeof(Fixed)));
    spriteTopOffset = static_cast<Fixed *>(ZoneArray(numSpriteLumps, sizeof(Fixed)));
    for (int32_t i = 0; i < numSpriteLumps; i++) {
        if (i % 64 == 0)
            printf(".");
        int32_t lump = firstSpriteLump + i;
        const uint8_t *data = static_cast<const uint8_t *>(W_CacheLumpNum(lump, ZONE_CACHE));
        int32_t size = W_LumpLength(lump);
        // An empty lump in the range (a nested marker) is no picture and
        // names no frame that could be drawn.
        if (size == 0) {
            spriteWidth[i] = spriteOffset[i] = spriteTopOffset[i] = 0;
            continue;
        }
        if (const char *fault = R_PictureFault(data, size)) {
            I_Error("R_LoadSpritePatchInfo: sprite %s is damaged: %s", LumpName(lump).c_str(), fault);
        }
        spriteWidth[i] = Read16(data) << FX_FRACBITS;
        spriteOffset[i] = Read16(data + 4) << FX_FRACBITS;
        spriteTopOffset[i] = Read16(data + 6) << FX_FRACBITS;
    }
}

// ---- Colour tables ----

// PLAYPAL's first palette, cached with the static tag; release it after use.
static const uint8_t *CachePlaypal(int32_t *lump)
{
    *lump = W_GetNumForName("PLAYPAL");
    if (W_LumpLength(*lump) < PALETTE_BYTES)
        I_Error("R_LoadColormaps: PLAYPAL holds %i bytes, less than one palette", W_LumpLength(*lump));
    return static_cast<const uint8_t *>(W_CacheLumpNum(*lump, ZONE_STATIC));
}

void R_LoadColormaps()
{
    const char *name = DEH_LookupString("COLORMAP");
    int32_t lump = W_GetNumForName(name);
    if (W_LumpLength(lump) < (COLORMAP_INVULN + 1) * 256)
        I_Error("R_LoadColormaps: %s holds %i bytes, fewer than %i maps", M_EscapedText(name).c_str(),
                W_LumpLength(lump),
                COLORMAP_INVULN + 1);
    colormaps = static_cast<ColorMap *>(W_CacheLumpNum(lump, ZONE_STATIC));

    textColorTables = static_cast<uint8_t(*)[256]>(Z_Malloc(NUM_TEXT_COLORS * 256, ZONE_STATIC, nullptr));
    int32_t pal_lump;
    const uint8_t *palette = CachePlaypal(&pal_lump);
    bool keep = W_CountLumpsNamed("sttnum0") <= 1;
    for (int32_t t = 0; t < NUM_TEXT_COLORS; t++)
        for (int32_t c = 0; c < 256; c++)
            textColorTables[t][c] = uint8_t(V_TranslateColor(palette, t, c, keep));
    W_ReleaseLumpNum(pal_lump);
}

void R_BuildPlayerTranslations()
{
    playerTranslations = static_cast<uint8_t(*)[256]>(
        Z_Malloc(NUM_PLAYER_TRANSLATIONS * 256, ZONE_STATIC, nullptr));
    for (int32_t i = 0; i < 256; i++) {
        if (i >= 112 && i <= 127) {
            playerTranslations[0][i] = uint8_t(96 + (i & 15));
            playerTranslations[1][i] = uint8_t(64 + (i & 15));
            playerTranslations[2][i] = uint8_t(32 + (i & 15));
        } else {
            playerTranslations[0][i] = playerTranslations[1][i] = playerTranslations[2][i] = uint8_t(i);
        }
    }
}

void R_LoadRendererData()
{
    R_InitTextures();
    printf(".");
    R_LoadFlatRange();
    printf(".");
    R_LoadSpritePatchInfo();
    printf(".");
    R_LoadColormaps();

    // The stock palette's table is this same rule applied to the same colours,
    // so it is computed from the palette in use either way.
    uint8_t *table = static_cast<uint8_t *>(Z_Malloc(256 * 256, ZONE_STATIC, nullptr));
    int32_t pal_lump;
    V_BuildBlendTable(CachePlaypal(&pal_lump), table);
    W_ReleaseLumpNum(pal_lump);
    blend_table = reinterpret_cast<const uint8_t(*)[256]>(table);
    fflush(stdout);
}

// ---- Lookups by name ----

int32_t R_FlatNumForName(const char *name)
{
    char namet[9];
    CopyName(namet, name);
    int32_t lump = W_LookupLump(namet);
    if (lump == -1)
        I_Error("R_FlatNumForName: %s not found", M_EscapedText(namet).c_str());
    // A lump outside the flat range would index the flat tables outside them.
    if (lump < firstFlat || lump > lastFlat)
        I_Error("R_FlatNumForName: %s is not between %s and %s", M_EscapedText(namet).c_str(),
                M_EscapedText(DEH_LookupString("F_START")).c_str(), M_EscapedText(DEH_LookupString("F_END")).c_str());
    return lump - firstFlat;
}

int32_t R_FindTextureNum(const char *name)
{
    if (name[0] == '-')
        return 0;
    if (numTextures <= 0)
        return -1;
    char namet[9];
    CopyName(namet, name);
    uint32_t slot = W_NameHash8(namet) % uint32_t(numTextures);
    for (int32_t i = textureHash[slot]; i != -1; i = textures[i]->next)
        if (W_LumpNameEquals(textures[i]->name, namet))
            return i;
    return -1;
}

int32_t R_TextureNumForName(const char *name)
{
    int32_t i = R_FindTextureNum(name);
    if (i == -1) {
        char namet[9];
        CopyName(namet, name);
        I_Error("R_TextureNumForName: %s not found", M_EscapedText(namet).c_str());
    }
    return i;
}

// ---- Level preload ----

void R_PreloadLevelGraphics()
{
    if (gameFlow.demoPlayback)
        return;

    uint8_t *marks = static_cast<uint8_t *>(ZoneArray(numFlats, 1));
    memset(marks, 0, size_t(numFlats > 0 ? numFlats : 1));
    for (int32_t i = 0; i < numSectors; i++) {
        if (uint32_t(sectors[i].floorFlat) < uint32_t(numFlats))
            marks[sectors[i].floorFlat] = 1;
        if (uint32_t(sectors[i].ceilingFlat) < uint32_t(numFlats))
            marks[sectors[i].ceilingFlat] = 1;
    }
    for (int32_t i = 0; i < numFlats; i++)
        if (marks[i])
            R_CacheFlat(i, ZONE_CACHE);
    Z_Free(marks);

    marks = static_cast<uint8_t *>(ZoneArray(numTextures, 1));
    memset(marks, 0, size_t(numTextures > 0 ? numTextures : 1));
    for (int32_t i = 0; i < numSides; i++) {
        const int16_t used[3] = {sides[i].topTexture, sides[i].bottomTexture, sides[i].midTexture};
        for (int16_t t : used)
            if (uint32_t(t) < uint32_t(numTextures))
                marks[t] = 1;
    }
    if (uint32_t(skyTexture) < uint32_t(numTextures))
        marks[skyTexture] = 1;
    for (int32_t i = 0; i < numTextures; i++) {
        if (!marks[i])
            continue;
        for (int32_t k = 0; k < textures[i]->patchCount; k++)
            W_CacheLumpNum(textures[i]->patches[k].lump, ZONE_CACHE);
        // The single-patch columns draw from the padded copies.
        int32_t length;
        for (int32_t x = 0; x < textures[i]->width; x++)
            if (textureColumns[i][x].lump >= 0)
                PatchCopy(textureColumns[i][x].lump, &length);
    }
    Z_Free(marks);

    marks = static_cast<uint8_t *>(ZoneArray(NUM_SPRITES, 1));
    memset(marks, 0, NUM_SPRITES);
    for (Thinker *th = thinkerList.sentinel.next; th != &thinkerList.sentinel; th = th->next) {
        if (th->routine != P_MapObjectThinker)
            continue;
        int32_t sprite = P_ObjectOfThinker(th)->sprite;
        if (uint32_t(sprite) < uint32_t(NUM_SPRITES))
            marks[sprite] = 1;
    }
    for (int32_t s = 0; s < NUM_SPRITES && s < numSpriteDefs; s++) {
        if (!marks[s])
            continue;
        for (int32_t f = 0; f < spriteDefs[s].numFrames; f++)
            for (int32_t r = 0; r < 8; r++) {
                int32_t lump = firstSpriteLump + spriteDefs[s].frames[f].lump[r];
                if (spriteDefs[s].frames[f].lump[r] >= 0 && lump < numlumps)
                    W_CacheLumpNum(lump, ZONE_CACHE);
            }
    }
    Z_Free(marks);
}
