/*
 * Checks the engine's limit sets, the per-frame counters, the overflow messages posted to the
 * console player and the printing of warnings. qel_vanilla_limits selects a set, but the limits
 * follow only when QEL_SetEngineLimits or QEL_SwitchEngineLimits runs. The checks compare counts
 * with the limits then in force and post through the player's critical message fields, which the
 * tests read back as strings. All of this is global, so the fixture returns to the vanilla set,
 * with zero counters and no message, before each of its tests. The printing tests need none of
 * that and swap standard output for a pipe or a pseudo terminal.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "d_player.h"
#include "g_game.h"
#include "qel_diagnostics.h"
#include "qel_limits.h"

namespace {

// Copies of the message fields, so a test can clear or replace the player's message and still
// compare what it read.
struct Posted {
    std::string prefix, text;
    int32_t     tics;
};

// Looks the player up at each call, so it follows gameFlow.consolePlayer if that changes.
PlayerRecord &Console() { return players[gameFlow.consolePlayer]; }

// Needed before each check whose message is compared, since a text left by an earlier case could
// otherwise pass for a new one.
void ClearMessage()
{
    Console().criticalPrefix = nullptr;
    Console().criticalText = nullptr;
    Console().criticalTics = 0;
}

// The console player's critical message; empty prefix and text when none was posted.
Posted Message()
{
    // A std::string must not be built from a null pointer, so an unposted message is turned into
    // empty strings here.
    const PlayerRecord &p = Console();
    return {p.criticalPrefix ? p.criticalPrefix : "", p.criticalText ? p.criticalText : "", p.criticalTics};
}

// Writes the setting first, because QEL_SetEngineLimits reads it to pick the set. The name given
// matters only when vanilla is 0; otherwise the set is called VANILLA.
void UseSet(int vanilla)
{
    qel_vanilla_limits = vanilla;
    QEL_SetEngineLimits("VORN+");
}

// Starts each test from the vanilla set and leaves that set behind, so tests outside the fixture
// don't inherit raised limits.
class LimitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseSet(1);
        QEL_ResetFrameCounters(0);
        ClearMessage();
    }
    void TearDown() override { UseSet(1); }
};

// Any non-zero setting, negative ones included, selects the vanilla set and ignores the given
// name. Zero selects the raised set and keeps the name as given.
TEST_F(LimitsTest, LimitSetsHoldEveryValue)
{
    struct Case {
        int         vanilla;
        const char *given;
        const char *name;
        int32_t     scrollers, plats, openings, vissprites, drawsegs, visplanes;
    } cases[] = {
        {1, "VORN+",  "VANILLA", 64,    30,   20480, 128,  256,  128},
        {5, "OTHER",  "VANILLA", 64,    30,   20480, 128,  256,  128},
        {-1, "VORN+", "VANILLA", 64,    30,   20480, 128,  256,  128},
        {0, "VORN+",  "VORN+",   16384, 7680, 65536, 1024, 2048, 1024},
        {0, "OTHER",  "OTHER",   16384, 7680, 65536, 1024, 2048, 1024},
    };
    for (const Case &c : cases) {
        qel_vanilla_limits = c.vanilla;
        QEL_SetEngineLimits(c.given);
        // The trace ends with the loop body, so a failure shows only its own setting and name.
        SCOPED_TRACE(std::to_string(c.vanilla) + " " + c.given);
        EXPECT_STREQ(EngineLimits.setName, c.name);
        EXPECT_EQ(EngineLimits.scrollersLimit, c.scrollers);
        EXPECT_EQ(EngineLimits.platsLimit, c.plats);
        EXPECT_EQ(EngineLimits.openingsLimit, c.openings);
        EXPECT_EQ(EngineLimits.visspritesLimit, c.vissprites);
        EXPECT_EQ(EngineLimits.drawsegsLimit, c.drawsegs);
        EXPECT_EQ(EngineLimits.visplanesLimit, c.visplanes);
    }
}

// The set name has to be copied: the caller's buffer is overwritten after the call and the stored
// name must not change.
TEST_F(LimitsTest, SetNameOutlivesTheCallersText)
{
    qel_vanilla_limits = 0;
    char name[] = "TEMP+";
    QEL_SetEngineLimits(name);
    // Same length as the old text, so it fits the array. A stored pointer would now read XXXX.
    strcpy(name, "XXXX");
    EXPECT_STREQ(EngineLimits.setName, "TEMP+");
    // A null name falls back to VORN+.
    QEL_SetEngineLimits(nullptr);
    EXPECT_STREQ(EngineLimits.setName, "VORN+");
}

// The switch turns any non-zero setting into 0 and 0 into 1, applies the matching limits in the
// same call and returns the text to show.
TEST_F(LimitsTest, SwitchFlipsTheSettingAndTheLimitsTogether)
{
    qel_vanilla_limits = 5;   // any non-zero value flips to 0
    QEL_SetEngineLimits("VORN+");
    EXPECT_STREQ(QEL_SwitchEngineLimits(), "ENGINE LIMITS SET TO VORN-PLUS");
    EXPECT_EQ(qel_vanilla_limits, 0);
    EXPECT_STREQ(EngineLimits.setName, "VORN+");
    EXPECT_EQ(EngineLimits.visplanesLimit, 1024);

    EXPECT_STREQ(QEL_SwitchEngineLimits(), "ENGINE LIMITS SET TO VANILLA");
    EXPECT_EQ(qel_vanilla_limits, 1);
    EXPECT_STREQ(EngineLimits.setName, "VANILLA");
    EXPECT_EQ(EngineLimits.visplanesLimit, 128);

    // the next check already uses the new set
    QEL_SwitchEngineLimits();
    // The arguments are drawsegs, visplanes and openings. 129 visplanes pass under the raised
    // limit of 1024 and fail under the vanilla limit of 128.
    EXPECT_TRUE(QEL_CheckPlaneLimits(0, 129, 0));
    QEL_SwitchEngineLimits();
    EXPECT_FALSE(QEL_CheckPlaneLimits(0, 129, 0));
}

// Each counter gets a different value, so one that is skipped or mixed up with another shows. Only
// the argument 0 clears them, and the limits and the set name survive it.
TEST_F(LimitsTest, FrameStartClearsTheCountersOnly)
{
    EngineLimits.visspritesDrawn = 1;
    EngineLimits.wallRanges = 2;
    EngineLimits.solidSegs = 3;
    EngineLimits.planesSplit = 4;
    EngineLimits.planesCreated = 5;
    EngineLimits.openingsUsed = 6;
    QEL_ResetFrameCounters(-1);   // frame ended: nothing changes
    QEL_ResetFrameCounters(1);    // frame abandoned: nothing either
    EXPECT_EQ(EngineLimits.wallRanges, 2);
    EXPECT_EQ(EngineLimits.openingsUsed, 6);

    QEL_ResetFrameCounters(0);
    EXPECT_EQ(EngineLimits.visspritesDrawn, 0);
    EXPECT_EQ(EngineLimits.wallRanges, 0);
    EXPECT_EQ(EngineLimits.solidSegs, 0);
    EXPECT_EQ(EngineLimits.planesSplit, 0);
    EXPECT_EQ(EngineLimits.planesCreated, 0);
    EXPECT_EQ(EngineLimits.openingsUsed, 0);
    EXPECT_EQ(EngineLimits.visplanesLimit, 128);
    EXPECT_STREQ(EngineLimits.setName, "VANILLA");
}

// An origin of 1 counts as created and 0 as split, and both kinds enter the recorded list. The
// exact totals rely on the frame reset in SetUp.
TEST_F(LimitsTest, PlanesAreCountedByHowTheyWereMade)
{
    // Only the counters are looked at here, so any non-null address will do as the plane.
    const Visplane *plane = reinterpret_cast<const Visplane *>(&EngineLimits);
    QEL_CountPlane(plane, 1);
    QEL_CountPlane(plane, 1);
    QEL_CountPlane(plane, 0);
    EXPECT_EQ(EngineLimits.planesCreated, 2);
    EXPECT_EQ(EngineLimits.planesSplit, 1);
    EXPECT_EQ(recordedPlaneCount, 3);
}

// Every limit at its value and one past it, in both sets: the message appears
// exactly at limit + 1.
TEST_F(LimitsTest, WarningsAppearJustPastEachLimit)
{
    // The order matters: the three plane checks come first, and the last expectation of the loop
    // tells them from the others by comparing with PLANES_OPENINGS.
    enum Check { PLANES_DRAWSEGS, PLANES_VISPLANES, PLANES_OPENINGS, SOLIDSEGS, SCROLLERS, PLATS };
    // Rows come in pairs, the limit itself and one more. The solid seg limit is 32 in both sets,
    // with the same text. The messages of checks made while drawing last 2 tics, those for
    // scrollers and plats 140.
    struct Case {
        int         vanilla;
        Check       check;
        int32_t     value;
        const char *prefix;   // nullptr: nothing posted
        const char *text;
        int32_t     tics;
    } cases[] = {
        {1, PLANES_DRAWSEGS,  256,   nullptr, nullptr, 0},
        {1, PLANES_DRAWSEGS,  257,   "R_DrawPlanes:", "drawsegs overflow (VANILLA crashes here)", 2},
        {0, PLANES_DRAWSEGS,  2048,  nullptr, nullptr, 0},
        {0, PLANES_DRAWSEGS,  2049,  "R_DrawPlanes:", "drawsegs overflow (VORN+ crashes here)", 2},
        {1, PLANES_VISPLANES, 128,   nullptr, nullptr, 0},
        {1, PLANES_VISPLANES, 129,   "R_DrawPlanes:", "visplane overflow (VANILLA crashes here)", 2},
        {0, PLANES_VISPLANES, 1024,  nullptr, nullptr, 0},
        {0, PLANES_VISPLANES, 1025,  "R_DrawPlanes:", "visplane overflow (VORN+ crashes here)", 2},
        {1, PLANES_OPENINGS,  20480, nullptr, nullptr, 0},
        {1, PLANES_OPENINGS,  20481, "R_DrawPlanes:", "opening overflow (VANILLA crashes here)", 2},
        {0, PLANES_OPENINGS,  65536, nullptr, nullptr, 0},
        {0, PLANES_OPENINGS,  65537, "R_DrawPlanes:", "opening overflow (VORN+ crashes here)", 2},
        {1, SOLIDSEGS,        32,    nullptr, nullptr, 0},
        {1, SOLIDSEGS,        33,    "R_Subsector:", "Solidsegs overflow (vanilla may crash here)", 2},
        {0, SOLIDSEGS,        32,    nullptr, nullptr, 0},
        {0, SOLIDSEGS,        33,    "R_Subsector:", "Solidsegs overflow (vanilla may crash here)", 2},
        {1, SCROLLERS,        64,    nullptr, nullptr, 0},
        {1, SCROLLERS,        65,    "P_SpawnSpecials:", "Too many scrollers! (VANILLA crashes here)", 140},
        {0, SCROLLERS,        16384, nullptr, nullptr, 0},
        {0, SCROLLERS,        16385, "P_SpawnSpecials:", "Too many scrollers! (VORN+ crashes here)", 140},
        {1, PLATS,            30,    nullptr, nullptr, 0},
        {1, PLATS,            31,    "P_AddActivePlat:", "no more plats!", 140},
        {0, PLATS,            7680,  nullptr, nullptr, 0},
        {0, PLATS,            7681,  "P_AddActivePlat:", "no more plats!", 140},
    };
    for (const Case &c : cases) {
        UseSet(c.vanilla);
        // Without this the wallRanges of an earlier drawseg row would remain, and a later visplane
        // or opening row would report a drawseg overflow instead.
        QEL_ResetFrameCounters(0);
        ClearMessage();
        // Stays true for the solid seg, scroller and plat checks, whose calls don't set it.
        bool drawn = true;
        switch (c.check) {
        case PLANES_DRAWSEGS:
            // the drawseg list stops at its cap; the ranges past it are only counted
            EngineLimits.wallRanges = c.value;
            // Passes the list length capped at the limit. For 257 in the vanilla set that is 256
            // drawsegs with wallRanges at 257, so the overflow can be seen only through the
            // counter.
            drawn = QEL_CheckPlaneLimits(c.value < EngineLimits.drawsegsLimit ? c.value : EngineLimits.drawsegsLimit, 0, 0);
            break;
        case PLANES_VISPLANES: drawn = QEL_CheckPlaneLimits(0, c.value, 0); break;
        case PLANES_OPENINGS:  drawn = QEL_CheckPlaneLimits(0, 0, c.value); break;
        case SOLIDSEGS:
            QEL_CheckSolidSegs(c.value);
            // The check also stores the count it was given, whether or not it posts a message.
            EXPECT_EQ(EngineLimits.solidSegs, c.value);
            break;
        case SCROLLERS: QEL_CheckScrollers(c.value); break;
        case PLATS:     QEL_CheckPlats(c.value); break;
        }
        SCOPED_TRACE(std::string(c.vanilla ? "VANILLA " : "VORN+ ") + std::to_string(c.check) + " at " + std::to_string(c.value));
        Posted m = Message();
        EXPECT_EQ(m.prefix, c.prefix ? c.prefix : "");
        EXPECT_EQ(m.text, c.text ? c.text : "");
        EXPECT_EQ(m.tics, c.tics);
        // A plane check returns false exactly when it posts. The second half of the condition
        // covers the checks that leave drawn at true.
        EXPECT_EQ(drawn, c.prefix == nullptr || c.check > PLANES_OPENINGS);
    }
}

// The plane check tests drawsegs, then visplanes, then openings, and stops at the first overflow.
// The first row exceeds all three limits and reports only drawsegs.
TEST_F(LimitsTest, OnlyTheFirstPlaneOverflowIsPosted)
{
    struct Case {
        int32_t     wallRanges, drawsegs, visplanes, openings;
        const char *text;
    } cases[] = {
        {300, 256, 200, 30000, "drawsegs overflow (VANILLA crashes here)"},
        {10,  10,  200, 30000, "visplane overflow (VANILLA crashes here)"},
        {10,  10,  100, 30000, "opening overflow (VANILLA crashes here)"},
        // a list that was filled past the limit under the other set still counts
        {0,   300, 10,  10,    "drawsegs overflow (VANILLA crashes here)"},
    };
    for (const Case &c : cases) {
        ClearMessage();
        // Set for each row because no frame reset runs in this loop. In the last row it is 0, so
        // the 300 drawsegs passed in must trigger the message by themselves.
        EngineLimits.wallRanges = c.wallRanges;
        EXPECT_FALSE(QEL_CheckPlaneLimits(c.drawsegs, c.visplanes, c.openings)) << c.text;
        EXPECT_EQ(Message().text, c.text);
    }
}

// The message fields hold bare pointers, so a text already on show must not change when the set
// does. Each set therefore needs a text of its own.
TEST_F(LimitsTest, ShownTextsStayValidAcrossSetChanges)
{
    UseSet(1);
    const char *vanilla = QEL_OverflowText(OVERFLOW_VISPLANES);
    UseSet(0);
    const char *raised = QEL_OverflowText(OVERFLOW_VISPLANES);
    EXPECT_STREQ(raised, "visplane overflow (VORN+ crashes here)");
    EXPECT_STREQ(vanilla, "visplane overflow (VANILLA crashes here)");
    UseSet(1);
    // Compares addresses, not characters: going back to a set returns the very same string.
    EXPECT_EQ(QEL_OverflowText(OVERFLOW_VISPLANES), vanilla);
    // An unknown kind gives an empty string and not null, so the result can be printed without a
    // test.
    EXPECT_STREQ(QEL_OverflowText(99), "");
}

// Runs QEL_PrintWarning with standard output sent to fd; returns what came out.
std::string PrintTo(int write_fd, int read_fd, const char *text, int32_t critical)
{
    // Anything still buffered belongs to the real output and would otherwise land in the captured
    // text.
    fflush(stdout);
    // Keeps the real standard output open under another number, so that it can be put back after
    // the call.
    int saved = dup(STDOUT_FILENO);
    dup2(write_fd, STDOUT_FILENO);
    QEL_PrintWarning(text, critical);
    // The text may still sit in the stdio buffer. It has to be flushed before the descriptor is
    // swapped back, or it would go to the real output.
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);

    // a terminal hands its output over a moment later; wait briefly for it
    std::string out;
    char buf[256];
    pollfd p = {read_fd, POLLIN, 0};
    // The caller keeps the write end open, so end of file never comes and the loop ends by
    // timeout: up to 500 ms for the first bytes, then 20 ms of silence. Reading starts only after
    // the write has finished, so the text must fit the pipe's buffer.
    while (poll(&p, 1, out.empty() ? 500 : 20) > 0) {
        ssize_t n = read(read_fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, size_t(n));
    }
    return out;
}

// A pipe is not a terminal, so no colour codes are written and the critical flag makes no
// difference. Both calls can share the pipe because PrintTo drains it each time.
TEST(PrintWarning, PlainTextWhenNotATerminal)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(PrintTo(fds[1], fds[0], "Savegame overflow (vanilla crashes here)", 1),
              "Savegame overflow (vanilla crashes here)\n");
    EXPECT_EQ(PrintTo(fds[1], fds[0], "PIT_CheckLine: Triggered SPECHITS overflow!", 0),
              "PIT_CheckLine: Triggered SPECHITS overflow!\n");
    close(fds[0]);
    close(fds[1]);
}

// Uses a pseudo terminal: the warning is printed to the slave side, which counts as a terminal,
// and read back from the master side.
TEST(PrintWarning, ColoursOnATerminal)
{
    // O_NOCTTY keeps the test process from taking this as its controlling terminal.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // Access has to be granted and the pair unlocked before the slave can be opened.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios raw;
    tcgetattr(slave, &raw);
    // Raw mode turns off output processing. Without it the terminal would send each newline as a
    // carriage return and a newline, and the exact comparison would fail.
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);

    // 91 is bright red, 93 bright yellow and 40 a black background. The reset comes after the
    // newline.
    EXPECT_EQ(PrintTo(slave, master, "critical", 1), "\033[91;40mcritical\n\033[0m");
    EXPECT_EQ(PrintTo(slave, master, "notice", 0), "\033[93;40mnotice\n\033[0m");
    close(slave);
    close(master);
}

}  // namespace
