// The statistics report of "-statdump": the level-end record of every
// completed level (up to 32) is kept, and at exit a plain-text report of them
// is written to the named file, or to standard output for "-".
#pragma once

#include <cstdint>
#include <cstdio>

struct LevelEndStats;

constexpr int32_t STAT_MAX_LEVELS = 32;

// A copy of the record, when "-statdump" is given and room is left.
void STAT_CopyLevel(LevelEndStats *stats);
// Exit function, also run after a fatal error.
void STAT_WriteReport();

// The report of the captured levels written to the stream; for tests.
void STAT_PrintLevels(FILE *out);
// Forget every captured level and the discovered game; for tests.
void STAT_ResetForTest();
