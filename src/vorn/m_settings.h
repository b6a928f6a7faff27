// The product's settings: the QEL main menu with its play-mode rows and six
// settings pages (video, sound, controls, widgets and automap, gameplay and
// demos, engine limits), their row routines and their drawers. A routine only
// changes a variable; the drawers show every value every frame.
#pragma once

#include <cstdint>

#include "m_menu.h"

extern MenuRecord qelMainMenu;
extern MenuRecord videoPage;
extern MenuRecord soundPage;
extern MenuRecord controlsPage;
extern MenuRecord widgetsPage;
extern MenuRecord gameplayPage;
extern MenuRecord limitsPage;

// Puts the pages back as built (rows, remembered rows).
void M_InitSettingsPages();

// Colour kinds of a drawn value.
constexpr int32_t VALUE_PLAIN      = 0;   // coloured like the row label
constexpr int32_t VALUE_RED        = 1;
constexpr int32_t VALUE_DARK_RED   = 2;
constexpr int32_t VALUE_GREEN      = 3;
constexpr int32_t VALUE_DARK_GREEN = 4;

// The text colour table index for a value of that row and kind on the current
// menu, following the cursor and the row's fading highlight; -1 untranslated.
int32_t M_ColorIndexForRowValue(int32_t row, int32_t kind);
// The same as a table, or none.
const uint8_t *M_ColorForRowValue(int32_t row, int32_t kind);

// Every pixel of the screen through light row 12 of "COLORMAP".
void M_DarkenScreen();

// Restarts the sound and music modules on the configured devices: channels
// stopped, effects cached again, volumes and the current music restored.
void M_RestartSound();

// Row routines the other menus reach.
void M_OpenVideoPage(int32_t choice);
void M_OpenSoundPage(int32_t choice);
void M_OpenControlsPage(int32_t choice);
void M_OpenWidgetsPage(int32_t choice);
void M_OpenGameplayPage(int32_t choice);
void M_OpenLimitsPage(int32_t choice);

// The drawRoutines.
void M_DrawQelMainPage();
void M_DrawVideoPage();
void M_DrawSoundPage();
void M_DrawControlsPage();
void M_DrawWidgetsPage();
void M_DrawGameplayPage();
void M_DrawLimitsPage();
