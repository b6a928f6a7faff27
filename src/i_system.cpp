/*
 * Keeps the program's process-wide services: leaving it, telling time and reading a small emulated
 * memory image. Both ways out walk one list of exit routines and then shut SDL down, but the fatal
 * one runs just the routines marked for errors. The clocks share a base taken at the first
 * non-zero tick reading, and tests can swap the tick and sleep functions beneath them. The memory
 * image is chosen from the command line at the first read and kept until reset, so the command
 * line must be in place by then.
 */
#include "i_system.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "m_argv.h"
#include "plat_system.h"

uint64_t perf_frequency;

static ExitFunction *exit_funcs;   // newest first
static bool          in_error;
static bool          exiting;

// New nodes go to the front, so routines run in reverse order of registration and a later service
// shuts down before those it was built on. The nodes are never freed.
void I_AddExitFunction(void (*routine)(), int32_t run_on_error)
{
    ExitFunction *node = (ExitFunction *)malloc(sizeof(ExitFunction));
    node->routine = routine;
    node->run_on_error = run_on_error;
    node->next = exit_funcs;
    exit_funcs = node;
}

void I_ExitProgram()
{
    // Set before the loop so that exit routines can ask I_ProgramIsExiting and get true.
    exiting = true;
    for (ExitFunction *node = exit_funcs; node; node = node->next)
        node->routine();
    SDL_Quit();
    exit(0);
}

void I_Error(const char *fmt, ...)
{
    // An exit routine that fails may call back into this function. The second entry leaves at
    // once, without running the list again.
    if (in_error) {
        fputs("Warning: recursive call to I_Error detected.\n", stderr);
        exit(-1);
    }
    in_error = true;
    exiting = true;

    va_list args, again;
    va_start(args, fmt);
    va_copy(again, args);   // the message is formatted twice
    vfprintf(stderr, fmt, args);
    fputs("\n\n", stderr);
    fflush(stderr);

    char msgbuf[512];
    // The box text is cut to 511 characters; standard error has already received the full message.
    vsnprintf(msgbuf, sizeof(msgbuf), fmt, again);
    va_end(again);
    va_end(args);

    for (ExitFunction *node = exit_funcs; node; node = node->next) {
        if (node->run_on_error)
            node->routine();
    }

    if (!M_HasArg("-nogui")) {
        PlatWideChar text[1024];
        PlatWideChar title[128];
        // The box appears only if both texts convert; the exit goes on either way.
        if (PLAT_MultiByteToWide(msgbuf, text, 1024) > 0
            && PLAT_MultiByteToWide(QEL_PACKAGE_STRING, title, 128) > 0)
            PLAT_ShowErrorBox(title, text);
    }

    SDL_Quit();
    exit(-1);
}

bool I_ProgramIsExiting()
{
    return exiting;
}

void I_PrintDivider()
{
    for (int i = 0; i < 75; i++)
        putchar('=');
    putchar('\n');
}

void I_PrintStartupBanner(const char *title)
{
    I_PrintDivider();
    // Centres the title on a 70-column line: 20 characters get 25 spaces, and a title of 70 or
    // more gets none.
    int spaces = 35 - (int)(strlen(title) / 2);
    for (int i = 0; i < spaces; i++)
        putchar(' ');
    puts(title);
    I_PrintDivider();
    I_PrintDivider();
}

//
// Clocks. SDL's 64-bit tick count is used throughout so that the tic clock
// does not jump back when the 32-bit count wraps after 49.7 days.
//

static uint64_t SdlTicks()
{
    return SDL_GetTicks64();
}

static void SdlDelay(uint32_t ms)
{
    SDL_Delay(ms);
}

static uint64_t (*tick_source)() = SdlTicks;
static void     (*delay_source)(uint32_t) = SdlDelay;
static uint64_t   clock_base;   // 0: not taken yet

void I_SetTickSource(uint64_t (*ticks)(), void (*delay)(uint32_t ms))
{
    tick_source = ticks ? ticks : SdlTicks;
    delay_source = delay ? delay : SdlDelay;
    // Two sources need not count from the same moment, so the next reading must take a new base.
    clock_base = 0;
}

// The first non-zero reading becomes the base and returns 0: readings of 500 and then 1500 give 0
// and 1000.
static uint64_t ElapsedMs()
{
    uint64_t now = tick_source();
    if (clock_base == 0) {
        clock_base = now;   // a reading of 0 leaves it untaken
        return 0;
    }
    return now - clock_base;
}

uint32_t I_TicsSinceStart()
{
    // Multiplying before dividing keeps the fraction: 100 ms give 3 tics, 1000 ms give 35. The
    // product is 64-bit; in 32 bits it would wrap after about 34 hours.
    return (uint32_t)(ElapsedMs() * 35 / 1000);
}

uint32_t I_MillisecondsSinceStart()
{
    return (uint32_t)ElapsedMs();
}

void I_SleepMs(uint32_t ms)
{
    delay_source(ms);
}

void I_WaitRetraces(int32_t count)
{
    // The product is widened to 64 bits before dividing, so a large count does not overflow. 35
    // retraces sleep 500 ms; zero or a negative count does not sleep.
    if (count > 0)
        I_SleepMs((uint32_t)((int64_t)count * 1000 / 70));
}

void I_StartTimer()
{
    SDL_SetHint("SDL_WINDOWS_DISABLE_THREAD_NAMING", "1");
    SDL_InitSubSystem(SDL_INIT_TIMER);
    perf_frequency = SDL_GetPerformanceFrequency();
}

void *I_Realloc(void *block, size_t size)
{
    void *result = realloc(block, size);
    // A null result for size 0 is passed back and is no error.
    if (result == nullptr && size != 0)
        I_Error("I_Realloc: failed on reallocation of %llu bytes", (unsigned long long)size);
    return result;
}

//
// Emulated DOS memory: what the old executables found past the end of their
// arrays, as it lay under each kind of DOS.
//

constexpr int32_t DOS_IMAGE_SIZE = 10;

static const uint8_t dos622_image[DOS_IMAGE_SIZE] = {0x57, 0x92, 0x19, 0x00, 0xf4, 0x06, 0x70, 0x00, 0x16, 0x00};
static const uint8_t dos71_image[DOS_IMAGE_SIZE]  = {0x9e, 0x0f, 0xc9, 0x00, 0x65, 0x04, 0x70, 0x00, 0x16, 0x00};
static const uint8_t dosbox_image[DOS_IMAGE_SIZE] = {0x00, 0x00, 0x00, 0xf1, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00};

static uint8_t        custom_image[DOS_IMAGE_SIZE];
static const uint8_t *dos_image;   // nullptr until settled

// Folds only A to Z, whatever the locale. The final test rejects a mere prefix, such as "dos"
// against "dos71".
static bool SameAscii(const char *a, const char *b)
{
    for (; *a && *b; a++, b++) {
        char x = (*a >= 'A' && *a <= 'Z') ? *a + 32 : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? *b + 32 : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

static void SettleDosImage()
{
    dos_image = dos622_image;

    // A match guarantees a following argument, so p + 1 below is a valid index.
    int32_t p = M_FindArgWithValues("-setmem", 1);
    if (p == 0)
        return;

    const char *value = command_line.arguments[p + 1];
    if (SameAscii(value, "dos622")) {
        dos_image = dos622_image;
    } else if (SameAscii(value, "dos71")) {
        dos_image = dos71_image;
    } else if (SameAscii(value, "dosbox")) {
        dos_image = dosbox_image;
    } else {
        memset(custom_image, 0, sizeof(custom_image));
        // Up to five numbers fill the even offsets and the odd ones stay 0: "0x57 10" gives 57 00
        // 0a 00 and then zeros. Each keeps its low byte, so 300 is stored as 44. The next option
        // ends the list.
        for (int32_t n = 0; n < 5 && p + 1 + n < command_line.count; n++) {
            const char *arg = command_line.arguments[p + 1 + n];
            if (arg[0] == '-')
                break;
            // base 0: "0x" hexadecimal, leading "0" octal, else decimal; no number is 0
            custom_image[2 * n] = (uint8_t)strtoull(arg, nullptr, 0);
        }
        dos_image = custom_image;
    }
}

int32_t I_ReadEmulatedDosMemory(int32_t offset, void *destination, int32_t width)
{
    if (dos_image == nullptr)
        SettleDosImage();

    if (width != 1 && width != 2 && width != 4)
        return 0;
    // Subtracting the width keeps the test free of overflow. The last valid offset is 6 for four
    // bytes and 9 for one; a refused read leaves the destination untouched.
    if (offset < 0 || offset > DOS_IMAGE_SIZE - width)
        return 0;

    const uint8_t *b = dos_image + offset;
    if (width == 1) {
        *(uint8_t *)destination = b[0];
    } else if (width == 2) {
        // The bytes are joined low byte first on any host: offset 0 of dos622_image reads as
        // 0x9257. memcpy lets the destination be unaligned.
        uint16_t v = (uint16_t)(b[0] | b[1] << 8);
        memcpy(destination, &v, 2);
    } else {
        uint32_t v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
        memcpy(destination, &v, 4);
    }
    return 1;
}

void I_ResetEmulatedDosMemory()
{
    dos_image = nullptr;
}
