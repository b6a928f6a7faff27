// Sprites: definitions, projection into vissprites, and the masked pass.
#include "r_things.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "d_loop.h"
#include "d_main.h"
#include "d_player.h"
#include "deh_str.h"
#include "g_game.h"
#include "i_system.h"
#include "i_video.h"
#include "info.h"
#include "m_misc.h"
#include "p_mobj.h"
#include "p_tick.h"
#include "qel_limits.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_segs.h"
#include "v_patch.h"
#include "w_wad.h"
#include "z_zone.h"

SpriteDef *spriteDefs;
int32_t    numSpriteDefs;

VisSprite visSprites[MAXVISSPRITES + 1];
int32_t   visSpriteCount;
VisSprite visSpriteSorted;

int32_t negativeOneArray[MAXVIEWWIDTH];
// Filled at program start as well, so the wall code never sees zeros there.
static const bool negativeOneFilled = [] {
    for (int32_t &v : negativeOneArray)
        v = -1;
    return true;
}();

const uint8_t *const *spriteLightRow;

// ---------------------------------------------------------------------------
// Sprite definitions

// The frames of the sprite being built.
static SpriteFrame workFrames[MAX_SPRITE_FRAMES];
static int32_t     workMaxFrame;
static const char *workName;

// Width and offsets of frame lumps outside the sprite-lump range (a modified
// game takes a frame's lump by name from anywhere), read from their own
// headers when the definitions are built. Sorted by lump.
struct OutsideLump {
    int32_t lump;
    Fixed   width, left, top;
};
static std::vector<OutsideLump> outsideLumps;

static int32_t Read16(const uint8_t *p)
{
    return int16_t(p[0] | (p[1] << 8));
}

// A lump's name as messages show it.
static std::string LumpName(int32_t lump)
{
    return M_EscapedText(lump_table[lump]->name, 8);
}

// A frame's lump that lies outside the sprite-lump range: checked once and
// its width and offsets kept, as the range's own lumps were when loaded.
static void NoteOutsideLump(int32_t lump)
{
    auto at = std::lower_bound(outsideLumps.begin(), outsideLumps.end(), lump,
                               [](const OutsideLump &o, int32_t l) { return o.lump < l; });
    if (at != outsideLumps.end() && at->lump == lump)
        return;
    const uint8_t *data = static_cast<const uint8_t *>(W_CacheLumpNum(lump, ZONE_CACHE));
    int32_t size = W_LumpLength(lump);
    if (const char *fault = R_PictureFault(data, size)) {
        I_Error("R_InitSprites: sprite %s is damaged: %s", LumpName(lump).c_str(), fault);
    }
    OutsideLump o = {lump, Read16(data) << FX_FRACBITS, Read16(data + 4) << FX_FRACBITS,
                     Read16(data + 6) << FX_FRACBITS};
    outsideLumps.insert(at, o);
}

// Width, left offset and top offset (16.16) of a frame's lump, given as
// relative to the first sprite lump.
static void SpriteMetrics(int32_t patch, Fixed *width, Fixed *left, Fixed *top)
{
    if (uint32_t(patch) < uint32_t(numSpriteLumps)) {
        *width = spriteWidth[patch];
        *left = spriteOffset[patch];
        *top = spriteTopOffset[patch];
        return;
    }
    int32_t lump = firstSpriteLump + patch;
    auto at = std::lower_bound(outsideLumps.begin(), outsideLumps.end(), lump,
                               [](const OutsideLump &o, int32_t l) { return o.lump < l; });
    if (at != outsideLumps.end() && at->lump == lump) {
        *width = at->width;
        *left = at->left;
        *top = at->top;
    } else {
        // not a lump the definitions installed; nothing to draw
        *width = *left = *top = 0;
    }
}

void R_InstallSpriteLump(int32_t lump, uint32_t frame, uint32_t rotation, bool flipped)
{
    if (frame >= uint32_t(MAX_SPRITE_FRAMES) || rotation > 8)
        I_Error("R_InstallSpriteLump: Bad frame characters in lump %i", lump);
    if (int32_t(frame) > workMaxFrame)
        workMaxFrame = int32_t(frame);

    SpriteFrame &f = workFrames[frame];
    int32_t relative = lump - firstSpriteLump;
    uint8_t flip = flipped ? 1 : 0;
    if (rotation == 0) {
        if (f.rotate == 0)
            I_Error("R_InitSprites: Sprite %s frame %c has multip rot=0 lump", M_EscapedText(workName).c_str(), 'A' + frame);
        if (f.rotate == 1)
            I_Error("R_InitSprites: Sprite %s frame %c has rotations and a rot=0 lump", M_EscapedText(workName).c_str(),
                    'A' + frame);
        f.rotate = 0;
        for (int32_t r = 0; r < 8; r++) {
            f.lump[r] = relative;
            f.flip[r] = flip;
        }
        return;
    }
    if (f.rotate == 0)
        I_Error("R_InitSprites: Sprite %s frame %c has rotations and a rot=0 lump", M_EscapedText(workName).c_str(),
                    'A' + frame);
    f.rotate = 1;
    rotation--;
    if (f.lump[rotation] != -1)
        I_Error("R_InitSprites: Sprite %s : %c : %c has two lumps mapped to it", M_EscapedText(workName).c_str(), 'A' + frame,
                '1' + rotation);
    f.lump[rotation] = relative;
    f.flip[rotation] = flip;
}

void R_InitSprites(const char *const *names)
{
    int32_t count = 0;
    while (names[count] != nullptr)
        count++;
    numSpriteDefs = count;
    outsideLumps.clear();
    if (count == 0)
        return;
    spriteDefs = static_cast<SpriteDef *>(Z_Malloc(count * int32_t(sizeof(SpriteDef)), ZONE_STATIC, nullptr));

    for (int32_t i = 0; i < count; i++) {
        workName = DEH_LookupString(names[i]);
        workMaxFrame = -1;
        for (SpriteFrame &f : workFrames) {
            f.rotate = -1;
            for (int32_t r = 0; r < 8; r++) {
                f.lump[r] = -1;
                f.flip[r] = 255;
            }
        }

        for (int32_t l = firstSpriteLump; l <= lastSpriteLump; l++) {
            const char *lname = lump_table[l]->name;
            if (M_StrNCaseCmp(lname, workName, 4) != 0)
                continue;
            int32_t lump = l;
            if (modifiedGame) {
                char full[9];
                memcpy(full, lname, 8);
                full[8] = '\0';
                lump = W_GetNumForName(full);
                if (lump < firstSpriteLump || lump > lastSpriteLump)
                    NoteOutsideLump(lump);
            }
            R_InstallSpriteLump(lump, uint32_t(lname[4] - 'A'), uint32_t(lname[5] - '0'), false);
            if (lname[6] != '\0')
                R_InstallSpriteLump(l, uint32_t(lname[6] - 'A'), uint32_t(lname[7] - '0'), true);
        }

        SpriteDef &def = spriteDefs[i];
        if (workMaxFrame == -1) {
            def.numFrames = 0;
            def.frames = nullptr;
            continue;
        }
        def.numFrames = workMaxFrame + 1;
        for (int32_t f = 0; f < def.numFrames; f++) {
            if (workFrames[f].rotate == -1)
                I_Error("R_InitSprites: No patches found for %s frame %c", M_EscapedText(workName).c_str(), 'A' + f);
            if (workFrames[f].rotate == 1)
                for (int32_t r = 0; r < 8; r++)
                    if (workFrames[f].lump[r] == -1)
                        I_Error("R_InitSprites: Sprite %s frame %c is missing rotations",
                                M_EscapedText(workName).c_str(), 'A' + f);
        }
        int32_t bytes = def.numFrames * int32_t(sizeof(SpriteFrame));
        def.frames = static_cast<SpriteFrame *>(Z_Malloc(bytes, ZONE_STATIC, nullptr));
        memcpy(def.frames, workFrames, size_t(bytes));
    }
}

void R_InitSpriteTables(const char *const *names)
{
    for (int32_t &v : negativeOneArray)
        v = -1;
    R_InitSprites(names);
}

// ---------------------------------------------------------------------------
// Vissprites

void R_ResetVisSprites()
{
    visSpriteCount = 0;
}

VisSprite *R_AllocVisSprite()
{
    int32_t cap = qel_vanilla_limits ? VANILLA_LIMITS.vissprites : RAISED_LIMITS.vissprites;
    if (visSpriteCount >= cap)
        return &visSprites[MAXVISSPRITES];
    return &visSprites[visSpriteCount++];
}

// Far to near: ascending scale, equal scales in the order they were handed
// out (what taking the smallest out of the ring again and again gives). A
// merge sort over two fixed arrays: nothing is allocated.
void R_OrderVisSprites()
{
    static VisSprite *order[MAXVISSPRITES], *merged[MAXVISSPRITES];
    const int32_t n = visSpriteCount;
    for (int32_t i = 0; i < n; i++)
        order[i] = &visSprites[i];
    VisSprite **from = order, **to = merged;
    for (int32_t width = 1; width < n; width *= 2) {
        for (int32_t lo = 0; lo < n; lo += 2 * width) {
            int32_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            int32_t a = lo, b = mid, k = lo;
            while (a < mid && b < hi)
                to[k++] = from[b]->scale < from[a]->scale ? from[b++] : from[a++];
            while (a < mid)
                to[k++] = from[a++];
            while (b < hi)
                to[k++] = from[b++];
        }
        std::swap(from, to);
    }
    VisSprite *tail = &visSpriteSorted;
    for (int32_t i = 0; i < n; i++) {
        tail->next = from[i];
        from[i]->prev = tail;
        tail = from[i];
    }
    tail->next = &visSpriteSorted;
    visSpriteSorted.prev = tail;
}

// ---------------------------------------------------------------------------
// Projection

// |v| without the overflow of the most negative value.
static inline int32_t WrapAbs(int32_t v)
{
    return v < 0 ? int32_t(0u - uint32_t(v)) : v;
}

// The light row of a sector's things: its light level and the extra light.
static const uint8_t *const *SectorLightRow(const Sector *sector)
{
    int32_t light = (sector->lightLevel >> LIGHTSEGSHIFT) + renderView.extraLight;
    if (light < 0)
        light = 0;
    if (light > LIGHTLEVELS - 1)
        light = LIGHTLEVELS - 1;
    return wallLights[light];
}

void R_AddSectorSprites(Sector *sector)
{
    if (sector->validCount == validCount)
        return;
    sector->validCount = validCount;
    spriteLightRow = SectorLightRow(sector);
    for (MapObject *thing = sector->thingList; thing != nullptr; thing = thing->sectorNext)
        R_ProjectSprite(thing);
}

// The sprite frame of a sprite and frame number, fatal when either is not
// among the definitions.
static const SpriteFrame *FrameOf(const char *who, int32_t sprite, int32_t frame)
{
    if (uint32_t(sprite) >= uint32_t(numSpriteDefs))
        I_Error("%s: invalid sprite number %i ", who, sprite);
    const SpriteDef &def = spriteDefs[sprite];
    if ((frame & FRAME_NUMBER_MASK) >= def.numFrames)
        I_Error("%s: invalid sprite frame %i : %i ", who, sprite, frame);
    return &def.frames[frame & FRAME_NUMBER_MASK];
}

// With the uncapped frame rate, things are drawn between where they were at
// the start of the tic and where they are now, but only when the world ran
// in this tic (not while paused).
static bool InterpolateThing(const MapObject *thing)
{
    if (!qel_uncapped_fps || worldTickCount <= worldTickCopy)
        return false;
    if (gameFlow.freeze)
        return thing->type == 0;
    return thing->interpolate == 1;
}

void R_ProjectSprite(MapObject *thing)
{
    Fixed x = thing->x, y = thing->y, z = thing->z;
    BinaryAngle angle = thing->angle;
    if (InterpolateThing(thing)) {
        x = thing->oldX + FX_Multiply(x - thing->oldX, I_FractionalTic);
        y = thing->oldY + FX_Multiply(y - thing->oldY, I_FractionalTic);
        z = thing->oldZ + FX_Multiply(z - thing->oldZ, I_FractionalTic);
        angle = R_LerpAngle(thing->oldAngle, thing->angle, I_FractionalTic);
    }

    Fixed tx0 = x - renderView.x;
    Fixed ty0 = y - renderView.y;
    Fixed depth = FX_Multiply(tx0, renderView.cosine) + FX_Multiply(ty0, renderView.sine);
    if (depth <= 0x3FFFF)   // closer than 4 units, or behind
        return;

    Fixed xscale = FX_Divide(renderView.projection, depth);
    Fixed side = FX_Multiply(tx0, renderView.sine) - FX_Multiply(ty0, renderView.cosine);
    if (WrapAbs(side) > int32_t(uint32_t(depth) << 2))   // too far off to the side
        return;

    const SpriteFrame *frame = FrameOf("R_ProjectSprite", thing->sprite, thing->frame);
    int32_t lump;
    bool flip;
    if (frame->rotate) {
        uint32_t rot = (R_AngleFromView(x, y) - angle + 0x90000000u) >> 29;
        lump = frame->lump[rot];
        flip = frame->flip[rot] != 0;
    } else {
        lump = frame->lump[0];
        flip = frame->flip[0] != 0;
    }
    Fixed width, left, top;
    SpriteMetrics(lump, &width, &left, &top);

    side -= left;
    int32_t x1 = (renderView.centerXFrac + FX_Multiply(side, xscale)) >> FX_FRACBITS;
    if (x1 > renderView.width)
        return;
    side += width;
    int32_t x2 = ((renderView.centerXFrac + FX_Multiply(side, xscale)) >> FX_FRACBITS) - 1;
    if (x2 < 0)
        return;

    VisSprite *vis = R_AllocVisSprite();
    vis->mobjFlags = thing->flags;
    vis->scale = xscale << renderView.detailShift;
    vis->gx = x;
    vis->gy = y;
    vis->gz = z;
    vis->gzt = z + top;
    vis->textureMid = vis->gzt - renderView.z;
    vis->x1 = x1 < 0 ? 0 : x1;
    vis->x2 = x2 >= renderView.width ? renderView.width - 1 : x2;
    Fixed inverse = FX_Divide(FX_UNIT, xscale);
    if (flip) {
        vis->startFrac = width - 1;
        vis->xiScale = -inverse;
    } else {
        vis->startFrac = 0;
        vis->xiScale = inverse;
    }
    if (vis->x1 > x1)
        vis->startFrac += vis->xiScale * (vis->x1 - x1);
    vis->patch = lump;

    if (thing->flags & MF_SHADOW) {
        vis->lightTable = nullptr;
    } else if (renderView.fixedColormap != nullptr) {
        vis->lightTable = renderView.fixedColormap;
    } else if (thing->frame & FRAME_FULL_BRIGHT) {
        vis->lightTable = colormaps[0];
    } else {
        int32_t index = xscale >> (LIGHTSCALESHIFT - renderView.detailShift);
        if (index >= MAXLIGHTSCALE)
            index = MAXLIGHTSCALE - 1;
        if (index < 0)
            index = 0;
        vis->lightTable = spriteLightRow[index];
    }
}

// ---------------------------------------------------------------------------
// The masked pass

void R_ListSpriteClippers(SpriteClippers *list)
{
    list->count = 0;
    const int32_t bandWords = (drawSegCount + 63) / 64;
    for (auto &band : list->bands)
        for (int32_t w = 0; w < bandWords; w++)
            band[w] = 0;
    for (int32_t i = drawSegCount - 1; i >= 0; i--) {
        const DrawSeg *ds = &drawSegs[i];
        if (ds->silhouette == SIL_NONE && ds->maskedTextureCol == OPENING_NONE)
            continue;
        const int32_t k = list->count++;
        list->index[k] = i;
        list->x1[k] = ds->x1;
        list->x2[k] = ds->x2;
        for (int32_t band = ds->x1 >> SPRITE_CLIP_BAND_SHIFT; band <= ds->x2 >> SPRITE_CLIP_BAND_SHIFT; band++)
            list->bands[band][k >> 6] |= uint64_t(1) << (k & 63);
    }
}

static SpriteClippers maskedLayerClippers;

void R_RenderMaskedLayer()
{
    R_OrderVisSprites();
    R_ListSpriteClippers(&maskedLayerClippers);
    for (VisSprite *vis = visSpriteSorted.next; vis != &visSpriteSorted; vis = vis->next) {
        EngineLimits.visspritesDrawn++;
        R_ClipAndDrawSprite(vis, maskedLayerClippers);
    }
    for (int32_t i = drawSegCount - 1; i >= 0; i--) {
        DrawSeg *ds = &drawSegs[i];
        if (ds->maskedTextureCol != OPENING_NONE)
            R_RenderMaskedSegRange(ds, ds->x1, ds->x2);
    }
    if (renderView.angleOffset == 0 && !gameFlow.spectating)
        R_DrawWeaponSprites();
}

// Per-column clips of the sprite being drawn, indexed by view column: rows
// at or below the bottom clip and at or above the top clip stay hidden.
static int32_t clipBottom[MAXVIEWWIDTH];
static int32_t clipTop[MAXVIEWWIDTH];
static constexpr int32_t CLIP_UNSET = -2;
// How many of the sprite's columns each array still has unset: behind the
// nearest walls, most drawsegs of a crowded view find every column taken.
static int32_t unsetBottom, unsetTop;

// The drawseg's clip rows over columns r1..r2, where no nearer one gave them.
static void TakeSilhouette(const DrawSeg *ds, int32_t opening, int32_t *clip, int32_t *unset, int32_t r1, int32_t r2)
{
    // a drawseg without the array is still refused
    if (*unset == 0 && opening != OPENING_NONE)
        return;
    ColumnArray rows = R_DrawSegColumns(ds, opening);
    if (rows.entries != nullptr)
        for (int32_t x = r1; x <= r2; x++)
            if (clip[x] == CLIP_UNSET) {
                clip[x] = rows.at(x);
                // a kept row may itself read as unset, and stays open to the next
                if (clip[x] != CLIP_UNSET)
                    (*unset)--;
            }
}

// One drawseg over the sprite's columns, with a silhouette or a masked middle.
static void ClipByDrawSeg(const VisSprite *vis, DrawSeg *ds)
{
    int32_t r1 = ds->x1 < vis->x1 ? vis->x1 : ds->x1;
    int32_t r2 = ds->x2 > vis->x2 ? vis->x2 : ds->x2;
    Fixed low = ds->scale1 < ds->scale2 ? ds->scale1 : ds->scale2;
    Fixed high = ds->scale1 < ds->scale2 ? ds->scale2 : ds->scale1;
    if (high < vis->scale || (low < vis->scale && R_PointSideOfSeg(vis->gx, vis->gy, ds->seg) == 0)) {
        if (ds->maskedTextureCol != OPENING_NONE)
            R_RenderMaskedSegRange(ds, r1, r2);
        return;
    }

    int32_t sil = ds->silhouette;
    if (vis->gz >= ds->bottomSilHeight)
        sil &= ~SIL_BOTTOM;
    if (vis->gzt <= ds->topSilHeight)
        sil &= ~SIL_TOP;
    if (sil & SIL_BOTTOM)
        TakeSilhouette(ds, ds->bottomClip, clipBottom, &unsetBottom, r1, r2);
    if (sil & SIL_TOP)
        TakeSilhouette(ds, ds->topClip, clipTop, &unsetTop, r1, r2);
}

void R_ClipAndDrawSprite(VisSprite *vis, const SpriteClippers &clippers)
{
    for (int32_t x = vis->x1; x <= vis->x2; x++)
        clipBottom[x] = clipTop[x] = CLIP_UNSET;
    unsetBottom = unsetTop = vis->x2 - vis->x1 + 1;

    // Nearest walls were stored first; the walls in front of the sprite
    // give it their silhouettes, the ones behind draw their masked columns
    // now, before the sprite covers them. The clippers of the sprite's bands,
    // taken in list order, are the ones its range can meet.
    const int32_t words = (clippers.count + 63) / 64;
    const int32_t firstBand = vis->x1 >> SPRITE_CLIP_BAND_SHIFT, lastBand = vis->x2 >> SPRITE_CLIP_BAND_SHIFT;
    for (int32_t w = 0; w < words; w++) {
        uint64_t near = 0;
        for (int32_t band = firstBand; band <= lastBand; band++)
            near |= clippers.bands[band][w];
        while (near != 0) {
            const int32_t k = w * 64 + __builtin_ctzll(near);
            near &= near - 1;
            if (clippers.x1[k] > vis->x2 || clippers.x2[k] < vis->x1)
                continue;
            ClipByDrawSeg(vis, &drawSegs[clippers.index[k]]);
        }
    }

    for (int32_t x = vis->x1; x <= vis->x2; x++) {
        if (clipBottom[x] == CLIP_UNSET)
            clipBottom[x] = renderView.height;
        if (clipTop[x] == CLIP_UNSET)
            clipTop[x] = -1;
    }
    maskedFloorClip = {clipBottom, 0};
    maskedCeilingClip = {clipTop, 0};
    R_DrawSpriteRange(vis);
}

// Sprite lumps already reported as damaged, so each is named once.
static std::vector<uint8_t> reportedLumps;

static void ReportDamagedSprite(int32_t lump)
{
    if (lump < 0 || lump >= numlumps)
        return;
    if (reportedLumps.size() < size_t(numlumps))
        reportedLumps.resize(size_t(numlumps), 0);
    if (reportedLumps[lump])
        return;
    reportedLumps[lump] = 1;
    printf("R_DrawSpriteRange: sprite %s is damaged; not drawn\n", LumpName(lump).c_str());
}

void R_DrawSpriteRange(VisSprite *vis)
{
    int32_t lump = firstSpriteLump + vis->patch;
    if (lump < 0 || lump >= numlumps) {
        static bool reported;
        if (!reported)
            printf("R_DrawSpriteRange: sprite lump %i does not exist; not drawn\n", lump);
        reported = true;
        return;
    }
    if (vis->x1 > vis->x2)
        return;
    // Drawn from a padded copy, checked whole when it was made: the posts'
    // rows are drawn as they are, the drawers reading the rows they read.
    int32_t size;
    const uint8_t *data = R_PaddedPicture(lump, &size);
    if (data == nullptr) {
        ReportDamagedSprite(lump);
        return;
    }
    const uint8_t *const end = data + size + PICTURE_PAD;
    const int32_t patchWidth = Read16(data);

    if (vis->lightTable == nullptr) {
        currentColumnDrawer = fuzzColumnDrawer;
    } else if (vis->mobjFlags & MF_TRANSLATION) {
        currentColumnDrawer = remappedColumnDrawer;
        int32_t v = (vis->mobjFlags & MF_TRANSLATION) >> MF_TRANSLATION_SHIFT;
        columnInputs.remapTable = playerTranslations[v - 1];
    } else {
        currentColumnDrawer = baseColumnDrawer;
    }
    const Fixed xiScale = vis->xiScale;
    columnInputs.lightTable = vis->lightTable;
    columnInputs.step = Fixed(uint32_t(WrapAbs(xiScale)) >> renderView.detailShift);
    columnInputs.textureMiddle = vis->textureMid;
    spriteScale = vis->scale;
    spriteTop = renderView.centerYFrac - FX_Multiply(vis->textureMid, spriteScale);

    Fixed frac = vis->startFrac;
    for (int32_t x = vis->x1; x <= vis->x2; x++, frac += xiScale) {
        int32_t column = frac >> FX_FRACBITS;
        if (frac < 0 || column >= patchWidth)
            I_Error("R_DrawSpriteRange: bad texturecolumn");
        const uint8_t *entry = data + PATCH_HEADER_BYTES + 4 * column;
        uint32_t offset = uint32_t(entry[0] | (entry[1] << 8) | (entry[2] << 16) | (uint32_t(entry[3]) << 24));
        columnInputs.x = x;
        R_DrawPostColumn(data + offset, data, end);
    }
    currentColumnDrawer = baseColumnDrawer;
}

// ---------------------------------------------------------------------------
// The weapon

// Where the weapon was drawn in the last two tics, so frames between tics
// can slide it; dropped when the view size changes.
static struct {
    int32_t lastTic = -1;
    int32_t lastX1, previousX1;
    Fixed   lastMid, previousMid;
    int32_t lastLump = -1;
    bool    valid = true;
} weaponMemory;

void R_ResetWeaponInterpolation()
{
    weaponMemory.valid = false;
}

void R_DrawWeaponSprites()
{
    PlayerRecord *player = renderView.player;
    if (player == nullptr || player->mapObject == nullptr || player->mapObject->subsector == nullptr)
        return;
    spriteLightRow = SectorLightRow(player->mapObject->subsector->sector);
    for (int32_t x = 0; x < renderView.width; x++) {
        clipBottom[x] = renderView.height;   // the screen-height and negative-one arrays
        clipTop[x] = -1;
    }
    maskedFloorClip = {clipBottom, 0};
    maskedCeilingClip = {clipTop, 0};
    for (const WeaponSprite &slot : player->weaponSprites)
        if (slot.state != nullptr)
            R_DrawWeaponSprite(&slot);
}

void R_DrawWeaponSprite(const WeaponSprite *slot)
{
    const StateRecord *state = slot->state;
    const SpriteFrame *frame = FrameOf("R_ProjectSprite", state->sprite, state->frame);
    int32_t lump = frame->lump[0];
    bool flip = frame->flip[0] != 0;
    Fixed width, left, top;
    SpriteMetrics(lump, &width, &left, &top);

    Fixed side = slot->sx - (160 << FX_FRACBITS) - left;
    int32_t x1 = (renderView.centerXFrac + FX_Multiply(side, weaponSpriteScale)) >> FX_FRACBITS;
    if (x1 > renderView.width)
        return;
    side += width;
    int32_t x2 = ((renderView.centerXFrac + FX_Multiply(side, weaponSpriteScale)) >> FX_FRACBITS) - 1;
    if (x2 < 0)
        return;

    VisSprite vis = {};
    vis.mobjFlags = 0;
    vis.textureMid = (100 << FX_FRACBITS) + FX_UNIT / 2 - (slot->sy - top);
    vis.x1 = x1 < 0 ? 0 : x1;
    vis.x2 = x2 >= renderView.width ? renderView.width - 1 : x2;
    vis.scale = weaponSpriteScale << renderView.detailShift;
    if (flip) {
        vis.startFrac = width - 1;
        vis.xiScale = -weaponSpriteInverseScale;
    } else {
        vis.startFrac = 0;
        vis.xiScale = weaponSpriteInverseScale;
    }
    if (vis.x1 > x1)
        vis.startFrac += vis.xiScale * (vis.x1 - x1);
    vis.patch = lump;

    const PlayerRecord *player = renderView.player;
    int32_t invisible = player->powers[PW_INVISIBILITY];
    if (invisible > 4 * 32 || (invisible & 8))
        vis.lightTable = nullptr;
    else if (renderView.fixedColormap != nullptr)
        vis.lightTable = renderView.fixedColormap;
    else if (state->frame & FRAME_FULL_BRIGHT)
        vis.lightTable = colormaps[0];
    else
        vis.lightTable = spriteLightRow[MAXLIGHTSCALE - 1];

    if (qel_uncapped_fps) {
        if (gametic > weaponMemory.lastTic) {
            weaponMemory.lastTic = gametic;
            weaponMemory.previousX1 = weaponMemory.lastX1;
            weaponMemory.previousMid = weaponMemory.lastMid;
        }
        weaponMemory.lastX1 = vis.x1;
        weaponMemory.lastMid = vis.textureMid;
        if (lump == weaponMemory.lastLump && weaponMemory.valid) {
            int32_t moved = weaponMemory.previousX1 + FX_Multiply(vis.x1 - weaponMemory.previousX1, I_FractionalTic);
            vis.x2 += moved - vis.x1;
            vis.x1 = moved;
            vis.textureMid = weaponMemory.previousMid + FX_Multiply(vis.textureMid - weaponMemory.previousMid,
                                                                    I_FractionalTic);
            // the slid range keeps to the view
            if (vis.x1 < 0) {
                vis.startFrac += vis.xiScale * (0 - vis.x1);
                vis.x1 = 0;
            }
            if (vis.x2 > renderView.width - 1)
                vis.x2 = renderView.width - 1;
        } else {
            weaponMemory.previousX1 = vis.x1;
            weaponMemory.previousMid = vis.textureMid;
            weaponMemory.lastLump = lump;
            weaponMemory.valid = true;
        }
    }
    R_DrawSpriteRange(&vis);
}
