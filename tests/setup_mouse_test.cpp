// The gamepad capture widgets against an SDL virtual joystick, headless,
// read back from the cell buffer.
#include <gtest/gtest.h>

#include <SDL.h>

#include "am_map.h"
#include "g_input.h"
#include "i_joystick.h"
#include "m_argv.h"
#include "m_menu.h"
#include "setup.h"
#include "textui_fixture.h"

namespace {

// A virtual pad, made the configured controller; values are set on `stick`
// and read by the setup through its own handle on the same device.
struct Pad {
    SDL_Joystick *stick = nullptr;
    // The SDL device index, which is what joystick_index holds too; events carry the instance ID
    // instead.
    int           index = -1;

    Pad(int axes, int buttons, int hats)
    {
        const char *argv[] = {"qel-setup", "-game", "vorn"};
        M_SetCommandLine(3, argv);
        SETUP_ChooseGame([](const char *) {});
        SETUP_BindAllVariables();
        TF_OpenScreen();
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");   // the dummy window never has focus
        // SDL counts the starts of a subsystem, so this one is balanced by the quit in the
        // destructor.
        EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, hats);
        EXPECT_GE(index, 0) << SDL_GetError();
        stick = SDL_JoystickOpen(index);
        // These two make the pad count as configured. Tests of the other case undo them after
        // construction.
        joystick_index = index;
        use_joystick = 1;
    }
    // The order matters: the windows go first while the device still exists, then the handle is
    // closed before the device is detached. Flushing the queue keeps button and axis events of
    // this pad from reaching the next one.
    ~Pad()
    {
        TF_CloseAllWindows();
        SDL_JoystickClose(stick);
        SDL_JoystickDetachVirtual(index);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    void Axis(int axis, int value)
    {
        // SDL only notes the new value here; the update that follows makes it visible to anyone
        // reading the joystick.
        SDL_JoystickSetVirtualAxis(stick, axis, (Sint16)value);
        SDL_JoystickUpdate();
    }
    void Button(int button, int down)
    {
        SDL_JoystickSetVirtualButton(stick, button, (Uint8)down);
        SDL_JoystickUpdate();
    }
    void Hat(int hat, int value)
    {
        SDL_JoystickSetVirtualHat(stick, hat, (Uint8)value);
        SDL_JoystickUpdate();
    }
    // Builds an event to hand straight to a filter. It is not queued and does not change the pad's
    // state, so a button "pressed" this way is not seen as held.
    SDL_Event Press(int button) const
    {
        SDL_Event e{};
        e.type = SDL_JOYBUTTONDOWN;
        e.jbutton.which = SDL_JoystickInstanceID(stick);
        e.jbutton.button = (Uint8)button;
        return e;
    }
};

bool Shows(const char *text)
{
    // Paints first, because the dump shows the cell buffer as last painted.
    TS_DesktopPaint();
    return TF_Dump().find(text) != std::string::npos;
}

// A direction of 1 asks for the vertical axis ("up") and 0 for the horizontal one.
TextWidget *AxisWindow(int *axis, int *invert, int direction)
{
    TextWindow *w = TS_WindowCreate("Axes");
    TextWidget *widget = SETUP_AxisInputCreate(axis, invert, direction);
    TS_TableAdd(&w->table, widget);
    return widget;
}

}   // namespace

TEST(SetupGamepad, CalibrationTakesTheAxisMovedMostAndIgnoresUncentredOnes)
{
    // The largest movement wins by size and its sign gives invert: -20000 on the "up" prompt is
    // the normal direction, 20000 is inverted. In the last row 12000 beats 9000, so axis 0 is
    // taken.
    struct Case {
        int         start0;          // axis 0 when the stick should be centred
        int         push0, push1;    // axes 0 and 1 when the confirm button is pressed
        int         axis, invert;
        const char *shown;
    } cases[] = {
        {0, 0, -20000, 1, 0, "AXIS #1"},
        {0, 0, 20000, 1, 1, "AXIS #1"},
        {7000, 30000, -9000, 1, 0, "AXIS #1"},   // axis 0 was off centre: ignored
        {0, -12000, 9000, 0, 0, "AXIS #0"},
    };
    for (const Case &c : cases) {
        Pad pad(4, 8, 1);
        joystick_y_axis = -1;
        // Neither 0 nor 1, so a correct result can only come from the calibration writing it.
        joystick_y_invert = 5;
        TextWidget *w = AxisWindow(&joystick_y_axis, &joystick_y_invert, 1);
        EXPECT_TRUE(Shows("(none)"));
        EXPECT_EQ(TS_WidgetOnKey(w, KEY_ENTER), 1);
        EXPECT_TRUE(Shows("Center the D-pad or joystick,"));

        // Set before the first confirmation, which is when the resting positions are taken. In the
        // third row axis 0 rests at 7000, so its later 30000 does not count and the 9000 of axis 1
        // wins.
        pad.Axis(0, c.start0);
        SDL_Event confirm = pad.Press(2);
        // The filter returns 1 for an event it used and 0 for one it passes on. Button 2 confirms
        // here and thereby becomes the confirm button for the next step.
        EXPECT_EQ(SETUP_AxisCalibrationFilter(&confirm, w), 1);
        EXPECT_TRUE(Shows("Push the D-pad or joystick up,"));

        pad.Axis(0, c.push0);
        pad.Axis(1, c.push1);
        // A different button must not end the step, so the same window still waits for button 2
        // afterwards.
        SDL_Event other = pad.Press(3);   // not the confirm button
        EXPECT_EQ(SETUP_AxisCalibrationFilter(&other, w), 0);
        EXPECT_EQ(SETUP_AxisCalibrationFilter(&confirm, w), 1);
        EXPECT_EQ(joystick_y_axis, c.axis) << c.start0 << " " << c.push0 << " " << c.push1;
        EXPECT_EQ(joystick_y_invert, c.invert);
        EXPECT_FALSE(Shows("Gamepad/Joystick calibration"));
        EXPECT_TRUE(Shows(c.shown));
    }
}

TEST(SetupGamepad, ButtonsAndHatsCanActAsAnAxis)
{
    {
        Pad pad(2, 8, 1);
        joystick_x_axis = -1;
        TextWidget *w = AxisWindow(&joystick_x_axis, &joystick_x_invert, 0);
        // With the confirm button given, the centring step is skipped and the first push is asked
        // for at once.
        SETUP_StartAxisCalibration(w, 0, nullptr);   // confirm button already known
        EXPECT_TRUE(Shows("Push the D-pad or joystick to the"));
        SDL_Event confirm = pad.Press(0);
        EXPECT_EQ(SETUP_AxisCalibrationFilter(&confirm, w), 0);   // nothing pushed yet
        // A button held during confirmation stands for the first direction. One button covers one
        // direction only, so a second step asks for the other.
        pad.Button(6, 1);
        EXPECT_EQ(SETUP_AxisCalibrationFilter(&confirm, w), 1);
        EXPECT_TRUE(Shows("right, and press the button."));
        // Button 6 has to be released, and then a confirmation with nothing held leaves the second
        // step waiting.
        pad.Button(6, 0);
        EXPECT_EQ(SETUP_AxisCalibrationFilter(&confirm, w), 0);   // no second button held
        pad.Button(7, 1);
        EXPECT_EQ(SETUP_AxisCalibrationFilter(&confirm, w), 1);
        // The low byte is the first button, 06, the next byte the second, 07, and the 0x10000
        // above them marks a pair of buttons.
        EXPECT_EQ(joystick_x_axis, 0x10706);
        EXPECT_EQ(joystick_x_invert, 0);
        EXPECT_TRUE(Shows("BUTTONS #6+#7"));
    }
    {
        // The first pad was destroyed with its block, so this one starts clean. The axis still
        // holds the button pair, which the hat must replace.
        Pad pad(2, 8, 1);
        TextWidget *w = AxisWindow(&joystick_x_axis, &joystick_x_invert, 0);
        SETUP_StartAxisCalibration(w, 0, nullptr);
        pad.Hat(0, SDL_HAT_RIGHTUP);   // diagonals are passed over
        SDL_Event confirm = pad.Press(0);
        EXPECT_EQ(SETUP_AxisCalibrationFilter(&confirm, w), 0);
        pad.Hat(0, SDL_HAT_RIGHT);
        // A hat covers both directions, so unlike the buttons it is done after one confirmation.
        EXPECT_EQ(SETUP_AxisCalibrationFilter(&confirm, w), 1);
        EXPECT_EQ(joystick_x_axis, 0x20100);
        // Inverted, because the hat was pushed right when the first direction was asked for, just
        // as a positive axis value would be.
        EXPECT_EQ(joystick_x_invert, 1);
        EXPECT_TRUE(Shows("HAT #0 (horizontal)"));
    }
}

TEST(SetupGamepad, CapturesNeedAConfiguredController)
{
    Pad pad(2, 8, 0);
    // Undoes the pad's own set-up, leaving a device that is present but not configured.
    joystick_index = -1;
    TextWidget *axis = AxisWindow(&joystick_y_axis, &joystick_y_invert, 1);
    // The key counts as handled although the capture is refused; the message takes the place of
    // the calibration window.
    EXPECT_EQ(TS_WidgetOnKey(axis, KEY_ENTER), 1);
    EXPECT_TRUE(Shows("Please configure a controller first!"));
    EXPECT_FALSE(Shows("Gamepad/Joystick calibration"));
    // Both captures show the same message, so the first must be gone before the second is tested.
    TF_CloseAllWindows();

    TextWindow *w = TS_WindowCreate("Buttons");
    TextWidget *button = SETUP_JoyButtonInputCreate(&joyb_fire);
    TS_TableAdd(&w->table, button);
    EXPECT_EQ(TS_WidgetOnKey(button, KEY_ENTER), 1);
    EXPECT_TRUE(Shows("Please configure a controller first!"));
    EXPECT_FALSE(Shows("Press the new button"));
    joyb_fire = 0;
    // Clearing a binding needs no controller, so it works even here and sets -1.
    EXPECT_EQ(TS_WidgetOnKey(button, KEY_BACKSPACE), 0);
    EXPECT_EQ(joyb_fire, -1);
}

TEST(SetupGamepad, ButtonCaptureRenumbersAndClearsThePhysicalConflict)
{
    // The same capture runs twice: plain, where the new binding takes the physical button away
    // from fire, and with shift, where both keep it.
    for (int shift = 0; shift <= 1; shift++) {
        Pad pad(2, 16, 0);
        for (int i = 0; i < NUM_VIRTUAL_BUTTONS; i++)
            joystick_physical_buttons[i] = i;
        joyb_fire = 5;   // virtual 5 on physical 3
        joystick_physical_buttons[5] = 3;
        joyb_use = -1;
        joyb_strafe = 12;   // a physical button itself
        joyb_speed = 29;    // always run
        // Unbinding the rest leaves only fire, use and strafe to be numbered.
        joyb_strafeleft = joyb_straferight = joyb_prevweapon = joyb_nextweapon = -1;
        joyb_menu_activate = joyb_toggle_automap = -1;

        TextWindow *w = TS_WindowCreate("Buttons");
        TextWidget *fire = SETUP_JoyButtonInputCreate(&joyb_fire);
        TextWidget *use = SETUP_JoyButtonInputCreate(&joyb_use);
        TS_TableAddList(&w->table, fire, use, nullptr);
        // Buttons are shown counting from one, so physical 3 reads as #4.
        EXPECT_TRUE(Shows("BUTTON #4"));

        SDL_SetModState(shift ? KMOD_LSHIFT : KMOD_NONE);
        EXPECT_EQ(TS_WidgetOnKey(use, KEY_ENTER), 1);
        // Shift is released before the pad's button is pressed, so the choice must be remembered
        // from the moment the capture began.
        SDL_SetModState(KMOD_NONE);
        EXPECT_TRUE(Shows("Press the new button on the controller..."));
        SDL_Event press = pad.Press(3);
        EXPECT_EQ(SETUP_JoyButtonCaptureFilter(&press, use), 1);
        EXPECT_FALSE(Shows("Press the new button"));

        // Use becomes 1 and strafe 2 in both runs: fire losing its binding does not move the
        // others down.
        EXPECT_EQ(joyb_use, 1);
        EXPECT_EQ(joystick_physical_buttons[1], 3);
        EXPECT_EQ(joyb_strafe, 2);
        // Strafe changes its virtual number from 12 to 2 but must still answer to the same button
        // on the pad, so the table entry moves with it.
        EXPECT_EQ(joystick_physical_buttons[2], 12);
        // 29 is a setting and not a button, so renumbering must leave it alone.
        EXPECT_EQ(joyb_speed, 29);
        EXPECT_EQ(joystick_physical_buttons[3], 3);   // unused virtual numbers map to themselves
        EXPECT_EQ(joystick_physical_buttons[10], 10);
        if (shift) {
            EXPECT_EQ(joyb_fire, 0);                  // both keep physical 3
            EXPECT_EQ(joystick_physical_buttons[0], 3);
        } else {
            EXPECT_EQ(joyb_fire, -1);
            EXPECT_TRUE(Shows("(none)"));
        }
        EXPECT_TRUE(Shows("BUTTON #4"));
    }
}

static void PumpEvents()
{
    // Taking the events off the queue is enough to run them through the calibration, so the body
    // is empty; -1 means the queue is drained.
    while (TS_NextEvent() != -1) {
    }
}

TEST(SetupGamepad, AnUnknownControllerIsCalibratedAxisByAxisAfterDetection)
{
    Pad pad(2, 4, 0);
    joystick_x_axis = joystick_y_axis = -1;
    SETUP_OpenGamepadWindow(nullptr, nullptr);
    TS_DesktopPaint();
    TF_Keys({KEY_ENTER});   // the controller button has the focus
    EXPECT_TRUE(Shows("Center the D-pad or joystick,"));
    // Opening the detection turns off the joystick that Pad had turned on, until a controller is
    // found.
    EXPECT_EQ(use_joystick, 0);

    // Unlike Pad::Press, this changes the state of the device, so the events come through SDL's
    // queue as they would from real hardware. The release is sent too, so that the button is not
    // still held in the next step.
    auto press = [&pad](int button) {
        pad.Button(button, 1);
        PumpEvents();
        pad.Button(button, 0);
        PumpEvents();
    };
    press(2);   // detection: no preset for this pad
    EXPECT_EQ(use_joystick, 1);
    EXPECT_EQ(joystick_index, pad.index);
    EXPECT_TRUE(Shows("Push the D-pad or joystick up,"));
    pad.Axis(1, -20000);
    press(2);
    EXPECT_EQ(joystick_y_axis, 1);
    EXPECT_TRUE(Shows("Push the D-pad or joystick to the"));
    // The vertical axis must return to rest, or its 20000 would compete with the equal push on
    // axis 0.
    pad.Axis(1, 0);
    pad.Axis(0, 20000);
    press(2);
    EXPECT_EQ(joystick_x_axis, 0);
    // As with the hat, a positive push on the first horizontal prompt gives an inverted axis.
    EXPECT_EQ(joystick_x_invert, 1);
    EXPECT_FALSE(Shows("Gamepad/Joystick calibration"));
    EXPECT_TRUE(Shows(SDL_JoystickName(pad.stick)));   // the controller button names the pad
}
