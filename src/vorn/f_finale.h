// The finale: a story text typed letter by letter over a tiled flat, then in
// the first game an end picture or the end scroller, and after the second
// game's last map the cast parade of the monsters with their names. It runs
// on game tics; in single-player games the fire and use buttons move it on,
// in demos and network games it keeps the old fixed timing so that every
// machine and every recording stays in step.
#pragma once

#include <cstdint>

#include "d_event.h"

struct StateRecord;

// Stages.
constexpr int32_t FIN_STAGE_TEXT    = 0;
constexpr int32_t FIN_STAGE_PICTURE = 1;
constexpr int32_t FIN_STAGE_CAST    = 2;

struct FinaleState {
    int32_t      stage;          // FIN_STAGE_*
    int32_t      count;          // tics since the stage began
    int32_t      skipLength;     // 3 x text length + 25
    int32_t      pictureShown;   // a skip has moved on to the picture
    const char  *text;           // nullptr until a finale chose one
    const char  *flat;
    int32_t      castNumber;
    StateRecord *castState;
    int32_t      castTics, castFrames, castDeath, castAttacking, castOnMelee;
    int32_t      lastEndStage;   // of the scroller's end pictures
};

extern FinaleState finState;

// The built-in story text: set 0 the first game's four, set 1 the six of
// the later games; null outside them.
const char *FIN_StoryText(int32_t set, int32_t index);

void    FIN_Start();
void    FIN_Tick();
void    FIN_Draw();
int32_t FIN_HandleEvent(const InputEvent *event);   // nonzero when consumed

// Forgets the chosen text and flat, and puts the text table back; for tests.
void    FIN_ResetForTest();
