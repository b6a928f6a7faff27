// The event pump: SDL's keyboard, mouse, window and joystick input turned into
// InputEvents in the event queue, plus text entry for the menus' text fields.
#pragma once

#include <cstdint>

#include "d_event.h"
#include "m_fixed.h"

// Settings of the input events (bound by I_BindInputSettings).
extern float mouse_acceleration;        // 2.0: motion beyond the threshold is multiplied by this
extern int   mouse_threshold;           // 10
extern int   vanilla_keyboard_mapping;  // 1: keys and typed characters from the scancode alone
extern int   novert;                    // 1: no forward motion from the mouse

// What the pump learns about the game's window, for the video output.
struct WindowState {
    uint32_t window_id;       // SDL id of the game's window, taken by the pump; 0: any window
    int32_t  focused;         // has input focus
    int32_t  not_minimised;   // starts at 1
    int32_t  exposed;         // set when the window was exposed
    int32_t  resize_pending;  // a resize waits to be applied
    uint32_t resize_time;     // SDL's tick count at the last resize
};
// The display index and the window position go to the video settings
// video_display, window_position_x and window_position_y.

extern WindowState window_state;

// Mouse buttons: bit 0 left, 1 right, 2 middle, 3-7 further buttons (3 and 4
// are also the wheel's up and down).
extern int32_t mouse_buttons;
// Index of the last button pressed or released (0 left, 1 right, 2 middle,
// 3 wheel up, 4 wheel down, 5-7 further buttons), for the binding capture.
extern int32_t lastMouseButton;

// Drains SDL's queue into the event queue; called by the tic maker.
void I_PumpEvents();

// Text fields of the menus and chat: typed characters are reported while on.
// The rectangle (screen coordinates of the text being typed) is accepted for
// the callers' sake; the typed characters do not depend on it.
void I_BeginTextEntry(int32_t x1 = 0, int32_t y1 = 0, int32_t x2 = 0, int32_t y2 = 0);
void I_EndTextEntry();

// Mouse arithmetic of the pump, offered to tests.
// Magnitudes above mouse_threshold are accelerated by mouse_acceleration.
int32_t I_AccelerateMouse(int32_t amount);
// Share of the motion carried to the next read with the uncapped frame rate:
// f / (1 + f), f the elapsed fraction of the 35 Hz tic at ms milliseconds.
Fixed   I_MouseCarryShare(uint32_t ms);
// Adds the carried motion to dx and dy, then takes the next carry out of them.
void    I_ApplyMouseCarry(int32_t *dx, int32_t *dy, uint32_t ms);
// Forgets carried motion and button state.
void    I_ResetMouseState();
// For tests: replace SDL's relative mouse motion reading; nullptr restores it.
void    I_SetRelativeMouseSource(void (*read)(int *dx, int *dy));
