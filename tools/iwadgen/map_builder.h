// The project's own map builder: levels are drawn as sector outlines (rooms, corridors, doors,
// lifts, stairs...), from which it derives the lines and sides, runs the node builder and writes
// the ten level lumps.
//
// Outlines may share edges or parts of edges: shared stretches become two-sided lines. An outline
// that lies wholly inside an earlier sector is cut out of it (a pillar, a platform, a pool).
// Coordinates are whole map units, y grows to the north. The default texture and flat names are
// those of the project's own IWAD (iwad_art.h), so a fixture level built with the defaults loads
// as a PWAD over build/qel.wad.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wad_writer.h"

struct MapPoint {
    int32_t x, y;
};

struct MapSector {
    int32_t     floor = 0, ceiling = 128;
    std::string floor_flat = "FLOOR1", ceiling_flat = "CEIL1";
    int32_t     light = 160, special = 0, tag = 0;
    // Textures of the sides that face this sector: the wall of one-sided lines, and the upper
    // and lower parts of two-sided lines.
    std::string wall = "WALL1", upper = "WALL1", lower = "WALL1";
};

// Line flags of the level format (prefixed, so that they sit beside the game's own names).
constexpr int32_t MB_ML_BLOCKING      = 1;
constexpr int32_t MB_ML_BLOCKMONSTERS = 2;
constexpr int32_t MB_ML_TWOSIDED      = 4;
constexpr int32_t MB_ML_DONTPEGTOP    = 8;
constexpr int32_t MB_ML_DONTPEGBOTTOM = 16;
constexpr int32_t MB_ML_SECRET        = 32;
constexpr int32_t MB_ML_SOUNDBLOCK    = 64;
constexpr int32_t MB_ML_DONTDRAW      = 128;
constexpr int32_t MB_ML_MAPPED        = 256;

// Thing options.
constexpr int32_t MB_MTF_EASY = 1, MB_MTF_NORMAL = 2, MB_MTF_HARD = 4, MB_MTF_AMBUSH = 8, MB_MTF_NETGAME = 16;
constexpr int32_t MB_MTF_ALLSKILLS = MB_MTF_EASY | MB_MTF_NORMAL | MB_MTF_HARD;

// Line properties for every line lying on a stretch (see MB_SetLines).
struct MapLineProps {
    int32_t special = 0, tag = 0;
    int32_t set_flags = 0, clear_flags = 0;
    int32_t front_sector = -1;   // when set, the line is turned so its front faces this sector
    int32_t back_sector = -1;    // when set, the line is turned so its back faces this sector
    bool    set_special = true;  // false: keep special and tag, change only flags and facing
};

// Side textures and offsets for the sides facing one sector on a stretch (see MB_SetSides).
// Empty names keep the texture the sector gave.
struct MapSideStyle {
    std::string upper, middle, lower;
    int32_t     x_offset = 0, y_offset = 0;
};

struct MapBuilderThing {
    int32_t x, y, angle, type, options;
};

struct MapLineRequest {
    MapPoint a, b;
    MapLineProps props;
};

struct MapSideRequest {
    MapPoint a, b;
    int32_t sector;
    bool outer;                     // the sides facing away from the sector, not those facing it
    MapSideStyle style;
};

struct MapLoop {
    int32_t sector;
    bool hole;                      // cut out of the sector for one added inside it
    std::vector<MapPoint> points;   // the sector lies to the right going from point to point
};

struct MapBuilder {
    std::vector<MapSector>       sectors;
    std::vector<MapLoop>         loops;       // outlines and cut-outs, in the order they were made
    std::vector<MapBuilderThing> things;
    std::vector<MapLineRequest>  line_requests;
    std::vector<MapSideRequest>  side_requests;
    int32_t                      next_tag = 1;
};

// The ten lumps of a level, in their order after the marker.
struct MapLevel {
    Bytes things, linedefs, sidedefs, vertexes, segs, ssectors, nodes, sectors, reject, blockmap;
    // Counts, for tests and reports.
    int32_t numlines = 0, numsides = 0, numsegs = 0, numsubsectors = 0, numnodes = 0;
    int32_t numsectors = 0, numthings = 0;
    double  node_seconds = 0;   // the node builder's time (not part of the lumps)
};

// ---- Geometry ----

// A sector of the given heights, flats and light (kept to 0..255), one texture on all its sides.
MapSector MB_Sector(int32_t floor, int32_t ceiling, const std::string &floor_flat, const std::string &ceiling_flat,
                    int32_t light, const std::string &wall);

// Adds a sector with the given outline (either winding). Returns the sector number.
int32_t MB_AddSector(MapBuilder &mb, const MapSector &sector, const std::vector<MapPoint> &outline);
// A rectangular sector between two corners.
int32_t MB_AddRect(MapBuilder &mb, const MapSector &sector, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// A fresh tag number for linking a trigger to its sectors.
int32_t MB_NewTag(MapBuilder &mb);

// Every line lying on the stretch a-b (lines are split at a and b when needed) gets the
// properties. Later requests on the same line add to earlier ones.
void MB_SetLines(MapBuilder &mb, MapPoint a, MapPoint b, const MapLineProps &props);
// The sides on the stretch a-b that face the sector get the style.
void MB_SetSides(MapBuilder &mb, MapPoint a, MapPoint b, int32_t sector, const MapSideStyle &style);
// The sides on the stretch a-b whose line has the sector on its other side (a door's faces as seen
// from the rooms).
void MB_SetOuterSides(MapBuilder &mb, MapPoint a, MapPoint b, int32_t sector, const MapSideStyle &style);

void MB_AddThing(MapBuilder &mb, int32_t x, int32_t y, int32_t angle, int32_t type,
                 int32_t options = MB_MTF_ALLSKILLS);

// ---- Level pieces ----
// Axis-aligned pieces: a door or lift between x1..x2, y1..y2 joins the sectors on the two long
// sides of its rectangle ("north-south" when it is taller than wide, else "east-west").

struct MapDoorStyle {
    int32_t     special = 1;           // 1 normal, 26-28 keyed, 31 open and stay, 117 fast
    int32_t     tag = 0;               // for doors opened from elsewhere (special 0 then)
    std::string face = "DOOR1", track = "DOORTRK1";
    std::string flat = "DOORF1";
    int32_t     floor = 0;             // the door's floor; closed means ceiling = floor
    int32_t     light = 160;
    bool        secret = false;        // drawn as a plain wall on the automap
};
int32_t MB_Door(MapBuilder &mb, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const MapDoorStyle &style);

// A lift that sits at the upper floor and lowers when a player walks onto or off it (walk-over
// special 88 on every edge it shares with another sector).
int32_t MB_Lift(MapBuilder &mb, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const MapSector &lift);

// A staircase of steps across x1..x2, y1..y2, climbing in the direction (dx, dy) (one of the
// four axis directions). rising: all steps start at base.floor and a trigger raises them
// (the first step carries the returned tag); otherwise each step is step_height higher.
struct MapStairs {
    int32_t first_sector = -1, tag = 0;
};
MapStairs MB_Stairs(MapBuilder &mb, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dx, int32_t dy,
                    int32_t steps, int32_t step_height, const MapSector &base, bool rising);

// A teleporter pad (walk-over special 97 on its edges, entered from outside) that sends to a
// destination thing placed in the destination sector, which gets a tag of its own.
int32_t MB_Teleporter(MapBuilder &mb, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const MapSector &pad,
                      int32_t dest_sector, int32_t dest_x, int32_t dest_y, int32_t dest_angle);

// A switch on the wall stretch a-b of the sector (a one-sided wall of it): special and tag on the
// line, the switch picture on the side facing the sector.
void MB_Switch(MapBuilder &mb, MapPoint a, MapPoint b, int32_t sector, int32_t special, int32_t tag,
               const std::string &texture);

// A line special on the stretch a-b with a tag (walk-over triggers: 8 or 100 stairs, 6 or 73
// crushers, 52 exit...).
void MB_Trigger(MapBuilder &mb, MapPoint a, MapPoint b, int32_t special, int32_t tag);

// A crusher: the sector gets a tag of its own, and crossing the stretch a-b starts it (special
// 6 once and fast, 73 repeatable, 77 repeatable and fast).
int32_t MB_Crusher(MapBuilder &mb, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const MapSector &sector,
                   MapPoint a, MapPoint b, int32_t special = 6);

// An exit switch on a wall stretch of the sector (special 11, or 51 for the secret exit).
void MB_ExitSwitch(MapBuilder &mb, MapPoint a, MapPoint b, int32_t sector, bool secret,
                   const std::string &texture = "SW1EXIT");

// ---- Output ----

// Derives lines and sides, builds nodes, blockmap and reject and encodes all ten lumps.
// False with a reason when the outlines are inconsistent (overlapping edges) or the build fails.
bool MB_Build(const MapBuilder &mb, MapLevel &out, std::string *error);
// Appends the marker and the ten lumps.
void MB_AddToWad(WadWriter &wad, const std::string &name, const MapLevel &level);
