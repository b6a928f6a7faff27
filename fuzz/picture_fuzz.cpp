// Pictures and textures: a PWAD of TEXTURE1, PNAMES and patches over the
// project's IWAD; every texture is composed column by column and every lump
// of the PWAD is drawn as a picture.
#include <cstdint>
#include <cstddef>

#include "fuzz_common.h"

#include "r_data.h"
#include "v_video.h"
#include "w_wad.h"
#include "z_zone.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FZ_StartGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FZ_NextInput();
    const int32_t first = numlumps;
    FZ_TryWithFile("picture.wad", data, size, [&] {
        FZ_UseScreen();
        for (int32_t lump = first; lump < numlumps && lump < first + 64; lump++) {
            if (W_LumpLength(lump) > (1 << 20))
                continue;
            Patch patch = V_CachePatchNum(lump, ZONE_STATIC);
            V_DrawPatch(0, 0, patch, "fuzz");
            V_DrawPatchFlipped(100, 50, patch);
            W_ReleaseLumpNum(lump);
        }
        R_InitTextures();
        for (int32_t t = 0; t < numTextures && t < 64; t++) {
            for (int32_t column = 0; column < textures[t]->width && column < 512; column++) {
                R_GetTextureColumn(t, column);
                R_GetTextureColumnPosts(t, column);
            }
        }
    });
    return 0;
}
