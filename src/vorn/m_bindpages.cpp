// The key and mouse binding pages: rows, capture, clearing, reset and drawing.
#include "m_bindpages.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "am_map.h"
#include "ct_chat.h"
#include "deh_str.h"
#include "g_demo.h"
#include "g_input.h"
#include "i_input.h"
#include "i_system.h"
#include "m_menu.h"
#include "m_settings.h"
#include "s_sound.h"
#include "st_cheat.h"
#include "v_video.h"

// Keeps the key and mouse binding tables and lets the player edit them through menu pages.
// M_InitBindingPages turns the table rows into menu items and has to run before a page is opened.
// Choosing a row stores a capture id and raises an active flag; the next input then goes to
// M_CaptureKey or M_CaptureMouse, which first takes the key or button from rows that hold it and
// then writes it to the chosen variable. The tables hold pointers to the live variables, so
// captures, clearing and resets take effect at once, and the drawing code reads the same
// variables. Unbound is 0 for a key but -1 for a mouse button.
int32_t keyCaptureId;
// MOUSE_BIND_BASE plus the table row while a mouse capture runs, else 0. Zero is below the base,
// so a leftover capture call with id 0 binds nothing.
int32_t mouseCaptureId;

// Item slots per page, more than a page can show: rows lie 9 pixels apart from y 36, so row 12
// would land on the hint at y 144 and row 13 on the footer at y 153. The highest row in use is 11.
constexpr int32_t PAGE_ROWS = 15;
// Right edge in screen pixels; values are drawn ending here, so each starts at this edge less its
// text width.
constexpr int32_t VALUE_EDGE = 272;
// Must stay above the highest key id, since M_BindingVariable tells the two kinds apart by number.
// Key ids are page * 100 + place, at present 100 to 708; mouse ids are 1000 to 1008.
constexpr int32_t MOUSE_BIND_BASE = 1000;
// Three seconds at 35 tics a second.
constexpr int32_t NOTICE_TICS = 105;
constexpr SoundEffectId SFX_PSTOP = 19;

// Which captures take a key away from a variable: every capture, only one
// on the automap page, or only one on the shortcut page.
constexpr int32_t CLEAR_ALWAYS  = 0;
// The row loses its key only to a capture made on its own page. That lets 'g' serve both TOGGLE
// GRID on page 5 and "- TO PLAYER 1" on page 7.
constexpr int32_t CLEAR_ON_PAGE = 1;

// One row of a key page. The pair of page and row must be unique, because KeyBindingAt returns the
// first match, and row must be below PAGE_ROWS, because M_InitBindingPages indexes the item array
// with it unchecked.
struct KeyBinding {
    int32_t     page;    // 1..7
    int32_t     row;
    const char *label;
    KeyCode    *variable;
    KeyCode     reset;
    int32_t     clear;   // CLEAR_*
};

// Gaps in the row numbers leave room for the headings of KeyPageHeadings and for blank lines. The
// order of entries within a page matters as well: KeyBindId counts them, so inserting one shifts
// the ids of the later entries of that page. A reset value of 0 leaves the action unbound.
static const KeyBinding KeyBindings[] = {
    {1, 0,  "MOVE FORWARD",          &key_up,              'w',  CLEAR_ALWAYS},
    {1, 1,  "MOVE BACKWARD",         &key_down,            's',  CLEAR_ALWAYS},
    {1, 2,  "TURN LEFT",             &key_left,            172,  CLEAR_ALWAYS},
    {1, 3,  "TURN RIGHT",            &key_right,           174,  CLEAR_ALWAYS},
    {1, 4,  "STRAFE LEFT",           &key_strafeleft,      'a',  CLEAR_ALWAYS},
    {1, 5,  "STRAFE RIGHT",          &key_straferight,     'd',  CLEAR_ALWAYS},
    {1, 6,  "SPEED ON",              &key_speed,           182,  CLEAR_ALWAYS},
    {1, 7,  "STRAFE ON",             &key_strafe,          184,  CLEAR_ALWAYS},
    {1, 9,  "FIRE/ATTACK",           &key_fire,            157,  CLEAR_ALWAYS},
    {1, 10, "USE",                   &key_use,             ' ',  CLEAR_ALWAYS},

    {2, 0,  "MAIN QEL MENU",         &key_qel_menu,        '`',  CLEAR_ALWAYS},
    {2, 1,  "RESTART LEVEL/DEMO",    &key_qel_reloadlevel, 0,    CLEAR_ALWAYS},
    {2, 2,  "GO TO NEXT LEVEL",      &key_qel_nextlevel,   0,    CLEAR_ALWAYS},
    {2, 3,  "DEMO FAST-FORWARD",     &key_qel_demospeed,   0,    CLEAR_ALWAYS},
    {2, 5,  "SPECTATOR MODE",        &key_qel_spectator,   0,    CLEAR_ALWAYS},
    {2, 6,  "- MOVE CAMERA UP",      &key_qel_cameraup,    0,    CLEAR_ALWAYS},
    {2, 7,  "- MOVE CAMERA DOWN",    &key_qel_cameradown,  0,    CLEAR_ALWAYS},
    {2, 8,  "FREEZE MODE",           &key_qel_freeze,      0,    CLEAR_ALWAYS},
    {2, 9,  "BUDDHA MODE",           &key_qel_buddha,      0,    CLEAR_ALWAYS},
    {2, 10, "NOTARGET MODE",         &key_qel_notarget,    0,    CLEAR_ALWAYS},

    {3, 0,  "ALWAYS RUN",            &key_qel_autorun,     186,  CLEAR_ALWAYS},
    {3, 1,  "ARCH-VILE JUMP",        &key_qel_vilebomb,    0,    CLEAR_ALWAYS},
    {3, 3,  "CLEAR MAX",             &key_qel_clearmax,    0,    CLEAR_ALWAYS},
    {3, 4,  "MOVE TO MAX ",          &key_qel_movetomax,   0,    CLEAR_ALWAYS},
    {3, 6,  "KOWUN",                 &key_qel_kowun,       0,    CLEAR_ALWAYS},
    {3, 7,  "KOZEP",                 &key_qel_kozep,       0,    CLEAR_ALWAYS},
    {3, 8,  "KOTR",                  &key_qel_kotr,        0,    CLEAR_ALWAYS},
    {3, 9,  "KOBEMY",                &key_qel_kobemy,      0,    CLEAR_ALWAYS},
    {3, 10, "KOPI",                  &key_qel_kopi,        0,    CLEAR_ALWAYS},

    {4, 0,  "WEAPON 1",              &key_weapon1,         '1',  CLEAR_ALWAYS},
    {4, 1,  "WEAPON 2",              &key_weapon2,         '2',  CLEAR_ALWAYS},
    {4, 2,  "WEAPON 3",              &key_weapon3,         '3',  CLEAR_ALWAYS},
    {4, 3,  "WEAPON 4",              &key_weapon4,         '4',  CLEAR_ALWAYS},
    {4, 4,  "WEAPON 5",              &key_weapon5,         '5',  CLEAR_ALWAYS},
    {4, 5,  "WEAPON 6",              &key_weapon6,         '6',  CLEAR_ALWAYS},
    {4, 6,  "WEAPON 7",              &key_weapon7,         '7',  CLEAR_ALWAYS},
    {4, 7,  "WEAPON 8",              &key_weapon8,         '8',  CLEAR_ALWAYS},
    {4, 8,  "PREVIOUS WEAPON",       &key_prevweapon,      0,    CLEAR_ALWAYS},
    {4, 9,  "NEXT WEAPON",           &key_nextweapon,      0,    CLEAR_ALWAYS},

    {5, 0,  "TOGGLE MAP",            &key_map_toggle,      9,    CLEAR_ON_PAGE},
    {5, 1,  "ZOOM IN",               &key_map_zoomin,      '=',  CLEAR_ON_PAGE},
    {5, 2,  "ZOOM OUT",              &key_map_zoomout,     '-',  CLEAR_ON_PAGE},
    {5, 3,  "MAXIMUM ZOOM OUT",      &key_map_maxzoom,     '0',  CLEAR_ON_PAGE},
    {5, 4,  "FOLLOW MODE",           &key_map_follow,      'f',  CLEAR_ON_PAGE},
    {5, 5,  "ROTATE MODE",           &key_qel_map_rotate,  'r',  CLEAR_ON_PAGE},
    {5, 6,  "OVERLAY MODE",          &key_qel_map_overlay, 'o',  CLEAR_ON_PAGE},
    {5, 7,  "TOGGLE GRID",           &key_map_grid,        'g',  CLEAR_ON_PAGE},
    {5, 8,  "MARK LOCATION",         &key_map_mark,        'm',  CLEAR_ON_PAGE},
    {5, 9,  "CLEAR ALL MARKS",       &key_map_clearmark,   'c',  CLEAR_ON_PAGE},

    {6, 0,  "HELP SCREEN",           &key_menu_help,       187,  CLEAR_ALWAYS},
    {6, 1,  "SAVE GAME",             &key_menu_save,       188,  CLEAR_ALWAYS},
    {6, 2,  "LOAD GAME",             &key_menu_load,       189,  CLEAR_ALWAYS},
    {6, 3,  "SOUND VOLUME",          &key_menu_volume,     190,  CLEAR_ALWAYS},
    {6, 4,  "TOGGLE DETAIL",         &key_menu_detail,     191,  CLEAR_ALWAYS},
    {6, 5,  "QUICK SAVE",            &key_menu_qsave,      192,  CLEAR_ALWAYS},
    {6, 6,  "END GAME",              &key_menu_endgame,    193,  CLEAR_ALWAYS},
    {6, 7,  "TOGGLE MESSAGES",       &key_menu_messages,   194,  CLEAR_ALWAYS},
    {6, 8,  "QUICK LOAD",            &key_menu_qload,      195,  CLEAR_ALWAYS},
    {6, 9,  "QUIT GAME",             &key_menu_quit,       196,  CLEAR_ALWAYS},
    {6, 10, "TOGGLE GAMMA",          &key_menu_gamma,      215,  CLEAR_ALWAYS},
    {6, 11, "MULTIPLAYER SPY",       &key_spy,             216,  CLEAR_ALWAYS},

    {7, 0,  "PAUSE GAME",            &key_pause,              255, CLEAR_ALWAYS},
    {7, 1,  "SAVE A SCREENSHOT",     &key_menu_screenshot,    217, CLEAR_ALWAYS},
    {7, 2,  "DISPLAY LAST MESSAGE",  &key_message_refresh,    13,  CLEAR_ALWAYS},
    {7, 3,  "FINISH DEMO RECORDING", &key_demo_quit,          'q', CLEAR_ALWAYS},
    {7, 5,  "SEND MESSAGE",          &key_multi_msg,          't', CLEAR_ALWAYS},
    {7, 6,  "- TO PLAYER 1",         &key_multi_msgplayer[0], 'g', CLEAR_ON_PAGE},
    {7, 7,  "- TO PLAYER 2",         &key_multi_msgplayer[1], 'i', CLEAR_ON_PAGE},
    {7, 8,  "- TO PLAYER 3",         &key_multi_msgplayer[2], 'b', CLEAR_ON_PAGE},
    {7, 9,  "- TO PLAYER 4",         &key_multi_msgplayer[3], 'r', CLEAR_ON_PAGE},
};
constexpr int32_t NUM_KEY_BINDINGS = int32_t(sizeof(KeyBindings) / sizeof(KeyBindings[0]));

// The place in the table is both the menu row and the offset of the id from MOUSE_BIND_BASE, so
// there is no row field and the rows have no gaps.
struct MouseBinding {
    const char *label;
    int        *variable;
    int         reset;
};

// Buttons count from 0, so 0 is the left button and a real binding; -1 stands for none. Rows 9 and
// 10 of the page are taken by the reset heading and the reset item, so a tenth entry would collide
// with them.
static const MouseBinding MouseBindings[] = {
    {"FIRE/ATTACK",   &mouseb_fire,        0},
    {"MOVE FORWARD",  &mouseb_forward,     2},
    {"STRAFE ON",     &mouseb_strafe,      1},
    {"MOVE BACKWARD", &mouseb_backward,    -1},
    {"USE",           &mouseb_use,         -1},
    {"STRAFE LEFT",   &mouseb_strafeleft,  -1},
    {"STRAFE RIGHT",  &mouseb_straferight, -1},
    {"PREV WEAPON",   &mouseb_prevweapon,  4},
    {"NEXT WEAPON",   &mouseb_nextweapon,  3},
};
constexpr int32_t NUM_MOUSE_BINDINGS = int32_t(sizeof(MouseBindings) / sizeof(MouseBindings[0]));

struct PageText {
    int32_t     row;
    const char *text;
};

static const char *const KeyPageTitles[NUM_KEY_PAGES] = {
    "MOVEMENT", "QEL CONTROLS", "MOVEMENT", "WEAPONS", "AUTOMAP", "FUNCTION KEYS", "SHORTCUT KEYS",
};

// The first number is a screen position, not a binding id: 302 is page 3, row 2, drawn at y 36 + 9
// * 2 = 54. Each heading needs a row that no binding of its page uses.
static const PageText KeyPageHeadings[] = {
    {108, "ACTION"},   // page * 100 + row
    {204, "GAME MODES"},
    {302, "VISPLANES MAX VALUE"},
    {305, "CHEAT SHORTCUTS"},
    {704, "MULTIPLAYER"},
    {710, "RESET"},
};

struct KeyName {
    int32_t     key;
    const char *name;
};

// Searched from the top, so the first entry for a code gives its name and the repeated 184 has no
// effect. Letters are listed by their lower-case codes.
static const KeyName KeyNameTable[85] = {
    {'a', "A"}, {'b', "B"}, {'c', "C"}, {'d', "D"}, {'e', "E"}, {'f', "F"}, {'g', "G"}, {'h', "H"},
    {'i', "I"}, {'j', "J"}, {'k', "K"}, {'l', "L"}, {'m', "M"}, {'n', "N"}, {'o', "O"}, {'p', "P"},
    {'q', "Q"}, {'r', "R"}, {'s', "S"}, {'t', "T"}, {'u', "U"}, {'v', "V"}, {'w', "W"}, {'x', "X"},
    {'y', "Y"}, {'z', "Z"},
    {'0', "0"}, {'1', "1"}, {'2', "2"}, {'3', "3"}, {'4', "4"}, {'5', "5"}, {'6', "6"}, {'7', "7"},
    {'8', "8"}, {'9', "9"},
    {127, "BACKSP"}, {9, "TAB"}, {210, "INS"}, {211, "DEL"}, {201, "PGUP"}, {209, "PGDN"},
    {13, "ENTER"}, {27, "ESC"},
    {187, "F1"}, {188, "F2"}, {189, "F3"}, {190, "F4"}, {191, "F5"}, {192, "F6"}, {193, "F7"},
    {194, "F8"}, {195, "F9"}, {196, "F10"}, {215, "F11"}, {216, "F12"},
    {199, "HOME"}, {207, "END"}, {'-', "-"}, {'=', "="}, {197, "NUMLCK"}, {198, "SCRLCK"},
    {255, "PAUSE"}, {217, "PRTSC"}, {173, "UP"}, {175, "DOWN"}, {172, "LEFT"}, {174, "RIGHT"},
    {184, "ALT"}, {184, "ALT"}, {182, "SHIFT"}, {186, "CAPS"}, {157, "CTRL"}, {' ', "SPACE"},
    {'[', "["}, {']', "]"}, {';', ";"}, {'`', "TILDE"}, {',', ","}, {'.', "."}, {'/', "/"},
    {'\\', "\\"}, {'\'', "'"}, {'*', "*"}, {'+', "+"},
};

static const char *const MouseButtonNames[9] = {
    "LEFT BUTTON", "RIGHT BUTTON", "MIDDLE BUTTON", "BUTTON #4", "BUTTON #5",
    "BUTTON #6",   "BUTTON #7",    "BUTTON #8",     "BUTTON #9",
};

// The menu records point into these arrays, so they are static and are refilled in place by
// M_InitBindingPages.
static MenuItem key_page_items[NUM_KEY_PAGES][PAGE_ROWS];
static MenuItem mouse_page_items[PAGE_ROWS];

MenuRecord keyBindingPages[NUM_KEY_PAGES];
MenuRecord mouseBindingPage;

// Text of the notice, or null for none. It is dropped by the next successful key capture, or no
// longer returned once the tic count passes notice_until.
static const char *notice_text;
static int32_t     notice_until;
static char        reset_prompt[128];

// ---------------------------------------------------------------------------
// Tables

static int32_t PageOf(const MenuRecord *menu)
{
    // Compares addresses, so only the records in keyBindingPages match. Pages count from 1, which
    // leaves 0 free to mean "not a key page"; callers subtract 1 before they index an array.
    for (int32_t p = 0; p < NUM_KEY_PAGES; p++)
        if (menu == &keyBindingPages[p])
            return p + 1;
    return 0;
}

static const KeyBinding *KeyBindingAt(int32_t page, int32_t row)
{
    // Null for headings, blank lines and the reset row, which is how callers find out that a row
    // has nothing to bind.
    for (const KeyBinding &b : KeyBindings)
        if (b.page == page && b.row == row)
            return &b;
    return nullptr;
}

static int32_t KeyBindId(const KeyBinding *binding)
{
    // Counts the entries of the same page that come before this one, not the screen row.
    // FIRE/ATTACK is on row 9 of page 1, but row 8 is a heading, so its place is 8 and its id 108.
    // The pointer must be into KeyBindings, or the loop runs past the table.
    int32_t place = 0;
    for (const KeyBinding *b = KeyBindings; b != binding; ++b)
        if (b->page == binding->page)
            place++;
    return binding->page * 100 + place;
}

static const KeyBinding *KeyBindingOfId(int32_t id)
{
    // Recomputes the ids instead of storing them, so the two directions cannot disagree. The id 0
    // of an idle capture matches nothing, as the lowest id is 100.
    for (const KeyBinding &b : KeyBindings)
        if (KeyBindId(&b) == id)
            return &b;
    return nullptr;
}

int32_t *M_BindingVariable(int32_t id)
{
    // Returns the live variable, so a write through the pointer rebinds the action directly,
    // without the duplicate clearing that a capture does. Null for an unknown id.
    if (id >= MOUSE_BIND_BASE && id < MOUSE_BIND_BASE + NUM_MOUSE_BINDINGS)
        return MouseBindings[id - MOUSE_BIND_BASE].variable;
    const KeyBinding *b = KeyBindingOfId(id);
    return b != nullptr ? b->variable : nullptr;
}

const char *M_KeyName(int32_t key)
{
    // Null for a code without a name, which includes 0, the unbound key.
    for (const KeyName &k : KeyNameTable)
        if (k.key == key)
            return k.name;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Rows

static void StartKeyCapture(int32_t row)
{
    // The row alone is ambiguous, as the seven key pages share this routine; the current menu
    // supplies the page.
    const KeyBinding *b = KeyBindingAt(PageOf(currentMenu), row);
    if (b == nullptr)
        return;
    keyCaptureActive = 1;
    keyCaptureId = KeyBindId(b);
}

static void StartMouseCapture(int32_t row)
{
    if (row < 0 || row >= NUM_MOUSE_BINDINGS)
        return;
    mouseCaptureActive = 1;
    mouseCaptureId = MOUSE_BIND_BASE + row;
}

static char HotKeyOf(const char *label)
{
    // The four player rows would all get '-' from their first character, so they use the digit
    // after the 12-character prefix: "- TO PLAYER 3" gives '3'. Other labels give their first
    // character in lower case. The cast keeps tolower defined for characters above 127.
    if (strncmp(label, "- TO PLAYER ", 12) == 0)
        return label[12];
    return char(tolower((unsigned char)label[0]));
}

static void SetRow(MenuItem &item, const char *label, void (*routine)(int32_t))
{
    // A label too long for the item's name is cut off, not overrun.
    item.status = MENU_ROW_ACTIVE;
    snprintf(item.name, sizeof(item.name), "%s", label);
    item.routine = routine;
    item.hotKey = HotKeyOf(label);
}

bool M_IsKeyBindingPage(const MenuRecord *menu)
{
    return PageOf(menu) != 0;
}

void M_InitBindingPages()
{
    // All slots are blanked first, so rows that no table entry fills stay without a routine.
    // Running this again also drops a pending capture and the notice, but leaves the bindings
    // themselves alone.
    for (int32_t p = 0; p < NUM_KEY_PAGES; p++) {
        for (MenuItem &item : key_page_items[p])
            item = MenuItem{MENU_ROW_BLANK, "", nullptr, 0, 0};
        keyBindingPages[p] = MenuRecord{PAGE_ROWS, &controlsPage, key_page_items[p], M_DrawKeyBindingsPage,
                                        48, 36, 0, 1};
    }
    for (const KeyBinding &b : KeyBindings)
        SetRow(key_page_items[b.page - 1][b.row], b.label, StartKeyCapture);
    // Index 6 is page 7; row 11 lies under the RESET heading at row 10.
    SetRow(key_page_items[6][11], "RESET BINDINGS TO DEFAULT", M_AskResetKeyBindings);

    for (MenuItem &item : mouse_page_items)
        item = MenuItem{MENU_ROW_BLANK, "", nullptr, 0, 0};
    for (int32_t i = 0; i < NUM_MOUSE_BINDINGS; i++)
        SetRow(mouse_page_items[i], MouseBindings[i].label, StartMouseCapture);
    SetRow(mouse_page_items[10], "RESET BINDINGS TO DEFAULT", M_AskResetMouseBindings);
    mouseBindingPage = MenuRecord{PAGE_ROWS, &controlsPage, mouse_page_items, M_DrawMouseBindingsPage, 48, 36, 0, 1};

    keyCaptureActive = keyCaptureId = 0;
    mouseCaptureActive = mouseCaptureId = 0;
    notice_text = nullptr;
    notice_until = 0;
}

void M_OpenKeyBindings()
{
    M_SetupNextMenu(&keyBindingPages[0]);
}

// The unused parameter gives the function the signature of a menu item routine.
void M_OpenMouseBindings(int32_t)
{
    M_SetupNextMenu(&mouseBindingPage);
}

void M_FlipBindingPage(int32_t direction)
{
    const int32_t page = PageOf(currentMenu);
    if (page == 0)
        return;
    // The row is saved in the page being left before currentMenu changes, so that flipping back
    // returns to it.
    currentMenu->lastRow = currentRow;
    // The page counts from 1 and the result from 0, so forward is simply page % 7: page 7 gives
    // index 0, the first page. Backward adds 7 before subtracting 2 to keep the remainder from
    // going negative: page 1 gives 6, the last page, and page 3 gives 1, which is page 2.
    const int32_t next = direction ? page % NUM_KEY_PAGES : (page + NUM_KEY_PAGES - 2) % NUM_KEY_PAGES;
    currentMenu = &keyBindingPages[next];
    currentRow = currentMenu->lastRow;
    S_PlaySound(nullptr, SFX_PSTOP);
}

void M_ClearBindingRow()
{
    // Works on the selected row at once, without a prompt. Headings, blank lines and the reset row
    // have no binding and are left alone, and menus other than the binding pages are ignored.
    const int32_t page = PageOf(currentMenu);
    if (page != 0) {
        const KeyBinding *b = KeyBindingAt(page, currentRow);
        if (b != nullptr)
            *b->variable = 0;
    } else if (currentMenu == &mouseBindingPage && currentRow >= 0 && currentRow < NUM_MOUSE_BINDINGS) {
        *MouseBindings[currentRow].variable = -1;
    }
}

// ---------------------------------------------------------------------------
// Capture

// The menu handler looks at these keys before it opens or moves through the
// menus, so holding a menu key there would lock the player out of them.
static bool LocksMenus(const KeyCode *variable, KeyCode key)
{
    const bool opens = key == key_menu_activate;
    const bool moves = key == key_menu_up || key == key_menu_down || key == key_menu_forward ||
                       key == key_menu_back;
    // The strictness depends on the action. Screenshot and gamma refuse both kinds of menu key,
    // the key_qel_menu action refuses only the moving ones, and the listed hot keys refuse only
    // the opening one. Other actions accept them all, so TURN LEFT may share the left arrow with
    // the menus.
    if (variable == &key_menu_screenshot || variable == &key_menu_gamma)
        return opens || moves;
    if (variable == &key_qel_menu)
        return moves;
    static const KeyCode *const HotKeys[] = {
        &key_menu_help,   &key_menu_save,  &key_menu_load,     &key_menu_volume, &key_menu_detail,
        &key_menu_qsave,  &key_menu_endgame, &key_menu_messages, &key_menu_qload,  &key_menu_quit,
        &key_qel_reloadlevel, &key_qel_nextlevel,
    };
    for (const KeyCode *hot : HotKeys)
        if (variable == hot)
            return opens;
    return false;
}

static void EndKeyCapture()
{
    keyCaptureId = 0;
    keyCaptureActive = 0;
}

int32_t M_CaptureKey(const InputEvent *event)
{
    // Mouse events leave the capture running and return 0. Escape cancels it, also with 0, so
    // Escape cannot be bound here. The remaining outcomes return 1 and end the capture, even when
    // the key is refused.
    if (event->type == EV_MOUSE)
        return 0;
    const KeyCode key = event->data1;
    if (key == KEY_ESCAPE) {
        EndKeyCapture();
        return 0;
    }
    const KeyBinding *target = KeyBindingOfId(keyCaptureId);
    if (target == nullptr) {
        EndKeyCapture();
        return 1;
    }
    // Tested before anything is cleared, so a refused key leaves the old bindings as they were.
    if (LocksMenus(target->variable, key)) {
        notice_text = DEH_LookupString("THAT KEY OPENS OR MOVES THROUGH THE MENUS");
        notice_until = int32_t(I_TicsSinceStart()) + NOTICE_TICS;
        EndKeyCapture();
        return 1;
    }
    const int32_t page = PageOf(currentMenu);
    // Clearing comes before the assignment because the target may already hold this key and would
    // otherwise be wiped. Example: 'r' captured for FOLLOW MODE on page 5 unbinds ROTATE MODE, but
    // "- TO PLAYER 4" on page 7 keeps its 'r'. With 'w' instead, MOVE FORWARD would lose its key,
    // as it is CLEAR_ALWAYS.
    for (const KeyBinding &b : KeyBindings) {
        if (*b.variable != key)
            continue;
        if (b.clear == CLEAR_ALWAYS || b.page == page)
            *b.variable = 0;
    }
    *target->variable = key;
    notice_text = nullptr;
    EndKeyCapture();
    return 1;
}

int32_t M_CaptureMouse(const InputEvent *)
{
    // The button comes from lastMouseButton, not from the event, so that variable must be set
    // before this is called.
    const int32_t button = lastMouseButton;
    // A button serves one action at a time. Binding button 2 to USE first sets MOVE FORWARD to -1;
    // as with keys, the clearing has to precede the assignment in case the row already holds the
    // button.
    for (const MouseBinding &b : MouseBindings)
        if (*b.variable == button)
            *b.variable = -1;
    if (mouseCaptureId >= MOUSE_BIND_BASE && mouseCaptureId < MOUSE_BIND_BASE + NUM_MOUSE_BINDINGS)
        *MouseBindings[mouseCaptureId - MOUSE_BIND_BASE].variable = button;
    mouseCaptureId = 0;
    mouseCaptureActive = 0;
    return 1;
}

void M_CancelMouseCapture()
{
    // Ends the capture without touching the bindings.
    mouseCaptureId = 0;
    mouseCaptureActive = 0;
}

const char *M_BindingNotice()
{
    // The last tic still counts, so the notice shows up to and including notice_until. Expiry is
    // only tested here; the text pointer stays set.
    if (notice_text == nullptr || int32_t(I_TicsSinceStart()) > notice_until)
        return nullptr;
    return notice_text;
}

// ---------------------------------------------------------------------------
// Reset

static void AskReset(const char *question, void (*answer)(int32_t))
{
    // Both parts go through DEH_LookupString separately, so either can be replaced on its own. The
    // static buffer keeps the text valid after this function returns, and longer replacements are
    // cut to 127 characters.
    snprintf(reset_prompt, sizeof(reset_prompt), "%s%s%s", DEH_LookupString(question), "\n\n",
             DEH_LookupString("press y or n."));
    M_ShowPrompt(reset_prompt, answer, 1);
}

void M_AskResetKeyBindings(int32_t)
{
    AskReset("RESET KEYBOARD BINDINGS TO DEFAULT VALUES?", M_ResetKeyBindings);
}

void M_AskResetMouseBindings(int32_t)
{
    AskReset("RESET MOUSE BINDINGS TO DEFAULT VALUES?", M_ResetMouseBindings);
}

void M_ResetKeyBindings(int32_t key)
{
    // Any answer other than the confirm key changes nothing. That key is not in the table, so the
    // reset leaves it as it is.
    if (key != key_menu_confirm)
        return;
    // Writes the defaults without looking for duplicates, so those defaults that share a key, such
    // as 'g' and 'r' on pages 5 and 7, both keep it.
    for (const KeyBinding &b : KeyBindings)
        *b.variable = b.reset;
}

void M_ResetMouseBindings(int32_t key)
{
    if (key != key_menu_confirm)
        return;
    for (const MouseBinding &b : MouseBindings)
        *b.variable = b.reset;
}

// ---------------------------------------------------------------------------
// Drawing

constexpr int32_t COLOR_YELLOW = 32;

// The green family for a bound value, the red one for an unbound one.
static int32_t BindingColor(int32_t row, bool bound)
{
    // A fade from 5 down to 1 steps through five shades: 23 to 27 for a bound value, 11 to 15 for
    // an unbound one. Outside that range the resting colour 22 or 10 is used. The row must be a
    // valid index into the current menu's items.
    int32_t fade = currentMenu->items[row].highlightFade;
    if (fade < 1 || fade > 5)
        return bound ? 22 : 10;
    return (bound ? 23 : 11) + 5 - fade;
}

static void DrawValue(int32_t y, const char *text, int32_t color)
{
    M_DrawSmallTextTinted(VALUE_EDGE - M_SmallTextWidth(text), y, text, M_TextColor(color));
}

void M_DrawKeyBindingValue(int32_t row, int32_t y, int32_t key)
{
    // The question mark replaces the value only on the selected row while its capture waits for a
    // key.
    if (row == currentRow && keyCaptureActive) {
        DrawValue(y, "?", COLOR_YELLOW);
        return;
    }
    const char *name = M_KeyName(key);
    // A bound key without a name also shows "---", but in the bound colour, which tells it apart
    // from an unbound one.
    DrawValue(y, name != nullptr && key != 0 ? name : "---", BindingColor(row, key != 0));
}

void M_DrawMouseBindingValue(int32_t row, int32_t y, int32_t button)
{
    if (row == currentRow && mouseCaptureActive) {
        DrawValue(y, "?", COLOR_YELLOW);
        return;
    }
    // Button 0 is valid, so only -1 counts as unbound. Numbers outside the name table, such as 9
    // from a configuration, show "UNKNOWN" in the bound colour instead of reading past the array.
    if (button == -1)
        DrawValue(y, "---", BindingColor(row, false));
    else
        DrawValue(y, button >= 0 && button <= 8 ? MouseButtonNames[button] : "UNKNOWN", BindingColor(row, true));
}

static void DrawHint()
{
    // The notice takes the place of the usual hint, so a refused key is explained on the same
    // line.
    const char *notice = M_BindingNotice();
    if (notice != nullptr)
        M_DrawSmallTextCentered(144, notice, M_TextColor(10));
    else
        M_DrawSmallTextCentered(144, "PRESS ENTER TO BIND, DEL TO CLEAR", M_TextColor(6));
}

void M_DrawBindingPageFooter(const char *pageText)
{
    M_DrawSmallTextTinted(48, 153, "< PGUP", M_TextColor(8));
    char text[32];
    // The total is written out here and must be changed along with NUM_KEY_PAGES. The page is
    // passed as text, not as a number.
    snprintf(text, sizeof(text), "PAGE %s/7", pageText);
    M_DrawSmallTextCentered(153, text, M_TextColor(7));
    M_DrawSmallTextTinted(VALUE_EDGE - M_SmallTextWidth("PGDN >"), 153, "PGDN >", M_TextColor(8));
}

void M_DrawKeyBindingsPage()
{
    // Without this check a menu that is not a key page would index the titles with -1.
    const int32_t page = PageOf(currentMenu);
    if (page == 0)
        return;
    // Darkening comes first so that it does not dim the text drawn after it. Only values, headings
    // and hints are drawn here; the row labels are in the item names.
    M_DarkenScreen();
    M_DrawSmallTextCentered(27, KeyPageTitles[page - 1], M_TextColor(COLOR_YELLOW));
    for (const KeyBinding &b : KeyBindings)
        if (b.page == page)
            M_DrawKeyBindingValue(b.row, 36 + 9 * b.row, *b.variable);
    for (const PageText &h : KeyPageHeadings)
        if (h.row / 100 == page)
            M_DrawSmallTextCentered(36 + 9 * (h.row % 100), h.text, M_TextColor(COLOR_YELLOW));
    DrawHint();
    char number[8];
    snprintf(number, sizeof(number), "%d", page);
    M_DrawBindingPageFooter(number);
}

void M_DrawMouseBindingsPage()
{
    M_DarkenScreen();
    M_DrawSmallTextCentered(27, "MOUSE BINDINGS", M_TextColor(COLOR_YELLOW));
    for (int32_t i = 0; i < NUM_MOUSE_BINDINGS; i++)
        M_DrawMouseBindingValue(i, 36 + 9 * i, *MouseBindings[i].variable);
    // Row 9, the free line between the nine bindings and the reset item on row 10.
    M_DrawSmallTextCentered(36 + 9 * 9, "RESET", M_TextColor(COLOR_YELLOW));
    DrawHint();
}
