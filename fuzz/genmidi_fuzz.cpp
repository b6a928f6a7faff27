// The OPL instrument bank reader (GENMIDI lumps).
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"

#include "i_oplmusic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static GenmidiInstrument instruments[GENMIDI_NUM_TOTAL];
    static char names[GENMIDI_NUM_TOTAL][33];
    int32_t length = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
    FZ_Try([&] {
        if (I_OPL_ReadGenmidi(data, length, instruments, names)) {
            // every name is terminated, whatever the lump held
            for (auto &name : names)
                if (name[32] != '\0')
                    __builtin_trap();
        }
    });
    return 0;
}
