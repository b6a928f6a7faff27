// The event pump: SDL input translated into InputEvents.
#include "i_input.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <SDL.h>

#include "i_joystick.h"
#include "i_system.h"
#include "i_video.h"
#include "m_menu.h"
#include "plat_signal.h"

// Used by I_AccelerateMouse: motion beyond mouse_threshold is multiplied by this, motion up to the
// threshold passes unchanged.
float mouse_acceleration = 2.0f;
int   mouse_threshold = 10;
int   vanilla_keyboard_mapping = 1;
int   novert = 1;

WindowState window_state = {0, 0, 1, 0, 0, 0};

// Bit mask of the buttons now held, sent whole with each mouse event.
int32_t mouse_buttons;
// Bit index of the button or wheel direction that last changed, on release as well as on press.
int32_t lastMouseButton;

// Nonzero between I_BeginTextEntry and I_EndTextEntry; key events carry a typed character only
// then.
static int32_t text_entry;
// Motion held back by I_ApplyMouseCarry and added to the next reading.
static int32_t carry_x;
static int32_t carry_y;

// Shifted characters for the vanilla keyboard mapping: every key code 0-127
// shifts to itself but for these (US layout), and the letters to upper case.
namespace {
struct ShiftPair { uint8_t key, shifted; };
struct ShiftTableType { uint8_t c[128]; };
}

static constexpr ShiftPair ShiftExceptions[] = {
    {39, 34}, {44, 60}, {45, 95}, {46, 62}, {47, 63}, {48, 41}, {49, 33},
    {50, 64}, {51, 35}, {52, 36}, {53, 37}, {54, 94}, {55, 38}, {56, 42},
    {57, 40}, {59, 58}, {61, 43}, {92, 33}, {94, 34}, {96, 39},
};

// Built at compile time. The exceptions are written last so that they replace the identity
// entries: 49 ('1') becomes 33 ('!'), while 'a' becomes 'A' in the first pass.
static constexpr ShiftTableType MakeShiftTable()
{
    ShiftTableType table = {};
    for (int i = 0; i < 128; ++i)
        table.c[i] = uint8_t(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i);
    for (const ShiftPair &p : ShiftExceptions)
        table.c[p.key] = p.shifted;
    return table;
}
static constexpr ShiftTableType ShiftTable = MakeShiftTable();

static void Post(int32_t type, int32_t data1, int32_t data2 = 0, int32_t data3 = 0, int32_t data4 = 0)
{
    InputEvent event = {type, data1, data2, data3, data4};
    D_PostEvent(&event);
}

static bool MouseActive()
{
    return use_mouse && !nomouse && window_state.focused;
}

// While no window id is known yet, events of any window are accepted.
static bool OurWindow(uint32_t id)
{
    return window_state.window_id == 0 || id == window_state.window_id;
}

static void HandleWindowEvent(const SDL_WindowEvent &ev)
{
    if (!OurWindow(ev.windowID))
        return;
    switch (ev.event) {
    case SDL_WINDOWEVENT_EXPOSED:
        window_state.exposed = 1;
        break;
    case SDL_WINDOWEVENT_MOVED: {
        SDL_Window *window = SDL_GetWindowFromID(ev.windowID);
        int display = window != nullptr ? SDL_GetWindowDisplayIndex(window) : -1;
        if (display >= 0)
            video_display = display;
        // In full screen the position is not stored, so the windowed position survives for the way
        // back.
        if (!fullscreen) {
            window_position_x = ev.data1;
            window_position_y = ev.data2;
        }
        break;
    }
    case SDL_WINDOWEVENT_RESIZED:
        // The resize is only noted here; each further resize event restarts the time.
        window_state.resize_pending = 1;
        window_state.resize_time = SDL_GetTicks();
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        window_state.not_minimised = 0;
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
        window_state.not_minimised = 1;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        window_state.focused = 1;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        window_state.focused = 0;
        break;
    default:
        break;
    }
}

// Alt+Enter: between desktop fullscreen and a window in the screen's ratio.
static void ToggleFullscreen(uint32_t window_id)
{
    SDL_Window *window = SDL_GetWindowFromID(window_id);
    if (window == nullptr)
        return;
    fullscreen = !fullscreen;
    SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    I_ApplyWindowIcon(window, I_ProgramIcon(), ICON_SIZE, ICON_SIZE);   // again after the switch
    if (fullscreen)
        return;

    // A desktop full-screen window is created at the display's size, so
    // leaving full screen goes back to the configured window size first.
    if (window_width > 0 && window_height > 0)
        SDL_SetWindowSize(window, window_width, window_height);
    int w, h;
    // Reads back the size the window really has, which is also the starting point when no window
    // size is configured, and then fits it to the screen's ratio.
    SDL_GetWindowSize(window, &w, &h);
    int32_t width = w, height = h;
    I_KeepAspect(&width, &height, I_AspectHeight());
    SDL_SetWindowSize(window, width, height);
}

// The character a key types outside the vanilla mapping: return and
// backspace by their symbol, others from the text event SDL queued behind.
static int32_t TypedCharacter(SDL_Keycode sym)
{
    if (sym == SDLK_BACKSPACE)
        return KEY_BACKSPACE;
    if (sym == SDLK_RETURN)
        return KEY_ENTER;
    // Peeking leaves the text event in the queue; the loop in I_PumpEvents later drops it as an
    // unhandled type. This relies on SDL_PumpEvents having queued it before the key press is
    // handled.
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1
        && next.type == SDL_TEXTINPUT) {
        auto c = static_cast<unsigned char>(next.text.text[0]);
        // Accepts exactly one ASCII character; longer text or a multi-byte UTF-8 character types
        // nothing.
        if (c != 0 && c < 128 && next.text.text[1] == '\0')
            return c;
    }
    return 0;
}

// Works from the key's physical position, so the host's keyboard layout has no influence. Modifier
// keys return their own code, and Shift is applied by table to codes 0 to 127 only.
static int32_t VanillaTypedCharacter(const SDL_Keysym &keysym, KeyCode key)
{
    if (key == KEY_CTRL || key == KEY_SHIFT || key == KEY_ALT)
        return key;
    int scancode = keysym.scancode;
    if (scancode < 0 || scancode >= NUM_SCANCODE_KEYS)
        return 0;
    int32_t c = ScancodeKeyTable[scancode];
    if ((keysym.mod & KMOD_SHIFT) && c >= 0 && c <= 127)
        c = ShiftTable.c[c];
    return c;
}

// Posts up to three views of one press: the key by position, the key by layout, and the character
// typed during text entry. Keys that map to KEY_NONE post nothing.
static void HandleKeyDown(const SDL_KeyboardEvent &ev)
{
    const SDL_Keysym &keysym = ev.keysym;
    if ((keysym.scancode == SDL_SCANCODE_RETURN || keysym.scancode == SDL_SCANCODE_KP_ENTER)
        && (keysym.mod & KMOD_ALT)) {
        // an exclusive fullscreen size is set up by the video start only
        if (fullscreen_width == 0 && fullscreen_height == 0)
            ToggleFullscreen(ev.windowID);
        // Alt+Enter is swallowed even when no switch takes place, so the game never sees this
        // press as Enter.
        return;
    }

    KeyCode key = KEY_FromScancode(keysym.scancode);
    int32_t layout_key, typed = 0;
    if (!vanilla_keyboard_mapping) {
        // Key symbols outside ASCII, such as the arrow keys, have no layout key and give 0.
        layout_key = keysym.sym >= 0 && keysym.sym <= 127 ? keysym.sym : 0;
        if (text_entry)
            typed = TypedCharacter(keysym.sym);
    } else {
        layout_key = key;
        if (text_entry)
            typed = VanillaTypedCharacter(keysym, key);
    }
    if (key != KEY_NONE)
        Post(EV_KEYDOWN, key, layout_key, typed);
}

static void HandleMouseButton(const SDL_MouseButtonEvent &ev, bool down)
{
    // SDL numbers the buttons left, middle, right; here bit 0 is left, bit 1 right and bit 2
    // middle.
    static const int32_t remap[3] = {0, 2, 1};
    int index = ev.button - 1;
    if (index < 0 || index > 7)
        return;
    if (index < 3)
        index = remap[index];
    lastMouseButton = index;
    if (down)
        mouse_buttons |= 1 << index;
    else
        mouse_buttons &= ~(1 << index);
    Post(EV_MOUSE, mouse_buttons);
}

// A wheel step has no release of its own, so it is posted as a press of bit 3 or 4 followed at
// once by its release.
static void HandleMouseWheel(const SDL_MouseWheelEvent &ev)
{
    int index = ev.y > 0 ? 3 : 4;
    lastMouseButton = index;
    Post(EV_MOUSE, mouse_buttons | (1 << index));
    mouse_buttons &= ~(1 << index);
    Post(EV_MOUSE, mouse_buttons);
}

// With the default settings 10 stays 10, 25 becomes (25 - 10) * 2 + 10 = 40, and -25 becomes -40.
int32_t I_AccelerateMouse(int32_t amount)
{
    // Widened first, because the magnitude of the lowest int32_t does not fit in 32 bits.
    int64_t magnitude = std::llabs(int64_t(amount));
    if (magnitude <= mouse_threshold)
        return amount;
    double scaled = std::trunc(float(magnitude - mouse_threshold) * mouse_acceleration
                               + float(mouse_threshold));
    // keep absurd settings from overflowing the conversion
    if (!(scaled < 2147483647.0))
        scaled = 2147483647.0;
    // A negative acceleration setting could otherwise turn the motion round.
    if (scaled < 0.0)
        scaled = 0.0;
    int32_t result = int32_t(scaled);
    return amount < 0 ? -result : result;
}

// The fraction f of the current tic that has passed, as a share of one whole tic plus f. At 100
// ms, 3.5 tics have passed, so f is one half and the share is 0.5 / 1.5, a third. As f stays below
// one, the share stays below a half.
Fixed I_MouseCarryShare(uint32_t ms)
{
    Fixed f = Fixed((uint64_t(ms) * 35 % 1000) * FX_UNIT / 1000);
    return FX_Divide(f, FX_UNIT + f);
}

// Splits the motion between now and the next call. With nothing carried and a share of one third,
// a motion of 30 passes on about 20 and keeps about 10. What is kept is exactly what is
// subtracted, so rounding loses no motion.
void I_ApplyMouseCarry(int32_t *dx, int32_t *dy, uint32_t ms)
{
    Fixed q = I_MouseCarryShare(ms);
    *dx += carry_x;
    *dy += carry_y;
    carry_x = FX_Multiply(*dx, q);
    carry_y = FX_Multiply(*dy, q);
    *dx -= carry_x;
    *dy -= carry_y;
}

void I_ResetMouseState()
{
    carry_x = 0;
    carry_y = 0;
    mouse_buttons = 0;
    lastMouseButton = 0;
}

static void ReadSdlMotion(int *dx, int *dy)
{
    SDL_GetRelativeMouseState(dx, dy);
}

static void (*read_motion)(int *dx, int *dy) = ReadSdlMotion;

// Replaces the source of relative motion; nullptr restores SDL.
void I_SetRelativeMouseSource(void (*read)(int *dx, int *dy))
{
    read_motion = read != nullptr ? read : ReadSdlMotion;
}

// The carry comes before the zero test because motion held back earlier may be due even when the
// mouse has not moved. It also precedes acceleration, so the carry is kept in raw units.
static void ReadMouseMotion()
{
    int dx = 0, dy = 0;
    read_motion(&dx, &dy);
    int32_t x = dx, y = dy;
    if (qel_uncapped_fps)
        I_ApplyMouseCarry(&x, &y, I_MillisecondsSinceStart());
    if (x == 0 && y == 0)
        return;
    // SDL counts y downwards, the event counts it upwards.
    Post(EV_MOUSE, mouse_buttons, I_AccelerateMouse(x), -I_AccelerateMouse(y));
}

// Called to turn pending input into posted events: window, key and button events first, then one
// combined mouse motion, then the joystick. Motion therefore goes out with the button state left
// by the events before it.
void I_PumpEvents()
{
    // A stop from outside ends the program as a confirmed quit does; only
    // closing the window asks first.
    if (PLAT_StopSignal() != 0 && !I_ProgramIsExiting()) {
        printf("Quitting on signal %d.\n", PLAT_StopSignal());
        M_QuitNow();
    }
    // Refreshed on each call, so OurWindow follows a window that has been created anew.
    if (game_window.window != nullptr)
        window_state.window_id = SDL_GetWindowID(game_window.window);
    SDL_PumpEvents();

    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
        case SDL_QUIT:
            // A screensaver ends at once, without the question that EV_QUIT leads to.
            if (screensaverMode)
                I_ExitProgram();
            Post(EV_QUIT, 0);
            break;
        case SDL_WINDOWEVENT:
            HandleWindowEvent(ev.window);
            break;
        case SDL_KEYDOWN:
            HandleKeyDown(ev.key);
            break;
        case SDL_KEYUP: {
            KeyCode key = KEY_FromScancode(ev.key.keysym.scancode);
            if (key != KEY_NONE)
                Post(EV_KEYUP, key);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (MouseActive())
                HandleMouseButton(ev.button, ev.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_MOUSEWHEEL:
            if (MouseActive())
                HandleMouseWheel(ev.wheel);
            break;
        default:
            break;
        }
    }

    if (MouseActive())
        ReadMouseMotion();

    // The joystick is left unread until the tic count has passed joystickWaitUntil.
    if (I_JoystickOpen() && int32_t(I_TicsSinceStart()) > joystickWaitUntil)
        I_ReadJoystick();
}

// SDL text input is needed only outside the vanilla mapping, where TypedCharacter reads its
// events; the vanilla mapping derives characters from the scancode. The position arguments are not
// used.
void I_BeginTextEntry(int32_t, int32_t, int32_t, int32_t)
{
    text_entry = 1;
    if (!vanilla_keyboard_mapping)
        SDL_StartTextInput();
}

void I_EndTextEntry()
{
    text_entry = 0;
    if (!vanilla_keyboard_mapping)
        SDL_StopTextInput();
}
