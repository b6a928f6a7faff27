// Renderer data: wall textures composed from patches (PNAMES, TEXTURE1,
// TEXTURE2), the flat and sprite-lump ranges, the colormaps, the text colour
// and blend tables, the player translations, the name lookups of textures and
// flats, and the preload of a level's graphics. Everything is built once at
// renderer start-up; composite columns are built on first use.
#pragma once

#include <cstdint>

#include "m_fixed.h"
#include "v_video.h"

// One patch placed in a texture.
struct TexturePatch {
    int16_t originX, originY;   // where the patch's top left corner goes
    int32_t lump;               // the patch lump
};

// One wall texture, built from its TEXTURE1/TEXTURE2 record.
struct Texture {
    char          name[8];      // not NUL-terminated when all eight are used
    int16_t       width, height;
    int32_t       index;        // its own texture number
    int32_t       next;         // next texture number in its hash chain, -1 ends it
    int16_t       patchCount;
    TexturePatch *patches;      // patchCount placements, in the record's block
};

// Textures: TEXTURE1's in order, then TEXTURE2's.
extern Texture **textures;
extern int32_t   numTextures;
extern int32_t  *textureWidthMask;     // largest power of two not above the width, minus 1
extern Fixed    *textureHeight;        // 16.16
// numTextures + 1 entries, the identity until the animations rewrite them;
// every wall texture draw goes through it.
extern int32_t  *textureTranslation;

// Flats: the lumps strictly between F_START and F_END, 64 x 64 bytes each.
constexpr int32_t FLAT_BYTES = 64 * 64;
extern int32_t  firstFlat, lastFlat, numFlats;
extern int32_t *flatTranslation;       // numFlats + 1 entries, the identity at first

// Sprite lumps: the lumps strictly between S_START and S_END, with each
// picture's width and offsets as 16.16 (numSpriteLumps entries each).
extern int32_t firstSpriteLump, lastSpriteLump, numSpriteLumps;
extern Fixed  *spriteWidth, *spriteOffset, *spriteTopOffset;

// COLORMAP: light maps 0 (brightest) .. 31, COLORMAP_FUZZ, COLORMAP_INVULN.
extern ColorMap *colormaps;
extern uint8_t (*textColorTables)[256];      // NUM_TEXT_COLORS tables
// Player colours 1-3 (a map object's translation bits, less one): the green
// ramp 112..127 becomes the grey, brown or red ramp.
constexpr int32_t NUM_PLAYER_TRANSLATIONS = 3;
extern uint8_t (*playerTranslations)[256];
// Only one PLAYPAL among the lumps; R_Init clears it otherwise.
extern bool stockPalette;

// The whole start-up load; called by R_Init. Prints a dot after each step.
void R_LoadRendererData();
void R_InitTextures();
void R_LoadFlatRange();
void R_LoadSpritePatchInfo();
void R_LoadColormaps();
void R_BuildPlayerTranslations();

// The texels of a texture column (the column wraps at the width mask). At
// least 128 bytes can be read from the address, whatever the texture's height;
// the address is good until the next zone allocation.
const uint8_t *R_GetTextureColumn(int32_t texture, int32_t column);
// True when the column is built from several patches (it has no posts).
bool R_TextureColumnIsComposite(int32_t texture, int32_t column);
// The post list of a column that is not composite (its first post's header,
// three bytes before the texels); an empty list for a column no patch covers.
const uint8_t *R_GetTextureColumnPosts(int32_t texture, int32_t column);

// A padded copy of a picture lump to draw from whole (sprites): at least
// PICTURE_PAD zero bytes follow the lump's own, so a drawer may read 128
// texels from any post, or a post's rows a little past either end. Made on
// first use and checked then: nullptr when the picture is damaged. Good
// until the next zone allocation.
constexpr int32_t PICTURE_PAD = 128 + 4;
const uint8_t *R_PaddedPicture(int32_t lump, int32_t *length);

// Why a picture lump cannot be walked safely, or nullptr when it can: the
// header, the column table and every post of every column lie inside it.
// Posts are not checked against the picture's height; the drawers clip.
const char *R_PictureFault(const uint8_t *data, int32_t size);
// The same for one column whose table entry is known to lie inside the lump.
const char *R_PictureColumnFault(const uint8_t *data, int32_t size, int32_t column);

// The FLAT_BYTES texels of flat number flat (no translation applied): the
// lump cached with tag, or, for a lump shorter than a flat, a copy of it
// padded with zeros. The address is good until the next zone allocation.
const uint8_t *R_CacheFlat(int32_t flat, ZoneTag tag);

// Flat number of the last lump of that name; fatal when there is none, or
// when it is not one of the flats.
int32_t R_FlatNumForName(const char *name);
// 0 for a name beginning with '-' (no texture), -1 when absent.
int32_t R_FindTextureNum(const char *name);
int32_t R_TextureNumForName(const char *name);   // fatal when absent

// Level set-up, after the things are spawned: reads every flat, wall patch
// and sprite the level uses into the cache. Nothing during demo playback.
void R_PreloadLevelGraphics();
