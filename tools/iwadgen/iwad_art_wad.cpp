// The levels of the project's own IWAD and the assembly of the whole file.
//
// Every level follows one plan in three variants (textures, monsters, which stairs and where the
// teleporter leads):
//
//          +---------+               +--------------------------+------------------+
//          |    G    |               |            C (ledge)     D2   F  |crush| F   |exit
//          +--D3-----+               |  (teleport destination)  |      |band |     |switch
//   +----+-+---------+-----------+---+--stairs--------------lift+------+-----+-----+
//   | H  D4    A (start)          D1        B (yard, open sky)  |
//   +----+ (teleporter pad)       |                             |
//          +----------------------+-----------------------------+
#include "iwad_art.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "iwad_levels.h"
#include "iwad_reallike.h"
#include "iwad_sound.h"
#include "map_builder.h"

namespace {

struct Variant {
    const char *wall_a, *wall_b, *wall_c, *wall_f;
    const char *flat_a, *flat_b, *flat_c, *flat_f;
    bool rising_stairs;
    bool teleport_to_f;
    int light_a, light_c;
};

constexpr Variant kVariants[3] = {
    {"WALL1", "WALL3", "WALL2", "WALL4", "FLOOR1", "GRASS1", "FLOOR2", "FLOOR3", false, false, 176, 160},
    {"WALL5", "MARBLE1", "WOOD1", "TECH1", "FLOOR4", "GRASS1", "FLOOR1", "FLOOR2", true, false, 160, 144},
    {"BRICKLIT", "WALL3", "WALL4", "SKINWALL", "FLOOR3", "FLOOR4", "FLOOR2", "FLOOR1", false, true, 192, 176},
};


// Editor numbers of the things placed (the thing-type table's numbers).
constexpr int T_PLAYER1 = 1, T_PLAYER2 = 2, T_PLAYER3 = 3, T_PLAYER4 = 4, T_DEATHMATCH = 11;
constexpr int T_ZOMBIE = 3004, T_SHOTGUY = 9, T_IMP = 3001, T_DEMON = 3002, T_SPECTRE = 58, T_CACO = 3005;
constexpr int T_CHAINGUY = 65, T_REVENANT = 66;
constexpr int T_SHOTGUN = 2001, T_CHAINGUN = 2002, T_SUPERSHOTGUN = 82, T_CLIP = 2007, T_SHELLS = 2008,
              T_SHELLBOX = 2049, T_AMMOBOX = 2048, T_STIMPACK = 2011, T_MEDIKIT = 2012, T_SOULSPHERE = 2013,
              T_HEALTHBONUS = 2014, T_ARMORBONUS = 2015, T_GREENARMOR = 2018, T_BLUECARD = 5, T_BARREL = 2035,
              T_LAMP = 2028, T_TECHCOLUMN = 48, T_CANDLE = 34;

bool BuildLevel(int number, const IwadOptions &opt, MapLevel &out, std::string *error)
{
    const Variant &v = kVariants[number % 3];
    const bool second = !opt.first_game;
    MapBuilder mb;

    // A: the start room, with a pillar, a lit dais and the teleporter pad.
    int a = MB_AddRect(mb, MB_Sector(0, 160, v.flat_a, "CEIL1", v.light_a, v.wall_a), 0, 0, 512, 512);
    int pillar = MB_AddRect(mb, MB_Sector(0, 0, v.flat_a, "CEIL1", v.light_a, "SUPPORT1"), 224, 64, 288, 128);
    MapSideStyle support;
    support.upper = "SUPPORT1";
    MB_SetOuterSides(mb, {224, 64}, {224, 128}, pillar, support);
    MB_SetOuterSides(mb, {224, 128}, {288, 128}, pillar, support);
    MB_SetOuterSides(mb, {288, 128}, {288, 64}, pillar, support);
    MB_SetOuterSides(mb, {288, 64}, {224, 64}, pillar, support);
    MapSector dais = MB_Sector(8, 160, "STEPF1", "LIGHTF1", 240, "STEP1");
    dais.special = 0;
    MB_AddRect(mb, dais, 352, 352, 448, 448);

    // B: the yard under the sky, split by an invisible line that can start the stairs.
    MapSector yard = MB_Sector(0, 256, v.flat_b, "F_SKY1", 224, v.wall_b);
    MB_AddRect(mb, yard, 528, 0, 592, 512);
    MB_AddRect(mb, yard, 592, 0, 1152, 512);

    // C: the ledge, 96 units up.
    int c = MB_AddRect(mb, MB_Sector(96, 224, v.flat_c, "CEIL2", v.light_c, v.wall_c), 528, 512, 1152, 768);

    // Stairs from the yard up to the ledge, and a lift beside them.
    MapSector step = MB_Sector(0, 256, "STEPF1", "F_SKY1", 224, v.wall_b);
    step.lower = "STEP1";
    MapStairs stairs = MB_Stairs(mb, 704, 320, 832, 512, 0, 1, 6, 16, step, v.rising_stairs);
    if (v.rising_stairs)
        MB_Trigger(mb, {592, 0}, {592, 512}, 100, stairs.tag);   // raise in 16-unit steps
    MB_Lift(mb, 1024, 448, 1088, 512, MB_Sector(96, 256, "LIFTF1", "F_SKY1", 224, "LIFT1"));

    // F: the exit room behind the blue door, with a crusher band across it.
    int f = MB_AddRect(mb, MB_Sector(96, 224, v.flat_f, "CEIL1", 192, v.wall_f), 1168, 512, 1424, 768);
    MB_Crusher(mb, 1232, 512, 1296, 768, MB_Sector(96, 224, "CRUSHF1", "CEIL1", 192, v.wall_f), {1232, 512},
               {1232, 768});
    MB_ExitSwitch(mb, {1424, 608}, {1424, 672}, f, false);

    // G: a store room behind a door that a switch in A opens.
    MapSector store = MB_Sector(0, 128, "FLOOR2", "CEIL2", 160, "WALL2");
    store.special = 8;           // glowing light
    MB_AddRect(mb, store, 96, 528, 416, 656);
    MapDoorStyle remote;
    remote.special = 0;
    remote.tag = MB_NewTag(mb);
    MB_Door(mb, 256, 512, 320, 528, remote);
    MB_Switch(mb, {64, 512}, {128, 512}, a, 103, remote.tag, "SW1BRCOM");

    // Doors A-B and C-F.
    MB_Door(mb, 512, 224, 528, 288, MapDoorStyle());
    MapDoorStyle blue;
    blue.special = 26;           // needs the blue key
    blue.floor = 96;
    blue.face = "DOORBLU";
    MB_Door(mb, 1152, 608, 1168, 672, blue);

    // H: the secret closet behind a wall that opens, with a secret exit.
    MapSector closet = MB_Sector(0, 128, "SECRETF1", "CEIL1", 112, v.wall_a);
    closet.special = 9;
    int h = MB_AddRect(mb, closet, -144, 192, -16, 320);
    MapDoorStyle hidden;
    hidden.special = 31;         // open and stay
    hidden.face = v.wall_a;
    hidden.secret = true;
    MB_Door(mb, -16, 224, 0, 288, hidden);
    MB_ExitSwitch(mb, {-144, 224}, {-144, 288}, h, true, "SW1STONE");

    // The teleporter pad in A.
    int dest = v.teleport_to_f ? f : c;
    int dest_x = v.teleport_to_f ? 1360 : 640;
    MB_Teleporter(mb, 32, 416, 96, 480, MB_Sector(0, 160, "GATEF1", "CEIL1", 255, v.wall_a), dest, dest_x, 700, 270);

    // Players.
    MB_AddThing(mb, 128, 256, 0, T_PLAYER1);
    MB_AddThing(mb, 128, 192, 0, T_PLAYER2);
    MB_AddThing(mb, 128, 320, 0, T_PLAYER3);
    MB_AddThing(mb, 64, 256, 0, T_PLAYER4);
    MB_AddThing(mb, 400, 100, 90, T_DEATHMATCH);
    MB_AddThing(mb, 900, 200, 180, T_DEATHMATCH);
    MB_AddThing(mb, 800, 650, 270, T_DEATHMATCH);
    MB_AddThing(mb, 1380, 560, 90, T_DEATHMATCH);

    // Items.
    MB_AddThing(mb, 200, 400, 0, T_ARMORBONUS);
    MB_AddThing(mb, 232, 400, 0, T_ARMORBONUS);
    MB_AddThing(mb, 264, 400, 0, T_ARMORBONUS);
    MB_AddThing(mb, 400, 400, 0, T_STIMPACK);
    MB_AddThing(mb, 160, 96, 0, T_CLIP);
    MB_AddThing(mb, 480, 32, 0, T_LAMP);
    MB_AddThing(mb, 480, 480, 0, T_LAMP);
    MB_AddThing(mb, 640, 256, 0, second && number % 3 == 1 ? T_SUPERSHOTGUN : T_SHOTGUN);
    MB_AddThing(mb, 672, 256, 0, T_SHELLS);
    MB_AddThing(mb, 960, 96, 0, T_HEALTHBONUS);
    MB_AddThing(mb, 992, 96, 0, T_HEALTHBONUS);
    MB_AddThing(mb, 1100, 80, 0, T_BARREL);
    MB_AddThing(mb, 1000, 700, 0, T_BLUECARD);
    MB_AddThing(mb, 720, 700, 0, T_MEDIKIT);
    MB_AddThing(mb, 560, 560, 0, T_TECHCOLUMN);
    MB_AddThing(mb, 1120, 740, 0, T_AMMOBOX);
    MB_AddThing(mb, 200, 600, 0, T_CHAINGUN);
    MB_AddThing(mb, 300, 600, 0, T_SHELLBOX);
    MB_AddThing(mb, 1200, 720, 0, T_BARREL);
    MB_AddThing(mb, 1360, 560, 0, T_GREENARMOR);
    MB_AddThing(mb, -80, 256, 0, T_SOULSPHERE);
    MB_AddThing(mb, -120, 220, 0, T_CANDLE);

    // Monsters, by variant; the second game adds some of its own.
    const int skills_hard = MB_MTF_NORMAL | MB_MTF_HARD;
    MB_AddThing(mb, 800, 100, 90, T_ZOMBIE);
    MB_AddThing(mb, 900, 300, 180, T_ZOMBIE, skills_hard | MB_MTF_EASY);
    MB_AddThing(mb, 1050, 200, 180, number % 3 == 2 ? T_CACO : T_IMP);
    MB_AddThing(mb, 1100, 400, 180, T_IMP, skills_hard);
    MB_AddThing(mb, 900, 700, 270, T_SHOTGUY);
    MB_AddThing(mb, 620, 620, 0, number % 3 == 1 ? T_SPECTRE : T_DEMON, MB_MTF_ALLSKILLS | MB_MTF_AMBUSH);
    MB_AddThing(mb, 350, 600, 180, T_SHOTGUY, skills_hard);
    MB_AddThing(mb, 1360, 650, 180, T_IMP);
    MB_AddThing(mb, 1200, 600, 0, T_ZOMBIE, MB_MTF_HARD);
    if (second) {
        MB_AddThing(mb, 1000, 620, 270, number % 3 == 2 ? T_REVENANT : T_CHAINGUY, skills_hard);
        MB_AddThing(mb, 700, 150, 90, T_CHAINGUY, MB_MTF_HARD);
    }
    return MB_Build(mb, out, error);
}

} // namespace

bool IWAD_Build(const IwadOptions &opt, WadWriter &wad, std::string *error, std::vector<IwadLevelReport> *levels)
{
    wad = WadWriter();
    wad.iwad = true;
    WADW_AddLump(wad, "PLAYPAL", ART_PlayPal());
    WADW_AddLump(wad, "COLORMAP", ART_ColorMap(ART_BasePalette()));
    WADW_AddLump(wad, "ENVORN", ART_EndText(opt));
    // Levels: the whole first episode, or every map of the second game, so that every exit
    // leads somewhere. A few slots hold large levels and the town, the rest the small plan.
    int count = opt.first_game ? 9 : 32;
    if (levels)
        levels->clear();
    for (int i = 0; i < count; i++) {
        MapLevel level;
        std::string why;
        const LargeLevelPlan *large = ILV_LargePlan(i + 1, opt);
        const bool built = i + 1 == IRL_TownMap(opt) ? IRL_BuildTown(opt, level, &why)
                           : large                   ? ILV_BuildLarge(*large, opt, level, &why)
                                                     : BuildLevel(i, opt, level, &why);
        if (!built) {
            if (error)
                *error = "level " + std::to_string(i + 1) + ": " + why;
            return false;
        }
        char name[16];
        if (opt.first_game)
            std::snprintf(name, sizeof name, "E1M%d", i + 1);
        else
            std::snprintf(name, sizeof name, "MAP%02d", i + 1);
        MB_AddToWad(wad, name, level);
        if (levels)
            levels->push_back({name, level.numlines, level.numsectors, level.numsegs, level.numsubsectors,
                               level.numthings, level.node_seconds});
    }
    ISND_AddAll(wad, opt);
    ART_AddPictures(wad, opt);
    ART_AddTextures(wad, opt);
    ART_AddSprites(wad, opt);
    ART_AddFlats(wad, opt);

    // Outside the levels, no two lumps may share a name: lookups find the last one.
    static const std::set<std::string> level_lumps = {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
                                                      "SSECTORS", "NODES", "SECTORS", "REJECT", "BLOCKMAP"};
    std::set<std::string> seen;
    for (const WadWriterLump &l : wad.lumps) {
        if (level_lumps.count(l.name))
            continue;
        if (l.name.size() > 8) {
            if (error)
                *error = "lump name too long: " + l.name;
            return false;
        }
        if (!seen.insert(l.name).second) {
            if (error)
                *error = "two lumps named " + l.name;
            return false;
        }
    }
    return true;
}
