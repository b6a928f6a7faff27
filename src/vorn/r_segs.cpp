// Wall rendering (see r_segs.h).
#include "r_segs.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "g_game.h"
#include "i_system.h"
#include "p_inter.h"
#include "qel_limits.h"
#include "r_bsp.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_draw.h"
#include "r_main.h"
#include "r_plane.h"
#include "r_things.h"

// Draws the walls of the BSP walk column by column, and later the see-through middle textures over
// them. R_RenderWallRange turns one seg's column range into file-level state (textures, scale,
// edge rows and their steps), has R_CheckPlane supply planes to mark, and runs one RenderSegLoop
// variant that draws, marks floor and ceiling rows and narrows floorClip and ceilingClip. What
// later drawing needs stays in a DrawSeg, with clip rows and masked texture columns in the shared
// openings buffer. R_RenderMaskedSegRange reads those records back, so it must run after the range
// is stored and before the records are reset.
DrawSeg     drawSegs[MAXDRAWSEGS];
// The record at this index is the one being filled; it is counted only at the end of
// R_RenderWallRange, so a range given up halfway leaves no record.
int32_t     drawSegCount;
// One growing buffer for every drawseg's clip rows and masked texture columns. GrowOpenings may
// move it, so a raw pointer into it holds only until the next growth.
int32_t    *openings;
int32_t     openingsCapacity;
int32_t     openingsUsed;
BinaryAngle wallNormalAngle;
Fixed       wallDistance;
// Clip rows for masked columns, both exclusive: R_DrawPostColumn draws strictly below the ceiling
// row and strictly above the floor row. They must be set before it is called.
ColumnArray maskedFloorClip;
ColumnArray maskedCeilingClip;
// Screen row of the texture's top edge and rows per texel, both with 16 fraction bits, unlike the
// wall edges below with their 12.
Fixed       spriteTop;
Fixed       spriteScale;

static constexpr int32_t FRAME_MESSAGE_TICS = 2;
// Edge positions are kept in 1/4096 rows.
static constexpr int32_t HEIGHTBITS = 12;
// Adding HEIGHTUNIT - 1 before the shift rounds a position up to a whole row; the shift alone
// rounds down.
static constexpr int32_t HEIGHTUNIT = 1 << HEIGHTBITS;
static constexpr int32_t COLUMN_TEXELS = 128;

// What the current range draws.
static int32_t midTexture, topTexture, bottomTexture;
static bool    maskedTexture, segTextured, markCeiling, markFloor;
static Fixed   midTextureMid, topTextureMid, bottomTextureMid;
static Fixed   textureOffset;
static BinaryAngle centerAngle;
// Scale at the current column and its change per column. The edge positions below step the same
// way, so a range needs exact values at its start only.
static Fixed   wallScale, wallScaleStep;
static Fixed   topFrac, topStep, bottomFrac, bottomStep;
static Fixed   pixHigh, pixHighStep, pixLow, pixLowStep;
static DrawSeg *currentDrawSeg;

// Resolves a stored clip reference: either a marker for a shared full-width array, whose first
// entry is column 0, or a position in openings, whose first entry is the drawseg's x1. The result
// must not be kept across a growth of openings.
ColumnArray R_DrawSegColumns(const DrawSeg *ds, int32_t ref)
{
    switch (ref) {
    case OPENING_SCREENHEIGHT:
        return {screenHeightArray, 0};
    case OPENING_NEGATIVEONE:
        return {negativeOneArray, 0};
    case OPENING_NONE:
        I_Error("R_DrawSegColumns: drawseg without that array");
    default:
        return {openings + ref, ds->x1};
    }
}

// Returns a reference so that the caller can overwrite the entry once the column is drawn. Valid
// only for a drawseg that reserved masked columns, and for x within its x1..x2.
int32_t &R_MaskedTextureColumn(const DrawSeg *ds, int32_t x)
{
    return openings[ds->maskedTextureCol + (x - ds->x1)];
}

void R_ResetDrawSegs()
{
    drawSegCount = 0;
}

// Room for entries more openings; earlier drawsegs keep positions, not
// addresses, so the move needs no fix-up.
static void GrowOpenings(int32_t entries)
{
    // Summed in 64 bits, so that the comparison and the doubling below cannot overflow before the
    // size limit is tested.
    int64_t need = int64_t(openingsUsed) + entries;
    if (openingsCapacity >= need)
        return;
    int64_t capacity = openingsCapacity;
    // The first allocation is 16384 entries when that is enough, otherwise 32768, doubled as
    // needed: a need of 40000 gives 65536.
    if (capacity == 0)
        capacity = need <= 16384 ? 16384 : 32768;
    while (capacity < need)
        capacity *= 2;
    // Keeps the size in bytes, not just the entry count, within int32_t.
    if (capacity > INT32_MAX / int64_t(sizeof(int32_t)))
        I_Error("R_RenderWallRange: openings buffer of %lld entries is too large", (long long)capacity);
    openings = static_cast<int32_t *>(I_Realloc(openings, size_t(capacity) * sizeof(int32_t)));
    openingsCapacity = int32_t(capacity);
}

// Wall light row from the sector light: horizontal walls a step darker,
// vertical ones a step lighter.
static const uint8_t *const *WallLightRow(const Seg *seg, const Sector *sector)
{
    // The sector light is reduced to a row number first; the orientation step and extraLight can
    // push it out of the table at either end, hence both clamps.
    int32_t light = (sector->lightLevel >> LIGHTSEGSHIFT) + renderView.extraLight;
    if (seg->v1->y == seg->v2->y)
        light--;
    else if (seg->v1->x == seg->v2->x)
        light++;
    if (light < 0)
        light = 0;
    if (light >= LIGHTLEVELS)
        light = LIGHTLEVELS - 1;
    return wallLights[light];
}

// The column number, light and step must already be in columnInputs, put there by
// PrepareWallColumn. A one-sided wall calls this without comparing its rows, so top can lie below
// bottom when the column has no room left.
static void DrawWallColumn(int32_t texture, int32_t column, Fixed textureMid, int32_t top, int32_t bottom)
{
    columnInputs.top = top;
    columnInputs.bottom = bottom;
    columnInputs.textureMiddle = textureMid;
    columnInputs.source = R_GetTextureColumn(texture, column);
    currentColumnDrawer();
}

// The light of a wall column at that scale, from the wall's light row.
static inline const uint8_t *ScaleLight(const uint8_t *const *row, Fixed scale)
{
    // A larger scale means a nearer wall and a higher index; everything beyond the last entry
    // shares it.
    int32_t index = scale >> LIGHTSCALESHIFT;
    if (index >= MAXLIGHTSCALE)
        index = MAXLIGHTSCALE - 1;
    if (index < 0)
        index = 0;
    return row[index];
}

// A wall column's texture column, and the drawers' light, column and step.
static inline void PrepareWallColumn(int32_t x, Fixed scale, BinaryAngle center, Fixed offset, Fixed distance,
                                     const uint8_t *fixedMap, const uint8_t *const *lightRow, int32_t *textureColumn)
{
    // the tangent repeats every half turn; the index stays in the table
    int32_t a = TAB_FineAngle(center + xToViewAngle[x]) & (TAB_FINETANGENT_SIZE - 1);
    *textureColumn = (offset - FX_Multiply(TAB_FineTangent[a], distance)) >> FX_FRACBITS;
    // With a fixed map the light row is not read at all, which matters because R_RenderWallRange
    // does not refresh it in that case.
    columnInputs.lightTable = fixedMap ? fixedMap : ScaleLight(lightRow, scale);
    columnInputs.x = x;
    // Texels per screen row, the reciprocal of the scale: scale 0x10000 (one row per texel) gives
    // 0xFFFF, and 0x8000 gives 0x1FFFF, about two texels a row. Scale 0 would divide by zero and
    // gets the same step as scale 1.
    columnInputs.step = scale ? Fixed(0xFFFFFFFFu / uint32_t(scale)) : Fixed(0xFFFFFFFFu);
}

// The parts a range draws and marks, fixed for its whole loop. Only a
// one-sided wall has a middle, and it has no other part: the sets below
// LOOP_MID, and LOOP_MID with the marks, are all that occur.
enum : uint32_t {
    LOOP_MARK_CEILING = 1, LOOP_MARK_FLOOR = 2, LOOP_TOP = 4, LOOP_BOTTOM = 8, LOOP_MASKED = 16, LOOP_MID = 32,
    // The largest set is LOOP_MID with both marks, 32 + 3 = 35, so 36 entries let the set itself
    // be the table index.
    LOOP_KINDS = LOOP_MID + (LOOP_MARK_CEILING | LOOP_MARK_FLOOR) + 1
};

// The range's state is copied into locals: the drawers are called through a
// pointer, and with the state in globals every column would reload and store
// it around each call. One loop for each set of parts: the tests of absent
// parts and their state leave the columns of an open field's many steps.
template <uint32_t Parts>
static void RenderSegLoop(int32_t start, int32_t stop)
{
    // These are compile-time constants, so in each instance the branches of absent parts vanish. A
    // plane pointer may be null here as long as its mark is not among the parts.
    constexpr bool markC = Parts & LOOP_MARK_CEILING, markF = Parts & LOOP_MARK_FLOOR;
    constexpr bool hasMid = Parts & LOOP_MID, hasTop = Parts & LOOP_TOP, hasBottom = Parts & LOOP_BOTTOM;
    constexpr bool masked = Parts & LOOP_MASKED, textured = hasMid || hasTop || hasBottom || masked;
    const int32_t mid = midTexture, top = topTexture, bottom = bottomTexture;
    const Fixed midMid = midTextureMid, topMid = topTextureMid, bottomMid = bottomTextureMid;
    const Fixed offset = textureOffset, distance = wallDistance;
    const BinaryAngle center = centerAngle;
    const uint8_t *const fixedMap = renderView.fixedColormap;
    const uint8_t *const *const lightRow = wallLightRow;
    const int32_t viewHeight = renderView.height;
    Visplane *const ceiling = ceilingPlane;
    Visplane *const floor = floorPlane;
    // A raw pointer into openings is usable here because the room was reserved before the loop and
    // nothing in the loop grows the buffer.
    int32_t *const maskedColumns = masked ? openings + currentDrawSeg->maskedTextureCol : nullptr;
    Fixed scale = wallScale, topY = topFrac, bottomY = bottomFrac, high = pixHigh, low = pixLow;
    const Fixed scaleStep = wallScaleStep, topYStep = topStep, bottomYStep = bottomStep;
    const Fixed highStep = pixHighStep, lowStep = pixLowStep;

    for (int32_t x = start; x <= stop; x++) {
        const int32_t ceilingRow = ceilingClip[x], floorRow = floorClip[x];
        // First wall row, rounded up: a top edge at row 10.25 is 41984, plus 4095 and shifted
        // gives 11, while exactly 10.0 stays 10. It is then held below the rows already hidden.
        int32_t yl = (topY + HEIGHTUNIT - 1) >> HEIGHTBITS;
        if (yl < ceilingRow + 1)
            yl = ceilingRow + 1;

        // The ceiling gets the open rows above the wall: with ceilingRow -1, yl 40 and floorRow
        // 200 it takes rows 0 to 39. When no row is left the plane's entries for this column stay
        // untouched.
        if (markC) {
            int32_t first = ceilingRow + 1;
            int32_t last = yl - 1;
            if (last >= floorRow)
                last = floorRow - 1;
            if (first <= last) {
                R_PlaneTop(ceiling, x) = uint16_t(first);
                R_PlaneBottom(ceiling, x) = uint16_t(last);
            }
        }

        // Last wall row, rounded down. The floor starts at yh + 1, so wall and floor meet with
        // neither a gap nor a shared row.
        int32_t yh = bottomY >> HEIGHTBITS;
        if (yh >= floorRow)
            yh = floorRow - 1;

        if (markF) {
            int32_t first = yh + 1;
            int32_t last = floorRow - 1;
            // The wall's bottom edge can lie above the open part of the column; the floor must
            // still not reach into rows already hidden.
            if (first <= ceilingRow)
                first = ceilingRow + 1;
            if (first <= last) {
                R_PlaneTop(floor, x) = uint16_t(first);
                R_PlaneBottom(floor, x) = uint16_t(last);
            }
        }

        // The texture column, light and step of this column, worked out
        // only when a part is drawn or the masked column kept: a range over
        // many low steps draws in few of its columns.
        int32_t textureColumn = 0;
        // Several parts may ask for the same column; this flag makes the division and table
        // lookups happen once.
        bool prepared = false;
        auto prepare = [&]() {
            if (prepared)
                return;
            prepared = true;
            PrepareWallColumn(x, scale, center, offset, distance, fixedMap, lightRow, &textureColumn);
        };
        if (hasMid) {
            prepare();
            DrawWallColumn(mid, textureColumn, midMid, yl, yh);
            // With these values a later range finds no room: its yl is at least viewHeight + 1 and
            // its yh at most -2, so neither a wall row nor a plane row remains.
            ceilingClip[x] = viewHeight;   // the column is closed
            floorClip[x] = -1;
        } else {
            // The new limits are kept apart from the old ones, because the lower wall is clipped
            // against the upper wall's result while the tests above use the rows the column came
            // in with.
            int32_t newCeiling = ceilingRow, newFloor = floorRow;
            if (hasTop) {
                int32_t edge = high >> HEIGHTBITS;
                // The unclipped position is stepped, before edge is clamped, so clipping in one
                // column does not shift the next.
                high += highStep;
                if (edge >= floorRow)
                    edge = floorRow - 1;
                if (edge >= yl) {
                    prepare();
                    DrawWallColumn(top, textureColumn, topMid, yl, edge);
                    newCeiling = edge;
                } else {
                    // No upper wall row shows, but the rows down to yl - 1 belong to the front
                    // ceiling and are closed all the same.
                    newCeiling = yl - 1;
                }
            } else if (markC) {
                // Without an upper wall or a mark the limit stays as it was, so a surface that is
                // equal on both sides can run on into the sector behind.
                newCeiling = yl - 1;
            }

            if (hasBottom) {
                // First row of the lower wall, rounded up and pushed below whatever the upper wall
                // covered, so that the two never overlap.
                int32_t edge = (low + HEIGHTUNIT - 1) >> HEIGHTBITS;
                low += lowStep;
                if (edge <= newCeiling)
                    edge = newCeiling + 1;
                if (edge <= yh) {
                    prepare();
                    DrawWallColumn(bottom, textureColumn, bottomMid, edge, yh);
                    newFloor = edge;
                } else {
                    newFloor = yh + 1;
                }
            } else if (markF) {
                newFloor = yh + 1;
            }
            ceilingClip[x] = newCeiling;
            floorClip[x] = newFloor;

            if (masked) {
                prepare();
                // Kept even when no row is open here, because the masked pass looks up every
                // column of its range. Index 0 is start, which is also the drawseg's x1.
                maskedColumns[x - start] = textureColumn;
            }
        }

        // the drawers' inputs are left as the last column set them
        if (x == stop && textured)
            prepare();
        // Scale is needed per column only for texture work. An untextured loop adds the whole
        // change at its end, and integer arithmetic makes the one product equal to the repeated
        // sums.
        if (textured)
            scale += scaleStep;
        topY += topYStep;
        bottomY += bottomYStep;
    }
    // a loop that draws nothing needs no scale of its columns, only the last
    if (!textured && start <= stop)
        scale += scaleStep * (stop - start + 1);
    wallScale = scale;
    topFrac = topY;
    bottomFrac = bottomY;
    pixHigh = high;
    pixLow = low;
}

using SegLoop = void (*)(int32_t start, int32_t stop);

// Instantiates the loop for each number of the sequence in order, so entry n is RenderSegLoop<n>
// and lookup needs no mapping.
template <uint32_t... Parts>
static constexpr std::array<SegLoop, sizeof...(Parts)> SegLoops(std::integer_sequence<uint32_t, Parts...>)
{
    return {RenderSegLoop<Parts>...};
}

static constexpr std::array<SegLoop, LOOP_KINDS> segLoops = SegLoops(std::make_integer_sequence<uint32_t, LOOP_KINDS>());

// Copies the clip rows of the range into the openings; their position.
static int32_t KeepClip(const int32_t *clip, int32_t start, int32_t stop)
{
    // Makes no room itself: the reservation at the start of R_RenderWallRange must already cover
    // these entries.
    int32_t at = openingsUsed;
    memcpy(openings + at, clip + start, size_t(stop - start + 1) * sizeof(int32_t));
    openingsUsed += stop - start + 1;
    return at;
}

// Draws columns start..stop of a seg and records them. It relies on the caller for frontSector,
// backSector, segFirstAngle and the subsector's two planes. False means only that R_CheckPlane ran
// out of planes and the walk must stop; a range skipped for lack of drawsegs still returns true.
bool R_RenderWallRange(int32_t start, int32_t stop, const Seg *seg, const Subsector *subsector)
{
    EngineLimits.wallRanges++;
    int32_t cap = qel_vanilla_limits ? VANILLA_LIMITS.drawsegs : MAXDRAWSEGS;
    // Past the cap the range also leaves the clip rows and planes untouched, as if the wall were
    // not there.
    if (drawSegCount >= cap)
        return true;   // counted, neither stored nor drawn
    // the clip arrays have one entry per view column and no more
    if (start >= renderView.width || start > stop || start < 0 || stop >= renderView.width)
        I_Error("Bad R_RenderWallRange: %i to %i", start, stop);

    const Side *side = seg->side;
    Line *line = seg->line;
    const Sector *front = frontSector;
    const Sector *back = backSector;
    const Fixed viewZ = renderView.z;

    line->flags |= ML_MAPPED;

    wallNormalAngle = seg->angle + ANG_90;
    // Read as signed, the difference is the shorter way round, even across angle zero. The
    // magnitude is then taken in unsigned arithmetic, which also copes with the most negative
    // value.
    int32_t turn = int32_t(wallNormalAngle - segFirstAngle);
    uint32_t offsetAngle = turn < 0 ? 0u - uint32_t(turn) : uint32_t(turn);
    Fixed hypotenuse = R_DistanceFromView(seg->v1->x, seg->v1->y);
    // Perpendicular distance from the eye to the wall's line: a vertex 100 units away and 60
    // degrees off the normal gives 100 * sin(30) = 50.
    wallDistance = FX_Multiply(hypotenuse, TAB_FineSine[TAB_FineAngle(ANG_90 - offsetAngle)]);

    DrawSeg *ds = &drawSegs[drawSegCount];
    currentDrawSeg = ds;
    ds->seg = seg;
    ds->x1 = start;
    ds->x2 = stop;

    // Covers everything this range can take: masked columns, top clip and bottom clip, each one
    // entry per column. It has to come before any pointer into openings is formed.
    GrowOpenings(4 * (stop - start + 1));

    wallScale = R_WallScaleAtAngle(renderView.angle + xToViewAngle[start]);
    ds->scale1 = wallScale;
    // The scale is worked out at both ends and stepped evenly between them: from 0x10000 to
    // 0x18000 over 8 columns the step is 0x1000. A single column has no span to divide by.
    if (stop > start) {
        ds->scale2 = R_WallScaleAtAngle(renderView.angle + xToViewAngle[stop]);
        wallScaleStep = (ds->scale2 - wallScale) / (stop - start);
    } else {
        ds->scale2 = ds->scale1;
        wallScaleStep = 0;
    }
    ds->scaleStep = wallScaleStep;

    midTexture = topTexture = bottomTexture = 0;
    maskedTexture = false;
    markCeiling = markFloor = false;
    // Slots are reused from frame to frame, so the references are reset; OPENING_NONE later tells
    // that a clip still has to be copied.
    ds->maskedTextureCol = OPENING_NONE;
    ds->topClip = ds->bottomClip = OPENING_NONE;
    ds->bottomSilHeight = ds->topSilHeight = 0;

    // From here heights are relative to the eye: positive is above it, negative below.
    Fixed worldTop = front->drawnCeilingHeight - viewZ;
    Fixed worldBottom = front->drawnFloorHeight - viewZ;
    Fixed worldHigh = 0, worldLow = 0;

    if (back == nullptr) {
        midTexture = textureTranslation[side->midTexture];
        markFloor = markCeiling = true;
        // Bottom-pegged, the texture's lower edge sits on the floor: floor 0, texture height 128
        // and eye 41 put its top at 87. Otherwise its top sits at the ceiling.
        if (line->flags & ML_DONTPEGBOTTOM)
            midTextureMid = front->drawnFloorHeight + textureHeight[midTexture] - viewZ;
        else
            midTextureMid = worldTop;
        midTextureMid += side->yOffset;
        // A solid wall hides whatever is behind it over the full column, so it takes the extreme
        // silhouette heights and the shared constant arrays, and uses no openings.
        ds->silhouette = SIL_BOTH;
        ds->bottomSilHeight = INT32_MAX;
        ds->topSilHeight = INT32_MIN;
        ds->topClip = OPENING_SCREENHEIGHT;
        ds->bottomClip = OPENING_NEGATIVEONE;
    } else {
        ds->silhouette = SIL_NONE;
        // The bottom silhouette comes from a front floor that rises above the back one, or from a
        // back floor above the eye; in the second case no real height applies and the extreme
        // value is used. The ceiling test below mirrors this.
        if (front->drawnFloorHeight > back->drawnFloorHeight) {
            ds->silhouette = SIL_BOTTOM;
            ds->bottomSilHeight = front->drawnFloorHeight;
        } else if (back->drawnFloorHeight > viewZ) {
            ds->silhouette = SIL_BOTTOM;
            ds->bottomSilHeight = INT32_MAX;
        }
        if (front->drawnCeilingHeight < back->drawnCeilingHeight) {
            ds->silhouette |= SIL_TOP;
            ds->topSilHeight = front->drawnCeilingHeight;
        } else if (back->drawnCeilingHeight < viewZ) {
            ds->silhouette |= SIL_TOP;
            ds->topSilHeight = INT32_MIN;
        }
        const bool closed = back->drawnCeilingHeight <= front->drawnFloorHeight
                            || back->drawnFloorHeight >= front->drawnCeilingHeight;
        // A shut opening, such as a door whose ceiling is down at the front floor, clips like a
        // solid wall. Setting the reference here also keeps the later KeepClip from replacing it.
        if (back->drawnCeilingHeight <= front->drawnFloorHeight) {
            ds->bottomClip = OPENING_NEGATIVEONE;
            ds->bottomSilHeight = INT32_MAX;
            ds->silhouette |= SIL_BOTTOM;
        }
        if (back->drawnFloorHeight >= front->drawnCeilingHeight) {
            ds->topClip = OPENING_SCREENHEIGHT;
            ds->topSilHeight = INT32_MIN;
            ds->silhouette |= SIL_TOP;
        }

        worldHigh = back->drawnCeilingHeight - viewZ;
        worldLow = back->drawnFloorHeight - viewZ;
        // outdoor height changes draw no upper wall
        if (front->ceilingFlat == skyFlatNumber && back->ceilingFlat == skyFlatNumber)
            worldTop = worldHigh;

        // A floor needs marking only where it ends at this seg, that is, where height, flat or
        // light differ on the far side.
        markFloor = worldLow != worldBottom || back->floorFlat != front->floorFlat
                    || back->lightLevel != front->lightLevel;
        // Between two sky ceilings worldTop already equals worldHigh, so a height difference alone
        // does not mark the ceiling.
        markCeiling = worldHigh != worldTop || back->ceilingFlat != front->ceilingFlat
                      || back->lightLevel != front->lightLevel;
        // Nothing continues through a shut opening, so both planes end here even if the surfaces
        // on the two sides match.
        if (closed)
            markCeiling = markFloor = true;

        // By default the upper texture's lower edge sits at the back ceiling: ceiling 72, texture
        // height 64 and eye 41 give 95. With ML_DONTPEGTOP its top starts at the front ceiling
        // instead.
        if (worldHigh < worldTop) {
            topTexture = textureTranslation[side->topTexture];
            if (line->flags & ML_DONTPEGTOP)
                topTextureMid = worldTop;
            else
                topTextureMid = back->drawnCeilingHeight + textureHeight[topTexture] - viewZ;
        }
        // By default the lower texture hangs from the back floor. The flag hangs it from worldTop,
        // which between two skies is the back ceiling.
        if (worldLow > worldBottom) {
            bottomTexture = textureTranslation[side->bottomTexture];
            if (line->flags & ML_DONTPEGBOTTOM)
                bottomTextureMid = worldTop;
            else
                bottomTextureMid = worldLow;
        }
        topTextureMid += side->yOffset;
        bottomTextureMid += side->yOffset;

        if (side->midTexture) {
            maskedTexture = true;
            // The entries are claimed now and filled by the loop, so the clip copies made after it
            // land behind them.
            ds->maskedTextureCol = openingsUsed;
            openingsUsed += stop - start + 1;
        }
    }

    segTextured = midTexture || topTexture || bottomTexture || maskedTexture;
    // Horizontal texture position and light matter only if a column is drawn or kept; a range that
    // merely marks planes leaves the old values, which its loop does not use.
    if (segTextured) {
        uint32_t angle = wallNormalAngle - segFirstAngle;
        offsetAngle = angle;
        if (offsetAngle > ANG_180)
            offsetAngle = 0u - offsetAngle;
        if (offsetAngle > ANG_90)
            offsetAngle = ANG_90;
        // Distance along the wall from its first vertex to the foot of the perpendicular from the
        // eye: 100 units at 30 degrees off the normal give 50. The sign tells on which side the
        // foot lies, and each column then subtracts its own tangent times wallDistance.
        textureOffset = FX_Multiply(hypotenuse, TAB_FineSine[TAB_FineAngle(offsetAngle)]);
        if (angle < ANG_180)
            textureOffset = -textureOffset;
        textureOffset += seg->offset + side->xOffset;
        centerAngle = ANG_90 + renderView.angle - wallNormalAngle;
        if (!renderView.fixedColormap)
            wallLightRow = WallLightRow(seg, front);
    }

    // planes on the far side of the eye are not seen from here
    if (front->drawnFloorHeight >= viewZ)
        markFloor = false;
    // A sky ceiling is exempt: it is still marked when its height is at or below the eye.
    if (front->drawnCeilingHeight <= viewZ && front->ceilingFlat != skyFlatNumber)
        markCeiling = false;

    // Dropping 4 fraction bits makes the products with the 16-bit scale come out in 1/4096 rows
    // and leaves headroom for tall, near walls. Height 87 becomes 356352, and at scale 0x8000 that
    // is 178176, or 43.5 rows.
    worldTop >>= 4;
    worldBottom >>= 4;
    const Fixed centerY = renderView.centerYFrac >> 4;
    topStep = -FX_Multiply(wallScaleStep, worldTop);
    // Rows count downward while heights count upward, hence the subtraction from the centre row
    // and the negated steps.
    topFrac = centerY - FX_Multiply(worldTop, wallScale);
    bottomStep = -FX_Multiply(wallScaleStep, worldBottom);
    bottomFrac = centerY - FX_Multiply(worldBottom, wallScale);
    if (back) {
        worldHigh >>= 4;
        worldLow >>= 4;
        if (worldHigh < worldTop) {
            pixHigh = centerY - FX_Multiply(worldHigh, wallScale);
            pixHighStep = -FX_Multiply(wallScaleStep, worldHigh);
        }
        if (worldLow > worldBottom) {
            pixLow = centerY - FX_Multiply(worldLow, wallScale);
            pixLowStep = -FX_Multiply(wallScaleStep, worldLow);
        }
    }

    // A plane the subsector did not make cannot be marked.
    if (ceilingPlane == nullptr)
        markCeiling = false;
    if (floorPlane == nullptr)
        markFloor = false;
    if (markCeiling) {
        // This may hand back a different plane when columns are already taken. The global is
        // replaced so that the loop and the subsector's later ranges write to the new one, so this
        // must precede the loop.
        ceilingPlane = R_CheckPlane(ceilingPlane, start, stop, seg, subsector);
        if (ceilingPlane == nullptr)
            return false;
    }
    if (markFloor) {
        floorPlane = R_CheckPlane(floorPlane, start, stop, seg, subsector);
        if (floorPlane == nullptr)
            return false;
    }

    const uint32_t marks = (markCeiling ? LOOP_MARK_CEILING : 0u) | (markFloor ? LOOP_MARK_FLOOR : 0u);
    const uint32_t parts = midTexture ? LOOP_MID | marks
                                      : marks | (topTexture ? LOOP_TOP : 0u) | (bottomTexture ? LOOP_BOTTOM : 0u)
                                            | (maskedTexture ? LOOP_MASKED : 0u);
    // The set is the index: an upper wall with both marks is 1 + 2 + 4 = 7.
    segLoops[parts](start, stop);

    // Copied after the loop, so the kept rows include what this range itself covered. A masked
    // texture needs both clips even where the seg has no silhouette.
    if ((ds->silhouette & SIL_TOP || maskedTexture) && ds->topClip == OPENING_NONE)
        ds->topClip = KeepClip(ceilingClip, start, stop);
    if ((ds->silhouette & SIL_BOTTOM || maskedTexture) && ds->bottomClip == OPENING_NONE)
        ds->bottomClip = KeepClip(floorClip, start, stop);
    // A masked range without a silhouette of its own still has to take part in clipping, so the
    // missing sides are added with extreme heights; sides already set keep theirs.
    if (maskedTexture && !(ds->silhouette & SIL_TOP)) {
        ds->silhouette |= SIL_TOP;
        ds->topSilHeight = INT32_MIN;
    }
    if (maskedTexture && !(ds->silhouette & SIL_BOTTOM)) {
        ds->silhouette |= SIL_BOTTOM;
        ds->bottomSilHeight = INT32_MAX;
    }
    // Counted only now that every field is filled in.
    drawSegCount++;
    return true;
}

// Whether the remapped drawer's reads of the rows given in columnInputs stay
// within [begin, end): its texel index runs monotonically from the first
// row's to the last row's, unless the position wraps on the way.
static bool RemappedReadsInside(const uint8_t *begin, const uint8_t *end)
{
    const ColumnInputs &c = columnInputs;
    const Fixed first = c.textureMiddle + (c.top - viewWindow.centerY) * c.step;
    // Worked out in 64 bits to notice a position that would leave 32 bits on the way; such a
    // column is refused, since its reads would no longer lie between the two ends.
    const int64_t last = int64_t(first) + int64_t(c.bottom - c.top) * c.step;
    if (last < INT32_MIN || last > INT32_MAX)
        return false;
    // The step can be negative, in which case the last row has the lowest index.
    const int64_t low = std::min<int64_t>(first >> FX_FRACBITS, last >> FX_FRACBITS);
    const int64_t high = std::max<int64_t>(first >> FX_FRACBITS, last >> FX_FRACBITS);
    return c.source + low >= begin && c.source + high < end;
}

// Draws the posts of one column, each clipped to the masked clip rows. The caller sets x, step,
// light and textureMiddle in columnInputs, as well as spriteTop and spriteScale. Null for begin
// turns the range check off.
void R_DrawPostColumn(const uint8_t *posts, const uint8_t *begin, const uint8_t *end)
{
    const int32_t x = columnInputs.x;
    const Fixed baseMid = columnInputs.textureMiddle;
    const int32_t floorRow = maskedFloorClip.at(x);
    const int32_t ceilingRow = maskedCeilingClip.at(x);
    // A post is its start texel, its length, one spare byte, the texels and another spare byte;
    // 0xFF in place of a start ends the column, so an empty column draws nothing.
    while (posts[0] != 0xFF) {
        const int32_t delta = posts[0], length = posts[1];
        Fixed top = spriteTop + spriteScale * delta;
        Fixed bottom = top + spriteScale * length;
        // Top rounds up and bottom, less one unit, rounds down: a post ending at exactly row 20.0
        // stops at row 19 and one starting there begins at 20, so touching posts share no row.
        int32_t yl = (top + FX_UNIT - 1) >> FX_FRACBITS;
        int32_t yh = (bottom - 1) >> FX_FRACBITS;
        if (yh >= floorRow)
            yh = floorRow - 1;
        if (yl <= ceilingRow)
            yl = ceilingRow + 1;
        if (yl <= yh) {
            columnInputs.top = yl;
            columnInputs.bottom = yh;
            columnInputs.source = posts + 3;
            // The source now points at the post's own first texel, so the texture origin moves
            // down with it: middle 87 and start texel 16 give 71.
            columnInputs.textureMiddle = baseMid - (delta << FX_FRACBITS);
            // Bounds are tested only for the remapped drawer; a post that fails is skipped whole,
            // and the posts after it are still tried.
            if (begin == nullptr || currentColumnDrawer != remappedColumnDrawer || RemappedReadsInside(begin, end))
                currentColumnDrawer();
        }
        // Three bytes before the texels and one after: a post of length 10 is followed by the next
        // one 14 bytes on.
        posts += length + 4;
    }
    // Each post shifted this from baseMid, so the caller gets its own value back.
    columnInputs.textureMiddle = baseMid;
}

// Draws columns x1..x2 of a stored seg's middle texture, which must lie within the drawseg's own
// range. It can be called for separate pieces of the same drawseg, since finished columns are
// marked and skipped.
void R_RenderMaskedSegRange(DrawSeg *ds, int32_t x1, int32_t x2)
{
    const Seg *seg = ds->seg;
    currentSeg = seg;
    frontSector = seg->frontSector;
    // Without a back sector the front one stands in, so the height comparisons below need no null
    // test.
    backSector = seg->backSector ? seg->backSector : seg->frontSector;
    const Sector *front = frontSector, *back = backSector;
    const int32_t texture = textureTranslation[seg->side->midTexture];

    wallLightRow = WallLightRow(seg, front);
    // Both references are set for a masked drawseg: R_RenderWallRange copies the clips whenever
    // maskedTexture is true.
    maskedCeilingClip = R_DrawSegColumns(ds, ds->topClip);
    maskedFloorClip = R_DrawSegColumns(ds, ds->bottomClip);
    // Picks up the stored scale at x1: a range starting 4 columns after the drawseg's first adds 4
    // steps.
    spriteScale = ds->scale1 + (x1 - ds->x1) * ds->scaleStep;

    Fixed mid;
    if (seg->line->flags & ML_DONTPEGBOTTOM) {
        // hangs from the higher of the two floors
        mid = front->drawnFloorHeight > back->drawnFloorHeight ? front->drawnFloorHeight : back->drawnFloorHeight;
        mid = mid + textureHeight[texture] - renderView.z;
    } else {
        // Not pegged to the floor, the texture's top hangs from the lower of the two ceilings,
        // where the opening begins.
        mid = front->drawnCeilingHeight < back->drawnCeilingHeight ? front->drawnCeilingHeight
                                                                     : back->drawnCeilingHeight;
        mid -= renderView.z;
    }
    mid += seg->side->yOffset;
    if (renderView.fixedColormap)
        columnInputs.lightTable = renderView.fixedColormap;

    // The scale steps in the loop header, so that a column skipped by continue still advances it.
    for (int32_t x = x1; x <= x2; x++, spriteScale += ds->scaleStep) {
        int32_t &column = R_MaskedTextureColumn(ds, x);
        if (column == MASKED_COLUMN_DONE)
            continue;
        if (!renderView.fixedColormap)
            columnInputs.lightTable = ScaleLight(wallLightRow, spriteScale);
        // A texture top 87 units above the eye at scale 0x8000 lands 43.5 rows above the centre
        // row.
        spriteTop = renderView.centerYFrac - FX_Multiply(mid, spriteScale);
        columnInputs.x = x;
        columnInputs.step = spriteScale ? Fixed(0xFFFFFFFFu / uint32_t(spriteScale)) : Fixed(0xFFFFFFFFu);
        columnInputs.textureMiddle = mid;
        if (R_TextureColumnIsComposite(texture, column)) {
            // A see-through column built from several patches has no posts:
            // it shows as one flat colour that changes with the level time.
            static uint8_t medusa[COLUMN_TEXELS];
            memset(medusa, uint8_t(gameFlow.levelTime), sizeof(medusa));
            int32_t top = (spriteTop + FX_UNIT - 1) >> FX_FRACBITS;
            if (top < maskedCeilingClip.at(x) + 1)
                top = maskedCeilingClip.at(x) + 1;
            // Whole texels times the scale, so the product stays in row units with 16 fraction
            // bits; less one unit, the end row itself is left out.
            int32_t bottom = (spriteTop + (textureHeight[texture] >> FX_FRACBITS) * spriteScale - 1) >> FX_FRACBITS;
            if (bottom > maskedFloorClip.at(x) - 1)
                bottom = maskedFloorClip.at(x) - 1;
            P_SetCriticalMessage("R_RenderMaskedSegRange:", "MEDUSA ERROR DETECTED", FRAME_MESSAGE_TICS);
            columnInputs.top = top;
            columnInputs.bottom = bottom;
            columnInputs.source = medusa;
            currentColumnDrawer();
        } else {
            R_DrawPostColumn(R_GetTextureColumnPosts(texture, column));
        }
        // Written through the reference into openings, so a later call over this column finds it
        // finished.
        column = MASKED_COLUMN_DONE;
    }
}
