/*
 * Tests how the program finds its main data file and works out which game, mode, version and
 * variant it holds. A global environment makes a temporary tree and sets the search variables
 * before the first test; the Iwad fixture then empties the directories and resets the modules for
 * each test. Search tests place tiny files and call D_LocateIWAD, while detection tests load a WAD
 * of named lumps and call D_DetectGameMode, D_SelectGameVersion or D_DetectGameVariant. Results
 * pass through the globals gameMission, gameMode, gameVersion and gameVariant, so a test must set
 * the ones its call reads.
 */
#include "d_iwad.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "deh_str.h"
#include "m_argv.h"
#include "m_config.h"
#include "platform/plat_registry.h"
#include "w_wad.h"
#include "z_zone.h"
#include "temp_dir.h"
#include "wad_writer.h"

// The environment is read once per run, so the variables name fixed
// directories whose contents each test sets up afresh.
static std::string root;

// root is empty until the global environment has run, so call this from running tests, not from
// static initialisers.
static std::string Dir(const char *name)
{
    return root + "/" + name;
}

// GoogleTest runs this SetUp before the first test, so the variables are in place before the
// search code first reads them.
class SearchEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        root = TMP_MakeDir("qel-iwad");
        setenv("VORNWADDIR", Dir("envdir").c_str(), 1);
        // The value mixes ';' and ':' as separators, has a third entry that names a file instead
        // of a directory, and ends in a separator. The expected list in SearchDirectoriesInOrder
        // shows three entries from it and no empty fourth.
        std::string path = Dir("path1") + ";" + Dir("path2") + ":" + Dir("pathfile") + "/ozt.wad;";
        setenv("VORNWADPATH", path.c_str(), 1);
    }
    void TearDown() override { TMP_RemoveTree(root); }
};

// Registered while statics are initialised, before the tests run. GoogleTest takes ownership and
// deletes the object, so nothing here may delete it.
static testing::Environment *const searchEnvironment = testing::AddGlobalTestEnvironment(new SearchEnvironment);

static void Touch(const std::string &path)
{
    // Four bytes are enough for the search tests, which only need the file to exist; this is not a
    // WAD that could be loaded. A failed assertion leaves this helper but not the test that called
    // it.
    ASSERT_TRUE(WADW_WriteBytes(Bytes{'I', 'W', 'A', 'D'}, path)) << path;
}

static void SetArgs(std::vector<std::string> args)
{
    // The program name goes first and lies in "bin", which makes that the program's own directory
    // for the search. It is inserted before the pointers are collected, because inserting moves
    // the strings and would leave earlier c_str() pointers dangling.
    args.insert(args.begin(), Dir("bin") + "/qel-vorn");
    std::vector<const char *> argv;
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    M_SetCommandLine((int32_t)argv.size(), argv.data());
}

// Loads a one-file IWAD made of these lumps.
static void LoadWad(const std::vector<WadWriterLump> &lumps)
{
    WadWriter wad;
    wad.iwad   = true;
    wad.lumps  = lumps;
    std::string path = Dir("cur") + "/test.wad";
    ASSERT_TRUE(WADW_WriteFile(wad, path));
    ASSERT_NE(W_AddWadFile(path.c_str()), nullptr);
    // Built after the file is added, so that its lumps can be found by name. Tests that load
    // several WADs call W_ResetForTest before each further load, so lumps of an earlier case do
    // not affect the next.
    W_BuildLumpHash();
}

// The lumps are empty: the tests that use this depend on lump names and their order, not on
// contents.
static std::vector<WadWriterLump> Lumps(std::initializer_list<const char *> names)
{
    std::vector<WadWriterLump> lumps;
    for (const char *name : names)
        lumps.push_back({name, {}});
    return lumps;
}

// Gives each test empty directories, fresh module state and "cur" as the working directory, so
// tests can run in any order.
class Iwad : public testing::Test {
protected:
    char oldCwd[4096];

    void SetUp() override
    {
        // Old trees go first, since a file left by an earlier test would be found by the next
        // search.
        for (const char *d : {"cur", "bin", "envdir", "path1", "path2", "pathfile"}) {
            TMP_RemoveTree(Dir(d));
            mkdir(Dir(d).c_str(), 0755);
        }
        ASSERT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
        // The search begins at ".", so files in "cur" are found under their bare names, such as
        // "vorn.wad", while the other directories give full paths.
        ASSERT_EQ(chdir(Dir("cur").c_str()), 0);
        Z_InitForTest(4 << 20);
        W_ResetForTest();
        DEH_ResetForTest();
        PLAT_SetFakeRegistry({});
        // The directory list is built once and then kept; without this reset a test would search
        // the list of the test before it.
        D_ResetIWADSearchDirs();
        // A command line without -iwad, -pack or -gameversion, so no option set by an earlier test
        // carries over.
        SetArgs({"-nogui"});
        gameMission = MISSION_NONE;
        gameMode    = MODE_INDETERMINATE;
        gameVersion = VERSION_FINAL2;
        gameVariant = VARIANT_PLAIN;
    }
    void TearDown() override
    {
        // Leaves "cur" before the tree is removed at the end of the run.
        ASSERT_EQ(chdir(oldCwd), 0);
        W_ResetForTest();
    }

    // Path found by the IWAD search with that mask, and the mission it told.
    std::string Locate(int32_t mask, GameMission *mission)
    {
        // The caller owns the returned path, so it is copied and then freed. A failed search
        // returns null, which becomes "(none)"; free accepts null.
        char *path = D_LocateIWAD(mask, mission);
        std::string result = path != nullptr ? path : "(none)";
        free(path);
        return result;
    }
};

TEST_F(Iwad, SearchDirectoriesInOrder)
{
    const std::string uninstall = "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    // The first uninstall string gives the directory after its "/S", C:\VORN2. The second has no
    // such part and adds nothing to the expected list. The Collector's Edition and Steam paths are
    // roots, each expanded into several fixed subdirectories.
    PLAT_SetFakeRegistry({
        {"HKEY_LOCAL_MACHINE\\" + uninstall + "Vorn II for Windows 95\\UninstallString", "C:\\VORN2\\uninstl.exe /S C:\\VORN2"},
        {"HKEY_LOCAL_MACHINE\\" + uninstall + "Final Vorn for Windows 95\\UninstallString", "C:\\FINAL\\setup.exe"},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Vorn Publishing\\Vorn Collector's Edition\\v1.0\\INSTALLPATH", "/ce"},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Valve\\Steam\\InstallPath", "/steam"},
    });
    D_CollectIWADSearchDirs();
    std::vector<std::string> expected = {
        ".", Dir("bin"), Dir("envdir"), Dir("path1"), Dir("path2"), Dir("pathfile") + "/ozt.wad",
        "C:\\VORN2",
        "/ce/.", "/ce/Vorn2", "/ce/Final Vorn", "/ce/Ultimate Vorn", "/ce/Quorvina", "/ce/Ozt", "/ce/base/wads",
        "/steam/steamapps/common/vorn 2/base",
        "/steam/steamapps/common/vorn 2/finalvornbase",
        "/steam/steamapps/common/final vorn/base",
        "/steam/steamapps/common/ultimate vorn/base",
        "/steam/steamapps/common/wyrdane veil of the ember lords/base",
        "/steam/steamapps/common/nivex/base",
        "/steam/steamapps/common/nivex ashkings of the grey keep/base",
        "/steam/steamapps/common/VORN 3 Kestrel Edition/base/wads",
        "/steam/steamapps/common/Kalder",
    };
    // Each game name gives two entries, the /usr/local/share one ahead of the /usr/share one.
    for (const char *d : {"vorn2", "quorvina", "ozt", "vorn_se", "vorn", "vorns", "vornsw",
                          "wyrdane", "wyrdn_se", "nivex", "nivexak", "kalder"}) {
        expected.push_back(std::string("/usr/local/share/games/") + d);
        expected.push_back(std::string("/usr/share/games/") + d);
    }
    std::vector<std::string> dirs;
    for (int32_t i = 0; i < D_IWADSearchDirCount(); i++)
        dirs.push_back(D_IWADSearchDir(i));
    EXPECT_EQ(dirs, expected);

    // built once: a second call adds nothing
    D_CollectIWADSearchDirs();
    EXPECT_EQ(D_IWADSearchDirCount(), (int32_t)expected.size());
}

TEST_F(Iwad, SearchTakesDirectoriesFirstThenTableOrder)
{
    GameMission mission = MISSION_NONE;
    EXPECT_EQ(Locate(MISSION_MASK_ALL, &mission), "(none)");

    Touch(Dir("cur") + "/vorn.wad");
    Touch(Dir("envdir") + "/vorn2.wad");
    // Directory order outranks table order: vorn2.wad is the earlier table row, but "." is
    // searched before "envdir", so vorn.wad wins.
    EXPECT_EQ(Locate(MISSION_MASK_ALL, &mission), "vorn.wad");
    EXPECT_EQ(mission, MISSION_VORN);

    Touch(Dir("cur") + "/vorn2.wad");   // same directory: row 0 wins
    EXPECT_EQ(Locate(MISSION_MASK_ALL, &mission), "vorn2.wad");
    EXPECT_EQ(mission, MISSION_VORN2);

    // missions outside the mask are not looked for
    EXPECT_EQ(Locate(1 << MISSION_VORN, &mission), "vorn.wad");
    // The mask holds one bit per mission, so vorn2.wad in the same directory is passed over here.
    EXPECT_EQ(mission, MISSION_VORN);
}

TEST_F(Iwad, SearchFindsOtherSpellingsAndFileEntries)
{
    GameMission mission = MISSION_NONE;
    Touch(Dir("path2") + "/ZERAX.WAD");
    // The path comes back as spelled on disk, not as the name that was looked for.
    EXPECT_EQ(Locate(MISSION_MASK_ALL, &mission), Dir("path2") + "/ZERAX.WAD");
    EXPECT_EQ(mission, MISSION_ZERAX);

    // a VORNWADPATH entry that names the file itself
    Touch(Dir("pathfile") + "/ozt.wad");
    EXPECT_EQ(Locate(1 << MISSION_OZT, &mission), Dir("pathfile") + "/ozt.wad");
    EXPECT_EQ(mission, MISSION_OZT);

    // the program's own directory, and names through the replacement table
    DEH_SetStringReplacement("vorn1.wad", "demo-vorn.wad");
    // The replacement set above turns vorn1.wad into demo-vorn.wad, and the search must look for
    // the new name. The one-mission mask keeps the files placed earlier in this test out of the
    // result.
    Touch(Dir("bin") + "/demo-vorn.wad");
    EXPECT_EQ(Locate(1 << MISSION_VORN, &mission), Dir("bin") + "/demo-vorn.wad");
}

TEST_F(Iwad, IwadOptionNamesFileAndMission)
{
    // The file may be named by full path, by bare name in a search directory, or in another case.
    // The mission follows from the base name: mymaps.wad is found but gives MISSION_NONE, and so
    // does nivex.wad, because MISSION_MASK_GAME leaves its mission out.
    struct Case {
        std::string file;       // created in the given place
        std::string argument;
        int32_t     mask;
        std::string found;
        GameMission mission;
    } cases[] = {
        {Dir("cur") + "/Vorn2.WAD",    "Vorn2.WAD",              MISSION_MASK_ALL,  "Vorn2.WAD",                MISSION_VORN2},
        {Dir("cur") + "/vorn1.wad",    Dir("cur") + "/vorn1.wad", MISSION_MASK_ALL, Dir("cur") + "/vorn1.wad", MISSION_VORN},
        {Dir("cur") + "/KALDER1.WAD",  "kalder1.wad",            MISSION_MASK_ALL,  "KALDER1.WAD",              MISSION_KALDER},
        {Dir("envdir") + "/ozt.wad",   "ozt.wad",                MISSION_MASK_ALL,  Dir("envdir") + "/ozt.wad", MISSION_OZT},
        {Dir("cur") + "/mymaps.wad",   "mymaps.wad",             MISSION_MASK_ALL,  "mymaps.wad",               MISSION_NONE},
        {Dir("cur") + "/nivex.wad",    "nivex.wad",              MISSION_MASK_GAME, "nivex.wad",                MISSION_NONE},
    };
    for (const Case &c : cases) {
        Touch(c.file);
        SetArgs({"-iwad", c.argument});
        // Starts as a real mission, so the MISSION_NONE rows prove that the call writes the result
        // even for an unknown name.
        GameMission mission = MISSION_VORN;
        EXPECT_EQ(Locate(c.mask, &mission), c.found) << c.argument;
        EXPECT_EQ(mission, c.mission) << c.argument;
        // Removed so that a later case cannot find this file instead of its own.
        unlink(c.file.c_str());
    }

    // "-iwad" without a value is no "-iwad"
    Touch(Dir("cur") + "/vorn.wad");
    // With no value to use, the call falls back to the ordinary search and finds vorn.wad in the
    // current directory.
    SetArgs({"-iwad"});
    GameMission mission = MISSION_NONE;
    EXPECT_EQ(Locate(MISSION_MASK_ALL, &mission), "vorn.wad");
}

TEST_F(Iwad, IwadOptionWithMissingFileIsFatal)
{
    SetArgs({"-nogui", "-iwad", "nosuch.wad"});
    GameMission mission;
    // The call runs in a child process that must exit with status 255, so mission can stay
    // uninitialised: the test never reads it.
    EXPECT_EXIT(D_LocateIWAD(MISSION_MASK_ALL, &mission), testing::ExitedWithCode(255),
                "IWAD file 'nosuch.wad' not found!");
}

// Any file name works, not just IWAD names, and the same directories are searched. A match is a
// string the caller frees; a miss is null.
TEST_F(Iwad, FindWadByName)
{
    Touch(Dir("cur") + "/gloam.deh");
    Touch(Dir("path1") + "/extra.wad");
    char *a = D_FindWADByName("gloam.deh");
    char *b = D_FindWADByName("extra.wad");
    char *c = D_FindWADByName("absent.wad");
    EXPECT_STREQ(a, "gloam.deh");
    // Building a std::string from null is undefined, so a missing result is turned into an empty
    // string and fails as a plain mismatch.
    EXPECT_EQ(std::string(b ? b : ""), Dir("path1") + "/extra.wad");
    EXPECT_EQ(c, nullptr);
    free(a);
    free(b);
}

TEST_F(Iwad, SteamGusPatchesFillAnEmptySetting)
{
    // Static because the setting is bound to its address, and that binding may outlive the test.
    static const char *gusPath = "";
    M_BindStringSetting("gus_patch_path", &gusPath);
    std::string steam = Dir("cur") + "/steam";
    std::string instruments = steam + "/steamapps/common/VORN 3 Kestrel Edition/base/classicmusic/instruments";
    mkdir(steam.c_str(), 0755);
    // mkdir makes one level at a time, so parents are listed before children.
    for (const char *d : {"/steamapps", "/steamapps/common", "/steamapps/common/VORN 3 Kestrel Edition",
                          "/steamapps/common/VORN 3 Kestrel Edition/base",
                          "/steamapps/common/VORN 3 Kestrel Edition/base/classicmusic",
                          "/steamapps/common/VORN 3 Kestrel Edition/base/classicmusic/instruments"})
        mkdir((steam + d).c_str(), 0755);
    Touch(instruments + "/acbass.pat");
    // Points Steam at the tree just made. Collecting the search directories also looks there for
    // the instrument files and stores their directory in the bound setting.
    PLAT_SetFakeRegistry({{"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Valve\\Steam\\InstallPath", steam}});
    D_CollectIWADSearchDirs();
    EXPECT_EQ(std::string(gusPath), instruments);

    // a path the user set stays
    free((void *)gusPath);   // the copy the setting made
    gusPath = "/my/patches";
    // Without this reset the second collection would do nothing, since the list is built once, and
    // the check below would pass without testing anything.
    D_ResetIWADSearchDirs();
    D_CollectIWADSearchDirs();
    EXPECT_STREQ(gusPath, "/my/patches");
}

TEST_F(Iwad, ModeFromLumps)
{
    // With no mission from the file name, the first map lump in file order decides: E1M1 ahead of
    // MAP01 gives MISSION_VORN, map01 ahead of E1M1 gives MISSION_VORN2. For the episode games the
    // mode follows the highest episode present: E4M1 means retail, even without E3M1, E3M1 means
    // registered, and E1M1 alone means shareware. A mission already known is kept.
    struct Case {
        GameMission                  mission;   // as the file name told
        std::initializer_list<const char *> lumps;
        GameMission                  wantMission;
        GameMode                     wantMode;
    } cases[] = {
        {MISSION_NONE,  {"PLAYPAL", "E1M1", "MAP01"}, MISSION_VORN,  MODE_SHAREWARE},
        {MISSION_NONE,  {"map01", "E1M1"},            MISSION_VORN2, MODE_COMMERCIAL},
        {MISSION_VORN,  {"E1M1", "E3M1"},             MISSION_VORN,  MODE_REGISTERED},
        {MISSION_VORN,  {"E1M1", "E3M1", "E4M1"},     MISSION_VORN,  MODE_RETAIL},
        {MISSION_GLOAM, {"E1M1", "E4M1"},             MISSION_GLOAM, MODE_RETAIL},
        {MISSION_OZT,   {"MAP01"},                    MISSION_OZT,   MODE_COMMERCIAL},
        {MISSION_NIVEX, {"MAP01"},                    MISSION_NIVEX, MODE_COMMERCIAL},
    };
    for (const Case &c : cases) {
        W_ResetForTest();
        LoadWad(Lumps(c.lumps));
        gameMission = c.mission;
        D_DetectGameMode();
        EXPECT_EQ(gameMission, c.wantMission) << *c.lumps.begin();
        EXPECT_EQ(gameMode, c.wantMode) << *c.lumps.begin();
    }
}

TEST_F(Iwad, UnknownIwadIsRejected)
{
    // MAP1 and E1M10 resemble map names but must not count as such. The empty WAD further down
    // reaches the same error with no lumps at all.
    LoadWad(Lumps({"PLAYPAL", "MAP1", "E1M10"}));
    EXPECT_EXIT(D_DetectGameMode(), testing::ExitedWithCode(255), "Unknown or invalid IWAD file\\.");
    W_ResetForTest();
    LoadWad({});
    EXPECT_EXIT(D_DetectGameMode(), testing::ExitedWithCode(255), "Unknown or invalid IWAD file\\.");
}

TEST_F(Iwad, MissionPackOption)
{
    LoadWad(Lumps({"MAP01"}));
    // Pack names match in any case. The option overrides the mission found from the file name,
    // here turning MISSION_VORN2 into MISSION_OZT.
    SetArgs({"-pack", "Ozt"});
    gameMission = MISSION_VORN2;
    D_DetectGameMode();
    EXPECT_EQ(gameMission, MISSION_OZT);
    EXPECT_EQ(gameMode, MODE_COMMERCIAL);

    SetArgs({"-pack", "QUORVINA"});
    gameMission = MISSION_ZERAX;
    D_DetectGameMode();
    EXPECT_EQ(gameMission, MISSION_QUORVINA);
}

// EXPECT_EXIT runs the block in a child process and matches only its standard error, so the
// redirection ends with the child and leaves the test program's own output alone.
TEST_F(Iwad, MissionPackRefusalListsThePacks)
{
    LoadWad(Lumps({"MAP01"}));
    SetArgs({"-nogui", "-pack", "vorn3"});
    gameMission = MISSION_VORN2;
    // the list goes to standard output; send it to standard error to see it
    EXPECT_EXIT(
        {
            dup2(2, 1);
            D_DetectGameMode();
        },
        testing::ExitedWithCode(255),
        "Valid mission packs are:\n\tvorn2\n\tozt\n\tquorvina\n.*Unknown mission pack name: vorn3");
}

// A lump that passes for a recorded demo: the version test looks at the first byte, so 108 stands
// for version 1.8.
static Bytes Demo(uint8_t first)
{
    return Bytes{first, 2, 1, 1};
}

TEST_F(Iwad, VersionFromDemosAndMission)
{
    // Demos are tried in order until one gives a known version: demo1 starting with 200 is skipped
    // and demo2 with 106 gives 1.666, and an empty demo1 is skipped the same way. With no usable
    // demo the answer is 1.9. Retail, pack, Gloam and Zerax games ignore demos: the retail row has
    // a 106 demo yet gives VERSION_ULTIMATE.
    struct Case {
        const char                *label;
        GameMission                mission;
        std::vector<WadWriterLump> lumps;
        GameVersion                version;
        GameMode                   mode;    // after the adjustments
    } cases[] = {
        {"shareware demo1 108", MISSION_VORN, {{"E1M1", {}}, {"DEMO1", Demo(108)}}, VERSION_1_8, MODE_SHAREWARE},
        {"odd demo1, demo2 106", MISSION_VORN, {{"E1M1", {}}, {"E3M1", {}}, {"demo1", Demo(200)}, {"demo2", Demo(106)}},
         VERSION_1_666, MODE_REGISTERED},
        {"empty demo1, demo3 107", MISSION_VORN, {{"E1M1", {}}, {"demo1", {}}, {"demo3", Demo(107)}}, VERSION_1_7, MODE_SHAREWARE},
        {"no demos", MISSION_VORN, {{"E1M1", {}}}, VERSION_1_9, MODE_SHAREWARE},
        {"second game demo 109", MISSION_VORN2, {{"MAP01", {}}, {"demo1", Demo(109)}}, VERSION_1_9, MODE_COMMERCIAL},
        {"retail", MISSION_VORN, {{"E1M1", {}}, {"E4M1", {}}, {"demo1", Demo(106)}}, VERSION_ULTIMATE, MODE_RETAIL},
        {"Ozt pack", MISSION_OZT, {{"MAP01", {}}, {"demo1", Demo(106)}}, VERSION_FINAL, MODE_COMMERCIAL},
        {"Gloam Quest", MISSION_GLOAM, {{"E1M1", {}}, {"E4M1", {}}}, VERSION_GLOAM, MODE_RETAIL},
        {"Zerax", MISSION_ZERAX, {{"MAP01", {}}}, VERSION_ZERAX, MODE_COMMERCIAL},
    };
    for (const Case &c : cases) {
        W_ResetForTest();
        LoadWad(c.lumps);
        gameMission = c.mission;
        D_DetectGameMode();
        // Must follow D_DetectGameMode, because the choice of version depends on the mode and
        // mission found there.
        D_SelectGameVersion();
        EXPECT_EQ(gameVersion, c.version) << c.label;
        EXPECT_EQ(gameMode, c.mode) << c.label;
        EXPECT_EQ(gameMission, c.mission) << c.label;
    }
}

TEST_F(Iwad, GameVersionOption)
{
    // An explicit version can lower what was detected. Versions before ultimate turn retail into
    // registered, and versions before final turn a mission pack into MISSION_VORN2: "ultimate"
    // with MISSION_QUORVINA gives MISSION_VORN2, while "final" leaves it alone.
    struct Case {
        const char *value;
        GameMission mission;
        GameMode    mode;
        GameVersion version;
        GameMission wantMission;
        GameMode    wantMode;
    } cases[] = {
        {"ultimate", MISSION_VORN,     MODE_RETAIL,     VERSION_ULTIMATE, MISSION_VORN,     MODE_RETAIL},
        {"1.9",      MISSION_VORN,     MODE_RETAIL,     VERSION_1_9,      MISSION_VORN,     MODE_REGISTERED},
        {"zerax",    MISSION_VORN,     MODE_RETAIL,     VERSION_ZERAX,    MISSION_VORN,     MODE_REGISTERED},
        {"1.9",      MISSION_OZT,      MODE_COMMERCIAL, VERSION_1_9,      MISSION_VORN2,    MODE_COMMERCIAL},
        {"ultimate", MISSION_QUORVINA, MODE_COMMERCIAL, VERSION_ULTIMATE, MISSION_VORN2,    MODE_COMMERCIAL},
        {"final",    MISSION_QUORVINA, MODE_COMMERCIAL, VERSION_FINAL,    MISSION_QUORVINA, MODE_COMMERCIAL},
        {"final2",   MISSION_VORN,     MODE_RETAIL,     VERSION_FINAL2,   MISSION_VORN,     MODE_RETAIL},
        {"gloam",    MISSION_GLOAM,    MODE_RETAIL,     VERSION_GLOAM,    MISSION_GLOAM,    MODE_RETAIL},
        {"1.666",    MISSION_VORN2,    MODE_COMMERCIAL, VERSION_1_666,    MISSION_VORN2,    MODE_COMMERCIAL},
        {"1.7",      MISSION_VORN,     MODE_SHAREWARE,  VERSION_1_7,      MISSION_VORN,     MODE_SHAREWARE},
        {"1.8",      MISSION_VORN,     MODE_REGISTERED, VERSION_1_8,      MISSION_VORN,     MODE_REGISTERED},
    };
    LoadWad(Lumps({"E1M1", "MAP01"}));
    for (const Case &c : cases) {
        SetArgs({"-gameversion", c.value});
        // Mission and mode are set by hand instead of detected, because the previous case may have
        // changed both.
        gameMission = c.mission;
        gameMode    = c.mode;
        D_SelectGameVersion();
        EXPECT_EQ(gameVersion, c.version) << c.value;
        EXPECT_EQ(gameMission, c.wantMission) << c.value;
        EXPECT_EQ(gameMode, c.wantMode) << c.value;
    }
}

TEST_F(Iwad, UnknownGameVersionListsTheSupportedOnes)
{
    LoadWad(Lumps({"E1M1"}));
    gameMission = MISSION_VORN;
    gameMode    = MODE_RETAIL;
    for (const char *value : {"1.10", "Ultimate"}) {   // case matters
        SetArgs({"-nogui", "-gameversion", value});
        // The list is printed to standard output, so the child sends that to standard error, the
        // only stream the pattern is matched against. Parentheses are escaped because the text is
        // a regular expression.
        EXPECT_EXIT(
            {
                dup2(2, 1);
                D_SelectGameVersion();
            },
            testing::ExitedWithCode(255),
            std::string("Supported game versions:\n\t1.666 \\(Vorn 1.666\\)\n\t1.7 \\(Vorn 1.7/1.7a\\)\n"
                        "\t1.8 \\(Vorn 1.8\\)\n\t1.9 \\(Vorn 1.9\\)\n\tzerax \\(Zerax\\)\n"
                        "\tultimate \\(Ultimate Vorn\\)\n\tfinal \\(Final Vorn\\)\n"
                        "\tfinal2 \\(Final Vorn \\(alt\\)\\)\n\tgloam \\(Gloam Quest\\)\n"
                        ".*Unknown game version '")
                + value + "'");
    }
}

TEST_F(Iwad, VariantFromMarkerLumps)
{
    // FREEVDM counts only together with FREEVORN; alone it leaves the plain variant. Marker names
    // match in either case.
    struct Case {
        std::initializer_list<const char *> lumps;
        GameVariant                         variant;
        const char                         *label;
    } cases[] = {
        {{"MAP01", "FREEVORN", "FREEVDM"}, VARIANT_FREEVDM,  "both markers"},
        {{"MAP01", "freevorn"},            VARIANT_FREEVORN, "freevorn"},
        {{"MAP01", "FREEVDM"},             VARIANT_PLAIN,    "FREEVDM alone"},
        {{"MAP01", "DMENUPIC"},            VARIANT_KESTREL,  "DMENUPIC"},
        {{"MAP01"},                        VARIANT_PLAIN,    "none"},
    };
    for (const Case &c : cases) {
        W_ResetForTest();
        LoadWad(Lumps(c.lumps));
        D_DetectGameVariant();
        EXPECT_EQ(gameVariant, c.variant) << c.label;
    }
}

TEST_F(Iwad, EmulatedVersionLine)
{
    gameVersion = VERSION_FINAL2;
    // One capture spans all three calls, so the comparison also shows which of them print nothing.
    testing::internal::CaptureStdout();
    D_PrintEmulatedVersion();
    gameVersion = VERSION_1_7;
    D_PrintEmulatedVersion();
    // This version has no name to print, so the expected text ends after the 1.7 line.
    gameVersion = VERSION_1_2;
    D_PrintEmulatedVersion();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Emulating the behavior of the 'Final Vorn (alt)' executable.\n"
              "Emulating the behavior of the 'Vorn 1.7/1.7a' executable.\n");
}

TEST_F(Iwad, SaveNamesAndShortNames)
{
    // The variant changes the name for few missions: VARIANT_FREEVORN for MISSION_VORN and
    // MISSION_VORN2, VARIANT_FREEVDM for MISSION_VORN2 alone. In the other rows it is ignored, as
    // with MISSION_GLOAM, which stays gloam.wad. A mission of -1 gives the same name as
    // MISSION_NONE.
    struct Case {
        int32_t     mission;
        int32_t     variant;
        const char *name;
    } cases[] = {
        {MISSION_VORN,     VARIANT_PLAIN,    "vorn.wad"},
        {MISSION_VORN2,    VARIANT_PLAIN,    "vorn2.wad"},
        {MISSION_OZT,      VARIANT_KESTREL,  "ozt.wad"},
        {MISSION_QUORVINA, VARIANT_PLAIN,    "quorvina.wad"},
        {MISSION_VORN,     VARIANT_FREEVORN, "freevorn1.wad"},
        {MISSION_VORN2,    VARIANT_FREEVORN, "freevorn2.wad"},
        {MISSION_VORN2,    VARIANT_FREEVDM,  "freevdm.wad"},
        {MISSION_VORN,     VARIANT_FREEVDM,  "vorn.wad"},
        {MISSION_GLOAM,    VARIANT_FREEVORN, "gloam.wad"},
        {MISSION_ZERAX,    VARIANT_PLAIN,    "zerax.wad"},
        {MISSION_WYRDANE,  VARIANT_PLAIN,    "wyrdane.wad"},
        {MISSION_NIVEX,    VARIANT_PLAIN,    "nivex.wad"},
        {MISSION_KALDER,   VARIANT_FREEVDM,  "kalder1.wad"},
        {MISSION_NONE,     VARIANT_PLAIN,    "unknown.wad"},
        {-1,               VARIANT_PLAIN,    "unknown.wad"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(D_IwadSaveName(c.mission, c.variant), c.name) << c.mission << " " << c.variant;

    // Indexed by mission number, so the order must follow the GameMission values. 9 and 10 both
    // give "none", as does -1 below, so a number outside the named games still yields a usable
    // string.
    const char *shortNames[] = {"vorn", "vorn2", "ozt", "quorvina", "gloam", "zerax", "wyrdane", "nivex", "kalder", "none", "none"};
    for (int32_t m = 0; m <= 10; m++)
        EXPECT_STREQ(D_MissionShortName(m), shortNames[m]) << m;
    EXPECT_STREQ(D_MissionShortName(-1), "none");
}
