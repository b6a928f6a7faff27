// The intermission between two levels: the tally of the finished level over
// its background (single-player, co-operative or deathmatch), counted up tic
// by tic with its sounds and pauses, then the episode map with the finished
// levels marked and the next one pointed at, and the hand-back to the game
// flow. It runs on game tics only and reads the buttons of the tic commands,
// so every machine of a network game and every demo sees the same stages.
#pragma once

#include <cstdint>

#include "v_patch.h"

struct LevelEndStats;

// Stages.
constexpr int32_t WI_STAGE_TALLY    = 0;
constexpr int32_t WI_STAGE_NEXTLOC  = 1;
constexpr int32_t WI_STAGE_CLOSING  = -1;

// Background animation of an episode map.
struct IntermissionAnimation {
    int32_t type;         // 0 always, 1 random, 2 level
    int32_t period;       // tics
    int32_t frameCount;   // 1..3
    int32_t x, y;
    int32_t data1, data2; // random range and base delay, or the map index that starts it
    Patch   frames[3];
    int32_t nextTic;
    int32_t frame;        // -1: not drawn
};

// The intermission's state, one instance.
struct IntermissionState {
    LevelEndStats *record;
    int32_t me;                       // the record's console player
    int32_t stage;                    // WI_STAGE_*
    int32_t accelerate;               // fire or use pressed
    int32_t tick;                     // tics since the intermission began
    int32_t stageCount;               // countdown of the next-location and closing stages
    int32_t pause;                    // countdown of a tally pause
    int32_t pointerOn;
    int32_t tallyStep;
    int32_t shownKills, shownItems, shownSecrets, shownTime, shownPar;   // -1 not shown yet
    int32_t netKills[4], netItems[4], netSecrets[4], netFrags[4];
    int32_t showFrags;                // kept from one intermission to the next
    int32_t dmFrags[4][4], dmTotals[4];
};

extern IntermissionState wiState;

void WI_Begin(LevelEndStats *stats);
void WI_Tick();
void WI_Draw();
// The game ticker's call on the first tic outside the intermission.
void WI_Unload();

// That player's frags against the other present players, less those against himself.
int32_t WI_FragSum(int32_t player);

// Pictures and drawing pieces.
void    WI_LoadData();
void    WI_UnloadData();
// Digits drawn right to left ending at x (digits < 0: as many as the value
// has); the new left edge, or 0 for the value 1994, which is never drawn.
int32_t WI_DrawNumber(int32_t x, int32_t y, int32_t value, int32_t digits);
void    WI_DrawPercent(int32_t x, int32_t y, int32_t value);
void    WI_DrawTime(int32_t x, int32_t y, int32_t seconds, bool allowSucks);
