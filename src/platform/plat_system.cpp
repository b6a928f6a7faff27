#include "plat_system.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <SDL.h>
#include <unistd.h>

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

bool PLAT_ShowErrorBox(const char *title, const char *text)
{
    if (error_box_hook) {
        error_box_hook(title, text);
        return true;
    }
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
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
