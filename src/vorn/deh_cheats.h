// Where the patch loader's Cheat section writes: the rewritable sequence of
// each of the 17 cheat labels, in the cheat module's table.
#pragma once

#include <cstdint>

constexpr int32_t DEH_NUM_CHEAT_LABELS    = 17;
constexpr int32_t DEH_CHEAT_SEQUENCE_ROOM = 25;   // bytes for the sequence, its terminator and the parameters

struct DehCheatSlot {
    char    *sequence;         // written in place, zero-terminated
    uint64_t builtLength;      // the built-in sequence's length
    int32_t  parameterCount;
};

// The slot of a label (in the Cheat section's label order); false outside
// the 17 labels.
bool DEH_CheatSlotFor(int32_t label, DehCheatSlot *slot);

// For tests: every cheat's built-in sequence back.
void DEH_ResetCheatsForTest();
