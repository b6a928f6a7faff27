// Response files: the input as "@file" on the command line, expanded.
#include <cstdint>
#include <cstddef>

#include "fuzz_common.h"

#include "m_argv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = FZ_WriteScratch("fuzz.rsp", data, size);
    const std::string arg = "@" + path;
    const char *argv[] = {"qel-vorn", "-nogui", arg.c_str(), "-last"};
    FZ_Try([&] {
        M_SetCommandLine(4, argv);
        M_ExpandResponseFiles();
        M_FindArg("-file");
        M_FindArgWithValues("-warp", 2);
    });
    return 0;
}
