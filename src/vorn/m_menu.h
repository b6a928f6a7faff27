// Menu framework: every menu screen is a static record of rows driven by one
// event handler (the first to see every input event), one ticker and one
// drawer; yes/no prompts; the hot keys that work with no menu up; and the
// small-font text writers the menus, widgets and chat draw with. The classic
// picture menus and the load and save pages are in m_classic.
#pragma once

#include <cstdint>

#include "d_event.h"

// Row status values.
constexpr int16_t MENU_ROW_BLANK    = -1;   // skipped by up/down, never activated
constexpr int16_t MENU_ROW_INACTIVE = 0;    // shown, not activatable (an empty load slot)
constexpr int16_t MENU_ROW_ACTIVE   = 1;    // the routine gets the row index
constexpr int16_t MENU_ROW_SLIDER   = 2;    // the routine gets 0 for left, 1 for right and forward

constexpr int32_t MENU_NAME_BYTES = 38;

// One row, static data.
struct MenuItem {
    int16_t status;                 // MENU_ROW_*
    char    name[MENU_NAME_BYTES];  // picture lump (classic menus) or the row's text (text menus)
    void  (*routine)(int32_t choice);
    char    hotKey;                 // lower-case letter or digit, 0 none
    int16_t highlightFade;          // text menus: 5 just left by the cursor, down to 0
};

// One menu, static data; menus are told apart by identity.
struct MenuRecord {
    int16_t     itemCount;
    MenuRecord *previousMenu;       // where the back key goes, or none
    MenuItem   *items;
    void      (*drawRoutine)();     // before the rows, or none
    int16_t     x, y;               // the first row
    int16_t     lastRow;            // the row remembered when the menu is left
    int32_t     textMenu;           // 1: small-font rows 9 apart; 0: pictures 16 apart
};

// Menu state.
extern int32_t     menuActive;      // a menu or a prompt is up
extern MenuRecord *currentMenu;
extern int16_t     currentRow;
extern int32_t     skullFrame;      // 0 or 1
extern int16_t     skullBlinkCount;
extern int16_t     cursorSwing;     // -8..8, the text cursor's colour pulse
extern int32_t     promptActive;
extern const char *promptText;
extern int32_t     promptNeedsAnswer;
extern int32_t     menuActiveBeforePrompt;
extern int32_t     quickSaveSlot;   // -1 none, -2 the next save chosen becomes it, else 0..7
extern int32_t     oplDebugOverlay; // "-opldev"
extern int32_t     joystickWaitUntil;   // the event pump reads the joystick only after this tic

// Capture on the key and mouse binding pages (m_bindpages.h).
extern int32_t        keyCaptureActive;
extern int32_t        mouseCaptureActive;

// Start-up step after the network start.
void    M_Init();
// 1 when the event is consumed, 0 when the game's handler may have it.
int32_t M_HandleEvent(const InputEvent *event);
void    M_TickMenu();
void    M_DrawMenu();
// The classic main menu at its remembered row (when none is up, for the first).
void    M_OpenMenuIfClosed();
void    M_OpenMainMenu();
// Shows text (kept by the caller until answered) over everything; the answer
// routine gets the key that ended the prompt.
void    M_ShowPrompt(const char *text, void (*answer)(int32_t key), int32_t needsAnswer);
// Shows menu at its remembered row.
void    M_SetupNextMenu(MenuRecord *menu);
// The quit of a confirmed quit prompt (m_classic): a parting sound, then the end.
[[noreturn]] void M_QuitNow();
// The gamma key: the next brightness level, with its message.
void    M_CycleGamma();

// Small-font writers: upper-cased, glyphs "STCFN033".."STCFN095", 4 pixels
// for any other character; a line stops at the first glyph that would end
// beyond x 320. table is a text colour table or none. "\n" starts a line 12
// pixels lower, "\r" one 9 lower. They return the pen x after the text.
int32_t M_DrawSmallText(int32_t x, int32_t y, const char *text);
int32_t M_DrawSmallTextTinted(int32_t x, int32_t y, const char *text, const uint8_t *table);
void    M_DrawSmallTextCentered(int32_t y, const char *text, const uint8_t *table);
void    M_DrawSmallTextPair(int32_t y, const char *first, const char *second, const uint8_t *table);
int32_t M_SmallTextWidth(const char *text);
// Turns blanks of text into line breaks so that no line is wider than width
// (a word wider than that stays whole on its own line).
void    M_WrapSmallText(char *text, int32_t width);
// The text colour table of that index, or none when out of range or not built.
const uint8_t *M_TextColor(int32_t index);

// Settings bound to the configuration file; defaults before it is read.
extern int     joyb_menu_activate;   // -1
extern KeyCode key_menu_activate;    // 27
extern KeyCode key_menu_up;          // 173
extern KeyCode key_menu_down;        // 175
extern KeyCode key_menu_left;        // 172
extern KeyCode key_menu_right;       // 174
extern KeyCode key_menu_back;        // 127
extern KeyCode key_menu_forward;     // 13
extern KeyCode key_menu_confirm;     // 'y'
extern KeyCode key_menu_abort;       // 'n'
extern KeyCode key_menu_help;        // 187 F1
extern KeyCode key_menu_save;        // 188 F2
extern KeyCode key_menu_load;        // 189 F3
extern KeyCode key_menu_volume;      // 190 F4
extern KeyCode key_menu_detail;      // 191 F5
extern KeyCode key_menu_qsave;       // 192 F6
extern KeyCode key_menu_endgame;     // 193 F7
extern KeyCode key_menu_messages;    // 194 F8
extern KeyCode key_menu_qload;       // 195 F9
extern KeyCode key_menu_quit;        // 196 F10
extern KeyCode key_menu_gamma;       // 215 F11
extern KeyCode key_menu_incscreen;   // '='
extern KeyCode key_menu_decscreen;   // '-'
extern KeyCode key_menu_screenshot;  // 217 print screen
extern KeyCode key_qel_menu;         // '`'
extern KeyCode key_qel_nextlevel;    // 0
extern KeyCode key_qel_reloadlevel;  // 0
