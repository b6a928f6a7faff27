// Level geometry as loaded: the records the play simulation, the renderer and
// the automap read in place, and the arrays of the current level. Everything
// here lives in zone memory with the level tag and goes at the next level
// set-up; keep indices, not pointers, across a level change.
#pragma once

#include <cstdint>

#include "m_bbox.h"
#include "m_fixed.h"
#include "p_tick.h"
#include "tables.h"

struct MapObject;

// One entry of a THINGS lump; the in-memory copy has the same ten bytes.
struct MapThing {
    int16_t x, y;
    int16_t angle;     // degrees
    int16_t type;      // editor number
    int16_t options;   // MTF_* bits
};

// MapThing options.
constexpr int16_t MTF_EASY        = 1;    // skills 0 and 1
constexpr int16_t MTF_NORMAL      = 2;    // skill 2
constexpr int16_t MTF_HARD        = 4;    // skills 3 and 4
constexpr int16_t MTF_AMBUSH      = 8;
constexpr int16_t MTF_MULTIPLAYER = 16;   // only in network games

struct Vertex {
    Fixed x, y;
    // the renderer's angle of the vertex from the view, worked out once a
    // frame: the segs that meet at a vertex share it
    BinaryAngle viewAngle = 0;
    uint32_t    viewAngleFrame = 0;   // the frame it is of; 0 none
};

// What sector sounds are started from: a thinker-sized header that is never
// linked, then a position laid out as in a map object.
struct SoundOrigin {
    Thinker thinker;
    Fixed   x, y, z;
};

struct Line;

struct Sector {
    Fixed       floorHeight, ceilingHeight;
    int16_t     floorFlat, ceilingFlat;
    int16_t     lightLevel, special, tag;
    int32_t     soundTraversed;   // 0: the last sound flood has not come here
    MapObject  *soundTarget;      // who made the last noise heard here
    int32_t     blockBox[4];      // blockmap cells: top row, bottom row, left column, right column
    SoundOrigin soundOrigin;
    int32_t     validCount;
    MapObject  *thingList;        // first object standing in the sector
    Thinker    *specialData;      // the active mover, null when idle
    int32_t     lineCount;
    Line      **lines;            // this sector's part of the line-pointer buffer
    // Interpolation (product addition).
    Fixed       oldFloorHeight, oldCeilingHeight;   // heights when a mover last changed them
    int32_t     snapshotTic;                        // game tic of that snapshot, -1 none
    Fixed       drawnFloorHeight, drawnCeilingHeight;
};

struct Side {
    Fixed   xOffset, yOffset;
    int16_t topTexture, bottomTexture, midTexture;
    Sector *sector;
    Fixed   baseXOffset;   // product addition: the x offset of the last tic
};

// Line flags, as loaded.
constexpr int16_t ML_BLOCKING      = 1;
constexpr int16_t ML_BLOCKMONSTERS = 2;
constexpr int16_t ML_TWOSIDED      = 4;
constexpr int16_t ML_DONTPEGTOP    = 8;
constexpr int16_t ML_DONTPEGBOTTOM = 16;
constexpr int16_t ML_SECRET        = 32;
constexpr int16_t ML_SOUNDBLOCK    = 64;
constexpr int16_t ML_DONTDRAW      = 128;
constexpr int16_t ML_MAPPED        = 256;

// Line slope kinds.
enum SlopeKind : int32_t {
    SLOPE_HORIZONTAL = 0,
    SLOPE_VERTICAL   = 1,
    SLOPE_POSITIVE   = 2,
    SLOPE_NEGATIVE   = 3,
};

struct Line {
    Vertex     *v1, *v2;
    Fixed       dx, dy;          // v2 - v1
    int16_t     flags, special, tag;
    int16_t     sideNum[2];      // -1: no such side
    BoundingBox box;
    int32_t     slopeKind;       // SlopeKind
    Sector     *frontSector, *backSector;   // null where the side is absent
    int32_t     validCount;
    void       *specialData;
};

struct Seg {
    Vertex     *v1, *v2;
    Fixed       offset;
    BinaryAngle angle;
    Side       *side;
    Line       *line;
    Sector     *frontSector, *backSector;   // back null on one-sided lines
};

struct Subsector {
    Sector  *sector;
    int16_t  numSegs;
    int16_t  firstSeg;
};

// Child numbers with this bit are subsectors (low 15 bits).
constexpr uint16_t NF_SUBSECTOR = 0x8000;

// The children follow the partition line, so that a descent reads one
// stretch of each record.
struct BspNode {
    Fixed    x, y, dx, dy;    // partition line
    uint16_t children[2];
    Fixed    box[2][4];       // per child: top, bottom, left, right
};

// The BLOCKMAP lump, kept whole as 16-bit words. The level set-up has checked
// that every cell's list lies inside the lump, ends with -1 and names only
// lines of the level, so readers may walk the lists without bounds checks.
struct Blockmap {
    int16_t    *lump;          // the BLOCKMAP lump, whole, in host order
    int16_t    *offsets;       // lump + 4 words: cell line lists, in words from the lump start
    int32_t     words;         // 16-bit words in the lump
    Fixed       originX, originY;
    int32_t     columns, rows;
    MapObject **links;         // columns x rows heads of the block thing lists
    int32_t     cells;         // columns x rows as loaded: the cells of links
};

// The REJECT bits, at least (numSectors * numSectors + 7) / 8 bytes: bit
// s1 * numSectors + s2, least significant bit first, set when nothing in
// sector s2 can be seen from sector s1.
using RejectMatrix = uint8_t;

// The current level.
extern Vertex    *vertexes;
extern int32_t    numVertexes;
extern Sector    *sectors;
extern int32_t    numSectors;
extern Side      *sides;
extern int32_t    numSides;
extern Line      *lines;
extern int32_t    numLines;
extern Seg       *segs;
extern int32_t    numSegs;
extern Subsector *subsectors;
extern int32_t    numSubsectors;
extern BspNode   *nodes;
extern int32_t    numNodes;
extern Blockmap   blockmap;
extern RejectMatrix *rejectMatrix;

// Start lists, filled while a level's things spawn.
constexpr int32_t MAX_DEATHMATCH_STARTS = 10;
extern MapThing   playerStarts[4];
extern int32_t    playerStartPresent[4];     // never cleared: an earlier level's start still counts
extern MapThing   deathmatchStarts[MAX_DEATHMATCH_STARTS];
extern int32_t    deathmatchStartCount;      // the next free entry
