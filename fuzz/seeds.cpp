// Writes the fuzz targets' starting inputs from the project's IWAD: level and
// texture PWADs cut from it, its demos, a savegame of its first map, its OPL instrument bank, the
// default configuration and a response file.
//   qel-fuzzseeds <qel.wad> <seed directory>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "fuzz_common.h"
#include "level_fixture.h"
#include "wad_writer.h"

#include "d_loop.h"
#include "d_main.h"
#include "g_game.h"
#include "g_saveg.h"
#include "m_bindings.h"
#include "m_config.h"
#include "m_misc.h"
#include "r_main.h"
#include "w_wad.h"

static std::string out;

static Bytes Lump(int32_t lump)
{
    Bytes data(size_t(W_LumpLength(lump)));
    if (!data.empty())
        W_ReadLump(lump, data.data());
    return data;
}

static Bytes Lump(const char *name)
{
    int32_t lump = W_LookupLump(name);
    return lump >= 0 ? Lump(lump) : Bytes();
}

static std::string Dir(const char *target)
{
    const std::string dir = out + "/" + target;
    mkdir(dir.c_str(), 0755);
    return dir;
}

static void Write(const std::string &path, const Bytes &data)
{
    if (!WADW_WriteBytes(data, path)) {
        fprintf(stderr, "qel-fuzzseeds: cannot write %s\n", path.c_str());
        exit(1);
    }
}

// The map's marker and the ten lumps after it, the marker renamed MAP01.
static WadWriter LevelWad(const char *map)
{
    WadWriter wad;
    int32_t marker = W_LookupLump(map);
    if (marker < 0)
        return wad;
    WADW_AddMarker(wad, "MAP01");
    for (int32_t i = marker + 1; i < numlumps && i <= marker + 10; i++)
        WADW_AddLump(wad, std::string(lump_table[i]->name, strnlen(lump_table[i]->name, 8)), Lump(i));
    return wad;
}

static int Run(char **argv)
{
    out = argv[2];
    mkdir(out.c_str(), 0755);
    LF_ResetGame(32 << 20, {"-nogui", "-nosound", "-nomusic"});
    LF_ResetGameFlow();
    if (W_AddWadFile(argv[1]) == nullptr)
        return 1;
    W_BuildLumpHash();

    const char *maps[] = {"MAP01", "MAP02", "MAP03"};
    for (const char *map : maps) {
        WadWriter wad = LevelWad(map);
        if (!wad.lumps.empty()) {
            Write(Dir("level") + "/" + map + ".wad", WADW_Build(wad));
            Write(Dir("wad") + "/" + map + ".wad", WADW_Build(wad));
        }
    }

    // the texture tables with the first patches they use, and single pictures
    WadWriter textures;
    WADW_AddLump(textures, "TEXTURE1", Lump("TEXTURE1"));
    WADW_AddLump(textures, "PNAMES", Lump("PNAMES"));
    Write(Dir("picture") + "/textures.wad", WADW_Build(textures));
    Write(Dir("wad") + "/textures.wad", WADW_Build(textures));
    const char *pictures[] = {"TITLEPIC", "STBAR", "M_VORN", "WIMAP0", "STFST00"};
    for (const char *name : pictures) {
        if (W_LookupLump(name) < 0)
            continue;
        WadWriter wad;
        WADW_AddLump(wad, name, Lump(name));
        Write(Dir("picture") + "/" + name + ".wad", WADW_Build(wad));
    }

    Write(Dir("genmidi") + "/GENMIDI.lmp", Lump("GENMIDI"));

    const char *demos[] = {"DEMO1", "DEMO2", "DEMO3"};
    for (const char *name : demos)
        if (W_LookupLump(name) >= 0)
            Write(Dir("demo") + "/" + name + ".lmp", Lump(name));

    // a savegame after some tics of walking and turning on the first map
    R_Init();
    R_RequestViewSize(11, 0);
    R_ApplyViewSize();
    static TicCommand cmds[NET_MAXPLAYERS];
    cmds[0].forward_move = 25;
    cmds[0].turn = 300;
    current_tic_commands = cmds;
    G_StartNewGame(SK_HARD, 1, 1);
    for (int tic = 0; tic < 40; tic++) {
        G_Tick();
        gametic++;
    }
    current_tic_commands = nullptr;
    const std::string save_dir = Dir("savegame") + "/";
    savegameDir = const_cast<char *>(save_dir.c_str());
    gameFlow.saveSlot = 0;
    M_CopyBounded(gameFlow.saveDescription, "seed", sizeof(gameFlow.saveDescription));
    G_DoSaveGame();
    savegameDir = nullptr;

    D_BindGameVariables();
    if (!M_WriteSettingsFileTo((Dir("config") + "/default.cfg").c_str()))
        return 1;

    const std::string text = "-skill 3 -warp 1\n\"-file\" a.wad b.wad\n-config \"my settings.cfg\"\n";
    Write(Dir("response") + "/args.rsp", Bytes(text.begin(), text.end()));
    const std::string patch =
        "\001Patch File for DeHackEd v3.0\n# *allow-extended-strings*\n\n"
        "Thing 2 (Zombieman)\nHit points = 30\nInitial frame = 10\n\nFrame 966\nNext frame = 5\n\n"
        "Pointer 3 (Frame 20)\nCodep frame = 30\n\nSound 5\nValue = 9\nZero 1 = 0\n\n"
        "Ammo 1\nMax ammo = 90\n\nWeapon 2\nAmmo type = 1\n\nMisc 0\nMonsters Infight = 221\n\n"
        "Cheat 0\nGod mode = abc\n\nText 4 7\nSKY1MYSKY00\n\n[STRINGS]\nGOTARMOR = Mine \\\n  too\n";
    Write(Dir("deh") + "/patch.deh", Bytes(patch.begin(), patch.end()));
    printf("qel-fuzzseeds: seeds written to %s\n", out.c_str());
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: qel-fuzzseeds <qel.wad> <seed directory>\n");
        return 2;
    }
    try {
        return Run(argv);
    } catch (const FuzzRefusal &refusal) {
        fprintf(stderr, "qel-fuzzseeds: %s\n", refusal.message);
        return 1;
    }
}
