/*
 * Emulates MIDI output streams with one thread per stream, which sleeps until each event is due
 * and then adds it to a shared record instead of sounding it. Opening starts the thread; buffers
 * are prepared, queued by PLAT_MidiStreamOut and played once a restart sets the stream going, and
 * FinishBuffer hands them back through the callback. Each stream's lock guards its queue and
 * clock, while deviceLock guards the device names, the record and the test settings. Where both
 * are held, the stream's lock is taken first, and new code must keep that order.
 */
#include "plat_midistream.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

using Clock = std::chrono::steady_clock;

// The defaults come to 120 quarter notes a minute: 500000 microseconds a quarter, each of 96
// ticks. The queue holds the callers' own headers, which must stay alive until they are handed
// back.
struct PlatMidiStream {
    std::mutex                  lock;   // guards everything below but the thread
    std::condition_variable     wake;
    std::thread                 thread;
    PlatMidiCallback            callback;
    void                       *user;
    uint32_t                    division = 96;
    uint32_t                    tempo    = 500000;
    bool                        playing  = false;
    bool                        closing  = false;
    bool                        starved  = true;   // the clock restarts at the next event
    std::deque<PlatMidiHeader *> queue;
    uint32_t                    offset = 0;        // the next event in the queue's first buffer
    uint64_t                    tick   = 0;
    double                      micros = 0;
    Clock::time_point           clock;             // when the last event played
};

// State shared by every stream and the test hooks.
static std::mutex                     deviceLock;
static std::condition_variable        hangWake;
static bool                           namesKnown;
static std::vector<std::string>       deviceNames;
static std::vector<PlatMidiRecord>    record;
static uint32_t                       buffersDone;
static uint32_t                       speed = 1;
static std::map<std::string, int32_t> failures;
static int32_t                        hangMode;
static int32_t                        blockedCalls;

static const char *const mapperName = "MIDI Mapper";

static void ReadDeviceNames()   // with deviceLock held
{
    if (namesKnown)
        return;
    namesKnown = true;
    const char *list = getenv("QEL_MIDI_DEVICES");
    if (list == nullptr)
        return;
    std::string names = list;
    size_t      start = 0;
    // Empty names are skipped: "A;;B" gives A and B. The last name sets start to size + 1, which
    // ends the loop.
    while (start <= names.size()) {
        size_t end = names.find(';', start);
        if (end == std::string::npos)
            end = names.size();
        if (end > start)
            deviceNames.push_back(names.substr(start, end - start));
        start = end + 1;
    }
}

// Gives the code set by PLAT_FailMidiCallForTest, or 0. The stream calls ask this before they
// check their arguments, so an injected failure leaves the stream as it was.
static int32_t Injected(const char *call)
{
    std::lock_guard<std::mutex> guard(deviceLock);
    auto it = failures.find(call);
    return it == failures.end() ? 0 : it->second;
}

static int32_t HangMode()
{
    std::lock_guard<std::mutex> guard(deviceLock);
    return hangMode;
}

int32_t PLAT_MidiOutNumDevices()
{
    std::lock_guard<std::mutex> guard(deviceLock);
    ReadDeviceNames();
    return int32_t(deviceNames.size());
}

bool PLAT_MidiOutDeviceName(int32_t device, std::string *name)
{
    std::lock_guard<std::mutex> guard(deviceLock);
    ReadDeviceNames();
    // the mapper exists only when there is a device to map to
    if (deviceNames.empty() || device < PLAT_MIDI_MAPPER || device >= int32_t(deviceNames.size()))
        return false;
    *name = device == PLAT_MIDI_MAPPER ? mapperName : deviceNames[size_t(device)];
    return true;
}

std::vector<std::string> PLAT_MidiOutDeviceNames()
{
    // No lock is held here, since the two calls take deviceLock themselves and it is not
    // recursive. With two devices d runs over -1, 0 and 1; with none only -1 is tried, and
    // refused.
    std::vector<std::string> names;
    std::string              name;
    for (int32_t d = PLAT_MIDI_MAPPER; d < PLAT_MidiOutNumDevices(); ++d)
        if (PLAT_MidiOutDeviceName(d, &name))
            names.push_back(name);
    return names;
}

const char *PLAT_MidiOutErrorText(int32_t code)
{
    switch (code) {
    case PLAT_MMSYSERR_ERROR:       return "Unspecified error";
    case PLAT_MMSYSERR_BADDEVICEID: return "The device identifier is out of range";
    case PLAT_MMSYSERR_NOMEM:       return "Not enough memory for the device";
    case PLAT_MMSYSERR_INVALPARAM:  return "An invalid parameter was passed";
    case PLAT_MIDIERR_UNPREPARED:   return "The buffer has not been prepared";
    case PLAT_MIDIERR_STILLPLAYING: return "The buffer is still in the queue";
    default:                        return nullptr;
    }
}

static uint32_t Le32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Hands the first queued buffer back; called with the stream's lock held,
// which is released for the callback.
static void FinishBuffer(PlatMidiStream *s, std::unique_lock<std::mutex> &held)
{
    // The callback runs on whichever thread called this: the device's own, or the one inside
    // PLAT_MidiStreamStop.
    PlatMidiHeader *h = s->queue.front();
    s->queue.pop_front();
    s->offset = 0;
    // Set before the callback runs, so that it may queue the same header again at once.
    h->flags  = (h->flags & ~PLAT_MHDR_INQUEUE) | PLAT_MHDR_DONE;
    {
        std::lock_guard<std::mutex> guard(deviceLock);
        ++buffersDone;
    }
    // The callback may call back into the stream, which would deadlock with the lock held. The
    // queue can differ afterwards, so callers look at it afresh.
    held.unlock();
    s->callback(PLAT_MOM_DONE, s->user);
    held.lock();
}

static void DeviceThread(PlatMidiStream *s)
{
    std::unique_lock<std::mutex> held(s->lock);
    while (!s->closing) {
        if (!s->playing || s->queue.empty() || HangMode() != 0) {
            // A hang with buffers queued leaves the clock alone, so events overdue by its end play
            // at once; an empty queue makes the clock restart.
            s->starved = s->starved || s->queue.empty();
            // a hanging device is looked at again now and then
            s->wake.wait_for(held, std::chrono::milliseconds(5));
            continue;
        }
        PlatMidiHeader *h = s->queue.front();
        // Fewer than 12 bytes cannot hold an event, so the buffer is done. With 24 bytes, the
        // events at 0 and 12 play and offset 24 ends it.
        if (s->offset + 12 > h->bytesRecorded) {
            FinishBuffer(s, held);
            continue;
        }
        const uint8_t *e     = h->data + s->offset;
        uint32_t       delta = Le32(e);
        uint32_t       word  = Le32(e + 8);
        uint32_t       size  = 12;
        if (word & PLAT_MEVT_LONGMSG) {
            uint32_t count = word & 0xFFFFFF;
            // A long message of 5 bytes takes 8 after padding, so the event spans 20.
            size += (count + 3) & ~3u;
            if (s->offset + size > h->bytesRecorded) {   // runs past the buffer: drop the rest
                FinishBuffer(s, held);
                continue;
            }
        }

        // After a gap the delta counts from now; counted from the old clock, the new events would
        // rush to catch up.
        if (s->starved) {
            s->clock   = std::max(s->clock, Clock::now());
            s->starved = false;
        }
        uint32_t factor = 1;
        {
            std::lock_guard<std::mutex> guard(deviceLock);
            factor = speed;
        }
        // At the default tempo and division a delta of 96 waits 500 ms, or 50 ms at speed 10.
        // Tempo and speed are read before the wait, so a change during it affects the next event.
        auto wait = std::chrono::nanoseconds(int64_t(double(delta) * s->tempo * 1000.0 / s->division / factor));
        auto due  = s->clock + wait;
        // The wait gives up the lock, so h and e are used again only if h is still at the front.
        // An interrupted event has not moved offset or tick.
        if (s->wake.wait_until(held, due, [s, h] { return s->closing || !s->playing || s->queue.empty() ||
                                                          s->queue.front() != h; }))
            continue;   // stopped or closed meanwhile
        // Takes the due time rather than the actual one, so late wake-ups do not add up.
        s->clock = due;
        s->tick += delta;
        s->micros += double(delta) * s->tempo / s->division;

        PlatMidiRecord r{s->tick, uint64_t(s->micros + 0.5), delta, word, {}};
        // Keeps a long message without its padding. A tempo event rules the events after it, as
        // its own wait is over; a zero tempo is recorded but ignored.
        if (word & PLAT_MEVT_LONGMSG)
            r.bytes.assign(e + 12, e + 12 + (word & 0xFFFFFF));
        else if ((word >> 24) == (PLAT_MEVT_TEMPO >> 24) && (word & 0xFFFFFF) != 0)
            s->tempo = word & 0xFFFFFF;
        {
            std::lock_guard<std::mutex> guard(deviceLock);
            record.push_back(std::move(r));
        }
        s->offset += size;
    }
}

int32_t PLAT_MidiStreamOpen(PlatMidiStream **stream, int32_t device, PlatMidiCallback callback, void *user)
{
    *stream = nullptr;
    if (int32_t code = Injected("midiStreamOpen"))
        return code;
    std::string name;
    if (!PLAT_MidiOutDeviceName(device, &name))
        return PLAT_MMSYSERR_BADDEVICEID;
    if (callback == nullptr)
        return PLAT_MMSYSERR_INVALPARAM;
    PlatMidiStream *s = new PlatMidiStream;
    s->callback = callback;
    s->user     = user;
    s->clock    = Clock::now();
    // Started last, because the thread reads the fields at once.
    s->thread   = std::thread(DeviceThread, s);
    *stream     = s;
    return PLAT_MMSYSERR_NOERROR;
}

int32_t PLAT_MidiStreamClose(PlatMidiStream *stream)
{
    if (int32_t code = Injected("midiStreamClose"))
        return code;
    if (stream == nullptr)
        return PLAT_MMSYSERR_INVALPARAM;
    {
        std::lock_guard<std::mutex> guard(stream->lock);
        if (!stream->queue.empty())
            return PLAT_MIDIERR_STILLPLAYING;
        stream->closing = true;
    }
    stream->wake.notify_all();
    // The thread uses the stream until it returns, so the stream is freed only after the join. A
    // callback on that thread must not close the stream, as it would wait for itself.
    stream->thread.join();
    delete stream;
    return PLAT_MMSYSERR_NOERROR;
}

// Serves both properties, so one injected name fails both. Zero is refused since division is a
// divisor and a zero tempo would leave no time between events.
static int32_t SetProperty(PlatMidiStream *stream, uint32_t value, uint32_t PlatMidiStream::*field)
{
    if (int32_t code = Injected("midiStreamProperty"))
        return code;
    if (stream == nullptr || value == 0)
        return PLAT_MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> guard(stream->lock);
    stream->*field = value;
    return PLAT_MMSYSERR_NOERROR;
}

int32_t PLAT_MidiStreamSetTimeDivision(PlatMidiStream *stream, uint32_t ticks_per_quarter)
{
    return SetProperty(stream, ticks_per_quarter, &PlatMidiStream::division);
}

int32_t PLAT_MidiStreamSetTempo(PlatMidiStream *stream, uint32_t microseconds_per_quarter)
{
    return SetProperty(stream, microseconds_per_quarter, &PlatMidiStream::tempo);
}

int32_t PLAT_MidiOutPrepareHeader(PlatMidiStream *stream, PlatMidiHeader *header)
{
    if (int32_t code = Injected("midiOutPrepareHeader"))
        return code;
    if (stream == nullptr || header == nullptr || header->data == nullptr)
        return PLAT_MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> guard(stream->lock);
    header->flags |= PLAT_MHDR_PREPARED;
    return PLAT_MMSYSERR_NOERROR;
}

int32_t PLAT_MidiOutUnprepareHeader(PlatMidiStream *stream, PlatMidiHeader *header)
{
    if (int32_t code = Injected("midiOutUnprepareHeader"))
        return code;
    if (stream == nullptr || header == nullptr)
        return PLAT_MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> guard(stream->lock);
    if (header->flags & PLAT_MHDR_INQUEUE)
        return PLAT_MIDIERR_STILLPLAYING;
    header->flags &= ~PLAT_MHDR_PREPARED;
    return PLAT_MMSYSERR_NOERROR;
}

int32_t PLAT_MidiStreamOut(PlatMidiStream *stream, PlatMidiHeader *header)
{
    {
        // Waits out a hang before taking the stream's lock, so a blocked call leaves the stream
        // usable by other threads. The count rises and falls under deviceLock, so tests see only
        // calls that are waiting.
        std::unique_lock<std::mutex> held(deviceLock);
        ++blockedCalls;
        hangWake.wait(held, [] { return hangMode < 2; });
        --blockedCalls;
    }
    if (int32_t code = Injected("midiStreamOut"))
        return code;
    if (stream == nullptr || header == nullptr || header->bytesRecorded > header->bufferLength)
        return PLAT_MMSYSERR_INVALPARAM;
    {
        std::lock_guard<std::mutex> guard(stream->lock);
        if (!(header->flags & PLAT_MHDR_PREPARED))
            return PLAT_MIDIERR_UNPREPARED;
        if (header->flags & PLAT_MHDR_INQUEUE)
            return PLAT_MIDIERR_STILLPLAYING;
        header->flags = (header->flags & ~PLAT_MHDR_DONE) | PLAT_MHDR_INQUEUE;
        stream->queue.push_back(header);
    }
    stream->wake.notify_all();
    return PLAT_MMSYSERR_NOERROR;
}

int32_t PLAT_MidiStreamRestart(PlatMidiStream *stream)
{
    if (int32_t code = Injected("midiStreamRestart"))
        return code;
    if (stream == nullptr)
        return PLAT_MMSYSERR_INVALPARAM;
    {
        std::lock_guard<std::mutex> guard(stream->lock);
        if (!stream->playing)
            stream->starved = true;
        stream->playing = true;
    }
    stream->wake.notify_all();
    return PLAT_MMSYSERR_NOERROR;
}

int32_t PLAT_MidiStreamStop(PlatMidiStream *stream)
{
    if (int32_t code = Injected("midiStreamStop"))
        return code;
    if (stream == nullptr)
        return PLAT_MMSYSERR_INVALPARAM;
    std::unique_lock<std::mutex> held(stream->lock);
    // Cleared first, so the device thread plays nothing while FinishBuffer gives up the lock.
    // Buffers queued by a callback meanwhile are handed back too, so the loop ends only when
    // callbacks stop queuing. Tempo and division stay as they are.
    stream->playing = false;
    stream->tick    = 0;
    stream->micros  = 0;
    while (!stream->queue.empty())
        FinishBuffer(stream, held);
    held.unlock();
    stream->wake.notify_all();
    return PLAT_MMSYSERR_NOERROR;
}

void PLAT_SetMidiDevicesForTest(const std::vector<std::string> &names)
{
    std::lock_guard<std::mutex> guard(deviceLock);
    namesKnown  = true;
    deviceNames = names;
}

std::vector<PlatMidiRecord> PLAT_MidiRecordForTest()
{
    std::lock_guard<std::mutex> guard(deviceLock);
    return record;
}

void PLAT_ClearMidiRecordForTest()
{
    std::lock_guard<std::mutex> guard(deviceLock);
    record.clear();
    buffersDone = 0;
}

uint32_t PLAT_MidiBuffersDoneForTest()
{
    std::lock_guard<std::mutex> guard(deviceLock);
    return buffersDone;
}

void PLAT_SetMidiSpeedForTest(uint32_t factor)
{
    std::lock_guard<std::mutex> guard(deviceLock);
    speed = factor == 0 ? 1 : factor;
}

void PLAT_FailMidiCallForTest(const char *call, int32_t code)
{
    std::lock_guard<std::mutex> guard(deviceLock);
    // Code 0 lifts the failure of one call, as Injected then reports none.
    if (call == nullptr)
        failures.clear();
    else
        failures[call] = code;
}

void PLAT_HangMidiDeviceForTest(int32_t mode)
{
    {
        std::lock_guard<std::mutex> guard(deviceLock);
        hangMode = mode;
    }
    // Wakes the blocked calls; a hung device thread is not told and notices the change at its next
    // 5 ms look.
    hangWake.notify_all();
}

int32_t PLAT_MidiCallsBlockedForTest()
{
    std::lock_guard<std::mutex> guard(deviceLock);
    return blockedCalls;
}
