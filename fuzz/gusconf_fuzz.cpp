// The GUS patch map (DMXGUS) conversion to a Timidity configuration; the first
// byte picks the GUS memory size, which picks the patch column.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_common.h"

#include "gusconf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > (1 << 20))
        return 0;
    static const int32_t ram_kb[] = {0, 256, 512, 768, 1024, 2048, -256, 100};
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    FZ_Try([&] {
        std::string config = GUS_BuildConfig(text.c_str(), "/patches", ram_kb[data[0] % 8]);
        if (config.compare(0, 2, "# ") != 0)
            __builtin_trap();
    });
    return 0;
}
