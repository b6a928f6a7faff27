// The product's play modes: the free-flying spectator camera (allowed in
// every kind of game) and the freeze, buddha and no-target toggles (refused
// while a demo records or plays and in network games). The flags themselves
// are the game flow's freeze and spectating words and the console player's
// cheat bits.
#pragma once

#include <cstdint>

#include "m_fixed.h"
#include "tables.h"

struct MapObject;

// The camera the view is drawn from while spectating, and the view the
// renderer drew last (where an interpolated camera frame starts).
struct SpectatorCamera {
    Fixed       x, y, z;          // z: eye height
    BinaryAngle angle;
    Fixed       lastX, lastY, lastZ;
    BinaryAngle lastAngle;
};
extern SpectatorCamera spectatorCamera;

// The camera, for the renderer.
void QEL_GetSpectatorView(Fixed *x, Fixed *y, Fixed *z, BinaryAngle *angle);
// Stores the last drawn view; the renderer calls it every frame.
void QEL_SetSpectatorView(Fixed x, Fixed y, Fixed z, BinaryAngle angle);
// The last drawn view stored by QEL_SetSpectatorView.
void QEL_GetLastDrawnView(Fixed *x, Fixed *y, Fixed *z, BinaryAngle *angle);

// Moves the camera by a tic command's forward and side bytes and its turn.
void QEL_MoveSpectator(int32_t forward, int32_t side, int32_t turn);
// Camera up (up nonzero) or down by amount map units.
void QEL_RaiseSpectator(int32_t up, int32_t amount);
// The player think: while spectator mode is off the camera follows the body
// (its eye at 41 units).
void QEL_FollowWithSpectator(const MapObject *body);

// The toggles, each with its message to the console player. 1 when the mode
// changed, 0 when it was refused (the key's handling ends there).
int32_t QEL_ToggleSpectator();
int32_t QEL_ToggleFreeze();
int32_t QEL_ToggleBuddha();
int32_t QEL_ToggleNoTarget();
