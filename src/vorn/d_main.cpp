/*
 * Takes the game from process start to its endless frame loop. D_EngineMain runs the start-up
 * steps in order: settings, the IWAD and the detected game, patches and added WADs, then the
 * network, the start options and the subsystems. The option readers leave their results in globals
 * that later steps read. StartGame picks the first action, and D_MainLoop opens the video and
 * repeats RunFrame. RunFrame runs the tics and draws the current state, comparing it with
 * wipeState and previousDrawnState to decide on a melt, a border repaint or a palette refresh.
 */
#include "d_main.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>

#include "am_map.h"
#include "ct_chat.h"
#include "d_iwad.h"
#include "d_loop.h"
#include "d_mode.h"
#include "d_title.h"
#include "deh_main.h"
#include "deh_str.h"
#include "f_finale.h"
#include "g_demo.h"
#include "g_game.h"
#include "g_input.h"
#include "hu_widgets.h"
#include "i_endtext.h"
#include "i_input.h"
#include "i_joystick.h"
#include "i_palette.h"
#include "i_sound.h"
#include "i_system.h"
#include "i_video.h"
#include "m_argv.h"
#include "m_bindings.h"
#include "m_config.h"
#include "m_menu.h"
#include "m_misc.h"
#include "net_client.h"
#include "net_dedicated.h"
#include "net_query.h"
#include "net_start.h"
#include "p_setup.h"
#include "p_user.h"
#include "plat_signal.h"
#include "plat_system.h"
#include "r_draw.h"
#include "r_limits.h"
#include "r_main.h"
#include "s_sound.h"
#include "st_bar.h"
#include "stat_dump.h"
#include "v_diskicon.h"
#include "v_video.h"
#include "v_wipe.h"
#include "w_main.h"
#include "w_wad.h"
#include "wi_inter.h"

// Settings bound to the configuration file.
int show_envorn = 0;
int show_diskicon = 1;
// Counted from 0, unlike the value of "-skill": 2 here equals "-skill 3".
int qel_default_skill = 2;

int32_t autostart;
int32_t startskill;
int32_t startepisode = 1;
int32_t startmap = 1;
// -1 means that no savegame was asked for; 0 is a valid slot.
int32_t startloadgame = -1;
int32_t developerMode;
int32_t coopSpawns;
int32_t testControlsMode;
int32_t levelTimeLimit;
int32_t modifiedGame;
// Eight characters of a lump name and a terminator.
char    demoLumpName[9];
char   *gameTitle;
char   *savegameDir;

int32_t mainLoopStarted;
// The state the last frame showed, for the melt. Starting at the title means that a first frame
// showing the title does not melt.
int32_t wipeState = GS_TITLESCREEN;
// -1 equals no game state, so the next frame repaints the border or refreshes the palette.
// RunFrame sets it back to -1 after a view size change.
int32_t previousDrawnState = -1;

void (*D_BeforeMainLoopHook)();

// Frames passed since the demo bar was last shown while a demo is skipped forward.
static int32_t fastforward_frames;

//
// Banners, notices, title
//

// The start-up banners of the game's executables, in lookup order: a run of
// blanks, a title with one version pair, a run of blanks.
static const std::string *Banners()
{
    struct Row {
        int         leading;
        const char *text;
        int         trailing;
    };
    static const Row rows[] = {
        {25, "VORN 2: Ashen Realm v%i.%i", 27},
        {25, "VORN 2: Ashen Realm v%i.%i66", 26},
        {28, "VORN Shareware Startup v%i.%i", 27},
        {28, "VORN Registered Startup v%i.%i", 27},
        {26, "VORN System Startup v%i.%i", 26},
        {26, "VORN System Startup v%i.%i66", 26},
        {25, "The Ultimate VORN Startup v%i.%i", 24},
        {21, "VORN 2: Ozt - Morglade v%i.%i", 27},
        {19, "VORN 2: Quorvina Experiment v%i.%i", 27},
    };
    static std::string banners[9];
    // The table is built at the first call, and a filled first entry marks it as done. The blanks
    // belong to the key that a patch must match, so their number matters.
    if (banners[0].empty())
        for (int i = 0; i < 9; ++i)
            banners[i] = std::string(rows[i].leading, ' ') + rows[i].text + std::string(rows[i].trailing, ' ');
    return banners;
}

// Returns the first banner that a patch has replaced, filled in and trimmed, or else a copy of
// default_title. The result is a heap string in both cases.
char *GetGameName(const char *default_title)
{
    const std::string *banners = Banners();
    for (int i = 0; i < 9; ++i) {
        const char *banner = banners[i].c_str();
        const char *replacement = DEH_LookupString(banner);
        if (strcmp(replacement, banner) == 0)
            continue;

        // The size follows the replacement, not the banner. The 10 extra bytes hold the terminator
        // and numbers longer than the "%i" they replace.
        size_t size = strlen(replacement) + 10;
        char *title = (char *)malloc(size);
        if (title == nullptr)
            I_Error("GetGameName: Failed to allocate new string");
        int32_t code = G_DemoVersionCode();
        // The version code packs both numbers: 109 prints as 1 and 9.
        DEH_FormatToBuffer(title, size, banner, code / 100, code % 100);

        char *start = title;
        // isspace is undefined for negative values, hence the cast of a possibly signed char.
        while (*start != '\0' && isspace((unsigned char)*start))
            ++start;
        // The two ranges overlap, which memmove allows and memcpy does not. The extra byte moves
        // the terminator too.
        memmove(title, start, strlen(start) + 1);
        size_t length = strlen(title);
        while (length > 0 && isspace((unsigned char)title[length - 1]))
            title[--length] = '\0';
        return title;
    }
    return M_DuplicateString(default_title);
}

// The notices of the game's executables: a patch that replaces one has its
// text shown.
static std::string Notice(const char *const *lines)
{
    // The assembled text is the lookup key, so the two rules of 75 signs and every newline are
    // part of what a patch has to match.
    std::string rule(75, '=');
    std::string text = rule + "\n";
    for (; *lines != nullptr; ++lines)
        text += std::string(*lines) + "\n";
    return text + rule + "\n";
}

void D_PrintPatchedNotices()
{
    static const char *const modified[] = {
        "    ATTENTION:  This copy of the game has been modified.  For an unmodified",
        "    copy, get the game from its publisher.  Modified games receive no",
        "    technical support.",
        "                          press enter to continue",
        nullptr,
    };
    static const char *const commercial[] = {
        "                 Commercial product - do not distribute!",
        "         Please report software piracy to the SPA: 1-800-388-PIR8",
        nullptr,
    };
    static const char *const shareware[] = {
        "                                Shareware!",
        nullptr,
    };
    const std::string notices[] = {Notice(modified), Notice(commercial), Notice(shareware)};
    for (const std::string &notice : notices) {
        // An unpatched notice comes back unchanged and is not printed.
        const char *replacement = DEH_LookupString(notice.c_str());
        if (strcmp(replacement, notice.c_str()) == 0)
            continue;
        size_t length = strlen(replacement);
        fputs(replacement, stdout);
        // Ends the line for a replacement without a final newline; an empty one prints a blank
        // line.
        if (length == 0 || replacement[length - 1] != '\n')
            putchar('\n');
    }
}

// The fallback for GetGameName, used when no banner was patched. The variant is tested before the
// mode, so a Freevorn IWAD is never titled as a regular release.
const char *D_DefaultGameTitle()
{
    if (gameMission == MISSION_VORN || gameMission == MISSION_GLOAM) {
        if (gameVariant == VARIANT_FREEVORN)
            return "Freevorn: Phase 1";
        switch (gameMode) {
        case MODE_RETAIL:     return "The Ultimate VORN";
        case MODE_REGISTERED: return "VORN Registered";
        case MODE_SHAREWARE:  return "VORN Shareware";
        default:              return "Unknown";
        }
    }
    if (gameVariant == VARIANT_FREEVDM)
        return "FreeVDM";
    if (gameVariant == VARIANT_FREEVORN)
        return "Freevorn: Phase 2";
    switch (gameMission) {
    case MISSION_VORN2:
    case MISSION_ZERAX:    return "VORN 2: Ashen Realm";
    case MISSION_QUORVINA: return "VORN 2: Quorvina Experiment";
    case MISSION_OZT:      return "VORN 2: Ozt - Morglade";
    default:               return "Unknown";
    }
}

//
// Exit functions and the network connect
//

void D_FinishDemoAtExit()
{
    G_FinishDemo();
}

// Shown only when the setting is on and the main loop was reached, so a failure during start-up
// does not bring up the screen.
void D_ShowEndTextAtExit()
{
    // A stop from outside ends the program without waiting for a key.
    if (!show_envorn || !mainLoopStarted || screensaverMode || M_FindArg("-testcontrols") > 0 ||
        PLAT_StopSignal() != 0)
        return;
    const char *name = DEH_LookupString("ENVORN");
    int32_t lump = W_LookupLump(name);
    // A short or missing lump would be read past its end: no screen then.
    if (lump < 0 || W_LumpLength(lump) < ENDTEXT_BYTES)
        return;
    I_ShowEndText((const uint8_t *)W_CacheLumpNum(lump, ZONE_STATIC));
}

void D_ConnectNetGame()
{
    NetConnectData connect;
    memset(&connect, 0, sizeof(connect));
    connect.drone = 0;
    connect.max_players = 4;
    if (M_FindArg("-left") > 0) {
        connect.drone = 1;
        // Angles use the full 32-bit circle, so 0x40000000 is a quarter turn and 0xC0000000 is
        // three quarters. With both options given, "-right" sets the final offset.
        renderView.angleOffset = 0x40000000;
    }
    if (M_FindArg("-right") > 0) {
        connect.drone = 1;
        renderView.angleOffset = 0xC0000000;
    }
    connect.gamemode = gameMode;
    connect.gamemission = gameMission;
    // Recording implies short tics unless "-longtics" is given. An explicit "-shorttics" holds
    // even beside "-longtics".
    connect.shorttics = M_FindArg("-shorttics") > 0 ||
                        (M_FindArg("-record") > 0 && M_FindArg("-longtics") == 0);
    // Both digests describe what is loaded at this moment, so the connect has to come after the
    // last WAD and patch.
    W_DirectoryDigest(connect.wad_sha1);
    DEH_ComputePatchHash(connect.deh_sha1);
    connect.is_freevorn = W_LookupLump("FREEVORN") >= 0;

    gameFlow.netGame = D_InitNetGame(&connect);
    // Set after the connect, so it holds whatever D_InitNetGame returned.
    if (M_FindArg("-solo-net") > 0)
        gameFlow.netGame = 1;
}

//
// Option values
//

// The value after option; nullptr when the option has none.
static const char *OptionValue(const char *option)
{
    // M_FindArgWithValues gives the option's index, or 0 when it is absent; the value is the
    // argument after it.
    int32_t i = M_FindArgWithValues(option, 1);
    return i > 0 ? command_line.arguments[i + 1] : nullptr;
}

// A single digit from low to high as the first character of text, else fatal.
static int32_t DigitValue(const char *option, const char *text, int32_t low, int32_t high, const char *what)
{
    // Only the first character counts, so "3x" is read as 3 and "12" as 1.
    int32_t value = text[0] - '0';
    if (text[0] < '0' || text[0] > '9' || value < low || value > high)
        I_Error("%s: '%s' is not %s from %d to %d", option, text, what, low, high);
    return value;
}

// An integer from low to high, else fatal.
static int32_t IntegerValue(const char *option, const char *text, int32_t low, int32_t high, const char *what)
{
    int32_t value;
    // The order matters: value is compared only after M_ParseInteger has succeeded.
    if (!M_ParseInteger(text, &value) || value < low || value > high)
        I_Error("%s: '%s' is not %s from %d to %d", option, text, what, low, high);
    return value;
}

// Needs the settings file for the default skill and the detected game mode for the form of
// "-warp". Later options overwrite earlier ones.
static void ReadStartParameters()
{
    autostart = 0;
    startepisode = 1;
    startmap = 1;
    startskill = qel_default_skill;

    if (const char *value = OptionValue("-skill")) {
        // "-skill 1" is the easiest: skills are numbered from 1 on the command line.
        startskill = DigitValue("-skill", value, 1, 5, "a skill") - 1;
        autostart = 1;
    }
    if (const char *value = OptionValue("-episode")) {
        startepisode = DigitValue("-episode", value, 0, 4, "an episode");
        startmap = 1;
        autostart = 1;
    }

    levelTimeLimit = 0;
    // The limit is 2147483647 / 2100 = 1022611 minutes, the most that can be turned into tics at
    // 35 a second within 32 bits.
    if (const char *value = OptionValue("-timer"))
        levelTimeLimit = IntegerValue("-timer", value, 0, 0x7fffffff / (35 * 60), "a number of minutes");
    // Read after "-timer", so its 20 minutes win when both are given.
    if (M_FindArg("-avg") > 0)
        levelTimeLimit = 20;

    // Commercial games take one map number, as in "-warp 12". The others take an episode and an
    // optional map: "-warp 2 3" starts episode 2, map 3, and "-warp 2 -fast" starts episode 2, map
    // 1.
    if (int32_t i = M_FindArgWithValues("-warp", 1)) {
        const char *value = command_line.arguments[i + 1];
        if (gameMode == MODE_COMMERCIAL) {
            startmap = IntegerValue("-warp", value, 0, 99, "a map");
        } else {
            startepisode = DigitValue("-warp", value, 0, 4, "an episode");
            startmap = 1;
            if (i + 2 < command_line.count) {
                const char *next = command_line.arguments[i + 2];
                // a following option is no map number: the episode's first map
                if (next[0] != '-')
                    startmap = DigitValue("-warp", next, 0, 9, "a map");
            }
        }
        autostart = 1;
        // During demo playback a nonzero value makes RunFrame skip normal drawing. StartGame
        // clears it unless "-playdemo" is given.
        gameFlow.demoWarpMap = startmap;
    }

    // Comes after "-warp" and replaces its level with episode 1, map 1.
    if (M_FindArg("-testcontrols") > 0) {
        startepisode = 1;
        startmap = 1;
        autostart = 1;
        testControlsMode = 1;
    }

    startloadgame = -1;
    if (const char *value = OptionValue("-loadgame"))
        startloadgame = IntegerValue("-loadgame", value, 0, 79, "a savegame slot");
}

//
// Start-up steps
//

static void PrintTitleLine()
{
    // Buffered text is written out before each colour change; otherwise it could appear in the
    // wrong colours.
    fflush(stdout);
    PLAT_SetConsoleTextAttribute(PLAT_ATTR_BRIGHT_WHITE_ON_BLUE);
    printf("%34s%s%34s\n", "", QEL_PACKAGE_STRING, "");
    fflush(stdout);
    PLAT_SetConsoleTextAttribute(PLAT_ATTR_LIGHT_GREY_ON_BLACK);
}

// Called before the settings and the IWAD are read, so these modes need no game data.
static void RunNetworkOnlyModes()
{
    if (M_FindArg("-dedicated") > 0) {
        printf("Dedicated server mode.\n");
        NET_RunDedicatedServer();
    }
    // These end the process at once: no exit function runs.
    if (M_FindArg("-search") > 0) {
        NET_Query_SearchInternet();
        fflush(stdout);
        exit(0);
    }
    if (const char *address = OptionValue("-query")) {
        NET_QueryAddress(address);
        fflush(stdout);
        exit(0);
    }
    if (M_FindArg("-localsearch") > 0) {
        NET_Query_SearchLan();
        fflush(stdout);
        exit(0);
    }
}

static void ReadGameFlags()
{
    gameFlow.noMonstersOption = M_FindArg("-nomonsters") > 0;
    gameFlow.respawnOption = M_FindArg("-respawn") > 0;
    gameFlow.fastOption = M_FindArg("-fast") > 0;
    developerMode = M_FindArg("-devparm") > 0;
    I_SetTicDots(developerMode != 0);

    // The later tests win: "-dm3" overrides "-altdeath", which overrides "-deathmatch".
    gameFlow.deathmatch = 0;
    if (M_FindArg("-deathmatch") > 0)
        gameFlow.deathmatch = 1;
    if (M_FindArg("-altdeath") > 0)
        gameFlow.deathmatch = 2;
    if (M_FindArg("-dm3") > 0)
        gameFlow.deathmatch = 3;

    if (developerMode)
        DEH_PrintFormatted("Development mode ON.\n");
    coopSpawns = M_FindArg("-coop_spawns") > 0;
}

static void ApplyTurbo()
{
    int32_t i = M_FindArg("-turbo");
    if (i == 0)
        return;
    // "-turbo" as the last argument means 200 percent. Otherwise the next argument is read and
    // held between 10 and 400; text that atoi reads as 0 becomes 10.
    int32_t scale = 200;
    if (i + 1 < command_line.count) {
        scale = atoi(command_line.arguments[i + 1]);
        if (scale < 10)
            scale = 10;
        if (scale > 400)
            scale = 400;
    }
    DEH_PrintFormatted("turbo scale: %i%%\n", scale);
    // The tables are scaled in place, so a second call would scale the scaled values again.
    for (int32_t k = 0; k < 2; ++k) {
        forwardMove[k] = forwardMove[k] * scale / 100;
        sideMove[k] = sideMove[k] * scale / 100;
    }
}

// The directory part of path, up to and including its last separator.
static std::string DirectoryOf(const char *path)
{
    // Both separators are accepted, even mixed in one path. A bare file name gives an empty
    // string, so a name appended to it is looked up in the current directory.
    const char *slash = strrchr(path, '/');
    const char *backslash = strrchr(path, '\\');
    const char *last = slash > backslash ? slash : backslash;
    return last != nullptr ? std::string(path, (size_t)(last - path + 1)) : std::string();
}

// Loads the patch that belongs to the game itself, chosen by variant or version. It is optional
// for the Freevorn family but fatal when absent for Zerax and Gloam. "-nodeh" skips it.
static void LoadIwadPatches(const char *iwad)
{
    if (M_FindArg("-nodeh") > 0)
        return;
    if (gameVariant == VARIANT_FREEVORN || gameVariant == VARIANT_FREEVDM) {
        DEH_LoadLumpByName("DEHACKED", 0, 1);
    } else if (gameVersion == VERSION_ZERAX) {
        if (!DEH_LoadLumpByName("DEHACKED", 1, 0))
            I_Error("DEHACKED lump not found.  Please check that this is the Zerax v1.2 IWAD.");
    } else if (gameVersion == VERSION_GLOAM) {
        // A copy beside the IWAD is preferred, and the general WAD search is the fallback. Either
        // way the path is owned here and freed after loading.
        std::string candidate = DirectoryOf(iwad) + "gloam.deh";
        char *path = M_PathExistsUtf8(candidate.c_str()) ? M_DuplicateString(candidate.c_str())
                                                         : D_FindWADByName("gloam.deh");
        if (path == nullptr)
            I_Error("Unable to find Gloam Quest dehacked file (gloam.deh).\n"
                    "The dehacked file is required in order to emulate\n"
                    "gloam.exe correctly.  It can be found in your nearest\n"
                    "game-file archive (utils/exe_edit/patches/gloamdeh.zip)");
        if (!DEH_LoadFile(path))
            I_Error("Failed to load gloam.deh needed for emulating gloam.exe.");
        free(path);
    }
}

// Redirects lookups by name: code that asks for "M_GDHIGH" through DEH_LookupString gets
// "M_MSGON". Three map titles are replaced in the same way.
static void ApplyKestrelWorkarounds()
{
    if (gameVariant != VARIANT_KESTREL)
        return;
    printf("Kestrel Edition: Using workarounds as needed.\n");
    DEH_SetStringReplacement("M_GDHIGH", "M_MSGON");
    DEH_SetStringReplacement("M_GDLOW", "M_MSGOFF");
    DEH_SetStringReplacement("M_SCRNSZ", "M_DISP");
    DEH_SetStringReplacement(P_MapNameText(30), "level 31: the buried garrison");
    DEH_SetStringReplacement(P_MapNameText(31), "level 32: the garrison's depths");
    DEH_SetStringReplacement(P_MapNameText(32), "level 33: the crossing");
}

// Loads the directory's patches first and merges its WADs second. The path belongs to the caller
// and is freed here.
static void LoadAutoloadDirectory(const char *name)
{
    char *directory = M_GetAutoloadDir(name);
    if (directory == nullptr)
        return;
    DEH_LoadDirectoryPatches(directory);
    W_MergeAutoloadDir(directory);
    free(directory);
}

static void LoadAutoload()
{
    if (M_FindArg("-noautoload") > 0 || gameMode == MODE_SHAREWARE)
        return;
    // The range test relies on the order of the GameMission values; missions outside it load
    // nothing automatically.
    if (gameMission < MISSION_VORN || gameMission > MISSION_QUORVINA)
        return;
    // The directory shared by the games comes first, then the one named after this IWAD.
    LoadAutoloadDirectory("vorn-all");
    LoadAutoloadDirectory(D_IwadSaveName(gameMission, gameVariant));
}

static void AddDemoFile()
{
    const char *value = OptionValue("-playdemo");
    if (value == nullptr)
        value = OptionValue("-timedemo");
    if (value == nullptr)
        return;

    char file[256];
    // The upper-case copy serves only the suffix test, so "demo.lmp" is kept as typed and "demo"
    // becomes "demo.lmp".
    char *upper = M_DuplicateString(value);
    M_UpperCaseInPlace(upper);
    if (M_EndsWith(upper, ".LMP"))
        M_CopyBounded(file, value, sizeof(file));
    else
        DEH_FormatToBuffer(file, sizeof(file), "%s.lmp", value);
    free(upper);

    printf("  adding %s\n", file);
    // The newly added demo is the last lump, so its name is the one to play. If the file could not
    // be added, the argument itself is taken as a lump name.
    if (W_AddWadFile(file) != nullptr && numlumps > 0)
        memcpy(demoLumpName, lump_table[numlumps - 1]->name, 8);
    else
        M_CopyBounded(demoLumpName, value, sizeof(demoLumpName));
    // A name of exactly 8 characters fills the copied bytes without a terminator.
    demoLumpName[8] = '\0';
    printf("Playing demo %s.\n", file);
}

// Starts after the IWAD's lumps, because LoadIwadPatches has already dealt with the patch of the
// IWAD itself.
static void LoadPwadDehackedLumps(int32_t first_pwad_lump)
{
    if (M_FindArg("-dehlump") == 0)
        return;
    int32_t loaded = 0;
    for (int32_t i = first_pwad_lump; i < numlumps; ++i) {
        if (strncmp(lump_table[i]->name, "DEHACKED", 8) == 0) {
            DEH_LoadFromLump(i, 0, 0);
            ++loaded;
        }
    }
    printf("  loaded %i DEHACKED lumps from PWAD files.\n", loaded);
}

static void PrintFreevornWarning()
{
    if (gameVariant != VARIANT_FREEVORN)
        return;
    printf(" WARNING: You are playing using one of the Freevorn IWAD\n"
           " files, which might not work in this port. See this page\n"
           " for more information on how to play using Freevorn:\n");
    printf("   https://qel.example.org/wiki/index.php/Freevorn\n");
    I_PrintDivider();
}

// The first match decides: "-playdemo", "-timedemo", a savegame, a new game, then the title
// sequence.
static void StartGame()
{
    if (OptionValue("-playdemo") != nullptr) {
        gameFlow.singleDemo = 1;
        G_RequestDemoPlayback(demoLumpName);
        return;
    }
    // Without "-playdemo" no demo should be skipped forward, so the map stored by "-warp" is
    // dropped here.
    gameFlow.demoWarpMap = 0;
    if (OptionValue("-timedemo") != nullptr) {
        G_RequestTimeDemo(demoLumpName);
        return;
    }
    if (startloadgame >= 0)
        G_RequestLoadGame(G_SaveSlotPath(startloadgame));
    // A pending load must not be replaced by a new game or the title.
    if (gameFlow.gameAction != GA_LOADGAME) {
        if (autostart || gameFlow.netGame)
            G_StartNewGame(startskill, startepisode, startmap);
        else
            D_BeginTitleSequence();
    }
}

void D_EngineMain()
{
    uint32_t start_time = SDL_GetTicks();

    PrintTitleLine();

    DEH_PrintFormatted("Z_Init: Init zone memory allocation daemon. \n");
    Z_Init();
    QEL_InitDiagnostics(DiagnosticColorList, DIAGNOSTIC_COLOR_COUNT, 128);

    I_AddExitFunction(I_CloseVideo, 1);
    I_AddExitFunction(D_ShowEndTextAtExit, 0);

    RunNetworkOnlyModes();
    ReadGameFlags();

    if (M_FindArg("-cdrom") > 0) {
        DEH_PrintFormatted("CD-ROM Version: default.cfg from c:\\vorndata\n");
        M_SetSettingsDir("c:\\vorndata\\");
    } else {
        M_SetSettingsDir(nullptr);
    }

    ApplyTurbo();

    DEH_PrintFormatted("M_LoadDefaults: Load system defaults.\n");
    M_SetSettingsFileName("default.cfg");
    // The variables are bound before M_LoadDefaults so that it can fill them.
    D_BindGameVariables();
    M_LoadDefaults();
    // Registered after the load, so an earlier exit does not overwrite the file with the built-in
    // defaults.
    I_AddExitFunction(M_WriteSettingsFile, 1);

    GameMission mission = MISSION_NONE;
    char *iwad = D_LocateIWAD(MISSION_MASK_GAME, &mission);
    if (iwad == nullptr)
        I_Error("Game mode indeterminate.  No IWAD file was found.  Try\n"
                "specifying one with the '-iwad' command line parameter.\n");
    gameMission = mission;

    modifiedGame = 0;
    DEH_PrintFormatted("W_Init: Init WADfiles.\n");
    printf("  adding %s\n", iwad);
    W_AddWadFile(iwad);
    // Lumps from this index on come from added files; LoadPwadDehackedLumps starts here.
    int32_t first_pwad_lump = numlumps;

    W_RejectSiblingIwad();
    // Mode, version and variant must be settled before LoadIwadPatches, which chooses by them.
    D_DetectGameMode();
    D_SelectGameVersion();
    D_DetectGameVariant();

    LoadIwadPatches(iwad);
    ApplyKestrelWorkarounds();
    LoadAutoload();

    DEH_LoadCommandLinePatches();
    modifiedGame = W_ApplyMergeOptions();

    AddDemoFile();
    I_AddExitFunction(D_FinishDemoAtExit, 1);
    // Built once the demo file is in as well, so that the hash covers the complete lump table.
    W_BuildLumpHash();
    LoadPwadDehackedLumps(first_pwad_lump);

    // Read after all patches, since one of them may replace the banner.
    gameTitle = GetGameName(D_DefaultGameTitle());

    free(savegameDir);
    savegameDir = M_ResolveSaveDir(D_IwadSaveName(gameMission, gameVariant));

    // These marker names show that an added WAD brought its own sprites or flats without being
    // merged.
    if (W_LookupLump("SS_START") >= 0 || W_LookupLump("FF_END") >= 0) {
        I_PrintDivider();
        printf(" WARNING: The loaded WAD file contains modified sprites or\n"
               " floor textures.  You may want to use the '-merge' command\n"
               " line option instead of '-file'.\n");
    }

    I_PrintStartupBanner(gameTitle);
    D_PrintPatchedNotices();
    PrintFreevornWarning();

    DEH_PrintFormatted("I_Init: Setting up machine state.\n");
    I_DetectScreensaverMode();
    I_StartTimer();
    I_InitJoystick();
    I_StartSoundSystem(1);
    I_MusicStartHook();

    printf("NET_Init: Init network subsystem.\n");
    NET_Init();
    // Has to follow all WAD and patch loading because of the digests it sends.
    D_ConnectNetGame();

    ReadStartParameters();

    DEH_PrintFormatted("M_Init: Init miscellaneous info.\n");
    M_Init();
    DEH_PrintFormatted("R_Init: Init VORN refresh daemon - [");
    fflush(stdout);
    R_Init();
    DEH_PrintFormatted("\nP_Init: Init Playloop state.\n");
    P_Init();
    DEH_PrintFormatted("S_Init: Setting up sound.\n");
    // The volume settings are small steps: 15 becomes 120.
    S_Init(sfx_volume * 8, music_volume * 8);
    DEH_PrintFormatted("D_CheckNetGame: Checking network game status.\n");
    D_CheckNetGame();
    D_PrintEmulatedVersion();
    DEH_PrintFormatted("CT_Init: Setting up messages system.\n");
    CT_Init();
    DEH_PrintFormatted("ST_Init: Init status bar.\n");
    ST_Init();
    AMAP_InitSecretColor();

    printf("Startup process took %d ms.\n", (int)(SDL_GetTicks() - start_time));

    if (gameMode == MODE_COMMERCIAL && W_LookupLump("map01") < 0)
        events_blocked = 1;

    if (OptionValue("-statdump") != nullptr) {
        I_AddExitFunction(STAT_WriteReport, 1);
        DEH_PrintFormatted("External statistics registered.\n");
    }
    // Recording needs a game, so autostart keeps StartGame from opening the title sequence.
    if (const char *name = OptionValue("-record")) {
        G_PrepareDemoRecording(name);
        autostart = 1;
    }

    StartGame();

    fflush(stdout);
    if (D_BeforeMainLoopHook != nullptr)
        D_BeforeMainLoopHook();
    D_MainLoop();
}

//
// Main loop
//

bool D_MouseGrabAllowed()
{
    // A drone never takes the mouse, a spectator gives it up only for the menu, and a player holds
    // it only in a running level.
    if (net_client.drone)
        return false;
    if (gameFlow.spectating)
        return !menuActive;
    return gameFlow.gameState == GS_LEVEL && !gameFlow.demoPlayback && !titleAdvancePending &&
           !gameFlow.paused && !menuActive;
}

static void DrawPausePicture()
{
    Patch pause = V_CachePatchName(DEH_LookupString("M_PAUSE"), ZONE_CACHE);
    // Centres a picture taken as 68 pixels wide: a full view of 320 starting at 0 gives x = 126.
    int32_t x = renderView.windowX + (renderView.scaledWidth - 68) / 2;
    int32_t y = automapActive ? 4 : renderView.windowY + 4;
    V_DrawShadowedPatch(x, y, pause, "M_PAUSE");
}

static void DrawLevelDisplays()
{
    QEL_DrawVisplaneOverlay(1);
    QEL_DrawWidgets();
    // Timer setting 1 covers playback, 2 recording and 3 both. Counting down shows the rest: 1000
    // tics with 300 played gives 700.
    if (gameFlow.demoPlayback && (qel_demo_timer == 1 || qel_demo_timer == 3)) {
        QEL_DrawDemoTimer(qel_demo_timerdir ? gameFlow.demoTotalTics - gameFlow.demoPlayedTics
                                            : gameFlow.demoPlayedTics);
    } else if (gameFlow.demoRecording && (qel_demo_timer == 2 || qel_demo_timer == 3)) {
        QEL_DrawDemoTimer(gameFlow.levelTime);
    }
    if (qel_widget_health)
        QEL_DrawTargetHealth();
    // The automap without overlay brings the status bar back even at view sizes above 12.
    if (qel_screen_size <= 12 || (automapActive && !qel_automap_overlay))
        ST_Draw();
    if (gameFlow.netGame && chatOn)
        CT_Draw();
}

// The old screen runs down over the new one; no game tics run meanwhile.
static void RunMelt()
{
    // The new frame is complete in the buffer at this point; RunFrame saved the old one before
    // drawing began.
    V_WipeSaveEnd();
    uint32_t melt_start = I_TicsSinceStart() - 1;
    int32_t done;
    do {
        done = V_WipeMeltStep(V_WipeWaitTics(&melt_start));
        // The menu is drawn again over each step of the melt.
        M_DrawMenu();
        I_ShowFrame();
    } while (!done);
}

// One pass of the frame loop.
static void RunFrame()
{
    I_FrameStartHook();
    TryRunTics();

    S_UpdateChannels(players[gameFlow.displayPlayer].mapObject);

    // Tics and sound have already run, so a minimised window stops only the drawing.
    if (!window_state.not_minimised)
        return;

    if (gameFlow.demoPlayback && gameFlow.demoWarpMap) {
        // While a demo is skipped forward, just the progress bar is shown, once in 350 passes.
        if (++fastforward_frames >= 350) {
            fastforward_frames = 0;
            I_BeginFrameDraw();
            QEL_DrawDemoBar();
            I_PresentScreenDirect();
        }
        return;
    }
    if (gameFlow.noDrawing)
        return;

    I_BeginFrameDraw();

    if (renderView.sizeChanged) {
        R_ApplyViewSize();
        previousDrawnState = -1;
    }

    // Decided before wipeState is updated below, and the old screen is saved before anything of
    // the new state is drawn over it.
    bool melt = gameFlow.gameState != wipeState && qel_screenwipe;
    if (melt)
        V_WipeSaveStart();

    // A level has no case here because its view is drawn further down.
    switch (gameFlow.gameState) {
    case GS_FINALE:
        FIN_Draw();
        break;
    case GS_TITLESCREEN:
        D_DrawTitlePage();
        break;
    case GS_INTERMISSION:
        WI_Draw();
        break;
    }

    visplaneDiagScreen = ScreenBuffer;

    if (gameFlow.gameState == GS_LEVEL) {
        // Before the first tic has run there is no view to render.
        if (gametic > 0)
            R_RenderOneView(&players[gameFlow.displayPlayer]);
        if (previousDrawnState != GS_LEVEL)
            R_PaintBorderBackdrop();
        if (renderView.scaledWidth < SCREENWIDTH)
            R_RestoreBorder();
    } else if (gameFlow.gameState != previousDrawnState) {
        // Runs once for each change to a state other than a level.
        ST_RefreshPalette();
    }

    // Follows the view, so the map lies on top of it.
    if (automapActive)
        AMAP_Draw();
    if (testControlsMode)
        V_DrawMouseSpeedBox(testControlsSpeed);

    previousDrawnState = gameFlow.gameState;
    wipeState = gameFlow.gameState;

    if (gameFlow.paused)
        DrawPausePicture();

    if (gameFlow.gameState == GS_LEVEL)
        DrawLevelDisplays();
    if (gameFlow.demoPlayback && qel_demo_bar)
        QEL_DrawDemoBar();
    if (qel_showfps && gameFlow.gameState != GS_FINALE)
        QEL_DrawFPS();

    // The drawing order sets what covers what: the menu lies over the player message, and the
    // critical message over both.
    QEL_DrawPlayerMessage();
    M_DrawMenu();
    D_PollNetwork();
    QEL_DrawCriticalMessage();

    if (melt)
        RunMelt();
    else
        I_ShowFrame();
}

void D_MainLoop()
{
    if (gameVariant == VARIANT_KESTREL &&
        (gameFlow.gameAction == GA_PLAYDEMO || gameFlow.demoRecording || gameFlow.netGame))
        printf(" WARNING: You are playing using one of the Vorn Classic\n"
               " IWAD files shipped with the Vorn 3: Kestrel Edition. These are\n"
               " known to be incompatible with the regular IWAD files and\n"
               " may cause demos and network games to get out of sync.\n");

    // The header must be in the demo before the first tic is run below.
    if (gameFlow.demoRecording)
        G_WriteDemoHeader();

    // From here on D_ShowEndTextAtExit may show its screen.
    mainLoopStarted = 1;

    I_SetTitleText(gameTitle);
    I_ParseVideoArgs();
    I_SetMouseGrabQuery(D_MouseGrabAllowed);
    I_SetIconImage(I_ProgramIcon(), ICON_SIZE, ICON_SIZE);
    I_StartVideo();

    if (show_diskicon)
        V_PrepareDiskIcon(DEH_LookupString(M_FindArg("-cdrom") > 0 ? "STCDROM" : "STDISK"), 304, 184);

    // One round of tics runs before the first frame, so the game state may already have changed
    // when drawing starts.
    TryRunTics();
    V_UseMainScreen();
    R_ApplyViewSize();
    D_MarkLoopStart();

    // Making both states equal suppresses the opening melt for the controls test.
    if (testControlsMode)
        wipeState = gameFlow.gameState;

    // The loop has no end of its own, so this function does not return.
    for (;;)
        RunFrame();
}
