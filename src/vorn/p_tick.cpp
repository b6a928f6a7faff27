// Thinkers and the world ticker.
#include "p_tick.h"

#include "d_player.h"
#include "g_game.h"
#include "m_menu.h"
#include "p_mobj.h"
#include "p_spec.h"
#include "p_user.h"
#include "z_zone.h"

ThinkerList thinkerList = {{&thinkerList.sentinel, &thinkerList.sentinel, nullptr}};
int32_t     worldTickCount;

void P_InitThinkerList()
{
    thinkerList.sentinel.prev = thinkerList.sentinel.next = &thinkerList.sentinel;
    P_ClearRemovedObjects();
}

void P_AddThinker(Thinker *thinker)
{
    Thinker *sentinel = &thinkerList.sentinel;
    sentinel->prev->next = thinker;
    thinker->prev = sentinel->prev;
    thinker->next = sentinel;
    sentinel->prev = thinker;
}

void P_MarkThinkerRemoved(Thinker *thinker)
{
    thinker->routine = THINKER_REMOVED;
}

// Oldest first; a thinker added during the walk runs in this tic, one marked
// for removal is freed when the walk reaches it.
static void RunThinkers()
{
    Thinker *sentinel = &thinkerList.sentinel;
    Thinker *th = sentinel->next;
    while (th != sentinel) {
        if (th->routine == THINKER_REMOVED) {
            Thinker *next = th->next;
            next->prev = th->prev;
            th->prev->next = next;
            if (!P_RetireRemovedObject(th))
                Z_Free(th);
            th = next;
        } else {
            if (th->routine)
                th->routine(th);
            th = th->next;
        }
    }
    P_ReleaseRemovedObjects();
}

// Freeze mode: only objects of the player type move; nothing is freed.
static void RunFrozenThinkers()
{
    Thinker *sentinel = &thinkerList.sentinel;
    for (Thinker *th = sentinel->next; th != sentinel; th = th->next) {
        if (th->routine == P_MapObjectThinker && P_ObjectOfThinker(th)->type == MT_PLAYER)
            th->routine(th);
    }
}

// The lock of forced messages is one flag for all players.
static void ClearMessageLock()
{
    PlayerRecord::messageLock = 0;
}

void P_RunWorldTic()
{
    PlayerRecord *display = &players[gameFlow.displayPlayer];
    if (display->messageTics > 0)
        display->messageTics--;
    if (display->messageTics == 0)
        ClearMessageLock();
    if (display->criticalTics > 0)
        display->criticalTics--;
    if (display->targetTics > 0)
        display->targetTics--;
    PlayerRecord *console = &players[gameFlow.consolePlayer];
    if (console->cheatInputHold > 0)
        console->cheatInputHold--;

    if (gameFlow.paused)
        return;
    // The level set-up leaves the view z at 1 and the first think replaces
    // it, so a menu open at a level's start lets exactly one tic run.
    if (menuActive && !gameFlow.netGame && !gameFlow.demoPlayback && console->viewZ != 1)
        return;

    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        if (gameFlow.playerInGame[i])
            P_RunPlayerTic(&players[i]);
    }

    if (gameFlow.freeze) {
        RunFrozenThinkers();
    } else {
        RunThinkers();
        P_AdvanceSpecials();
        P_RespawnQueuedItems();
        gameFlow.levelTime++;
    }
    worldTickCount++;
}
