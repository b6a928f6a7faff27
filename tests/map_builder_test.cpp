// The map builder and node builder: the level lumps they write must hold together the way the
// level loader, the renderer's BSP walk and the blockmap searches read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "iwad_art.h"
#include "map_builder.h"
#include "node_builder.h"

namespace {

// Decodes the binary lumps of a built level back into plain structs and checks them against each
// other. Decode turns a MapLevel into a Level; CheckStructure then tests index ranges, seg
// geometry, convexity, the node tree, the area covered and the blockmap, using the small geometry
// helpers. The fixtures supply hand-made levels, and the tests run them, and the levels of the
// generated WADs, through that check. The remaining tests build one level each and look at
// particular lines, things or reject bits, so they lean on the order in which fixtures add
// sectors.
int16_t Get16(const Bytes &b, size_t at)
{
    // The low byte comes first, and the cast makes the top bit a sign: FF FF reads as -1, the
    // value that marks an absent side and the end of a blockmap list.
    return (int16_t)(b[at] | (b[at + 1] << 8));
}

// Names are at most eight bytes and need no terminator when all eight are used, so the loop stops
// at a zero byte or at the eighth character.
std::string GetName(const Bytes &b, size_t at)
{
    std::string s;
    for (size_t i = 0; i < 8 && b[at + i]; i++)
        s += (char)b[at + i];
    return s;
}

struct Vtx { int x, y; };
// side[0] is the front (right) side and must exist; side[1] is the back, negative on a one-sided
// line.
struct Line { int v1, v2, flags, special, tag, side[2]; };
struct Side { int xoff, yoff; std::string upper, lower, middle; int sector; };
// angle counts 65536 to a full turn, side picks the entry in the line's side array, and offset is
// the distance from the point where that side of the line begins.
struct Seg { int v1, v2, angle, line, side, offset; };
struct Sub { int count, first; };
// The partition starts at x, y and runs along dx, dy. Index 0 of box and child is the front, 1 the
// back; each box holds top, bottom, left, right. A child with its high bit set names a subsector
// instead of a node.
struct Node { int x, y, dx, dy, box[2][4]; uint16_t child[2]; };
struct Sector { int floor, ceiling; std::string floor_flat, ceiling_flat; int light, special, tag; };
struct Thing { int x, y, angle, type, options; };

struct Level {
    std::vector<Vtx> v;
    std::vector<Line> lines;
    std::vector<Side> sides;
    std::vector<Seg> segs;
    std::vector<Sub> subs;
    std::vector<Node> nodes;
    std::vector<Sector> sectors;
    std::vector<Thing> things;
    Bytes blockmap, reject;
};

// Each loop takes whole records only, so leftover bytes at the end of a lump are dropped without a
// report. Indexes are copied unchecked; CheckStructure must range-check them before use.
Level Decode(const MapLevel &m)
{
    Level l;
    for (size_t i = 0; i + 4 <= m.vertexes.size(); i += 4)
        l.v.push_back({Get16(m.vertexes, i), Get16(m.vertexes, i + 2)});
    for (size_t i = 0; i + 14 <= m.linedefs.size(); i += 14) {
        const Bytes &b = m.linedefs;
        l.lines.push_back({Get16(b, i), Get16(b, i + 2), Get16(b, i + 4), Get16(b, i + 6), Get16(b, i + 8),
                           {Get16(b, i + 10), Get16(b, i + 12)}});
    }
    for (size_t i = 0; i + 30 <= m.sidedefs.size(); i += 30) {
        const Bytes &b = m.sidedefs;
        l.sides.push_back({Get16(b, i), Get16(b, i + 2), GetName(b, i + 4), GetName(b, i + 12), GetName(b, i + 20),
                           Get16(b, i + 28)});
    }
    for (size_t i = 0; i + 12 <= m.segs.size(); i += 12) {
        const Bytes &b = m.segs;
        // The angle is made unsigned so that half a turn reads as 32768 and not -32768; the other
        // seg fields stay signed.
        l.segs.push_back({Get16(b, i), Get16(b, i + 2), (uint16_t)Get16(b, i + 4), Get16(b, i + 6), Get16(b, i + 8),
                          Get16(b, i + 10)});
    }
    for (size_t i = 0; i + 4 <= m.ssectors.size(); i += 4)
        l.subs.push_back({Get16(m.ssectors, i), Get16(m.ssectors, i + 2)});
    for (size_t i = 0; i + 28 <= m.nodes.size(); i += 28) {
        const Bytes &b = m.nodes;
        Node n;
        n.x = Get16(b, i); n.y = Get16(b, i + 2); n.dx = Get16(b, i + 4); n.dy = Get16(b, i + 6);
        // The two boxes follow the partition, eight bytes apiece: c = 1, k = 2 gives 8 + 8 + 4 =
        // 20, the left edge of the back box.
        for (int c = 0; c < 2; c++)
            for (int k = 0; k < 4; k++)
                n.box[c][k] = Get16(b, i + 8 + c * 8 + k * 2);
        // Child numbers must stay unsigned, because their top bit is a flag and not a sign.
        n.child[0] = (uint16_t)Get16(b, i + 24);
        n.child[1] = (uint16_t)Get16(b, i + 26);
        l.nodes.push_back(n);
    }
    for (size_t i = 0; i + 26 <= m.sectors.size(); i += 26) {
        const Bytes &b = m.sectors;
        l.sectors.push_back({Get16(b, i), Get16(b, i + 2), GetName(b, i + 4), GetName(b, i + 12), Get16(b, i + 20),
                             Get16(b, i + 22), Get16(b, i + 24)});
    }
    for (size_t i = 0; i + 10 <= m.things.size(); i += 10) {
        const Bytes &b = m.things;
        l.things.push_back({Get16(b, i), Get16(b, i + 2), Get16(b, i + 4), Get16(b, i + 6), Get16(b, i + 8)});
    }
    l.blockmap = m.blockmap;
    l.reject = m.reject;
    return l;
}

// Needs a seg whose line and side exist; CheckStructure asserts both for each seg before it calls
// this.
int SegSector(const Level &l, const Seg &s)
{
    return l.sides[l.lines[s.line].side[s.side]].sector;
}

// Distance of a point from the infinite line through a and b.
double LineDistance(double x, double y, Vtx a, Vtx b)
{
    // The cross product divided by the line's length gives the distance: for (5, 3) and a line
    // from (0, 0) to (10, 0), |5 * 0 - 3 * 10| / 10 = 3. a and b must differ, or the division is
    // by zero.
    double dx = b.x - a.x, dy = b.y - a.y;
    return std::fabs((x - a.x) * dy - (y - a.y) * dx) / std::hypot(dx, dy);
}

using Poly = std::vector<std::pair<double, double>>;

// Keeps the part of the polygon on the front (right) side of the directed line, or on the back.
Poly Clip(const Poly &in, double px, double py, double dx, double dy, bool front)
{
    Poly out;
    // Positive means on the kept side. For a line going north from the origin with dy 64, the
    // point (10, 0) gives 10 * 64 = 640, so east is the front; the back just flips the sign.
    auto side = [&](const std::pair<double, double> &p) {
        double c = (p.first - px) * dy - (p.second - py) * dx;
        return front ? c : -c;
    };
    // Goes round the edges, keeping corners that are inside and adding a point where an edge
    // passes over the line. Corners exactly on the line count as inside for both halves. An empty
    // polygon stays empty.
    for (size_t i = 0; i < in.size(); i++) {
        auto a = in[i], b = in[(i + 1) % in.size()];
        double sa = side(a), sb = side(b);
        if (sa >= 0)
            out.push_back(a);
        if ((sa >= 0) != (sb >= 0)) {
            // One of sa and sb is negative and the other is not, so the divisor can't be zero.
            // With sa = 3 and sb = -1, t is 0.75, three quarters of the way to b.
            double t = sa / (sa - sb);
            out.push_back({a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)});
        }
    }
    return out;
}

// Shoelace sum; the absolute value makes the winding irrelevant, and an empty polygon has area 0.
double Area(const Poly &p)
{
    double a = 0;
    for (size_t i = 0; i < p.size(); i++)
        a += p[i].first * p[(i + 1) % p.size()].second - p[(i + 1) % p.size()].first * p[i].second;
    return std::fabs(a) / 2;
}

// Does the segment cross the open square?
bool CrossesCell(double ax, double ay, double bx, double by, double x0, double y0, double size)
{
    // t0 and t1 bound the part of the segment still inside the square as the four edges cut it in
    // turn: left, right, bottom, top.
    double t0 = 0, t1 = 1, dx = bx - ax, dy = by - ay;
    double p[4] = {-dx, dx, -dy, dy}, q[4] = {ax - x0, x0 + size - ax, ay - y0, y0 + size - ay};
    for (int i = 0; i < 4; i++) {
        if (p[i] == 0) {
            // The segment runs parallel to this edge. Lying exactly on the edge counts as outside,
            // since only the open square matters.
            if (q[i] <= 0)
                return false;
            continue;
        }
        double t = q[i] / p[i];
        // A negative p means the segment is entering through this edge, a positive one that it is
        // leaving. From (0, 0) to (256, 0) against a cell spanning x 128 to 256, entry is at 0.5
        // and exit at 1.
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
    }
    // Merely touching a corner leaves an interval of no length, which the small threshold rejects
    // along with rounding noise.
    return t1 - t0 > 1e-9;
}

// Every structural property the loader, the BSP walk and the blockmap searches rely on.
void CheckStructure(const MapLevel &m, const std::string &what)
{
    SCOPED_TRACE(what);
    Level l = Decode(m);
    // A failed ASSERT returns from this function only, so callers looping over levels go on to the
    // next one. The range asserts come first because later steps index with the same values.
    ASSERT_FALSE(l.nodes.empty()) << "a level needs nodes";
    ASSERT_FALSE(l.subs.empty());

    // Sides and lines.
    for (const Line &ln : l.lines) {
        ASSERT_GE(ln.side[0], 0);
        ASSERT_LT(ln.side[0], (int)l.sides.size());
        ASSERT_LT(ln.side[1], (int)l.sides.size());
        // The two-sided flag and the presence of a back side must agree in both directions.
        EXPECT_EQ((ln.flags & MB_ML_TWOSIDED) != 0, ln.side[1] >= 0);
        ASSERT_LT(ln.v1, (int)l.v.size());
        ASSERT_LT(ln.v2, (int)l.v.size());
    }
    for (const Side &s : l.sides)
        ASSERT_LT(s.sector, (int)l.sectors.size());

    // Every seg lies on its line and runs its way (or the other way for the back side).
    for (const Seg &s : l.segs) {
        ASSERT_LT(s.line, (int)l.lines.size());
        const Line &ln = l.lines[s.line];
        ASSERT_GE(ln.side[s.side], 0) << "seg on a missing side";
        Vtx a = l.v[ln.v1], b = l.v[ln.v2];
        for (int v : {s.v1, s.v2}) {
            // Vertices are whole numbers, so a split point can sit slightly off its line; one unit
            // of slack allows for that here and in the extent checks below.
            EXPECT_LT(LineDistance(l.v[v].x, l.v[v].y, a, b), 1.0) << "seg vertex off its line " << s.line;
            EXPECT_GE(l.v[v].x, std::min(a.x, b.x) - 1);
            EXPECT_LE(l.v[v].x, std::max(a.x, b.x) + 1);
            EXPECT_GE(l.v[v].y, std::min(a.y, b.y) - 1);
            EXPECT_LE(l.v[v].y, std::max(a.y, b.y) + 1);
        }
        double ldx = b.x - a.x, ldy = b.y - a.y;
        double sdx = l.v[s.v2].x - l.v[s.v1].x, sdy = l.v[s.v2].y - l.v[s.v1].y;
        // The dot product is positive when seg and line point the same way; a back-side seg must
        // run from the line's v2 towards v1, hence the sign flip.
        EXPECT_GT((s.side ? -1 : 1) * (ldx * sdx + ldy * sdy), 0) << "seg runs against its side";
        double angle = std::atan2(s.side ? -ldy : ldy, s.side ? -ldx : ldx);
        // atan2 gives -pi to pi, and the mask wraps negatives: due south is -16384, which becomes
        // 49152.
        int want = (int)(std::llround(angle / (2 * M_PI) * 65536) & 0xFFFF);
        // The difference is taken round the circle, so 65535 against 0 counts as -1 and not as
        // 65535.
        EXPECT_LE(std::abs(((s.angle - want + 32768) & 0xFFFF) - 32768), 1);
        // Offsets are measured from where the seg's own side begins, which is v2 of the line for
        // the back side.
        Vtx start = s.side ? b : a;
        EXPECT_NEAR(s.offset, std::hypot(l.v[s.v1].x - start.x, l.v[s.v1].y - start.y), 1.0);
    }

    // Subsectors: one sector each, convex within the rounding of split points, segs in range.
    std::vector<int> covered(l.segs.size(), 0);
    for (size_t i = 0; i < l.subs.size(); i++) {
        const Sub &ss = l.subs[i];
        ASSERT_GT(ss.count, 0);
        ASSERT_LE(ss.first + ss.count, (int)l.segs.size());
        int sector = SegSector(l, l.segs[ss.first]);
        for (int k = ss.first; k < ss.first + ss.count; k++) {
            covered[k]++;
            EXPECT_EQ(SegSector(l, l.segs[k]), sector) << "subsector " << i << " mixes sectors";
            const Seg &p = l.segs[k];
            Vtx a = l.v[p.v1], b = l.v[p.v2];
            for (int j = ss.first; j < ss.first + ss.count; j++)
                for (int v : {l.segs[j].v1, l.segs[j].v2}) {
                    // Signed distance of each seg end in the subsector from each of its segs'
                    // lines, positive to the right. The casts to double matter: differences of
                    // 16-bit coordinates can multiply past the range of int.
                    double c = ((double)(l.v[v].x - a.x) * (b.y - a.y) - (double)(l.v[v].y - a.y) * (b.x - a.x)) /
                               std::hypot(b.x - a.x, b.y - a.y);
                    EXPECT_GT(c, -1.0) << "subsector " << i << " is not convex";
                }
        }
    }
    // A count of 0 is a seg that would never be drawn, 2 or more is one shared between subsectors.
    for (size_t k = 0; k < covered.size(); k++)
        EXPECT_EQ(covered[k], 1) << "seg " << k << " belongs to " << covered[k] << " subsectors";

    // Nodes: children valid and each used once, boxes holding every seg below them, and the
    // leaves' regions closed and together as large as the sectors.
    int root = (int)l.nodes.size() - 1;
    std::vector<int> sub_refs(l.subs.size(), 0), node_refs(l.nodes.size(), 0);
    double region_area = 0;
    // Lies beyond the reach of 16-bit coordinates, so a leaf region that still has a corner out
    // there was never closed off by partitions and segs.
    const double far = 40000;
    // Follows the tree as the renderer would, narrowing the region at each partition. box is the
    // parent's box for this child, null at the root. The type is std::function because the lambda
    // calls itself.
    std::function<void(uint16_t, Poly, int *)> walk = [&](uint16_t child, Poly region, int *box) {
        if (child & NB_SUBSECTOR_BIT) {
            int n = child & 0x7FFF;
            ASSERT_LT(n, (int)l.subs.size());
            sub_refs[n]++;
            for (int k = l.subs[n].first; k < l.subs[n].first + l.subs[n].count; k++) {
                const Seg &s = l.segs[k];
                for (int v : {s.v1, s.v2})
                    if (box) {
                        EXPECT_LE(l.v[v].y, box[0]);
                        EXPECT_GE(l.v[v].y, box[1]);
                        EXPECT_GE(l.v[v].x, box[2]);
                        EXPECT_LE(l.v[v].x, box[3]);
                    }
                // Partitions alone don't bound a leaf; its segs supply the remaining walls, so
                // each one trims the region to its front.
                region = Clip(region, l.v[s.v1].x, l.v[s.v1].y, l.v[s.v2].x - l.v[s.v1].x, l.v[s.v2].y - l.v[s.v1].y, true);
            }
            for (auto &p : region)
                EXPECT_TRUE(std::fabs(p.first) < far - 1 && std::fabs(p.second) < far - 1) << "subsector " << n << " is open";
            region_area += Area(region);
            return;
        }
        ASSERT_LT((int)child, (int)l.nodes.size());
        node_refs[child]++;
        const Node &nd = l.nodes[child];
        for (int c = 0; c < 2; c++) {
            if (box) {
                EXPECT_LE(nd.box[c][0], box[0]);
                EXPECT_GE(nd.box[c][1], box[1]);
                EXPECT_GE(nd.box[c][2], box[2]);
                EXPECT_LE(nd.box[c][3], box[3]);
            }
            if (!(nd.child[c] & NB_SUBSECTOR_BIT)) {
                EXPECT_LT(nd.child[c], child) << "children come before their parent";
            }
            // Child 0 receives the front part and child 1 the back. The const_cast only satisfies
            // the parameter type; walk reads the box and doesn't write it.
            walk(nd.child[c], Clip(region, nd.x, nd.y, nd.dx, nd.dy, c == 0), const_cast<int *>(nd.box[c]));
        }
    };
    // The last node is the root, which fits the rule that children have lower numbers than their
    // parent.
    walk((uint16_t)root, Poly{{-far, -far}, {-far, far}, {far, far}, {far, -far}}, nullptr);
    for (size_t i = 0; i < sub_refs.size(); i++)
        EXPECT_EQ(sub_refs[i], 1) << "subsector " << i;
    // The root is left out because it is counted by the first call to walk and not through a
    // parent.
    for (int i = 0; i < root; i++)
        EXPECT_EQ(node_refs[i], 1) << "node " << i;

    double sector_area = 0;
    for (const Line &ln : l.lines) {
        Vtx a = l.v[ln.v1], b = l.v[ln.v2];
        double c = ((double)a.x * b.y - (double)b.x * a.y) / 2;
        sector_area -= c;                    // the front sector lies to the right
        // A line between two sectors adds nothing to the total, so only one-sided lines count. A
        // 256 square room with its front sides inward sums to 65536.
        if (ln.side[1] >= 0)
            sector_area += c;
    }
    // The slack grows with the level, since rounded split points shift leaf borders a little: an
    // area of 65536 allows about 8.6.
    EXPECT_NEAR(region_area, sector_area, 2.0 + sector_area * 1e-4) << "leaves do not cover the sectors";

    // Blockmap: every line that crosses a cell's inside is in the cell's list.
    ASSERT_GE(l.blockmap.size(), 8u);
    // The header is four 16-bit values: origin x and y, then columns and rows. One offset per cell
    // follows from byte 8, row by row.
    int ox = Get16(l.blockmap, 0), oy = Get16(l.blockmap, 2), cols = Get16(l.blockmap, 4), rows = Get16(l.blockmap, 6);
    ASSERT_GE(l.blockmap.size(), (size_t)(8 + 2 * cols * rows));
    for (int cy = 0; cy < rows; cy++)
        for (int cx = 0; cx < cols; cx++) {
            int off = Get16(l.blockmap, 8 + 2 * (cy * cols + cx));
            ASSERT_GT(off, 0);
            std::vector<int> listed;
            // Offsets count 16-bit words from the start of the lump, hence the doubling. The
            // bounds assert ends the loop if a list lacks its -1.
            for (size_t at = 2 * (size_t)off; ; at += 2) {
                ASSERT_LT(at + 1, l.blockmap.size());
                int v = Get16(l.blockmap, at);
                if (v == -1)
                    break;
                ASSERT_LT(v, (int)l.lines.size());
                listed.push_back(v);
            }
            // The check goes one way: a cell may list lines that miss it, but leaving out one that
            // crosses it would let searches pass through.
            for (size_t i = 0; i < l.lines.size(); i++) {
                Vtx a = l.v[l.lines[i].v1], b = l.v[l.lines[i].v2];
                if (CrossesCell(a.x, a.y, b.x, b.y, ox + 128 * cx, oy + 128 * cy, 128)) {
                    EXPECT_NE(std::find(listed.begin(), listed.end(), (int)i), listed.end())
                        << "line " << i << " missing from cell " << cx << "," << cy;
                }
            }
        }
    for (const Line &ln : l.lines)
        for (int v : {ln.v1, ln.v2}) {
            EXPECT_GE(l.v[v].x, ox);
            EXPECT_GE(l.v[v].y, oy);
            // The upper limits are strict because a point at exactly ox + 128 * cols would fall in
            // a column past the last.
            EXPECT_LT(l.v[v].x, ox + 128 * cols);
            EXPECT_LT(l.v[v].y, oy + 128 * rows);
        }
    // One bit for each ordered pair of sectors, rounded up to bytes: 3 sectors need 9 bits, so 2
    // bytes.
    size_t ns = l.sectors.size();
    EXPECT_EQ(l.reject.size(), (ns * ns + 7) / 8);
}

MapSector Room(int floor = 0, int ceiling = 128, const char *flat = "FLOOR1")
{
    MapSector s;
    s.floor = floor;
    s.ceiling = ceiling;
    s.floor_flat = flat;
    return s;
}

// Two rooms joined by a door in the 16-unit wall between them.
MapBuilder RoomWithDoor()
{
    MapBuilder mb;
    // The order of calls matters: the rooms become sectors 0 and 1 and the door sector 2, which
    // DoorFacesTheRooms relies on.
    MB_AddRect(mb, Room(), 0, 0, 256, 256);
    MB_AddRect(mb, Room(), 272, 0, 528, 256);
    MB_Door(mb, 256, 96, 272, 160, MapDoorStyle());
    MB_AddThing(mb, 64, 128, 0, 1);
    return mb;
}

// Takes 0 to 4, in the same order as the names in LevelsHoldTogether; another number gives an
// empty builder.
MapBuilder Fixtures(int which)
{
    MapBuilder mb;
    switch (which) {
    case 0:   // one square room: still needs a node
        MB_AddRect(mb, Room(), 0, 0, 256, 256);
        break;
    case 1:
        return RoomWithDoor();
    case 2: { // a pillar and a raised platform cut out of a room, a diagonal wall
        MB_AddSector(mb, Room(), {{0, 0}, {0, 512}, {400, 512}, {512, 400}, {512, 0}});
        // Floor and ceiling at the same height leave no opening, so this sector acts as a solid
        // block.
        MapSector pillar = Room(0, 0);
        MB_AddRect(mb, pillar, 64, 64, 128, 128);
        // None of the triangle's edges is level or upright, so partitions along them can cut other
        // lines at fractional points that must be rounded.
        MB_AddSector(mb, Room(24, 128, "FLAT1"), {{256, 100}, {300, 300}, {451, 210}});
        break;
    }
    case 3: { // a corridor of many thin sectors
        // Floors cycle through 0 to 3, so neighbouring strips always differ in height. The 300
        // strips, 3 units wide each, make a corridor 900 units long.
        for (int i = 0; i < 300; i++)
            MB_AddRect(mb, Room(i % 4, 128), i * 3, 0, i * 3 + 3, 96);
        break;
    }
    case 4: { // lift, stairs, teleporter and a crusher
        // Being added first, the low room is sector 0, the one whose tag the teleporter lines must
        // carry.
        int low = MB_AddRect(mb, Room(), 0, 0, 512, 512);
        MB_AddRect(mb, Room(64, 192, "FLAT5"), 512, 0, 768, 512);
        // The lift's right edge at x = 512 is also the border of the high ledge, so it touches
        // both levels.
        MB_Lift(mb, 448, 192, 512, 320, Room(64, 192, "FLAT5"));
        MB_Stairs(mb, 96, 400, 352, 480, 1, 0, 8, 8, Room(0, 128, "FLAT1"), true);
        MB_Teleporter(mb, 32, 32, 96, 96, Room(0, 128, "GATE1"), low, 300, 300, 90);
        MB_Crusher(mb, 200, 100, 300, 200, Room(0, 128, "CRUSHF1"), {200, 100}, {200, 200});
        MB_ExitSwitch(mb, {0, 100}, {0, 160}, low, false);
        break;
    }
    }
    return mb;
}

} // namespace

TEST(NodeBuilder, LevelsHoldTogether)
{
    const char *names[] = {"square room", "room with a door", "pillar, platform, diagonals", "thin corridor",
                           "lift, stairs, teleporter, crusher"};
    for (int i = 0; i < 5; i++) {
        MapLevel m;
        std::string error;
        ASSERT_TRUE(MB_Build(Fixtures(i), m, &error)) << names[i] << ": " << error;
        CheckStructure(m, names[i]);
    }
}

TEST(NodeBuilder, GeneratedLevelsHoldTogether)
{
    // the IWAD's small levels come in three variants, then the large levels: check each once for
    // both games
    for (bool first : {false, true}) {
        IwadOptions opt;
        opt.first_game = first;
        WadWriter wad;
        std::string error;
        ASSERT_TRUE(IWAD_Build(opt, wad, &error)) << error;
        for (int i = 1; i <= 5; i++) {
            std::string name = first ? "E1M" + std::to_string(i) : "MAP0" + std::to_string(i);
            size_t at = 0;
            while (at < wad.lumps.size() && wad.lumps[at].name != name)
                at++;
            // Also catches a marker that wasn't found, as at then equals the lump count.
            ASSERT_LT(at + 10, wad.lumps.size()) << name;
            MapLevel m;
            // The pointers follow the order of the lumps after the map marker, so entry k is
            // filled from lump at + 1 + k; changing the order would feed lumps to the wrong
            // decoder.
            Bytes *parts[] = {&m.things, &m.linedefs, &m.sidedefs, &m.vertexes, &m.segs,
                              &m.ssectors, &m.nodes, &m.sectors, &m.reject, &m.blockmap};
            for (int k = 0; k < 10; k++)
                *parts[k] = wad.lumps[at + 1 + k].data;
            CheckStructure(m, name);
        }
    }
}

// Each fixture is made afresh for both builds and compared as a finished WAD, so output that
// depended on memory addresses or leftover state could show up here.
TEST(NodeBuilder, BuildsTheSameBytesTwice)
{
    for (int i = 0; i < 5; i++) {
        MapLevel a, b;
        ASSERT_TRUE(MB_Build(Fixtures(i), a, nullptr));
        ASSERT_TRUE(MB_Build(Fixtures(i), b, nullptr));
        WadWriter wa, wb;
        MB_AddToWad(wa, "MAP01", a);
        MB_AddToWad(wb, "MAP01", b);
        EXPECT_EQ(WADW_Build(wa), WADW_Build(wb)) << "fixture " << i;
    }
}

TEST(NodeBuilder, PointSideFollowsTheRenderer)
{
    // The expected side is 0 for front and 1 for back, matching the child index in a node. Points
    // on the line go to the back here, while Clip keeps them in both halves.
    struct Case { int x, y, px, py, dx, dy, side; } cases[] = {
        {10, 0, 0, 0, 0, 64, 0},     // east of a line going north: front
        {-10, 0, 0, 0, 0, 64, 1},
        {0, 5, 0, 0, 0, 64, 1},      // on a vertical line: its back
        {0, -10, 0, 0, 64, 0, 0},    // south of a line going east: front
        {5, 5, 0, 0, 10, 10, 1},     // on a diagonal: back
        {10, 0, 0, 0, 10, 10, 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(NB_PointSide(c.x, c.y, c.px, c.py, c.dx, c.dy), c.side) << c.x << "," << c.y;
}

TEST(MapBuilder, DoorFacesTheRooms)
{
    MapLevel m;
    ASSERT_TRUE(MB_Build(RoomWithDoor(), m, nullptr));
    Level l = Decode(m);
    ASSERT_EQ(l.sectors.size(), 3u);
    EXPECT_EQ(l.sectors[2].floor, l.sectors[2].ceiling) << "doors start closed";
    int faces = 0, tracks = 0;
    for (const Line &ln : l.lines) {
        if (ln.special == 1) {
            faces++;
            // Must come before the next check, which uses the back side as an index.
            ASSERT_GE(ln.side[1], 0);
            EXPECT_EQ(l.sides[ln.side[1]].sector, 2) << "the door is behind its faces";
            EXPECT_EQ(l.sides[ln.side[0]].upper, "DOOR1");
        }
        // One-sided lines facing the door sector are the jambs at the ends of the doorway; with
        // the two faces they make up its four edges.
        if (l.sides[ln.side[0]].sector == 2 && ln.side[1] < 0) {
            tracks++;
            EXPECT_EQ(l.sides[ln.side[0]].middle, "DOORTRK1");
            // Pegging the texture to the floor keeps the track still while the door's ceiling
            // moves.
            EXPECT_TRUE(ln.flags & MB_ML_DONTPEGBOTTOM);
        }
    }
    EXPECT_EQ(faces, 2);
    EXPECT_EQ(tracks, 2);
    ASSERT_EQ(l.things.size(), 1u);
    EXPECT_EQ(l.things[0].type, 1);
    EXPECT_EQ(l.things[0].options, MB_MTF_ALLSKILLS);
}

TEST(MapBuilder, StairsLiftAndTeleporterAreWired)
{
    MapLevel m;
    ASSERT_TRUE(MB_Build(Fixtures(4), m, nullptr));
    Level l = Decode(m);
    // the stair raise walks from a step over lines it is the front of to the next step
    int stair_lines = 0;
    for (const Line &ln : l.lines)
        if (ln.side[1] >= 0) {
            const Sector &f = l.sectors[l.sides[ln.side[0]].sector];
            const Sector &b = l.sectors[l.sides[ln.side[1]].sector];
            // In this fixture only the steps use FLAT1, so a line with it on both sides separates
            // two steps.
            if (f.floor_flat == "FLAT1" && b.floor_flat == "FLAT1") {
                stair_lines++;
                // Compares sector numbers and not heights, so it holds only while the steps are
                // added lowest first.
                EXPECT_LT(l.sides[ln.side[0]].sector, l.sides[ln.side[1]].sector) << "stairs must face the lower step";
            }
        }
    // Eight steps in a row have seven borders between them.
    EXPECT_EQ(stair_lines, 7);
    int lift_lines = 0, teleport_lines = 0;
    for (const Line &ln : l.lines) {
        if (ln.special == 88 && ln.side[1] >= 0)
            lift_lines++;
        if (ln.special == 97) {
            teleport_lines++;
            EXPECT_EQ(l.sectors[l.sides[ln.side[1]].sector].floor_flat, "GATE1") << "entered from the front";
            // Sector 0 is the low room, where the destination thing stands; the shared tag is what
            // links pad and destination.
            EXPECT_EQ(l.sectors[0].tag, ln.tag);
        }
    }
    EXPECT_EQ(lift_lines, 4);   // three edges to the low room, one to the high ledge
    int crusher_lines = 0, exits = 0;
    for (const Line &ln : l.lines) {
        if (ln.special == 6) {
            crusher_lines++;
            ASSERT_GE(ln.side[1], 0);
            // The trigger line may face either way, so the crusher's side is picked by its floor
            // flat before the tags are compared.
            int crusher = l.sectors[l.sides[ln.side[0]].sector].floor_flat == "CRUSHF1" ? ln.side[0] : ln.side[1];
            EXPECT_EQ(l.sectors[l.sides[crusher].sector].tag, ln.tag);
        }
        if (ln.special == 11) {
            exits++;
            EXPECT_EQ(ln.side[1], -1);
            EXPECT_EQ(l.sides[ln.side[0]].middle, "SW1EXIT");
        }
    }
    EXPECT_EQ(crusher_lines, 1);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(teleport_lines, 4);
    bool dest = false;
    // Type 14 is the teleport destination; position and angle must come through exactly as given
    // to MB_Teleporter.
    for (const Thing &t : l.things)
        dest |= t.type == 14 && t.x == 300 && t.y == 300 && t.angle == 90;
    EXPECT_TRUE(dest);
}

TEST(MapBuilder, RefusesBadOutlines)
{
    struct Case { const char *what; std::function<void(MapBuilder &)> build; } cases[] = {
        {"overlapping rooms", [](MapBuilder &mb) {
             MB_AddRect(mb, Room(), 0, 0, 128, 128);
             // This room fills the lower half of the first and the next one covers the upper half
             // and beyond, so the whole first room is claimed twice.
             MB_AddRect(mb, Room(), 0, 0, 128, 64);
             MB_AddRect(mb, Room(), 0, 64, 128, 200);
         }},
        {"request without a line", [](MapBuilder &mb) {
             MB_AddRect(mb, Room(), 0, 0, 128, 128);
             MB_SetLines(mb, {500, 500}, {600, 500}, MapLineProps());
         }},
        {"long texture name", [](MapBuilder &mb) {
             MapSector s = Room();
             // Nine characters can't fit an eight-byte name field, so the build has to fail
             // instead of cutting the name short.
             s.wall = "NINECHARS";
             MB_AddRect(mb, s, 0, 0, 128, 128);
         }},
        {"no sectors", [](MapBuilder &) {}},
    };
    for (auto &c : cases) {
        MapBuilder mb;
        c.build(mb);
        MapLevel m;
        std::string error;
        EXPECT_FALSE(MB_Build(mb, m, &error)) << c.what;
        // A refusal must also explain itself, as other tests print this text when a build fails.
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(MapBuilder, RejectSeparatesUnjoinedAreas)
{
    MapBuilder mb;
    MB_AddRect(mb, Room(), 0, 0, 128, 128);
    // Shares the edge x = 128 with the first room, so sight can pass between them despite the
    // 8-unit step.
    MB_AddRect(mb, Room(8), 128, 0, 256, 128);
    MB_AddRect(mb, Room(), 512, 0, 640, 128);   // reached only by teleport
    MapLevel m;
    ASSERT_TRUE(MB_Build(mb, m, nullptr));
    // Pairs are numbered row by row, lowest bit first: (2, 1) is bit 7 of byte 0, and (2, 2) is
    // bit 0 of byte 1. A set bit means the two sectors can't see each other.
    auto bit = [&](int a, int b) { int n = a * 3 + b; return (m.reject[n >> 3] >> (n & 7)) & 1; };
    EXPECT_EQ(bit(0, 1), 0);
    EXPECT_EQ(bit(1, 0), 0);
    EXPECT_EQ(bit(0, 2), 1);
    EXPECT_EQ(bit(2, 1), 1);
    EXPECT_EQ(bit(2, 2), 0);
}
