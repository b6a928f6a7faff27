// The mouse and gamepad screens and their capture widgets.
#include <cstdio>
#include <cstring>
#include <vector>

#include <SDL.h>

#include "d_settings.h"
#include "g_input.h"
#include "i_joystick.h"
#include "i_video.h"
#include "m_config.h"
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
// Known controllers
//

struct PresetEntry {
    const char *name;
    int         value;
};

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

static const PresetEntry resetList[] = {
    {"joystick_x_axis", -1}, {"joystick_x_invert", 0}, {"joystick_y_axis", -1}, {"joystick_y_invert", 0},
    {"joystick_strafe_axis", -1}, {"joystick_strafe_invert", 0}, {"joyb_fire", -1}, {"joyb_use", -1},
    {"joyb_strafe", -1}, {"joyb_speed", -1}, {"joyb_strafeleft", -1}, {"joyb_straferight", -1},
    {"joyb_prevweapon", -1}, {"joyb_nextweapon", -1}, {"joyb_jump", -1}, {"joyb_menu_activate", -1},
    {"joyb_toggle_automap", -1}, {"joystick_physical_button0", 0}, {"joystick_physical_button1", 1},
    {"joystick_physical_button2", 2}, {"joystick_physical_button3", 3}, {"joystick_physical_button4", 4},
    {"joystick_physical_button5", 5}, {"joystick_physical_button6", 6}, {"joystick_physical_button7", 7},
    {"joystick_physical_button8", 8}, {"joystick_physical_button9", 9}, {nullptr, 0}};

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

static bool PatternMatches(const char *pattern, const char *name)
{
    size_t n = strlen(pattern);
    if (n > 0 && pattern[n - 1] == '*')
        return strncmp(pattern, name, n - 1) == 0;
    return strcmp(pattern, name) == 0;
}

const ControllerPreset *SETUP_FindKnownController(const char *name, int axes, int buttons, int hats)
{
    for (const ControllerPreset &p : controllerPresets)
        if (PatternMatches(p.pattern, name) && p.axes == axes && p.buttons == buttons && p.hats == hats)
            return &p;
    printf("Unknown joystick '%s' with %i axes, %i buttons, %i hats\n", name, axes, buttons, hats);
    printf("Please consider sending in details about your gamepad!\n");
    return nullptr;
}

static void ApplyList(const PresetEntry *list)
{
    int virtual_button = 0;
    for (const PresetEntry *e = list; e->name; e++) {
        char text[16];
        if (strcmp(e->name, "joyb_speed") == 0 && joyb_speed >= 20)
            continue;   // always run keeps its value
        if (M_StartsWith(e->name, "joyb_") && e->value >= 0) {
            if (virtual_button < NUM_VIRTUAL_BUTTONS)
                joystick_physical_buttons[virtual_button] = e->value;
            M_FormatBounded(text, sizeof(text), "%i", virtual_button++);
        } else {
            M_FormatBounded(text, sizeof(text), "%i", e->value);
        }
        M_SetSettingValue(e->name, text);
    }
}

void SETUP_ApplyControllerPreset(const ControllerPreset *preset)
{
    ApplyList(resetList);
    ApplyList(preset->list);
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

struct Detection {
    std::vector<SDL_Joystick *> sticks;
    TextWindow                 *window;
    bool                        started_subsystem;
};
static Detection detection;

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
        use_joystick = 1;
        const ControllerPreset *preset = SETUP_FindKnownController(
            SDL_JoystickName(stick), SDL_JoystickNumAxes(stick), SDL_JoystickNumButtons(stick),
            SDL_JoystickNumHats(stick));
        if (preset)
            SETUP_ApplyControllerPreset(preset);
        TS_WindowClose(detection.window);
        return 1;
    }
    return 0;
}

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
    detection.started_subsystem = SDL_WasInit(SDL_INIT_JOYSTICK) == 0;
    if (detection.started_subsystem && SDL_InitSubSystem(SDL_INIT_JOYSTICK) < 0)
        return;
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        if (SDL_Joystick *stick = SDL_JoystickOpen(i))
            detection.sticks.push_back(stick);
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
