// System services: exit functions, the clean and the fatal way out, start-up
// banner, the 35 Hz and millisecond clocks, sleeps, checked reallocation and
// the emulated DOS memory images.
#pragma once

#include <cstddef>
#include <cstdint>

// Product name and version, used for the error box title and elsewhere.
constexpr char QEL_PACKAGE_STRING[] = "QEL 1.6";

// One registered exit routine; the list's head is the newest.
struct ExitFunction {
    void        (*routine)();
    int32_t       run_on_error;   // non-zero: also runs on a fatal error
    ExitFunction *next;
};

// Frequency of SDL's performance counter, stored by I_StartTimer.
extern uint64_t perf_frequency;

void I_AddExitFunction(void (*routine)(), int32_t run_on_error);
[[noreturn]] void I_ExitProgram();    // runs every exit function, exit code 0
[[noreturn]] void I_Error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
bool I_ProgramIsExiting();   // true while the exit functions of either way out run

void I_PrintDivider();                        // 75 '=' and a line feed
void I_PrintStartupBanner(const char *title);

uint32_t I_TicsSinceStart();          // 1/35 s since the first clock reading
uint32_t I_MillisecondsSinceStart();  // low 32 bits of the milliseconds since then
void     I_SleepMs(uint32_t ms);
void     I_WaitRetraces(int32_t count);   // count * 1000 / 70 ms
void     I_StartTimer();

void *I_Realloc(void *block, size_t size);   // fatal when a non-zero size fails

// Copies width (1, 2 or 4) bytes of the current DOS memory image at offset;
// returns 0 and copies nothing for any other width.
int32_t I_ReadEmulatedDosMemory(int32_t offset, void *destination, int32_t width);

// For tests: replace the millisecond tick source (and the sleep that goes with
// it); nullptr restores SDL's. Either call also forgets the clock base.
void I_SetTickSource(uint64_t (*ticks)(), void (*delay)(uint32_t ms) = nullptr);
// For tests: forget the settled DOS memory image so the next read settles it again.
void I_ResetEmulatedDosMemory();
