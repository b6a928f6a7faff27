// Menu framework: state, the event handler with the hot keys and navigation,
// the ticker, the drawer, prompts and the small-font writers.
#include "m_menu.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "am_map.h"
#include "ct_chat.h"
#include "d_loop.h"
#include "d_main.h"
#include "d_mode.h"
#include "d_player.h"
#include "deh_str.h"
#include "g_game.h"
#include "g_input.h"
#include "i_input.h"
#include "i_oplmusic.h"
#include "i_palette.h"
#include "i_sound.h"
#include "i_system.h"
#include "m_argv.h"
#include "m_bindpages.h"
#include "m_classic.h"
#include "p_inter.h"
#include "r_data.h"
#include "r_main.h"
#include "s_sound.h"
#include "st_bar.h"
#include "v_video.h"
#include "w_wad.h"

// Settings bound to the configuration file.
int joyb_menu_activate = -1;
KeyCode key_menu_activate = KEY_ESCAPE;
KeyCode key_menu_up = KEY_UPARROW;
KeyCode key_menu_down = KEY_DOWNARROW;
KeyCode key_menu_left = KEY_LEFTARROW;
KeyCode key_menu_right = KEY_RIGHTARROW;
KeyCode key_menu_back = KEY_BACKSPACE;
KeyCode key_menu_forward = KEY_ENTER;
KeyCode key_menu_confirm = 'y';
KeyCode key_menu_abort = 'n';
KeyCode key_menu_help = KEY_F1;
KeyCode key_menu_save = KEY_F2;
KeyCode key_menu_load = KEY_F3;
KeyCode key_menu_volume = KEY_F4;
KeyCode key_menu_detail = KEY_F5;
KeyCode key_menu_qsave = KEY_F6;
KeyCode key_menu_endgame = KEY_F7;
KeyCode key_menu_messages = KEY_F8;
KeyCode key_menu_qload = KEY_F9;
KeyCode key_menu_quit = KEY_F10;
KeyCode key_menu_gamma = KEY_F11;
KeyCode key_menu_incscreen = '=';
KeyCode key_menu_decscreen = '-';
KeyCode key_menu_screenshot = KEY_PRINTSCREEN;
KeyCode key_qel_menu = '`';
// HotKey compares with this key and the reload key only when the event's key is nonzero, so an
// event carrying key 0 cannot restart or skip the level.
KeyCode key_qel_nextlevel = KEY_NONE;
KeyCode key_qel_reloadlevel = KEY_NONE;

int32_t        menuActive;
MenuRecord    *currentMenu = &mainMenu;
int16_t        currentRow;
int32_t        skullFrame;
// Ticks left until the skull changes picture. The first change comes after 10 ticks, the later
// ones every 8.
int16_t        skullBlinkCount = 10;
int16_t        cursorSwing;
int32_t        promptActive;
// M_ShowPrompt keeps this pointer and makes no copy, and DrawPrompt reads it on each draw, so the
// text must live as long as the prompt is up.
const char    *promptText;
int32_t        promptNeedsAnswer;
// menuActive as it was when the prompt came up, because M_ShowPrompt forces menuActive to 1.
// AnswerPrompt puts it back.
int32_t        menuActiveBeforePrompt;
int32_t        quickSaveSlot = -1;
int32_t        oplDebugOverlay;
int32_t        joystickWaitUntil;
int32_t        keyCaptureActive;
int32_t        mouseCaptureActive;

// Also tells which prompt is up: M_HandleEvent compares it with M_QuitAnswer. It keeps its value
// after the answer, so it means something only while promptActive is set.
static void (*prompt_answer)(int32_t key);
static int32_t cursor_rising;
// Last tic of the pause after a used mouse event. MouseKey drops events up to and including it.
static int32_t menu_mouse_wait;
// Vertical mouse travel summed over events. It is measured against menu_mouse_last_y, the position
// of the last row step.
static int32_t menu_mouse_y;
static int32_t menu_mouse_last_y;

// Effects the menus play.
constexpr SoundEffectId SFX_PISTOL = 1;
constexpr SoundEffectId SFX_PSTOP  = 19;
constexpr SoundEffectId SFX_STNMOV = 22;
constexpr SoundEffectId SFX_SWTCHN = 23;
constexpr SoundEffectId SFX_SWTCHX = 24;
constexpr SoundEffectId SFX_TINK   = 87;

// ---------------------------------------------------------------------------
// Small font

const uint8_t *M_TextColor(int32_t index)
{
    // A null table means drawing without translation, so a bad index or tables that are not loaded
    // yet give plain text instead of a read outside the array.
    if (index < 0 || index >= NUM_TEXT_COLORS || textColorTables == nullptr)
        return nullptr;
    return textColorTables[index];
}

// The glyph of an already upper-cased character, or none.
static const Patch *Glyph(int32_t c)
{
    if (c < SMALL_FONT_FIRST || c > SMALL_FONT_LAST)
        return nullptr;
    const Patch *glyph = &SmallFontGlyphs[c - SMALL_FONT_FIRST];
    // A glyph without data is reported as none, and both drawing and measuring then treat the
    // character as a space.
    return glyph->data != nullptr ? glyph : nullptr;
}

// Draws up to end (or the terminator); false once a glyph would pass x 320.
static bool DrawRun(int32_t *x, int32_t y, const char *text, const char *end)
{
    // A null end never equals p, so the run then goes to the terminator, and a newline inside it
    // is drawn as a space.
    for (const char *p = text; *p && p != end; ++p) {
        // The cast matters: toupper is undefined for negative values, which a plain char above 127
        // can have.
        const Patch *glyph = Glyph(toupper((unsigned char)*p));
        if (glyph == nullptr) {
            *x += SMALL_FONT_SPACE;
            continue;
        }
        const int32_t width = V_PatchWidth(*glyph);
        // A glyph may end exactly at the edge: with x 312 and width 8 it is drawn, with x 313 it
        // is refused. x stays where the refused glyph would have begun.
        if (*x + width > SCREENWIDTH)
            return false;
        char name[16];
        snprintf(name, sizeof(name), "STCFN%03d", toupper((unsigned char)*p));
        V_DrawShadowedPatch(*x, y, *glyph, name);
        *x += width;
    }
    return true;
}

// Splits the text at line ends and hands each piece to DrawRun. Returns the x after the last glyph
// drawn, so a caller can continue on that line; null text returns x unchanged.
int32_t M_DrawSmallTextTinted(int32_t x, int32_t y, const char *text, const uint8_t *table)
{
    if (text == nullptr)
        return x;
    const int32_t first_x = x;
    // The translation is global drawing state. Both ways out of the loop pass the reset below,
    // otherwise later patches would be drawn in this tint.
    V_CurrentTranslation = table;
    const char *p = text;
    while (*p) {
        const char *stop = p;
        while (*stop && *stop != '\n' && *stop != '\r')
            ++stop;
        // A glyph that does not fit ends the whole text, including the lines still to come.
        if (!DrawRun(&x, y, p, stop))
            break;
        if (*stop == '\0')
            break;
        // A newline steps down 12 pixels and a carriage return only 9, so the text itself picks
        // the line spacing.
        y += *stop == '\n' ? 12 : 9;
        x = first_x;
        p = stop + 1;
    }
    V_CurrentTranslation = nullptr;
    return x;
}

int32_t M_DrawSmallText(int32_t x, int32_t y, const char *text)
{
    return M_DrawSmallTextTinted(x, y, text, nullptr);
}

// Follows the same rule as DrawRun, missing glyphs counting as a space, so that measured and drawn
// widths agree.
static int32_t CharWidth(char c)
{
    const Patch *glyph = Glyph(toupper((unsigned char)c));
    return glyph != nullptr ? V_PatchWidth(*glyph) : SMALL_FONT_SPACE;
}

// Measures the text as one line: a line end adds the width of a space and does not start a new
// count.
int32_t M_SmallTextWidth(const char *text)
{
    if (text == nullptr)
        return 0;
    int32_t width = 0;
    for (const char *p = text; *p; ++p)
        width += CharWidth(*p);
    return width;
}

// Breaks lines in place by turning blanks into newlines, so the length stays the same and the
// buffer must be writable. A word wider than the limit with no blank before it on its line is left
// whole.
void M_WrapSmallText(char *text, int32_t width)
{
    int32_t line = 0;        // width of the current line so far
    char   *blank = nullptr;  // the current line's last blank, where it may break
    for (char *p = text; *p; ++p) {
        if (*p == '\n') {
            line = 0;
            blank = nullptr;
            continue;
        }
        if (*p == ' ')
            blank = p;
        line += CharWidth(*p);
        // With glyphs 8 wide, blanks 4 and a limit of 40, "AB CD EF" reaches exactly 40 at the
        // second blank and 48 at the E. That second blank becomes the newline, and the new line
        // starts with the E's width of 8.
        if (line > width && blank != nullptr) {
            *blank = '\n';
            line = 0;
            // The characters after the break have already been passed, so they are measured again
            // as the start of the new line.
            for (char *q = blank + 1; q <= p; ++q)
                line += CharWidth(*q);
            blank = nullptr;
        }
    }
}

void M_DrawSmallTextCentered(int32_t y, const char *text, const uint8_t *table)
{
    if (text == nullptr)
        return;
    // 160 is the middle of the 320-pixel screen. The text must be a single line here, which is why
    // DrawPrompt splits its text first.
    int32_t x = 160 - M_SmallTextWidth(text) / 2;
    V_CurrentTranslation = table;
    DrawRun(&x, y, text, nullptr);
    V_CurrentTranslation = nullptr;
}

void M_DrawSmallTextPair(int32_t y, const char *first, const char *second, const uint8_t *table)
{
    V_CurrentTranslation = table;
    int32_t x = 0;
    if (first != nullptr)
        DrawRun(&x, y, first, nullptr);
    x = 0;
    if (second != nullptr)
        DrawRun(&x, y + 9, second, nullptr);
    V_CurrentTranslation = nullptr;
}

// ---------------------------------------------------------------------------
// Opening, closing, prompts

void M_SetupNextMenu(MenuRecord *menu)
{
    // Only selects the menu and its row. menuActive is left alone, so a caller opening from the
    // closed state must set it too.
    currentMenu = menu;
    currentRow = menu->lastRow;
    // a remembered row from another game's layout must not point past the rows
    if (currentRow < 0 || currentRow >= menu->itemCount)
        currentRow = 0;
}

// HotKey also uses this as a first step: it sets menuActive and a valid row, and the menu really
// wanted is then put in place of the main menu.
void M_OpenMainMenu()
{
    menuActive = 1;
    M_SetupNextMenu(&mainMenu);
}

void M_OpenMenuIfClosed()
{
    if (menuActive)
        return;
    M_OpenMainMenu();
}

void M_ShowPrompt(const char *text, void (*answer)(int32_t key), int32_t needsAnswer)
{
    // Must be read before menuActive is set below, or AnswerPrompt would restore 1 for a prompt
    // raised over the running game.
    menuActiveBeforePrompt = menuActive;
    promptActive = 1;
    promptText = text;
    prompt_answer = answer;
    promptNeedsAnswer = needsAnswer;
    menuActive = 1;
}

static void CloseMenus()
{
    // The row is remembered in the record itself, and M_SetupNextMenu picks it up when the menu is
    // opened again.
    currentMenu->lastRow = currentRow;
    menuActive = 0;
    S_PlaySound(nullptr, SFX_SWTCHX);
}

// Every out-of-table value the configuration file may hold is brought into
// its table before anything indexes or draws with it.
static int32_t Clamp(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : value > high ? high : value;
}

static void ClampSettings()
{
    // 0 to 14 are the indexes of the 15 gamma messages, which M_CycleGamma reads with this value.
    qel_gamma = Clamp(qel_gamma, 0, 14);
    qel_screen_size = Clamp(qel_screen_size, 3, 13);
    qel_default_skill = Clamp(qel_default_skill, SK_BABY, SK_NIGHTMARE);
    detaillevel = Clamp(detaillevel, 0, 1);
    show_messages = Clamp(show_messages, 0, 1);
    sfx_volume = Clamp(sfx_volume, 0, 15);
    music_volume = Clamp(music_volume, 0, 15);
    // Only the lower end is limited here; large sensitivities are kept.
    if (mouse_sensitivity < 0)
        mouse_sensitivity = 0;
}

void M_Init()
{
    // Comes before the menu setup so that the records and pages are built from settings already in
    // range.
    ClampSettings();
    M_InitClassicMenus();
    M_InitSettingsPages();
    M_InitBindingPages();
    skullFrame = 0;
    skullBlinkCount = 10;
    cursorSwing = 0;
    cursor_rising = 0;
    currentMenu = &mainMenu;
    // Relies on M_InitClassicMenus having put the main menu record back above; taken earlier, the
    // row could belong to the old state.
    currentRow = mainMenu.lastRow;
    menuActive = 0;
    promptActive = 0;
    promptText = nullptr;
    prompt_answer = nullptr;
    promptNeedsAnswer = 0;
    menuActiveBeforePrompt = 0;
    quickSaveSlot = -1;
    menu_mouse_wait = menu_mouse_y = menu_mouse_last_y = 0;
    oplDebugOverlay = M_FindArg("-opldev") > 0;
}

// ---------------------------------------------------------------------------
// Gamma

static const char *const GammaMessages[15] = {
    "GAMMA CORRECTION LEVEL 0.50", "GAMMA CORRECTION LEVEL 0.55", "GAMMA CORRECTION LEVEL 0.60",
    "GAMMA CORRECTION LEVEL 0.65", "GAMMA CORRECTION LEVEL 0.70", "GAMMA CORRECTION LEVEL 0.75",
    "GAMMA CORRECTION LEVEL 0.80", "GAMMA CORRECTION LEVEL 0.85", "GAMMA CORRECTION LEVEL 0.90",
    "GAMMA CORRECTION LEVEL 0.95", "GAMMA CORRECTION OFF",        "GAMMA CORRECTION LEVEL 1",
    "GAMMA CORRECTION LEVEL 2",    "GAMMA CORRECTION LEVEL 3",    "GAMMA CORRECTION LEVEL 4",
};

void M_CycleGamma()
{
    // Steps from 14 round to 0. A negative value also becomes 0, so the result can index the
    // messages.
    qel_gamma = qel_gamma >= 14 || qel_gamma < 0 ? 0 : qel_gamma + 1;
    P_SetPlayerMessage(&players[gameFlow.consolePlayer], DEH_LookupString(GammaMessages[qel_gamma]), 0, nullptr);
    ST_RefreshPalette();
}

// ---------------------------------------------------------------------------
// The next-level key

// episode * 10 + map of the level after each of the first game's.
static const int32_t NextEpisodicLevel[36] = {
    12, 13, 19, 15, 16, 17, 18, 21, 14,
    22, 23, 24, 25, 29, 27, 28, 31, 26,
    32, 33, 34, 35, 36, 39, 38, 41, 37,
    42, 49, 44, 45, 46, 47, 48, 11, 43,
};

// Starts the level after the current one with the same skill. Commercial games use the map number
// alone, the others a table of four episodes with nine maps. A map outside the known ranges
// requests nothing.
static void RequestNextLevel()
{
    int32_t episode = gameFlow.episode, map = gameFlow.map;
    if (gameMode == MODE_COMMERCIAL) {
        // The order of the tests counts: the two mission cases must come before the plain map 31
        // case and the 1 to 29 range, which would send them to 32 and 22. The secret maps are part
        // of the round: 15, 31, 32, then 16, or 15 straight to 16 when the map31 lump is absent.
        int32_t next;
        if (map == 15)
            next = W_LookupLump("map31") >= 0 ? 31 : 16;
        else if (gameMission == MISSION_ZERAX && map == 21)
            next = 1;
        else if (gameMission == MISSION_ZERAX && map == 31)
            next = 16;
        else if (map == 30)
            next = 1;
        else if (map == 31)
            next = 32;
        else if (map == 32)
            next = 16;
        else if (map == 33)
            next = 3;
        else if (map >= 1 && map <= 29)
            next = map + 1;
        else
            return;
        G_RequestNewGame(gameFlow.skill, episode, next);
        return;
    }
    if (episode < 1 || episode > 4 || map < 1 || map > 9)
        return;
    // Nine entries per episode: episode 2, map 3 gives index 9 + 2 = 11 and entry 24, which the
    // request below splits into episode 2, map 4.
    int32_t next = NextEpisodicLevel[(episode - 1) * 9 + (map - 1)];
    // These exceptions replace table entries. Here map 8 would lead to episode 2, so the round
    // goes back to episode 1, map 1 instead.
    if (gameMode == MODE_SHAREWARE && episode == 1 && map == 8)
        next = 11;
    if (gameMode == MODE_REGISTERED && episode == 3 && map == 8)
        next = 11;
    if (gameVersion == VERSION_GLOAM && episode == 1 && map == 3)
        next = 14;
    if (gameVersion == VERSION_GLOAM && episode == 1 && map == 5)
        next = 11;
    G_RequestNewGame(gameFlow.skill, next / 10, next % 10);
}

// ---------------------------------------------------------------------------
// The handler

static bool KeepsMenuAfterPrompt(const MenuRecord *menu)
{
    // On these menus the player returns to the page after answering; AnswerPrompt closes any other
    // menu.
    return menu == &saveMenu || menu == &loadMenu || menu == &qelMainMenu ||
           (menu != nullptr && (menu == &keyBindingPages[NUM_KEY_PAGES - 1] || menu == &mouseBindingPage));
}

static bool OnKeyPage()
{
    return M_IsKeyBindingPage(currentMenu);
}

static bool OnBindingPage()
{
    return OnKeyPage() || (currentMenu != nullptr && currentMenu == &mouseBindingPage);
}

static bool OnSavePages()
{
    return currentMenu == &saveMenu || currentMenu == &loadMenu;
}

static bool Bound(int32_t button)
{
    // Keeps an unassigned button, such as the default -1, from being used as a shift count on the
    // button mask.
    return button >= 0 && button < 32;
}

// Joystick input as a menu key, with the pump's wait before the next event.
static int32_t JoystickKey(const InputEvent *event)
{
    const int32_t now = int32_t(I_TicsSinceStart());
    int32_t key = -1;
    // Later tests override earlier ones: sideways beats up and down, buttons beat directions, and
    // the menu button beats all. Sideways waits 2 tics instead of 5, so sliders repeat faster than
    // rows.
    if (event->data3 < 0) {
        key = key_menu_up;
        joystickWaitUntil = now + 5;
    } else if (event->data3 > 0) {
        key = key_menu_down;
        joystickWaitUntil = now + 5;
    }
    if (event->data2 < 0) {
        key = key_menu_left;
        joystickWaitUntil = now + 2;
    } else if (event->data2 > 0) {
        key = key_menu_right;
        joystickWaitUntil = now + 2;
    }
    // Only a prompt that insists on an answer needs the confirm and abort keys; any key ends the
    // others.
    const bool answering = promptActive && promptNeedsAnswer;
    if (Bound(joyb_fire) && (event->data1 & (1 << joyb_fire))) {
        // The name editor gets the fixed Enter, and Escape from the use button, so that rebinding
        // the menu keys does not change what the buttons do there.
        key = answering ? key_menu_confirm : saveNameEntry ? KEY_ENTER : key_menu_forward;
        if (currentMenu == &saveMenu)
            joystickSaveFlag = 1;
        joystickWaitUntil = now + 5;
    }
    if (Bound(joyb_use) && (event->data1 & (1 << joyb_use))) {
        key = answering ? key_menu_abort : saveNameEntry ? KEY_ESCAPE : key_menu_back;
        joystickWaitUntil = now + 5;
    }
    if (Bound(joyb_menu_activate) && (event->data1 & (1 << joyb_menu_activate))) {
        key = key_menu_activate;
        joystickWaitUntil = now + 5;
    }
    return key;
}

// Mouse input as a menu key; -2 when the event is not to be used at all.
static int32_t MouseKey(const InputEvent *event, bool *consumed)
{
    const int32_t now = int32_t(I_TicsSinceStart());
    *consumed = false;
    // After a click at tic 100 the wait is 115, so the next usable event is at tic 116. Movement
    // in the dropped events is not added up either.
    if (now <= menu_mouse_wait)
        return -2;
    if (!novert)
        menu_mouse_y += event->data3;
    int32_t key = -1;
    // More than 30 units of travel make one row step. At -31 from a mark of 0 the mark and the
    // position both become -30, and at -70 too, so one large move still steps a single row.
    if (menu_mouse_y < menu_mouse_last_y - 30) {
        key = key_menu_down;
        menu_mouse_wait = now + 5;
        menu_mouse_last_y -= 30;
        menu_mouse_y = menu_mouse_last_y;
    } else if (menu_mouse_y > menu_mouse_last_y + 30) {
        key = key_menu_up;
        menu_mouse_wait = now + 5;
        menu_mouse_last_y += 30;
        menu_mouse_y = menu_mouse_last_y;
    }
    // While a mouse button is being captured, presses go to the capture and not to the menu. The
    // 15-tic wait keeps the same press from being read again as forward or back.
    if (mouseCaptureActive) {
        if (event->data1 != 0) {
            M_CaptureMouse(event);
            menu_mouse_wait = now + 15;
            *consumed = true;
        }
        return key;
    }
    if (event->data1 & 1) {
        key = key_menu_forward;
        menu_mouse_wait = now + 15;
    }
    if (event->data1 & 2) {
        key = key_menu_back;
        menu_mouse_wait = now + 15;
    }
    // These two bits wait only 1 tic, so they can step through rows quickly, while the forward and
    // back buttons wait 15.
    if (event->data1 & 16) {
        key = key_menu_down;
        menu_mouse_wait = now + 1;
    } else if (event->data1 & 8) {
        key = key_menu_up;
        menu_mouse_wait = now + 1;
    }
    return key;
}

static int32_t AnswerPrompt(int32_t key)
{
    // Returning 0 leaves the prompt up and reports the key as unused.
    if (promptNeedsAnswer && key != KEY_SPACE && key != KEY_ESCAPE && key != key_menu_confirm &&
        key != key_menu_abort)
        return 0;
    // The prompt is taken down before the answer routine runs, so a routine that raises another
    // prompt does not have it cleared again here.
    promptActive = 0;
    menuActive = menuActiveBeforePrompt;
    if (prompt_answer != nullptr)
        prompt_answer(key);
    // Tests the menu that is current after the answer, since the routine may have switched it.
    if (!KeepsMenuAfterPrompt(currentMenu))
        menuActive = 0;
    S_PlaySound(nullptr, SFX_SWTCHX);
    return 1;
}

// The hot keys with no menu up; -1 when none of them matched.
static int32_t HotKey(int32_t key)
{
    if (key == key_menu_decscreen || key == key_menu_incscreen) {
        // 0 differs from -1 here: the key counts as matched, so the search stops, but it is
        // reported as unused and stays available to others while the automap is up.
        if (automapActive)
            return 0;
        M_AdjustScreenSize(key == key_menu_incscreen ? 1 : 0);
        S_PlaySound(nullptr, SFX_STNMOV);
        return 1;
    }
    if (key == key_menu_help) {
        M_OpenMainMenu();
        // The page is set directly, without M_SetupNextMenu, so help opens on row 0 and not on a
        // remembered row.
        currentMenu = gameVersion >= VERSION_ULTIMATE ? &helpPage2 : &helpPage1;
        currentRow = 0;
        S_PlaySound(nullptr, SFX_SWTCHN);
        return 1;
    }
    if (key == key_menu_save) {
        M_OpenMainMenu();
        S_PlaySound(nullptr, SFX_SWTCHN);
        M_OpenSaveMenu(0);
        return 1;
    }
    if (key == key_menu_load) {
        M_OpenMainMenu();
        S_PlaySound(nullptr, SFX_SWTCHN);
        M_OpenLoadMenu(0);
        return 1;
    }
    if (key == key_menu_volume) {
        M_OpenMainMenu();
        currentMenu = &soundVolumeMenu;
        currentRow = 0;
        S_PlaySound(nullptr, SFX_SWTCHN);
        return 1;
    }
    if (key == key_menu_detail) {
        M_ToggleDetail(0);
        S_PlaySound(nullptr, SFX_SWTCHN);
        return 1;
    }
    if (key == key_menu_qsave) {
        S_PlaySound(nullptr, SFX_SWTCHN);
        M_QuickSave();
        return 1;
    }
    if (key == key_menu_endgame) {
        S_PlaySound(nullptr, SFX_SWTCHN);
        M_AskEndGame(0);
        return 1;
    }
    if (key == key_menu_messages) {
        M_ToggleMessages(0);
        S_PlaySound(nullptr, SFX_SWTCHN);
        return 1;
    }
    if (key == key_menu_qload) {
        S_PlaySound(nullptr, SFX_SWTCHN);
        M_QuickLoad();
        return 1;
    }
    if (key == key_menu_quit) {
        S_PlaySound(nullptr, SFX_SWTCHN);
        M_AskQuit(0);
        return 1;
    }
    // Restarting or skipping a level is limited to single games with a level running.
    const bool level_keys = gameFlow.gameState == GS_LEVEL && !gameFlow.netGame && key != 0;
    if (level_keys && key == key_qel_reloadlevel) {
        if (gameFlow.demoRecording)
            gameFlow.map = startmap;
        G_RequestNewGame(gameFlow.skill, gameFlow.episode, gameFlow.map);
        return 1;
    }
    if (level_keys && key == key_qel_nextlevel) {
        RequestNextLevel();
        return 1;
    }
    return -1;
}

static int32_t ClosedMenuKey(int32_t key)
{
    // While chatting, typed characters such as - and = must not trigger hot keys. Gamma and the
    // two menu keys below still work.
    if (!chatOn) {
        const int32_t taken = HotKey(key);
        if (taken >= 0)
            return taken;
    }
    if (key == key_menu_gamma) {
        M_CycleGamma();
        return 1;
    }
    if (key == key_menu_activate) {
        // If both menu keys are bound to the same key, this test is reached first, so it must open
        // the other menu itself; the branch for that key further down would never run.
        if (key_menu_activate == key_qel_menu) {
            menuActive = 1;
            M_SetupNextMenu(&qelMainMenu);
        } else {
            M_OpenMainMenu();
        }
        S_PlaySound(nullptr, SFX_SWTCHN);
        return 1;
    }
    if (key == key_qel_menu) {
        menuActive = 1;
        M_SetupNextMenu(&qelMainMenu);
        S_PlaySound(nullptr, SFX_SWTCHN);
        return 1;
    }
    return 0;
}

// Moves the cursor by one and goes on past blank rows, with a sound for each row passed. The try
// count ends the search when every row is blank, and an empty menu never reaches the modulo.
static void StepRow(int32_t step)
{
    const int32_t count = currentMenu->itemCount;
    for (int32_t tries = 0; tries < count; tries++) {
        // Adding count keeps the sum from going negative: from row 0 of 6, a step of -1 gives 5 %
        // 6 = 5.
        currentRow = int16_t((currentRow + step + count) % count);
        S_PlaySound(nullptr, SFX_PSTOP);
        if (currentMenu->items[currentRow].status != MENU_ROW_BLANK)
            return;
    }
}

static void FlipPages(int32_t direction)
{
    if (OnSavePages())
        M_FlipSavePage(direction);
    else if (OnKeyPage())
        M_FlipBindingPage(direction);
}

static int32_t OpenMenuKey(int32_t key, int32_t ch)
{
    MenuItem *row = &currentMenu->items[currentRow];
    if (key == key_menu_gamma) {
        M_CycleGamma();
        return 1;
    }
    if (key == key_qel_menu) {
        CloseMenus();
        return 1;
    }
    if (key == key_menu_down) {
        StepRow(1);
        return 1;
    }
    if (key == key_menu_up) {
        StepRow(-1);
        return 1;
    }
    if (key == key_menu_left || key == key_menu_right) {
        const int32_t right = key == key_menu_right;
        FlipPages(right);
        // Turning a page may have changed currentMenu, so the row pointer fetched at the top could
        // belong to the old page.
        row = &currentMenu->items[currentRow];
        if (row->routine != nullptr && row->status == MENU_ROW_SLIDER) {
            S_PlaySound(nullptr, SFX_STNMOV);
            row->routine(right);
        }
        return 1;
    }
    if (key == key_menu_forward) {
        // Inactive and blank rows, and rows without a routine, do nothing, yet the key still
        // counts as used.
        if (row->routine != nullptr && row->status != MENU_ROW_INACTIVE && row->status != MENU_ROW_BLANK) {
            // Stored before the routine runs, because the routine may switch currentMenu and the
            // row would then be saved in the wrong record.
            currentMenu->lastRow = currentRow;
            if (row->status == MENU_ROW_SLIDER) {
                row->routine(1);
                S_PlaySound(nullptr, SFX_STNMOV);
            } else {
                row->routine(currentRow);
                S_PlaySound(nullptr, SFX_PISTOL);
            }
        }
        return 1;
    }
    if (key == key_menu_activate) {
        CloseMenus();
        return 1;
    }
    if (key == key_menu_back) {
        currentMenu->lastRow = currentRow;
        // Without a previous menu only the two main menus close; any other such menu stays as it
        // is.
        if (currentMenu->previousMenu != nullptr) {
            M_SetupNextMenu(currentMenu->previousMenu);
            S_PlaySound(nullptr, SFX_SWTCHN);
        } else if (currentMenu == &mainMenu || currentMenu == &qelMainMenu) {
            menuActive = 0;
            S_PlaySound(nullptr, SFX_SWTCHX);
        }
        return 1;
    }
    if (key == KEY_DELETE) {
        if (OnSavePages()) {
            M_AskDeleteSave();
            return 1;
        }
        if (OnBindingPage()) {
            M_ClearBindingRow();
            return 1;
        }
        return 0;
    }
    if (key == KEY_PAGEUP || key == KEY_PAGEDOWN) {
        FlipPages(key == KEY_PAGEDOWN);
        return 0;
    }
    if (ch != 0 || key == KEY_CAPSLOCK || key == KEY_NUMLOCK || key == KEY_SCROLLLOCK || key == KEY_PAUSE) {
        const int32_t count = currentMenu->itemCount;
        // The search starts below the cursor and tries the current row last: from row 2 of 6 it
        // goes 3, 4, 5, 0, 1, 2. Pressing a letter shared by several rows therefore cycles through
        // them.
        for (int32_t i = 1; i <= count; i++) {
            const int32_t r = (currentRow + i) % count;
            if (currentMenu->items[r].hotKey == ch) {
                currentRow = int16_t(r);
                S_PlaySound(nullptr, SFX_PSTOP);
                return 1;
            }
        }
    }
    return 0;
}

// Turns an event into a menu key and gives it to the first taker: name editor, prompt, key
// capture, mouse capture, screenshot, then the closed or open menu. Returns 1 when the event was
// used and 0 when others may still have it.
int32_t M_HandleEvent(const InputEvent *event)
{
    // In this mode only a quit event, the menu key or the quit key has an effect, and each ends
    // the program.
    if (testControlsMode) {
        if (event->type == EV_QUIT ||
            (event->type == EV_KEYDOWN && (event->data1 == key_menu_activate || event->data1 == key_menu_quit)))
            I_ExitProgram();
        return 0;
    }

    if (event->type == EV_QUIT) {
        // A second quit event while the quit prompt is already up counts as the answer and quits
        // at once.
        if (menuActive && promptActive && prompt_answer == M_QuitAnswer)
            M_QuitNow();
        // the save-name editor would swallow the prompt's answer
        if (saveNameEntry)
            M_CancelSaveName();
        S_PlaySound(nullptr, SFX_SWTCHN);
        M_AskQuit(0);
        return 1;
    }

    int32_t key = -1, ch = 0;
    if (event->type == EV_JOYSTICK) {
        key = JoystickKey(event);
    } else if (event->type == EV_MOUSE) {
        bool consumed;
        key = MouseKey(event, &consumed);
        if (key == -2)
            return 0;
        if (consumed)
            return 1;
    } else if (event->type == EV_KEYDOWN) {
        key = event->data1;
        ch = event->data2;
    } else {
        return 0;
    }
    if (key == -1)
        return 0;

    // Stands before every other taker, so letters typed into a name cannot answer prompts or work
    // as hot keys.
    if (saveNameEntry) {
        M_SaveNameEvent(key, event);
        return 1;
    }
    if (promptActive)
        return AnswerPrompt(key);
    if (keyCaptureActive) {
        if (event->type == EV_MOUSE)
            return 0;
        // The capture gets the raw event and not the translated key, so it sees what was really
        // pressed.
        return M_CaptureKey(event);
    }
    // Any other kind of input ends the wait for a mouse button. The input itself is reported as
    // unused.
    if (mouseCaptureActive && event->type != EV_MOUSE) {
        M_CancelMouseCapture();
        mouseCaptureActive = 0;
        return 0;
    }
    // Tested before the open and closed cases split, so it works in both. In developer mode the
    // help key takes a screenshot instead of opening help.
    if ((developerMode && key == key_menu_help) || (key != 0 && key == key_menu_screenshot)) {
        S_PlaySound(nullptr, SFX_TINK);
        G_RequestScreenshot();
        return 1;
    }
    if (!menuActive)
        return ClosedMenuKey(key);
    return OpenMenuKey(key, ch);
}

// ---------------------------------------------------------------------------
// Ticker and drawer

void M_TickMenu()
{
    if (--skullBlinkCount <= 0) {
        skullFrame ^= 1;
        skullBlinkCount = 8;
    }
    // Swings between 8 and -8, one step per tick, so a full cycle takes 32 ticks. CursorColor
    // turns the position into a colour.
    if (cursor_rising) {
        if (++cursorSwing >= 8)
            cursor_rising = 0;
    } else {
        if (--cursorSwing <= -8)
            cursor_rising = 1;
    }
    // The row under the cursor is held at 5. Once left it fades 4, 3, 2, 1, 0, which DrawTextRows
    // shows as tables 2, 3, 4, 5 and then no tint.
    if (currentMenu->textMenu) {
        for (int32_t i = 0; i < currentMenu->itemCount; i++) {
            MenuItem &row = currentMenu->items[i];
            if (i == currentRow)
                row.highlightFade = 5;
            else if (row.highlightFade > 0)
                row.highlightFade--;
        }
    }
}

static void DrawPrompt()
{
    const Patch &first = SmallFontGlyphs[0];
    const int32_t h = first.data != nullptr ? V_PatchHeight(first) : 8;
    int32_t lines = 1;
    for (const char *p = promptText; *p; ++p)
        lines += *p == '\n';
    // Centres the block on row 100: three lines of height 8 start at 100 - 12 = 88.
    int32_t y = 100 - h * lines / 2;
    for (const char *line = promptText; line != nullptr;) {
        const char *end = strchr(line, '\n');
        char piece[80];
        const size_t length = end != nullptr ? size_t(end - line) : strlen(line);
        // A line longer than 79 characters is cut to fit the buffer with its terminator; the next
        // line still starts after the real newline.
        const size_t kept = length < sizeof(piece) - 1 ? length : sizeof(piece) - 1;
        memcpy(piece, line, kept);
        piece[kept] = '\0';
        M_DrawSmallTextCentered(y, piece, nullptr);
        y += h;
        line = end != nullptr ? end + 1 : nullptr;
    }
}

static void DrawOplOverlay()
{
    char text[1024];
    text[0] = '\0';
    I_OPL_DescribeTracks(text, sizeof(text));
    int32_t y = 0;
    // Cuts the local buffer into lines in place. An empty line ends the drawing, even if more text
    // follows.
    for (char *line = text; line != nullptr && *line; y += 8) {
        char *end = strchr(line, '\n');
        if (end != nullptr)
            *end = '\0';
        M_DrawSmallText(0, y, line);
        line = end != nullptr ? end + 1 : nullptr;
    }
}

// Picks the star's colour from the swing: no tint from 0 to 2, tables 5, 4 and 3 towards the upper
// end, and 6 to 9 towards the lower end.
static const uint8_t *CursorColor()
{
    const int32_t s = cursorSwing;
    int32_t table = 0;
    if (s >= 7)
        table = 3;
    else if (s >= 5)
        table = 4;
    else if (s >= 3)
        table = 5;
    else if (s >= 0)
        table = 0;
    else if (s >= -2)
        table = 6;
    else if (s >= -4)
        table = 7;
    else if (s >= -6)
        table = 8;
    else
        table = 9;
    return table != 0 ? M_TextColor(table) : nullptr;
}

static void DrawTextRows()
{
    int32_t y = currentMenu->y;
    const int32_t x = currentMenu->x;
    for (int32_t i = 0; i < currentMenu->itemCount; i++, y += 9) {
        const MenuItem &row = currentMenu->items[i];
        const char *name = DEH_LookupString(row.name);
        int32_t table = 0;
        if (i == currentRow)
            table = 1;
        else if (row.highlightFade >= 1 && row.highlightFade <= 5)
            table = 6 - row.highlightFade;
        M_DrawSmallTextTinted(x, y, name, table != 0 ? M_TextColor(table) : nullptr);
    }
    // The star stands 10 pixels left of the rows and is left out when the menu's x would put it
    // outside the screen.
    if (x - 10 + M_SmallTextWidth("*") <= SCREENWIDTH && x - 10 >= 0)
        M_DrawSmallTextTinted(x - 10, currentMenu->y + 9 * currentRow, "*", CursorColor());
}

static void DrawPictureRows()
{
    int32_t y = currentMenu->y;
    const int32_t x = currentMenu->x;
    for (int32_t i = 0; i < currentMenu->itemCount; i++, y += 16) {
        const char *name = DEH_LookupString(currentMenu->items[i].name);
        // An empty name has no picture to look up. The row still takes its 16 pixels, so the
        // skull's position stays in step with the row number.
        if (name[0] != '\0')
            V_DrawShadowedPatch(x, y, V_CachePatchName(name, ZONE_CACHE), name);
    }
    const char *skull = DEH_LookupString(skullFrame ? "M_SKULL2" : "M_SKULL1");
    V_DrawShadowedPatch(x - 32, currentMenu->y - 5 + 16 * currentRow, V_CachePatchName(skull, ZONE_CACHE), skull);
}

void M_DrawMenu()
{
    // A prompt replaces the menu and the overlay on screen for as long as it is up.
    if (promptActive && promptText != nullptr) {
        DrawPrompt();
        return;
    }
    // Drawn before the menuActive test, so the overlay also shows during play.
    if (oplDebugOverlay)
        DrawOplOverlay();
    if (!menuActive)
        return;
    // Runs before the rows, so the rows and the cursor are painted over whatever it draws.
    if (currentMenu->drawRoutine != nullptr)
        currentMenu->drawRoutine();
    if (currentMenu->textMenu)
        DrawTextRows();
    else
        DrawPictureRows();
}
