// The configuration file reader over every setting the game binds.
#include <cstdint>
#include <cstddef>

#include "fuzz_common.h"

#include "m_argv.h"
#include "m_bindings.h"
#include "m_config.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *argv[] = {"qel-vorn", "-nogui"};
    M_SetCommandLine(2, argv);
    // The settings are bound once per process, and nothing here unbinds them between inputs.
    D_BindGameVariables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The reader takes a path, so the bytes go through a file whose fixed name each input
    // overwrites.
    const std::string path = FZ_WriteScratch("fuzz.cfg", data, size);
    FZ_Try([&] {
        M_ReadSettingsFile(path.c_str());
    });
    return 0;
}
