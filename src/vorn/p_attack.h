// Attacks along a straight line: the vertical aim with the target-health
// probe of the crosshair widget, instant-hit shots with their puffs and
// blood, and the use key's reach to special lines.
#pragma once

#include <cstdint>

#include "m_fixed.h"
#include "tables.h"

struct Intercept;
struct MapObject;
struct PlayerRecord;

// Attack state of the last aim or shot. The top and bottom slopes are the
// sight slopes (p_sight.h).
extern MapObject *attackShooter;
extern Fixed      attackRange;   // the puff tells melee hits by it
extern Fixed      shotZ;
extern Fixed      aimSlope;
extern int32_t    hitDamage;
extern MapObject *lineTarget;    // what the last aim found, null when nothing

// Slope to the first shootable object in range, 0 when none (line target
// null). probe: the crosshair's target-health look, which never emulates the
// intercept overrun.
Fixed   P_AimAttack(MapObject *shooter, BinaryAngle angle, Fixed distance, int32_t probe);
// The target-health widget's look along the eye's aim, once a game tic: the
// aim above with probe 1, after which every shared result of aiming and
// tracing is put back as it was, so the widget never changes the world.
void    P_ProbeTargetHealth(MapObject *eye);
// The instant-hit attack along angle and slope, up to distance.
void    P_HitscanAttack(MapObject *shooter, BinaryAngle angle, Fixed distance, Fixed slope, int32_t damage);
// The use key: the first special line within 64 units in front of the player.
void    P_PlayerUse(PlayerRecord *player);

// Traversal callbacks (1 go on, 0 stop).
int32_t PTR_AimCheck(Intercept *intercept);
int32_t PTR_ShotCheck(Intercept *intercept);
int32_t PTR_UseCheck(Intercept *intercept);

// Display name of a thing type for the target-health widget, before text
// replacement; "" for types that have none.
const char *P_TargetNameText(int32_t type);
