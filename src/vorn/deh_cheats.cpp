/*
 * Links the patch loader's cheat labels to rows of cheatSequences, handing out a pointer to the
 * live sequence so that writing through the slot changes the cheat itself.
 */
#include "deh_cheats.h"

#include "st_cheat.h"

// The cheat table's rows in the Cheat section's label order.
static const int32_t LabelCheats[DEH_NUM_CHEAT_LABELS] = {
    CHEAT_MUSIC, CHEAT_CHAINSAW, CHEAT_GOD_MODE, CHEAT_WEAPONS_KEYS, CHEAT_WEAPONS,
    CHEAT_NOCLIP_FIRST, CHEAT_NOCLIP_SECOND,
    CHEAT_POWERUP_FIRST + 0, CHEAT_POWERUP_FIRST + 1, CHEAT_POWERUP_FIRST + 2,
    CHEAT_POWERUP_FIRST + 3, CHEAT_POWERUP_FIRST + 4, CHEAT_POWERUP_FIRST + 5,
    CHEAT_POWERUP_PROMPT, CHEAT_LEVEL_WARP, CHEAT_POSITION, CHEAT_MAP_REVEAL,
};

// On a label outside the table the slot is left untouched, so the caller must test the result
// before using it.
bool DEH_CheatSlotFor(int32_t label, DehCheatSlot *slot)
{
    if (label < 0 || label >= DEH_NUM_CHEAT_LABELS)
        return false;
    CheatSequence &cheat = cheatSequences[LabelCheats[label]];
    slot->sequence       = cheat.sequence;
    slot->builtLength    = cheat.builtLength;
    slot->parameterCount = cheat.parameterCount;
    return true;
}

void DEH_ResetCheatsForTest()
{
    ST_ResetCheatsForTest();
}
