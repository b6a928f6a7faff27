#include "m_argv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include "d_iwad.h"
#include "d_main.h"
#include "i_system.h"
#include "m_misc.h"
#include "plat_system.h"

CommandLine command_line;

int32_t M_FindArg(const char *name)
{
    for (int32_t i = 1; i < command_line.count; i++) {
        if (M_StrCaseCmp(command_line.arguments[i], name) == 0)
            return i;
    }
    return 0;
}

int32_t M_FindArgWithValues(const char *name, int32_t n)
{
    for (int32_t i = 1; i + n < command_line.count; i++) {
        if (M_StrCaseCmp(command_line.arguments[i], name) == 0)
            return i;
    }
    return 0;
}

bool M_HasArg(const char *name)
{
    return M_FindArg(name) != 0;
}

static void FreeArguments()
{
    for (int32_t i = 0; i < command_line.count; i++)
        free(command_line.arguments[i]);
    free(command_line.arguments);
    command_line.arguments = nullptr;
    command_line.count = 0;
}

// Installs list as the new argument list (its strings become ours).
static void InstallArguments(const std::vector<char *> &list)
{
    char **arguments = (char **)I_Realloc(nullptr, (list.size() + 1) * sizeof(char *));
    std::copy(list.begin(), list.end(), arguments);
    arguments[list.size()] = nullptr;
    free(command_line.arguments);
    command_line.arguments = arguments;
    command_line.count = (int32_t)list.size();
}

void M_SetCommandLine(int32_t argc, const char *const *argv)
{
    FreeArguments();
    std::vector<char *> list;
    for (int32_t i = 0; i < argc; i++)
        list.push_back(M_DuplicateString(argv[i]));
    InstallArguments(list);
}

//
// Dropped files. When every argument is the absolute path of a file (as when
// files are dropped on the program), they are sorted into options by kind.
//

enum : int32_t {
    LOOSE_OTHER    = 0,
    LOOSE_IWAD_OPT = 1,
    LOOSE_IWAD     = 2,
    LOOSE_MERGE    = 3,
    LOOSE_WAD      = 4,
    LOOSE_DEH_OPT  = 7,
    LOOSE_DEH      = 8,
    LOOSE_DEMO_OPT = 15,
    LOOSE_DEMO     = 16,
};

struct LooseFile {
    const char *text;       // borrowed from the command line
    int32_t     kind;
    int32_t     position;
};

// The kind a file name's extension gives, in any case: LOOSE_DEMO stands for
// every ".lmp", which only the demo test tells from a lump file.
static int32_t ExtensionKind(const char *name)
{
    size_t len = strlen(name);
    const char *ext = len >= 4 ? name + len - 4 : "";
    if (M_StrCaseCmp(ext, ".wad") == 0)
        return LOOSE_WAD;
    if (M_StrCaseCmp(ext, ".deh") == 0 || M_StrCaseCmp(ext, ".whe") == 0 || M_StrCaseCmp(ext, ".keh") == 0)
        return LOOSE_DEH;
    if (M_StrCaseCmp(ext, ".lmp") == 0)
        return LOOSE_DEMO;
    return LOOSE_OTHER;
}

bool M_IsGameFileName(const char *name)
{
    return ExtensionKind(name) != LOOSE_OTHER;
}

static int32_t I_CompareLooseFiles(const LooseFile &a, const LooseFile &b)
{
    if (a.kind != b.kind)
        return a.kind - b.kind;
    return a.position - b.position;
}

static bool IsDroppedPath(const char *arg)
{
    // On this platform an absolute path begins with '/'.
    return strlen(arg) > 2 && arg[0] != '-' && arg[0] != '@' && arg[0] == '/';
}

// The first bytes of a demo: skill, episode, map without a version byte, or
// version, skill, episode, map with one.
static bool LooksLikeDemo(const char *path)
{
    FILE *f = M_OpenFileUtf8(path, "rb");
    if (!f)
        return false;
    uint8_t header[12];
    size_t got = fread(header, 1, sizeof(header), f);
    fclose(f);
    if (got < sizeof(header))
        return false;

    uint8_t b0 = header[0], b1 = header[1], b2 = header[2], b3 = header[3];
    if (b0 <= 4)
        return b1 <= 9 && b2 <= 99;
    if ((b0 >= 104 && b0 <= 109) || b0 == 111)
        return b1 <= 5 && b2 <= 9 && b3 <= 99;
    return false;
}

void M_SortLooseFiles()
{
    if (command_line.count <= 1)
        return;

    std::vector<LooseFile> files;
    bool have_iwad = false, have_wad = false, have_deh = false, have_demo = false;

    for (int32_t i = 1; i < command_line.count; i++) {
        const char *arg = command_line.arguments[i];
        if (!IsDroppedPath(arg))
            return;

        const char *base = arg;
        for (const char *p = arg; *p; p++) {
            if (*p == '/' || *p == '\\')
                base = p + 1;
        }
        char *lower = M_DuplicateString(base);
        for (char *p = lower; *p; p++) {
            if (*p >= 'A' && *p <= 'Z')
                *p += 32;
        }

        int32_t kind = LOOSE_OTHER;
        bool    named_iwad = false;
        if (!have_iwad) {
            for (const IwadInfo &row : iwadTable) {
                if (M_StrCaseCmp(lower, row.name) == 0) {
                    named_iwad = true;
                    break;
                }
            }
        }

        int32_t by_extension = ExtensionKind(lower);
        if (named_iwad) {
            kind = LOOSE_IWAD;
            have_iwad = true;
        } else if (by_extension != LOOSE_DEMO) {
            kind = by_extension;
        } else if (!have_demo && LooksLikeDemo(arg)) {
            kind = LOOSE_DEMO;
            have_demo = true;
        } else {
            kind = LOOSE_WAD;
        }
        free(lower);

        files.push_back({arg, kind, i});
        have_wad |= kind == LOOSE_WAD;
        have_deh |= kind == LOOSE_DEH;
    }

    int32_t position = command_line.count;
    if (have_iwad)
        files.push_back({"-iwad", LOOSE_IWAD_OPT, position++});
    if (have_wad)
        files.push_back({"-merge", LOOSE_MERGE, position++});
    if (have_deh)
        files.push_back({"-deh", LOOSE_DEH_OPT, position++});
    if (have_demo)
        files.push_back({"-playdemo", LOOSE_DEMO_OPT, position++});

    std::sort(files.begin(), files.end(),
              [](const LooseFile &a, const LooseFile &b) { return I_CompareLooseFiles(a, b) < 0; });

    // The file arguments move into the new list; the options are fresh copies.
    std::vector<char *> list;
    list.push_back(command_line.arguments[0]);
    for (const LooseFile &f : files) {
        if (f.position < command_line.count)
            list.push_back(command_line.arguments[f.position]);
        else
            list.push_back(M_DuplicateString(f.text));
    }
    InstallArguments(list);
}

//
// Response files: one argument per word, double quotes around words with
// blanks in them.
//

static bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool M_SplitResponseText(const char *text, size_t size, std::vector<std::string> *words)
{
    words->clear();
    size_t i = 0;
    while (i < size) {
        while (i < size && IsBlank(text[i]))
            i++;
        if (i >= size)
            break;
        size_t start, end;
        if (text[i] == '"') {
            start = ++i;
            while (i < size && text[i] != '"' && text[i] != '\n')
                i++;
            if (i >= size || text[i] == '\n')
                return false;
            end = i++;   // what follows the quote starts the next word
        } else {
            start = i;
            while (i < size && !IsBlank(text[i]))
                i++;
            end = i++;
        }
        // a NUL byte ends the word as it does in the argument it becomes
        const void *nul = memchr(text + start, '\0', end - start);
        if (nul != nullptr)
            end = size_t((const char *)nul - text);
        words->emplace_back(text + start, end - start);
    }
    return true;
}

void M_ExpandResponseFile(int32_t position, const char *path)
{
    FILE *f = M_OpenFileUtf8(path, "rb");
    struct stat st;
    if (f && (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))) {
        fclose(f);   // a directory is no response file
        f = nullptr;
    }
    if (!f) {
        printf("\nNo such response file!");
        exit(1);
    }

    printf("Found response file %s!\n", path);

    long size = 0;
    if (fseek(f, 0, SEEK_END) == 0)
        size = ftell(f);
    if (size < 0 || fseek(f, 0, SEEK_SET) != 0)
        I_Error("Failed to read full contents of '%s'", path);

    char *buffer = (char *)I_Realloc(nullptr, (size_t)size + 1);
    long have = 0;
    while (have < size) {
        size_t got = fread(buffer + have, 1, (size_t)(size - have), f);
        if (got == 0)
            I_Error("Failed to read full contents of '%s'", path);
        have += (long)got;
    }
    fclose(f);
    buffer[size] = '\0';

    std::vector<std::string> words;
    if (!M_SplitResponseText(buffer, (size_t)size, &words))
        I_Error("Quotes unclosed in response file '%s'", path);
    free(buffer);

    std::vector<char *> list;
    for (int32_t i = 0; i < position; i++)
        list.push_back(command_line.arguments[i]);
    for (const std::string &word : words)
        list.push_back(M_DuplicateString(word.c_str()));

    for (int32_t k = position + 1; k < command_line.count; k++)
        list.push_back(command_line.arguments[k]);

    // path may be part of the replaced argument: done with it only now
    free(command_line.arguments[position]);
    InstallArguments(list);
}

// A response file that names itself, directly or through others, would
// expand until memory runs out. Depth is what tells it: any number of files
// side by side is fine, but no real command line nests them this deep.
constexpr int32_t MAX_RESPONSE_DEPTH = 64;

// Expands the file named by argument at, whose words sit one level below the
// argument; depth holds the level of every argument and follows the expansion.
static void ExpandAtDepth(std::vector<int32_t> &depth, int32_t at, const char *path)
{
    const int32_t level = depth[size_t(at)] + 1;
    if (level > MAX_RESPONSE_DEPTH)
        I_Error("Response files nested more than %d deep: does one name itself?", MAX_RESPONSE_DEPTH);
    const int32_t before = command_line.count;
    M_ExpandResponseFile(at, path);
    const int32_t words = command_line.count - before + 1;
    depth.erase(depth.begin() + at);
    depth.insert(depth.begin() + at, size_t(words), level);
}

void M_ExpandResponseFiles()
{
    std::vector<int32_t> depth(size_t(command_line.count), 0);
    for (int32_t k = 1; k < command_line.count; k++) {
        if (command_line.arguments[k][0] != '@')
            continue;
        int32_t before = command_line.count;
        ExpandAtDepth(depth, k, command_line.arguments[k] + 1);
        // an empty file leaves the next argument at k: look at it too
        if (command_line.count < before)
            k--;
    }

    while (command_line.count > 2) {
        int32_t l = M_FindArgWithValues("-response", 1);
        if (l == 0)
            break;
        free(command_line.arguments[l]);
        command_line.arguments[l] = M_DuplicateString("-_");
        ExpandAtDepth(depth, l + 1, command_line.arguments[l + 1]);
    }
}

static void OpenConsole()
{
    for (int32_t i = 1; i < command_line.count; i++) {
        if (M_StrCaseCmp(command_line.arguments[i], "-console") == 0) {
            // The terminal the program runs in already carries the standard streams.
            PLAT_AllocConsole();
            PLAT_SetConsoleTitle("QEL Console");
            PLAT_SetConsoleCodePages(65001, 65001);
            return;
        }
    }
}

void M_PrepareCommandLine(int32_t argc, char **argv)
{
    M_SetCommandLine(argc, argv);
    OpenConsole();
    M_SortLooseFiles();
    M_ExpandResponseFiles();
}

void I_ProgramMain(int32_t argc, char **argv)
{
    M_PrepareCommandLine(argc, argv);
    D_EngineMain();
}
