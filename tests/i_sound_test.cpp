/*
 * Puts fake sound and music modules in place of the real ones and lets them record what reaches
 * them, which shows which module the dispatcher picks and what it passes on. The fixture sets
 * devices, paths and command line, a test changes some of them, and I_StartSoundSystem acts on
 * what it finds. For some music devices it also writes a TiMidity configuration, which
 * I_ForgetTimidityConfig removes again. The GUS configuration text is also checked directly,
 * without any module.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_sound.h"
#include "gusconf.h"
#include "i_sound.h"
#include "i_video.h"
#include "level_fixture.h"
#include "m_argv.h"
#include "m_misc.h"
#include "temp_dir.h"
#include "w_wad.h"
#include "wad_writer.h"

namespace {

void SetArgs(std::vector<const char *> args)
{
    args.insert(args.begin(), "qel-vorn");
    M_SetCommandLine(int32_t(args.size()), args.data());
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary folder is read once per run, so every test shares one.
const std::string &TempDir()
{
    return TMP_ProcessTempDir("isoundtest");
}

class DispatchTest : public ::testing::Test {
protected:
    std::string installed;
    // Taken while the fixture is built, before SetUp points the global at this test's own path;
    // TearDown puts it back.
    const char *builtinInstalled = I_InstalledTimidityConfig;
    void SetUp() override
    {
        TempDir();
        LF_EmptyLumpTable(8 << 20);
        SetArgs({});
        snd_sfxdevice = 3;
        snd_musicdevice = 3;
        timidity_cfg_path = "";
        gus_patch_path = "";
        gus_ram_kb = 1024;
        screensaverMode = false;
        installed = TempDir() + "/installed.cfg";
        // The global keeps a bare pointer, so the string is a member that lasts until TearDown has
        // restored the old value.
        I_InstalledTimidityConfig = installed.c_str();
        // The tests share one folder, and an installed file left by an earlier one would change
        // which configuration is chosen.
        remove(installed.c_str());
        ASSERT_TRUE(M_SaveBufferToFile(UsersOwn().c_str(), "mine\n", 5));
        unsetenv("TIMIDITY_CFG");
        // The lists are the devices of the first and second sound module, then of the first and
        // second music module.
        FAKE_InstallSoundModules({3, 9}, {1, 3}, {8}, {3, 8});
    }
    void TearDown() override
    {
        I_ForgetTimidityConfig();
        EXPECT_EQ(ReadFile(UsersOwn()), "mine\n");   // never written nor removed
        I_InstalledTimidityConfig = builtinInstalled;
        FAKE_RemoveSoundModules();
        W_ResetForTest();
    }
    // A file of the generated one's name that the user keeps in the temporary folder.
    std::string UsersOwn() { return TempDir() + "/timidity.cfg"; }
    std::string ConfigPath() { return I_TimidityConfigPath() ? I_TimidityConfigPath() : "<none>"; }
};

TEST_F(DispatchTest, ModulesAreChosenByDeviceInListOrder)
{
    // Sound device 3 and music device 8 are each in both lists, so the first module wins unless
    // its Init fails. Device 1 is found just in the second sound list, and 3 just in the second
    // music list; 5 is in no music list.
    struct Case {
        int32_t sfx, music;
        bool    sfxInit0, musicInit0;   // Init results of the first modules
        int     sound, musicModule;     // the chosen ones, -1 none
    } cases[] = {
        {3, 8, true, true, 0, 0},
        {3, 8, false, false, 1, 1},     // a failing Init passes to the next
        {1, 3, true, true, 1, 1},
        {9, 5, true, true, 0, -1},
        {0, 0, true, true, -1, -1},     // 0 is in no list
        {7, 7, true, true, -1, -1},
    };
    for (auto &c : cases) {
        FAKE_InstallSoundModules({3, 9}, {1, 3}, {8}, {3, 8});
        fakeSound[0].initResult = c.sfxInit0;
        fakeMusic[0].initResult = c.musicInit0;
        snd_sfxdevice = c.sfx;
        snd_musicdevice = c.music;
        I_StartSoundSystem(1);
        EXPECT_EQ(FAKE_ChosenSound(), c.sound) << c.sfx << "/" << c.music;
        EXPECT_EQ(FAKE_ChosenMusic(), c.musicModule) << c.sfx << "/" << c.music;
        I_ForgetTimidityConfig();
    }
}

TEST_F(DispatchTest, CommandLineSwitchesLeaveSidesOut)
{
    struct Case { std::vector<const char *> args; bool sound, music; } cases[] = {
        {{"-nosound"}, false, false},
        {{"-NOSFX"}, false, true},
        {{"-nomusic"}, true, false},
        {{"-nosfx", "-nomusic"}, false, false},
        {{}, true, true},
    };
    snd_musicdevice = 8;
    for (auto &c : cases) {
        FAKE_InstallSoundModules({3, 9}, {1, 3}, {8}, {3, 8});
        SetArgs(c.args);
        I_StartSoundSystem(1);
        EXPECT_EQ(I_ChosenSoundModule() != nullptr, c.sound) << (c.args.empty() ? "none" : c.args[0]);
        EXPECT_EQ(I_ChosenMusicModule() != nullptr, c.music) << (c.args.empty() ? "none" : c.args[0]);
        I_ForgetTimidityConfig();
    }
    FAKE_InstallSoundModules({3, 9}, {1, 3}, {8}, {3, 8});
    SetArgs({});
    screensaverMode = true;
    I_StartSoundSystem(1);
    EXPECT_EQ(I_ChosenSoundModule(), nullptr);
    EXPECT_EQ(fakeSound[0].initCalls, 0);
}

TEST_F(DispatchTest, CallsAreClampedAndIgnoredWithoutAModule)
{
    // without a module every call is harmless and answers 0
    EXPECT_EQ(I_PlaySfx(nullptr, 0, 100, 128, 127), 0);
    EXPECT_EQ(I_SfxPlaying(0), 0);
    EXPECT_EQ(I_SfxLumpNumber(nullptr), 0);
    EXPECT_EQ(I_LoadSong(nullptr, 0), nullptr);
    EXPECT_EQ(I_MusicPlaying(), 0);
    I_StopSfx(0);
    I_UpdateSound();
    I_HaltSong();

    snd_musicdevice = 8;
    I_StartSoundSystem(1);
    // Volume is held within 0 to 127 and separation within 0 to 254: 300 arrives as 127 and -5 as
    // 0, and the next call's -1 and 999 arrive as 0 and 254.
    EXPECT_EQ(I_PlaySfx(nullptr, 2, 300, -5, 127), 2);
    I_SetChannelParams(2, -1, 999);
    ASSERT_EQ(fakeSound[0].calls.size(), 3u);
    EXPECT_EQ(fakeSound[0].calls[1].volume, 127);
    EXPECT_EQ(fakeSound[0].calls[1].separation, 0);
    EXPECT_EQ(fakeSound[0].calls[2].volume, 0);
    EXPECT_EQ(fakeSound[0].calls[2].separation, 254);

    // song operations go to the module that registered the song
    char song[4] = {};
    void *handle = I_LoadSong(song, 4);
    I_StartSong(handle, 1);
    // Device 3 would pick the second music module, yet the song was registered with the first, so
    // the halt must reach that one.
    snd_musicdevice = 3;
    I_StartSoundSystem(1);
    I_HaltSong();
    EXPECT_EQ(fakeMusic[0].calls, (std::vector<std::string>{"register 4", "start 1", "halt"}));
}

TEST_F(DispatchTest, GeneralMidiWritesATimidityConfigurationThatSourcesTheNamedOne)
{
    snd_musicdevice = 8;
    // a named file that is not there is said by its name, and the installed set plays
    ASSERT_TRUE(M_SaveBufferToFile(installed.c_str(), "dir x\n", 6));
    timidity_cfg_path = "/nowhere/my timidity.cfg";
    testing::internal::CaptureStderr();
    I_StartSoundSystem(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Timidity configuration file \"/nowhere/my timidity.cfg\" cannot be read.\n");
    // The dir line names the folder of the sourced file, so patches it names relative to itself
    // are found.
    EXPECT_EQ(ReadFile(ConfigPath()), "dir " + TempDir() + "\nsource " + installed + "\n");
    I_ForgetTimidityConfig();

    std::string patches = TempDir() + "/my patches", named = patches + "/my timidity.cfg";
    M_MakeDirectoryUtf8(patches.c_str());
    ASSERT_TRUE(M_SaveBufferToFile(named.c_str(), "dir y\n", 6));
    timidity_cfg_path = named.c_str();
    I_StartSoundSystem(1);
    ASSERT_NE(I_TimidityConfigPath(), nullptr);
    // in a private folder of the temporary folder
    const std::string made = ConfigPath();
    const std::string folder = made.substr(0, made.rfind('/'));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(folder.rfind(TempDir() + "/qel-", 0), 0u) << made;
    EXPECT_EQ(made.substr(folder.size()), "/timidity.cfg");
    EXPECT_EQ(ReadFile(made), "dir " + patches + "\nsource " + named + "\n");
    // SDL_mixer finds the file through this variable, and the next one keeps it from playing MIDI
    // with FluidSynth.
    ASSERT_NE(getenv("TIMIDITY_CFG"), nullptr);
    EXPECT_EQ(std::string(getenv("TIMIDITY_CFG")), made);
    EXPECT_STREQ(getenv("SDL_MIXER_DISABLE_FLUIDSYNTH"), "1");
    I_ForgetTimidityConfig();
    // The string made is a copy, so it can still be checked after the path itself has been
    // forgotten.
    EXPECT_FALSE(M_PathExistsUtf8(made.c_str()));
    EXPECT_FALSE(M_PathExistsUtf8(folder.c_str()));
}

TEST_F(DispatchTest, WithoutANamedConfigurationTheInstalledInstrumentsPlay)
{
    snd_musicdevice = 8;
    // nothing installed: nothing written, no variable set
    I_StartSoundSystem(1);
    EXPECT_EQ(I_TimidityConfigPath(), nullptr);
    EXPECT_EQ(getenv("TIMIDITY_CFG"), nullptr);

    ASSERT_TRUE(M_SaveBufferToFile(installed.c_str(), "dir x\n", 6));
    // The second start looks again, so a file that has appeared since the first is picked up.
    I_StartSoundSystem(1);
    EXPECT_EQ(ReadFile(ConfigPath()), "dir " + TempDir() + "\nsource " + installed + "\n");
}

TEST_F(DispatchTest, GusConfigurationFromThePatchMap)
{
    WadWriter wad;
    WADW_AddText(wad, "DMXGUS", "1, 1, 1, 1, 1, piano\n36, 2, 2, 2, 2, kick\n");
    ASSERT_TRUE(LF_WriteAndAddWad(wad, TempDir() + "/gus.wad"));
    FAKE_InstallSoundModules({3}, {}, {}, {5});
    snd_musicdevice = 5;

    // no patch folder: the two lines, no file
    testing::internal::CaptureStdout();
    I_StartSoundSystem(1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("You haven't configured gus_patch_path.\n"), std::string::npos);
    EXPECT_NE(out.find("download a copy of vnguspat.zip.\n"), std::string::npos);
    EXPECT_EQ(I_TimidityConfigPath(), nullptr);
    EXPECT_NE(I_ChosenMusicModule(), nullptr);

    // a folder that is not there: said once, no file
    gus_patch_path = "/nowhere/gus";
    testing::internal::CaptureStdout();
    I_StartSoundSystem(1);
    I_StartSoundSystem(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "gus_patch_path names \"/nowhere/gus\", which is not a folder: the GUS patches cannot be found.\n");
    EXPECT_EQ(I_TimidityConfigPath(), nullptr);

    std::string patches = TempDir() + "/gus";
    M_MakeDirectoryUtf8(patches.c_str());
    gus_patch_path = patches.c_str();
    SetArgs({"-nomusic"});
    // The folder exists now, so it is -nomusic alone that keeps the file from being written.
    I_StartSoundSystem(1);
    EXPECT_EQ(I_TimidityConfigPath(), nullptr);

    SetArgs({"-nosfx"});
    I_StartSoundSystem(1);
    // With 1024 KB the last of the four columns picks the patch: 1 for instrument 1, named piano,
    // and 2 for instrument 36, named kick.
    EXPECT_EQ(ReadFile(ConfigPath()), "# Autogenerated Timidity config.\n\ndir " + patches +
                                          "\n\nbank 0\n\n1 piano\n36 kick\n\ndrumset 0\n\n\n");
}

TEST(GusConfig, ColumnsSlotsAndFields)
{
    // A map line is an instrument, four patch numbers of which the RAM size picks one, and a name.
    // The first line to pick a patch gives it its name: in the shared case patch 9 becomes
    // "first", so instrument 2 gets that name and not its own.
    struct Case { const char *what; const char *map; int32_t ram; const char *body; } cases[] = {
        // body: the lines after "bank 0\n\n" up to the drum set
        {"300 KB: column 1", "5, 12, 13, 14, 15, five\n", 300, "5 five\n"},
        {"trailing blanks go", "5, 12, 13, 14, 15, five   \t\n", 1024, "5 five\n"},
        {"'#' in the name stays", "5, 12, 13, 14, 15, fi#ve\n", 1024, "5 fi#ve\n"},
        {"'#' earlier ends the line", "5, 12, 13, 14 # 15, five\n", 1024, ""},
        {"too few fields", "5, 12, 13, 14, 15\n", 1024, ""},
        {"instruments 128-162 ignored", "130, 1, 1, 1, 1, x\n", 1024, ""},
        {"a shared patch keeps its first name", "1, 9, 9, 9, 9, first\n2, 9, 9, 9, 9, second\n", 1024,
         "1 first\n2 first\n"},
        {"a later line maps the instrument again", "1, 9, 9, 9, 9, a\n1, 8, 8, 8, 8, b\n", 1024, "1 b\n"},
    };
    for (auto &c : cases) {
        std::string cfg = GUS_BuildConfig(c.map, "/p", c.ram);
        size_t from = cfg.find("bank 0\n\n") + 8;
        // The newline searched for is the blank line before the drum set, so the body keeps its
        // own last newline, and an empty body leaves both positions equal.
        size_t to   = cfg.find("\ndrumset 0");
        EXPECT_EQ(cfg.substr(from, to - from), c.body) << c.what;
    }

    // Two sizes stand on either side of a limit: 700 still takes column 2, and 768 takes column 3.
    // The last column serves 1024 and 2048, and a negative size takes it too.
    struct Column { int32_t ram; const char *patch; } columns[] = {
        {0, "p1"}, {300, "p1"}, {700, "p2"}, {768, "p3"}, {1024, "p4"}, {2048, "p4"}, {-512, "p4"},
    };
    for (auto &c : columns) {
        // patches 1 to 4 are named first; instrument 7 uses patch n in column n
        std::string cfg = GUS_BuildConfig("100, 1, 1, 1, 1, p1\n101, 2, 2, 2, 2, p2\n102, 3, 3, 3, 3, p3\n"
                                          "103, 4, 4, 4, 4, p4\n7, 1, 2, 3, 4, x\n", "/p", c.ram);
        EXPECT_NE(cfg.find(std::string("7 ") + c.patch + "\n"), std::string::npos) << c.ram << "\n" << cfg;
    }

    // more distinct patches than slots: the rest are left out, nothing overruns
    std::string big;
    for (int i = 0; i < 300; ++i)
        big += std::to_string(i % 128) + ", " + std::to_string(i) + ", " + std::to_string(i) + ", " +
               std::to_string(i) + ", " + std::to_string(i) + ", n" + std::to_string(i) + "\n";
    std::string cfg = GUS_BuildConfig(big.c_str(), "/p", 1024);
    // Instrument 127 is mapped at i = 127 and again at i = 255. The later line wins, because patch
    // 255 still has a slot.
    EXPECT_NE(cfg.find("127 n255\n"), std::string::npos);
}

} // namespace
