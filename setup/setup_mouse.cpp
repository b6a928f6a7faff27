// The mouse and gamepad screens and their capture widgets.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <SDL.h>

#include "am_map.h"
#include "g_input.h"
#include "i_input.h"
#include "i_joystick.h"
#include "i_system.h"
#include "i_video.h"
#include "m_config.h"
#include "m_menu.h"
#include "m_misc.h"
#include "setup.h"

// Lets the user bind mouse buttons, controller buttons and controller axes, and recognises known
// controllers. Each binding widget points at its setting; Enter or a left click opens a prompt,
// and a mouse listener or SDL event filter writes the setting and closes it. For controllers, the
// prompt's "closed" signal removes the filter and gives back the joystick and the subsystem
// reference. Detection fills joystick_guid and joystick_index, then applies a preset or calibrates
// the forward and turn axes in a row. Small values in controller button settings are virtual
// numbers, which joystick_physical_buttons turns into real ones.
struct MouseInput {
    // Must stay the first member: the class functions get a TextWidget pointer and cast it to
    // MouseInput.
    TextWidget widget;
    // The setting being edited, not owned. It holds a button number counted from 0, or -1 for
    // none.
    int       *variable;
    // Decided when a capture starts and read when it ends: non-zero takes the button away from
    // other actions.
    int        check_conflicts;
};

// The settings that compete for a mouse button. An action missing here would keep its button when
// another action takes the same one.
static int *const setupMouseButtons[] = {
    &mouseb_fire, &mouseb_strafe, &mouseb_forward, &mouseb_strafeleft, &mouseb_straferight,
    &mouseb_backward, &mouseb_use, &mouseb_prevweapon, &mouseb_nextweapon,
};

// Runs on the "set" signal, after the new value is stored. If Fire is 0 and Use has just been set
// to 0, Fire becomes -1; the variable just set is passed over.
static void ClearMouseButtonConflicts(TextWidget *, void *user)
{
    int *variable = static_cast<int *>(user);
    for (int *other : setupMouseButtons)
        if (other != variable && *other == *variable)
            *other = -1;
}

static int MouseCaptureListener(TextWindow *window, int, int, KeyCode button, void *user)
{
    MouseInput *input = static_cast<MouseInput *>(user);
    *input->variable = button - TS_MOUSE_LEFT;
    // Comes after the store above, because the conflict handler compares the other settings with
    // the new value.
    if (input->check_conflicts)
        TS_Notify(&input->widget, "set");
    TS_WindowClose(window);
    return 1;
}

static void StartMouseCapture(MouseInput *input)
{
    // Holding modifier 0 while starting the capture keeps the other bindings, so one button can
    // serve several actions.
    input->check_conflicts = !TS_ModifierDown(0);
    TextWindow *prompt = TS_MessageWindow(nullptr, "Press the new mouse button...");
    TS_WindowSetMouseListener(prompt, MouseCaptureListener, input);
}

static void MouseInputMeasure(TextWidget *w)
{
    w->width = 8;
    w->height = 1;
}

static void MouseInputPaint(TextWidget *w)
{
    MouseInput *input = reinterpret_cast<MouseInput *>(w);
    char text[20];
    // Stored numbers count from 0 while the numbered text counts from 1: a value of 0 shows as
    // LEFT, 2 as MID and 3 as "BUTTON #4".
    int v = *input->variable;
    if (v < 0)
        TS_BoundedCopy(text, "(none)", sizeof(text));
    else if (v <= 2)
        TS_BoundedCopy(text, v == 0 ? "LEFT" : v == 1 ? "RIGHT" : "MID", sizeof(text));
    else
        M_FormatBounded(text, sizeof(text), "BUTTON #%i", v + 1);
    TS_WidgetHighlight(w);
    TS_SetForeground(15);
    TS_PaintText(text);
    TS_PaintBlanks(8 - (int)TS_Utf8Length(text));
}

static int MouseInputOnKey(TextWidget *w, KeyCode key)
{
    MouseInput *input = reinterpret_cast<MouseInput *>(w);
    if (key == KEY_ENTER) {
        StartMouseCapture(input);
        return 1;
    }
    // Clears the binding without a prompt, and returns 0 although the setting has changed.
    if (key == KEY_BACKSPACE || key == KEY_DELETE)
        *input->variable = -1;
    return 0;
}

static void MouseInputOnMouse(TextWidget *w, int, int, KeyCode button)
{
    if (button == TS_MOUSE_LEFT)
        StartMouseCapture(reinterpret_cast<MouseInput *>(w));
}

// The entries are positional. The free entry does nothing, since a MouseInput holds no memory of
// its own besides the widget.
static const WidgetClass mouseInputClass = {
    TS_FocusableAlways, MouseInputMeasure, MouseInputPaint, MouseInputOnKey, TS_FreeNothing,
    MouseInputOnMouse, nullptr, nullptr,
};

static TextWidget *MouseInputCreate(int *variable)
{
    MouseInput *input = static_cast<MouseInput *>(TS_WidgetAlloc(sizeof(MouseInput), &mouseInputClass));
    input->variable = variable;
    // The variable itself is the signal's user data, so the handler knows which setting to leave
    // alone.
    TS_Subscribe(&input->widget, "set", ClearMouseButtonConflicts, variable);
    return &input->widget;
}

static void AddMouseRow(TableWidget *t, const char *label, int *variable)
{
    TS_TableAddList(t, &TS_LabelCreate(label)->widget, MouseInputCreate(variable), nullptr);
}

// These rows share setupMouseButtons with the main mouse window, so a button captured here can
// clear a binding shown there, such as Fire.
static void OpenMouseExtrasWindow(TextWidget *, void *)
{
    TextWindow *window = TS_WindowCreate("Additional mouse buttons");
    SETUP_SetHelpPage(window, "/setup-mouse");
    TableWidget *t = &window->table;
    TS_TableSetColumnCount(t, 2);
    TS_TableSetColumnWidths(t, 24, 5);
    AddMouseRow(t, "Move backward", &mouseb_backward);
    AddMouseRow(t, "Use", &mouseb_use);
    AddMouseRow(t, "Strafe left", &mouseb_strafeleft);
    AddMouseRow(t, "Strafe right", &mouseb_straferight);
    AddMouseRow(t, "Previous weapon", &mouseb_prevweapon);
    AddMouseRow(t, "Next weapon", &mouseb_nextweapon);
}

void SETUP_OpenMouseWindow(TextWidget *, void *)
{
    TextWindow *window = TS_WindowCreate("Mouse configuration");
    SETUP_SetHelpPage(window, "/setup-mouse");
    TableWidget *t = &window->table;
    TS_TableSetColumnCount(t, 2);
    // Each check box is followed by a span marker to fill the second column, and the null ends the
    // list. The vertical movement box is inverted: ticked means novert is 0.
    TS_TableAddList(t, &TS_CheckBoxCreate("Enable mouse", &use_mouse)->widget, TS_CELL_SPAN_RIGHT,
                    &TS_InvertedCheckBoxCreate("Allow vertical mouse movement", &novert)->widget, TS_CELL_SPAN_RIGHT,
                    &TS_CheckBoxCreate("Grab mouse in windowed mode", &grabmouse)->widget, TS_CELL_SPAN_RIGHT,
                    &TS_CheckBoxCreate("Double click acts as \"use\"", &dclick_use)->widget, TS_CELL_SPAN_RIGHT,
                    &TS_SeparatorCreate("Mouse motion")->widget,
                    &TS_LabelCreate("Speed")->widget, &TS_IntSpinCreate(&mouse_sensitivity, 1, 256)->widget,
                    &TS_LabelCreate("Acceleration")->widget,
                    &TS_FloatSpinCreate(&mouse_acceleration, 1.0f, 5.0f)->widget,
                    &TS_LabelCreate("Acceleration threshold")->widget,
                    &TS_IntSpinCreate(&mouse_threshold, 0, 32)->widget,
                    &TS_SeparatorCreate("Buttons")->widget, nullptr);
    AddMouseRow(t, "Fire/Attack", &mouseb_fire);
    AddMouseRow(t, "Move forward", &mouseb_forward);
    AddMouseRow(t, "Strafe on", &mouseb_strafe);
    TS_TableAdd(t, &TS_ButtonCreateWithAction("More controls...", OpenMouseExtrasWindow, nullptr)->widget);
    // Testing runs the game, so the action is offered just when its program can be executed.
    if (SETUP_GameIsLaunchable())
        TS_WindowSetAction(window, TS_ACTION_CENTER, &SETUP_CreateTestAction()->widget);
}

//
// Known controllers
//

struct PresetEntry {
    // The setting's name in the configuration; null ends a list.
    const char *name;
    // For "joyb_" names a value of 0 or more is a physical button number, which ApplyList turns
    // into a virtual one. Other values are stored as they are.
    int         value;
};

// In these lists the order of the "joyb_" entries counts, because ApplyList hands out virtual
// numbers from first to last.
static const PresetEntry listA[] = {
    {"joystick_x_axis", 0x10507}, {"joystick_y_axis", 0x10604}, {"joyb_fire", 15}, {"joyb_speed", 14},
    {"joyb_use", 13}, {"joyb_jump", 12}, {"joyb_strafeleft", 8}, {"joyb_straferight", 9},
    {"joyb_prevweapon", 10}, {"joyb_nextweapon", 11}, {"joyb_menu_activate", 3}, {nullptr, 0}};
static const PresetEntry listB[] = {
    {"joystick_x_axis", 0x20100}, {"joystick_y_axis", 0x20200}, {"joyb_fire", 2}, {"joyb_speed", 0},
    {"joyb_jump", 3}, {"joyb_use", 1}, {"joyb_strafeleft", 6}, {"joyb_straferight", 7},
    {"joyb_prevweapon", 4}, {"joyb_nextweapon", 5}, {"joyb_menu_activate", 9}, {nullptr, 0}};
static const PresetEntry listC[] = {
    {"joystick_x_axis", 0x10302}, {"joystick_y_axis", 0x10001}, {"joyb_fire", 9}, {"joyb_speed", 10},
    {"joyb_use", 5}, {"joyb_prevweapon", 7}, {"joyb_nextweapon", 6}, {"joyb_menu_activate", 9}, {nullptr, 0}};
static const PresetEntry listD[] = {
    {"joystick_x_axis", 0x20100}, {"joystick_y_axis", 0x20200}, {"joystick_strafe_axis", 2}, {"joyb_fire", 2},
    {"joyb_speed", 0}, {"joyb_jump", 3}, {"joyb_use", 1}, {"joyb_prevweapon", 4}, {"joyb_nextweapon", 5},
    {"joyb_menu_activate", 9}, {nullptr, 0}};
static const PresetEntry listE[] = {
    {"joystick_x_axis", 0x20100}, {"joystick_y_axis", 0x20200}, {"joyb_fire", 2}, {"joyb_speed", 0},
    {"joyb_jump", 3}, {"joyb_use", 1}, {"joyb_strafeleft", 4}, {"joyb_straferight", 5},
    {"joyb_menu_activate", 7}, {"joyb_prevweapon", 6}, {nullptr, 0}};
static const PresetEntry listF[] = {
    {"joystick_x_axis", 0x20100}, {"joystick_y_axis", 0x20200}, {"joyb_fire", 0}, {"joyb_speed", 1},
    {"joyb_jump", 3}, {"joyb_use", 2}, {"joyb_strafeleft", 6}, {"joyb_straferight", 7},
    {"joyb_prevweapon", 4}, {"joyb_nextweapon", 5}, {"joyb_menu_activate", 11}, {nullptr, 0}};
static const PresetEntry listG[] = {
    {"joystick_x_axis", 0}, {"joystick_y_axis", 1}, {"joyb_fire", 3}, {"joyb_speed", 2}, {"joyb_use", 1},
    {"joyb_jump", 0}, {"joyb_strafeleft", 6}, {"joyb_straferight", 7}, {"joyb_prevweapon", 4},
    {"joyb_nextweapon", 5}, {"joyb_menu_activate", 9}, {nullptr, 0}};
static const PresetEntry listH[] = {
    {"joystick_x_axis", 0}, {"joystick_y_axis", 1}, {"joyb_use", 0}, {"joyb_speed", 1}, {"joyb_jump", 2},
    {"joyb_fire", 3}, {"joyb_strafeleft", 4}, {"joyb_straferight", 5}, {"joyb_prevweapon", 6},
    {"joyb_menu_activate", 7}, {nullptr, 0}};
static const PresetEntry listI[] = {
    {"joystick_x_axis", 0x20100}, {"joystick_y_axis", 0x20200}, {"joyb_fire", 0}, {"joyb_speed", 1},
    {"joyb_use", 2}, {"joyb_jump", 3}, {"joyb_strafeleft", 6}, {"joyb_straferight", 7},
    {"joyb_prevweapon", 4}, {"joyb_nextweapon", 5}, {"joyb_menu_activate", 12}, {nullptr, 0}};
// Settings a list does not name, such as joyb_jump here, are left at the unset value that
// resetList gives them.
static const PresetEntry listJ[] = {
    {"joystick_x_axis", 0}, {"joystick_y_axis", 1}, {"joyb_fire", 0}, {"joyb_strafe", 1}, {"joyb_use", 3},
    {"joyb_speed", 2}, {nullptr, 0}};
static const PresetEntry listK[] = {
    {"joystick_x_axis", 0x20100}, {"joystick_y_axis", 0x20200}, {"joyb_fire", 4}, {"joyb_speed", 1},
    {"joyb_jump", 3}, {"joyb_use", 0}, {"joyb_strafeleft", 6}, {"joyb_straferight", 7},
    {"joyb_prevweapon", 8}, {"joyb_nextweapon", 9}, {"joyb_menu_activate", 11},
    {"joyb_toggle_automap", 10}, {nullptr, 0}};
static const PresetEntry listL[] = {
    {"joystick_x_axis", 0}, {"joystick_y_axis", 1}, {"joyb_fire", 4}, {"joyb_speed", 1}, {"joyb_jump", 3},
    {"joyb_use", 0}, {"joyb_strafeleft", 6}, {"joyb_straferight", 7}, {"joyb_menu_activate", 11},
    {"joyb_toggle_automap", 10}, {nullptr, 0}};

// Clears the axis and button settings and maps the virtual buttons 0 to 9 to themselves. The
// "joystick_physical_button" names do not begin with "joyb_", and the "joyb_" values are negative,
// so ApplyList writes them all unchanged and uses up no virtual number.
static const PresetEntry resetList[] = {
    {"joystick_x_axis", -1}, {"joystick_x_invert", 0}, {"joystick_y_axis", -1}, {"joystick_y_invert", 0},
    {"joystick_strafe_axis", -1}, {"joystick_strafe_invert", 0}, {"joyb_fire", -1}, {"joyb_use", -1},
    {"joyb_strafe", -1}, {"joyb_speed", -1}, {"joyb_strafeleft", -1}, {"joyb_straferight", -1},
    {"joyb_prevweapon", -1}, {"joyb_nextweapon", -1}, {"joyb_jump", -1}, {"joyb_menu_activate", -1},
    {"joyb_toggle_automap", -1}, {"joystick_physical_button0", 0}, {"joystick_physical_button1", 1},
    {"joystick_physical_button2", 2}, {"joystick_physical_button3", 3}, {"joystick_physical_button4", 4},
    {"joystick_physical_button5", 5}, {"joystick_physical_button6", 6}, {"joystick_physical_button7", 7},
    {"joystick_physical_button8", 8}, {"joystick_physical_button9", 9}, {nullptr, 0}};

// Name pattern, then the numbers of axes, buttons and hats, then the list to apply. One name can
// stand in several rows with different numbers, as drivers may report the same device differently.
// Trailing blanks are part of the name and have to match.
static const ControllerPreset controllerPresets[] = {
    {"PLAYSTATION(R)3 Controller", 4, 19, 0, listA},
    {"AIRFLO             ", 4, 13, 1, listB},
    {"Wiimote (*", 6, 26, 0, listC},
    {"Controller (XBOX 360 For Windows)", 5, 10, 1, listD},
    {"Controller (XBOX One For Windows)", 5, 10, 1, listD},
    {"Microsoft X-Box 360 pad", 6, 11, 1, listE},
    {"Microsoft X-Box One pad", 6, 11, 1, listE},
    {"Logitech Dual Action", 4, 12, 1, listF},
    {"USB Vibration Joystick", 4, 12, 1, listG},
    {"USB,2-axis 8-button gamepad  ", 2, 8, 0, listH},
    {"Wireless Controller", 6, 14, 1, listI},
    {"WiseGroup.,Ltd Gameport to USB Controller", 4, 8, 1, listJ},
    {"Gameport to USB Controller", 2, 8, 1, listJ},
    {"8Bitdo NES30 Pro", 4, 16, 1, listK},
    {"8Bitdo NES30 Pro*", 6, 15, 1, listK},
    {"8Bitdo NES30 Pro", 6, 16, 1, listK},
    {"8Bitdo NES30 Pro Joystick", 6, 16, 1, listK},
    {"8Bitdo NES30 Pro", 4, 15, 1, listK},
    {"8Bitdo FC30 Pro", 4, 16, 1, listK},
    {"8Bitdo FC30 Pro*", 6, 15, 1, listK},
    {"8Bitdo FC30 Pro", 6, 16, 1, listK},
    {"8Bitdo FC30 Pro", 4, 15, 1, listK},
    {"8Bitdo SFC30 GamePad*", 4, 16, 1, listL},
    {"8Bitdo SFC30 GamePad*", 6, 16, 1, listL},
    {"8Bitdo SNES30 GamePad*", 4, 16, 1, listL},
    {"SFC30 *", 4, 12, 1, listL},
    {"8Bitdo NES30 GamePad*", 4, 16, 1, listL},
    {"8Bitdo FC30 GamePad*", 4, 16, 1, listL},
    {"NES30*", 4, 12, 1, listL},
    {"FC30*", 4, 12, 1, listL},
};

// A closing '*' makes the pattern a prefix: "NES30*" compares five characters, so "NES30 GamePad"
// matches. Without it the whole name must be equal, case included.
static bool PatternMatches(const char *pattern, const char *name)
{
    size_t n = strlen(pattern);
    if (n > 0 && pattern[n - 1] == '*')
        return strncmp(pattern, name, n - 1) == 0;
    return strcmp(pattern, name) == 0;
}

// Name and all three counts have to agree; the first such row wins. The result points into the
// static table and must not be freed. Null means unknown, and the device's details are then
// printed.
const ControllerPreset *SETUP_FindKnownController(const char *name, int axes, int buttons, int hats)
{
    for (const ControllerPreset &p : controllerPresets)
        if (PatternMatches(p.pattern, name) && p.axes == axes && p.buttons == buttons && p.hats == hats)
            return &p;
    printf("Unknown joystick '%s' with %i axes, %i buttons, %i hats\n", name, axes, buttons, hats);
    printf("Please consider sending in details about your gamepad!\n");
    return nullptr;
}

// Writes a list into the settings, giving each bound "joyb_" entry the next virtual number. With
// listA, joyb_fire 15 makes physical button 15 the target of virtual 0 and stores "0"; joyb_speed
// 14 then becomes virtual 1.
static void ApplyList(const PresetEntry *list)
{
    int virtual_button = 0;
    for (const PresetEntry *e = list; e->name; e++) {
        char text[16];
        // A skipped entry uses no virtual number either, so the entry after it takes the number
        // that speed would have had.
        if (strcmp(e->name, "joyb_speed") == 0 && joyb_speed >= 20)
            continue;   // always run keeps its value
        if (M_StartsWith(e->name, "joyb_") && e->value >= 0) {
            // Keeps a list with more buttons than there are virtual slots from writing past the
            // array.
            if (virtual_button < NUM_VIRTUAL_BUTTONS)
                joystick_physical_buttons[virtual_button] = e->value;
            M_FormatBounded(text, sizeof(text), "%i", virtual_button++);
        } else {
            M_FormatBounded(text, sizeof(text), "%i", e->value);
        }
        // The setting is written as text through its name, so the lists need no pointers to the
        // variables.
        M_SetSettingValue(e->name, text);
    }
}

// The reset comes first, so nothing from an earlier controller remains where the new list is
// silent. In the other order it would wipe out the preset just applied.
void SETUP_ApplyControllerPreset(const ControllerPreset *preset)
{
    ApplyList(resetList);
    ApplyList(preset->list);
}

//
// Gamepad
//

static int PhysicalButton(int value)
{
    // Values up to 10 go through the table and larger ones are already physical: with entry 2
    // holding 7, 2 gives 7, while 14 stays 14. The value must not be negative, so callers test for
    // an unset binding first.
    return value <= 10 ? joystick_physical_buttons[value] : value;
}

// The joystick subsystem is reference-counted by SDL: each dialog takes and
// gives back one reference, so nothing else that uses it is disturbed.
static bool StartJoystickSubsystem()
{
    return SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
}

// Expects the caller to hold a subsystem reference. On failure it shows the message and gives that
// reference back, so the caller just returns on null.
static SDL_Joystick *OpenConfiguredJoystick()
{
    SDL_Joystick *stick = nullptr;
    // The stored index may be -1 or belong to a device since unplugged, so it is checked against
    // the present number of devices.
    if (joystick_index >= 0 && joystick_index < SDL_NumJoysticks())
        stick = SDL_JoystickOpen(joystick_index);
    if (!stick) {
        TS_MessageWindow(nullptr, "Please configure a controller first!");
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    return stick;
}

// The counterpart of a successful StartJoystickSubsystem and OpenConfiguredJoystick. The filter
// goes first because it works on the stick, and the subsystem reference goes last because closing
// the stick still needs it.
static void ReleaseJoystick(SDL_Joystick *stick)
{
    TS_SetEventFilter(nullptr, nullptr);
    if (stick)
        SDL_JoystickClose(stick);
    SDL_JoystickEventState(SDL_DISABLE);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// Hands the label back through the pointer so that SetAxisState can change the instruction while
// the window stays open.
static TextWindow *OpenCalibrationWindow(Label **label, const char *text)
{
    TextWindow *window = TS_WindowCreate("Gamepad/Joystick calibration");
    TS_TableAdd(&window->table, &TS_StrutCreate(0, 1)->widget);
    *label = TS_LabelCreate(text);
    TS_TableAdd(&window->table, &(*label)->widget);
    TS_TableAdd(&window->table, &TS_StrutCreate(0, 1)->widget);
    TS_WindowSetAction(window, TS_ACTION_LEFT, nullptr);
    TS_WindowSetAction(window, TS_ACTION_RIGHT, nullptr);
    TS_WindowSetAction(window, TS_ACTION_CENTER, &TS_AbortActionCreate(window)->widget);
    return window;
}

//
// Axis capture
//

static const char centreText[] = "Center the D-pad or joystick,\nand press a button.";

struct AxisInput {
    // Must stay the first member, as the axis functions cast the widget pointer to AxisInput.
    TextWidget    widget;
    // Receives the axis number, or a button pair or hat marked by its flag bits; -1 means none.
    int          *variable;
    // Set to 1 when pushing up or left gave a positive axis value, or when the hat was pressed
    // down or right.
    int          *invert;
    int           direction;   // 1 forward/backward, 0 the others
    // The window, label and joystick below are set during a calibration and cleared by
    // EndAxisCalibration.
    TextWindow   *window;
    Label        *label;
    SDL_Joystick *joystick;
    int          *uncentered;   // one flag per axis, ignored by the next step
    // Number of flags in uncentered.
    int           num_axes;
    // Called after a completed calibration, once its window is closed; may be null. A cancelled
    // calibration does not call it.
    void        (*on_done)();
    // The button that confirms each step. HeldButton leaves it out, since it is down at the very
    // moment the other buttons are read.
    int           confirm_button;
    int           state;       // 0 centre, 1 up/left, 2 down/right
};

// Called while the user holds the stick centred. An axis that is far from zero at that moment,
// such as a trigger resting at one end, would otherwise win the search for the largest movement.
static void MarkUncenteredAxes(AxisInput *input)
{
    int axes = SDL_JoystickNumAxes(input->joystick);
    free(input->uncentered);
    input->num_axes = axes > 0 ? axes : 0;
    // One element more than needed, so that a device without axes still gets a real allocation and
    // a null result means failure.
    input->uncentered = static_cast<int *>(calloc(input->num_axes + 1, sizeof(int)));
    if (!input->uncentered)
        abort();
    for (int i = 0; i < axes; i++) {
        int value = SDL_JoystickGetAxis(input->joystick, i);
        // 6553 is about a fifth of SDL's full range of 32767; smaller offsets are taken as
        // ordinary drift.
        if (value > 6553 || value < -6553) {
            input->uncentered[i] = 1;
            printf("Ignoring uncentered joystick axis #%i: %i\n", i, value);
        }
    }
}

static void SetAxisState(AxisInput *input, int state)
{
    input->state = state;
    const char *text = centreText;
    if (state == 1)
        text = input->direction ? "Push the D-pad or joystick up,\nand press the button."
                                : "Push the D-pad or joystick to the\nleft, and press the button.";
    else if (state == 2)
        text = input->direction ? "Push the D-pad or joystick down,\nand press the button."
                                : "Push the D-pad or joystick to the\nright, and press the button.";
    // Needs the label of an open window, so the state has to be set before that window is closed.
    TS_LabelSetText(input->label, text);
}

// The first held button other than the confirm button, or -1.
static int HeldButton(AxisInput *input)
{
    int buttons = SDL_JoystickNumButtons(input->joystick);
    // The limit of 256 keeps the number within one byte, the room it has in the packed axis
    // setting.
    for (int b = 0; b < buttons && b < 256; b++)
        if (b != input->confirm_button && SDL_JoystickGetButton(input->joystick, b))
            return b;
    return -1;
}

// State 1: 1 when the axis is set, 2 when a button pair needs its second, 0 nothing found.
static int CalibrateFirstDirection(AxisInput *input)
{
    // Looks at axes, then buttons, then hats, and stops at the first kind that shows a movement.
    // The settings are written only when something is found, so a failed try leaves the old
    // binding.
    SDL_Joystick *stick = input->joystick;
    int best = -1, best_magnitude = 0, best_value = 0;
    for (int i = 0; i < SDL_JoystickNumAxes(stick); i++) {
        // The first test keeps the index inside the flag array if the device reports more axes now
        // than when it was marked.
        if (i < input->num_axes && input->uncentered[i])
            continue;
        int value = SDL_JoystickGetAxis(stick, i);
        int magnitude = value < 0 ? -value : value;
        if (best < 0 || magnitude > best_magnitude) {
            best = i;
            best_magnitude = magnitude;
            best_value = value;
        }
    }
    // The strongest axis must be past 8192, a quarter of the range, to count as pushed. Up and
    // left are expected to be negative: -32768 stores invert 0, 32767 stores invert 1.
    if (best >= 0 && best_magnitude > 8192) {
        *input->variable = best;
        *input->invert = best_value > 0;
        return 1;
    }
    int button = HeldButton(input);
    // A D-pad that reports as buttons. Just the first button is known now; it goes in the low
    // byte, and the second direction adds the other one.
    if (button >= 0) {
        *input->variable = JOY_BUTTON_PAIR | button;
        *input->invert = 0;
        return 2;
    }
    for (int h = 0; h < SDL_JoystickNumHats(stick) && h < 256; h++) {
        int hat = SDL_JoystickGetHat(stick, h);
        // Comparing with single directions passes over diagonals, where SDL combines two direction
        // bits.
        if (hat == SDL_HAT_UP || hat == SDL_HAT_DOWN) {
            *input->variable = JOY_HAT | (JOY_HAT_VERTICAL << 8) | h;
            *input->invert = hat == SDL_HAT_DOWN;
            return 1;
        }
        // Whether the hat is bound as horizontal or vertical follows from the way it was pressed,
        // not from the direction asked for.
        if (hat == SDL_HAT_LEFT || hat == SDL_HAT_RIGHT) {
            *input->variable = JOY_HAT | (JOY_HAT_HORIZONTAL << 8) | h;
            *input->invert = hat == SDL_HAT_RIGHT;
            return 1;
        }
    }
    return 0;
}

// Moves the calibration on by one step for each press of the confirm button. Returns 1 when the
// press was used and 0 when it was ignored or nothing was found, in which case the user can try
// the same step again.
int SETUP_AxisCalibrationFilter(SDL_Event *event, void *user)
{
    AxisInput *input = static_cast<AxisInput *>(user);
    if (event->type != SDL_JOYBUTTONDOWN)
        return 0;
    // Here any button will do: it becomes the confirm button, and the resting positions are taken
    // at the same moment.
    if (input->state == 0) {
        input->confirm_button = event->jbutton.button;
        MarkUncenteredAxes(input);
        SetAxisState(input, 1);
        return 1;
    }
    // From now on the press must come from the opened device and be the same button, so that D-pad
    // buttons can be held without ending the step.
    if (event->jbutton.which != SDL_JoystickInstanceID(input->joystick) ||
        event->jbutton.button != input->confirm_button)
        return 0;
    if (input->state == 1) {
        int found = CalibrateFirstDirection(input);
        if (found == 0)
            return 0;
        if (found == 2) {
            SetAxisState(input, 2);
            return 1;
        }
    } else {
        // Second half of a button pair: the button goes into the next byte beside the first. With
        // 4 stored and 6 held, the setting later shows as "BUTTONS #4+#6".
        int button = HeldButton(input);
        if (button < 0)
            return 0;
        *input->variable |= JOY_BUTTON_PAIR | (button << 8);
    }
    SetAxisState(input, 0);
    // The callback may start another calibration with its own filter and window. It therefore runs
    // after the close, whose cleanup would otherwise remove the new filter.
    void (*on_done)() = input->on_done;
    TS_WindowClose(input->window);
    if (on_done)
        on_done();
    return 1;
}

// Runs when the window closes, after success or cancelling. Clearing the pointers keeps AxisFree
// from freeing the flags twice and leaves nothing pointing at closed objects.
static void EndAxisCalibration(TextWidget *, void *user)
{
    AxisInput *input = static_cast<AxisInput *>(user);
    free(input->uncentered);
    input->uncentered = nullptr;
    input->num_axes = 0;
    ReleaseJoystick(input->joystick);
    input->joystick = nullptr;
    input->window = nullptr;
    input->label = nullptr;
}

// Takes an axis widget made by SETUP_AxisInputCreate. A button of 0 or more is the confirm button
// already known from detection; -1 lets the user pick it with the first press.
void SETUP_StartAxisCalibration(TextWidget *widget, int button, void (*on_done)())
{
    AxisInput *input = reinterpret_cast<AxisInput *>(widget);
    if (!StartJoystickSubsystem())
        return;
    // On null the subsystem reference has already been given back, so there is nothing to undo
    // here.
    input->joystick = OpenConfiguredJoystick();
    if (!input->joystick)
        return;
    SDL_JoystickEventState(SDL_ENABLE);
    input->window = OpenCalibrationWindow(&input->label, centreText);
    input->state = 0;
    // The user has just centred the stick and pressed this button in the detection window, so the
    // centring step is skipped and the first direction is asked for at once.
    if (button >= 0) {
        input->confirm_button = button;
        MarkUncenteredAxes(input);
        SetAxisState(input, 1);
    }
    TS_Subscribe(TS_WindowWidget(input->window), "closed", EndAxisCalibration, input);
    TS_SetEventFilter(SETUP_AxisCalibrationFilter, input);
    input->on_done = on_done;
}

static void AxisMeasure(TextWidget *w)
{
    w->width = 20;
    w->height = 1;
}

static void AxisPaint(TextWidget *w)
{
    int v = *reinterpret_cast<AxisInput *>(w)->variable;
    char text[21];
    // Tested before the flag bits, because -1 has every bit set and would pass for a button pair.
    if (v < 0)
        TS_BoundedCopy(text, "(none)", sizeof(text));
    else if (v & JOY_BUTTON_PAIR)
        M_FormatBounded(text, sizeof(text), "BUTTONS #%i+#%i", v & 0xff, (v >> 8) & 0xff);
    else if (v & JOY_HAT)
        M_FormatBounded(text, sizeof(text), "HAT #%i (%s)", v & 0xff,
                        ((v >> 8) & 0xff) == JOY_HAT_HORIZONTAL ? "horizontal" : "vertical");
    else
        M_FormatBounded(text, sizeof(text), "AXIS #%i", v);
    TS_WidgetHighlight(w);
    TS_SetForeground(15);
    TS_PaintText(text);
    TS_PaintBlanks(w->width - (int)TS_Utf8Length(text));
}

static int AxisOnKey(TextWidget *w, KeyCode key)
{
    if (key == KEY_ENTER) {
        SETUP_StartAxisCalibration(w, -1, nullptr);
        return 1;
    }
    // Unbinds the axis; its invert setting is left as it was.
    if (key == KEY_BACKSPACE || key == KEY_DELETE)
        *reinterpret_cast<AxisInput *>(w)->variable = -1;
    return 0;
}

static void AxisOnMouse(TextWidget *w, int, int, KeyCode button)
{
    if (button == TS_MOUSE_LEFT)
        SETUP_StartAxisCalibration(w, -1, nullptr);
}

// Frees the flags if the widget goes away while a calibration still holds them; otherwise the
// pointer is already null, which free accepts.
static void AxisFree(TextWidget *w)
{
    free(reinterpret_cast<AxisInput *>(w)->uncentered);
}

static const WidgetClass axisInputClass = {
    TS_FocusableAlways, AxisMeasure, AxisPaint, AxisOnKey, AxisFree, AxisOnMouse, nullptr, nullptr,
};

TextWidget *SETUP_AxisInputCreate(int *variable, int *invert, int direction)
{
    AxisInput *input = static_cast<AxisInput *>(TS_WidgetAlloc(sizeof(AxisInput), &axisInputClass));
    input->variable = variable;
    input->invert = invert;
    input->direction = direction;
    // No real button is -1, so none is taken for the confirm button before one has been chosen.
    input->confirm_button = -1;
    return &input->widget;
}

//
// Gamepad button capture
//

static int *const virtualButtons[] = {
    &joyb_fire, &joyb_use, &joyb_strafe, &joyb_speed, &joyb_strafeleft, &joyb_straferight,
    &joyb_prevweapon, &joyb_nextweapon, &joyb_menu_activate, &joyb_toggle_automap,
};
// Ten actions; an action's position in the list is also the virtual number it gets when a button
// is captured.
constexpr int numVirtualActions = (int)(sizeof(virtualButtons) / sizeof(virtualButtons[0]));

struct JoyButtonInput {
    // Must stay the first member, because the button functions cast the widget pointer to
    // JoyButtonInput.
    TextWidget    widget;
    // Has to point at one of the settings in virtualButtons; a capture for any other ends in
    // I_Error.
    int          *variable;
    TextWindow   *prompt;
    SDL_Joystick *joystick;
    int           check_conflicts;
};

// Gives the actions virtual numbers in list order, so the captured button
// can take its widget's own virtual number without disturbing the others.
static void RenumberVirtualButtons()
{
    // The new table is built aside, because PhysicalButton still reads the old one during the
    // loop. If joyb_use is 5 and entry 5 holds 9, slot 1 gets 9 and joyb_use becomes 1, so the
    // action keeps its real button.
    int map[NUM_VIRTUAL_BUTTONS];
    for (int i = 0; i < numVirtualActions; i++) {
        int x = *virtualButtons[i];
        // Unset actions stay unset, and a speed value above 19 is no button but a mode that has to
        // survive. Their slots map to themselves.
        if (x < 0 || (x > 19 && virtualButtons[i] == &joyb_speed)) {
            map[i] = i;
        } else {
            map[i] = PhysicalButton(x);
            *virtualButtons[i] = i;
        }
    }
    // The last slot belongs to no action in the list and maps to itself.
    map[NUM_VIRTUAL_BUTTONS - 1] = NUM_VIRTUAL_BUTTONS - 1;
    memcpy(joystick_physical_buttons, map, sizeof(map));
}

// Binds the pressed button to the widget's action. If Fire sits on physical button 3 and 3 is
// pressed for Use, Fire becomes -1, joyb_use becomes 1 and slot 1 holds 3.
int SETUP_JoyButtonCaptureFilter(SDL_Event *event, void *user)
{
    JoyButtonInput *input = static_cast<JoyButtonInput *>(user);
    if (event->type != SDL_JOYBUTTONDOWN)
        return 0;
    int pressed = event->jbutton.button;
    // Must come before the binding: afterwards slot numbers equal list positions, so writing this
    // action's slot cannot change another action's button.
    RenumberVirtualButtons();
    int index = -1;
    for (int i = 0; i < numVirtualActions; i++)
        if (virtualButtons[i] == input->variable)
            index = i;
    if (index < 0)
        I_Error("Couldn't find virtual button");
    // Compares physical buttons, since two actions can reach the same one through different slots.
    // The widget's own setting may be cleared here too, which is harmless because it is assigned
    // right after.
    if (input->check_conflicts)
        for (int *other : virtualButtons)
            if (*other >= 0 && !(other == &joyb_speed && *other > 19) && PhysicalButton(*other) == pressed)
                *other = -1;
    *input->variable = index;
    joystick_physical_buttons[index] = pressed;
    TS_WindowClose(input->prompt);
    return 1;
}

// Runs on the prompt's "closed" signal, so a captured button and a closed prompt release the
// joystick in the same way.
static void EndJoyButtonCapture(TextWidget *, void *user)
{
    JoyButtonInput *input = static_cast<JoyButtonInput *>(user);
    ReleaseJoystick(input->joystick);
    input->joystick = nullptr;
    input->prompt = nullptr;
}

void SETUP_StartJoyButtonCapture(TextWidget *widget)
{
    JoyButtonInput *input = reinterpret_cast<JoyButtonInput *>(widget);
    // As with the mouse, holding modifier 0 at the start lets the button stay bound to other
    // actions too.
    input->check_conflicts = !TS_ModifierDown(0);
    if (!StartJoystickSubsystem())
        return;
    input->joystick = OpenConfiguredJoystick();
    if (!input->joystick)
        return;
    input->prompt = TS_MessageWindow(nullptr, "Press the new button on the controller...");
    TS_SetEventFilter(SETUP_JoyButtonCaptureFilter, input);
    TS_Subscribe(TS_WindowWidget(input->prompt), "closed", EndJoyButtonCapture, input);
    SDL_JoystickEventState(SDL_ENABLE);
}

static void JoyButtonMeasure(TextWidget *w)
{
    w->width = 10;
    w->height = 1;
}

static void JoyButtonPaint(TextWidget *w)
{
    // Shows the physical button counted from 1, not the stored virtual number: a setting of 2
    // whose slot holds 7 reads "BUTTON #8".
    int v = *reinterpret_cast<JoyButtonInput *>(w)->variable;
    char text[20];
    if (v < 0)
        TS_BoundedCopy(text, "(none)", sizeof(text));
    else
        M_FormatBounded(text, sizeof(text), "BUTTON #%i", PhysicalButton(v) + 1);
    TS_WidgetHighlight(w);
    TS_SetForeground(15);
    TS_PaintText(text);
    TS_PaintBlanks(10 - (int)TS_Utf8Length(text));
}

static int JoyButtonOnKey(TextWidget *w, KeyCode key)
{
    if (key == KEY_ENTER) {
        SETUP_StartJoyButtonCapture(w);
        return 1;
    }
    if (key == KEY_BACKSPACE || key == KEY_DELETE)
        *reinterpret_cast<JoyButtonInput *>(w)->variable = -1;
    return 0;
}

static void JoyButtonOnMouse(TextWidget *w, int, int, KeyCode button)
{
    if (button == TS_MOUSE_LEFT)
        SETUP_StartJoyButtonCapture(w);
}

static const WidgetClass joyButtonInputClass = {
    TS_FocusableAlways, JoyButtonMeasure, JoyButtonPaint, JoyButtonOnKey, TS_FreeNothing, JoyButtonOnMouse,
    nullptr, nullptr,
};

TextWidget *SETUP_JoyButtonInputCreate(int *variable)
{
    JoyButtonInput *input =
        static_cast<JoyButtonInput *>(TS_WidgetAlloc(sizeof(JoyButtonInput), &joyButtonInputClass));
    input->variable = variable;
    return &input->widget;
}

// Set while the gamepad window is open and null otherwise, so the label update can tell whether
// there is a button to write to.
static Button *controllerButton;
// The button that was pressed to identify the controller; both axis calibrations that follow use
// it for confirming.
static int detection_confirm_button = -1;
static TextWidget *forwardAxisWidget, *turnAxisWidget;

// Second link of the chain after detection: forward first, then turn. It passes no callback, so
// the chain ends there, and it does nothing if the gamepad window has gone.
static void CalibrateNextAxis()
{
    if (turnAxisWidget)
        SETUP_StartAxisCalibration(turnAxisWidget, detection_confirm_button, nullptr);
}

static bool DeviceHasGuid(int index, const char *guid)
{
    if (index < 0 || index >= SDL_NumJoysticks())
        return false;
    // SDL writes a GUID as 32 hexadecimal digits, and one byte is for the closing zero.
    char text[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), text, sizeof(text));
    return strcmp(text, guid) == 0;
}

// The widgets belong to the window that is closing, so the shared pointers are dropped before
// anything can use them again.
static void ForgetGamepadWindow(TextWidget *, void *)
{
    controllerButton = nullptr;
    forwardAxisWidget = turnAxisWidget = nullptr;
}

// Needs the joystick subsystem running to look up the name; callers therefore call it before
// giving back their reference.
static void UpdateControllerLabel()
{
    if (!controllerButton)
        return;
    if (!use_joystick || !joystick_guid || !joystick_guid[0]) {
        TS_ButtonSetText(controllerButton, "None set");
        return;
    }
    const char *name = nullptr;
    // Device numbers can shift when something is plugged in or out, so the name is used only if
    // the GUID at that number still fits.
    if (DeviceHasGuid(joystick_index, joystick_guid))
        name = SDL_JoystickNameForIndex(joystick_index);
    TS_ButtonSetText(controllerButton, name ? name : "Not found (device disconnected?)");
}

struct Detection {
    // Every device that could be opened, since the one to be configured is not known until one of
    // its buttons is pressed.
    std::vector<SDL_Joystick *> sticks;
    TextWindow                 *window;
    // True when detection itself started the subsystem; only then does it shut it down again.
    bool                        started_subsystem;
};
static Detection detection;

// Waits for the first button press and finds the opened stick it came from. That stick becomes the
// configured one, by preset if it is known and by calibration if not.
static int DetectControllerFilter(SDL_Event *event, void *)
{
    if (event->type != SDL_JOYBUTTONDOWN)
        return 0;
    for (size_t i = 0; i < detection.sticks.size(); i++) {
        SDL_Joystick *stick = detection.sticks[i];
        if (SDL_JoystickInstanceID(stick) != event->jbutton.which)
            continue;
        static char guid[33];
        SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(stick), guid, sizeof(guid));
        joystick_guid = M_DuplicateString(guid);
        joystick_index = (int)i;
        // Starting the detection switched the controller off, so it has to be switched on again
        // now that one is chosen.
        use_joystick = 1;
        const ControllerPreset *preset = SETUP_FindKnownController(
            SDL_JoystickName(stick), SDL_JoystickNumAxes(stick), SDL_JoystickNumButtons(stick),
            SDL_JoystickNumHats(stick));
        detection_confirm_button = event->jbutton.button;
        // A known controller needs no calibration. Closing the window also refreshes the label,
        // with the new device already stored.
        if (preset) {
            SETUP_ApplyControllerPreset(preset);
            TS_WindowClose(detection.window);
            return 1;
        }
        // Keep the subsystem (and so the device numbers) across the change of window.
        bool held = StartJoystickSubsystem();
        // The cleanup run by the close may drop the detection's own reference. The one held above
        // bridges the gap until the calibration has taken its own, and is then given back.
        TS_WindowClose(detection.window);
        if (forwardAxisWidget)
            SETUP_StartAxisCalibration(forwardAxisWidget, detection_confirm_button, CalibrateNextAxis);
        if (held)
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        return 1;
    }
    return 0;
}

// The label is updated while the subsystem still runs, because it asks SDL for the device's name.
// After that the sticks are closed and the subsystem is released.
static void EndControllerDetection(TextWidget *, void *)
{
    TS_SetEventFilter(nullptr, nullptr);
    UpdateControllerLabel();
    for (SDL_Joystick *stick : detection.sticks)
        SDL_JoystickClose(stick);
    detection.sticks.clear();
    SDL_JoystickEventState(SDL_DISABLE);
    if (detection.started_subsystem)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    detection.window = nullptr;
}

static void StartControllerDetection(TextWidget *, void *)
{
    // If the subsystem is already running, no reference is taken here and none is given back at
    // the end.
    detection.started_subsystem = SDL_WasInit(SDL_INIT_JOYSTICK) == 0;
    if (detection.started_subsystem && SDL_InitSubSystem(SDL_INIT_JOYSTICK) < 0)
        return;
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        if (SDL_Joystick *stick = SDL_JoystickOpen(i))
            detection.sticks.push_back(stick);
    // Without a device no window is opened and no cleanup signal will come, so the subsystem is
    // given back on the spot.
    if (detection.sticks.empty()) {
        TS_MessageWindow(nullptr, "No gamepads or joysticks could be found.\n\n"
                                  "Try configuring your controller from within\n"
                                  "your OS first. Maybe you need to install\n"
                                  "some drivers or otherwise configure it.");
        use_joystick = 0;
        joystick_index = -1;
        UpdateControllerLabel();
        if (detection.started_subsystem)
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        return;
    }
    SDL_JoystickEventState(SDL_ENABLE);
    TextWindow *window = TS_WindowCreate("Gamepad/Joystick calibration");
    TS_TableAdd(&window->table, &TS_StrutCreate(0, 1)->widget);
    TS_TableAdd(&window->table, &TS_LabelCreate("Center the D-pad or joystick,\nand press a button.")->widget);
    TS_TableAdd(&window->table, &TS_StrutCreate(0, 1)->widget);
    TS_WindowSetAction(window, TS_ACTION_LEFT, nullptr);
    TS_WindowSetAction(window, TS_ACTION_RIGHT, nullptr);
    TS_WindowSetAction(window, TS_ACTION_CENTER, &TS_AbortActionCreate(window)->widget);
    detection.window = window;
    TS_SetEventFilter(DetectControllerFilter, nullptr);
    TS_Subscribe(TS_WindowWidget(window), "closed", EndControllerDetection, nullptr);
    // Cleared until a button is pressed, so a cancelled detection leaves no controller set and the
    // label reads "None set".
    use_joystick = 0;
    joystick_index = -1;
}

void SETUP_OpenGamepadWindow(TextWidget *, void *)
{
    TextWindow *window = TS_WindowCreate("Gamepad/Joystick configuration");
    SETUP_SetHelpPage(window, "/setup-gamepad");
    TableWidget *t = &window->table;
    TS_TableSetColumnCount(t, 6);
    TS_TableSetColumnWidths(t, 18, 10, 1, 15, 10, 0);
    // Created without text; UpdateControllerLabel fills it in further down, once the device has
    // been looked for.
    controllerButton = TS_ButtonCreateWithAction("", StartControllerDetection, nullptr);
    TS_TableAddList(t, &TS_LabelCreate("Controller")->widget, &controllerButton->widget, TS_CELL_NEXT_ROW,
                    &TS_SeparatorCreate("Axes")->widget, nullptr);
    // The forward and turn widgets are kept for the calibration after detection. Strafing has none
    // to keep and is calibrated just when the user selects it.
    struct { const char *label; int *axis, *invert; int direction; TextWidget **keep; } axes[] = {
        {"Forward/backward", &joystick_y_axis, &joystick_y_invert, 1, &forwardAxisWidget},
        {"Turn left/right", &joystick_x_axis, &joystick_x_invert, 0, &turnAxisWidget},
        {"Strafe left/right", &joystick_strafe_axis, &joystick_strafe_invert, 0, nullptr},
    };
    for (auto &a : axes) {
        TextWidget *axis = SETUP_AxisInputCreate(a.axis, a.invert, a.direction);
        if (a.keep)
            *a.keep = axis;
        TS_TableAddList(t, &TS_LabelCreate(a.label)->widget, axis, TS_CELL_SPAN_RIGHT, TS_CELL_SPAN_RIGHT,
                        TS_CELL_NEXT_ROW, nullptr);
    }
    TS_TableAdd(t, &TS_SeparatorCreate("Buttons")->widget);
    struct { const char *label; int *variable; } buttons[] = {
        {"Fire/Attack", &joyb_fire}, {"Strafe Left", &joyb_strafeleft}, {"Use", &joyb_use},
        {"Strafe Right", &joyb_straferight}, {"Previous weapon", &joyb_prevweapon},
        {"Strafe", &joyb_strafe}, {"Next weapon", &joyb_nextweapon}, {"Speed", &joyb_speed},
        {"Activate menu", &joyb_menu_activate}, {"Toggle Automap", &joyb_toggle_automap},
    };
    for (auto &b : buttons) {
        // A speed value of 20 or more stands for always run. Its row is left out, since capturing
        // a button there would replace that mode.
        if (b.variable == &joyb_speed && joyb_speed >= 20)
            continue;
        TS_TableAddList(t, &TS_LabelCreate(b.label)->widget, SETUP_JoyButtonInputCreate(b.variable), TS_CELL_EMPTY,
                        nullptr);
    }
    // Find the configured device again when its number has changed since.
    bool started = StartJoystickSubsystem();
    // The GUID identifies the controller and the index is just its present place. If no device
    // matches, the index stays and the label says that it was not found.
    if (joystick_guid && joystick_guid[0] && !DeviceHasGuid(joystick_index, joystick_guid)) {
        for (int i = 0; i < SDL_NumJoysticks(); i++)
            if (DeviceHasGuid(i, joystick_guid)) {
                joystick_index = i;
                break;
            }
    }
    // Has to come before the reference is given back, as the name is read from SDL.
    UpdateControllerLabel();
    if (started)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    // Without this, a later detection or calibration step would write to widgets of a closed
    // window.
    TS_Subscribe(TS_WindowWidget(window), "closed", ForgetGamepadWindow, nullptr);
    if (SETUP_GameIsLaunchable())
        TS_WindowSetAction(window, TS_ACTION_CENTER, &SETUP_CreateTestAction()->widget);
}
