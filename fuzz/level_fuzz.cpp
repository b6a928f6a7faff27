// The level loader: a PWAD with MAP01's lumps over the project's IWAD, set up
// and played for a few tics.
#include <cstdint>
#include <cstddef>

#include "fuzz_common.h"
#include "level_fixture.h"

#include "g_game.h"
#include "p_setup.h"
#include "p_tick.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FZ_StartGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FZ_NextInput();
    FZ_TryWithFile("level.wad", data, size, [&] {
        LF_StartSinglePlayer();
        P_SetupLevel(1, 1);
        for (int tic = 0; tic < 8; tic++)
            P_RunWorldTic();
    });
    return 0;
}
