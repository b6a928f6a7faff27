// Node builder: recursive binary space partition over the segs of a level, choosing partitions
// among the seg lines with few splits and good balance; split points are rounded to whole units.
#include "node_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

namespace {

// A piece of one side of a line during partitioning. It runs from v1 to v2 with its sector on the
// right, so a back side (side 1) runs against its line. Splitting changes only the vertices; line,
// side and sector carry over to both pieces.
struct WorkSeg {
    int32_t v1, v2;
    int32_t line, side, sector;
};

// State shared by the whole recursion. inexact runs parallel to out->vertices, so whoever adds a
// vertex must add a flag too.
struct Builder {
    const std::vector<NbLine> *lines = nullptr;
    NbLevel *out = nullptr;
    std::vector<uint8_t> inexact;                     // per vertex: a rounded split point
    // Finds a vertex by its coordinates, so that a split landing on an existing point reuses its
    // number.
    std::map<std::pair<int32_t, int32_t>, int32_t> vertex_at;
    std::vector<uint8_t> line_seen;                   // scratch of the candidate choice, all 0 between uses
    std::string error;
    // Once set, Build returns at entry and Divide stores no more nodes; child numbers returned
    // from then on mean nothing.
    bool failed = false;
};

// The oriented line a seg lies on: the line's own vertices, reversed for the back side.
void SegLine(const Builder &b, const WorkSeg &s, int64_t &px, int64_t &py, int64_t &dx, int64_t &dy)
{
    // The line's vertices are used rather than the seg's, because a seg's ends may be rounded
    // split points, and a direction taken from a short rounded piece would drift from the wall.
    const NbLine &l = (*b.lines)[s.line];
    const NbVertex &a = b.out->vertices[s.side == 0 ? l.v1 : l.v2];
    const NbVertex &c = b.out->vertices[s.side == 0 ? l.v2 : l.v1];
    px = a.x;
    py = a.y;
    dx = c.x - a.x;
    dy = c.y - a.y;
}

// Example: for a partition heading north, (dx, dy) = (0, 1) from the origin, the point (5, 0)
// gives 5 * 1 - 0 = 5, so east is the front.
int64_t Cross(int64_t x, int64_t y, int64_t px, int64_t py, int64_t dx, int64_t dy)
{
    // Positive on the front (right) side of the direction.
    return (x - px) * dy - (y - py) * dx;
}

// Side value of a vertex: -1 back, 0 on, 1 front. Rounded split points within a fraction of a
// unit of the partition count as on it.
int VertexSide(const Builder &b, int32_t v, int64_t px, int64_t py, int64_t dx, int64_t dy)
{
    const NbVertex &p = b.out->vertices[v];
    int64_t c = Cross(p.x, p.y, px, py, dx, dy);
    if (c == 0)
        return 0;
    if (b.inexact[v]) {
        // Cross grows with the partition's length; dividing by that length leaves the distance in
        // units. Rounding moves each coordinate by at most 0.5, hence the point by at most about
        // 0.71, just under the 0.75 limit. Example: c = 3 with direction (3, 4) is 3 / 5 = 0.6,
        // which counts as on the line.
        double dist = (double)c / std::sqrt((double)dx * dx + (double)dy * dy);
        if (std::fabs(dist) < 0.75)
            return 0;
    }
    return c > 0 ? 1 : -1;
}

enum SegClass { SEG_FRONT, SEG_BACK, SEG_SPLIT };

// Decides where a seg goes for a partition. Evaluate, IsConvex and Divide all ask here, so scores
// and the actual division follow the same rules.
SegClass Classify(const Builder &b, const WorkSeg &s, int64_t px, int64_t py, int64_t dx, int64_t dy)
{
    const NbLine &l = (*b.lines)[s.line];
    const NbVertex &la = b.out->vertices[l.v1];
    const NbVertex &lb = b.out->vertices[l.v2];
    // Tested on the line's own vertices, so every piece of a line gives the same answer, however
    // its split points were rounded.
    bool collinear = Cross(la.x, la.y, px, py, dx, dy) == 0 && Cross(lb.x, lb.y, px, py, dx, dy) == 0;
    if (!collinear) {
        int s1 = VertexSide(b, s.v1, px, py, dx, dy);
        int s2 = VertexSide(b, s.v2, px, py, dx, dy);
        // An end on the partition goes along with the other end, so a seg that merely touches the
        // partition is not split.
        if (s1 >= 0 && s2 >= 0 && (s1 > 0 || s2 > 0))
            return SEG_FRONT;
        if (s1 <= 0 && s2 <= 0 && (s1 < 0 || s2 < 0))
            return SEG_BACK;
        // Only opposite signs can reach this test with both ends off the partition.
        if (s1 != 0 && s2 != 0)
            return SEG_SPLIT;
        // both within rounding of the partition: go by direction
    }
    // A seg along the partition goes to the front when it points the same way, else to the back.
    // The partition's own seg therefore lands in front and the other side of its line behind.
    int64_t sx, sy, sdx, sdy;
    SegLine(b, s, sx, sy, sdx, sdy);
    return sdx * dx + sdy * dy > 0 ? SEG_FRONT : SEG_BACK;
}

// Returns the vertex where the seg meets the partition, adding it when needed, or -1 when the
// rounded point falls on one of the seg's ends and a piece would have zero length. The seg must be
// classified SEG_SPLIT.
int32_t SplitVertex(Builder &b, const WorkSeg &s, int64_t px, int64_t py, int64_t dx, int64_t dy)
{
    const NbVertex a = b.out->vertices[s.v1];
    const NbVertex c = b.out->vertices[s.v2];
    double c1 = (double)Cross(a.x, a.y, px, py, dx, dy);
    double c2 = (double)Cross(c.x, c.y, px, py, dx, dy);
    // The ends have opposite signs, so the divisor cannot be zero. Example: c1 = 30 and c2 = -10
    // give t = 30 / 40 = 0.75, three quarters of the way from v1 to v2.
    double t = c1 / (c1 - c2);
    double fx = a.x + t * (c.x - a.x);
    double fy = a.y + t * (c.y - a.y);
    int32_t x = (int32_t)std::lround(fx);
    int32_t y = (int32_t)std::lround(fy);
    if ((x == a.x && y == a.y) || (x == c.x && y == c.y))
        return -1;
    auto key = std::make_pair(x, y);
    auto found = b.vertex_at.find(key);
    if (found != b.vertex_at.end())
        return found->second;
    int32_t n = (int32_t)b.out->vertices.size();
    b.out->vertices.push_back({x, y});
    // Only points that rounding really moved get the tolerance in VertexSide; a split point that
    // fell on whole units is still tested exactly.
    b.inexact.push_back(!(fx == (double)x && fy == (double)y));
    b.vertex_at[key] = n;
    return n;
}

// A set is convex when each seg lies in front of every other seg's line. Both sides of a two-sided
// line in one set fail this, since each is behind the other. A single seg passes.
bool IsConvex(const Builder &b, const std::vector<WorkSeg> &segs)
{
    for (size_t i = 0; i < segs.size(); i++) {
        int64_t px, py, dx, dy;
        SegLine(b, segs[i], px, py, dx, dy);
        for (size_t j = 0; j < segs.size(); j++) {
            if (i == j)
                continue;
            if (Classify(b, segs[j], px, py, dx, dy) != SEG_FRONT)
                return false;
        }
    }
    return true;
}

// A lower value is better; value means nothing unless valid is set.
struct Score {
    bool valid = false;
    int64_t value = 0;
};

// Scores the line of p as a partition by classifying the whole set against it, without changing
// anything.
Score Evaluate(const Builder &b, const std::vector<WorkSeg> &segs, const WorkSeg &p)
{
    int64_t px, py, dx, dy;
    SegLine(b, p, px, py, dx, dy);
    int64_t front = 0, back = 0, splits = 0, rounded = 0;
    for (const WorkSeg &s : segs) {
        switch (Classify(b, s, px, py, dx, dy)) {
        case SEG_FRONT: front++; break;
        case SEG_BACK: back++; break;
        case SEG_SPLIT: {
            splits++;
            const NbVertex a = b.out->vertices[s.v1];
            const NbVertex c = b.out->vertices[s.v2];
            int64_t c1 = Cross(a.x, a.y, px, py, dx, dy), c2 = Cross(c.x, c.y, px, py, dx, dy);
            // a split lands on a whole unit when c1 * (c - a) is divisible by (c1 - c2)
            int64_t den = c1 - c2;
            // Example: c1 = 30, den = 40 and a seg 64 units along x give 1920 % 40 = 0, an exact
            // split at 48. At 50 units, 1500 % 40 = 20, so the point would be rounded.
            if ((c1 * (c.x - a.x)) % den != 0 || (c1 * (c.y - a.y)) % den != 0)
                rounded++;
            break;
        }
        }
    }
    Score sc;
    // Split segs count for both sides, as each leaves a piece on either. A line with nothing on
    // one side would not divide the set.
    if (back + splits == 0 || front + splits == 0)
        return sc;
    sc.valid = true;
    // A rounded split costs 8 + 16 = 24, as much as an imbalance of 24 segs. Example: 10 in front,
    // 6 behind and one exact split score 8 + 4 = 12.
    sc.value = splits * 8 + rounded * 16 + std::llabs(front - back);
    return sc;
}

// Box order is top, bottom, left, right. The start values are inverted so that the first vertex
// replaces all four; an empty set would leave them inverted.
void GrowBox(const Builder &b, const std::vector<WorkSeg> &segs, int32_t box[4])
{
    box[0] = INT32_MIN; box[1] = INT32_MAX; box[2] = INT32_MAX; box[3] = INT32_MIN;
    for (const WorkSeg &s : segs)
        for (int32_t v : {s.v1, s.v2}) {
            const NbVertex &p = b.out->vertices[v];
            box[0] = std::max(box[0], p.y);
            box[1] = std::min(box[1], p.y);
            box[2] = std::min(box[2], p.x);
            box[3] = std::max(box[3], p.x);
        }
}

// Appends the segs as one unbroken run, which is all that first and count can describe, and
// returns the subsector number with NB_SUBSECTOR_BIT set, the form a node's child takes.
uint16_t MakeSubsector(Builder &b, const std::vector<WorkSeg> &segs)
{
    NbSubsector ss;
    ss.first = (int32_t)b.out->segs.size();
    ss.count = (int32_t)segs.size();
    for (const WorkSeg &s : segs) {
        const NbLine &l = (*b.lines)[s.line];
        const NbVertex &start = b.out->vertices[s.side == 0 ? l.v1 : l.v2];
        const NbVertex &end = b.out->vertices[s.side == 0 ? l.v2 : l.v1];
        const NbVertex &p = b.out->vertices[s.v1];
        NbSeg seg;
        seg.v1 = s.v1;
        seg.v2 = s.v2;
        double a = std::atan2((double)(end.y - start.y), (double)(end.x - start.x));
        // A full circle is 65536 steps. North is a quarter turn, 16384; south comes out as -16384,
        // which the mask turns into 49152. The whole line gives the angle, so all its pieces share
        // it.
        seg.angle = (int32_t)(std::llround(a / (2.0 * M_PI) * 65536.0) & 0xFFFF);
        seg.line = s.line;
        seg.side = s.side;
        // Distance from where this side of the line starts. On a 64-unit line split 48 units from
        // v1, the second front piece has offset 48, while the second back piece, measured from the
        // line's v2, has offset 16.
        seg.offset = (int32_t)std::lround(std::hypot((double)(p.x - start.x), (double)(p.y - start.y)));
        seg.sector = s.sector;
        b.out->segs.push_back(seg);
    }
    // The highest number is 0x7FFE, which leaves room for the flag in the 16-bit child value.
    if (b.out->subsectors.size() >= 0x7FFF) {
        b.failed = true;
        b.error = "too many subsectors";
        return NB_SUBSECTOR_BIT;
    }
    b.out->subsectors.push_back(ss);
    return (uint16_t)(NB_SUBSECTOR_BIT | (b.out->subsectors.size() - 1));
}

// Declared ahead because Build and Divide call each other.
uint16_t Divide(Builder &b, std::vector<WorkSeg> segs, int64_t px, int64_t py, int64_t dx, int64_t dy, int depth);

// Turns a set of segs into a subtree and returns its child number: a node index, or a subsector
// number with the flag bit.
uint16_t Build(Builder &b, std::vector<WorkSeg> segs, int depth)
{
    if (b.failed)
        return NB_SUBSECTOR_BIT;
    // Splits add segs, so the sets need not shrink at each level; this bounds the recursion.
    if (depth > 2000) {
        b.failed = true;
        b.error = "partition does not converge";
        return NB_SUBSECTOR_BIT;
    }
    if (IsConvex(b, segs)) {
        // The level format needs at least one node: a convex level is cut through its middle.
        int32_t box[4];
        GrowBox(b, segs, box);
        // A width of at least 2 puts the middle strictly inside the box. Example: a level from x =
        // 0 to 256 is cut by a line heading north at x = 128, the east half in front. Only depth 0
        // does this, or the halves would be cut again without need.
        if (depth == 0 && box[3] - box[2] >= 2)
            return Divide(b, std::move(segs), (box[2] + box[3]) / 2, box[1], 0, 1, depth);
        // Too narrow for that, so the cut runs east at half height, with the south half in front.
        if (depth == 0 && box[0] - box[1] >= 2)
            return Divide(b, std::move(segs), box[2], (box[0] + box[1]) / 2, 1, 0, depth);
        return MakeSubsector(b, segs);
    }

    // Candidates: one seg per line; on big sets a regular sample keeps the build fast.
    std::vector<size_t> candidates;
    {
        for (size_t i = 0; i < segs.size(); i++)
            if (!b.line_seen[(size_t)segs[i].line]) {
                b.line_seen[(size_t)segs[i].line] = 1;
                candidates.push_back(i);
            }
        // Clears only the marks just made, which is cheaper than wiping an entry for every line of
        // the level at each step.
        for (size_t i : candidates)
            b.line_seen[(size_t)segs[i].line] = 0;
        const size_t limit = 96;
        if (candidates.size() > limit) {
            std::vector<size_t> sample;
            // Spreads the picks evenly over the list. With 200 candidates the indexes run 0, 2, 4,
            // 6 and so on up to 197. Each candidate costs a pass over the whole set, so this caps
            // the passes at 96.
            for (size_t k = 0; k < limit; k++)
                sample.push_back(candidates[k * candidates.size() / limit]);
            candidates = sample;
        }
    }
    int best = -1;
    int64_t best_value = 0;
    for (size_t i : candidates) {
        Score sc = Evaluate(b, segs, segs[i]);
        // On equal scores the earlier candidate stays, so the same input gives the same tree.
        if (sc.valid && (best < 0 || sc.value < best_value)) {
            best = (int)i;
            best_value = sc.value;
        }
    }
    if (best < 0) {
        // No seg line separates the set: it is convex within rounding.
        return MakeSubsector(b, segs);
    }

    WorkSeg partition = segs[best];
    int64_t px, py, dx, dy;
    SegLine(b, partition, px, py, dx, dy);
    return Divide(b, std::move(segs), px, py, dx, dy, depth);
}

// Deals the segs out to the two sides of the partition, builds both subtrees and then stores the
// node that joins them.
uint16_t Divide(Builder &b, std::vector<WorkSeg> segs, int64_t px, int64_t py, int64_t dx, int64_t dy, int depth)
{
    std::vector<WorkSeg> front, back;
    for (const WorkSeg &s : segs) {
        switch (Classify(b, s, px, py, dx, dy)) {
        case SEG_FRONT: front.push_back(s); break;
        case SEG_BACK: back.push_back(s); break;
        case SEG_SPLIT: {
            // This may add to the vertex array and so move it; take references to vertices only
            // after this call.
            int32_t v = SplitVertex(b, s, px, py, dx, dy);
            int s1 = VertexSide(b, s.v1, px, py, dx, dy);
            if (v < 0) {
                // the split point rounds onto an end: keep the seg whole on the side of the other end
                const NbVertex &pa = b.out->vertices[s.v1];
                const NbVertex &pc = b.out->vertices[s.v2];
                // Example: c1 = 2 and c2 = -40 mean that v1 is almost on the partition and the seg
                // reaches well behind it, so the whole seg goes to the back.
                int64_t c1 = Cross(pa.x, pa.y, px, py, dx, dy), c2 = Cross(pc.x, pc.y, px, py, dx, dy);
                (std::llabs(c1) > std::llabs(c2) ? (c1 > 0 ? front : back) : (c2 > 0 ? front : back)).push_back(s);
                break;
            }
            // The pieces meet at v and keep the seg's direction: first is v1 to v, second is v to
            // v2.
            WorkSeg first = s, second = s;
            first.v2 = v;
            second.v1 = v;
            (s1 > 0 ? front : back).push_back(first);
            (s1 > 0 ? back : front).push_back(second);
            break;
        }
        }
    }
    if (front.empty() || back.empty()) {
        // rounding pushed everything to one side; accept the set as it is
        std::vector<WorkSeg> all = front.empty() ? back : front;
        return MakeSubsector(b, all);
    }

    NbNode node;
    node.x = (int32_t)px;
    node.y = (int32_t)py;
    node.dx = (int32_t)dx;
    node.dy = (int32_t)dy;
    // Box 0 and child 0 belong to the front, box 1 and child 1 to the back. The boxes must be
    // taken before the sets are moved into Build.
    GrowBox(b, front, node.box[0]);
    GrowBox(b, back, node.box[1]);
    node.child[0] = Build(b, std::move(front), depth + 1);
    node.child[1] = Build(b, std::move(back), depth + 1);
    if (b.failed)
        return NB_SUBSECTOR_BIT;
    if (b.out->nodes.size() >= 0x7FFF) {
        b.failed = true;
        b.error = "too many nodes";
        return NB_SUBSECTOR_BIT;
    }
    // Both subtrees are stored before their parent, so the root is the last node, which is where
    // the level format expects it.
    b.out->nodes.push_back(node);
    return (uint16_t)(b.out->nodes.size() - 1);
}

// Lets callers report and return false in one statement; error may be null.
bool Fail(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
    return false;
}

void Put16(Bytes &out, int32_t v)
{
    WADW_Put16(out, v);
}

} // namespace

// Returns 0 for the front and 1 for the back, unlike VertexSide. On a diagonal partition a point
// exactly on the line counts as back; on an axis-aligned one that depends on the direction.
// Example: heading north at px = 0, x = 5 gives 0 and x = 0 gives 1.
int NB_PointSide(int64_t x, int64_t y, int64_t px, int64_t py, int64_t dx, int64_t dy)
{
    if (dx == 0)
        return x <= px ? (dy > 0) : (dy < 0);
    if (dy == 0)
        return y <= py ? (dx < 0) : (dx > 0);
    int64_t ex = x - px, ey = y - py;
    int64_t left = dy * ex, right = ey * dx;
    return right >= left ? 1 : 0;
}

// Checks every line before building. After a false return, out may hold a partial result and must
// not be used.
bool NB_BuildNodes(const std::vector<NbVertex> &vertices, const std::vector<NbLine> &lines,
                   NbLevel &out, std::string *error)
{
    out = NbLevel();
    // The given vertices keep their numbers and split points are appended behind them, so the
    // vertex numbers in lines stay valid throughout.
    out.vertices = vertices;
    if (lines.empty())
        return Fail(error, "a level needs at least one line");
    for (size_t i = 0; i < lines.size(); i++) {
        const NbLine &l = lines[i];
        int32_t nv = (int32_t)vertices.size();
        if (l.v1 < 0 || l.v1 >= nv || l.v2 < 0 || l.v2 >= nv)
            return Fail(error, "line " + std::to_string(i) + " has a vertex number out of range");
        if (vertices[l.v1].x == vertices[l.v2].x && vertices[l.v1].y == vertices[l.v2].y)
            return Fail(error, "line " + std::to_string(i) + " has zero length");
        if (l.front_sector < 0)
            return Fail(error, "line " + std::to_string(i) + " has no front sector");
    }
    Builder b;
    b.lines = &lines;
    b.out = &out;
    b.inexact.assign(vertices.size(), 0);
    b.line_seen.assign(lines.size(), 0);
    // emplace keeps the first entry, so among vertices at the same place the lowest number is the
    // one reused.
    for (size_t i = 0; i < vertices.size(); i++)
        b.vertex_at.emplace(std::make_pair(vertices[i].x, vertices[i].y), (int32_t)i);

    std::vector<WorkSeg> segs;
    for (size_t i = 0; i < lines.size(); i++) {
        const NbLine &l = lines[i];
        // One seg per side, each with its sector on the right: the front runs v1 to v2, the back
        // v2 to v1. A negative back sector means a one-sided line.
        segs.push_back({l.v1, l.v2, (int32_t)i, 0, l.front_sector});
        if (l.back_sector >= 0)
            segs.push_back({l.v2, l.v1, (int32_t)i, 1, l.back_sector});
    }
    Build(b, std::move(segs), 0);
    if (b.failed)
        return Fail(error, b.error);
    // Checked after the build because splits add both vertices and segs; the lumps store these
    // numbers in 16 bits.
    if (out.vertices.size() > 32767 || out.segs.size() > 32767)
        return Fail(error, "too many vertices or segs for the level format");
    return true;
}

namespace {

// Does the segment touch the closed square [x0, x0 + 128] x [y0, y0 + 128]?
bool SegmentTouchesCell(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t x0, int64_t y0)
{
    int64_t x1 = x0 + 128, y1 = y0 + 128;
    // Needed besides the corner test below, which treats the segment as an endless line.
    if (std::max(ax, bx) < x0 || std::min(ax, bx) > x1 || std::max(ay, by) < y0 || std::min(ay, by) > y1)
        return false;
    // The line crosses the square unless all four corners lie strictly on one side of it.
    int64_t dx = bx - ax, dy = by - ay;
    // A corner exactly on the line counts for both signs, so touching a single corner is enough.
    // Example: a segment from (0, 0) to (128, 128) also touches the cell starting at (128, 0).
    int pos = 0, neg = 0;
    for (int64_t cx : {x0, x1})
        for (int64_t cy : {y0, y1}) {
            int64_t c = (cx - ax) * dy - (cy - ay) * dx;
            if (c > 0) pos++;
            else if (c < 0) neg++;
            else { pos++; neg++; }
        }
    return pos > 0 && neg > 0;
}

} // namespace

bool NB_BuildBlockmap(const std::vector<NbVertex> &vertices, const std::vector<NbLine> &lines,
                      Bytes &out, std::string *error)
{
    out.clear();
    if (lines.empty())
        return Fail(error, "a blockmap needs at least one line");
    int32_t minx = INT32_MAX, miny = INT32_MAX, maxx = INT32_MIN, maxy = INT32_MIN;
    for (const NbLine &l : lines)
        for (int32_t v : {l.v1, l.v2}) {
            minx = std::min(minx, vertices[v].x);
            maxx = std::max(maxx, vertices[v].x);
            miny = std::min(miny, vertices[v].y);
            maxy = std::max(maxy, vertices[v].y);
        }
    // The extra column gives the easternmost coordinate a cell. Example: a width of 256 makes 256
    // / 128 + 1 = 3 columns; rows work the same way.
    int32_t columns = (maxx - minx) / 128 + 1;
    int32_t rows = (maxy - miny) / 128 + 1;
    std::vector<std::vector<int32_t>> cells((size_t)columns * rows);
    for (size_t i = 0; i < lines.size(); i++) {
        const NbVertex &a = vertices[lines[i].v1];
        const NbVertex &c = vertices[lines[i].v2];
        int32_t cx1 = (std::min(a.x, c.x) - minx) / 128, cx2 = (std::max(a.x, c.x) - minx) / 128;
        int32_t cy1 = (std::min(a.y, c.y) - miny) / 128, cy2 = (std::max(a.y, c.y) - miny) / 128;
        // a line on a cell border touches the cell below or left of it too
        cx1 = std::max(0, cx1 - 1);
        cy1 = std::max(0, cy1 - 1);
        // The ranges cover the line's bounding box, so a diagonal still needs the exact test for
        // each cell. Lines are added in ascending order, so cells touching the same lines hold
        // equal lists and can be shared.
        for (int32_t cy = cy1; cy <= std::min(cy2, rows - 1); cy++)
            for (int32_t cx = cx1; cx <= std::min(cx2, columns - 1); cx++)
                if (SegmentTouchesCell(a.x, a.y, c.x, c.y, minx + 128 * (int64_t)cx, miny + 128 * (int64_t)cy))
                    cells[(size_t)cy * columns + cx].push_back((int32_t)i);
    }
    // Identical lists are stored once.
    std::map<std::vector<int32_t>, int32_t> shared;
    std::vector<int32_t> offsets;
    // Offsets count 16-bit words from the start of the lump: 4 header words, then one offset per
    // cell. With 3 columns and 2 rows the first list starts at word 10.
    int64_t next = 4 + (int64_t)columns * rows;
    std::vector<const std::vector<int32_t> *> order;
    for (const auto &cell : cells) {
        auto found = shared.find(cell);
        if (found != shared.end()) {
            offsets.push_back(found->second);
            continue;
        }
        if (next > 32767)
            return Fail(error, "blockmap too big for 16-bit offsets");
        shared.emplace(cell, (int32_t)next);
        offsets.push_back((int32_t)next);
        // Points at the key inside the map; std::map does not move its entries when others are
        // added, so the pointer stays valid until the lists are written.
        order.push_back(&shared.find(cell)->first);
        // The extra word is the -1 that ends each list. An empty cell's list is that word alone.
        next += (int64_t)cell.size() + 1;
    }
    Put16(out, minx);
    Put16(out, miny);
    Put16(out, columns);
    Put16(out, rows);
    for (int32_t o : offsets)
        Put16(out, o);
    // Lists must go out in the order they were first met, since the offsets were handed out in
    // that order.
    for (const auto *list : order) {
        for (int32_t line : *list)
            Put16(out, line);
        Put16(out, -1);
    }
    return true;
}

// Marks the sector pairs that no chain of two-sided lines connects, so sight between them is
// impossible. Connected pairs stay clear, even where walls may hide one from the other.
Bytes NB_BuildReject(int32_t numsectors, const std::vector<NbLine> &lines)
{
    std::vector<int32_t> parent(numsectors);
    for (int32_t i = 0; i < numsectors; i++)
        parent[i] = i;
    auto find = [&](int32_t s) {
        // Each step also points s at its grandparent, which shortens the chain for later lookups.
        while (parent[s] != s)
            s = parent[s] = parent[parent[s]];
        return s;
    };
    for (const NbLine &l : lines)
        if (l.back_sector >= 0 && l.front_sector >= 0 && l.front_sector < numsectors && l.back_sector < numsectors) {
            int32_t a = find(l.front_sector), c = find(l.back_sector);
            // The lower number becomes the root, so parents never have a higher number than their
            // children and no cycle can form.
            if (a != c)
                parent[std::max(a, c)] = std::min(a, c);
        }
    std::vector<int32_t> group(numsectors);
    for (int32_t i = 0; i < numsectors; i++)
        group[i] = find(i);
    // Rounded up to whole bytes: 3 sectors need 9 bits, so 2 bytes.
    Bytes out(((size_t)numsectors * numsectors + 7) / 8, 0);
    for (int32_t s1 = 0; s1 < numsectors; s1++)
        for (int32_t s2 = 0; s2 < numsectors; s2++)
            if (group[s1] != group[s2]) {
                // One row of bits per s1, lowest bit first. Example: with 3 sectors, s1 = 1 and s2
                // = 2 give bit 5, which is byte 0, mask 32.
                size_t bit = (size_t)s1 * numsectors + s2;
                out[bit >> 3] |= (uint8_t)(1 << (bit & 7));
            }
    return out;
}

// Pass the vertices of the built NbLevel, not the input ones: segs refer to the split points
// appended there.
Bytes NB_VertexesLump(const std::vector<NbVertex> &vertices)
{
    Bytes out;
    for (const NbVertex &v : vertices) {
        Put16(out, v.x);
        Put16(out, v.y);
    }
    return out;
}

// The seg's sector is not written; a reader finds it through the line and side.
Bytes NB_SegsLump(const std::vector<NbSeg> &segs)
{
    Bytes out;
    for (const NbSeg &s : segs) {
        Put16(out, s.v1);
        Put16(out, s.v2);
        Put16(out, s.angle);
        Put16(out, s.line);
        Put16(out, s.side);
        Put16(out, s.offset);
    }
    return out;
}

Bytes NB_SubsectorsLump(const std::vector<NbSubsector> &subsectors)
{
    Bytes out;
    for (const NbSubsector &s : subsectors) {
        Put16(out, s.count);
        Put16(out, s.first);
    }
    return out;
}

Bytes NB_NodesLump(const std::vector<NbNode> &nodes)
{
    Bytes out;
    for (const NbNode &n : nodes) {
        Put16(out, n.x);
        Put16(out, n.y);
        Put16(out, n.dx);
        Put16(out, n.dy);
        // The front box goes first, then the back box, each as top, bottom, left, right, matching
        // the order of the children after them.
        for (int c = 0; c < 2; c++)
            for (int k = 0; k < 4; k++)
                Put16(out, n.box[c][k]);
        Put16(out, n.child[0]);
        Put16(out, n.child[1]);
    }
    return out;
}
