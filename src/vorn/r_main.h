// The renderer's view: start-up, the projection and light tables built from
// the view size and detail, the per-frame view point (interpolated between
// tics with the uncapped frame rate), one frame of the 3D view, and the angle,
// distance and side routines the play simulation, sound and displays share.
#pragma once

#include <cstdint>

#include "m_fixed.h"
#include "p_maputl.h"   // validCount
#include "r_defs.h"
#include "r_draw.h"   // MAXVIEWWIDTH, MAXVIEWHEIGHT
#include "tables.h"

struct PlayerRecord;
struct BspNode;
struct Seg;
struct Subsector;

constexpr int32_t LIGHTLEVELS      = 16;    // sector light >> 4
constexpr int32_t LIGHTSEGSHIFT    = 4;
constexpr int32_t MAXLIGHTSCALE    = 48;    // wall light steps by scale
constexpr int32_t LIGHTSCALESHIFT  = 12;
constexpr int32_t MAXLIGHTZ        = 128;   // plane light steps by distance
constexpr int32_t LIGHTZSHIFT      = 20;
constexpr int32_t NUMCOLORMAPS     = 32;

// The view of the frame being drawn and the settings it was built from.
struct RenderView {
    Fixed          x, y, z;
    BinaryAngle    angle;
    Fixed          sine, cosine;       // fine sine and cosine at angle >> 19
    PlayerRecord  *player;             // whose view this is
    int32_t        extraLight;         // from the player
    const uint8_t *fixedColormap;      // a ColorMap row, or nullptr
    BinaryAngle    angleOffset;        // added to the player's angle ("-left"/"-right"); non-zero hides the weapon
    int32_t        requestedSize;      // blocks 3..13
    int32_t        requestedDetail;    // 0 full, 1 low
    int32_t        sizeChanged;        // a view-size change waits for R_ApplyViewSize
    int32_t        scaledWidth;        // view width in screen pixels
    int32_t        width;              // scaledWidth >> detailShift: columns drawn
    int32_t        height;
    int32_t        detailShift;        // 0 or 1
    int32_t        centerX, centerY;
    Fixed          centerXFrac, centerYFrac;
    Fixed          projection;         // = centerXFrac
    int32_t        windowX, windowY;
};

extern RenderView renderView;

// View tables, rebuilt by R_ApplyViewSize.
constexpr int32_t VIEWANGLE_ENTRIES = TAB_FINEANGLES / 2;   // one per fine tangent index
extern int32_t     viewAngleToX[VIEWANGLE_ENTRIES];   // view column of each angle, 0..width
extern BinaryAngle xToViewAngle[MAXVIEWWIDTH + 1];    // view-relative angle of each column
extern BinaryAngle clipAngle;                         // xToViewAngle[0]: half the field of view
extern Fixed       ySlope[MAXVIEWHEIGHT];
extern Fixed       distScale[MAXVIEWWIDTH];
extern int32_t     screenHeightArray[MAXVIEWWIDTH];   // every entry the view height
extern Fixed       weaponSpriteScale;                 // (width << 16) / 320
extern Fixed       weaponSpriteInverseScale;          // (320 << 16) / width

// Light tables: rows of the colormaps by light level and scale or distance.
extern const uint8_t *wallLights[LIGHTLEVELS][MAXLIGHTSCALE];
extern const uint8_t *fixedWallLights[MAXLIGHTSCALE];   // every entry the fixed colormap
extern const uint8_t *planeLights[LIGHTLEVELS][MAXLIGHTZ];
// The wall light row in use: set to fixedWallLights by the view set-up when
// the player has a fixed colormap (the wall code keeps it then).
extern const uint8_t *const *wallLightRow;

// The visit stamp validCount (p_maputl.h) is shared with the play
// simulation's searches: the view set-up advances it each frame so every
// sector's things are queued once.

// Start-up, after the renderer data can be loaded.
void R_Init();
// Menus: takes effect at the next R_ApplyViewSize.
void R_RequestViewSize(int32_t blocks, int32_t detail);
// Rebuilds the view window, drawers and tables from the request.
void R_ApplyViewSize();
// One frame of the player's view into the main screen. Returns false when the
// frame was abandoned (every visplane record in use): what was drawn stays.
bool R_RenderOneView(PlayerRecord *player);
// The per-frame view point, angle, light and fixed colormap.
void R_PrepareView(PlayerRecord *player);

// Directions and distances from the view point.
BinaryAngle R_AngleFromView(Fixed x, Fixed y);   // 0 at the view point itself
// R_AngleFromView of a vertex, kept in it for the rest of the frame.
extern uint32_t viewFrameNumber;   // advanced by R_PrepareView, never 0
inline BinaryAngle R_VertexAngleFromView(Vertex *v)
{
    if (v->viewAngleFrame != viewFrameNumber) {
        v->viewAngle = R_AngleFromView(v->x, v->y);
        v->viewAngleFrame = viewFrameNumber;
    }
    return v->viewAngle;
}
BinaryAngle R_AngleBetweenPoints(Fixed x1, Fixed y1, Fixed x2, Fixed y2);
Fixed       R_DistanceFromView(Fixed x, Fixed y);
// Scale of the current wall (wallNormalAngle, wallDistance) at a view angle.
Fixed       R_WallScaleAtAngle(BinaryAngle angle);
// From old to new by fraction (16.16), the short way unless that way is
// longer than three quarters of a turn.
BinaryAngle R_LerpAngle(BinaryAngle oldAngle, BinaryAngle newAngle, Fixed fraction);

// 0 front, 1 back.
int32_t R_PointSideOfNode(Fixed x, Fixed y, const BspNode *node);
int32_t R_PointSideOfSeg(Fixed x, Fixed y, const Seg *seg);
// The subsector containing the point (the first one when there are no nodes).
Subsector *R_LocateSubsector(Fixed x, Fixed y);
// Level set-up, once the nodes and the blockmap are read: the squares of the
// blockmap's area that lie wholly in one subsector, which R_LocateSubsector
// then answers without a descent (the same answer, found sooner). Its work
// is one step a node and a subsector at most, which it returns.
int64_t R_BuildSubsectorGrid();

// Settings bound to the configuration file; defaults before it is read.
extern int screenblocks;     // 10
extern int detaillevel;      // 0
extern int qel_screen_size;  // 10
