/*
 * Makes uniquely named scratch directories under TMPDIR, or /tmp when that is unset or empty,
 * returning an empty string on failure, and removes whole trees with errors ignored.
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
