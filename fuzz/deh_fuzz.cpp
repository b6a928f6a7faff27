// The patch reader over every section, as a DEHACKED lump would be read; the
// first byte chooses whether long strings and cheats are allowed.
#include <cstdint>
#include <cstddef>

#include "fuzz_common.h"

#include "deh_main.h"
#include "deh_str.h"
#include "m_argv.h"
#include "z_zone.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *argv[] = {"qel-vorn", "-nogui"};
    M_SetCommandLine(2, argv);
    Z_InitForTest(16 << 20);
    DEH_ResetPatchesForTest();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int inputs = 0;
    if (++inputs % 256 == 0)
        Z_InitForTest(16 << 20);   // the replaced texts of earlier inputs go with it
    DEH_ResetPatchesForTest();
    if (size == 0 || size > (1 << 20))
        return 0;
    FZ_Try([&] {
        DEH_LoadFromMemory("FUZZ", data + 1, (int32_t)(size - 1), data[0] & 1, 1);
        uint8_t digest[20];
        DEH_ComputePatchHash(digest);
    });
    return 0;
}
