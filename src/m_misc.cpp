// String and file utilities.

#include "m_misc.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "i_system.h"
#include "plat_files.h"

//
// Code-page conversion
//

PlatWideChar *ConvertMultiByteToWide(const char *text, uint32_t code_page)
{
    (void)code_page;   // this platform's wide text is UTF-8 whatever the source page
    // The first call passes no buffer and only yields the size to allocate; the second fills a
    // buffer of exactly that size. Zero from either call means failure.
    int32_t need = PLAT_MultiByteToWide(text, nullptr, 0);
    if (need == 0) {
        errno = EINVAL;
        printf("ConvertMultiByteToWide: Failed to convert path to wide encoding.\n");
        return nullptr;
    }
    PlatWideChar *out = (PlatWideChar *)malloc((size_t)need * sizeof(PlatWideChar));
    if (!out)
        I_Error("ConvertMultiByteToWide: Failed to allocate new string.");
    if (PLAT_MultiByteToWide(text, out, need) == 0) {
        free(out);
        errno = EINVAL;
        printf("ConvertMultiByteToWide: Failed to convert path to wide encoding.\n");
        return nullptr;
    }
    return out;
}

// Measures, allocates and fills as ConvertMultiByteToWide does. The result is a separate heap
// block, so it stays valid whatever happens to the source text.
char *ConvertWideToMultiByte(const PlatWideChar *text, uint32_t code_page)
{
    (void)code_page;
    int32_t need = PLAT_WideToMultiByte(text, nullptr, 0);
    if (need == 0) {
        errno = EINVAL;
        printf("ConvertWideToMultiByte: Failed to convert path to multibyte encoding.\n");
        return nullptr;
    }
    char *out = (char *)malloc((size_t)need);
    if (!out)
        I_Error("ConvertWideToMultiByte: Failed to allocate new string.");
    if (PLAT_WideToMultiByte(text, out, need) == 0) {
        free(out);
        errno = EINVAL;
        printf("ConvertWideToMultiByte: Failed to convert path to multibyte encoding.\n");
        return nullptr;
    }
    return out;
}

//
// Files on UTF-8 paths
//

// Paths handed out by M_TempFilePath. The temporary folder may be shared with
// other users, so a link planted at one of these paths must never redirect a
// write onto another file; elsewhere links are followed as usual.
static std::set<std::string> temp_paths;

// Compares the path byte for byte, so a temporary path must be passed on exactly as M_TempFilePath
// or M_PrivateTempFilePath returned it. The same file spelt another way counts as an ordinary
// path.
static bool IsTempFilePath(const char *path)
{
    return temp_paths.count(path) != 0;
}

FILE *M_OpenFileUtf8(const char *path, const char *mode)
{
    PlatWideChar *wpath = ConvertMultiByteToWide(path, CODE_PAGE_UTF8);
    if (!wpath)
        return nullptr;
    PlatWideChar *wmode = ConvertMultiByteToWide(mode, CODE_PAGE_UTF8);
    if (!wmode) {
        free(wpath);
        return nullptr;
    }
    // The lookup takes the UTF-8 path, not the converted one, because temp_paths holds the UTF-8
    // spelling.
    FILE *file = PLAT_OpenFile(wpath, wmode, IsTempFilePath(path));
    free(wpath);
    free(wmode);
    return file;
}

int M_RemoveFileUtf8(const char *path)
{
    PlatWideChar *wpath = ConvertMultiByteToWide(path, CODE_PAGE_UTF8);
    if (!wpath)
        return -1;   // nothing was removed: not a success
    int result = PLAT_RemoveFile(wpath);
    free(wpath);
    return result;
}

int M_RenameFileUtf8(const char *old_path, const char *new_path)
{
    PlatWideChar *wold = ConvertMultiByteToWide(old_path, CODE_PAGE_UTF8);
    if (!wold)
        return -1;
    PlatWideChar *wnew = ConvertMultiByteToWide(new_path, CODE_PAGE_UTF8);
    if (!wnew) {
        free(wold);
        return -1;
    }
    int result = PLAT_RenameFile(wold, wnew);
    free(wold);
    free(wnew);
    return result;
}

// Tests by opening for reading, so a file that this process may not read counts as missing.
bool M_PathExistsUtf8(const char *path)
{
    PlatWideChar *wpath = ConvertMultiByteToWide(path, CODE_PAGE_UTF8);
    if (!wpath)
        return false;
    FILE *file = PLAT_OpenFile(wpath, "r");
    // A directory counts whether the open succeeds on it or fails with EISDIR. errno is looked at
    // only after a failed open, so an older value cannot mislead.
    bool exists = file != nullptr || errno == EISDIR;
    if (file)
        fclose(file);
    free(wpath);
    return exists;
}

// write() may take fewer bytes than asked, so the loop goes on from where it stopped: if 4096 of
// 10000 bytes are taken, the next call offers the remaining 5904. A length of 0 succeeds without a
// call.
static bool WriteAll(int fd, const void *data, size_t length)
{
    const uint8_t *bytes = (const uint8_t *)data;
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(fd, bytes + done, length - done);
        // A signal arrived before any byte was written; the same range is offered again.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, or a descriptor that accepts nothing would keep the loop
        // running forever.
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

// Truncates in place, so the old contents are lost once the file is open. Where they must survive
// a failure, M_ReplaceFile is the call to use.
bool M_SaveBufferToFile(const char *path, const void *data, size_t length, bool *opened)
{
    // Cleared first, so that both early returns below report a file that was not opened.
    if (opened)
        *opened = false;
    PlatWideChar *wpath = ConvertMultiByteToWide(path, CODE_PAGE_UTF8);
    if (!wpath)
        return false;
    int fd = PLAT_CreateFile(wpath, IsTempFilePath(path));
    if (fd < 0) {
        free(wpath);
        return false;
    }
    if (opened)
        *opened = true;

    bool ok = WriteAll(fd, data, length);
    struct stat written;
    // Taken while the descriptor is open: device and inode then identify the file really written,
    // whatever the path names later.
    bool have_stat = fstat(fd, &written) == 0;
    // Some file systems report a failed write only at close, so its result counts as well.
    if (close(fd) != 0)
        ok = false;

    // a cut-short file would later pass for a whole one; drop it, but only a
    // regular file and only while the path still names the file written here
    if (!ok && have_stat && S_ISREG(written.st_mode)) {
        // lstat looks at the path itself. A symbolic link there has an inode of its own, does not
        // match the written file and is left in place.
        std::string native = PLAT_NativePath(wpath);
        struct stat now;
        if (lstat(native.c_str(), &now) == 0 && now.st_dev == written.st_dev &&
            now.st_ino == written.st_ino)
            unlink(native.c_str());
    }
    free(wpath);
    return ok;
}

// Writes the new contents to a second file first and renames it last, so a failure before the
// rename leaves the target untouched. A given temp_path must lie on the target's file system,
// since rename() cannot cross from one to another.
int32_t M_ReplaceFile(const char *path, const char *temp_path, const void *data, size_t length)
{
    // A link is kept: the file it leads to is the one replaced.
    const std::string target = PLAT_LinkTarget(path);
    std::string temp;
    if (temp_path != nullptr) {
        bool opened;
        if (!M_SaveBufferToFile(temp_path, data, length, &opened))
            return opened ? M_REPLACE_NOT_WRITTEN : M_REPLACE_NOT_CREATED;
        temp = temp_path;
    } else {
        // Built on the target rather than on path, so that a link into another directory still
        // gets its temporary file beside the real one. PLAT_CreateUniqueFile overwrites the six
        // X's in temp, which then holds the actual name for the rename.
        temp = target + ".XXXXXX";
        int fd = PLAT_CreateUniqueFile(temp.data(), target.c_str());
        if (fd < 0)
            return M_REPLACE_NOT_CREATED;
        bool ok = WriteAll(fd, data, length);
        if (close(fd) != 0)
            ok = false;
        if (!ok) {
            // Removing the file can change errno; the caller should see the reason for the first
            // failure.
            const int err = errno;
            PLAT_RemoveFile(temp.c_str());
            errno = err;
            return M_REPLACE_NOT_WRITTEN;
        }
    }
    if (PLAT_RenameFile(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        PLAT_RemoveFile(temp.c_str());
        errno = err;
        return M_REPLACE_NOT_MOVED;
    }
    return M_REPLACE_DONE;
}

// Creates the last component only; its parent directories must already exist.
void M_MakeDirectoryUtf8(const char *path)
{
    PlatWideChar *wpath = ConvertMultiByteToWide(path, CODE_PAGE_UTF8);
    if (!wpath)
        return;
    PLAT_MakeDirectory(wpath);
    free(wpath);
}

// Measures by seeking to the end and back, so the file must be seekable, and shorter than 2 GiB to
// fit the result.
int32_t M_GetFileLength(FILE *file)
{
    long saved = ftell(file);
    fseek(file, 0, SEEK_END);
    long length = ftell(file);
    fseek(file, saved, SEEK_SET);
    return (int32_t)length;
}

// Rewrites one copy in place and tests each spelling in turn. For "Map01.Wad" these are Map01.Wad,
// map01.wad, MAP01.WAD, MAP01.wad and Map01.wad; other mixtures of case are not found.
char *M_FindFileAnyCase(const char *path)
{
    char *copy = M_DuplicateString(path);

    // Ends up just past the last separator, or at the start when there is none, so the case
    // changes below spare the directories.
    char *name = copy;
    for (char *p = copy; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;

    if (M_PathExistsUtf8(copy))
        return copy;

    for (char *p = name; *p; ++p)
        *p = (char)tolower((unsigned char)*p);
    if (M_PathExistsUtf8(copy))
        return copy;

    for (char *p = name; *p; ++p)
        *p = (char)toupper((unsigned char)*p);
    if (M_PathExistsUtf8(copy))
        return copy;

    // upper-case base name, lower-case extension
    char *dot = strrchr(copy, '.');
    // A dot before name belongs to a directory, as in "v1.2/README"; lowering from there would
    // alter the directory part.
    if (dot && dot >= name) {
        for (char *p = dot + 1; *p; ++p)
            *p = (char)tolower((unsigned char)*p);
        if (M_PathExistsUtf8(copy))
            return copy;
    }

    // upper-case initial only
    if (strlen(name) > 1) {
        // The initial is still upper-case from the pass above, so only the rest is lowered. A
        // one-letter name would give no new spelling.
        for (char *p = name + 1; *p; ++p)
            *p = (char)tolower((unsigned char)*p);
        if (M_PathExistsUtf8(copy))
            return copy;
    }

    free(copy);
    return nullptr;
}

char *M_TempFilePath(const char *file_name)
{
    const char *dir = M_GetEnvUtf8("TEMP");
    char *path = M_StringJoin(dir ? dir : ".", "/", file_name, nullptr);
    // The set stores its own copy, so the entry outlives the caller's free() of path.
    temp_paths.insert(path);
    return path;
}

char *M_PrivateTempFilePath(const char *file_name)
{
    const char *dir = M_GetEnvUtf8("TEMP");
    // The X's must come last, because PLAT_MakeUniqueDirectory replaces the final six characters
    // of the string.
    char *folder = M_StringJoin(dir ? dir : ".", "/qel-XXXXXX", nullptr);
    if (!PLAT_MakeUniqueDirectory(folder)) {
        fprintf(stderr, "M_PrivateTempFilePath: no folder could be made in '%s': %s\n", dir ? dir : ".",
                strerror(errno));
        free(folder);
        return nullptr;
    }
    char *path = M_StringJoin(folder, "/", file_name, nullptr);
    free(folder);
    temp_paths.insert(path);
    return path;
}

void M_RemovePrivateTempFile(char *path)
{
    // Must come before the path is cut at its last slash, since the entry is found by the full
    // path.
    temp_paths.erase(path);
    M_RemoveFileUtf8(path);
    char *slash = strrchr(path, '/');
    if (slash != nullptr) {
        *slash = '\0';
        // The path now names the folder. The file had to go first, because rmdir() removes only
        // empty directories.
        PLAT_RemoveDirectory(path);
    }
    free(path);
}

// The bound is tested before the byte is read, so an unterminated field of max bytes is not
// overrun. The bytes 41 1B 42 come out as A\x1b42 read as text: A, the four characters \x1b, then
// B.
std::string M_EscapedText(const char *text, size_t max)
{
    std::string out;
    for (size_t i = 0; i < max && text[i] != '\0'; i++) {
        const unsigned char c = (unsigned char)text[i];
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            // Four characters and the terminator.
            char escape[5];
            snprintf(escape, sizeof(escape), "\\x%02x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out;
}

//
// Environment cache
//

struct EnvCache {
    char *value;   // nullptr: not set
    char *name;    // as the caller spelled it
};

// Grows by one entry per new name and never shrinks. Values are separate heap blocks, so pointers
// already handed out survive when the array moves.
static EnvCache *env_cache;
static size_t    env_count;

// Unset variables are cached as well, so one that is set later in the run is not noticed. Names
// differing only in case share the entry of whichever was asked for first.
const char *M_GetEnvUtf8(const char *name)
{
    for (size_t i = 0; i < env_count; ++i)
        if (M_StrCaseCmp(env_cache[i].name, name) == 0)
            return env_cache[i].value;

    PlatWideChar *wname = ConvertMultiByteToWide(name, CODE_PAGE_UTF8);
    if (!wname)
        return nullptr;
    const PlatWideChar *wvalue = PLAT_GetEnv(wname);
    free(wname);
    char *value = wvalue ? ConvertWideToMultiByte(wvalue, CODE_PAGE_UTF8) : nullptr;

    env_cache = (EnvCache *)I_Realloc(env_cache, (env_count + 1) * sizeof(EnvCache));
    env_cache[env_count].value = value;
    env_cache[env_count].name = M_DuplicateString(name);
    ++env_count;
    return value;
}

//
// Strings
//

char *M_StringJoin(const char *first, ...)
{
    // The arguments are walked twice, once to add up lengths and once to copy, and each walk needs
    // its own va_start. For "a", "/", "bc" the size is 2 + 1 + 2 = 5, terminator included.
    va_list args;
    size_t size = strlen(first) + 1;
    va_start(args, first);
    for (const char *s = va_arg(args, const char *); s; s = va_arg(args, const char *))
        size += strlen(s);
    va_end(args);

    char *result = (char *)malloc(size);
    if (!result)
        I_Error("M_StringJoin: Failed to allocate new string.");
    M_CopyBounded(result, first, size);
    va_start(args, first);
    for (const char *s = va_arg(args, const char *); s; s = va_arg(args, const char *))
        M_AppendBounded(result, s, size);
    va_end(args);
    return result;
}

char *M_DuplicateString(const char *text)
{
    char *copy = strdup(text);
    if (!copy)
        I_Error("Failed to duplicate string (length %llu)\n", (unsigned long long)strlen(text));
    return copy;
}

// Fills the unused rest with zeros. With size 8, "abc" is followed by five zero bytes, while
// "abcdefgh" is stored as "abcdefg" and gives false.
bool M_CopyBounded(char *dest, const char *src, size_t size)
{
    if (size == 0)
        return false;
    dest[size - 1] = '\0';
    // Looks at no more than size bytes, so a long source is not scanned to its end.
    size_t len = strnlen(src, size);
    size_t n = len < size - 1 ? len : size - 1;
    memcpy(dest, src, n);
    memset(dest + n, 0, size - 1 - n);
    return len < size;
}

// The copy starts on the old terminator. With size 8, "abcde" plus "fghi" has 3 bytes left, stores
// "fg" and gives false.
bool M_AppendBounded(char *dest, const char *src, size_t size)
{
    size_t len = strnlen(dest, size);
    if (len == size)
        return false;
    return M_CopyBounded(dest + len, src, size - len);
}

int M_FormatBoundedV(char *buf, size_t size, const char *format, va_list args)
{
    if (size == 0)
        return 0;
    int n = vsnprintf(buf, size, format, args);
    // vsnprintf returns the length the full text would have had: 12 characters into 8 bytes give
    // 12, which is reported here as 7.
    if (n < 0 || (size_t)n >= size) {
        buf[size - 1] = '\0';
        return (int)(size - 1);
    }
    return n;
}

int M_FormatBounded(char *buf, size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = M_FormatBoundedV(buf, size, format, args);
    va_end(args);
    return n;
}

bool M_StartsWith(const char *text, const char *prefix)
{
    size_t n = strlen(prefix);
    return strlen(text) >= n && memcmp(text, prefix, n) == 0;
}

bool M_EndsWith(const char *text, const char *suffix)
{
    size_t tl = strlen(text), sl = strlen(suffix);
    // The length test comes first because tl - sl is unsigned and would wrap for a suffix longer
    // than the text.
    return tl >= sl && memcmp(text + tl - sl, suffix, sl) == 0;
}

void M_UpperCaseInPlace(char *text)
{
    for (; *text; ++text)
        *text = (char)toupper((unsigned char)*text);
}

// Does not depend on the locale as tolower() does; bytes above 0x7F stay as they are, so UTF-8
// text compares byte by byte.
static int FoldAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

int M_StrNCaseCmp(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        int ca = FoldAscii((unsigned char)a[i]), cb = FoldAscii((unsigned char)b[i]);
        // A terminator in just one string differs from the other's byte, so neither is read past
        // its end.
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
    return 0;
}

int M_StrCaseCmp(const char *a, const char *b)
{
    return M_StrNCaseCmp(a, b, SIZE_MAX);
}

// One scan pattern: blanks, the literal prefix, then a number in base as a
// scanf integer conversion reads it (blanks, sign, digits; 0x allowed in 16).
static bool ScanInteger(const char *text, const char *prefix, int base, int32_t *value)
{
    // On failure *value is left untouched, which lets M_ParseInteger try one pattern after
    // another. Text after the number is ignored.
    const char *p = text;
    while (isspace((unsigned char)*p))
        ++p;
    size_t n = strlen(prefix);
    if (strncmp(p, prefix, n) != 0)
        return false;
    p += n;
    char *end;
    if (base == 10) {
        // Only the low 32 bits are kept below, so 4294967295 gives -1.
        long long v = strtoll(p, &end, 10);
        if (end == p)
            return false;
        *value = (int32_t)(uint32_t)(unsigned long long)v;
    } else {
        unsigned long long v = strtoull(p, &end, base);
        if (end == p)
            return false;
        *value = (int32_t)(uint32_t)v;
    }
    return true;
}

// The order matters: "0x1F" must meet the hexadecimal pattern before the octal one. "010" gives 8,
// while "0" and "09" have no octal digit after the prefix and fall through to decimal, giving 0
// and 9.
bool M_ParseInteger(const char *text, int32_t *value)
{
    return ScanInteger(text, "0x", 16, value) || ScanInteger(text, "0X", 16, value) ||
           ScanInteger(text, "0", 8, value) || ScanInteger(text, "", 10, value);
}
