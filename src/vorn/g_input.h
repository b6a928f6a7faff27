// The game's input side: the event responder turns the events the menus did
// not take into key, button and axis state (and acts on the keys that work at
// once), and the tic command builder condenses that state into the console
// player's command for each made tic: all that the play simulation, demos and
// the network ever see of the player's input.
#pragma once

#include <cstdint>

#include "d_event.h"
#include "d_ticcmd.h"
#include "key_codes.h"

// Movement tables. "-turbo" scales the first two; the movement limit of a
// command is always the current run forward speed.
extern int32_t forwardMove[2];   // 25, 50 (walk, run)
extern int32_t sideMove[2];      // 24, 40
extern int32_t angleTurn[3];     // 640, 1280, 320 (walk, run, slow start)

constexpr int32_t NUM_GAME_KEYS     = 256;   // key codes 0-255 are tracked
constexpr int32_t NUM_MOUSE_BUTTONS = 8;
constexpr int32_t NUM_JOY_BUTTONS   = 20;
constexpr int32_t SLOW_TURN_TICS    = 6;     // a turn held for fewer tics than this turns slowly

// Input state, main thread only. G_ClearInputState clears the held state at
// every level load; the other entries keep their values across levels.
extern uint8_t gameKeyDown[NUM_GAME_KEYS];
extern int32_t mouseButtons[NUM_MOUSE_BUTTONS];
extern int32_t joyButtons[NUM_JOY_BUTTONS];
extern int32_t joyXMove, joyYMove, joyStrafeMove;   // axis values of the last joystick event
extern int32_t mouseXMove, mouseYMove;   // scaled motion of the last mouse event, used by one command
extern int32_t weaponCycleRequest;       // -1 previous, +1 next, 0 none
extern int32_t turnHeld;                 // tics a turn key or the joystick x axis has been held
extern int32_t lastSpeed;                // run state of the last command built (0 walk, 1 run)
extern int32_t lowResTurning;            // turns are sent in steps of 256
extern int16_t lowResCarry;              // the part of the turn not yet sent
extern int32_t rememberedRunButton;      // joyb_speed saved by the always-run toggle; 2 at start
extern int32_t testControlsSpeed;        // |horizontal motion| of the last mouse event with "-testcontrols"
extern int32_t vileBombKeyDown;          // "key_qel_vilebomb" held (read by the player think)

// The settings this module reads and owns. Keys hold KeyCodes; button
// variables a button number, -1 for none. A run key of 256 or more, or a
// run joystick button of 20 or more, means always run.
extern KeyCode key_right;            // 174
extern KeyCode key_left;             // 172
extern KeyCode key_up;               // 'w'
extern KeyCode key_down;             // 's'
extern KeyCode key_strafeleft;       // 'a'
extern KeyCode key_straferight;      // 'd'
extern KeyCode key_fire;             // 157 ctrl
extern KeyCode key_use;              // ' '
extern KeyCode key_strafe;           // 184 alt
extern KeyCode key_speed;            // 182 shift
extern int     mouseb_fire;          // 0
extern int     mouseb_strafe;        // 1
extern int     mouseb_forward;       // 2
extern int     joyb_fire;            // 0
extern int     joyb_strafe;          // 1
extern int     joyb_use;             // 3
extern int     joyb_speed;           // 29
extern int     joyb_strafeleft;      // -1
extern int     joyb_straferight;     // -1
extern int     mouseb_strafeleft;    // -1
extern int     mouseb_straferight;   // -1
extern int     mouseb_use;           // -1
extern int     mouseb_backward;      // -1
extern int     dclick_use;           // 1
extern KeyCode key_pause;            // 255
extern KeyCode key_message_refresh;  // 13 enter
extern int     mouse_sensitivity;    // 5
extern KeyCode key_spy;              // 216 F12

extern KeyCode key_weapon1;        // '1' ... key_weapon8 '8'
extern KeyCode key_weapon2;
extern KeyCode key_weapon3;
extern KeyCode key_weapon4;
extern KeyCode key_weapon5;
extern KeyCode key_weapon6;
extern KeyCode key_weapon7;
extern KeyCode key_weapon8;
extern KeyCode key_prevweapon;     // 0
extern KeyCode key_nextweapon;     // 0
extern int     joyb_prevweapon;    // -1
extern int     joyb_nextweapon;    // -1
extern int     mouseb_prevweapon;  // 4
extern int     mouseb_nextweapon;  // 3

// The loop interface's BuildTicCommand routine: the console player's command
// for made tic maketic.
void    G_BuildTicCommand(TicCommand *cmd, int32_t maketic);
// The game's event responder, for events the menus did not take; 1 when consumed.
int32_t G_HandleEvent(const InputEvent *event);

// Clears the key-down flags, the mouse and joystick buttons, the joystick
// values and the mouse amounts (the level load does this).
void G_ClearInputState();

// Whether a bound key or button is held. A binding outside the tracked
// range (-1 for none, or a damaged configuration value) is never held.
bool G_KeyHeld(KeyCode key);
bool G_MouseButtonHeld(int button);
bool G_JoyButtonHeld(int button);

// Settings bound to the configuration file; defaults before it is read.
extern KeyCode key_qel_spectator;   // 0
extern KeyCode key_qel_cameraup;    // 0
extern KeyCode key_qel_cameradown;  // 0
extern KeyCode key_qel_freeze;      // 0
extern KeyCode key_qel_buddha;      // 0
extern KeyCode key_qel_notarget;    // 0
extern KeyCode key_qel_autorun;     // 186 caps lock
extern KeyCode key_qel_vilebomb;    // 0
extern KeyCode key_qel_clearmax;    // 0
extern KeyCode key_qel_movetomax;   // 0
extern KeyCode key_qel_demospeed;   // 0
extern KeyCode key_qel_limits;      // 0
extern KeyCode key_qel_mlook;       // 0
extern int     qel_mouselook;       // 0
