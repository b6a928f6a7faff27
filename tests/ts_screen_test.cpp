// Text screen back end: font choice, mouse mapping, event translation, key
// names, bounded strings, UTF-8 and glyph rendering.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "textui_fixture.h"

// Drives the text screen layer through its calls and compares the results with tables of expected
// values. Font choice, cell mapping, bounded strings, UTF-8 and code page lookups are called
// directly, while the other tests that need a screen open it with TF_OpenScreen first. Input tests
// put made-up events into SDL's queue through the Push helpers and read them back with
// TS_NextEvent, which gives a key code, or -1 when nothing is left. The queue, key mode, stop
// handler, event filter and cell buffer outlive a test, so tests drain the queue before pushing
// and put changed settings back.
TEST(TextScreen, ChoosesTheFont)
{
    // A known name wins over the desktop: "small" holds even at 1920x1080. Without one, a small
    // desktop counts before density: 640x479 at 200 dpi still gives the small font, while
    // 2560x1600 at 144 dpi gives the large one.
    struct Case { const char *env; bool has_mode; int w, h, dpi; const char *font; } cases[] = {
        {"large",          true,  640, 480, 96,  "large"},
        {"small",          true,  1920, 1080, 96, "small"},
        {"normal-highdpi", true,  1920, 1080, 96, "normal-highdpi"},
        {"huge",           true,  1024, 768, 96,  "normal-highdpi"},   // unknown word: as if unset
        {nullptr,          false, 0, 0, 0,        "normal-highdpi"},   // no desktop mode
        {nullptr,          true,  1024, 768, 96,  "normal-highdpi"},
        {nullptr,          true,  1024, 768, 0,   "normal-highdpi"},   // no density known
        {nullptr,          true,  2560, 1600, 144, "large"},
        {nullptr,          true,  640, 479, 200,  "small"},
    };
    for (auto &c : cases)
        EXPECT_STREQ(TS_ChooseFont(c.env, c.has_mode, c.w, c.h, c.dpi)->name, c.font)
            << (c.env ? c.env : "(unset)") << " " << c.w << "x" << c.h << " " << c.dpi;
}

TEST(TextScreen, FontBitmapsHaveTheirSizes)
{
    // glyph c at c x w x h / 8; the block of code 219 is all set bits in every font
    for (const ScreenFont *font : {&TS_FontSmall, &TS_FontNormal, &TS_FontLarge}) {
        // One bit per pixel, so an 8 x 16 glyph takes 16 bytes and the block would start at byte
        // 219 x 16 = 3504.
        const int bytes = font->width * font->height / 8;
        const uint8_t *full = font->glyphs + 219 * bytes;
        for (int i = 0; i < bytes; i++)
            ASSERT_EQ(full[i], 0xff) << font->name;
        const uint8_t *space = font->glyphs + 32 * bytes;
        for (int i = 0; i < bytes; i++)
            ASSERT_EQ(space[i], 0) << font->name;
    }
}

TEST(TextScreen, MapsThePictureToCells)
{
    // A 640x400 picture of 80 x 25 cells has cells of 8 x 16, so (320, 200) is column 40 and row
    // 200 / 16 = 12.5, cut to 12. Points outside are clamped on each axis by itself: x = -30 gives
    // column 0 while y = 300 still gives row 18.
    struct Case { float x, y; int w, h, column, row; } cases[] = {
        {0, 0, 640, 400, 0, 0},
        {639.9f, 399.9f, 640, 400, 79, 24},
        {320, 200, 640, 400, 40, 12},
        {7.9f, 15.9f, 640, 400, 0, 0},
        {8, 16, 640, 400, 1, 1},
        {-30, 300, 640, 400, 0, 18},     // in the margin left of the picture
        {700, -5, 640, 400, 79, 0},      // right of and above it
    };
    for (auto &c : cases) {
        int column, row;
        TS_MouseToCell(c.x, c.y, c.w, c.h, &column, &row);
        EXPECT_EQ(column, c.column) << c.x << "," << c.y;
        EXPECT_EQ(row, c.row) << c.x << "," << c.y;
    }
}

// The picture is scaled to the window as it is resized: the mouse finds its
// cells through the same scaling.
TEST(TextScreen, TheMouseFindsItsCellInAResizedWindow)
{
    TF_OpenScreen();
    SDL_Window *window = TS_ScreenWindow();
    ASSERT_NE(window, nullptr);
    int w, h;
    SDL_GetWindowSize(window, &w, &h);
    // Cell size in window pixels at scale 1, which takes the window as opened to be exactly as
    // large as the picture.
    const int cw = w / TS_SCREEN_W, ch = h / TS_SCREEN_H;
    struct Case { int W, H, column, row; } cases[] = {
        {w, h, 40, 12},
        {w * 2, h * 2 + 100, 40, 12},    // twice as large, bars above and below
        {w * 2, h * 2 + 100, 3, 20},
        {w * 3 + 90, h * 3, 77, 1},      // three times, bars left and right
    };
    // With the fake cell at -1, -1 the position read below has to come from the pointer that this
    // test warps.
    TS_SetFakeMouseCell(-1, -1);
    for (const Case &c : cases) {
        SDL_SetWindowSize(window, c.W, c.H);
        SDL_PumpEvents();
        // The tighter side sets a whole-number scale; cross-multiplying compares W / w with H / h
        // without fractions. For a 640x400 picture in 1280x900, 1280 x 400 is less than 900 x 640,
        // so the scale is 1280 / 640 = 2.
        const int scale = c.W * h < c.H * w ? c.W / w : c.H / h;
        // What is left over is split evenly into two bars: 900 - 400 x 2 = 100 gives a top of 50.
        const int left = (c.W - w * scale) / 2, top = (c.H - h * scale) / 2;
        // the middle of the cell as drawn
        SDL_WarpMouseInWindow(window, left + (c.column * cw + cw / 2) * scale,
                              top + (c.row * ch + ch / 2) * scale);
        // Lets SDL take in the warp before the position is read.
        SDL_PumpEvents();
        int column, row;
        TS_MouseCell(&column, &row);
        EXPECT_EQ(column, c.column) << c.W << "x" << c.H;
        EXPECT_EQ(row, c.row) << c.W << "x" << c.H;
    }
    // The window is shared with later tests, so its first size comes back, and the events left by
    // resizing and warping are read away.
    SDL_SetWindowSize(window, w, h);
    SDL_PumpEvents();
    while (TS_NextEvent() != TS_NOTHING) {
    }
    // A fixed cell in the bottom right corner again, so later tests do not depend on where the
    // pointer really is.
    TS_SetFakeMouseCell(79, 24);
}

// Scancode and symbol are given separately so that a case can act as another keyboard layout, such
// as the Q key producing 'a'. SDL_PushEvent copies the event, so a local one is enough.
static void PushKey(SDL_Scancode scancode, SDL_Keycode sym)
{
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.scancode = scancode;
    ev.key.keysym.sym = sym;
    SDL_PushEvent(&ev);
}

// The text and its terminator must fit the fixed array of 32 bytes in SDL's event.
static void PushText(const char *text)
{
    SDL_Event ev{};
    ev.type = SDL_TEXTINPUT;
    strcpy(ev.text.text, text);
    SDL_PushEvent(&ev);
}

static void PushButton(int button)
{
    SDL_Event ev{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.button = uint8_t(button);
    SDL_PushEvent(&ev);
}

// Pumps before flushing, so that events still waiting in the system are dropped too and do not
// turn up in the middle of a test.
static void Drain()
{
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

static void PushQuit()
{
    SDL_Event ev{};
    ev.type = SDL_QUIT;
    SDL_PushEvent(&ev);
}

static void PushClose()
{
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&ev);
}

// What SDL sends when the last window's close button is pressed.
static void PushWindowClose()
{
    // The order matters: the close gives the ESC, and a quit directly behind it is taken as part
    // of the same action.
    PushClose();
    PushQuit();
}

TEST(TextScreen, TranslatesEvents)
{
    TF_OpenScreen();
    Drain();
    // Mode 0 follows the layout's symbol, mode 1 the key's position, and mode 2 takes letters from
    // text events but backspace still from the key. Characters beyond ASCII are moved up by 384,
    // so e acute is 617, clear of the mouse codes from 256. An expected 0 is an event that was
    // read but has no key code; -1 means that nothing came out.
    struct Case { int mode; void (*push)(); KeyCode code; const char *what; } cases[] = {
        {0, [] { PushKey(SDL_SCANCODE_A, 'a'); }, 'a', "letter"},
        {0, [] { PushKey(SDL_SCANCODE_Q, 'a'); }, 'a', "layout letter"},
        {1, [] { PushKey(SDL_SCANCODE_Q, 'a'); }, 'q', "raw letter"},
        {0, [] { PushKey(SDL_SCANCODE_F1, SDLK_F1); }, 187, "F1"},
        {0, [] { PushKey(SDL_SCANCODE_KP_8, SDLK_KP_8); }, 173, "keypad 8"},
        {0, [] { PushKey(SDL_SCANCODE_RCTRL, SDLK_RCTRL); }, 157, "right ctrl"},
        {0, [] { PushKey(SDL_SCANCODE_LGUI, SDLK_LGUI); }, 0, "system key"},
        {0, [] { PushKey(SDL_SCANCODE_F13, SDLK_F13); }, 0, "beyond the table"},
        {2, [] { PushKey(SDL_SCANCODE_A, 'a'); PushText("a"); }, 'a', "text mode letter"},
        {2, [] { PushText("\xc3\xa9"); }, 233 + 384, "e acute"},
        {2, [] { PushKey(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE); }, 127, "text mode backspace"},
        {0, [] { PushText("x"); }, -1, "text outside text mode"},
        {0, [] { PushButton(1); }, 256, "left button"},
        {0, [] { PushButton(3); }, 257, "right button"},
        {0, [] { PushButton(2); }, 258, "middle button"},
        {0, [] { PushButton(6); }, 261, "button 6"},
        {0, [] { PushButton(16); }, -1, "button 16"},
        {0, [] { SDL_Event ev{}; ev.type = SDL_MOUSEWHEEL; ev.wheel.y = 1; SDL_PushEvent(&ev); }, 259, "wheel up"},
        {0, [] { SDL_Event ev{}; ev.type = SDL_MOUSEWHEEL; ev.wheel.y = -2; SDL_PushEvent(&ev); }, 260, "wheel down"},
        {0, PushQuit, 27, "quit"},
        {0, PushWindowClose, 27, "the window's close and its quit: one ESC"},
    };
    for (auto &c : cases) {
        // The mode is set before draining, so nothing queued by the change or left by the last
        // case is read as this case's result.
        TS_SetKeyMode(c.mode);
        Drain();
        c.push();
        EXPECT_EQ(TS_NextEvent(), c.code) << c.what;
        // The second read proves that one action gave one code, for instance that a key press with
        // its text is not reported twice.
        EXPECT_EQ(TS_NextEvent(), -1) << c.what;
    }
    TS_SetKeyMode(0);
}

// At file level because the handler is a lambda without captures and could not count in a local
// variable.
static int stopRequests;

// A quit without the window's close is a stop signal: it goes to the handler.
TEST(TextScreen, StopSignalsGoToTheStopHandler)
{
    TF_OpenScreen();
    Drain();
    TS_SetStopHandler([] { stopRequests++; });
    PushWindowClose();
    EXPECT_EQ(TS_NextEvent(), 27);
    EXPECT_EQ(TS_NextEvent(), -1);
    EXPECT_EQ(stopRequests, 0);
    // a close without its quit (the window was not the last) marks only the next event
    PushClose();
    PushKey(SDL_SCANCODE_A, 'a');
    // The key in between has used up the close's mark, so this quit counts as a stop signal: it
    // gives an ESC of its own and runs the handler once.
    PushQuit();
    EXPECT_EQ(TS_NextEvent(), 27);
    EXPECT_EQ(TS_NextEvent(), 'a');
    EXPECT_EQ(TS_NextEvent(), 27);
    EXPECT_EQ(stopRequests, 1);
    TS_SetStopHandler(nullptr);
}

// A result of 1 swallows the event, 0 lets it go on to translation.
static int SwallowKeys(SDL_Event *ev, void *count)
{
    if (ev->type != SDL_KEYDOWN)
        return 0;
    ++*static_cast<int *>(count);
    return 1;
}

TEST(TextScreen, EventFilterSeesEventsFirst)
{
    TF_OpenScreen();
    Drain();
    int count = 0;
    TS_SetEventFilter(SwallowKeys, &count);
    PushKey(SDL_SCANCODE_A, 'a');
    PushButton(1);
    // One call skips the swallowed key and goes on to the button, so the caller does not see a
    // gap.
    EXPECT_EQ(TS_NextEvent(), 256);
    EXPECT_EQ(count, 1);
    // The filter points at the local count, so it must be gone before the test returns.
    TS_SetEventFilter(nullptr, nullptr);
}

TEST(TextScreen, NamesKeys)
{
    TF_OpenScreen();
    struct Case { KeyCode key; const char *name; } cases[] = {
        {13, "ENTER"}, {27, "ESC"}, {'a', "A"}, {157, "CTRL"}, {187, "F1"},
        {9999, "??9999"}, {172, "LEFT"},
    };
    for (auto &c : cases) {
        char name[20];
        TS_KeyName(c.key, name, sizeof(name));
        EXPECT_STREQ(name, c.name) << c.key;
    }
    char small[3];
    TS_KeyName(9999, small, sizeof(small));
    EXPECT_STREQ(small, "??");
}

TEST(TextScreen, BoundedStrings)
{
    char buf[4];
    // Returns the characters stored, not the length wanted as snprintf does: 3 of 10 fit beside
    // the terminator.
    EXPECT_EQ(TS_BoundedFormat(buf, sizeof(buf), "%s", "0123456789"), 3);
    EXPECT_STREQ(buf, "012");
    // With size 0 not even a terminator may be written.
    EXPECT_EQ(TS_BoundedFormat(buf, 0, "%d", 5), 0);
    EXPECT_EQ(TS_BoundedFormat(buf, sizeof(buf), "%d", 42), 2);
    TS_BoundedCopy(buf, "abcdef", sizeof(buf));
    EXPECT_STREQ(buf, "abc");
    TS_BoundedCopy(buf, "a", sizeof(buf));
    // The size is that of the whole buffer, not of the room left: "a", two more characters and the
    // terminator make 4.
    TS_BoundedAppend(buf, "bcdef", sizeof(buf));
    EXPECT_STREQ(buf, "abc");
    TS_BoundedAppend(buf, "x", sizeof(buf));   // already full
    EXPECT_STREQ(buf, "abc");
}

TEST(TextScreen, Utf8)
{
    char buf[16];
    struct Case { uint32_t cp; size_t bytes; } cases[] = {
        {'A', 1}, {0xE9, 2}, {0x20AC, 3}, {0x1F600, 4}, {0x200000, 0},
    };
    for (auto &c : cases) {
        // The result points behind the last byte written, without a terminator. For 0x200000,
        // beyond what is encoded, it equals buf.
        char *end = TS_Utf8Put(buf, c.cp);
        EXPECT_EQ(size_t(end - buf), c.bytes) << c.cp;
        *end = '\0';
        const char *p = buf;
        if (c.bytes > 0) {
            EXPECT_EQ(TS_Utf8Next(&p), c.cp) << c.cp;
        }
    }
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one.
    EXPECT_EQ(TS_Utf8Length("a\xc3\xa9" "b"), 3u);
    EXPECT_EQ(TS_Utf8Length("ab\xff" "cd"), 2u);       // stops at the bad byte
    EXPECT_EQ(TS_Utf8Length("a\xc3"), 1u);             // cut sequence
    const char *text = "\xc3\xa9" "xyz";
    EXPECT_STREQ(TS_Utf8Advance(text, 2), "yz");
    EXPECT_STREQ(TS_Utf8Advance("a\xff" "b", 3), "\xff" "b");
    const char *bad = "\x80";
    // A bad byte gives 0 and no progress, so a loop over text must stop on 0 or it would spin.
    EXPECT_EQ(TS_Utf8Next(&bad), 0u);
    EXPECT_STREQ(bad, "\x80");   // the cursor stays
}

TEST(TextScreen, CodePage)
{
    EXPECT_EQ(TS_CodePageIndex('A'), 65);
    EXPECT_EQ(TS_CodePageIndex(0xE9), 130);
    EXPECT_EQ(TS_CodePageIndex(0x2302), 127);
    EXPECT_EQ(TS_CodePageIndex(0x263A), 1);
    EXPECT_EQ(TS_CodePageIndex(0x20AC), -1);   // no euro sign
    EXPECT_EQ(TS_CodePageIndex(0x2588), 219);
}

TEST(TextScreen, RendersCellsWithTheirColours)
{
    TF_OpenScreen();
    uint8_t *cells = TS_CellBuffer();
    cells[0] = 219;      // full block, yellow on blue
    // Each cell is a character byte and then an attribute byte: 0x1e is background 1 with
    // foreground 14.
    cells[1] = 0x1e;
    cells[2] = ' ';      // blank, on red
    cells[3] = 0x4f;
    int pitch, w, h;
    const uint8_t *pixels = TS_ScreenPixels(&pitch, &w, &h);
    ASSERT_NE(pixels, nullptr);
    const ScreenFont *font = TS_ScreenFont();
    EXPECT_EQ(w, 80 * font->width);
    EXPECT_EQ(h, 25 * font->height);
    // Pixels are colour numbers, one byte each, with rows pitch bytes apart. The first and last
    // pixel of the block show 14, and the blank beside it shows its background 4.
    EXPECT_EQ(pixels[0], 14);
    EXPECT_EQ(pixels[(font->height - 1) * pitch + font->width - 1], 14);
    EXPECT_EQ(pixels[font->width], 4);
    EXPECT_EQ(TS_ScreenBlinks(), 0);
    // 0x9e is 0x1e with the top bit set, which means blinking and leaves the background at 1.
    cells[1] = 0x9e;     // blinking: the foreground shows in odd phases only
    EXPECT_EQ(TS_ScreenBlinks(), 1);
    // A phase lasts 250 ms. It is read before and after rendering, and the pixel is checked only
    // if both agree, as the picture could belong to either phase otherwise.
    const bool odd = (SDL_GetTicks() / 250) % 2 == 1;
    pixels = TS_ScreenPixels(&pitch, &w, &h);
    if (odd == ((SDL_GetTicks() / 250) % 2 == 1)) {   // no phase change while rendering
        EXPECT_EQ(pixels[0], odd ? 14 : 1);
    }
    TS_ClearCells();
}

TEST(TextScreen, WaitEndsForTheNextBlinkPhase)
{
    TF_OpenScreen();
    Drain();
    TS_CellBuffer()[1] = 0x87;
    const uint32_t start = SDL_GetTicks();
    // Nothing is queued, so the blinking cell has to end the wait. The next phase is at most 250
    // ms away, and 10 ms are allowed on top.
    TS_WaitEvents(0);
    EXPECT_LE(SDL_GetTicks() - start, 260u);
    // Takes the blink bit out of the shared buffer again.
    TS_CellBuffer()[1] = 0x07;
}
