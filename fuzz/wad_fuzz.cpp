// The WAD reader: header, directory and lump reads of a damaged file.
#include <cstdint>
#include <cstddef>

#include "fuzz_common.h"

#include "m_argv.h"
#include "w_wad.h"
#include "z_zone.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The command line needs setting just once per process, while the function itself runs for
    // many inputs.
    static bool started = false;
    if (!started) {
        const char *argv[] = {"qel-vorn", "-nogui"};
        M_SetCommandLine(2, argv);
        started = true;
    }
    // Resetting before and after the run keeps one input's WAD state out of the next.
    W_ResetForTest();
    Z_InitForTest(2 << 20);
    const std::string path = FZ_WriteScratch("fuzz.wad", data, size);
    FZ_Try([&] {
        if (W_AddWadFile(path.c_str()) != nullptr) {
            W_BuildLumpHash();
            W_LookupLump("PLAYPAL");
            for (int32_t i = 0; i < numlumps && i < 512; i++) {
                // Lumps above 256 KiB are skipped; that limit is an eighth of the 2 MiB zone.
                if (W_LumpLength(i) > (256 << 10))
                    continue;
                W_CacheLumpNum(i, ZONE_STATIC);
                W_ReleaseLumpNum(i);
            }
        }
    });
    W_ResetForTest();
    return 0;
}
