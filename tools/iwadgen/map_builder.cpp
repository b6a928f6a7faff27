// Map builder: sector outlines become directed edges (sector on the right), edges are split
// wherever a vertex touches them, opposite edges of two sectors pair into two-sided lines and
// opposite edges of one sector cancel (the seam of a cut-out that touches its surroundings).
#include "map_builder.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <utility>

#include "node_builder.h"

namespace {

// Twice the area by the shoelace sum, which stays an exact integer. The square (0,0), (0,64),
// (64,64), (64,0) runs clockwise and gives -8192.
int64_t SignedArea2(const std::vector<MapPoint> &pts)
{
    int64_t a = 0;
    for (size_t i = 0; i < pts.size(); i++) {
        const MapPoint &p = pts[i], &q = pts[(i + 1) % pts.size()];
        a += (int64_t)p.x * q.y - (int64_t)q.x * p.y;
    }
    return a;   // positive: anticlockwise
}

// Point (in doubled coordinates) against a polygon (doubled too): 1 inside, 0 on the border,
// -1 outside.
int PointInLoop(int64_t x, int64_t y, const std::vector<MapPoint> &pts)
{
    // Counts how often a ray from the point crosses the loop; an odd count means inside. Doubled
    // coordinates let edge midpoints be tested without fractions.
    bool inside = false;
    for (size_t i = 0; i < pts.size(); i++) {
        int64_t ax = 2 * (int64_t)pts[i].x, ay = 2 * (int64_t)pts[i].y;
        int64_t bx = 2 * (int64_t)pts[(i + 1) % pts.size()].x, by = 2 * (int64_t)pts[(i + 1) % pts.size()].y;
        int64_t cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
        // The border has to be tested first, since the crossing count means nothing for a point
        // lying on an edge.
        if (cross == 0 && std::min(ax, bx) <= x && x <= std::max(ax, bx) && std::min(ay, by) <= y && y <= std::max(ay, by))
            return 0;
        // The one-sided comparison counts a corner shared by two edges correctly and skips
        // horizontal edges, so by - ay is not zero below.
        if ((ay > y) != (by > y)) {
            // x coordinate of the crossing, compared without division
            int64_t lhs = (x - ax) * (by - ay);
            int64_t rhs = (bx - ax) * (y - ay);
            // Multiplying by a negative height turns the inequality round, hence the two cases.
            if (by - ay > 0 ? lhs < rhs : lhs > rhs)
                inside = !inside;
        }
    }
    return inside ? 1 : -1;
}

// Is the outline inside the loop (touching its border allowed, but not lying all along it)?
bool OutlineInside(const std::vector<MapPoint> &outline, const std::vector<MapPoint> &loop)
{
    // Set once a corner or midpoint lies off the border. An outline that merely traces the loop
    // therefore returns false, and a sector is not cut out of its own duplicate.
    bool strictly = false;
    for (size_t i = 0; i < outline.size(); i++) {
        const MapPoint &p = outline[i], &q = outline[(i + 1) % outline.size()];
        int a = PointInLoop(2 * (int64_t)p.x, 2 * (int64_t)p.y, loop);
        // The sum of the two ends is the midpoint in doubled coordinates, so nothing is rounded.
        int m = PointInLoop((int64_t)p.x + q.x, (int64_t)p.y + q.y, loop);
        if (a < 0 || m < 0)
            return false;
        if (a > 0 || m > 0)
            strictly = true;
    }
    return strictly;
}

// True if p lies on the segment a-b, ends included: a zero cross product puts it on the line, and
// the box keeps it between the ends.
bool OnStretch(MapPoint p, MapPoint a, MapPoint b)
{
    int64_t cross = (int64_t)(b.x - a.x) * (p.y - a.y) - (int64_t)(b.y - a.y) * (p.x - a.x);
    return cross == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Returns false so that a caller can report and leave in one statement. The error pointer may be
// null.
bool Fail(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
    return false;
}

// Directed from a to b with the sector on the right. Pairing and cancelling in MB_Build rest on
// this direction.
struct Edge {
    MapPoint a, b;
    int32_t sector;
};

struct BuiltSide {
    int32_t x_offset, y_offset;
    std::string upper, lower, middle;
    int32_t sector;
};

// sides[0] belongs to front and sides[1] to back. The sides are filled after the line requests,
// because those may still swap front and back.
struct BuiltLine {
    MapPoint a, b;
    int32_t front, back;       // sectors, back -1 when one-sided
    int32_t flags, special, tag;
    BuiltSide sides[2];
};

// Empty names and zero offsets mean "leave as it is". Later requests thus override earlier ones
// field by field, but cannot set an offset back to zero.
void ApplyStyle(BuiltSide &side, const MapSideStyle &style)
{
    if (!style.upper.empty()) side.upper = style.upper;
    if (!style.middle.empty()) side.middle = style.middle;
    if (!style.lower.empty()) side.lower = style.lower;
    if (style.x_offset) side.x_offset = style.x_offset;
    if (style.y_offset) side.y_offset = style.y_offset;
}

// Lump names hold eight characters. Refusing the empty name also catches a sector or style whose
// texture was not filled in; "-" stands for no texture and passes.
bool NameFits(const std::string &name)
{
    return !name.empty() && name.size() <= 8;
}

// Stretches bucketed by the 256-unit cells their boxes cover: a line lying on a stretch has its
// middle in one of them, so only the stretches of that cell need a closer look.
struct StretchIndex {
    std::map<std::pair<int32_t, int32_t>, std::vector<size_t>> cells;

    // Rounds down for negative values too, so cells stay equally wide around zero: -1 and -256
    // fall in cell -1, -257 in cell -2.
    static int32_t Cell(int32_t v) { return v >= 0 ? v / 256 : -((255 - v) / 256); }

    // Covers the whole bounding box, so a diagonal stretch also enters cells it does not touch.
    // That costs an extra check but no wrong match, as callers test with OnStretch.
    void Add(size_t i, MapPoint a, MapPoint b)
    {
        for (int32_t cx = Cell(std::min(a.x, b.x)); cx <= Cell(std::max(a.x, b.x)); cx++)
            for (int32_t cy = Cell(std::min(a.y, b.y)); cy <= Cell(std::max(a.y, b.y)); cy++)
                cells[{cx, cy}].push_back(i);
    }

    // The stretches (in the order they were added) that the line a-b may lie on.
    const std::vector<size_t> &Near(MapPoint a, MapPoint b) const
    {
        // A static empty list, so that the returned reference stays valid when the cell has no
        // entry.
        static const std::vector<size_t> none;
        // The sum is taken in 64 bits to avoid overflow. The rounded middle still lies in the
        // stretch's box, so its cell was filled by Add.
        const int32_t mx = (int32_t)(((int64_t)a.x + b.x) >> 1), my = (int32_t)(((int64_t)a.y + b.y) >> 1);
        auto found = cells.find({Cell(mx), Cell(my)});
        return found == cells.end() ? none : found->second;
    }
};

} // namespace

MapSector MB_Sector(int32_t floor, int32_t ceiling, const std::string &floor_flat, const std::string &ceiling_flat,
                    int32_t light, const std::string &wall)
{
    MapSector s;
    s.floor = floor;
    s.ceiling = ceiling;
    s.floor_flat = floor_flat;
    s.ceiling_flat = ceiling_flat;
    s.light = std::max(0, std::min(255, light));
    // One texture serves all three wall parts; callers that need others change the fields
    // afterwards.
    s.wall = s.upper = s.lower = wall;
    return s;
}

// Stores the outline as a clockwise loop and, if an earlier sector encloses it, adds the matching
// hole to that one. Sectors must therefore be added from the outside in: an outer sector added
// later is not cut. The returned number is the index in the SECTORS lump.
int32_t MB_AddSector(MapBuilder &mb, const MapSector &sector, const std::vector<MapPoint> &outline)
{
    int32_t number = (int32_t)mb.sectors.size();
    mb.sectors.push_back(sector);
    std::vector<MapPoint> pts = outline;
    int64_t area = SignedArea2(pts);
    // Clockwise order puts the inside on the right of each edge, as the line format expects of the
    // front side.
    if (area > 0)
        std::reverse(pts.begin(), pts.end());
    // Cut it out of the smallest earlier sector that holds it.
    int best = -1;
    int64_t best_area = 0;
    // The bounding box allows a cheap rejection before the exact test of corners and midpoints.
    int32_t lox = INT32_MAX, loy = INT32_MAX, hix = INT32_MIN, hiy = INT32_MIN;
    for (const MapPoint &p : pts) {
        lox = std::min(lox, p.x); hix = std::max(hix, p.x);
        loy = std::min(loy, p.y); hiy = std::max(hiy, p.y);
    }
    for (size_t i = 0; i < mb.loops.size(); i++) {
        const MapLoop &l = mb.loops[i];
        // Holes merely mark what was taken out, so they cannot hold a new sector.
        if (l.hole)
            continue;
        // a loop that holds the outline holds its box
        int32_t llx = INT32_MAX, lly = INT32_MAX, lhx = INT32_MIN, lhy = INT32_MIN;
        for (const MapPoint &p : l.points) {
            llx = std::min(llx, p.x); lhx = std::max(lhx, p.x);
            lly = std::min(lly, p.y); lhy = std::max(lhy, p.y);
        }
        if (lox < llx || hix > lhx || loy < lly || hiy > lhy)
            continue;
        int64_t la = std::llabs(SignedArea2(l.points));
        // A loop of equal or smaller area cannot enclose the outline, so the costly test is
        // skipped for it.
        if (la <= std::llabs(area) || !OutlineInside(pts, l.points))
            continue;
        // With nested sectors the smallest one is the direct surroundings: a pillar on a platform
        // in a hall is cut from the platform, not from the hall.
        if (best < 0 || la < best_area) {
            best = (int)i;
            best_area = la;
        }
    }
    if (best >= 0) {
        // Reversed, the outline has the outer sector on its right. In MB_Build its edges run
        // opposite to those of the new sector and pair with them into two-sided lines.
        std::vector<MapPoint> hole(pts.rbegin(), pts.rend());
        // Copied before push_back, which may move the loops in memory.
        int32_t outer = mb.loops[best].sector;
        mb.loops.push_back({outer, true, hole});
    }
    mb.loops.push_back({number, false, pts});
    return number;
}

// Corners may come in either order. The list runs up, right and down, which is already clockwise.
int32_t MB_AddRect(MapBuilder &mb, const MapSector &sector, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    return MB_AddSector(mb, sector, {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}});
}

int32_t MB_NewTag(MapBuilder &mb)
{
    return mb.next_tag++;
}

// Only records the request; MB_Build applies requests in the order of these calls, so a later one
// can override an earlier one. The stretch may cover part of a wall, but at least one line must
// lie on it or the build fails.
void MB_SetLines(MapBuilder &mb, MapPoint a, MapPoint b, const MapLineProps &props)
{
    mb.line_requests.push_back({a, b, props});
}

// Styles the sides that face into the sector. Unlike a line request, one that matches nothing is
// not an error.
void MB_SetSides(MapBuilder &mb, MapPoint a, MapPoint b, int32_t sector, const MapSideStyle &style)
{
    mb.side_requests.push_back({a, b, sector, false, style});
}

// Styles the sides across the line from the sector, those belonging to its neighbours.
void MB_SetOuterSides(MapBuilder &mb, MapPoint a, MapPoint b, int32_t sector, const MapSideStyle &style)
{
    mb.side_requests.push_back({a, b, sector, true, style});
}

void MB_AddThing(MapBuilder &mb, int32_t x, int32_t y, int32_t angle, int32_t type, int32_t options)
{
    mb.things.push_back({x, y, angle, type, options});
}

// ---- Pieces ----

int32_t MB_Door(MapBuilder &mb, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const MapDoorStyle &style)
{
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    MapSector s;
    // Floor and ceiling at the same height make the door start closed.
    s.floor = s.ceiling = style.floor;
    s.floor_flat = s.ceiling_flat = style.flat;
    s.light = style.light;
    s.tag = style.tag;
    s.wall = style.track;
    s.upper = s.lower = style.face;
    int32_t door = MB_AddRect(mb, s, x1, y1, x2, y2);
    // One passes through the door along its thin direction, so the long edges are the faces and
    // the short ones the tracks. A door of 16 by 64 has its faces at x1 and x2; a square one is
    // treated the same way.
    bool thin_x = (x2 - x1) <= (y2 - y1);
    MapPoint faces[2][2], tracks[2][2];
    if (thin_x) {
        faces[0][0] = {x1, y1}; faces[0][1] = {x1, y2};
        faces[1][0] = {x2, y1}; faces[1][1] = {x2, y2};
        tracks[0][0] = {x1, y1}; tracks[0][1] = {x2, y1};
        tracks[1][0] = {x1, y2}; tracks[1][1] = {x2, y2};
    } else {
        faces[0][0] = {x1, y1}; faces[0][1] = {x2, y1};
        faces[1][0] = {x1, y2}; faces[1][1] = {x2, y2};
        tracks[0][0] = {x1, y1}; tracks[0][1] = {x1, y2};
        tracks[1][0] = {x2, y1}; tracks[1][1] = {x2, y2};
    }
    for (auto &f : faces) {
        MapLineProps lp;
        lp.special = style.special;
        // Puts the door behind its faces, so the front with the special looks to where the player
        // stands.
        lp.back_sector = door;
        if (style.secret)
            lp.set_flags = MB_ML_SECRET;
        MB_SetLines(mb, f[0], f[1], lp);
        MapSideStyle face;
        face.upper = style.face;
        // The door's face is seen as the upper texture of the neighbour's side, where the door's
        // ceiling hangs below the neighbour's.
        MB_SetOuterSides(mb, f[0], f[1], door, face);
    }
    for (auto &t : tracks) {
        MapLineProps lp;
        // Leaves a special alone that another request has put on these lines.
        lp.set_special = false;
        // Pegged to the floor, the track texture stays still while the door's ceiling moves.
        lp.set_flags = MB_ML_DONTPEGBOTTOM;
        MB_SetLines(mb, t[0], t[1], lp);
        MapSideStyle track;
        track.middle = style.track;
        MB_SetSides(mb, t[0], t[1], door, track);
    }
    return door;
}

int32_t MB_Lift(MapBuilder &mb, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const MapSector &lift)
{
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    MapSector s = lift;
    // A tag given by the caller is kept, so several lifts can share one; otherwise the lift gets
    // its own.
    if (s.tag == 0)
        s.tag = MB_NewTag(mb);
    int32_t sector = MB_AddRect(mb, s, x1, y1, x2, y2);
    const MapPoint c[4] = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}};
    for (int i = 0; i < 4; i++) {
        MapLineProps lp;
        lp.special = 88;
        lp.tag = s.tag;
        // The lift lies behind its four edges, so their fronts face outwards.
        lp.back_sector = sector;
        MB_SetLines(mb, c[i], c[(i + 1) % 4], lp);
        MapSideStyle st;
        // Where the lift's floor stands above a neighbour's, the neighbour's lower texture is what
        // shows the lift's side.
        st.lower = lift.wall;
        MB_SetOuterSides(mb, c[i], c[(i + 1) % 4], sector, st);
    }
    return sector;
}

// Cuts the rectangle into slices along the climbing direction and adds them from the first step
// on, so their sector numbers are consecutive. A nonzero dx decides the direction; otherwise the
// sign of dy does.
MapStairs MB_Stairs(MapBuilder &mb, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dx, int32_t dy,
                    int32_t steps, int32_t step_height, const MapSector &base, bool rising)
{
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    MapStairs result;
    // Also protects the divisions by steps below.
    if (steps <= 0)
        return result;
    if (rising)
        result.tag = MB_NewTag(mb);
    int32_t previous = -1;
    for (int32_t i = 0; i < steps; i++) {
        // step i spans slice i counted from the start in the climbing direction
        int32_t sx1 = x1, sx2 = x2, sy1 = y1, sy2 = y2;
        if (dx != 0) {
            // The remainder of the division goes to the slice with the highest coordinate: 100
            // units in 3 steps give 33, 33 and 34.
            int32_t w = (x2 - x1) / steps;
            // k counts slices from the low coordinate, so climbing towards it reverses the order.
            int32_t k = dx > 0 ? i : steps - 1 - i;
            sx1 = x1 + k * w;
            sx2 = (k == steps - 1) ? x2 : sx1 + w;
        } else {
            int32_t h = (y2 - y1) / steps;
            int32_t k = dy > 0 ? i : steps - 1 - i;
            sy1 = y1 + k * h;
            sy2 = (k == steps - 1) ? y2 : sy1 + h;
        }
        MapSector s = base;
        s.tag = 0;
        if (rising) {
            // Rising stairs are laid flat at the base floor, and the tag goes to the first step
            // alone, from which the raise passes on to the others.
            if (i == 0)
                s.tag = result.tag;
        } else {
            // The first step already stands one step above the base: with a height of 8 the floors
            // are 8, 16, 24 and so on above it.
            s.floor = base.floor + (i + 1) * step_height;
        }
        int32_t sector = MB_AddRect(mb, s, sx1, sy1, sx2, sy2);
        if (i == 0)
            result.first_sector = sector;
        if (previous >= 0) {
            // the edge between the steps faces the lower step, which the raise walks from
            MapPoint a, b;
            if (dx > 0) { a = {sx1, sy1}; b = {sx1, sy2}; }
            else if (dx < 0) { a = {sx2, sy1}; b = {sx2, sy2}; }
            else if (dy > 0) { a = {sx1, sy1}; b = {sx2, sy1}; }
            else { a = {sx1, sy2}; b = {sx2, sy2}; }
            MapLineProps lp;
            lp.set_special = false;
            lp.front_sector = previous;
            MB_SetLines(mb, a, b, lp);
        }
        previous = sector;
    }
    return result;
}

int32_t MB_Teleporter(MapBuilder &mb, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const MapSector &pad,
                      int32_t dest_sector, int32_t dest_x, int32_t dest_y, int32_t dest_angle)
{
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // dest_sector must already exist. A tag it carries is reused, since replacing it would break
    // other lines that refer to it.
    int32_t tag = mb.sectors[dest_sector].tag;
    if (tag == 0) {
        tag = MB_NewTag(mb);
        mb.sectors[dest_sector].tag = tag;
    }
    int32_t sector = MB_AddRect(mb, pad, x1, y1, x2, y2);
    const MapPoint c[4] = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}};
    for (int i = 0; i < 4; i++) {
        MapLineProps lp;
        lp.special = 97;
        lp.tag = tag;
        // With the pad behind its edges, stepping onto it crosses them from the front.
        lp.back_sector = sector;
        MB_SetLines(mb, c[i], c[(i + 1) % 4], lp);
    }
    MB_AddThing(mb, dest_x, dest_y, dest_angle, 14);
    return sector;
}

void MB_Switch(MapBuilder &mb, MapPoint a, MapPoint b, int32_t sector, int32_t special, int32_t tag,
               const std::string &texture)
{
    MapLineProps lp;
    lp.special = special;
    lp.tag = tag;
    // Turns a two-sided line so that its front faces the sector the switch is used from. A
    // one-sided line already faces it.
    lp.front_sector = sector;
    MB_SetLines(mb, a, b, lp);
    MapSideStyle st;
    st.middle = texture;
    MB_SetSides(mb, a, b, sector, st);
}

// No front or back sector is named, so the line keeps the direction it got when the edges were
// paired.
void MB_Trigger(MapBuilder &mb, MapPoint a, MapPoint b, int32_t special, int32_t tag)
{
    MapLineProps lp;
    lp.special = special;
    lp.tag = tag;
    MB_SetLines(mb, a, b, lp);
}

int32_t MB_Crusher(MapBuilder &mb, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const MapSector &sector,
                   MapPoint a, MapPoint b, int32_t special)
{
    MapSector s = sector;
    // Replaces a tag in the caller's sector, so the trigger line moves this crusher alone.
    s.tag = MB_NewTag(mb);
    int32_t number = MB_AddRect(mb, s, x1, y1, x2, y2);
    MB_Trigger(mb, a, b, special, s.tag);
    return number;
}

void MB_ExitSwitch(MapBuilder &mb, MapPoint a, MapPoint b, int32_t sector, bool secret, const std::string &texture)
{
    // The tag is 0 because the exit acts on no sector.
    MB_Switch(mb, a, b, sector, secret ? 51 : 11, 0, texture);
}

// ---- Build ----

bool MB_Build(const MapBuilder &mb, MapLevel &out, std::string *error)
{
    // Clears old contents first. A failure further down can leave some lumps filled, so the level
    // may be used only when the result is true.
    out = MapLevel();
    if (mb.loops.empty())
        return Fail(error, "the level has no sectors");

    // Directed edges, and every point that may split them.
    std::vector<Edge> edges;
    std::vector<MapPoint> points;
    for (const MapLoop &l : mb.loops) {
        if (l.points.size() < 3)
            return Fail(error, "sector " + std::to_string(l.sector) + " has fewer than three corners");
        for (size_t i = 0; i < l.points.size(); i++) {
            const MapPoint &p = l.points[i], &q = l.points[(i + 1) % l.points.size()];
            // The corner is kept even where its edge has no length and is dropped below.
            points.push_back(p);
            if (p.x == q.x && p.y == q.y)
                continue;
            edges.push_back({p, q, l.sector});
        }
    }
    // The ends of requests split edges as well. On a wall from 0 to 256, a request from 64 to 128
    // yields three lines, and just the middle one is changed.
    for (const MapLineRequest &r : mb.line_requests) {
        points.push_back(r.a);
        points.push_back(r.b);
    }
    for (const MapSideRequest &r : mb.side_requests) {
        points.push_back(r.a);
        points.push_back(r.b);
    }
    // Sorting by x first serves the range search below, and unique needs equal points next to each
    // other.
    std::sort(points.begin(), points.end(), [](MapPoint a, MapPoint b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    points.erase(std::unique(points.begin(), points.end(), [](MapPoint a, MapPoint b) { return a.x == b.x && a.y == b.y; }),
                 points.end());

    // Split the edges at the points lying inside them.
    std::vector<Edge> pieces;
    for (const Edge &e : edges) {
        std::vector<std::pair<int64_t, MapPoint>> cuts;
        int64_t ex = e.b.x - e.a.x, ey = e.b.y - e.a.y;
        int32_t lox = std::min(e.a.x, e.b.x), hix = std::max(e.a.x, e.b.x);
        // Starts at the first point whose x reaches the edge's box, so points left of it are not
        // visited.
        auto first = std::lower_bound(points.begin(), points.end(), MapPoint{lox, INT32_MIN},
                                      [](MapPoint a, MapPoint b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
        for (auto it = first; it != points.end() && it->x <= hix; ++it) {
            const MapPoint &p = *it;
            if ((p.x == e.a.x && p.y == e.a.y) || (p.x == e.b.x && p.y == e.b.y))
                continue;
            if (!OnStretch(p, e.a, e.b))
                continue;
            // The dot product with the edge's direction grows from a to b, so sorting by it gives
            // the cuts in travel order without a division.
            cuts.push_back({(p.x - e.a.x) * ex + (p.y - e.a.y) * ey, p});
        }
        std::sort(cuts.begin(), cuts.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        MapPoint from = e.a;
        for (auto &c : cuts) {
            pieces.push_back({from, c.second, e.sector});
            from = c.second;
        }
        pieces.push_back({from, e.b, e.sector});
    }

    // Pair the pieces by the stretch they cover, in order of first appearance.
    using Key = std::pair<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>>;
    std::map<Key, size_t> slot_of;
    std::vector<std::vector<Edge>> slots;
    for (const Edge &e : pieces) {
        std::pair<int32_t, int32_t> pa{e.a.x, e.a.y}, pb{e.b.x, e.b.y};
        // The smaller end comes first in the key, so edges running in opposite directions over one
        // stretch share a slot. The slots keep the order of appearance, which fixes the order of
        // the lines.
        Key k = pa < pb ? Key{pa, pb} : Key{pb, pa};
        auto found = slot_of.find(k);
        if (found == slot_of.end()) {
            slot_of.emplace(k, slots.size());
            slots.push_back({e});
        } else {
            slots[found->second].push_back(e);
        }
    }
    std::vector<BuiltLine> lines;
    for (auto &slot : slots) {
        // A sector's own opposite edges cancel.
        for (size_t i = 0; i < slot.size(); i++)
            for (size_t j = i + 1; j < slot.size(); j++)
                if (slot[i].sector == slot[j].sector && slot[i].a.x == slot[j].b.x && slot[i].a.y == slot[j].b.y) {
                    // The later element goes first, because erasing i would shift j.
                    slot.erase(slot.begin() + j);
                    slot.erase(slot.begin() + i);
                    // The loop's increment wraps this back to 0, so the changed slot is searched
                    // again from the start.
                    i = (size_t)-1;
                    break;
                }
        // The same sector lies on both sides here, so no line is needed.
        if (slot.empty())
            continue;
        const Edge &e = slot[0];
        std::string where = "(" + std::to_string(e.a.x) + "," + std::to_string(e.a.y) + ")-(" + std::to_string(e.b.x) +
                            "," + std::to_string(e.b.y) + ")";
        if (slot.size() > 2)
            return Fail(error, "more than two sectors meet on the edge " + where);
        BuiltLine l;
        l.a = e.a;
        l.b = e.b;
        l.front = e.sector;
        l.back = -1;
        l.special = l.tag = 0;
        if (slot.size() == 2) {
            // Two edges with the same start run the same way, which puts both sectors on the same
            // side of the line.
            if (slot[1].a.x == e.a.x && slot[1].a.y == e.a.y)
                return Fail(error, "sectors " + std::to_string(e.sector) + " and " + std::to_string(slot[1].sector) +
                                       " overlap on the edge " + where);
            l.back = slot[1].sector;
        }
        l.flags = l.back < 0 ? MB_ML_BLOCKING : MB_ML_TWOSIDED;
        lines.push_back(l);
    }

    // Requests.
    std::vector<bool> used(mb.line_requests.size(), false);
    StretchIndex line_index, side_index;
    for (size_t r = 0; r < mb.line_requests.size(); r++)
        line_index.Add(r, mb.line_requests[r].a, mb.line_requests[r].b);
    for (size_t r = 0; r < mb.side_requests.size(); r++)
        side_index.Add(r, mb.side_requests[r].a, mb.side_requests[r].b);
    for (BuiltLine &l : lines) {
        for (size_t r : line_index.Near(l.a, l.b)) {
            const MapLineRequest &q = mb.line_requests[r];
            // The index gives candidates alone. Both ends must lie on the stretch, which is
            // certain to cover whole lines because its ends have split the edges.
            if (!OnStretch(l.a, q.a, q.b) || !OnStretch(l.b, q.a, q.b))
                continue;
            used[r] = true;
            const MapLineProps &p = q.props;
            if (p.set_special) {
                l.special = p.special;
                l.tag = p.tag;
            }
            // Clearing comes after setting, so a flag named in both ends up cleared.
            l.flags = (l.flags | p.set_flags) & ~p.clear_flags;
            // A one-sided line is not turned, since its one sector has to stay in front. Ends and
            // sectors are swapped together to keep the front sector on the right.
            if (l.back >= 0 && ((p.front_sector >= 0 && l.back == p.front_sector && l.front != p.front_sector) ||
                                (p.back_sector >= 0 && l.front == p.back_sector && l.back != p.back_sector))) {
                std::swap(l.a, l.b);
                std::swap(l.front, l.back);
            }
        }
    }
    for (size_t r = 0; r < used.size(); r++)
        if (!used[r]) {
            // A request that matched nothing is reported, as otherwise a misplaced door or switch
            // would be lost without notice.
            const MapLineRequest &q = mb.line_requests[r];
            return Fail(error, "no line lies on the stretch (" + std::to_string(q.a.x) + "," + std::to_string(q.a.y) +
                                   ")-(" + std::to_string(q.b.x) + "," + std::to_string(q.b.y) + ")");
        }
    for (BuiltLine &l : lines) {
        for (int s = 0; s < 2; s++) {
            int32_t sec = s == 0 ? l.front : l.back;
            if (sec < 0)
                continue;
            const MapSector &ms = mb.sectors[sec];
            BuiltSide &side = l.sides[s];
            side.sector = sec;
            side.x_offset = side.y_offset = 0;
            // A one-sided line is a solid wall and shows its middle texture. A two-sided one shows
            // upper and lower where the heights differ, and its middle stays open unless a style
            // fills it.
            if (l.back < 0) {
                side.middle = ms.wall;
                side.upper = side.lower = "-";
            } else {
                side.middle = "-";
                side.upper = ms.upper;
                side.lower = ms.lower;
            }
        }
        for (size_t r : side_index.Near(l.a, l.b)) {
            const MapSideRequest &q = mb.side_requests[r];
            if (!OnStretch(l.a, q.a, q.b) || !OnStretch(l.b, q.a, q.b))
                continue;
            for (int s = 0; s < 2; s++) {
                int32_t sec = s == 0 ? l.front : l.back;
                int32_t other = s == 0 ? l.back : l.front;
                if (sec < 0)
                    continue;
                if (q.outer ? (other == q.sector && sec != q.sector) : (sec == q.sector))
                    ApplyStyle(l.sides[s], q.style);
            }
        }
    }

    // Vertices in order of first use.
    std::map<std::pair<int32_t, int32_t>, int32_t> vertex_of;
    std::vector<NbVertex> vertices;
    std::vector<NbLine> nblines;
    auto vertex = [&](MapPoint p) {
        auto k = std::make_pair(p.x, p.y);
        auto f = vertex_of.find(k);
        if (f != vertex_of.end())
            return f->second;
        int32_t n = (int32_t)vertices.size();
        vertices.push_back({p.x, p.y});
        vertex_of.emplace(k, n);
        return n;
    };
    // Braced lists are evaluated from left to right, so the start is numbered before the end and
    // the result does not vary between compilers.
    for (const BuiltLine &l : lines)
        nblines.push_back({vertex(l.a), vertex(l.b), l.front, l.back});

    // The lumps store coordinates as signed 16-bit numbers, so larger ones would wrap.
    for (const MapPoint &p : points)
        if (p.x < -32768 || p.x > 32767 || p.y < -32768 || p.y > 32767)
            return Fail(error, "coordinates out of the 16-bit range");

    NbLevel nb;
    std::string why;
    const auto node_start = std::chrono::steady_clock::now();
    if (!NB_BuildNodes(vertices, nblines, nb, &why))
        return Fail(error, "node builder: " + why);
    out.node_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - node_start).count();
    if (!NB_BuildBlockmap(vertices, nblines, out.blockmap, &why))
        return Fail(error, "blockmap: " + why);
    out.reject = NB_BuildReject((int32_t)mb.sectors.size(), nblines);

    // Lumps.
    for (const MapBuilderThing &t : mb.things) {
        WADW_Put16(out.things, t.x);
        WADW_Put16(out.things, t.y);
        WADW_Put16(out.things, t.angle);
        WADW_Put16(out.things, t.type);
        WADW_Put16(out.things, t.options);
    }
    // Numbers are given out front first, then back, and must follow the order in which the side
    // records are written in the inner loop.
    int32_t side_number = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        const BuiltLine &l = lines[i];
        WADW_Put16(out.linedefs, nblines[i].v1);
        WADW_Put16(out.linedefs, nblines[i].v2);
        WADW_Put16(out.linedefs, l.flags);
        WADW_Put16(out.linedefs, l.special);
        WADW_Put16(out.linedefs, l.tag);
        WADW_Put16(out.linedefs, side_number++);
        // -1 marks a missing back side.
        WADW_Put16(out.linedefs, l.back >= 0 ? side_number++ : -1);
        for (int s = 0; s < (l.back >= 0 ? 2 : 1); s++) {
            const BuiltSide &side = l.sides[s];
            for (const std::string *n : {&side.upper, &side.lower, &side.middle})
                if (!NameFits(*n))
                    return Fail(error, "texture name '" + *n + "' does not fit eight characters");
            WADW_Put16(out.sidedefs, side.x_offset);
            WADW_Put16(out.sidedefs, side.y_offset);
            WADW_PutName(out.sidedefs, side.upper);
            WADW_PutName(out.sidedefs, side.lower);
            WADW_PutName(out.sidedefs, side.middle);
            WADW_Put16(out.sidedefs, side.sector);
        }
    }
    for (const MapSector &s : mb.sectors) {
        if (!NameFits(s.floor_flat) || !NameFits(s.ceiling_flat))
            return Fail(error, "flat name does not fit eight characters");
        WADW_Put16(out.sectors, s.floor);
        WADW_Put16(out.sectors, s.ceiling);
        WADW_PutName(out.sectors, s.floor_flat);
        WADW_PutName(out.sectors, s.ceiling_flat);
        WADW_Put16(out.sectors, s.light);
        WADW_Put16(out.sectors, s.special);
        WADW_Put16(out.sectors, s.tag);
    }
    // The linedefs above hold indexes into the local vertex list, so the node builder's list must
    // begin with those same vertices.
    out.vertexes = NB_VertexesLump(nb.vertices);
    out.segs = NB_SegsLump(nb.segs);
    out.ssectors = NB_SubsectorsLump(nb.subsectors);
    out.nodes = NB_NodesLump(nb.nodes);
    out.numlines = (int32_t)lines.size();
    out.numsides = side_number;
    out.numsegs = (int32_t)nb.segs.size();
    out.numsubsectors = (int32_t)nb.subsectors.size();
    out.numnodes = (int32_t)nb.nodes.size();
    out.numsectors = (int32_t)mb.sectors.size();
    out.numthings = (int32_t)mb.things.size();
    if (side_number > 32767 || lines.size() > 32767)
        return Fail(error, "too many lines for the level format");
    return true;
}

// The lumps of a level are found by their position after the marker, so this order must not
// change.
void MB_AddToWad(WadWriter &wad, const std::string &name, const MapLevel &level)
{
    WADW_AddMarker(wad, name);
    WADW_AddLump(wad, "THINGS", level.things);
    WADW_AddLump(wad, "LINEDEFS", level.linedefs);
    WADW_AddLump(wad, "SIDEDEFS", level.sidedefs);
    WADW_AddLump(wad, "VERTEXES", level.vertexes);
    WADW_AddLump(wad, "SEGS", level.segs);
    WADW_AddLump(wad, "SSECTORS", level.ssectors);
    WADW_AddLump(wad, "NODES", level.nodes);
    WADW_AddLump(wad, "SECTORS", level.sectors);
    WADW_AddLump(wad, "REJECT", level.reject);
    WADW_AddLump(wad, "BLOCKMAP", level.blockmap);
}
