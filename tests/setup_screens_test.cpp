// The setup's screens driven headless, read back from the cell buffer.
#include <gtest/gtest.h>

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "g_input.h"
#include "gusconf.h"
#include "i_sound.h"
#include "i_video.h"
#include "i_winmusic.h"
#include "m_argv.h"
#include "m_config.h"
#include "m_misc.h"
#include "plat_midistream.h"
#include "setup.h"
#include "temp_dir.h"
#include "textui_fixture.h"

static void ChooseGame(const char *name)
{
    const char *argv[] = {"qel-setup", "-game", name};
    M_SetCommandLine(3, argv);
    SETUP_ChooseGame([](const char *) {});
    SETUP_BindAllVariables();
}

static bool Shows(const char *text)
{
    TS_DesktopPaint();
    return TF_Dump().find(text) != std::string::npos;
}

TEST(SetupScreens, MainMenuOffersLaunchOnlyForAGameBuiltHere)
{
    TF_OpenScreen();
    ChooseGame("vorn");
    SETUP_OpenMainMenu();
    EXPECT_TRUE(Shows("Configure Gamepad/Joystick"));
    EXPECT_TRUE(Shows("Save parameters and launch VORN"));
    EXPECT_TRUE(Shows("F2=Warp"));
    TF_CloseAllWindows();

    ChooseGame("wyrdane");
    SETUP_OpenMainMenu();
    EXPECT_TRUE(Shows("Configure Keyboard"));
    EXPECT_FALSE(Shows("launch Wyrdane"));
    EXPECT_FALSE(Shows("Start a Network Game"));
    EXPECT_FALSE(Shows("F2=Warp"));
    TF_CloseAllWindows();
}

// The main menu's hidden key sequence ends in a box showing the face glyph.
TEST(SetupScreens, HiddenSequenceShowsTheFace)
{
    TF_OpenScreen();
    ChooseGame("vorn");
    SETUP_OpenMainMenu();
    const KeyCode keys[] = {KEY_UPARROW,   KEY_UPARROW, KEY_DOWNARROW, KEY_DOWNARROW, KEY_LEFTARROW, KEY_RIGHTARROW,
                            KEY_LEFTARROW, KEY_RIGHTARROW, 'b', 'a', KEY_ENTER};
    int shown = 0;
    for (KeyCode k : keys)
        shown = SETUP_MainMenuKeySequence(nullptr, k, nullptr);
    EXPECT_EQ(shown, 1);
    TS_DesktopPaint();
    int faces = 0, unknown = 0;
    for (int y = 0; y < TS_SCREEN_H; y++)
        for (int x = 0; x < TS_SCREEN_W; x++) {
            faces += TF_Char(x, y) == 1;
            unknown += TF_Char(x, y) == 168;
        }
    EXPECT_EQ(faces, 1) << TF_Dump();
    EXPECT_EQ(unknown, 0) << TF_Dump();
    TF_CloseAllWindows();
}

TEST(SetupScreens, KeyCaptureSetsTheKeyAndClearsItsConflict)
{
    TF_OpenScreen();
    ChooseGame("vorn");
    key_fire = KEY_CTRL;
    key_use = ' ';
    TextWindow *w = TS_WindowCreate("Keys");
    TextWidget *fire = SETUP_KeyInputCreate(&key_fire);
    TextWidget *use = SETUP_KeyInputCreate(&key_use);
    TS_TableAddList(&w->table, fire, use, nullptr);
    EXPECT_TRUE(Shows("CTRL"));

    EXPECT_EQ(TS_WidgetOnKey(fire, KEY_ENTER), 1);
    EXPECT_TRUE(Shows("Press the new key..."));
    TF_Keys({KEY_ESCAPE});            // leaves the binding as it was
    EXPECT_EQ(key_fire, KEY_CTRL);
    EXPECT_FALSE(Shows("Press the new key..."));

    TS_WidgetOnKey(fire, KEY_ENTER);
    TF_Keys({' '});
    EXPECT_EQ(key_fire, ' ');
    EXPECT_EQ(key_use, 0);            // the same key is taken from "Use"
    EXPECT_TRUE(Shows("(none)"));
    EXPECT_EQ(TS_KeyMode(), TS_KEY_NORMAL);

    TS_WidgetOnKey(fire, KEY_BACKSPACE);
    EXPECT_EQ(key_fire, 0);
    TF_CloseAllWindows();
}

TEST(SetupScreens, DisplayWindowAddsTheCurrentSizeWhenNoListHasIt)
{
    TF_OpenScreen();
    ChooseGame("vorn");
    fullscreen = 0;
    aspect_ratio_correct = 1;
    window_width = 1000;
    window_height = 700;
    SETUP_OpenDisplayWindow(nullptr, nullptr);
    EXPECT_TRUE(Shows("1920x1440"));
    EXPECT_TRUE(Shows("1000x700"));
    TF_CloseAllWindows();
    window_width = 1280;
    window_height = 1024;
    SETUP_OpenDisplayWindow(nullptr, nullptr);
    EXPECT_TRUE(Shows("1280x960"));
    EXPECT_FALSE(Shows("1280x1024"));
    TF_CloseAllWindows();
}

TEST(SetupScreens, LevelWarpShowsTheLevelsOfTheGame)
{
    TF_OpenScreen();
    ChooseGame("vorn");
    SETUP_ResetLaunchSettings();
    SETUP_OpenLevelWarp(nullptr, nullptr);
    EXPECT_TRUE(Shows("Level Warp"));
    EXPECT_TRUE(Shows("Bring it on."));
    // with no IWAD installed the first game's registered fallback is offered: episodes
    EXPECT_TRUE(Shows("E1M1"));
    TF_CloseAllWindows();
    SETUP_ResetLaunchSettings();
}

TEST(SetupScreens, EverySettingsScreenOpens)
{
    TF_OpenScreen();
    ChooseGame("vorn");
    struct Case { void (*open)(TextWidget *, void *); const char *title; } cases[] = {
        {SETUP_OpenKeyboardWindow, "Keyboard configuration"},
        {SETUP_OpenQelKeysWindow, "QEL-Specific controls"},
        {SETUP_OpenMouseWindow, "Mouse configuration"},
        {SETUP_OpenGamepadWindow, "Gamepad/Joystick configuration"},
        {SETUP_OpenSoundWindow, "Sound configuration"},
        {SETUP_OpenCompatibilityWindow, "Compatibility"},
        {SETUP_OpenStartNetGame, "Start multiplayer game"},
        {SETUP_OpenJoinWindow, "Join multiplayer game"},
        {SETUP_OpenMultiplayerConfig, "Multiplayer Configuration"},
    };
    for (const Case &c : cases) {
        c.open(nullptr, nullptr);
        EXPECT_TRUE(Shows(c.title)) << c.title;
        TF_CloseAllWindows();
    }
}

TEST(SetupScreens, SoundWindowListsTheSystemMidiDevices)
{
    TF_OpenScreen();
    ChooseGame("vorn");
    snd_musicdevice = 8;
    winmm_midi_device = nullptr;
    PLAT_SetMidiDevicesForTest({"Stand-in Synth"});
    SETUP_OpenSoundWindow(nullptr, nullptr);
    // the mapper comes first and is chosen when no device was saved
    EXPECT_TRUE(Shows("MIDI Mapper"));
    ASSERT_NE(winmm_midi_device, nullptr);
    EXPECT_STREQ(winmm_midi_device, "MIDI Mapper");
    TF_CloseAllWindows();

    // a saved device is found again
    winmm_midi_device = "Stand-in Synth";
    SETUP_OpenSoundWindow(nullptr, nullptr);
    EXPECT_TRUE(Shows("Stand-in Synth"));
    EXPECT_FALSE(Shows("none found"));
    TF_CloseAllWindows();

    // no device at all: said so, the setting kept
    PLAT_SetMidiDevicesForTest({});
    SETUP_OpenSoundWindow(nullptr, nullptr);
    EXPECT_TRUE(Shows("Device: none found"));
    EXPECT_FALSE(Shows("???"));
    EXPECT_STREQ(winmm_midi_device, "Stand-in Synth");
    TF_CloseAllWindows();
    snd_musicdevice = 3;
}

// The setup as it starts: the game chosen by "-game", the configuration read
// from "-config" (a file that need not exist) and the main menu open.
static std::string StartSetup(const std::string &dir, const char *file_text)
{
    std::string path = dir + "/default.cfg";
    if (file_text)
        std::ofstream(path) << file_text;
    const char *argv[] = {"qel-setup", "-game", "vorn", "-config", path.c_str()};
    M_SetCommandLine(5, argv);
    SETUP_ChooseGame(SETUP_AfterGameChosen);
    return path;
}

static std::string ReadFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The value a saved configuration gives a setting, quotes and all.
static std::string SavedValue(const std::string &file, const std::string &name)
{
    const std::string text = "\n" + file;
    size_t at = text.find("\n" + name + " ");
    if (at == std::string::npos)
        return "(missing)";
    size_t start = text.find_first_not_of(' ', at + 1 + name.size());
    return text.substr(start, text.find('\n', start) - start);
}

// The cell where a text shows on the painted screen.
static bool FindOnScreen(const std::string &text, int *x, int *y)
{
    TS_DesktopPaint();
    size_t at = TF_Dump().find(text);
    if (at == std::string::npos)
        return false;
    *x = int(at % (TS_SCREEN_W + 1));
    *y = int(at / (TS_SCREEN_W + 1));
    return true;
}

static void ClickThen(int x, int y, std::initializer_list<KeyCode> keys)
{
    TS_SetFakeMouseCell(x, y);
    TF_Keys({TS_MOUSE_LEFT});
    TS_SetFakeMouseCell(79, 24);
    TF_Keys(keys);
}

// Every text box edits a text it may free and replace, whether the text is
// a built-in default or came from the file: edits commit and are saved.
TEST(SetupScreens, TextBoxesEditDefaultsAndFileValues)
{
    TF_OpenScreen();
    struct Origin {
        const char *what, *file, *macro1, *macro2, *gus, *timidity;
    } origins[] = {
        {"built-in defaults", nullptr, "I'm ready to kick butt!", "I'm OK.", "", ""},
        {"file values",
         "chatmacro1 \"Hi there\"\nchatmacro2 \"Bye\"\ngus_patch_path \"/gus\"\ntimidity_cfg_path \"/t.cfg\"\n",
         "Hi there", "Bye", "/gus", "/t.cfg"},
    };
    for (const Origin &o : origins) {
        std::string dir = TMP_MakeDir("setup-texts");
        std::string path = StartSetup(dir, o.file);
        int x, y;

        SETUP_OpenMultiplayerConfig(nullptr, nullptr);
        ASSERT_TRUE(FindOnScreen(o.macro1, &x, &y)) << o.what;
        ClickThen(x, y, {'!', KEY_ENTER});                      // an edit committed
        ASSERT_TRUE(FindOnScreen(o.macro2, &x, &y)) << o.what;
        ClickThen(x, y, {KEY_ESCAPE, KEY_BACKSPACE});            // the idle box emptied
        TF_CloseAllWindows();

        snd_musicdevice = 5;
        SETUP_OpenSoundWindow(nullptr, nullptr);
        ASSERT_TRUE(FindOnScreen("Path to patch files: ", &x, &y)) << o.what;
        ClickThen(x + 4, y + 1, {'/', 'p', KEY_ENTER});
        TF_CloseAllWindows();
        snd_musicdevice = 8;
        SETUP_OpenSoundWindow(nullptr, nullptr);
        ASSERT_TRUE(FindOnScreen("Timidity configuration file: ", &x, &y)) << o.what;
        ClickThen(x + 4, y + 1, {KEY_ESCAPE, KEY_DELETE});
        TF_CloseAllWindows();

        ASSERT_TRUE(M_SaveSettings()) << o.what;
        std::string saved = ReadFile(path);
        EXPECT_EQ(SavedValue(saved, "chatmacro1"), "\"" + std::string(o.macro1) + "!\"") << o.what;
        EXPECT_EQ(SavedValue(saved, "chatmacro2"), "\"\"") << o.what;
        EXPECT_EQ(SavedValue(saved, "gus_patch_path"), "\"" + std::string(o.gus) + "/p\"") << o.what;
        EXPECT_EQ(SavedValue(saved, "timidity_cfg_path"), "\"\"") << o.what;
        TMP_RemoveTree(dir);
    }
    snd_musicdevice = 3;
}

// A fresh setup shows pitch shifting off, as the game plays it, and saves it
// so; so does a file an older setup wrote with -1.
TEST(SetupScreens, PitchShiftStartsOff)
{
    TF_OpenScreen();
    for (const char *file : {(const char *)nullptr, "snd_pitchshift -1\n"}) {
        std::string dir = TMP_MakeDir("setup-pitch");
        std::string path = StartSetup(dir, file);
        snd_sfxdevice = 3;
        SETUP_OpenSoundWindow(nullptr, nullptr);
        EXPECT_TRUE(Shows("( ) Pitch-shifted sounds")) << (file ? file : "fresh");
        TF_CloseAllWindows();
        ASSERT_TRUE(M_SaveSettings());
        EXPECT_EQ(SavedValue(ReadFile(path), "snd_pitchshift"), "0") << (file ? file : "fresh");
        TMP_RemoveTree(dir);
    }
}

// Without a display SDL falls back to a driver that shows nothing: the setup
// stops and says why instead of waiting unseen.
TEST(SetupScreens, NoDisplayStopsWithAMessage)
{
    EXPECT_EXIT(
        {
            TS_CloseScreen();
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            video_driver = "";
            SETUP_StartTextScreen();
            fprintf(stderr, "started on %s", SDL_GetCurrentVideoDriver());
            exit(0);
        },
        testing::ExitedWithCode(255), "No display to show the setup on.*\nFailed to initialize GUI");
}

// A stop signal ends the setup as "Quit" then "No" does: exit code 0, nothing saved.
TEST(SetupScreens, StopSignalQuitsWithoutSaving)
{
    for (int stop : {SIGTERM, SIGINT}) {
        std::string dir = TMP_MakeDir("setup-stop");
        EXPECT_EXIT(
            {
                StartSetup(dir, nullptr);
                SETUP_StartTextScreen();
                key_up = 'i';   // a change that must not be saved
                // a setup still running ten seconds on did not stop
                static uint32_t start = SDL_GetTicks();
                TS_SetLoopTimer([](void *) { if (SDL_GetTicks() - start > 10000) exit(3); }, nullptr, 10);
                raise(stop);
                TS_RunEventLoop();
                exit(4);
            },
            testing::ExitedWithCode(0), "")
            << strsignal(stop);
        EXPECT_FALSE(M_PathExistsUtf8((dir + "/default.cfg").c_str())) << strsignal(stop);
        TMP_RemoveTree(dir);
    }
}
