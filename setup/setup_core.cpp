// Services only the setup has: which levels exist, default IWAD names and
// titles, the configuration file per game, setting variables by name, and
// the list of installed IWADs.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "d_iwad.h"
#include "i_system.h"
#include "m_argv.h"
#include "m_config.h"
#include "m_misc.h"
#include "setup.h"

// For one mission and mode, episodes and maps are the highest allowed numbers; both count from 1.
struct ValidLevels {
    int mission, mode, episodes, maps;
};

static const ValidLevels validLevels[] = {
    {4, 3, 1, 5},
    {0, 0, 1, 9},
    {0, 1, 3, 9},
    {0, 3, 4, 9},
    {1, 2, 1, 32},
    {2, 2, 1, 32},
    {3, 2, 1, 32},
    {5, 2, 1, 32},
    {6, 0, 1, 9},
    {6, 1, 3, 9},
    {6, 3, 5, 9},
    {7, 2, 1, 60},
    {8, 2, 1, 34},
};

// The two special episodes come before the table because a row gives all its episodes the same
// number of maps. For mission 6 in mode 3 the row allows five episodes of nine maps, while episode
// 6 ends at map 3. A mission and mode without a row allow nothing.
bool D_EpisodeMapAllowed(int mission, int mode, int episode, int map)
{
    if (mission == 6 && mode == 3 && episode == 6)
        return map >= 1 && map <= 3;
    if (mission == 6 && mode == 1 && episode == 4)
        return map == 1;
    for (const ValidLevels &row : validLevels)
        if (row.mission == mission && row.mode == mode)
            return episode >= 1 && episode <= row.episodes && map >= 1 && map <= row.maps;
    return false;
}

// Probes map 1 of each following episode, so the special episodes count as well: mission 6 in mode
// 1 gives 4 although its row says 3. This relies on episodes being numbered without gaps; an
// unknown pair gives 0.
int D_EpisodeCount(int mission, int mode)
{
    int count = 0;
    while (D_EpisodeMapAllowed(mission, mode, count + 1, 1))
        count++;
    return count;
}

bool D_UsesEpisodes(int mission)
{
    return mission == 0 || mission == 4 || mission == 6;
}

const char *D_DefaultIWADName(int mission, int mode)
{
    for (const IwadInfo &row : iwadTable)
        if (row.mission == mission && row.mode == mode)
            return row.name;
    return "unknown.wad";
}

// MODE_INDETERMINATE accepts the mission's first row whatever its mode, so the order of iwadTable
// decides the title then.
const char *D_DefaultGameTitle(int mission, int mode)
{
    for (const IwadInfo &row : iwadTable)
        if (row.mission == mission && (mode == MODE_INDETERMINATE || row.mode == mode))
            return row.description;
    return "Unknown game?";
}

void M_SelectConfigFile(const char *name)
{
    M_SetSettingsFileName(name);
}

// Returns 0 for a name that is unknown or not bound to a variable, as there is nowhere to store
// the value. The 1 says that the setting was found, not that the text made sense.
int M_SetSettingValue(const char *name, const char *text)
{
    ConfigVariable *v = M_LookupSetting(name);
    if (!v || !v->bound)
        return 0;
    M_ParseSettingValue(v, text);
    return 1;
}

bool M_SaveSettings()
{
    const char *path = config_collection.filename;
    return path != nullptr && M_WriteSettingsFileKeeping(path, path);
}

bool M_SaveSettingsAs(const char *path)
{
    // the copy keeps the lines of the usual file; the usual path stays as it was
    return M_WriteSettingsFileKeeping(path, config_collection.filename);
}

// The settings given a default, with the text each was given last.
struct DefaultText {
    const char **location;
    // The copy made here, compared by address and not by content; null once it has been freed.
    const char  *text;
};
static std::vector<DefaultText> defaultTexts;

void SETUP_GiveDefaultText(const char **location, const char *text)
{
    // Copied before anything is freed, so text may be the very string the setting holds now.
    char *copy = M_DuplicateString(text != nullptr ? text : "");
    for (DefaultText &d : defaultTexts)
        if (d.location == location) {
            // given before: whatever it holds now is a heap text of its own
            free(const_cast<char *>(*location));
            *location = d.text = copy;
            return;
        }
    defaultTexts.push_back({location, copy});
    *location = copy;
}

// A setting that no longer points to its default has left that copy without an owner. This belongs
// right after the file is read: once an input box has freed a default itself, the address test
// would free it a second time.
void SETUP_FreeReplacedDefaults()
{
    // the file's reader puts its own texts in place without freeing
    for (DefaultText &d : defaultTexts)
        if (d.text != nullptr && *d.location != d.text) {
            free(const_cast<char *>(d.text));
            // Keeps a later call from freeing the same copy again.
            d.text = nullptr;
        }
}

static int wyrdaneKeys[22];

// Gives the setup its own storage for these keys. The key screens find them by name through
// KeyVariable and leave out the rows of names that are not bound, so this has to run before such a
// screen opens.
void M_RegisterWyrdaneKeys()
{
    static const char *const names[] = {
        "key_flyup", "key_flydown", "key_flycenter", "key_lookup", "key_lookdown", "key_lookcenter",
        "key_invleft", "key_invright", "key_useartifact", "mouseb_invleft", "mouseb_invright",
        "mouseb_useartifact", "key_arti_quartz", "key_arti_urn", "key_arti_bomb", "key_arti_tome",
        "key_arti_ring", "key_arti_chaosdevice", "key_arti_shadowsphere", "key_arti_wings",
        "key_arti_torch", "key_arti_morph",
    };
    // Names and slots are paired by index, so a name added without a slot must stop the build.
    static_assert(sizeof(names) / sizeof(names[0]) == sizeof(wyrdaneKeys) / sizeof(wyrdaneKeys[0]));
    for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); i++)
        M_BindSetting(names[i], &wyrdaneKeys[i]);
}

// The result points into the command line's own text and must not be freed. An extension stays on,
// so "games/setup.exe" gives "setup.exe".
const char *M_ProgramBaseName()
{
    const char *path = command_line.count > 0 ? command_line.arguments[0] : "";
    const char *a = strrchr(path, '/');
    const char *b = strrchr(path, '\\');
    const char *last = a > b ? a : b;
    return last ? last + 1 : path;
}

// Each mission is one bit of the mask, so mission 6 is asked for with 0x40. The list is heap
// memory, while its entries point into iwadTable and are not to be freed.
const IwadInfo **D_FindInstalledIWADs(uint32_t mask)
{
    const IwadInfo **list = static_cast<const IwadInfo **>(calloc(16, sizeof(IwadInfo *)));
    if (!list)
        I_Error("D_FindInstalledIWADs: out of memory");
    int n = 0;
    for (const IwadInfo &row : iwadTable) {
        // Stops at 15 entries so that the last of the 16 zeroed slots remains as the null end
        // mark.
        if (!(mask & (1u << row.mission)) || n >= 15)
            continue;
        char *path = M_FindFileAnyCase(row.name);
        if (!path) {
            D_CollectIWADSearchDirs();
            path = D_SearchDirsForFile(row.name);
        }
        // The path only proves that the file was found; the list keeps the table row.
        if (path) {
            list[n++] = &row;
            free(path);
        }
    }
    return list;
}
