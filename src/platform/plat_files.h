// Stand-ins for the Windows wide-character file and environment calls: here
// they take UTF-8 paths, with '\' read as a directory separator.
#pragma once

#include <cstdio>
#include <string>

std::string PLAT_NativePath(const char *path);   // every '\' turned into '/'

// fopen, with "x" for exclusive creation; with no_follow, modes that write
// ("w", "a", "r+") refuse a symbolic link at the path (ELOOP).
FILE *PLAT_OpenFile(const char *path, const char *mode, bool no_follow = false);
// Creates or truncates path for writing; a file descriptor, or -1 with errno set.
int   PLAT_CreateFile(const char *path, bool no_follow = false);
int   PLAT_RemoveFile(const char *path);
int   PLAT_RenameFile(const char *old_path, const char *new_path);
int   PLAT_MakeDirectory(const char *path);
// mkdtemp: the template's last six characters ("XXXXXX") become those of a new
// folder that only this user may enter or write; false with errno set.
bool  PLAT_MakeUniqueDirectory(char *templ);
// mkstemp: a new file of a unique name for writing, a file descriptor, or -1
// with errno set. It gets the permissions of the file at `like` when there is
// one, else those a new file gets.
int   PLAT_CreateUniqueFile(char *templ, const char *like);
// The file a chain of symbolic links at path ends in; path itself when it is
// no link or the chain leads nowhere.
std::string PLAT_LinkTarget(const char *path);
int   PLAT_RemoveDirectory(const char *path);   // an empty one; 0 on success
bool  PLAT_IsDirectory(const char *path);   // false also when no status can be read
const char *PLAT_GetEnv(const char *name);  // nullptr when unset
