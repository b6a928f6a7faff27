// The statistics report: captured level-end records and their text report.
#include "stat_dump.h"

#include <cstring>

#include "g_game.h"
#include "m_argv.h"
#include "m_misc.h"

// Keeps copies of level-end records while the game runs and turns them into a text report on
// request. STAT_CopyLevel appends to a fixed array, and capturedCount is both the next free slot
// and the limit of every later read. STAT_WriteReport picks the destination and hands the stream
// to STAT_PrintLevels, which first settles which game was played, since that decides how
// PrintLevel names each level, and then prints the records in capture order.
static LevelEndStats captured[STAT_MAX_LEVELS];
static int32_t       capturedCount;

// 0 first game, 1 second game, 9 not worked out yet.
constexpr int32_t GAME_UNKNOWN = 9;
static int32_t discoveredGame = GAME_UNKNOWN;

// Seconds by map index, only to tell the two games apart.
static const int32_t FirstGamePars[9]  = {30, 75, 120, 90, 165, 180, 180, 30, 165};
static const int32_t SecondGamePars[9] = {30, 90, 120, 120, 90, 150, 120, 120, 270};

static const char *const PlayerNames[MAXPLAYERS] = {"Green", "Indigo", "Brown", "Red"};

void STAT_CopyLevel(LevelEndStats *stats)
{
    // The count is tested before the copy, so a record beyond STAT_MAX_LEVELS is dropped silently
    // and the earlier ones stay.
    if (M_HasArg("-statdump") && capturedCount < STAT_MAX_LEVELS)
        memcpy(&captured[capturedCount++], stats, sizeof(LevelEndStats));
}

void STAT_ResetForTest()
{
    // The old records stay in the array but can't be reached, as every loop stops at
    // capturedCount.
    capturedCount = 0;
    discoveredGame = GAME_UNKNOWN;
}

// Goes through the records until one settles the game, and keeps that answer for later calls. If
// none does, the value stays GAME_UNKNOWN and the next call tries again.
static void DiscoverGame()
{
    if (discoveredGame != GAME_UNKNOWN)
        return;
    for (int32_t i = 0; i < capturedCount; i++) {
        const LevelEndStats &l = captured[i];
        if (l.episode > 0) {
            discoveredGame = 0;
            return;
        }
        // Returning here also keeps lastMap within the nine entries of the par tables below.
        if (l.lastMap > 8) {
            discoveredGame = 1;
            return;
        }
        if (l.lastMap < 0)
            continue;
        // Par times are in tics, 35 to the second. Map index 1 with 2625 tics is 75 seconds and
        // means the first game, while 3150 tics is 90 seconds and means the second. Indexes 0 and
        // 2 have the same par in both tables, so they decide nothing and the loop moves on.
        const bool first = l.parTime == FirstGamePars[l.lastMap] * 35;
        const bool second = l.parTime == SecondGamePars[l.lastMap] * 35;
        if (first && !second) {
            discoveredGame = 0;
            return;
        }
        if (second && !first) {
            discoveredGame = 1;
            return;
        }
    }
}

// "a / n (p%)"; a total of 0 writes only "0" rather than dividing by it. The
// product is kept whole: the old report cut it to 16 bits and printed
// negative figures from 328 up.
static void PrintPercent(FILE *out, int32_t amount, int32_t total)
{
    if (total == 0) {
        fprintf(out, "0");
        return;
    }
    fprintf(out, "%i / %i (%lld%%)", amount, total, (long long)(int64_t(amount) * 100 / total));
}

static void PrintTime(FILE *out, int32_t tics)
{
    // A minute is 2100 tics. For 5000 tics the minutes are 2, and 142 whole seconds less 120 leave
    // 22, printed as 2:22.
    fprintf(out, "%i:%02i", tics / 2100, tics / 35 - 60 * (tics / 2100));
}

static void PrintLevel(FILE *out, const LevelEndStats &l)
{
    fprintf(out, "===========================================\n");
    // Stored numbers count from 0 and printed ones from 1. With the game still unknown both forms
    // appear, so episode 0 and map 2 give "E1M3 / MAP03".
    if (discoveredGame == 0)
        fprintf(out, "E%iM%i\n", l.episode + 1, l.lastMap + 1);
    else if (discoveredGame == 1)
        fprintf(out, "MAP%02i\n", l.lastMap + 1);
    else
        fprintf(out, "E%iM%i / MAP%02i\n", l.episode + 1, l.lastMap + 1, l.lastMap + 1);
    fprintf(out, "===========================================\n");
    fprintf(out, "\n");

    fprintf(out, "Time: ");
    PrintTime(out, l.players[0].time);
    fprintf(out, " (par: ");
    PrintTime(out, l.parTime);
    fprintf(out, ")\n");
    fprintf(out, "\n");

    int32_t present = 0;
    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        const PlayerLevelStats &p = l.players[i];
        if (!p.inGame)
            continue;
        present++;
        fprintf(out, "Player %i (%s):\n", i + 1, PlayerNames[i]);
        fprintf(out, "\tKills: ");
        PrintPercent(out, p.kills, l.maxKills);
        fprintf(out, "\n");
        fprintf(out, "\tItems: ");
        PrintPercent(out, p.items, l.maxItems);
        fprintf(out, "\n");
        fprintf(out, "\tSecrets: ");
        PrintPercent(out, p.secrets, l.maxSecrets);
        fprintf(out, "\n");
    }

    // Frags need at least two players in the game. Rows are killers and columns victims, and both
    // skip absent players in the same order, which keeps the figures under their names.
    if (present >= 2) {
        fprintf(out, "Frags:\n");
        fprintf(out, "\t\t");
        for (int32_t i = 0; i < MAXPLAYERS; i++)
            if (l.players[i].inGame)
                fprintf(out, "%s\t", PlayerNames[i]);
        fprintf(out, "\n");
        fprintf(out, "\t\t-------------------------------- VICTIMS\n");
        for (int32_t x = 0; x < MAXPLAYERS; x++) {
            if (!l.players[x].inGame)
                continue;
            fprintf(out, "\t%s\t|", PlayerNames[x]);
            for (int32_t y = 0; y < MAXPLAYERS; y++)
                if (l.players[y].inGame)
                    fprintf(out, "%i\t", l.players[x].frags[y]);
            fprintf(out, "\n");
        }
        fprintf(out, "\t\t|\n");
        fprintf(out, "\t     KILLERS\n");
    }
    fprintf(out, "\n");
}

void STAT_PrintLevels(FILE *out)
{
    DiscoverGame();
    for (int32_t i = 0; i < capturedCount; i++)
        PrintLevel(out, captured[i]);
}

void STAT_WriteReport()
{
    // Asks for one value after the option, which the read of arguments[at + 1] below relies on.
    const int32_t at = M_FindArgWithValues("-statdump", 1);
    if (at <= 0)
        return;
    printf("Statistics captured for %i level(s)\n", capturedCount);
    // Nothing captured, nothing written: an existing file is left alone.
    if (capturedCount == 0)
        return;
    const char *name = command_line.arguments[at + 1];
    if (strcmp(name, "-") == 0) {
        STAT_PrintLevels(stdout);
        // Standard output stays open here, unlike the named file, so it is flushed instead of
        // closed.
        fflush(stdout);
        return;
    }
    FILE *out = M_OpenFileUtf8(name, "w");
    if (out == nullptr) {
        fprintf(stderr, "STAT_WriteReport: cannot write the statistics to '%s'\n", name);
        return;
    }
    STAT_PrintLevels(out);
    fclose(out);
}
