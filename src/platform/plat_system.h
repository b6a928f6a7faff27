// Stand-ins for the Windows console, message box and UTF-16 conversions:
// the console is the terminal the program runs in, the box is SDL's, and
// "UTF-16" text stays UTF-8.
#pragma once

#include <cstdint>

// A UTF-16 unit on Windows; here wide text is the same UTF-8 bytes.
using PlatWideChar = char;

// Console colour attributes (Windows bit layout): bits 0-3 foreground,
// bits 4-7 background; 1 blue, 2 green, 4 red, 8 bright.
constexpr uint16_t PLAT_ATTR_LIGHT_GREY_ON_BLACK  = 0x07;
constexpr uint16_t PLAT_ATTR_BRIGHT_WHITE_ON_BLUE = 0x1f;
constexpr uint16_t PLAT_ATTR_BRIGHT_RED           = 0x0c;
constexpr uint16_t PLAT_ATTR_BRIGHT_YELLOW        = 0x0e;

bool        PLAT_AllocConsole();                  // always succeeds: the terminal is the console
void        PLAT_SetConsoleTitle(const char *title);
const char *PLAT_ConsoleTitle();                  // "" until a title is set
void        PLAT_SetConsoleCodePages(uint32_t output, uint32_t input);  // remembered only
// Sets the colour of later standard output text; a no-op unless it is a terminal.
void        PLAT_SetConsoleTextAttribute(uint16_t attribute);

// Error box with no owner window; returns false when no box could be shown.
// A stop request (SIGTERM, SIGINT) while it is up, or before, closes it and
// returns false.
bool PLAT_ShowErrorBox(const char *title, const char *text);
// For tests: show boxes through hook instead (nullptr restores SDL's box).
void PLAT_SetErrorBoxHook(void (*hook)(const char *title, const char *text));

// As the Windows conversions with a terminated source: return the units
// written including the terminator, or the units needed when out is nullptr
// or size is 0; 0 when the result does not fit.
int32_t PLAT_MultiByteToWide(const char *text, PlatWideChar *out, int32_t size);
int32_t PLAT_WideToMultiByte(const PlatWideChar *text, char *out, int32_t size);
