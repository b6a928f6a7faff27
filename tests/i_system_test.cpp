/*
 * Checks how the program exits, its start-up banner, its clocks and its emulated DOS memory. Calls
 * that end the program run inside EXPECT_EXIT, in a child process whose stderr and exit status are
 * compared, so exit functions, hooks and arguments set there do not reach the other tests. The
 * clock fixture reads a counter that its tests move themselves. The memory tests set a command
 * line first and then reset the image, which is settled from those arguments.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "i_system.h"
#include "m_argv.h"
#include "plat_system.h"

#ifdef __SANITIZE_ADDRESS__
// Let a failed allocation return null, as it does without the sanitizer.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
#endif

using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

static void SetArgs(std::vector<const char *> args)
{
    M_SetCommandLine((int32_t)args.size(), args.data());
}

// Writes the box to stderr too, so one match covers its text and its place after the printed
// message.
static void ShowBoxOnStderr(const char *title, const char *text)
{
    fprintf(stderr, "box[%s|%s]", title, text);
}

static void RanOld()     { fputs("ran old;", stderr); }
static void RanNoError() { fputs("ran no-error;", stderr); }
static void RanNew()     { fputs("ran new;", stderr); }
static void FailAgain()  { I_Error("second failure"); }

// The flag 1 makes a function run after an error as well as on a clean exit; RanNoError has 0 and
// runs just on the clean one.
static void RegisterThree()
{
    I_AddExitFunction(RanOld, 1);
    I_AddExitFunction(RanNoError, 0);
    I_AddExitFunction(RanNew, 1);
}

TEST(FatalError, RunsOnErrorFunctionsNewestFirstAndExitsWithMinusOne)
{
    // An exit status keeps the low eight bits, so -1 is seen as 255.
    EXPECT_EXIT(
        {
            SetArgs({"prog", "-nogui"});
            PLAT_SetErrorBoxHook(ShowBoxOnStderr);
            RegisterThree();
            I_Error("W_Test: lump %s is %d bytes", "THINGS", 42);
        },
        ::testing::ExitedWithCode(255),
        AllOf(ContainsRegex("^W_Test: lump THINGS is 42 bytes\n\nran new;ran old;$"),
              Not(HasSubstr("box["))));
}

TEST(FatalError, ShowsTheMessageInABoxUnlessNoGui)
{
    // Formatted twice from the same arguments: the box must read the same text.
    EXPECT_EXIT(
        {
            SetArgs({"prog"});
            PLAT_SetErrorBoxHook(ShowBoxOnStderr);
            I_Error("%s: %d", "bad thing", -7);
        },
        ::testing::ExitedWithCode(255), "^bad thing: -7\n\nbox\\[QEL 1\\.6\\|bad thing: -7\\]$");

    // A long message is printed whole and cut to 511 bytes in the box.
    std::string long_text(600, 'x');
    // Of the 600 characters the box loses 89. Matching with Eq compares all of stderr, and the dot
    // in the title needs no escape.
    std::string want = long_text + "\n\nbox[QEL 1.6|" + std::string(511, 'x') + "]";
    EXPECT_EXIT(
        {
            SetArgs({"prog"});
            PLAT_SetErrorBoxHook(ShowBoxOnStderr);
            I_Error("%s", long_text.c_str());
        },
        ::testing::ExitedWithCode(255), ::testing::Eq(want));
}

// FailAgain is registered last and so runs first. Its I_Error finds one already under way and
// exits at once, before its own text is printed or RanOld is reached.
TEST(FatalError, RecursiveCallStopsAtOnce)
{
    EXPECT_EXIT(
        {
            SetArgs({"prog", "-nogui"});
            I_AddExitFunction(RanOld, 1);
            I_AddExitFunction(FailAgain, 1);
            I_Error("first failure");
        },
        ::testing::ExitedWithCode(255),
        AllOf(HasSubstr("first failure\n\nWarning: recursive call to I_Error detected.\n"),
              Not(HasSubstr("second failure")), Not(HasSubstr("ran old"))));
}

// In the second part FailAgain makes the first I_Error call, which prints its text and runs the
// on-error functions from the newest. That is FailAgain again, so the second call is recursive and
// ends the program with 255.
TEST(CleanExit, RunsEveryFunctionNewestFirst)
{
    EXPECT_EXIT(
        {
            SetArgs({"prog"});
            RegisterThree();
            I_ExitProgram();
        },
        ::testing::ExitedWithCode(0), "^ran new;ran no-error;ran old;$");

    // A failure during the clean exit runs the on-error functions through I_Error.
    EXPECT_EXIT(
        {
            SetArgs({"prog", "-nogui"});
            RegisterThree();
            I_AddExitFunction(FailAgain, 1);
            I_ExitProgram();
        },
        ::testing::ExitedWithCode(255), "^second failure\n\nWarning: recursive call");
}

TEST(Realloc, GrowsAndFailsLoudly)
{
    char *p = (char *)I_Realloc(nullptr, 4);
    memcpy(p, "abc", 4);
    p = (char *)I_Realloc(p, 1 << 16);
    EXPECT_STREQ(p, "abc");
    free(p);

    // Half the address space cannot be allocated, so this reaches the failure path; under
    // AddressSanitizer that needs the option set at the top of the file.
    EXPECT_EXIT(
        {
            SetArgs({"prog", "-nogui"});
            I_Realloc(nullptr, SIZE_MAX / 2);
        },
        ::testing::ExitedWithCode(255),
        "I_Realloc: failed on reallocation of " + std::to_string(SIZE_MAX / 2) + " bytes\n\n$");
}

TEST(Banner, FramesTheTitle)
{
    // The indent is 35 minus half the title's length, rounded down: 23 letters give 35 - 11 = 24
    // spaces, an empty title 35, and the long title none.
    struct Case { const char *title; std::string out; } cases[] = {
        {"Vorn Registered Startup",
         std::string(75, '=') + "\n" + std::string(24, ' ') + "Vorn Registered Startup\n"
             + std::string(75, '=') + "\n" + std::string(75, '=') + "\n"},
        {"",
         std::string(75, '=') + "\n" + std::string(35, ' ') + "\n"
             + std::string(75, '=') + "\n" + std::string(75, '=') + "\n"},
        {"A title of seventy-two characters, far too long to be centred on a line",
         std::string(75, '=') + "\n" + "A title of seventy-two characters, far too long to be centred on a line\n"
             + std::string(75, '=') + "\n" + std::string(75, '=') + "\n"},
    };
    for (auto &c : cases) {
        ::testing::internal::CaptureStdout();
        I_PrintStartupBanner(c.title);
        fflush(stdout);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out) << c.title;
    }
}

//
// Clocks, on a tick source the test moves by hand.
//

static uint64_t fake_now;
static uint64_t FakeTicks() { return fake_now; }
static void FakeDelay(uint32_t ms) { fake_now += ms; }

class ClockTest : public ::testing::Test {
protected:
    // The tests expect the base to be untaken at this point, so that their own first nonzero
    // reading becomes it.
    void SetUp() override { I_SetTickSource(FakeTicks, FakeDelay); }
    void TearDown() override { I_SetTickSource(nullptr); }
};

TEST_F(ClockTest, TicClockCountsThirtyFivePerSecond)
{
    const uint64_t base = 5000;
    // Tics are ms * 35 / 1000 with the fraction dropped: 999 gives 34.965, so 34. At 122713352 the
    // product is 4294967320; held in 32 bits it would wrap to 24 and give 0 tics.
    struct Case { uint64_t ms; uint32_t tics; } cases[] = {
        {0,          0},
        {999,        34},
        {1000,       35},
        {122713351,  4294967},      // ms * 35 just fits in 32 bits here
        {122713352,  4294967},
        {200000000,  7000000},
        {4294967296, 150323855},    // the 32-bit millisecond count has wrapped
        {4294968296, 150323890},
    };
    fake_now = base;
    EXPECT_EQ(I_TicsSinceStart(), 0u);   // the first reading takes the base
    for (auto &c : cases) {
        fake_now = base + c.ms;
        EXPECT_EQ(I_TicsSinceStart(), c.tics) << c.ms;
        // Milliseconds do wrap at 32 bits: 4294968296 reads as 1000, while the tics go on
        // counting.
        EXPECT_EQ(I_MillisecondsSinceStart(), (uint32_t)c.ms) << c.ms;
    }
}

TEST_F(ClockTest, ZeroTicksLeaveTheBaseUntaken)
{
    // A reading of 0 cannot become the base, so it is taken at 700, and 1700 then reads as 1000 ms
    // or 35 tics.
    fake_now = 0;
    EXPECT_EQ(I_MillisecondsSinceStart(), 0u);
    fake_now = 700;
    EXPECT_EQ(I_MillisecondsSinceStart(), 0u);   // the base is taken now
    fake_now = 1700;
    EXPECT_EQ(I_MillisecondsSinceStart(), 1000u);
    EXPECT_EQ(I_TicsSinceStart(), 35u);
}

TEST_F(ClockTest, WaitRetracesSleepsSeventiethsOfASecond)
{
    // The wait is count * 1000 / 70 cut to whole milliseconds: 3 gives 42.86, so 42. Zero and
    // negative counts do not wait.
    struct Case { int32_t count; uint64_t ms; } cases[] = {
        {1, 14}, {70, 1000}, {3, 42}, {0, 0}, {-5, 0},
    };
    for (auto &c : cases) {
        fake_now = 100;
        I_WaitRetraces(c.count);
        EXPECT_EQ(fake_now - 100, c.ms) << c.count;
    }
}

TEST(Clock, RealTicksMove)
{
    I_SetTickSource(nullptr);
    I_StartTimer();
    EXPECT_GT(perf_frequency, 0u);
    I_SleepMs(2);                  // SDL counts from 0 at its start; a reading of 0 takes no base
    I_MillisecondsSinceStart();
    I_SleepMs(20);
    EXPECT_GE(I_MillisecondsSinceStart(), 20u);
}

//
// Emulated DOS memory
//

TEST(DosMemory, SetmemChoosesTheImage)
{
    // Each number is cut to a byte and stored at every second byte, so 1 2 3 4 fill bytes 0, 2, 4
    // and 6: the floor, bytes 0 to 3, becomes 1 | 2 << 16. The list stops at the next switch,
    // numbers may be hex or octal, and junk counts as 0.
    struct Case { std::vector<const char *> args; int32_t floor, ceiling; } cases[] = {
        {{"prog"},                                         1675863,    7341812},
        {{"prog", "-setmem"},                              1675863,    7341812},   // no value
        {{"prog", "-setmem", "dos622"},                    1675863,    7341812},
        {{"prog", "-SETMEM", "DOS71"},                     13176734,   7341157},
        {{"prog", "-setmem", "dosbox"},                    -251658240, 0},
        {{"prog", "-setmem", "0x10", "-nogui", "7"},       16,         0},
        {{"prog", "-setmem", "1", "2", "3", "4", "5", "6"}, 1 | 2 << 16, 3 | 4 << 16},
        {{"prog", "-setmem", "010", "junk", "0X1ff"},      8,          0xff},
    };
    for (auto &c : cases) {
        SetArgs(c.args);
        I_ResetEmulatedDosMemory();
        int32_t floor = 0, ceiling = 0;
        EXPECT_EQ(I_ReadEmulatedDosMemory(0, &floor, 4), 1);
        EXPECT_EQ(I_ReadEmulatedDosMemory(4, &ceiling, 4), 1);
        EXPECT_EQ(floor, c.floor) << c.args.back();
        EXPECT_EQ(ceiling, c.ceiling) << c.args.back();
    }
}

TEST(DosMemory, ReadsOnlyWholeWidthsInsideTheImage)
{
    SetArgs({"prog", "-setmem", "1", "2", "3", "4", "5"});
    I_ResetEmulatedDosMemory();
    uint8_t byte = 0xaa;
    uint16_t half = 0xaaaa;
    EXPECT_EQ(I_ReadEmulatedDosMemory(8, &byte, 1), 1);
    EXPECT_EQ(byte, 5);
    EXPECT_EQ(I_ReadEmulatedDosMemory(8, &half, 2), 1);
    EXPECT_EQ(half, 5);

    uint32_t word = 0xdeadbeef;
    // Refused reads return 0 and leave the destination alone, which the fill value shows.
    EXPECT_EQ(I_ReadEmulatedDosMemory(0, &word, 3), 0);
    EXPECT_EQ(I_ReadEmulatedDosMemory(8, &word, 4), 0);    // would run past the image
    EXPECT_EQ(I_ReadEmulatedDosMemory(-1, &word, 4), 0);
    EXPECT_EQ(word, 0xdeadbeefu);

    // Settled once: a later command line does not change it.
    SetArgs({"prog", "-setmem", "dosbox"});
    EXPECT_EQ(I_ReadEmulatedDosMemory(0, &word, 4), 1);
    EXPECT_EQ(word, 1u | 2u << 16);
}
