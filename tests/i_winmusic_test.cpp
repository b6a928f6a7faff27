/*
 * Builds small MIDI and MUS songs byte by byte, plays them through musicModuleWin on a test device
 * and checks the messages the device recorded. Songs go from the byte builders through Register to
 * StartSong. The player then runs on its own while the test polls the record, so a test waits for
 * a late message before it checks earlier ones. The module, the winmm settings and the device's
 * test switches are global state, so the fixture sets them up before a test and winds the player
 * down after it. The winmm settings are changed before Init, and a playing song is halted before
 * the module shuts down.
 */
#include <chrono>
#include <functional>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "i_sound.h"
#include "i_winmusic.h"
#include "iwad_sound.h"
#include "m_argv.h"
#include "midifile.h"
#include "mus2mid.h"
#include "plat_midistream.h"
#include "temp_dir.h"
#include "wad_writer.h"
#include "z_zone.h"

namespace {

using Clock = std::chrono::steady_clock;

// ---- MIDI data built in the test ----

Bytes VarLen(uint32_t v)
{
    // The low seven bits form the last byte, the one without the high bit; higher groups go in
    // front of it with that bit set. 400 is 3 * 128 + 16 and becomes 0x83 0x10, while 0 still
    // gives one byte.
    Bytes out = {uint8_t(v & 0x7F)};
    while (v >>= 7)
        out.insert(out.begin(), uint8_t(0x80 | (v & 0x7F)));
    return out;
}

// The body brings its own status byte, so these songs never use running status.
Bytes Ev(uint32_t delta, Bytes body)
{
    Bytes out = VarLen(delta);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes Meta(uint32_t delta, uint8_t type, const std::string &text)
{
    // The length is written as a single byte, not through VarLen, so the text must stay under 128
    // characters.
    Bytes body = {0xFF, type, uint8_t(text.size())};
    body.insert(body.end(), text.begin(), text.end());
    return Ev(delta, body);
}

Bytes SysEx(uint32_t delta, Bytes after_f0)
{
    // The length counts what follows 0xF0, the closing 0xF7 included, so callers end their bytes
    // with 0xF7. {0x41, 0x10, 0xF7} is stored as F0 03 41 10 F7.
    Bytes body = {0xF0, uint8_t(after_f0.size())};
    body.insert(body.end(), after_f0.begin(), after_f0.end());
    return Ev(delta, body);
}

Bytes Track(const std::vector<Bytes> &events)
{
    Bytes data;
    for (const Bytes &e : events)
        data.insert(data.end(), e.begin(), e.end());
    // The end-of-track event is added here with delta 0, so callers list just the music and the
    // track ends on its last event's tick.
    Bytes end = Ev(0, {0xFF, 0x2F, 0x00});
    data.insert(data.end(), end.begin(), end.end());
    Bytes out = {'M', 'T', 'r', 'k', uint8_t(data.size() >> 24), uint8_t(data.size() >> 16),
                 uint8_t(data.size() >> 8), uint8_t(data.size())};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes Midi(uint16_t division, const std::vector<Bytes> &tracks)
{
    uint16_t n   = uint16_t(tracks.size());
    // The header's format is 0 for a single track and 1 for several, and its 16-bit fields are
    // stored high byte first. Division 96 gives 0x00 0x60.
    Bytes    out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(n > 1), uint8_t(n >> 8), uint8_t(n),
                    uint8_t(division >> 8), uint8_t(division)};
    for (const Bytes &t : tracks)
        out.insert(out.end(), t.begin(), t.end());
    return out;
}

// A short message as the device's event word carries it.
uint32_t Msg(uint32_t status, uint32_t d1, uint32_t d2 = 0)
{
    // The status goes in the lowest byte and the data bytes above it: Msg(0x90, 60, 100) is
    // 0x643C90. The top byte stays 0, which is what IsShort looks for.
    return status | d1 << 8 | d2 << 16;
}

bool IsShort(const PlatMidiRecord &r) { return (r.event >> 24) == 0; }
// Compares the whole word, so a no-op with any other bit set does not count.
bool IsNop(const PlatMidiRecord &r) { return r.event == PLAT_MEVT_NOP; }
bool IsLong(const PlatMidiRecord &r) { return (r.event & PLAT_MEVT_LONGMSG) != 0; }

// The recorded short messages, optionally only those of one status byte.
std::vector<uint32_t> Shorts(const std::vector<PlatMidiRecord> &rec, int32_t status = -1)
{
    std::vector<uint32_t> out;
    for (const PlatMidiRecord &r : rec)
        if (IsShort(r) && (status < 0 || (r.event & 0xFF) == uint32_t(status)))
            out.push_back(r.event);
    return out;
}

// The record from the first message equal to word on.
const PlatMidiRecord *Find(const std::vector<PlatMidiRecord> &rec, uint32_t word, size_t nth = 0)
{
    // nth counts matches from 0 and drops only on a match, because the && stops before the
    // decrement otherwise. The pointer refers into rec, so the caller has to keep that vector
    // alive while using it.
    for (const PlatMidiRecord &r : rec)
        if (IsShort(r) && r.event == word && nth-- == 0)
            return &r;
    return nullptr;
}

// The records after the device reset (which ends with channel 15's volume).
std::vector<PlatMidiRecord> SongPart(const std::vector<PlatMidiRecord> &rec)
{
    // Masking with 0xFFFF leaves out the volume value, so the end of the reset is found whatever
    // the music volume made of it. Without such a message the result is empty.
    for (size_t i = 0; i < rec.size(); ++i)
        if (IsShort(rec[i]) && (rec[i].event & 0xFFFF) == Msg(0xBF, 7))
            return std::vector<PlatMidiRecord>(rec.begin() + long(i) + 1, rec.end());
    return {};
}

size_t Count(const std::vector<PlatMidiRecord> &rec, uint32_t word)
{
    size_t n = 0;
    for (const PlatMidiRecord &r : rec)
        n += IsShort(r) && r.event == word;
    return n;
}

// Gives each test the same starting settings and a stopped, unhung device afterwards. Register
// keeps the songs it got so that TearDown can free them, also when an assertion ends a test early.
class WinMusic : public ::testing::Test {
protected:
    std::vector<void *> songs;

    void SetUp() override
    {
        TMP_ProcessTempDir();
        Z_InitForTest(4 << 20);
        PLAT_SetMidiDevicesForTest({"Test Synth", "Second Synth"});
        PLAT_SetMidiSpeedForTest(40);
        // Clears an injected failure and a hang that an earlier test may have left behind, since
        // both switches outlive a fixture object.
        PLAT_FailMidiCallForTest(nullptr, 0);
        PLAT_HangMidiDeviceForTest(0);
        I_WIN_SetWaitLimitForTest(3000);
        MUS_ResetVelocities();
        musicModuleWin.SetVolume(120);
        winmm_midi_device = nullptr;
        winmm_complevel   = 0;
        winmm_reset_type  = 1;
        winmm_reset_delay = 0;
        timidity_cfg_path = "";
    }
    void TearDown() override
    {
        // The song is halted before any song is freed, because the player may still be reading it.
        // FreeSong comes before Shutdown.
        musicModuleWin.HaltSong();
        for (void *s : songs)
            musicModuleWin.FreeSong(s);
        musicModuleWin.Shutdown();
        // Lifting the hang lets a player that is still blocked run to its end. The loop then gives
        // it up to 400 * 5 ms = 2 seconds, so that it does not run on into the next test.
        PLAT_HangMidiDeviceForTest(0);
        PLAT_FailMidiCallForTest(nullptr, 0);
        for (int i = 0; i < 400 && I_WIN_PlayerRunningForTest(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    void Init()
    {
        ASSERT_TRUE(musicModuleWin.Init());
        // Drops what opening the device recorded, so a test's record begins with the messages that
        // lead up to its own song.
        PLAT_ClearMidiRecordForTest();
    }
    void *Register(const Bytes &data)
    {
        // RegisterSong takes a non-const pointer, hence the cast. Callers often pass a temporary
        // that is gone once the call returns, so a registered song must not depend on these bytes
        // afterwards.
        void *song = musicModuleWin.RegisterSong(const_cast<uint8_t *>(data.data()), int32_t(data.size()));
        if (song)
            songs.push_back(song);
        return song;
    }
    void Play(const Bytes &data, bool looping = false)
    {
        void *song = Register(data);
        ASSERT_NE(song, nullptr);
        musicModuleWin.StartSong(song, looping);
    }
    // Waits (bounded) until the record holds a message meeting want.
    std::vector<PlatMidiRecord> WaitFor(const std::function<bool(const std::vector<PlatMidiRecord> &)> &want,
                                        int32_t ms = 3000)
    {
        // The limit is real time, not song time. The predicate sees the whole record on each poll,
        // so a message that arrived before the call also satisfies it.
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        std::vector<PlatMidiRecord> rec;
        while (Clock::now() < until) {
            rec = PLAT_MidiRecordForTest();
            if (want(rec))
                return rec;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // This marks the test as failed without ending it, and the caller goes on with the last
        // record read.
        ADD_FAILURE() << "the device never received what the test waited for";
        return rec;
    }
    std::vector<PlatMidiRecord> WaitForMessage(uint32_t word, size_t nth = 0)
    {
        return WaitFor([&](const std::vector<PlatMidiRecord> &r) { return Find(r, word, nth) != nullptr; });
    }
};

// Holds the leading 0xF0 because the device's record includes it, unlike the bytes given to SysEx,
// which adds it itself.
const uint8_t gmOn[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};

// The setting is matched by looking for a device's name inside it: "My Second Synth (port 2)"
// contains "Second Synth" and is kept as written. Without a match, or with no setting at all, Init
// overwrites it with the mapper's name, which also heads the device list.
TEST_F(WinMusic, DeviceIsChosenByNameOrTheMapperReplacesTheSetting)
{
    struct Case { const char *setting; const char *after; } cases[] = {
        {"My Second Synth (port 2)", "My Second Synth (port 2)"},   // holds a device's name: kept
        {"Absent Device",            "MIDI Mapper"},
        {nullptr,                    "MIDI Mapper"},
    };
    for (const Case &c : cases) {
        winmm_midi_device = c.setting;
        ASSERT_TRUE(musicModuleWin.Init()) << (c.setting ? c.setting : "(none)");
        EXPECT_STREQ(winmm_midi_device, c.after);
        musicModuleWin.Shutdown();
    }
    EXPECT_EQ(PLAT_MidiOutDeviceNames(), (std::vector<std::string>{"MIDI Mapper", "Test Synth", "Second Synth"}));
}

// Starts the whole sound system with music set to SND_GENMIDI and checks which module it settles
// on. A non-empty timidity_cfg_path or an empty device list must each lead to another module.
TEST_F(WinMusic, DispatchTriesTheStreamFirstAndFallsThroughWithoutDevices)
{
    const char *args[] = {"qel-vorn"};
    // A command line holding just the program name keeps options set elsewhere from influencing
    // the choice.
    M_SetCommandLine(1, args);
    snd_musicdevice = SND_GENMIDI;
    snd_sfxdevice   = SND_NONE;
    I_StartSoundSystem(1);
    EXPECT_EQ(I_ChosenMusicModule(), &musicModuleWin);
    I_CloseSoundModules();

    timidity_cfg_path = "/nowhere/timidity.cfg";   // the mixer's player is wanted
    I_StartSoundSystem(1);
    EXPECT_NE(I_ChosenMusicModule(), &musicModuleWin);
    I_CloseSoundModules();
    timidity_cfg_path = "";

    PLAT_SetMidiDevicesForTest({});
    testing::internal::CaptureStderr();
    I_StartSoundSystem(1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(I_ChosenMusicModule(), &musicModuleWin);
    // With no devices the stream module has to give way before it tries to open anything, so no
    // midiStreamOpen error may appear.
    EXPECT_EQ(err.find("midiStreamOpen"), std::string::npos) << err;
    I_CloseSoundModules();
    // SetUp does not touch these two globals, so the test puts them back to a fixed value itself.
    snd_musicdevice = 3;
    snd_sfxdevice   = 3;
}

// A dropped event's delta still has to count. The deltas of 10 put the breath controller at tick
// 10, the SysEx at 20 and the bank select at 30, so the note starts at 40; the aftertouch is at 50
// and the release at 60.
TEST_F(WinMusic, LevelZeroPassesNotesAndDropsTheRestKeepingTime)
{
    Init();
    Play(Midi(96, {Track({
        Ev(0, {0xC0, 5}),
        Ev(10, {0xB0, 2, 50}),               // breath: dropped
        SysEx(10, {0x41, 0x10, 0xF7}),       // dropped
        Ev(10, {0xB0, 0, 3}),                // bank select goes as 0
        Ev(10, {0x90, 60, 100}),
        Ev(10, {0xA0, 60, 40}),              // key aftertouch: dropped
        Ev(10, {0x80, 60, 0}),
    })}));
    auto rec = WaitForMessage(Msg(0x80, 60));

    // the reset: notes off, General MIDI on, pitch-bend range, volumes
    ASSERT_GE(rec.size(), 32u);
    // The 32 records asked for above leave room for two messages on each of 16 channels: 123 (all
    // notes off), then 120 (all sound off).
    EXPECT_EQ(rec[0].event, Msg(0xB0, 123));
    EXPECT_EQ(rec[1].event, Msg(0xB0, 120));
    const PlatMidiRecord *gm = nullptr;
    for (const PlatMidiRecord &r : rec)
        if (IsLong(r) && !gm)
            gm = &r;
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(gm->bytes, Bytes(gmOn, gmOn + sizeof(gmOn)));
    // Data entry with value 2 sets a bend range of two semitones.
    EXPECT_EQ(Count(rec, Msg(0xB0, 6, 2)), 1u);
    EXPECT_EQ(Count(rec, Msg(0xB0, 7, 100)), 1u);

    EXPECT_EQ(Shorts(rec, 0xC0), std::vector<uint32_t>{Msg(0xC0, 5)});
    EXPECT_EQ(Count(rec, Msg(0xB0, 2, 50)), 0u);
    // Exactly one bank select with value 0 shows that the song's bank 3 was rewritten rather than
    // dropped.
    EXPECT_EQ(Count(rec, Msg(0xB0, 0, 0)), 1u);
    EXPECT_EQ(Count(rec, Msg(0xA0, 60, 40)), 0u);
    EXPECT_EQ(Find(rec, Msg(0x90, 60, 100))->tick, 40u);
    EXPECT_EQ(Find(rec, Msg(0x80, 60))->tick, 60u);
}

// Runs one song under each reset type and checks that the matching SysEx goes out once, or none
// for type 0, and that the delay falls between the reset and the first note.
TEST_F(WinMusic, ResetTypesAndTheResetDelay)
{
    const uint8_t gs[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
    const uint8_t xg[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    struct Case { int type; Bytes sysex; } cases[] = {
        {0, {}},
        {1, Bytes(gmOn, gmOn + sizeof(gmOn))},
        {2, Bytes(gs, gs + sizeof(gs))},
        {3, Bytes(xg, xg + sizeof(xg))},
    };
    // a MUS song: division 70, so 100 ms at the default tempo is 14 ticks
    Bytes mus = ISND_WrapMus({0x90, 0x80 | 60, 100, 5, 0x00, 60, 0x60});
    // 0x90 plays a note on channel 0 and ends its group, so a delay follows. The high bit on 60
    // says that a volume byte comes next. After 5 ticks 0x00 releases note 60, and 0x60 ends the
    // score.
    for (const Case &c : cases) {
        winmm_reset_type  = c.type;
        winmm_reset_delay = 100;
        Init();
        Play(mus);
        auto rec = WaitForMessage(Msg(0x80, 60));
        std::vector<Bytes> longs;
        for (const PlatMidiRecord &r : rec)
            if (IsLong(r))
                longs.push_back(r.bytes);
        EXPECT_EQ(longs, c.sysex.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{c.sysex}) << c.type;
        // Type 0 has no SysEx to restore defaults, so it sends program 0 and reverb level 40
        // itself; with the other types neither message may appear.
        EXPECT_EQ(Count(rec, Msg(0xC0, 0)), c.type == 0 ? 1u : 0u) << c.type;
        EXPECT_EQ(Count(rec, Msg(0xB0, 91, 40)), c.type == 0 ? 1u : 0u) << c.type;
        const PlatMidiRecord *delay = nullptr;
        // No-ops with delta 0 take no time and are skipped, so the first one with a delta is the
        // reset delay.
        for (const PlatMidiRecord &r : rec)
            if (IsNop(r) && r.delta != 0 && !delay)
                delay = &r;
        ASSERT_NE(delay, nullptr) << c.type;
        EXPECT_EQ(delay->delta, 14u) << c.type;
        // The note starts at tick 14, the delay's full length, so nothing else before it takes
        // time.
        EXPECT_EQ(Find(rec, Msg(0x90, 60, 100))->tick, 14u) << c.type;
        musicModuleWin.HaltSong();
        musicModuleWin.Shutdown();
    }
}

// Covers three ways to end a song: looping asked for, played once, and looping caused by
// controller 111 in the data.
TEST_F(WinMusic, SongsLoopOnRequestOrByTheirLoopController)
{
    Bytes plain  = Midi(96, {Track({Ev(0, {0x90, 60, 100}), Ev(10, {0x80, 60, 0})})});
    Bytes marked = Midi(96, {Track({Ev(0, {0xB0, 111, 0}), Ev(0, {0x90, 60, 100}), Ev(10, {0x80, 60, 0})})});

    Init();
    Play(plain, true);
    // nth counts from 0, so this waits for the third start of the note, which takes two repeats.
    auto rec = WaitForMessage(Msg(0x90, 60, 100), 2);
    EXPECT_GE(Count(rec, Msg(0xB0, 121)), 1u);   // controllers reset before each repeat
    // Ticks run on across repeats, so the second start cannot lie before the first release.
    EXPECT_GE(Find(rec, Msg(0x90, 60, 100), 1)->tick, Find(rec, Msg(0x80, 60))->tick);
    musicModuleWin.HaltSong();

    // once only: the player then idles rather than handing back empty buffers
    PLAT_ClearMidiRecordForTest();
    Play(plain, false);
    WaitForMessage(Msg(0x80, 60));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rec = PLAT_MidiRecordForTest();
    EXPECT_EQ(Count(rec, Msg(0x90, 60, 100)), 1u);
    // An idle player hands no buffers to the device, so the count of finished buffers must stay
    // the same over the next 50 ms.
    uint32_t done = PLAT_MidiBuffersDoneForTest();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(PLAT_MidiBuffersDoneForTest(), done);
    musicModuleWin.HaltSong();

    // one controller 111 loops even when not asked to
    PLAT_ClearMidiRecordForTest();
    Play(marked, false);
    WaitForMessage(Msg(0x90, 60, 100), 2);
}

// The song is started without looping, so any repeat comes from the markers. Level 0 plays
// straight through them to note 70; level 1 stays between them and never gets there.
TEST_F(WinMusic, LoopMarkersRepeatTheirStretchAboveLevelZero)
{
    Bytes song = Midi(96, {Track({
        Ev(0, {0x90, 50, 100}),            // before the loop: once
        Meta(5, 6, "loopStart"),
        Ev(5, {0x90, 60, 100}),
        Ev(5, {0x80, 60, 0}),
        Meta(0, 6, "loopEnd"),
        Ev(5, {0x90, 70, 100}),            // after the loop end: never
    })});
    for (int level : {0, 1}) {
        winmm_complevel = level;
        Init();
        Play(song);
        if (level == 0) {
            auto rec = WaitForMessage(Msg(0x90, 70, 100));
            EXPECT_EQ(Count(rec, Msg(0x90, 60, 100)), 1u);
        } else {
            auto rec = WaitForMessage(Msg(0x90, 60, 100), 3);
            EXPECT_EQ(Count(rec, Msg(0x90, 50, 100)), 1u);
            EXPECT_EQ(Count(rec, Msg(0x90, 70, 100)), 0u);
            // each repeat starts 5 ticks after the loop end's tick
            EXPECT_EQ(Find(rec, Msg(0x90, 60, 100), 1)->tick - Find(rec, Msg(0x80, 60))->tick, 5u);
        }
        musicModuleWin.HaltSong();
        musicModuleWin.Shutdown();
    }
}

// The text events make the first release open the second buffer and note 62 the third, so a pause
// during the first note takes effect before note 62 has been handed over.
TEST_F(WinMusic, PauseSilencesOnceThenWaitsInStepsUntilResumed)
{
    // four events a buffer: text events fill the buffers up
    Bytes song = Midi(96, {Track({
        Ev(0, {0x90, 60, 100}), Meta(0, 1, "a"), Meta(0, 1, "b"), Meta(0, 1, "c"),
        Ev(2000, {0x80, 60, 0}), Meta(0, 1, "d"), Meta(0, 1, "e"), Meta(0, 1, "f"),
        Ev(2000, {0x90, 62, 100}),
    })});
    Init();
    Play(song);
    WaitForMessage(Msg(0x90, 60, 100));
    musicModuleWin.Pause();
    // 100 ms at 96 ticks a half second: 19 ticks a step
    auto rec = WaitFor([](const std::vector<PlatMidiRecord> &r) {
        // 96 ticks a half second are 192 a second, so 100 ms is 19.2 ticks, cut to 19. Three such
        // no-ops show that waiting repeats instead of happening once.
        size_t steps = 0;
        for (const PlatMidiRecord &x : r)
            steps += IsNop(x) && x.delta == 19;
        return steps >= 3;
    });
    EXPECT_EQ(Count(rec, Msg(0xB0, 123)), 2u);   // the reset's and the pause's
    EXPECT_EQ(Count(rec, Msg(0xB0 | 15, 120)), 2u);
    EXPECT_EQ(Count(rec, Msg(0x90, 62, 100)), 0u);
    // The record is only added to from here on, so its present size marks where the messages after
    // the resume begin.
    size_t at = rec.size();
    musicModuleWin.Resume();
    rec = WaitForMessage(Msg(0x90, 62, 100));
    for (size_t i = at; i < rec.size(); ++i)
        EXPECT_FALSE(IsShort(rec[i]) && (rec[i].event & 0xFFFF) == Msg(0xB0, 123)) << "silenced again";
}

// The factor is the square root of volume / 120: volume 30 gives 0.5, so 100 goes out as 50.
// Volume 127 gives about 1.03, which would lift 127 above the MIDI maximum and is clamped.
TEST_F(WinMusic, VolumeScalesChannelVolumes)
{
    struct Case { int32_t volume; uint32_t song_value; uint32_t sent; } cases[] = {
        {120, 100, 100},   // factor 1
        {127, 127, 127},   // above 1, clamped
        {30,  100, 50},    // square root of a quarter
        {0,   100, 0},
    };
    for (const Case &c : cases) {
        Init();
        musicModuleWin.SetVolume(c.volume);
        Play(Midi(96, {Track({Ev(0, {0xB3, 7, uint8_t(c.song_value)}), Ev(5, {0x93, 60, 1})})}));
        auto rec = WaitForMessage(Msg(0x93, 60, 1));
        // The reset also sends a volume of 100 for channel 3, scaled in the same way. When the
        // song's value is 100 too, the same message appears twice; with 127 the reset's differs,
        // which leaves one.
        EXPECT_EQ(Count(rec, Msg(0xB3, 7, c.sent)), c.song_value == 100 ? 2u : 1u) << c.volume;
        musicModuleWin.HaltSong();
        musicModuleWin.Shutdown();
    }

    // a change while playing reaches every channel at the next buffer
    Init();
    musicModuleWin.SetVolume(120);
    Play(Midi(96, {Track({Ev(0, {0x90, 60, 1}), Ev(400, {0x80, 60, 0})})}));
    WaitForMessage(Msg(0x90, 60, 1));
    // The release 400 ticks on keeps the song running while the volume changes. Waiting for
    // channel 15 and then checking channel 0 relies on the volumes going out in channel order.
    musicModuleWin.SetVolume(30);
    auto rec = WaitForMessage(Msg(0xBF, 7, 50));
    EXPECT_EQ(Count(rec, Msg(0xB0, 7, 50)), 1u);
}

// Plays short runs of bank and program changes after a GS reset and compares what is sent with the
// expected list, in order. The same request can have different results: program 16 in bank 9 falls
// back to bank 8 after a program that exists there, but to bank 0 right after the bank select.
TEST_F(WinMusic, GsFallbacksSubstituteMissingInstrumentsAndKits)
{
    winmm_reset_type = 2;   // GS
    struct Case {
        const char           *what;
        int                   level;
        std::vector<Bytes>    events;
        std::vector<uint32_t> sent;   // program changes and bank selects of the song
    } cases[] = {
        {"program present in the bank: kept, fallback armed; then the nearest bank", 1,
         {Ev(0, {0xB0, 0, 9}), Ev(1, {0xC0, 14}), Ev(1, {0xC0, 16})},
         {Msg(0xB0, 0, 9), Msg(0xC0, 14), Msg(0xB0, 0, 8), Msg(0xC0, 16)}},
        {"right after a bank select: bank 0", 1,
         {Ev(0, {0xB0, 0, 9}), Ev(1, {0xC0, 16})},
         {Msg(0xB0, 0, 9), Msg(0xB0, 0, 0), Msg(0xC0, 16)}},
        {"drum kits", 1,
         {Ev(0, {0xC9, 17}), Ev(1, {0xC9, 25}), Ev(1, {0xC9, 100})},
         {Msg(0xC9, 16), Msg(0xC9, 25), Msg(0xC9, 0)}},
        {"bank 32 goes as 0", 1,
         {Ev(0, {0xB0, 32, 5}), Ev(1, {0xC0, 3})},
         {Msg(0xB0, 32, 0), Msg(0xC0, 3)}},
        {"a rhythm part makes channel 2 a drum channel", 2,
         {SysEx(0, {0x41, 0x10, 0x42, 0x12, 0x40, 0x13, 0x15, 0x01, 0x17, 0xF7}), Ev(1, {0xC2, 17})},
         {Msg(0xC2, 16)}},
        {"level 0 substitutes nothing", 0,
         {Ev(0, {0xB0, 0, 9}), Ev(1, {0xC0, 16}), Ev(1, {0xC9, 17})},
         {Msg(0xB0, 0, 0), Msg(0xC0, 16), Msg(0xC9, 17)}},
    };
    for (const Case &c : cases) {
        winmm_complevel = c.level;
        Init();
        std::vector<Bytes> events = c.events;
        // A note on channel 15 closes each song. No case uses one otherwise, so its arrival shows
        // that everything before it has been sent.
        events.push_back(Ev(1, {0x9F, 1, 1}));
        Play(Midi(96, {Track(events)}));
        auto rec = WaitForMessage(Msg(0x9F, 1, 1));
        std::vector<uint32_t> sent;
        // The reset can send bank and program messages of its own, so just the part after it is
        // compared.
        for (const PlatMidiRecord &r : SongPart(rec)) {
            if (!IsShort(r))
                continue;
            uint32_t status = r.event & 0xF0, d1 = (r.event >> 8) & 0x7F;
            if (status == 0xC0 || (status == 0xB0 && (d1 == 0 || d1 == 32)))
                sent.push_back(r.event);
        }
        EXPECT_EQ(sent, c.sent) << c.what;
        musicModuleWin.HaltSong();
        musicModuleWin.Shutdown();
    }
}

// A GS part level with a valid checksum is sent as a channel volume, so that the music volume can
// scale it; other SysEx goes out unchanged. The first song message has checksum 128 - 42 = 86, as
// 0xAA % 128 is 42, and becomes volume 0x40 on channel 0.
TEST_F(WinMusic, LevelTwoSysExIsSentOrTurnedIntoVolumes)
{
    winmm_complevel = 2;
    // part 0x11 (channel 0) level 0x40: address and data add up to 0x40+0x11+0x19+0x40 = 0xAA
    Bytes good  = {0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x19, 0x40, uint8_t(128 - (0xAA % 128)), 0xF7};
    // level 0x16 adds up to 0x80, a multiple of 128: only checksum 0x80 passes
    Bytes edge  = {0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x19, 0x16, 0x80, 0xF7};
    Bytes edge0 = {0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x19, 0x16, 0x00, 0xF7};
    Bytes gm    = {0x7E, 0x7F, 0x09, 0x01, 0xF7};
    Init();
    musicModuleWin.SetVolume(120);
    Play(Midi(96, {Track({SysEx(0, good), SysEx(1, edge), SysEx(1, edge0), Ev(1, {0xB4, 7, 20}), SysEx(1, gm),
                          Ev(1, {0xB2, 2, 9}), Ev(1, {0xD2, 30}), Ev(1, {0x9F, 1, 1})})}));
    auto rec = WaitForMessage(Msg(0x9F, 1, 1));
    std::vector<Bytes> longs;
    for (const PlatMidiRecord &r : rec)
        if (IsLong(r))
            longs.push_back(r.bytes);
    ASSERT_EQ(longs.size(), 3u);   // the reset's, the edge case with checksum 0, General MIDI on
    // SysEx took the bytes without 0xF0 while the record includes it, so it is put back for the
    // comparison.
    Bytes want0 = {0xF0};
    want0.insert(want0.end(), edge0.begin(), edge0.end());
    EXPECT_EQ(longs[1], want0);
    EXPECT_EQ(Count(rec, Msg(0xB0, 7, 0x40)), 1u);
    EXPECT_EQ(Count(rec, Msg(0xB0, 7, 0x16)), 1u);
    // after General MIDI on every channel is at 100 again, channel 4 included
    const PlatMidiRecord *low = Find(rec, Msg(0xB4, 7, 20));
    ASSERT_NE(low, nullptr);
    // One 100 comes from the reset at the start and one follows the song's General MIDI message,
    // which must undo the 20 set before it.
    EXPECT_EQ(Count(rec, Msg(0xB4, 7, 100)), 2u);
    EXPECT_EQ(Count(rec, Msg(0xB2, 2, 9)), 1u);   // passed at level 2
    EXPECT_EQ(Count(rec, Msg(0xD2, 30)), 1u);
}

// Level 1 drops the breath controller, controller 110 and channel pressure, and sends controller
// 121 with value 0 whatever the song gave. Registered parameter 1 passes, but number 5 is replaced
// by 127 on controllers 100 and 101, which selects no parameter.
TEST_F(WinMusic, LevelOneControllerRules)
{
    winmm_complevel = 1;
    Init();
    Play(Midi(96, {Track({Ev(0, {0xB0, 2, 9}), Ev(1, {0xB0, 100, 5}), Ev(1, {0xB0, 100, 1}), Ev(1, {0xB0, 110, 0}),
                          Ev(1, {0xB0, 121, 7}), Ev(1, {0xD0, 30}), Ev(1, {0x9F, 1, 1})})}));
    auto rec = WaitForMessage(Msg(0x9F, 1, 1));
    EXPECT_EQ(Count(rec, Msg(0xB0, 2, 9)), 0u);
    EXPECT_EQ(Count(rec, Msg(0xB0, 100, 5)), 0u);
    const PlatMidiRecord *pair = Find(rec, Msg(0xB0, 100, 127), 1);   // the reset sends the first
    ASSERT_NE(pair, nullptr);
    // pair[1] is the next record. Delta 0 keeps the second half on the same tick, so the
    // replacement takes no extra song time.
    EXPECT_EQ(pair[1].event, Msg(0xB0, 101, 127));
    EXPECT_EQ(pair[1].delta, 0u);
    EXPECT_EQ(Count(rec, Msg(0xB0, 100, 1)), 1u);
    EXPECT_EQ(Count(rec, Msg(0xB0, 110, 0)), 0u);
    EXPECT_EQ(Count(rec, Msg(0xB0, 121, 0)), 1u);
    EXPECT_EQ(Count(rec, Msg(0xD0, 30)), 0u);
}

// A division with its top bit set holds a negative frame rate in the high byte and ticks a frame
// in the low one: 0xE728 is -25 and 40, and 0xE350 is -29, meaning 30 drop-frame, and 80. The
// tempo bytes 0x0F4240 are 1,000,000 microseconds a quarter, so 192 ticks at division 96 take 2
// seconds.
TEST_F(WinMusic, FrameBasedTimeRunsAtItsFrameRate)
{
    struct Case { uint16_t division; uint32_t ticks; uint64_t micros; } cases[] = {
        {0xE728, 1000, 1000000},   // 25 frames of 40 ticks: 1000 ticks a second
        {0xE350, 2400, 1001000},   // 30 drop-frame: 30 frames of 80 ticks take 1.001 s
        {96, 192, 2000000},        // the tempo event's 1 s a quarter applies
    };
    PLAT_SetMidiSpeedForTest(400);
    for (const Case &c : cases) {
        Init();
        // a tempo event does not bend frame-based time
        Play(Midi(c.division, {Track({Ev(0, {0xFF, 0x51, 3, 0x0F, 0x42, 0x40}), Ev(c.ticks, {0x90, 60, 1})})}));
        auto rec = WaitForMessage(Msg(0x90, 60, 1));
        EXPECT_EQ(Find(rec, Msg(0x90, 60, 1))->micros, c.micros) << c.division;
        musicModuleWin.HaltSong();
        musicModuleWin.Shutdown();
    }
}

// Failures are forced one call at a time. A song that cannot be registered gives null and a
// message, a failing stream-out does not stop the module, and a failing open makes Init return
// false.
TEST_F(WinMusic, BadSongsAndDeviceErrorsAreReported)
{
    Init();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Register(Midi(0, {Track({})})), nullptr);             // division 0
    EXPECT_EQ(Register(Midi(0xE700, {Track({})})), nullptr);        // no ticks a frame
    EXPECT_EQ(Register(Bytes{'M', 'U', 'S', 0x1A, 1}), nullptr);
    // The song itself is valid here; registering it fails because it needs this device call to
    // succeed.
    PLAT_FailMidiCallForTest("midiStreamProperty", 11);
    EXPECT_EQ(Register(Midi(96, {Track({})})), nullptr);
    PLAT_FailMidiCallForTest(nullptr, 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("I_WIN_RegisterSong: Failed to load MID.\n"), std::string::npos) << err;
    EXPECT_NE(err.find("midiStreamProperty: An invalid parameter was passed.\n"), std::string::npos) << err;

    // a failing stream-out is reported and the song goes on
    testing::internal::CaptureStderr();
    PLAT_FailMidiCallForTest("midiStreamOut", 999);
    Play(Midi(96, {Track({Ev(0, {0x90, 60, 1}), Ev(5, {0x80, 60, 0})})}));
    // A fixed sleep is used because stream-out is failing, so there is no recorded message to wait
    // for.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    musicModuleWin.HaltSong();
    PLAT_FailMidiCallForTest(nullptr, 0);
    musicModuleWin.Shutdown();
    // The capture is read after Shutdown so that it includes what the player printed until then.
    // It also has to end before the next one starts, as GoogleTest allows one stderr capture at a
    // time.
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("midiStreamOut: Unknown midiStream error.\n"), std::string::npos) << err;

    PLAT_FailMidiCallForTest("midiStreamOpen", 7);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(musicModuleWin.Init());
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "midiStreamOpen: Not enough memory for the device.\n");
}

// The device stops finishing buffers in mid-song, and both calls must still return. The 200 ms
// wait limit matters: with SetUp's 3000 ms a single expired wait would already break the 2 second
// bound at the end.
TEST_F(WinMusic, DeviceThatStopsPlayingCannotHangHaltOrShutdown)
{
    I_WIN_SetWaitLimitForTest(200);
    Init();
    Play(Midi(96, {Track({Ev(0, {0x90, 60, 1}), Ev(5, {0x80, 60, 0})})}));
    WaitForMessage(Msg(0xB0, 123));
    PLAT_HangMidiDeviceForTest(1);
    auto start = Clock::now();
    musicModuleWin.HaltSong();
    EXPECT_FALSE(I_WIN_PlayerRunningForTest());
    musicModuleWin.Shutdown();   // the final reset never finishes
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000));
}

// Here the player itself is blocked inside a device call, so HaltSong gives up while it still
// runs. Until it ends, the freed song has to stay usable for it, and both Register and Init must
// refuse.
TEST_F(WinMusic, SongOutlivesATimedOutHaltWhileThePlayerIsStuck)
{
    I_WIN_SetWaitLimitForTest(100);
    Init();
    void *song = Register(Midi(96, {Track({Ev(0, {0x90, 60, 1}), Ev(500, {0x80, 60, 0})})}));
    ASSERT_NE(song, nullptr);
    // This test frees the song itself, so it is taken off the list to keep TearDown from freeing
    // it a second time.
    songs.clear();
    // The hang is set before the song starts, so the player is caught at its first stream-out. The
    // loop below waits until it is blocked there, as halting sooner would test an ordinary stop.
    PLAT_HangMidiDeviceForTest(2);   // the player's next stream-out blocks
    musicModuleWin.StartSong(song, 0);
    for (int i = 0; i < 400 && PLAT_MidiCallsBlockedForTest() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(PLAT_MidiCallsBlockedForTest(), 1);
    testing::internal::CaptureStderr();
    musicModuleWin.HaltSong();
    EXPECT_TRUE(I_WIN_PlayerRunningForTest());
    musicModuleWin.FreeSong(song);   // left to the player
    EXPECT_EQ(Register(Midi(96, {Track({})})), nullptr);
    musicModuleWin.Shutdown();       // the player closes the stream when it ends
    EXPECT_FALSE(musicModuleWin.Init());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("I_WIN_HaltSong: The MIDI device is not answering.\n"), std::string::npos) << err;

    // Releasing the blocked call lets the player finish and close the stream, and after that Init
    // can open the device again.
    PLAT_HangMidiDeviceForTest(0);
    for (int i = 0; i < 400 && I_WIN_PlayerRunningForTest(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(I_WIN_PlayerRunningForTest());
    EXPECT_TRUE(musicModuleWin.Init());   // the device answers again
}

} // namespace
