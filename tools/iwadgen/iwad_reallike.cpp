// The town: a grid of square tiles, each a sector. Blocks of tiles are left out as solid
// buildings; the rest are the streets, most open to the sky, some roofed. Every tile's floor and
// light differ from its west and south neighbours' (the steps stay climbable), so that each
// shows its own floor and sky silhouettes and visplanes; a few tiles hold a pillar, some tile
// edges a fence, and most tiles a thing or two.
//
//      +----+----+----+----+----+
//      |    |####|####|  : |    |     #: a building (no sector)
//      +----+####|####+----+----+     :: a fence between two tiles
//      |  o |####|####|    | x  |     o: a pillar   x: a thing
//      +----+----+----+----+----+
#include "iwad_reallike.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

constexpr int32_t TILE = 160, COLUMNS = 25, ROWS = 25;
constexpr uint32_t SEED = 0x70E11A6Eu;
constexpr int32_t LIGHTS = 15;   // 112 to 224 in steps of 8

// Editor numbers of the thing-type table.
constexpr int32_t T_PLAYER1 = 1, T_DEATHMATCH = 11;
constexpr int32_t SAFE_TILES = 5;   // no monsters this many tiles about the start

const char *const kStreetFlats[] = {"GRASS1", "RROCK17", "FLOOR3", "MFLR8_4", "RROCK13", "FLOOR1",
                                    "FLOOR2", "FLOOR4_8", "RROCK19", "STEPF1"};
const char *const kRoofFlats[] = {"CEIL1", "CEIL2"};
const char *const kWalls[] = {"WALL1", "WALL2", "WALL3", "WALL4", "WALL5", "WOOD1", "TECH1", "MARBLE1", "BRICKLIT"};
// Things of both games: monsters, decorations (some solid, some not) and items.
const int32_t kMonsters[] = {3004, 9, 3001, 3002, 3004, 3001};
const int32_t kDecorations[] = {2028, 34, 48, 30, 31, 32, 33, 2035, 10, 12, 24, 15, 18};
const int32_t kItems[] = {2007, 2008, 2011, 2014, 2015, 2012, 2048};

template <size_t N>
int32_t PickOf(ArtRng &rng, const int32_t (&list)[N])
{
    return list[rng.Range(int(N))];
}

struct Tile {
    bool street = false, sky = true, pillar = false, reserved = false;
    int32_t floor = 0, light = 160, sector = -1;
};

struct Town {
    ArtRng rng{SEED};
    MapBuilder mb;
    Tile tiles[ROWS][COLUMNS];

    Tile *At(int32_t i, int32_t j) { return i >= 0 && j >= 0 && i < COLUMNS && j < ROWS ? &tiles[j][i] : nullptr; }
};

// Streets one tile wide run every third row and column; most blocks of two by two tiles between
// them are buildings, the others open squares. The blocks about the middle, where the players
// start, stay open.
void LayBuildings(Town &t)
{
    for (int32_t j = 0; j < ROWS; j++)
        for (int32_t i = 0; i < COLUMNS; i++) {
            // every other row of blocks shifted by a tile, so that the north-south streets jog
            const int32_t bj = j / 3, si = i + bj % 2, bi = si / 3;
            const bool middle = bi == COLUMNS / 6 && bj == ROWS / 6;
            const bool block = si % 3 != 0 && j % 3 != 0 && !middle && (bi * 7 + bj * 13 + SEED) % 4 != 0;
            t.tiles[j][i].street = !block;
        }
}

// Heights in steps of 8 within 16 of the west and south neighbours, lights in steps of 8, each
// unlike those neighbours'.
void PlanStreets(Town &t)
{
    for (int32_t j = 0; j < ROWS; j++)
        for (int32_t i = 0; i < COLUMNS; i++) {
            Tile &tile = t.tiles[j][i];
            if (!tile.street)
                continue;
            const Tile *west = t.At(i - 1, j), *south = t.At(i, j - 1);
            if (west && !west->street)
                west = nullptr;
            if (south && !south->street)
                south = nullptr;
            int32_t lo = 0, hi = 8;
            for (const Tile *n : {west, south})
                if (n) {
                    lo = std::max(lo, n->floor / 8 - 2);
                    hi = std::min(hi, n->floor / 8 + 2);
                }
            if (lo > hi)
                lo = hi;
            // from a random choice on, the first unlike both neighbours (lights always have one)
            const int32_t floors = hi - lo + 1, firstFloor = t.rng.Range(floors);
            for (int32_t k = 0; k < floors; k++) {
                tile.floor = 8 * (lo + (firstFloor + k) % floors);
                if ((!west || west->floor != tile.floor) && (!south || south->floor != tile.floor))
                    break;
            }
            const int32_t firstLight = t.rng.Range(LIGHTS);
            for (int32_t k = 0; k < LIGHTS; k++) {
                tile.light = 112 + 8 * ((firstLight + k) % LIGHTS);
                if ((!west || west->light != tile.light) && (!south || south->light != tile.light))
                    break;
            }
            tile.sky = t.rng.Range(100) >= 58;
            tile.pillar = t.rng.Range(100) < 4;
        }
    Tile &middle = t.tiles[ROWS / 2][COLUMNS / 2];
    middle.pillar = false;
    middle.reserved = true;
}

void BuildStreets(Town &t)
{
    for (int32_t j = 0; j < ROWS; j++)
        for (int32_t i = 0; i < COLUMNS; i++) {
            Tile &tile = t.tiles[j][i];
            if (!tile.street)
                continue;
            const int32_t ceiling = tile.sky ? tile.floor + 192 + 32 * t.rng.Range(3) : tile.floor + 96 + 16 * t.rng.Range(3);
            const char *flat = kStreetFlats[t.rng.Range(int(std::size(kStreetFlats)))];
            const char *ceil = tile.sky ? "F_SKY1" : kRoofFlats[t.rng.Range(2)];
            MapSector s = MB_Sector(tile.floor, ceiling, flat, ceil, tile.light, kWalls[t.rng.Range(int(std::size(kWalls)))]);
            s.lower = "STEP1";
            const int32_t x = i * TILE, y = j * TILE;
            tile.sector = MB_AddRect(t.mb, s, x, y, x + TILE, y + TILE);
            if (tile.pillar) {
                const int32_t half = 12 + 4 * t.rng.Range(3), cx = x + TILE / 2, cy = y + TILE / 2;
                const int32_t p = MB_AddRect(t.mb, MB_Sector(tile.floor, tile.floor, flat, "CEIL1", tile.light + 16, "SUPPORT1"),
                                             cx - half, cy - half, cx + half, cy + half);
                MapSideStyle support;
                support.upper = "SUPPORT1";
                const MapPoint c[4] = {{cx - half, cy - half}, {cx - half, cy + half}, {cx + half, cy + half},
                                       {cx + half, cy - half}};
                for (int32_t k = 0; k < 4; k++)
                    MB_SetOuterSides(t.mb, c[k], c[(k + 1) % 4], p, support);
            }
        }
}

// A fence on some edges between two streets: blocking, its middle texture seen from both sides.
void BuildFences(Town &t)
{
    for (int32_t j = 0; j < ROWS; j++)
        for (int32_t i = 0; i < COLUMNS; i++) {
            const Tile &tile = t.tiles[j][i];
            if (!tile.street || tile.reserved)
                continue;
            for (int32_t dir = 0; dir < 2; dir++) {
                const Tile *n = dir ? t.At(i, j + 1) : t.At(i + 1, j);
                if (!n || !n->street || n->reserved || t.rng.Range(100) >= 6)
                    continue;
                const MapPoint a = dir ? MapPoint{i * TILE, (j + 1) * TILE} : MapPoint{(i + 1) * TILE, j * TILE};
                const MapPoint b = dir ? MapPoint{(i + 1) * TILE, (j + 1) * TILE} : MapPoint{(i + 1) * TILE, (j + 1) * TILE};
                MapLineProps lp;
                lp.set_special = false;
                lp.set_flags = MB_ML_BLOCKING;
                MB_SetLines(t.mb, a, b, lp);
                MapSideStyle fence;
                fence.middle = "FENCE1";
                MB_SetSides(t.mb, a, b, tile.sector, fence);
                MB_SetSides(t.mb, a, b, n->sector, fence);
            }
        }
}

// The one of the eight angles nearest the direction from the start's tile to one di, dj tiles
// away (north is up the rows).
int32_t AwayFromStart(int32_t di, int32_t dj)
{
    if (std::abs(di) > 2 * std::abs(dj))
        return di > 0 ? 0 : 180;
    if (std::abs(dj) > 2 * std::abs(di))
        return dj > 0 ? 90 : 270;
    return di > 0 ? (dj > 0 ? 45 : 315) : (dj > 0 ? 135 : 225);
}

void PlaceThings(Town &t, const IwadOptions &opt)
{
    // the players in the middle, the deathmatch starts spread over the town
    const int32_t mi = COLUMNS / 2, mj = ROWS / 2;
    const int32_t mx = mi * TILE + TILE / 2, my = mj * TILE + TILE / 2;
    MB_AddThing(t.mb, mx, my, 45, T_PLAYER1);
    for (int32_t p = 1; p < 4; p++)
        MB_AddThing(t.mb, mx + (p == 1 ? 40 : p == 2 ? -40 : 0), my + (p == 3 ? 40 : -40), 45 + 90 * p, T_PLAYER1 + p);
    int32_t starts = 0;
    for (int32_t k = 0; k < COLUMNS * ROWS && starts < 10; k++) {
        const int32_t i = (3 + 7 * k) % COLUMNS, j = (2 + 5 * k + k / COLUMNS) % ROWS;
        Tile &tile = t.tiles[j][i];
        if (!tile.street || tile.reserved || tile.pillar)
            continue;
        tile.reserved = true;
        MB_AddThing(t.mb, i * TILE + TILE / 2, j * TILE + TILE / 2, 45 * ((i + j) % 8), T_DEATHMATCH);
        starts++;
    }

    // a teleporter pad near the middle leading to a far corner of the streets
    Tile *pad = t.At(mi + 2, mj);
    Tile *dest = nullptr;
    for (int32_t j = 0; j < ROWS && !dest; j++)
        for (int32_t i = 0; i < COLUMNS && !dest; i++)
            if (t.tiles[j][i].street && !t.tiles[j][i].pillar && !t.tiles[j][i].reserved)
                dest = &t.tiles[j][i];
    if (pad && pad->street && !pad->pillar && !pad->reserved && dest) {
        pad->reserved = dest->reserved = true;
        const int32_t x = (mi + 2) * TILE + 40, y = mj * TILE + 40;
        const int32_t di = int32_t(dest - &t.tiles[0][0]) % COLUMNS, dj = int32_t(dest - &t.tiles[0][0]) / COLUMNS;
        MB_Teleporter(t.mb, x, y, x + 48, y + 48, MB_Sector(pad->floor, pad->floor + 96, "GATEF1", "CEIL1", 255, "WALL1"),
                      dest->sector, di * TILE + TILE / 2, dj * TILE + TILE / 2, 90);
    }

    // the exit on the west wall of the first street of the west edge
    for (int32_t j = 0; j < ROWS; j++)
        if (t.tiles[j][0].street) {
            MB_ExitSwitch(t.mb, {0, j * TILE + 32}, {0, j * TILE + 96}, t.tiles[j][0].sector, false);
            break;
        }

    // the crowd: up to three things a tile, in its corners
    const bool second = !opt.first_game;
    const int32_t corners[4][2] = {{32, 32}, {TILE - 32, TILE - 32}, {32, TILE - 32}, {TILE - 32, 32}};
    for (int32_t j = 0; j < ROWS; j++)
        for (int32_t i = 0; i < COLUMNS; i++) {
            const Tile &tile = t.tiles[j][i];
            if (!tile.street || tile.reserved)
                continue;
            const int32_t roll = t.rng.Range(100);
            const int32_t count = roll < 55 ? 0 : roll < 90 ? 1 : 2;
            const int32_t first = t.rng.Range(4);
            for (int32_t n = 0; n < count; n++) {
                const int32_t *c = corners[(first + n) % 4];
                const int32_t kind = t.rng.Range(100);
                int32_t type = kind < 45 ? PickOf(t.rng, kDecorations) : kind < 80 ? PickOf(t.rng, kMonsters)
                                                                                    : PickOf(t.rng, kItems);
                if (second && type == 3004 && t.rng.Range(4) == 0)
                    type = 65;   // a chaingunner now and then where the second game has them
                // none near the start, and the others face away from it: none sees the players
                // there before they set out
                bool monster = kind >= 45 && kind < 80;
                const int32_t di = i - mi, dj = j - mj;
                if (monster && std::max(std::abs(di), std::abs(dj)) <= SAFE_TILES) {
                    type = kDecorations[type % std::size(kDecorations)];
                    monster = false;
                }
                int32_t angle = 45 * t.rng.Range(8);
                const bool deaf = kind >= 45 && kind < 80 && t.rng.Range(4) == 0;
                if (monster)
                    angle = AwayFromStart(di, dj);
                MB_AddThing(t.mb, i * TILE + c[0], j * TILE + c[1], angle, type,
                            deaf ? MB_MTF_ALLSKILLS | MB_MTF_AMBUSH : MB_MTF_ALLSKILLS);
            }
        }
}

} // namespace

int32_t IRL_TownMap(const IwadOptions &)
{
    return 6;
}

bool IRL_BuildTown(const IwadOptions &opt, MapLevel &out, std::string *error)
{
    Town t;
    LayBuildings(t);
    PlanStreets(t);
    BuildStreets(t);
    BuildFences(t);
    PlaceThings(t, opt);
    return MB_Build(t.mb, out, error);
}
