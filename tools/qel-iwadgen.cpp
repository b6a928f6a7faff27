// qel-iwadgen: writes the project's own IWAD, game data that no one else made, for players
// without an IWAD and for the tests.
//
//   qel-iwadgen [--first-game] [--levels] [--demo NAME=FILE]... <output path>
//
// The default layout is identified by the program as the second game (MAP01..); with
// --first-game the file holds E1M1.. and is identified as the first game. Each --demo appends the
// file's bytes as lump NAME (the title demos, recorded by qel-demorec on a first IWAD without
// them). The same source and demo files always give the same bytes. The largest level's size and
// node-building time are printed; --levels prints every level's.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "iwad_art.h"
#include "wad_writer.h"

static int Usage()
{
    std::fprintf(stderr, "usage: qel-iwadgen [--first-game] [--levels] [--demo NAME=FILE]... <output path>\n");
    return 2;
}

// "NAME=FILE" into an upper-case lump name of 1-8 characters and a path.
static bool SplitDemoArg(const char *arg, std::string &name, std::string &path)
{
    const char *eq = std::strchr(arg, '=');
    if (!eq || eq == arg || eq - arg > 8 || eq[1] == '\0')
        return false;
    name.clear();
    for (const char *c = arg; c < eq; c++)
        name += (char)std::toupper((unsigned char)*c);
    path = eq + 1;
    return true;
}

static bool ReadWholeFile(const std::string &path, Bytes &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

static void PrintLevel(const char *what, const IwadLevelReport &l)
{
    std::printf("qel-iwadgen: %s %s: %d lines, %d sectors, %d segs, %d subsectors, %d things; nodes built in %.2f s\n",
                what, l.name.c_str(), l.lines, l.sectors, l.segs, l.subsectors, l.things, l.node_seconds);
}

int main(int argc, char **argv)
{
    IwadOptions opt;
    const char *path = nullptr;
    bool every_level = false;
    std::vector<std::pair<std::string, std::string>> demos;   // lump name, file
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--first-game") == 0) {
            opt.first_game = true;
        } else if (std::strcmp(argv[i], "--levels") == 0) {
            every_level = true;
        } else if (std::strcmp(argv[i], "--demo") == 0) {
            std::string name, file;
            if (i + 1 >= argc || !SplitDemoArg(argv[i + 1], name, file))
                return Usage();
            demos.emplace_back(name, file);
            i++;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return Usage();
        } else if (!path) {
            path = argv[i];
        } else {
            return Usage();
        }
    }
    if (!path)
        return Usage();

    WadWriter wad;
    std::string error;
    std::vector<IwadLevelReport> levels;
    if (!IWAD_Build(opt, wad, &error, &levels)) {
        std::fprintf(stderr, "qel-iwadgen: %s\n", error.c_str());
        return 1;
    }
    for (const auto &demo : demos) {
        WadWriterLump lump;
        lump.name = demo.first;
        if (!ReadWholeFile(demo.second, lump.data)) {
            std::fprintf(stderr, "qel-iwadgen: cannot read the demo '%s'\n", demo.second.c_str());
            return 1;
        }
        wad.lumps.push_back(lump);
    }
    if (!WADW_WriteFile(wad, path)) {
        std::fprintf(stderr, "qel-iwadgen: cannot write '%s'\n", path);
        return 1;
    }
    // The largest level and its node builder's time, which grows fastest with the level's size.
    const IwadLevelReport *largest = nullptr;
    for (const IwadLevelReport &l : levels) {
        if (!largest || l.segs > largest->segs)
            largest = &l;
        if (every_level)
            PrintLevel("level", l);
    }
    if (largest)
        PrintLevel("largest level", *largest);
    std::printf("qel-iwadgen: wrote %s (%zu lumps, %zu demos, %s layout)\n", path, wad.lumps.size(),
                demos.size(), opt.first_game ? "first-game" : "second-game");
    return 0;
}
