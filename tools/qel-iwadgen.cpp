// qel-iwadgen: writes the project's own IWAD, game data that no one else made, for players
// without an IWAD and for the tests.
//
//   qel-iwadgen [--first-game] <output path>
//
// The default layout is identified by the program as the second game (MAP01..); with
// --first-game the file holds E1M1.. and is identified as the first game. The same source always
// gives the same bytes.
#include <cstdio>
#include <cstring>
#include <string>

#include "iwad_art.h"
#include "wad_writer.h"

static int Usage()
{
    std::fprintf(stderr, "usage: qel-iwadgen [--first-game] <output path>\n");
    return 2;
}

int main(int argc, char **argv)
{
    IwadOptions opt;
    const char *path = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--first-game") == 0)
            opt.first_game = true;
        else if (argv[i][0] == '-' && argv[i][1] != '\0')
            return Usage();
        else if (!path)
            path = argv[i];
        else
            return Usage();
    }
    if (!path)
        return Usage();

    WadWriter wad;
    std::string error;
    if (!IWAD_Build(opt, wad, &error)) {
        std::fprintf(stderr, "qel-iwadgen: %s\n", error.c_str());
        return 1;
    }
    if (!WADW_WriteFile(wad, path)) {
        std::fprintf(stderr, "qel-iwadgen: cannot write '%s'\n", path);
        return 1;
    }
    std::printf("qel-iwadgen: wrote %s (%zu lumps, %s layout)\n", path, wad.lumps.size(),
                opt.first_game ? "first-game" : "second-game");
    return 0;
}
