// Stand-in for the menus until the real module lands: only the quit prompt, which closing the window or F10 opens and 'y' confirms.
#pragma once

#include <cstdint>

#include "d_event.h"

extern int32_t menuActive;          // a menu or a prompt is up
extern int32_t savePage;            // 0..7, the load/save page shown
extern int32_t joystickWaitUntil;   // the event pump reads the joystick only after this tic

void    M_Init();
int32_t M_HandleEvent(const InputEvent *event);   // 1 when consumed
void    M_TickMenu();
void    M_DrawMenu();
void    M_OpenMenuIfClosed();
// The quit of a confirmed quit prompt: ends the program.
[[noreturn]] void M_QuitNow();
