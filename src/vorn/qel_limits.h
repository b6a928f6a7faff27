// Engine limits: the per-frame render counters, the active limit set (the
// table sizes of the old executables, "VANILLA", or raised ones, "VORN+"),
// the overflow messages posted when a level goes past them, and the console
// warning printer for limit and compatibility warnings.
#pragma once

#include <cstdint>

struct Visplane;   // the renderer's record; only its address is kept here

// Counters are cleared at every frame start and filled while the frame is
// drawn; the limits come from the active set.
struct EngineLimitsRecord {
    int32_t     visspritesDrawn;   // sprites drawn by the masked pass
    int32_t     wallRanges;        // ranges submitted, those refused at the drawseg cap included
    int32_t     solidSegs;         // clip-list entries in use after the last subsector walked
    int32_t     planesSplit;       // visplanes made by R_CheckPlane
    int32_t     planesCreated;     // visplanes made by R_FindPlane
    int32_t     openingsUsed;      // openings entries in use when the planes are drawn
    int32_t     scrollersLimit;
    int32_t     platsLimit;
    int32_t     openingsLimit;
    int32_t     visspritesLimit;
    int32_t     drawsegsLimit;
    int32_t     visplanesLimit;
    const char *setName;           // "VANILLA" or the caller's name; stays valid
};

extern EngineLimitsRecord EngineLimits;

// One limit set, in the order of the record's limits.
struct EngineLimitSet {
    const char *name;
    int32_t     scrollers, plats, openings, vissprites, drawsegs, visplanes;
};

constexpr EngineLimitSet VANILLA_LIMITS = {"VANILLA", 64,    30,   20480, 128,  256,  128};
constexpr EngineLimitSet RAISED_LIMITS  = {"VORN+",   16384, 7680, 65536, 1024, 2048, 1024};

constexpr int32_t SOLIDSEGS_WARN_LIMIT = 32;   // clip entries the old executables had room for

// Non-zero: the "VANILLA" set (and the small drawseg and vissprite caps). No
// command-line option; the limits key and the settings menu flip it.
extern int qel_vanilla_limits;   // 1

// Fills the limits and the set name from qel_vanilla_limits: "VANILLA" for
// any non-zero value, else the name passed (nullptr counts as "VORN+").
void QEL_SetEngineLimits(const char *setName);
// Flips qel_vanilla_limits between 0 and 1 and applies it at once, as the
// limits key and the settings menu do; returns the player's message text.
const char *QEL_SwitchEngineLimits();

// 0 starts a frame: counters, pixel owners and recorded planes cleared, the
// blink advanced. Any other value (frame ended or abandoned) does nothing.
void QEL_ResetFrameCounters(int32_t code);
// Counts a new visplane (created non-zero: R_FindPlane, zero: R_CheckPlane)
// and records it for the automap diagnostics.
void QEL_CountPlane(const Visplane *plane, int32_t created);

// The limit checks of the renderer and the play simulation. Each posts its
// critical message when its limit is passed.
//
// R_DrawPlanes, after the BSP walk: true when the planes may be drawn. Tests
// drawsegs, then visplanes, then openings; only the first overflow is posted.
bool QEL_CheckPlaneLimits(int32_t drawsegsStored, int32_t visplanesInUse, int32_t openingsUsed);
// R_Subsector: records the clip entries in use; more than 32 is warned about.
void QEL_CheckSolidSegs(int32_t entriesInUse);
// P_SpawnSpecials, after each scrolling wall; the wall is kept either way.
void QEL_CheckScrollers(int32_t scrollerCount);
// P_AddActivePlat, after each platform joins the list; it is kept either way.
void QEL_CheckPlats(int32_t activePlats);

// The overflow texts that name the active set, joined once per set name and
// kept for the rest of the run, so a shown message never dangles.
enum LimitOverflow : int32_t {
    OVERFLOW_DRAWSEGS  = 0,   // "drawsegs overflow (" N " crashes here)"
    OVERFLOW_VISPLANES = 1,   // "visplane overflow (" N " crashes here)"
    OVERFLOW_OPENINGS  = 2,   // "opening overflow (" N " crashes here)"
    OVERFLOW_SCROLLERS = 3,   // "Too many scrollers! (" N " crashes here)"
};
const char *QEL_OverflowText(int32_t kind);

// Prints text and a line feed on standard output, bright red when critical
// is non-zero, else bright yellow, then back to the normal colour. Colours
// are written only when standard output is a terminal.
void QEL_PrintWarning(const char *text, int32_t critical);
