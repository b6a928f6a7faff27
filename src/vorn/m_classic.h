// The game's own picture menus: main, episode, skill, options, sound volume,
// the help pages, eight pages of eight load and save slots with the
// save-name editor, deleting a savegame, quick save and quick load, and the
// yes/no prompts of quitting and ending the game.
#pragma once

#include <cstdint>

#include "d_event.h"
#include "m_menu.h"
#include "m_settings.h"   // qelMainMenu, the classic options' previous menu

extern MenuRecord mainMenu;
extern MenuRecord episodeMenu;
extern MenuRecord skillMenu;
extern MenuRecord classicOptionsMenu;
extern MenuRecord soundVolumeMenu;
extern MenuRecord helpPage1;
extern MenuRecord helpPage2;
extern MenuRecord loadMenu;
extern MenuRecord saveMenu;

constexpr int32_t SAVE_SLOTS       = 8;
constexpr int32_t SAVE_PAGES       = 8;
constexpr int32_t SAVE_DESCRIPTION = 24;   // bytes in a savegame file, 23 characters and a zero
constexpr int32_t SAVE_NAME_MAX_WIDTH = 175;

extern int32_t savePage;                   // 0..7
extern char    saveDescriptions[SAVE_SLOTS][SAVE_DESCRIPTION];
extern int32_t saveNameEntry;              // the save-name editor runs
extern int32_t saveNameSlot;
extern int32_t saveNameLength;
extern char    saveNameBackup[SAVE_DESCRIPTION];
extern int32_t joystickSaveFlag;
extern int32_t chosenEpisode;              // 0-based
extern int32_t gammaPreviewUntil;          // tic

// Puts the records back as built and adapts them to the identified game.
void M_InitClassicMenus();

// Row routines (choice: the row index, or 0 left / 1 right for sliders).
void M_NewGameChosen(int32_t choice);
void M_OpenQelMainMenu(int32_t choice);
void M_OpenLoadMenu(int32_t choice);
void M_OpenSaveMenu(int32_t choice);
void M_OpenHelpPage1(int32_t choice);
void M_OpenHelpPage2(int32_t choice);
void M_CloseHelpPages(int32_t choice);
void M_AskQuit(int32_t choice);
void M_EpisodeChosen(int32_t choice);
void M_SkillChosen(int32_t choice);
void M_AskEndGame(int32_t choice);
void M_ToggleMessages(int32_t choice);
void M_ToggleDetail(int32_t choice);
void M_AdjustScreenSize(int32_t direction);
void M_AdjustMouseSensitivity(int32_t direction);
void M_OpenSoundVolume(int32_t choice);
void M_OpenClassicOptions(int32_t choice);
void M_AdjustSfxVolume(int32_t direction);
void M_AdjustMusicVolume(int32_t direction);
void M_LoadSlotChosen(int32_t slot);
void M_SaveSlotChosen(int32_t slot);
void M_AdjustGamma(int32_t direction);

// Prompt answers (key: the key that ended the prompt).
void M_QuitAnswer(int32_t key);
void M_NightmareAnswer(int32_t key);
void M_EndGameAnswer(int32_t key);
void M_DeleteSaveAnswer(int32_t key);

void M_ReadSaveDescriptions();
void M_FlipSavePage(int32_t direction);   // 0 back, 1 forward
void M_AskDeleteSave();
// While saveNameEntry: key is the event as a menu key (joystick fire is Enter).
void M_SaveNameEvent(int32_t key, const InputEvent *event);
// Ends the save-name editor as Esc does (the description is restored).
void M_CancelSaveName();
void M_QuickSave();
void M_QuickLoad();

// Thermometers: value's dot on 10, 16 or 15 cells; the 15-cell one starts at x 46.
void M_DrawThermo(int32_t x, int32_t y, int32_t cells, int32_t value);
void M_DrawThermo10(int32_t x, int32_t y, int32_t value);
void M_DrawThermo16(int32_t x, int32_t y, int32_t value);
void M_DrawThermo15(int32_t y, int32_t value);
