// Every test program gets a "TEMP" folder of its own before any test runs:
// the music modules make their song folders there and the game its other
// temporary files, which test programs run side by side in one working
// directory would otherwise share (or leave behind in it).
#include "temp_dir.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

pid_t owner;

void RemoveOwnTemp()
{
    // children forked by death tests exit through here too; only the maker removes it
    if (getpid() == owner)
        TMP_RemoveTree(TMP_ProcessTempDir());
}

[[maybe_unused]] const bool made = [] {
    if (getenv("TEMP"))
        return false;
    owner = getpid();
    if (TMP_ProcessTempDir("qel-test").empty())
        return false;
    atexit(RemoveOwnTemp);
    return true;
}();

}  // namespace
