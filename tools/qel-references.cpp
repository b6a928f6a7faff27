// qel-references: keeps the fixed references the tests hold the program to
// (tests/data/reference). Never run by a build or a test:
// scripts/record-references.sh runs it to record them again.
//
//   qel-references freeze <iwad> <first-game iwad> <out.wad.gz>
//       the levels the references play (MAP01-MAP05 of the IWAD, E1M1-E1M5 of
//       the first-game one) and the art their views draw (palette, colour
//       maps, border patches, texture tables, patches, sprites and flats),
//       gzip-compressed, so that a change to the IWAD generator moves nothing.
//   qel-references render <iwad> <frozen.wad.gz> <checksums.txt>
//       the render checksums of the fixed views on the frozen data; prints
//       the cases that changed and rewrites the file.
//   qel-references digests <iwad> <frozen.wad> <demo.lmp> <out.txt.gz>
//       plays a demo recorded elsewhere (by network games of the game
//       program) over the frozen data and writes the per-part world digest
//       of every tic of it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "reference_data.h"
#include "reference_views.h"
#include "render_views.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "d_loop.h"
#include "g_demo.h"
#include "g_game.h"

namespace {

struct Lump {
    std::string name;
    Bytes       data;
};

bool ReadWad(const char *path, std::vector<Lump> *out)
{
    Bytes file;
    std::string error;
    if (!RF_ReadFile(path, &file, &error)) {
        fprintf(stderr, "qel-references: %s\n", error.c_str());
        return false;
    }
    auto at32 = [&](size_t at) {
        return int32_t(uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
                       uint32_t(file[at + 3]) << 24);
    };
    if (file.size() < 12 || at32(4) < 0 || at32(8) < 0 || size_t(at32(8)) + 16 * size_t(at32(4)) > file.size()) {
        fprintf(stderr, "qel-references: %s is not a WAD\n", path);
        return false;
    }
    for (int32_t i = 0; i < at32(4); i++) {
        const size_t entry = size_t(at32(8)) + 16 * size_t(i);
        const int32_t pos = at32(entry), size = at32(entry + 4);
        if (pos < 0 || size < 0 || size_t(pos) + size_t(size) > file.size()) {
            fprintf(stderr, "qel-references: %s has a damaged directory\n", path);
            return false;
        }
        char name[9] = {};
        memcpy(name, &file[entry + 8], 8);
        out->push_back({name, Bytes(file.begin() + pos, file.begin() + pos + size)});
    }
    return true;
}

// The level marker and the ten lumps after it.
bool CopyLevel(const std::vector<Lump> &from, const char *name, WadWriter &to)
{
    for (size_t i = 0; i + 10 < from.size(); i++) {
        if (from[i].name != name)
            continue;
        for (size_t k = i; k <= i + 10; k++)
            WADW_AddLump(to, from[k].name, from[k].data);
        return true;
    }
    fprintf(stderr, "qel-references: no level %s\n", name);
    return false;
}

bool CopyNamed(const std::vector<Lump> &from, const std::string &name, WadWriter &to)
{
    for (const Lump &l : from) {
        if (l.name == name) {
            WADW_AddLump(to, l.name, l.data);
            return true;
        }
    }
    fprintf(stderr, "qel-references: no lump %s\n", name.c_str());
    return false;
}

// Everything from the start marker to the end marker, both included.
bool CopySection(const std::vector<Lump> &from, const std::string &start, const std::string &end, WadWriter &to)
{
    bool in = false;
    for (const Lump &l : from) {
        in = in || l.name == start;
        if (in)
            WADW_AddLump(to, l.name, l.data);
        if (in && l.name == end)
            return true;
    }
    fprintf(stderr, "qel-references: no %s ... %s\n", start.c_str(), end.c_str());
    return false;
}

int Freeze(const char *iwad, const char *firstIwad, const char *out)
{
    std::vector<Lump> second, first;
    if (!ReadWad(iwad, &second) || !ReadWad(firstIwad, &first))
        return 1;
    WadWriter wad;
    bool ok = true;
    for (int map = 1; map <= 5; map++) {
        char name[9];
        snprintf(name, sizeof name, "MAP%02d", map);
        ok = ok && CopyLevel(second, name, wad);
        snprintf(name, sizeof name, "E1M%d", map);
        ok = ok && CopyLevel(first, name, wad);
    }
    for (const char *name : {"PLAYPAL", "COLORMAP", "PNAMES", "TEXTURE1", "TEXTURE2", "BRDR_T", "BRDR_B", "BRDR_L",
                             "BRDR_R", "BRDR_TL", "BRDR_TR", "BRDR_BL", "BRDR_BR"})
        ok = ok && CopyNamed(second, name, wad);
    ok = ok && CopySection(second, "P_START", "P_END", wad) && CopySection(second, "S_START", "S_END", wad) &&
         CopySection(second, "F_START", "F_END", wad);
    if (!ok)
        return 1;
    if (!RF_WriteFile(out, WADW_Build(wad), true)) {
        fprintf(stderr, "qel-references: cannot write %s\n", out);
        return 1;
    }
    printf("qel-references: wrote %s (%zu lumps)\n", out, wad.lumps.size());
    return 0;
}

int Render(const char *iwad, const char *frozen, const char *out)
{
    const std::string dir = TMP_MakeDir("qel-references");
    std::string error;
    const std::string pwad = RF_UnpackWad(frozen, dir, &error);
    std::vector<uint32_t> sums;
    bool ran = !pwad.empty() && RV_StartGame("qel-references", iwad, {pwad});
    if (ran) {
        RV_SetupLevel({"MAP01", 1, 1, 0});   // the sky and the level's tables before the first view
        ran = RVF_RenderChecksums(&sums);
        error = "a level of " + pwad + " has no player start";
    }
    TMP_RemoveTree(dir);
    if (!ran) {
        fprintf(stderr, "qel-references: %s\n", error.c_str());
        return 1;
    }
    std::vector<uint32_t> old;
    Bytes text;
    if (RF_ReadFile(out, &text, &error) && !RVF_ParseChecksums(std::string(text.begin(), text.end()), &old, &error))
        fprintf(stderr, "qel-references: %s: %s\n", out, error.c_str());
    const std::vector<RenderCase> cases = RVF_Cases();
    int changed = 0;
    for (size_t k = 0; k < sums.size(); k++) {
        if (k < old.size() && old[k] == sums[k])
            continue;
        char was[16] = "none";
        if (k < old.size())
            snprintf(was, sizeof was, "%08x", unsigned(old[k]));
        printf("  %s: %08x, was %s\n", RVF_CaseName(cases[k]).c_str(), unsigned(sums[k]), was);
        changed++;
    }
    const std::string table = RVF_FormatChecksums(sums);
    if (!RF_WriteFile(out, Bytes(table.begin(), table.end()), false)) {
        fprintf(stderr, "qel-references: cannot write %s\n", out);
        return 1;
    }
    printf("qel-references: %s: %d of %zu render checksums changed\n", out, changed, sums.size());
    return 0;
}

int Digests(const char *iwad, const char *frozen, const char *demo, const char *out)
{
    if (!RV_StartGame("qel-references", iwad, {frozen, demo}))
        return 1;
    std::string lump = demo;
    lump = lump.substr(lump.find_last_of('/') + 1);
    lump = lump.substr(0, lump.find('.'));
    TicCommand cmds[NET_MAXPLAYERS] = {};
    current_tic_commands = cmds;
    gameFlow.gameState = GS_TITLESCREEN;
    G_RequestDemoPlayback(lump.c_str());
    std::vector<WorldFields> tics;
    for (int32_t tic = 0; tic < 35 * 60 * 20; tic++) {
        G_Tick();
        gametic++;
        if (!gameFlow.demoPlayback)
            break;
        tics.push_back(RF_WorldFields());
    }
    const std::string text = RF_FormatDigests(tics);
    if (tics.empty() || !RF_WriteFile(out, Bytes(text.begin(), text.end()), true)) {
        fprintf(stderr, "qel-references: cannot play %s or write %s\n", demo, out);
        return 1;
    }
    printf("qel-references: %s: %zu tics\n", out, tics.size());
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && strcmp(argv[1], "freeze") == 0)
        return Freeze(argv[2], argv[3], argv[4]);
    if (argc == 5 && strcmp(argv[1], "render") == 0)
        return Render(argv[2], argv[3], argv[4]);
    if (argc == 6 && strcmp(argv[1], "digests") == 0)
        return Digests(argv[2], argv[3], argv[4], argv[5]);
    fprintf(stderr, "usage: qel-references freeze <iwad> <first-game iwad> <out.wad.gz>\n"
                    "       qel-references render <iwad> <frozen.wad.gz> <checksums.txt>\n"
                    "       qel-references digests <iwad> <frozen.wad> <demo.lmp> <out.txt.gz>\n");
    return 2;
}
