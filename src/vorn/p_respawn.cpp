// Respawn, spawn spots, the body queue and the player record at a level's edges.
#include "p_respawn.h"

#include <cstring>

#include "d_items.h"
#include "d_player.h"
#include "deh_main.h"
#include "g_game.h"
#include "hu_widgets.h"
#include "i_system.h"
#include "info.h"
#include "m_random.h"
#include "p_map.h"
#include "p_mobj.h"
#include "r_main.h"
#include "s_sound.h"
#include "st_bar.h"
#include "tables.h"

constexpr SoundEffectId SFX_TELEPT = 35;
constexpr int32_t DEATHMATCH_TRIES = 20;
constexpr int32_t FOG_DISTANCE = 20;

MapObject *bodyQueue[BODY_QUEUE_SIZE];
int32_t    bodyQueueSlot;

void G_ResetBodyQueue()
{
    // Removed bodies must stay readable while queued; the entries of the
    // freed level are forgotten so nothing reaches its memory.
    P_RegisterObjectReferences(bodyQueue, BODY_QUEUE_SIZE);
    for (MapObject *&body : bodyQueue)
        body = nullptr;
    bodyQueueSlot = 0;
}

// The slot of the queue a counter value names; the counter may have wrapped.
static int32_t QueueEntry(int32_t count)
{
    return int32_t(uint32_t(count) % BODY_QUEUE_SIZE);
}

static void QueueBody(MapObject *body)
{
    P_RegisterObjectReferences(bodyQueue, BODY_QUEUE_SIZE);
    const int32_t entry = QueueEntry(bodyQueueSlot);
    if (bodyQueueSlot >= BODY_QUEUE_SIZE && bodyQueue[entry] != nullptr)
        P_RemoveMapObject(bodyQueue[entry]);
    bodyQueue[entry] = body;
    bodyQueueSlot++;
}

// The fog's offset from the spot by the start's angle. From 180 degrees on
// the 1990s executables read the tables at a negative index; these are the
// values they found there, so such fogs land away from the spot.
static void FogDirection(int16_t angle, Fixed *xa, Fixed *ya)
{
    const int32_t index = (angle / 45) * 1024;
    if (angle >= -44 && angle <= 179) {
        *xa = TAB_FineCosine[index];
        *ya = TAB_FineSine[index];
    } else if (angle >= 180 && angle <= 224) {
        *xa = TAB_FineTangent[2048];
        *ya = TAB_FineTangent[0];
    } else if (angle >= 225 && angle <= 269) {
        *xa = TAB_FineTangent[3072];
        *ya = TAB_FineTangent[1024];
    } else if (angle >= 270 && angle <= 314) {
        *xa = TAB_FineSine[0];
        *ya = TAB_FineTangent[2048];
    } else if (angle >= 315 && angle <= 359) {
        *xa = TAB_FineSine[1024];
        *ya = TAB_FineTangent[3072];
    } else {
        I_Error("G_CheckSpot: unexpected angle %d\n", index);
    }
}

int32_t G_CheckSpot(int32_t slot, const MapThing *start)
{
    const Fixed x = start->x * FX_UNIT;
    const Fixed y = start->y * FX_UNIT;
    MapObject *body = players[slot].mapObject;

    if (body == nullptr) {
        // The first spawn of a level: only the players spawned before count.
        for (int32_t i = 0; i < slot; i++) {
            const MapObject *other = players[i].mapObject;
            if (other != nullptr && other->x == x && other->y == y)
                return 0;
        }
        return 1;
    }

    if (!P_CheckPlacement(body, x, y))
        return 0;

    QueueBody(body);

    const Subsector *ss = R_LocateSubsector(x, y);
    Fixed xa, ya;
    FogDirection(start->angle, &xa, &ya);
    const Fixed fx = Fixed(uint32_t(x) + uint32_t(FOG_DISTANCE) * uint32_t(xa));
    const Fixed fy = Fixed(uint32_t(y) + uint32_t(FOG_DISTANCE) * uint32_t(ya));
    MapObject *fog = P_SpawnMapObject(fx, fy, ss->sector->floorHeight, MT_TELEPORT_FOG);

    // A view z of 1 means no view has been set up yet: no sound then.
    if (players[gameFlow.consolePlayer].viewZ != 1)
        S_PlaySound(fog, SFX_TELEPT);
    return 1;
}

void G_SpawnAtDeathmatchStart(int32_t slot)
{
    const int32_t count = deathmatchStartCount;
    if (count < 4)
        I_Error("Only %i deathmatch spots, 4 required", count);
    for (int32_t tries = 0; tries < DEATHMATCH_TRIES; tries++) {
        MapThing *start = &deathmatchStarts[RNG_PlayRandom() % count];
        if (G_CheckSpot(slot, start)) {
            start->type = int16_t(slot + 1);   // the spot stays the player's
            P_SpawnPlayerObject(start);
            return;
        }
    }
    P_SpawnPlayerObject(&playerStarts[slot]);
}

void G_RespawnPlayer(int32_t slot)
{
    if (!gameFlow.netGame) {
        gameFlow.gameAction = GA_LOADLEVEL;
        return;
    }
    // The body stays in the level as an ordinary corpse.
    if (players[slot].mapObject != nullptr)
        players[slot].mapObject->player = nullptr;

    if (gameFlow.deathmatch) {
        G_SpawnAtDeathmatchStart(slot);
        return;
    }
    if (G_CheckSpot(slot, &playerStarts[slot])) {
        P_SpawnPlayerObject(&playerStarts[slot]);
        return;
    }
    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        if (G_CheckSpot(slot, &playerStarts[i])) {
            // another player's start, lent for the spawn only
            playerStarts[i].type = int16_t(slot + 1);
            P_SpawnPlayerObject(&playerStarts[i]);
            playerStarts[i].type = int16_t(i + 1);
            return;
        }
    }
    // Nowhere free: the player may be stuck in someone.
    P_SpawnPlayerObject(&playerStarts[slot]);
}

void G_ResetPlayerRecord(int32_t slot)
{
    PlayerRecord *p = &players[slot];
    int32_t frags[MAXPLAYERS];
    memcpy(frags, p->frags, sizeof(frags));
    const int32_t kills = p->killCount, items = p->itemCount, secrets = p->secretCount;
    memset(p, 0, sizeof(*p));
    memcpy(p->frags, frags, sizeof(frags));
    p->killCount = kills;
    p->itemCount = items;
    p->secretCount = secrets;
    p->attackDown = p->useDown = 1;   // a button already down does nothing until released
    p->playerState = PST_LIVE;
    p->health = miscValues.initialHealth;
    p->readyWeapon = p->pendingWeapon = WP_PISTOL;
    p->weaponOwned[WP_FIST] = p->weaponOwned[WP_PISTOL] = 1;
    p->ammo[AM_BULLETS] = miscValues.initialBullets;
    for (int32_t i = 0; i < NUM_AMMO; i++)
        p->maxAmmo[i] = max_ammo[i];
}

void G_EndLevelForPlayer(int32_t slot)
{
    PlayerRecord *p = &players[slot];
    memset(p->powers, 0, sizeof(p->powers));
    memset(p->cards, 0, sizeof(p->cards));
    p->cheatInputHold = 0;
    if (p->mapObject != nullptr)
        p->mapObject->flags &= ~MF_SHADOW;
    p->messageTics = 0;
    p->criticalTics = 0;
    p->targetTics = 0;
    p->extraLight = 0;
    p->fixedColormap = 0;
    p->damageCount = 0;
    p->bonusCount = 0;
    p->attacker = nullptr;   // read only after a hurt, which sets it afresh
    statusBarPalette = 0;
    gameFlow.spectating = 0;
    QEL_ResetMaxVisplanes();
}
