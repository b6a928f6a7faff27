#include "deh_str.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "z_zone.h"

// Open addressing with linear probing; no allocation on lookups, which run
// for every text drawn in every frame.
static StringReplacement **slots   = nullptr;
static int32_t             numSlots = -1;   // -1: no pair yet, nothing is replaced
static int32_t             numPairs = 0;

static uint32_t TextHash(const char *text)
{
    int32_t h = (signed char)text[0];
    if (text[0] != '\0')
        for (const char *p = text + 1; *p != '\0'; p++)
            h = h * 31 + (signed char)*p;
    return (uint32_t)h;
}

static char *CopyText(const char *text)
{
    size_t len = strlen(text);
    char  *copy = (char *)Z_MallocStatic((int32_t)(len + 1));
    memcpy(copy, text, len + 1);
    return copy;
}

// Slot holding the pair for text, or the empty slot where it would go.
static int32_t ProbeSlot(StringReplacement *const *table, int32_t size, const char *text)
{
    int32_t i = (int32_t)(TextHash(text) % (uint32_t)size);
    while (table[i] != nullptr && strcmp(table[i]->from, text) != 0)
        i = (i + 1) % size;
    return i;
}

static StringReplacement **NewSlots(int32_t size)
{
    auto table = (StringReplacement **)Z_MallocStatic((int32_t)(size * sizeof(StringReplacement *)));
    for (int32_t i = 0; i < size; i++)
        table[i] = nullptr;
    return table;
}

const char *DEH_LookupString(const char *text)
{
    if (numSlots <= 0)
        return text;
    StringReplacement *pair = slots[ProbeSlot(slots, numSlots, text)];
    return pair != nullptr ? pair->to : text;
}

static void CreateTable()
{
    slots    = NewSlots(16);
    numSlots = 16;
    numPairs = 0;
}

void DEH_InsertReplacement(StringReplacement *pair)
{
    if (numSlots <= 0)
        CreateTable();
    if (numPairs * 10 / numSlots > 6) {
        int32_t              size  = numSlots * 2;
        StringReplacement  **table = NewSlots(size);
        for (int32_t i = 0; i < numSlots; i++)
            if (slots[i] != nullptr)
                table[ProbeSlot(table, size, slots[i]->from)] = slots[i];
        Z_Free(slots);
        slots    = table;
        numSlots = size;
    }
    slots[ProbeSlot(slots, numSlots, pair->from)] = pair;
    numPairs++;
}

void DEH_SetStringReplacement(const char *from, const char *to)
{
    if (numSlots <= 0)
        CreateTable();
    StringReplacement *pair = slots[ProbeSlot(slots, numSlots, from)];
    if (pair != nullptr) {
        Z_Free(pair->to);
        pair->to = CopyText(to);
        return;
    }
    pair       = (StringReplacement *)Z_MallocStatic(sizeof(StringReplacement));
    pair->from = CopyText(from);
    pair->to   = CopyText(to);
    DEH_InsertReplacement(pair);
}

// What one conversion specification makes printf read.
struct FormatSpec {
    char conversion;   // 0: no further conversion specification
    char length[3];    // length modifier letters, NUL-terminated
    int  stars;        // '*' widths and precisions: each reads an int
    bool refused;      // "n$" (arguments picked by number) or a garbled length
};

static bool HasClass(char c)
{
    return c >= 'A' && c <= 'x' && strchr("diouxXaAeEfFgGcCsSpn", c) != nullptr;
}

// Finds the next conversion specification at or after *p and moves *p past it.
static FormatSpec NextSpec(const char **p)
{
    FormatSpec spec = {};
    const char *s = *p;
    for (;;) {
        s = strchr(s, '%');
        if (s == nullptr)
            break;
        if (s[1] == '%') {   // literal percent sign
            s += 2;
            continue;
        }
        size_t len = 0;
        for (s++; *s != '\0' && !HasClass(*s); s++) {
            if (*s == '*')
                spec.stars++;
            else if (*s == '$')
                spec.refused = true;
            else if (strchr("hlLqjzZt", *s) != nullptr && len < sizeof spec.length - 1)
                spec.length[len++] = *s;
            else if (strchr("hlLqjzZt", *s) != nullptr)
                spec.refused = true;   // more length letters than printf knows
        }
        if (*s == '\0')
            break;
        spec.conversion = *s++;
        *p = s;
        return spec;
    }
    *p = s != nullptr ? s : *p + strlen(*p);
    spec = {};
    return spec;
}

// The replacement may only read what the given format reads: the same
// conversion letter and length modifier, the same '*' arguments, and no
// arguments picked by number.
static bool SpecsMatch(const FormatSpec &given, const FormatSpec &repl)
{
    return given.conversion == repl.conversion && strcmp(given.length, repl.length) == 0
           && given.stars == repl.stars && !given.refused && !repl.refused;
}

const char *DEH_SafeFormatReplacement(const char *format)
{
    const char *replacement = DEH_LookupString(format);
    if (replacement == format)
        return format;
    const char *g = format;
    const char *r = replacement;
    for (;;) {
        FormatSpec given = NextSpec(&g);
        FormatSpec repl  = NextSpec(&r);
        if (repl.conversion == 0)
            return replacement;
        if (given.conversion == 0 || !SpecsMatch(given, repl)) {
            printf("WARNING: Unsafe dehacked replacement provided for printf format string: %s\n",
                   format);
            return format;
        }
    }
}

void DEH_PrintFormatted(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(DEH_SafeFormatReplacement(format), args);
    va_end(args);
}

void DEH_FilePrintFormatted(FILE *stream, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stream, DEH_SafeFormatReplacement(format), args);
    va_end(args);
}

int DEH_FormatToBuffer(char *buffer, size_t size, const char *format, ...)
{
    if (size == 0)
        return 0;
    va_list args;
    va_start(args, format);
    int result = vsnprintf(buffer, size, DEH_SafeFormatReplacement(format), args);
    va_end(args);
    if (result < 0 || (size_t)result >= size)
        buffer[size - 1] = '\0';
    return result;
}

void DEH_ResetForTest()
{
    slots    = nullptr;
    numSlots = -1;
    numPairs = 0;
}
