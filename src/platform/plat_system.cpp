#include "plat_system.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plat_signal.h"

static std::string console_title;
static uint32_t    console_output_cp;
static uint32_t    console_input_cp;

static void (*error_box_hook)(const char *title, const char *text);

bool PLAT_AllocConsole()
{
    return true;
}

void PLAT_SetConsoleTitle(const char *title)
{
    console_title = title ? title : "";
}

const char *PLAT_ConsoleTitle()
{
    return console_title.c_str();
}

void PLAT_SetConsoleCodePages(uint32_t output, uint32_t input)
{
    console_output_cp = output;
    console_input_cp = input;
}

void PLAT_SetConsoleTextAttribute(uint16_t attribute)
{
    if (!isatty(STDOUT_FILENO))
        return;

    // Windows orders the colour bits blue, green, red; ANSI red, green, blue.
    auto ansi = [](int bits) { return ((bits & 1) << 2) | (bits & 2) | ((bits & 4) >> 2); };
    int fg = attribute & 0x0f;
    int bg = (attribute >> 4) & 0x0f;

    if (attribute == PLAT_ATTR_LIGHT_GREY_ON_BLACK) {
        fputs("\033[0m", stdout);
    } else {
        fprintf(stdout, "\033[%d;%dm",
                (fg & 8 ? 90 : 30) + ansi(fg),
                (bg & 8 ? 100 : 40) + ansi(bg));
    }
    fflush(stdout);
}

static volatile sig_atomic_t box_stop_signal;

static void OnStopDuringBox(int sig)
{
    box_stop_signal = sig;
}

// SDL shows the box from a process of its own (a forked copy or a dialog
// program) and waits for it, so a stop request could not end the wait. The
// box runs in a process group of ours instead, which a stop request ends.
static bool ShowBoxUntilClosedOrStopped(const char *title, const char *text)
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
    if (pid == 0) {
        setpgid(0, 0);
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        _exit(SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0 ? 0 : 1);
    }
    setpgid(pid, pid);   // also here: the child may not have run yet

    struct sigaction stop = {}, old_term, old_int;
    stop.sa_handler = OnStopDuringBox;
    sigemptyset(&stop.sa_mask);
    box_stop_signal = 0;
    sigaction(SIGTERM, &stop, &old_term);
    sigaction(SIGINT, &stop, &old_int);

    // Polled: a request arriving just before a blocking wait would be missed.
    int status = 0;
    bool closed = false;
    for (;;) {
        pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            closed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            break;
        }
        if (got < 0 && errno != EINTR)
            break;
        if (box_stop_signal != 0) {
            kill(-pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        struct timespec pause = {0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }

    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGINT, &old_int, nullptr);
    return closed;
}

bool PLAT_ShowErrorBox(const char *title, const char *text)
{
    if (error_box_hook) {
        error_box_hook(title, text);
        return true;
    }
    // asked to stop already: a box would only hold that up
    if (PLAT_StopSignal() != 0)
        return false;
    return ShowBoxUntilClosedOrStopped(title, text);
}

void PLAT_SetErrorBoxHook(void (*hook)(const char *title, const char *text))
{
    error_box_hook = hook;
}

static int32_t PassThrough(const char *text, char *out, int32_t size)
{
    if (!text)
        return 0;
    size_t need = strlen(text) + 1;
    if (need > INT32_MAX)
        return 0;
    if (!out || size == 0)
        return (int32_t)need;
    if (size < 0 || (size_t)size < need)
        return 0;
    memcpy(out, text, need);
    return (int32_t)need;
}

int32_t PLAT_MultiByteToWide(const char *text, PlatWideChar *out, int32_t size)
{
    return PassThrough(text, out, size);
}

int32_t PLAT_WideToMultiByte(const PlatWideChar *text, char *out, int32_t size)
{
    return PassThrough(text, out, size);
}
