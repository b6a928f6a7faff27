// Cheat sequences: one static record per cheat, fed the typed characters one
// at a time. The patch loader rewrites the sequence texts in place.
#pragma once

#include <cstdint>

// The longest sequence the patch loader writes (25 less the parameter count).
constexpr int32_t CHEAT_SEQUENCE_MAX = 25;
constexpr int32_t CHEAT_PARAMETERS_MAX = 5;

struct CheatSequence {
    char     sequence[CHEAT_SEQUENCE_MAX + 1];   // zero-terminated, with room for the longest and its terminator
    uint64_t builtLength;                        // as built in; patches leave it
    int32_t  parameterCount;                     // 0 or 2 characters after the sequence
    uint64_t matched;                            // characters of the sequence matched so far
    int32_t  parametersRead;
    char     parameters[CHEAT_PARAMETERS_MAX];   // not terminated
};

// 1 when the sequence and its parameters have just been completed.
int32_t CHEAT_FeedKey(CheatSequence *cheat, int32_t key);
// Copies the parameterCount collected parameter characters.
void    CHEAT_CopyArgs(const CheatSequence *cheat, char *destination);
