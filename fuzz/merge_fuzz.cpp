// PWAD merging: the input as a PWAD merged into the project's IWAD as
// "-merge", "-nwtmerge", "-af", "-as" or "-aa" would (a digest of the input
// picks which, or all five in turn), then the flat and sprite tables built
// from the merged directory and every flat and sprite read, as the game's
// start-up does.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"
#include "level_fixture.h"

#include "d_main.h"
#include "info.h"
#include "r_data.h"
#include "r_things.h"
#include "w_merge.h"
#include "w_wad.h"
#include "z_zone.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FZ_ProjectIwad();
    return 0;
}

static void Merge(int32_t mode, const char *path)
{
    switch (mode) {
    case 0: W_MergeIntoSections(path); break;
    case 1: W_NWTMergeFile(path); break;
    case 2: W_ReplaceFromFile(path, true, false); break;
    case 3: W_ReplaceFromFile(path, false, true); break;
    case 4: W_ReplaceFromFile(path, true, true); break;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // the merges rewrite the directory: every input starts from the IWAD alone
    LF_ResetGame(16 << 20, {"-nogui", "-nosound", "-nomusic"});
    const std::string path = FZ_WriteScratch("merge.wad", data, size);
    const int32_t mode = static_cast<int32_t>(FZ_Digest(data, size) % 6);
    FZ_Try([&] {
        if (W_AddWadFile(FZ_ProjectIwad().c_str()) == nullptr)
            abort();
        for (int32_t m = 0; m < 5; m++)
            if (mode == 5 || mode == m)
                Merge(m, path.c_str());
        W_BuildLumpHash();
        modifiedGame = 1;   // as the merge options leave it: sprites are looked up by name
        R_LoadFlatRange();
        for (int32_t flat = 0; flat < numFlats; flat++)
            R_CacheFlat(flat, ZONE_CACHE);
        R_LoadSpritePatchInfo();
        P_ResolveIwadSpriteNames();
        R_InitSpriteTables(SpriteNameTable);
    });
    return 0;
}
