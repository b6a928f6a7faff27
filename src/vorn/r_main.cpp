// The renderer's view: tables, view set-up and one frame (see r_main.h).
#include "r_main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "d_loop.h"
#include "d_player.h"
#include "g_game.h"
#include "i_video.h"
#include "p_anim.h"
#include "p_mobj.h"
#include "p_tick.h"
#include "qel_diagnostics.h"
#include "qel_limits.h"
#include "qel_playmodes.h"
#include "r_bsp.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_draw.h"
#include "r_plane.h"
#include "r_segs.h"
#include "r_things.h"
#include "v_video.h"
#include "w_wad.h"

// Settings bound to the configuration file.
int screenblocks = 10;
int detaillevel = 0;
int qel_screen_size = 10;

RenderView renderView;

int32_t     viewAngleToX[VIEWANGLE_ENTRIES];
BinaryAngle xToViewAngle[MAXVIEWWIDTH + 1];
BinaryAngle clipAngle;
Fixed       ySlope[MAXVIEWHEIGHT];
Fixed       distScale[MAXVIEWWIDTH];
int32_t     screenHeightArray[MAXVIEWWIDTH];
Fixed       weaponSpriteScale;
Fixed       weaponSpriteInverseScale;

const uint8_t *wallLights[LIGHTLEVELS][MAXLIGHTSCALE];
const uint8_t *fixedWallLights[MAXLIGHTSCALE];
const uint8_t *planeLights[LIGHTLEVELS][MAXLIGHTZ];
const uint8_t *const *wallLightRow;

// The fine tangent at the edge of the 90-degree field of view.
constexpr int32_t FIELDOFVIEW_EDGE = 3072;

// A row of the colormaps, or nullptr before they are loaded.
static const uint8_t *ColormapRow(int32_t level)
{
    return colormaps ? colormaps[level] : nullptr;
}

static int32_t ClampLevel(int32_t level)
{
    return level < 0 ? 0 : level >= NUMCOLORMAPS ? NUMCOLORMAPS - 1 : level;
}

// ---------------------------------------------------------------------------
// Start-up and view size

static void BuildPlaneLights()
{
    for (int32_t i = 0; i < LIGHTLEVELS; i++) {
        int32_t start = 60 - 4 * i;
        for (int32_t j = 0; j < MAXLIGHTZ; j++) {
            int32_t scale = FX_Divide(160 << FX_FRACBITS, (j + 1) << LIGHTZSHIFT) >> 12;
            planeLights[i][j] = ColormapRow(ClampLevel(start - scale / 2));
        }
    }
}

void R_Init()
{
    if (W_CountLumpsNamed("PLAYPAL") > 1)
        stockPalette = false;
    QEL_SetEngineLimits("VORN+");
    R_LoadRendererData();
    printf(".");
    R_RequestViewSize(qel_screen_size, detaillevel);
    printf(".");
    BuildPlaneLights();
    printf(".");
    skyTextureMiddle = 100 << FX_FRACBITS;
    R_BuildPlayerTranslations();
    printf(".");
    printf("]");
    fflush(stdout);
}

void R_RequestViewSize(int32_t blocks, int32_t detail)
{
    renderView.requestedSize = blocks;
    renderView.requestedDetail = detail;
    renderView.sizeChanged = 1;
}

static void BuildAngleMapping()
{
    const int32_t width = renderView.width;
    const Fixed focal = FX_Divide(renderView.centerXFrac, TAB_FineTangent[FIELDOFVIEW_EDGE]);

    for (int32_t i = 0; i < VIEWANGLE_ENTRIES; i++) {
        Fixed t = TAB_FineTangent[i];
        int32_t x;
        if (t > 2 * FX_UNIT) {
            x = -1;
        } else if (t < -2 * FX_UNIT) {
            x = width + 1;
        } else {
            Fixed c = renderView.centerXFrac - FX_Multiply(t, focal) + FX_UNIT - 1;
            if (c < -FX_UNIT)
                x = -1;
            else
                x = (c >> FX_FRACBITS) < width + 1 ? (c >> FX_FRACBITS) : width + 1;
        }
        viewAngleToX[i] = x;
    }

    // The last entry is -1, so every column finds one.
    for (int32_t x = 0; x <= width; x++) {
        int32_t i = 0;
        while (viewAngleToX[i] > x)
            i++;
        xToViewAngle[x] = (static_cast<BinaryAngle>(i) << TAB_ANGLETOFINESHIFT) - ANG_90;
    }

    for (int32_t i = 0; i < VIEWANGLE_ENTRIES; i++) {
        if (viewAngleToX[i] == -1)
            viewAngleToX[i] = 0;
        else if (viewAngleToX[i] == width + 1)
            viewAngleToX[i] = width;
    }
    clipAngle = xToViewAngle[0];
}

void R_ApplyViewSize()
{
    renderView.sizeChanged = 0;
    int32_t blocks = renderView.requestedSize;
    // A damaged configuration must not ask for an empty view.
    if (blocks < 3)
        blocks = 3;
    const int32_t shift = renderView.requestedDetail != 0 ? 1 : 0;
    renderView.detailShift = shift;

    if (blocks > 10) {
        renderView.scaledWidth = SCREENWIDTH;
        renderView.height = SCREENHEIGHT;
        renderView.centerY = SCREENHEIGHT / 2;
        renderView.centerYFrac = (SCREENHEIGHT / 2) << FX_FRACBITS;
    } else {
        renderView.scaledWidth = blocks * 32;
        renderView.height = ((blocks * 168) / 10) & ~7;
        renderView.centerY = renderView.height / 2;
        renderView.centerYFrac = renderView.height << (FX_FRACBITS - 1);
    }
    const int32_t width = renderView.scaledWidth >> shift;
    const int32_t height = renderView.height;
    renderView.width = width;
    renderView.centerX = width / 2;
    renderView.centerXFrac = renderView.centerX << FX_FRACBITS;
    renderView.projection = renderView.centerXFrac;

    R_SelectDrawers(shift);
    R_SetViewWindow(renderView.scaledWidth, height);
    renderView.windowX = viewWindow.x;
    renderView.windowY = viewWindow.y;

    BuildAngleMapping();

    weaponSpriteScale = (width << FX_FRACBITS) / SCREENWIDTH;
    weaponSpriteInverseScale = (SCREENWIDTH << FX_FRACBITS) / width;

    for (int32_t i = 0; i < width; i++)
        screenHeightArray[i] = height;

    for (int32_t i = 0; i < height; i++) {
        Fixed dy = ((i - height / 2) << FX_FRACBITS) + FX_UNIT / 2;
        if (dy < 0)
            dy = -dy;
        ySlope[i] = FX_Divide(((width << shift) / 2) << FX_FRACBITS, dy);
    }

    for (int32_t i = 0; i < width; i++) {
        Fixed c = TAB_FineCosine[xToViewAngle[i] >> TAB_ANGLETOFINESHIFT];
        distScale[i] = FX_Divide(FX_UNIT, c < 0 ? -c : c);
    }

    for (int32_t i = 0; i < LIGHTLEVELS; i++) {
        int32_t start = 60 - 4 * i;
        for (int32_t j = 0; j < MAXLIGHTSCALE; j++) {
            int32_t level = start - ((j * SCREENWIDTH) / (width << shift)) / 2;
            wallLights[i][j] = ColormapRow(ClampLevel(level));
        }
    }

    R_ResetWeaponInterpolation();
}

// ---------------------------------------------------------------------------
// Angles, distances, sides

// The angle of (dx, dy) from the slope table, octant by octant.
static BinaryAngle AngleOfDelta(Fixed dx, Fixed dy)
{
    auto T = [](Fixed num, Fixed den) {
        return TAB_SlopeToAngle[TAB_SlopeIndex(static_cast<uint32_t>(num), static_cast<uint32_t>(den))];
    };
    if (dx == 0 && dy == 0)
        return 0;
    if (dx >= 0) {
        if (dy >= 0)
            return dx > dy ? T(dy, dx) : ANG_90 - 1 - T(dx, dy);
        const Fixed e = -dy;
        return dx > e ? 0u - T(e, dx) : ANG_270 + T(dx, e);
    }
    const Fixed f = -dx;
    if (dy >= 0)
        return f > dy ? ANG_180 - 1 - T(dy, f) : ANG_90 + T(f, dy);
    const Fixed e = -dy;
    return f > e ? ANG_180 + T(e, f) : ANG_270 - 1 - T(f, e);
}

uint32_t viewFrameNumber = 1;

BinaryAngle R_AngleFromView(Fixed x, Fixed y)
{
    return AngleOfDelta(x - renderView.x, y - renderView.y);
}

BinaryAngle R_AngleBetweenPoints(Fixed x1, Fixed y1, Fixed x2, Fixed y2)
{
    return AngleOfDelta(x2 - x1, y2 - y1);
}

Fixed R_DistanceFromView(Fixed x, Fixed y)
{
    Fixed dx = x - renderView.x;
    Fixed dy = y - renderView.y;
    dx = dx < 0 ? -dx : dx;
    dy = dy < 0 ? -dy : dy;
    int32_t index;
    Fixed n;
    if (dx < dy) {
        index = FX_Divide(dx, dy) >> 5;
        n = dy;
    } else if (x != renderView.x) {
        index = FX_Divide(dy, dx) >> 5;
        n = dx;
    } else {
        index = 0;
        n = 0;
    }
    // Differences past the 16-bit map range wrap and could index anywhere.
    if (index < 0 || index > TAB_SLOPERANGE)
        index = TAB_SLOPERANGE;
    BinaryAngle a = TAB_SlopeToAngle[index] + ANG_90;
    return FX_Divide(n, TAB_FineSine[a >> TAB_ANGLETOFINESHIFT]);
}

Fixed R_WallScaleAtAngle(BinaryAngle angle)
{
    Fixed sineA = TAB_FineSine[(angle - renderView.angle + ANG_90) >> TAB_ANGLETOFINESHIFT];
    Fixed sineB = TAB_FineSine[(angle - wallNormalAngle + ANG_90) >> TAB_ANGLETOFINESHIFT];
    Fixed num = FX_Multiply(renderView.projection, sineB) << renderView.detailShift;
    Fixed den = FX_Multiply(wallDistance, sineA);
    if ((num >> FX_FRACBITS) >= den)
        return 64 * FX_UNIT;
    Fixed scale = FX_Divide(num, den);
    if (scale > 64 * FX_UNIT)
        scale = 64 * FX_UNIT;
    else if (scale < 256)
        scale = 256;
    return scale;
}

// trunc(d x fraction / 65536), kept to 32 bits.
static uint32_t ScaledPart(uint32_t d, Fixed fraction)
{
    double s = fraction / 65536.0;
    return static_cast<uint32_t>(static_cast<int64_t>(std::trunc(d * s)));
}

BinaryAngle R_LerpAngle(BinaryAngle oldAngle, BinaryAngle newAngle, Fixed fraction)
{
    if (oldAngle == newAngle)
        return newAngle;
    if (newAngle > oldAngle) {
        uint32_t d = newAngle - oldAngle;
        if (d <= 0xBFFFFFFFu)
            return oldAngle + ScaledPart(d, fraction);
        return oldAngle - ScaledPart(oldAngle - newAngle, fraction);
    }
    uint32_t d = oldAngle - newAngle;
    if (d <= 0xBFFFFFFFu)
        return oldAngle - ScaledPart(d, fraction);
    return oldAngle + ScaledPart(newAngle - oldAngle, fraction);
}

static int32_t PointSide(Fixed x, Fixed y, Fixed px, Fixed py, Fixed dx, Fixed dy)
{
    if (dx == 0)
        return x <= px ? dy > 0 : dy < 0;
    if (dy == 0)
        return y <= py ? dx < 0 : dx > 0;
    Fixed ex = x - px;
    Fixed ey = y - py;
    // Opposite signs settle it without a product.
    if ((dy ^ dx ^ ex ^ ey) & INT32_MIN)
        return ((dy ^ ex) & INT32_MIN) ? 1 : 0;
    Fixed left = FX_Multiply(dy >> FX_FRACBITS, ex);
    Fixed right = FX_Multiply(ey, dx >> FX_FRACBITS);
    return right >= left ? 1 : 0;
}

int32_t R_PointSideOfNode(Fixed x, Fixed y, const BspNode *node)
{
    return PointSide(x, y, node->x, node->y, node->dx, node->dy);
}

int32_t R_PointSideOfSeg(Fixed x, Fixed y, const Seg *seg)
{
    return PointSide(x, y, seg->v1->x, seg->v1->y, seg->v2->x - seg->v1->x, seg->v2->y - seg->v1->y);
}

// The subsector of each 64-unit square of the blockmap's area, or -1 where
// the square needs the descent: the monsters' moves look up several points
// each, on levels of thousands of nodes. Kept with the nodes, subsectors and
// area it was built for, so a level made by other means never uses it.
static constexpr int32_t GRID_SHIFT = 22;
static std::vector<int32_t> gridLeaf;
static const BspNode       *gridNodes;
static int32_t              gridNodeCount;
static const Subsector     *gridSubsectors;
static int64_t              gridX, gridY;
static int32_t              gridColumns, gridRows;

// One rectangle of squares, columns cx0..cx1-1 and rows cy0..cy1-1, that
// every point of reaches the node or subsector n.
struct GridPiece {
    uint32_t n;
    int32_t  cx0, cx1, cy0, cy1;
};

// The squares [from, to) of a row or column whose whole span lies below or
// on the line at `at` (those before *below), and those wholly above it
// (from *above on); the square the line crosses lies between them.
static void SplitSquares(int64_t origin, Fixed at, int32_t from, int32_t to, int32_t *below, int32_t *above)
{
    const int64_t d = int64_t(at) - origin;
    *below = int32_t(std::clamp<int64_t>((d + 1) >> GRID_SHIFT, from, to));
    *above = int32_t(std::clamp<int64_t>((d >> GRID_SHIFT) + 1, from, to));
}

int64_t R_BuildSubsectorGrid()
{
    gridLeaf.clear();
    gridNodes = nullptr;
    if (numNodes <= 0 || blockmap.columns <= 0 || blockmap.rows <= 0)
        return 0;
    const int64_t columns = int64_t(blockmap.columns) * 2, rows = int64_t(blockmap.rows) * 2;
    if (columns * rows > (int64_t(1) << 22))
        return 0;
    gridX = blockmap.originX;
    gridY = blockmap.originY;
    gridColumns = int32_t(columns);
    gridRows = int32_t(rows);
    gridLeaf.assign(size_t(columns * rows), -1);

    // One walk down the tree carrying rectangles of squares: an axis-aligned
    // line splits a rectangle, the squares it crosses and every square that
    // meets a slanted line keep the descent. A tree hands each node one
    // rectangle, so the walk takes at most one step a node and a subsector;
    // the budget only guards a tree built by other means.
    const int64_t span = (int64_t(INT32_MAX) + 1 - gridX) >> GRID_SHIFT;
    const int64_t spanRows = (int64_t(INT32_MAX) + 1 - gridY) >> GRID_SHIFT;
    std::vector<GridPiece> pending;
    pending.push_back({static_cast<uint32_t>(numNodes - 1), 0, int32_t(std::clamp<int64_t>(span, 0, columns)),
                       0, int32_t(std::clamp<int64_t>(spanRows, 0, rows))});
    int64_t steps = 0;
    const int64_t budget = 2 * int64_t(numNodes) + 1;
    while (!pending.empty() && steps < budget) {
        const GridPiece p = pending.back();
        pending.pop_back();
        if (p.cx0 >= p.cx1 || p.cy0 >= p.cy1)
            continue;
        steps++;
        if (p.n & NF_SUBSECTOR) {
            const int32_t leaf = int32_t(p.n & ~static_cast<uint32_t>(NF_SUBSECTOR));
            for (int32_t cy = p.cy0; cy < p.cy1; cy++)
                std::fill_n(&gridLeaf[size_t(cy) * size_t(gridColumns) + size_t(p.cx0)], p.cx1 - p.cx0, leaf);
            continue;
        }
        const BspNode *node = &nodes[p.n];
        int32_t below, above;
        if (node->dx == 0) {
            SplitSquares(gridX, node->x, p.cx0, p.cx1, &below, &above);
            pending.push_back({node->children[node->dy > 0], p.cx0, below, p.cy0, p.cy1});
            pending.push_back({node->children[node->dy < 0], above, p.cx1, p.cy0, p.cy1});
        } else if (node->dy == 0) {
            SplitSquares(gridY, node->y, p.cy0, p.cy1, &below, &above);
            pending.push_back({node->children[node->dx < 0], p.cx0, p.cx1, p.cy0, below});
            pending.push_back({node->children[node->dx > 0], p.cx0, p.cx1, above, p.cy1});
        }
    }
    gridNodes = nodes;
    gridNodeCount = numNodes;
    gridSubsectors = subsectors;
    return steps;
}

Subsector *R_LocateSubsector(Fixed x, Fixed y)
{
    if (numNodes == 0)
        return subsectors;
    if (gridNodes == nodes && gridNodeCount == numNodes && gridSubsectors == subsectors) {
        const int64_t cx = (int64_t(x) - gridX) >> GRID_SHIFT, cy = (int64_t(y) - gridY) >> GRID_SHIFT;
        if (cx >= 0 && cy >= 0 && cx < gridColumns && cy < gridRows) {
            const int32_t leaf = gridLeaf[size_t(cy) * size_t(gridColumns) + size_t(cx)];
            if (leaf >= 0)
                return &subsectors[leaf];
        }
    }
    uint32_t n = static_cast<uint32_t>(numNodes - 1);
    while (!(n & NF_SUBSECTOR))
        n = nodes[n].children[R_PointSideOfNode(x, y, &nodes[n])];
    return &subsectors[n & ~static_cast<uint32_t>(NF_SUBSECTOR)];
}

// ---------------------------------------------------------------------------
// The frame

static Fixed Lerp(Fixed from, Fixed to)
{
    return from + FX_Multiply(to - from, I_FractionalTic);
}

void R_PrepareView(PlayerRecord *player)
{
    renderView.player = player;
    const MapObject *mo = player->mapObject;
    Fixed x, y, z;
    BinaryAngle angle;
    const bool worldRan = worldTickCount > worldTickCopy;

    if (gameFlow.spectating) {
        Fixed cx, cy, cz;
        BinaryAngle ca;
        QEL_GetSpectatorView(&cx, &cy, &cz, &ca);
        if (qel_uncapped_fps) {
            Fixed lx, ly, lz;
            BinaryAngle la;
            QEL_GetLastDrawnView(&lx, &ly, &lz, &la);
            x = Lerp(lx, cx);
            y = Lerp(ly, cy);
            z = Lerp(lz, cz);
            angle = R_LerpAngle(la, ca, I_FractionalTic);
        } else {
            x = cx;
            y = cy;
            z = cz;
            angle = ca;
        }
    } else if (mo == nullptr) {
        // No body to look from (a start remembered from an earlier level):
        // stay where the last frame was.
        QEL_GetLastDrawnView(&x, &y, &z, &angle);
    } else if (qel_uncapped_fps && worldTickCount > 1 && mo->interpolate == 1 && worldRan) {
        x = Lerp(mo->oldX, mo->x);
        y = Lerp(mo->oldY, mo->y);
        z = Lerp(player->oldViewZ, player->viewZ);
        angle = R_LerpAngle(mo->oldAngle, mo->angle, I_FractionalTic) + renderView.angleOffset;
    } else {
        x = mo->x;
        y = mo->y;
        z = player->viewZ;
        angle = mo->angle + renderView.angleOffset;
    }
    renderView.x = x;
    renderView.y = y;
    renderView.z = z;
    renderView.angle = angle;
    renderView.extraLight = player->extraLight;
    QEL_SetSpectatorView(x, y, z, angle);

    renderView.sine = TAB_FineSine[angle >> TAB_ANGLETOFINESHIFT];
    renderView.cosine = TAB_FineCosine[angle >> TAB_ANGLETOFINESHIFT];

    // A savegame may carry any number; only the maps of the lump are used.
    const int32_t fixedMap = player->fixedColormap;
    if (fixedMap > 0 && fixedMap <= COLORMAP_INVULN) {
        renderView.fixedColormap = ColormapRow(fixedMap);
        for (int32_t i = 0; i < MAXLIGHTSCALE; i++)
            fixedWallLights[i] = renderView.fixedColormap;
        wallLightRow = fixedWallLights;
    } else {
        renderView.fixedColormap = nullptr;
    }

    validCount++;
    if (++viewFrameNumber == 0)
        viewFrameNumber = 1;
    // a vertex may still hold the angle of a frame of this number from a
    // full turn of the count ago
    if (viewFrameNumber == 1)
        for (int32_t i = 0; i < numVertexes; i++)
            vertexes[i].viewAngleFrame = 0;
}

// The code QEL_ResetFrameCounters gets when a frame is given up.
constexpr int32_t FRAME_ABANDONED = 1;

bool R_RenderOneView(PlayerRecord *player)
{
    QEL_ResetFrameCounters(0);
    frameAbandoned = false;

    R_PrepareView(player);

    int32_t hom = QEL_HomFillColor();
    if (hom >= 0)
        V_FillRect(renderView.windowX, renderView.windowY, renderView.scaledWidth, renderView.height,
                   static_cast<uint8_t>(hom));

    R_ResetClipRanges();
    R_ResetDrawSegs();
    R_ResetPlanes();
    R_ResetVisSprites();

    D_PollNetwork();
    if (!gameFlow.freeze)
        P_InterpolateScrollers();

    if (!R_WalkBspNode(numNodes - 1)) {
        QEL_ResetFrameCounters(FRAME_ABANDONED);
        return false;
    }

    D_PollNetwork();
    R_DrawPlanes();
    QEL_DrawVisplaneOverlay(0);
    D_PollNetwork();

    R_RestoreFuzzPos();
    R_RenderMaskedLayer();
    D_PollNetwork();

    QEL_ResetFrameCounters(-1);
    return true;
}
