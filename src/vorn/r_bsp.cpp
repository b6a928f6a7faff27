// The BSP walk and the solid-seg clip list (see r_bsp.h).
#include "r_bsp.h"

#include <cstring>

#include "d_loop.h"
#include "i_system.h"
#include "i_video.h"
#include "m_bbox.h"
#include "qel_limits.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_plane.h"
#include "r_segs.h"
#include "r_things.h"

// Walks the BSP tree from near to far and passes the still open columns of the segs it meets to
// R_RenderWallRange. Control runs from R_WalkBspNode through R_Subsector and R_AddSegToView to one
// of two clippers, and R_BoxInView skips far subtrees hidden by the same list. solidSegs holds the
// closed column ranges in ascending order with a gap between neighbours, and R_ClipSolidRange
// alone closes more columns during a walk. R_ResetClipRanges must run before a walk. A false from
// a clipper travels up through the callers and ends the walk.
ClipRange  solidSegs[MAXSEGS];
ClipRange *solidSegsEnd;

const Seg  *currentSeg;
BinaryAngle segFirstAngle;
Sector     *frontSector;
Sector     *backSector;

// Which box corners bound its silhouette, by box position (4 x vertical zone
// + horizontal zone): box coordinates of x1, y1, x2, y2. Position 5 is the
// view point inside the box; 3, 7 and 11 do not occur.
static const int32_t boxCorners[12][4] = {
    {BOX_RIGHT, BOX_TOP,    BOX_LEFT,  BOX_BOTTOM},   // 0
    {BOX_RIGHT, BOX_TOP,    BOX_LEFT,  BOX_TOP},      // 1
    {BOX_RIGHT, BOX_BOTTOM, BOX_LEFT,  BOX_TOP},      // 2
    {0, 0, 0, 0},
    {BOX_LEFT,  BOX_TOP,    BOX_LEFT,  BOX_BOTTOM},   // 4
    {0, 0, 0, 0},
    {BOX_RIGHT, BOX_BOTTOM, BOX_RIGHT, BOX_TOP},      // 6
    {0, 0, 0, 0},
    {BOX_LEFT,  BOX_TOP,    BOX_RIGHT, BOX_BOTTOM},   // 8
    {BOX_LEFT,  BOX_BOTTOM, BOX_RIGHT, BOX_BOTTOM},   // 9
    {BOX_LEFT,  BOX_BOTTOM, BOX_RIGHT, BOX_TOP},      // 10
    {0, 0, 0, 0},
};

void R_ResetClipRanges()
{
    // Two sentinels close the columns left of 0 and from the view width on, so the searches need
    // no end test. They can grow: a solid range 0..9 in an empty list extends the first one to end
    // at 9.
    solidSegs[0] = {-0x7FFFFFFF, -1};
    solidSegs[1] = {renderView.width, 0x7FFFFFFF};
    solidSegsEnd = solidSegs + 2;
}

// Clips a view-relative angle pair to the field of view. false when the
// whole span lies outside it.
static bool ClipToView(BinaryAngle *a1, BinaryAngle *a2, BinaryAngle span)
{
    const BinaryAngle c = clipAngle;
    // Adding c turns the test for -c..c into one unsigned comparison with 2c. If c were 45
    // degrees, a1 at 60 gives 105, 15 past the edge; a span of 10 lies wholly outside, while a
    // span of 30 is cut to start at 45.
    BinaryAngle t = *a1 + c;
    if (t > 2 * c) {
        t -= 2 * c;
        if (t >= span)
            return false;
        *a1 = c;
    }
    t = c - *a2;
    if (t > 2 * c) {
        t -= 2 * c;
        if (t >= span)
            return false;
        *a2 = 0u - c;
    }
    return true;
}

static int32_t ColumnOfAngle(BinaryAngle a)
{
    // Straight ahead is 0, so the quarter turn keeps angles right of centre from wrapping to huge
    // table indexes. The angle must have gone through ClipToView first.
    return viewAngleToX[(a + ANG_90) >> TAB_ANGLETOFINESHIFT];
}

bool R_BoxInView(const Fixed *box)
{
    int32_t bx, by;
    if (renderView.x <= box[BOX_LEFT])
        bx = 0;
    else if (renderView.x < box[BOX_RIGHT])
        bx = 1;
    else
        bx = 2;
    if (renderView.y >= box[BOX_TOP])
        by = 0;
    else if (renderView.y > box[BOX_BOTTOM])
        by = 1;
    else
        by = 2;
    // A view point within the box's width but below it has bx 1 and by 2, position 9, whose
    // corners are the two ends of the bottom edge.
    const int32_t position = (by << 2) + bx;
    if (position == 5)
        return true;

    const int32_t *corner = boxCorners[position];
    BinaryAngle a1 = R_AngleFromView(box[corner[0]], box[corner[1]]) - renderView.angle;
    BinaryAngle a2 = R_AngleFromView(box[corner[2]], box[corner[3]]) - renderView.angle;
    const BinaryAngle span = a1 - a2;
    // A view point on the box's edge can see its corners half a turn apart; such a box counts as
    // visible.
    if (span >= ANG_180)
        return true;
    if (!ClipToView(&a1, &a2, span))
        return false;

    int32_t sx1 = ColumnOfAngle(a1);
    int32_t sx2 = ColumnOfAngle(a2);
    if (sx1 == sx2)
        return false;
    // From here sx2 is the last column covered. Since closed ranges never touch, the box is hidden
    // only if a single entry covers it: 40..100 hides 50..80 but not 30..80.
    sx2--;
    const ClipRange *start = solidSegs;
    while (start->last < sx2)
        start++;
    return sx1 < start->first;
}

void R_UpdateDrawnHeights(Sector *sector)
{
    // Interpolation needs old heights saved in the tic just before and a special attached to the
    // sector; otherwise the current heights are used. Moving from 0 to 8 units, halfway through
    // the tic, draws at 4.
    if (qel_uncapped_fps && sector->snapshotTic == gametic - 1 && sector->specialData != nullptr) {
        sector->drawnFloorHeight = sector->floorHeight == sector->oldFloorHeight
            ? sector->floorHeight
            : sector->oldFloorHeight + FX_Multiply(sector->floorHeight - sector->oldFloorHeight, I_FractionalTic);
        sector->drawnCeilingHeight = sector->ceilingHeight == sector->oldCeilingHeight
            ? sector->ceilingHeight
            : sector->oldCeilingHeight
                  + FX_Multiply(sector->ceilingHeight - sector->oldCeilingHeight, I_FractionalTic);
    } else {
        sector->drawnFloorHeight = sector->floorHeight;
        sector->drawnCeilingHeight = sector->ceilingHeight;
    }
}

bool R_ClipSolidRange(int32_t first, int32_t last, const Seg *seg, const Subsector *subsector)
{
    ClipRange *start = solidSegs;
    // The - 1 makes an entry that ends right beside first count as touching, so the two are merged
    // and the gap between entries is kept.
    while (start->last < first - 1)
        start++;

    if (first < start->first) {
        if (last < start->first - 1) {
            // Wholly before start: a new entry goes in front of it.
            if (!R_RenderWallRange(first, last, seg, subsector))
                return false;
            // Ranges in 0..319 that never touch fit with the sentinels.
            if (solidSegsEnd == solidSegs + MAXSEGS)
                I_Error("R_ClipSolidRange: clip list full at %i to %i", first, last);
            // The entries from start on, the right sentinel included, move up one place. The
            // full-list check has to come before this write.
            memmove(start + 1, start, static_cast<size_t>(solidSegsEnd - start) * sizeof(*start));
            solidSegsEnd++;
            *start = {first, last};
            return true;
        }
        // Only the part in front of start is still open. With an entry 10..19, the range 5..14
        // draws 5..9 and the entry becomes 5..19.
        if (!R_RenderWallRange(first, start->first - 1, seg, subsector))
            return false;
        start->first = first;
    }
    if (last <= start->last)
        return true;

    ClipRange *next = start;
    bool covered = false;
    // Draws the gaps between the entries the range reaches. With 10..19 and 30..39 closed, 15..50
    // draws 20..29 here and 40..50 after the loop, leaving one entry 10..50.
    while (last >= (next + 1)->first - 1) {
        if (!R_RenderWallRange(next->last + 1, (next + 1)->first - 1, seg, subsector))
            return false;
        next++;
        if (last <= next->last) {
            start->last = next->last;
            covered = true;
            break;
        }
    }
    if (!covered) {
        if (!R_RenderWallRange(next->last + 1, last, seg, subsector))
            return false;
        start->last = last;
    }

    // start now covers the entries it reached.
    if (next != start) {
        // Entries start + 1 to next are now inside start, so the rest of the list slides down over
        // them.
        memmove(start + 1, next + 1, static_cast<size_t>(solidSegsEnd - (next + 1)) * sizeof(*start));
        solidSegsEnd -= next - start;
    }
    return true;
}

bool R_ClipPassRange(int32_t first, int32_t last, const Seg *seg, const Subsector *subsector)
{
    // Visits the gaps as R_ClipSolidRange does but leaves the list unchanged, so these columns
    // stay open for what lies behind.
    const ClipRange *start = solidSegs;
    while (start->last < first - 1)
        start++;

    if (first < start->first) {
        if (last < start->first - 1)
            return R_RenderWallRange(first, last, seg, subsector);
        if (!R_RenderWallRange(first, start->first - 1, seg, subsector))
            return false;
    }
    if (last <= start->last)
        return true;

    while (last >= (start + 1)->first - 1) {
        if (!R_RenderWallRange(start->last + 1, (start + 1)->first - 1, seg, subsector))
            return false;
        start++;
        if (last <= start->last)
            return true;
    }
    return R_RenderWallRange(start->last + 1, last, seg, subsector);
}

bool R_AddSegToView(const Seg *seg, const Subsector *subsector)
{
    currentSeg = seg;
    BinaryAngle a1 = R_VertexAngleFromView(seg->v1);
    BinaryAngle a2 = R_VertexAngleFromView(seg->v2);
    // Angles grow anticlockwise, so a seg facing the viewer has v1 on the left and a span below
    // half a turn; seen from behind, the difference wraps to ANG_180 or more.
    const BinaryAngle span = a1 - a2;
    // Facing away.
    if (span >= ANG_180)
        return true;

    // Saved before the view angle is subtracted and before clipping, so it is the full direction
    // to v1.
    segFirstAngle = a1;
    a1 -= renderView.angle;
    a2 -= renderView.angle;
    if (!ClipToView(&a1, &a2, span))
        return true;

    // x2 is exclusive, hence the x2 - 1 below: neighbouring segs that share a vertex do not both
    // claim its column.
    const int32_t x1 = ColumnOfAngle(a1);
    const int32_t x2 = ColumnOfAngle(a2);
    // Less than one column.
    if (x1 == x2)
        return true;

    backSector = seg->backSector;
    if (backSector == nullptr)
        return R_ClipSolidRange(x1, x2 - 1, seg, subsector);

    // The sector behind may not have been walked yet in this frame, so its drawn heights are
    // refreshed before they are compared.
    R_UpdateDrawnHeights(backSector);
    // A closed door hides what is behind it.
    if (backSector->drawnCeilingHeight <= frontSector->drawnFloorHeight
        || backSector->drawnFloorHeight >= frontSector->drawnCeilingHeight)
        return R_ClipSolidRange(x1, x2 - 1, seg, subsector);

    if (backSector->drawnCeilingHeight != frontSector->drawnCeilingHeight
        || backSector->drawnFloorHeight != frontSector->drawnFloorHeight
        || backSector->floorFlat != frontSector->floorFlat
        || backSector->ceilingFlat != frontSector->ceilingFlat
        || backSector->lightLevel != frontSector->lightLevel
        || seg->side->midTexture != 0)
        return R_ClipPassRange(x1, x2 - 1, seg, subsector);

    // An invisible line between identical sectors.
    return true;
}

bool R_Subsector(int32_t n)
{
    if (n >= numSubsectors)
        I_Error("R_Subsector: ss %i with numss = %i", n, numSubsectors);
    const Subsector *ss = &subsectors[n];
    frontSector = ss->sector;
    R_UpdateDrawnHeights(frontSector);

    floorPlane = nullptr;
    // A floor at or above the eye cannot be seen from above, so floorPlane stays null for this
    // subsector.
    if (frontSector->drawnFloorHeight < renderView.z) {
        floorPlane = R_FindPlane(frontSector->drawnFloorHeight, frontSector->floorFlat, frontSector->lightLevel,
                                 nullptr, ss);
        if (frameAbandoned)
            return false;
    }
    ceilingPlane = nullptr;
    // A sky ceiling gets a plane even when it is not above the eye.
    if (frontSector->drawnCeilingHeight > renderView.z || frontSector->ceilingFlat == skyFlatNumber) {
        ceilingPlane = R_FindPlane(frontSector->drawnCeilingHeight, frontSector->ceilingFlat,
                                   frontSector->lightLevel, nullptr, ss);
        if (frameAbandoned)
            return false;
    }

    R_AddSectorSprites(frontSector);

    const Seg *seg = &segs[ss->firstSeg];
    for (int32_t i = 0; i < ss->numSegs; i++, seg++)
        if (!R_AddSegToView(seg, ss))
            return false;

    // The count includes the sentinels, so it is 2 while nothing has been closed.
    QEL_CheckSolidSegs(static_cast<int32_t>(solidSegsEnd - solidSegs));
    return true;
}

bool R_WalkBspNode(int32_t n)
{
    // The far side is taken in this loop, the near side by recursion.
    for (;;) {
        // This test must come first: -1 has all bits set, so it would also pass the NF_SUBSECTOR
        // test and give a wrong number.
        if (n == -1)
            return R_Subsector(0);
        if (n & NF_SUBSECTOR)
            return R_Subsector(n & ~NF_SUBSECTOR);
        const BspNode *node = &nodes[n];
        const int32_t side = R_PointSideOfNode(renderView.x, renderView.y, node);
        // The near side goes first because the clip list relies on closer walls having closed
        // their columns already.
        if (!R_WalkBspNode(node->children[side]))
            return false;
        // Tested only after the near side is done, when its walls can hide the far box. True here
        // means the walk goes on elsewhere, not that something was drawn.
        if (!R_BoxInView(node->box[side ^ 1]))
            return true;
        n = node->children[side ^ 1];
    }
}
