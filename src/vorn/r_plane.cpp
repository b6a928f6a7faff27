// Visplanes and flat spans (see r_plane.h).
#include "r_plane.h"

#include <cstring>

#include "i_system.h"
#include "p_inter.h"
#include "qel_diagnostics.h"
#include "qel_limits.h"
#include "r_data.h"
#include "r_main.h"
#include "r_segs.h"
#include "tables.h"
#include "w_wad.h"

Visplane  visplanes[MAXVISPLANES];
int32_t   visplaneCount;
bool      frameAbandoned;
int32_t   floorClip[MAXVIEWWIDTH];
int32_t   ceilingClip[MAXVIEWWIDTH];
Visplane *floorPlane;
Visplane *ceilingPlane;

static constexpr int32_t FRAME_MESSAGE_TICS = 2;   // posted again every frame the condition holds
static constexpr int32_t SKY_ANGLE_SHIFT = 22;     // 1024 sky columns to the full turn

// Span state: where each row's open span began, and per row the distance and
// steps of the last plane height drawn on it this frame.
static int32_t spanStart[MAXVIEWHEIGHT];
static Fixed   cachedHeight[MAXVIEWHEIGHT];
static Fixed   cachedDistance[MAXVIEWHEIGHT];
static Fixed   cachedXStep[MAXVIEWHEIGHT];
static Fixed   cachedYStep[MAXVIEWHEIGHT];
static Fixed   baseXScale, baseYScale;

// The planes R_FindPlane made this frame, chained by surface: the first
// plane of a surface in the array is always the one R_FindPlane made (a split
// copies the surface of a plane made before it), so the chains find what a
// search of the array from its start finds.
// A chain's surfaces are kept beside its links, so that the search does not
// touch the large plane records.
static constexpr int32_t PLANE_HASH_SIZE = 256;
static int32_t planeHashHead[PLANE_HASH_SIZE];   // -1 ends a chain
struct PlaneKey {
    Fixed   height;
    int32_t flat, lightLevel;
    int32_t next;   // always an older plane: the chains end
};
static PlaneKey planeKeys[MAXVISPLANES];
static const bool planeHashEmpty = [] {
    for (int32_t &head : planeHashHead)
        head = -1;
    return true;
}();

static inline uint32_t PlaneHash(Fixed height, int32_t flat, int32_t lightLevel)
{
    uint32_t h = uint32_t(height >> FX_FRACBITS) * 31u + uint32_t(flat) * 7u + uint32_t(lightLevel);
    return (h ^ (h >> 8)) & (PLANE_HASH_SIZE - 1);
}

// The plane being drawn.
static Fixed                 planeHeight;
static const uint8_t *const *planeLightRow;
static const uint8_t        *planeSource;

static void ReadPlaneFacts(const Visplane *plane, VisplaneFacts *facts)
{
    facts->number = int32_t(plane - visplanes);
    facts->height = plane->height;
    facts->origin = plane->origin;
    facts->seg = plane->seg;
    facts->subsector = plane->subsector;
}

static Fixed DiagViewZ()
{
    return renderView.z;
}

void R_ResetPlanes()
{
    for (int32_t i = 0; i < renderView.width; i++) {
        floorClip[i] = renderView.height;
        ceilingClip[i] = -1;
    }
    visplaneCount = 0;
    frameAbandoned = false;
    floorPlane = nullptr;
    ceilingPlane = nullptr;
    openingsUsed = 0;
    memset(cachedHeight, 0, sizeof(cachedHeight));
    for (int32_t &head : planeHashHead)
        head = -1;

    int32_t a = TAB_FineAngle(renderView.angle - ANG_90);
    baseXScale = FX_Divide(TAB_FineCosine[a], renderView.centerXFrac);
    baseYScale = -FX_Divide(TAB_FineSine[a], renderView.centerXFrac);

    diagPlaneSource.read = ReadPlaneFacts;
    diagPlaneSource.viewZ = DiagViewZ;
}

// The next free record; nullptr (message posted, frame abandoned) when there
// is none. Its row arrays are not cleared: only the columns from minX to
// maxX are ever read, and each column is cleared as the range takes it in.
static Visplane *NewPlane(const char *who, int32_t created)
{
    if (visplaneCount >= MAXVISPLANES) {
        P_SetCriticalMessage(who, "critical visplane overflow!", FRAME_MESSAGE_TICS);
        frameAbandoned = true;
        return nullptr;
    }
    Visplane *plane = &visplanes[visplaneCount++];
    QEL_CountPlane(plane, created);
    return plane;
}

static_assert(PLANE_NO_ROW == 0xFFFF, "the columns are cleared bytewise");

// Columns first..last of the plane covered by nothing yet.
static void ClearPlaneColumns(Visplane *plane, int32_t first, int32_t last)
{
    if (first <= last)
        memset(&R_PlaneTop(plane, first), 0xFF, size_t(last - first + 1) * sizeof(uint16_t));
}

Visplane *R_FindPlane(Fixed height, int32_t flat, int32_t lightLevel, const Seg *seg, const Subsector *subsector)
{
    if (flat == skyFlatNumber) {
        // every sky ceiling is one plane, whatever its height and light
        height = 0;
        lightLevel = 0;
    }
    const uint32_t slot = PlaneHash(height, flat, lightLevel);
    for (int32_t i = planeHashHead[slot]; i >= 0 && i < visplaneCount; i = planeKeys[i].next) {
        const PlaneKey &key = planeKeys[i];
        if (key.height == height && key.flat == flat && key.lightLevel == lightLevel)
            return &visplanes[i];
    }
    Visplane *plane = NewPlane("R_FindPlane:", 1);
    if (plane == nullptr)
        return nullptr;
    const int32_t number = int32_t(plane - visplanes);
    planeKeys[number] = {height, flat, lightLevel, planeHashHead[slot]};
    planeHashHead[slot] = number;
    plane->height = height;
    plane->flat = flat;
    plane->lightLevel = lightLevel;
    plane->minX = MAXVIEWWIDTH;
    plane->maxX = -1;
    plane->origin = 1;
    plane->seg = seg;
    plane->subsector = subsector;
    return plane;
}

Visplane *R_CheckPlane(Visplane *plane, int32_t start, int32_t stop, const Seg *seg, const Subsector *subsector)
{
    // the row arrays have a spare column on either side and no more
    if (start < 0 || stop >= MAXVIEWWIDTH || start > stop)
        I_Error("R_CheckPlane: bad range %i to %i", start, stop);
    int32_t overlapFirst = start > plane->minX ? start : plane->minX;
    int32_t overlapLast = stop < plane->maxX ? stop : plane->maxX;
    int32_t unionFirst = start < plane->minX ? start : plane->minX;
    int32_t unionLast = stop > plane->maxX ? stop : plane->maxX;

    int32_t x = overlapFirst;
    while (x <= overlapLast && R_PlaneTop(plane, x) == PLANE_NO_ROW)
        x++;
    if (x > overlapLast) {
        // the columns the range takes in, a gap between the old and new ones included
        if (plane->minX > plane->maxX) {
            ClearPlaneColumns(plane, start, stop);
        } else {
            ClearPlaneColumns(plane, unionFirst, plane->minX - 1);
            ClearPlaneColumns(plane, plane->maxX + 1, unionLast);
        }
        plane->minX = unionFirst;
        plane->maxX = unionLast;
        return plane;
    }

    // Some of these columns are covered already: the same surface goes on
    // in a plane of its own.
    Fixed height = plane->height;
    int32_t flat = plane->flat, lightLevel = plane->lightLevel;
    Visplane *split = NewPlane("R_CheckPlane:", 0);
    if (split == nullptr)
        return nullptr;
    split->height = height;
    split->flat = flat;
    split->lightLevel = lightLevel;
    split->minX = start;
    split->maxX = stop;
    ClearPlaneColumns(split, start, stop);
    split->origin = 0;
    split->seg = seg;
    split->subsector = subsector;
    return split;
}

void R_MapPlane(int32_t row, int32_t x1, int32_t x2, const Visplane *plane)
{
    // Rows run 0 .. height - 1: a row at the view's height would be off the
    // window and past the per-row tables.
    if (x2 < x1 || x1 < 0 || x2 >= renderView.width || uint32_t(row) >= uint32_t(renderView.height))
        I_Error("R_MapPlane: %i, %i at %i", x1, x2, row);

    Fixed distance;
    if (cachedHeight[row] != planeHeight) {
        cachedHeight[row] = planeHeight;
        distance = cachedDistance[row] = FX_Multiply(planeHeight, ySlope[row]);
        cachedXStep[row] = FX_Multiply(distance, baseXScale);
        cachedYStep[row] = FX_Multiply(distance, baseYScale);
    } else {
        distance = cachedDistance[row];
    }

    Fixed length = FX_Multiply(distance, distScale[x1]);
    int32_t a = TAB_FineAngle(renderView.angle + xToViewAngle[x1]);
    spanInputs.xPosition = renderView.x + FX_Multiply(TAB_FineCosine[a], length);
    spanInputs.yPosition = -renderView.y - FX_Multiply(TAB_FineSine[a], length);
    spanInputs.xStep = cachedXStep[row];
    spanInputs.yStep = cachedYStep[row];

    if (renderView.fixedColormap) {
        spanInputs.lightTable = renderView.fixedColormap;
    } else {
        uint32_t index = uint32_t(distance) >> LIGHTZSHIFT;
        if (index >= uint32_t(MAXLIGHTZ))
            index = MAXLIGHTZ - 1;
        spanInputs.lightTable = planeLightRow[index];
    }
    spanInputs.row = row;
    spanInputs.firstX = x1;
    spanInputs.lastX = x2;
    spanInputs.source = planeSource;

    currentDiagnosticPlane = pixelOwnersRecorded ? plane : nullptr;
    spanDrawer();
    currentDiagnosticPlane = nullptr;
}

void R_EmitPlaneSpans(int32_t x, uint32_t t1, uint32_t b1, uint32_t t2, uint32_t b2, const Visplane *plane)
{
    // A row past the span table is refused by R_MapPlane; it has no start.
    while (t1 < t2 && t1 <= b1) {
        R_MapPlane(int32_t(t1), t1 < uint32_t(MAXVIEWHEIGHT) ? spanStart[t1] : 0, x - 1, plane);
        t1++;
    }
    while (b1 > b2 && b1 >= t1) {
        R_MapPlane(int32_t(b1), b1 < uint32_t(MAXVIEWHEIGHT) ? spanStart[b1] : 0, x - 1, plane);
        b1--;
    }
    while (t2 < t1 && t2 <= b2) {
        if (t2 < uint32_t(MAXVIEWHEIGHT))
            spanStart[t2] = x;
        t2++;
    }
    while (b2 > b1 && b2 >= t2) {
        if (b2 < uint32_t(MAXVIEWHEIGHT))
            spanStart[b2] = x;
        b2--;
    }
}

static void DrawSkyPlane(Visplane *plane)
{
    columnInputs.step = weaponSpriteInverseScale >> renderView.detailShift;
    columnInputs.lightTable = colormaps[0];   // the sky is always full bright
    columnInputs.textureMiddle = skyTextureMiddle;
    for (int32_t x = plane->minX; x <= plane->maxX; x++) {
        int32_t top = R_PlaneTop(plane, x), bottom = R_PlaneBottom(plane, x);
        if (top > bottom)
            continue;
        columnInputs.top = top;
        columnInputs.bottom = bottom;
        columnInputs.x = x;
        columnInputs.source =
            R_GetTextureColumn(skyTexture, int32_t((renderView.angle + xToViewAngle[x]) >> SKY_ANGLE_SHIFT));
        currentDiagnosticPlane = pixelOwnersRecorded ? plane : nullptr;
        currentColumnDrawer();
        currentDiagnosticPlane = nullptr;
    }
}

static void DrawFlatPlane(Visplane *plane)
{
    int32_t flat = plane->flat;
    if (uint32_t(flat) > uint32_t(numFlats))
        I_Error("R_DrawPlanes: flat %i out of range", flat);
    // short flat lumps come back padded to a whole flat
    const int32_t translated = flatTranslation[flat];
    planeSource = R_CacheFlat(translated, ZONE_STATIC);

    Fixed dz = plane->height - renderView.z;
    planeHeight = dz < 0 ? -dz : dz;
    int32_t light = (plane->lightLevel >> LIGHTSEGSHIFT) + renderView.extraLight;
    if (light >= LIGHTLEVELS)
        light = LIGHTLEVELS - 1;
    if (light < 0)
        light = 0;
    planeLightRow = planeLights[light];

    // the spare columns either side close the spans at the plane's edges
    R_PlaneTop(plane, plane->maxX + 1) = PLANE_NO_ROW;
    R_PlaneTop(plane, plane->minX - 1) = PLANE_NO_ROW;
    // a column with the rows of the one before it opens and closes no span;
    // the rows do not change while the spans are drawn, so the last column's
    // are carried over
    uint32_t t1 = R_PlaneTop(plane, plane->minX - 1), b1 = R_PlaneBottom(plane, plane->minX - 1);
    for (int32_t x = plane->minX; x <= plane->maxX + 1; x++) {
        const uint32_t t2 = R_PlaneTop(plane, x), b2 = R_PlaneBottom(plane, x);
        if (t1 != t2 || b1 != b2)
            R_EmitPlaneSpans(x, t1, b1, t2, b2, plane);
        t1 = t2;
        b1 = b2;
    }

    W_ReleaseLumpNum(firstFlat + translated);
    planeSource = nullptr;
}

void R_DrawPlanes()
{
    EngineLimits.openingsUsed = openingsUsed;
    if (!QEL_CheckPlaneLimits(drawSegCount, visplaneCount, openingsUsed))
        return;
    for (int32_t i = 0; i < visplaneCount; i++) {
        Visplane *plane = &visplanes[i];
        if (plane->minX > plane->maxX)
            continue;
        if (plane->flat == skyFlatNumber)
            DrawSkyPlane(plane);
        else
            DrawFlatPlane(plane);
    }
}
