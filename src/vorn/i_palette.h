// The shown palette: colour-vision filter, brightness correction and the
// 6-bit truncation of a VGA colour register, plus the colour tables of the
// render diagnostics, kept legible under every palette and filter.
#pragma once

#include <cstdint>

// One colour as the video output hands it to its 8-bit surface.
struct DisplayColor {
    uint8_t red, green, blue;
    uint8_t alpha;   // always 255: shown and captured pictures stay opaque
};

struct HsvColor {
    uint8_t hue, saturation, value;   // hue: 43 steps to a sixth of the circle
};

constexpr int32_t NUM_GAMMA_LEVELS       = 15;
constexpr int32_t NUM_PLANE_COLOR_MAPS   = 16;   // row x 8 + blink level
constexpr int32_t DIAGNOSTIC_COLOR_COUNT = 16;

// Settings (configuration file).
extern int qel_gamma;        // 10: row of GammaTable, "OFF"
extern int qel_colorblind;   // 0: none, 1 red/green, 2 blue/yellow, 3 monochrome
extern int usegamma;         // 0: kept in the configuration file only

// Components 0..252 in steps of 4.
extern DisplayColor DisplayPalette[256];
// Set by I_ApplyPalette; the video output clears it when it uploads the colours.
extern bool palette_changed;

extern const uint8_t GammaTable[NUM_GAMMA_LEVELS][256];
extern HsvColor      PaletteHsvTable[256];              // of the filtered palette
extern uint8_t       PlaneColorMaps[NUM_PLANE_COLOR_MAPS][256];
extern int32_t       HomColorCycle[256];                // four ramps of 64 steps
extern const uint8_t DiagnosticColorList[DIAGNOSTIC_COLOR_COUNT];

// palette: 768 bytes. full non-zero: filter a copy (qel_colorblind) and keep
// the diagnostic tables up to date; zero: show the palette unfiltered.
void I_ApplyPalette(const uint8_t *palette, int32_t full);

// The colour-vision filters, each on one {red, green, blue} entry in place.
void I_FilterRedGreen(uint8_t *entry);
void I_FilterBlueYellow(uint8_t *entry);
void I_FilterMonochrome(uint8_t *entry);

// For tests: forget the build memory, so the next full call rebuilds.
void I_ResetPaletteForTest();
