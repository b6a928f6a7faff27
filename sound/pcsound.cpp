// PC-speaker library and its drivers.
#include "pcsound.h"

#include <cstdio>
#include <cstring>

#include <SDL.h>
#include <SDL_mixer.h>

#include "m_misc.h"

// Table order is the trial order when no driver is named; "Windows" returns 0 here, so that search
// moves on to "SDL".
static const PCSoundDriver drivers[] = {
    {"Windows", PCSound_Windows_Init, PCSound_Windows_Shutdown},
    {"SDL", PCSound_SDL_Init, PCSound_SDL_Shutdown},
};

// Non-null only between a successful PCSound_Init and PCSound_Shutdown, so it doubles as the
// started flag.
static const PCSoundDriver *chosenDriver;
static int32_t              sampleRate = 44100;

// Matters only before PCSound_SDL_Init opens the device itself; a mixer that is already open keeps
// its own rate.
void PCSound_SetSampleRate(int32_t rate)
{
    sampleRate = rate;
}

int32_t PCSound_Init(PCSoundToneCallback callback)
{
    if (chosenDriver)
        return 1;
    // A driver named in the environment is the only one tried: if it fails, or the name matches no
    // row, there is no fallback to the others.
    const char *wanted = M_GetEnvUtf8("PCSOUND_DRIVER");
    if (wanted) {
        for (const PCSoundDriver &d : drivers)
            if (strcmp(d.name, wanted) == 0) {
                if (d.Init(callback))
                    chosenDriver = &d;
                else
                    printf("Failed to initialize PC sound driver: %s\n", d.name);
                break;
            }
    } else {
        for (const PCSoundDriver &d : drivers)
            if (d.Init(callback)) {
                chosenDriver = &d;
                break;
            }
    }
    if (chosenDriver) {
        printf("Using PC sound driver: %s\n", chosenDriver->name);
        return 1;
    }
    printf("Failed to find a working PC sound driver.\n");
    return 0;
}

void PCSound_Shutdown()
{
    if (chosenDriver)
        chosenDriver->Shutdown();
    chosenDriver = nullptr;
}

//
// Windows: the port this driver would program is not reachable here.
//

int32_t PCSound_Windows_Init(PCSoundToneCallback)
{
    return 0;
}

void PCSound_Windows_Shutdown() {}

//
// SDL: a square wave added to SDL_mixer's output after it has mixed the channels
//

static PCSoundToneCallback toneCallback;
static int32_t             mixerFreq;
static int32_t             samplesLeft;     // of the current tone
static int32_t             currentFreq;
// Frames into the wave, counted at the current frequency; it stands still during silence.
static uint32_t            phase;
static bool                openedDevice;

static constexpr int16_t SQUARE_LEVEL = 8192;

// Over loud music a wrapped sum would jump from one end of the range to the other.
static int16_t SaturatedSum(int16_t a, int16_t b)
{
    int32_t sum = int32_t(a) + int32_t(b);
    return int16_t(sum > INT16_MAX ? INT16_MAX : sum < INT16_MIN ? INT16_MIN : sum);
}

void PCSound_SDL_Mix(void *, uint8_t *buffer, int length)
{
    if (length < 4 || toneCallback == nullptr)
        return;
    int16_t *frames = reinterpret_cast<int16_t *>(buffer);
    int      count  = length / 4;
    for (int i = 0; i < count; ++i) {
        while (samplesLeft <= 0) {
            // The old pitch is needed to rescale phase: 100 frames into a 440 Hz wave become 50 at
            // 880 Hz, the same point of the cycle. After silence old is 0, so the new tone starts
            // at phase 0.
            int32_t old = currentFreq;
            int32_t duration, frequency;
            toneCallback(&duration, &frequency);
            currentFreq = frequency;
            // keep the wave continuous across a change of pitch
            if (frequency != 0)
                phase = uint32_t(uint64_t(phase) * uint64_t(old) / uint64_t(frequency));
            // Milliseconds to frames: 10 ms at 44100 Hz gives 441. What is left carries over to
            // the next buffer, so tones may span several calls.
            samplesLeft = int32_t(int64_t(duration) * mixerFreq / 1000);
            if (samplesLeft <= 0)
                samplesLeft = 1;   // a tone that gives no time must not stall the mixer
        }
        int16_t value = 0;
        if (currentFreq != 0) {
            // 64 bits: phase times frequency overflows 32 bits within seconds
            uint64_t half = uint64_t(phase) * uint64_t(currentFreq) * 2 / uint64_t(mixerFreq);
            // Even half-periods are high, odd ones low. At 44100 Hz a 441 Hz tone has half 0 for
            // phases 0 to 49 and 1 for 50 to 99.
            value = (half & 1) ? -SQUARE_LEVEL : SQUARE_LEVEL;
            ++phase;
        }
        --samplesLeft;
        frames[i * 2]     = SaturatedSum(frames[i * 2], value);
        frames[i * 2 + 1] = SaturatedSum(frames[i * 2 + 1], value);
    }
}

void PCSound_SDL_PrepareForTest(PCSoundToneCallback callback, int32_t mixer_frequency)
{
    toneCallback = callback;
    mixerFreq    = mixer_frequency;
    samplesLeft  = 0;
    currentFreq  = 0;
    phase        = 0;
}

int32_t PCSound_SDL_Init(PCSoundToneCallback callback)
{
    int    frequency, channels;
    Uint16 format;
    // Zero means the mixer is not open yet. If other code has opened it, this driver shares that
    // device and must not close it; openedDevice records which case holds.
    if (!Mix_QuerySpec(&frequency, &format, &channels)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
            fprintf(stderr, "Unable to set up sound.\n");
            return 0;
        }
        // The buffer is the largest power of two within 70 ms: 44100 Hz gives a slice of 3087
        // frames and a chunk of 2048.
        int32_t slice = int32_t(int64_t(sampleRate) * 70 / 1000);
        int32_t chunk = 1;
        while (chunk * 2 <= slice)
            chunk *= 2;
        if (Mix_OpenAudioDevice(sampleRate, AUDIO_S16SYS, 2, chunk, nullptr, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) < 0) {
            fprintf(stderr, "Error initializing SDL_mixer: %s\n", Mix_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return 0;
        }
        SDL_PauseAudio(0);
        openedDevice = true;
    }

    // Asked again because the device may have been opened at another rate than requested, and tone
    // lengths and pitch depend on the real one.
    Mix_QuerySpec(&frequency, &format, &channels);
    if (format != AUDIO_S16LSB || channels != 2) {
        fprintf(stderr, "PCSound_SDL only supports native signed 16-bit LSB, stereo format!\n");
        if (openedDevice) {
            Mix_CloseAudio();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            openedDevice = false;
        }
        return 0;
    }

    // The tone state is complete before the hook is installed, since the audio thread may call it
    // at once.
    mixerFreq    = frequency;
    toneCallback = callback;
    samplesLeft  = 0;
    currentFreq  = 0;
    phase        = 0;
    Mix_SetPostMix(PCSound_SDL_Mix, nullptr);
    return 1;
}

void PCSound_SDL_Shutdown()
{
    // The hook goes first, so that it is no longer called while the device closes.
    Mix_SetPostMix(nullptr, nullptr);
    if (openedDevice) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        openedDevice = false;
    }
}
