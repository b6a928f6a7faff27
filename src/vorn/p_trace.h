// Path traversal: the walk over the blockmap cells a trace passes, the list
// of lines and objects it crosses (intercepts) handed nearest first to a
// callback, the emulated overrun of the old 128-entry intercept array, and
// the sliding of a blocked player along walls built on it.
#pragma once

#include <cstdint>

#include "m_fixed.h"

struct Line;
struct MapObject;

// A point and a direction.
struct TraceLine {
    Fixed x, y, dx, dy;
};

struct Intercept {
    Fixed   fraction;   // 0 trace start, 0x10000 trace end
    int32_t isLine;     // 1 line, 0 map object
    union {
        Line      *line;
        MapObject *thing;
    };
};

// Traversal flags.
constexpr int32_t PT_ADDLINES  = 1;
constexpr int32_t PT_ADDTHINGS = 2;

// The old executables kept this many intercepts; the overrun table stands
// for the memory after them.
constexpr int32_t MAXINTERCEPTS_ORIGINAL = 128;

// Callback over intercepts: 1 go on, 0 stop.
using TraverseRoutine = int32_t (*)(Intercept *intercept);

// The intercept list of the current traversal: grown as needed, never freed.
extern Intercept *intercepts;
extern int32_t    interceptCount;      // entries collected by this traversal
extern TraceLine  currentTrace;        // the trace being walked

// Set by the last aim: a probe gives up silently at the intercept overflow.
extern int32_t    interceptProbe;

int32_t   P_TraceSideOfPoint(Fixed x, Fixed y, const TraceLine *line);   // 0 or 1
TraceLine P_TraceFromLine(const Line *line);
// Fraction along a at which b crosses it; 0 when parallel.
Fixed     P_TraceCrossing(const TraceLine *a, const TraceLine *b);
// 1 when every intercept up to the trace end was visited, 0 when a collector
// or the routine stopped the walk. flags: PT_ADDLINES, PT_ADDTHINGS.
int32_t   P_TraceThroughBlocks(Fixed x1, Fixed y1, Fixed x2, Fixed y2, int32_t flags, TraverseRoutine routine);

// Collectors the traversal runs over each cell.
int32_t   PIT_AddLineIntercepts(Line *line);
int32_t   PIT_AddThingIntercepts(MapObject *thing);

// The move of a player whose straight move was blocked: as far as the
// nearest wall allows, then along it; a stair-step move when that fails.
void      P_SlideAlongWalls(MapObject *object);
int32_t   PTR_SlideTraverse(Intercept *intercept);
