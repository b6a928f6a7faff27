// Text screen back end: the cell buffer drawn with a bitmap font into an
// 8-bit surface, scaled into an SDL window; SDL events turned into key codes.
#include "ts_screen.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ts_codepage.h"
#include "ts_font_data.inc"
#include "ts_font_console.inc"

// The normal and large fonts take each glyph from the console font where it
// has one and from our own drawing elsewhere; the small font is all our own.
static uint8_t font_normal_merged[sizeof font_normal_glyphs];
static uint8_t font_large_merged[sizeof font_large_glyphs];

// Copies each of the 256 glyphs from one of two fonts, chosen by a bitmap with one bit per
// character, lowest bit first: character 65 is bit 1 of byte 8. The true result only serves to let
// the call stand in an initialiser.
static bool MergeGlyphs(uint8_t *out, const uint8_t *own, const uint8_t *console, const uint8_t *present,
                        size_t glyph_bytes)
{
    for (size_t ch = 0; ch < 256; ch++) {
        const uint8_t *from = (present[ch >> 3] >> (ch & 7)) & 1 ? console : own;
        memcpy(out + ch * glyph_bytes, from + ch * glyph_bytes, glyph_bytes);
    }
    return true;
}

// This initialiser runs the merge during start-up, before main. Because MergeGlyphs returns true,
// the && goes on to the second font.
static const bool fonts_merged =
    MergeGlyphs(font_normal_merged, font_normal_glyphs, font_normal_console_glyphs, font_normal_console_present,
                sizeof font_normal_glyphs / 256) &&
    MergeGlyphs(font_large_merged, font_large_glyphs, font_large_console_glyphs, font_large_console_present,
                sizeof font_large_glyphs / 256);

const ScreenFont TS_FontSmall         = {"small", font_small_glyphs, 4, 8};
const ScreenFont TS_FontNormal        = {"normal", font_normal_merged, 8, 16};
const ScreenFont TS_FontLarge         = {"large", font_large_merged, 16, 32};
// This entry has no glyphs: it is a choice that TS_OpenScreen turns into the large or normal font
// before anything is drawn.
const ScreenFont TS_FontNormalHighDpi = {"normal-highdpi", nullptr, 8, 16};

static const ScreenFont *const screen_fonts[] = {
    &TS_FontSmall, &TS_FontNormal, &TS_FontLarge, &TS_FontNormalHighDpi,
};

// State of the one screen. The surface exists only while open is set; RenderCell, RenderArea and
// Present rely on their callers to have tested it.
struct TextScreen {
    SDL_Window       *window;
    SDL_Renderer     *renderer;
    bool              own_window;
    const ScreenFont *font;
    SDL_Surface      *surface;
    bool              open;
    int               key_mode;
    int               mouse_column, mouse_row;
    int             (*filter)(SDL_Event *, void *);
    void             *filter_user;
    void            (*stop_handler)();
    bool              closing;   // the last event was the window's close
};

static TextScreen screen;
// Two bytes per cell, row by row: the code-page character first, then its attribute with
// foreground, background and blink bits. Column c of row r starts at (r * TS_SCREEN_W + c) * 2.
static uint8_t    cells[TS_SCREEN_W * TS_SCREEN_H * 2];
// The window and renderer that the next open will use, given by the program or kept from an
// earlier open; null means one is created.
static SDL_Window   *adopted_window;
static SDL_Renderer *adopted_renderer;
static int fake_mouse_column = -1, fake_mouse_row = -1;

static const SDL_Color default_palette[16] = {
    {0, 0, 0, 255},      {0, 0, 168, 255},    {0, 168, 0, 255},    {0, 168, 168, 255},
    {168, 0, 0, 255},    {168, 0, 168, 255},  {168, 84, 0, 255},   {168, 168, 168, 255},
    {84, 84, 84, 255},   {84, 84, 254, 255},  {84, 254, 84, 255},  {84, 254, 254, 255},
    {254, 84, 84, 255},  {254, 84, 254, 255}, {254, 254, 84, 255}, {254, 254, 254, 255},
};


struct KeyNameEntry {
    KeyCode     key;
    const char *name;
};

// Searched in this order; ALT is listed twice as the original table has it.
static const KeyNameEntry key_names[] = {
    {127, "BACKSP"}, {9, "TAB"}, {210, "INS"}, {211, "DEL"}, {201, "PGUP"}, {209, "PGDN"},
    {13, "ENTER"}, {27, "ESC"}, {187, "F1"}, {188, "F2"}, {189, "F3"}, {190, "F4"},
    {191, "F5"}, {192, "F6"}, {193, "F7"}, {194, "F8"}, {195, "F9"}, {196, "F10"},
    {215, "F11"}, {216, "F12"}, {199, "HOME"}, {207, "END"}, {45, "-"}, {61, "="},
    {197, "NUMLCK"}, {198, "SCRLCK"}, {255, "PAUSE"}, {217, "PRTSC"}, {173, "UP"},
    {175, "DOWN"}, {172, "LEFT"}, {174, "RIGHT"}, {184, "ALT"}, {184, "ALT"}, {182, "SHIFT"},
    {186, "CAPS"}, {157, "CTRL"}, {32, "SPACE"},
    {'a', "A"}, {'b', "B"}, {'c', "C"}, {'d', "D"}, {'e', "E"}, {'f', "F"}, {'g', "G"},
    {'h', "H"}, {'i', "I"}, {'j', "J"}, {'k', "K"}, {'l', "L"}, {'m', "M"}, {'n', "N"},
    {'o', "O"}, {'p', "P"}, {'q', "Q"}, {'r', "R"}, {'s', "S"}, {'t', "T"}, {'u', "U"},
    {'v', "V"}, {'w', "W"}, {'x', "X"}, {'y', "Y"}, {'z', "Z"},
    {'0', "0"}, {'1', "1"}, {'2', "2"}, {'3', "3"}, {'4', "4"}, {'5', "5"}, {'6', "6"},
    {'7', "7"}, {'8', "8"}, {'9', "9"},
    {'[', "["}, {']', "]"}, {';', ";"}, {'`', "TILDE"}, {',', ","}, {'.', "."}, {'/', "/"},
    {'\\', "\\"}, {'\'', "'"}, {'*', "*"}, {'+', "+"},
};
static_assert(sizeof(key_names) / sizeof(key_names[0]) == 85);

const ScreenFont *TS_ChooseFont(const char *env_font, bool has_mode, int display_w, int display_h, int dpi)
{
    // A name that matches no font is ignored and the choice goes on by display size.
    if (env_font != nullptr) {
        for (const ScreenFont *font : screen_fonts)
            if (strcmp(env_font, font->name) == 0)
                return font;
    }
    if (!has_mode)
        return &TS_FontNormalHighDpi;
    // A 1920 x 1080 display at 96 dpi takes the high-DPI entry, at 192 dpi the large font; one
    // under 640 wide or 480 high takes the small font. An unknown density arrives as 0 and counts
    // as low.
    if (display_w >= 640 && display_h >= 480)
        return dpi >= 144 ? &TS_FontLarge : &TS_FontNormalHighDpi;
    return &TS_FontSmall;
}

const ScreenFont *TS_ScreenFont()
{
    return screen.open ? screen.font : nullptr;
}

SDL_Window *TS_ScreenWindow()
{
    return screen.open ? screen.window : nullptr;
}

void TS_AdoptSdlWindow(SDL_Window *window, SDL_Renderer *renderer)
{
    // A null argument leaves the earlier value, so window and renderer can be given in separate
    // calls.
    if (window != nullptr)
        adopted_window = window;
    if (renderer != nullptr)
        adopted_renderer = renderer;
}

int TS_OpenScreen()
{
    if (screen.open)
        return 1;
    // SDL counts the users of a subsystem, so each failure below calls SDL_QuitSubSystem once to
    // balance this.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0)
        return 0;

    SDL_DisplayMode mode;
    const bool has_mode = SDL_GetDesktopDisplayMode(0, &mode) == 0;
    float hdpi = 0;
    if (!has_mode || SDL_GetDisplayDPI(0, nullptr, &hdpi, nullptr) != 0)
        hdpi = 0;
    const ScreenFont *font = TS_ChooseFont(SDL_getenv("TEXTSCREEN_FONT"), has_mode,
                                           has_mode ? mode.w : 0, has_mode ? mode.h : 0, int(hdpi));
    const bool highdpi = font == &TS_FontNormalHighDpi;
    int w = TS_SCREEN_W * font->width, h = TS_SCREEN_H * font->height;

    screen.own_window = adopted_window == nullptr;
    screen.window = adopted_window;
    if (screen.window == nullptr) {
        screen.window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                         highdpi ? SDL_WINDOW_ALLOW_HIGHDPI : 0);
        if (screen.window == nullptr) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return 0;
        }
    }

    screen.renderer = adopted_renderer;
    if (screen.renderer == nullptr) {
        screen.renderer = SDL_CreateRenderer(screen.window, -1, SDL_RENDERER_PRESENTVSYNC);
        if (screen.renderer == nullptr)
            screen.renderer = SDL_CreateRenderer(screen.window, -1, SDL_RENDERER_SOFTWARE);
        if (screen.renderer == nullptr) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return 0;
        }
        adopted_renderer = screen.renderer;   // a later open reuses it with the window
    }
    if (screen.own_window)
        adopted_window = screen.window;

    // The real pixel size is known only once window and renderer exist. A window of 640 x 400
    // units on a display with scale 2 gives 1280 x 800 and just reaches the large font.
    const bool window_highdpi = (SDL_GetWindowFlags(screen.window) & SDL_WINDOW_ALLOW_HIGHDPI) != 0;
    int out_w = 0, out_h = 0;
    if (window_highdpi && SDL_GetRendererOutputSize(screen.renderer, &out_w, &out_h) == 0
        && out_w >= 1280 && out_h >= 800)
        font = &TS_FontLarge;
    // A window that did not reach that size draws with the normal glyphs. This entry has a null
    // glyph pointer, so it must not reach RenderCell.
    if (font == &TS_FontNormalHighDpi)
        font = &TS_FontNormal;
    screen.font = font;

    // One byte per pixel: each pixel holds a colour number, so changing a palette entry recolours
    // the whole picture at the next refresh.
    screen.surface = SDL_CreateRGBSurface(0, TS_SCREEN_W * font->width, TS_SCREEN_H * font->height,
                                          8, 0, 0, 0, 0);
    if (screen.surface == nullptr) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 0;
    }
    // The renderer scales from this size to the window's, and SDL reports mouse motion in the same
    // units.
    SDL_RenderSetLogicalSize(screen.renderer, screen.surface->w, screen.surface->h);
    SDL_SetPaletteColors(screen.surface->format->palette, default_palette, 0, 16);

    memset(cells, 0, sizeof(cells));
    screen.key_mode = TS_KEY_NORMAL;
    screen.mouse_column = screen.mouse_row = -1;
    screen.open = true;
    return 1;
}

void TS_CloseScreen()
{
    if (!screen.open)
        return;
    TS_SetKeyMode(TS_KEY_NORMAL);
    SDL_FreeSurface(screen.surface);
    screen.surface = nullptr;
    memset(cells, 0, sizeof(cells));
    screen.open = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Another user of SDL video may still hold it. Then window and renderer live on, and the next
    // open reuses them through the adopted pointers.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        // SDL destroyed every window with the subsystem: nothing is left to reuse
        adopted_window = nullptr;
        adopted_renderer = nullptr;
        screen.window = nullptr;
        screen.renderer = nullptr;
    }
}

bool TS_ScreenIsOpen()
{
    return screen.open;
}

// Takes effect only while the screen is open, and TS_OpenScreen loads the default colours, so this
// has to be called after each open.
void TS_SetProductPalette()
{
    TS_SetPaletteEntry(1, 0, 57, 134);
    TS_SetPaletteEntry(3, 0, 137, 208);
    TS_SetPaletteEntry(7, 140, 151, 168);
    TS_SetPaletteEntry(11, 0, 168, 255);
    TS_SetPaletteEntry(10, 84, 255, 255);
}

void TS_SetPaletteEntry(int index, int red, int green, int blue)
{
    if (!screen.open || index < 0 || index > 15)
        return;
    const SDL_Color c = {uint8_t(red), uint8_t(green), uint8_t(blue), 255};
    SDL_SetPaletteColors(screen.surface->format->palette, &c, index, 1);
}

uint8_t *TS_CellBuffer()
{
    return cells;
}

static void RenderCell(int column, int row, bool blink_on)
{
    const ScreenFont *font = screen.font;
    const uint8_t ch = cells[(row * TS_SCREEN_W + column) * 2];
    const uint8_t attr = cells[(row * TS_SCREEN_W + column) * 2 + 1];
    // Three bits of background and four of foreground: attribute 0x1F is colour 15 on colour 1.
    // The top bit is left out of the background.
    const uint8_t bg = (attr >> 4) & 7;
    uint8_t fg = attr & 15;
    if ((attr & TS_ATTR_BLINK) && !blink_on)
        fg = bg;
    // Glyphs are packed bits without padding between rows: 4 x 8 gives 32 bits or 4 bytes a glyph,
    // 8 x 16 gives 16 bytes.
    const int bits_per_glyph = font->width * font->height;
    const uint8_t *glyph = font->glyphs + size_t(ch) * bits_per_glyph / 8;
    uint8_t *pixels = static_cast<uint8_t *>(screen.surface->pixels);
    for (int y = 0; y < font->height; y++) {
        uint8_t *out = pixels + (row * font->height + y) * screen.surface->pitch + column * font->width;
        for (int x = 0; x < font->width; x++) {
            const int bit = y * font->width + x;
            // The lowest bit of a byte is the leftmost pixel. With width 4, row 1 starts at bit 4
            // of the same byte.
            out[x] = (glyph[bit >> 3] >> (bit & 7)) & 1 ? fg : bg;
        }
    }
}

static void RenderArea(int x, int y, int w, int h)
{
    // The far edges are worked out before x and y are clipped, otherwise an area starting at -2
    // would grow by 2 on the right.
    int x1 = x + w, y1 = y + h;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x1 > TS_SCREEN_W) x1 = TS_SCREEN_W;
    if (y1 > TS_SCREEN_H) y1 = TS_SCREEN_H;
    // Read once so that all cells of a pass share a phase; it flips every 250 ms.
    const bool blink_on = (SDL_GetTicks() / 250) % 2 == 1;
    SDL_LockSurface(screen.surface);
    for (int row = y; row < y1; row++)
        for (int column = x; column < x1; column++)
            RenderCell(column, row, blink_on);
    SDL_UnlockSurface(screen.surface);
}

static void Present()
{
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_Texture *texture = SDL_CreateTextureFromSurface(screen.renderer, screen.surface);
    if (texture == nullptr)
        return;
    const SDL_Rect rect = {0, 0, screen.surface->w, screen.surface->h};
    SDL_RenderClear(screen.renderer);
    SDL_RenderCopy(screen.renderer, texture, nullptr, &rect);
    SDL_RenderPresent(screen.renderer);
    SDL_DestroyTexture(texture);
}

void TS_RefreshArea(int x, int y, int w, int h)
{
    if (!screen.open)
        return;
    // Only the given cells are drawn into the surface, but the whole picture is shown, since the
    // surface keeps the rest from before.
    RenderArea(x, y, w, h);
    Present();
}

void TS_RefreshScreen()
{
    TS_RefreshArea(0, 0, TS_SCREEN_W, TS_SCREEN_H);
}

const uint8_t *TS_ScreenPixels(int *pitch, int *width, int *height)
{
    if (!screen.open)
        return nullptr;
    // Brings the surface up to date without showing it. The pointer stays valid until the screen
    // is closed, and later refreshes change what it points to.
    RenderArea(0, 0, TS_SCREEN_W, TS_SCREEN_H);
    *pitch = screen.surface->pitch;
    *width = screen.surface->w;
    *height = screen.surface->h;
    return static_cast<const uint8_t *>(screen.surface->pixels);
}

uint32_t TS_DefaultPaletteColor(int index)
{
    const SDL_Color &c = default_palette[index & 15];
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

void TS_MouseToCell(float x, float y, int w, int h, int *column, int *row)
{
    // Scales by share of the size, then clamps: x equal to w would give TS_SCREEN_W, one past the
    // last column. A size of 0 gives cell 0 instead of a division.
    const int c = w > 0 ? int(x * TS_SCREEN_W / w) : 0, r = h > 0 ? int(y * TS_SCREEN_H / h) : 0;
    *column = c < 0 ? 0 : c > TS_SCREEN_W - 1 ? TS_SCREEN_W - 1 : c;
    *row = r < 0 ? 0 : r > TS_SCREEN_H - 1 ? TS_SCREEN_H - 1 : r;
}

void TS_SetFakeMouseCell(int column, int row)
{
    fake_mouse_column = column;
    fake_mouse_row = row;
}

// The renderer scales the picture to the window (its logical size), so a
// window position goes through the same scaling back to the picture.
static void WindowPositionToCell(int mx, int my, int *column, int *row)
{
    float x = float(mx), y = float(my);
    if (screen.renderer != nullptr)
        SDL_RenderWindowToLogical(screen.renderer, mx, my, &x, &y);
    TS_MouseToCell(x, y, screen.surface->w, screen.surface->h, column, row);
}

void TS_MouseCell(int *column, int *row)
{
    if (fake_mouse_column >= 0) {
        *column = fake_mouse_column;
        *row = fake_mouse_row;
        return;
    }
    if (!screen.open) {
        *column = *row = 0;
        return;
    }
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    WindowPositionToCell(mx, my, column, row);
}

static KeyCode TranslateKey(const SDL_KeyboardEvent &key, bool raw)
{
    const int scancode = key.keysym.scancode;
    // SDL numbers the modifier keys from 224, so they are handled before the table's upper limit
    // turns other high scancodes away.
    if (scancode >= 224 && scancode <= 230)
        return KEY_FromScancode(scancode);
    if (scancode >= NUM_SCANCODE_KEYS)
        return 0;
    const KeyCode code = KEY_FromScancode(scancode);
    // A printable key gives the symbol of the user's keyboard layout, while raw mode and other
    // keys keep the code of the key's position.
    if (!raw && code >= 32 && code <= 126)
        return key.keysym.sym;
    return code;
}

KeyCode TS_NextEvent()
{
    SDL_Event ev;
    // Events that mean nothing here are dropped and the loop goes on, so one call may take several
    // from the queue. Filtered ones do not touch the closing flag.
    while (SDL_PollEvent(&ev)) {
        if (screen.filter != nullptr && screen.filter(&ev, screen.filter_user) != 0)
            continue;
        // closing the last window sends its close, then a quit: one request
        const bool after_close = screen.closing;
        screen.closing = false;
        switch (ev.type) {
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
                screen.closing = true;
                return KEY_ESCAPE;
            }
            break;
        case SDL_QUIT:
            if (after_close)
                break;
            // a quit without a close comes from outside, a stop signal
            if (screen.stop_handler != nullptr)
                screen.stop_handler();
            return KEY_ESCAPE;
        case SDL_KEYDOWN:
            // In text mode characters arrive as SDL_TEXTINPUT, so key presses are dropped to avoid
            // typing them twice. Only backspace, Enter and Escape (8, 13, 27), which the editing
            // code needs as keys, pass.
            if (screen.key_mode == TS_KEY_TEXT) {
                const SDL_Keycode sym = ev.key.keysym.sym;
                if (sym != 8 && sym != 13 && sym != 27)
                    break;
            }
            return TranslateKey(ev.key, screen.key_mode == TS_KEY_RAW);
        case SDL_TEXTINPUT: {
            if (screen.key_mode != TS_KEY_TEXT)
                break;
            const char *text = ev.text.text;
            const uint32_t cp = TS_Utf8Next(&text);
            if (cp == 0)
                break;
            // Code points from 128 up are shifted to keep them apart from the key codes in the
            // same range; InputOnKey subtracts the shift again.
            return cp >= 128 ? KeyCode(cp) + TS_UNICODE_BASE : KeyCode(cp);
        }
        case SDL_MOUSEMOTION: {
            // SDL gives motion in the renderer's logical size: already the picture's pixels
            if (!screen.open)
                break;
            int column, row;
            TS_MouseToCell(float(ev.motion.x), float(ev.motion.y), screen.surface->w, screen.surface->h,
                           &column, &row);
            // Motion inside one cell is swallowed; only entering another cell asks for a redraw.
            if (column != screen.mouse_column || row != screen.mouse_row) {
                screen.mouse_column = column;
                screen.mouse_row = row;
                return TS_REDRAW;
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            switch (ev.button.button) {
            case 1: return TS_MOUSE_LEFT;
            case 2: return TS_MOUSE_MIDDLE;
            case 3: return TS_MOUSE_RIGHT;
            default:
                if (ev.button.button <= 15)
                    return TS_MOUSE_BASE + ev.button.button;
            }
            break;
        case SDL_MOUSEWHEEL:
            return ev.wheel.y > 0 ? TS_MOUSE_SCROLLUP : TS_MOUSE_SCROLLDOWN;
        default:
            break;
        }
    }
    return TS_NOTHING;
}

int TS_ModifierDown(int which)
{
    const SDL_Keymod mod = SDL_GetModState();
    switch (which) {
    case 0: return (mod & KMOD_SHIFT) != 0;
    case 1: return (mod & KMOD_CTRL) != 0;
    case 2: return (mod & KMOD_ALT) != 0;
    default: return 0;
    }
}

int TS_CodePageIndex(uint32_t code_point)
{
    for (int i = 0; i < 256; i++)
        if (TS_CodePage437[i] == code_point)
            return i;
    return -1;
}

uint32_t TS_CodePagePoint(int index)
{
    return index >= 0 && index < 256 ? TS_CodePage437[index] : 0;
}

int TS_ScreenBlinks()
{
    for (int i = 1; i < int(sizeof(cells)); i += 2)
        if (cells[i] & TS_ATTR_BLINK)
            return 1;
    return 0;
}

void TS_WaitEvents(int milliseconds)
{
    int t = milliseconds;
    if (TS_ScreenBlinks()) {
        // With 1100 ms on the clock r is 100, so the phase ends in 150 ms and the wait becomes
        // 151. A shorter requested wait is kept; 0, which means no limit, is shortened.
        const int r = int(SDL_GetTicks() % 250);
        if (t == 0 || 250 - r < t)
            t = 251 - r;   // wake in time to draw the next blink phase
    }
    if (t == 0) {
        // A null event makes SDL wait or poll without taking the event, which stays queued for
        // TS_NextEvent.
        SDL_WaitEvent(nullptr);
        return;
    }
    const uint32_t start = SDL_GetTicks();
    while (SDL_PollEvent(nullptr) == 0) {
        if (SDL_GetTicks() - start >= uint32_t(t))
            return;
        SDL_Delay(1);
    }
}

void TS_SetKeyMode(int mode)
{
    // Switches SDL text input along with the mode, and only when its state has to change, so
    // setting the same mode twice does no harm.
    screen.key_mode = mode;
    if (mode == TS_KEY_TEXT) {
        if (!SDL_IsTextInputActive())
            SDL_StartTextInput();
    } else if (SDL_IsTextInputActive()) {
        SDL_StopTextInput();
    }
}

int TS_KeyMode()
{
    return screen.key_mode;
}

void TS_SetScreenTitle(const char *text)
{
    if (screen.window != nullptr)
        SDL_SetWindowTitle(screen.window, text);
}

void TS_SetStopHandler(void (*handler)())
{
    screen.stop_handler = handler;
}

void TS_SetEventFilter(int (*callback)(SDL_Event *, void *), void *user)
{
    screen.filter = callback;
    screen.filter_user = user;
}

static bool ShowableName(const char *name)
{
    const char *p = name;
    if (TS_Utf8Length(name) > 6)
        return false;
    uint32_t cp;
    while ((cp = TS_Utf8Next(&p)) != 0)
        if (TS_CodePageIndex(cp) < 0)
            return false;
    // TS_Utf8Next gives 0 both at the end and on a malformed sequence, without moving; only the
    // end leaves p on the terminator.
    return *p == '\0';
}

void TS_KeyName(KeyCode key, char *buffer, size_t size)
{
    char name[32];
    name[0] = '\0';
    if (key == KEY_ENTER) {
        TS_BoundedCopy(name, "ENTER", sizeof(name));
    } else if (key == KEY_ESCAPE) {
        TS_BoundedCopy(name, "ESC", sizeof(name));
    } else {
        // Looks up the code's first scancode, then asks SDL for the name under the user's layout.
        // Further scancodes with the same code are not tried.
        for (int sc = 0; sc < NUM_SCANCODE_KEYS; sc++) {
            if (ScancodeKeyTable[sc] != key)
                continue;
            const char *sdl_name = SDL_GetKeyName(SDL_GetKeyFromScancode(SDL_Scancode(sc)));
            if (sdl_name != nullptr && sdl_name[0] != '\0' && ShowableName(sdl_name))
                TS_BoundedCopy(name, sdl_name, sizeof(name));
            break;
        }
        if (name[0] == '\0') {
            for (const KeyNameEntry &e : key_names) {
                if (e.key == key) {
                    TS_BoundedCopy(name, e.name, sizeof(name));
                    break;
                }
            }
        }
        if (name[0] == '\0')
            TS_BoundedFormat(name, sizeof(name), "??%i", int(key));
    }
    TS_BoundedCopy(buffer, name, size);
    for (char *p = buffer; size > 0 && *p != '\0'; p++)
        *p = char(toupper(static_cast<unsigned char>(*p)));
}

void TS_BoundedCopy(char *dst, const char *src, size_t size)
{
    if (size == 0)
        return;
    size_t n = strlen(src);
    // One byte is kept for the terminator: with size 4, "abcdef" becomes "abc".
    if (n > size - 1)
        n = size - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
}

void TS_BoundedAppend(char *dst, const char *src, size_t size)
{
    if (size == 0)
        return;
    // strnlen stays within the buffer even when dst has no terminator, and then the last byte is
    // made one.
    const size_t used = strnlen(dst, size);
    if (used >= size - 1) {
        dst[size - 1] = '\0';
        return;
    }
    TS_BoundedCopy(dst + used, src, size - used);
}

int TS_BoundedVFormat(char *buf, size_t size, const char *format, va_list args)
{
    if (size == 0)
        return 0;
    const int n = vsnprintf(buf, size, format, args);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    // vsnprintf returns the length it wanted; callers such as BoundChars get what was stored. With
    // size 4 and 6 characters that is 3.
    return size_t(n) >= size ? int(size - 1) : n;
}

int TS_BoundedFormat(char *buf, size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = TS_BoundedVFormat(buf, size, format, args);
    va_end(args);
    return n;
}

char *TS_Utf8Put(char *p, uint32_t cp)
{
    // Writes no terminator and returns the place after the last byte, so the caller can go on from
    // there. 0xE9 becomes C3 A9. Up to 4 bytes are written without a size check, so the caller
    // makes room.
    if (cp < 0x80) {
        *p++ = char(cp);
    } else if (cp < 0x800) {
        *p++ = char(0xC0 | (cp >> 6));
        *p++ = char(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        *p++ = char(0xE0 | (cp >> 12));
        *p++ = char(0x80 | ((cp >> 6) & 0x3F));
        *p++ = char(0x80 | (cp & 0x3F));
    } else if (cp <= 0x1FFFFF) {
        *p++ = char(0xF0 | (cp >> 18));
        *p++ = char(0x80 | ((cp >> 12) & 0x3F));
        *p++ = char(0x80 | ((cp >> 6) & 0x3F));
        *p++ = char(0x80 | (cp & 0x3F));
    }
    return p;
}

uint32_t TS_Utf8Next(const char **cursor)
{
    // The first byte's top bits tell how many more follow, and the rest of it starts the value. C3
    // A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    const uint8_t *p = reinterpret_cast<const uint8_t *>(*cursor);
    uint32_t cp;
    int extra;
    if (p[0] < 0x80) {
        cp = p[0];
        extra = 0;
    } else if ((p[0] & 0xE0) == 0xC0) {
        cp = p[0] & 0x1F;
        extra = 1;
    } else if ((p[0] & 0xF0) == 0xE0) {
        cp = p[0] & 0x0F;
        extra = 2;
    } else if ((p[0] & 0xF8) == 0xF0) {
        cp = p[0] & 0x07;
        extra = 3;
    } else {
        return 0;
    }
    for (int i = 1; i <= extra; i++) {
        if ((p[i] & 0xC0) != 0x80)   // also stops at the terminator
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // The cursor moves only after a whole character, so at the end or on a malformed sequence
    // repeated calls keep returning 0.
    if (p[0] == 0)
        return 0;
    *cursor += 1 + extra;
    return cp;
}

size_t TS_Utf8Length(const char *text)
{
    size_t n = 0;
    while (TS_Utf8Next(&text) != 0)
        n++;
    return n;
}

const char *TS_Utf8Advance(const char *text, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        // Asking for more characters than there are stops at the end, never past the terminator.
        if (TS_Utf8Next(&text) == 0)
            break;
    }
    return text;
}
