// Map objects: every thing in a level (player bodies, monsters, items,
// decorations, missiles, puffs, blood, fog). Their life: spawning, the per-tic
// thinker with its movement, friction and gravity, removal with the item
// respawn queue of deathmatch, the nightmare respawn, missiles, puffs, blood.
#pragma once

#include <cstdint>

#include "info.h"
#include "m_fixed.h"
#include "p_tick.h"
#include "r_defs.h"
#include "tables.h"

struct PlayerRecord;

// The fields read of every object at every tic come first, close together:
// what the collision checks read of the objects in the cells they walk, and
// what the thinker run reads of every object whether it acts or not (levels
// with thousands of monsters run through all of them each tic). Then what
// the removed records' sweep reads, then the rest.
struct MapObject {
    Thinker        thinker;         // routine P_MapObjectThinker while it lives
    Fixed          x, y, z;         // z: the feet
    int32_t        flags;           // MF_*
    MapObject     *blockNext, *blockPrev;     // its blockmap cell's list
    Fixed          radius, height;
    Fixed          momentumX, momentumY, momentumZ;
    int32_t        tics;            // left in the state; -1 forever
    StateRecord   *state;           // null once the null state was entered
    PlayerRecord  *player;          // set only on player bodies
    // Interpolation (product addition): 1 old values valid, 0 draw at the
    // current position, -1 take no snapshot at the next tic.
    int32_t        interpolate;
    Fixed          oldX, oldY, oldZ;
    BinaryAngle    oldAngle;
    BinaryAngle    angle;
    Fixed          floorHeight, ceilingHeight;   // as the last position check found them
    MapObject     *target;          // chased or attacked; for a missile, who fired it
    MapObject     *tracer;          // second reference (a seeker missile's quarry)
    MapObject     *sectorNext, *sectorPrev;   // its sector's thing list
    Subsector     *subsector;       // contains x, y
    int32_t        sprite;          // SpriteNumber
    int32_t        frame;           // FRAME_NUMBER_MASK, FRAME_FULL_BRIGHT
    int32_t        validCount;
    int32_t        type;            // thing-type row
    ThingTypeInfo *info;
    int32_t        health;
    int32_t        movedir;         // 0-7 compass directions, 8 none
    int32_t        moveCount;       // monster steps left; dead monsters: tics for the nightmare respawn
    int32_t        reactionTime;
    int32_t        threshold;       // tics a monster keeps its target
    int32_t        lastLook;        // player index examined first when looking for targets
    MapThing       spawnPoint;      // zero for objects spawned during play
    // Removal bookkeeping: a removed record is kept readable and unchanged
    // until nothing refers to it any more (see P_RegisterObjectReferences).
    int32_t        removed;         // P_RemoveMapObject ran
    int32_t        sweepMark;       // the sweep that found it referenced
    int32_t        listMark;        // the sweep that found it in a thing list
};

// The head of a map object's record, from its thinker.
inline MapObject *P_ObjectOfThinker(Thinker *thinker)
{
    return reinterpret_cast<MapObject *>(thinker);
}

// Spawn height markers.
constexpr Fixed ONFLOORZ   = INT32_MIN;
constexpr Fixed ONCEILINGZ = INT32_MAX;

constexpr Fixed VIEWHEIGHT = 41 * FX_UNIT;   // standard view height

// Deathmatch item respawn: spawn points of picked-up items, oldest at tail.
constexpr int32_t ITEM_QUEUE_SIZE = 128;
struct ItemRespawnQueue {
    MapThing spawnPoints[ITEM_QUEUE_SIZE];
    int32_t  times[ITEM_QUEUE_SIZE];   // level time when queued
    int32_t  head, tail;               // empty when equal
};
extern ItemRespawnQueue itemRespawnQueue;

// The routine of every map object's thinker.
void P_MapObjectThinker(Thinker *thinker);

// z: a height, ONFLOORZ or ONCEILINGZ. Draws one play random number.
MapObject *P_SpawnMapObject(Fixed x, Fixed y, Fixed z, int32_t type);
void       P_RemoveMapObject(MapObject *object);   // a second call for the same object does nothing
// 1 while the object still exists, 0 when the state chain removed it.
int32_t    P_SetMobjState(MapObject *object, int32_t state);

void P_RespawnQueuedItems();
void P_MoveObjectXY(MapObject *object);
void P_MoveObjectZ(MapObject *object);
void P_RespawnMonsterAtSpawnPoint(MapObject *object);

void P_SpawnMapThing(const MapThing *thing);
void P_SpawnPlayerObject(const MapThing *thing);

void P_SpawnBulletPuff(Fixed x, Fixed y, Fixed z);
void P_SpawnBloodSplat(Fixed x, Fixed y, Fixed z, int32_t damage);

MapObject *P_LaunchMissile(MapObject *source, MapObject *destination, int32_t type);
void       P_LaunchPlayerMissile(MapObject *source, int32_t type);
void       P_AdvanceNewMissile(MapObject *missile);
void       P_DetonateMissile(MapObject *missile);

// The object, or a zeroed stand-in when there is none.
MapObject *P_ObjectOrDummy(MapObject *object);

// Removed map objects stay allocated while anything may still refer to them.
// Live objects' targets and tracers, sector sound targets and the player
// records are scanned by this module; any other module that keeps map object
// pointers across tics (the body queue, the last aim's target...) registers
// its array once here. Registering the same array again does nothing.
void P_RegisterObjectReferences(MapObject **refs, int32_t count);
// For the thinker run, given an unlinked thinker marked for removal: true
// when it is a removed map object, which is then kept until unreferenced.
bool P_RetireRemovedObject(Thinker *thinker);
// Frees the kept records that nothing refers to; the thinker run calls it.
void P_ReleaseRemovedObjects();
// Forgets the removed records (their zone blocks are gone with the level),
// and empties the registered arrays and the player records' bodies and attackers.
void P_ClearRemovedObjects();
