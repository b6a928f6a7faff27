// The setup program: game choice, configuration screens, and starting the
// game program with a response file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d_iwad.h"
#include "textui.h"

struct GameEntry {
    const char *title;
    int32_t     mission;
    uint32_t    iwad_mask;
    const char *short_name;
    const char *config_file;
    const char *executable;
};

extern const GameEntry gameEntries[3];   // two games and an all-zero end row

// The game arguments of one launch, one line each, written to a response file.
struct ResponseFile {
    std::vector<std::string> lines;
    bool                     refused;   // a value could not be passed safely
    std::string              refused_value;
    bool                     unclosed_quote;   // the first refusal: words the reader cannot split
};

// Chosen game.
extern int32_t setupMission;
const char     *SETUP_GameExecutable();            // base name of the game program
const IwadInfo **SETUP_GameIwadList();             // null-terminated
bool            SETUP_GameIsLaunchable();          // its program is there beside the setup
std::string     SETUP_GameProgramPath();

// Start-up (setup_main).
int  SETUP_Main();
void SETUP_ChooseGame(void (*continuation)(const char *config_file));
void SETUP_AfterGameChosen(const char *config_file);
void SETUP_StartTextScreen();
void SETUP_OpenMainMenu();
int  SETUP_MainMenuKeySequence(TextWindow *window, KeyCode key, void *user);
void SETUP_BindAllVariables();
void SETUP_SetHelpPage(TextWindow *window, const char *page);   // a page of the help site
WindowAction *SETUP_CreateTestAction();

// Response files and running the game (setup_launch).
// A value quoted for the game's response-file reader; false when it holds a
// double quote or a control character, which no quoting can carry.
bool        SETUP_QuoteValue(const char *value, std::string *out);
void        SETUP_ResponseLine(ResponseFile *rf, const char *line);            // an option of our own
// A line of the user's words, unchanged, for the reader to split as a command
// line would; refused when it holds a control character, which could end it
// early, or a quoted word that the reader would find unclosed.
void        SETUP_ResponseWords(ResponseFile *rf, const char *words);
void        SETUP_ResponseValue(ResponseFile *rf, const char *option, const char *value);  // option "value"
void        SETUP_PassCommandLine(ResponseFile *rf);
std::string SETUP_ResponseText(const ResponseFile *rf);
// Writes the file, runs the game with "@" + its path, waits, deletes it; the
// exit code, or -1 when the file or the program could not be had.
int         SETUP_RunGame(const ResponseFile *rf);
// Shows why a launch was refused; true when it was.
bool        SETUP_RefuseLaunch(const ResponseFile *rf);
void        SETUP_SaveAndLaunch(TextWidget *widget, void *user);
void        SETUP_TestControls(TextWidget *widget, void *user);
[[noreturn]] void SETUP_Exit(int code);
// For tests: exiting calls this instead of ending the process (nullptr restores).
void        SETUP_SetExitHook(void (*hook)(int code));

// Core services (setup_core).
bool        D_EpisodeMapAllowed(int mission, int mode, int episode, int map);
int         D_EpisodeCount(int mission, int mode);
bool        D_UsesEpisodes(int mission);
const char *D_DefaultIWADName(int mission, int mode);
const char *D_DefaultGameTitle(int mission, int mode);
void        M_SelectConfigFile(const char *name);
int         M_SetSettingValue(const char *name, const char *text);
// Writes the bound variables into the configuration file, keeping every
// other line the file had.
bool        M_SaveSettings();
bool        M_SaveSettingsAs(const char *path);
void        M_RegisterWyrdaneKeys();
const char *M_ProgramBaseName();
const IwadInfo **D_FindInstalledIWADs(uint32_t mask);
// The string settings the text boxes edit hold heap texts, which the boxes
// free and replace. Gives such a setting its default text (a heap copy); from
// the second time on, the text it holds then is freed.
void        SETUP_GiveDefaultText(const char **location, const char *text);
// Once the configuration file is read: frees the defaults it replaced.
void        SETUP_FreeReplacedDefaults();

// Screens.
void SETUP_OpenKeyboardWindow(TextWidget *, void *);
void SETUP_OpenQelKeysWindow(TextWidget *, void *);
void SETUP_OpenMouseWindow(TextWidget *, void *);
void SETUP_OpenGamepadWindow(TextWidget *, void *);
void SETUP_OpenSoundWindow(TextWidget *, void *);
void SETUP_OpenDisplayWindow(TextWidget *, void *);
void SETUP_OpenCompatibilityWindow(TextWidget *, void *);
void SETUP_OpenStartNetGame(TextWidget *, void *);
void SETUP_OpenLevelWarp(TextWidget *, void *);
void SETUP_OpenJoinWindow(TextWidget *, void *);
void SETUP_OpenMultiplayerConfig(TextWidget *, void *);
TextWidget *SETUP_KeyInputCreate(int *variable);
void SETUP_ApplyVideoDriver();
void SETUP_BindSetupOnlyVariables();
void SETUP_SetRandomPlayerName();   // only when no name is set
// Text settings an input box edits must be heap texts, which the box frees
// when it replaces them: these give the built-in defaults as copies.
void SETUP_SetDefaultChatMacros();
void SETUP_BindSoundVariables();    // the game's sound settings, with the setup's defaults

// Gamepad capture widgets. The filters see SDL's events before the text
// screen does; they return non-zero for an event they consume.
union SDL_Event;
TextWidget *SETUP_AxisInputCreate(int *variable, int *invert, int direction);
TextWidget *SETUP_JoyButtonInputCreate(int *variable);
void SETUP_StartAxisCalibration(TextWidget *axis, int confirm_button, void (*on_done)());
int  SETUP_AxisCalibrationFilter(SDL_Event *event, void *axis);
void SETUP_StartJoyButtonCapture(TextWidget *button);
int  SETUP_JoyButtonCaptureFilter(SDL_Event *event, void *button);

struct PresetEntry;
struct ControllerPreset {
    const char        *pattern;   // a final '*' makes the rest a prefix
    int                axes, buttons, hats;
    const PresetEntry *list;
};
const ControllerPreset *SETUP_FindKnownController(const char *name, int axes, int buttons, int hats);
// Resets the controller settings, then applies the preset's.
void SETUP_ApplyControllerPreset(const ControllerPreset *preset);

// Launch settings of the start windows, for the launch paths and tests.
struct LaunchSettings {
    std::string extra[10];
    std::string wads[10];
    std::string iwad;          // chosen IWAD file name, "" when none
    int         skill;         // 0-4
    int         warp_kind;     // 0 episode and map, 1 map
    int         warp_episode, warp_map;
    int         nomonsters, fast, respawn;
    int         game_type;     // 0 co-op, 1 deathmatch, 2 deathmatch 2.0
    int         timer;
    int         privateserver;
    int         port;
    std::string address;
};
extern LaunchSettings launch;
void SETUP_ResetLaunchSettings();
void SETUP_WriteGameArgs(ResponseFile *rf, int server);   // start and warp
void SETUP_WriteJoinArgs(ResponseFile *rf);

// The server browser of the join window: a LAN or master-server search, one
// step of it per loop tick, a row per answering server.
struct NetAddress;
struct NetQueryData;
void SETUP_FindInternetServers(TextWidget *, void *);
void SETUP_FindLanServers(TextWidget *, void *);
void SETUP_OpenServerList(const char *title);
void SETUP_PollServerSearch(void *table);
void SETUP_AddServerRow(NetAddress *address, NetQueryData *answer, uint32_t ping, void *table);
void SETUP_ServerChosen(TextWidget *button, void *answer);
void SETUP_StopServerSearch(TextWidget *, void *);
