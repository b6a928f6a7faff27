// Stand-in for the tic command builder and the game's event responder until the real module lands: key states only, empty commands.
#pragma once

#include <cstdint>

#include "d_event.h"
#include "d_ticcmd.h"

// Movement speeds (walk, run); "-turbo" scales them.
extern int32_t forwardMove[2];   // 25, 50
extern int32_t sideMove[2];      // 24, 40

extern int32_t lowResTurning;       // turns are sent in steps of 256
extern int32_t testControlsSpeed;   // last horizontal mouse speed with "-testcontrols"

void    G_BuildTicCommand(TicCommand *cmd, int32_t maketic);
int32_t G_HandleEvent(const InputEvent *event);   // 1 when consumed
