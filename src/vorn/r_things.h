// Sprites: the sprite definitions built from the sprite lumps, the things of
// each visited sector projected into vissprites, and the masked pass that
// sorts them far to near, clips them against the stored wall ranges and draws
// them with the see-through middle textures and, last, the weapon sprites.
#pragma once

#include <cstdint>

#include "m_fixed.h"
#include "r_draw.h"
#include "r_segs.h"   // MAXDRAWSEGS
#include "v_video.h"

struct MapObject;
struct PlayerRecord;
struct Sector;
struct WeaponSprite;

// One frame of one sprite.
struct SpriteFrame {
    int32_t rotate;     // -1 not seen yet, 0 one view for every angle, 1 eight rotations
    int32_t lump[8];    // sprite lumps less the first one; -1 unset
    uint8_t flip[8];    // 1: drawn mirrored
};

// One per sprite name; the finale's cast reads them too.
struct SpriteDef {
    int32_t      numFrames;   // 0 when the sprite has no lumps
    SpriteFrame *frames;
};

extern SpriteDef *spriteDefs;
extern int32_t    numSpriteDefs;

constexpr int32_t MAX_SPRITE_FRAMES = 29;   // frame letters A .. ']'

// One thing (or the weapon) as it will be drawn this frame.
struct VisSprite {
    VisSprite     *prev, *next;      // the sort list
    int32_t        x1, x2;           // first and last view column
    Fixed          gx, gy, gz;       // the thing's position
    Fixed          gzt;              // z + the picture's top offset
    Fixed          startFrac;        // texture column at x1
    Fixed          scale;
    Fixed          xiScale;          // texture columns per view column; negative when mirrored
    Fixed          textureMid;       // gzt - view z
    int32_t        patch;            // sprite lump less the first one
    const uint8_t *lightTable;       // ColorMap row; nullptr draws the fuzz effect
    int32_t        mobjFlags;
};

constexpr int32_t MAXVISSPRITES = 1024;   // the table; the active set caps how many are handed out

// The vissprites of this frame, in the order they were handed out; the one
// past them is the overflow record every request past the cap gets, filled
// but never drawn.
extern VisSprite  visSprites[MAXVISSPRITES + 1];
extern int32_t    visSpriteCount;      // handed out this frame (the overflow record not counted)
extern VisSprite  visSpriteSorted;     // head of the sorted ring after R_OrderVisSprites

// 320 entries of -1: a column with no top clip (the wall code uses it too).
extern int32_t negativeOneArray[MAXVIEWWIDTH];

// The wall light row (48 ColorMap rows by scale) the things being projected
// are lit with: their sector's, or the player's for the weapon.
extern const uint8_t *const *spriteLightRow;

// Start-up: the negative-one array, then the definitions from the names.
void R_InitSpriteTables(const char *const *names);
// names ends with a null entry; an empty name has no frames.
void R_InitSprites(const char *const *names);
void R_InstallSpriteLump(int32_t lump, uint32_t frame, uint32_t rotation, bool flipped);

// Frame start: the table is empty again.
void R_ResetVisSprites();
VisSprite *R_AllocVisSprite();

// Called for each visited subsector's sector, once per frame per sector.
void R_AddSectorSprites(Sector *sector);
void R_ProjectSprite(MapObject *thing);

// The masked pass: the sprites far to near, the see-through middle
// textures, the weapon.
void R_RenderMaskedLayer();
void R_OrderVisSprites();

// The drawsegs a sprite can be clipped by (a silhouette or a masked middle),
// nearest first, and for each band of view columns which of them reach it:
// a frame of many walls and sprites would test every pair.
constexpr int32_t SPRITE_CLIP_BAND_SHIFT = 4;
constexpr int32_t SPRITE_CLIP_BANDS = ((MAXVIEWWIDTH - 1) >> SPRITE_CLIP_BAND_SHIFT) + 1;
struct SpriteClippers {
    int32_t  count;
    int32_t  index[MAXDRAWSEGS];    // drawseg of each entry
    int32_t  x1[MAXDRAWSEGS], x2[MAXDRAWSEGS];
    uint64_t bands[SPRITE_CLIP_BANDS][MAXDRAWSEGS / 64];   // bit k: entry k covers a column of the band
};
// The current drawsegs listed.
void R_ListSpriteClippers(SpriteClippers *list);
// The sprite clipped by the listed drawsegs in front of it and drawn; the
// masked middles behind it draw their columns under it first.
void R_ClipAndDrawSprite(VisSprite *vis, const SpriteClippers &clippers);
void R_DrawSpriteRange(VisSprite *vis);
void R_DrawWeaponSprites();
void R_DrawWeaponSprite(const WeaponSprite *slot);

// The weapon's interpolation starts afresh (the view size changed).
void R_ResetWeaponInterpolation();
