// The setup's screens driven headless, read back from the cell buffer.
#include <gtest/gtest.h>

#include "d_settings.h"
#include "g_input.h"
#include "i_video.h"
#include "m_argv.h"
#include "plat_midistream.h"
#include "setup.h"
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
    TF_CloseAllWindows();
    PLAT_SetMidiDevicesForTest({});
    snd_musicdevice = 3;
}
