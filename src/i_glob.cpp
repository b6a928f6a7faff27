// Directory search with wildcard patterns.

#include "i_glob.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "i_system.h"
#include "m_misc.h"
#include "plat_files.h"

// num_patterns counts only entries already filled in, so this also releases a list whose building
// stopped half way.
static void FreePatterns(GlobSearch *search)
{
    for (int i = 0; i < search->num_patterns; ++i)
        free(search->patterns[i]);
    free(search->patterns);
}

// The search starts zeroed, so each failure path can free whatever has been set up by then and
// return nullptr. The caller ends a successful search with I_GlobClose.
GlobSearch *I_GlobOpenPatterns(const char *directory, int flags, const char *pattern, ...)
{
    GlobSearch *search = (GlobSearch *)calloc(1, sizeof(GlobSearch));
    if (!search)
        return nullptr;
    search->flags = flags;
    search->next_sorted = -1;

    va_list args;
    va_start(args, pattern);
    for (const char *p = pattern; p; p = va_arg(args, const char *)) {
        // The result goes to a separate pointer because a failed realloc leaves the old array
        // allocated, and FreePatterns still has to release it.
        char **grown = (char **)realloc(search->patterns,
                                        (size_t)(search->num_patterns + 1) * sizeof(char *));
        if (!grown) {
            va_end(args);
            FreePatterns(search);
            free(search);
            return nullptr;
        }
        search->patterns = grown;
        search->patterns[search->num_patterns++] = M_DuplicateString(p);
    }
    va_end(args);

    // UTF-8 to the system's code page, by way of the wide form
    PlatWideChar *wide = ConvertMultiByteToWide(directory, CODE_PAGE_UTF8);
    search->directory = wide ? ConvertWideToMultiByte(wide, CODE_PAGE_ANSI) : nullptr;
    free(wide);
    if (search->directory)
        search->dir = opendir(PLAT_NativePath(search->directory).c_str());
    // dir is still null from calloc when the path conversion failed, so this one test covers both
    // that and a failed opendir.
    if (!search->dir) {
        free(search->directory);
        FreePatterns(search);
        free(search);
        return nullptr;
    }
    return search;
}

static bool MatchesAny(GlobSearch *search, const char *name)
{
    for (int i = 0; i < search->num_patterns; ++i)
        if (I_GlobMatchPattern(name, search->patterns[i], search->flags))
            return true;
    return false;
}

// Reads directory entries until one is neither a directory nor refused by the patterns. The
// patterns see the bare entry name, while the result is the full path.
char *I_GlobNextMatch(GlobSearch *search)
{
    size_t dir_len = strlen(search->directory);
    // A directory given with a trailing slash or backslash gets no second separator.
    bool has_sep = dir_len > 0 && (search->directory[dir_len - 1] == '/' ||
                                   search->directory[dir_len - 1] == '\\');
    for (;;) {
        struct dirent *entry = readdir(search->dir);
        if (!entry)
            return nullptr;

        char *path = M_StringJoin(search->directory, has_sep ? "" : "/", entry->d_name, nullptr);
        if (PLAT_IsDirectory(path) || !MatchesAny(search, entry->d_name)) {
            free(path);
            continue;
        }
        // back from the system's code page to UTF-8
        PlatWideChar *wide = ConvertMultiByteToWide(path, CODE_PAGE_ANSI);
        free(path);
        char *result = wide ? ConvertWideToMultiByte(wide, CODE_PAGE_UTF8) : nullptr;
        // A path that cannot be converted gives no result, and the loop goes on to the next entry
        // instead of ending the search.
        free(wide);
        if (result)
            return result;
    }
}

// Unsorted mode hands out matches as the directory yields them and keeps just the latest. Sorted
// mode reads the whole directory on the first call and then walks the array, so its paths stay
// valid until I_GlobClose.
const char *I_GlobNext(GlobSearch *search)
{
    if (!(search->flags & GLOB_FLAG_SORTED)) {
        free(search->last_path);
        search->last_path = I_GlobNextMatch(search);
        return search->last_path;
    }

    // next_sorted leaves -1 here even when nothing matched, so the directory is not read a second
    // time.
    if (search->next_sorted < 0) {
        for (char *path; (path = I_GlobNextMatch(search)) != nullptr;) {
            search->sorted = (char **)I_Realloc(search->sorted,
                                                (size_t)(search->num_sorted + 1) * sizeof(char *));
            search->sorted[search->num_sorted++] = path;
        }
        I_QuickSortNames(search->sorted, search->num_sorted, search->flags);
        search->next_sorted = 0;
    }
    if (search->next_sorted >= search->num_sorted)
        return nullptr;
    return search->sorted[search->next_sorted++];
}

// Frees the paths handed out by I_GlobNext in either mode, so callers must copy what they want to
// keep. Null is accepted.
void I_GlobClose(GlobSearch *search)
{
    if (!search)
        return;
    closedir(search->dir);
    FreePatterns(search);
    for (int i = 0; i < search->num_sorted; ++i)
        free(search->sorted[i]);
    free(search->sorted);
    free(search->last_path);
    free(search->directory);
    free(search);
}

// Takes an unsigned char because tolower is undefined for negative values other than EOF.
static int Fold(unsigned char c, int flags)
{
    return (flags & GLOB_FLAG_NOCASE) ? tolower(c) : c;
}

// Compares character by character and recurses at a star. For "a.wad" against "*.wad", the rest
// ".wad" is tried at "a.wad", which fails, then at ".wad", which matches. The whole name must be
// consumed.
bool I_GlobMatchPattern(const char *name, const char *pattern, int flags)
{
    for (; *pattern; ++pattern, ++name) {
        if (*pattern == '*') {
            if (*name) {
                for (const char *n = name; *n; ++n)
                    if (I_GlobMatchPattern(n, pattern + 1, flags))
                        return true;
            }
            // The loop above never tries the empty end of the name, so a star that closes the
            // pattern is accepted here, whatever is left.
            return pattern[1] == '\0';
        }
        if (*name == '\0')
            return false;
        if (*pattern != '?' && Fold((unsigned char)*pattern, flags) != Fold((unsigned char)*name, flags))
            return false;
    }
    return *name == '\0';
}

// Orders like strcmp after folding; the terminator compares as 0, so "ab" comes before "abc".
static int CompareNames(const char *a, const char *b, int flags)
{
    for (;; ++a, ++b) {
        int ca = Fold((unsigned char)*a, flags), cb = Fold((unsigned char)*b, flags);
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
}

// Sorts the pointers in place with the last name as pivot. For c, a, b the pivot is b: a is
// swapped to the front, then b takes the place of c, giving a, b, c. Names that compare equal may
// change their order.
void I_QuickSortNames(char **names, int count, int flags)
{
    while (count > 1) {
        char *pivot = names[count - 1];
        int front = 0;
        for (int i = 0; i < count - 1; ++i) {
            if (CompareNames(names[i], pivot, flags) < 0) {
                char *t = names[i];
                names[i] = names[front];
                names[front] = t;
                ++front;
            }
        }
        // names[front] is the first name not below the pivot, so exchanging the two puts the pivot
        // in its final place.
        names[count - 1] = names[front];
        names[front] = pivot;
        // Recursion handles the names below the pivot; the loop carries on with those after it.
        I_QuickSortNames(names, front, flags);
        names += front + 1;
        count -= front + 1;
    }
}
