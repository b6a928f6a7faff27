// The game identified from the IWAD and the emulated executable version.
// Settled during start-up, read everywhere afterwards.
#pragma once

#include <cstdint>

enum GameMission : int32_t {
    MISSION_VORN     = 0,   // first game
    MISSION_VORN2    = 1,   // second game
    MISSION_OZT      = 2,   // Ozt pack
    MISSION_QUORVINA = 3,   // Quorvina pack
    MISSION_GLOAM    = 4,   // Gloam Quest
    MISSION_ZERAX    = 5,
    MISSION_WYRDANE  = 6,
    MISSION_NIVEX    = 7,
    MISSION_KALDER   = 8,
    MISSION_NONE     = 9,
};

enum GameMode : int32_t {
    MODE_SHAREWARE     = 0,
    MODE_REGISTERED    = 1,
    MODE_COMMERCIAL    = 2,
    MODE_RETAIL        = 3,
    MODE_INDETERMINATE = 4,   // until the IWAD is identified
};

// The emulated executable.
enum GameVersion : int32_t {
    VERSION_1_2      = 0,   // never chosen
    VERSION_1_666    = 1,
    VERSION_1_7      = 2,   // 1.7 and 1.7a
    VERSION_1_8      = 3,
    VERSION_1_9      = 4,
    VERSION_ZERAX    = 5,
    VERSION_ULTIMATE = 6,
    VERSION_FINAL    = 7,
    VERSION_FINAL2   = 8,   // Final (alt); the initial value
    VERSION_GLOAM    = 9,
};

enum GameVariant : int32_t {
    VARIANT_PLAIN    = 0,
    VARIANT_FREEVORN = 1,
    VARIANT_FREEVDM  = 2,
    VARIANT_KESTREL  = 3,   // Kestrel Edition
};

// Mission masks have bit (1 << mission) for each allowed mission.
constexpr int32_t MISSION_MASK_GAME = 63;   // missions 0-5: what the game program accepts
constexpr int32_t MISSION_MASK_ALL  = 0x1ff;

extern GameMission gameMission;   // MISSION_NONE until identified
extern GameMode    gameMode;      // MODE_INDETERMINATE until identified
extern GameVersion gameVersion;   // VERSION_FINAL2 until chosen
extern GameVariant gameVariant;   // VARIANT_PLAIN until detected

// "vorn", "vorn2", "ozt", "quorvina", "gloam", "zerax", "wyrdane", "nivex",
// "kalder" for missions 0 to 8, "none" for any other value.
const char *D_MissionShortName(int32_t mission);
