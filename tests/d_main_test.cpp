/*
 * Runs the whole start-up in child processes and judges it by the exit code, the error text and
 * the log, then checks some smaller functions directly in the test process. A start-up test works
 * in its own temporary directory, where it has a tiny IWAD written or starts with the project's
 * own. RunStartup sets the command line and a hook, then enters D_EngineMain, which does not come
 * back. The hook either prints the settled parameters and leaves, or arranges how the main loop
 * will end. A child's globals vanish with it, so results return through stdout.txt in that
 * directory. The in-process tests set the engine's globals themselves.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "d_event.h"
#include "d_loop.h"
#include "d_main.h"
#include "d_mode.h"
#include "d_title.h"
#include "deh_str.h"
#include "g_game.h"
#include "g_input.h"
#include "i_system.h"
#include "i_video.h"
#include "iwad_art.h"
#include "map_builder.h"
#include "m_argv.h"
#include "m_menu.h"
#include "net_process.h"
#include "temp_dir.h"
#include "wad_writer.h"
#include "world_hash.h"
#include "z_zone.h"

namespace {

// A tiny IWAD: one small room under each level name the tests start, and
// the palette, colour maps, textures, flats and sprites the renderer's
// start-up reads. No sounds, music or pictures. The first level marker tells
// the game; the first game gets a third episode so that it counts as
// registered.
std::string WriteTinyIwad(const std::string &dir, bool commercial)
{
    // Kept between calls because a table-driven test calls this once per case: the lumps that do
    // not depend on the directory are made once for each value of commercial, which is also the
    // index.
    static WadWriter renderer_data[2];
    static MapLevel  room;
    WadWriter &data = renderer_data[commercial];
    // An empty lump list marks data not made yet. The room is built in the same branch, so it is
    // ready before the level loop below copies it under each name.
    if (data.lumps.empty()) {
        IwadOptions opt;
        opt.first_game = !commercial;
        WADW_AddLump(data, "PLAYPAL", ART_PlayPal());
        WADW_AddLump(data, "COLORMAP", ART_ColorMap(ART_BasePalette()));
        ART_AddTextures(data, opt);
        ART_AddFlats(data, opt);
        ART_AddSprites(data, opt);

        MapBuilder mb;
        MB_AddRect(mb, MapSector{}, 0, 0, 256, 256);
        MB_AddThing(mb, 128, 128, 90, 1, MB_MTF_ALLSKILLS);
        std::string error;
        EXPECT_TRUE(MB_Build(mb, room, &error)) << error;
    }
    WadWriter wad;
    wad.iwad = true;
    // Must cover each level a test's options lead to: "-warp 3" needs MAP03, "-warp 2 7" needs
    // E2M7 and "-episode 3" needs E3M1. A test that starts another level has to add its name here.
    const std::vector<std::string> levels = commercial ? std::vector<std::string>{"MAP01", "MAP03"}
                                                       : std::vector<std::string>{"E1M1", "E2M1", "E2M7", "E3M1"};
    for (const std::string &level : levels)
        MB_AddToWad(wad, level, room);
    // Appended after the levels, so that a level marker stays the first lump of the file.
    wad.lumps.insert(wad.lumps.end(), data.lumps.begin(), data.lumps.end());
    std::string path = dir + "/tiny.wad";
    EXPECT_TRUE(WADW_WriteFile(wad, path));
    return path;
}

std::string ReadFile(const std::string &path)
{
    // A file that cannot be opened reads as an empty string. Callers then fail on the text they
    // look for, not here.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs in the child: shows what the start-up settled, then leaves without
// running the main loop or any exit function.
void ReportAndExit()
{
    // StartupTest::Params cuts out this one line, and the tests search it for runs of neighbouring
    // fields such as "map=3 autostart=1". Changing the order or the spelling of the fields breaks
    // those expectations.
    printf("PARAMS skill=%d episode=%d map=%d autostart=%d action=%d single=%d warp=%d demo=%s "
           "fwd=%d,%d side=%d,%d\n",
           startskill, startepisode, startmap, autostart, gameFlow.gameAction, gameFlow.singleDemo,
           gameFlow.demoWarpMap, demoLumpName, forwardMove[0], forwardMove[1], sideMove[0], sideMove[1]);
    // _exit does not flush stdio buffers, and stdout is a file here, so without this the PARAMS
    // line could be lost.
    fflush(stdout);
    _exit(0);
}

// In the child: the command line is "qel-vorn -iwad IWAD -nogui -noautoload
// ARGS", run from dir with standard output going to dir/stdout.txt.
[[noreturn]] void RunStartup(const std::string &dir, const std::string &iwad,
                             const std::vector<std::string> &args, void (*hook)())
{
    alarm(60);   // a start-up that never ends fails instead of hanging
    // The change of directory makes relative names, such as demo3.lmp and default.cfg, land in the
    // test's directory. Mode "w" empties the log of the previous run. Code 3 differs from the 0
    // and 255 the tests expect, so a failure here cannot pass for a result of the start-up.
    if (chdir(dir.c_str()) != 0 || freopen((dir + "/stdout.txt").c_str(), "w", stdout) == nullptr)
        _exit(3);
    std::vector<std::string> words = {"qel-vorn", "-iwad", iwad, "-nogui", "-noautoload"};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers borrow the strings in words, so words must not change from here on. Both
    // vectors stay alive while the engine runs, because this function does not return.
    std::vector<const char *> argv;
    for (const std::string &word : words)
        argv.push_back(word.c_str());
    M_SetCommandLine((int32_t)argv.size(), argv.data());
    D_BeforeMainLoopHook = hook;
    D_EngineMain();
}

std::string Join(const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &word : words)
        text += word + " ";
    return text;
}

// Gives each test a new directory and removes it afterwards, so logs, demos and configuration
// files do not carry over from one test to the next. Runs within one test do share it.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = TMP_MakeDir("qel-dmain");
    }
    void TearDown() override { TMP_RemoveTree(dir); }

    // The hook's PARAMS line of a start-up with args.
    std::string Params(bool commercial, const std::vector<std::string> &args)
    {
        // Written in the parent before the child starts, so the child finds it on disk and the
        // cached lumps serve the next case too.
        std::string iwad = WriteTinyIwad(dir, commercial);
        EXPECT_EXIT(RunStartup(dir, iwad, args, ReportAndExit), ::testing::ExitedWithCode(0), "")
            << Join(args);
        std::string out = ReadFile(dir + "/stdout.txt");
        size_t at = out.find("PARAMS ");
        // Skips the 7 characters of "PARAMS " and stops before the line's end: with the word at
        // 100 and the newline at 150, it takes 43 characters from 107. Without such a line the
        // whole log is returned, so the failed expectation shows what happened instead.
        return at == std::string::npos ? out : out.substr(at + 7, out.find('\n', at) - at - 7);
    }

    std::string dir;
};

TEST_F(StartupTest, LogLinesComeInOrder)
{
    std::string iwad = WriteTinyIwad(dir, true);
    // Two sprite markers with nothing between them are enough to bring up the warning about
    // modified sprites.
    WadWriter pwad;
    WADW_AddMarker(pwad, "SS_START");
    WADW_AddMarker(pwad, "SS_END");
    ASSERT_TRUE(WADW_WriteFile(pwad, dir + "/sprites.wad"));

    EXPECT_EXIT(RunStartup(dir, iwad, {"-file", dir + "/sprites.wad"}, ReportAndExit),
                ::testing::ExitedWithCode(0), "");
    std::string out = ReadFile(dir + "/stdout.txt");

    const std::string divider(75, '=');
    // Each entry is a piece of text to find, not a complete line, so parts that vary, such as the
    // start-up time, are left out. The game title has 19 characters and is indented by 35 - 19 / 2
    // = 26 spaces.
    const std::vector<std::string> expected = {
        "QEL 1.6",
        "Z_Init: Init zone memory allocation daemon. \n",
        "M_LoadDefaults: Load system defaults.\n",
        "W_Init: Init WADfiles.\n",
        "  adding " + iwad + "\n",
        " WARNING: The loaded WAD file contains modified sprites or\n"
        " floor textures.  You may want to use the '-merge' command\n"
        " line option instead of '-file'.\n",
        divider + "\n" + std::string(35 - 19 / 2, ' ') + "VORN 2: Ashen Realm\n" + divider + "\n" + divider + "\n",
        "I_Init: Setting up machine state.\n",
        "NET_Init: Init network subsystem.\n",
        "M_Init: Init miscellaneous info.\n",
        "R_Init: Init VORN refresh daemon - [",
        "\nP_Init: Init Playloop state.\n",
        "S_Init: Setting up sound.\n",
        "D_CheckNetGame: Checking network game status.\n",
        "Emulating the behavior of the 'Vorn 1.9' executable.\n",
        "CT_Init: Setting up messages system.\n",
        "ST_Init: Init status bar.\n",
        "Startup process took ",
        "PARAMS ",
    };
    // The search position moves past each match, so a text that is present but too early counts as
    // missing. Other output between two entries is allowed.
    size_t at = 0;
    for (const std::string &line : expected) {
        size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n--- log:\n" << out;
        at = found + line.size();
    }
}

TEST_F(StartupTest, TitleLineIsCentredQelBanner)
{
    std::string iwad = WriteTinyIwad(dir, true);
    EXPECT_EXIT(RunStartup(dir, iwad, {}, ReportAndExit), ::testing::ExitedWithCode(0), "");
    std::string out = ReadFile(dir + "/stdout.txt");
    // The banner has 7 characters; 34 spaces on each side make 75, the width of the divider lines,
    // and the newline makes 76.
    EXPECT_EQ(out.substr(0, 76), std::string(34, ' ') + "QEL 1.6" + std::string(34, ' ') + "\n");
}

TEST_F(StartupTest, StartOptionsSetTheStartParameters)
{
    // The command line counts skills from 1 and startskill from 0, so "-skill 4" gives 3. With the
    // first game, "-warp" takes an episode and a map; if the map is left out, or another option
    // such as "-fast" follows, the map is 1. "-loadgame" sets a game action and leaves autostart
    // at 0.
    struct Case {
        bool                     commercial;
        std::vector<std::string> args;
        const char              *expected;
    } cases[] = {
        {true, {}, "skill=2 episode=1 map=1 autostart=0 action=0"},
        {true, {"-skill", "4"}, "skill=3 episode=1 map=1 autostart=1"},
        {true, {"-skill", "1"}, "skill=0 episode=1 map=1 autostart=1"},
        {true, {"-warp", "3"}, "skill=2 episode=1 map=3 autostart=1"},
        {false, {"-warp", "2", "7"}, "skill=2 episode=2 map=7 autostart=1"},
        {false, {"-warp", "2"}, "skill=2 episode=2 map=1 autostart=1"},
        {false, {"-warp", "2", "-fast"}, "skill=2 episode=2 map=1 autostart=1"},
        {false, {"-episode", "3"}, "skill=2 episode=3 map=1 autostart=1"},
        {true, {"-loadgame", "2"}, "autostart=0 action=3"},
    };
    for (const Case &c : cases) {
        std::string params = Params(c.commercial, c.args);
        EXPECT_NE(params.find(c.expected), std::string::npos) << Join(c.args) << " gave " << params;
    }
}

TEST_F(StartupTest, TurboScalesTheMovementSpeeds)
{
    // The speeds are scaled in percent and rounded down. No number means 200: 25 becomes 50. The
    // results for 5 are those of 10 percent (25 gives 2, 24 gives 2, 40 gives 4), and those for
    // 1000 are those of 400 percent (25 gives 100), so both ends of the range are limited.
    struct Case {
        std::vector<std::string> args;
        const char              *expected;
    } cases[] = {
        {{"-turbo"}, "fwd=50,100 side=48,80"},
        {{"-turbo", "5"}, "fwd=2,5 side=2,4"},
        {{"-turbo", "1000"}, "fwd=100,200 side=96,160"},
        {{}, "fwd=25,50 side=24,40"},
    };
    for (const Case &c : cases) {
        std::string params = Params(true, c.args);
        EXPECT_NE(params.find(c.expected), std::string::npos) << Join(c.args) << " gave " << params;
    }
}

TEST_F(StartupTest, PlaydemoAddsTheFileAndWinsOverLoadgame)
{
    // A file demo3.lmp in the current directory contributes the lump played.
    ASSERT_TRUE(WADW_WriteBytes(Bytes(13, 0), dir + "/demo3.lmp"));
    // "-loadgame" comes first on purpose: alone it would leave action=3, as the start option test
    // shows, so action=5 proves that the demo took its place.
    std::string params = Params(true, {"-loadgame", "2", "-playdemo", "demo3"});
    EXPECT_NE(params.find("action=5 single=1"), std::string::npos) << params;
    EXPECT_NE(params.find("demo=DEMO3"), std::string::npos) << params;
    EXPECT_NE(ReadFile(dir + "/stdout.txt").find("  adding demo3.lmp\nPlaying demo demo3.lmp.\n"), std::string::npos);

    // Without the file the name itself is the lump.
    TMP_RemoveTree(dir + "/demo3.lmp");
    // The name now stays in lower case as typed, whereas the lump contributed by a file above was
    // named in capitals.
    params = Params(true, {"-playdemo", "demo7"});
    EXPECT_NE(params.find("demo=demo7"), std::string::npos) << params;
}

TEST_F(StartupTest, OutOfRangeStartOptionsAreRefused)
{
    // Covers values just outside a range as well as text that is no number. The limits depend on
    // the game: "-warp" takes one map up to 99 in the commercial game, but an episode up to 4 and
    // a map up to 9 in the other. Params cannot be used here, since it expects exit code 0.
    struct Case {
        bool                     commercial;
        std::vector<std::string> args;
        const char              *message;
    } cases[] = {
        {true, {"-skill", "0"}, "-skill: '0' is not a skill from 1 to 5"},
        {true, {"-skill", "9"}, "-skill: '9' is not a skill from 1 to 5"},
        {true, {"-skill", "x"}, "-skill: 'x' is not a skill from 1 to 5"},
        {true, {"-episode", "7"}, "-episode: '7' is not an episode from 0 to 4"},
        {true, {"-warp", "100"}, "-warp: '100' is not a map from 0 to 99"},
        {true, {"-warp", "x"}, "-warp: 'x' is not a map from 0 to 99"},
        {false, {"-warp", "5", "1"}, "-warp: '5' is not an episode from 0 to 4"},
        {false, {"-warp", "1", "x"}, "-warp: 'x' is not a map from 0 to 9"},
        {true, {"-loadgame", "-3"}, "-loadgame: '-3' is not a savegame slot from 0 to 79"},
        {true, {"-timer", "soon"}, "-timer: 'soon' is not a number of minutes"},
    };
    for (const Case &c : cases) {
        std::string iwad = WriteTinyIwad(dir, c.commercial);
        EXPECT_EXIT(RunStartup(dir, iwad, c.args, ReportAndExit), ::testing::ExitedWithCode(255), c.message)
            << Join(c.args);
    }
}

TEST_F(StartupTest, MissingIwadIsFatal)
{
    // The expected text is a regular expression matched against standard error; ".*" stands for
    // the temporary directory, whose name the test does not spell out.
    EXPECT_EXIT(RunStartup(dir, dir + "/none.wad", {}, ReportAndExit), ::testing::ExitedWithCode(255),
                "IWAD file '.*none.wad' not found!");
}

TEST_F(StartupTest, QueryModesExitWithZeroBeforeTheConfiguration)
{
    std::string iwad = WriteTinyIwad(dir, true);
    // ReportAndExit also ends with code 0, so the code alone does not show that the query ended
    // the program. The missing M_LoadDefaults line below does.
    EXPECT_EXIT(RunStartup(dir, iwad, {"-localsearch"}, ReportAndExit), ::testing::ExitedWithCode(0), "");
    std::string out = ReadFile(dir + "/stdout.txt");
    EXPECT_NE(out.find("Searching for servers on local LAN"), std::string::npos) << out;
    EXPECT_EQ(out.find("M_LoadDefaults"), std::string::npos) << out;
}

// The project's own IWAD, as a user would start the game with it.
std::string ProjectIwad()
{
    // An empty result means the file cannot be read; the tests that need it then skip themselves.
    std::string path = std::string(QEL_BINARY_DIR) + "/qel.wad";
    return access(path.c_str(), R_OK) == 0 ? path : std::string();
}

// An SDL timer callback: what it returns is the delay until its next call, so handing back the
// same interval keeps it repeating, where 0 would stop it.
uint32_t PushSdlQuit(uint32_t interval, void *)
{
    // Closing the window asks; closing it again with the prompt up quits.
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    return interval;
}

// The video start-up empties SDL's queue, and a loaded machine may reach the
// main loop late: the window is closed again and again until the game ends.
void CloseWindowSoon()
{
    SDL_AddTimer(300, PushSdlQuit, nullptr);
}

void PostQuitAndConfirm()
{
    // The order matters: the quit event has to raise the prompt before the key press can answer
    // it. Both are queued before the main loop starts, so this way of quitting needs no timer.
    InputEvent quit = {EV_QUIT, 0, 0, 0, 0};
    InputEvent yes = {EV_KEYDOWN, key_menu_confirm, key_menu_confirm, 0, 0};
    D_PostEvent(&quit);
    D_PostEvent(&yes);
}

TEST_F(StartupTest, MainLoopRunsUntilTheQuitPromptIsAnswered)
{
    std::string iwad = ProjectIwad();
    if (iwad.empty())
        GTEST_SKIP() << "the project's IWAD is not built";
    // Ends the program by both routes: window events from SDL in the first run, events posted
    // straight into the engine's queue in the second. If neither took effect, the alarm in
    // RunStartup would end the child and fail the test.
    EXPECT_EXIT(RunStartup(dir, iwad, {}, CloseWindowSoon), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(RunStartup(dir, iwad, {}, PostQuitAndConfirm), ::testing::ExitedWithCode(0), "");
    // The clean exit wrote the configuration.
    EXPECT_NE(ReadFile(dir + "/default.cfg").find("key_menu_confirm"), std::string::npos);
}

// One run of the frame loop as a player sets it: the uncapped frame rate and
// its limit, reported with the frames shown, the tics run and the world's
// digest when the program ends.
struct FrameMode {
    // The values the hook copies into qel_uncapped_fps and qel_fpslimit.
    int32_t uncapped, limit;
    double  least, most;   // frames a tic allowed
};
// Carries the mode to SetFrameMode, since a hook takes no arguments. The test sets it inside the
// child, before the start-up begins.
FrameMode frame_mode;

void ReportFrames()
{
    // The digest is padded to 16 hexadecimal digits so that it can be compared as text with the
    // one the recorder wrote.
    printf("FRAMES %u TICS %d DIGEST %016llx\n", I_FramesPresented, gametic,
           (unsigned long long)WH_WorldHash());
    fflush(stdout);
}

void SetFrameMode()
{
    // Set from the hook, which runs after the configuration has been loaded, so the values of this
    // mode are the ones in force when the main loop starts.
    qel_uncapped_fps = frame_mode.uncapped;
    qel_fpslimit = frame_mode.limit;
    I_AddExitFunction(ReportFrames, 0);
}

TEST_F(StartupTest, UncappedFramesComeBetweenTicsAndLeaveTheWorldAlone)
{
    const std::string iwad = ProjectIwad();
    const std::string recorder = std::string(QEL_BINARY_DIR) + "/tools/qel-demorec";
    if (iwad.empty() || access(recorder.c_str(), X_OK) != 0)
        GTEST_SKIP() << "the project's IWAD or qel-demorec is not built";
    // Three seconds of a walk with shots in the first level, played in real time.
    const std::string demo = dir + "/walk.lmp", digests = dir + "/walk.txt";
    // The recorder leaves both the demo and a file of digests. The 105 tics are three seconds at
    // 35 a second, and the same number is the least a playback must reach below.
    NPProcess rec = NP_Spawn(recorder, {"--hashes", digests, iwad, demo, "1", "105"}, dir + "/record.out");
    ASSERT_EQ(NP_Wait(rec, 60000), 0) << NP_ReadFile(dir + "/record.out");
    // the world as the recording left it: the last tic's digest
    std::string recorded = NP_ReadFile(digests);
    while (!recorded.empty() && recorded.back() == '\n')
        recorded.pop_back();
    // Takes the last line. The trailing newlines had to go first, or this would give an empty
    // string. With a single line rfind returns npos, and npos + 1 wraps to 0, so the whole text is
    // kept.
    recorded = recorded.substr(recorded.rfind('\n') + 1);
    ASSERT_EQ(recorded.size(), 16u);

    // The upper bounds are close to the limit divided by 35 tics, as in 60 / 35 = 1.71, because a
    // limit must hold on any machine. The lower bounds are loose, since a slow or busy machine may
    // draw fewer frames.
    const FrameMode modes[] = {
        {0, 60, 0.5, 1.05},    // one frame a tic, whatever the limit says
        {1, 0, 3.0, 1e9},      // no limit: as fast as the machine draws
        {1, 60, 1.2, 1.75},    // 60 a second: 1.71 a tic
        {1, 200, 2.0, 5.75},   // 200 a second: 5.71 a tic
    };
    for (const FrameMode &mode : modes) {
        SCOPED_TRACE(testing::Message() << "uncapped " << mode.uncapped << " limit " << mode.limit);
        EXPECT_EXIT(
            {
                frame_mode = mode;
                RunStartup(dir, iwad, {"-playdemo", demo}, SetFrameMode);
            },
            ::testing::ExitedWithCode(0), "");
        const std::string out = ReadFile(dir + "/stdout.txt");
        unsigned frames = 0;
        int tics = 0;
        // Room for 16 digits and the closing zero, matching the width in the "%16s" below.
        char digest[17] = {};
        const size_t at = out.find("FRAMES ");
        ASSERT_NE(at, std::string::npos) << out;
        ASSERT_EQ(sscanf(out.c_str() + at, "FRAMES %u TICS %d DIGEST %16s", &frames, &tics, digest), 3);
        // Fewer tics would mean that the playback ended early. This also keeps the division below
        // away from zero.
        ASSERT_GE(tics, 105);
        const double per_tic = double(frames) / tics;
        printf("uncapped %d limit %d: %u frames in %d tics, %.0f frames a second\n", mode.uncapped,
               mode.limit, frames, tics, per_tic * 35);
        EXPECT_GE(per_tic, mode.least);
        EXPECT_LE(per_tic, mode.most);
        // The frames between tics may only draw: if one of them changed the world, the digest
        // would differ from that of the recording, which is the same for all modes.
        EXPECT_EQ(digest, recorded) << "the world ended otherwise than recorded";
    }
}

//
// In-process parts
//

TEST(GameName, PatchedBannerGivesTheTitle)
{
    // The title is the replaced banner with the version filled in and the blanks at both ends,
    // tabs included, removed. In "v%i.%i66", version 1.666 supplies 1 and 6, which gives "v1.666";
    // version 1.9 fills "v%i.%i" with 1 and 9.
    struct Case {
        int         banner;        // 0: none replaced
        const char *replacement;
        GameVersion version;
        const char *expected;
    } cases[] = {
        {0, nullptr, VERSION_1_9, "Default Title"},
        {6, "   Alt Startup v%i.%i66  ", VERSION_1_666, "Alt Startup v1.666"},
        {1, "\tMy Realm v%i.%i ", VERSION_1_9, "My Realm v1.9"},
    };
    const char *banners[] = {
        nullptr,
        "VORN 2: Ashen Realm v%i.%i",
        nullptr, nullptr, nullptr, nullptr,
        "VORN System Startup v%i.%i66",
    };
    // The replacement is looked up by the complete built-in text, so the key needs the exact
    // number of spaces before and after the banner. Banner 1, for example, has 25 before and 27
    // after. The unused positions only keep the index equal to Case::banner.
    const int leading[] = {0, 25, 0, 0, 0, 0, 26};
    const int trailing[] = {0, 27, 0, 0, 0, 0, 26};
    for (const Case &c : cases) {
        Z_InitForTest(1 << 20);
        DEH_ResetForTest();
        gameVersion = c.version;
        if (c.banner != 0) {
            std::string key = std::string(leading[c.banner], ' ') + banners[c.banner] +
                              std::string(trailing[c.banner], ' ');
            DEH_SetStringReplacement(key.c_str(), c.replacement);
        }
        char *title = GetGameName("Default Title");
        EXPECT_STREQ(title, c.expected) << c.banner;
        // The caller owns the returned title, also when it is the default one.
        free(title);
    }
    DEH_ResetForTest();
}

TEST(Notices, OnlyReplacedNoticesPrint)
{
    Z_InitForTest(1 << 20);
    DEH_ResetForTest();
    testing::internal::CaptureStdout();
    D_PrintPatchedNotices();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    std::string rule(75, '=');
    // The key is the complete notice with both rules, the indent and the newlines; a single
    // different character would leave the notice unreplaced and nothing would print.
    std::string shareware = rule + "\n" + std::string(32, ' ') + "Shareware!\n" + rule + "\n";
    DEH_SetStringReplacement(shareware.c_str(), "Free edition");
    testing::internal::CaptureStdout();
    D_PrintPatchedNotices();
    // The replacement had no newline of its own; printing adds it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Free edition\n");
    DEH_ResetForTest();
}

TEST(TitleSequence, PagesAndDemosInTurnByVersion)
{
    // A page is written as name/tics and a demo as "demo". The cycle has 6 steps, or 7 with
    // VERSION_ULTIMATE, which plays one more demo. Eight steps therefore reach the start of the
    // next cycle in each case.
    struct Case {
        GameMode    mode;
        GameVersion version;
        GameVariant variant;
        const char *expected;   // one cycle and the start of the next
    } cases[] = {
        {MODE_RETAIL, VERSION_ULTIMATE, VARIANT_PLAIN,
         "TITLEPIC/170 demo CREDIT/200 demo CREDIT/200 demo demo TITLEPIC/170"},
        {MODE_REGISTERED, VERSION_1_9, VARIANT_PLAIN,
         "TITLEPIC/170 demo CREDIT/200 demo HELP2/200 demo TITLEPIC/170 demo"},
        {MODE_SHAREWARE, VERSION_1_666, VARIANT_PLAIN,
         "TITLEPIC/170 demo CREDIT/200 demo HELP2/200 demo TITLEPIC/170 demo"},
        {MODE_COMMERCIAL, VERSION_1_9, VARIANT_PLAIN,
         "TITLEPIC/385 demo CREDIT/200 demo TITLEPIC/385 demo TITLEPIC/385 demo"},
        {MODE_COMMERCIAL, VERSION_FINAL, VARIANT_PLAIN,
         "TITLEPIC/385 demo CREDIT/200 demo TITLEPIC/385 demo TITLEPIC/385 demo"},
        {MODE_RETAIL, VERSION_FINAL, VARIANT_PLAIN,
         "TITLEPIC/170 demo CREDIT/200 demo CREDIT/200 demo TITLEPIC/170 demo"},
        // No title picture in those editions: the intermission picture stands in.
        {MODE_REGISTERED, VERSION_1_9, VARIANT_KESTREL,
         "INTERPIC/170 demo CREDIT/200 demo HELP2/200 demo INTERPIC/170 demo"},
    };
    GameMode old_mode = gameMode;
    GameVersion old_version = gameVersion;
    GameVariant old_variant = gameVariant;
    qel_internal_demos = 1;
    for (const Case &c : cases) {
        gameMode = c.mode;
        gameVersion = c.version;
        gameVariant = c.variant;
        D_BeginTitleSequence();
        std::string seen;
        for (int i = 0; i < 8; ++i) {
            // Starting the sequence must leave an advance pending, or the first round fails here.
            // In later rounds the request at the end of the loop provides it.
            ASSERT_TRUE(titleAdvancePending || gameFlow.gameAction == GA_PLAYDEMO);
            D_AdvanceTitleSequence();
            // Relies on a page step clearing the action that the demo step before it set;
            // otherwise the page would be noted as another demo.
            if (gameFlow.gameAction == GA_PLAYDEMO)
                seen += "demo ";
            else
                seen += std::string(titlePageName) + "/" + std::to_string(titlePageTics) + " ";
            D_RequestTitleAdvance();
        }
        seen.pop_back();
        EXPECT_EQ(seen, c.expected) << c.mode << " " << c.version << " " << c.variant;
        EXPECT_EQ(gameFlow.gameState, GS_TITLESCREEN);
    }
    gameFlow.gameAction = GA_NONE;
    gameMode = old_mode;
    gameVersion = old_version;
    gameVariant = old_variant;
}

TEST(TitleSequence, PageAdvancesWhenItsTicsRunOut)
{
    gameMode = MODE_REGISTERED;
    gameVersion = VERSION_1_9;
    D_BeginTitleSequence();
    D_AdvanceTitleSequence();
    ASSERT_EQ(titlePageTics, 170);
    // The 170 calls use up the page's tics without ending it. Only the next call, which finds none
    // left, requests the advance, so the page lasts one call longer than its count.
    for (int i = 0; i < 170; ++i)
        D_TitlePageTick();
    EXPECT_FALSE(titleAdvancePending);
    D_TitlePageTick();
    EXPECT_TRUE(titleAdvancePending);
}

TEST(MouseGrab, OnlyInALevelBeingPlayed)
{
    // After the first row, which is allowed, each row up to the open menu changes one condition
    // and must be refused. The spectator row then combines a title screen, a demo and a pause,
    // each of which would refuse the grab by itself.
    struct Case {
        int32_t state, demo, advance, paused, menu, spectating;
        bool    allowed;
    } cases[] = {
        {GS_LEVEL, 0, 0, 0, 0, 0, true},
        {GS_TITLESCREEN, 0, 0, 0, 0, 0, false},
        {GS_INTERMISSION, 0, 0, 0, 0, 0, false},
        {GS_LEVEL, 1, 0, 0, 0, 0, false},
        {GS_LEVEL, 0, 1, 0, 0, 0, false},
        {GS_LEVEL, 0, 0, 1, 0, 0, false},
        {GS_LEVEL, 0, 0, 0, 1, 0, false},
        {GS_TITLESCREEN, 1, 0, 1, 0, 1, true},   // the spectator camera grabs unless a menu is up
        {GS_LEVEL, 0, 0, 0, 1, 1, false},
    };
    for (const Case &c : cases) {
        gameFlow.gameState = c.state;
        gameFlow.demoPlayback = c.demo;
        titleAdvancePending = c.advance;
        gameFlow.paused = c.paused;
        menuActive = c.menu;
        gameFlow.spectating = c.spectating;
        EXPECT_EQ(D_MouseGrabAllowed(), c.allowed)
            << c.state << c.demo << c.advance << c.paused << c.menu << c.spectating;
    }
    // These globals are shared with the other tests in the process, so they go back to their idle
    // values.
    gameFlow = GameFlowState{};
    menuActive = 0;
    titleAdvancePending = 0;
}

}  // namespace
