// The intermission: the single-player tally stepping tic by tic with its
// pauses, skipped and left by scripted button presses, the next-location
// countdown and the hand-back; co-operative frags and the deathmatch count
// that never settles past 99; numbers that are never drawn; a level without
// titles drawing nothing; and every screen drawn over the project's art.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "iwad_art.h"
#include "level_fixture.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "d_loop.h"
#include "d_mode.h"
#include "d_player.h"
#include "g_demo.h"
#include "g_game.h"
#include "i_system.h"
#include "info.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "r_data.h"
#include "r_main.h"
#include "r_things.h"
#include "st_bar.h"
#include "v_video.h"
#include "w_wad.h"
#include "wi_inter.h"

namespace {

class IntermissionTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        dir = TMP_MakeDir("qel-wi");
        LF_ResetGame(16 << 20);
        LF_ResetGameFlow();
        V_ResetForTest();
        gameMode = MODE_REGISTERED;
        gameMission = MISSION_VORN;
        IwadOptions opt;
        opt.first_game = true;
        WadWriter wad;
        wad.iwad = true;
        WADW_AddLump(wad, "PLAYPAL", ART_PlayPal());
        ART_AddPictures(wad, opt);
        ASSERT_TRUE(LF_WriteAndAddWad(wad, dir + "/art.wad"));
        levelEndStats = LevelEndStats{};
    }
    void TearDown() override
    {
        WI_UnloadData();
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }

    // A first-episode record: third map finished, fourth next.
    LevelEndStats &Record()
    {
        LevelEndStats &wm = levelEndStats;
        wm.episode = 0;
        wm.lastMap = 2;
        wm.nextMap = 3;
        wm.maxKills = 10;
        wm.maxItems = 0;
        wm.maxSecrets = 2;
        wm.parTime = 30 * 35;
        wm.players[0] = {1, 5, 0, 1, 65 * 35, {0, 0, 0, 0}};
        wm.totalTime = 65 * 35;
        return wm;
    }

    static void Tick(uint8_t buttons = 0)
    {
        players[0].command.buttons = buttons;
        WI_Tick();
    }

    // The screen is drawn without any picture refused.
    static void DrawCleanly()
    {
        LF_ExpectDrawnCleanly(WI_Draw);
    }
};

TEST_F(IntermissionTest, SingleTallyCountsStepByStepAndButtonsMoveItOn)
{
    WI_Begin(&Record());
    EXPECT_EQ(levelEndStats.maxItems, 1);   // a level without items counts against one

    // The tic each step begins: 35-tic pauses between the counts of kills
    // (50%, by 2 from -1), items (0%), secrets (50%) and time with par (by 3).
    struct Change { int32_t tic, step; } expected[] = {
        {35, 2}, {61, 3}, {96, 4}, {97, 5}, {132, 6}, {158, 7}, {193, 8}, {215, 9}, {250, 10},
    };
    std::vector<Change> seen;
    int32_t step = wiState.tallyStep;
    for (int32_t tic = 1; tic <= 300; tic++) {
        Tick();
        if (wiState.tallyStep != step)
            seen.push_back({tic, step = wiState.tallyStep});
        if (tic % 50 == 0)
            DrawCleanly();
    }
    ASSERT_EQ(seen.size(), sizeof(expected) / sizeof(expected[0]));
    for (size_t i = 0; i < seen.size(); i++) {
        EXPECT_EQ(seen[i].tic, expected[i].tic) << "step " << expected[i].step;
        EXPECT_EQ(seen[i].step, expected[i].step);
    }
    EXPECT_EQ(wiState.shownKills, 50);
    EXPECT_EQ(wiState.shownItems, 0);
    EXPECT_EQ(wiState.shownSecrets, 50);
    EXPECT_EQ(wiState.shownTime, 65);
    EXPECT_EQ(wiState.shownPar, 30);
    EXPECT_EQ(wiState.stage, WI_STAGE_TALLY);   // waits for a press

    // Held fire leaves once; the next location shows for 140 tics, then 10
    // closing tics hand back to the game.
    Tick(BT_ATTACK);
    EXPECT_EQ(wiState.stage, WI_STAGE_NEXTLOC);
    int32_t tics = 0;
    while (wiState.stage == WI_STAGE_NEXTLOC && tics < 500) {
        Tick(BT_ATTACK);
        tics++;
        if (tics == 10 || tics == 30)
            DrawCleanly();
    }
    EXPECT_EQ(tics, 140);
    EXPECT_EQ(wiState.stage, WI_STAGE_CLOSING);
    for (int32_t i = 0; i < 9; i++)
        Tick();
    DrawCleanly();
    EXPECT_EQ(gameFlow.gameAction, GA_NONE);
    Tick();
    EXPECT_EQ(gameFlow.gameAction, GA_ADVANCELEVEL);
}

TEST_F(IntermissionTest, FirePressDuringTheCountShowsEverythingThenLeaves)
{
    Record().players[0].kills = 25;   // 250%: more killed than counted
    players[0].attackDown = 1;        // fire held from the level is no press
    WI_Begin(&levelEndStats);
    for (int32_t i = 0; i < 40; i++)
        Tick(BT_ATTACK);
    EXPECT_EQ(wiState.tallyStep, 2);
    Tick();
    Tick(BT_USE);
    EXPECT_EQ(wiState.tallyStep, 10);
    EXPECT_EQ(wiState.shownKills, 250);
    EXPECT_EQ(wiState.shownTime, 65);
    DrawCleanly();
    Tick(BT_USE);   // still held
    EXPECT_EQ(wiState.stage, WI_STAGE_TALLY);
    Tick();
    Tick(BT_ATTACK);
    EXPECT_EQ(wiState.stage, WI_STAGE_NEXTLOC);
    Tick();
    Tick(BT_ATTACK);
    EXPECT_EQ(wiState.stage, WI_STAGE_CLOSING);
    DrawCleanly();
}

TEST_F(IntermissionTest, CommercialTallyGoesStraightToTheClosingTics)
{
    gameMode = MODE_COMMERCIAL;
    gameMission = MISSION_VORN2;
    LevelEndStats &wm = Record();
    wm.lastMap = 31;   // the last title: drawn
    WI_Begin(&wm);
    DrawCleanly();
    Tick(BT_ATTACK);
    Tick();
    Tick(BT_ATTACK);
    EXPECT_EQ(wiState.stage, WI_STAGE_CLOSING);
    // a next map past the title table: its title is left out
    wm.nextMap = 40;
    DrawCleanly();
    // one past the table: no title; further past: the stray header is refused
    wm.lastMap = 32;
    wiState.stage = WI_STAGE_TALLY;
    DrawCleanly();
    wm.lastMap = 33;
    const int32_t before = V_LastCriticalMessage().count;
    WI_Draw();
    EXPECT_EQ(V_LastCriticalMessage().count, before + 1);
    EXPECT_STREQ(V_LastCriticalMessage().text, "BAD V_DRAWPATCH \"NULL\"");
}

TEST_F(IntermissionTest, CooperativeFragsShowOnlyOnceAnyWereScored)
{
    gameFlow.netGame = 1;
    gameFlow.playerInGame[1] = 1;
    wiState.showFrags = 0;
    LevelEndStats &wm = Record();
    wm.players[1] = {1, 5, 0, 2, 65 * 35, {0, 0, 0, 0}};
    WI_Begin(&wm);
    EXPECT_EQ(wiState.showFrags, 0);
    int32_t step = wiState.tallyStep;
    std::vector<int32_t> steps;
    for (int32_t tic = 0; tic < 400 && wiState.tallyStep != 10; tic++) {
        Tick();
        if (wiState.tallyStep != step)
            steps.push_back(step = wiState.tallyStep);
    }
    EXPECT_EQ(steps, (std::vector<int32_t>{2, 3, 4, 5, 6, 9, 10}));
    EXPECT_EQ(wiState.netSecrets[1], 100);
    DrawCleanly();

    // Frags in the next level: the column shows, counted one a tic.
    wm.players[0].frags[1] = 3;
    wm.players[1].frags[1] = 1;   // himself: counts against him
    WI_Begin(&wm);
    EXPECT_EQ(wiState.showFrags, 1);
    step = wiState.tallyStep;
    steps.clear();
    for (int32_t tic = 0; tic < 400 && wiState.tallyStep != 10; tic++) {
        Tick();
        if (wiState.tallyStep != step)
            steps.push_back(step = wiState.tallyStep);
    }
    EXPECT_EQ(steps, (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(wiState.netFrags[0], 3);
    EXPECT_EQ(wiState.netFrags[1], -1);
    DrawCleanly();
}

TEST_F(IntermissionTest, DeathmatchCountPastNinetyNineWaitsForAPress)
{
    gameFlow.netGame = 1;
    gameFlow.deathmatch = 1;
    gameFlow.playerInGame[1] = 1;
    LevelEndStats &wm = Record();
    wm.players[1] = {1, 0, 0, 0, 65 * 35, {0, 0, 0, 0}};
    wm.players[0].frags[1] = 120;
    wm.players[1].frags[0] = 4;
    WI_Begin(&wm);
    for (int32_t tic = 0; tic < 600; tic++)
        Tick();
    EXPECT_EQ(wiState.tallyStep, 2);
    EXPECT_EQ(wiState.dmFrags[0][1], 99);
    EXPECT_EQ(wiState.dmFrags[1][0], 4);
    EXPECT_EQ(wiState.dmTotals[0], 99);
    DrawCleanly();
    Tick(BT_ATTACK);
    EXPECT_EQ(wiState.tallyStep, 4);
    EXPECT_EQ(wiState.dmFrags[0][1], 120);   // the press shows the true figure
    Tick();
    Tick(BT_ATTACK);
    EXPECT_EQ(wiState.stage, WI_STAGE_NEXTLOC);
}

TEST_F(IntermissionTest, NumbersOf1994AreNeverDrawn)
{
    WI_Begin(&Record());
    const int32_t w = V_PatchWidth(V_CachePatchName("WINUM0", ZONE_STATIC));
    struct Case { int32_t value, digits, left; } cases[] = {
        {5, -1, 200 - w},          // natural width
        {5, 2, 200 - 2 * w},       // a leading zero
        {0, -1, 200 - w},
        {123, -1, 200 - 3 * w},
        {-7, -1, 200 - w - 8},     // the minus sign left of it
        {1994, -1, 0},
        {-1994, 2, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WI_DrawNumber(200, 50, c.value, c.digits), c.left) << c.value;
}

TEST_F(IntermissionTest, SplatThatDoesNotFitNamesTheLevel)
{
    // A splat far larger than the screen fits on no node.
    WadWriter wad;
    ArtImage big = ART_NewImage(330, 10, 4);
    WADW_AddLump(wad, "WISPLAT", ART_EncodePatch(big));
    ASSERT_TRUE(LF_WriteAndAddWad(wad, dir + "/splat.wad"));
    WI_Begin(&Record());
    wiState.stage = WI_STAGE_NEXTLOC;
    wiState.pointerOn = 0;
    WI_Draw();
    EXPECT_STREQ(players[0].criticalPrefix, "WI_drawOnLnode:");
    EXPECT_STREQ(players[0].criticalText, "\rCould not place \"WISPLAT\" patch on level 3");
}

// ---- A demo across a level end ----

// The first-game layout of the project's IWAD, started as the game does.
bool StartFirstGame(const std::string &iwad)
{
    LF_StartIwadWithStatusBar(iwad, MODE_REGISTERED, MISSION_VORN);
    LF_ResetGameFlow();
    return !testing::Test::HasFailure();
}

// The world and where the intermission stands, after a tic.
uint64_t TicDigest()
{
    uint64_t h = WH_WorldHash();
    for (int64_t v : {int64_t(gameFlow.gameState), int64_t(gameFlow.map), int64_t(wiState.stage),
                      int64_t(wiState.tallyStep), int64_t(wiState.stageCount)})
        h = (h ^ uint64_t(v)) * 1099511628211ull;
    return h;
}

// The player's walk from the start of E1M1 to its secret exit: turn round,
// open the hidden door in the west wall, walk into the closet and use its
// switch; then fire through the intermission and a few steps in E1M9.
struct SecretExitWalk {
    int32_t phase = 0, wait = 0, intermissionTics = 0, levelTics = 0;

    // The next command; false once the walk is over.
    bool Next(TicCommand &cmd)
    {
        cmd = TicCommand{};
        const MapObject *mo = players[0].mapObject;
        const int32_t x = mo != nullptr ? mo->x >> 16 : 0;
        switch (phase) {
        case 0:   // half a turn, 32 tics
            cmd.turn = 1024;
            if (++wait == 32) {
                phase++;
                wait = 0;
            }
            break;
        case 1:
        case 4:   // west to the door, then into the closet
            cmd.forward_move = 25;
            if (x < (phase == 1 ? 48 : -100))
                phase++;
            break;
        case 2:
        case 5:   // stand, then use
            if (++wait == 8)
                cmd.buttons = BT_USE;
            if (wait == 9) {
                phase++;
                wait = 0;
            }
            break;
        case 3:   // the door opens
            if (++wait == 70) {
                phase++;
                wait = 0;
            }
            break;
        case 6:   // the level ends; fire leaves each stage of the intermission
            if (gameFlow.gameState == GS_INTERMISSION) {
                ++intermissionTics;
                if (intermissionTics == 20 || intermissionTics == 30 || intermissionTics == 40)
                    cmd.buttons = BT_ATTACK;
            } else if (intermissionTics > 0 && gameFlow.gameState == GS_LEVEL) {
                phase++;
            } else if (++wait > 200) {
                return false;   // the exit was never reached
            }
            break;
        default:
            cmd.forward_move = -25;
            return ++levelTics < 40;
        }
        return true;
    }
};

std::vector<uint64_t> ReadDigests(const std::string &path)
{
    std::vector<uint64_t> v;
    std::ifstream in(path, std::ios::binary);
    uint64_t h;
    while (in.read(reinterpret_cast<char *>(&h), sizeof(h)))
        v.push_back(h);
    return v;
}

// The demo writer ends the program once the file is written: the recording
// runs in a child process.
void RecordSecretExitDemo(const std::string &iwad, const std::string &base, const std::string &digests)
{
    if (!StartFirstGame(iwad))
        _exit(2);
    I_AddExitFunction([] { _exit(0); }, 1);
    gameFlow.playerInGame[0] = 1;
    G_PrepareDemoRecording(base.c_str());
    G_StartNewGame(SK_HARD, 1, 1);
    G_WriteDemoHeader();
    TicCommand cmds[NET_MAXPLAYERS] = {};
    current_tic_commands = cmds;
    SecretExitWalk walk;
    std::vector<uint64_t> seen;
    testing::internal::CaptureStdout();
    for (int32_t tic = 0; tic < 3000 && walk.Next(cmds[0]); tic++) {
        G_Tick();
        gametic++;
        seen.push_back(TicDigest());
    }
    testing::internal::GetCapturedStdout();
    if (walk.phase < 7 || gameFlow.map != 9)
        _exit(3);
    FILE *f = fopen(digests.c_str(), "wb");
    if (f == nullptr || fwrite(seen.data(), sizeof(uint64_t), seen.size(), f) != seen.size())
        _exit(4);
    fclose(f);
    G_FinishDemo();
    _exit(5);
}

TEST(IntermissionDemo, DemoAcrossTheSecretExitPlaysBackInStep)
{
    const std::string dir = TMP_MakeDir("qel-wi-demo");
    IwadOptions opt;
    opt.first_game = true;
    const std::string iwad = LF_WriteProjectIwad(dir, opt);
    ASSERT_FALSE(iwad.empty());
    const std::string base = dir + "/cross", digests = dir + "/digests";

    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        RecordSecretExitDemo(iwad, base, digests);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2 no IWAD, 3 the exit or the next level not reached, 4 no digests";
    const std::vector<uint64_t> recorded = ReadDigests(digests);
    ASSERT_GT(recorded.size(), 200u);

    std::ifstream in(base + ".lmp", std::ios::binary);
    WadWriter wad;
    WadWriterLump lump;
    lump.name = "CROSSDMO";
    lump.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_EQ(lump.data.size(), size_t(DEMO_HEADER_SIZE + 4 * recorded.size() + 1));
    wad.lumps.push_back(lump);

    ASSERT_TRUE(StartFirstGame(iwad));
    ASSERT_TRUE(LF_WriteAndAddWad(wad, dir + "/demo.wad"));
    TicCommand cmds[NET_MAXPLAYERS] = {};
    current_tic_commands = cmds;
    gameFlow.gameState = GS_TITLESCREEN;
    G_RequestDemoPlayback("CROSSDMO");
    std::vector<uint64_t> played;
    bool intermission = false;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (size_t tic = 0; tic < recorded.size(); tic++) {
        G_Tick();
        gametic++;
        intermission |= gameFlow.gameState == GS_INTERMISSION;
        played.push_back(TicDigest());
    }
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    current_tic_commands = nullptr;

    EXPECT_TRUE(intermission);
    EXPECT_EQ(gameFlow.map, 9);   // the secret level, after the intermission
    EXPECT_EQ(gameFlow.gameState, GS_LEVEL);
    for (size_t tic = 0; tic < recorded.size(); tic++)
        ASSERT_EQ(played[tic], recorded[tic]) << "first differs at tic " << tic;
    W_ResetForTest();
    TMP_RemoveTree(dir);
}

}  // namespace
