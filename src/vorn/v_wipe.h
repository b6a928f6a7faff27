// The melt wipe: the picture of the old game state runs down the screen in
// two-pixel columns, each starting after a short random wait, uncovering the
// picture of the new state.
#pragma once

#include <cstdint>

constexpr int32_t WIPE_COLUMNS = 160;   // column units of two pixels

// The melt's own state, for the curious: zone blocks while a melt is prepared
// or running, nullptr otherwise.
extern uint8_t *wipe_start_image;     // 64000 bytes
extern uint8_t *wipe_end_image;       // 64000 bytes
extern int32_t *wipe_column_offsets;  // 320 values; only the first 160 are used
extern bool     wipe_started;

// Keeps the screen as the picture to melt away.
void V_WipeSaveStart();
// Keeps the screen as the picture to uncover, then shows the old one again.
void V_WipeSaveEnd();
// Advances the melt by tics (at least 1); non-zero once the melt is over, one
// call after the last column arrived, when its memory is freed.
int32_t V_WipeMeltStep(int32_t tics);
// The melt's clock: sleeps until the tic clock is past *last (compared in
// wrap-around arithmetic, so a start of tic 0 minus one is just before tic 0),
// then moves *last to the clock and returns the tics that passed.
int32_t V_WipeWaitTics(uint32_t *last);

// Settings bound to the configuration file; defaults before it is read.
extern int qel_screenwipe;  // 0
