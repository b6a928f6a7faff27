// The automap: state, window, input and drawing.
#include "am_map.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d_loop.h"
#include "d_player.h"
#include "deh_str.h"
#include "g_game.h"
#include "i_system.h"
#include "i_video.h"
#include "m_fixed.h"
#include "m_menu.h"
#include "m_misc.h"
#include "p_actions.h"
#include "p_inter.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_tick.h"
#include "qel_diagnostics.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_main.h"
#include "v_video.h"
#include "w_wad.h"
#include "z_zone.h"

// Settings bound to the configuration file.
int joyb_toggle_automap = -1;
// KeyDown compares these in a fixed order and the first match wins, so two actions bound to one
// key run only the earlier one.
KeyCode key_map_north = KEY_UPARROW;
KeyCode key_map_south = KEY_DOWNARROW;
KeyCode key_map_east = KEY_RIGHTARROW;
KeyCode key_map_west = KEY_LEFTARROW;
KeyCode key_map_zoomin = '=';
KeyCode key_map_zoomout = '-';
KeyCode key_map_toggle = KEY_TAB;
KeyCode key_map_maxzoom = '0';
KeyCode key_map_follow = 'f';
KeyCode key_map_grid = 'g';
KeyCode key_map_mark = 'm';
KeyCode key_map_clearmark = 'c';
KeyCode key_qel_map_rotate = 'r';
KeyCode key_qel_map_overlay = 'o';
int qel_automap_secrets = 0;
int qel_automap_rotate = 0;
int qel_automap_overlay = 0;

// Gates input, ticking and drawing. It is separate from automap.stopped, which tells AMAP_Open
// whether an earlier opening still has to be undone.
int32_t automapActive;

// 1.0 in 16.16. As a zoom factor it means that no zoom key is held; StartState also uses it as a
// neutral scale.
constexpr int32_t NO_ZOOM      = 0x10000;
constexpr int64_t GRID_STEP    = 0x80000;   // 128 map units
constexpr int32_t FRAME_WIDTH  = 320;
constexpr int32_t FRAME_HEIGHT = 168;

// Colours (play palette indices).
constexpr int32_t COLOR_BACKGROUND = 0;
constexpr int32_t COLOR_GRID       = 104;
constexpr int32_t COLOR_WALL       = 176;
constexpr int32_t COLOR_TELEPORTER = 184;
constexpr int32_t COLOR_FLOOR_STEP = 64;
constexpr int32_t COLOR_CEIL_STEP  = 231;
constexpr int32_t COLOR_FLAT       = 96;
constexpr int32_t COLOR_UNSEEN     = 99;
constexpr int32_t COLOR_ARROW      = 209;
constexpr int32_t COLOR_INVISIBLE  = 246;
constexpr int32_t COLOR_ITEM       = 112;
// Indexed by player slot, so the order follows players[].
constexpr int32_t netArrowColors[MAXPLAYERS] = {112, 96, 64, 176};

constexpr int16_t SPECIAL_TELEPORT     = 39;
constexpr int16_t SECTOR_SECRET        = 9;

// One stroke of a shape drawn around its own origin. The arrow is stored in map-space steps (4096
// to a map unit) and drawn unscaled; the triangle is scaled by the thing's radius.
struct ShapeLine {
    int32_t x1, y1, x2, y2;
};

// The first 7 lines are the arrow; the others show at reveal levels 1 and 2.
constexpr ShapeLine playerArrow[] = {
    {-65536, 0, 74898, 0},
    {74898, 0, 37449, 18724},
    {74898, 0, 37449, -18724},
    {-65536, 0, -84260, 18724},
    {-65536, 0, -84260, -18724},
    {-46812, 0, -65536, 18724},
    {-46812, 0, -65536, -18724},
    {-37449, 0, -37449, -12483},
    {-37449, -12483, -24966, -12483},
    {-24966, -12483, -24966, 18724},
    {-12483, 0, -12483, -12483},
    {-12483, -12483, 0, -12483},
    {0, -12483, 0, 18724},
    {12483, 18724, 12483, -10699},
    {12483, -10699, 14823, -13039},
    {14823, -13039, 19972, -10699},
};
// Both counts must stay within playerArrow: 7 lines for the arrow and 9 more when revealed make
// 16.
constexpr int32_t ARROW_LINES = 7;
constexpr int32_t ARROW_LINES_REVEALED = 16;

// In units of one radius (0x10000).
constexpr ShapeLine thingTriangle[] = {
    {-32768, -45875, 65536, 0},
    {65536, 0, -32768, 45875},
    {-32768, 45875, -32768, -45875},
};

static int32_t clipFailures;   // the running count of the "yuck" report

// Closed, following, no level seen yet.
static AutomapState StartState()
{
    AutomapState m = AutomapState();
    m.stopped = 1;
    // Matches no real level, so the first AMAP_Open runs InitLevel.
    m.lastMap = m.lastEpisode = -1;
    m.follow = 1;
    m.pulseGrey = 80;
    m.pulseGreyUp = 1;
    m.pulseRed = 176;
    m.pulseRedUp = 1;
    m.zoomMapToFrame = m.zoomFrameToMap = NO_ZOOM;
    m.mapToFrame = m.frameToMap = NO_ZOOM;
    m.frameWidth = FRAME_WIDTH;
    m.frameHeight = FRAME_HEIGHT;
    for (AutomapPoint &mark : m.marks)
        mark.x = -1;
    return m;
}

AutomapState automap = StartState();

void AMAP_ResetForTest()
{
    automapActive = 0;
    automap = StartState();
    clipFailures = 0;
}

//
// Scale and window
//

// A map-space distance in frame pixels.
static int64_t MapToFrame(int64_t d)
{
    // The scale is in 16.16 pixels per 0x10000 map-space steps (16 map units), so the product
    // carries 32 fraction bits. At scale 0x10000 a distance of 0x80000 gives 8 pixels.
    return (d * automap.mapToFrame) >> 32;
}

// A pixel count in map-space steps.
static int64_t FrameToMap(int64_t p)
{
    return ((p << 16) * automap.frameToMap) >> 16;
}

// The far corners are derived values that MapOutcode clips against, so this has to follow a change
// of the window's position or size.
static void SetWindowCorners()
{
    automap.windowX2 = automap.windowX + automap.windowWidth;
    automap.windowY2 = automap.windowY + automap.windowHeight;
}

// Changes the size only. The position stays put, so callers that want to keep the centre must
// shift windowX and windowY themselves.
static void SizeWindowFromScale()
{
    automap.windowWidth = FrameToMap(automap.frameWidth);
    automap.windowHeight = FrameToMap(automap.frameHeight);
}

// Frame interpolation is in force: uncapped frames and a tic that advanced the world.
static bool Interpolating()
{
    return qel_uncapped_fps && worldTickCount > worldTickCopy;
}

static bool RotateMode()
{
    return qel_automap_rotate != 0;
}

// Advances the colour animation by one step. Grey swings between 80 and 96 on each call, red
// between 176 and 186 on odd tics. The turning points are tested for equality, so the start values
// must lie in range and the step must stay 1.
static void BlinkStep()
{
    AutomapState &m = automap;
    if (gametic & 1) {
        m.pulseRed += m.pulseRedUp ? 1 : -1;
        if (m.pulseRed == 186)
            m.pulseRedUp = 0;
        else if (m.pulseRed == 176)
            m.pulseRedUp = 1;
        // Runs through 172 to 181, one colour per odd tic: gametic 7 gives 172 + 3 = 175.
        m.cycleRed = 172 + ((gametic >> 1) % 10);
    }
    m.pulseGrey += m.pulseGreyUp ? 1 : -1;
    if (m.pulseGrey == 96)
        m.pulseGreyUp = 0;
    else if (m.pulseGrey == 80)
        m.pulseGreyUp = 1;
}

// Measures the level and derives the zoom limits and the opening scale from it. It also empties
// the marks, which otherwise survive closing and reopening the map.
static void InitLevel()
{
    AutomapState &m = automap;
    m.frameX = m.frameY = 0;
    m.frameWidth = FRAME_WIDTH;
    m.frameHeight = FRAME_HEIGHT;
    for (AutomapPoint &mark : m.marks)
        mark.x = -1;
    m.nextMark = 0;

    int32_t minX = 0x7FFFFFFF, minY = 0x7FFFFFFF, maxX = -0x7FFFFFFF, maxY = -0x7FFFFFFF;
    for (int32_t i = 0; i < numVertexes; i++) {
        if (vertexes[i].x < minX)
            minX = vertexes[i].x;
        else if (vertexes[i].x > maxX)
            maxX = vertexes[i].x;
        if (vertexes[i].y < minY)
            minY = vertexes[i].y;
        else if (vertexes[i].y > maxY)
            maxY = vertexes[i].y;
    }
    // The bounds move from 16.16 level coordinates to map space, where 4096 steps make a map unit,
    // to match the window fields.
    m.minX = minX >> 4;
    m.minY = minY >> 4;
    m.maxX = maxX >> 4;
    m.maxY = maxY >> 4;

    // The scale at which the level's width just fills the frame. A level 5120 map units wide spans
    // 0x1400000 steps, which gives 0x10000, or 16 map units to a pixel.
    const int32_t a = FX_Divide(FRAME_WIDTH << 16, m.maxX - m.minX);
    const int32_t b = FX_Divide(m.frameHeight << 16, m.maxY - m.minY);
    // The smaller of the two scales shows the whole level in both directions.
    m.minScale = a < b ? a : b;
    // The closest zoom: 0x20000 steps, or 32 map units, fill the frame's height, at a scale of
    // 84.0.
    m.maxScale = FX_Divide(m.frameHeight << 16, 0x20000);

    // Opens at about 1.43 times the smallest scale (a division by 0.7), or at the smallest scale
    // itself if that would pass the upper limit.
    m.mapToFrame = FX_Divide(m.minScale, 0xB333);
    if (m.mapToFrame > m.maxScale)
        m.mapToFrame = m.minScale;
    m.frameToMap = FX_Divide(0x10000, m.mapToFrame);

    // Deathmatch shows the level as already explored. DrawLines still hides lines flagged
    // ML_DONTDRAW at reveal level 0.
    if (gameFlow.deathmatch)
        for (int32_t i = 0; i < numLines; i++)
            lines[i].flags |= ML_MAPPED;

    // AMAP_Open compares these with the current level, so reopening on the same level keeps marks
    // and scale.
    m.lastEpisode = gameFlow.episode;
    m.lastMap = gameFlow.map;
}

// Loading, drawing and releasing a digit all build its name here, so that they refer to the same
// lump.
static void MarkDigitName(char *name, size_t size, int32_t digit)
{
    DEH_FormatToBuffer(name, size, "AMMNUM%d", digit);
}

// Only digits that were cached: the map may be closed without having been opened.
static void ReleaseMarkDigits()
{
    for (int32_t i = 0; i < AUTOMAP_MARKS; i++) {
        if (automap.markDigits[i].data == nullptr)
            continue;
        char name[9];
        MarkDigitName(name, sizeof(name), i);
        W_ReleaseLumpName(name);
        // An empty patch marks the digit as released, so closing twice does not release it twice.
        automap.markDigits[i] = Patch();
    }
}

// Starts a view centred on the displayed player at the current scale, with no pan or zoom in
// progress. The scale must be valid already, because the window size is computed from it before
// the window is centred.
void AMAP_ActivateView()
{
    AutomapState &m = automap;
    automapActive = 1;
    m.zoomMapToFrame = m.zoomFrameToMap = NO_ZOOM;
    m.panX = m.panY = 0;
    SizeWindowFromScale();
    m.viewedPlayer = &players[gameFlow.displayPlayer];
    const MapObject *mo = P_ObjectOrDummy(m.viewedPlayer->mapObject);
    m.windowX = (mo->x >> 4) - m.windowWidth / 2;
    m.windowY = (mo->y >> 4) - m.windowHeight / 2;
    // AMAP_MoveWindow rebuilds the position from these two, so they need the new place first;
    // otherwise it would put the window back where it last stood.
    m.prevWindowX = m.windowX;
    m.prevWindowY = m.windowY;
    m.prevScale = m.mapToFrame;
    BlinkStep();
    AMAP_MoveWindow();
    // Gives ToggleMaxZoom a window to return to even when bigState is still set, since AMAP_Close
    // leaves that flag alone.
    m.savedWindowX = m.windowX;
    m.savedWindowY = m.windowY;
    m.savedWindowWidth = m.windowWidth;
    m.savedWindowHeight = m.windowHeight;
}

void AMAP_Open()
{
    AutomapState &m = automap;
    // Opening an open map first gives back its cached digits, so that the loads below stay
    // balanced with releases.
    if (!m.stopped) {
        ReleaseMarkDigits();
        automapActive = 0;
    }
    m.stopped = 0;
    // Has to come before AMAP_ActivateView, which sizes the window from the scale set here.
    if (m.lastEpisode != gameFlow.episode || m.lastMap != gameFlow.map)
        InitLevel();
    AMAP_ActivateView();
    for (int32_t i = 0; i < AUTOMAP_MARKS; i++) {
        char name[9];
        MarkDigitName(name, sizeof(name), i);
        m.markDigits[i] = V_CachePatchName(name, ZONE_STATIC);
    }
}

void AMAP_Close()
{
    ReleaseMarkDigits();
    automapActive = 0;
    automap.stopped = 1;
}

// The toggle key's and the joystick button's close.
static void CloseByUser()
{
    // With the flag left set, the first press of the maximum zoom key after reopening would
    // restore the saved window instead of showing the whole level.
    automap.bigState = 0;
    AMAP_Close();
}

void AMAP_MoveWindow()
{
    AutomapState &m = automap;
    // Panning ends follow mode. KeyDown refuses new pans while following, but a pan key held when
    // follow is switched on still gets here and switches it off again.
    if (m.panX || m.panY)
        m.follow = 0;
    int64_t dx = m.panX, dy = m.panY;
    // The pan values are the distance for a whole tic, so an interpolated frame takes the share of
    // the tic that has passed.
    if (Interpolating()) {
        dx = FX_Multiply(Fixed(m.panX), I_FractionalTic);
        dy = FX_Multiply(Fixed(m.panY), I_FractionalTic);
    }
    if (RotateMode()) {
        // The pan is turned against the map's rotation so that it runs along the screen's axes.
        // With rotateAngle at ANG_90, a pan to the right becomes a move south in the level, which
        // the rotated map shows as right.
        const uint32_t f = BinaryAngle(0 - m.rotateAngle) >> TAB_ANGLETOFINESHIFT;
        const Fixed c = TAB_FineCosine[f], s = TAB_FineSine[f];
        const int64_t rx = int64_t(FX_Multiply(Fixed(dx), c)) - FX_Multiply(Fixed(dy), s);
        const int64_t ry = int64_t(FX_Multiply(Fixed(dx), s)) + FX_Multiply(Fixed(dy), c);
        dx = rx;
        dy = ry;
    }
    // from the origin of the last tic, so frames within one tic do not add up
    m.windowX = m.prevWindowX + dx;
    m.windowY = m.prevWindowY + dy;

    // The window's centre, not its edges, is held inside the level's bounds, so up to half the
    // view can lie beyond the level.
    if (m.windowX + m.windowWidth / 2 > m.maxX)
        m.windowX = m.maxX - m.windowWidth / 2;
    else if (m.windowX + m.windowWidth / 2 < m.minX)
        m.windowX = m.minX - m.windowWidth / 2;
    if (m.windowY + m.windowHeight / 2 > m.maxY)
        m.windowY = m.maxY - m.windowHeight / 2;
    else if (m.windowY + m.windowHeight / 2 < m.minY)
        m.windowY = m.minY - m.windowHeight / 2;
    SetWindowCorners();
}

// Brings the window up to date for the frame about to be drawn. The rotation centre is computed
// last because following, zooming and panning all move the window.
void AMAP_UpdateWindow()
{
    AutomapState &m = automap;
    if (m.follow) {
        m.windowX = (renderView.x >> 4) - m.windowWidth / 2;
        m.windowY = (renderView.y >> 4) - m.windowHeight / 2;
        SetWindowCorners();
    }
    // zoomFrameToMap serves only as the sign that a zoom key is held; the inverse scale is
    // recomputed from mapToFrame and not multiplied by it.
    if (m.zoomFrameToMap != NO_ZOOM) {
        // Each interpolated frame starts again from the scale at the last tic; otherwise the zoom
        // factor would compound with the frame rate.
        if (Interpolating())
            m.mapToFrame = m.prevScale;
        m.mapToFrame = FX_Multiply(m.mapToFrame, m.zoomMapToFrame);
        m.frameToMap = FX_Divide(0x10000, m.mapToFrame);
        // The inverse scale is recomputed with each clamp, as the two must stay reciprocal for the
        // window size to match what is drawn.
        if (m.mapToFrame < m.minScale) {
            m.mapToFrame = m.minScale;
            m.frameToMap = FX_Divide(0x10000, m.mapToFrame);
        } else if (m.mapToFrame > m.maxScale) {
            m.mapToFrame = m.maxScale;
            m.frameToMap = FX_Divide(0x10000, m.mapToFrame);
        }
        const int64_t oldWidth = m.windowWidth, oldHeight = m.windowHeight;
        SizeWindowFromScale();
        // Shifting by half the change in size keeps the same map point in the middle of the frame.
        m.windowX += oldWidth / 2 - m.windowWidth / 2;
        m.windowY += oldHeight / 2 - m.windowHeight / 2;
        SetWindowCorners();
    }
    if (m.panX || m.panY)
        AMAP_MoveWindow();
    if (RotateMode()) {
        m.rotateCentreX = m.windowX + m.windowWidth / 2;
        m.rotateCentreY = m.windowY + m.windowHeight / 2;
        // Turns the player's direction upwards: facing east (angle 0) gives a rotation of ANG_90.
        // With the overlay on and follow off the last angle is kept, so the map does not turn with
        // the player.
        if ((m.follow || !qel_automap_overlay) && m.viewedPlayer != nullptr)
            m.rotateAngle = ANG_90 - P_ObjectOrDummy(m.viewedPlayer->mapObject)->angle;
    }
}

void AMAP_Tick()
{
    if (!automapActive)
        return;
    // Snapshot for the tic to come. AMAP_MoveWindow and AMAP_UpdateWindow work from these values,
    // so it belongs to the tic and not to the frame.
    automap.prevScale = automap.mapToFrame;
    automap.prevWindowX = automap.windowX;
    automap.prevWindowY = automap.windowY;
    BlinkStep();
}

// Picks the colour of secret sectors: a fixed index for the stock palette, otherwise the loaded
// palette's nearest match to magenta.
void AMAP_InitSecretColor()
{
    if (stockPalette) {
        automap.secretColor = 252;
        return;
    }
    const uint8_t *palette = static_cast<const uint8_t *>(W_CacheLumpName(DEH_LookupString("PLAYPAL"), ZONE_CACHE));
    automap.secretColor = V_NearestPaletteIndex(palette, 255, 0, 255);
}

//
// Events
//

static void Say(const char *text)
{
    // No player is set until the map has been activated once, so the console player stands in
    // until then.
    PlayerRecord *p = automap.viewedPlayer ? automap.viewedPlayer : &players[gameFlow.consolePlayer];
    P_SetPlayerMessage(p, DEH_LookupString(text), 0, nullptr);
}

// Switches between the whole level and the window in use before. The window is saved on the way
// out, so zooming or panning in the whole-level view is dropped on the way back.
static void ToggleMaxZoom()
{
    AutomapState &m = automap;
    m.bigState = !m.bigState;
    if (m.bigState) {
        m.savedWindowX = m.windowX;
        m.savedWindowY = m.windowY;
        m.savedWindowWidth = m.windowWidth;
        m.savedWindowHeight = m.windowHeight;
        m.mapToFrame = m.minScale;
        m.frameToMap = FX_Divide(0x10000, m.minScale);
        SizeWindowFromScale();
        // Keeps the old centre: half the old width is added and half the new one taken away.
        m.windowX = m.savedWindowX + m.savedWindowWidth / 2 - m.windowWidth / 2;
        m.windowY = m.savedWindowY + m.savedWindowHeight / 2 - m.windowHeight / 2;
        SetWindowCorners();
        return;
    }
    m.windowWidth = m.savedWindowWidth;
    m.windowHeight = m.savedWindowHeight;
    // While following, the player may have moved since the window was saved, so only its size is
    // reused and it is centred afresh.
    if (m.follow) {
        const MapObject *mo = P_ObjectOrDummy(m.viewedPlayer->mapObject);
        m.windowX = (mo->x >> 4) - m.windowWidth / 2;
        m.windowY = (mo->y >> 4) - m.windowHeight / 2;
    } else {
        m.windowX = m.savedWindowX;
        m.windowY = m.savedWindowY;
    }
    SetWindowCorners();
    // The scale itself is not saved but recovered from the width: a window of 0x1400000 steps over
    // 320 pixels gives 0x10000.
    m.mapToFrame = FX_Divide(m.frameWidth << 16, Fixed(m.windowWidth));
    m.frameToMap = FX_Divide(0x10000, m.mapToFrame);
}

static void AddMark()
{
    AutomapState &m = automap;
    static char text[20];
    // Built before nextMark advances, so the number in the message is the slot used and the digit
    // drawn on the map.
    M_FormatBounded(text, sizeof(text), "%s %d", DEH_LookupString("Marked Spot"), m.nextMark);
    P_SetPlayerMessage(m.viewedPlayer, text, 0, nullptr);
    AutomapPoint &mark = m.marks[m.nextMark];
    if (m.follow) {
        const MapObject *mo = P_ObjectOrDummy(m.viewedPlayer->mapObject);
        mark.x = mo->x >> 4;
        mark.y = mo->y >> 4;
    } else {
        mark.x = m.windowX + m.windowWidth / 2;
        mark.y = m.windowY + m.windowHeight / 2;
    }
    // The slots form a ring, so once all are used the next mark replaces the oldest.
    m.nextMark = (m.nextMark + 1) % AUTOMAP_MARKS;
}

// Returns 1 when the map used the key and 0 to leave it to others. Pan and zoom keys only record a
// speed here, which AMAP_UpdateWindow applies when the map is drawn.
static int32_t KeyDown(KeyCode key)
{
    AutomapState &m = automap;
    // panStep is in 16.16 pixels, so the pan covers the same distance on screen at any scale. At
    // scale 0x10000, 0x40000 comes to 4 pixels.
    const int64_t pan = (m.panStep * m.frameToMap) >> 16;
    if (key == key_map_east || key == key_map_west) {
        // While following, the pan keys are not consumed, so they keep their use outside the map.
        if (m.follow)
            return 0;
        m.panX = key == key_map_east ? pan : -pan;
    } else if (key == key_map_north || key == key_map_south) {
        if (m.follow)
            return 0;
        m.panY = key == key_map_north ? pan : -pan;
    } else if (key == key_map_zoomout) {
        // Zooming out shrinks pixels per map unit, so the two factors are swapped compared with
        // zooming in.
        m.zoomMapToFrame = m.zoomOutMapToFrame;
        m.zoomFrameToMap = m.zoomInMapToFrame;
    } else if (key == key_map_zoomin) {
        m.zoomMapToFrame = m.zoomInMapToFrame;
        m.zoomFrameToMap = m.zoomOutMapToFrame;
    } else if (key == key_map_toggle) {
        CloseByUser();
    } else if (key == key_map_maxzoom) {
        ToggleMaxZoom();
    } else if (key == key_map_follow) {
        m.follow = !m.follow;
        Say(m.follow ? "Follow Mode ON" : "Follow Mode OFF");
    } else if (key == key_map_grid) {
        m.grid = !m.grid;
        Say(m.grid ? "Grid ON" : "Grid OFF");
    } else if (key == key_map_mark) {
        AddMark();
    } else if (key == key_map_clearmark) {
        // An x of -1 marks an empty slot, which DrawMarks skips; y is not looked at.
        for (AutomapPoint &mark : m.marks)
            mark.x = -1;
        m.nextMark = 0;
        Say("All Marks Cleared");
    } else if (key == key_qel_map_rotate) {
        // This and the overlay key flip the configuration settings themselves, so the choice
        // outlives closing the map.
        qel_automap_rotate = !qel_automap_rotate;
        Say(qel_automap_rotate ? "ROTATE MODE ON" : "ROTATE MODE OFF");
    } else if (key == key_qel_map_overlay) {
        qel_automap_overlay = !qel_automap_overlay;
        Say(qel_automap_overlay ? "OVERLAY MODE ON" : "OVERLAY MODE OFF");
    } else {
        return 0;
    }
    return 1;
}

static void KeyUp(KeyCode key)
{
    AutomapState &m = automap;
    if ((key == key_map_east || key == key_map_west) && !m.follow)
        m.panX = 0;
    else if ((key == key_map_north || key == key_map_south) && !m.follow)
        m.panY = 0;
    else if (key == key_map_zoomout || key == key_map_zoomin)
        m.zoomMapToFrame = m.zoomFrameToMap = NO_ZOOM;
}

// Takes the toggle key or button while closed, and the map keys while open. Returns 1 for a
// consumed event.
int32_t AMAP_HandleEvent(const InputEvent *event)
{
    AutomapState &m = automap;
    const bool run = G_IsRunHeld();
    // A pan of 8 pixels a tic while running and 4 otherwise. KeyDown reads these values, so they
    // are set before it is called.
    m.panStep = run ? 0x80000 : 0x40000;
    // Factors in 16.16: about 1/1.08 and 1.08 while running, 1/1.04 and 1.04 otherwise. Each pair
    // is nearly reciprocal, so a step in and a step out cancel.
    m.zoomOutMapToFrame = run ? 60681 : 63015;
    m.zoomInMapToFrame = run ? 70778 : 68157;

    if (event->type == EV_JOYSTICK) {
        // The range check keeps the shift within the 32 button bits; the default of -1 leaves the
        // button unbound.
        if (joyb_toggle_automap < 0 || joyb_toggle_automap > 31 || !(event->data1 & (1 << joyb_toggle_automap)))
            return 0;
        joystickWaitUntil = int32_t(I_TicsSinceStart()) + 5;
        if (automapActive)
            CloseByUser();
        else
            AMAP_Open();
        return 1;
    }
    if (!automapActive) {
        if (event->type == EV_KEYDOWN && event->data1 == key_map_toggle) {
            AMAP_Open();
            return 1;
        }
        return 0;
    }
    if (event->type == EV_KEYDOWN)
        return KeyDown(event->data1);
    if (event->type == EV_KEYUP)
        KeyUp(event->data1);
    // Key releases are reported as unused even after KeyUp has acted, so a key pressed before the
    // map opened can still be released elsewhere.
    return 0;
}

//
// Drawing
//

// The level coordinate (16.16) in map space.
static int64_t ToMap(Fixed v)
{
    return v >> 4;
}

// Turns a map-space point about the window's centre. AMAP_UpdateWindow must have set that centre
// for the frame. At a quarter turn, a point 10 steps right of the centre ends up 10 steps above
// it.
void AMAP_RotatePoint(AutomapPoint *point)
{
    const AutomapState &m = automap;
    // While following, or without the overlay, the angle comes from the render view, so the map
    // turns with the drawn frame; otherwise it stays at the stored angle.
    const BinaryAngle angle = (m.follow || !qel_automap_overlay) ? ANG_90 - renderView.angle : m.rotateAngle;
    const uint32_t f = angle >> TAB_ANGLETOFINESHIFT;
    const Fixed c = TAB_FineCosine[f], s = TAB_FineSine[f];
    // The centre is subtracted in 64 bits before narrowing, so only the offset has to fit a 32-bit
    // Fixed.
    const Fixed x = Fixed(point->x - m.rotateCentreX);
    const Fixed y = Fixed(point->y - m.rotateCentreY);
    point->x = int64_t(FX_Multiply(x, c)) - FX_Multiply(y, s) + m.rotateCentreX;
    point->y = int64_t(FX_Multiply(x, s)) + FX_Multiply(y, c) + m.rotateCentreY;
}

// Says on which sides a point lies outside the window: 8 above, 4 below, 1 left, 2 right. If the
// codes of both ends share a bit, the whole line is beyond that side.
static int32_t MapOutcode(const AutomapPoint &p)
{
    const AutomapState &m = automap;
    int32_t code = 0;
    if (p.y > m.windowY2)
        code |= 8;
    if (p.y < m.windowY)
        code |= 4;
    if (p.x < m.windowX)
        code |= 1;
    if (p.x > m.windowX2)
        code |= 2;
    return code;
}

// The same side bits as MapOutcode, but in pixels, where y grows downwards, so a negative y is
// above.
static int32_t FrameOutcode(int32_t x, int32_t y)
{
    int32_t code = 0;
    if (y < 0)
        code |= 8;
    else if (y >= automap.frameHeight)
        code |= 4;
    if (x >= automap.frameWidth)
        code |= 2;
    else if (x < 0)
        code |= 1;
    return code;
}

// Cuts the line to the frame; false when nothing of it is left. The
// intersections are formed in 64 bits: a long line seen at the closest zoom
// reaches far beyond the frame, and 32-bit products of such ends wrap.
static bool ClipToFrame(const AutomapLine *ml, int32_t *x1, int32_t *y1, int32_t *x2, int32_t *y2)
{
    const AutomapState &m = automap;
    // A cheap rejection in map space, before the conversion to 32-bit pixels.
    if (MapOutcode(ml->a) & MapOutcode(ml->b))
        return false;

    int32_t ax = int32_t(m.frameX + MapToFrame(ml->a.x - m.windowX));
    // Map y grows upwards and frame y downwards, hence the subtraction. The window's lower edge
    // lands on row 168, one past the last, and the loop below pulls it in.
    int32_t ay = int32_t(m.frameY + m.frameHeight - MapToFrame(ml->a.y - m.windowY));
    int32_t bx = int32_t(m.frameX + MapToFrame(ml->b.x - m.windowX));
    int32_t by = int32_t(m.frameY + m.frameHeight - MapToFrame(ml->b.y - m.windowY));
    int32_t codeA = FrameOutcode(ax, ay), codeB = FrameOutcode(bx, by);
    if (codeA & codeB)
        return false;

    const int32_t w = m.frameWidth, h = m.frameHeight;
    // Each pass moves one outside end to the edge it crosses. An end may need two passes, as it
    // can still be outside on another side.
    while (codeA | codeB) {
        const int32_t code = codeA ? codeA : codeB;
        int64_t x, y;
        if (code & 8) {
            // The divisor cannot be 0: the ends share no side bit, so the other end is not above
            // the frame too. From (10, -10) to (30, 10) the cut is at x = 10 + 20 * -10 / -20 =
            // 20.
            x = ax + int64_t(bx - ax) * ay / (ay - by);
            y = 0;
        } else if (code & 4) {
            x = ax + int64_t(bx - ax) * (ay - h) / (ay - by);
            y = h - 1;
        } else if (code & 2) {
            y = ay + int64_t(by - ay) * (w - 1 - ax) / (bx - ax);
            x = w - 1;
        } else {
            y = ay + int64_t(ay - by) * ax / (bx - ax);
            x = 0;
        }
        if (codeA) {
            ax = int32_t(x);
            ay = int32_t(y);
            codeA = FrameOutcode(ax, ay);
        } else {
            bx = int32_t(x);
            by = int32_t(y);
            codeB = FrameOutcode(bx, by);
        }
        // Catches a line that passes a corner of the frame without entering it, which shows only
        // after an end has been moved.
        if (codeA & codeB)
            return false;
    }
    *x1 = ax;
    *y1 = ay;
    *x2 = bx;
    *y2 = by;
    return true;
}

static void DrawFrameLine(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t color)
{
    const int32_t w = automap.frameWidth, h = automap.frameHeight;
    // The pixel writes below have no bounds checks of their own, so both ends must lie in the
    // frame; every point between them then does too.
    if (ax < 0 || ax >= w || ay < 0 || ay >= h || bx < 0 || bx >= w || by < 0 || by >= h) {
        DEH_FilePrintFormatted(stderr, "yuck %d \r", clipFailures++);
        return;
    }
    const int32_t dx = bx - ax, dy = by - ay;
    const int32_t stepX = dx < 0 ? -1 : 1, stepY = dy < 0 ? -1 : 1;
    const int32_t twoDx = 2 * abs(dx), twoDy = 2 * abs(dy);
    int32_t x = ax, y = ay;
    const uint8_t c = uint8_t(color);
    // The frame width doubles as the row length of ScreenBuffer. When both ends coincide, this is
    // the only pixel drawn.
    ScreenBuffer[y * w + x] = c;
    // Steps along the longer axis and moves on the other when the error reaches 0. From (0, 0) to
    // (4, 2) the pixels are (0,0), (1,1), (2,1), (3,2) and (4,2).
    if (twoDy < twoDx) {
        int32_t error = twoDy - twoDx / 2;
        while (x != bx) {
            if (error >= 0) {
                y += stepY;
                error -= twoDx;
            }
            x += stepX;
            error += twoDy;
            ScreenBuffer[y * w + x] = c;
        }
    } else {
        int32_t error = twoDx - twoDy / 2;
        while (y != by) {
            if (error >= 0) {
                x += stepX;
                error -= twoDy;
            }
            y += stepY;
            error += twoDx;
            ScreenBuffer[y * w + x] = c;
        }
    }
}

// Expects map-space ends that are already rotated; no rotation takes place from here on.
void AMAP_DrawMapLine(const AutomapLine *line, int32_t color)
{
    int32_t x1, y1, x2, y2;
    if (ClipToFrame(line, &x1, &y1, &x2, &y2))
        DrawFrameLine(x1, y1, x2, y2, color);
}

// A shape point scaled (16.16, 0 none) and turned by the fine angle (0 none).
static AutomapPoint ShapePoint(int32_t px, int32_t py, int32_t scale, BinaryAngle angle)
{
    if (scale) {
        px = FX_Multiply(scale, px);
        py = FX_Multiply(scale, py);
    }
    if (angle) {
        const uint32_t f = angle >> TAB_ANGLETOFINESHIFT;
        const Fixed c = TAB_FineCosine[f], s = TAB_FineSine[f];
        const int32_t rx = FX_Multiply(px, c) - FX_Multiply(py, s);
        const int32_t ry = FX_Multiply(px, s) + FX_Multiply(py, c);
        px = rx;
        py = ry;
    }
    return {px, py};
}

// Scales and turns the shape about its own origin first and only then moves it to x, y, so the
// angle does not affect its place.
static void DrawShape(const ShapeLine *shape, int32_t count, int32_t scale, BinaryAngle angle, int32_t color,
                      int64_t x, int64_t y)
{
    for (int32_t i = 0; i < count; i++) {
        AutomapPoint a = ShapePoint(shape[i].x1, shape[i].y1, scale, angle);
        AutomapPoint b = ShapePoint(shape[i].x2, shape[i].y2, scale, angle);
        AutomapLine line = {{a.x + x, a.y + y}, {b.x + x, b.y + y}};
        AMAP_DrawMapLine(&line, color);
    }
}

void AMAP_DrawThingTriangle(int32_t scale, BinaryAngle angle, int32_t color, int32_t x, int32_t y)
{
    // Only the heading gets the map's rotation here. The position must come in already rotated, as
    // ThingPlace delivers it.
    if (RotateMode())
        angle += automap.rotateAngle;
    DrawShape(thingTriangle, 3, scale, angle, color, x, y);
}

// Takes 16.16 level coordinates, unlike AMAP_DrawMapLine, and does the conversion and rotation
// itself. AMAP_Draw hands it to the diagnostics hook as the drawing callback.
void AMAP_DrawDiagLine(int32_t color, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    AutomapLine line = {{ToMap(x1), ToMap(y1)}, {ToMap(x2), ToMap(y2)}};
    if (RotateMode()) {
        AMAP_RotatePoint(&line.a);
        AMAP_RotatePoint(&line.b);
    }
    AMAP_DrawMapLine(&line, color);
}

static void DrawGridLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2)
{
    AutomapLine line = {{x1, y1}, {x2, y2}};
    if (RotateMode()) {
        AMAP_RotatePoint(&line.a);
        AMAP_RotatePoint(&line.b);
    }
    AMAP_DrawMapLine(&line, COLOR_GRID);
}

// The first grid line at or past start: the remainder keeps the sign of the
// offset, so a start before the origin moves forward to the next line.
static int64_t GridStart(int64_t start, int64_t origin)
{
    // The remainder pulls start towards the origin: an offset of -0x90000 becomes -0x80000, and
    // 0x90000 becomes 0x80000. A line that falls before the window this way is left to the
    // clipping.
    const int64_t off = start - origin;
    if (off % GRID_STEP)
        start -= off % GRID_STEP;
    return start;
}

static void DrawGrid()
{
    const AutomapState &m = automap;
    // The grid is anchored at the blockmap's origin, so its 128-unit squares coincide with the
    // blocks.
    const int64_t originX = ToMap(blockmap.originX), originY = ToMap(blockmap.originY);
    int64_t x0 = m.windowX, x1 = m.windowX + m.windowWidth;
    int64_t y0 = m.windowY, y1 = m.windowY + m.windowHeight;
    int64_t vx0 = x0, vx1 = x1, vy0 = y0, vy1 = y1;   // ranges of the vertical lines
    int64_t hx0 = x0, hx1 = x1, hy0 = y0, hy1 = y1;   // and of the horizontal ones
    if (RotateMode()) {
        // wide enough that the turned window stays covered
        vx0 = x0 - m.windowHeight / 2;
        // Half the other dimension on each side is enough for any turn. A frame of 320 by 168 has
        // a half diagonal of about 181 pixels, while the widened range reaches 160 + 84 = 244 from
        // the centre.
        vx1 = x1 + m.windowHeight / 2;
        vy0 = y0 - m.windowWidth / 2;
        vy1 = y1 + m.windowWidth / 2;
        hy0 = vy0;
        hy1 = vy1;
        hx0 = vx0;
        hx1 = vx1;
    }
    for (int64_t x = GridStart(vx0, originX); x < vx1; x += GRID_STEP)
        DrawGridLine(x, vy0, x, vy1);
    for (int64_t y = GridStart(hy0, originY); y < hy1; y += GRID_STEP)
        DrawGridLine(hx0, y, hx1, y);
}

// Draws the level's lines, each in the colour of the first case that fits, so the order of the
// tests decides which property shows.
static void DrawLines()
{
    const AutomapState &m = automap;
    const bool secrets = qel_automap_secrets != 0;
    const bool allMap = m.viewedPlayer && m.viewedPlayer->powers[PW_ALLMAP];
    for (int32_t i = 0; i < numLines; i++) {
        const Line &ld = lines[i];
        AutomapLine line = {{ToMap(ld.v1->x), ToMap(ld.v1->y)}, {ToMap(ld.v2->x), ToMap(ld.v2->y)}};
        if (RotateMode()) {
            AMAP_RotatePoint(&line.a);
            AMAP_RotatePoint(&line.b);
        }
        // The line flags count only at reveal level 0; higher levels show unseen and hidden lines
        // as well.
        if (m.revealLevel == 0) {
            if (!(ld.flags & ML_MAPPED)) {
                // The all-map power shows lines not yet seen in one colour, without telling what
                // kind they are.
                if (allMap && !(ld.flags & ML_DONTDRAW))
                    AMAP_DrawMapLine(&line, COLOR_UNSEEN);
                continue;
            }
            if (ld.flags & ML_DONTDRAW)
                continue;
        }
        const Sector *front = ld.frontSector, *back = ld.backSector;
        int32_t color;
        if (back == nullptr) {
            color = (secrets && front && front->special == SECTOR_SECRET) ? m.secretColor : COLOR_WALL;
        } else if (ld.special == SPECIAL_TELEPORT) {
            color = COLOR_TELEPORTER;
        } else if (ld.flags & ML_SECRET) {
            // Looks like a solid wall and is tested before the secret sectors, so a hidden door is
            // not given away even with secrets shown.
            color = COLOR_WALL;
        } else if (secrets && ((front && front->special == SECTOR_SECRET) || back->special == SECTOR_SECRET)) {
            color = m.secretColor;
        } else if (front && back->floorHeight != front->floorHeight) {
            // Tested before the ceiling, so a line where both heights change gets the floor
            // colour.
            color = COLOR_FLOOR_STEP;
        } else if (front && back->ceilingHeight != front->ceilingHeight) {
            color = COLOR_CEIL_STEP;
        } else if (m.revealLevel != 0) {
            // A two-sided line with no height change says little about the layout, so it appears
            // only once the map is revealed.
            color = COLOR_FLAT;
        } else {
            continue;
        }
        AMAP_DrawMapLine(&line, color);
    }
}

static Fixed Lerp(Fixed from, Fixed to)
{
    // I_FractionalTic is a 16.16 fraction of the tic: 0 gives from and 0x8000 the midpoint.
    return from + FX_Multiply(to - from, I_FractionalTic);
}

// Where an object is drawn this frame, in map space, and its angle.
static void ObjectPlace(const MapObject *mo, AutomapPoint *at, BinaryAngle *angle)
{
    if (Interpolating()) {
        at->x = ToMap(Lerp(mo->oldX, mo->x));
        at->y = ToMap(Lerp(mo->oldY, mo->y));
        *angle = R_LerpAngle(mo->oldAngle, mo->angle, I_FractionalTic);
    } else {
        at->x = ToMap(mo->x);
        at->y = ToMap(mo->y);
        *angle = mo->angle;
    }
}

// Outside net games one arrow is drawn at the render view, the point that follow mode centres on.
// In a net game each visible player gets an arrow in the slot's colour.
static void DrawPlayerArrows()
{
    const AutomapState &m = automap;
    const int32_t lines = m.revealLevel ? ARROW_LINES_REVEALED : ARROW_LINES;
    if (!gameFlow.netGame) {
        AutomapPoint at = {ToMap(renderView.x), ToMap(renderView.y)};
        BinaryAngle angle = renderView.angle;
        if (RotateMode()) {
            AMAP_RotatePoint(&at);
            // While rotateAngle tracks the player it is ANG_90 minus the player's angle, so the
            // sum is ANG_90 and the arrow points up.
            angle = P_ObjectOrDummy(m.viewedPlayer->mapObject)->angle + m.rotateAngle;
        }
        DrawShape(playerArrow, lines, 0, angle, gameFlow.spectating ? m.pulseGrey : COLOR_ARROW, at.x, at.y);
        return;
    }
    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        PlayerRecord *p = &players[i];
        if (!gameFlow.playerInGame[i] || p->mapObject == nullptr)
            continue;
        // Opponents stay hidden in deathmatch, except when a single demo is played.
        if (gameFlow.deathmatch && !gameFlow.singleDemo && p != m.viewedPlayer)
            continue;
        AutomapPoint at;
        BinaryAngle angle;
        ObjectPlace(p->mapObject, &at, &angle);
        if (RotateMode()) {
            AMAP_RotatePoint(&at);
            angle = p->mapObject->angle + m.rotateAngle;
        }
        const int32_t color = p->powers[PW_INVISIBILITY] ? COLOR_INVISIBLE : netArrowColors[i];
        DrawShape(playerArrow, ARROW_LINES, 0, angle, color, at.x, at.y);
    }
}

// A thing's place and angle as the thing and spectator passes draw it.
static void ThingPlace(const MapObject *mo, AutomapPoint *at, BinaryAngle *angle)
{
    ObjectPlace(mo, at, angle);
    if (RotateMode()) {
        AMAP_RotatePoint(at);
        // AMAP_DrawThingTriangle adds rotateAngle later, so it is taken out here. What remains is
        // a turn by ANG_90 minus the view's angle, the same as AMAP_RotatePoint uses while it
        // follows the view.
        if (gameFlow.spectating)
            *angle = ANG_90 - (renderView.angle + automap.rotateAngle) + *angle;
    }
}

static int32_t ThingColor(const MapObject *mo)
{
    const AutomapState &m = automap;
    if (mo->flags & MF_COUNT_KILL) {
        if (mo->health < 1)
            return COLOR_FLAT;
        // A target together with a state other than the looking one means that the monster is
        // awake, shown by the cycling colour; the rest pulse.
        if (mo->target != nullptr && mo->state != nullptr && !(mo->state->action == Obj(A_LookForTarget)))
            return m.cycleRed;
        return m.pulseRed;
    }
    // Reached only by things that do not count as kills, so these two types need naming to stand
    // out from decorations.
    if (mo->type == MT_LOST_SOUL || mo->type == MT_BARREL)
        return COLOR_CEIL_STEP;
    if (mo->flags & MF_COUNT_ITEM)
        return COLOR_ITEM;
    return COLOR_FLAT;
}

static void DrawThings()
{
    const MapObject *own = automap.viewedPlayer ? automap.viewedPlayer->mapObject : nullptr;
    for (int32_t i = 0; i < numSectors; i++) {
        for (const MapObject *mo = sectors[i].thingList; mo != nullptr; mo = mo->sectorNext) {
            // The viewed player's own object is left to the arrow and spectator passes.
            if (mo == own)
                continue;
            AutomapPoint at;
            BinaryAngle angle;
            ThingPlace(mo, &at, &angle);
            // The radius in map space is the scale: 20 map units give 0x14000, or 1.25 times the
            // unit triangle. Puffs and blood are shifted two bits further and come out at a
            // quarter of their size.
            if (mo->type == MT_PUFF || mo->type == MT_BLOOD)
                AMAP_DrawThingTriangle(mo->radius >> 6, angle, COLOR_FLAT, int32_t(at.x), int32_t(at.y));
            else
                AMAP_DrawThingTriangle(mo->radius >> 4, angle, ThingColor(mo), int32_t(at.x), int32_t(at.y));
        }
    }
}

// Finds the player's body by walking the sector lists, so a body that is not linked into a sector
// is not drawn.
static void DrawSpectatorBody()
{
    const MapObject *own = automap.viewedPlayer ? automap.viewedPlayer->mapObject : nullptr;
    for (int32_t i = 0; i < numSectors; i++) {
        for (const MapObject *mo = sectors[i].thingList; mo != nullptr; mo = mo->sectorNext) {
            if (mo != own)
                continue;
            AutomapPoint at;
            BinaryAngle angle;
            ThingPlace(mo, &at, &angle);
            AMAP_DrawThingTriangle(mo->radius >> 4, angle, automap.pulseGrey, int32_t(at.x), int32_t(at.y));
        }
    }
}

static void DrawMarks()
{
    const AutomapState &m = automap;
    for (int32_t i = 0; i < AUTOMAP_MARKS; i++) {
        if (m.marks[i].x == -1)
            continue;
        // A copy, so the stored mark stays unrotated for later frames.
        AutomapPoint p = m.marks[i];
        if (RotateMode())
            AMAP_RotatePoint(&p);
        const int64_t fx = m.frameX + MapToFrame(p.x - m.windowX) - 1;
        const int64_t fy = m.frameY + m.frameHeight - MapToFrame(p.y - m.windowY) - 2;
        // A digit is drawn whole or not at all: the margins of 4 columns and 5 rows keep it from
        // running over the right and bottom edges.
        if (fx >= m.frameX && fx < m.frameWidth - 4 && fy >= m.frameY && fy < m.frameHeight - 5) {
            char name[9];
            MarkDigitName(name, sizeof(name), i);
            V_DrawPatch(int32_t(fx), int32_t(fy), m.markDigits[i], name);
        }
    }
}

static void DrawLevelName()
{
    char text[128];
    // A level without a name gives an empty text, as a null pointer must not reach the %s.
    M_FormatBounded(text, sizeof(text), "%s", levelName ? levelName : "");
    M_DrawSmallTextTinted(0, 160, text, nullptr);
}

void AMAP_Draw()
{
    const AutomapState &m = automap;
    if (!automapActive)
        return;
    // Comes first, because everything below relies on this frame's window, scale and rotation
    // centre. The passes then paint over one another, so a later one wins where they meet.
    AMAP_UpdateWindow();
    // With the overlay on, the picture already in ScreenBuffer is kept as the background.
    if (!qel_automap_overlay)
        memset(ScreenBuffer, COLOR_BACKGROUND, size_t(m.frameWidth) * size_t(m.frameHeight));
    if (m.grid)
        DrawGrid();
    DrawLines();
    QEL_AutomapDiagHook(nullptr, AMAP_DrawDiagLine);
    DrawPlayerArrows();
    if (m.revealLevel == 2)
        DrawThings();
    if (gameFlow.spectating)
        DrawSpectatorBody();
    // A dot at (160, 84), the middle of the frame, shows where AddMark would place a mark while
    // follow mode is off.
    if (!m.follow)
        ScreenBuffer[FRAME_WIDTH * 84 + 160] = COLOR_FLAT;
    DrawMarks();
    DrawLevelName();
}
