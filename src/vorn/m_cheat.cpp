// The cheat sequence matcher.
#include "m_cheat.h"

#include <cstring>

// Compares typed characters with a record one call at a time, first the sequence and then its
// parameters. Progress lives in the record, so cheats advance independently of one another.
// Completion returns 1 and clears the counters but leaves the parameter characters in place, which
// is why CHEAT_CopyArgs can still read them afterwards.
static void Restart(CheatSequence *cheat)
{
    cheat->matched = 0;
    cheat->parametersRead = 0;
}

int32_t CHEAT_FeedKey(CheatSequence *cheat, int32_t key)
{
    // Measured on each call because patches rewrite the text in place; the bound stops the scan at
    // the end of the array.
    const uint64_t length = strnlen(cheat->sequence, sizeof(cheat->sequence));
    // a parameterised sequence that a patch shortened never completes
    if (cheat->parameterCount > 0 && length < cheat->builtLength)
        return 0;

    const signed char c = static_cast<signed char>(key);
    if (cheat->matched < length) {
        // a wrong character is not tried again as a first one
        if (c == static_cast<signed char>(cheat->sequence[cheat->matched]))
            cheat->matched++;
        else
            cheat->matched = 0;
        cheat->parametersRead = 0;
        if (cheat->matched == length && cheat->parameterCount == 0) {
            Restart(cheat);
            return 1;
        }
        return 0;
    }

    if (cheat->parametersRead >= cheat->parameterCount) {
        Restart(cheat);
        return 1;
    }
    cheat->parameters[cheat->parametersRead++] = static_cast<char>(c);
    if (cheat->parametersRead == cheat->parameterCount) {
        Restart(cheat);
        return 1;
    }
    return 0;
}

void CHEAT_CopyArgs(const CheatSequence *cheat, char *destination)
{
    int32_t n = cheat->parameterCount;
    if (n > CHEAT_PARAMETERS_MAX)
        n = CHEAT_PARAMETERS_MAX;
    if (n > 0)
        memcpy(destination, cheat->parameters, size_t(n));
}
