// Start-up of the setup program: the game choice, binding and loading the
// configuration, the text screen and the main menu with its ways out.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "ct_chat.h"
#include "d_main.h"
#include "g_demo.h"
#include "g_input.h"
#include "g_saveg.h"
#include "i_input.h"
#include "i_joystick.h"
#include "i_oplmusic.h"
#include "i_sound.h"
#include "i_video.h"
#include "i_system.h"
#include "m_argv.h"
#include "m_bindings.h"
#include "m_config.h"
#include "m_misc.h"
#include "p_inter.h"
#include "r_main.h"
#include "s_sound.h"
#include "setup.h"
#include "v_screenshot.h"

// Settles which game to configure, binds and loads its settings, and offers the main menu.
// SETUP_Main runs the steps: SETUP_ChooseGame picks a row here, at once or through a window, and
// ChooseRow records it in setupMission, executableName and installedIwads before it calls the
// continuation, SETUP_AfterGameChosen. Binding reads setupMission, so the choice has to come
// first. The first window, a game choice or the main menu, is built before the text screen opens,
// and the event loop then drives it. Both answers to the quit question and a stop signal end in
// QuitChoice, which ends the process.
const GameEntry gameEntries[3] = {
    {"Vorn",    0, 0x3f, "vorn",    "default.cfg", "qel-vorn"},
    {"Wyrdane", 6, 0x40, "wyrdane", "wyrdane.cfg", "qel-wyrdane"},
    {nullptr,   0, 0,    nullptr,   nullptr,       nullptr},
};

// Holds the mission of the chosen row, 0 or 6. It is also 0 before a choice, so code that depends
// on the game must run from the continuation or later.
int32_t setupMission;
static std::string executableName;
// Owned here: ChooseRow frees the old list before it stores a new one. Null until a game is
// chosen.
static const IwadInfo **installedIwads;
// Set when the choice window stays open, so that GameChosen can go on with the caller's next step
// once a button is pressed.
static void (*pendingContinuation)(const char *config_file);

// The pointer leads into executableName and goes stale when ChooseRow assigns another game. Before
// a choice the text is empty.
const char *SETUP_GameExecutable()
{
    return executableName.c_str();
}

const IwadInfo **SETUP_GameIwadList()
{
    return installedIwads;
}

static void ChooseRow(const GameEntry *row, void (*continuation)(const char *))
{
    free(installedIwads);
    // The two masks share no bit (0x3f is bits 0 to 5, 0x40 is bit 6), so each row asks for its
    // own set of games.
    installedIwads = D_FindInstalledIWADs(row->iwad_mask);
    setupMission = row->mission;
    // this platform's programs carry no ".exe"
    executableName = row->executable;
    // The config file has to be selected before the continuation, because that is where the
    // settings are loaded.
    M_SelectConfigFile(row->config_file);
    continuation(row->config_file);
}

static void GameChosen(TextWidget *, void *row)
{
    ChooseRow(static_cast<const GameEntry *>(row), pendingContinuation);
}

// Tries three sources in turn: the "-game" option, the name of the running program, then the
// installed games. The continuation may run before the return or, when the window stays open,
// later from a button press.
void SETUP_ChooseGame(void (*continuation)(const char *config_file))
{
    int32_t i = M_FindArg("-game");
    if (i > 0) {
        // a "-game" with nothing after it names no game either
        const char *name = i + 1 < command_line.count ? command_line.arguments[i + 1] : "";
        // A null title ends the table, so the closing row is not compared.
        for (const GameEntry *row = gameEntries; row->title; row++)
            if (strcmp(name, row->short_name) == 0) {
                ChooseRow(row, continuation);
                return;
            }
        I_Error("Invalid parameter - '%s'", name);
    }

    const char *base = M_ProgramBaseName();
    // A part of the name is enough: a program called "wyrdane-setup" picks the second row without
    // asking.
    for (const GameEntry *row = gameEntries; row->title; row++)
        if (strstr(base, row->short_name)) {
            ChooseRow(row, continuation);
            return;
        }

    // The window is built before the number of games is known, and closed again below if there
    // turns out to be nothing to choose.
    TextWindow *window = TS_WindowCreate("Select game");
    TS_TableAdd(&window->table, &TS_LabelCreate("Select a game to configure:\n")->widget);
    int count = 0;
    const GameEntry *only = &gameEntries[0];
    for (const GameEntry *row = gameEntries; row->title; row++) {
        const IwadInfo **list = D_FindInstalledIWADs(row->iwad_mask);
        // The list ends with a null entry, so a null first entry means that no game of this row is
        // installed.
        if (list[0]) {
            TS_TableAdd(&window->table,
                        &TS_ButtonCreateWithAction(row->title, GameChosen, (void *)row)->widget);
            only = row;
            count++;
        }
        // Needed just for the test above; ChooseRow fetches the list again for the row that is
        // picked.
        free(list);
    }
    TS_TableAdd(&window->table, &TS_StrutCreate(0, 1)->widget);
    // With no game found the first row is taken, so its settings can still be edited; with one
    // found, that row is taken. Two or more leave the window open.
    if (count < 2) {
        TS_WindowClose(window);
        ChooseRow(count == 0 ? &gameEntries[0] : only, continuation);
        return;
    }
    pendingContinuation = continuation;
}

// Variables some game binds that no routine of the core binds here.
static int setupOnlyInts[8];

// Gives settings without a variable of their own a slot in setupOnlyInts, the name's position
// being the slot's index. The array has room for 8, so a longer list of names needs a larger
// array.
void SETUP_BindSetupOnlyVariables()
{
    static const char *const names[] = {"graphical_startup"};
    for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); i++)
        M_BindSetting(names[i], &setupOnlyInts[i]);
}

// Has to run after the game is chosen and before M_LoadDefaults. Several settings are bound just
// for certain missions, and the chat keys get different defaults.
void SETUP_BindAllVariables()
{
    // the game program's own variables, with its defaults
    M_RegisterControlKeys();
    M_RegisterWeaponKeys();
    M_RegisterMapKeys();
    M_RegisterMenuKeys();
    if (setupMission == 6)
        M_RegisterWyrdaneKeys();
    M_BindSetting("vanilla_savegame_limit", &vanilla_savegame_limit);
    M_BindSetting("vanilla_demo_limit", &vanilla_demo_limit);
    I_BindVideoSettings();
    // Static because the binding is given the variable's address, which has to outlive this call.
    static const char *window_position = "";
    M_BindStringSetting("window_position", &window_position);
    if (setupMission == 0 || setupMission == 6 || setupMission == 8)
        M_BindSetting("show_envorn", &show_envorn);
    if (setupMission == 0 || setupMission == 8)
        M_BindSetting("show_diskicon", &show_diskicon);
    if (setupMission == 6 || setupMission == 7 || setupMission == 8)
        SETUP_BindSetupOnlyVariables();
    I_BindJoystickSettings();
    I_BindInputSettings();
    M_BindSetting("mouse_sensitivity", &mouse_sensitivity);
    SETUP_BindSoundVariables();
    M_BindSetting("qel_monosfx", &qel_monosfx);
    M_BindSetting("detaillevel", &detaillevel);
    M_BindSetting("show_messages", &show_messages);
    M_BindSetting("screenblocks", &screenblocks);
    NET_BindPlayerName();
    for (int i = 0; i < NUM_CHAT_MACROS; ++i) {
        char name[15];
        M_FormatBounded(name, sizeof(name), "chatmacro%i", i);
        M_BindStringSetting(name, &ChatMacroTable[i]);
    }
    M_RegisterChatKeys(4);
    static const KeyCode vorn_chat[4] = {'g', 'i', 'b', 'r'};
    static const KeyCode wyrdane_chat[4] = {'g', 'y', 'r', 'b'};
    // These are defaults, set before the configuration is loaded. Player 1's key, for example, is
    // 'i' for Vorn and 'y' for Wyrdane.
    for (int i = 0; i < 4; i++)
        key_multi_msgplayer[i] = setupMission == 6 ? wyrdane_chat[i] : vorn_chat[i];
    QEL_RegisterSettings();
}

// The order matters: variables are bound first, then the default macros and the player name are
// put in, and then loading can replace them with saved values. The menu comes last, so its widgets
// show the loaded settings.
void SETUP_AfterGameChosen(const char *)
{
    TS_DesktopSetTitle("QEL Setup");
    M_SetSettingsDir(nullptr);
    SETUP_BindAllVariables();
    SETUP_SetDefaultChatMacros();
    SETUP_SetRandomPlayerName();
    M_LoadDefaults();
    SETUP_FreeReplacedDefaults();
    // the game reads -1, which an older setup saved for a fresh file, as off
    if (snd_pitchshift == -1)
        snd_pitchshift = 0;
    SETUP_OpenMainMenu();
}

// The game program's own icon, so both windows look alike.
static void SetScreenIcon()
{
    I_ApplyWindowIcon(TS_ScreenWindow(), I_ProgramIcon(), ICON_SIZE, ICON_SIZE);
}

static void QuitChoice(TextWidget *, void *save);

// A stop signal ends the setup as "Quit" without saving does.
static void StopRequested()
{
    // The null second argument is the "do not save" flag of QuitChoice.
    QuitChoice(nullptr, nullptr);
}

// Left to itself SDL falls back to a driver that shows nothing, where the
// setup would wait unseen; only a driver the user chose may be such a one.
static bool ScreenIsSeen(const char *chosen_driver)
{
    // SDL returns null when no video driver is initialized; the message below then prints "no" in
    // its place.
    const char *driver = SDL_GetCurrentVideoDriver();
    if ((chosen_driver != nullptr && chosen_driver[0] != '\0') || !I_DriverShowsNothing(driver))
        return true;
    fprintf(stderr, "No display to show the setup on (SDL found only its '%s' video driver).\n"
                    "Start it on a desktop, or set SDL_VIDEODRIVER to choose a driver.\n", driver ? driver : "no");
    // The screen was opened by the caller, which exits on false, so it is closed here first.
    TS_CloseScreen();
    return false;
}

void SETUP_StartTextScreen()
{
    SETUP_ApplyVideoDriver();
    // The driver is checked just after a successful open, since it is the open that makes SDL pick
    // one.
    if (!TS_OpenScreen() || !ScreenIsSeen(getenv("SDL_VIDEODRIVER"))) {
        fprintf(stderr, "Failed to initialize GUI\n");
        SETUP_Exit(-1);
    }
    // Installed once the screen is known to work, because the handler closes that screen.
    TS_SetStopHandler(StopRequested);
    TS_SetProductPalette();
    SetScreenIcon();
    // Set here as well as in SETUP_AfterGameChosen, which has not run yet while the game choice is
    // still open.
    TS_DesktopSetTitle("QEL Setup");
}

int SETUP_Main()
{
    // If the user has to choose, this returns with the choice window waiting, and the main menu is
    // opened later from inside the event loop.
    SETUP_ChooseGame(SETUP_AfterGameChosen);
    SETUP_StartTextScreen();
    TS_RunEventLoop();
    return 0;
}

//
// Main menu
//

static const char *const helpSite = "https://qel.example.org";

static std::string HelpUrl(const char *page)
{
    return std::string(helpSite) + page;
}

// Looks for the address among those already made before adding one, so opening the same window
// again does not lengthen the list.
void SETUP_SetHelpPage(TextWindow *window, const char *page)
{
    static std::vector<std::string> urls;   // the window keeps a pointer to the text
    for (const std::string &u : urls)
        if (u == HelpUrl(page)) {
            TS_WindowSetHelpUrl(window, u.c_str());
            return;
        }
    urls.push_back(HelpUrl(page));
    TS_WindowSetHelpUrl(window, urls.back().c_str());
}

// Any non-null save pointer means "save"; its value is not used otherwise. Does not return, as
// SETUP_Exit ends the process after running the exit hook.
static void QuitChoice(TextWidget *, void *save)
{
    if (save)
        M_SaveSettings();
    TS_CloseScreen();
    SETUP_Exit(0);
}

static void ConfirmQuit(TextWidget *, void *)
{
    TextWindow *window = TS_WindowCreate(nullptr);
    Label *label = TS_LabelCreate("Exiting setup.\nSave settings?");
    TS_TableAdd(&window->table, &label->widget);
    TS_WidgetSetHAlign(&label->widget, TS_ALIGN_CENTER);
    TS_TableAdd(&window->table, &TS_StrutCreate(24, 0)->widget);
    // The 1 is a mere flag for QuitChoice and is not read as an address.
    Button *yes = TS_ButtonCreateWithAction("  Yes  ", QuitChoice, (void *)1);
    Button *no = TS_ButtonCreateWithAction("  No   ", QuitChoice, nullptr);
    TS_TableAdd(&window->table, &yes->widget);
    TS_TableAdd(&window->table, &no->widget);
    TS_WidgetSetHAlign(&yes->widget, TS_ALIGN_CENTER);
    TS_WidgetSetHAlign(&no->widget, TS_ALIGN_CENTER);
    // Clears the side actions, leaving the abort action in the centre as the way back to the menu.
    TS_WindowSetAction(window, TS_ACTION_LEFT, nullptr);
    TS_WindowSetAction(window, TS_ACTION_CENTER, &TS_AbortActionCreate(window)->widget);
    TS_WindowSetAction(window, TS_ACTION_RIGHT, nullptr);
}

static const KeyCode hiddenSequence[12] = {
    KEY_UPARROW, KEY_UPARROW, KEY_DOWNARROW, KEY_DOWNARROW, KEY_LEFTARROW, KEY_RIGHTARROW,
    KEY_LEFTARROW, KEY_RIGHTARROW, 'b', 'a', KEY_ENTER, 0,
};
// Index of the key expected next. It stays between 0 and 10, because reaching the closing 0 resets
// it in the same call.
static uint32_t hiddenPosition;

// Follows the keys typed in the main menu. A wrong key starts the sequence over and a right one
// moves it on, both returning 0; the eleventh right key, Enter, applies the settings below and
// returns 1.
int SETUP_MainMenuKeySequence(TextWindow *, KeyCode key, void *)
{
    if (key != hiddenSequence[hiddenPosition]) {
        hiddenPosition = 0;
        return 0;
    }
    hiddenPosition++;
    if (hiddenSequence[hiddenPosition] != 0)
        return 0;

    key_up = 'w';
    key_down = 's';
    key_strafeleft = 'a';
    key_straferight = 'd';
    key_prevweapon = ',';
    key_nextweapon = '.';
    key_message_refresh = '\'';
    static const KeyCode chat[4] = {'g', 'h', 'j', 'k'};
    for (int i = 0; i < 4; i++)
        key_multi_msgplayer[i] = chat[i];
    mouseb_prevweapon = 4;
    mouseb_nextweapon = 3;
    snd_musicdevice = 3;
    joyb_speed = 29;
    vanilla_savegame_limit = 0;
    vanilla_keyboard_mapping = 0;
    vanilla_demo_limit = 0;
    // Set by name because its value lives in a setupOnlyInts slot, not in a variable of its own.
    M_SetSettingValue("graphical_startup", "0");
    show_envorn = 0;
    dclick_use = 0;
    novert = 1;
    snd_dmxoption = "-opl3 -reverse";
    png_screenshots = 1;
    hiddenPosition = 0;
    // the text is UTF-8: the face is code-page byte 1 by its own code point
    char face[16] = "    ";
    // Adds four blanks and the closing zero after the face. A UTF-8 character takes at most 4
    // bytes, so the text needs no more than 4 + 4 + 5 = 13 of the 16 bytes.
    memcpy(TS_Utf8Put(face + 4, TS_CodePagePoint(1)), "    ", 5);
    TS_MessageWindow(nullptr, "%s", face);
    return 1;
}

static void AddMenuButton(TableWidget *table, const char *label, SignalCallback callback)
{
    TS_TableAdd(table, &TS_ButtonCreateWithAction(label, callback, nullptr)->widget);
}

void SETUP_OpenMainMenu()
{
    TextWindow *window = TS_WindowCreate("Main Menu");
    SETUP_SetHelpPage(window, "/setup");
    TableWidget *t = &window->table;
    // Asked once, so that the launch button, the network entries and the warp action agree with
    // each other.
    bool launchable = SETUP_GameIsLaunchable();
    AddMenuButton(t, "Configure Display", SETUP_OpenDisplayWindow);
    AddMenuButton(t, "Configure Sound", SETUP_OpenSoundWindow);
    AddMenuButton(t, "Configure Keyboard", SETUP_OpenKeyboardWindow);
    AddMenuButton(t, "Configure Mouse", SETUP_OpenMouseWindow);
    AddMenuButton(t, "Configure Gamepad/Joystick", SETUP_OpenGamepadWindow);
    AddMenuButton(t, "Configure QEL controls", SETUP_OpenQelKeysWindow);
    AddMenuButton(t, "Compatibility", SETUP_OpenCompatibilityWindow);
    if (launchable)
        AddMenuButton(t, setupMission == 6 ? "Save parameters and launch Wyrdane"
                                           : "Save parameters and launch VORN", SETUP_SaveAndLaunch);
    TS_TableAdd(t, &TS_StrutCreate(0, 1)->widget);
    if (launchable) {
        AddMenuButton(t, "Start a Network Game", SETUP_OpenStartNetGame);
        AddMenuButton(t, "Join a Network Game", SETUP_OpenJoinWindow);
    } else {
        // Takes the place of the two network entries and tells the user why nothing here can start
        // the game.
        Label *note = TS_LabelCreate("This game's program is not installed\nhere: it cannot be started.");
        TS_TableAdd(t, &note->widget);
    }
    AddMenuButton(t, "Multiplayer Configuration", SETUP_OpenMultiplayerConfig);

    WindowAction *quit = TS_ActionCreate(KEY_ESCAPE, "Quit");
    TS_Subscribe(&quit->widget, "pressed", ConfirmQuit, nullptr);
    TS_WindowSetAction(window, TS_ACTION_LEFT, &quit->widget);
    // Warping starts the game, so the F2 action is left out when the program cannot be run.
    if (launchable) {
        WindowAction *warp = TS_ActionCreate(KEY_F2, "Warp");
        TS_Subscribe(&warp->widget, "pressed", SETUP_OpenLevelWarp, nullptr);
        TS_WindowSetAction(window, TS_ACTION_CENTER, &warp->widget);
    }
    TS_WindowSetKeyListener(window, SETUP_MainMenuKeySequence, nullptr);
}
