/*
 * Tests the video layer from the bottom up: size arithmetic on plain numbers, command-line
 * parsing, frame pacing on a fake clock, then real starts and presents on an SDL driver that needs
 * no screen. The code under test keeps its settings and state in globals, so a test sets them,
 * calls one entry point and reads back globals, SDL's window state or the pixels of the output.
 * The two fixtures put most of those globals back between tests; a test that changes others
 * restores them itself. Paths that end the program run in a child process through EXPECT_EXIT.
 */
#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "d_loop.h"
#include "i_input.h"
#include "i_palette.h"
#include "i_system.h"
#include "i_video.h"
#include "m_argv.h"
#include "temp_dir.h"
#include "v_video.h"
#include "w_wad.h"
#include "wad_writer.h"
#include "z_zone.h"

namespace {

// The program name goes in at index 0, where argument lists conventionally hold it, and -nogui
// goes last. An option given last by a test is therefore followed by -nogui, not by the end of the
// list: {"-width"} becomes three entries.
void SetArgs(std::vector<const char *> args)
{
    args.insert(args.begin(), "qel-vorn");
    args.push_back("-nogui");
    M_SetCommandLine(int32_t(args.size()), args.data());
}

//
// Size arithmetic.
//

TEST(VideoSize, KeepAspect)
{
    // aspect is the height that goes with a width of 320, so 240 means 4:3 and 200 means 8:5. One
    // side is kept and the other shrinks: 1000x500 at 240 allows 500 * 320 / 240 = 666 columns,
    // the fraction dropped, and 1000x1000 at 200 allows 1000 * 200 / 320 = 625 rows.
    struct Case { int32_t w, h, aspect, want_w, want_h; } cases[] = {
        {640,  480,  240, 640, 480},
        {1000, 500,  240, 666, 500},    // too wide: the width gives way
        {1000, 1000, 200, 1000, 625},   // too tall: the height, rounded up
        {800,  600,  200, 800, 500},
        {321,  240,  240, 320, 240},
        {320,  200,  240, 266, 200},
        {100,  1,    240, 1,   1},
    };
    for (auto &c : cases) {
        // The sizes are changed in place, so copies are passed and the case keeps its input for
        // the failure text.
        int32_t w = c.w, h = c.h;
        I_KeepAspect(&w, &h, c.aspect);
        EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h << " aspect " << c.aspect;
        EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h << " aspect " << c.aspect;
    }
}

TEST(VideoSize, UpscaleFactors)
{
    // The factors are whole multiples of the 320x200 screen, rounded up to cover the filled
    // picture: 1440 / 320 = 4.5 gives 5 and 1080 / 200 = 5.4 gives 6. That texture has 1600 * 1200
    // = 1920000 pixels, exactly the second budget; one pixel less drops the height factor to 5. A
    // limit of 1024 a side allows 1024 / 320 = 3 and 1024 / 200 = 5. Below 320 * 200 = 64000
    // pixels, or with a side under 320 or 200, not even 1x1 fits.
    struct Case {
        int32_t out_w, out_h, aspect, max_w, max_h, budget;
        int32_t want_wf, want_hf;
        UpscaleStatus status;
    } cases[] = {
        {1920, 1080, 240, 0,    0,    16000000, 5, 6, UPSCALE_OK},   // filled 1440x1080
        {1920, 1080, 240, 0,    0,    1920000,  5, 6, UPSCALE_OK},
        {1920, 1080, 240, 0,    0,    1919999,  5, 5, UPSCALE_LIMITED},
        {1920, 1080, 240, 0,    0,    64000,    1, 1, UPSCALE_LIMITED},
        {1920, 1080, 240, 0,    0,    63999,    0, 0, UPSCALE_SMALL_BUDGET},
        {1920, 1080, 240, 1024, 1024, 16000000, 3, 5, UPSCALE_LIMITED},
        {1920, 1080, 240, 8192, 0,    16000000, 5, 6, UPSCALE_OK},   // 0: no limit on that side
        {1920, 1080, 240, 100,  8192, 16000000, 0, 0, UPSCALE_NO_TEXTURE},
        {1920, 1080, 240, 8192, 199,  16000000, 0, 0, UPSCALE_NO_TEXTURE},
        {640,  480,  240, 0,    0,    16000000, 2, 3, UPSCALE_OK},
        {640,  400,  200, 0,    0,    16000000, 2, 2, UPSCALE_OK},
        {0,    0,    240, 0,    0,    16000000, 1, 1, UPSCALE_OK},
    };
    for (auto &c : cases) {
        UpscaleChoice got = I_ChooseUpscale(c.out_w, c.out_h, c.aspect, c.max_w, c.max_h, c.budget);
        std::string what = std::to_string(c.out_w) + "x" + std::to_string(c.out_h) + " max "
                           + std::to_string(c.max_w) + "x" + std::to_string(c.max_h) + " budget "
                           + std::to_string(c.budget);
        EXPECT_EQ(got.status, c.status) << what;
        // The factors mean something only with these two statuses; the zeros in the failing rows
        // are placeholders and are not compared.
        if (c.status == UPSCALE_OK || c.status == UPSCALE_LIMITED) {
            EXPECT_EQ(got.width_factor, c.want_wf) << what;
            EXPECT_EQ(got.height_factor, c.want_hf) << what;
        }
    }
}

TEST(VideoSize, PictureRect)
{
    // The picture is the largest one in the aspect, centred. With integer set its size is a whole
    // multiple of 320 by aspect: 1080 / 240 = 4 gives 1280x960, leaving (1920 - 1280) / 2 = 320
    // columns and 60 rows on each side. In a 300x200 output the multiple stays at 1, so the origin
    // turns negative, (300 - 320) / 2 = -10, and the picture hangs over the edges.
    struct Case {
        int32_t out_w, out_h, aspect;
        bool integer;
        VideoRect want;
    } cases[] = {
        {1920, 1080, 240, false, {240, 0, 1440, 1080}},
        {1920, 1080, 240, true,  {320, 60, 1280, 960}},
        {1000, 500,  200, false, {100, 0, 800, 500}},
        {800,  1000, 240, false, {0, 200, 800, 600}},
        {640,  480,  240, true,  {0, 0, 640, 480}},
        {1000, 700,  240, true,  {180, 110, 640, 480}},
        {300,  200,  240, true,  {-10, -20, 320, 240}},   // never below 1x
    };
    for (auto &c : cases) {
        VideoRect r = I_PictureRect(c.out_w, c.out_h, c.aspect, c.integer);
        EXPECT_EQ(r.x, c.want.x) << c.out_w << "x" << c.out_h << " integer " << c.integer;
        EXPECT_EQ(r.y, c.want.y) << c.out_w << "x" << c.out_h << " integer " << c.integer;
        EXPECT_EQ(r.w, c.want.w) << c.out_w << "x" << c.out_h << " integer " << c.integer;
        EXPECT_EQ(r.h, c.want.h) << c.out_w << "x" << c.out_h << " integer " << c.integer;
    }
}

TEST(VideoSize, CenteredOrigin)
{
    // The display's own origin is added to half the spare room: on the display at 1920, x is 1920
    // + (1280 - 640) / 2 = 2240. A window larger than the display stays at the display's origin
    // instead of going negative, unlike the result of I_FitWindowOrigin for such a window.
    struct Case { int32_t dx, dy, dw, dh, w, h, want_x, want_y; } cases[] = {
        {0,    0, 1920, 1080, 640,  480,  640,  300},
        {1920, 0, 1280, 1024, 640,  480,  2240, 272},
        {0,    0, 641,  481,  640,  480,  0,    0},     // a difference of 1 is not halved
        {0,    0, 1024, 768,  1920, 1080, 0,    0},     // larger than the display
    };
    for (auto &c : cases) {
        WindowOrigin o = I_CenteredOrigin(c.dx, c.dy, c.dw, c.dh, c.w, c.h);
        EXPECT_EQ(o.x, c.want_x) << c.dw << "x" << c.dh << " window " << c.w << "x" << c.h;
        EXPECT_EQ(o.y, c.want_y) << c.dw << "x" << c.dh << " window " << c.w << "x" << c.h;
    }
}

TEST(VideoSize, FitWindowOrigin)
{
    // two stub displays side by side, the second smaller and lower
    const VideoRect displays[] = {{0, 0, 1280, 1024}, {1280, 200, 1024, 768}};
    // A window that fits is moved just far enough to lie whole on one display; one that is too
    // large on an axis is centred on that axis. At x 2000 the window would end at 2640, past the
    // second display's edge at 2304, so it moves to 2304 - 640 = 1664. A width of 1600 on the
    // first gives (1280 - 1600) / 2 = -160 while y stays at 100. The last row lies near the top of
    // the int32_t range, where a squared distance no longer fits 32 bits.
    struct Case { const char *what; int32_t x, y, w, h, want_x, want_y; } cases[] = {
        {"whole on the first",            320,  272, 640,  480,  320,  272},
        {"whole on the second",           1500, 300, 640,  480,  1500, 300},
        {"the first's place, larger",     320,  272, 1280, 960,  0,    64},
        {"off the second's right",        2000, 300, 640,  480,  1664, 300},
        {"above and left of both",        -50,  -40, 640,  480,  0,    0},
        {"across both: onto the nearer",  1000, 300, 640,  480,  1280, 300},
        {"wider than both",               100,  100, 1600, 600,  -160, 100},
        {"far off, no wrap",              0x7FFF0000, 0x7FFF0000, 640, 480, 1664, 488},
    };
    for (const Case &c : cases) {
        WindowOrigin o = I_FitWindowOrigin(c.x, c.y, c.w, c.h, displays, 2);
        EXPECT_EQ(o.x, c.want_x) << c.what;
        EXPECT_EQ(o.y, c.want_y) << c.what;
    }
    // With no displays to fit to, the position comes back unchanged and the null list is not an
    // error.
    WindowOrigin none = I_FitWindowOrigin(5000, 5000, 640, 480, nullptr, 0);
    EXPECT_EQ(none.x, 5000);
    EXPECT_EQ(none.y, 5000);
}

TEST(VideoArgs, SizesAndModes)
{
    // A size that is accepted also switches to windowed mode, and the side not named follows from
    // the aspect: width 800 gives 600 rows at 4:3 but 500 at 8:5. A value that is no number, zero
    // or far too large leaves both size and mode alone; for a height of 2000000000 the 4:3 width
    // would be about 2.67 billion, past int32_t. The -1 to -3 options give multiples of 320x200
    // whatever the aspect setting, so -3 is 960x600.
    struct Case {
        std::vector<const char *> args;
        int32_t aspect_correct;
        int32_t want_full, want_w, want_h;
    } cases[] = {
        {{},                                   1, 1, 640, 480},
        {{"-width", "800"},                    1, 0, 800, 600},
        {{"-width", "800"},                    0, 0, 800, 500},
        {{"-height", "600"},                   1, 0, 800, 600},
        {{"-height", "600"},                   0, 0, 960, 600},
        {{"-fullscreen", "-window"},           1, 1, 640, 480},   // the fixed order decides
        {{"-nofullscreen"},                    1, 0, 640, 480},
        {{"-geometry", "1024x768"},            1, 0, 1024, 768},
        {{"-geometry", "wide"},                1, 1, 640, 480},
        {{"-2", "-width", "800"},              1, 0, 640, 400},   // -2 is looked at last
        {{"-1", "-3"},                         1, 0, 960, 600},
        {{"-width"},                           1, 1, 640, 480},   // no value follows
        {{"-width", "abc"},                    1, 1, 640, 480},
        {{"-width", "0"},                      1, 1, 640, 480},
        {{"-height", "2000000000"},            1, 1, 640, 480},
        {{"-WIDTH", "800"},                    1, 0, 800, 600},
    };
    for (auto &c : cases) {
        SetArgs(c.args);
        // Parsing writes just the globals that an option concerns, so they are set afresh for each
        // case; otherwise a size from one case would show up in the next.
        fullscreen = 1;
        window_width = 640;
        window_height = 480;
        aspect_ratio_correct = c.aspect_correct;
        I_ParseVideoArgs();
        std::string what;
        for (const char *a : c.args)
            what += std::string(a) + " ";
        EXPECT_EQ(fullscreen, c.want_full) << what;
        EXPECT_EQ(window_width, c.want_w) << what;
        EXPECT_EQ(window_height, c.want_h) << what;
    }
    // The flag is worked out anew by each parse: a second parse without the option clears it
    // again.
    SetArgs({"-nomouse"});
    I_ParseVideoArgs();
    EXPECT_TRUE(nomouse);
    SetArgs({});
    I_ParseVideoArgs();
    EXPECT_FALSE(nomouse);
    aspect_ratio_correct = 1;
}

//
// Frame pacing against a fake clock: the performance counter ticks at
// perf_frequency, every reading costs 10 of its counts, and a sleep moves both
// it and the millisecond clock on.
//

uint64_t fake_counter;
// Tests move this one by hand to let time pass without touching the performance counter.
uint64_t fake_ms;
// Sum of the milliseconds asked for since a test last zeroed it. The pacing tests use it to tell
// time slept from time spun away.
uint32_t slept_ms;
int32_t  counter_reads;

// The lower bound of 1 keeps FakeTicks from dividing by zero when the frequency is below 1000. At
// 1000000 a millisecond is 1000 counts.
uint64_t CountsPerMs() { return perf_frequency >= 1000 ? perf_frequency / 1000 : 1; }
// The counter has to move on by itself: a loop that spins until a deadline would never end if
// repeated readings returned the same value.
uint64_t FakeCounter()
{
    ++counter_reads;
    fake_counter += 10;
    return fake_counter;
}
// Both clocks must agree, so the counter's progress is converted and added. Time slept or worked
// through the counter thus reaches the tick clock too, while a change to fake_ms stays out of the
// counter.
uint64_t FakeTicks() { return fake_ms + fake_counter / CountsPerMs(); }
void FakeSleep(uint32_t ms)
{
    slept_ms += ms;
    fake_counter += ms * CountsPerMs();
}

// Installs the fake clocks and a 50 frames per second limit, and forgets the pacing history, so
// the exact sleep times below can be computed from known start values.
class Pacing : public ::testing::Test {
protected:
    // The frequency belongs to the real counter, so the value found before the test is kept here
    // and put back afterwards; other tests would otherwise pace with the wrong unit.
    uint64_t saved_frequency = 0;

    void SetUp() override
    {
        saved_frequency = perf_frequency;
        perf_frequency = 1000000;   // counts are microseconds
        fake_counter = 5000000;
        fake_ms = 1000;
        slept_ms = 0;
        counter_reads = 0;
        I_SetTickSource(FakeTicks, FakeSleep);
        I_SetPerformanceCounter(FakeCounter);
        I_ResetPacingForTest();
        qel_fpslimit = 50;   // 20000 us a frame
    }
    void TearDown() override
    {
        // The fakes are dropped before the real frequency returns, so a fake counter is not left
        // running under a unit it was not set up for.
        I_SetPerformanceCounter(nullptr);
        I_SetTickSource(nullptr);
        perf_frequency = saved_frequency;
        qel_fpslimit = 60;
    }
};

TEST_F(Pacing, TicFraction)
{
    // There are 35 tics in a second, and the result is the part of the current tic gone by, in
    // 65536ths. For 14 ms: 14 * 35 = 490 thousandths of a tic, and 490 * 65536 / 1000 = 32112. For
    // 29 ms the product is 1015, one whole tic and 15 thousandths, which gives 983. The last row
    // needs a 64-bit product; wrapped to 32 bits it would give 17104 instead of 21299.
    struct Case { uint32_t ms; int32_t want; } cases[] = {
        {0, 0}, {14, 32112}, {28, 64225}, {29, 983}, {999, 63242}, {1000, 0},
        {4294967295u, 21299},
    };
    for (auto &c : cases)
        EXPECT_EQ(I_TicFraction(c.ms), c.want) << c.ms;
}

TEST_F(Pacing, FramesAreAtLeastTheTargetApart)
{
    I_PaceFrame();   // the first frame starts the count and waits one target
    uint64_t first = fake_counter;
    // From the first reading there are 20000 us to go, which is 20 whole milliseconds; one is held
    // back and spun, leaving 19 to sleep.
    EXPECT_EQ(slept_ms, 19u);   // whole milliseconds, the last one spun away
    // 5000010 is the first reading: the start value of 5000000 plus the 10 counts that reading
    // costs. The upper bound of 20100 leaves room for a few readings made by the spin.
    EXPECT_GE(first - 5000010, 20000u);
    EXPECT_LT(first - 5000010, 20100u);

    // Sleep is the whole milliseconds left, less one. With no work, the reading at the start of
    // the call has already used 10 us, so 19990 us are left: 19 whole milliseconds, 18 slept. With
    // 5000 us of work, 14990 are left and 13 are slept; with 19500, the 490 left are spun.
    struct Case { uint64_t work_us; uint32_t want_sleep; } cases[] = {
        {0,     18},   // the counter's reading is part of the frame
        {5000,  13},
        {19500, 0},   // less than a millisecond left: spin only
        {30000, 0},   // already late: no wait at all
    };
    for (auto &c : cases) {
        // Taken before the work is added, so the distance checked below covers work and wait
        // together, as the time between two frames does.
        uint64_t before = fake_counter;
        fake_counter += c.work_us;
        slept_ms = 0;
        I_PaceFrame();
        EXPECT_EQ(slept_ms, c.want_sleep) << "work " << c.work_us;
        // A frame in time must reach the full target. A late one has no target left to meet, so
        // the check is that the call itself added next to nothing.
        if (c.work_us < 20000)
            EXPECT_GE(fake_counter - before, 20000u) << "work " << c.work_us;
        else
            EXPECT_LT(fake_counter - before - c.work_us, 100u) << "work " << c.work_us;
    }
}

TEST_F(Pacing, NoLimitBelow35StillUpdatesTheFraction)
{
    // 34 is the highest limit that counts as none; zero and negative values behave the same.
    // Without a limit the performance counter is not even read, yet the fraction must still move
    // or uncapped drawing would stand still.
    for (int32_t limit : {34, 0, -5}) {
        qel_fpslimit = limit;
        I_SetTickSource(FakeTicks, FakeSleep);   // a fresh clock base
        counter_reads = 0;
        slept_ms = 0;
        I_PaceFrame();
        EXPECT_EQ(I_FractionalTic, 0) << limit;
        fake_ms += 14;
        I_PaceFrame();
        EXPECT_EQ(I_FractionalTic, 32112) << limit;
        EXPECT_EQ(counter_reads, 0) << limit;
        EXPECT_EQ(slept_ms, 0u) << limit;
    }
}

TEST_F(Pacing, FractionFollowsTheClockBase)
{
    qel_fpslimit = 0;
    I_PaceFrame();
    EXPECT_EQ(I_FractionalTic, 0);   // the base is taken now
    // The advances add up to 14, 28, 29 and 1000 ms since the base. The last is exactly 35 tics,
    // so the fraction is back at 0.
    struct Case { uint64_t advance_ms; int32_t want; } cases[] = {
        {14, 32112}, {14, 64225}, {1, 983}, {971, 0},
    };
    for (auto &c : cases) {
        fake_ms += c.advance_ms;
        I_PaceFrame();
        EXPECT_EQ(I_FractionalTic, c.want) << "after " << c.advance_ms;
    }
}

TEST_F(Pacing, NanosecondCounterPastItsMicrosecondWrap)
{
    // counts times a million pass 2^64 after about 5.1 hours of a nanosecond
    // counter; frames on both sides of that moment are paced all the same
    perf_frequency = 1000000000;
    I_PaceFrame();
    const uint64_t wrap = 18446744073709ull;   // 2^64 / 10^6 counts
    fake_counter += wrap - 3000000;            // 3 ms before it
    I_PaceFrame();                             // hours late: no wait
    fake_counter += 5000000;                   // 5 ms of work, past it
    slept_ms = 0;
    I_PaceFrame();
    // Of the 20 ms, 5 went into work, which leaves 15 less the spun one. The readings can take a
    // little off the 15 and with it a whole millisecond, hence the range.
    EXPECT_GE(slept_ms, 13u);   // the rest of the 20 ms, less the spun millisecond
    EXPECT_LE(slept_ms, 14u);
}

//
// Start and present, headless.
//

constexpr uint8_t kRed = 200, kGreen = 100, kBlue = 40;   // unchanged by gamma row 10

// Starts video for real, windowed at 640x480 unless a test says otherwise. Tests load a palette
// before I_StartVideo, as a start without PLAYPAL is fatal, and write ScreenBuffer after it, since
// the buffer belongs to the surface the start creates.
class VideoUp : public ::testing::Test {
protected:
    std::string dir;

    // The zone memory is set up once for the whole suite and shared by its tests, while lumps and
    // settings are reset for each test.
    static void SetUpTestSuite()
    {
        SetArgs({});
        Z_InitForTest(4 << 20);
    }

    void SetUp() override
    {
        SetArgs({});
        W_ResetForTest();
        dir = TMP_MakeDir("videotest");
        fullscreen = 0;
        window_width = 640;
        window_height = 480;
        // Zero stands for no saved position and makes the start compute a centred one; the start
        // then writes the result back here, so a leftover value would change the next test's
        // placement.
        window_position_x = 0;
        window_position_y = 0;
        aspect_ratio_correct = 1;
        smooth_scaling = 0;
        integer_scaling = 0;
        max_scaling_buffer_pixels = 16000000;
        qel_uncapped_fps = 0;
        qel_gamma = 10;
        qel_resize_delay = 35;
        singletics = 0;
        endTextMode = false;
        window_state = WindowState{};
        // Zeroing the state also clears this flag, which would describe the window as minimised.
        window_state.not_minimised = 1;
        I_SetTicDots(false);
        I_ResetPacingForTest();
        DiskActivityBytes = 0;
    }
    void TearDown() override
    {
        // Closing again is harmless for tests that have closed the video themselves, and it covers
        // those that an ASSERT ended halfway.
        I_CloseVideo();
        I_SetTickSource(nullptr);
        W_ResetForTest();
        // The directory goes last, after the lumps read from the wad inside it have been dropped.
        TMP_RemoveTree(dir);
    }

    // A palette is 256 colours of 3 bytes, 768 in all, and PLAYPAL holds 14 of them. Only colour
    // 1, at bytes 3 to 5, gets a value and the rest is black, so filling the screen with 1 makes
    // the picture differ from the letterbox. The length can be cut to test a lump that is too
    // short.
    void LoadPalette(int32_t length = 768 * 14)
    {
        Bytes pal(length, 0);
        if (length >= 6) {
            pal[3] = kRed;
            pal[4] = kGreen;
            pal[5] = kBlue;
        }
        WadWriter wad;
        wad.iwad = true;
        WADW_AddLump(wad, "PLAYPAL", pal);
        LoadWad(wad);
    }
    // An ASSERT that fails in here leaves just this helper, not the test that called it; the test
    // then goes on without the lumps.
    void LoadWad(const WadWriter &wad)
    {
        std::string path = dir + "/pal.wad";
        ASSERT_TRUE(WADW_WriteFile(wad, path));
        ASSERT_NE(W_AddWadFile(path.c_str()), nullptr);
        W_BuildLumpHash();
    }

    // The shown picture as RGBA, read before any present.
    std::vector<uint8_t> Shown(int32_t *w, int32_t *h)
    {
        // The size is asked from the renderer and not taken from the settings, so callers can
        // compare it with the window they expect.
        I_GetRendererOutputSize(w, h);
        std::vector<uint8_t> rgba(size_t(*w) * *h * 4);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // The read draws the frame from ScreenBuffer first, so a test sees what it has just
        // written there, and a pending palette change is taken up as well.
        EXPECT_TRUE(I_ReadScreenPixels(0, 0, *w, *h, rgba.data(), *w * 4));
        return rgba;
    }
};

TEST_F(VideoUp, StartsWindowedWithABlackScreen)
{
    LoadPalette();
    I_StartVideo();
    ASSERT_TRUE(I_VideoIsUp());
    ASSERT_NE(game_window.window, nullptr);
    EXPECT_EQ(window_state.window_id, SDL_GetWindowID(game_window.window));

    // the drawers write straight into the video's 8-bit surface, cleared
    for (int32_t i = 0; i < SCREENBYTES; i++)
        ASSERT_EQ(ScreenBuffer[i], 0) << i;

    int w, h;
    // The smallest window shows the screen once: 320 wide and, with aspect correction on, 240 high
    // instead of 200.
    SDL_GetWindowMinimumSize(game_window.window, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);

    // a computed position, the display's centre less half the window, is
    // stored for the configuration file
    SDL_Rect display;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
    EXPECT_EQ(window_position_x, display.x + (display.w - 640) / 2);
    EXPECT_EQ(window_position_y, display.y + (display.h - 480) / 2);
    int at_x, at_y;
    SDL_GetWindowPosition(game_window.window, &at_x, &at_y);
    EXPECT_EQ(at_x, window_position_x);
    EXPECT_EQ(at_y, window_position_y);

    // the software renderer names no maximum texture size, which sets no limit
    SDL_RendererInfo info;
    ASSERT_EQ(SDL_GetRendererInfo(game_window.renderer, &info), 0);
    EXPECT_EQ(info.max_texture_width, 0);
    EXPECT_EQ(info.max_texture_height, 0);

    // Written after the start and read back through the copy function, which shows that both work
    // on the same buffer.
    uint8_t copy[SCREENBYTES];
    ScreenBuffer[1234] = 77;
    I_CopyScreenTo(copy);
    EXPECT_EQ(copy[1234], 77);
}

TEST_F(VideoUp, PlacesTheWindow)
{
    LoadPalette();
    // Display bounds can be read only while SDL's video part is up. SDL counts starts and stops,
    // so the matching quit leaves it down again and I_StartVideo begins from nothing.
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_Rect display;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);

    // no position of its own: the display's centre less half the window
    const int32_t cx = display.x + (display.w - 640) / 2, cy = display.y + (display.h - 480) / 2;
    struct Case { int32_t full, pos_x, pos_y, want_x, want_y; } cases[] = {
        {0, 0,   0,  cx,  cy},
        {0, 100, 0,  cx,  cy},   // either at 0 recomputes both
        {0, 100, 50, 100, 50},
        {1, 0,   0,  cx,  cy},
    };
    for (auto &c : cases) {
        fullscreen = c.full;
        qel_startup_delay = 0;
        window_position_x = c.pos_x;
        window_position_y = c.pos_y;
        I_StartVideo();
        EXPECT_EQ(window_position_x, c.want_x) << c.full << " " << c.pos_x << "," << c.pos_y;
        EXPECT_EQ(window_position_y, c.want_y) << c.full << " " << c.pos_x << "," << c.pos_y;
        // Desktop full screen includes the bit of plain full screen, so this test holds for either
        // kind.
        EXPECT_EQ((SDL_GetWindowFlags(game_window.window) & SDL_WINDOW_FULLSCREEN) != 0, c.full != 0);
        I_CloseVideo();
    }
    qel_startup_delay = 35;
    qel_gamma = 10;
    qel_colorblind = 0;
}

// The position saved for a centred window is reused by a window of another
// size, which must still fit on the display (the dummy driver's one); the
// saved position stays as it was, and a full screen start leaves it alone.
TEST_F(VideoUp, ASavedPositionIsMovedSoThatAWindowOfAnotherSizeFits)
{
    LoadPalette();
    qel_startup_delay = 0;
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_Rect display;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The positions expected below are worked out for a display of 1024x768 at 0,0; on another one
    // they would be wrong, so the test stops here.
    ASSERT_EQ(display.x, 0);
    ASSERT_EQ(display.y, 0);
    ASSERT_EQ(display.w, 1024);
    ASSERT_EQ(display.h, 768);

    // The order of the cases matters: the first finds no saved position and stores (1024 - 640) /
    // 2 = 192 and (768 - 480) / 2 = 144, and the others reuse these. At 192 a width of 960 would
    // end at 1152, so it moves to 1024 - 960 = 64, and y likewise to 768 - 720 = 48. A window of
    // 1280 is centred at (1024 - 1280) / 2 = -128. The -1 values are not compared.
    struct Case { int32_t full, w, h, at_x, at_y; } cases[] = {
        {0, 640,  480,  192,  144},   // computed: centred, and saved
        {0, 960,  720,  64,   48},    // pulled in at the far edges
        {0, 640,  480,  192,  144},   // fits where it was saved
        {0, 1280, 960,  -128, -96},   // larger than the display: centred
        {1, 1024, 768,  -1,   -1},    // a full screen of the display's size
    };
    for (const Case &c : cases) {
        fullscreen = c.full;
        fullscreen_width = c.full ? c.w : 0;
        fullscreen_height = c.full ? c.h : 0;
        window_width = c.w;
        window_height = c.h;
        I_StartVideo();
        EXPECT_EQ(window_position_x, 192) << c.w << "x" << c.h;
        EXPECT_EQ(window_position_y, 144) << c.w << "x" << c.h;
        int at_x, at_y;
        SDL_GetWindowPosition(game_window.window, &at_x, &at_y);
        if (!c.full) {
            EXPECT_EQ(at_x, c.at_x) << c.w << "x" << c.h;
            EXPECT_EQ(at_y, c.at_y) << c.w << "x" << c.h;
        }
        I_CloseVideo();
    }
    fullscreen = 0;
    fullscreen_width = fullscreen_height = 0;
    qel_startup_delay = 35;
}

TEST_F(VideoUp, KeepsTheConfiguredSizeInTheAspect)
{
    LoadPalette();
    window_width = 1000;
    window_height = 500;
    aspect_ratio_correct = 0;
    I_StartVideo();
    // Without aspect correction the shape is 320 to 200, so 500 rows allow 500 * 320 / 200 = 800
    // columns, and the start stores the reduced width back in the setting.
    EXPECT_EQ(window_width, 800);
    EXPECT_EQ(window_height, 500);
    int w, h;
    SDL_GetWindowMinimumSize(game_window.window, &w, &h);
    EXPECT_EQ(h, 200);
}

// Every pixel of the output: the picture where I_PictureRect puts it, black
// letterbox around it. The edges of a scaled picture may round either way.
TEST_F(VideoUp, PresentsThePictureWhereTheArithmeticSays)
{
    LoadPalette();
    struct Case {
        int32_t win_w, win_h, aspect_correct, integer, smooth;
    } cases[] = {
        {640,  480, 1, 0, 0},
        {1000, 600, 1, 0, 0},
        {1000, 600, 1, 1, 0},
        {1000, 700, 1, 1, 1},
        {900,  900, 0, 0, 1},
        {700,  450, 0, 1, 0},
    };
    for (auto &c : cases) {
        aspect_ratio_correct = c.aspect_correct;
        integer_scaling = c.integer;
        smooth_scaling = c.smooth;
        I_StartVideo();
        // The size is set behind the game's back and no resize is marked as pending, so the window
        // keeps its odd shape and gets a letterbox. The upscaled texture has to be made again for
        // the new size, since it was chosen for the old one.
        SDL_SetWindowSize(game_window.window, c.win_w, c.win_h);
        CreateUpscaledTexture(0);
        memset(ScreenBuffer, 1, SCREENBYTES);

        int32_t w, h;
        std::vector<uint8_t> rgba = Shown(&w, &h);
        ASSERT_EQ(w, c.win_w);
        ASSERT_EQ(h, c.win_h);
        VideoRect r = I_PictureRect(w, h, c.aspect_correct ? 240 : 200, c.integer);
        int32_t bad = 0;
        for (int32_t y = 0; y < h; y++) {
            for (int32_t x = 0; x < w; x++) {
                // A rim of about a pixel on both sides of the picture's edge is left unchecked. In
                // a 1000x600 window at 4:3 the picture is 800 wide from column 100: columns 101 to
                // 898 must show the colour, those below 99 or above 900 must be black.
                bool inside = x >= r.x + 1 && x < r.x + r.w - 1 && y >= r.y + 1 && y < r.y + r.h - 1;
                bool outside = x < r.x - 1 || x > r.x + r.w || y < r.y - 1 || y > r.y + r.h;
                const uint8_t *p = &rgba[(size_t(y) * w + x) * 4];
                if (inside && (p[0] != kRed || p[1] != kGreen || p[2] != kBlue || p[3] != 255))
                    ++bad;
                if (outside && (p[0] != 0 || p[1] != 0 || p[2] != 0))
                    ++bad;
            }
        }
        // Wrong pixels are counted and reported once for a case; a check on each pixel could print
        // hundreds of thousands of failures.
        EXPECT_EQ(bad, 0) << c.win_w << "x" << c.win_h << " aspect " << c.aspect_correct
                          << " integer " << c.integer << " smooth " << c.smooth;
        I_ShowFrame();
    }
}

// With the software renderer the frame is scaled here, not by SDL: every
// pixel of the window, picture and letterbox, is the one SDL's own stretch
// of the frame shows.
TEST_F(VideoUp, ScaledPictureIsSdlsStretchPixelForPixel)
{
    // Red alone tells the 256 colours apart, so a pixel taken from the wrong place in the frame
    // shows up as another colour.
    Bytes pal(768 * 14, 0);
    for (int32_t i = 0; i < 256; i++) {
        pal[i * 3] = uint8_t(i);
        pal[i * 3 + 1] = uint8_t(255 - i);
        pal[i * 3 + 2] = uint8_t(i * 37);
    }
    WadWriter wad;
    wad.iwad = true;
    WADW_AddLump(wad, "PLAYPAL", pal);
    LoadWad(wad);

    // resized by the game (kept in the aspect, as a player's drag ends), or
    // held at a size by the window system, or full screen; each under a
    // brightness level and colour-vision filter of its own
    enum How { GAME, HELD, FULL };
    struct Case {
        How     how;
        int32_t win_w, win_h, aspect_correct, integer, gamma, colorblind;
    } cases[] = {
        {GAME, 640,  480,  1, 0, 10, 0},
        {GAME, 640,  480,  0, 0, 0,  1},
        {GAME, 640,  480,  1, 1, 14, 2},
        {GAME, 1000, 700,  1, 0, 3,  3},
        {GAME, 1000, 700,  0, 1, 10, 0},
        {GAME, 1440, 1080, 1, 0, 7,  1},
        {HELD, 1000, 700,  1, 0, 10, 2},
        {HELD, 1000, 700,  0, 0, 12, 0},
        {HELD, 1000, 700,  1, 1, 10, 3},
        {HELD, 1920, 1080, 1, 0, 1,  0},
        {HELD, 1920, 1080, 0, 1, 10, 0},
        {HELD, 402,  301,  1, 0, 10, 0},   // SDL's copy falls a column short of its viewport
        {HELD, 333,  1000, 1, 0, 10, 0},   // bars above and below
        {HELD, 959,  241,  0, 1, 10, 0},
        {HELD, 321,  239,  1, 1, 5,  2},   // a whole multiple larger than the window: clipped
        {HELD, 300,  200,  1, 0, 10, 0},   // smaller than the frame: columns and rows left out
        {HELD, 250,  150,  0, 0, 10, 0},
        {FULL, 0,    0,    1, 0, 10, 1},   // the display's size
        {FULL, 0,    0,    0, 1, 10, 0},
    };
    qel_startup_delay = 0;
    for (const Case &c : cases) {
        fullscreen = c.how == FULL;
        aspect_ratio_correct = c.aspect_correct;
        integer_scaling = c.integer;
        qel_gamma = c.gamma;
        qel_colorblind = c.colorblind;
        I_StartVideo();
        if (c.how != FULL) {
            // The start set a minimum size, and SDL would not let the window go below it; 300x200
            // could not be tested otherwise.
            SDL_SetWindowMinimumSize(game_window.window, 1, 1);
            SDL_SetWindowSize(game_window.window, c.win_w, c.win_h);
            // Only a pending resize makes I_PresentFrame bring the window into the aspect, turning
            // 1000x700 at 4:3 into 933x700. A held window keeps its size and gets bars. The time
            // lies a second back, well past the delay of 35.
            window_state.resize_pending = c.how == GAME;
            window_state.resize_time = SDL_GetTicks() - 1000;
            I_PresentFrame();
        }
        // Neighbours in a row differ by 7 give or take 4, and neighbours in a column by 13 give or
        // take 4, so never by 0, even after the wrap to 8 bits. A shift by a single column or row
        // therefore changes the colours.
        for (int32_t y = 0; y < 200; y++)
            for (int32_t x = 0; x < 320; x++)
                ScreenBuffer[y * 320 + x] = uint8_t(x * 7 + y * 13 + (x * y) % 5);

        int32_t w, h;
        std::vector<uint8_t> own = Shown(&w, &h);
        // The same frame is read twice, once by each way of scaling, with nothing changed in
        // between; the switch goes back at once so that later starts are not affected.
        I_ForceSdlScaling(true);
        int32_t sdl_w, sdl_h;
        std::vector<uint8_t> sdl = Shown(&sdl_w, &sdl_h);
        I_ForceSdlScaling(false);
        ASSERT_EQ(w, sdl_w);
        ASSERT_EQ(h, sdl_h);

        // a read outside SDL's viewport leaves the buffer as it was: compare colours
        int32_t bad = 0, first = -1;
        for (size_t i = 0; i < size_t(w) * h; i++) {
            if (memcmp(&own[i * 4], &sdl[i * 4], 3) != 0) {
                if (first < 0)
                    first = int32_t(i);
                ++bad;
            }
        }
        // One message for a case gives the count and the first differing pixel, turned back from
        // its index into column and row.
        EXPECT_EQ(bad, 0) << w << "x" << h << " aspect " << c.aspect_correct << " integer " << c.integer
                          << " gamma " << c.gamma << " filter " << c.colorblind
                          << ": first at " << (first < 0 ? 0 : first % w) << "," << (first < 0 ? 0 : first / w);
        // the shown picture is the own scaling's again
        std::vector<uint8_t> again = Shown(&w, &h);
        EXPECT_EQ(again, own);
        I_CloseVideo();
    }
    qel_startup_delay = 35;
}

// With vga_porch_flash the letterbox shows palette colour 0, as SDL's clear
// in the draw colour showed it.
TEST_F(VideoUp, PorchFlashColoursTheLetterbox)
{
    Bytes pal(768 * 14, 0);
    pal[0] = kRed;
    pal[1] = kGreen;
    pal[2] = kBlue;
    pal[5 * 3 + 1] = kGreen;   // the picture: colour 5
    WadWriter wad;
    wad.iwad = true;
    WADW_AddLump(wad, "PLAYPAL", pal);
    LoadWad(wad);
    vga_porch_flash = 1;
    I_StartVideo();
    SDL_SetWindowSize(game_window.window, 1000, 600);   // bars left and right
    memset(ScreenBuffer, 5, SCREENBYTES);
    palette_changed = true;
    I_PresentFrame();
    int32_t w, h;
    std::vector<uint8_t> rgba = Shown(&w, &h);
    // Cleared before the checks, since an ASSERT that fails ends the test and the fixture does not
    // reset this flag.
    vga_porch_flash = 0;
    ASSERT_EQ(w, 1000);
    // In 1000x600 the picture is 800 wide, which leaves bars of 100 columns. Column 2 of the
    // middle row is thus in the left bar and column 500 in the picture.
    VideoRect r = I_PictureRect(w, h, 240, false);
    ASSERT_GT(r.x, 0);
    const uint8_t *bar = &rgba[(size_t(h / 2) * w + 2) * 4];
    const uint8_t *picture = &rgba[(size_t(h / 2) * w + w / 2) * 4];
    EXPECT_TRUE(bar[0] == kRed && bar[1] == kGreen && bar[2] == kBlue)
        << int(bar[0]) << "," << int(bar[1]) << "," << int(bar[2]);
    EXPECT_TRUE(picture[0] == 0 && picture[1] == kGreen && picture[2] == 0)
        << int(picture[0]) << "," << int(picture[1]) << "," << int(picture[2]);
}

TEST_F(VideoUp, ShowsPaletteChanges)
{
    LoadPalette();
    I_StartVideo();
    memset(ScreenBuffer, 1, SCREENBYTES);
    I_ShowFrame();

    uint8_t pal[768] = {};
    pal[3] = 60;
    pal[4] = 120;
    pal[5] = 180;
    // Applying a palette just stores it and raises the flag. The colours reach the picture with
    // the next draw, here the read in Shown, which lowers the flag again.
    I_ApplyPalette(pal, 0);
    EXPECT_TRUE(palette_changed);
    int32_t w, h;
    std::vector<uint8_t> rgba = Shown(&w, &h);
    EXPECT_FALSE(palette_changed);
    const uint8_t *p = &rgba[(size_t(h / 2) * w + w / 2) * 4];
    EXPECT_EQ(p[0], 60);
    EXPECT_EQ(p[1], 120);
    EXPECT_EQ(p[2], 180);
}

TEST_F(VideoUp, TicDotsCountTheTicsBetweenFrames)
{
    LoadPalette();
    fake_ms = 1000;
    fake_counter = 0;
    I_SetTickSource(FakeTicks, FakeSleep);
    I_StartVideo();
    I_SetTicDots(true);
    I_PresentFrame();   // takes the clock base

    auto lit = [] {
        int32_t n = 0;
        for (int32_t k = 0; k < 20; k++) {
            // 63680 is 199 * 320, the start of the last screen row; the 20 dots stand 4 pixels
            // apart from there.
            uint8_t v = ScreenBuffer[63680 + 4 * k];
            EXPECT_TRUE(v == 0 || v == 255) << k;
            if (v == 255) {
                EXPECT_EQ(n, k) << "dots are lit from the left";
                ++n;
            }
        }
        return n;
    };
    // A dot stands for a tic since the frame before. 143 ms are 143 * 35 / 1000 = 5 tics; 29 ms
    // more make 172, or 6 tics in all, so one is new. Ten seconds are 350 tics, cut to the 20 dots
    // there are.
    struct Case { uint64_t advance_ms; int32_t want; } cases[] = {
        {143, 5}, {0, 0}, {29, 1}, {10000, 20},
    };
    for (auto &c : cases) {
        fake_ms += c.advance_ms;
        I_PresentFrame();
        EXPECT_EQ(lit(), c.want) << "after " << c.advance_ms << " ms";
    }
}

TEST_F(VideoUp, FractionOnlyWithUncappedAndWithoutSingleTics)
{
    LoadPalette();
    fake_ms = 1000;
    fake_counter = 0;
    I_SetTickSource(FakeTicks, FakeSleep);
    I_StartVideo();
    I_PresentFrame();
    // No limit, so a present that paces its frame does not wait.
    qel_fpslimit = 0;

    struct Case { int32_t uncapped, single; bool updates; } cases[] = {
        {0, 0, false}, {1, 1, false}, {1, 0, true},
    };
    for (auto &c : cases) {
        qel_uncapped_fps = c.uncapped;
        singletics = c.single;
        // A fraction lies between 0 and 65535, so -1 can remain only if the present did not update
        // it.
        I_FractionalTic = -1;
        fake_ms += 14;
        I_PresentFrame();
        EXPECT_EQ(I_FractionalTic != -1, c.updates) << c.uncapped << " " << c.single;
    }
    qel_fpslimit = 60;
}

TEST_F(VideoUp, MeasuresTheFrameRate)
{
    LoadPalette();
    fake_ms = 1000;
    fake_counter = 0;
    I_SetTickSource(FakeTicks, FakeSleep);
    I_StartVideo();
    I_PresentFrame();   // takes the clock's base
    for (int32_t i = 0; i < 10; i++) {
        fake_ms += 25;
        I_PresentFrame();
    }
    // eleven frames in 250 ms
    EXPECT_EQ(I_MeasuredFps, 44);
    EXPECT_EQ(frameRateCounter, 44);
    for (int32_t i = 0; i < 5; i++) {
        fake_ms += 50;
        I_PresentFrame();
    }
    EXPECT_EQ(I_MeasuredFps, 20);
}

TEST_F(VideoUp, ResizeWaitsForTheWindowToRest)
{
    LoadPalette();
    I_StartVideo();
    SDL_SetWindowSize(game_window.window, 1000, 500);

    // Flag and time are set by hand, so the result does not depend on which events SDL delivers or
    // when. The huge delay then keeps the resize waiting however slowly the test runs.
    window_state.resize_pending = 1;
    window_state.resize_time = SDL_GetTicks();
    qel_resize_delay = 100000;
    DiskActivityBytes = 5;
    I_PresentFrame();
    EXPECT_EQ(DiskActivityBytes, 5) << "nothing is presented during the delay";
    EXPECT_EQ(window_state.resize_pending, 1);

    qel_resize_delay = 35;
    window_state.resize_time = SDL_GetTicks() - 1000;
    I_PresentFrame();
    EXPECT_EQ(DiskActivityBytes, 0);
    EXPECT_EQ(window_state.resize_pending, 0);
    // Once the window has rested, its size is brought into the aspect, 500 * 320 / 240 = 666
    // columns, and goes to the setting as well as to the window itself.
    EXPECT_EQ(window_width, 666);
    EXPECT_EQ(window_height, 500);
    int w, h;
    SDL_GetWindowSize(game_window.window, &w, &h);
    EXPECT_EQ(w, 666);
    EXPECT_EQ(h, 500);
}

TEST_F(VideoUp, WindowWatchNeverShowsAHalfDrawnFrame)
{
    LoadPalette();
    I_StartVideo();
    auto resize = [] {
        SDL_Event ev = {};
        ev.type = SDL_WINDOWEVENT;
        ev.window.event = SDL_WINDOWEVENT_RESIZED;
        ev.window.windowID = SDL_GetWindowID(game_window.window);
        ev.window.data1 = 800;
        ev.window.data2 = 600;
        SDL_PushEvent(&ev);   // SDL hands it to the watch at once
        // The event also stays in the queue after the watch has seen it; it is removed so that no
        // later present handles it a second time.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    };
    // DiskActivityBytes goes back to 0 at every present
    DiskActivityBytes = 5;
    resize();
    EXPECT_EQ(DiskActivityBytes, 0) << "a resize between frames presents";

    // From here until I_ShowFrame the screen counts as half drawn, and the watch must not present
    // it. Drawing code that skips either call would break this guard.
    I_BeginFrameDraw();
    DiskActivityBytes = 5;
    resize();
    EXPECT_EQ(DiskActivityBytes, 5) << "a resize while drawing waits";
    I_ShowFrame();
    EXPECT_EQ(DiskActivityBytes, 0);

    endTextMode = true;
    DiskActivityBytes = 5;
    resize();
    EXPECT_EQ(DiskActivityBytes, 5) << "the end text is redrawn instead";

    endTextMode = false;
    SDL_Event other = {};
    other.type = SDL_WINDOWEVENT;
    other.window.event = SDL_WINDOWEVENT_EXPOSED;
    // The watch is called directly with an event that is not a resize: it returns 0 and presents
    // nothing.
    EXPECT_EQ(I_OnWindowResize(nullptr, &other), 0);
    EXPECT_EQ(DiskActivityBytes, 5);
}

TEST_F(VideoUp, RestartsKeepTheWindowAndCloseEndsIt)
{
    LoadPalette();
    I_StartVideo();
    SDL_Window *first = game_window.window;
    I_StartVideo();
    EXPECT_EQ(game_window.window, first);
    EXPECT_NE(game_window.renderer, nullptr);

    I_CloseVideo();
    EXPECT_FALSE(I_VideoIsUp());
    EXPECT_EQ(game_window.window, nullptr);
    // After a close there is no renderer to present to. Both calls must return without doing
    // anything, and the untouched byte count shows that they did.
    DiskActivityBytes = 5;
    I_ShowFrame();
    I_PresentScreenDirect();
    EXPECT_EQ(DiskActivityBytes, 5);

    I_StartVideo();
    EXPECT_TRUE(I_VideoIsUp());
    EXPECT_NE(game_window.window, nullptr);
}

TEST_F(VideoUp, DirectPresentAndNoBlit)
{
    LoadPalette();
    I_StartVideo();
    memset(ScreenBuffer, 1, SCREENBYTES);
    I_PresentScreenDirect();

    // The option turns presenting off altogether. Like the other flags it is worked out anew by
    // each parse, so parsing an empty list brings the picture back.
    SetArgs({"-noblit"});
    I_ParseVideoArgs();
    DiskActivityBytes = 5;
    I_ShowFrame();
    EXPECT_EQ(DiskActivityBytes, 5);
    SetArgs({});
    I_ParseVideoArgs();
    I_ShowFrame();
    EXPECT_EQ(DiskActivityBytes, 0);
}

// The query takes no argument, so a test hands it the answer through this variable.
bool grab_answer;
bool GrabAnswer() { return grab_answer; }

TEST_F(VideoUp, GrabsTheMouseByTheRules)
{
    LoadPalette();
    I_StartVideo();
    I_SetMouseGrabQuery(GrabAnswer);
    // Starting from a row in which everything agrees, each refusing row changes one condition, and
    // that one is enough to release the mouse. The row "again" shows that a refusal does not
    // stick.
    struct Case {
        const char *what;
        int32_t focused, use, grab;
        const char *option;
        bool answer, want;
    } cases[] = {
        {"all agree",        1, 1, 1, nullptr,        true,  true},
        {"no focus",         0, 1, 1, nullptr,        true,  false},
        {"query refuses",    1, 1, 1, nullptr,        false, false},
        {"again",            1, 1, 1, nullptr,        true,  true},
        {"use_mouse off",    1, 0, 1, nullptr,        true,  false},
        {"grabmouse off",    1, 1, 0, nullptr,        true,  false},
        {"-nomouse",         1, 1, 1, "-nomouse",     true,  false},
        {"-nograbmouse",     1, 1, 1, "-nograbmouse", true,  false},
    };
    for (auto &c : cases) {
        window_state.focused = c.focused;
        use_mouse = c.use;
        grabmouse = c.grab;
        grab_answer = c.answer;
        SetArgs(c.option ? std::vector<const char *>{c.option} : std::vector<const char *>{});
        I_ParseVideoArgs();
        I_UpdateMouseGrab();
        EXPECT_EQ(SDL_GetRelativeMouseMode() == SDL_TRUE, c.want) << c.what;
    }

    // full screen grabs whatever the query says, but only with focus
    SDL_SetWindowFullscreen(game_window.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    grab_answer = false;
    window_state.focused = 1;
    I_UpdateMouseGrab();
    EXPECT_TRUE(SDL_GetRelativeMouseMode());
    window_state.focused = 0;
    I_UpdateMouseGrab();
    EXPECT_FALSE(SDL_GetRelativeMouseMode());

    // Grabbed once more so that the close has something to release; a mouse left in relative mode
    // would stay captured after the game's window is gone.
    window_state.focused = 1;
    I_UpdateMouseGrab();
    I_CloseVideo();
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    I_SetMouseGrabQuery(nullptr);
    // The fixture does not reset these two settings, so the test puts them back itself.
    use_mouse = 1;
    grabmouse = 1;
    SetArgs({});
    I_ParseVideoArgs();
}

TEST_F(VideoUp, FatalStarts)
{
    struct Case {
        const char *what;
        int32_t     palette_length;   // -1: no palette lump
        int32_t     budget;
        const char *message;
    } cases[] = {
        {"budget",        768, 63999, "max_scaling_buffer_pixels too small to create a texture buffer: 63999 < 64000"},
        {"no palette",    -1,  16000000, "W_GetNumForName: PLAYPAL not found!"},
        {"short palette", 700, 16000000, "PLAYPAL is 700 bytes, too short for a palette"},
    };
    for (auto &c : cases) {
        // The wad of the previous case is dropped first, or its palette would still be found in
        // the case that must have none.
        W_ResetForTest();
        if (c.palette_length >= 0) {
            LoadPalette(c.palette_length);
        } else {
            // Another lump takes the palette's place, so that the wad is not empty and just the
            // lookup of PLAYPAL fails.
            WadWriter wad;
            WADW_AddLump(wad, "OTHER", Bytes(4, 0));
            LoadWad(wad);
        }
        max_scaling_buffer_pixels = c.budget;
        // The start runs in a child process and ends there with code 255, so video stays down in
        // the test itself. The message is matched as a regular expression against what the child
        // writes to the error stream.
        EXPECT_EXIT(I_StartVideo(), testing::ExitedWithCode(255), c.message) << c.what;
    }
}

// Without a display SDL would fall back to a driver that shows nothing: the
// game stops instead, unless a driver was chosen (the environment, as these
// tests do, or the configuration).
TEST_F(VideoUp, NoDisplayStopsUnlessADriverIsChosen)
{
    LoadPalette();
    // Called only inside the child processes: the variables removed there are still set for the
    // test itself, which starts on its own driver at the end.
    auto without_display = [] {
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    };
    EXPECT_EXIT(
        {
            without_display();
            video_driver = "";
            I_StartVideo();
        },
        testing::ExitedWithCode(255), "no display to show the game on \\(SDL found only its 'offscreen' video driver\\)");
    // With a driver named in the configuration, the same missing display is no reason to stop. The
    // child reports success through its exit code and the driver's name through the error stream.
    EXPECT_EXIT(
        {
            without_display();
            video_driver = "offscreen";
            I_StartVideo();
            fprintf(stderr, "started on %s", SDL_GetCurrentVideoDriver());
            exit(I_VideoIsUp() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "started on offscreen");
    I_StartVideo();   // the tests' own choice, SDL_VIDEODRIVER=dummy
    EXPECT_TRUE(I_VideoIsUp());

    // Names are compared without regard to case, as the spellings DUMMY and KMSDRM show.
    for (const char *name : {"offscreen", "dummy", "DUMMY", "evdev"})
        EXPECT_TRUE(I_DriverShowsNothing(name)) << name;
    for (const char *name : {"x11", "wayland", "KMSDRM", "windows"})
        EXPECT_FALSE(I_DriverShowsNothing(name)) << name;
}

// A screen with marked corners and centre lands in the output at the same
// proportional places: the whole 320x200 screen fills the picture, neither
// cropped nor shifted. Checked in a window, after a resize, with the upscaled
// pass and in desktop full screen.
TEST_F(VideoUp, TheWholeScreenFillsThePicture)
{
    struct Mark { int32_t x, y; uint8_t color, r, g, b; } marks[] = {
        {0,   0,   1, kRed, kGreen, kBlue},   // top-left
        {160, 100, 2, 40,   200,    100},     // centre
        {319, 199, 3, 100,  40,     200},     // bottom-right
    };
    Bytes pal(768 * 14, 0);
    for (const Mark &m : marks) {
        pal[m.color * 3] = m.r;
        pal[m.color * 3 + 1] = m.g;
        pal[m.color * 3 + 2] = m.b;
    }
    for (int32_t i = 0; i < 3; i++)
        pal[4 * 3 + i] = kGreen;   // the rest of the screen: grey, told apart from the letterbox
    WadWriter wad;
    wad.iwad = true;
    WADW_AddLump(wad, "PLAYPAL", pal);
    LoadWad(wad);

    struct Case {
        const char *what;
        int32_t     full, resize_w, resize_h, aspect_correct, smooth;
    } cases[] = {
        {"window",             0, 0,    0,   1, 0},
        {"window, smooth",     0, 0,    0,   1, 1},
        {"resized, 200 rows",  0, 1000, 500, 0, 0},
        {"resized, smooth",    0, 1000, 900, 1, 1},
        {"desktop full",       1, 0,    0,   1, 0},
        {"desktop full, 200",  1, 0,    0,   0, 1},
    };
    qel_startup_delay = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fullscreen = c.full;
        aspect_ratio_correct = c.aspect_correct;
        smooth_scaling = c.smooth;
        window_width = 640;
        window_height = 480;
        window_position_x = window_position_y = 0;
        I_StartVideo();
        // Marked as pending and long at rest, so the present brings the window into the aspect
        // before anything is checked: 1000x500 at 8:5 becomes 800x500, and 1000x900 at 4:3 becomes
        // 1000x750.
        if (c.resize_w > 0) {
            SDL_SetWindowSize(game_window.window, c.resize_w, c.resize_h);
            window_state.resize_pending = 1;
            window_state.resize_time = SDL_GetTicks() - 1000;
            I_PresentFrame();
        }

        // a full-screen window covers its display, made so from the start: a
        // window system that ignores the request keeps the size it was made with
        int win_x, win_y, win_w, win_h;
        SDL_GetWindowPosition(game_window.window, &win_x, &win_y);
        SDL_GetWindowSize(game_window.window, &win_w, &win_h);
        if (c.full) {
            SDL_Rect display;
            ASSERT_EQ(SDL_GetDisplayBounds(video_display, &display), 0);
            EXPECT_EQ(win_x, display.x);
            EXPECT_EQ(win_y, display.y);
            EXPECT_EQ(win_w, display.w);
            EXPECT_EQ(win_h, display.h);
        } else {
            EXPECT_EQ(win_w, window_width);
            EXPECT_EQ(win_h, window_height);
        }

        // The grey fill comes first, since it would wipe out the marks.
        memset(ScreenBuffer, 4, SCREENBYTES);
        for (const Mark &m : marks)
            ScreenBuffer[m.y * 320 + m.x] = m.color;

        int32_t w, h;
        std::vector<uint8_t> rgba = Shown(&w, &h);
        ASSERT_EQ(w, win_w);
        ASSERT_EQ(h, win_h);
        VideoRect r = I_PictureRect(w, h, c.aspect_correct ? 240 : 200, false);
        auto pixel = [&](int32_t x, int32_t y) { return &rgba[(size_t(y) * w + x) * 4]; };
        // Screen column x covers r.w / 320 output columns, and its middle is (2x + 1) * r.w / 640;
        // rows use 400 in the same way. In a 640x480 picture the mark at 319,199 is looked up at
        // 639,478, so a picture cropped or moved by a pixel or two would miss it.
        for (const Mark &m : marks) {
            // the middle of the output pixels that screen pixel covers
            int32_t x = r.x + int32_t((2 * m.x + 1) * int64_t(r.w) / 640);
            int32_t y = r.y + int32_t((2 * m.y + 1) * int64_t(r.h) / 400);
            const uint8_t *p = pixel(x, y);
            EXPECT_TRUE(p[0] == m.r && p[1] == m.g && p[2] == m.b)
                << "screen " << m.x << "," << m.y << " at " << x << "," << y << " of " << w << "x"
                << h << " is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
        }
        // the picture reaches the bottom-right of its rectangle, black beyond
        const uint8_t *inside = pixel(r.x + r.w / 2, r.y + r.h - 1);
        EXPECT_EQ(inside[0], kGreen) << "bottom row of the picture";
        // A bar below exists only where the picture is shorter than the output. On a 1024x768
        // display at 8:5 the picture has 640 rows from row 64, so row 704 is the first that must
        // be black.
        if (r.y + r.h < h) {
            EXPECT_EQ(pixel(r.x + r.w / 2, r.y + r.h)[0], 0) << "letterbox below";
        }

        I_ShowFrame();
        I_CloseVideo();
    }
    qel_startup_delay = 35;
}

}   // namespace
