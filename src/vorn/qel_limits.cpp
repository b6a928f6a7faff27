// Engine limits, render counters and the overflow messages (see qel_limits.h).
#include "qel_limits.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "p_inter.h"
#include "plat_system.h"
#include "qel_diagnostics.h"

// Copies one of two limit sets into a shared record and compares the counts of the renderer and
// the play simulation with it. Changing qel_vanilla_limits has no effect on the record until
// QEL_SetEngineLimits runs; QEL_SwitchEngineLimits does both steps. A frame opens with
// QEL_ResetFrameCounters(0), new planes are counted through QEL_CountPlane, and
// QEL_CheckPlaneLimits then tells the caller whether to draw them. The other checks here only post
// a message and hold nothing back.
int qel_vanilla_limits = 1;

// The default set until R_Init applies the configuration.
EngineLimitsRecord EngineLimits = {
    0, 0, 0, 0, 0, 0,
    VANILLA_LIMITS.scrollers, VANILLA_LIMITS.plats, VANILLA_LIMITS.openings,
    VANILLA_LIMITS.vissprites, VANILLA_LIMITS.drawsegs, VANILLA_LIMITS.visplanes,
    VANILLA_LIMITS.name,
};

// The renderer's messages last 2 tics and are posted again in every frame
// their condition holds; the play simulation's are one-off events.
static constexpr int32_t FRAME_MESSAGE_TICS = 2;
static constexpr int32_t EVENT_MESSAGE_TICS = 140;

// Indexed by the LimitOverflow values, so the order must follow that enum. A new kind needs its
// entry here and a larger NUM_OVERFLOW_KINDS.
static constexpr const char *OVERFLOW_PREFIX[] = {
    "drawsegs overflow (",
    "visplane overflow (",
    "opening overflow (",
    "Too many scrollers! (",
};
static constexpr const char OVERFLOW_SUFFIX[] = " crashes here)";
static constexpr int32_t NUM_OVERFLOW_KINDS = 4;

// Set names given by callers, kept so that the record's name never dangles.
static const char *KeepName(const char *name)
{
    // A std::set does not move its elements on insertion, so the returned pointer stays valid as
    // more names arrive. A repeated name yields the string already stored.
    static std::set<std::string> names;
    return names.insert(name).first->c_str();
}

void QEL_SetEngineLimits(const char *setName)
{
    const EngineLimitSet &set = qel_vanilla_limits ? VANILLA_LIMITS : RAISED_LIMITS;
    EngineLimits.scrollersLimit  = set.scrollers;
    EngineLimits.platsLimit      = set.plats;
    EngineLimits.openingsLimit   = set.openings;
    EngineLimits.visspritesLimit = set.vissprites;
    EngineLimits.drawsegsLimit   = set.drawsegs;
    EngineLimits.visplanesLimit  = set.visplanes;
    if (qel_vanilla_limits)
        EngineLimits.setName = VANILLA_LIMITS.name;
    else
        EngineLimits.setName = KeepName(setName ? setName : RAISED_LIMITS.name);
}

const char *QEL_SwitchEngineLimits()
{
    qel_vanilla_limits = qel_vanilla_limits ? 0 : 1;
    // The name passed matters only when the flip landed on the raised set; the vanilla branch
    // ignores it.
    QEL_SetEngineLimits(RAISED_LIMITS.name);
    return qel_vanilla_limits ? "ENGINE LIMITS SET TO VANILLA" : "ENGINE LIMITS SET TO VORN-PLUS";
}

void QEL_ResetFrameCounters(int32_t code)
{
    if (code != 0)
        return;
    // Only the six counters are cleared. The limits and the set name share this record and must
    // outlive the frame.
    EngineLimits.visspritesDrawn = 0;
    EngineLimits.wallRanges      = 0;
    EngineLimits.solidSegs       = 0;
    EngineLimits.planesSplit     = 0;
    EngineLimits.planesCreated   = 0;
    EngineLimits.openingsUsed    = 0;
    QEL_StartDiagnosticFrame();
}

void QEL_CountPlane(const Visplane *plane, int32_t created)
{
    if (created)
        EngineLimits.planesCreated++;
    else
        EngineLimits.planesSplit++;
    QEL_RecordPlane(plane);
}

const char *QEL_OverflowText(int32_t kind)
{
    // Map elements keep their address when others are added, so texts handed out earlier stay
    // valid after the set name changes. Kind 1 under "VANILLA" gives "visplane overflow (VANILLA
    // crashes here)".
    static std::map<std::string, std::string> texts[NUM_OVERFLOW_KINDS];
    if (kind < 0 || kind >= NUM_OVERFLOW_KINDS)
        return "";
    const char *name = EngineLimits.setName ? EngineLimits.setName : "";
    auto found = texts[kind].find(name);
    if (found == texts[kind].end())
        found = texts[kind].emplace(name, std::string(OVERFLOW_PREFIX[kind]) + name + OVERFLOW_SUFFIX).first;
    return found->second.c_str();
}

bool QEL_CheckPlaneLimits(int32_t drawsegsStored, int32_t visplanesInUse, int32_t openingsUsed)
{
    // The drawseg list never holds more than the cap, which equals the limit,
    // so the ranges refused at the cap are what show the overflow.
    int32_t drawsegs = drawsegsStored > EngineLimits.wallRanges ? drawsegsStored : EngineLimits.wallRanges;
    int32_t kind;
    // A count equal to its limit passes. With a limit of 256, 256 stored drawsegs and 257
    // submitted ranges give 257, an overflow; 256 of both moves on to the visplane test.
    if (drawsegs > EngineLimits.drawsegsLimit)
        kind = OVERFLOW_DRAWSEGS;
    else if (visplanesInUse > EngineLimits.visplanesLimit)
        kind = OVERFLOW_VISPLANES;
    else if (openingsUsed > EngineLimits.openingsLimit)
        kind = OVERFLOW_OPENINGS;
    else
        return true;
    P_SetCriticalMessage("R_DrawPlanes:", QEL_OverflowText(kind), FRAME_MESSAGE_TICS);
    return false;
}

void QEL_CheckSolidSegs(int32_t entriesInUse)
{
    EngineLimits.solidSegs = entriesInUse;
    if (entriesInUse > SOLIDSEGS_WARN_LIMIT)
        P_SetCriticalMessage("R_Subsector:", "Solidsegs overflow (vanilla may crash here)", FRAME_MESSAGE_TICS);
}

void QEL_CheckScrollers(int32_t scrollerCount)
{
    if (scrollerCount > EngineLimits.scrollersLimit)
        P_SetCriticalMessage("P_SpawnSpecials:", QEL_OverflowText(OVERFLOW_SCROLLERS), EVENT_MESSAGE_TICS);
}

void QEL_CheckPlats(int32_t activePlats)
{
    if (activePlats > EngineLimits.platsLimit)
        P_SetCriticalMessage("P_AddActivePlat:", "no more plats!", EVENT_MESSAGE_TICS);
}

void QEL_PrintWarning(const char *text, int32_t critical)
{
    PLAT_SetConsoleTextAttribute(critical ? PLAT_ATTR_BRIGHT_RED : PLAT_ATTR_BRIGHT_YELLOW);
    printf("%s\n", text ? text : "");
    fflush(stdout);   // the colour codes go through standard output too
    PLAT_SetConsoleTextAttribute(PLAT_ATTR_LIGHT_GREY_ON_BLACK);
}
