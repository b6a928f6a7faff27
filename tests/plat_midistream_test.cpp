/*
 * Exercises the MIDI stream layer without a real device: event buffers are built by hand, queued
 * on a stream, and compared with the record kept of what was played. A buffer has to be prepared
 * before it is queued, plays once the stream is restarted, and comes back through the done
 * callback, after which it can be unprepared. The callback bumps a counter that the tests poll.
 * Device list, speed, record and counter are shared by all streams, so the tests set what they
 * depend on at their start.
 */
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plat_midistream.h"

namespace {

// Atomic because the callback can arrive on another thread while the test is polling.
std::atomic<int> doneCalls;

void CountDone(int32_t message, void *)
{
    if (message == PLAT_MOM_DONE)
        ++doneCalls;
}

// Appends the word with its low byte first, whatever the byte order of the host.
void Put(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Packs short events of three words each: ticks since the previous event, a zero, and the event
// word with its type in the top byte.
std::vector<uint8_t> Events(std::initializer_list<std::pair<uint32_t, uint32_t>> events)
{
    std::vector<uint8_t> out;
    for (auto [delta, word] : events) {
        Put(out, delta);
        Put(out, 0);
        Put(out, word);
    }
    return out;
}

// Gives up after 1000 sleeps of 2 ms, so a stream that never finishes fails the test instead of
// hanging it.
bool WaitForDone(int calls)
{
    for (int i = 0; i < 1000 && doneCalls < calls; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return doneCalls >= calls;
}

TEST(MidiStream, DevicesComeFromTheEnvironmentWithTheMapper)
{
    // read on first use
    setenv("QEL_MIDI_DEVICES", "Synth A;;Synth B", 1);
    // The count leaves out the mapper and the empty entry between the two semicolons, so the valid
    // device numbers are 0 and 1.
    EXPECT_EQ(PLAT_MidiOutNumDevices(), 2);
    EXPECT_EQ(PLAT_MidiOutDeviceNames(), (std::vector<std::string>{"MIDI Mapper", "Synth A", "Synth B"}));
    std::string name;
    EXPECT_FALSE(PLAT_MidiOutDeviceName(2, &name));

    // With no devices the mapper disappears too, and opening it fails.
    PLAT_SetMidiDevicesForTest({});
    EXPECT_TRUE(PLAT_MidiOutDeviceNames().empty());
    PlatMidiStream *s = nullptr;
    EXPECT_EQ(PLAT_MidiStreamOpen(&s, PLAT_MIDI_MAPPER, CountDone, nullptr), PLAT_MMSYSERR_BADDEVICEID);
    EXPECT_EQ(s, nullptr);
}

TEST(MidiStream, PlaysQueuedBuffersOnTheClockAndHandsThemBack)
{
    PLAT_SetMidiDevicesForTest({"Synth"});
    // Shortens the real waiting time; the recorded microseconds stay in song time.
    PLAT_SetMidiSpeedForTest(100);
    PLAT_ClearMidiRecordForTest();
    doneCalls = 0;
    PlatMidiStream *s = nullptr;
    ASSERT_EQ(PLAT_MidiStreamOpen(&s, 0, CountDone, nullptr), 0);
    EXPECT_EQ(PLAT_MidiStreamSetTimeDivision(s, 0), PLAT_MMSYSERR_INVALPARAM);
    EXPECT_EQ(PLAT_MidiStreamSetTempo(s, 0), PLAT_MMSYSERR_INVALPARAM);
    ASSERT_EQ(PLAT_MidiStreamSetTimeDivision(s, 100), 0);

    // The deltas add up: the tempo change falls on tick 50, the last event on tick 150. In a short
    // message the low byte is the status, so 0x643C90 is note-on 0x90, key 0x3C, velocity 0x64.
    std::vector<uint8_t> data = Events({{0, 0x643C90}, {50, PLAT_MEVT_TEMPO | 250000}, {100, 0x3C80}});
    // The stream reports back through this header's flags, so header and data must outlive the
    // playing.
    PlatMidiHeader h{data.data(), uint32_t(data.size()), uint32_t(data.size()), 0};
    EXPECT_EQ(PLAT_MidiStreamOut(s, &h), PLAT_MIDIERR_UNPREPARED);
    ASSERT_EQ(PLAT_MidiOutPrepareHeader(s, &h), 0);
    ASSERT_EQ(PLAT_MidiStreamOut(s, &h), 0);
    EXPECT_EQ(PLAT_MidiStreamOut(s, &h), PLAT_MIDIERR_STILLPLAYING);
    EXPECT_EQ(PLAT_MidiOutUnprepareHeader(s, &h), PLAT_MIDIERR_STILLPLAYING);

    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(PLAT_MidiRecordForTest().empty());   // opened stopped
    ASSERT_EQ(PLAT_MidiStreamRestart(s), 0);
    ASSERT_TRUE(WaitForDone(1));
    EXPECT_TRUE(h.flags & PLAT_MHDR_DONE);

    auto rec = PLAT_MidiRecordForTest();
    ASSERT_EQ(rec.size(), 3u);
    // 50 ticks at half a second a quarter, then 100 at a quarter second
    EXPECT_EQ(rec[1].micros, 250000u);
    EXPECT_EQ(rec[2].micros, 500000u);
    EXPECT_EQ(rec[2].tick, 150u);
    EXPECT_EQ(rec[2].event, 0x3C80u);

    // stop hands back what is queued without playing it
    std::vector<uint8_t> slow = Events({{100000, 0x3C90}});
    PlatMidiHeader h2{slow.data(), uint32_t(slow.size()), uint32_t(slow.size()), 0};
    ASSERT_EQ(PLAT_MidiOutPrepareHeader(s, &h2), 0);
    ASSERT_EQ(PLAT_MidiStreamOut(s, &h2), 0);
    ASSERT_EQ(PLAT_MidiStreamStop(s), 0);
    // Read without waiting: the done callback has already run when the stop returns.
    EXPECT_EQ(doneCalls, 2);
    EXPECT_EQ(PLAT_MidiRecordForTest().size(), 3u);
    EXPECT_EQ(PLAT_MidiOutUnprepareHeader(s, &h2), 0);
    EXPECT_EQ(PLAT_MidiOutUnprepareHeader(s, &h), 0);
    EXPECT_EQ(PLAT_MidiStreamClose(s), 0);
    PLAT_SetMidiSpeedForTest(1);
}

TEST(MidiStream, LongMessagesAreRecordedWithTheirBytes)
{
    PLAT_SetMidiDevicesForTest({"Synth"});
    PLAT_ClearMidiRecordForTest();
    doneCalls = 0;
    PlatMidiStream *s = nullptr;
    ASSERT_EQ(PLAT_MidiStreamOpen(&s, PLAT_MIDI_MAPPER, CountDone, nullptr), 0);
    // The lower 24 bits hold the length, 6. The two zeros at the end pad the data to a multiple of
    // four and must not show up in the record.
    std::vector<uint8_t> data = Events({{0, PLAT_MEVT_LONGMSG | 6}});
    for (uint8_t b : {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0, 0})
        data.push_back(b);
    // a long message claiming more bytes than the buffer holds is dropped
    std::vector<uint8_t> bad = Events({{0, PLAT_MEVT_LONGMSG | 400}});
    data.insert(data.end(), bad.begin(), bad.end());
    PlatMidiHeader h{data.data(), uint32_t(data.size()), uint32_t(data.size()), 0};
    ASSERT_EQ(PLAT_MidiOutPrepareHeader(s, &h), 0);
    ASSERT_EQ(PLAT_MidiStreamOut(s, &h), 0);
    ASSERT_EQ(PLAT_MidiStreamRestart(s), 0);
    // The buffer comes back as done even though its last event was dropped.
    ASSERT_TRUE(WaitForDone(1));
    auto rec = PLAT_MidiRecordForTest();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].bytes, (std::vector<uint8_t>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
    EXPECT_EQ(PLAT_MidiStreamStop(s), 0);
    EXPECT_EQ(PLAT_MidiOutUnprepareHeader(s, &h), 0);
    EXPECT_EQ(PLAT_MidiStreamClose(s), 0);
}

} // namespace
