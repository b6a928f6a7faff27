// The status bar: the 320x32 strip at the bottom of the screen with the
// displayed player's ammunition, health, frags or arms, face, armour, keys and
// ammunition table; the face's expressions; the palette effects (damage red,
// bonus gold, radiation suit green); and the per-tic figures the widgets show.
#pragma once

#include <cstdint>

#include "d_event.h"
#include "m_fixed.h"
#include "tables.h"

struct PlayerRecord;

constexpr int32_t ST_HEIGHT = 32;
constexpr int32_t ST_Y      = 168;   // first screen row of the bar

constexpr int32_t ST_NUMPAINFACES     = 5;
constexpr int32_t ST_FACESTRIDE       = 8;    // faces per pain level
constexpr int32_t ST_GODFACE          = 40;
constexpr int32_t ST_DEADFACE         = 41;
constexpr int32_t ST_NUMFACES         = 42;

// The figures the widgets show, refreshed every tic.
struct WidgetStats {
    int32_t     x, y;              // the body's position, whole map units
    int32_t     angle;             // whole degrees, 0..360
    int32_t     kills, totalKills, items, totalItems, secrets, totalSecrets;
    int32_t     frags[4];          // deathmatch: frags of others minus suicides
    Fixed       maxPlaneX, maxPlaneY, maxPlaneZ;   // where the visplane maximum was seen
    BinaryAngle maxPlaneAngle;
    int32_t     brainTargets, scrollingLines, activePlats, activeButtons;
    int32_t     invulnerabilitySeconds, invisibilitySeconds, radiationSuitSeconds, lightAmpSeconds;
};

extern WidgetStats widgetStats;

// The player shown (the display player).
extern PlayerRecord *statusBarPlayer;
// The chosen PLAYPAL palette, -1 when none is chosen yet; finishing a level
// sets it to 0 without applying it.
extern int32_t statusBarPalette;

// The face state, for the widgets and tests.
struct StatusBarFace {
    int32_t priority;          // 0..9
    int32_t offset;            // within a pain level: 0-2 straight, 3 right, 4 left, 5 ouch, 6 grin, 7 rampage
    int32_t count;             // tics left
    int32_t index;             // 0..41, the face drawn
    int32_t painOffset;        // 8 x pain level
    int32_t oldCappedHealth;   // -1 at first
    int32_t oldHealth;         // for the ouch test, -1 at first
    int32_t attackCountdown;   // -1 at first
    int32_t oldWeaponsOwned[9];
    int32_t randomNumber;      // drawn each tic
};

extern StatusBarFace statusBarFace;

// Looks up PLAYPAL, loads the pictures, allocates the back buffer. Once at start-up.
void ST_Init();
void ST_LoadGraphics();
// At every console-player spawn: face and palette state back to their start.
void ST_ResetForPlayer();
// Once per tic in the level: face, widget figures, palette.
void ST_Tick();
// Once per frame in the level.
void ST_Draw();
// Applies the chosen palette again (game state change, gamma change).
void ST_RefreshPalette();

// Big digits at y 171, hundreds at x - 4, tens at x + 10, units at x + 24;
// colorTable (or none) translates the whole number.
void ST_DrawBigNumber(int32_t value, int32_t x, const uint8_t *colorTable);
// Small yellow digits at x - 4, x, x + 4 in the current translation.
void ST_DrawSmallNumber(int32_t value, int32_t x, int32_t y);

// The palette a player's counters call for this tic (0..13).
int32_t ST_ChoosePalette(const PlayerRecord *player);

// Settings bound to the configuration file; defaults before it is read.
extern int qel_colored_stbar;  // 0
