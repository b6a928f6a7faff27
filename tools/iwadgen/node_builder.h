// The project's own node builder: splits a level's lines into segs, convex subsectors and BSP
// nodes, and builds the blockmap and the reject table, all in the level lump formats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wad_writer.h"

struct NbVertex {
    int32_t x, y;            // whole map units
};

struct NbLine {
    int32_t v1, v2;          // vertex numbers; the front side is on the right going v1 -> v2
    int32_t front_sector;    // sector of the front side
    int32_t back_sector;     // sector of the back side, -1 when the line is one-sided
};

struct NbSeg {
    int32_t v1, v2;          // output vertex numbers
    int32_t angle;           // high 16 bits of the binary angle of the seg's direction
    int32_t line;            // line number
    int32_t side;            // 0 front side of the line, 1 back side
    int32_t offset;          // distance from the line's start on that side to the seg's first vertex
    int32_t sector;          // the sector the seg faces (not stored in the lump)
};

struct NbSubsector {
    int32_t count, first;    // segs first .. first + count - 1
};

struct NbNode {
    int32_t  x, y, dx, dy;   // partition line
    int32_t  box[2][4];      // bounding box of each child: top, bottom, left, right
    uint16_t child[2];       // child 0 is the front (right) side; 0x8000 marks a subsector
};

constexpr uint16_t NB_SUBSECTOR_BIT = 0x8000;

struct NbLevel {
    std::vector<NbVertex>    vertices;     // the input vertices, then the split points
    std::vector<NbSeg>       segs;         // grouped by subsector
    std::vector<NbSubsector> subsectors;
    std::vector<NbNode>      nodes;        // children before parents; the root is the last one
};

// Builds segs, subsectors and nodes. False (and a reason in *error) when the lines cannot be
// built: a line of zero length, a vertex number out of range, or more records than the lumps hold.
bool NB_BuildNodes(const std::vector<NbVertex> &vertices, const std::vector<NbLine> &lines,
                   NbLevel &out, std::string *error);

// Blockmap lump over the given vertices and lines: 128-unit cells from the lowest vertex corner,
// each cell listing (without a leading entry) every line that touches it. False when the offsets
// do not fit the 16-bit format.
bool NB_BuildBlockmap(const std::vector<NbVertex> &vertices, const std::vector<NbLine> &lines,
                      Bytes &out, std::string *error);

// Reject lump: the bit for (s1, s2) is set when no chain of two-sided lines joins the sectors.
Bytes NB_BuildReject(int32_t numsectors, const std::vector<NbLine> &lines);

// Lump encoders of the built records.
Bytes NB_VertexesLump(const std::vector<NbVertex> &vertices);
Bytes NB_SegsLump(const std::vector<NbSeg> &segs);
Bytes NB_SubsectorsLump(const std::vector<NbSubsector> &subsectors);
Bytes NB_NodesLump(const std::vector<NbNode> &nodes);

// Which side of a partition a point lies on, exactly as the renderer decides it: 0 front, 1 back.
int NB_PointSide(int64_t x, int64_t y, int64_t px, int64_t py, int64_t dx, int64_t dy);
