// Text screen back end: an 80x25 colour text display on SDL2 (cell buffer,
// fonts, palette, blinking) and the translation of SDL events into key codes.
// One screen per process.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "key_codes.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

constexpr int TS_SCREEN_W = 80;
constexpr int TS_SCREEN_H = 25;

// Key modes (KeyMode).
constexpr int TS_KEY_NORMAL = 0;
constexpr int TS_KEY_RAW    = 1;   // keys as scan-code table values, whatever the layout
constexpr int TS_KEY_TEXT   = 2;   // typed characters through SDL text input

// Input codes beyond KeyCode's keys.
constexpr KeyCode TS_MOUSE_LEFT      = 256;
constexpr KeyCode TS_MOUSE_RIGHT     = 257;
constexpr KeyCode TS_MOUSE_MIDDLE    = 258;
constexpr KeyCode TS_MOUSE_SCROLLUP  = 259;
constexpr KeyCode TS_MOUSE_SCROLLDOWN = 260;
constexpr KeyCode TS_MOUSE_BASE      = 255;   // + button number, 4-15
constexpr KeyCode TS_MOUSE_LAST      = 271;
constexpr KeyCode TS_UNICODE_BASE    = 384;   // typed code points 128 up arrive as this + code point
constexpr KeyCode TS_REDRAW          = 0;
constexpr KeyCode TS_NOTHING         = -1;

// Cell attribute bits: 0-3 foreground, 4-6 background, 7 blink.
constexpr uint8_t TS_ATTR_BLINK = 0x80;

struct ScreenFont {
    const char    *name;
    const uint8_t *glyphs;   // nullptr: "normal" in a window allowing high pixel density
    int            width;
    int            height;
};

extern const ScreenFont TS_FontSmall;
extern const ScreenFont TS_FontNormal;
extern const ScreenFont TS_FontLarge;
extern const ScreenFont TS_FontNormalHighDpi;

// The automatic font choice. env_font is "TEXTSCREEN_FONT" (or nullptr);
// has_mode says whether the desktop size could be read; dpi is the
// horizontal pixel density, 0 when unknown.
const ScreenFont *TS_ChooseFont(const char *env_font, bool has_mode, int display_w, int display_h, int dpi);
const ScreenFont *TS_ScreenFont();   // the font of the open screen, nullptr when closed

void     TS_AdoptSdlWindow(SDL_Window *window, SDL_Renderer *renderer);
int      TS_OpenScreen();            // 1 on success, 0 on failure
void     TS_CloseScreen();
bool     TS_ScreenIsOpen();
SDL_Window *TS_ScreenWindow();       // the open screen's window, nullptr when closed
void     TS_SetPaletteEntry(int index, int red, int green, int blue);
// The blues and greys both programs' screens are drawn in.
void     TS_SetProductPalette();
uint8_t *TS_CellBuffer();            // 80x25 cells of {character, attribute}
void     TS_RefreshArea(int x, int y, int w, int h);
// Draws all 80x25 cells and presents them; nothing while no screen is open.
void     TS_RefreshScreen();
// Renders the cells into the 8-bit surface without presenting, for tests:
// the surface's pixels, pitch and size.
const uint8_t *TS_ScreenPixels(int *pitch, int *width, int *height);
// The colour a palette index starts with, as 0xRRGGBB.
uint32_t TS_DefaultPaletteColor(int index);

void    TS_MouseCell(int *column, int *row);
// Maps a point of the drawn picture, in its own w x h pixels, to a cell
// (clamped: the margins round the scaled picture belong to the nearest cell).
void    TS_MouseToCell(float x, float y, int w, int h, int *column, int *row);
// For tests: pretend the mouse is over this cell; a negative column restores the real mouse.
void    TS_SetFakeMouseCell(int column, int row);

KeyCode TS_NextEvent();
int     TS_ModifierDown(int which);    // 0 shift, 1 ctrl, 2 alt
int     TS_CodePageIndex(uint32_t code_point);   // -1 when not in code page 437
uint32_t TS_CodePagePoint(int index);           // the code point of a code-page byte
int     TS_ScreenBlinks();
void    TS_WaitEvents(int milliseconds);        // 0: no limit
void    TS_SetKeyMode(int mode);
int     TS_KeyMode();
void    TS_SetScreenTitle(const char *text);
// Called for a stop request from outside (a quit event without the window's
// close: SIGINT, SIGTERM); without a handler it arrives as ESC like a close.
void    TS_SetStopHandler(void (*handler)());
void    TS_SetEventFilter(int (*callback)(SDL_Event *event, void *user), void *user);
void    TS_KeyName(KeyCode key, char *buffer, size_t size);

// Bounded string operations; each always terminates a non-empty buffer.
void    TS_BoundedCopy(char *dst, const char *src, size_t size);
void    TS_BoundedAppend(char *dst, const char *src, size_t size);
int     TS_BoundedVFormat(char *buf, size_t size, const char *format, va_list args);
int     TS_BoundedFormat(char *buf, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// UTF-8.
char       *TS_Utf8Put(char *buffer, uint32_t code_point);   // after the bytes written
uint32_t    TS_Utf8Next(const char **cursor);                 // 0 at the end or on a bad sequence
size_t      TS_Utf8Length(const char *text);
const char *TS_Utf8Advance(const char *text, size_t n);
