// The mouse and gamepad screens and their capture widgets.
#include <cstring>

#include <SDL.h>

#include "d_settings.h"
#include "g_input.h"
#include "i_joystick.h"
#include "i_video.h"
#include "m_misc.h"
#include "setup.h"

struct MouseInput {
    TextWidget widget;
    int       *variable;
    int        check_conflicts;
};

static int *const setupMouseButtons[] = {
    &mouseb_fire, &mouseb_strafe, &mouseb_forward, &mouseb_strafeleft, &mouseb_straferight,
    &mouseb_backward, &mouseb_use, &mouseb_prevweapon, &mouseb_nextweapon,
};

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
    if (input->check_conflicts)
        TS_Notify(&input->widget, "set");
    TS_WindowClose(window);
    return 1;
}

static void StartMouseCapture(MouseInput *input)
{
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
    if (key == KEY_BACKSPACE || key == KEY_DELETE)
        *input->variable = -1;
    return 0;
}

static void MouseInputOnMouse(TextWidget *w, int, int, KeyCode button)
{
    if (button == TS_MOUSE_LEFT)
        StartMouseCapture(reinterpret_cast<MouseInput *>(w));
}

static const WidgetClass mouseInputClass = {
    TS_FocusableAlways, MouseInputMeasure, MouseInputPaint, MouseInputOnKey, TS_FreeNothing,
    MouseInputOnMouse, nullptr, nullptr,
};

static TextWidget *MouseInputCreate(int *variable)
{
    MouseInput *input = static_cast<MouseInput *>(TS_WidgetAlloc(sizeof(MouseInput), &mouseInputClass));
    input->variable = variable;
    TS_Subscribe(&input->widget, "set", ClearMouseButtonConflicts, variable);
    return &input->widget;
}

static void AddMouseRow(TableWidget *t, const char *label, int *variable)
{
    TS_TableAddList(t, &TS_LabelCreate(label)->widget, MouseInputCreate(variable), nullptr);
}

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
    if (SETUP_GameIsLaunchable())
        TS_WindowSetAction(window, TS_ACTION_CENTER, &SETUP_CreateTestAction()->widget);
}

//
// Gamepad
//

struct ValueWidget {
    TextWidget widget;
    int       *variable;
    int        width;
    int        kind;   // 0 axis, 1 button
};

static int PhysicalButton(int value)
{
    return value <= 10 ? joystick_physical_buttons[value] : value;
}

static void ValueMeasure(TextWidget *w)
{
    w->width = reinterpret_cast<ValueWidget *>(w)->width;
    w->height = 1;
}

static void ValuePaint(TextWidget *w)
{
    ValueWidget *vw = reinterpret_cast<ValueWidget *>(w);
    int v = *vw->variable;
    char text[21];
    if (v < 0)
        TS_BoundedCopy(text, "(none)", sizeof(text));
    else if (vw->kind == 1)
        M_FormatBounded(text, sizeof(text), "BUTTON #%i", PhysicalButton(v) + 1);
    else if ((v & 0xf0000) == 0x10000)
        M_FormatBounded(text, sizeof(text), "BUTTONS #%i+#%i", v & 0xff, (v >> 8) & 0xff);
    else if ((v & 0xf0000) == 0x20000)
        M_FormatBounded(text, sizeof(text), "HAT #%i (%s)", v & 0xff,
                        ((v >> 8) & 0xff) == 1 ? "horizontal" : "vertical");
    else
        M_FormatBounded(text, sizeof(text), "AXIS #%i", v);
    TS_WidgetHighlight(w);
    TS_SetForeground(15);
    TS_PaintText(text);
    TS_PaintBlanks(vw->width - (int)TS_Utf8Length(text));
}

static int ValueOnKey(TextWidget *w, KeyCode key)
{
    ValueWidget *vw = reinterpret_cast<ValueWidget *>(w);
    if (key == KEY_ENTER) {
        TS_MessageWindow(nullptr, "Please configure a controller first!");
        return 1;
    }
    if (key == KEY_BACKSPACE || key == KEY_DELETE)
        *vw->variable = -1;
    return 0;
}

static const WidgetClass valueClass = {
    TS_FocusableAlways, ValueMeasure, ValuePaint, ValueOnKey, TS_FreeNothing, nullptr, nullptr, nullptr,
};

static TextWidget *ValueCreate(int *variable, int width, int kind)
{
    ValueWidget *w = static_cast<ValueWidget *>(TS_WidgetAlloc(sizeof(ValueWidget), &valueClass));
    w->variable = variable;
    w->width = width;
    w->kind = kind;
    return &w->widget;
}

static Button *controllerButton;

static void UpdateControllerLabel()
{
    if (!use_joystick || !joystick_guid || !joystick_guid[0]) {
        TS_ButtonSetText(controllerButton, "None set");
        return;
    }
    const char *name = nullptr;
    if (joystick_index >= 0 && joystick_index < SDL_NumJoysticks()) {
        char guid[33];
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(joystick_index), guid, sizeof(guid));
        if (strcmp(guid, joystick_guid) == 0)
            name = SDL_JoystickNameForIndex(joystick_index);
    }
    TS_ButtonSetText(controllerButton, name ? name : "Not found (device disconnected?)");
}

static void StartControllerDetection(TextWidget *, void *)
{
    bool started = SDL_WasInit(SDL_INIT_JOYSTICK) == 0;
    if (started && SDL_InitSubSystem(SDL_INIT_JOYSTICK) < 0)
        return;
    int count = SDL_NumJoysticks();
    if (count <= 0) {
        TS_MessageWindow(nullptr, "No gamepads or joysticks could be found.\n\n"
                                  "Try configuring your controller from within\n"
                                  "your OS first. Maybe you need to install\n"
                                  "some drivers or otherwise configure it.");
        use_joystick = 0;
        joystick_index = -1;
    } else {
        TS_MessageWindow("Gamepad/Joystick calibration",
                         "Controllers are recognised by the game\nwhen a button is pressed there.");
    }
    UpdateControllerLabel();
    if (started)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void SETUP_OpenGamepadWindow(TextWidget *, void *)
{
    TextWindow *window = TS_WindowCreate("Gamepad/Joystick configuration");
    SETUP_SetHelpPage(window, "/setup-gamepad");
    TableWidget *t = &window->table;
    TS_TableSetColumnCount(t, 6);
    TS_TableSetColumnWidths(t, 18, 10, 1, 15, 10, 0);
    controllerButton = TS_ButtonCreateWithAction("", StartControllerDetection, nullptr);
    TS_TableAddList(t, &TS_LabelCreate("Controller")->widget, &controllerButton->widget, TS_CELL_NEXT_ROW,
                    &TS_SeparatorCreate("Axes")->widget, nullptr);
    struct { const char *label; int *axis; } axes[] = {
        {"Forward/backward", &joystick_y_axis},
        {"Turn left/right", &joystick_x_axis},
        {"Strafe left/right", &joystick_strafe_axis},
    };
    for (auto &a : axes)
        TS_TableAddList(t, &TS_LabelCreate(a.label)->widget, ValueCreate(a.axis, 20, 0), TS_CELL_SPAN_RIGHT,
                        TS_CELL_SPAN_RIGHT, TS_CELL_NEXT_ROW, nullptr);
    TS_TableAdd(t, &TS_SeparatorCreate("Buttons")->widget);
    struct { const char *label; int *variable; } buttons[] = {
        {"Fire/Attack", &joyb_fire}, {"Strafe Left", &joyb_strafeleft}, {"Use", &joyb_use},
        {"Strafe Right", &joyb_straferight}, {"Previous weapon", &joyb_prevweapon},
        {"Strafe", &joyb_strafe}, {"Next weapon", &joyb_nextweapon}, {"Speed", &joyb_speed},
        {"Activate menu", &joyb_menu_activate}, {"Toggle Automap", &joyb_toggle_automap},
    };
    for (auto &b : buttons) {
        if (b.variable == &joyb_speed && joyb_speed >= 20)
            continue;
        TS_TableAddList(t, &TS_LabelCreate(b.label)->widget, ValueCreate(b.variable, 10, 1), TS_CELL_EMPTY,
                        nullptr);
    }
    UpdateControllerLabel();
    if (SETUP_GameIsLaunchable())
        TS_WindowSetAction(window, TS_ACTION_CENTER, &SETUP_CreateTestAction()->widget);
}
