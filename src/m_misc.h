// String and file utilities: conversions between UTF-8 and the platform's
// wide text, file calls on UTF-8 paths, a case-insensitive file finder, the
// environment cache, and string routines that never overrun their buffer.
//
// Strings these routines allocate come from the C heap and are freed by the
// caller with free(); running out of memory is fatal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdarg>
#include <string>

#include "plat_system.h"

// Code pages for the conversions.
constexpr uint32_t CODE_PAGE_ANSI = 0;       // the system's code page (the autoload listing)
constexpr uint32_t CODE_PAGE_UTF8 = 65001;

// New heap copy of text in the platform's wide form, or nullptr (errno EINVAL,
// one line on standard output) when it cannot be converted.
PlatWideChar *ConvertMultiByteToWide(const char *text, uint32_t code_page);
char         *ConvertWideToMultiByte(const PlatWideChar *text, uint32_t code_page);

// Files on UTF-8 paths. '\' and '/' both separate directories.
// Files opened for writing ("w", "a", "r+" modes) are never written through a
// symbolic link: a path that is a link fails to open.
FILE   *M_OpenFileUtf8(const char *path, const char *mode);   // nullptr on failure
int     M_RemoveFileUtf8(const char *path);                    // 0 on success
int     M_RenameFileUtf8(const char *old_path, const char *new_path);  // 0 on success
bool    M_PathExistsUtf8(const char *path);                    // directories count as existing
// Creates or truncates path and writes length bytes; true only when all of
// them reached the file. A failed write leaves no partial file behind.
// opened, when given, tells whether the file could be created at all.
bool    M_SaveBufferToFile(const char *path, const void *data, size_t length, bool *opened = nullptr);
// Writes length bytes to temp_path (with nullptr, to a new file of a unique
// name beside path) and renames it over path, so that path holds either its
// old contents or all of the new ones; a link at path is kept and the file it
// leads to replaced. A temporary file that could not be moved is removed.
// The step that failed, or M_REPLACE_DONE.
constexpr int32_t M_REPLACE_DONE = 0;
constexpr int32_t M_REPLACE_NOT_CREATED = 1;   // no temporary file could be made
constexpr int32_t M_REPLACE_NOT_WRITTEN = 2;   // it could not be written whole (a full disk)
constexpr int32_t M_REPLACE_NOT_MOVED = 3;     // nor renamed over path
int32_t M_ReplaceFile(const char *path, const char *temp_path, const void *data, size_t length);
void    M_MakeDirectoryUtf8(const char *path);                 // existing or failed: not reported
int32_t M_GetFileLength(FILE *file);                           // the position is kept
// New heap path under which the file exists, trying a few spellings of the
// file name (the directory part is kept); nullptr when none exists.
char   *M_FindFileAnyCase(const char *path);
// New heap path: $TEMP (or ".") + '/' + file_name. Files written at such a
// path are never written through a symbolic link.
char   *M_TempFilePath(const char *file_name);
// New heap path of file_name in a new folder under $TEMP (or "."), one with a
// unique name that only this user may enter or write (made as mkdtemp makes
// it), so that no other program can read, replace or redirect the file;
// nullptr, with one line on standard error, when no folder could be made.
// Files written at the path are never written through a symbolic link.
char   *M_PrivateTempFilePath(const char *file_name);
// Removes the file at a path from M_PrivateTempFilePath when it is there,
// then its folder, and frees the path.
void    M_RemovePrivateTempFile(char *path);

// Environment variable in UTF-8, or nullptr when unset. Asked of the system
// once per name (compared ignoring case) and kept for the rest of the run;
// never free the result.
const char *M_GetEnvUtf8(const char *name);

// New heap string of all arguments joined; the list ends with nullptr.
char *M_StringJoin(const char *first, ...) __attribute__((sentinel));
char *M_DuplicateString(const char *text);

// Copy into a buffer of size bytes, always terminated (unless size is 0);
// false when size is 0 or the source was cut.
bool M_CopyBounded(char *dest, const char *src, size_t size);
// Append within size bytes; false when the source was cut, or the buffer
// already holds no terminator (then it is left alone).
bool M_AppendBounded(char *dest, const char *src, size_t size);
// snprintf that returns the length stored: at most size - 1, 0 for size 0.
int  M_FormatBounded(char *buf, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
int  M_FormatBoundedV(char *buf, size_t size, const char *format, va_list args);

bool M_StartsWith(const char *text, const char *prefix);   // case-sensitive
bool M_EndsWith(const char *text, const char *suffix);     // case-sensitive
void M_UpperCaseInPlace(char *text);
// Text read from a file, as a message shows it: its control bytes (C0, DEL
// and C1) as \xNN escapes, so a damaged file cannot drive the terminal. At
// most max bytes are read (8 for a lump name, not always terminated).
std::string M_EscapedText(const char *text, size_t max = SIZE_MAX);

// ASCII comparisons ignoring case, as strcmp/strncmp (negative, 0, positive).
int  M_StrCaseCmp(const char *a, const char *b);
int  M_StrNCaseCmp(const char *a, const char *b, size_t n);

// Signed 32-bit integer written as 0x hexadecimal, 0 octal or decimal, after
// optional blanks; false when the text starts with no number.
bool M_ParseInteger(const char *text, int32_t *value);
