// The setup's own services: level rules, default names, saving the
// configuration without losing lines, program name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "g_input.h"
#include "i_joystick.h"
#include "i_video.h"
#include "m_argv.h"
#include "m_config.h"
#include "net_start.h"
#include "setup.h"
#include "temp_dir.h"

TEST(SetupCore, LevelRules)
{
    // Columns are mission, mode, episode, map and the expected answer. Pairs on either side of a
    // limit pin it: for mission 6 in mode 3, E6M3 passes and E6M4 fails.
    struct Case { int mission, mode, episode, map; bool allowed; } cases[] = {
        {6, 3, 6, 3, true},  {6, 3, 6, 4, false}, {6, 1, 4, 1, true},  {6, 1, 4, 2, false},
        {0, 1, 4, 1, false}, {1, 2, 1, 32, true}, {1, 2, 1, 33, false}, {1, 2, 2, 1, false},
        {7, 2, 1, 60, true}, {0, 1, 0, 1, false}, {0, 4, 1, 1, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(D_EpisodeMapAllowed(c.mission, c.mode, c.episode, c.map), c.allowed)
            << c.mission << " " << c.mode << " E" << c.episode << "M" << c.map;
    // The count says nothing about how long an episode is: mission 6 in mode 1 counts four
    // episodes, though the table above lets the fourth have map 1 alone.
    EXPECT_EQ(D_EpisodeCount(6, 3), 6);
    EXPECT_EQ(D_EpisodeCount(6, 1), 4);
    EXPECT_EQ(D_EpisodeCount(0, 3), 4);
    // Zero episodes agrees with the table's last row, where even E1M1 is refused for mode 4.
    EXPECT_EQ(D_EpisodeCount(0, 4), 0);
    // Combinations without an entry must give a printable placeholder, not null.
    EXPECT_STREQ(D_DefaultIWADName(0, 1), "unknown.wad");
    EXPECT_STREQ(D_DefaultGameTitle(8, 3), "Unknown game?");
}

TEST(SetupCore, ProgramBaseName)
{
    // Both slash kinds separate folders, and the last one of either kind ends the path:
    // "C:\\games/x\\vorn-setup.exe" is cut after the x. The extension stays, and a path without a
    // separator comes back whole.
    struct Case { const char *path, *base; } cases[] = {
        {"/usr/games/qel-setup", "qel-setup"},
        {"C:\\games/x\\vorn-setup.exe", "vorn-setup.exe"},
        {"c:/a\\b/wyrdane-setup", "wyrdane-setup"},
        {"qel-setup", "qel-setup"},
    };
    for (const Case &c : cases) {
        const char *argv[] = {c.path};
        M_SetCommandLine(1, argv);
        EXPECT_STREQ(M_ProgramBaseName(), c.base) << c.path;
    }
}

static std::string ReadFile(const std::string &path)
{
    // A file that cannot be opened reads as an empty string, so a check that a text is absent
    // needs another beside it that a text is present.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SetupCore, SavingKeepsEveryLineItDoesNotEdit)
{
    std::string dir = TMP_MakeDir("setup-config");
    std::string path = dir + "/default.cfg";
    {
        // The inner block closes the stream, so the lines are on disk before M_LoadDefaults reads
        // them.
        std::ofstream out(path);
        out << "# written by hand\n"
               "key_jump                      57\n"       // a variable the setup does not bind
               "window_width                  320\n"
               "some_future_setting           \"x y\"\n"
               "window_width                  999\n";     // a repeat of an edited line
    }
    const char *argv[] = {"qel-setup", "-config", path.c_str()};
    M_SetCommandLine(3, argv);
    SETUP_BindAllVariables();
    M_LoadDefaults();
    // On loading, the later of two lines for one variable wins: 320, then 999.
    EXPECT_EQ(window_width, 999);
    window_width = 800;
    // Keys are stored as scan codes, so 'i' is expected in the file as 23 and not as its character
    // value 105.
    key_up = 'i';
    ASSERT_TRUE(M_SaveSettings());

    std::string text = ReadFile(path);
    // A position of 0 means the file begins with this text, so the comment, the unbound variables
    // and their order all survive, with 800 in place of the first window_width.
    EXPECT_EQ(text.find("# written by hand\nkey_jump                      57\nwindow_width                  800\n"
                        "some_future_setting           \"x y\"\n"), 0u) << text;
    // The repeated line has to go: left in place, it would win the next load and undo the 800.
    EXPECT_EQ(text.find("999"), std::string::npos);
    // key_up had no line in the file, so saving adds one. The leading newline in the search ties
    // the name to the start of a line.
    EXPECT_NE(text.find("\nkey_up                        23\n"), std::string::npos);

    // a copy for a test run keeps the same lines; the usual file stays the target
    std::string copy = dir + "/tmp.cfg";
    window_width = 640;
    ASSERT_TRUE(M_SaveSettingsAs(copy.c_str()));
    EXPECT_NE(ReadFile(copy).find("key_jump                      57\nwindow_width                  640\n"),
              std::string::npos);
    // The usual file still has the 800 of the earlier save. Only the plain save that follows
    // brings it to 640, which shows that saving the copy did not redirect later saves.
    EXPECT_NE(ReadFile(path).find("window_width                  800\n"), std::string::npos);
    ASSERT_TRUE(M_SaveSettings());
    EXPECT_NE(ReadFile(path).find("window_width                  640\n"), std::string::npos);
    TMP_RemoveTree(dir);
}

TEST(SetupCore, ControllerPresetsMatchAndRenumberButtons)
{
    const char *argv[] = {"qel-setup"};
    M_SetCommandLine(1, argv);
    SETUP_BindAllVariables();
    // the first "8Bitdo NES30 Pro" row has 4 axes, the "*" row 15 buttons
    const ControllerPreset *p = SETUP_FindKnownController("8Bitdo NES30 Pro", 6, 16, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->axes, 6);
    EXPECT_EQ(p->buttons, 16);
    // A longer name without its own row ends at the same row as the "*" name; comparing pointers
    // proves it is one row and not two alike.
    EXPECT_EQ(SETUP_FindKnownController("8Bitdo NES30 Pro X", 6, 15, 1), SETUP_FindKnownController("8Bitdo NES30 Pro*", 6, 15, 1));
    EXPECT_EQ(SETUP_FindKnownController("Some pad", 2, 2, 0), nullptr);

    joyb_speed = 0;
    SETUP_ApplyControllerPreset(p);
    EXPECT_EQ(joystick_x_axis, 0x20100);
    // The joyb_ variables hold virtual numbers, and joystick_physical_buttons turns these into the
    // pad's own: fire is virtual 0, which is physical 4.
    EXPECT_EQ(joyb_fire, 0);
    EXPECT_EQ(joystick_physical_buttons[0], 4);
    EXPECT_EQ(joyb_speed, 1);
    EXPECT_EQ(joystick_physical_buttons[1], 1);
    EXPECT_EQ(joyb_use, 3);   // virtual 2 went to "joyb_jump", which this game lacks
    EXPECT_EQ(joystick_physical_buttons[3], 0);

    joyb_speed = 29;          // always run keeps its value; later numbers are one lower
    SETUP_ApplyControllerPreset(p);
    EXPECT_EQ(joyb_speed, 29);
    EXPECT_EQ(joyb_use, 2);
}

TEST(SetupCore, UnsetPlayerNameGetsAnAdjectiveAndANoun)
{
    player_name = nullptr;
    SETUP_SetRandomPlayerName();
    ASSERT_NE(player_name, nullptr);
    std::string name = player_name;
    size_t space = name.find(' ');
    ASSERT_NE(space, std::string::npos) << name;
    EXPECT_GT(space, 0u);
    EXPECT_LT(space + 1, name.size());
    EXPECT_EQ(name.find(' ', space + 1), std::string::npos) << name;
    // A generated name is on the heap and is freed here, while the literal "Kept" below must never
    // reach free.
    free(const_cast<char *>(player_name));

    player_name = "Kept";
    SETUP_SetRandomPlayerName();
    EXPECT_STREQ(player_name, "Kept");
    player_name = "";
    SETUP_SetRandomPlayerName();
    EXPECT_STRNE(player_name, "");
    free(const_cast<char *>(player_name));
    // Leaves no pointer to freed memory in the shared variable.
    player_name = nullptr;
}
