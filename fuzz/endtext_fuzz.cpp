// The end-text screen: the input as the ENVORN lump of a PWAD over the
// project's IWAD, shown at the program's exit in the text screen (on SDL's
// dummy video driver) and closed by a key pressed beforehand.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <SDL.h>

#include "fuzz_common.h"
#include "wad_writer.h"

#include "d_main.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        abort();
    FZ_StartGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FZ_NextInput();
    WadWriter wad;
    WADW_AddLump(wad, "ENVORN", Bytes(data, data + size));
    const Bytes file = WADW_Build(wad);
    FZ_TryWithFile("endtext.wad", file.data(), file.size(), [&] {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = SDLK_SPACE;
        key.key.keysym.scancode = SDL_SCANCODE_SPACE;
        SDL_PushEvent(&key);
        show_envorn = 1;
        mainLoopStarted = 1;
        D_ShowEndTextAtExit();
    });
    show_envorn = 0;
    mainLoopStarted = 0;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return 0;
}
