/*
 * Makes and removes scratch directories, and keeps one per process whose path is also put in TEMP.
 */
#include "temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <string>

std::string TMP_MakeDir(const char *prefix)
{
    const char *base = getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(templ.data()))
        return {};
    return templ;
}

void TMP_RemoveTree(const std::string &path)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

const std::string &TMP_ProcessTempDir(const char *prefix)
{
    // The static initializer runs once, so the prefix of a later call has no effect.
    static std::string dir = [prefix] {
        std::string d = TMP_MakeDir(prefix);
        setenv("TEMP", d.c_str(), 1);
        return d;
    }();
    return dir;
}
