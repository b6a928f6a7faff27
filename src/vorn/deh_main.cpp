// Stand-in for the patch loader until the real module lands: files and lumps are found and reported, but their sections are not applied yet.
#include "deh_main.h"

#include <cstdio>
#include <cstdlib>

#include "d_iwad.h"
#include "i_glob.h"
#include "m_argv.h"
#include "m_misc.h"
#include "sha1.h"
#include "w_wad.h"

MiscValues miscValues = {200, 200, 1, 2, 200, 100, 200, 40, 100, 50, 100, 200, 2, 200, 2, 0};

int32_t DEH_LoadFile(const char *path)
{
    printf("  loading %s\n", path);
    FILE *file = M_OpenFileUtf8(path, "r");
    if (file == nullptr) {
        fprintf(stderr, "DEH_LoadFile: Unable to open %s\n", path);
        return 0;
    }
    fclose(file);
    return 1;
}

int32_t DEH_LoadFromLump(int32_t lump, int32_t, int32_t)
{
    if (lump < 0 || lump >= numlumps)
        return 0;
    return 1;
}

int32_t DEH_LoadLumpByName(const char *name, int32_t allow_long, int32_t allow_error)
{
    int32_t lump = W_LookupLump(name);
    if (lump < 0) {
        fprintf(stderr, "DEH_LoadLumpByName: '%s' lump not found\n", name);
        return 0;
    }
    return DEH_LoadFromLump(lump, allow_long, allow_error);
}

void DEH_LoadCommandLinePatches()
{
    int32_t first = M_FindArg("-deh");
    if (first == 0)
        return;
    for (int32_t i = first + 1; i < command_line.count && command_line.arguments[i][0] != '-'; ++i) {
        const char *argument = command_line.arguments[i];
        char *path = M_FindFileAnyCase(argument);
        if (path == nullptr)
            path = D_SearchDirsForFile(argument);
        if (path == nullptr)
            path = M_DuplicateString(argument);
        DEH_LoadFile(path);
        free(path);
    }
}

void DEH_LoadDirectoryPatches(const char *directory)
{
    GlobSearch *search = I_GlobOpenPatterns(directory, GLOB_FLAG_NOCASE | GLOB_FLAG_SORTED,
                                            "*.deh", "*.whe", "*.keh", nullptr);
    if (search == nullptr)
        return;
    for (const char *path; (path = I_GlobNext(search)) != nullptr;) {
        printf("  [autoload]");
        DEH_LoadFile(path);
    }
    I_GlobClose(search);
}

void DEH_ComputePatchHash(uint8_t digest[20])
{
    const MiscValues &m = miscValues;
    const int32_t values[] = {m.maxHealth, m.maxArmor, m.greenArmorClass, m.blueArmorClass,
                              m.maxSoulsphere, m.soulsphereHealth, m.megasphereHealth,
                              m.bfgCellsPerShot, m.initialHealth, m.initialBullets, m.monstersInfight};
    SHA1Context context;
    SHA1_Init(&context);
    for (int32_t value : values)
        SHA1_FeedInt32BE(&context, (uint32_t)value);
    SHA1_Digest(&context, digest);
}
