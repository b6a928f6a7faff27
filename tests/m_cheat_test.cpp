#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "m_cheat.h"

namespace {

CheatSequence Make(const char *text, int32_t params, uint64_t built = 0)
{
    CheatSequence c = {};
    strcpy(c.sequence, text);
    c.builtLength = built ? built : strlen(text);
    c.parameterCount = params;
    return c;
}

// The positions (1-based) of the typed characters at which the cheat fired.
std::string Fires(CheatSequence &c, const char *typed)
{
    std::string out;
    for (size_t i = 0; typed[i]; i++)
        if (CHEAT_FeedKey(&c, typed[i]))
            out += (out.empty() ? "" : ",") + std::to_string(i + 1);
    return out;
}

TEST(CheatMatcher, TypedSequences)
{
    struct Case { const char *sequence; int32_t params; uint64_t built; const char *typed; const char *fires; } cases[] = {
        {"ko", 0, 0, "ko", "2"},
        {"ko", 0, 0, "kko", ""},                  // the repeated letter is not a new start
        {"ko", 0, 0, "kkko", "4"},                // the third one is
        {"ko", 0, 0, "xkoko", "3,5"},
        {"kowun", 0, 0, "kowukowun", ""},         // the k that broke the match does not start one
        {"kowun", 0, 0, "kowukkowun", "10"},
        {"kogaxu", 2, 0, "kogaxu15", "8"},        // fires after both parameters
        {"kogaxu", 2, 0, "kogaxu1", ""},
        {"kogaxu", 2, 0, "kogaxu15kogaxu31", "8,16"},
        {"kobaj", 2, 0, "kob", ""},
        {"xy", 2, 5, "xy12", ""},                 // a parameterised sequence a patch shortened never fires
        {"xy", 0, 5, "xy", "2"},                  // a shortened plain one still does
    };
    for (auto &c : cases) {
        CheatSequence cheat = Make(c.sequence, c.params, c.built);
        EXPECT_EQ(Fires(cheat, c.typed), c.fires) << c.sequence << " typed " << c.typed;
    }
}

TEST(CheatMatcher, ParametersAreCopied)
{
    CheatSequence c = Make("kobaj", 2);
    Fires(c, "kobaj3");
    EXPECT_EQ(CHEAT_FeedKey(&c, '2'), 1);
    char args[2] = {};
    CHEAT_CopyArgs(&c, args);
    EXPECT_EQ(args[0], '3');
    EXPECT_EQ(args[1], '2');
    EXPECT_EQ(c.matched, 0u) << "the match starts over";
}

TEST(CheatMatcher, CharactersCompareAsSignedBytes)
{
    CheatSequence c = Make("\xe9t", 0);
    EXPECT_EQ(Fires(c, "\xe9t"), "2");
    EXPECT_EQ(CHEAT_FeedKey(&c, 0x1e9), 0) << "only the low byte counts";
    EXPECT_EQ(CHEAT_FeedKey(&c, 't'), 1);
}

// The patch loader writes at most 25 less the parameter count characters and
// then a terminator: the longest plain sequence and its terminator fit.
TEST(CheatMatcher, TheLongestPatchedSequenceFitsWithItsTerminator)
{
    const std::string longest(25, 'q');
    CheatSequence c = Make("ko", 0);
    static_assert(sizeof(c.sequence) >= 26);
    memcpy(c.sequence, longest.data(), 25);
    c.sequence[25] = 0;
    EXPECT_EQ(strlen(c.sequence), 25u);
    EXPECT_EQ(Fires(c, (longest + longest).c_str()), "25,50");
}

}  // namespace
