// Songs (MUS or MIDI) played through the OPL music module on the emulated
// chip, its clock driven by hand: a bounded number of samples of each song,
// with a pause, a volume change and, when the song loops, its restart. The
// first byte picks the driver version and looping; the rest is the song.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_common.h"

#include "i_oplmusic.h"
#include "mus2mid.h"
#include "opl_sdl.h"

static constexpr int FRAMES_PER_CHUNK = 512;
static constexpr int CHUNKS = 48;   // about half a second at the mixing rate

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("TEMP", FZ_ScratchDir().c_str(), 1);
    setenv("DMXOPTION", "-opl3", 1);
    FZ_StartGame();
    FZ_Try([] {
        if (musicModuleOpl.Init() != 1)
            abort();
    });
    OPL_SDL_SetManualClock(1);   // the audio thread's effect stands still: samples come from here
    return 0;
}

static void Mix(int chunks)
{
    static int16_t buffer[FRAMES_PER_CHUNK * 2];
    for (int i = 0; i < chunks; i++)
        OPL_SDL_Mix(-2, buffer, sizeof(buffer), nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > (1 << 20))
        return 0;
    const uint8_t pick = data[0];
    std::vector<uint8_t> song(data + 1, data + size);
    FZ_Try([&] {
        MUS_ResetVelocities();   // carried from song to song otherwise
        I_OPL_SetDriverVersion(pick % 3);
        musicModuleOpl.SetVolume(pick & 8 ? 127 : 64);
        void *handle = musicModuleOpl.RegisterSong(song.data(), static_cast<int32_t>(song.size()));
        if (handle == nullptr)
            return;
        musicModuleOpl.StartSong(handle, (pick & 4) != 0);
        Mix(CHUNKS / 3);
        musicModuleOpl.Pause();
        Mix(2);
        musicModuleOpl.Resume();
        musicModuleOpl.SetVolume(pick & 8 ? 20 : 100);
        Mix(CHUNKS - CHUNKS / 3);
        char report[1024];
        I_OPL_DescribeTracks(report, sizeof(report));
        musicModuleOpl.HaltSong();
        musicModuleOpl.FreeSong(handle);
    });
    Mix(1);   // what the halt left in the write buffer
    return 0;
}
