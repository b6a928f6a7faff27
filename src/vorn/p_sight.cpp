// Line of sight: REJECT, then the BSP walk along the sight line.
#include "p_sight.h"

#include "i_system.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "r_defs.h"

// Decides whether one map object can see another. P_HasLineOfSight looks up the REJECT bit, then
// fills the trace, the eye height and the two slopes below and starts P_SightWalkNode at the root
// of the BSP tree. The walk visits subsectors from the looker towards the target, and
// P_CrossSubsector closes the slopes in until they meet or the target is reached. This state is
// shared by the whole file, so it must be set before the walk and serves one trace at a time.
Fixed sightEyeZ;
Fixed topSlope;
Fixed bottomSlope;

// A line through x, y in direction dx, dy.
struct SightLine {
    Fixed x, y, dx, dy;
};

static SightLine sightTrace;
static Fixed     targetX, targetY;

// Products of the old executables' 32-bit integer multiply: they wrap.
static int32_t WrapMul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// 0 front, 1 back, 2 on the line.
static int32_t P_SightSideOfPoint(Fixed x, Fixed y, const SightLine &line)
{
    // For a vertical line the sign of dy decides: with dy > 0 a point to the left (smaller x)
    // gives 1, the back.
    if (line.dx == 0) {
        if (x == line.x)
            return 2;
        if (x <= line.x)
            return line.dy > 0;
        return line.dy < 0;
    }
    if (line.dy == 0) {
        // The old executables compared the point's x with the line's y here.
        if (x == line.y)
            return 2;
        if (y <= line.y)
            return line.dx < 0;
        return line.dx > 0;
    }
    // Both factors drop their fraction first, so a point less than a unit off the line can still
    // count as on it.
    const int32_t left = WrapMul(line.dy >> FX_FRACBITS, (x - line.x) >> FX_FRACBITS);
    const int32_t right = WrapMul((y - line.y) >> FX_FRACBITS, line.dx >> FX_FRACBITS);
    if (right < left)
        return 0;
    if (right == left)
        return 2;
    return 1;
}

// Fraction along the trace where it meets the wall.
static Fixed P_SightCrossing(const SightLine &trace, const SightLine &wall)
{
    const Fixed den = FX_Multiply(wall.dy >> 8, trace.dx) - FX_Multiply(wall.dx >> 8, trace.dy);
    if (den == 0)
        return 0;
    const Fixed num = FX_Multiply((wall.x - trace.x) >> 8, wall.dy) + FX_Multiply((trace.y - wall.y) >> 8, wall.dx);
    return FX_Divide(num, den);
}

// 0 when a wall of the subsector blocks the sight line.
static int32_t P_CrossSubsector(int32_t number)
{
    if (number >= numSubsectors)
        I_Error("P_CrossSubsector: ss %i with numss = %i", number, numSubsectors);

    const Subsector *ss = &subsectors[number];
    const int32_t first = ss->firstSeg;
    for (int32_t i = 0; i < ss->numSegs; i++) {
        const Seg *seg = &segs[first + i];
        Line *line = seg->line;
        // Neighbouring segs and subsectors share lines; the stamp lets each line be tested once
        // per sight check.
        if (line->validCount == validCount)
            continue;
        line->validCount = validCount;

        const int32_t s1 = P_SightSideOfPoint(line->v1->x, line->v1->y, sightTrace);
        const int32_t s2 = P_SightSideOfPoint(line->v2->x, line->v2->y, sightTrace);
        if (s1 == s2)
            continue;
        const SightLine wall = {line->v1->x, line->v1->y, line->v2->x - line->v1->x, line->v2->y - line->v1->y};
        // The trace crosses the endless line through the wall only if looker and target lie on
        // different sides.
        if (P_SightSideOfPoint(sightTrace.x, sightTrace.y, wall) == P_SightSideOfPoint(targetX, targetY, wall))
            continue;

        if (line->backSector == nullptr || !(line->flags & ML_TWOSIDED) || seg->backSector == nullptr)
            return 0;
        const Sector *front = seg->frontSector;
        const Sector *back = seg->backSector;
        if (front->floorHeight == back->floorHeight && front->ceilingHeight == back->ceilingHeight)
            continue;

        // The opening runs from the higher floor to the lower ceiling: rooms of 0 to 128 and 32 to
        // 96 leave 32 to 96.
        const Fixed top = front->ceilingHeight < back->ceilingHeight ? front->ceilingHeight : back->ceilingHeight;
        const Fixed bottom = front->floorHeight > back->floorHeight ? front->floorHeight : back->floorHeight;
        if (bottom >= top)
            return 0;   // closed

        const Fixed frac = P_SightCrossing(sightTrace, wall);
        if (front->floorHeight != back->floorHeight) {
            // Dividing by the fraction projects the edge to the target's distance: a step 16 units
            // above the eye, halfway along, hides everything below 32 units above the eye there.
            const Fixed slope = FX_Divide(bottom - sightEyeZ, frac);
            if (slope > bottomSlope)
                bottomSlope = slope;
        }
        if (front->ceilingHeight != back->ceilingHeight) {
            const Fixed slope = FX_Divide(top - sightEyeZ, frac);
            if (slope < topSlope)
                topSlope = slope;
        }
        if (topSlope <= bottomSlope)
            return 0;
    }
    return 1;
}

static int32_t P_SightWalkNode(int32_t n)
{
    // A level without nodes starts the walk at -1, which has the flag bit set and means subsector
    // 0.
    if (n & NF_SUBSECTOR)
        return P_CrossSubsector(n == -1 ? 0 : (n & 0x7FFF));

    const BspNode *node = &nodes[n];
    const SightLine partition = {node->x, node->y, node->dx, node->dy};
    int32_t side = P_SightSideOfPoint(sightTrace.x, sightTrace.y, partition);
    if (side == 2)
        side = 0;
    if (!P_SightWalkNode(node->children[side]))
        return 0;
    // A target on the partition gives 2, which matches neither side, so the far child is walked
    // too.
    if (P_SightSideOfPoint(targetX, targetY, partition) == side)
        return 1;   // the sight line stays on that side
    return P_SightWalkNode(node->children[side ^ 1]);
}

int32_t P_HasLineOfSight(MapObject *looker, MapObject *target)
{
    const int32_t s1 = static_cast<int32_t>(looker->subsector->sector - sectors);
    const int32_t s2 = static_cast<int32_t>(target->subsector->sector - sectors);
    // One bit per pair, a row for each looker sector: with 10 sectors, 2 looking at 3 is bit 23,
    // that is byte 2, bit 7.
    const int32_t n = s1 * numSectors + s2;
    if (rejectMatrix && (rejectMatrix[n >> 3] & (1 << (n & 7))))
        return 0;

    validCount++;
    // The eye sits at three quarters of the height: 42 units up for a height of 56.
    sightEyeZ = looker->z + looker->height - (looker->height >> 2);
    topSlope = target->z + target->height - sightEyeZ;
    bottomSlope = target->z - sightEyeZ;

    sightTrace = {looker->x, looker->y, target->x - looker->x, target->y - looker->y};
    targetX = target->x;
    targetY = target->y;
    return P_SightWalkNode(numNodes - 1);
}
