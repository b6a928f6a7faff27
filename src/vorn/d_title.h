// The title sequence: title pictures and attract-mode demos in turn while no
// game runs.
#pragma once

#include <cstdint>

// Title sequence state.
extern int32_t titleStep;          // -1 before the first step
extern int32_t titleAdvancePending;
extern int32_t titlePageTics;      // tics the current picture stays
extern char    titlePageName[9];   // lump name of the current picture (after replacement)

void D_DrawTitlePage();
void D_TitlePageTick();            // once per tic on the title screen
void D_RequestTitleAdvance();      // when a demo ends
void D_BeginTitleSequence();
void D_AdvanceTitleSequence();     // performs a pending advance, before the game ticker

// Number of steps in one cycle for the emulated version (7 Ultimate, else 6).
int32_t D_TitleStepCount();

// Settings bound to the configuration file; defaults before it is read.
extern int qel_internal_demos;  // 1
