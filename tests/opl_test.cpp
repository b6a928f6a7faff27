// The OPL library: the callback queue, register writes with bus timing, driver choice and
// detection, and the SDL driver's clock, timers and callbacks.
#include "opl.h"
#include "opl_queue.h"
#include "opl_sdl.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Shared by the queue and SDL tests and kept between them, so a test clears it before it looks at
// which callbacks ran.
std::vector<int> order;

// The number travels in the pointer value itself and is never dereferenced, so a queued entry
// needs no storage that must outlive it.
void Record(void *data) { order.push_back(static_cast<int>(reinterpret_cast<intptr_t>(data))); }

void *Tag(int n) { return reinterpret_cast<void *>(static_cast<intptr_t>(n)); }

// A driver that records port traffic.
// Its timer flag rises as soon as timer 1 starts, so detection finds an OPL3.
std::vector<std::string> traffic;
// recLatch is the register last selected through port 0 or 2, and recStatus is what a read of any
// port returns.
unsigned int recLatch = 0, recStatus = 0;
bool recTimers = true;
int RecInit(unsigned int) { return 1; }
void RecShutdown() {}
unsigned int RecRead(int port)
{
    traffic.push_back("r" + std::to_string(port));
    return recStatus;
}
// The port tells a register selection from a data write, so a data write acts on whatever number
// was latched before it.
void RecWrite(int port, unsigned int v)
{
    traffic.push_back("w" + std::to_string(port) + ":" + std::to_string(v));
    // After a latch of 4, data 0x21 raises the status to 0xC0 and other data drops it to 0. With
    // recTimers false the status keeps its value.
    if (port == 0 || port == 2)
        recLatch = v;
    else if (recLatch == 4 && recTimers)
        recStatus = v == 0x21 ? 0xC0 : 0;
}
// Runs the callback at once and ignores the time, so a caller waiting for it goes on without a
// clock.
void RecSetCallback(uint64_t, OplCallback cb, void *data) { cb(data); }
void RecNothing() {}
void RecPaused(int) {}
void RecAdjust(float) {}
// The entries are matched to the fields of OplDriver by position, so their order must follow that
// struct.
const OplDriver recorder = {"Recorder", RecInit, RecShutdown, RecRead, RecWrite, RecSetCallback,
                            RecNothing, RecNothing, RecNothing, RecPaused, RecAdjust};

} // namespace

TEST(OplQueue, OrderOverflowAndAdjust)
{
    OplCallbackQueue *q = OPL_Queue_Create();
    EXPECT_TRUE(OPL_Queue_IsEmpty(q));
    EXPECT_EQ(OPL_Queue_Peek(q), 0u);
    // 65 entries in a scrambled order of time: the 65th is dropped, the rest pop in time order
    testing::internal::CaptureStderr();
    // 37 and 64 share no factor, so i = 0 to 63 gives each time from 100 to 163 once: 100, 137,
    // 110 and so on. i = 64 gives 100 again and is refused for lack of room, although it would be
    // among the earliest.
    for (int i = 0; i < 65; i++)
        OPL_Queue_Push(q, Record, Tag(i), static_cast<uint64_t>((i * 37) % 64 + 100));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "OPL_Queue_Push: Exceeded maximum callbacks\n");
    uint64_t last = 0;
    int popped = 0;
    OplCallback cb;
    void *data;
    while (!OPL_Queue_IsEmpty(q)) {
        uint64_t t = OPL_Queue_Peek(q);
        ASSERT_GE(t, last);
        last = t;
        ASSERT_EQ(OPL_Queue_Pop(q, &cb, &data), 1);
        popped++;
    }
    EXPECT_EQ(popped, 64);
    EXPECT_EQ(OPL_Queue_Pop(q, &cb, &data), 0);

    // equal times: the first scheduled pops first
    OPL_Queue_Push(q, Record, Tag(1), 50);
    OPL_Queue_Push(q, Record, Tag(2), 50);
    OPL_Queue_Pop(q, &cb, &data);
    EXPECT_EQ(data, Tag(1));
    // One entry of the tie is still queued and would be peeked first below.
    OPL_Queue_Clear(q);

    // adjusting by 2 halves the remaining delay around the current time
    OPL_Queue_Push(q, Record, Tag(1), 1000 + 400);
    OPL_Queue_Push(q, Record, Tag(2), 1000 + 1001);
    // The delay is divided, not the time: 1400 is 400 ahead of 1000 and becomes 1000 + 200.
    OPL_Queue_AdjustCallbacks(q, 1000, 2.0f);
    EXPECT_EQ(OPL_Queue_Peek(q), 1200u);
    OPL_Queue_Pop(q, &cb, &data);
    EXPECT_EQ(OPL_Queue_Peek(q), 1500u);   // 500.5 truncated
    OPL_Queue_Destroy(q);
}

TEST(OplLibrary, RegisterWriteTimingAndBanks)
{
    const OplDriver *list[] = {&recorder};
    OPL_SetDriverList(list, 1);
    unsetenv("OPL_DRIVER");

    recTimers = false;   // a chip whose timer never fires is not there
    testing::internal::CaptureStdout();
    EXPECT_EQ(OPL_Init(0x388), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "OPL_Init: No OPL detected using 'Recorder' driver.\n"
                   "OPL_Init: Failed to find a working driver.\n");
    EXPECT_EQ(OPL_CurrentDriver(), nullptr);
    // The failed detection has already used the ports, so its traffic must go before the check for
    // silence.
    traffic.clear();
    OPL_WriteRegister(0x40, 1);   // no driver: nothing happens
    EXPECT_TRUE(traffic.empty());

    recTimers = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(OPL_Init(0x388), OPL_INIT_OPL3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OPL_Init: Using driver 'Recorder'.\n");
    // One register in each bank: 0x0A0 is selected through port 0, while 0x1B3 has bit 8 set and
    // goes through port 2. The value written to the port is the whole number, 435 for 0x1B3, and
    // the data goes to port 1 for both.
    for (int reg : {0x0A0, 0x1B3}) {
        traffic.clear();
        OPL_WriteRegister(reg, 0x5C);
        std::vector<std::string> expected;
        expected.push_back((reg & 0x100 ? "w2:" : "w0:") + std::to_string(reg));
        for (int i = 0; i < 6; i++)
            expected.push_back("r1");   // past the init stage the delay reads the data port
        expected.push_back("w1:" + std::to_string(0x5C));
        for (int i = 0; i < 24; i++)
            expected.push_back("r0");
        EXPECT_EQ(traffic, expected);
    }
    OPL_Shutdown();
    EXPECT_EQ(OPL_CurrentDriver(), nullptr);
    // The tests below expect other drivers, so the recorder must not stay in the list.
    OPL_SetDriverList(nullptr, 0);
}

// The name must match in case too: 'sdl' is unknown although the driver calls itself 'SDL'. A
// known name whose driver does not start gives a different message, and both return 0.
TEST(OplLibrary, DriverNamedByEnvironment)
{
    setenv("OPL_DRIVER", "sdl", 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(OPL_Init(0x388), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OPL_Init: unknown driver: 'sdl'.\n");
    setenv("OPL_DRIVER", "Win32", 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(OPL_Init(0x388), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OPL_Init: Failed to initialize driver: 'Win32'.\n");
    unsetenv("OPL_DRIVER");
}

class OplSdl : public testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("OPL_DRIVER");
        OPL_SetSampleRate(44100);
        testing::internal::CaptureStdout();
        result = OPL_Init(0x388);
        out = testing::internal::GetCapturedStdout();
        // Set after OPL_Init, so detection has finished before the tests take over the clock and
        // move it by calling Mix.
        OPL_SDL_SetManualClock(1);
    }
    void TearDown() override
    {
        OPL_SDL_SetManualClock(0);
        OPL_Shutdown();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // Runs the effect for this many frames, as the audio thread would.
    std::vector<int16_t> Mix(int frames)
    {
        // A frame is two 16-bit samples, so the length in bytes is frames * 4. The buffer starts
        // silent, so a nonzero sample afterwards comes from the effect.
        std::vector<int16_t> buf(static_cast<size_t>(frames) * 2, 0);
        OPL_SDL_Mix(-2, buf.data(), frames * 4, nullptr);
        return buf;
    }
    int result = 0;
    std::string out;
};

TEST_F(OplSdl, DetectsAnOpl3ThroughTheSdlDriver)
{
    EXPECT_EQ(result, OPL_INIT_OPL3);
    EXPECT_EQ(out, "OPL_Init: Using driver 'SDL'.\n");
    EXPECT_EQ(OPL_CurrentDriver(), &opl_sdl_driver);
}

TEST_F(OplSdl, TimerOneExpiresAfterItsCount)
{
    ASSERT_EQ(result, OPL_INIT_OPL3);
    int rate;
    // The device may run at another rate than the one asked for, so frame counts are worked out
    // from the real one.
    Mix_QuerySpec(&rate, nullptr, nullptr);
    OPL_WriteRegister(4, 0x60);
    OPL_WriteRegister(4, 0x80);
    // A count of 0xFF is one step short of overflow, so timer 1 expires after a single 80
    // microsecond step. At 44100 Hz, 2 frames are about 45 microseconds and rate / 1000 frames
    // nearly 1000.
    OPL_WriteRegister(2, 0xFF);
    OPL_WriteRegister(4, 0x21);
    EXPECT_EQ(OPL_ReadStatus(), 0u);
    Mix(2);   // less than 80 microseconds
    EXPECT_EQ(OPL_ReadStatus(), 0u);
    Mix(rate / 1000);
    EXPECT_EQ(OPL_ReadStatus(), 0xC0u);
    OPL_WriteRegister(4, 0x60);   // both masked: the timers stay as they were
    EXPECT_EQ(OPL_ReadStatus(), 0xC0u);
    OPL_WriteRegister(4, 0x80);
    EXPECT_EQ(OPL_ReadStatus(), 0u);
}

TEST_F(OplSdl, CallbacksRunAtSampleExactTimes)
{
    ASSERT_EQ(result, OPL_INIT_OPL3);
    int rate;
    Mix_QuerySpec(&rate, nullptr, nullptr);
    order.clear();
    uint64_t start = OPL_SDL_CurrentTime();
    // a callback due after 100 frames splits a 2048-frame chunk there
    uint64_t delay = 100ULL * 1000000 / static_cast<uint64_t>(rate);
    OPL_SetCallback(delay, Record, Tag(1));
    OPL_SetCallback(delay, Record, Tag(2));
    OPL_SetCallback(delay * 3, Record, Tag(3));
    // At 44100 Hz the delay is 2267 microseconds and 99 frames last about 2245, so nothing is due
    // yet.
    Mix(99);
    EXPECT_TRUE(order.empty());
    Mix(2048);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_GE(OPL_SDL_CurrentTime() - start, delay * 3);

    // paused: a callback waits for 10 ms of unpaused time
    order.clear();
    OPL_SetPaused(1);
    OPL_SetCallback(10000, Record, Tag(4));
    Mix(rate / 10);
    EXPECT_TRUE(order.empty());
    OPL_SetPaused(0);
    // 5 ms, half the wait. The 100 ms mixed while paused must not count, and the next 10 ms carry
    // it past the end.
    Mix(rate / 200);
    EXPECT_TRUE(order.empty());
    Mix(rate / 100);
    EXPECT_EQ(order, (std::vector<int>{4}));

    // adjusting by 2 halves the wait
    order.clear();
    OPL_SetCallback(20000, Record, Tag(5));
    OPL_AdjustCallbacks(2.0f);
    // The 20 ms wait becomes 10 ms. The two extra frames absorb rounding, and an unhalved wait
    // would still be pending.
    Mix(rate / 100 + 2);
    EXPECT_EQ(order, (std::vector<int>{5}));
}

TEST_F(OplSdl, NotesReachTheStream)
{
    ASSERT_EQ(result, OPL_INIT_OPL3);
    OPL_InitRegisters(1);
    std::vector<int16_t> quiet = Mix(4096);
    for (int16_t s : quiet)
        ASSERT_EQ(s, 0);
    OPL_WriteRegister(0x23, 0x21);
    OPL_WriteRegister(0x43, 0x00);
    OPL_WriteRegister(0x63, 0xF0);
    OPL_WriteRegister(0x83, 0x0F);
    OPL_WriteRegister(0xC0, 0x30);
    OPL_WriteRegister(0xA0, 580 & 0xFF);
    // 580 is 0x244: the low byte 0x44 went to 0xA0, and here its top bits (2), block 4 and the
    // key-on bit make 0x32. Key-on comes last, so the note starts with its operator and pitch
    // already set.
    OPL_WriteRegister(0xB0, 0x20 | (4 << 2) | (580 >> 8));
    std::vector<int16_t> tone = Mix(4096);
    int peak = 0;
    for (int16_t s : tone)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 3000);
}
