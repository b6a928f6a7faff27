/*
 * Turns the game's ways of ending the process into thrown refusals, and keeps one scratch
 * directory, one IWAD and one loaded game that successive inputs share. FZ_StartGame loads the
 * IWAD and notes its lump count, FZ_AddFile puts files after it, and FZ_NextInput takes them off
 * again, so a target starts the game once and calls FZ_NextInput before adding an input's files.
 * The fake clock and the datagram functions use none of that state.
 */
#include "fuzz_common.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "iwad_art.h"
#include "level_fixture.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "i_system.h"
#include "p_setup.h"
#include "r_main.h"
#include "v_video.h"
#include "w_wad.h"

// The game's exits, redirected at link time (--wrap) so that one input's
// refusal does not end the run.
extern "C" [[noreturn]] void __wrap__Z7I_ErrorPKcz(const char *fmt, ...)
{
    FuzzRefusal refusal;
    va_list args;
    va_start(args, fmt);
    // The text is formatted into the refusal itself, cut at 255 characters, so it outlives the
    // arguments when the stack unwinds.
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
    // Outside FZ_Try there may be no handler for a refusal, so the process really ends.
    if (!fz_inside)
        __real_exit(code);
    FuzzRefusal refusal;
    snprintf(refusal.message, sizeof(refusal.message), "exit %d", code);
    throw refusal;
}

static char scratchPath[] = "/tmp/qel-fuzz-XXXXXX";

// The scratch directory holds a copy of the IWAD: it goes when the run ends.
static void RemoveScratchDir()
{
    TMP_RemoveTree(scratchPath);
}

const std::string &FZ_ScratchDir()
{
    static std::string dir;
    if (dir.empty()) {
        // mkdtemp fills in the Xs in place, which is why scratchPath is a writable array;
        // RemoveScratchDir reads the finished name from it at exit.
        if (mkdtemp(scratchPath) == nullptr) {
            perror("mkdtemp");
            abort();
        }
        atexit(RemoveScratchDir);
        dir = scratchPath;
    }
    return dir;
}

std::string FZ_WriteScratch(const char *name, const uint8_t *data, size_t size)
{
    const std::string path = FZ_ScratchDir() + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    // An empty input skips fwrite and still leaves an empty file.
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

uint32_t FZ_Digest(const uint8_t *data, size_t size)
{
    // Only the first 64 bytes are hashed; mixing in the size separates inputs that share them but
    // differ in length.
    return ART_Hash(std::string(reinterpret_cast<const char *>(data), size < 64 ? size : 64)) ^ uint32_t(size);
}

const std::string &FZ_ProjectIwad()
{
    static std::string iwad;
    if (iwad.empty())
        iwad = LF_WriteProjectIwad(FZ_ScratchDir());
    if (iwad.empty())
        abort();
    return iwad;
}

void FZ_StartGame()
{
    LF_ResetGame(32 << 20, {"-nogui", "-nosound", "-nomusic"});
    LF_ResetGameFlow();
    if (W_AddWadFile(FZ_ProjectIwad().c_str()) == nullptr)
        abort();
    W_BuildLumpHash();
    R_Init();
    P_Init();   // switches, animations and the sprite tables, as the game's start-up
    R_RequestViewSize(11, 0);
    R_ApplyViewSize();
    // FZ_NextInput hands this count to W_RemoveLastFile, so it is taken before any input's file is
    // added.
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
        // The name hash must match the restored count, or lookups could still lead to the dropped
        // lumps.
        W_BuildLumpHash();
        throw;
    }
    if (wad == nullptr)
        return false;
    added_files++;
    W_BuildLumpHash();
    return true;
}

void FZ_UseScreen()
{
    static uint8_t screen[SCREENWIDTH * SCREENHEIGHT];
    V_SetMainScreen(screen);
    V_UseMainScreen();
}

static uint64_t fake_ms = 1000;   // 0 would leave the clock's base untaken
static uint64_t FakeTicks() { return fake_ms; }

void FZ_UseFakeClock()
{
    // The game's sleeps go to FZ_AdvanceClock, so they move fake_ms instead of waiting.
    I_SetTickSource(FakeTicks, FZ_AdvanceClock);
    (void)I_MillisecondsSinceStart();
}

void FZ_AdvanceClock(uint32_t ms)
{
    fake_ms += ms;
}

bool FZ_NextDatagram(const uint8_t **stream, size_t *left, FuzzDatagram *datagram)
{
    if (*left < 4)
        return false;
    const uint8_t *p = *stream;
    datagram->sender = p[0] % FZ_SENDERS;
    datagram->wait_ms = p[1];
    size_t size = size_t(p[2]) << 8 | p[3];
    // With 10 bytes left and a head giving 0x01 0x02 (258), size becomes 6 and the stream ends
    // exactly at 0 left.
    if (size > *left - 4)
        size = *left - 4;
    // This points into the caller's stream, so the datagram is valid only while that buffer is.
    datagram->data = p + 4;
    datagram->size = size;
    *stream += 4 + size;
    *left -= 4 + size;
    return true;
}

void FZ_AppendDatagram(Bytes &stream, int32_t sender, uint32_t wait_ms, const uint8_t *data, size_t size)
{
    stream.push_back(uint8_t(sender));
    // The wait has one byte in the head, so 400 ms is stored as 255.
    stream.push_back(uint8_t(wait_ms > 255 ? 255 : wait_ms));
    stream.push_back(uint8_t(size >> 8));
    stream.push_back(uint8_t(size));
    stream.insert(stream.end(), data, data + size);
}
