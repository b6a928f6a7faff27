// Visplane diagnostics: which visplane drew each screen pixel, the overlay
// that paints planes into the screen, the planes drawn on the automap, their
// blinking colours, and the hall-of-mirrors fill colour.
#pragma once

#include <cstdint>

#include "m_fixed.h"
#include "v_video.h"   // SCREENWIDTH, SCREENHEIGHT, SCREENBYTES

struct Visplane;
struct Seg;
struct Subsector;
struct Sector;

constexpr int32_t MAX_RECORDED_PLANES = 4096;

// Settings (configuration file).
extern int qel_visplanes_drawing;   // 0 "NORMAL", 1 "FILL", 2 "OVERFILL", 3 "BORDER", 4 "OVERBORDER"
extern int qel_automap_mode;        // 0 "NORMAL", 1 "FLOOR VISPLANES", 2 "CEILING VISPLANES"
extern int qel_hom_effect;          // 0 "OFF", 1 "MULTICOLOR", 2 "BLACK"

// What the diagnostics read of a visplane. The plane code keeps these in
// each visplane and hands them over through diagPlaneSource.
struct VisplaneFacts {
    int32_t          number;      // in the visplane array
    Fixed            height;
    int32_t          origin;      // 1 made by R_FindPlane, 0 by R_CheckPlane
    const Seg       *seg;         // the seg that caused it, or none
    const Subsector *subsector;   // the subsector being drawn when it was made, or none
};

struct DiagPlaneSource {
    void  (*read)(const Visplane *plane, VisplaneFacts *facts);
    Fixed (*viewZ)();             // the eye height of the frame drawn
};

// Set by the plane code; while read is unset the overlay and the automap draw nothing.
extern DiagPlaneSource diagPlaneSource;

// A visplane as the diagnostics see it; numbers are -1 when the reference is
// none or lies outside the current level's array.
struct PlaneDescriptor {
    int32_t          number;
    int32_t          origin;
    const Seg       *seg;
    int32_t          segNumber;
    const Subsector *subsector;
    int32_t          subsectorNumber;
    const Sector    *sector;       // the subsector's
    int32_t          sectorNumber;
    bool             belowEye;     // height below the view z
};

// Start-up state.
extern const Visplane **pixelOwners;        // SCREENBYTES entries, row order; nullptr before start-up
// Whether the last frame started recorded its owners: only while the overlay
// is on (taken at frame start, so the overlay always sees whole frames).
extern bool             pixelOwnersRecorded;
extern bool             pixelOwnersAlways;   // record them without the overlay too (tests)
extern uint8_t         *visplaneDiagScreen;  // screen base: the main screen, set before each frame
extern const uint8_t   *diagColorList;
extern int32_t          diagColorCount;
extern int32_t          diagBlinkThreshold;  // planes numbered at or above it blink

// The planes made in the last rendered frame, up to MAX_RECORDED_PLANES.
extern const Visplane *recordedPlanes[MAX_RECORDED_PLANES];
extern int32_t         recordedPlaneCount;

// Blink of the planes above the threshold; it counts rendered frames.
struct DiagBlinkState {
    int32_t frames;       // rendered frames started
    int32_t phase;        // 0 waiting, 1 rising, 2 falling
    int32_t level;        // 0..7
    int32_t lastChange;   // in half frames
};
extern DiagBlinkState diagBlink;

// Hall-of-mirrors colour.
extern int32_t homCyclePosition;
extern int32_t homColor;

// Allocates the pixel-owner buffer (once) and clears it; keeps the colour
// list and the blink threshold. Called right after the zone is up.
void QEL_InitDiagnostics(const uint8_t *colors, int32_t count, int32_t threshold);
// qel_visplanes_drawing asks for an overlay.
bool QEL_OverlayOn();
// Frame start of the diagnostics: owners (when this frame records them) and
// recorded planes cleared, blink step.
void QEL_StartDiagnosticFrame();
// Appends a new visplane to the recorded-plane list while there is room.
void QEL_RecordPlane(const Visplane *plane);

// The drawers record every pixel they write while a diagnostic plane is set
// (the planes set one only while pixelOwnersRecorded); this is the rule for
// one pixel. Pixels outside the main screen are not recorded.
inline void QEL_RecordPixelOwner(const Visplane **owners, const Visplane *plane, const uint8_t *pixel)
{
    uintptr_t offset = uintptr_t(pixel) - uintptr_t(visplaneDiagScreen);
    if (owners && offset < uintptr_t(SCREENBYTES))
        owners[offset] = plane;
}

PlaneDescriptor QEL_DescribePlane(const Visplane *plane);
// The palette index a plane is painted in, on the overlay and the automap.
uint8_t QEL_PlaneColor(const PlaneDescriptor &plane);

// Draws the overlay when qel_visplanes_drawing asks for it at this point:
// modes 2 and 4 after the frame (1), modes 1 and 3 before the masked pass (0).
void QEL_DrawVisplaneOverlay(int32_t afterFrame);

// The automap's line routines: a palette index and two points, in screen
// pixels or in 16.16 map units.
using AutomapScreenLine = void (*)(int32_t color, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
using AutomapMapLine    = void (*)(int32_t color, Fixed x1, Fixed y1, Fixed x2, Fixed y2);

// Once per automap frame; draws the planes with qel_automap_mode 1 or 2.
void QEL_AutomapDiagHook(AutomapScreenLine screenLine, AutomapMapLine mapLine);
// The recorded planes as lines: the seg that caused each plane, else the
// first 128 segs of its subsector.
void QEL_DrawAutomapPlanes(AutomapMapLine mapLine);

// One step of the hall-of-mirrors colour cycle; once per game tic.
void QEL_StepHomColor();
// The colour R_RenderOneView fills the view window with, -1 for no fill.
int32_t QEL_HomFillColor();
