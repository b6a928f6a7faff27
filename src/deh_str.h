// Text replacement table: patches may replace any fixed text, lump name or
// log format. Every such text is looked up here before use, and formatted
// output goes through the wrappers below.
#pragma once

#include <cstddef>
#include <cstdio>

struct StringReplacement {
    char *from;    // the text to be replaced (static zone block)
    char *to;      // what replaces it (static zone block)
};

// The replacement of text, or text itself when it has none. Never free or
// change the result.
const char *DEH_LookupString(const char *text);

// Records or changes a pair; both texts are copied.
void DEH_SetStringReplacement(const char *from, const char *to);

// Places a new pair in the table, growing the table first when needed.
void DEH_InsertReplacement(StringReplacement *pair);

// The replacement of a format string when it reads the same arguments as
// the given format, else the given format (with a warning).
const char *DEH_SafeFormatReplacement(const char *format);

// printf to standard output with the format passed through the table.
void DEH_PrintFormatted(const char *format, ...) __attribute__((format(printf, 1, 2)));

// fprintf to a stream with the format passed through the table.
void DEH_FilePrintFormatted(FILE *stream, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// Bounded formatting (always terminated unless size is 0) with the format
// passed through the table; returns what vsnprintf returned.
int DEH_FormatToBuffer(char *buffer, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// For tests: forget the table (its zone blocks go with the next zone reset).
void DEH_ResetForTest();
