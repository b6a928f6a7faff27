// The product's on-screen counters and the two message lines: coordinates,
// play-state and render counters against the engine limits, level time,
// kill/item/secret tallies or frags, power-up timers, frames per second, the
// demo timer and progress bar, the health of the monster last aimed at, the
// player's message line and the blinking critical message. Every widget is a
// plain drawing routine called by the display loop; the only state kept is
// the visplane maximum and the place it was seen.
//
// Settings: the widget, frame counter and demo timer ones below;
// qel_uncapped_fps (i_video.h).
#pragma once

#include <cstdint>

#include "m_fixed.h"
#include "tables.h"

// Text colours of the widgets (entries of the text colour tables).
constexpr int32_t HU_RED       = 10;
constexpr int32_t HU_DARKRED   = 21;
constexpr int32_t HU_GREEN     = 22;
constexpr int32_t HU_YELLOW    = 32;
constexpr int32_t HU_DARKGREY  = 35;
constexpr int32_t HU_LIGHTGREY = 36;
constexpr int32_t HU_BROWN     = 37;

// The highest number of visplanes in use seen in one frame since the last
// clear, and the view place where it was seen (z is a body z).
struct VisplaneMaximum {
    int32_t     count;
    Fixed       x, y, z;
    BinaryAngle angle;
};
extern VisplaneMaximum maxVisplanes;

// Level state, every frame: the visplane maximum, then every counter widget.
void QEL_DrawWidgets();
// Every state, every frame: the message line at (0,0) and the critical
// message (prefix and text) at y 9 and 18.
void QEL_DrawPlayerMessage();
void QEL_DrawCriticalMessage();
// Frames per second at the top right (qel_showfps; not in the finale).
void QEL_DrawFPS();
// The demo timer for the given tics, at the top right.
void QEL_DrawDemoTimer(int32_t tics);
// The demo progress bar on the two bottom rows.
void QEL_DrawDemoBar();
// The health of the monster last aimed at (qel_widget_health non-zero).
void QEL_DrawTargetHealth();

// Level set-up, a player's level end and the clear-maximum key.
void QEL_ResetMaxVisplanes();
// Stores the current view place (as drawn) as the maximum's place.
void QEL_RecordMaxVisplanesView();
// Moves the display player's body to the maximum's place.
void QEL_MoveToMaxVisplanes();

// The small-font text writer the widgets draw with: upper-cased, glyphs
// "STCFN033".."STCFN095", 4 pixels for any other character; stops at the
// first glyph that would end beyond x 320. color is a text colour entry, or
// -1 for none. Returns the pen x after the text.
int32_t HU_DrawText(int32_t x, int32_t y, const char *text, int32_t color);
int32_t HU_TextWidth(const char *text);

// Settings bound to the configuration file; defaults before it is read.
extern int qel_showfps;           // 0
extern int qel_widget_coords;     // 0
extern int qel_widget_playstate;  // 2
extern int qel_widget_render;     // 1
extern int qel_widget_kis;        // 0
extern int qel_widget_time;       // 0
extern int qel_widget_powerups;   // 0
extern int qel_widget_health;     // 0
extern int qel_demo_timer;        // 0
extern int qel_demo_timerdir;     // 0
extern int qel_demo_bar;          // 0
