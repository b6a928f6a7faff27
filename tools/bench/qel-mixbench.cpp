// Measures what mixing costs the audio thread: the CPU time SDL_mixer's thread
// spends per second of audio with eight busy effect channels, beside the same
// figure with every channel idle (the floor: the device and its output alone).
// The disk audio driver runs without pauses, so the thread mixes flat out.
//
// Usage: qel-mixbench [seconds of audio per measurement]   (default 20)
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include <SDL.h>
#include <SDL_mixer.h>

#include "i_sdlsound.h"
#include "i_sound.h"
#include "s_sound.h"
#include "temp_dir.h"
#include "w_wad.h"
#include "wad_writer.h"
#include "z_zone.h"

namespace {

constexpr int RATE = 44100;

std::atomic<bool>    measuring{false};
std::atomic<int64_t> framesMixed{0};
double               cpuFirst, cpuLast;

double ThreadCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs after SDL_mixer has mixed every channel into the buffer.
void CountMix(void *, Uint8 *, int length)
{
    if (!measuring.load())
        return;
    double now = ThreadCpuSeconds();
    if (framesMixed.load() == 0)
        cpuFirst = now;
    cpuLast = now;
    framesMixed += length / 4;
}

// Share of one second the thread spends on one second of audio.
double Measure(double audio_seconds)
{
    framesMixed = 0;
    measuring   = true;
    auto start  = std::chrono::steady_clock::now();
    while (framesMixed.load() < int64_t(audio_seconds * RATE)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60))
            break;
    }
    measuring = false;
    SDL_Delay(20);
    double mixed = double(framesMixed.load()) / RATE;
    return mixed > 0 ? (cpuLast - cpuFirst) / mixed : 0;
}

// A long effect: noise and a tone, 8-bit at 11025 Hz, as the DS lumps hold them.
Bytes LongEffect(int seconds, int hz)
{
    int   count = 11025 * seconds;
    Bytes out;
    WADW_Put16(out, 3);
    WADW_Put16(out, 11025);
    WADW_Put32(out, count + 32);
    uint32_t noise = 12345u + uint32_t(hz);
    for (int i = 0; i < count + 32; ++i) {
        noise = noise * 1103515245u + 12345u;
        int v = int(60 * std::sin(2 * M_PI * hz * i / 11025.0)) + int((noise >> 24) % 40) - 20;
        out.push_back(uint8_t(128 + v));
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 20;
    if (seconds <= 0)
        seconds = 20;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);

    Z_InitForTest(64 << 20);
    std::string dir = TMP_MakeDir("mixbench");
    WadWriter   wad;
    // each effect outlasts what the thread mixes in one measurement
    int length = int(seconds) + 10;
    for (int id = 1; id <= 8; ++id)
        WADW_AddLump(wad, std::string("DS") + S_effects[id].name, LongEffect(length, 200 + 90 * id));
    std::string path = dir + "/mix.wad";
    if (!WADW_WriteFile(wad, path) || !W_AddWadFile(path.c_str())) {
        fprintf(stderr, "qel-mixbench: cannot write the effects\n");
        return 1;
    }
    W_BuildLumpHash();

    snd_samplerate = RATE;
    snd_pitchshift = 0;
    if (!soundModuleSdl.Init(1)) {
        fprintf(stderr, "qel-mixbench: no audio device\n");
        return 1;
    }
    Mix_SetPostMix(CountMix, nullptr);

    double floor = Measure(seconds);

    // convert first, so that all eight start within a moment of each other
    for (int id = 1; id <= 8; ++id) {
        SoundEffectInfo *effect = &S_effects[id];
        effect->lumpNumber = soundModuleSdl.SfxLumpNumber(effect);
        soundModuleSdl.PlaySfx(effect, id - 1, 100, 127, 127);
        soundModuleSdl.StopSfx(id - 1);
    }
    for (int id = 1; id <= 8; ++id)
        soundModuleSdl.PlaySfx(&S_effects[id], id - 1, 100, (id * 31) % 255, 127);
    double busy = Measure(seconds);
    int    still = 0;
    for (int c = 0; c < 8; ++c)
        still += soundModuleSdl.SfxPlaying(c) ? 1 : 0;

    printf("mixing one second of audio, share of one second of the audio thread's time:\n");
    printf("  eight busy channels: %7.3f %%\n", busy * 100);
    printf("  floor, all idle:     %7.3f %%\n", floor * 100);
    printf("  the channels alone:  %7.3f %%   (%d of 8 still playing at the end)\n", (busy - floor) * 100, still);

    Mix_SetPostMix(nullptr, nullptr);
    soundModuleSdl.Shutdown();
    W_ResetForTest();
    TMP_RemoveTree(dir);
    return 0;
}
