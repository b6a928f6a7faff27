/*
 * Feeds patches from files, lumps or memory through one line reader and hands their lines to the
 * sections of deh_sections. A loader resets the per-patch switches, builds a DehStream, runs
 * DEH_RunPatch on it and frees it; the stream's error flag, set by DEH_ReportError, records
 * whether the patch failed. The first load also runs FirstPatchStep, which lets sections record
 * built-in data before a patch changes it. Sections call back into DEH_SplitAssignment and
 * DEH_AssignField to write table fields, and the same kind of mapping table drives
 * DEH_DigestMapping for the hash.
 */
#include "deh_main.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "d_iwad.h"
#include "deh_sections.h"
#include "i_glob.h"
#include "i_system.h"
#include "m_argv.h"
#include "m_misc.h"
#include "w_wad.h"
#include "z_zone.h"

// The values follow the field order of MiscValues, and as all are int32_t a swapped pair would
// still compile; the eighth, 40, is bfgCellsPerShot.
MiscValues miscValues = {200, 200, 1, 2, 200, 100, 200, 40, 100, 50, 100, 200, 2, 200, 2, 0};

int32_t deh_allowLongStrings     = 0;
int32_t deh_allowLongCheats      = 0;
int32_t deh_allowExtendedStrings = 0;
int32_t deh_applyCheats          = 1;

static const char *const Signatures[] = {
    "Patch File for DeHackEd v2.3",
    "Patch File for DeHackEd v3.0",
};

static bool sectionsInitialised = false;

// Runs once, ahead of the first patch. The init hooks must see unpatched tables: the Pointer
// section copies each state's action here and later resolves frame numbers against that copy.
static void FirstPatchStep()
{
    if (sectionsInitialised)
        return;
    if (M_FindArg("-nocheats") > 0)
        deh_applyCheats = 0;
    for (int32_t i = 0; i < deh_numSections; i++)
        if (deh_sections[i].init != nullptr)
            deh_sections[i].init();
    sectionsInitialised = true;
}

static DehStream *NewStream(int32_t source, const char *name)
{
    auto stream = (DehStream *)Z_MallocStatic(sizeof(DehStream));
    memset(stream, 0, sizeof *stream);
    stream->source     = source;
    stream->name       = M_DuplicateString(name);
    stream->lump       = -1;
    stream->lineStart  = 1;
    stream->bufferSize = 128;
    stream->buffer     = (char *)malloc((size_t)stream->bufferSize);
    if (stream->buffer == nullptr)
        I_Error("DehStream: out of memory");
    return stream;
}

// Frees the stream and says whether the patch read without an error.
static bool FreeStream(DehStream *stream)
{
    bool ok = stream->error == 0;
    free(stream->name);
    free(stream->buffer);
    Z_Free(stream);
    return ok;
}

bool DEH_LoadFile(const char *path)
{
    FirstPatchStep();
    // Reset for each patch, so a switch turned on by one patch's comments does not carry over to
    // the next.
    deh_allowLongStrings = deh_allowLongCheats = deh_allowExtendedStrings = 0;
    printf("  loading %s\n", path);
    FILE *file = M_OpenFileUtf8(path, "rb");
    if (file == nullptr) {
        fprintf(stderr, "DEH_LoadFile: Unable to open %s\n", path);
        return false;
    }
    DehStream *stream = NewStream(DEH_SOURCE_FILE, path);
    stream->file = file;
    DEH_RunPatch(stream);
    fclose(file);
    if (!FreeStream(stream))
        I_Error("Error parsing dehacked file");
    return true;
}

// The data is read in place and must stay valid until this returns. allow_long presets both
// long-text switches; the extended strings still need the patch's own comment.
static bool RunMemoryPatch(const char *name, const void *data, int32_t size, int32_t lump,
                           int32_t allow_long)
{
    FirstPatchStep();
    deh_allowLongStrings = deh_allowLongCheats = allow_long != 0;
    deh_allowExtendedStrings = 0;
    DehStream *stream = NewStream(DEH_SOURCE_LUMP, name);
    stream->lumpData  = (const uint8_t *)data;
    stream->lumpSize  = size;
    stream->lump      = lump;
    DEH_RunPatch(stream);
    return FreeStream(stream);
}

bool DEH_LoadFromMemory(const char *name, const void *data, int32_t size,
                        int32_t allow_long, int32_t allow_error)
{
    bool ok = RunMemoryPatch(name, data, size, -1, allow_long);
    if (!ok && !allow_error)
        I_Error("Error parsing dehacked lump");
    return ok;
}

bool DEH_LoadFromLump(int32_t lump, int32_t allow_long, int32_t allow_error)
{
    // A lump name may fill all 8 bytes with no terminator, so a ninth is added before it is used
    // as text.
    char name[9];
    memcpy(name, lump_table[lump]->name, 8);
    name[8] = '\0';
    void   *data = W_CacheLumpNum(lump, ZONE_STATIC);
    bool    ok   = RunMemoryPatch(name, data, W_LumpLength(lump), lump, allow_long);
    W_ReleaseLumpNum(lump);
    if (!ok && !allow_error)
        I_Error("Error parsing dehacked lump");
    return true;
}

bool DEH_LoadLumpByName(const char *name, int32_t allow_long, int32_t allow_error)
{
    int32_t lump = W_LookupLump(name);
    if (lump < 0) {
        fprintf(stderr, "DEH_LoadLumpByName: '%s' lump not found\n", M_EscapedText(name).c_str());
        return false;
    }
    return DEH_LoadFromLump(lump, allow_long, allow_error);
}

void DEH_LoadCommandLinePatches()
{
    int32_t first = M_FindArg("-deh");
    if (first == 0)
        return;
    // Takes each argument up to the next one that begins with '-', so one -deh can name several
    // files, loaded in the order given.
    for (int32_t i = first + 1; i < command_line.count && command_line.arguments[i][0] != '-'; ++i) {
        const char *argument = command_line.arguments[i];
        char *path = M_FindFileAnyCase(argument);
        if (path == nullptr)
            path = D_SearchDirsForFile(argument);
        if (path == nullptr)
            path = M_DuplicateString(argument);
        DEH_LoadFile(path);
        free(path);
    }
}

void DEH_LoadDirectoryPatches(const char *directory)
{
    // Sorted, because patches apply one over another: where two files set the same field, the
    // later one wins, so the order must not depend on the directory's own.
    GlobSearch *search = I_GlobOpenPatterns(directory, GLOB_FLAG_NOCASE | GLOB_FLAG_SORTED,
                                            "*.deh", "*.whe", "*.keh", nullptr);
    if (search == nullptr)
        return;
    for (const char *path; (path = I_GlobNext(search)) != nullptr;) {
        printf("  [autoload]");
        DEH_LoadFile(path);
    }
    I_GlobClose(search);
}

void DEH_ComputePatchHash(uint8_t digest[20])
{
    SHA1Context context;
    SHA1_Init(&context);
    for (int32_t i = 0; i < deh_numSections; i++)
        if (deh_sections[i].digest != nullptr)
            deh_sections[i].digest(&context);
    SHA1_Digest(&context, digest);
}

//
// Reading
//

static int ReadByte(DehStream *stream)
{
    if (stream->source == DEH_SOURCE_FILE)
        return fgetc(stream->file);   // EOF is -1
    if (stream->position >= stream->lumpSize)
        return -1;
    return stream->lumpData[stream->position++];
}

static void UnreadByte(DehStream *stream, int c)
{
    if (stream->source == DEH_SOURCE_FILE)
        ungetc(c, stream->file);
    else
        stream->position--;
}

// Turns a carriage return and newline pair into a single newline. The line number goes up when a
// line's first character is read, not at the newline before it, so a message about a line just
// read still carries that line's number.
int DEH_NextChar(DehStream *stream)
{
    if (stream->lineStart)
        stream->lineNumber++;
    int c = ReadByte(stream);
    if (c == '\r') {
        int next = ReadByte(stream);
        if (next == '\n') {
            c = '\n';
        } else {
            if (next != -1)
                UnreadByte(stream, next);
            return '\r';   // a lone carriage return leaves the line-start flag as it was
        }
    }
    stream->lineStart = c == '\n';
    return c;
}

static void StoreChar(DehStream *stream, int32_t *length, int c)
{
    // Keeps one byte free for the terminator: with a 128-byte buffer the character at index 127
    // first makes it grow to 256.
    if (*length + 1 >= stream->bufferSize) {
        if (stream->bufferSize > INT32_MAX / 2)
            I_Error("DEH_NextLine: line too long");
        stream->bufferSize *= 2;
        char *grown = (char *)realloc(stream->buffer, (size_t)stream->bufferSize);
        if (grown == nullptr)
            I_Error("DEH_NextLine: out of memory");
        stream->buffer = grown;
    }
    stream->buffer[(*length)++] = (char)c;
}

// Returns the stream's own buffer, which the next call overwrites and may move. An empty line
// gives an empty text and null comes only when not one character was left, so a last line without
// a newline still counts. With escapes on, \n becomes a newline, a backslash at the line end joins
// the next line, and before another character the backslash is dropped.
char *DEH_NextLine(DehStream *stream, int escapes)
{
    int32_t length = 0;
    bool    read   = false;
    for (;;) {
        int c = DEH_NextChar(stream);
        if (c == -1)
            break;
        read = true;
        if (c == '\n')
            break;
        if (c == '\0')
            continue;
        if (escapes && c == '\\') {
            c = DEH_NextChar(stream);
            if (c == 'n') {
                StoreChar(stream, &length, '\n');
                continue;
            }
            if (c == '\n') {
                // the value goes on at the next line's first non-blank character
                do
                    c = DEH_NextChar(stream);
                while (c != -1 && c != '\n' && isspace(c));
                if (c == -1 || c == '\n')
                    break;
            }
            if (c == -1)
                break;
            if (c == '\0')
                continue;
        }
        StoreChar(stream, &length, c);
    }
    if (!read)
        return nullptr;
    stream->buffer[length] = '\0';
    return stream->buffer;
}

// Messages quote the patch's own bytes: its control characters (C0, DEL and
// C1) are written as escapes, so a patch cannot drive the user's terminal.
static void WriteEscaped(const char *text)
{
    fputs(M_EscapedText(text).c_str(), stderr);
}

static void Report(DehStream *stream, const char *prefix, const char *format, va_list args)
{
    // The first vsnprintf only measures and uses up its argument list, so it works on a copy.
    va_list sizing;
    va_copy(sizing, args);
    const int length = vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    std::vector<char> message(size_t(length > 0 ? length : 0) + 1, '\0');
    vsnprintf(message.data(), message.size(), format, args);
    WriteEscaped(stream->name);
    fprintf(stderr, ":%i: %s", stream->lineNumber, prefix);
    WriteEscaped(message.data());
    fputc('\n', stderr);
}

void DEH_ReportWarning(DehStream *stream, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    Report(stream, "warning: ", format, args);
    va_end(args);
}

// Unlike a warning this fails the whole patch: DEH_RunPatch stops after the current line and the
// loader sees error set.
void DEH_ReportError(DehStream *stream, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    Report(stream, "", format, args);
    va_end(args);
    stream->error = 1;
}

static char *SkipSpace(char *text)
{
    while (*text != '\0' && isspace((unsigned char)*text))
        text++;
    return text;
}

static void TrimEnd(char *text)
{
    size_t n = strlen(text);
    while (n > 0 && isspace((unsigned char)text[n - 1]))
        text[--n] = '\0';
}

// Cuts the line in place at the first '=', so a value may itself hold one: "Max ammo = 400" gives
// "Max ammo" and "400". Without an '=' the line is left unchanged.
bool DEH_SplitAssignment(char *line, char **name, char **value)
{
    char *equals = strchr(line, '=');
    if (equals == nullptr)
        return false;
    *equals = '\0';
    *name   = SkipSpace(line);
    TrimEnd(*name);
    *value = SkipSpace(equals + 1);
    TrimEnd(*value);
    return true;
}

// Compares only the first word, cut at 19 characters. A bracketed section is found only once the
// patch has allowed extended strings; its nine compared characters are the length of [STRINGS], so
// text directly after the bracket still matches here.
static const DehSection *FindSection(const char *line)
{
    char word[20];
    int32_t n = 0;
    while (n < 19 && line[n] != '\0' && !isspace((unsigned char)line[n])) {
        word[n] = line[n];
        n++;
    }
    word[n] = '\0';
    for (int32_t i = 0; i < deh_numSections; i++) {
        const char *name = deh_sections[i].name;
        if (name[0] == '[') {
            if (deh_allowExtendedStrings && strncasecmp(word, name, 9) == 0)
                return &deh_sections[i];
        } else if (strcasecmp(word, name) == 0) {
            return &deh_sections[i];
        }
    }
    return nullptr;
}

static bool IsBlank(const char *line)
{
    return *SkipSpace(const_cast<char *>(line)) == '\0';
}

// The first line must equal a signature exactly. After that a header line opens a section, its
// lines go to the section's line hook, and a blank line closes it. Lines outside a section that
// name none are passed over without a message, and a line starting with '#' is a comment inside
// sections too.
void DEH_RunPatch(DehStream *stream)
{
    char *line = DEH_NextLine(stream, 0);
    bool  signed_ = false;
    if (line != nullptr) {
        for (const char *signature : Signatures)
            if (strcmp(line, signature) == 0)
                signed_ = true;
    }
    if (!signed_) {
        DEH_ReportError(stream, "This is not a valid dehacked patch file!");
        return;
    }
    const DehSection *section = nullptr;
    void             *context = nullptr;
    int32_t           lines   = 1;
    while ((line = DEH_NextLine(stream, section != nullptr && section->name[0] == '[')) != nullptr) {
        lines++;
        char *text = SkipSpace(line);
        if (IsBlank(line)) {
            if (section != nullptr && section->end != nullptr)
                section->end(stream, context);
            section = nullptr;
        } else if (*text == '#') {
            if (strstr(line, "*allow-long-strings*") != nullptr)
                deh_allowLongStrings = 1;
            if (strstr(line, "*allow-long-cheats*") != nullptr)
                deh_allowLongCheats = 1;
            if (strstr(line, "*allow-extended-strings*") != nullptr)
                deh_allowExtendedStrings = 1;
        } else if (section == nullptr) {
            section = FindSection(text);
            if (section != nullptr)
                context = section->start != nullptr ? section->start(stream, text) : nullptr;
        } else if (section->line != nullptr) {
            section->line(stream, line, context);
        }
        if (stream->error)
            break;
    }
    printf("  %i lines read from %s\n", lines, stream->name);
}

//
// Mapping tables
//

static const DehMappingRow *FindRow(const DehMapping *mapping, const char *name)
{
    for (const DehMappingRow *row = mapping->rows; row->name != nullptr; row++)
        if (strcasecmp(row->name, name) == 0)
            return row;
    return nullptr;
}

// Whether a value fits what the field indexes.
static bool InRange(int32_t range, int32_t value)
{
    switch (range) {
    case DEH_STATE:  return value >= 0 && value < deh_numStates;
    case DEH_SPRITE: return value >= 0 && value < deh_numSprites;
    case DEH_SOUND:  return value >= 0 && value < deh_numSounds;
    case DEH_AMMO:   return (value >= 0 && value < deh_numAmmo) || value == deh_ammoNone;
    case DEH_LUMP:   return value >= -1 && value < numlumps;
    default:         return true;
    }
}

bool DEH_AssignField(DehStream *stream, const DehMapping *mapping, void *record,
                     const char *field, int32_t value)
{
    const DehMappingRow *row = FindRow(mapping, field);
    if (row == nullptr) {
        DEH_ReportWarning(stream, "Field named '%s' not found", field);
        return false;
    }
    if (row->field == nullptr || row->width < 0) {
        DEH_ReportWarning(stream, "Field '%s' is unsupported", row->name);
        return false;
    }
    if (row->isString) {
        DEH_ReportError(stream, "Tried to set '%s' as integer (BUG)", row->name);
        return false;
    }
    if (!InRange(row->range, value)) {
        DEH_ReportWarning(stream, "Value %i of '%s' is out of range", value, row->name);
        return false;
    }
    // The row's address lies in the template record, so its distance from base is the field's
    // offset, and that offset is then applied to the record being patched. A mapping built on
    // thing_types[0] thus serves all things.
    ptrdiff_t offset = (const char *)row->field - (const char *)mapping->base;
    uint8_t  *place  = (uint8_t *)record + offset;
    switch (row->width) {
    case 1: { uint8_t v = (uint8_t)value;  memcpy(place, &v, 1); break; }
    case 2: { int16_t v = (int16_t)value;  memcpy(place, &v, 2); break; }
    case 4: memcpy(place, &value, 4); break;
    default:
        DEH_ReportError(stream, "Unknown field type for '%s' (BUG)", row->name);
        return false;
    }
    return true;
}

// Feeds the fields in row order, each as one 32-bit number whatever its width; a 2-byte field
// holding -1 goes in as 65535. Rows without a field are skipped.
void DEH_DigestMapping(SHA1Context *context, const DehMapping *mapping, const void *record)
{
    for (const DehMappingRow *row = mapping->rows; row->name != nullptr; row++) {
        if (row->field == nullptr)
            continue;
        ptrdiff_t      offset = (const char *)row->field - (const char *)mapping->base;
        const uint8_t *place  = (const uint8_t *)record + offset;
        uint32_t       value;
        switch (row->width) {
        case 1: value = place[0]; break;
        case 2: { uint16_t v; memcpy(&v, place, 2); value = v; break; }
        case 4: { int32_t v;  memcpy(&v, place, 4); value = (uint32_t)v; break; }
        default:
            I_Error("Unknown dehacked mapping field type for '%s' (BUG)", row->name);
        }
        SHA1_FeedInt32BE(context, value);
    }
}

// DEH_RestoreBuiltInTables keeps what it finds on its first call, so the first call must come
// before a patch is loaded.
void DEH_ResetPatchesForTest()
{
    FirstPatchStep();
    DEH_RestoreBuiltInTables();
    deh_applyCheats = M_FindArg("-nocheats") > 0 ? 0 : 1;
}
