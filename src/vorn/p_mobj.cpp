// Map objects: spawning, the per-tic thinker, removal, missiles, puffs, blood.
#include "p_mobj.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "d_main.h"
#include "d_mode.h"
#include "d_player.h"
#include "deh_main.h"
#include "g_game.h"
#include "i_system.h"
#include "m_random.h"
#include "p_globals.h"
#include "p_anim.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_plats.h"
#include "p_pspr.h"
#include "p_respawn.h"
#include "p_switch.h"
#include "r_main.h"
#include "r_plane.h"
#include "s_sound.h"
#include "st_bar.h"
#include "z_zone.h"

// Spawns map objects, runs them once per tic and takes them out of the level in stages. Spawning
// links the object and adds its thinker, which then moves it horizontally, moves it vertically and
// counts down its state; each step can end in removal, so the next one checks for that first.
// Removal unlinks the object but keeps its record, which passes from pendingRemoved to keptObjects
// and is freed by a sweep once nothing reachable points to it. Random draws come from one shared
// sequence, so adding, dropping or reordering one changes the play that follows.
constexpr Fixed MAXMOVE    = 30 * FX_UNIT;
constexpr Fixed STOPSPEED  = 0x1000;
constexpr Fixed FRICTION   = 0xE800;
constexpr Fixed GRAVITY    = FX_UNIT;
constexpr Fixed FLOATSPEED = 4 * FX_UNIT;

constexpr SoundEffectId SFX_OOF    = 34;
constexpr SoundEffectId SFX_TELEPT = 35;
constexpr SoundEffectId SFX_ITMBK  = 90;

ItemRespawnQueue itemRespawnQueue;

static MapObject dummyObject;

// Removed objects still in the thinker list, and those the thinker run has
// unlinked but that something may still refer to.
static std::unordered_set<const Thinker *> pendingRemoved;
static std::vector<MapObject *>            keptObjects;
struct ReferenceArray {
    MapObject **refs;
    int32_t     count;
};
static std::vector<ReferenceArray> referenceArrays;
// Advanced by each sweep, so marks left by earlier sweeps go stale without being cleared.
static int32_t                     sweepStamp;

// ---- Small rules shared by the spawners ----

// Map thing angles are degrees; 45-degree steps, wrapping at a full turn.
static BinaryAngle AngleOfMapThing(int16_t degrees)
{
    // Integer division drops the remainder: 100 gives 2 steps, or 90 degrees. A negative angle
    // wraps through the unsigned cast, so -45 becomes 315 degrees.
    return static_cast<BinaryAngle>(degrees / 45) * ANG_45;
}

static Fixed SpawnHeightOfType(int32_t type)
{
    return (thing_types[type].flags & MF_SPAWN_ON_CEILING) ? ONCEILINGZ : ONFLOORZ;
}

// Shortens a fresh effect's first frame by up to three tics, to at least one.
static void TrimTics(MapObject *mo)
{
    // A frame with -1 tics, which would otherwise be held for good, also ends up with 1 here.
    mo->tics -= RNG_PlayRandom() & 3;
    if (mo->tics < 1)
        mo->tics = 1;
}

// The lock of forced messages is one flag for all players.
static void ClearMessageLock()
{
    for (PlayerRecord &p : players)
        p.messageLock = 0;
}

// ---- States ----

int32_t P_SetMobjState(MapObject *mo, int32_t row)
{
    // Bounds a chain of zero-tic states that leads back into itself, which would otherwise hang
    // the game.
    int32_t guard = 1000002;
    while (row != S_NULL) {
        if (row < 0 || row >= NUM_STATES)
            I_Error("P_SetMobjState: state %d is outside the state table", row);
        StateRecord *st = &state_table[row];
        mo->state = st;
        mo->tics = st->tics;
        mo->sprite = st->sprite;
        mo->frame = st->frame;
        // The action may set another state on the same object. The loop then judges the tics that
        // call left behind, but goes on from the next state of its own row.
        if (st->action.object)
            st->action.object(mo);
        row = st->next_state;
        if (--guard == 0)
            I_Error("P_SetMobjState: Infinite state cycle detected!");
        // Zero-tic states run through within one call; a count of -1 stops here as well and holds
        // the frame.
        if (mo->tics != 0)
            return 1;
    }
    // Reaching S_NULL removes the object, and the result 0 tells the caller so.
    mo->state = nullptr;
    P_RemoveMapObject(mo);
    return 0;
}

// ---- Spawning and removal ----

MapObject *P_SpawnMapObject(Fixed x, Fixed y, Fixed z, int32_t type)
{
    if (type < 0 || type >= NUM_THING_TYPES)
        I_Error("P_SpawnMapObject: thing type %d does not exist", type);
    MapObject *mo = static_cast<MapObject *>(Z_Malloc(sizeof(MapObject), ZONE_LEVEL, nullptr));
    memset(mo, 0, sizeof(*mo));
    ThingTypeInfo *info = &thing_types[type];
    mo->type = type;
    mo->info = info;
    mo->x = x;
    mo->y = y;
    mo->radius = info->radius;
    mo->height = info->height;
    mo->flags = info->flags;
    mo->health = info->spawn_health;
    // On skill 4 the reaction time keeps the 0 from the memset.
    if (gameFlow.skill != 4)
        mo->reactionTime = info->reaction_time;
    // Drawn for every type, even those that look for nobody, because skipping it would shift all
    // later random numbers.
    mo->lastLook = RNG_PlayRandom() % MAXPLAYERS;

    const int32_t row = info->spawn_state;
    if (row < 0 || row >= NUM_STATES)
        I_Error("P_SpawnMapObject: spawn state %d of thing type %d is outside the state table", row, type);
    // The first state is filled in by hand instead of through P_SetMobjState, so its action does
    // not run at spawn.
    StateRecord *st = &state_table[row];
    mo->state = st;
    mo->tics = st->tics;
    mo->sprite = st->sprite;
    mo->frame = st->frame;

    // Linking sets the subsector, from which the floor and ceiling heights below are read; the
    // special z values in turn need those heights.
    P_LinkThing(mo);
    mo->floorHeight = mo->subsector->sector->floorHeight;
    mo->ceilingHeight = mo->subsector->sector->ceilingHeight;
    if (z == ONFLOORZ)
        mo->z = mo->floorHeight;
    else if (z == ONCEILINGZ)
        mo->z = mo->ceilingHeight - info->height;
    else
        mo->z = z;

    mo->thinker.routine = P_MapObjectThinker;
    mo->interpolate = 0;
    mo->oldX = x;
    mo->oldY = y;
    // Taken from the settled z, not the argument, which may be one of the two special values.
    mo->oldZ = mo->z;
    mo->oldAngle = 0;
    P_AddThinker(&mo->thinker);
    return mo;
}

void P_RemoveMapObject(MapObject *mo)
{
    // A second removal would queue the item again and unlink stale links.
    if (mo->removed || mo == &dummyObject)
        return;
    mo->removed = 1;
    // Dropped items and the two named power-ups do not come back, so they stay out of the respawn
    // queue.
    if ((mo->flags & MF_SPECIAL) && !(mo->flags & MF_DROPPED) && mo->type != MT_INVULNERABILITY && mo->type != MT_INVISIBILITY) {
        ItemRespawnQueue &q = itemRespawnQueue;
        q.spawnPoints[q.head] = mo->spawnPoint;
        q.times[q.head] = gameFlow.levelTime;
        // The mask wraps the index, which requires a power of two as queue size. When head catches
        // up with tail the oldest entry is given up, since equal indexes mean an empty queue.
        q.head = (q.head + 1) & (ITEM_QUEUE_SIZE - 1);
        if (q.head == q.tail)
            q.tail = (q.tail + 1) & (ITEM_QUEUE_SIZE - 1);
    }
    P_UnlinkThing(mo);
    S_StopOriginSound(mo);
    P_MarkThinkerRemoved(&mo->thinker);
    // The record stays allocated, because other objects may still point to it.
    // P_RetireRemovedObject later recognises it by this entry.
    pendingRemoved.insert(&mo->thinker);
}

void P_RespawnQueuedItems()
{
    if (gameFlow.deathmatch != 2 && gameFlow.deathmatch != 3)
        return;
    ItemRespawnQueue &q = itemRespawnQueue;
    // Entries are queued in time order, so testing the oldest is enough. It must have waited 30 *
    // 35 = 1050 tics, which is 30 seconds, and at most one entry is handled per call.
    if (q.head == q.tail || gameFlow.levelTime - q.times[q.tail] < 30 * 35)
        return;
    const MapThing *mt = &q.spawnPoints[q.tail];
    const Fixed x = mt->x * FX_UNIT;
    const Fixed y = mt->y * FX_UNIT;
    // The fog appears at floor height even when the item itself hangs from the ceiling.
    MapObject *fog = P_SpawnMapObject(x, y, R_LocateSubsector(x, y)->sector->floorHeight, MT_ITEM_FOG);
    S_PlaySound(fog, SFX_ITMBK);
    // Only things of the level are queued, so the type exists unless the
    // spawn point was never set; such an entry returns nothing.
    const int32_t type = P_ThingTypeForEditorNumber(mt->type);
    if (type < NUM_THING_TYPES) {
        MapObject *mo = P_SpawnMapObject(x, y, SpawnHeightOfType(type), type);
        mo->spawnPoint = *mt;
        mo->angle = AngleOfMapThing(mt->angle);
    }
    // The entry is used up even if its type was unknown, or it would block the queue for good.
    q.tail = (q.tail + 1) & (ITEM_QUEUE_SIZE - 1);
}

// Replaces the dead body with a newly spawned object instead of reviving it. If the spot is
// blocked nothing has changed yet, and the body's moveCount stays high enough for another attempt.
void P_RespawnMonsterAtSpawnPoint(MapObject *mo)
{
    const Fixed x = mo->spawnPoint.x * FX_UNIT;
    const Fixed y = mo->spawnPoint.y * FX_UNIT;
    if (!P_CheckPlacement(mo, x, y))
        return;   // tried again on a later tic

    MapObject *fog = P_SpawnMapObject(mo->x, mo->y, mo->subsector->sector->floorHeight, MT_TELEPORT_FOG);
    S_PlaySound(fog, SFX_TELEPT);
    fog = P_SpawnMapObject(x, y, R_LocateSubsector(x, y)->sector->floorHeight, MT_TELEPORT_FOG);
    S_PlaySound(fog, SFX_TELEPT);

    // Points into the old body, which is therefore removed last, after its spawn point has been
    // copied and read.
    const MapThing *mt = &mo->spawnPoint;
    MapObject *born = P_SpawnMapObject(x, y, SpawnHeightOfType(mo->type), mo->type);
    born->spawnPoint = *mt;
    born->angle = AngleOfMapThing(mt->angle);
    if (mt->options & MTF_AMBUSH)
        born->flags |= MF_AMBUSH;
    // Overrides the value from the spawn, so even on skill 4 the newcomer starts with 18.
    born->reactionTime = 18;
    P_RemoveMapObject(mo);
}

void P_SpawnMapThing(const MapThing *mt)
{
    // Deathmatch starts are only recorded here; those beyond the array's size are dropped.
    if (mt->type == 11) {
        if (deathmatchStartCount < MAX_DEATHMATCH_STARTS)
            deathmatchStarts[deathmatchStartCount++] = *mt;
        return;
    }
    if (mt->type <= 0)
        return;
    // Types 1 to 4 are player starts, stored at type - 1. Types of 0 or less were turned away
    // above, so the index cannot go negative.
    if (mt->type <= 4) {
        playerStarts[mt->type - 1] = *mt;
        playerStartPresent[mt->type - 1] = 1;
        if (!gameFlow.deathmatch)
            P_SpawnPlayerObject(mt);
        return;
    }
    if ((mt->options & MTF_MULTIPLAYER) && !gameFlow.netGame && !coopSpawns)
        return;
    int32_t bit;
    // Skills 0 and 1 share the easy bit, 2 has the normal one, and 3 and above use the hard one.
    if (gameFlow.skill <= 1)
        bit = MTF_EASY;
    else if (gameFlow.skill == 2)
        bit = MTF_NORMAL;
    else
        bit = MTF_HARD;
    if (!(mt->options & bit))
        return;

    const int32_t type = P_ThingTypeForEditorNumber(mt->type);
    if (type == NUM_THING_TYPES)
        I_Error("P_SpawnMapThing: Unknown type %i at (%i, %i)", mt->type, mt->x, mt->y);
    if (gameFlow.deathmatch && (thing_types[type].flags & MF_NOT_IN_DEATHMATCH))
        return;
    // The lost soul is tested by type, so it is left out whether or not its flags count it as a
    // kill.
    if (gameFlow.noMonstersOption && (type == MT_LOST_SOUL || (thing_types[type].flags & MF_COUNT_KILL)))
        return;

    MapObject *mo = P_SpawnMapObject(mt->x * FX_UNIT, mt->y * FX_UNIT, SpawnHeightOfType(type), type);
    mo->spawnPoint = *mt;
    // Spreads the first frame's length so that things of one type do not animate in step: 10 tics
    // become 1 to 10. The test keeps 0 and -1 away from the modulo.
    if (mo->tics > 0)
        mo->tics = 1 + (RNG_PlayRandom() % mo->tics);
    // Counted after all the filters above, so the totals cover just what was really spawned.
    if (mo->flags & MF_COUNT_KILL)
        totalKills++;
    if (mo->flags & MF_COUNT_ITEM)
        totalItems++;
    mo->angle = AngleOfMapThing(mt->angle);
    if (mt->options & MTF_AMBUSH)
        mo->flags |= MF_AMBUSH;
}

void P_SpawnPlayerObject(const MapThing *mt)
{
    // Only player numbers 1-4 name a record; anything else spawns nothing.
    if (mt->type < 1 || mt->type > MAXPLAYERS)
        return;
    const int32_t slot = mt->type - 1;
    if (!gameFlow.playerInGame[slot])
        return;
    PlayerRecord *p = &players[slot];
    // Must come before the spawn, since the object below takes its health from the player record.
    if (p->playerState == PST_REBORN)
        G_ResetPlayerRecord(slot);

    MapObject *mo = P_SpawnMapObject(mt->x * FX_UNIT, mt->y * FX_UNIT, ONFLOORZ, MT_PLAYER);
    // The slot number goes into the colour translation bits of the flags; slot 0 leaves them clear
    // and keeps the sprite's own colours.
    if (slot > 0)
        mo->flags |= slot << MF_TRANSLATION_SHIFT;
    mo->angle = AngleOfMapThing(mt->angle);
    mo->player = p;
    mo->health = p->health;
    p->mapObject = mo;

    ClearMessageLock();
    p->playerState = PST_LIVE;
    p->refire = 0;
    p->cheatInputHold = 0;
    p->message = nullptr;
    p->damageCount = 0;
    p->bonusCount = 0;
    p->extraLight = 0;
    p->fixedColormap = 0;
    p->viewHeight = VIEWHEIGHT;
    // A new object starts with its type's flags, so a no-clip cheat still switched on has to be
    // applied again.
    if (p->cheats & CF_NOCLIP)
        mo->flags |= MF_NO_CLIP;

    // The HUD's counters start over: the level's scrollers, platforms and
    // buttons are counted afresh, and the power-up timers.
    scrollerCount = 0;
    activePlatCount = 0;
    activeButtonCount = 0;
    for (int32_t &s : powerupSeconds)
        s = 0;

    P_ResetWeaponSprites(p);
    if (gameFlow.deathmatch) {
        for (int32_t &card : p->cards)
            card = 1;
    }
    if (slot == gameFlow.consolePlayer)
        ST_ResetForPlayer();
}

// ---- The object thinker ----

void P_MapObjectThinker(Thinker *thinker)
{
    MapObject *mo = P_ObjectOfThinker(thinker);

    // A value of -1 marks a fresh object to be drawn without interpolation for one more tic; the
    // next tic then saves a position and turns it on.
    if (mo->interpolate == -1) {
        mo->interpolate = 0;
    } else if (!(mo->player && mo->player->mapObject == mo)) {
        // Saved before any movement, so drawing can blend from the old place to the new. A
        // player's own body is left out, but a second object that shares the player record is
        // handled here.
        mo->oldX = mo->x;
        mo->oldY = mo->y;
        mo->oldZ = mo->z;
        mo->oldAngle = mo->angle;
        mo->interpolate = 1;
    }

    // A charging object enters even at zero momentum, because P_MoveObjectXY is where a stopped
    // charge is ended.
    if (mo->momentumX || mo->momentumY || (mo->flags & MF_SKULL_FLY)) {
        P_MoveObjectXY(mo);
        if (mo->thinker.routine == THINKER_REMOVED)
            return;
    }
    if (mo->z != mo->floorHeight || mo->momentumZ) {
        P_MoveObjectZ(mo);
        if (mo->thinker.routine == THINKER_REMOVED)
            return;
    }

    if (mo->tics != -1) {
        // P_SetMobjState may remove the object, so nothing may touch it between this call and the
        // return.
        if (--mo->tics == 0)
            P_SetMobjState(mo, mo->state->next_state);
        return;
    }

    // Nightmare respawn of a dead monster.
    if (!(mo->flags & MF_COUNT_KILL) || !gameFlow.respawnMonsters)
        return;
    // Reached just in a frame held with -1 tics, as that of a corpse at rest. At least 12 * 35 =
    // 420 tics must pass; after that an attempt is made on tics divisible by 32, and then only if
    // the draw is 0 to 4.
    mo->moveCount++;
    if (mo->moveCount < 12 * 35)
        return;
    if (gameFlow.levelTime & 31)
        return;
    if (RNG_PlayRandom() > 4)
        return;
    P_RespawnMonsterAtSpawnPoint(mo);
}

static Fixed ClampMove(Fixed m)
{
    if (m > MAXMOVE)
        return MAXMOVE;
    if (m < -MAXMOVE)
        return -MAXMOVE;
    return m;
}

void P_MoveObjectXY(MapObject *mo)
{
    // A charge that lost all its horizontal momentum has hit something: the flag goes, vertical
    // speed is cleared and the object returns to its spawn state.
    if (mo->momentumX == 0 && mo->momentumY == 0) {
        if (mo->flags & MF_SKULL_FLY) {
            mo->flags &= ~MF_SKULL_FLY;
            mo->momentumX = mo->momentumY = mo->momentumZ = 0;
            P_SetMobjState(mo, mo->info->spawn_state);
        }
        return;
    }

    PlayerRecord *player = mo->player;
    // The limited value is stored back, so excess speed is lost for later tics too.
    mo->momentumX = ClampMove(mo->momentumX);
    mo->momentumY = ClampMove(mo->momentumY);

    Fixed xmove = mo->momentumX;
    Fixed ymove = mo->momentumY;
    do {
        Fixed tx, ty;
        // Signed tests: only large positive steps are split.
        if (xmove > MAXMOVE / 2 || ymove > MAXMOVE / 2) {
            // With xmove at 20 units, above the limit of 15, the first pass moves 10 and leaves
            // 10, which the second pass takes whole. Both axes are halved together to keep the
            // direction. A move of -20 on one axis goes in a single step unless the other axis
            // asks for the split.
            tx = mo->x + xmove / 2;
            ty = mo->y + ymove / 2;
            xmove >>= 1;
            ymove >>= 1;
        } else {
            tx = mo->x + xmove;
            ty = mo->y + ymove;
            xmove = ymove = 0;
        }
        if (!P_AttemptMove(mo, tx, ty)) {
            if (player) {
                P_SlideAlongWalls(mo);
            } else if (mo->flags & MF_MISSILE) {
                // Left by the position check inside P_AttemptMove just above, so it must be read
                // before another check runs.
                const Line *cl = placement.ceilingLine;
                if (cl && cl->backSector && cl->backSector->ceilingFlat == skyFlatNumber) {
                    // Missiles vanish into the sky.
                    P_RemoveMapObject(mo);
                    return;
                }
                P_DetonateMissile(mo);
            } else {
                // The loop's own xmove and ymove stay as they are, so the second half of a split
                // move is still attempted.
                mo->momentumX = mo->momentumY = 0;
            }
            // A death state chain that removed the object must not move it
            // back into the level's lists.
            if (mo->removed)
                return;
        }
    } while (xmove || ymove);

    if (player && (player->cheats & CF_NOMOMENTUM)) {
        mo->momentumX = mo->momentumY = 0;
        return;
    }
    // Missiles and charging objects keep their full speed, as friction would slow them down in
    // flight.
    if (mo->flags & (MF_MISSILE | MF_SKULL_FLY))
        return;
    if (mo->z > mo->floorHeight)
        return;   // no friction in the air
    if (mo->flags & MF_CORPSE) {
        // Corpses hanging over a ledge slide off it.
        if ((mo->momentumX > FX_UNIT / 4 || mo->momentumX < -FX_UNIT / 4 ||
             mo->momentumY > FX_UNIT / 4 || mo->momentumY < -FX_UNIT / 4) &&
            mo->floorHeight != mo->subsector->sector->floorHeight)
            return;
    }

    // Below 1/16 unit per tic on both axes the object stops outright, since friction alone would
    // drag on. A player who is pressing a move key is exempt, or slow starts would be cancelled.
    if (mo->momentumX > -STOPSPEED && mo->momentumX < STOPSPEED &&
        mo->momentumY > -STOPSPEED && mo->momentumY < STOPSPEED &&
        (!player || (player->command.forward_move == 0 && player->command.side_move == 0))) {
        // Works on the player's real body, which need not be the object being moved, and changes
        // its state just when it shows a running frame.
        if (player && player->mapObject && player->mapObject->state) {
            const int32_t row = static_cast<int32_t>(player->mapObject->state - state_table);
            if (row >= S_PLAYER_RUN1 && row <= S_PLAYER_RUN4)
                P_SetMobjState(player->mapObject, S_PLAYER_STAND);
        }
        mo->momentumX = mo->momentumY = 0;
        return;
    }
    // FRICTION is 0xE800 / 0x10000 = 0.90625, so 8 units per tic become 7.25.
    mo->momentumX = FX_Multiply(mo->momentumX, FRICTION);
    mo->momentumY = FX_Multiply(mo->momentumY, FRICTION);
}

// A fall fast enough to jar the view.
static void HardLanding(MapObject *mo)
{
    // Beyond 8 units per tic downward the view dips by an eighth of the speed: a fall at 16 units
    // gives -2. Slower landings just lose their vertical momentum.
    if (mo->momentumZ < -8 * GRAVITY && mo->player) {
        mo->player->deltaViewHeight = mo->momentumZ >> 3;
        S_PlaySound(mo, SFX_OOF);
    }
    mo->momentumZ = 0;
}

void P_MoveObjectZ(MapObject *mo)
{
    PlayerRecord *player = mo->player;
    if (player && mo->z < mo->floorHeight) {
        // Stepped up: the view catches up smoothly.
        player->viewHeight -= mo->floorHeight - mo->z;
        // A step of 16 units at full view height lowers the view by 16, so the eye stays where it
        // was, and then raises it by 16 / 8 = 2 units per tic.
        player->deltaViewHeight = (VIEWHEIGHT - player->viewHeight) >> 3;
    }

    mo->z += mo->momentumZ;

    if ((mo->flags & MF_FLOAT) && mo->target && !(mo->flags & (MF_SKULL_FLY | MF_IN_FLOAT))) {
        // Floaters change height once the target is nearer than three times the height difference:
        // 40 units above, they start to climb within 120. The charging and in-float flags switch
        // this off.
        const Fixed dist = P_RoughDistance(mo->x - mo->target->x, mo->y - mo->target->y);
        const Fixed delta = mo->target->z + (mo->height >> 1) - mo->z;
        if (delta < 0 && dist < -(delta * 3))
            mo->z -= FLOATSPEED;
        else if (delta > 0 && dist < delta * 3)
            mo->z += FLOATSPEED;
    }

    if (mo->z <= mo->floorHeight) {
        // The order decides whether a charge bounces. Turned round first, a momentum of -5 becomes
        // 5 and the landing code is passed over; in the older order the landing sets it to 0 and
        // there is nothing left to turn.
        if (gameVersion > VERSION_ZERAX) {
            if (mo->flags & MF_SKULL_FLY)
                mo->momentumZ = -mo->momentumZ;   // the charge bounces
            if (mo->momentumZ < 0)
                HardLanding(mo);
        } else {
            if (mo->momentumZ < 0)
                HardLanding(mo);
            if (mo->flags & MF_SKULL_FLY)
                mo->momentumZ = -mo->momentumZ;
        }
        mo->z = mo->floorHeight;
        // The return matters: a missile that explodes on the floor must not be tested against the
        // ceiling and explode twice.
        if ((mo->flags & MF_MISSILE) && !(mo->flags & MF_NO_CLIP)) {
            P_DetonateMissile(mo);
            return;
        }
    } else if (!(mo->flags & MF_NO_GRAVITY)) {
        // A fall begins with 2 units per tic and gains 1 each tic after that. It is applied after
        // the z move, so it takes effect on the next tic.
        if (mo->momentumZ == 0)
            mo->momentumZ = -GRAVITY * 2;
        else
            mo->momentumZ -= GRAVITY;
    }

    // Uses the heights saved in the object, which may come from a neighbouring sector it overlaps
    // and not from the one under its centre.
    if (mo->z + mo->height > mo->ceilingHeight) {
        if (mo->momentumZ > 0)
            mo->momentumZ = 0;
        mo->z = mo->ceilingHeight - mo->height;
        if (mo->flags & MF_SKULL_FLY)
            mo->momentumZ = -mo->momentumZ;
        if ((mo->flags & MF_MISSILE) && !(mo->flags & MF_NO_CLIP))
            P_DetonateMissile(mo);
    }
}

// ---- Effects of hits ----

void P_SpawnBulletPuff(Fixed x, Fixed y, Fixed z)
{
    // Scatters the height in steps of 1024 / 65536 = 1/64 unit.
    z += P_RandomDifference() * 1024;
    MapObject *th = P_SpawnMapObject(x, y, z, MT_PUFF);
    th->momentumZ = FX_UNIT;
    TrimTics(th);
    if (gameFlow.freeze) {
        // Frozen puffs do not move, so they must not hang outside the sector.
        if (th->z < th->floorHeight)
            th->z = th->floorHeight;
        if (th->z > th->ceilingHeight)
            th->z = th->ceilingHeight;
    }
    // Reads the range the latest attack left in the shared variable; 64 units is melee reach. The
    // new state also brings its own tics, replacing the trimmed count.
    if (attackRange == 64 * FX_UNIT)
        P_SetMobjState(th, S_PUFF3);   // melee hits show only the last frames
    th->interpolate = -1;
}

void P_SpawnBloodSplat(Fixed x, Fixed y, Fixed z, int32_t damage)
{
    z += P_RandomDifference() * 1024;
    MapObject *th = P_SpawnMapObject(x, y, z, MT_BLOOD);
    th->momentumZ = 2 * FX_UNIT;
    TrimTics(th);
    // Damage above 12 keeps the full splat, 9 to 12 starts at the second state and less at the
    // third, so weak hits show less blood.
    if (damage <= 12 && damage >= 9)
        P_SetMobjState(th, S_BLOOD2);
    else if (damage < 9)
        P_SetMobjState(th, S_BLOOD3);
}

// ---- Missiles ----

static void SetMissileMomentum(MapObject *th, BinaryAngle an)
{
    th->angle = an;
    const int32_t f = TAB_FineAngle(an);
    // Splits the speed over the two axes by the angle; the vertical part is left to the callers,
    // who work it out differently.
    th->momentumX = FX_Multiply(th->info->speed, TAB_FineCosine[f]);
    th->momentumY = FX_Multiply(th->info->speed, TAB_FineSine[f]);
}

MapObject *P_LaunchMissile(MapObject *source, MapObject *dest, int32_t type)
{
    MapObject *th = P_SpawnMapObject(source->x, source->y, source->z + 32 * FX_UNIT, type);
    if (th->info->see_sound)
        S_PlaySound(th, th->info->see_sound);
    // A missile's target field holds the one who fired it, not the one it flies at.
    th->target = source;

    BinaryAngle an = R_AngleBetweenPoints(source->x, source->y, dest->x, dest->y);
    // Aim at a shadowed target is thrown off in steps of 2^20 angle units, about 0.09 degrees. The
    // unsigned cast lets a negative difference wrap round the circle.
    if (dest->flags & MF_SHADOW)
        an += static_cast<uint32_t>(P_RandomDifference()) << 20;
    SetMissileMomentum(th, an);

    // A patched speed of 0 would divide by zero; such a missile flies in
    // one step.
    const int32_t speed = th->info->speed;
    const Fixed rough = P_RoughDistance(dest->x - source->x, dest->y - source->y);
    // This is the flight time in tics: 640 units at 10 per tic give 64, and the height difference
    // is spread over those 64 tics. The second test avoids the one division that overflows.
    int32_t dist = (speed == 0 || (speed == -1 && rough == INT32_MIN)) ? 0 : rough / speed;
    if (dist < 1)
        dist = 1;
    th->momentumZ = (dest->z - source->z) / dist;

    P_AdvanceNewMissile(th);
    return th;
}

void P_LaunchPlayerMissile(MapObject *source, int32_t type)
{
    BinaryAngle an = source->angle;
    // Tries straight ahead, then 5.625 degrees (2^26 angle units) to one side and to the other.
    // Each P_AimAttack call sets lineTarget anew; if all three find nothing, the shot flies level
    // along the source's own angle.
    Fixed slope = P_AimAttack(source, an, 1024 * FX_UNIT, 0);
    if (!lineTarget) {
        an += 1u << 26;
        slope = P_AimAttack(source, an, 1024 * FX_UNIT, 0);
        if (!lineTarget) {
            an = source->angle - (1u << 26);
            slope = P_AimAttack(source, an, 1024 * FX_UNIT, 0);
        }
        if (!lineTarget) {
            an = source->angle;
            slope = 0;
        }
    }

    MapObject *th = P_SpawnMapObject(source->x, source->y, source->z + 32 * FX_UNIT, type);
    if (th->info->see_sound)
        S_PlaySound(th, th->info->see_sound);
    th->target = source;
    SetMissileMomentum(th, an);
    th->momentumZ = FX_Multiply(th->info->speed, slope);
    th->interpolate = -1;
    P_AdvanceNewMissile(th);
}

void P_AdvanceNewMissile(MapObject *th)
{
    TrimTics(th);
    // Half a step at once, so that a missile fired point-blank explodes.
    th->x += th->momentumX >> 1;
    th->y += th->momentumY >> 1;
    th->z += th->momentumZ >> 1;
    // The position is already written, so this call serves to run the collision check at the spot
    // where the missile now stands.
    if (!P_AttemptMove(th, th->x, th->y))
        P_DetonateMissile(th);
}

void P_DetonateMissile(MapObject *mo)
{
    mo->momentumX = mo->momentumY = mo->momentumZ = 0;
    // The death state's action still sees MF_MISSILE, which is cleared further down. Should the
    // chain remove the object, its record is still allocated for the writes that follow.
    P_SetMobjState(mo, mo->info->death_state);
    TrimTics(mo);
    mo->flags &= ~MF_MISSILE;
    if (mo->info->death_sound)
        S_PlaySound(mo, mo->info->death_sound);
}

MapObject *P_ObjectOrDummy(MapObject *mo)
{
    if (mo)
        return mo;
    // Writes made through the dummy's position and flags by an earlier user are wiped. Other
    // fields survive, which is why the sweep also follows the dummy's pointers.
    dummyObject.x = dummyObject.y = dummyObject.z = 0;
    dummyObject.flags = 0;
    return &dummyObject;
}

// ---- Keeping removed records while they are referred to ----

void P_RegisterObjectReferences(MapObject **refs, int32_t count)
{
    // Registering the same array again does nothing, so the count given first stays in force. Only
    // the address is kept, so the array must outlive its registration.
    for (const ReferenceArray &r : referenceArrays) {
        if (r.refs == refs)
            return;
    }
    referenceArrays.push_back({refs, count});
}

bool P_RetireRemovedObject(Thinker *thinker)
{
    // The erase doubles as the test: a thinker that is no removed map object is not in the set,
    // and false leaves it to the caller.
    if (pendingRemoved.erase(thinker) == 0)
        return false;
    keptObjects.push_back(P_ObjectOfThinker(thinker));
    return true;
}

// A removed record found by the sweep, and whether it was found in a thing list.
struct SweepItem {
    const MapObject *mo;
    bool             listed;
};

// Marks a removed record as still referred to and queues it.
static void MarkReferenced(MapObject *mo, std::vector<SweepItem> &work)
{
    // The mark test lets each record be queued once this way, so objects that target each other do
    // not loop for ever.
    if (mo && mo->removed && mo->sweepMark != sweepStamp) {
        mo->sweepMark = sweepStamp;
        work.push_back({mo, false});
    }
}

// A removed record that a cell or sector list still reaches (a layout the
// intercept overrun changed, a position written without relinking, a removed
// object linked back) is walked by whoever walks that list, and its
// neighbours' links are written when one of them is unlinked.
static void MarkListed(MapObject *mo, std::vector<SweepItem> &work)
{
    // Has its own mark, because a record first found through a plain pointer must be queued again
    // when a list also reaches it; only then are its neighbours followed.
    if (mo && mo->removed && mo->listMark != sweepStamp) {
        mo->sweepMark = mo->listMark = sweepStamp;
        work.push_back({mo, true});
    }
}

// What a record refers to; a record in the lists also reaches its neighbours.
static void MarkPointersOf(const MapObject *mo, bool listed, std::vector<SweepItem> &work)
{
    MarkReferenced(mo->target, work);
    MarkReferenced(mo->tracer, work);
    if (listed) {
        for (MapObject *next : {mo->sectorNext, mo->sectorPrev, mo->blockNext, mo->blockPrev})
            MarkListed(next, work);
    }
}

// Works like a mark and sweep collector: it starts from what the game can still reach, follows
// pointers from there through removed records, and frees the kept records that stay unmarked.
void P_ReleaseRemovedObjects()
{
    if (keptObjects.empty())
        return;
    sweepStamp++;
    std::vector<SweepItem> work;

    const Thinker *sentinel = &thinkerList.sentinel;
    for (Thinker *th = sentinel->next; th != sentinel; th = th->next) {
        // Records that are removed but still in the thinker list are not freed by this sweep, yet
        // their target and tracer can be read, so these count as references too.
        if (th->routine == P_MapObjectThinker)
            MarkPointersOf(P_ObjectOfThinker(th), true, work);
        else if (th->routine == THINKER_REMOVED && pendingRemoved.count(th))
            MarkPointersOf(P_ObjectOfThinker(th), false, work);
    }
    for (int32_t i = 0; i < numSectors; i++) {
        MarkReferenced(sectors[i].soundTarget, work);
        MarkListed(sectors[i].thingList, work);
    }
    const int32_t cells = P_LoadedBlockCells();
    for (int32_t i = 0; i < cells; i++)
        MarkListed(blockmap.links[i], work);
    for (const PlayerRecord &p : players) {
        MarkReferenced(p.mapObject, work);
        MarkReferenced(p.attacker, work);
    }
    MarkPointersOf(&dummyObject, false, work);
    for (const ReferenceArray &r : referenceArrays) {
        for (int32_t i = 0; i < r.count; i++)
            MarkReferenced(r.refs[i], work);
    }

    // What a kept record refers to can still be reached through it.
    while (!work.empty()) {
        const SweepItem item = work.back();
        work.pop_back();
        MarkPointersOf(item.mo, item.listed, work);
    }

    // Packs the survivors to the front of the same vector; the write position cannot overtake the
    // one being read.
    size_t kept = 0;
    for (MapObject *mo : keptObjects) {
        if (mo->sweepMark == sweepStamp)
            keptObjects[kept++] = mo;
        else
            Z_Free(mo);
    }
    keptObjects.resize(kept);
}

void P_ClearRemovedObjects()
{
    // Forgets the records without freeing them one by one, as their memory goes with the level.
    pendingRemoved.clear();
    keptObjects.clear();
    // what the registered references and the player records hold lies in
    // the level being dropped; the keeper would read it in the next one
    for (const ReferenceArray &r : referenceArrays) {
        for (int32_t i = 0; i < r.count; i++)
            r.refs[i] = nullptr;
    }
    for (PlayerRecord &p : players)
        p.mapObject = p.attacker = nullptr;
}
