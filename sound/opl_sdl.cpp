// opl_sdl.cpp: the SDL OPL driver. The OPL clock counts generated samples, so callbacks run at
// sample-exact times on the audio thread; the chip's two timers are emulated for detection.
#include "opl.h"
#include "opl_sdl.h"
#include "opl3emu.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Mixes the emulated chip into SDL_mixer's final output and drives OPL time from the samples made.
// Port writes latch a register, then set a timer or queue a chip write. OPL_SDL_Mix renders up to
// the next callback, advances currentTime and runs what is due, piece by piece until the stream is
// filled. queueMutex guards the chip, the queue, the timers and the clock; callbackMutex is held
// while a callback runs. Init must succeed before the port and callback functions are used.
struct OplTimer {
    unsigned int rate;      // ticks per second
    int          running;
    unsigned int value;     // start value
    uint64_t     expiry;
};

bool openedByUs = false;
int mixRate = 0;
Uint16 mixFormat = 0;
int mixChannels = 0;
int registerLatch = 0;
OplEmuChip *chip = nullptr;
int16_t *mixBuffer = nullptr;
uint64_t currentTime = 0;
int paused = 0;
// Total OPL time spent paused. Queued times leave it out, so it is added back when they are
// compared with currentTime.
uint64_t pauseOffset = 0;
OplCallbackQueue *queue = nullptr;
SDL_mutex *queueMutex = nullptr;
SDL_mutex *callbackMutex = nullptr;
OplTimer timer1 = {12500, 0, 0, 0};
OplTimer timer2 = {3125, 0, 0, 0};
SDL_atomic_t manualClock;

// The effect SDL_mixer runs; tests that drive the clock by hand stop it from running.
void Effect(int channel, void *stream, int length, void *userdata)
{
    if (!SDL_AtomicGet(&manualClock))
        OPL_SDL_Mix(channel, stream, length, userdata);
}

void StartTimer(OplTimer *t)
{
    // Value 255 on timer 1 expires after 1000000 / 12500 = 80 microseconds, value 0 after 20480.
    t->expiry = currentTime + (256 - t->value) * 1000000ULL / t->rate;
}

void WriteTimerValue(OplTimer *t, unsigned int value)
{
    t->value = value & 0xFF;
    if (t->running)
        StartTimer(t);
}

void WriteTimerControl(unsigned int value)
{
    // Bit 7 stops both timers and the other bits are then ignored. Bits 6 and 5 leave timer 1 or
    // timer 2 as it is.
    if (value & 0x80) {
        timer1.running = 0;
        timer2.running = 0;
        return;
    }
    if (!(value & 0x40)) {
        timer1.running = value & 0x01;
        if (timer1.running)
            StartTimer(&timer1);
    }
    if (!(value & 0x20)) {
        timer2.running = (value & 0x02) != 0;
        if (timer2.running)
            StartTimer(&timer2);
    }
}

void ReleaseAll()
{
    if (queue) {
        OPL_Queue_Destroy(queue);
        queue = nullptr;
    }
    std::free(mixBuffer);
    mixBuffer = nullptr;
    std::free(chip);
    chip = nullptr;
    // Audio that was already open before Init stays open.
    if (openedByUs) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        openedByUs = false;
    }
}

int OPL_SDL_Init(unsigned int)
{
    if (!Mix_QuerySpec(nullptr, nullptr, nullptr)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
            std::fprintf(stderr, "Unable to set up sound.\n");
            return 0;
        }
        int rate = static_cast<int>(OPL_SampleRate());
        int frames = 1;
        // Largest power of two within a tenth of a second: 4096 frames at 44100 Hz.
        while (frames * 2 <= rate / 10)
            frames *= 2;
        if (Mix_OpenAudioDevice(rate, AUDIO_S16LSB, 2, frames, nullptr, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) < 0) {
            std::fprintf(stderr, "Error initialising SDL_mixer: %s\n", Mix_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return 0;
        }
        openedByUs = true;
    }
    paused = 0;
    pauseOffset = 0;
    currentTime = 0;
    queue = OPL_Queue_Create();
    Mix_QuerySpec(&mixRate, &mixFormat, &mixChannels);
    if (mixFormat != AUDIO_S16LSB || mixChannels != 2 || mixRate <= 0) {
        std::fprintf(stderr, "OPL_SDL only supports native signed 16-bit LSB, stereo format!\n");
        ReleaseAll();
        return 0;
    }
    // One second of stereo; OPL_SDL_Mix caps its pieces to match.
    mixBuffer = static_cast<int16_t *>(std::calloc(static_cast<size_t>(mixRate) * 2, sizeof(int16_t)));
    chip = static_cast<OplEmuChip *>(std::calloc(1, sizeof(OplEmuChip)));
    OPLEmu_Init(chip, static_cast<uint32_t>(mixRate));
    timer1.running = timer2.running = 0;
    registerLatch = 0;
    queueMutex = SDL_CreateMutex();
    callbackMutex = SDL_CreateMutex();
    // Registered last, because the audio thread may call Effect at once and needs the chip, queue
    // and mutexes.
    Mix_RegisterEffect(MIX_CHANNEL_POST, Effect, nullptr, nullptr);
    return 1;
}

void OPL_SDL_Shutdown()
{
    // Must come before the release, so that the audio thread no longer enters Effect while its
    // data goes away.
    Mix_UnregisterEffect(MIX_CHANNEL_POST, Effect);
    ReleaseAll();
    if (queueMutex) {
        SDL_DestroyMutex(queueMutex);
        queueMutex = nullptr;
    }
    if (callbackMutex) {
        SDL_DestroyMutex(callbackMutex);
        callbackMutex = nullptr;
    }
}

unsigned int OPL_SDL_PortRead(int port)
{
    if (port == OPL_REGISTER_PORT_OPL3)
        return 0xFF;
    SDL_LockMutex(queueMutex);
    unsigned int status = 0;
    // Expiry is worked out on reading. currentTime moves only in OPL_SDL_Mix, so a loop polling
    // the status needs audio to be running.
    if (timer1.running && timer1.expiry < currentTime)
        status |= 0x80 | 0x40;
    if (timer2.running && timer2.expiry < currentTime)
        status |= 0x80 | 0x20;
    SDL_UnlockMutex(queueMutex);
    return status;
}

void OPL_SDL_PortWrite(int port, unsigned int value)
{
    SDL_LockMutex(queueMutex);
    if (port == OPL_REGISTER_PORT) {
        registerLatch = static_cast<int>(value & 0xFF);
    } else if (port == OPL_REGISTER_PORT_OPL3) {
        // Bit 8 of the latch carries the bank, so the one data port serves both banks.
        registerLatch = static_cast<int>((value & 0xFF) | 0x100);
    } else if (port == OPL_DATA_PORT) {
        switch (registerLatch) {
        case 2: WriteTimerValue(&timer1, value); break;
        case 3: WriteTimerValue(&timer2, value); break;
        case 4: WriteTimerControl(value); break;
        default:
            OPLEmu_QueueRegister(chip, static_cast<uint16_t>(registerLatch), static_cast<uint8_t>(value));
            break;
        }
    }
    SDL_UnlockMutex(queueMutex);
}

void OPL_SDL_SetCallback(uint64_t microseconds, OplCallback callback, void *data)
{
    SDL_LockMutex(queueMutex);
    // With currentTime 5000 and pauseOffset 2000, a delay of 100 is stored as 3100 and falls due
    // at 5100.
    OPL_Queue_Push(queue, callback, data, microseconds + currentTime - pauseOffset);
    SDL_UnlockMutex(queueMutex);
}

void OPL_SDL_ClearCallbacks()
{
    SDL_LockMutex(queueMutex);
    OPL_Queue_Clear(queue);
    SDL_UnlockMutex(queueMutex);
}

// Keeps callbacks from running, but not the clock or the rendering.
void OPL_SDL_Lock() { SDL_LockMutex(callbackMutex); }

void OPL_SDL_Unlock() { SDL_UnlockMutex(callbackMutex); }

void OPL_SDL_SetPaused(int value)
{
    SDL_LockMutex(queueMutex);
    paused = value;
    SDL_UnlockMutex(queueMutex);
}

void OPL_SDL_AdjustCallbacks(float factor)
{
    SDL_LockMutex(queueMutex);
    // queued times leave out the time spent paused, so the pivot does too
    OPL_Queue_AdjustCallbacks(queue, currentTime - pauseOffset, factor);
    SDL_UnlockMutex(queueMutex);
}

} // namespace

const OplDriver opl_sdl_driver = {
    "SDL",
    OPL_SDL_Init,
    OPL_SDL_Shutdown,
    OPL_SDL_PortRead,
    OPL_SDL_PortWrite,
    OPL_SDL_SetCallback,
    OPL_SDL_ClearCallbacks,
    OPL_SDL_Lock,
    OPL_SDL_Unlock,
    OPL_SDL_SetPaused,
    OPL_SDL_AdjustCallbacks,
};

void OPL_SDL_SetManualClock(int manual) { SDL_AtomicSet(&manualClock, manual); }

uint64_t OPL_SDL_CurrentTime()
{
    SDL_LockMutex(queueMutex);
    uint64_t t = currentTime;
    SDL_UnlockMutex(queueMutex);
    return t;
}

void OPL_SDL_Mix(int, void *stream, int length, void *)
{
    if (!chip || length <= 0)
        return;
    auto *out = static_cast<Uint8 *>(stream);
    // Four bytes a frame: two 16-bit samples.
    uint32_t frames = static_cast<uint32_t>(length) / 4;
    uint32_t done = 0;
    while (done < frames) {
        SDL_LockMutex(queueMutex);
        uint32_t n = frames - done;
        if (n > static_cast<uint32_t>(mixRate))
            n = static_cast<uint32_t>(mixRate);
        if (!paused && !OPL_Queue_IsEmpty(queue)) {
            uint64_t t = OPL_Queue_Peek(queue) + pauseOffset;
            if (t > currentTime) {
                // Rounded up, so the piece is at least one frame and ends at or after the
                // callback: 1000 microseconds at 44100 Hz is 45 frames, which advance the clock by
                // 1020.
                uint64_t until = (static_cast<uint64_t>(mixRate) * (t - currentTime) + 999999) / 1000000;
                if (until < n)
                    n = static_cast<uint32_t>(until);
            }
        }
        OPLEmu_RenderFrames(chip, mixBuffer, n);
        SDL_UnlockMutex(queueMutex);
        // Adds to the music and effects already in the stream instead of replacing them.
        SDL_MixAudioFormat(out + done * 4, reinterpret_cast<Uint8 *>(mixBuffer), AUDIO_S16LSB, n * 4,
                           SDL_MIX_MAXVOLUME);
        done += n;

        SDL_LockMutex(queueMutex);
        uint64_t step = static_cast<uint64_t>(n) * 1000000 / static_cast<uint64_t>(mixRate);
        currentTime += step;
        // Moves due times along with the clock, so pending callbacks come no nearer while paused.
        if (paused)
            pauseOffset += step;
        while (!OPL_Queue_IsEmpty(queue) && OPL_Queue_Peek(queue) + pauseOffset <= currentTime) {
            OplCallback callback;
            void *data;
            OPL_Queue_Pop(queue, &callback, &data);
            // Released before callbackMutex is taken: a thread holding OPL_SDL_Lock may be waiting
            // for queueMutex in OPL_SDL_SetCallback, and holding both here would deadlock. The
            // queue may change meanwhile, so the loop tests it afresh.
            SDL_UnlockMutex(queueMutex);
            SDL_LockMutex(callbackMutex);
            callback(data);
            SDL_UnlockMutex(callbackMutex);
            SDL_LockMutex(queueMutex);
        }
        SDL_UnlockMutex(queueMutex);
    }
}
