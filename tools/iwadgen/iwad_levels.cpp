// The large levels: a grid of rooms in cells of CELL units. Each room keeps a margin inside its
// cell; links (doors, corridors, stairs, lifts, windows) fill the gap between two neighbours in a
// band across the middle of their facing walls, so that no two pieces ever overlap. A spanning
// tree of passable links joins every room; the other neighbours get a link or a window by the
// floors they end up at. Features stand in the four quarters of a room, clear of the cross its
// links leave between them; closets sit in the room's own southern margin.
//
//          +--------------+    +--------------+
//          |  Q    |   Q  |    |              |
//          |     room   --+====+-- link       |
//          |  Q    |   Q  |    |              |
//          +--[]----------+    +--------------+
//           closet
//
// The largest levels add an open field under the sky south of the grid: north-south strips that
// step down and open up going east, each holding a column of pads, with a thing on most pads.
// Looking east over it from the start, a balcony on its west side, passes the old executables'
// visplane, drawseg, sprite and opening limits.
#include "iwad_levels.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t CELL = 768;
constexpr int32_t STRIP_W = 64, PAD_PITCH = 192, PAD = 48, FIELD_GAP = 160, FIELD_H = 2048;
// The start on the largest levels: a balcony west of the field, above its first strip.
constexpr int32_t BALCONY_W = 128, BALCONY_H = 256, BALCONY_RISE = 48;
constexpr int32_t START_LIGHT = 192;

// The field's strips step down and open up going east, so that every boundary between two of
// them shows both a floor and a ceiling silhouette.
constexpr int32_t StripFloor(int32_t k) { return -3 * k; }
constexpr int32_t StripCeiling(int32_t k) { return 256 + 4 * k; }

// Editor numbers of the thing-type table.
constexpr int T_PLAYER1 = 1, T_DEATHMATCH = 11;
constexpr int T_BLUECARD = 5, T_YELLOWCARD = 6, T_REDCARD = 13;

enum LinkKind { LINK_NONE, LINK_OPEN, LINK_DOOR, LINK_STAIRS, LINK_LIFT, LINK_WINDOW };

struct Room {
    int32_t x1, y1, x2, y2, cx, cy;
    int32_t corner = 0;               // the outline's corners are cut by this much
    int32_t floor = 0, ceiling = 128, light = 160, special = 0;
    bool outdoor = false, hall = false, gated = false;
    bool quarter_used[4] = {false, false, false, false};   // SW, SE, NW, NE
    // recesses into the room's margin: the back wall's ends, and 0 plain, 1 lit, 2 moving
    std::vector<std::array<int32_t, 5>> niches;
    int32_t sector = -1;
    std::string wall, flat, ceil;
    int32_t depth = -1, parent = -1;
    std::vector<int32_t> tree;        // rooms joined by tree links
    // things' boxes already placed and areas kept clear: x, y, half the side
    std::vector<std::array<int32_t, 3>> taken;
};

struct Link {
    int32_t a, b;               // rooms (or -1 for a field strip, see the ends below)
    bool along_x;               // the link runs east-west
    int32_t u1, u2, v1, v2;     // span along its axis, band across it
    int32_t kind = LINK_NONE, key = 0;
    bool tree = false, street = false;
    // ends: floor, ceiling, light, wall texture
    int32_t floor[2], ceil[2], light[2];
    std::string wall;
};

struct Style {
    const char *wall, *flat, *ceil;
};

const Style kStyles[] = {
    {"WALL1", "FLOOR1", "CEIL1"},   {"WALL2", "FLOOR2", "CEIL1"},   {"WALL3", "FLOOR3", "CEIL2"},
    {"WALL4", "FLOOR4_8", "CEIL1"}, {"WALL5", "FLOOR7_2", "CEIL2"}, {"WOOD1", "FLOOR4", "CEIL2"},
    {"TECH1", "SFLR6_1", "CEIL1"},  {"MARBLE1", "GRNROCK", "CEIL1"}, {"BRICKLIT", "MFLR8_4", "CEIL2"},
    {"SKINWALL", "RROCK14", "CEIL2"}, {"WALL3", "MFLR8_3", "CEIL1"}, {"WALL1", "RROCK19", "CEIL2"},
};
const char *const kOutdoorFlats[] = {"GRASS1", "RROCK17", "SLIME16", "MFLR8_4", "RROCK13", "FLOOR3"};
const char *const kLiquids[] = {"NUKAGE1", "FWATER1", "LAVA1", "BLOOD1", "SWATER1", "RROCK05", "SLIME01",
                                "SLIME05", "SLIME09"};
constexpr int kFirstGameLiquids = 4;
const char *const kAnimatedWalls[] = {"SLADRIP1", "BLODRIP1", "FIREWALA", "GSTFONT1", "FIRELAVA", "FIREMAG1",
                                      "FIREBLU1", "ROCKRED1", "BLODGR1", "BFALL1", "SFALL1", "WFALL1", "DBRAIN1"};
constexpr int kFirstGameAnimatedWalls = 9;
const char *const kSwitches[] = {"SW1BRCOM", "SW1BRN1", "SW1COMM", "SW1GRAY", "SW1METAL", "SW1STONE", "SW1PIPE",
                                 "SW1STARG", "SW1WOOD", "SW1SLAD"};
const char *const kPadFlats[] = {"FLOOR1", "FLOOR2", "FLOOR4", "STEPF1", "GATEF1", "LIGHTF1", "GRASS1", "RROCK19",
                                 "NUKAGE1", "FWATER1", "LAVA1", "CRUSHF1", "SFLR6_1", "FLOOR4_8"};
// light specials: blink, fast and slow strobe, glow, synchronised strobes, flicker
const int kLightSpecials[] = {1, 2, 3, 8, 12, 13, 17};

// Things by kind; a layout uses those of its game.
struct ThingKind {
    int type, radius;
    bool second_only;
    int weight;
};
const ThingKind kMonsters[] = {
    {3004, 20, false, 30}, {9, 20, false, 24}, {3001, 20, false, 30}, {3002, 30, false, 14}, {58, 30, false, 8},
    {3005, 31, false, 6},  {3003, 24, false, 3}, {3006, 16, false, 6}, {7, 128, false, 0},   {16, 40, false, 0},
    {65, 20, true, 12},    {66, 20, true, 6},  {67, 48, true, 3},    {68, 64, true, 2},     {69, 24, true, 4},
    {71, 31, true, 2},     {64, 20, true, 1},  {84, 20, true, 4},    {72, 16, true, 1},
};
const ThingKind kItems[] = {
    {2001, 20, false, 4}, {2002, 20, false, 2}, {2003, 20, false, 2}, {2004, 20, false, 1}, {2006, 20, false, 0},
    {2005, 20, false, 1}, {82, 20, true, 2},    {2007, 20, false, 10}, {2048, 20, false, 4}, {2008, 20, false, 10},
    {2049, 20, false, 4}, {2010, 20, false, 5}, {2046, 20, false, 2}, {2047, 20, false, 3}, {17, 20, false, 1},
    {8, 20, false, 1},    {2011, 20, false, 10}, {2012, 20, false, 6}, {2014, 20, false, 10}, {2015, 20, false, 10},
    {2018, 20, false, 2}, {2019, 20, false, 1}, {2013, 20, false, 1}, {2022, 20, false, 0}, {2023, 20, false, 1},
    {2024, 20, false, 1}, {2025, 20, false, 1}, {2026, 20, false, 1}, {2045, 20, false, 1}, {83, 20, true, 1},
};
const ThingKind kDecorations[] = {
    {2028, 16, false, 4}, {30, 16, false, 2}, {31, 16, false, 2}, {32, 16, false, 2}, {33, 16, false, 2},
    {37, 16, false, 2},   {36, 16, false, 1}, {41, 16, false, 1}, {42, 16, false, 1}, {43, 16, false, 1},
    {44, 16, false, 2},   {45, 16, false, 2}, {46, 16, false, 2}, {55, 16, false, 1}, {56, 16, false, 1},
    {57, 16, false, 1},   {47, 16, false, 1}, {48, 16, false, 2}, {34, 16, false, 3}, {35, 16, false, 2},
    {2035, 10, false, 5}, {70, 10, false, 2}, {49, 16, false, 1}, {50, 16, false, 1}, {51, 16, false, 1},
    {52, 16, false, 1},   {53, 16, false, 1}, {59, 16, false, 1}, {60, 16, false, 1}, {61, 16, false, 1},
    {62, 16, false, 1},   {63, 16, false, 1}, {22, 16, false, 1}, {15, 16, false, 1}, {18, 16, false, 1},
    {21, 16, false, 1},   {23, 16, false, 1}, {20, 16, false, 1}, {19, 16, false, 1}, {10, 16, false, 1},
    {12, 16, false, 1},   {28, 16, false, 1}, {24, 16, false, 1}, {27, 16, false, 1}, {29, 16, false, 1},
    {25, 16, false, 1},   {26, 16, false, 1}, {54, 32, false, 1}, {85, 16, true, 2},  {86, 16, true, 2},
    {73, 16, true, 1},    {74, 16, true, 1},  {75, 16, true, 1},  {76, 16, true, 1},  {77, 16, true, 1},
    {78, 16, true, 1},    {79, 16, true, 1},  {80, 16, true, 1},  {81, 16, true, 1},
};

const LargeLevelPlan kSecondGamePlans[] = {
    {4, 6, 5, 0, 9, 0x5EC0DD04u},     // near the median
    {5, 13, 12, 48, 3, 0x5EC0DD05u},  // near the largest
};
const LargeLevelPlan kFirstGamePlans[] = {
    {4, 7, 5, 0, 10, 0xF1257E04u},
    {5, 10, 8, 48, 12, 0xF1257E05u},
};

template <size_t N>
const ThingKind &PickKind(ArtRng &rng, const ThingKind (&kinds)[N], bool second)
{
    int total = 0;
    for (const ThingKind &k : kinds)
        if (second || !k.second_only)
            total += k.weight;
    int pick = rng.Range(total);
    for (const ThingKind &k : kinds) {
        if (!second && k.second_only)
            continue;
        if (pick < k.weight)
            return k;
        pick -= k.weight;
    }
    return kinds[0];
}

// A rectangle with its corners cut by c (none when c is 0), going round clockwise.
std::vector<MapPoint> Outline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t c)
{
    if (c <= 0)
        return {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}};
    return {{x1 + c, y1}, {x1, y1 + c}, {x1, y2 - c}, {x1 + c, y2}, {x2 - c, y2}, {x2, y2 - c}, {x2, y1 + c}, {x2 - c, y1}};
}

// The sides facing away from the sector on every edge of its outline get the style.
void StyleAround(MapBuilder &mb, const std::vector<MapPoint> &outline, int32_t sector, const MapSideStyle &style)
{
    for (size_t i = 0; i < outline.size(); i++)
        MB_SetOuterSides(mb, outline[i], outline[(i + 1) % outline.size()], sector, style);
}

void StyleAround(MapBuilder &mb, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t sector,
                 const MapSideStyle &style)
{
    StyleAround(mb, Outline(x1, y1, x2, y2, 0), sector, style);
}

// The level being built: its plan, the random numbers drawn so far, the map and the pieces laid out.
struct Level {
    const LargeLevelPlan &plan;
    bool second;
    ArtRng rng;
    MapBuilder mb;
    std::vector<Room> rooms;
    std::vector<Link> links;
    int32_t exit_room = -1;
    int32_t key_room[3] = {-1, -1, -1};
    int32_t light_turn = 0;
    int32_t field_y1 = 0, field_y2 = 0, start_x = 0, start_y = 0;

    Level(const LargeLevelPlan &p, const IwadOptions &opt) : plan(p), second(!opt.first_game), rng(p.seed) {}
};

int32_t Pick(Level &lv, int32_t n) { return lv.rng.Range(n); }
bool Chance(Level &lv, int32_t percent) { return lv.rng.Range(100) < percent; }
int32_t RoomAt(const Level &lv, int32_t i, int32_t j) { return j * lv.plan.columns + i; }
MapPoint P(bool along_x, int32_t u, int32_t v) { return along_x ? MapPoint{u, v} : MapPoint{v, u}; }

// The light specials in turn, so that every kind shows in every level.
int32_t NextLightSpecial(Level &lv)
{
    return kLightSpecials[lv.light_turn++ % (int32_t)(sizeof kLightSpecials / sizeof *kLightSpecials)];
}

int AnimatedWalls(const Level &lv)
{
    return lv.second ? (int)(sizeof kAnimatedWalls / sizeof *kAnimatedWalls) : kFirstGameAnimatedWalls;
}

// ---- Layout ----

void LayRooms(Level &lv)
{
    for (int32_t j = 0; j < lv.plan.rows; j++)
        for (int32_t i = 0; i < lv.plan.columns; i++) {
            Room r;
            const int32_t x0 = i * CELL, y0 = j * CELL;
            r.hall = Chance(lv, 12);
            const int32_t lo = r.hall ? 48 : 64, spread = r.hall ? 3 : 8;
            r.x1 = x0 + lo + 16 * Pick(lv, spread + 1);
            r.x2 = x0 + CELL - lo - 16 * Pick(lv, spread + 1);
            r.y1 = y0 + lo + 16 * Pick(lv, spread + 1);
            r.y2 = y0 + CELL - lo - 16 * Pick(lv, spread + 1);
            r.cx = x0 + CELL / 2;
            r.cy = y0 + CELL / 2;
            r.corner = 16 * Pick(lv, 3);
            const Style &s = kStyles[Pick(lv, sizeof kStyles / sizeof *kStyles)];
            r.wall = s.wall;
            r.flat = s.flat;
            r.ceil = s.ceil;
            r.outdoor = Chance(lv, r.hall ? 45 : 18);
            if (r.outdoor) {
                r.flat = kOutdoorFlats[Pick(lv, sizeof kOutdoorFlats / sizeof *kOutdoorFlats)];
                r.ceil = "F_SKY1";
            }
            // dark to bright, with some rooms blinking or glowing; the start room lit enough to
            // see one's way out
            r.light = 96 + 16 * Pick(lv, 10);
            if (i == 0 && j == 0)
                r.light = std::max<int32_t>(r.light, START_LIGHT);
            if (Chance(lv, 15))
                r.special = NextLightSpecial(lv);
            lv.rooms.push_back(r);
        }
}

// A link across the gap from room a to its east (along x) or north neighbour b.
Link NeighbourLink(Level &lv, int32_t a, int32_t b, bool along_x)
{
    Link l;
    l.a = a;
    l.b = b;
    l.along_x = along_x;
    l.u1 = along_x ? lv.rooms[a].x2 : lv.rooms[a].y2;
    l.u2 = along_x ? lv.rooms[b].x1 : lv.rooms[b].y1;
    const int32_t hw = 32 * (1 + Pick(lv, 2));
    const int32_t mid = along_x ? lv.rooms[a].cy : lv.rooms[a].cx;
    l.v1 = mid - hw;
    l.v2 = mid + hw;
    return l;
}

// Every east and north neighbour pair.
void LayLinks(Level &lv)
{
    for (int32_t j = 0; j < lv.plan.rows; j++)
        for (int32_t i = 0; i < lv.plan.columns; i++) {
            const int32_t r = RoomAt(lv, i, j);
            if (i + 1 < lv.plan.columns) {
                Link l = NeighbourLink(lv, r, RoomAt(lv, i + 1, j), true);
                l.street = j == 0;
                lv.links.push_back(l);
            }
            if (j + 1 < lv.plan.rows)
                lv.links.push_back(NeighbourLink(lv, r, RoomAt(lv, i, j + 1), false));
        }
}

// A spanning tree of the links: the south row first, so that the street from the start is part
// of it, the rest in random order; then every room's depth from the start room.
void GrowTree(Level &lv)
{
    std::vector<size_t> order, rest;
    for (size_t k = 0; k < lv.links.size(); k++)
        (lv.links[k].street ? order : rest).push_back(k);
    for (size_t k = rest.size(); k > 1; k--)
        std::swap(rest[k - 1], rest[(size_t)Pick(lv, (int32_t)k)]);
    order.insert(order.end(), rest.begin(), rest.end());
    std::vector<int32_t> parent(lv.rooms.size());
    for (size_t k = 0; k < parent.size(); k++)
        parent[k] = (int32_t)k;
    auto find = [&](int32_t s) {
        while (parent[s] != s)
            s = parent[s] = parent[parent[s]];
        return s;
    };
    for (size_t k : order) {
        Link &l = lv.links[k];
        const int32_t a = find(l.a), b = find(l.b);
        if (a == b)
            continue;
        parent[a] = b;
        l.tree = true;
        lv.rooms[l.a].tree.push_back(l.b);
        lv.rooms[l.b].tree.push_back(l.a);
    }
    std::vector<int32_t> queue = {0};
    lv.rooms[0].depth = 0;
    for (size_t q = 0; q < queue.size(); q++)
        for (int32_t n : lv.rooms[queue[q]].tree)
            if (lv.rooms[n].depth < 0) {
                lv.rooms[n].depth = lv.rooms[queue[q]].depth + 1;
                lv.rooms[n].parent = queue[q];
                queue.push_back(n);
            }
}

Link *TreeLink(Level &lv, int32_t a, int32_t b)
{
    for (Link &l : lv.links)
        if (l.tree && ((l.a == a && l.b == b) || (l.a == b && l.b == a)))
            return &l;
    return nullptr;
}

// The exit room is the deepest leaf off the street; two more leaves are shut behind the red
// and yellow doors. Each key lies in a room outside what it opens.
void PlaceKeysAndExit(Level &lv)
{
    std::vector<int32_t> leaves;
    for (size_t r = 1; r < lv.rooms.size(); r++)
        if (lv.rooms[r].tree.size() == 1 && (int32_t)r >= lv.plan.columns)
            leaves.push_back((int32_t)r);
    std::stable_sort(leaves.begin(), leaves.end(),
                     [&](int32_t a, int32_t b) { return lv.rooms[a].depth > lv.rooms[b].depth; });
    const int keys[3] = {26, 28, 27};           // blue, red, yellow doors
    int32_t max_depth = 0;
    for (const Room &r : lv.rooms)
        max_depth = std::max(max_depth, r.depth);
    for (size_t k = 0; k < 3 && k < leaves.size(); k++) {
        const int32_t room = leaves[k];
        lv.rooms[room].gated = true;
        if (k == 0)
            lv.exit_room = room;
        TreeLink(lv, room, lv.rooms[room].parent)->key = keys[k];
    }
    for (size_t k = 0; k < 3 && k < leaves.size(); k++) {
        // a room of middle depth or deeper that no key shuts
        std::vector<int32_t> candidates;
        for (size_t r = 1; r < lv.rooms.size(); r++)
            if (!lv.rooms[r].gated && lv.rooms[r].depth * 2 >= max_depth)
                candidates.push_back((int32_t)r);
        if (candidates.empty())
            candidates.push_back(0);
        lv.key_room[k] = candidates[(size_t)Pick(lv, (int32_t)candidates.size())];
    }
    if (lv.exit_room < 0)
        lv.exit_room = (int32_t)lv.rooms.size() - 1;
}

// Floors follow the tree from the start: each tree link picks its kind and the rise it makes.
void PlaceFloors(Level &lv)
{
    std::vector<int32_t> order = {0};
    lv.rooms[0].floor = 0;
    for (size_t q = 0; q < order.size(); q++) {
        const int32_t from = order[q];
        for (int32_t to : lv.rooms[from].tree) {
            if (lv.rooms[to].parent != from)
                continue;
            Link *l = TreeLink(lv, from, to);
            const int32_t gap = l->u2 - l->u1;
            int32_t rise = 0;
            int roll = Pick(lv, 100);
            if (l->key || roll < 35) {
                l->kind = LINK_DOOR;
                rise = 8 * (Pick(lv, 7) - 3);
            } else if (roll < 50) {
                l->kind = LINK_OPEN;
                rise = 8 * (Pick(lv, 7) - 3);
            } else if (roll < 85 || l->street) {
                l->kind = LINK_STAIRS;
                const int32_t most = std::max(2, std::min(l->street ? 3 : 8, gap / 24));
                rise = 16 * (2 + Pick(lv, most - 1));
                rise *= Chance(lv, 50) ? 1 : -1;
            } else {
                l->kind = LINK_LIFT;
                rise = 16 * (6 + Pick(lv, 7));
                rise *= Chance(lv, 50) ? 1 : -1;
            }
            int32_t floor = lv.rooms[from].floor + rise;
            if (floor > 384 || floor < -256)
                floor = lv.rooms[from].floor - rise;
            lv.rooms[to].floor = floor;
            order.push_back(to);
        }
    }
    for (Room &r : lv.rooms) {
        const int32_t heights[] = {128, 144, 160, 192, 224, 256};
        r.ceiling = r.floor + (r.hall ? 256 : heights[Pick(lv, 6)]);
        if (r.outdoor)
            r.ceiling = r.floor + 256 + 32 * Pick(lv, 4);
    }
}

// The neighbours the tree leaves out: passable where the floors allow, else a window or a wall.
void ChooseOtherLinks(Level &lv)
{
    for (Link &l : lv.links) {
        if (l.tree)
            continue;
        const Room &a = lv.rooms[l.a], &b = lv.rooms[l.b];
        const int32_t diff = std::abs(a.floor - b.floor), gap = l.u2 - l.u1;
        if (a.gated || b.gated)
            l.kind = Chance(lv, 50) ? LINK_WINDOW : LINK_NONE;
        else if (Chance(lv, 25))
            l.kind = LINK_NONE;
        else if (diff <= 24)
            l.kind = Chance(lv, 60) ? LINK_DOOR : LINK_OPEN;
        else if (diff % 16 == 0 && diff / 16 * 24 <= gap)
            l.kind = LINK_STAIRS;
        else if (diff <= 256 && Chance(lv, 50))
            l.kind = LINK_LIFT;
        else
            l.kind = LINK_WINDOW;
    }
    for (Link &l : lv.links) {
        const Room &a = lv.rooms[l.a], &b = lv.rooms[l.b];
        l.floor[0] = a.floor;
        l.floor[1] = b.floor;
        l.ceil[0] = a.ceiling;
        l.ceil[1] = b.ceiling;
        l.light[0] = a.light;
        l.light[1] = b.light;
        l.wall = a.wall;
    }
}

// Stretches of free wall from lo to hi, some of them recessed.
void NicheStretches(Level &lv, int32_t lo, int32_t hi, std::vector<std::pair<int32_t, int32_t>> &out)
{
    for (int32_t at = lo; at + 32 <= hi && out.size() < 4;) {
        const int32_t len = 32 + 16 * Pick(lv, 3);
        if (at + len > hi)
            break;
        if (Chance(lv, 75))
            out.push_back({at, at + len});
        at += len + 32 + 16 * Pick(lv, 3);
    }
}

// What a niche's back shows: 0 plain, 1 lit, 2 moving.
int32_t NicheBack(Level &lv) { return Chance(lv, 50) ? 0 : Chance(lv, 60) ? 1 : 2; }

// The room's outline: cut corners, and niches in the stretches of wall that nothing else uses
// (west wall north of the middle, north wall west of it, east wall south, south wall east).
std::vector<MapPoint> RoomOutline(Level &lv, Room &r)
{
    const int32_t c = r.corner;
    const int32_t depth = 16 + 8 * Pick(lv, 2);
    std::vector<std::pair<int32_t, int32_t>> west, north, east, south;
    NicheStretches(lv, r.cy + 128, r.y2 - 48 - c, west);
    NicheStretches(lv, r.x1 + 48 + c, r.cx - 128, north);
    NicheStretches(lv, r.y1 + 48 + c, r.cy - 128, east);
    NicheStretches(lv, r.cx + 128, r.x2 - 48 - c, south);
    std::vector<MapPoint> pts;
    pts.push_back({r.x1 + c, r.y1});
    if (c)
        pts.push_back({r.x1, r.y1 + c});
    for (auto &n : west) {
        pts.insert(pts.end(), {{r.x1, n.first}, {r.x1 - depth, n.first}, {r.x1 - depth, n.second}, {r.x1, n.second}});
        r.niches.push_back({r.x1 - depth, n.first, r.x1 - depth, n.second, NicheBack(lv)});
    }
    pts.push_back({r.x1, r.y2 - c});
    if (c)
        pts.push_back({r.x1 + c, r.y2});
    for (auto &n : north) {
        pts.insert(pts.end(), {{n.first, r.y2}, {n.first, r.y2 + depth}, {n.second, r.y2 + depth}, {n.second, r.y2}});
        r.niches.push_back({n.first, r.y2 + depth, n.second, r.y2 + depth, NicheBack(lv)});
    }
    pts.push_back({r.x2 - c, r.y2});
    if (c)
        pts.push_back({r.x2, r.y2 - c});
    for (auto it = east.rbegin(); it != east.rend(); ++it) {
        pts.insert(pts.end(), {{r.x2, it->second}, {r.x2 + depth, it->second}, {r.x2 + depth, it->first}, {r.x2, it->first}});
        r.niches.push_back({r.x2 + depth, it->first, r.x2 + depth, it->second, NicheBack(lv)});
    }
    pts.push_back({r.x2, r.y1 + c});
    if (c)
        pts.push_back({r.x2 - c, r.y1});
    for (auto it = south.rbegin(); it != south.rend(); ++it) {
        pts.insert(pts.end(), {{it->second, r.y1}, {it->second, r.y1 - depth}, {it->first, r.y1 - depth}, {it->first, r.y1}});
        r.niches.push_back({it->first, r.y1 - depth, it->second, r.y1 - depth, NicheBack(lv)});
    }
    return pts;
}

// ---- Things ----

// Is the thing's square box, with a margin, clear of the room's walls and of the boxes the room
// already holds? The game collides square boxes, so a circle's test lets corners overlap.
bool Free(const Room &r, int32_t x, int32_t y, int32_t radius)
{
    const int32_t m = radius + 8;
    if (x - m < r.x1 || x + m > r.x2 || y - m < r.y1 || y + m > r.y2)
        return false;
    // a cut corner's wall runs at 45 degrees: the box's nearest corner clears it when
    // |dx| + |dy| from the room's corner is at least c + 2m
    for (int32_t cx : {r.x1, r.x2})
        for (int32_t cy : {r.y1, r.y2})
            if (std::abs(x - cx) + std::abs(y - cy) < r.corner + 2 * m)
                return false;
    for (const auto &t : r.taken) {
        const int32_t d = radius + t[2] + 8;
        if (std::abs(x - t[0]) < d && std::abs(y - t[1]) < d)
            return false;
    }
    return true;
}

// A thing at a free spot of the room; false when none was found.
bool PlaceThing(Level &lv, Room &r, int type, int radius, int32_t options = MB_MTF_ALLSKILLS)
{
    for (int attempt = 0; attempt < 24; attempt++) {
        const int32_t x = r.x1 + radius + 8 + Pick(lv, std::max(1, r.x2 - r.x1 - 2 * radius - 16));
        const int32_t y = r.y1 + radius + 8 + Pick(lv, std::max(1, r.y2 - r.y1 - 2 * radius - 16));
        if (!Free(r, x, y, radius))
            continue;
        r.taken.push_back({x, y, radius});
        MB_AddThing(lv.mb, x, y, 45 * Pick(lv, 8), type, options);
        return true;
    }
    return false;
}

// The ground before a link's mouth in the room, kept clear of things so that none stands in the
// doorway: a box on the wall, reaching into the room past the band's half width.
void KeepMouthClear(Room &r, bool along_x, int32_t wall, int32_t v1, int32_t v2)
{
    const int32_t half = (v2 - v1) / 2 + 32, mid = (v1 + v2) / 2;
    r.taken.push_back(along_x ? std::array<int32_t, 3>{wall, mid, half} : std::array<int32_t, 3>{mid, wall, half});
}

// Every passable link's mouths, at both ends.
void KeepDoorwaysClear(Level &lv)
{
    for (const Link &l : lv.links) {
        if (l.kind == LINK_NONE || l.kind == LINK_WINDOW)
            continue;
        KeepMouthClear(lv.rooms[l.a], l.along_x, l.u1, l.v1, l.v2);
        KeepMouthClear(lv.rooms[l.b], l.along_x, l.u2, l.v1, l.v2);
    }
}

// ---- The rooms ----

// The square a feature stands on, centred in its quarter box and kept clear of things, and the
// outline of its own sector, round or square.
struct FeatureSquare {
    int32_t x1, y1, x2, y2, mx, my, size;
    std::vector<MapPoint> shape;
};

void Pillar(Level &lv, Room &r, const FeatureSquare &f)
{
    const int32_t p = MB_AddSector(lv.mb, MB_Sector(r.floor, r.floor, r.flat, r.ceil, r.light, "SUPPORT1"), f.shape);
    MapSideStyle support;
    support.upper = Chance(lv, 50) ? "SUPPORT1" : r.wall;
    StyleAround(lv.mb, f.shape, p, support);
}

// sometimes lit from above
void Dais(Level &lv, Room &r, const FeatureSquare &f)
{
    const int32_t floor = r.floor + 8 * (1 + Pick(lv, 3));
    MapSector d = MB_Sector(floor, r.ceiling, Chance(lv, 50) ? "STEPF1" : "FLOOR4", r.ceil, r.light + 16, r.wall);
    if (Chance(lv, 30))
        d.special = 8;
    MapSideStyle step;
    step.lower = "STEP1";
    StyleAround(lv.mb, f.shape, MB_AddSector(lv.mb, d, f.shape), step);
}

// of something that flows; off the street, some hurt
void Pool(Level &lv, Room &r, const FeatureSquare &f)
{
    const int liquids = lv.second ? (int)(sizeof kLiquids / sizeof *kLiquids) : kFirstGameLiquids;
    const char *flat = kLiquids[Pick(lv, liquids)];
    MapSector p = MB_Sector(r.floor - 8 * (1 + Pick(lv, 3)), r.ceiling, flat, r.ceil, r.light, r.wall);
    if (r.cy > CELL && Chance(lv, 30))
        p.special = Chance(lv, 50) ? 7 : 5;
    MB_AddSector(lv.mb, p, f.shape);
}

void CeilingLight(Level &lv, Room &r, const FeatureSquare &f)
{
    MapSector l = MB_Sector(r.floor, r.ceiling - 8, r.flat, r.outdoor ? r.ceil : "LIGHTF1", r.light + 48, r.wall);
    l.special = NextLightSpecial(lv);
    MB_AddSector(lv.mb, l, f.shape);
}

// eight-sided, sometimes glowing
void Platform(Level &lv, Room &r, const FeatureSquare &f)
{
    MapSector o = MB_Sector(r.floor + 16, r.ceiling, "FLOOR4_8", r.ceil, r.light + 32, r.wall);
    o.special = Chance(lv, 50) ? 8 : 0;
    o.lower = "STEP1";
    MB_AddSector(lv.mb, o, Outline(f.x1, f.y1, f.x2, f.y2, f.size / 4));
}

void FourColumns(Level &lv, Room &r, const FeatureSquare &f)
{
    for (int k = 0; k < 4; k++) {
        const int32_t px = k % 2 ? f.x2 - 24 : f.x1, py = k / 2 ? f.y2 - 24 : f.y1;
        const int32_t p = MB_AddRect(lv.mb, MB_Sector(r.floor, r.floor, r.flat, r.ceil, r.light, "SUPPORT1"), px, py,
                                     px + 24, py + 24);
        MapSideStyle support;
        support.upper = "SUPPORT1";
        StyleAround(lv.mb, px, py, px + 24, py + 24, p, support);
    }
}

// fenced on three sides, with something in it
void Pen(Level &lv, Room &r, const FeatureSquare &f)
{
    const int32_t p = MB_AddRect(lv.mb, MB_Sector(r.floor, r.ceiling, "FLOOR2", r.ceil, r.light - 16, r.wall), f.x1,
                                 f.y1, f.x2, f.y2);
    const MapPoint c[4] = {{f.x1, f.y1}, {f.x1, f.y2}, {f.x2, f.y2}, {f.x2, f.y1}};
    const int open = Pick(lv, 4);
    for (int k = 0; k < 4; k++) {
        if (k == open)
            continue;
        MapLineProps lp;
        lp.set_special = false;
        lp.set_flags = MB_ML_BLOCKING;
        MB_SetLines(lv.mb, c[k], c[(k + 1) % 4], lp);
        MapSideStyle fence;
        fence.middle = "FENCE1";
        MB_SetSides(lv.mb, c[k], c[(k + 1) % 4], p, fence);
        MB_SetOuterSides(lv.mb, c[k], c[(k + 1) % 4], p, fence);
    }
    const ThingKind &k = PickKind(lv.rng, kItems, lv.second);
    MB_AddThing(lv.mb, f.mx, f.my, 0, k.type, MB_MTF_ALLSKILLS);
}

void PillarOnDais(Level &lv, Room &r, const FeatureSquare &f)
{
    const int32_t d = MB_AddRect(lv.mb, MB_Sector(r.floor + 24, r.ceiling, "STEPF1", r.ceil, r.light + 16, r.wall),
                                 f.x1, f.y1, f.x2, f.y2);
    MapSideStyle step;
    step.lower = "STEP1";
    StyleAround(lv.mb, f.x1, f.y1, f.x2, f.y2, d, step);
    const int32_t q = f.size / 4;
    const int32_t p = MB_AddRect(lv.mb, MB_Sector(r.floor + 24, r.floor + 24, "STEPF1", r.ceil, r.light, "SUPPORT1"),
                                 f.x1 + q, f.y1 + q, f.x2 - q, f.y2 - q);
    MapSideStyle support;
    support.upper = "SUPPORT1";
    StyleAround(lv.mb, f.x1 + q, f.y1 + q, f.x2 - q, f.y2 - q, p, support);
}

// The features a quarter of a room may hold, by the number drawn for it.
void (*const kFeatures[8])(Level &, Room &, const FeatureSquare &) = {
    Pillar, Dais, Pool, CeilingLight, Platform, FourColumns, Pen, PillarOnDais,
};

// One of the features in the quarter box; none where the box is too small.
void Feature(Level &lv, Room &r, int32_t bx1, int32_t by1, int32_t bx2, int32_t by2, int kind)
{
    const int32_t w = bx2 - bx1, h = by2 - by1, s = std::min(w, h);
    if (s < 48)
        return;
    FeatureSquare f;
    f.size = std::min<int32_t>(s, 64 + 16 * Pick(lv, 5));
    f.x1 = bx1 + (w - f.size) / 2 / 16 * 16;
    f.y1 = by1 + (h - f.size) / 2 / 16 * 16;
    f.x2 = f.x1 + f.size;
    f.y2 = f.y1 + f.size;
    f.mx = (f.x1 + f.x2) / 2;
    f.my = (f.y1 + f.y2) / 2;
    r.taken.push_back({f.mx, f.my, f.size * 3 / 4 + 8});
    f.shape = Outline(f.x1, f.y1, f.x2, f.y2, Chance(lv, 50) ? f.size / 4 / 8 * 8 : 0);
    kFeatures[kind](lv, r, f);
}

// The room's own sector, and the backs of its niches that are lit or move.
void RoomSector(Level &lv, Room &r)
{
    MapSector s = MB_Sector(r.floor, r.ceiling, r.flat, r.ceil, r.light, r.wall);
    s.special = r.special;
    r.sector = MB_AddSector(lv.mb, s, RoomOutline(lv, r));
    for (const auto &n : r.niches) {
        if (n[4] == 0)
            continue;
        MapSideStyle back;
        back.middle = n[4] == 1 ? "LIGHT1" : kAnimatedWalls[Pick(lv, AnimatedWalls(lv))];
        MB_SetSides(lv.mb, {n[0], n[1]}, {n[2], n[3]}, r.sector, back);
    }
}

// Features in the quarters, clear of the cross between the links; not in halls nor the start
// room, nor in the exit room's north-east quarter where its switch is.
void RoomFeatures(Level &lv, int32_t index)
{
    Room &r = lv.rooms[index];
    if (r.hall || index == 0)
        return;
    const int32_t q[4][4] = {{r.x1 + 32, r.y1 + 32, r.cx - 112, r.cy - 112},
                             {r.cx + 112, r.y1 + 32, r.x2 - 32, r.cy - 112},
                             {r.x1 + 32, r.cy + 112, r.cx - 112, r.y2 - 32},
                             {r.cx + 112, r.cy + 112, r.x2 - 32, r.y2 - 32}};
    for (int k = 0; k < 4; k++)
        if (Chance(lv, 75) && !(k == 3 && index == lv.exit_room)) {
            r.quarter_used[k] = true;
            Feature(lv, r, q[k][0], q[k][1], q[k][2], q[k][3], Pick(lv, 8));
        }
}

// A wall that moves on the north side, a light strip on the east; the exit room has its switch
// there instead, with a bright exit floor before it.
void RoomWalls(Level &lv, int32_t index)
{
    Room &r = lv.rooms[index];
    const int32_t half_w = (r.x2 - r.x1) / 2, half_h = (r.y2 - r.y1) / 2;
    if (half_w >= 208 && Chance(lv, 40)) {
        MapSideStyle anim;
        anim.middle = kAnimatedWalls[Pick(lv, AnimatedWalls(lv))];
        MB_SetSides(lv.mb, {r.x2 - 112, r.y2}, {r.x2 - 48, r.y2}, r.sector, anim);
    }
    if (half_h >= 208 && Chance(lv, 30) && index != lv.exit_room) {
        MapSideStyle light;
        light.middle = "LIGHT1";
        MB_SetSides(lv.mb, {r.x2, r.y2 - 112}, {r.x2, r.y2 - 48}, r.sector, light);
    }
    if (index == lv.exit_room) {
        MB_ExitSwitch(lv.mb, {r.x2, r.y2 - 112}, {r.x2, r.y2 - 48}, r.sector, false);
        MB_AddRect(lv.mb, MB_Sector(r.floor, r.ceiling, "EXITF1", r.ceil, 255, r.wall), r.x2 - 96, r.y2 - 128,
                   r.x2 - 32, r.y2 - 32);
        r.taken.push_back({r.x2 - 64, r.y2 - 80, 64});
    }
}

// A closet in the southern margin of a roomy room: opened by a switch on the west wall, or a
// secret; something waits in it.
void RoomCloset(Level &lv, Room &r)
{
    const int32_t half_w = (r.x2 - r.x1) / 2, half_h = (r.y2 - r.y1) / 2;
    const bool roomy = half_w >= 240 && half_h >= 240;
    const int32_t margin = r.y1 - (r.y1 / CELL) * CELL;
    if (!roomy || margin < 80 || !Chance(lv, 45))
        return;
    const int32_t cx1 = r.x1 + 32, cx2 = r.x1 + 96;
    const bool secret = Chance(lv, 40);
    MapSector closet = MB_Sector(r.floor, r.floor + 96, secret ? "SECRETF1" : r.flat, r.outdoor ? "CEIL1" : r.ceil,
                                 r.light - 32, r.wall);
    if (secret)
        closet.special = 9;
    MB_AddRect(lv.mb, closet, cx1, r.y1 - 64, cx2, r.y1 - 16);
    MapDoorStyle door;
    door.floor = r.floor;
    door.light = r.light - 16;
    if (secret) {
        door.special = 31;
        door.face = r.wall;
        door.secret = true;
    } else {
        door.special = 0;
        door.tag = MB_NewTag(lv.mb);
        MB_Switch(lv.mb, {r.x1, r.y1 + 32}, {r.x1, r.y1 + 96}, r.sector, 103, door.tag,
                  kSwitches[Pick(lv, sizeof kSwitches / sizeof *kSwitches)]);
        KeepMouthClear(r, true, r.x1, r.y1 + 32, r.y1 + 96);
    }
    KeepMouthClear(r, false, r.y1, cx1, cx2);
    MB_Door(lv.mb, cx1, r.y1 - 16, cx2, r.y1, door);
    const ThingKind &k = PickKind(lv.rng, kItems, lv.second);
    MB_AddThing(lv.mb, (cx1 + cx2) / 2, r.y1 - 40, 90, secret ? 2013 : k.type);
}

void BuildRoom(Level &lv, int32_t index)
{
    RoomSector(lv, lv.rooms[index]);
    RoomFeatures(lv, index);
    RoomWalls(lv, index);
    RoomCloset(lv, lv.rooms[index]);
}

// ---- The links ----

void BuildLink(Level &lv, const Link &l)
{
    const bool ax = l.along_x;
    auto rect = [&](int32_t u1, int32_t u2, const MapSector &s) {
        const MapPoint p = P(ax, u1, l.v1), q = P(ax, u2, l.v2);
        return MB_AddRect(lv.mb, s, p.x, p.y, q.x, q.y);
    };
    const int32_t high = std::max(l.floor[0], l.floor[1]), low = std::min(l.floor[0], l.floor[1]);
    const int32_t light = std::min(l.light[0], l.light[1]);
    switch (l.kind) {
    case LINK_OPEN:
        rect(l.u1, l.u2, MB_Sector(high, high + 128, "FLOOR4_8", "CEIL1", light, l.wall));
        break;
    case LINK_DOOR: {
        MapDoorStyle door;
        door.floor = high;
        door.light = light;
        if (l.key) {
            door.special = l.key;
            door.face = l.key == 26 ? "DOORBLU" : l.key == 28 ? "DOORRED" : "DOORYEL";
        } else if (l.v2 - l.v1 == 128) {
            door.face = "BIGDOOR";
        }
        const MapPoint p = P(ax, l.u1, l.v1), q = P(ax, l.u1 + 16, l.v2);
        MB_Door(lv.mb, p.x, p.y, q.x, q.y, door);
        rect(l.u1 + 16, l.u2, MB_Sector(high, high + 128, "FLOOR1", "CEIL2", light, l.wall));
        break;
    }
    case LINK_STAIRS: {
        const int32_t steps = (high - low) / 16;
        const int32_t dir = l.floor[1] > l.floor[0] ? 1 : -1;
        MapSector base = MB_Sector(low, high + 128, "STEPF1", "CEIL1", light, l.wall);
        base.lower = "STEP1";
        const MapPoint p = P(ax, l.u1, l.v1), q = P(ax, l.u2, l.v2);
        MB_Stairs(lv.mb, p.x, p.y, q.x, q.y, ax ? dir : 0, ax ? 0 : dir, steps, 16, base, false);
        break;
    }
    case LINK_LIFT: {
        const MapPoint p = P(ax, l.u1, l.v1), q = P(ax, l.u2, l.v2);
        const int32_t lift =
            MB_Lift(lv.mb, p.x, p.y, q.x, q.y, MB_Sector(high, high + 128, "LIFTF1", "CEIL1", light, "LIFT1"));
        // walked onto from above, used from below
        const int32_t low_u = l.floor[0] < l.floor[1] ? l.u1 : l.u2;
        MapLineProps use;
        use.special = 62;
        use.tag = lv.mb.sectors[lift].tag;
        use.back_sector = lift;
        MB_SetLines(lv.mb, P(ax, low_u, l.v1), P(ax, low_u, l.v2), use);
        break;
    }
    case LINK_WINDOW: {
        const int32_t sill = high + 48, top = std::min(l.ceil[0], l.ceil[1]) - 8;
        if (top - sill < 40)
            return;
        const int32_t w =
            rect(l.u1, l.u2, MB_Sector(sill, std::min(top, sill + 80), "FLOOR2", "CEIL1", light, l.wall));
        for (int32_t u : {l.u1, l.u2}) {
            MapLineProps lp;
            lp.set_special = false;
            lp.set_flags = MB_ML_BLOCKING;
            MB_SetLines(lv.mb, P(ax, u, l.v1), P(ax, u, l.v2), lp);
            MapSideStyle grate;
            grate.middle = "FENCE1";
            MB_SetSides(lv.mb, P(ax, u, l.v1), P(ax, u, l.v2), w, grate);
            MB_SetOuterSides(lv.mb, P(ax, u, l.v1), P(ax, u, l.v2), w, grate);
        }
        break;
    }
    default:
        break;
    }
}

// ---- The field ----

// The strips under the sky, stepping down and opening up going east.
void FieldStrips(Level &lv)
{
    lv.field_y2 = -FIELD_GAP;
    lv.field_y1 = lv.field_y2 - FIELD_H;
    for (int32_t k = 0; k < lv.plan.field_strips; k++) {
        MapSector s = MB_Sector(StripFloor(k), StripCeiling(k), k % 2 ? "GRASS1" : "RROCK19", "F_SKY1",
                                176 + 8 * (k % 4), "WALL3");
        s.lower = "STEP1";
        MB_AddRect(lv.mb, s, k * STRIP_W, lv.field_y1, (k + 1) * STRIP_W, lv.field_y2);
    }
}

// The start: a balcony under the sky on the field's west side, looking east over all of it. The
// field's monsters wait deaf and face east, away from it, so that nothing comes for a player who
// stays there; he drops onto the field to go on.
void FieldBalcony(Level &lv, int32_t pad_y0, int32_t pads)
{
    lv.start_x = -BALCONY_W / 2;
    lv.start_y = pad_y0 + (pads / 2) * PAD_PITCH + 64 + PAD / 2;
    const int32_t y1 = lv.start_y - BALCONY_H / 2;
    const int32_t b = MB_AddRect(lv.mb, MB_Sector(StripFloor(0) + BALCONY_RISE, StripCeiling(0), "FLOOR4_8", "F_SKY1",
                                                  START_LIGHT, "WALL3"),
                                 -BALCONY_W, y1, 0, y1 + BALCONY_H);
    MapSideStyle face;
    face.lower = "WALL3";
    StyleAround(lv.mb, -BALCONY_W, y1, 0, y1 + BALCONY_H, b, face);
}

// A column of pads in every other strip, a thing on most: decorations, items and now and then a
// monster. The start's own row keeps to things that can be picked up, so that a walk east goes
// all the way, and the spot below the balcony where one lands stays clear.
void FieldPads(Level &lv)
{
    const int32_t pads = FIELD_H / PAD_PITCH;
    const int32_t pad_y0 = lv.field_y1 + (FIELD_H - pads * PAD_PITCH) / 2;
    FieldBalcony(lv, pad_y0, pads);
    for (int32_t k = 0; k < lv.plan.field_strips; k += 2)
        for (int32_t t = 0; t < pads; t++) {
            const int32_t x1 = k * STRIP_W + (STRIP_W - PAD) / 2, y1 = pad_y0 + t * PAD_PITCH + 64;
            if (k == 0 && t == pads / 2)
                continue;
            const int32_t floor = StripFloor(k) + 8 * (1 + Pick(lv, 3));
            const char *flat = kPadFlats[Pick(lv, sizeof kPadFlats / sizeof *kPadFlats)];
            const int32_t light = 112 + 16 * Pick(lv, 9);
            MapSector p = MB_Sector(floor, StripCeiling(k), flat, "F_SKY1", light, "WALL3");
            if (Chance(lv, 30))
                p.special = NextLightSpecial(lv);
            p.lower = "STEP1";
            MB_AddRect(lv.mb, p, x1, y1, x1 + PAD, y1 + PAD);
            int roll = Pick(lv, 100);
            if (t == pads / 2)
                roll = 55 + roll % 30;
            const ThingKind &kind = roll < 55   ? PickKind(lv.rng, kDecorations, lv.second)
                                    : roll < 85 ? PickKind(lv.rng, kItems, lv.second)
                                                : PickKind(lv.rng, kMonsters, lv.second);
            if (roll < 92 && kind.radius <= 32)
                MB_AddThing(lv.mb, x1 + PAD / 2, y1 + PAD / 2, roll >= 85 ? 0 : 180, kind.type,
                            roll >= 85 ? MB_MTF_ALLSKILLS | MB_MTF_AMBUSH : MB_MTF_ALLSKILLS);
        }
}

// Corridors north into the rooms of the south row, inside one strip each.
void FieldCorridors(Level &lv)
{
    for (int32_t i = 0; i < lv.plan.columns; i++) {
        const Room &r = lv.rooms[RoomAt(lv, i, 0)];
        const int32_t k = (r.cx + 8) / STRIP_W;
        if (k >= lv.plan.field_strips)
            break;
        Link l;
        l.a = l.b = RoomAt(lv, i, 0);
        l.along_x = false;
        l.u1 = lv.field_y2;
        l.u2 = r.y1;
        l.v1 = k * STRIP_W + 8;
        l.v2 = k * STRIP_W + 56;
        l.floor[0] = StripFloor(k);
        l.floor[1] = r.floor;
        l.ceil[0] = StripCeiling(k);
        l.ceil[1] = r.ceiling;
        l.light[0] = 176;
        l.light[1] = r.light;
        l.wall = "WALL3";
        const int32_t diff = std::abs(l.floor[1] - l.floor[0]);
        l.kind = diff <= 24 ? LINK_DOOR : diff <= 256 ? LINK_LIFT : LINK_WINDOW;
        BuildLink(lv, l);
        if (l.kind != LINK_WINDOW)
            KeepMouthClear(lv.rooms[l.a], false, r.y1, l.v1, l.v2);
    }
}

// ---- Things of the rooms ----

// The players' starts: on the field's balcony facing east, or in the first room.
void PlaceStarts(Level &lv)
{
    Room &start = lv.rooms[0];
    int32_t sx = start.x1 + 48, sy = start.cy;
    if (lv.plan.field_strips) {
        sx = lv.start_x;
        sy = lv.start_y;
    } else {
        start.taken.push_back({sx + 20, sy, 80});
    }
    const int32_t offsets[4][2] = {{0, 0}, {0, 40}, {0, -40}, {40, 0}};
    for (int p = 0; p < 4; p++)
        MB_AddThing(lv.mb, sx + offsets[p][0], sy + offsets[p][1], 0, T_PLAYER1 + p);
}

// The keys, deathmatch starts spread over the grid, and every monster kind of the layout once,
// in rooms big enough for it.
void PlaceKeysStartsAndKinds(Level &lv)
{
    const int cards[3] = {T_BLUECARD, T_REDCARD, T_YELLOWCARD};
    for (int k = 0; k < 3; k++)
        if (lv.key_room[k] >= 0)
            PlaceThing(lv, lv.rooms[(size_t)lv.key_room[k]], cards[k], 20);
    for (int d = 0; d < 8; d++)
        PlaceThing(lv, lv.rooms[(size_t)((d * 7919 + 3) % (int32_t)lv.rooms.size())], T_DEATHMATCH, 16);
    for (const ThingKind &k : kMonsters) {
        if (k.second_only && !lv.second)
            continue;
        for (int tries = 0; tries < 64; tries++) {
            Room &r = lv.rooms[(size_t)Pick(lv, (int32_t)lv.rooms.size())];
            if (&r == &lv.rooms[0] || r.ceiling - r.floor < 128)
                continue;
            if (PlaceThing(lv, r, k.type, k.radius, MB_MTF_ALLSKILLS | MB_MTF_AMBUSH))
                break;
        }
    }
}

// Pads in some rooms' south-west quarters that lead to the middle of distant rooms; at least two
// in every level.
void PlaceTeleporters(Level &lv)
{
    int32_t teleporters = 0;
    for (int pass = 0; pass < 2 && teleporters < 2; pass++)
        for (size_t r = 1; r < lv.rooms.size(); r++) {
            Room &a = lv.rooms[r];
            if (a.gated || a.hall || (pass == 0 && !Chance(lv, 12)))
                continue;
            Room &b = lv.rooms[(r * 37 + 11) % lv.rooms.size()];
            if (&b == &a || b.gated || &b == &lv.rooms[0] || !Free(b, b.cx, b.cy, 24))
                continue;
            const int32_t x1 = a.x1 + 32, y1 = a.cy + 112;
            if (a.quarter_used[2] || y1 + 64 > a.y2 - 32 || x1 + 64 > a.cx - 112 || !Free(a, x1 + 32, y1 + 32, 40))
                continue;
            a.quarter_used[2] = true;
            a.taken.push_back({x1 + 32, y1 + 32, 48});
            MB_Teleporter(lv.mb, x1, y1, x1 + 64, y1 + 64,
                          MB_Sector(a.floor, a.ceiling, "GATEF1", a.ceil, 255, a.wall), b.sector, b.cx, b.cy,
                          45 * Pick(lv, 8));
            b.taken.push_back({b.cx, b.cy, 32});
            teleporters++;
        }
}

// The rest: monsters, items and decorations in every room but the start's, some for the harder
// skills or network games only, some monsters waiting deaf.
void FillRooms(Level &lv)
{
    for (size_t r = 1; r < lv.rooms.size(); r++)
        for (int32_t n = 0; n < lv.plan.things_per_room; n++) {
            const int roll = Pick(lv, 100);
            const ThingKind &k = roll < 45   ? PickKind(lv.rng, kMonsters, lv.second)
                                 : roll < 80 ? PickKind(lv.rng, kItems, lv.second)
                                             : PickKind(lv.rng, kDecorations, lv.second);
            if (k.radius > 64)
                continue;
            int32_t options = MB_MTF_ALLSKILLS;
            const int skill = Pick(lv, 10);
            if (skill == 0)
                options = MB_MTF_HARD;
            else if (skill < 3)
                options = MB_MTF_NORMAL | MB_MTF_HARD;
            else if (skill == 3 && roll >= 45)
                options |= MB_MTF_NETGAME;
            if (roll < 45 && Chance(lv, 25))
                options |= MB_MTF_AMBUSH;
            PlaceThing(lv, lv.rooms[r], k.type, k.radius, options);
        }
}

} // namespace

// The level as it is built: laid out, its floors chosen, the rooms, the links and the field
// built, then the things placed.
bool ILV_BuildLarge(const LargeLevelPlan &plan, const IwadOptions &opt, MapLevel &out, std::string *error)
{
    Level lv(plan, opt);
    LayRooms(lv);
    LayLinks(lv);
    GrowTree(lv);
    PlaceKeysAndExit(lv);
    PlaceFloors(lv);
    ChooseOtherLinks(lv);
    for (size_t r = 0; r < lv.rooms.size(); r++)
        BuildRoom(lv, (int32_t)r);
    for (const Link &l : lv.links)
        BuildLink(lv, l);
    KeepDoorwaysClear(lv);
    if (plan.field_strips) {
        FieldStrips(lv);
        FieldPads(lv);
        FieldCorridors(lv);
    }
    PlaceStarts(lv);
    PlaceKeysStartsAndKinds(lv);
    PlaceTeleporters(lv);
    FillRooms(lv);
    return MB_Build(lv.mb, out, error);
}

const LargeLevelPlan *ILV_LargePlan(int32_t map, const IwadOptions &opt)
{
    for (const LargeLevelPlan &p : opt.first_game ? kFirstGamePlans : kSecondGamePlans)
        if (p.map == map)
            return &p;
    return nullptr;
}
