/*
 * Feeds the input pump with SDL events made by hand and with a virtual joystick, then compares the
 * game events that come out. A test sets the global settings it needs, pushes SDL events, and
 * calls Pump, which runs the real pump once and drains the game's queue into a vector. Because
 * settings, held buttons and window state are globals, the fixture puts them back before each
 * test, and table tests call SetUp again for each row. The mouse arithmetic is also tested
 * directly, without events.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>

#include "d_event.h"
#include "i_input.h"
#include "i_joystick.h"
#include "i_system.h"
#include "i_video.h"
#include "m_menu.h"
#include "plat_signal.h"

namespace {

class Input : public ::testing::Test {
protected:
    // Runs once for the suite. The joystick suite has a function of the same name that hides this
    // one, so it has to call it explicitly.
    static void SetUpTestSuite()
    {
        // joystick input counts even though no window has the keyboard focus
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }

    void SetUp() override
    {
        // Pumping first brings in what the video driver still has waiting, so that the flush drops
        // it too and only pushed events reach the test.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        D_ClearEventQueue();
        I_ResetMouseState();
        // The real pointer could add a mouse event of its own and upset the expected event counts.
        I_SetRelativeMouseSource(NoMotion);
        vanilla_keyboard_mapping = 1;
        use_mouse = 1;
        qel_uncapped_fps = 0;
        mouse_threshold = 10;
        mouse_acceleration = 2.0f;
        // A nonzero exclusive size would turn the Alt+Enter switch off.
        fullscreen_width = fullscreen_height = 0;
        // The mouse tests rely on this state counting as focused, since an unfocused window posts
        // no mouse events.
        window_state = WindowState{0, 1, 1, 0, 0, 0};
    }

    void TearDown() override
    {
        I_EndTextEntry();
        I_SetRelativeMouseSource(nullptr);
    }

    static void NoMotion(int *dx, int *dy) { *dx = *dy = 0; }

    // Every event the pump posts for what was pushed.
    static std::vector<InputEvent> Pump()
    {
        I_PumpEvents();
        std::vector<InputEvent> events;
        // The event is copied out at once, so the vector doesn't depend on the queue's storage.
        // The order of posting is kept.
        while (InputEvent *e = D_NextQueuedEvent())
            events.push_back(*e);
        return events;
    }
};

// The window id matters only to tests that act on a real window; the others leave it at 0. The
// pressed or released state follows from the type, so the two can't disagree.
void PushKey(uint32_t type, SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod = 0,
             uint32_t window_id = 0)
{
    SDL_Event ev = {};
    ev.type = type;
    ev.key.windowID = window_id;
    ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.scancode = scancode;
    ev.key.keysym.sym = sym;
    ev.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
}

void PushText(const char *text)
{
    SDL_Event ev = {};
    ev.type = SDL_TEXTINPUT;
    // The event is zeroed and at most size - 1 bytes are copied, so the text stays terminated even
    // when it is cut.
    strncpy(ev.text.text, text, sizeof(ev.text.text) - 1);
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
}

// The meaning of the two numbers depends on the event: a position for a move, a size for a resize.
void PushWindowEvent(uint8_t event, int32_t data1 = 0, int32_t data2 = 0, uint32_t window_id = 0)
{
    SDL_Event ev = {};
    ev.type = SDL_WINDOWEVENT;
    ev.window.windowID = window_id;
    ev.window.event = event;
    ev.window.data1 = data1;
    ev.window.data2 = data2;
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
}

// SDL numbers the buttons from 1: left 1, middle 2, right 3.
void PushButton(bool down, int button)
{
    SDL_Event ev = {};
    ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.button = uint8_t(button);
    ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
}

void PushWheel(int x, int y)
{
    SDL_Event ev = {};
    ev.type = SDL_MOUSEWHEEL;
    ev.wheel.x = x;
    ev.wheel.y = y;
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
}

TEST_F(Input, TranslatesKeyPresses)
{
    // The posted event has three values: data1 from the key's position, data2 from the symbol of
    // the user's layout, data3 the typed character, which stays 0 outside text entry. Position A
    // with symbol q gives 'a' and 'q'; in the vanilla mapping the position decides both, giving
    // 'a' twice. Without that mapping the character comes from the text event behind the key, and
    // one longer than a single byte gives 0, while backspace and return need no text event.
    struct Case {
        const char  *what;
        int          vanilla, text_entry;
        SDL_Scancode scancode;
        SDL_Keycode  sym;
        uint16_t     mod;
        const char  *text;              // text event queued behind the key, or nullptr
        int32_t      key, layout, typed;
    } cases[] = {
        {"letter",                0, 0, SDL_SCANCODE_A,      SDLK_a,      0,          nullptr, 'a', 'a', 0},
        {"other layout's letter", 0, 0, SDL_SCANCODE_A,      SDLK_q,      0,          nullptr, 'a', 'q', 0},
        {"F1 has no layout key",  0, 0, SDL_SCANCODE_F1,     SDLK_F1,     0,          nullptr, KEY_F1, 0, 0},
        {"keypad 8 is up",        0, 0, SDL_SCANCODE_KP_8,   SDLK_KP_8,   0,          nullptr, KEY_UPARROW, 0, 0},
        {"right ctrl",            0, 0, SDL_SCANCODE_RCTRL,  SDLK_RCTRL,  0,          nullptr, KEY_CTRL, 0, 0},
        {"left shift",            0, 0, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0,          nullptr, KEY_SHIFT, 0, 0},
        {"right alt",             0, 0, SDL_SCANCODE_RALT,   SDLK_RALT,   0,          nullptr, KEY_ALT, 0, 0},
        {"pause",                 0, 0, SDL_SCANCODE_PAUSE,  SDLK_PAUSE,  0,          nullptr, KEY_PAUSE, 0, 0},
        {"typed from text event", 0, 1, SDL_SCANCODE_A,      SDLK_a,      KMOD_LSHIFT, "A",    'a', 'a', 'A'},
        {"no text behind",        0, 1, SDL_SCANCODE_A,      SDLK_a,      0,          nullptr, 'a', 'a', 0},
        {"two-byte text",         0, 1, SDL_SCANCODE_E,      SDLK_e,      0,          "\xc3\xa9", 'e', 'e', 0},
        {"text ignored off entry",0, 0, SDL_SCANCODE_A,      SDLK_a,      0,          "a",     'a', 'a', 0},
        {"backspace symbol",      0, 1, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0,    nullptr, KEY_BACKSPACE, 8, 127},
        {"return symbol",         0, 1, SDL_SCANCODE_RETURN, SDLK_RETURN, 0,          nullptr, KEY_ENTER, 13, 13},
        {"vanilla letter",        1, 0, SDL_SCANCODE_A,      SDLK_q,      0,          nullptr, 'a', 'a', 0},
        {"vanilla shift+1",       1, 1, SDL_SCANCODE_1,      SDLK_1,      KMOD_LSHIFT, nullptr, '1', '1', '!'},
        {"vanilla shift+\\",      1, 1, SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, KMOD_RSHIFT, nullptr, '\\', '\\', '!'},
        {"vanilla shift+a",       1, 1, SDL_SCANCODE_A,      SDLK_a,      KMOD_LSHIFT, nullptr, 'a', 'a', 'A'},
        {"vanilla shift+'",       1, 1, SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, KMOD_LSHIFT, nullptr, '\'', '\'', '"'},
        {"vanilla unshifted",     1, 1, SDL_SCANCODE_SLASH,  SDLK_SLASH,  0,          nullptr, '/', '/', '/'},
        {"vanilla ctrl types",    1, 1, SDL_SCANCODE_LCTRL,  SDLK_LCTRL,  KMOD_LCTRL, nullptr, KEY_CTRL, KEY_CTRL, KEY_CTRL},
        {"vanilla shifted F1",    1, 1, SDL_SCANCODE_F1,     SDLK_F1,     KMOD_LSHIFT, nullptr, KEY_F1, KEY_F1, KEY_F1},
    };
    for (const Case &c : cases) {
        // Starts the row with empty queues, so an event left by the row before can't be counted
        // here.
        SetUp();
        vanilla_keyboard_mapping = c.vanilla;
        if (c.text_entry)
            I_BeginTextEntry();
        PushKey(SDL_KEYDOWN, c.scancode, c.sym, c.mod);
        // The text goes in behind its key, because the pump looks there for the typed character.
        if (c.text != nullptr)
            PushText(c.text);
        std::vector<InputEvent> events = Pump();
        I_EndTextEntry();
        // One event even for rows with text: the text is folded into the key's event and posts
        // nothing itself.
        ASSERT_EQ(events.size(), 1u) << c.what;
        EXPECT_EQ(events[0].type, EV_KEYDOWN) << c.what;
        EXPECT_EQ(events[0].data1, c.key) << c.what;
        EXPECT_EQ(events[0].data2, c.layout) << c.what;
        EXPECT_EQ(events[0].data3, c.typed) << c.what;
    }
}

TEST_F(Input, KeysWithoutACodePostNothingAndReleasesPostKeyUp)
{
    // The Windows key, keypad 0 and F13 have no game code, so four of the six pushes vanish, the
    // F13 release among them.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LGUI, SDLK_LGUI);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_KP_0, SDLK_KP_0);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_F13, SDLK_F13);
    PushKey(SDL_KEYUP, SDL_SCANCODE_F13, SDLK_F13);
    PushKey(SDL_KEYUP, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT);
    PushKey(SDL_KEYUP, SDL_SCANCODE_DOWN, SDLK_DOWN);
    std::vector<InputEvent> events = Pump();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, EV_KEYUP);
    EXPECT_EQ(events[0].data1, KEY_SHIFT);
    EXPECT_EQ(events[1].type, EV_KEYUP);
    EXPECT_EQ(events[1].data1, KEY_DOWNARROW);
    // In the vanilla mapping a press repeats its code here, as the table above shows for 'a', but
    // a release leaves 0.
    EXPECT_EQ(events[1].data2, 0);
}

TEST_F(Input, AltEnterSwitchesToAWindowInTheScreensRatio)
{
    SDL_Window *window = SDL_CreateWindow("", 0, 0, 1000, 1000, SDL_WINDOW_RESIZABLE);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // These settings are not among those SetUp puts back, so the test has to restore them itself.
    int saved_fullscreen = fullscreen, saved_aspect = aspect_ratio_correct;
    const int saved_width = window_width, saved_height = window_height;
    aspect_ratio_correct = 0;   // corrected height 200
    window_width = window_height = 1000;   // leaving full screen returns to this size first

    // With an exclusive fullscreen size the key does nothing.
    fullscreen = 1;
    fullscreen_width = 800;
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, SDL_GetWindowID(window));
    EXPECT_TRUE(Pump().empty());
    EXPECT_EQ(fullscreen, 1);

    fullscreen_width = 0;
    // The keypad's Enter and the right Alt work as well as the main keys. The key is used up by
    // the switch, so nothing is posted.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT, SDL_GetWindowID(window));
    EXPECT_TRUE(Pump().empty());
    EXPECT_EQ(fullscreen, 0);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 1000);
    // The width is kept and the height follows from the 320 x 200 screen: 1000 x 200 / 320 = 625.
    EXPECT_EQ(h, 625);

    fullscreen = saved_fullscreen;
    aspect_ratio_correct = saved_aspect;
    window_width = saved_width;
    window_height = saved_height;
    SDL_DestroyWindow(window);
}

TEST_F(Input, TracksTheGameWindowsState)
{
    SDL_Window *window = SDL_CreateWindow("", 0, 0, 320, 200, 0);
    ASSERT_NE(window, nullptr);
    // Creating the window queues events of its own, which would mix with the pushed ones.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // Window events are matched against this window's id, so it has to be in place before the pump
    // runs.
    game_window.window = window;
    uint32_t id = SDL_GetWindowID(window);
    int saved_fullscreen = fullscreen;
    fullscreen = 0;

    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, 0, 0, id);
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED, 0, 0, id);
    PushWindowEvent(SDL_WINDOWEVENT_EXPOSED, 0, 0, id);
    PushWindowEvent(SDL_WINDOWEVENT_MOVED, 123, 45, id);
    // Taken before the pump runs, so the recorded resize time can't be earlier; it may be the same
    // millisecond.
    uint32_t before = SDL_GetTicks();
    PushWindowEvent(SDL_WINDOWEVENT_RESIZED, 800, 600, id);
    // Window events change the state read below and give the game no event.
    EXPECT_TRUE(Pump().empty());
    EXPECT_EQ(window_state.focused, 0);
    EXPECT_EQ(window_state.not_minimised, 0);
    EXPECT_EQ(window_state.exposed, 1);
    EXPECT_EQ(window_state.resize_pending, 1);
    EXPECT_GE(window_state.resize_time, before);
    EXPECT_EQ(window_position_x, 123);
    EXPECT_EQ(window_position_y, 45);

    // Another window's events change nothing; a full-screen window keeps its position.
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, 0, 0, id + 1);
    Pump();
    EXPECT_EQ(window_state.focused, 0);
    fullscreen = 1;
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, 0, 0, id);
    PushWindowEvent(SDL_WINDOWEVENT_RESTORED, 0, 0, id);
    PushWindowEvent(SDL_WINDOWEVENT_MOVED, 7, 8, id);
    Pump();
    EXPECT_EQ(window_state.focused, 1);
    EXPECT_EQ(window_state.not_minimised, 1);
    EXPECT_EQ(window_position_x, 123);

    fullscreen = saved_fullscreen;
    // Cleared before the window is destroyed, so the global isn't left pointing at a dead window.
    game_window.window = nullptr;
    SDL_DestroyWindow(window);
}

TEST_F(Input, QuitRequestPostsAQuitEvent)
{
    SDL_Event ev = {};
    ev.type = SDL_QUIT;
    SDL_PushEvent(&ev);
    std::vector<InputEvent> events = Pump();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, EV_QUIT);
}

TEST_F(Input, QuitRequestEndsAScreensaverAtOnce)
{
    // The statement runs in a child process, so screensaverMode stays unchanged for later tests.
    // The pattern demands empty error output, so the test fails if the pump returns and the last
    // line prints.
    EXPECT_EXIT(
        {
            screensaverMode = true;
            SDL_Event ev = {};
            ev.type = SDL_QUIT;
            SDL_PushEvent(&ev);
            I_PumpEvents();
            fprintf(stderr, "still running");
        },
        ::testing::ExitedWithCode(0), "^$");
}

// A stop from outside (SIGTERM, Ctrl-C) quits as a confirmed quit does: the
// exit functions run (the configuration is written) and the exit code is 0.
// A second one while the first is being handled ends the process at once.
// Closing the window still only asks (QuitRequestPostsAQuitEvent).
TEST_F(Input, StopSignalsQuitCleanly)
{
    for (int sig : {SIGTERM, SIGINT}) {
        // The output proves the order: "caught" shows that the handler returned without ending the
        // process, the exit function's line shows that the pump then quit through it, and the
        // missing "still running" shows that the pump did not return.
        EXPECT_EXIT(
            {
                PLAT_CatchStopSignals();
                I_AddExitFunction([] { fprintf(stderr, "settings written\n"); }, 1);
                raise(sig);
                fprintf(stderr, "caught; ");
                I_PumpEvents();
                fprintf(stderr, "still running");
            },
            ::testing::ExitedWithCode(0), "^caught; settings written\n$")
            << sig;
        // No pump runs between the two signals, so the first is still waiting to be handled. The
        // child must die of the signal itself and not exit with a code; its output is not checked,
        // as the empty pattern matches anything.
        EXPECT_EXIT(
            {
                PLAT_CatchStopSignals();
                raise(sig);
                raise(sig);
            },
            ::testing::KilledBySignal(sig), "")
            << sig;
    }
}

TEST_F(Input, MouseButtonsSetTheirBits)
{
    // Right and middle change places: SDL's 3 becomes bit 1 and its 2 becomes bit 2. The other
    // buttons use their number less one, so 8 becomes bit 7. The last column is the bit's index,
    // which lastMouseButton still holds after the release.
    struct Case { int sdl_button; int32_t bits; int32_t last; } cases[] = {
        {SDL_BUTTON_LEFT,   1 << 0, 0},
        {SDL_BUTTON_RIGHT,  1 << 1, 1},
        {SDL_BUTTON_MIDDLE, 1 << 2, 2},
        {4,                 1 << 3, 3},   // the same bit as wheel up
        {8,                 1 << 7, 7},
    };
    for (const Case &c : cases) {
        SetUp();
        PushButton(true, c.sdl_button);
        PushButton(false, c.sdl_button);
        std::vector<InputEvent> events = Pump();
        ASSERT_EQ(events.size(), 2u) << c.sdl_button;
        EXPECT_EQ(events[0].type, EV_MOUSE);
        EXPECT_EQ(events[0].data1, c.bits) << c.sdl_button;
        EXPECT_EQ(events[0].data2, 0);
        EXPECT_EQ(events[0].data3, 0);
        EXPECT_EQ(events[1].data1, 0) << c.sdl_button;
        EXPECT_EQ(lastMouseButton, c.last) << c.sdl_button;
    }

    // Buttons above the eighth, an unfocused window and a disabled mouse post nothing.
    PushButton(true, 9);
    EXPECT_TRUE(Pump().empty());
    window_state.focused = 0;
    PushButton(true, SDL_BUTTON_LEFT);
    EXPECT_TRUE(Pump().empty());
    window_state.focused = 1;
    use_mouse = 0;
    PushButton(true, SDL_BUTTON_LEFT);
    PushWheel(0, 1);
    EXPECT_TRUE(Pump().empty());
    // The refused presses must not be remembered as held either, or they would show up in later
    // mouse events.
    EXPECT_EQ(mouse_buttons, 0);
}

TEST_F(Input, HeldButtonsGoIntoEveryMouseEvent)
{
    PushButton(true, SDL_BUTTON_LEFT);
    PushButton(true, SDL_BUTTON_RIGHT);
    PushButton(false, SDL_BUTTON_LEFT);
    std::vector<InputEvent> events = Pump();
    ASSERT_EQ(events.size(), 3u);
    // The events carry the whole set of held buttons: left gives 1, right added gives 3, left
    // released leaves 2.
    EXPECT_EQ(events[0].data1, 1);
    EXPECT_EQ(events[1].data1, 3);
    EXPECT_EQ(events[2].data1, 2);
    // The final release of the left button set this back to 0 from the right button's 1, so
    // releases count as well as presses.
    EXPECT_EQ(lastMouseButton, 0);
}

TEST_F(Input, WheelPostsAPressAndARelease)
{
    struct Case { int x, y; int32_t bit; } cases[] = {
        {0, 1,  1 << 3},    // up
        {0, -2, 1 << 4},    // down
        {3, 0,  1 << 4},    // horizontal only counts as down
    };
    for (const Case &c : cases) {
        SetUp();
        // A button held during the wheel turn shows that the wheel's bit is added to the held ones
        // and taken away again: 1, then 9 for wheel up, then 1.
        PushButton(true, SDL_BUTTON_LEFT);
        PushWheel(c.x, c.y);
        std::vector<InputEvent> events = Pump();
        // One event for the button and two for the wheel, even for the turn by -2: the distance
        // does not multiply the presses.
        ASSERT_EQ(events.size(), 3u) << c.x << "," << c.y;
        EXPECT_EQ(events[1].data1, 1 | c.bit) << c.x << "," << c.y;
        EXPECT_EQ(events[2].data1, 1) << c.x << "," << c.y;
        EXPECT_EQ(mouse_buttons, 1);
        EXPECT_EQ(lastMouseButton, c.bit == 1 << 3 ? 3 : 4);
    }
}

TEST(MouseArithmetic, AcceleratesBeyondTheThreshold)
{
    // Only the part beyond the threshold is multiplied: 25 gives 15 x 2 + 10 = 40, while exactly
    // 10 stays 10. Negative motion mirrors positive, and its fraction is also cut toward zero, so
    // -13 at 1.5 gives -14.
    struct Case { int threshold; float acceleration; int32_t in, out; } cases[] = {
        {10, 2.0f, 0, 0},
        {10, 2.0f, 10, 10},
        {10, 2.0f, -10, -10},
        {10, 2.0f, 11, 12},
        {10, 2.0f, -11, -12},
        {10, 2.0f, 25, 40},
        {10, 1.5f, 13, 14},     // 3 x 1.5 + 10 = 14.5, truncated
        {10, 1.5f, -13, -14},
        {0, 2.0f, 1, 2},
        {10, 1.0f, 50, 50},
    };
    for (const Case &c : cases) {
        mouse_threshold = c.threshold;
        mouse_acceleration = c.acceleration;
        EXPECT_EQ(I_AccelerateMouse(c.in), c.out)
            << c.in << " threshold " << c.threshold << " x" << c.acceleration;
    }
    // These tests use no fixture, so they put the shared mouse settings back themselves.
    mouse_threshold = 10;
    mouse_acceleration = 2.0f;
}

TEST(MouseArithmetic, CarriesTheShareOfTheTicStillToCome)
{
    // With f the part of a tic already gone, the share is f / (1 + f) in 16.16 fixed point. At 100
    // ms, 3500 mod 1000 = 500 gives f = 0.5, and a third of 65536, cut down, is 21845.
    struct Share { uint32_t ms; Fixed q; } shares[] = {
        {0, 0},
        {1000, 0},          // 35000 mod 1000 = 0
        {100, 21845},       // f = 0.5: q = 1/3
        {20, 26985},        // f = 0.7: q = 0.7 / 1.7 = 0.41176
        {28, 32436},        // f = 0.98: q = 0.49495
    };
    for (const Share &s : shares)
        EXPECT_EQ(I_MouseCarryShare(s.ms), s.q) << s.ms;

    // A read keeps two thirds of the motion and hands a third on.
    struct Step { uint32_t ms; int32_t dx, dy, kept_x, kept_y; } steps[] = {
        {100, 30, -30, 21, -20},   // carry 9 and -10 (shift rounds down)
        {0,   0,  0,   9,  -10},
        {100, 0,  0,   0,  0},
        {100, 1,  -1,  1,  0},     // carry 0 and -1
        {0,   0,  0,   0,  -1},
    };
    // The carry lives on between calls, so it has to start empty, and the steps make sense only in
    // this order. At 100 ms, 30 x 21845 >> 16 is 9, so 21 is kept; the next step, whose share is
    // 0, gives out the 9, and no motion is lost.
    I_ResetMouseState();
    for (const Step &s : steps) {
        int32_t dx = s.dx, dy = s.dy;
        I_ApplyMouseCarry(&dx, &dy, s.ms);
        EXPECT_EQ(dx, s.kept_x) << s.ms << ": " << s.dx;
        EXPECT_EQ(dy, s.kept_y) << s.ms << ": " << s.dy;
    }
    I_ResetMouseState();
}

static int fake_dx, fake_dy;
// Hands its motion over once and then clears it, as SDL's own relative mouse state does, so a
// second pump sees a mouse at rest.
static void FakeMotion(int *dx, int *dy)
{
    *dx = fake_dx;
    *dy = fake_dy;
    fake_dx = fake_dy = 0;
}

TEST_F(Input, MotionIsAcceleratedAndVerticalNegated)
{
    I_SetRelativeMouseSource(FakeMotion);
    PushButton(true, SDL_BUTTON_RIGHT);
    fake_dx = 11;
    fake_dy = 4;   // SDL's y grows downward: backward
    std::vector<InputEvent> events = Pump();
    // The button's event comes first, since motion is read after the queued events.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].type, EV_MOUSE);
    EXPECT_EQ(events[1].data1, 2);
    // 11 is one past the threshold of 10, so it becomes 12; the vertical 4 is below it and only
    // changes sign.
    EXPECT_EQ(events[1].data2, 12);
    EXPECT_EQ(events[1].data3, -4);

    // No motion, no event; and none while the window is unfocused.
    EXPECT_TRUE(Pump().empty());
    window_state.focused = 0;
    fake_dx = 5;
    EXPECT_TRUE(Pump().empty());
}

//
// Joystick: a virtual device with 3 axes, 12 buttons and 1 hat.
//

class Joystick : public Input {
protected:
    static int device;
    static SDL_Joystick *handle;
    static std::string guid;

    static void SetUpTestSuite()
    {
        Input::SetUpTestSuite();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 12, 1);
        ASSERT_GE(device, 0) << SDL_GetError();
        char text[64];
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device), text, sizeof(text));
        guid = text;
        handle = SDL_JoystickOpen(device);
        ASSERT_NE(handle, nullptr);
    }

    void SetUp() override
    {
        Input::SetUp();
        use_joystick = 1;
        // The setting is a plain pointer into the suite's static string, which therefore has to
        // outlive the tests.
        joystick_guid = guid.c_str();
        joystick_index = device;
        joystick_x_axis = 0;
        joystick_y_axis = 1;
        joystick_strafe_axis = -1;
        joystick_x_invert = joystick_y_invert = joystick_strafe_invert = 0;
        for (int i = 0; i < NUM_VIRTUAL_BUTTONS; ++i)
            joystick_physical_buttons[i] = i;
        // The device's state survives from test to test, so it is brought back to rest here.
        for (int i = 0; i < 3; ++i)
            SDL_JoystickSetVirtualAxis(handle, i, 0);
        for (int i = 0; i < 12; ++i)
            SDL_JoystickSetVirtualButton(handle, i, 0);
        SDL_JoystickSetVirtualHat(handle, 0, SDL_HAT_CENTERED);
    }

    // The subsystem is quit only with an open joystick, as the exit function is
    // registered only then; the suite's own start keeps the device attached.
    void TearDown() override
    {
        // Tests may have closed the joystick already, and table rows call this themselves before
        // the framework does, so it closes only what is open.
        if (I_JoystickOpen())
            I_CloseJoystick();
        Input::TearDown();
    }

    // Opens the configured joystick and returns what it printed.
    static std::string Open()
    {
        ::testing::internal::CaptureStdout();
        I_InitJoystick();
        // Text still in the C buffer has to reach the capture before it is read.
        fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }

    // SDL applies the values set on a virtual joystick at the next update, so tests that read an
    // axis without the pump call this first.
    static void Update() { SDL_JoystickUpdate(); }
};

int Joystick::device = -1;
SDL_Joystick *Joystick::handle = nullptr;
std::string Joystick::guid;

TEST_F(Joystick, OpensTheDeviceWithTheConfiguredGuid)
{
    EXPECT_EQ(Open(), "I_InitJoystick: Virtual Controller\n");
    EXPECT_TRUE(I_JoystickOpen());
    I_CloseJoystick();
    EXPECT_FALSE(I_JoystickOpen());

    // The GUID decides which device is opened and the index is only a first guess: a wrong one
    // leads to a search and a message, and the joystick still opens.
    joystick_index = -1;
    EXPECT_EQ(Open(), "I_InitJoystick: Joystick moved to index " + std::to_string(device)
                          + ".\nI_InitJoystick: Virtual Controller\n");
    EXPECT_TRUE(I_JoystickOpen());
}

TEST_F(Joystick, StaysClosedWhenNotWantedOrNotFound)
{
    use_joystick = 0;
    EXPECT_EQ(Open(), "");
    EXPECT_FALSE(I_JoystickOpen());

    use_joystick = 1;
    // An empty GUID stays silent like a joystick that is turned off, while one that names no
    // connected device prints a message.
    joystick_guid = "";
    EXPECT_EQ(Open(), "");

    joystick_guid = "00000000000000000000000000000001";
    EXPECT_EQ(Open(), "I_InitJoystick: Couldn't find joystick with GUID "
                      "\"00000000000000000000000000000001\": device not found or not connected?\n");
    EXPECT_FALSE(I_JoystickOpen());
}

TEST_F(Joystick, RefusesAxesTheDeviceDoesNotHave)
{
    // A plain number is an axis, here 0 to 2. A hat setting has the hat's number in the low byte
    // and its direction in the next, and a button pair has its two buttons in those bytes. The
    // pair 40 and 41 is accepted although the device has 12 buttons.
    struct Case { int32_t x, y, strafe; bool valid; } cases[] = {
        {2, 1, -1, true},
        {3, 1, -1, false},                               // beyond the 3 axes
        {0, JOY_HAT | (JOY_HAT_VERTICAL << 8), -1, true},
        {0, JOY_HAT | 1 | (JOY_HAT_VERTICAL << 8), -1, false},   // hat 1 of 1
        {0, 1, JOY_BUTTON_PAIR | 40 | (41 << 8), true},   // button pairs are not checked
    };
    for (const Case &c : cases) {
        SetUp();
        joystick_x_axis = c.x;
        joystick_y_axis = c.y;
        joystick_strafe_axis = c.strafe;
        std::string out = Open();
        EXPECT_EQ(I_JoystickOpen(), c.valid) << c.x << " " << c.y << " " << c.strafe;
        if (!c.valid) {
            EXPECT_EQ(out, "I_InitJoystick: Invalid joystick axis for configured joystick "
                           "(run joystick setup again)\n");
            // No joystick events follow.
            EXPECT_TRUE(Pump().empty());
        }
        // Closes a joystick this row opened, so the next row's result can't come from it.
        TearDown();
    }
}

TEST_F(Joystick, ReadsAxesHatsAndButtonPairs)
{
    Open();
    ASSERT_TRUE(I_JoystickOpen());
    // The low byte names the button for the negative direction, here 5, and the next byte the
    // positive one, 6.
    const int32_t pair = JOY_BUTTON_PAIR | 5 | (6 << 8);
    const int32_t hat_x = JOY_HAT | (JOY_HAT_HORIZONTAL << 8);
    const int32_t hat_y = JOY_HAT | (JOY_HAT_VERTICAL << 8);

    // An axis reads 0 up to 10921 either way and from 10922 on gives its full value, not rescaled.
    // Inverting -32768 gives 32768, which no longer fits the 16 bits of the input. Hats and pairs
    // give plus or minus 32767, and both buttons of a pair cancel out. A diagonal hat position
    // counts for both directions, but plain right gives 0 vertically.
    struct Case {
        int16_t axis;
        uint8_t hat;
        bool    b5, b6;
        int32_t setting, invert, value;
    } cases[] = {
        {10921,  0, false, false, 0, 0, 0},         // inside the dead zone
        {10922,  0, false, false, 0, 0, 10922},
        {10922,  0, false, false, 0, 1, -10922},
        {-10921, 0, false, false, 0, 0, 0},
        {-32768, 0, false, false, 0, 0, -32768},
        {-32768, 0, false, false, 0, 1, 32768},
        {20000,  0, false, false, -1, 0, 0},       // unused
        {0, 0, true,  false, pair, 0, -32767},
        {0, 0, false, true,  pair, 0, 32767},
        {0, 0, true,  true,  pair, 0, 0},
        {0, 0, false, true,  pair, 1, -32767},
        {0, SDL_HAT_LEFTUP,    false, false, hat_x, 0, -32767},
        {0, SDL_HAT_LEFTUP,    false, false, hat_y, 0, -32767},
        {0, SDL_HAT_RIGHTDOWN, false, false, hat_x, 0, 32767},
        {0, SDL_HAT_RIGHTDOWN, false, false, hat_y, 1, -32767},
        {0, SDL_HAT_RIGHT,     false, false, hat_y, 0, 0},
    };
    for (const Case &c : cases) {
        // All four inputs are set for each row, so nothing is left over from the one before.
        SDL_JoystickSetVirtualAxis(handle, 0, c.axis);
        SDL_JoystickSetVirtualHat(handle, 0, c.hat);
        SDL_JoystickSetVirtualButton(handle, 5, c.b5);
        SDL_JoystickSetVirtualButton(handle, 6, c.b6);
        Update();
        EXPECT_EQ(I_JoystickAxisValue(c.setting, c.invert), c.value)
            << "axis " << c.axis << " hat " << int(c.hat) << " buttons " << c.b5 << c.b6
            << " setting " << c.setting << " invert " << c.invert;
    }
}

static uint64_t fake_ms;
static uint64_t FakeTicks() { return fake_ms; }

TEST_F(Joystick, PumpPostsButtonsAndAxes)
{
    // The pump reads the joystick once the tic clock is past 0.
    fake_ms = 5000;
    I_SetTickSource(FakeTicks);
    // Called for its effect, as the result is dropped. The clock then moves on by 1000 ms, which
    // is 35 tics at 35 a second, so the pump no longer sees tic 0.
    I_TicsSinceStart();
    fake_ms += 1000;

    joystick_strafe_axis = JOY_BUTTON_PAIR | 7 | (8 << 8);
    joystick_y_invert = 1;
    // Virtual button 2 still reads physical 2 as well, so that one press sets two bits.
    joystick_physical_buttons[0] = 2;      // virtual 0 reads physical 2
    Open();
    ASSERT_TRUE(I_JoystickOpen());

    SDL_JoystickSetVirtualAxis(handle, 0, -20000);
    SDL_JoystickSetVirtualAxis(handle, 1, 15000);
    SDL_JoystickSetVirtualButton(handle, 2, 1);
    SDL_JoystickSetVirtualButton(handle, 11, 1);   // virtual 11 is physical 11
    SDL_JoystickSetVirtualButton(handle, 8, 1);    // serves the strafe pair only
    std::vector<InputEvent> events = Pump();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, EV_JOYSTICK);
    // Bits 0 and 2 both come from physical button 2, and bit 11 from button 11: 1 + 4 + 2048 =
    // 2053. Bit 8 is absent although button 8 is down, as the strafe pair claims it.
    EXPECT_EQ(events[0].data1, (1 << 0) | (1 << 2) | (1 << 11));
    EXPECT_EQ(events[0].data2, -20000);
    EXPECT_EQ(events[0].data3, -15000);
    EXPECT_EQ(events[0].data4, 32767);

    // The menus hold the joystick back until their mark has passed.
    int32_t saved_mark = joystickWaitUntil;
    // A mark equal to the present tic still holds the joystick back; the clock has to go past it.
    joystickWaitUntil = int32_t(I_TicsSinceStart());
    EXPECT_TRUE(Pump().empty());
    // 1000 / 35 is 28 in whole numbers, so this adds 29 ms, just over one tic of 28.57 ms.
    fake_ms += 1000 / 35 + 1;
    // Nothing on the device has changed since the first pump, yet an event comes: the state is
    // posted again and not only on a change.
    EXPECT_EQ(Pump().size(), 1u);
    joystickWaitUntil = saved_mark;

    I_SetTickSource(nullptr);
}

} // namespace
