/*
 * Start-up fills these globals in once the game is known; the lookup turns a mission number into
 * its lower-case name.
 */
#include "d_mode.h"

GameMission gameMission = MISSION_NONE;
GameMode    gameMode    = MODE_INDETERMINATE;
GameVersion gameVersion = VERSION_FINAL2;
GameVariant gameVariant = VARIANT_PLAIN;

// Indexed by GameMission, so the order must follow the enum.
static const char *const missionShortNames[] = {
    "vorn", "vorn2", "ozt", "quorvina", "gloam", "zerax", "wyrdane", "nivex", "kalder",
};

const char *D_MissionShortName(int32_t mission)
{
    if (mission < 0 || mission >= (int32_t)(sizeof missionShortNames / sizeof missionShortNames[0]))
        return "none";
    return missionShortNames[mission];
}
