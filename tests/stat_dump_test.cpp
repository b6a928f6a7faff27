// The statistics report: the text for fixture level-end records (names by the
// discovered game, times, percentages that neither wrap nor divide by 0, the
// frag table), the cap of 32 levels, standard output, and no file at all when
// no level was captured.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "level_fixture.h"
#include "temp_dir.h"

#include "g_game.h"
#include "m_argv.h"
#include "stat_dump.h"

namespace {

// Builds a level-end record whose times are in tics, 35 to the second. Episode and map count from
// 0, so Level(0, 1, 75) is printed as E1M2 with a par of 1:15. The player took 35 * 125 tics,
// shown as 2:05. maxSecrets stays 0 so that each report made from this record also meets a total
// that can't be divided by.
LevelEndStats Level(int32_t episode, int32_t map, int32_t par_seconds)
{
    LevelEndStats l{};
    l.episode = episode;
    l.lastMap = map;
    l.nextMap = map + 1;
    l.maxKills = 20;
    l.maxItems = 10;
    l.maxSecrets = 0;
    l.parTime = par_seconds * 35;
    // In order: in play, kills, items, secrets, time in tics, frags by victim. The other slots
    // keep the zeros from l{}, which leaves those players out of the report.
    l.players[0] = {1, 15, 5, 0, 35 * 125, {0, 0, 0, 0}};
    return l;
}

// Prints the captured levels to a temporary file and reads them back as a string. It leaves the
// captured levels alone, so a test can call it after STAT_WriteReport.
std::string Report()
{
    FILE *f = tmpfile();
    STAT_PrintLevels(f);
    // The position after printing is the length of the text, so it has to be taken before rewind
    // sets it back to 0.
    std::string text(size_t(ftell(f)), '\0');
    rewind(f);
    EXPECT_EQ(fread(text.data(), 1, text.size(), f), text.size());
    fclose(f);
    return text;
}

// Gives the program a new command line, with a program name in front as argv[0], and drops the
// levels captured so far. Without the reset, a level from an earlier case could settle the game's
// name for the next one.
void Start(const std::vector<const char *> &args)
{
    std::vector<const char *> argv = {"qel-vorn"};
    argv.insert(argv.end(), args.begin(), args.end());
    M_SetCommandLine(int32_t(argv.size()), argv.data());
    STAT_ResetForTest();
}

TEST(StatDump, ReportOfOnePlayerNamesTheFirstGamesLevel)
{
    Start({"-statdump", "-"});
    LevelEndStats l = Level(0, 1, 75);   // the first game's par for map 2
    STAT_CopyLevel(&l);
    EXPECT_EQ(Report(),
              "===========================================\n"
              "E1M2\n"
              "===========================================\n"
              "\n"
              "Time: 2:05 (par: 1:15)\n"
              "\n"
              "Player 1 (Green):\n"
              "\tKills: 15 / 20 (75%)\n"
              "\tItems: 5 / 10 (50%)\n"
              "\tSecrets: 0\n"
              "\n");
}

TEST(StatDump, GameIsDiscoveredFromTheFirstLevelThatTellsAndPercentagesWrap)
{
    // An episode above 0 settles for the first game by itself, and map index 12 settles for the
    // second, so those two cases need no par time.
    struct Case { std::vector<LevelEndStats> levels; const char *name; } cases[] = {
        {{Level(0, 0, 30), Level(0, 1, 90)}, "MAP01"},     // 30 s fits both; 90 s only the second game
        {{Level(0, 0, 30)}, "E1M1 / MAP01"},               // nothing tells
        {{Level(1, 0, 0)}, "E2M1"},
        {{Level(0, 12, 0)}, "MAP13"},
    };
    for (const Case &c : cases) {
        Start({"-statdump", "-"});
        // The loop variable is gone before Report runs, so this relies on STAT_CopyLevel keeping
        // its own copy of the record.
        for (LevelEndStats l : c.levels)
            STAT_CopyLevel(&l);
        // The newlines on both sides demand a whole line: a plain search for MAP01 would also
        // succeed on "E1M1 / MAP01".
        EXPECT_NE(Report().find(std::string("\n") + c.name + "\n"), std::string::npos) << c.name;
    }

    Start({"-statdump", "-"});
    LevelEndStats l = Level(0, 0, 30);
    // 400 * 100 = 40000 is above 32767. Held in 16 bits it becomes -25536, and -25536 / 500 is the
    // -51 mentioned below; in 32 bits the result is 80.
    l.maxKills = 500;
    l.players[0].kills = 400;   // the old report cut 40000 to 16 bits and said -51%
    STAT_CopyLevel(&l);
    EXPECT_NE(Report().find("\tKills: 400 / 500 (80%)\n"), std::string::npos);
}

TEST(StatDump, FragTableOfTwoPlayers)
{
    Start({"-statdump", "-"});
    LevelEndStats l = Level(0, 0, 30);
    // Each row of the table is one player's own frags array and each column a victim. Slot 2
    // killed slot 0 seven times and slot 0 killed slot 2 three times, so Green's row reads 0 3 and
    // Brown's 7 0. The idle slots 1 and 3 get neither row nor column.
    l.players[2] = {1, 1, 0, 0, 35 * 125, {7, 0, 0, 0}};
    l.players[0].frags[2] = 3;
    STAT_CopyLevel(&l);
    const std::string text = Report();
    EXPECT_NE(text.find("Player 3 (Brown):\n"), std::string::npos);
    EXPECT_NE(text.find("Frags:\n"
                        "\t\tGreen\tBrown\t\n"
                        "\t\t-------------------------------- VICTIMS\n"
                        "\tGreen\t|0\t3\t\n"
                        "\tBrown\t|7\t0\t\n"
                        "\t\t|\n"
                        "\t     KILLERS\n"),
              std::string::npos)
        << text;
}

TEST(StatDump, FileGetsAtMost32LevelsAndNothingCapturedWritesNothing)
{
    const std::string dir = TMP_MakeDir("qel-stat");
    const std::string path = dir + "/stats.txt";
    Start({"-statdump", path.c_str()});
    {
        // The inner scope closes the stream, so the text is on disk before the report code looks
        // at the path.
        std::ofstream keep(path);
        keep << "an earlier report\n";
    }
    testing::internal::CaptureStdout();
    STAT_WriteReport();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Statistics captured for 0 level(s)\n");
    std::stringstream kept;
    kept << std::ifstream(path).rdbuf();
    EXPECT_EQ(kept.str(), "an earlier report\n");

    // One level more than the cap. The map index stays within 0 to 8, and each captured level
    // prints one "Time: " line, which is what gets counted below.
    for (int32_t i = 0; i < 33; i++) {
        LevelEndStats l = Level(0, i % 9, 30);
        STAT_CopyLevel(&l);
    }
    testing::internal::CaptureStdout();
    STAT_WriteReport();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Statistics captured for 32 level(s)\n");
    std::stringstream written;
    written << std::ifstream(path).rdbuf();
    size_t blocks = 0;
    // Stepping one past each match keeps find from returning the same position for ever.
    for (size_t at = 0; (at = written.str().find("Time: ", at)) != std::string::npos; at++)
        blocks++;
    EXPECT_EQ(blocks, 32u);
    TMP_RemoveTree(dir);

    // Without a file name levels are captured but nothing is written.
    Start({"-statdump"});
    LevelEndStats l = Level(0, 0, 30);
    STAT_CopyLevel(&l);
    testing::internal::CaptureStdout();
    STAT_WriteReport();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The levels were captured all the same: printing them directly still shows a time.
    EXPECT_NE(Report().find("Time: "), std::string::npos);
}

TEST(StatDump, StandardOutputGetsBothLevels)
{
    Start({"-statdump", "-"});
    for (int32_t i = 0; i < 2; i++) {
        LevelEndStats l = Level(0, i, 30);
        STAT_CopyLevel(&l);
    }
    testing::internal::CaptureStdout();
    STAT_WriteReport();
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 can match only at the start, so this asserts that the count line comes
    // before the levels.
    EXPECT_EQ(out.rfind("Statistics captured for 2 level(s)\n", 0), 0u);
    EXPECT_NE(out.find("MAP02\n"), std::string::npos);   // 30 then 90 s: the second game
}

}  // namespace
