#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "i_system.h"
#include "m_argv.h"
#include "m_random.h"
#include "v_video.h"
#include "v_wipe.h"
#include "z_zone.h"

namespace {

// Old and new pictures that differ in every pixel and in every column.
uint8_t OldPixel(int32_t x, int32_t y) { return uint8_t((x * 7 + y * 3) & 0x7F); }
uint8_t NewPixel(int32_t x, int32_t y) { return uint8_t(0x80 | ((x + y * 5) & 0x7F)); }

std::vector<int32_t> ExpectedOffsets(int32_t random_index)
{
    // the melt's rule, drawn by hand from the table
    std::vector<int32_t> off(320);
    int32_t idx = random_index;
    auto draw = [&] { idx = (idx + 1) & 255; return int32_t(RNG_Table[idx]); };
    off[0] = -(draw() % 16);
    for (int32_t i = 1; i < 320; i++) {
        int32_t c = off[i - 1] + draw() % 3 - 1;
        off[i] = c > 0 ? 0 : c == -16 ? -15 : c;
    }
    return off;
}

class WipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static bool zone_ready = false;
        if (!zone_ready) {
            const char *args[] = {"qel-vorn", "-nogui"};
            M_SetCommandLine(2, args);
            Z_InitForTest(4 << 20);
            zone_ready = true;
        }
        V_ResetForTest();
    }

    // Saves both pictures the way the main loop does around a state change.
    void PrepareMelt(int32_t random_index)
    {
        for (int32_t y = 0; y < SCREENHEIGHT; y++)
            for (int32_t x = 0; x < SCREENWIDTH; x++)
                ScreenBuffer[y * SCREENWIDTH + x] = OldPixel(x, y);
        V_WipeSaveStart();
        for (int32_t y = 0; y < SCREENHEIGHT; y++)
            for (int32_t x = 0; x < SCREENWIDTH; x++)
                ScreenBuffer[y * SCREENWIDTH + x] = NewPixel(x, y);
        V_WipeSaveEnd();
        RNG_ClearRandom();
        rng_other_index = random_index;
    }

    // Column unit i at offset y: rows above y show the new picture, rows
    // from y on the old picture moved down by y.
    ::testing::AssertionResult ColumnShows(int32_t i, int32_t y)
    {
        y = y < 0 ? 0 : y > SCREENHEIGHT ? SCREENHEIGHT : y;
        for (int32_t row = 0; row < SCREENHEIGHT; row++)
            for (int32_t x = 2 * i; x < 2 * i + 2; x++) {
                uint8_t want = row < y ? NewPixel(x, row) : OldPixel(x, row - y);
                if (ScreenBuffer[row * SCREENWIDTH + x] != want)
                    return ::testing::AssertionFailure()
                           << "column " << i << " offset " << y << " row " << row;
            }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(WipeTest, SaveEndPutsTheOldPictureBack)
{
    PrepareMelt(0);
    for (int32_t i = 0; i < WIPE_COLUMNS; i++)
        ASSERT_TRUE(ColumnShows(i, 0));
    EXPECT_FALSE(wipe_started);
    while (!V_WipeMeltStep(1)) {
    }
}

TEST_F(WipeTest, OffsetsComeFromTheOtherStream)
{
    for (int32_t index : {0, 16, 200}) {
        PrepareMelt(index);
        rng_play_index = 77;
        std::vector<int32_t> start = ExpectedOffsets(index);
        ASSERT_EQ(V_WipeMeltStep(1), 0);
        // all 320 offsets are drawn, none from the play stream
        EXPECT_EQ(rng_other_index, (index + 320) & 255) << index;
        EXPECT_EQ(rng_play_index, 77);
        for (int32_t i = 0; i < 320; i++) {
            // columns past 160 are drawn but never moved
            int32_t want = i >= WIPE_COLUMNS ? start[i] : start[i] < 0 ? start[i] + 1 : 1;
            ASSERT_EQ(wipe_column_offsets[i], want) << "index " << index << " column " << i;
        }
        for (int32_t i = 0; i < WIPE_COLUMNS; i++)
            ASSERT_TRUE(ColumnShows(i, wipe_column_offsets[i]));
        while (!V_WipeMeltStep(1)) {
        }
    }
}

TEST_F(WipeTest, ColumnWaitsThenSpeedsUp)
{
    // index 16: the first draw is 47, so column 0 starts at -15
    PrepareMelt(16);
    ASSERT_EQ(ExpectedOffsets(16)[0], -15);
    std::vector<int32_t> seen;
    for (int32_t t = 0; t < 23; t++) {
        ASSERT_EQ(V_WipeMeltStep(1), 0);
        seen.push_back(wipe_column_offsets[0]);
        ASSERT_TRUE(ColumnShows(0, seen.back()));
    }
    std::vector<int32_t> want = {-14, -13, -12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1, 0,
                                 1, 3, 7, 15, 31, 39, 47, 55};
    EXPECT_EQ(seen, want);
    while (!V_WipeMeltStep(1)) {
    }
}

TEST_F(WipeTest, EndsOneCallAfterTheLastColumnArrives)
{
    for (int32_t index : {0, 16, 123}) {
        PrepareMelt(index);
        std::vector<int32_t> start = ExpectedOffsets(index);
        int32_t longest_wait = 0;
        for (int32_t i = 0; i < WIPE_COLUMNS; i++)
            longest_wait = std::max(longest_wait, -start[i]);
        // 0, 1, 3, 7, 15, 31, then 8 rows a tic to 200: 27 moving tics
        int32_t moving_calls = longest_wait + 27;

        int32_t calls = 0;
        while (V_WipeMeltStep(1) == 0)
            calls++;
        EXPECT_EQ(calls, moving_calls) << index;
        for (int32_t y = 0; y < SCREENHEIGHT; y++)
            for (int32_t x = 0; x < SCREENWIDTH; x++)
                ASSERT_EQ(ScreenBuffer[y * SCREENWIDTH + x], NewPixel(x, y)) << x << "," << y;
        EXPECT_FALSE(wipe_started);
        EXPECT_EQ(wipe_start_image, nullptr);
        EXPECT_EQ(wipe_end_image, nullptr);
        EXPECT_EQ(wipe_column_offsets, nullptr);
    }
}

TEST_F(WipeTest, SeveralTicsInOneCallMoveEveryColumnThatOften)
{
    PrepareMelt(40);
    ASSERT_EQ(V_WipeMeltStep(5), 0);
    std::vector<uint8_t> screen(ScreenBuffer, ScreenBuffer + SCREENBYTES);
    std::vector<int32_t> offsets(wipe_column_offsets, wipe_column_offsets + 320);
    while (!V_WipeMeltStep(100)) {
    }

    PrepareMelt(40);
    for (int32_t t = 0; t < 5; t++)
        ASSERT_EQ(V_WipeMeltStep(1), 0);
    EXPECT_EQ(std::vector<uint8_t>(ScreenBuffer, ScreenBuffer + SCREENBYTES), screen);
    EXPECT_EQ(std::vector<int32_t>(wipe_column_offsets, wipe_column_offsets + 320), offsets);
    EXPECT_EQ(V_WipeMeltStep(100), 0);   // the columns still moved in it
    EXPECT_EQ(V_WipeMeltStep(1), 1);
}

TEST_F(WipeTest, StepWithoutSavedPicturesEndsAtOnce)
{
    EXPECT_EQ(V_WipeMeltStep(1), 1);
    // a second start before any melt drops the first picture
    PrepareMelt(0);
    V_WipeSaveStart();
    EXPECT_EQ(wipe_end_image, nullptr);
    EXPECT_EQ(V_WipeMeltStep(1), 1);
    EXPECT_EQ(wipe_start_image, nullptr);
}

// A fake clock for the melt's waits; a wait that never ends stops the test.
uint64_t fake_ms;
int32_t  fake_sleeps;
uint64_t FakeTicks() { return fake_ms; }
void FakeDelay(uint32_t ms)
{
    fake_ms += ms;
    if (++fake_sleeps > 1000000) {
        fprintf(stderr, "the melt's wait never ends\n");
        abort();
    }
}

// The melt starts at the clock's tic minus one; at tic 0 (a time demo's first
// level) that start lies just before 0, not at the top of the counter.
TEST_F(WipeTest, MeltClockRunsFromTicZero)
{
    fake_ms = 5000;
    fake_sleeps = 0;
    I_SetTickSource(FakeTicks, FakeDelay);
    uint32_t last = I_TicsSinceStart() - 1;   // the clock's first reading: tic 0
    EXPECT_EQ(V_WipeWaitTics(&last), 1);
    EXPECT_EQ(last, 0u);
    EXPECT_EQ(fake_sleeps, 1);
    // the next tic needs the clock to reach 1000/35 ms
    EXPECT_EQ(V_WipeWaitTics(&last), 1);
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(fake_sleeps, 29);
    // tics that passed meanwhile are handed over together
    fake_ms += 200;
    EXPECT_EQ(V_WipeWaitTics(&last), 7);
    I_SetTickSource(nullptr, nullptr);
}

}  // namespace
