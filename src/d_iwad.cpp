/*
 * Turns a search over likely folders into a loaded game's identity. Folders from the environment,
 * registry and fixed paths go into one shared list, built on first use, which the file lookups
 * then walk in order. D_LocateIWAD comes first and reports a mission by file name. Once the lumps
 * are loaded, D_DetectGameMode must run before D_SelectGameVersion, because the version is chosen
 * from the mission and mode, and may then change both. The variant depends on marker lumps alone.
 */
#include "d_iwad.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "deh_str.h"
#include "i_system.h"
#include "m_argv.h"
#include "m_config.h"
#include "m_misc.h"
#include "platform/plat_registry.h"
#include "w_wad.h"

const IwadInfo iwadTable[IWAD_TABLE_SIZE] = {
    {"vorn2.wad",     MISSION_VORN2,    MODE_COMMERCIAL, "Vorn II"},
    {"quorvina.wad",  MISSION_QUORVINA, MODE_COMMERCIAL, "Final Vorn: Quorvina Experiment"},
    {"ozt.wad",       MISSION_OZT,      MODE_COMMERCIAL, "Final Vorn: Ozt: Morglade"},
    {"vorn.wad",      MISSION_VORN,     MODE_RETAIL,     "Vorn"},
    {"vorn1.wad",     MISSION_VORN,     MODE_SHAREWARE,  "Vorn Shareware"},
    {"vorn2f.wad",    MISSION_VORN2,    MODE_COMMERCIAL, "Vorn II: Le Royaume Cendre"},
    {"gloam.wad",     MISSION_GLOAM,    MODE_RETAIL,     "Gloam Quest"},
    {"zerax.wad",     MISSION_ZERAX,    MODE_COMMERCIAL, "Zerax"},
    {"freevorn2.wad", MISSION_VORN2,    MODE_COMMERCIAL, "Freevorn: Phase 2"},
    {"freevorn1.wad", MISSION_VORN,     MODE_RETAIL,     "Freevorn: Phase 1"},
    {"freevdm.wad",   MISSION_VORN2,    MODE_COMMERCIAL, "FreeVDM"},
    {"wyrdane.wad",   MISSION_WYRDANE,  MODE_RETAIL,     "Wyrdane"},
    {"wyrdane1.wad",  MISSION_WYRDANE,  MODE_SHAREWARE,  "Wyrdane Shareware"},
    {"nivex.wad",     MISSION_NIVEX,    MODE_COMMERCIAL, "Nivex"},
    {"kalder1.wad",   MISSION_KALDER,   MODE_COMMERCIAL, "Kalder"},
};

// The mission an "-iwad" file's name tells, checked in this order.
struct NamedMission {
    // A full file name in iwadNameMissions, but a bare word such as "ozt" in missionPacks.
    const char *name;
    GameMission mission;
};

// Repeats the names and missions of iwadTable. A game added there needs a row here too, or naming
// its file with "-iwad" yields MISSION_NONE and leaves the mission to be guessed from map lumps.
static const NamedMission iwadNameMissions[] = {
    {"vorn2.wad",     MISSION_VORN2},
    {"quorvina.wad",  MISSION_QUORVINA},
    {"ozt.wad",       MISSION_OZT},
    {"vorn.wad",      MISSION_VORN},
    {"vorn1.wad",     MISSION_VORN},
    {"vorn2f.wad",    MISSION_VORN2},
    {"gloam.wad",     MISSION_GLOAM},
    {"zerax.wad",     MISSION_ZERAX},
    {"freevorn2.wad", MISSION_VORN2},
    {"freevorn1.wad", MISSION_VORN},
    {"freevdm.wad",   MISSION_VORN2},
    {"wyrdane.wad",   MISSION_WYRDANE},
    {"wyrdane1.wad",  MISSION_WYRDANE},
    {"nivex.wad",     MISSION_NIVEX},
    {"kalder1.wad",   MISSION_KALDER},
};

// One row serves three uses: option is matched against the "-gameversion" value, description is
// printed for people, and version is the result stored in gameVersion.
struct GameVersionOption {
    const char *description;
    const char *option;
    GameVersion version;
};

static const GameVersionOption gameVersionOptions[] = {
    {"Vorn 1.666",       "1.666",    VERSION_1_666},
    {"Vorn 1.7/1.7a",    "1.7",      VERSION_1_7},
    {"Vorn 1.8",         "1.8",      VERSION_1_8},
    {"Vorn 1.9",         "1.9",      VERSION_1_9},
    {"Zerax",            "zerax",    VERSION_ZERAX},
    {"Ultimate Vorn",    "ultimate", VERSION_ULTIMATE},
    {"Final Vorn",       "final",    VERSION_FINAL},
    {"Final Vorn (alt)", "final2",   VERSION_FINAL2},
    {"Gloam Quest",      "gloam",    VERSION_GLOAM},
};

static const NamedMission missionPacks[] = {
    {"vorn2",    MISSION_VORN2},
    {"ozt",      MISSION_OZT},
    {"quorvina", MISSION_QUORVINA},
};

// Where installers of the Windows editions recorded their folders.
static constexpr char HKLM[] = "HKEY_LOCAL_MACHINE";
// Ends in a backslash so that an edition name can be appended directly.
static constexpr char UNINSTALL_KEY[] = "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// The trailing space belongs to the marker: the text right after it is taken as the directory,
// with nothing trimmed.
static constexpr char UNINSTALLER_MARKER[] = "\\uninstl.exe /S ";

static const char *const uninstallEditions[] = {
    "Ultimate Vorn for Windows 95",
    "Vorn II for Windows 95",
    "Final Vorn for Windows 95",
    "Vorn Shareware for Windows 95",
};

static const RegistryValue installLocations[] = {
    {HKLM, "Software\\Wow6432Node\\Vorn Publishing\\Vorn Collector's Edition\\v1.0", "INSTALLPATH"},
    {HKLM, "Software\\Wow6432Node\\Vorn Store\\Games\\vorn",         "PATH"},
    {HKLM, "Software\\Wow6432Node\\Vorn Store\\Games\\vorn2",        "PATH"},
    {HKLM, "Software\\Wow6432Node\\Vorn Store\\Games\\finalvorn",    "PATH"},
    {HKLM, "Software\\Wow6432Node\\Vorn Store\\Games\\ultimatevorn", "PATH"},
    {HKLM, "Software\\Wow6432Node\\Vorn Store\\Games\\vorn3kestrel", "PATH"},
    {HKLM, "Software\\Wow6432Node\\Vorn Store\\Games\\wyrdane",      "PATH"},
    {HKLM, "Software\\Wow6432Node\\Vorn Store\\Games\\nivex",        "PATH"},
    {HKLM, "Software\\Wow6432Node\\Vorn Store\\Games\\kalder",       "PATH"},
};

// "." keeps the recorded folder itself as a candidate, ahead of its subfolders.
static const char *const installSubdirs[] = {
    ".", "Vorn2", "Final Vorn", "Ultimate Vorn", "Quorvina", "Ozt", "base/wads",
};

static const RegistryValue steamInstallPath = {HKLM, "Software\\Wow6432Node\\Valve\\Steam", "InstallPath"};

static const char *const steamSubdirs[] = {
    "steamapps/common/vorn 2/base",
    "steamapps/common/vorn 2/finalvornbase",
    "steamapps/common/final vorn/base",
    "steamapps/common/ultimate vorn/base",
    "steamapps/common/wyrdane veil of the ember lords/base",
    "steamapps/common/nivex/base",
    "steamapps/common/nivex ashkings of the grey keep/base",
    "steamapps/common/VORN 3 Kestrel Edition/base/wads",
    "steamapps/common/Kalder",
};

static constexpr char STEAM_GUS_PATCHES[] = "steamapps/common/VORN 3 Kestrel Edition/base/classicmusic/instruments";

// The fixed game folders, each looked for where this system keeps game data.
static const char *const fixedRootDirs[] = {
    "vorn2", "quorvina", "ozt", "vorn_se", "vorn", "vorns", "vornsw",
    "wyrdane", "wyrdn_se", "nivex", "nivexak", "kalder",
};

// Each root ends in '/', since AddFixedDirs appends the folder name without a separator.
static const char *const gameDataRoots[] = {
    "/usr/local/share/games/",
    "/usr/share/games/",
};

// The first numIwadDirs entries are heap strings owned by this list, in search order;
// D_ResetIWADSearchDirs frees them.
static char   *iwadDirs[MAX_IWAD_DIRS];
static int32_t numIwadDirs = 0;
static bool    iwadDirsBuilt = false;

// Stores a heap copy, so callers may pass temporaries or free their text afterwards. Neither
// existence nor duplicates are checked; a missing folder just finds nothing later.
static void AddIwadDir(std::string dir)
{
    // Entries past the limit are dropped silently. The sources other than VORNWADPATH add at most
    // 103 entries (3 + 4 uninstall + 63 install + 9 Steam + 24 fixed), which leaves room for 25
    // path parts in the worst case. A longer path pushes out the fixed folders, as they are added
    // last.
    if (numIwadDirs < MAX_IWAD_DIRS)
        iwadDirs[numIwadDirs++] = M_DuplicateString(dir.c_str());
}

// The file name part: after the later of the last '/' and the last '\'.
static const char *BaseName(const char *path)
{
    const char *slash = strrchr(path, '/');
    const char *back  = strrchr(path, '\\');
    const char *sep   = slash > back ? slash : back;
    return sep != nullptr ? sep + 1 : path;
}

static bool HasSeparator(const char *path)
{
    return strchr(path, '/') != nullptr || strchr(path, '\\') != nullptr;
}

static std::string JoinPath(const char *dir, const char *name)
{
    return std::string(dir) + "/" + name;
}

// Splits at ';' and, as this system writes search paths, at ':'.
static void AddPathList(const char *list)
{
    // Collects characters until a separator. The closing zero counts as one too, so the last part
    // is added before the loop ends: "/a;;/b" gives "/a" and "/b".
    std::string part;
    for (const char *p = list;; p++) {
        if (*p == ';' || *p == ':' || *p == '\0') {
            if (!part.empty())   // an empty part would mean the root directory
                AddIwadDir(part);
            part.clear();
            if (*p == '\0')
                break;
        } else {
            part += *p;
        }
    }
}

// The folder part of the program's path as it was typed, or "." when there is no path to take it
// from.
static std::string ProgramDir()
{
    if (command_line.count < 1 || command_line.arguments == nullptr || command_line.arguments[0] == nullptr)
        return ".";
    const char *arg0 = command_line.arguments[0];
    const char *base = BaseName(arg0);
    if (base == arg0)
        return ".";
    // base - 1 is the separator, so the length stops just before it: for "/opt/game/vorn" base is
    // at offset 10 and the first 9 characters, "/opt/game", are kept.
    return std::string(arg0, base - 1 - arg0);
}

// The uninstall command names the install folder as its last argument, so everything after the
// marker is the directory. Text without the marker adds nothing.
static void AddUninstallDirs()
{
    for (const char *edition : uninstallEditions) {
        std::string subkey = std::string(UNINSTALL_KEY) + edition;
        // Borrows the characters of subkey, which must therefore stay alive and unchanged until
        // the read is done.
        RegistryValue record = {HKLM, subkey.c_str(), "UninstallString"};
        char *text = D_ReadRegistryText(&record);
        if (text == nullptr)
            continue;
        const char *marker = strstr(text, UNINSTALLER_MARKER);
        if (marker != nullptr)
            AddIwadDir(marker + strlen(UNINSTALLER_MARKER));
        free(text);
    }
}

// Each recorded folder gives seven candidates, one per entry of installSubdirs, because the
// editions keep their IWADs at different depths.
static void AddInstallDirs()
{
    for (const RegistryValue &record : installLocations) {
        char *text = D_ReadRegistryText(&record);
        if (text == nullptr)
            continue;
        for (const char *sub : installSubdirs)
            AddIwadDir(JoinPath(text, sub));
        free(text);
    }
}

static void AddSteamDirs()
{
    char *text = D_ReadRegistryText(&steamInstallPath);
    if (text == nullptr)
        return;
    for (const char *sub : steamSubdirs)
        AddIwadDir(JoinPath(text, sub));
    free(text);
}

static void AddFixedDirs()
{
    for (const char *dir : fixedRootDirs)
        for (const char *root : gameDataRoots)
            AddIwadDir(std::string(root) + dir);
}

// The Kestrel Edition on Steam ships GUS patches; use them when the user has
// set none.
static void SetSteamGusPatches()
{
    char *text = D_ReadRegistryText(&steamInstallPath);
    if (text == nullptr)
        return;
    // A path the user has already set is left alone; null and empty both count as unset.
    const char *current = M_GetSettingText("gus_patch_path");
    if (current == nullptr || current[0] == '\0') {
        std::string dir  = JoinPath(text, STEAM_GUS_PATCHES);
        // One patch file stands for the whole set: the setting is written only if this file is
        // there, so it never points at a missing folder. The path found is used just as a yes or
        // no and then freed.
        char       *test = M_FindFileAnyCase(JoinPath(dir.c_str(), "ACBASS.PAT").c_str());
        if (test != nullptr) {
            M_SetSettingText("gus_patch_path", dir.c_str());
            free(test);
        }
    }
    free(text);
}

// The order of the calls is the search priority: current folder, program folder, environment,
// registry records, Steam, then the system folders. The GUS patch setting is handled here as well,
// although it adds no directory, so it too is tried once per build of the list.
void D_CollectIWADSearchDirs()
{
    if (iwadDirsBuilt)
        return;
    AddIwadDir(".");
    AddIwadDir(ProgramDir());
    if (const char *dir = M_GetEnvUtf8("VORNWADDIR"))
        AddIwadDir(dir);
    if (const char *path = M_GetEnvUtf8("VORNWADPATH"))
        AddPathList(path);
    AddUninstallDirs();
    AddInstallDirs();
    AddSteamDirs();
    AddFixedDirs();
    SetSteamGusPatches();
    iwadDirsBuilt = true;
}

// Does not build the list: before the first search, or after a reset, the count is 0.
int32_t D_IWADSearchDirCount()
{
    return numIwadDirs;
}

// The string still belongs to the list and is dangling after D_ResetIWADSearchDirs. An index
// outside the list gives nullptr.
const char *D_IWADSearchDir(int32_t index)
{
    return index >= 0 && index < numIwadDirs ? iwadDirs[index] : nullptr;
}

// Clearing the built flag matters as much as freeing the strings; without it the next search would
// walk an empty list.
void D_ResetIWADSearchDirs()
{
    for (int32_t i = 0; i < numIwadDirs; i++)
        free(iwadDirs[i]);
    numIwadDirs   = 0;
    iwadDirsBuilt = false;
}

// Turns the optional string into a plain heap copy, which the caller releases with free. A missing
// value gives nullptr, and the callers here then skip that source.
char *D_ReadRegistryText(const RegistryValue *record)
{
    std::optional<std::string> text = PLAT_ReadRegistryText(record->root, record->subkey, record->value);
    if (!text)
        return nullptr;
    return M_DuplicateString(text->c_str());
}

// A directory entry may itself be the path of the file wanted.
static char *EntryNamesFile(const char *entry, const char *name)
{
    // An entry such as "/games/vorn2.wad" answers a request for "vorn2.wad" directly. An entry
    // with no separator is treated as a directory name only, even if it looks like a file name.
    if (!HasSeparator(entry) || M_StrCaseCmp(BaseName(entry), name) != 0)
        return nullptr;
    return M_FindFileAnyCase(entry);
}

// Each entry is tried first as the file itself, then as a folder. A name that contains a
// separator, such as "sub/x.wad", can match only the second way, since the first compares bare
// file names.
char *D_SearchDirsForFile(const char *name)
{
    D_CollectIWADSearchDirs();
    for (int32_t i = 0; i < numIwadDirs; i++) {
        if (char *found = EntryNamesFile(iwadDirs[i], name))
            return found;
        if (char *found = M_FindFileAnyCase(JoinPath(iwadDirs[i], name).c_str()))
            return found;
    }
    return nullptr;
}

char *D_FindWADByName(const char *name)
{
    if (char *found = M_FindFileAnyCase(name))
        return found;
    return D_SearchDirsForFile(name);
}

// Compares the file name without its folder, and skips missions outside mask. A renamed IWAD, or
// one whose mission is masked out, gives MISSION_NONE, which makes D_DetectGameMode look at the
// lumps.
static GameMission MissionOfName(const char *path, int32_t mask)
{
    const char *base = BaseName(path);
    for (const NamedMission &row : iwadNameMissions)
        if ((mask & (1 << row.mission)) != 0 && M_StrCaseCmp(base, row.name) == 0)
            return row.mission;
    return MISSION_NONE;
}

// Tries the wanted rows of iwadTable in one directory. The mission is written only on success, and
// the caller owns the path returned.
static char *SearchIwadInDir(const char *dir, int32_t mask, GameMission *mission)
{
    for (const IwadInfo &row : iwadTable) {
        if ((mask & (1 << row.mission)) == 0)
            continue;
        // The lookup may replace the file name, but the mission still comes from the row, so a
        // replaced name keeps its game.
        const char *name  = DEH_LookupString(row.name);
        char       *found = EntryNamesFile(dir, name);
        // For the current folder the bare name is used, without a "./" prefix. The temporary made
        // by JoinPath lives until the call has returned.
        if (found == nullptr)
            found = M_FindFileAnyCase(strcmp(dir, ".") == 0 ? name : JoinPath(dir, name).c_str());
        if (found != nullptr) {
            *mission = row.mission;
            return found;
        }
    }
    return nullptr;
}

// An explicit "-iwad" is final: if its file is found neither as given nor in the search
// directories, the program stops instead of picking another game. Without it, directory order
// outranks table order, so vorn.wad in an earlier directory wins over vorn2.wad in a later one.
// When nothing is found, mission is left untouched.
char *D_LocateIWAD(int32_t mask, GameMission *mission)
{
    int32_t arg = M_FindArgWithValues("-iwad", 1);
    if (arg != 0) {
        const char *value = command_line.arguments[arg + 1];
        char       *file  = M_FindFileAnyCase(value);
        if (file == nullptr)
            file = D_SearchDirsForFile(value);
        if (file == nullptr)
            I_Error("IWAD file '%s' not found!", value);
        *mission = MissionOfName(file, mask);
        return file;
    }
    D_CollectIWADSearchDirs();
    for (int32_t i = 0; i < numIwadDirs; i++)
        if (char *found = SearchIwadInDir(iwadDirs[i], mask, mission))
            return found;
    return nullptr;
}

static bool LumpExists(const char *name)
{
    return W_LookupLump(name) >= 0;
}

// Expects gameMission to hold what D_LocateIWAD reported. If that is MISSION_NONE, map names
// decide; a WAD with neither kind of map is refused.
void D_DetectGameMode()
{
    if (gameMission == MISSION_NONE) {
        if (numlumps <= 0)
            I_Error("Unknown or invalid IWAD file.");
        // Stops at the first map lump that tells, so in a WAD holding both MAP01 and E1M1 the one
        // earlier in the lump table decides.
        for (int32_t i = 0; i < numlumps && gameMission == MISSION_NONE; i++) {
            if (W_LumpNameEquals(lump_table[i]->name, "MAP01"))
                gameMission = MISSION_VORN2;
            else if (W_LumpNameEquals(lump_table[i]->name, "E1M1"))
                gameMission = MISSION_VORN;
        }
        if (gameMission == MISSION_NONE)
            I_Error("Unknown or invalid IWAD file.");
    }

    // For these two missions the episodes present give the mode: E4M1 means retail, no E3M1 means
    // shareware, and E3M1 without E4M1 means registered. "-pack" is not looked at for them.
    if (gameMission == MISSION_VORN || gameMission == MISSION_GLOAM) {
        if (LumpExists("E4M1"))
            gameMode = MODE_RETAIL;
        else if (!LumpExists("E3M1"))
            gameMode = MODE_SHAREWARE;
        else
            gameMode = MODE_REGISTERED;
        return;
    }

    // Every other mission is commercial, whatever mode iwadTable lists for it. "-pack" can then
    // replace the mission, even one already told by the file name.
    gameMode = MODE_COMMERCIAL;
    int32_t arg = M_FindArgWithValues("-pack", 1);
    if (arg == 0)
        return;
    const char *value = command_line.arguments[arg + 1];
    for (const NamedMission &pack : missionPacks) {
        if (M_StrCaseCmp(value, pack.name) == 0) {
            gameMission = pack.mission;
            return;
        }
    }
    printf("Valid mission packs are:\n");
    for (const NamedMission &pack : missionPacks)
        printf("\t%s\n", pack.name);
    fflush(stdout);   // the list before the error line
    I_Error("Unknown mission pack name: %s", value);
}

// The version byte at the start of the first demo that has a known one.
static GameVersion VersionFromDemos()
{
    static const char *const demos[] = {"demo1", "demo2", "demo3"};
    for (const char *demo : demos) {
        int32_t lump = W_LookupLump(demo);
        // A missing or empty demo is passed over; the length test also protects the read of
        // data[0].
        if (lump < 0 || W_LumpLength(lump) < 1)
            continue;
        auto   *data = (const uint8_t *)W_CacheLumpNum(lump, ZONE_CACHE);
        uint8_t code = data[0];
        // Maps 106 to VERSION_1_666 and 108 to two steps after it, so the four versions from
        // VERSION_1_666 must stay consecutive in the enum. Any other code moves on to the next
        // demo, and VERSION_1_9 is the answer when none fits.
        if (code >= 106 && code <= 109)
            return (GameVersion)(VERSION_1_666 + (code - 106));
    }
    return VERSION_1_9;
}

// "-gameversion" overrides all detection. Otherwise the choice goes from special to general, so
// the Gloam and Zerax missions must be tested before the mode branches, which would otherwise
// claim them. It needs gameMode and gameMission already settled.
void D_SelectGameVersion()
{
    int32_t arg = M_FindArgWithValues("-gameversion", 1);
    if (arg != 0) {
        const char *value = command_line.arguments[arg + 1];
        const GameVersionOption *chosen = nullptr;
        // The match is exact and case-sensitive, unlike that of "-pack".
        for (const GameVersionOption &row : gameVersionOptions)
            if (strcmp(value, row.option) == 0)
                chosen = &row;
        if (chosen == nullptr) {
            printf("Supported game versions:\n");
            for (const GameVersionOption &row : gameVersionOptions)
                printf("\t%s (%s)\n", row.option, row.description);
            fflush(stdout);
            I_Error("Unknown game version '%s'", value);
        }
        gameVersion = chosen->version;
    } else if (gameMission == MISSION_GLOAM) {
        gameVersion = VERSION_GLOAM;
    } else if (gameMission == MISSION_ZERAX) {
        gameVersion = VERSION_ZERAX;
    } else if (gameMode == MODE_SHAREWARE || gameMode == MODE_REGISTERED
               || (gameMode == MODE_COMMERCIAL && gameMission == MISSION_VORN2)) {
        // Shareware, registered and plain Vorn II data exist for several executables, so their own
        // demos tell which one to emulate.
        gameVersion = VersionFromDemos();
    } else if (gameMode == MODE_COMMERCIAL) {
        // Reached by the commercial missions not handled above, such as MISSION_OZT and
        // MISSION_QUORVINA.
        gameVersion = VERSION_FINAL;
    } else if (gameMode == MODE_RETAIL) {
        gameVersion = VERSION_ULTIMATE;
    }

    // The earlier executables know no retail mode and only the second game.
    if (gameVersion >= VERSION_1_666 && gameVersion <= VERSION_ZERAX && gameMode == MODE_RETAIL)
        gameMode = MODE_REGISTERED;
    // For example, ozt.wad run with "-gameversion 1.9" goes on as MISSION_VORN2. Both range tests
    // rely on the order of the GameVersion values.
    if (gameVersion >= VERSION_1_666 && gameVersion <= VERSION_ULTIMATE && gameMode == MODE_COMMERCIAL
        && (gameMission == MISSION_OZT || gameMission == MISSION_QUORVINA))
        gameMission = MISSION_VORN2;
}

// FREEVORN is tested first, so it outranks DMENUPIC, and FREEVDM counts only beside it: a WAD with
// FREEVDM alone does not become VARIANT_FREEVDM.
void D_DetectGameVariant()
{
    if (LumpExists("FREEVORN"))
        gameVariant = LumpExists("FREEVDM") ? VARIANT_FREEVDM : VARIANT_FREEVORN;
    else if (LumpExists("DMENUPIC"))
        gameVariant = VARIANT_KESTREL;
    else
        gameVariant = VARIANT_PLAIN;
}

// Belongs after D_SelectGameVersion. A version with no row in the table prints nothing.
void D_PrintEmulatedVersion()
{
    for (const GameVersionOption &row : gameVersionOptions)
        if (row.version == gameVersion)
            printf("Emulating the behavior of the '%s' executable.\n", row.description);
}

const char *D_IwadSaveName(int32_t mission, int32_t variant)
{
    static const char *const laterMissions[] = {
        "gloam.wad", "zerax.wad", "wyrdane.wad", "nivex.wad", "kalder1.wad",
    };
    // The variant is ignored for these missions. The subtraction indexes the array, so its five
    // names must follow the enum order from MISSION_GLOAM to MISSION_KALDER without gaps.
    if (mission >= MISSION_GLOAM && mission <= MISSION_KALDER)
        return laterMissions[mission - MISSION_GLOAM];
    if (variant == VARIANT_FREEVORN) {
        switch (mission) {
        case MISSION_VORN:     return "freevorn1.wad";
        case MISSION_VORN2:    return "freevorn2.wad";
        case MISSION_OZT:      return "ozt.wad";
        case MISSION_QUORVINA: return "quorvina.wad";
        }
    } else if (variant == VARIANT_FREEVDM) {
        switch (mission) {
        case MISSION_VORN2:    return "freevdm.wad";
        case MISSION_QUORVINA: return "quorvina.wad";
        case MISSION_OZT:      return "ozt.wad";
        case MISSION_VORN:     return "vorn.wad";
        }
    } else {
        switch (mission) {
        case MISSION_VORN2:    return "vorn2.wad";
        case MISSION_QUORVINA: return "quorvina.wad";
        case MISSION_OZT:      return "ozt.wad";
        case MISSION_VORN:     return "vorn.wad";
        }
    }
    // Reached by a mission that no switch lists, such as MISSION_NONE.
    return "unknown.wad";
}
