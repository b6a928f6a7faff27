// Configuration variables and the configuration file: every persistent
// setting is a named variable bound to a program variable; the file is read
// once at start-up and written back at exit.
#pragma once

#include <cstdint>

// Variable types, the same numbers in both programs.
constexpr int32_t CONFIG_TYPE_INT     = 0;
constexpr int32_t CONFIG_TYPE_INT_HEX = 1;  // written as 0x...
constexpr int32_t CONFIG_TYPE_STRING  = 2;  // the location holds a pointer to text
constexpr int32_t CONFIG_TYPE_FLOAT   = 3;  // single precision
constexpr int32_t CONFIG_TYPE_KEY     = 4;  // a KeyCode, stored in the file as a scan code

struct ConfigVariable {
    const char *name;          // lower case with underscores, at most 79 characters
    void       *location;      // the bound program variable; nullptr until bound
    int32_t     type;          // CONFIG_TYPE_*
    int32_t     untranslated;  // key variables: the scan code read from the file, 0 when none
    int32_t     translated;    // key variables: the KeyCode that scan code gave at load
    int32_t     bound;         // 0 or 1
};

struct ConfigCollection {
    ConfigVariable *variables;     // the fixed table, in file order
    int32_t         numvariables;
    const char     *filename;      // path of the configuration file, set by M_LoadDefaults
};

constexpr int32_t NUM_CONFIG_VARIABLES = 265;

extern ConfigCollection config_collection;

// KeyCode of each keyboard scan code 0-127 (0: none).
extern const int32_t SettingsScanCodes[128];

// The configuration directory ("" or ending with '/'); also the base of the savegame directory.
extern const char *config_dir;

// The autoload folder, bound to "autoload_path"; "" until first used.
extern const char *autoload_path;

// nullptr means "": the current directory. Prints the directory when there is one and creates it.
void M_SetSettingsDir(const char *directory);
void M_SetSettingsFileName(const char *name);

// Bind by exact name; fatal "Unknown configuration variable: '%s'" for a name not in the table.
void M_BindSetting(const char *name, void *location);
void M_BindStringSetting(const char *name, const char **location);
void M_BindStringSetting(const char *name, char **location);

// The variable of that name, bound or not; nullptr when the table has none.
ConfigVariable *M_LookupSetting(const char *name);

// Binds "autoload_path", picks the file ("-config" or directory + name) and reads it.
void M_LoadDefaults();
// Reads the configuration file at path into the bound variables; false when it cannot be opened.
bool M_ReadSettingsFile(const char *path);
// Stores a text into a bound variable according to its type.
void M_ParseSettingValue(ConfigVariable *variable, const char *text);
// Exit function: writes every bound variable to the file (silently nothing when it cannot be opened).
void M_WriteSettingsFile();
// Writes every bound variable to path; false when the file cannot be written.
bool M_WriteSettingsFileTo(const char *path);

// Writes every bound variable to path, keeping in place every line of the
// file keep_from (may be nullptr) that names no bound variable; false on failure.
bool M_WriteSettingsFileKeeping(const char *path, const char *keep_from);

// Text of a bound string variable, else nullptr; fatal for a name not in the table.
const char *M_GetSettingText(const char *name);
// Stores text into a bound variable, does nothing for an unbound one; fatal for a name not in the table.
void M_SetSettingText(const char *name, const char *text);

// Path of an autoload subdirectory (created on demand), or nullptr; the caller frees it.
char *M_GetAutoloadDir(const char *subdirectory);
// The savegame directory, ending with '/', or "" for the current directory; the caller frees it.
char *M_ResolveSaveDir(const char *name);
