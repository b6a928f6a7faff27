/*
 * Runs the classic menus from key and joystick events down to their effects: menu globals, prompt
 * texts, save files on disk and requests left in gameFlow. Tests of the menus alone call
 * PretendPlaying and inspect the requests without carrying them out. Tests that need a level start
 * a real game through the menu and call Tic, which builds a command and runs one game tic so that
 * pending requests take effect. The save files go to a temporary directory that is removed after
 * each test.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "i_input.h"
#include "level_fixture.h"
#include "temp_dir.h"

#include "ct_chat.h"
#include "d_loop.h"
#include "d_main.h"
#include "d_player.h"
#include "d_title.h"
#include "g_game.h"
#include "g_input.h"
#include "m_classic.h"
#include "m_menu.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "r_data.h"
#include "r_main.h"
#include "r_things.h"
#include "st_bar.h"
#include "v_video.h"
#include "w_wad.h"

namespace {

// Passes the character in all three arguments, where control keys such as KEY_ENTER are sent with
// the first alone.
void Type(const std::string &text)
{
    for (char c : text)
        LF_PressMenuKey(c, c, c);
}

// Writes the bytes as given, adding no terminator, and replaces an existing file. A failed ASSERT
// leaves this helper only, not the calling test.
void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

class ClassicMenus : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        V_ResetForTest();
        if (!LF_StartProjectIwad(QEL_BINARY_DIR, 64 << 20))
            GTEST_SKIP() << "the project's IWAD is not built";
        LF_ResetGameFlow();
        PlayerRecord::messageLock = 0;
        gameFlow.gameState = GS_TITLESCREEN;
        vanilla_keyboard_mapping = 0;
        qel_default_skill = 2;
        dir = TMP_MakeDir("menus");
        // savegameDir is a bare pointer into this string, so the string is static to outlive
        // SetUp. The slash at the end is needed because the file name is joined on directly.
        static std::string save_dir;
        save_dir = dir + "/";
        savegameDir = const_cast<char *>(save_dir.c_str());
        CT_Init();
        M_Init();
    }
    void TearDown() override
    {
        menuActive = 0;
        promptActive = 0;
        saveNameEntry = 0;
        savePage = 0;
        // Drops the pointers to the save directory and to the command array in Tic, so that
        // nothing set up for this test is used by a later one.
        savegameDir = nullptr;
        current_tic_commands = nullptr;
        LF_ResetGameFlow();
        TMP_RemoveTree(dir);
    }

    // One game tic with the console player's command built as the game would.
    void Tic()
    {
        // Static because current_tic_commands still points here after the function has returned.
        static TicCommand cmds[NET_MAXPLAYERS];
        cmds[0] = TicCommand{};
        // The command is built for the current gametic, so the counter may go up only after G_Tick
        // has run with it.
        G_BuildTicCommand(&cmds[0], gametic);
        current_tic_commands = cmds;
        // The captures keep the game's own output out of the test log; the captured text is thrown
        // away.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        G_Tick();
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        gametic++;
    }

    void PretendPlaying()
    {
        // Sets just the flags that the menus look at. No level or player body exists, so the tests
        // that use this do not call Tic.
        gameFlow.userGame = 1;
        gameFlow.gameState = GS_LEVEL;
    }
};

TEST_F(ClassicMenus, SaveNameEditorLimits)
{
    PretendPlaying();
    LF_PressMenuKey(KEY_F2);
    ASSERT_EQ(currentMenu, &saveMenu);
    EXPECT_STREQ(saveDescriptions[0], "empty slot");
    LF_PressMenuKey(KEY_ENTER);
    ASSERT_EQ(saveNameEntry, 1);
    EXPECT_STREQ(saveDescriptions[0], "") << "an empty slot starts empty";
    // The letters become capitals. The four signs lie above 95 and have no capital form, so they
    // are dropped.
    Type("ab{|}~");
    EXPECT_STREQ(saveDescriptions[0], "AB") << "upper-cased; characters beyond 95 refused";
    LF_PressMenuKey(KEY_BACKSPACE);
    EXPECT_STREQ(saveDescriptions[0], "A");
    LF_PressMenuKey(KEY_ESCAPE);
    EXPECT_EQ(saveNameEntry, 0);
    EXPECT_STREQ(saveDescriptions[0], "empty slot") << "Esc restores";
    EXPECT_EQ(menuActive, 1);

    // At most 23 characters of narrow glyphs...
    LF_PressMenuKey(KEY_ENTER);
    // Thirty characters are typed to go past the limit: 23 fit, which leaves room for the
    // terminator in a field of 24.
    Type(std::string(30, 'I'));
    EXPECT_EQ(strlen(saveDescriptions[0]), 23u);
    LF_PressMenuKey(KEY_ESCAPE);
    // ...and none once wider than 175 pixels: with the widest glyph the
    // last one goes in at or below the limit.
    char widest = 'A';
    for (char c = '!'; c <= '_'; c++) {
        const char one[2] = {c, 0}, best[2] = {widest, 0};
        if (M_SmallTextWidth(one) > M_SmallTextWidth(best))
            widest = c;
    }
    const char one[2] = {widest, 0};
    const int32_t w = M_SmallTextWidth(one);
    LF_PressMenuKey(KEY_ENTER);
    Type(std::string(30, widest));
    // A character is accepted while the text so far is no wider than 175. With a glyph 9 wide, 19
    // of them take 171, so a twentieth still goes in and then no more: 175 / 9 + 1 = 20. Narrow
    // glyphs meet the limit of 23 first.
    const size_t fits = std::min<size_t>(23, size_t(175 / w + 1));
    EXPECT_EQ(strlen(saveDescriptions[0]), fits) << "glyph " << widest << " of width " << w;
    LF_PressMenuKey(KEY_ESCAPE);

    // Enter on an empty name saves nothing and leaves the menu up.
    LF_PressMenuKey(KEY_ENTER);
    LF_PressMenuKey(KEY_ENTER);
    EXPECT_EQ(saveNameEntry, 0);
    EXPECT_EQ(gameFlow.sendSave, 0);
    EXPECT_EQ(menuActive, 1);
}

TEST_F(ClassicMenus, JoystickFireNamesAndSavesASlot)
{
    PretendPlaying();
    LF_PressMenuKey(KEY_F2);
    // joyb_fire is not reset by the fixture, so the test keeps the old value and puts it back at
    // the end. Button 0 matches the event's mask of 1.
    const int saved_fire = joyb_fire;
    joyb_fire = 0;
    InputEvent fire{EV_JOYSTICK, 1, 0, 0, 0};
    EXPECT_EQ(M_HandleEvent(&fire), 1);
    ASSERT_EQ(saveNameEntry, 1);
    EXPECT_STREQ(saveDescriptions[0], "JOYSTICK SLOT 1");
    EXPECT_EQ(M_HandleEvent(&fire), 1) << "fire is Enter in the editor";
    EXPECT_EQ(saveNameEntry, 0);
    EXPECT_EQ(gameFlow.sendSave, 1);
    EXPECT_EQ(menuActive, 0);
    joyb_fire = saved_fire;
}

TEST_F(ClassicMenus, PagesNumberTheFiles)
{
    savePage = 3;
    // The page number goes before the slot digit, so page 3 and slot 5 give 35. On page 0 the slot
    // stands alone, as in vornsav4.
    EXPECT_NE(std::string(G_SaveSlotPath(5)).find("vornsav35.dsg"), std::string::npos);
    savePage = 0;
    // 24 bytes without a terminator fill the description completely; the reader must cut it to 23
    // characters and not run on.
    WriteFile(dir + "/vornsav12.dsg", std::vector<uint8_t>(24, 'X'));
    LF_PressMenuKey(KEY_F3);
    ASSERT_EQ(currentMenu, &loadMenu);
    EXPECT_EQ(loadMenu.items[2].status, MENU_ROW_INACTIVE);
    LF_PressMenuKey(KEY_RIGHTARROW);
    EXPECT_EQ(savePage, 1);
    EXPECT_STREQ(saveDescriptions[2], std::string(23, 'X').c_str()) << "a full field shows 23 characters";
    EXPECT_EQ(loadMenu.items[2].status, MENU_ROW_ACTIVE);
    // More presses than there are pages: from page 1 the number climbs to 7 and stops there
    // instead of wrapping.
    for (int i = 0; i < 10; i++)
        LF_PressMenuKey(KEY_PAGEDOWN);
    EXPECT_EQ(savePage, 7);
    // A slot number means another file once the page changes, so the remembered slot is dropped on
    // a page key.
    quickSaveSlot = 3;
    LF_PressMenuKey(KEY_PAGEDOWN);
    EXPECT_EQ(savePage, 7);
    EXPECT_EQ(quickSaveSlot, -1) << "forgotten even at the last page";
    LF_PressMenuKey(KEY_PAGEUP);
    EXPECT_EQ(savePage, 6);

    // A file shorter than the description cannot be loaded.
    savePage = 0;
    // Six bytes are fewer than the description's 24. The text is still shown, but the row stays
    // inactive and Enter requests no load.
    WriteFile(dir + "/vornsav4.dsg", {'S', 'H', 'O', 'R', 'T', 0});
    M_ReadSaveDescriptions();
    EXPECT_STREQ(saveDescriptions[4], "SHORT");
    EXPECT_EQ(loadMenu.items[4].status, MENU_ROW_INACTIVE);
    currentRow = 4;
    LF_PressMenuKey(KEY_ENTER);
    EXPECT_EQ(gameFlow.gameAction, GA_NONE);
}

TEST_F(ClassicMenus, DeleteAsksAndKeepsTheMenuUp)
{
    // The zeros after the seven letters end the name, and 40 bytes are enough for a full
    // description, unlike the short file above.
    std::vector<uint8_t> file(40, 0);
    memcpy(file.data(), "KEEP ME", 7);
    WriteFile(dir + "/vornsav1.dsg", file);
    LF_PressMenuKey(KEY_F3);
    LF_PressMenuKey(KEY_DELETE);
    EXPECT_EQ(promptActive, 0) << "an empty slot is not deleted";
    LF_PressMenuKey(KEY_DOWNARROW);
    EXPECT_EQ(LF_PressMenuKey(KEY_DELETE), 1);
    ASSERT_EQ(promptActive, 1);
    EXPECT_STREQ(promptText, "delete savegame\n\n\"KEEP ME\" ?\n\npress y or n.");
    LF_PressMenuKey('n', 'n');
    EXPECT_EQ(access((dir + "/vornsav1.dsg").c_str(), F_OK), 0);
    // The same question is asked again after the refusal, and only this answer removes the file
    // and empties the slot's text.
    LF_PressMenuKey(KEY_DELETE);
    LF_PressMenuKey('y', 'y');
    EXPECT_NE(access((dir + "/vornsav1.dsg").c_str(), F_OK), 0);
    EXPECT_STREQ(saveDescriptions[1], "empty slot");
    EXPECT_EQ(menuActive, 1);
    EXPECT_EQ(currentMenu, &loadMenu);
}

TEST_F(ClassicMenus, SaveAndLoadRoundTripThroughTheMenu)
{
    // New game from the title: main menu, New Game, the default skill.
    LF_PressMenuKey(KEY_ESCAPE);
    LF_PressMenuKey(KEY_ENTER);
    LF_PressMenuKey(KEY_ENTER);
    EXPECT_EQ(menuActive, 0);
    Tic();
    ASSERT_EQ(gameFlow.gameState, GS_LEVEL);
    ASSERT_EQ(gameFlow.map, 1);
    ASSERT_NE(players[0].mapObject, nullptr);
    EXPECT_EQ(gameFlow.skill, 2);
    for (int i = 0; i < 20; i++)
        Tic();
    MapObject *body = players[0].mapObject;
    // The body is filed by its position, so it is taken out before x changes and put back
    // afterwards; otherwise it would stay listed at the old place.
    P_UnlinkThing(body);
    body->x += 40 * FX_UNIT;   // somewhere else in the first room
    P_LinkThing(body);
    const Fixed x = body->x, y = body->y;
    const int32_t health = players[0].health = 77;

    // F2 opens the save menu at the first slot, and two steps down lead to slot 2, which the load
    // below must find again.
    LF_PressMenuKey(KEY_F2);
    LF_PressMenuKey(KEY_DOWNARROW);
    LF_PressMenuKey(KEY_DOWNARROW);
    LF_PressMenuKey(KEY_ENTER);
    Type("round trip");
    LF_PressMenuKey(KEY_ENTER);
    EXPECT_EQ(menuActive, 0);
    Tic();   // the save travels in the tic command
    Tic();
    EXPECT_STREQ(players[0].message, "game saved.");
    M_ReadSaveDescriptions();
    EXPECT_STREQ(saveDescriptions[2], "ROUND TRIP");

    // Starting map 3 replaces the level and the player, so the position and health checked at the
    // end can only come from the file.
    G_RequestNewGame(2, 1, 3);
    Tic();
    ASSERT_EQ(gameFlow.map, 3);

    LF_PressMenuKey(KEY_F3);
    ASSERT_EQ(currentMenu, &loadMenu);
    EXPECT_EQ(currentRow, 0);
    // Digit keys count from 1 while rows count from 0, so '3' selects row 2.
    LF_PressMenuKey('3', '3');
    EXPECT_EQ(currentRow, 2);
    LF_PressMenuKey(KEY_ENTER);
    EXPECT_EQ(menuActive, 0);
    // Enter only requested the load; this tic carries it out, and players[0].mapObject has to be
    // read anew because the old body pointer belongs to the earlier level.
    Tic();
    EXPECT_EQ(gameFlow.map, 1);
    ASSERT_NE(players[0].mapObject, nullptr);
    EXPECT_EQ(players[0].mapObject->x, x);
    EXPECT_EQ(players[0].mapObject->y, y);
    EXPECT_EQ(players[0].health, health);
}

TEST_F(ClassicMenus, QuickSavePicksItsSlotOnce)
{
    PretendPlaying();
    LF_PressMenuKey(KEY_F9);
    EXPECT_EQ(promptActive, 1) << "no quick-save slot yet";
    LF_PressMenuKey(KEY_SPACE);
    LF_PressMenuKey(KEY_F6);
    EXPECT_EQ(currentMenu, &saveMenu);
    // -2 means that the next save chooses the quick-save slot; -1 means that there is none.
    EXPECT_EQ(quickSaveSlot, -2);
    LF_PressMenuKey('5', '5');
    LF_PressMenuKey(KEY_ENTER);
    Type("quick");
    LF_PressMenuKey(KEY_ENTER);
    EXPECT_EQ(quickSaveSlot, 4);
    EXPECT_EQ(gameFlow.sendSave, 1);
    EXPECT_EQ(gameFlow.saveSlot, 4);
    // No tic runs here to use up the request, so it is cleared by hand to make the second quick
    // save visible.
    gameFlow.sendSave = 0;
    LF_PressMenuKey(KEY_F6);
    EXPECT_EQ(menuActive, 0) << "later quick saves need no menu";
    EXPECT_EQ(gameFlow.sendSave, 1);
    EXPECT_EQ(gameFlow.saveSlot, 4);
    LF_PressMenuKey(KEY_F9);
    EXPECT_EQ(gameFlow.gameAction, GA_LOADGAME);
    EXPECT_NE(std::string(gameFlow.pendingLoadPath).find("vornsav4.dsg"), std::string::npos);
}

TEST_F(ClassicMenus, RefusalsOutsideAGame)
{
    LF_PressMenuKey(KEY_F2);
    EXPECT_STREQ(promptText, "you can't save if you aren't playing!\n\npress a key.");
    // Each prompt is closed with a key first, or it would swallow the key meant for the next
    // check.
    LF_PressMenuKey(KEY_SPACE);
    gameFlow.netGame = 1;
    LF_PressMenuKey(KEY_F3);
    EXPECT_STREQ(promptText, "you can't do load while in a net game!\n\npress a key.");
    LF_PressMenuKey(KEY_SPACE);
    LF_PressMenuKey(KEY_ESCAPE);
    LF_PressMenuKey(KEY_ENTER);
    EXPECT_STREQ(promptText, "you can't start a new game\nwhile in a network game.\n\npress a key.");
    LF_PressMenuKey(KEY_SPACE);
    gameFlow.netGame = 0;
    LF_PressMenuKey(KEY_F7);
    EXPECT_EQ(promptActive, 0) << "no game to end: only a sound";
}

TEST_F(ClassicMenus, EndGameReturnsToTheTitle)
{
    LF_PressMenuKey(KEY_ESCAPE);
    LF_PressMenuKey(KEY_ENTER);
    // This second Enter accepts the default skill, and the tic after it starts the level. F7 asks
    // its question only when a game is running.
    LF_PressMenuKey(KEY_ENTER);
    Tic();
    ASSERT_EQ(gameFlow.gameState, GS_LEVEL);
    LF_PressMenuKey(KEY_F7);
    ASSERT_EQ(promptActive, 1);
    LF_PressMenuKey('y', 'y');
    EXPECT_EQ(menuActive, 0);
    EXPECT_EQ(titleAdvancePending, 1) << "the tic loop shows the title next";
    EXPECT_EQ(statusBarPalette, 0);
}

}  // namespace
