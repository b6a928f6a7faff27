// The finale: the fixed text timing of demos, the single-player skip rules
// (presses of the first ten tics ignored, the pause command, the menu), the
// episode-3 scroller with its end pictures, the cast parade with its kills,
// and a finale that no table entry matches.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "iwad_art.h"
#include "level_fixture.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "ct_chat.h"
#include "d_main.h"
#include "d_mode.h"
#include "d_player.h"
#include "f_finale.h"
#include "g_game.h"
#include "info.h"
#include "m_menu.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "r_data.h"
#include "r_main.h"
#include "r_things.h"
#include "v_video.h"
#include "w_wad.h"

namespace {

class FinaleTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        dir = TMP_MakeDir("qel-fin");
        LF_ResetGame(16 << 20);
        LF_ResetGameFlow();
        V_ResetForTest();
        FIN_ResetForTest();
        menuActive = 0;
        gameMode = MODE_REGISTERED;
        gameMission = MISSION_VORN;
        gameFlow.episode = 1;
        gameFlow.map = 8;
        IwadOptions opt;
        opt.first_game = true;
        WadWriter wad;
        wad.iwad = true;
        WADW_AddLump(wad, "PLAYPAL", ART_PlayPal());
        ART_AddPictures(wad, opt);
        ART_AddFlats(wad, opt);
        ASSERT_TRUE(LF_WriteAndAddWad(wad, dir + "/art.wad"));
        CT_Init();   // the small font
    }
    void TearDown() override
    {
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }

    static void Tick(uint8_t buttons = 0)
    {
        players[0].command.buttons = buttons;
        FIN_Tick();
    }

    static void DrawCleanly()
    {
        LF_ExpectDrawnCleanly(FIN_Draw);
    }
};

TEST_F(FinaleTest, DemoTextTimingIsFixed)
{
    gameFlow.demoPlayback = 1;
    FIN_Start();
    ASSERT_NE(finState.text, nullptr);
    EXPECT_EQ(gameFlow.gameState, GS_FINALE);
    EXPECT_STREQ(finState.flat, "FLOOR4_8");
    const int32_t length = int32_t(strlen(finState.text));
    EXPECT_EQ(finState.skipLength, 3 * length + 25);
    wipeState = GS_FINALE;
    int32_t tic = 0;
    while (finState.stage == FIN_STAGE_TEXT && tic < 5000) {
        Tick(BT_ATTACK);   // buttons do nothing here
        tic++;
        if (tic % 200 == 0)
            DrawCleanly();
    }
    EXPECT_EQ(tic, 3 * length + 251);
    EXPECT_EQ(finState.stage, FIN_STAGE_PICTURE);
    EXPECT_EQ(finState.count, 0);
    EXPECT_EQ(wipeState, -1);
    DrawCleanly();   // the first episode's picture
}

TEST_F(FinaleTest, SinglePlayerPressesShowTheTextThenTheEnd)
{
    FIN_Start();
    for (int32_t i = 0; i < 11; i++)
        Tick(BT_ATTACK);   // not looked at in the first ten tics
    EXPECT_EQ(finState.count, 11);
    EXPECT_EQ(players[0].attackDown, 0);
    Tick(BT_ATTACK);       // so the held button counts as a new press now
    EXPECT_EQ(finState.count, 11 + finState.skipLength + 1);   // the whole text shows
    Tick(BT_ATTACK);
    EXPECT_EQ(finState.count, 11 + finState.skipLength + 2);
    EXPECT_EQ(finState.stage, FIN_STAGE_TEXT);
    Tick();

    // the pause command is no press; with the menu up the latches clear
    Tick(0x81);
    EXPECT_EQ(finState.stage, FIN_STAGE_TEXT);
    menuActive = 1;
    players[0].attackDown = players[0].useDown = 1;
    Tick(BT_USE);
    EXPECT_EQ(players[0].useDown, 0);
    menuActive = 0;
    Tick(BT_USE);
    EXPECT_EQ(finState.stage, FIN_STAGE_PICTURE);
    EXPECT_EQ(finState.pictureShown, 1);
    DrawCleanly();
    // never times out into anything else
    for (int32_t i = 0; i < 2000; i++)
        Tick();
    EXPECT_EQ(finState.stage, FIN_STAGE_PICTURE);
}

TEST_F(FinaleTest, ScrollerCannotBeSkippedAndEndsWithItsPictures)
{
    gameFlow.episode = 3;
    FIN_Start();
    for (int32_t i = 0; i < 40 && finState.stage == FIN_STAGE_TEXT; i++)
        Tick(i % 2 ? BT_ATTACK : 0);
    ASSERT_EQ(finState.stage, FIN_STAGE_PICTURE);
    EXPECT_EQ(finState.count, 0);
    int32_t last_stage = -1;
    for (int32_t tic = 0; tic < 1300; tic++) {
        Tick(tic % 2 ? BT_ATTACK : 0);
        ASSERT_EQ(finState.stage, FIN_STAGE_PICTURE);
        if (tic % 50 == 0 || tic > 1170)
            DrawCleanly();
        if (finState.count >= 1130)
            last_stage = finState.lastEndStage;
    }
    EXPECT_EQ(last_stage, 6);
}

TEST_F(FinaleTest, NarrowScrollerPicturesAreReadInsideTheirColumns)
{
    WadWriter wad;
    WADW_AddLump(wad, "PFUB1", ART_EncodePatch(ART_NewImage(40, 50, 4)));
    WADW_AddLump(wad, "PFUB2", ART_EncodePatch(ART_NewImage(3, 300, 5)));
    ASSERT_TRUE(LF_WriteAndAddWad(wad, dir + "/narrow.wad"));
    gameFlow.episode = 3;
    FIN_Start();
    finState.stage = FIN_STAGE_PICTURE;
    for (int32_t count : {0, 500, 700, 900}) {
        finState.count = count;
        DrawCleanly();
    }
    EXPECT_EQ(ScreenBuffer[0], 5);   // fully scrolled: PFUB2 column 0
}

TEST_F(FinaleTest, FinaleWithoutATextShowsNothingOfOne)
{
    gameMission = MISSION_NIVEX;   // no entry of the table
    FIN_Start();
    EXPECT_EQ(finState.text, nullptr);
    EXPECT_EQ(finState.skipLength, 25);
    for (int32_t i = 0; i < 50; i++)
        Tick();
    memset(ScreenBuffer, 7, SCREENBYTES);
    DrawCleanly();
    EXPECT_EQ(ScreenBuffer[SCREENBYTES / 2], 0);

    // a later finale keeps the previous one's text when nothing matches
    gameMission = MISSION_VORN;
    FIN_Start();
    const char *text = finState.text;
    ASSERT_NE(text, nullptr);
    gameMission = MISSION_NIVEX;
    FIN_Start();
    EXPECT_EQ(finState.text, text);
}

TEST(FinaleCast, ParadeStepsThroughEveryMemberAndKeysKillThem)
{
    if (!LF_StartProjectIwad(QEL_BINARY_DIR, 64 << 20))
        GTEST_SKIP() << "the project's IWAD is not built";
    LF_ResetGameFlow();
    V_ResetForTest();
    FIN_ResetForTest();
    CT_Init();

    gameFlow.map = 30;
    FIN_Start();
    EXPECT_STREQ(finState.flat, "RROCK17");
    for (int32_t i = 0; i < 60; i++) {
        players[0].command.buttons = i == 55 || i == 58 ? BT_USE : 0;   // show the text, then go on
        FIN_Tick();
    }
    ASSERT_EQ(finState.stage, FIN_STAGE_CAST);
    EXPECT_EQ(finState.castNumber, 0);
    EXPECT_EQ(finState.castState, &state_table[thing_types[MT_ZOMBIEMAN].see_state]);

    InputEvent key{};
    key.type = EV_KEYDOWN;
    key.data1 = ' ';
    InputEvent up = key;
    up.type = EV_KEYUP;
    EXPECT_EQ(FIN_HandleEvent(&up), 0);
    int32_t seen = 0, kills = 0, attacks = 0, last = 0, shown = 0;
    for (int32_t tic = 0; tic < 40000 && seen < 18; tic++) {
        if (finState.castNumber != last) {
            seen++;
            last = finState.castNumber;
            shown = 0;
        }
        attacks += finState.castAttacking;
        // a member walks and attacks until a key kills it; its death plays to
        // its end and the next one comes on
        if (++shown > 120 && !finState.castDeath) {
            EXPECT_EQ(FIN_HandleEvent(&key), 1);
            EXPECT_EQ(FIN_HandleEvent(&key), 1);   // already dying
            kills++;
        }
        players[0].command.buttons = 0;
        FIN_Tick();
        if (tic % 7 == 0)
            LF_ExpectDrawnCleanly(FIN_Draw);
    }
    EXPECT_GE(seen, 17);   // round to the first again
    EXPECT_GE(kills, 17);
    EXPECT_GT(attacks, 0);
    W_ResetForTest();
}

}  // namespace
