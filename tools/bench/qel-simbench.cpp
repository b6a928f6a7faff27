// Runs the play simulation on big levels and prints the cost of a tic in ms
// beside a floor measured in the same run: the largest level of the IWAD (or
// the levels named), and two levels of 10,000 monsters built here, one with
// them packed in one room and one with them spread over 144 rooms. Every
// monster is woken at the start, as if it had seen the player, who stands
// still in god mode so that the fight never ends.
//
// Usage: qel-simbench [iwad] [tics] [level]...
//   iwad    default: the build folder's qel.wad (the parent of this program's)
//   tics    tics measured on each level (default 700), after 35 to settle
//   level   MAPxx or ExMy of the IWAD, "packed" or "spread"; when any is
//           named only those run (default: the largest level and both
//           monster levels)
// The monster levels are MAP31 and MAP32 of a WAD added over the IWAD after
// its own levels have run, drawn with flats and a texture the IWAD has.
//
// The floor is one pass over the thinkers reading each object and the first
// entry of the blockmap cell it moves into: the least a tic touches. Each
// level also prints a digest of the world after its last tic, so that builds
// can be compared for a simulation that stays in step.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d_player.h"
#include "g_game.h"
#include "info.h"
#include "world_hash.h"
#include "m_random.h"
#include "map_builder.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_tick.h"
#include "r_data.h"
#include "r_defs.h"
#include "render_views.h"
#include "temp_dir.h"
#include "w_wad.h"
#include "wad_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Editor numbers of the monsters placed, all of them at most 31 units wide so
// that a 64-unit grid holds them without overlaps.
constexpr int32_t MONSTER_KINDS[] = {3004, 9, 3001, 3002, 65, 3005, 58, 3004, 3001, 9};
constexpr int32_t MONSTER_COUNT = 10000;
constexpr int32_t T_PLAYER1 = 1;

int32_t MonsterKind(int32_t n)
{
    return MONSTER_KINDS[n % int32_t(sizeof MONSTER_KINDS / sizeof MONSTER_KINDS[0])];
}

// The names the monster levels are drawn with: the project's own when the
// IWAD has them (so that the world digests stay comparable between builds),
// else names the loaded IWAD has: its first flats (the sky's aside), the sky
// flat when there is one, and its first wall texture after the null one.
struct LevelArt {
    std::string floor = "FLOOR1", ceiling = "CEIL1", corridor = "CEIL2", sky = "F_SKY1", wall = "WALL1";
};
LevelArt art;

std::string LumpName(const char *name)
{
    return std::string(name, strnlen(name, 8));
}

bool HasFlat(const std::string &name)
{
    const int32_t lump = W_LookupLump(name.c_str());
    return lump >= firstFlat && lump <= lastFlat;
}

bool PickLevelArt()
{
    std::vector<std::string> flats;
    for (int32_t lump = firstFlat; lump <= lastFlat && flats.size() < 3; lump++) {
        const std::string name = LumpName(lump_table[lump]->name);
        if (W_LumpLength(lump) >= 4096 && name != art.sky)
            flats.push_back(name);
    }
    if (flats.empty() || numTextures < 1) {
        fprintf(stderr, "qel-simbench: the IWAD has no flats or no wall textures\n");
        return false;
    }
    std::string *const names[3] = {&art.floor, &art.ceiling, &art.corridor};
    for (size_t i = 0; i < 3; i++)
        if (!HasFlat(*names[i]))
            *names[i] = flats[i < flats.size() ? i : 0];
    if (!HasFlat(art.sky))
        art.sky = art.ceiling;
    if (R_FindTextureNum(art.wall.c_str()) <= 0)
        art.wall = LumpName(textures[numTextures > 1 ? 1 : 0]->name);
    return true;
}

MapSector Room(int32_t floor, int32_t ceiling, int32_t light, const std::string &ceilingFlat)
{
    MapSector s;
    s.floor = floor;
    s.ceiling = ceiling;
    s.light = light;
    s.floor_flat = art.floor;
    s.ceiling_flat = ceilingFlat;
    s.wall = s.upper = s.lower = art.wall;
    return s;
}

// One room of 100 x 100 monsters 64 units apart, the player at its south-west
// corner outside the grid.
bool PackedLevel(MapLevel *out, std::string *error)
{
    MapBuilder mb;
    MB_AddRect(mb, Room(0, 256, 192, art.ceiling), 0, 0, 6528, 6528);
    MB_AddThing(mb, 64, 64, 45, T_PLAYER1);
    for (int32_t n = 0; n < MONSTER_COUNT; n++)
        MB_AddThing(mb, 192 + 64 * (n % 100), 192 + 64 * (n / 100), 225, MonsterKind(n));
    return MB_Build(mb, *out, error);
}

// 12 x 12 rooms of 640 units joined by corridors 64 wide, floors a step apart,
// ceilings, lights and sky varied; 70 monsters in most rooms, the player in
// a corridor in the middle.
bool SpreadLevel(MapLevel *out, std::string *error)
{
    MapBuilder mb;
    const int32_t rooms = 12, pitch = 704, size = 640, door = 288;
    int32_t placed = 0;
    for (int32_t j = 0; j < rooms; j++) {
        for (int32_t i = 0; i < rooms; i++) {
            const int32_t x = i * pitch, y = j * pitch;
            const int32_t floor = 16 * (i % 2 + j % 2);
            const bool sky = (i * 7 + j * 3) % 5 == 0;
            MB_AddRect(mb, Room(floor, 160 + 32 * ((i * 7 + j * 3) % 4), 96 + 16 * ((i * 5 + j) % 10),
                                sky ? art.sky : art.ceiling),
                       x, y, x + size, y + size);
            if (i + 1 < rooms)
                MB_AddRect(mb, Room(floor, 144, 160, art.corridor), x + size, y + door, x + pitch, y + door + 64);
            if (j + 1 < rooms)
                MB_AddRect(mb, Room(floor, 144, 160, art.corridor), x + door, y + size, x + door + 64, y + pitch);
            for (int32_t k = 0; k < 70 && placed < MONSTER_COUNT; k++, placed++)
                MB_AddThing(mb, x + 64 + 64 * (k % 9), y + 64 + 64 * (k / 9), 90 * (k % 4), MonsterKind(placed));
        }
    }
    const int32_t mid = rooms / 2 * pitch;
    MB_AddThing(mb, mid + size + 32, mid + door + 32, 0, T_PLAYER1);
    return MB_Build(mb, *out, error);
}

// Every monster hunts the player from the first tic.
void WakeMonsters(MapObject *player)
{
    for (Thinker *th = thinkerList.sentinel.next; th != &thinkerList.sentinel; th = th->next) {
        if (th->routine != P_MapObjectThinker)
            continue;
        MapObject *mo = P_ObjectOfThinker(th);
        if (!(mo->flags & MF_COUNT_KILL) || mo->info->see_state == 0)
            continue;
        mo->target = player;
        P_SetMobjState(mo, mo->info->see_state);
    }
}

int32_t CountMonsters()
{
    int32_t n = 0;
    for (Thinker *th = thinkerList.sentinel.next; th != &thinkerList.sentinel; th = th->next)
        if (th->routine == P_MapObjectThinker && (P_ObjectOfThinker(th)->flags & MF_COUNT_KILL)
            && P_ObjectOfThinker(th)->health > 0)
            n++;
    return n;
}

volatile uint32_t floorSink;

__attribute__((noinline)) void FloorPass()
{
    uint32_t sum = 0;
    for (Thinker *th = thinkerList.sentinel.next; th != &thinkerList.sentinel; th = th->next) {
        if (th->routine != P_MapObjectThinker)
            continue;
        const MapObject *mo = P_ObjectOfThinker(th);
        const Fixed x = mo->x + mo->momentumX - blockmap.originX;
        const Fixed y = mo->y + mo->momentumY - blockmap.originY;
        const int32_t cx = x >> BLOCK_SHIFT, cy = y >> BLOCK_SHIFT;
        if (cx >= 0 && cy >= 0 && cx < blockmap.columns && cy < blockmap.rows) {
            const MapObject *first = blockmap.links[cy * blockmap.columns + cx];
            sum += first ? uint32_t(first->z) : 1u;
        }
        sum += uint32_t(mo->z + mo->tics);
    }
    floorSink = sum;
}

struct Figures {
    double tic = 0, floor = 0;   // seconds, the best round's mean
    double worst = 0;            // the slowest single tic
};

// The level set up, the monsters woken, 35 tics to settle, then `tics` tics
// in five rounds, each followed by as many floor passes.
Figures RunLevel(const BenchLevel &level, int32_t tics)
{
    // each level's digest the same whichever levels ran before it
    RNG_ClearRandom();
    RV_SetupLevel(level);
    PlayerRecord *player = &players[0];
    Figures fig;
    if (player->mapObject == nullptr) {
        printf("%-8s no player start\n", level.name.c_str());
        return fig;
    }
    player->cheats |= CF_GODMODE;
    player->command = TicCommand{};
    WakeMonsters(player->mapObject);
    const int32_t monsters = CountMonsters();
    for (int32_t t = 0; t < 35; t++)
        P_RunWorldTic();

    const int32_t per = tics >= 5 ? tics / 5 : 1;
    for (int32_t round = 0; round < 5; round++) {
        Clock::time_point a = Clock::now();
        for (int32_t t = 0; t < per; t++) {
            Clock::time_point s = Clock::now();
            player->command = TicCommand{};
            P_RunWorldTic();
            const double one = Seconds(s, Clock::now());
            fig.worst = one > fig.worst ? one : fig.worst;
        }
        const double mean = Seconds(a, Clock::now()) / per;
        fig.tic = round == 0 || mean < fig.tic ? mean : fig.tic;
        a = Clock::now();
        for (int32_t t = 0; t < per; t++)
            FloorPass();
        const double floor = Seconds(a, Clock::now()) / per;
        fig.floor = round == 0 || floor < fig.floor ? floor : fig.floor;
    }
    int32_t thinkers = 0;
    for (Thinker *th = thinkerList.sentinel.next; th != &thinkerList.sentinel; th = th->next)
        thinkers++;
    printf("%-8s %6d lines %6d monsters %6d thinkers  %7.3f ms/tic (worst %7.3f)  floor %6.3f ms  ratio %6.1f  "
           "world %016llx\n",
           level.name.c_str(), level.lines, monsters, thinkers, 1000.0 * fig.tic, 1000.0 * fig.worst,
           1000.0 * fig.floor, fig.floor > 0 ? fig.tic / fig.floor : 0.0,
           static_cast<unsigned long long>(WH_WorldHash()));
    fflush(stdout);
    return fig;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string iwad = argc > 1 ? argv[1] : RV_DefaultIwad(argv[0]);
    int32_t tics = argc > 2 ? atoi(argv[2]) : 700;
    if (tics < 5)
        tics = 5;
    if (!RV_StartGame("qel-simbench", iwad.c_str()) || !PickLevelArt())
        return 1;

    std::vector<BenchLevel> levels;
    bool built[2] = {argc <= 3, argc <= 3};   // the packed and the spread level
    for (int i = 3; i < argc; i++) {
        if (strcmp(argv[i], "packed") == 0 || strcmp(argv[i], "spread") == 0) {
            built[argv[i][0] == 's'] = true;
            continue;
        }
        BenchLevel level;
        if (!RV_FindLevel(argv[i], &level)) {
            fprintf(stderr, "qel-simbench: no level %s in %s\n", argv[i], iwad.c_str());
            return 1;
        }
        levels.push_back(level);
    }
    if (argc <= 3) {
        std::vector<BenchLevel> all = RV_ListLevels();
        const BenchLevel *largest = nullptr;
        for (const BenchLevel &l : all)
            if (largest == nullptr || l.lines > largest->lines)
                largest = &l;
        if (largest)
            levels.push_back(*largest);
    }

    printf("\n%d tics a level, skill %d, %s\n", int(tics), int(gameFlow.skill), iwad.c_str());
    for (const BenchLevel &level : levels)
        RunLevel(level, tics);

    // The monster levels, in a WAD of their own over the IWAD.
    const std::string dir = TMP_MakeDir("qel-simbench");
    const std::string pwad = dir + "/monsters.wad";
    WadWriter wad;
    const char *names[2] = {"MAP31", "MAP32"};   // the music table ends at 32
    bool (*const builders[2])(MapLevel *, std::string *) = {PackedLevel, SpreadLevel};
    for (int32_t i = 0; i < 2; i++) {
        MapLevel level;
        std::string error;
        Clock::time_point a = Clock::now();
        if (!builders[i](&level, &error)) {
            fprintf(stderr, "qel-simbench: cannot build %s: %s\n", names[i], error.c_str());
            return 1;
        }
        printf("%s built in %.2f s (%d lines, %d segs)\n", names[i], Seconds(a, Clock::now()), level.numlines,
               level.numsegs);
        MB_AddToWad(wad, names[i], level);
    }
    if (!WADW_WriteFile(wad, pwad) || W_AddWadFile(pwad.c_str()) == nullptr) {
        fprintf(stderr, "qel-simbench: cannot write or add %s\n", pwad.c_str());
        return 1;
    }
    W_BuildLumpHash();
    for (int32_t i = 0; i < 2; i++) {
        BenchLevel level;
        if (built[i] && RV_FindLevel(names[i], &level))
            RunLevel(level, tics);
    }
    printf("  ms/tic: the best round's mean; floor: one pass over the thinkers reading each object\n"
           "  and the blockmap cell it moves into.\n");
    TMP_RemoveTree(dir);
    return 0;
}
