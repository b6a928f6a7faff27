// Visplane diagnostics and the hall-of-mirrors colour (see qel_diagnostics.h).
#include "qel_diagnostics.h"

#include <cstring>

#include "i_palette.h"
#include "r_defs.h"
#include "z_zone.h"

// Shows which visplane owns which part of the picture, as an overlay on the screen or as coloured
// segs on the automap, and supplies the hall-of-mirrors fill colour. QEL_StartDiagnosticFrame must
// come first in a frame: it clears the pixel owners and the plane list and steps the blink. The
// overlay reads pixelOwners and the automap reads recordedPlanes, and both get their colours
// through QEL_DescribePlane and QEL_PlaneColor. Neither draws until diagPlaneSource.read is set.
int qel_visplanes_drawing = 0;
int qel_automap_mode = 0;
int qel_hom_effect = 1;

DiagPlaneSource diagPlaneSource;

const Visplane **pixelOwners;
bool             pixelOwnersRecorded;
bool             pixelOwnersAlways;
uint8_t         *visplaneDiagScreen;
const uint8_t   *diagColorList;
int32_t          diagColorCount;
int32_t          diagBlinkThreshold;

const Visplane *recordedPlanes[MAX_RECORDED_PLANES];
int32_t         recordedPlaneCount;

DiagBlinkState diagBlink;

int32_t homCyclePosition;
int32_t homColor;

// Frames (in half frames) between blinks, and between two blink levels.
static constexpr int32_t BLINK_PAUSE = 35;
// Steps are taken on strictly more than this, so a level lasts 5 half frames, which is 10 frames.
static constexpr int32_t BLINK_STEP  = 4;
static constexpr int32_t BLINK_TOP   = 7;

// A subsector's planes are drawn from at most this many of its segs.
static constexpr int32_t MAX_AUTOMAP_SUBSECTOR_SEGS = 128;

void QEL_InitDiagnostics(const uint8_t *colors, int32_t count, int32_t threshold)
{
    // The buffer is allocated by the first call; a later call reuses it and clears it. The colour
    // list is kept by pointer, so the caller's array must stay alive.
    if (!pixelOwners)
        pixelOwners = static_cast<const Visplane **>(Z_MallocStatic(SCREENBYTES * int32_t(sizeof(*pixelOwners))));
    for (int32_t i = 0; i < SCREENBYTES; i++)
        pixelOwners[i] = nullptr;
    pixelOwnersRecorded = true;   // an empty record, as of a frame with no planes
    diagColorList = colors;
    diagColorCount = count;
    diagBlinkThreshold = threshold;
}

// Phase 0 rests, phase 1 raises the level to 7 and phase 2 lowers it back to 0. h counts half
// frames, and lastChange holds the h of the latest step.
static void StepBlink(int32_t h)
{
    DiagBlinkState &b = diagBlink;
    switch (b.phase) {
    case 0:
        if (h > b.lastChange + BLINK_PAUSE) {
            b.lastChange = h;
            b.level = 0;
            b.phase = 1;
        }
        break;
    case 1:
        if (h > b.lastChange + BLINK_STEP) {
            b.lastChange = h;
            if (++b.level >= BLINK_TOP)
                b.phase = 2;
        }
        break;
    default:
        if (h > b.lastChange + BLINK_STEP) {
            b.lastChange = h;
            if (--b.level <= 0)
                b.phase = 0;
        }
        break;
    }
}

bool QEL_OverlayOn()
{
    return qel_visplanes_drawing >= 1 && qel_visplanes_drawing <= 4;
}

void QEL_StartDiagnosticFrame()
{
    // Only the overlay reads the owners: a frame without it records none,
    // and leaves the buffer as it was (no longer this frame's).
    pixelOwnersRecorded = pixelOwners != nullptr && (QEL_OverlayOn() || pixelOwnersAlways);
    if (pixelOwnersRecorded)
        memset(static_cast<void *>(pixelOwners), 0, SCREENBYTES * sizeof(*pixelOwners));
    // Emptied even when the overlay is off, because the automap draws from this list on its own.
    recordedPlaneCount = 0;
    int32_t h = diagBlink.frames >> 1;
    diagBlink.frames++;
    StepBlink(h);
}

void QEL_RecordPlane(const Visplane *plane)
{
    // Planes beyond the limit are dropped without notice and do not appear on the automap.
    if (recordedPlaneCount < MAX_RECORDED_PLANES)
        recordedPlanes[recordedPlaneCount++] = plane;
}

// Index of p in an array of count records, -1 when p is none or not one of them.
template <typename T>
static int32_t IndexIn(const T *p, const T *array, int32_t count)
{
    if (!p || !array || count <= 0)
        return -1;
    // Works on integers because p may lie outside the array. A pointer below the array wraps to a
    // huge offset and fails the range test; one into the middle of a record fails the remainder
    // test.
    uintptr_t offset = uintptr_t(p) - uintptr_t(array);
    if (offset % sizeof(T) != 0 || offset / sizeof(T) >= uintptr_t(count))
        return -1;
    return int32_t(offset / sizeof(T));
}

PlaneDescriptor QEL_DescribePlane(const Visplane *plane)
{
    // Starts zeroed, so without a read callback the plane has no seg and no subsector and both
    // numbers come out as -1.
    VisplaneFacts facts = {};
    if (diagPlaneSource.read)
        diagPlaneSource.read(plane, &facts);
    Fixed viewz = diagPlaneSource.viewZ ? diagPlaneSource.viewZ() : 0;

    PlaneDescriptor d = {};
    d.number = facts.number;
    d.origin = facts.origin;
    d.seg = facts.seg;
    d.segNumber = IndexIn(facts.seg, static_cast<const Seg *>(segs), numSegs);
    d.subsector = facts.subsector;
    d.subsectorNumber = IndexIn(facts.subsector, static_cast<const Subsector *>(subsectors), numSubsectors);
    // a subsector from outside the level is not followed
    d.sector = d.subsectorNumber >= 0 ? facts.subsector->sector : nullptr;
    d.sectorNumber = IndexIn(d.sector, static_cast<const Sector *>(sectors), numSectors);
    // A plane exactly at eye height does not count as below.
    d.belowEye = facts.height < viewz;
    return d;
}

uint8_t QEL_PlaneColor(const PlaneDescriptor &plane)
{
    // The origin picks the upper or lower eight of 16 maps and the blink level the map within
    // them: a blinking plane with an origin at level 3 uses map 11. Planes numbered under the
    // threshold stay at level 0.
    int32_t map = plane.origin ? 8 : 0;
    if (plane.number >= diagBlinkThreshold)
        map += diagBlink.level & 7;
    // The colour follows the seg if known, then the subsector, then the plane number, so planes of
    // one seg share a slot. The mask wraps at 256: seg 300 uses slot 44.
    int32_t slot = plane.segNumber != -1 ? plane.segNumber
                 : plane.subsectorNumber != -1 ? plane.subsectorNumber
                 : plane.number;
    return PlaneColorMaps[map][slot & 0xFF];
}

// Plane colours for the overlay, remembered for the last owner seen: a row
// runs through few planes.
struct OwnerColor {
    const Visplane *owner = nullptr;
    uint8_t         color = 0;

    uint8_t Of(const Visplane *plane)
    {
        // The cache starts with a null owner, and both callers skip pixels without one, so the
        // first plane is looked up. It lives for one drawing pass, so the colours follow the blink
        // level.
        if (plane != owner) {
            owner = plane;
            color = QEL_PlaneColor(QEL_DescribePlane(plane));
        }
        return color;
    }
};

static void DrawFilled(uint8_t *screen)
{
    OwnerColor colors;
    for (int32_t i = 0; i < SCREENBYTES; i++) {
        if (pixelOwners[i])
            screen[i] = colors.Of(pixelOwners[i]);
    }
}

static void DrawOutlines(uint8_t *screen)
{
    OwnerColor colors;
    for (int32_t y = 0, i = 0; y < SCREENHEIGHT; y++) {
        for (int32_t x = 0; x < SCREENWIDTH; x++, i++) {
            const Visplane *owner = pixelOwners[i];
            if (!owner)
                continue;
            // A pixel whose four neighbours have the same owner is interior and is left alone. The
            // range tests come first because they keep the neighbour reads inside the buffer;
            // pixels on the screen edge therefore count as outline.
            if (x >= 1 && x <= SCREENWIDTH - 2 && y >= 1 && y <= SCREENHEIGHT - 2
                && pixelOwners[i - 1] == owner && pixelOwners[i + 1] == owner
                && pixelOwners[i - SCREENWIDTH] == owner && pixelOwners[i + SCREENWIDTH] == owner)
                continue;
            screen[i] = colors.Of(owner);
        }
    }
}

void QEL_DrawVisplaneOverlay(int32_t afterFrame)
{
    int32_t mode = qel_visplanes_drawing;
    if (mode < 1 || mode > 4)
        return;
    // Modes 1 and 3 draw in the call with afterFrame 0, modes 2 and 4 in the call with 1, so a
    // frame that makes both calls is drawn over once.
    int32_t over = (mode == 2 || mode == 4) ? 1 : 0;
    if (over != afterFrame || !pixelOwners || !pixelOwnersRecorded || !visplaneDiagScreen || !diagPlaneSource.read)
        return;
    if (mode <= 2)
        DrawFilled(visplaneDiagScreen);
    else
        DrawOutlines(visplaneDiagScreen);
}

void QEL_AutomapDiagHook(AutomapScreenLine, AutomapMapLine mapLine)
{
    if (qel_automap_mode == 1 || qel_automap_mode == 2)
        QEL_DrawAutomapPlanes(mapLine);
}

static void DrawSegLine(AutomapMapLine mapLine, int32_t color, const Seg *seg)
{
    if (seg->v1 && seg->v2)
        mapLine(color, seg->v1->x, seg->v1->y, seg->v2->x, seg->v2->y);
}

void QEL_DrawAutomapPlanes(AutomapMapLine mapLine)
{
    if (!mapLine || !diagPlaneSource.read)
        return;
    for (int32_t i = 0; i < recordedPlaneCount; i++) {
        PlaneDescriptor d = QEL_DescribePlane(recordedPlanes[i]);
        // Mode 1 keeps the planes below the eye, mode 2 those at or above it.
        if ((qel_automap_mode == 1 && !d.belowEye) || (qel_automap_mode == 2 && d.belowEye))
            continue;
        int32_t color = QEL_PlaneColor(d);
        // A plane with a known seg draws just that seg; otherwise the segs of its subsector stand
        // in. A plane with neither is skipped.
        if (d.segNumber != -1) {
            DrawSegLine(mapLine, color, d.seg);
        } else if (d.subsectorNumber != -1) {
            int32_t first = d.subsector->firstSeg;
            int32_t count = d.subsector->numSegs;
            if (count > MAX_AUTOMAP_SUBSECTOR_SEGS)
                count = MAX_AUTOMAP_SUBSECTOR_SEGS;
            for (int32_t s = 0; s < count; s++) {
                // a damaged subsector may name segs past the level's list
                if (first + s < 0 || first + s >= numSegs)
                    break;
                DrawSegLine(mapLine, color, &segs[first + s]);
            }
        }
    }
}

void QEL_StepHomColor()
{
    homCyclePosition++;
    // The mask keeps the index within 256 entries, so the cycle repeats while the position goes on
    // counting.
    homColor = HomColorCycle[homCyclePosition & 0xFF];
}

// Setting 1 gives the cycling colour and setting 2 colour 0. Other settings give -1, which is not
// a palette index, so the caller must test for it before filling.
int32_t QEL_HomFillColor()
{
    if (qel_hom_effect == 1)
        return homColor;
    if (qel_hom_effect == 2)
        return 0;
    return -1;
}
