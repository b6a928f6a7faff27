// The automap: the overhead line map of the current level over the top
// 320x168 pixels of the screen. Its state (opening, level bounds and scale
// limits, the window that follows the player or is panned and zoomed, the
// rotate and overlay modes, the ten marks, the pulsing colours), its event
// handler and ticker, and the drawer with its clipping and line routine.
//
// Map space: level coordinates (16.16) shifted right by 4, held in 64 bits;
// one map unit is 4096 steps. Frame points are pixels, y growing downwards.
#pragma once

#include <cstdint>

#include "d_event.h"
#include "tables.h"
#include "v_patch.h"

struct PlayerRecord;

// 1 while the map is open (the state's `active`; others read and clear it).
extern int32_t automapActive;

struct AutomapPoint {
    int64_t x, y;
};

struct AutomapLine {
    AutomapPoint a, b;
};

constexpr int32_t AUTOMAP_MARKS = 10;

struct AutomapState {
    int32_t stopped;                    // 1 after a close
    int32_t lastMap, lastEpisode;       // level of the bounds and scale, -1 none
    int32_t follow;                     // the window follows the view
    int32_t grid;
    int32_t bigState;                   // the maximum-zoom view is shown
    int32_t revealLevel;                // 0..2, stepped by the map-reveal cheat
    int32_t frameX, frameY, frameWidth, frameHeight;
    int64_t windowX, windowY, windowWidth, windowHeight, windowX2, windowY2;
    int64_t prevWindowX, prevWindowY;   // at the last game tic
    int32_t prevScale;
    int64_t savedWindowX, savedWindowY, savedWindowWidth, savedWindowHeight;
    int32_t minX, maxX, minY, maxY;     // level bounds
    int32_t mapToFrame, frameToMap, minScale, maxScale;
    int32_t zoomMapToFrame, zoomFrameToMap;   // 0x10000: no zoom
    int64_t panX, panY;                 // per tic
    BinaryAngle rotateAngle;
    int64_t rotateCentreX, rotateCentreY;
    AutomapPoint marks[AUTOMAP_MARKS];  // x = -1: empty
    int32_t nextMark;
    Patch   markDigits[AUTOMAP_MARKS];  // "AMMNUM0".."AMMNUM9" while open
    PlayerRecord *viewedPlayer;
    int32_t pulseGrey, pulseGreyUp;
    int32_t pulseRed, pulseRedUp;
    int32_t cycleRed;
    int32_t secretColor;
    // Chosen at each handled event from the run key.
    int64_t panStep;
    int32_t zoomOutMapToFrame, zoomInMapToFrame;
};

extern AutomapState automap;

// The game responder's turn for the map; nonzero when the event is consumed.
int32_t AMAP_HandleEvent(const InputEvent *event);
// Once per game tic in the level.
void    AMAP_Tick();
void    AMAP_Open();
// Level completed, console player killed; keeps the maximum-zoom flag.
void    AMAP_Close();
// Centres the map on the display player (opening, the spy key).
void    AMAP_ActivateView();
// Once at start-up, after the status bar.
void    AMAP_InitSecretColor();
// Moves the window by the pan in force.
void    AMAP_MoveWindow();
// The per-frame follow, zoom, pan and rotation; the start of AMAP_Draw.
void    AMAP_UpdateWindow();

// The drawer, once per frame while the map is open.
void    AMAP_Draw();
// Clips a map-space line to the window and the frame and draws it.
void    AMAP_DrawMapLine(const AutomapLine *line, int32_t color);
// Turns a point about the rotate centre.
void    AMAP_RotatePoint(AutomapPoint *point);
// The thing triangle scaled (16.16, 0 none), turned and placed at x, y.
void    AMAP_DrawThingTriangle(int32_t scale, BinaryAngle angle, int32_t color, int32_t x, int32_t y);
// The visplane diagnostics' line routine (16.16 level coordinates).
void    AMAP_DrawDiagLine(int32_t color, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// For tests: the state as at start-up.
void    AMAP_ResetForTest();

// Settings bound to the configuration file; defaults before it is read.
extern int     joyb_toggle_automap;  // -1
extern KeyCode key_map_north;        // 173
extern KeyCode key_map_south;        // 175
extern KeyCode key_map_east;         // 174
extern KeyCode key_map_west;         // 172
extern KeyCode key_map_zoomin;       // '='
extern KeyCode key_map_zoomout;      // '-'
extern KeyCode key_map_toggle;       // 9 tab
extern KeyCode key_map_maxzoom;      // '0'
extern KeyCode key_map_follow;       // 'f'
extern KeyCode key_map_grid;         // 'g'
extern KeyCode key_map_mark;         // 'm'
extern KeyCode key_map_clearmark;    // 'c'
extern KeyCode key_qel_map_rotate;   // 'r'
extern KeyCode key_qel_map_overlay;  // 'o'
extern int     qel_automap_secrets;  // 0
extern int     qel_automap_rotate;   // 0
extern int     qel_automap_overlay;  // 0
