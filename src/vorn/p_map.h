// Movement and collision: the position check with its list of crossed special
// lines (and the emulated overrun of the old 8-entry list), the move built on
// it, the teleport move that kills what stands in the way, the re-fitting and
// crushing of objects after a floor or ceiling moved, and explosion damage.
#pragma once

#include <cstdint>

#include "m_fixed.h"
#include "tables.h"

#include "p_attack.h"
#include "p_trace.h"

struct Line;
struct MapObject;
struct Sector;
struct Subsector;

// Results of the last position check.
struct PlacementResults {
    MapObject *mover;
    int32_t    flags;          // the mover's flags when the check began
    Fixed      x, y;
    Subsector *subsector;      // the one x, y lie in
    Fixed      box[4];         // top, bottom, left, right
    Fixed      floor, ceiling, dropoffFloor;
    Line      *ceilingLine;    // the line that last lowered the ceiling
    int32_t    floatOk;        // set by P_AttemptMove once the object fits
};
extern PlacementResults placement;

// Special lines the last position check touched, in the order touched.
constexpr int32_t MAXSPECIALCROSS = 20;
extern Line   *spechit[MAXSPECIALCROSS];
extern int32_t numspechit;      // -1 after P_AttemptMove walked the list

// Sector-change flags of P_RefitSectorThings. The spechit overrun may write
// any value here: the crush flag counts when non-zero, the movers take the
// no-fit flag only when it is exactly 1.
extern int32_t crushFlag;
extern int32_t noFitFlag;

constexpr Fixed MAXSTEPHEIGHT = 24 * FX_UNIT;

// 1 when the object may stand at x, y as far as solid objects and impassable
// lines go; the caller judges the heights from the results.
int32_t P_CheckPlacement(MapObject *object, Fixed x, Fixed y);
// 1 when the object moved there; crossed special lines are activated.
int32_t P_AttemptMove(MapObject *object, Fixed x, Fixed y);
// Teleport: kills shootable objects in the way (monsters only on map 30).
int32_t P_TelefragMove(MapObject *object, Fixed x, Fixed y);
// After a height change of the sector: refits its objects, crushes when
// crush is set. Returns the no-fit flag.
int32_t P_RefitSectorThings(Sector *sector, int32_t crush);
// Explosion at the spot's position, damage falling off with distance.
void    P_RadiusDamage(MapObject *spot, MapObject *source, int32_t damage);

// The emulated overrun of the 8-entry crossed-line list for the line just
// added as entry numspechit.
void    SpechitOverrun(Line *line);
// For tests: the next overrun reads "-spechit" again.
void    P_ResetSpechitBase();

// Blockmap walk callbacks (1 go on, 0 stop).
int32_t PIT_CollideThing(MapObject *thing);
int32_t PIT_CheckLine(Line *line);
int32_t PIT_TelefragThing(MapObject *thing);
int32_t PIT_AdjustToSector(MapObject *thing);
int32_t PIT_BlastThing(MapObject *thing);

// The traced moves and attacks (sliding, aiming, hitscan, use) are in
// p_trace.h and p_attack.h, included above for the movers' and weapons' sake.
