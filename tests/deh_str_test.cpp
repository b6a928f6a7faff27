/*
 * Pins down how replacement pairs are stored, looked up and vetted before a replacement is used as
 * a printf format. Tests put pairs in one shared table through DEH_SetStringReplacement, then read
 * them back by plain lookup, by the checked format lookup, or through the wrappers that print to
 * stdout, a stream or a buffer. A refused format leaves the original text in use and prints a
 * warning on stdout, so the format tests compare the captured output as well as the returned text.
 */
#include "deh_str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "z_zone.h"

class TextReplacement : public testing::Test {
protected:
    void SetUp() override
    {
        // The table outlives a test, so it is emptied here; otherwise a pair set by one test would
        // answer lookups in the next.
        Z_InitForTest(1 << 20);
        DEH_ResetForTest();
    }
};

static const char WARNING[] = "WARNING: Unsafe dehacked replacement provided for printf format string: ";

TEST_F(TextReplacement, EmptyTableReplacesNothing)
{
    const char *text = "E1M1";
    // EXPECT_EQ on two char pointers compares addresses: with no pair set, the caller's own
    // pointer must come back, not an equal copy.
    EXPECT_EQ(DEH_LookupString(text), text);
    const char *format = "%d %s\n";
    testing::internal::CaptureStdout();
    EXPECT_EQ(DEH_SafeFormatReplacement(format), format);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(TextReplacement, LookupIsExactAndLatestWins)
{
    DEH_SetStringReplacement("E1M1", "first");
    DEH_SetStringReplacement("E1M1", "second");
    EXPECT_STREQ(DEH_LookupString("E1M1"), "second");
    const char *lower = "e1m1";
    EXPECT_EQ(DEH_LookupString(lower), lower);   // case matters
    EXPECT_STREQ(DEH_LookupString(""), "");

    // the pair's texts are copies
    char from[] = "M_TITLE", to[] = "M_LOGO";
    DEH_SetStringReplacement(from, to);
    // Spoils both arrays after the call. A table that had kept the pointers would now hold
    // "X_TITLE" and "X_LOGO", and the lookup below would miss.
    from[0] = to[0] = 'X';
    EXPECT_STREQ(DEH_LookupString("M_TITLE"), "M_LOGO");
}

TEST_F(TextReplacement, ManyPairsSurviveGrowthAndCollisions)
{
    // hundreds of pairs force several doublings and plenty of shared home slots
    for (int i = 0; i < 500; i++)
        DEH_SetStringReplacement(("text" + std::to_string(i)).c_str(), ("repl" + std::to_string(i)).c_str());
    DEH_SetStringReplacement("", "was empty");
    // The keys here are temporaries that die with their statement, so matches rest on content. The
    // std::string on the right makes this a comparison of text, not of addresses.
    for (int i = 0; i < 500; i++)
        EXPECT_EQ(DEH_LookupString(("text" + std::to_string(i)).c_str()), "repl" + std::to_string(i));
    EXPECT_STREQ(DEH_LookupString(""), "was empty");
    // One past the last key set, text499, so it shares its first characters with stored keys yet
    // must miss.
    EXPECT_STREQ(DEH_LookupString("text500"), "text500");
    // bytes above 127 hash as negative values; still found
    DEH_SetStringReplacement("\xe9t\xe9", "summer");
    EXPECT_STREQ(DEH_LookupString("\xe9t\xe9"), "summer");
}

TEST_F(TextReplacement, FormatReplacementTakenOnlyWhenArgumentsMatch)
{
    struct Case {
        const char *format;
        const char *replacement;
        bool        accepted;
    } cases[] = {
        {"%d kills\n",            "%d frags\n",            true},
        {"%s\n",                  "%d\n",                  false},   // string read as integer
        {"%d\n",                  "%c\n",                  false},
        {"%c\n",                  "%d\n",                  false},   // only the same conversion letter
        {"%s\n",                  "%p\n",                  false},
        {"%s\n",                  "%S\n",                  false},   // wide string would read past the text
        {"%d and %d\n",           "only %d\n",             true},    // fewer arguments used
        {"%d\n",                  "%d and %d\n",           false},   // one more than given
        {"no numbers",            "%d",                    false},
        {"%d",                    "no numbers",            true},
        {"%% done: %d\n",         "%d done %%\n",          true},    // literal percent signs
        {"%d%%",                  "%%%%%d",                true},
        {"%5.2f left",            "%-8.3f left",           true},    // flags, width, precision
        {"%i of %i",              "%3i of %-3i",           true},
        {"%d",                    "%ld",                   false},   // length modifiers change the argument
        {"%d",                    "%hhd",                  false},
        {"%lu bytes",             "%lu octets",            true},
        {"%lu bytes",             "%u bytes",              false},
        {"%llu",                  "%lu",                   false},
        {"%d",                    "%*d",                   false},   // '*' reads an extra argument
        {"%.*s",                  "[%.*s]",                true},
        {"%.*s",                  "%s",                    false},
        {"%s %s",                 "%2$s %1$s",             false},   // arguments picked by number
        {"%d\n",                  "%n\n",                  false},
        {"%d",                    "100%",                  true},    // a lone '%' is no conversion
    };
    // The cases share one table and some formats recur, such as "%d", so each pair must be set and
    // checked before the next case replaces it.
    for (const Case &c : cases) {
        DEH_SetStringReplacement(c.format, c.replacement);
        testing::internal::CaptureStdout();
        const char *chosen  = DEH_SafeFormatReplacement(c.format);
        std::string printed = testing::internal::GetCapturedStdout();
        if (c.accepted) {
            EXPECT_STREQ(chosen, c.replacement) << c.format << " -> " << c.replacement;
            EXPECT_EQ(printed, "") << c.format << " -> " << c.replacement;
        } else {
            EXPECT_STREQ(chosen, c.format) << c.format << " -> " << c.replacement;
            // The warning quotes the original format and adds its own newline, so a format ending
            // in "\n" gives two in a row.
            EXPECT_EQ(printed, std::string(WARNING) + c.format + "\n") << c.format << " -> " << c.replacement;
        }
    }
}

TEST_F(TextReplacement, WrappersPrintTheSafeFormat)
{
    DEH_SetStringReplacement("Z_Init: %d\n", "Zone ready: %d\n");
    DEH_SetStringReplacement("name %s\n", "number %d\n");
    testing::internal::CaptureStdout();
    DEH_PrintFormatted("Z_Init: %d\n", 7);
    DEH_PrintFormatted("name %s\n", "x");
    // The first pair is accepted. The second would read a string as an integer, so the warning
    // comes out first, then "name x" from the original format.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("Zone ready: 7\n") + WARNING + "name %s\n\nname x\n");

    testing::internal::CaptureStderr();
    DEH_FilePrintFormatted(stderr, "Z_Init: %d\n", 8);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Zone ready: 8\n");
}

TEST_F(TextReplacement, FormatToBufferAlwaysTerminates)
{
    DEH_SetStringReplacement("E%dM%d", "LEVEL%d%d");
    char buf[9];
    // Filled with non-zero bytes so that a missing terminator cannot be hidden by a zero already
    // there.
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(DEH_FormatToBuffer(buf, sizeof buf, "E%dM%d", 1, 2), 7);
    EXPECT_STREQ(buf, "LEVEL12");

    // The return value is the full length, 16, though only 8 characters and the terminator fit in
    // the 9 bytes.
    EXPECT_EQ(DEH_FormatToBuffer(buf, sizeof buf, "%s", "longer than nine"), 16);
    EXPECT_STREQ(buf, "longer t");

    buf[0] = 'q';
    // With size 0 there is no room even for a terminator: the result is 0, not the 8 characters of
    // the text, and the marker byte stays.
    EXPECT_EQ(DEH_FormatToBuffer(buf, 0, "%s", "anything"), 0);
    EXPECT_EQ(buf[0], 'q');
}
