// The benchmark's and the render tests' fixed views (see render_views.h).
#include "render_views.h"

#include "d_player.h"
#include "p_mobj.h"
#include "r_defs.h"
#include "r_main.h"
#include "v_video.h"

// A point inside a subsector: the mean of its segs' first vertices (a
// subsector is convex).
static bool SubsectorMiddle(int32_t n, Fixed *x, Fixed *y)
{
    const Subsector &ss = subsectors[n];
    if (ss.numSegs <= 0)
        return false;
    // Summed in 64 bits, as a few large fixed-point coordinates could overflow 32.
    int64_t sx = 0, sy = 0;
    for (int32_t i = 0; i < ss.numSegs; i++) {
        const Seg &seg = segs[ss.firstSeg + i];
        sx += seg.v1->x;
        sy += seg.v1->y;
    }
    *x = Fixed(sx / ss.numSegs);
    *y = Fixed(sy / ss.numSegs);
    // Rejects a mean that the BSP lookup places in another sector; another subsector of the same
    // sector still passes.
    return R_LocateSubsector(*x, *y)->sector == ss.sector;
}

std::vector<BenchView> RV_LevelViews(const MapObject *start)
{
    std::vector<BenchView> views;
    for (uint32_t k = 0; k < 4; k++)
        views.push_back({start->x, start->y, start->angle + k * ANG_90});
    // 45 and 225 degrees.
    const BinaryAngle diagonal[2] = {ANG_90 / 2, ANG_180 + ANG_90 / 2};
    for (int32_t k = 1; k <= 2; k++) {
        Fixed x = start->x, y = start->y;
        // With 90 subsectors the searches start at 30 and 60 and go forward to the first usable
        // middle.
        for (int32_t n = numSubsectors * k / 3; n < numSubsectors; n++)
            if (SubsectorMiddle(n, &x, &y))
                break;
        views.push_back({x, y, diagonal[k - 1]});
    }
    return views;
}

void RV_PlaceViewer(PlayerRecord *player, const BenchView &v)
{
    MapObject *mo = player->mapObject;
    // Old and current values are set alike, so no movement from the previous place remains.
    mo->x = mo->oldX = v.x;
    mo->y = mo->oldY = v.y;
    mo->angle = mo->oldAngle = v.angle;
    mo->subsector = R_LocateSubsector(v.x, v.y);
    const Sector *s = mo->subsector->sector;
    // The eye needs 4 units of headroom: over a floor at 0, a ceiling at 45 keeps 41, while one at
    // 40 gives 20.
    Fixed z = s->floorHeight + 41 * FX_UNIT;
    if (z > s->ceilingHeight - 4 * FX_UNIT)
        z = s->floorHeight + (s->ceilingHeight - s->floorHeight) / 2;
    mo->z = mo->oldZ = s->floorHeight;
    player->viewZ = player->oldViewZ = z;
}

uint32_t RV_Fold(uint32_t sum, uint32_t value)
{
    // Folds the low byte first by shifting, so the result does not depend on the host's byte
    // order.
    for (int32_t i = 0; i < 4; i++)
        sum = (sum ^ ((value >> (8 * i)) & 0xFF)) * 16777619u;
    return sum;
}

uint32_t RV_ScreenChecksum()
{
    uint32_t h = RV_CHECKSUM_START;
    for (int32_t i = 0; i < SCREENBYTES; i++)
        h = (h ^ ScreenBuffer[i]) * 16777619u;
    return h;
}
