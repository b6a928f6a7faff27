// Directory search: the regular files of one directory whose names match any
// of a set of wildcard patterns ('*' any run, '?' any one character).
#pragma once

#include <dirent.h>

constexpr int GLOB_FLAG_NOCASE = 1;   // match and sort ignoring case
constexpr int GLOB_FLAG_SORTED = 2;   // collect every match first, return them sorted

struct GlobSearch {
    char **patterns;      // owned copies
    int    num_patterns;
    int    flags;
    DIR   *dir;
    char  *directory;     // the directory path as opened (owned)
    char  *last_path;     // unsorted mode: the path last returned
    char **sorted;        // sorted mode: every match (owned paths)
    int    num_sorted;
    int    next_sorted;   // -1 until the matches are collected
};

// Patterns end with nullptr. nullptr when the directory cannot be opened.
GlobSearch *I_GlobOpenPatterns(const char *directory, int flags, const char *pattern, ...)
    __attribute__((sentinel));
// Next matching path, owned by the search (unsorted: valid until the next
// call); nullptr at the end.
const char *I_GlobNext(GlobSearch *search);
void        I_GlobClose(GlobSearch *search);
// Next match in directory order as a new heap path, nullptr at the end.
char       *I_GlobNextMatch(GlobSearch *search);
bool        I_GlobMatchPattern(const char *name, const char *pattern, int flags);
void        I_QuickSortNames(char **names, int count, int flags);
