/*
 * Applies the WAD options of the command line to the lump table, merges autoload directories and
 * stops the program when the table holds a sibling game's lumps. For each file behind an option,
 * the argument is resolved to a path and handed to a small wrapper that prints a line and calls
 * the merge or WAD code. Each step changes the table that the next one works on, so the order of
 * options and files matters. The IWAD must already be in the table.
 */
#include "w_main.h"

#include <cstdio>
#include <cstdlib>

#include "d_iwad.h"
#include "d_mode.h"
#include "i_glob.h"
#include "i_system.h"
#include "m_argv.h"
#include "m_misc.h"
#include "w_merge.h"
#include "w_wad.h"

// Where a file argument is found: as spelled (any case), then in the IWAD
// search directories, else the argument unchanged. A heap string.
static char *LocateFileArgument(const char *arg)
{
    char *path = M_FindFileAnyCase(arg);
    if (!path)
        path = D_SearchDirsForFile(arg);
    if (!path)
        path = M_DuplicateString(arg);
    return path;
}

static void MergeFile(const char *path)
{
    printf("  merging %s\n", path);
    W_MergeIntoSections(path);
}

static void NWTMergeFile(const char *path)
{
    printf(" performing NWT-style merge of %s\n", path);
    W_NWTMergeFile(path);
}

static void MergeFlats(const char *path)
{
    printf(" merging flats from %s\n", path);
    W_ReplaceFromFile(path, true, false);
}

static void MergeSprites(const char *path)
{
    printf(" merging sprites from %s\n", path);
    W_ReplaceFromFile(path, false, true);
}

static void MergeSpritesAndFlats(const char *path)
{
    printf(" merging sprites and flats from %s\n", path);
    W_ReplaceFromFile(path, true, true);
}

static void AddFile(const char *path)
{
    printf("  adding %s\n", path);
    W_AddWadFile(path);
}

// Runs action on every file after the option's first occurrence, up to the
// next option; the number of files given.
static int32_t ForEachFileOf(const char *option, void (*action)(const char *path))
{
    int32_t p = M_FindArgWithValues(option, 1);
    if (!p)
        return 0;
    int32_t files = 0;
    for (int32_t i = p + 1; i < command_line.count && command_line.arguments[i][0] != '-'; i++) {
        // The path is freed as soon as the action returns, so an action must not keep the pointer.
        char *path = LocateFileArgument(command_line.arguments[i]);
        action(path);
        free(path);
        files++;
    }
    return files;
}

int32_t W_ApplyMergeOptions()
{
    if (command_line.count < 2)
        return 0;

    // Rows run in this order whatever the order on the command line: with "-as b.wad -merge
    // a.wad", a.wad is merged first.
    static const struct {
        const char *option;
        void      (*action)(const char *path);
    } options[] = {
        {"-merge",    MergeFile},
        {"-nwtmerge", NWTMergeFile},
        {"-af",       MergeFlats},
        {"-as",       MergeSprites},
        {"-aa",       MergeSpritesAndFlats},
    };
    int32_t modified = 0;
    for (const auto &o : options)
        if (ForEachFileOf(o.option, o.action) > 0)
            modified = 1;

    // Plain files come last because a merge takes everything already in the table for the IWAD
    // side.
    if (M_FindArgWithValues("-file", 1)) {
        ForEachFileOf("-file", AddFile);
        modified = 1;
    }
    return modified;
}

void W_MergeAutoloadDir(const char *directory)
{
    GlobSearch *search = I_GlobOpenPatterns(directory, GLOB_FLAG_NOCASE | GLOB_FLAG_SORTED,
                                            "*.wad", "*.lmp", nullptr);
    if (!search)
        return;
    // Each file is merged into the result of those before it, so of two files holding the same
    // flat the later in the sort order wins.
    while (const char *path = I_GlobNext(search)) {
        printf("  [autoload]  merging %s\n", path);
        W_MergeIntoSections(path);
    }
    I_GlobClose(search);
}

void W_RejectSiblingIwad()
{
    static const struct {
        const char *lump;
        GameMission mission;
    } siblings[] = {
        {"IMPXA1", MISSION_WYRDANE},
        {"ETTNA1", MISSION_NIVEX},
        {"AGRDA1", MISSION_KALDER},
    };
    for (const auto &s : siblings) {
        // The whole table is searched, and the first row whose lump is present ends in the fatal
        // error.
        if (W_LookupLump(s.lump) < 0)
            continue;
        const char *description = "";
        for (const IwadInfo &row : iwadTable)
            if (row.mission == s.mission) {
                description = row.description;
                break;
            }
        I_Error("\nYou are trying to use a %s IWAD file with the %s%s binary.\nThis isn't going to work.\n"
                "You probably want to use the %s%s binary.",
                description, "qel-", D_MissionShortName(MISSION_VORN), "qel-", D_MissionShortName(s.mission));
    }
}
