// The configured joystick: found by its GUID, checked against its axes and
// hats, read once per pump into a joystick event.
#include "i_joystick.h"

#include <cstdio>
#include <cstring>

#include <SDL.h>

#include "d_event.h"
#include "i_system.h"

int         use_joystick = 0;
const char *joystick_guid = "";
int         joystick_index = -1;
int         joystick_x_axis = 0;
int         joystick_y_axis = 1;
int         joystick_strafe_axis = -1;
int         joystick_x_invert = 0;
int         joystick_y_invert = 0;
int         joystick_strafe_invert = 0;
int         joystick_physical_buttons[NUM_VIRTUAL_BUTTONS] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// Null while no device is open. The reading functions below test it, so they can be called at any
// time and then give 0 or post nothing.
static SDL_Joystick *joystick;

// The sign is tested first because a negative setting means unused, yet -1 has bit 16 set too and
// would otherwise pass for a pair.
static bool IsButtonPair(int32_t setting)
{
    return setting >= 0 && (setting & JOY_BUTTON_PAIR) != 0;
}

// A setting with both bits 16 and 17 set counts as a button pair, never as a hat.
static bool IsHat(int32_t setting)
{
    return setting >= 0 && !IsButtonPair(setting) && (setting & JOY_HAT) != 0;
}

// The joystick must already be open, since the hat and axis counts come from the device. Button
// pairs pass unchecked because ReadButton gives 0 for a button the device lacks.
static bool AxisSettingValid(int32_t setting)
{
    if (setting < 0 || IsButtonPair(setting))
        return true;
    if (IsHat(setting))
        return (setting & 0xff) < SDL_JoystickNumHats(joystick);
    return setting < SDL_JoystickNumAxes(joystick);
}

static bool GuidsEqual(SDL_JoystickGUID a, SDL_JoystickGUID b)
{
    return memcmp(a.data, b.data, sizeof(a.data)) == 0;
}

void I_InitJoystick()
{
    if (!use_joystick || joystick_guid == nullptr || joystick_guid[0] == '\0')
        return;
    if (SDL_Init(SDL_INIT_JOYSTICK) < 0)
        return;

    SDL_JoystickGUID guid = SDL_JoystickGetGUIDFromString(joystick_guid);
    int count = SDL_NumJoysticks();
    int index = -1;
    // The remembered index is tried first, which decides between two devices of the same model
    // sharing one GUID. Otherwise the first match in SDL's order is taken; joystick_index itself
    // is not updated.
    if (joystick_index >= 0 && joystick_index < count
        && GuidsEqual(SDL_JoystickGetDeviceGUID(joystick_index), guid)) {
        index = joystick_index;
    } else {
        for (int i = 0; i < count; ++i) {
            if (GuidsEqual(SDL_JoystickGetDeviceGUID(i), guid)) {
                index = i;
                break;
            }
        }
        if (index < 0) {
            printf("I_InitJoystick: Couldn't find joystick with GUID \"%s\": "
                   "device not found or not connected?\n", joystick_guid);
            // Each failure from here on undoes the SDL_Init above, as I_CloseJoystick is
            // registered only after full success.
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
            return;
        }
        printf("I_InitJoystick: Joystick moved to index %d.\n", index);
    }

    joystick = SDL_JoystickOpen(index);
    if (joystick == nullptr) {
        printf("I_InitJoystick: Failed to open joystick #%i\n", index);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        return;
    }

    if (!AxisSettingValid(joystick_x_axis) || !AxisSettingValid(joystick_y_axis)
        || !AxisSettingValid(joystick_strafe_axis)) {
        printf("I_InitJoystick: Invalid joystick axis for configured joystick "
               "(run joystick setup again)\n");
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        return;
    }

    // With joystick events enabled, SDL refreshes the device state while its event queue is
    // pumped, so the readers need no update call of their own.
    SDL_JoystickEventState(SDL_ENABLE);
    const char *name = SDL_JoystickName(joystick);
    printf("I_InitJoystick: %s\n", name != nullptr ? name : "");
    // Registered to run on fatal errors too, so the device is closed before either way out calls
    // SDL_Quit.
    I_AddExitFunction(I_CloseJoystick, 1);
}

void I_CloseJoystick()
{
    if (joystick != nullptr) {
        SDL_JoystickClose(joystick);
        joystick = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

bool I_JoystickOpen()
{
    return joystick != nullptr;
}

static int ReadButton(int physical)
{
    if (joystick == nullptr || physical < 0 || physical >= SDL_JoystickNumButtons(joystick))
        return 0;
    return SDL_JoystickGetButton(joystick, physical);
}

// A pair such as 0x10504 reads button 4 as -32767 and button 5 as 32767; 0x20100 reads hat 0
// horizontally.
int32_t I_JoystickAxisValue(int32_t setting, int32_t invert)
{
    if (joystick == nullptr || setting < 0)
        return 0;

    int32_t value = 0;
    if (IsButtonPair(setting)) {
        int first = ReadButton(setting & 0xff);
        int second = ReadButton((setting >> 8) & 0xff);
        // Both buttons held cancel out and leave the value 0.
        if (first && !second)
            value = -32767;
        else if (second && !first)
            value = 32767;
    } else if (IsHat(setting)) {
        int hat = setting & 0xff;
        int direction = (setting >> 8) & 0xff;
        // The hat index is checked again because callers may pass settings that I_InitJoystick
        // never validated.
        Uint8 position = hat < SDL_JoystickNumHats(joystick) ? SDL_JoystickGetHat(joystick, hat) : 0;
        if (direction == JOY_HAT_HORIZONTAL) {
            if (position & SDL_HAT_LEFT)
                value = -32767;
            else if (position & SDL_HAT_RIGHT)
                value = 32767;
        } else if (direction == JOY_HAT_VERTICAL) {
            if (position & SDL_HAT_UP)
                value = -32767;
            else if (position & SDL_HAT_DOWN)
                value = 32767;
        }
    } else {
        value = SDL_JoystickGetAxis(joystick, setting);
        // The dead zone is cut out without rescaling: 10921 gives 0, while 10922 passes unchanged.
        if (value >= -JOY_DEAD_ZONE && value <= JOY_DEAD_ZONE)
            value = 0;
    }
    // Negation happens in 32 bits, so the axis extreme -32768 becomes 32768 without overflow.
    return invert ? -value : value;
}

// A physical button serving one of the axes as half of a button pair.
static bool ServesAxis(int physical)
{
    const int32_t settings[3] = {joystick_x_axis, joystick_y_axis, joystick_strafe_axis};
    for (int32_t setting : settings) {
        if (IsButtonPair(setting)
            && ((setting & 0xff) == physical || ((setting >> 8) & 0xff) == physical))
            return true;
    }
    return false;
}

void I_ReadJoystick()
{
    if (joystick == nullptr)
        return;

    int32_t bits = 0;
    for (int i = 0; i < NUM_JOYSTICK_BUTTONS; ++i) {
        // Virtual buttons 0 to 10 go through the configured mapping; 11 to 19 read the physical
        // button of the same number.
        int physical = i < NUM_VIRTUAL_BUTTONS ? joystick_physical_buttons[i] : i;
        // A button that already moves an axis is left out of the mask, so pressing it does not
        // also fire a button action.
        if (ServesAxis(physical))
            continue;
        if (ReadButton(physical))
            bits |= 1 << i;
    }

    // Posted on every call, even when nothing changed, so the event carries the full current state
    // and not a difference.
    InputEvent event = {};
    event.type = EV_JOYSTICK;
    event.data1 = bits;
    event.data2 = I_JoystickAxisValue(joystick_x_axis, joystick_x_invert);
    event.data3 = I_JoystickAxisValue(joystick_y_axis, joystick_y_invert);
    event.data4 = I_JoystickAxisValue(joystick_strafe_axis, joystick_strafe_invert);
    D_PostEvent(&event);
}
