// The configured joystick: opening it, reading its axes, hats and buttons.
#pragma once

#include <cstdint>

// Settings of the joystick (bound by I_BindJoystickSettings).
// An axis setting: negative is unused; bit 16 set is a pair of buttons (the
// first in bits 0-7, the second in bits 8-15); bit 17 set is a hat (index in
// bits 0-7, direction in bits 8-15: 1 horizontal, 2 vertical); else an axis.
constexpr int NUM_VIRTUAL_BUTTONS = 11;
extern int         use_joystick;            // 0
extern const char *joystick_guid;           // "": the device's SDL GUID as text
extern int         joystick_index;          // -1: where the device was last seen
extern int         joystick_x_axis;         // 0
extern int         joystick_y_axis;         // 1
extern int         joystick_strafe_axis;    // -1
extern int         joystick_x_invert;       // 0
extern int         joystick_y_invert;       // 0
extern int         joystick_strafe_invert;  // 0
// joystick_physical_button0..10: the physical button each virtual button reads (default i)
extern int         joystick_physical_buttons[NUM_VIRTUAL_BUTTONS];

constexpr int32_t JOY_BUTTON_PAIR = 1 << 16;
constexpr int32_t JOY_HAT         = 1 << 17;
constexpr int32_t JOY_HAT_HORIZONTAL = 1;
constexpr int32_t JOY_HAT_VERTICAL   = 2;
constexpr int32_t JOY_DEAD_ZONE   = 10921;   // analog values within +-this read 0
constexpr int32_t NUM_JOYSTICK_BUTTONS = 20; // virtual buttons reported in an event

// Opens the configured joystick; problems print a line and leave none open.
void    I_InitJoystick();
// Exit function: closes the joystick and quits SDL's joystick subsystem.
void    I_CloseJoystick();
// Whether a joystick is open.
bool    I_JoystickOpen();
// The value of an axis setting on the open joystick (0 when none is open).
int32_t I_JoystickAxisValue(int32_t setting, int32_t invert);
// Posts a joystick event with the virtual buttons and the three axes;
// nothing when no joystick is open. Called by the event pump.
void    I_ReadJoystick();
