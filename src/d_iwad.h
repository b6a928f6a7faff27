// IWAD location and game identification: finds the IWAD, settles mission,
// mode, emulated version and variant, and names a game's save directory.
// The setup program shares the table and the search.
#pragma once

#include <cstdint>

#include "d_mode.h"

struct IwadInfo {
    const char *name;          // file name, e.g. "vorn2.wad"
    GameMission mission;
    GameMode    mode;
    const char *description;
};

constexpr int32_t IWAD_TABLE_SIZE = 15;
extern const IwadInfo iwadTable[IWAD_TABLE_SIZE];   // searched in this order

// Where an installer recorded a text value.
struct RegistryValue {
    const char *root;      // "HKEY_LOCAL_MACHINE"
    const char *subkey;
    const char *value;
};

constexpr int32_t MAX_IWAD_DIRS = 128;

// Finds the IWAD ("-iwad", else the search directories) among the missions
// of mask; mission receives the mission told by the name (MISSION_NONE when
// the lumps must tell). Heap path (free it), or nullptr.
char *D_LocateIWAD(int32_t mask, GameMission *mission);

// Builds the search directory list once; later calls do nothing.
void D_CollectIWADSearchDirs();

// Heap path of name in the first search directory that holds it, or nullptr.
char *D_SearchDirsForFile(const char *name);

// name itself when such a file exists, else D_SearchDirsForFile(name).
char *D_FindWADByName(const char *name);

// Heap copy of a registry text value, or nullptr.
char *D_ReadRegistryText(const RegistryValue *record);

// After the IWAD is loaded: settles gameMission and gameMode from its lumps.
void D_DetectGameMode();
// "-gameversion" or the IWAD's demos give gameVersion; may adjust mode and mission.
void D_SelectGameVersion();
// Settles gameVariant from marker lumps.
void D_DetectGameVariant();
// "Emulating the behavior of the '...' executable."
void D_PrintEmulatedVersion();

// File name under which a game's savegames and autoload files are kept.
const char *D_IwadSaveName(int32_t mission, int32_t variant);

// For tests: the search directory list as built, and forgetting it so the
// next search builds it again.
int32_t     D_IWADSearchDirCount();
const char *D_IWADSearchDir(int32_t index);
void        D_ResetIWADSearchDirs();
