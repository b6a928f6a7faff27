// Doors: the tagged and keyed doors the line specials start, the manually
// used doors, and the two doors sector specials spawn.
#pragma once

#include <cstdint>

#include "m_fixed.h"
#include "p_tick.h"

struct Line;
struct MapObject;
struct Sector;

// Door mover types.
enum DoorType : int32_t {
    DOOR_NORMAL        = 0,   // open, wait, close
    DOOR_CLOSE_30_OPEN = 1,   // close, wait 1050 tics, open
    DOOR_CLOSE         = 2,
    DOOR_OPEN          = 3,
    DOOR_RAISE_IN_5MIN = 4,   // wait, then as DOOR_NORMAL
    DOOR_BLAZE_RAISE   = 5,   // fast open, wait, fast close
    DOOR_BLAZE_OPEN    = 6,
    DOOR_BLAZE_CLOSE   = 7,
};

constexpr Fixed   DOOR_SPEED    = 2 * FX_UNIT;
constexpr Fixed   DOOR_FAST     = 8 * FX_UNIT;
constexpr int32_t DOOR_TOP_WAIT = 150;

// Saved as it stands: the field order and widths are part of the savegame.
struct DoorMotion {
    Thinker thinker;
    int32_t type;           // DoorType
    Sector *sector;
    Fixed   topHeight;
    Fixed   speed;
    int32_t direction;      // 1 up, -1 down, 0 waiting at the top, 2 waiting before the first opening
    int32_t topWait;        // tics to stay open
    int32_t topCountdown;   // tics left of the current wait
};

void P_DoorMotionThink(Thinker *thinker);

// 1 when at least one tagged sector got a door.
int32_t EV_StartDoor(Line *line, int32_t type);
// As EV_StartDoor, after checking the key the line's special asks of the object's player.
int32_t EV_StartKeyedDoor(Line *line, int32_t type, MapObject *object);
// The door behind the line used by the object.
void EV_VerticalDoor(Line *line, MapObject *object);

void P_SpawnDoorClosingIn30(Sector *sector);
void P_SpawnDoorOpeningIn5Min(Sector *sector);
