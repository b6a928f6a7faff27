// Demo playback: the input as a demo lump over the project's IWAD, played to
// its end or for at most two thousand tics.
#include <cstdint>
#include <cstddef>

#include "fuzz_common.h"

#include "d_loop.h"
#include "g_demo.h"
#include "g_game.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FZ_StartGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FZ_NextInput();
    FZ_TryWithFile("FUZZDEMO.lmp", data, size, [&] {
        gameFlow.gameState = GS_TITLESCREEN;
        G_RequestDemoPlayback("FUZZDEMO");
        G_StartDemoPlayback();
        for (int tic = 0; tic < 2000 && gameFlow.demoPlayback; tic++) {
            G_Tick();
            gametic++;
        }
        G_FinishDemo();
    });
    return 0;
}
