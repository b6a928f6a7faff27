#include "fuzz_common.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "iwad_art.h"
#include "level_fixture.h"
#include "wad_writer.h"

#include "r_main.h"
#include "w_wad.h"

// The game's exits, redirected at link time (--wrap) so that one input's
// refusal does not end the run.
extern "C" [[noreturn]] void __wrap__Z7I_ErrorPKcz(const char *fmt, ...)
{
    FuzzRefusal refusal;
    va_list args;
    va_start(args, fmt);
    vsnprintf(refusal.message, sizeof(refusal.message), fmt, args);
    va_end(args);
    throw refusal;
}

extern "C" [[noreturn]] void __wrap__Z13I_ExitProgramv()
{
    FuzzRefusal refusal;
    snprintf(refusal.message, sizeof(refusal.message), "program exit");
    throw refusal;
}

bool fz_inside;

extern "C" [[noreturn]] void __real_exit(int code);
extern "C" [[noreturn]] void __wrap_exit(int code)
{
    if (!fz_inside)
        __real_exit(code);
    FuzzRefusal refusal;
    snprintf(refusal.message, sizeof(refusal.message), "exit %d", code);
    throw refusal;
}

const std::string &FZ_ScratchDir()
{
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/qel-fuzz-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            perror("mkdtemp");
            abort();
        }
        dir = pattern;
    }
    return dir;
}

std::string FZ_WriteScratch(const char *name, const uint8_t *data, size_t size)
{
    const std::string path = FZ_ScratchDir() + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr || (size > 0 && fwrite(data, 1, size, f) != size)) {
        perror(path.c_str());
        abort();
    }
    fclose(f);
    return path;
}

static int32_t iwad_lumps;
static int32_t added_files;
static int32_t inputs;

void FZ_StartGame()
{
    static std::string iwad;
    if (iwad.empty())
        iwad = LF_WriteProjectIwad(FZ_ScratchDir());
    if (iwad.empty())
        abort();
    LF_ResetGame(32 << 20, {"-nogui", "-nosound", "-nomusic"});
    LF_ResetGameFlow();
    if (W_AddWadFile(iwad.c_str()) == nullptr)
        abort();
    W_BuildLumpHash();
    R_Init();
    R_RequestViewSize(11, 0);
    R_ApplyViewSize();
    iwad_lumps = numlumps;
    added_files = 0;
}

void FZ_NextInput()
{
    if (++inputs % 1024 == 0) {
        FZ_StartGame();
        return;
    }
    for (; added_files > 0; added_files--)
        W_RemoveLastFile(iwad_lumps);
    W_BuildLumpHash();
    LF_ResetGameFlow();
}

bool FZ_AddFile(const std::string &path)
{
    // a refused file is never recorded; the lumps it may have entered go too
    const int32_t before = numlumps;
    WadFile *wad;
    try {
        wad = W_AddWadFile(path.c_str());
    } catch (const FuzzRefusal &) {
        numlumps = before;
        W_BuildLumpHash();
        throw;
    }
    if (wad == nullptr)
        return false;
    added_files++;
    W_BuildLumpHash();
    return true;
}
