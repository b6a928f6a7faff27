// Savegame loading over the project's IWAD, then a few tics of the loaded game.
#include <cstdint>
#include <cstddef>

#include "fuzz_common.h"

#include "d_loop.h"
#include "g_game.h"
#include "g_saveg.h"
#include "m_misc.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FZ_StartGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FZ_NextInput();
    const std::string path = FZ_WriteScratch("fuzz.dsg", data, size);
    static TicCommand commands[NET_MAXPLAYERS];
    FZ_Try([&] {
        // G_LoadSavedGame takes no path argument; the file to load is named through gameFlow.
        M_CopyBounded(gameFlow.pendingLoadPath, path.c_str(), sizeof(gameFlow.pendingLoadPath));
        if (G_LoadSavedGame()) {
            // The static array starts zeroed, and G_Tick runs with the pointer set to it.
            current_tic_commands = commands;
            for (int tic = 0; tic < 8; tic++) {
                G_Tick();
                gametic++;
            }
        }
    });
    // This stands after FZ_Try so that the pointer is cleared even when a refusal cuts the tics
    // short.
    current_tic_commands = nullptr;
    return 0;
}
