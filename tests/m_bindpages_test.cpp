/*
 * Drives the key and mouse binding pages as a player would: LF_ShowMenuPage opens a page at a row,
 * and LF_PressMenuKey sends one key and returns 1 if the menus used it up or 0 if it goes on to
 * the game. Enter on a binding row starts a capture, and the next key or button ends it by being
 * bound, refused or treated as a cancel. Bindings, menu state and the screen buffer are globals,
 * so the fixture restores the bindings around each test and loops over cases restore them again.
 */
#include <cstring>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "am_map.h"
#include "g_input.h"
#include "level_fixture.h"

#include "ct_chat.h"
#include "g_game.h"
#include "i_input.h"
#include "i_system.h"
#include "m_bindpages.h"
#include "m_classic.h"
#include "m_menu.h"
#include "m_settings.h"
#include "st_cheat.h"
#include "v_video.h"

namespace {

class Bindings : public ::testing::Test {
protected:
    void SetUp() override
    {
        V_ResetForTest();
        // A skip returns from SetUp at once and the test body does not run, but TearDown still
        // does, so TearDown must work without M_Init having been called.
        if (!LF_StartProjectIwad(QEL_BINARY_DIR, 64 << 20))
            GTEST_SKIP() << "the project's IWAD is not built";
        LF_ResetGameFlow();
        gameFlow.gameState = GS_TITLESCREEN;
        CT_Init();
        M_Init();
        menuActive = 1;
        promptActive = 0;
        M_ResetKeyBindings(key_menu_confirm);
        M_ResetMouseBindings(key_menu_confirm);
    }
    void TearDown() override
    {
        // The bindings outlive the test, and a failed ASSERT can leave a prompt or a capture open,
        // so both are put back here for the next test.
        M_ResetKeyBindings(key_menu_confirm);
        M_ResetMouseBindings(key_menu_confirm);
        menuActive = promptActive = 0;
        keyCaptureActive = mouseCaptureActive = 0;
        LF_ResetGameFlow();
    }
};

TEST_F(Bindings, BindIdsNameTheirVariables)
{
    // 110 and 1009 lie just past the last ids checked in their groups and must give a null
    // pointer. Mouse buttons go through the same lookup as keys, and ids such as 708 point at one
    // element of an array.
    struct Case { int32_t id; KeyCode *variable; } cases[] = {
        {100, &key_up},           {107, &key_strafe},        {108, &key_fire},     {109, &key_use},
        {200, &key_qel_menu},     {204, &key_qel_spectator}, {209, &key_qel_notarget},
        {302, &key_qel_clearmax}, {308, &key_qel_kopi},      {408, &key_prevweapon}, {409, &key_nextweapon},
        {505, &key_qel_map_rotate}, {611, &key_spy},         {704, &key_multi_msg},
        {708, &key_multi_msgplayer[3]}, {1000, &mouseb_fire}, {1008, &mouseb_nextweapon},
    };
    for (const Case &c : cases)
        EXPECT_EQ(M_BindingVariable(c.id), c.variable) << c.id;
    EXPECT_EQ(M_BindingVariable(110), nullptr);
    EXPECT_EQ(M_BindingVariable(1009), nullptr);
}

TEST_F(Bindings, CaptureBindsAndTakesTheKeyFromOthers)
{
    // A key is taken from another binding only where the two would clash. 'w' bound to strafe left
    // clears key_up. 'g' bound to fire leaves the automap's grid key alone, yet 'r' bound on the
    // automap page is taken from key_qel_map_rotate. The chat keys behave likewise: 'g' is lost on
    // their own page, 'b' is kept when bound from the movement page.
    struct Case {
        MenuRecord *page;
        int32_t     row;
        KeyCode     key;
        KeyCode    *bound;
        KeyCode    *loser;        // the variable that held the key, or none
        KeyCode     loserAfter;
    } cases[] = {
        {&keyBindingPages[0], 4, 'w', &key_strafeleft, &key_up, 0},
        {&keyBindingPages[0], 0, KEY_TAB, &key_up, &key_map_toggle, KEY_TAB},     // the automap keeps it
        {&keyBindingPages[4], 0, 'r', &key_map_toggle, &key_qel_map_rotate, 0},   // on the automap page
        {&keyBindingPages[0], 9, 'g', &key_fire, &key_map_grid, 'g'},
        {&keyBindingPages[6], 5, 'g', &key_multi_msg, &key_multi_msgplayer[0], 0},
        {&keyBindingPages[0], 1, 'b', &key_down, &key_multi_msgplayer[2], 'b'},    // not on its page
        {&keyBindingPages[0], 10, KEY_ENTER, &key_use, &key_message_refresh, 0},    // Enter can be bound
        {&keyBindingPages[3], 9, KEY_BACKSPACE, &key_nextweapon, nullptr, 0},
        {&keyBindingPages[0], 2, '-', &key_left, &key_menu_decscreen, '-'},        // other keys may share
    };
    for (const Case &c : cases) {
        // Without this reset a case would start from the bindings of the one before: 'g' is on
        // key_fire after the fourth case, while the fifth expects a chat key to hold it.
        M_ResetKeyBindings(key_menu_confirm);
        LF_ShowMenuPage(c.page, c.row);
        EXPECT_EQ(LF_PressMenuKey(KEY_ENTER), 1);
        EXPECT_EQ(keyCaptureActive, 1);
        EXPECT_EQ(LF_PressMenuKey(c.key), 1);
        EXPECT_EQ(keyCaptureActive, 0);
        EXPECT_EQ(*c.bound, c.key) << c.page->items[c.row].name;
        // The Backspace case names no loser, so only the new binding is checked there.
        if (c.loser != nullptr) {
            EXPECT_EQ(*c.loser, c.loserAfter) << c.page->items[c.row].name << " key " << c.key;
        }
    }
}

TEST_F(Bindings, EscapeCancelsAndReachesTheGame)
{
    LF_ShowMenuPage(&keyBindingPages[0], 0);
    LF_PressMenuKey(KEY_ENTER);
    InputEvent mouse{EV_MOUSE, 1, 0, 0, 0};
    EXPECT_EQ(M_HandleEvent(&mouse), 0);
    EXPECT_EQ(keyCaptureActive, 1) << "mouse events leave a key capture waiting";
    // Escape is not bound but returned as unused, and key_up keeps its default.
    EXPECT_EQ(LF_PressMenuKey(KEY_ESCAPE), 0);
    EXPECT_EQ(keyCaptureActive, 0);
    EXPECT_EQ(key_up, 'w');
}

TEST_F(Bindings, BindingsThatWouldLockTheMenusAreRefused)
{
    struct Case { MenuRecord *page; int32_t row; KeyCode key; KeyCode *variable; bool refused; } cases[] = {
        {&keyBindingPages[1], 0, KEY_ENTER,     &key_qel_menu,        true},
        {&keyBindingPages[1], 0, KEY_UPARROW,   &key_qel_menu,        true},
        {&keyBindingPages[1], 0, KEY_BACKSPACE, &key_qel_menu,        true},
        {&keyBindingPages[1], 0, 'k',           &key_qel_menu,        false},
        {&keyBindingPages[6], 1, KEY_DOWNARROW, &key_menu_screenshot, true},
        {&keyBindingPages[5], 10, KEY_ENTER,    &key_menu_gamma,      true},
        {&keyBindingPages[5], 1, KEY_ENTER,     &key_menu_save,       false},   // only the closed menus see it
        {&keyBindingPages[0], 0, KEY_ENTER,     &key_up,              false},
    };
    for (const Case &c : cases) {
        M_ResetKeyBindings(key_menu_confirm);
        // Must be read after the reset, since a refused key has to leave exactly this value
        // behind.
        const KeyCode before = *c.variable;
        LF_ShowMenuPage(c.page, c.row);
        LF_PressMenuKey(KEY_ENTER);
        // A refused key is still used up, so it does not act on the menu or the game as well.
        EXPECT_EQ(LF_PressMenuKey(c.key), 1);
        EXPECT_EQ(keyCaptureActive, 0);
        EXPECT_EQ(*c.variable, c.refused ? before : c.key) << c.page->items[c.row].name << " key " << c.key;
        EXPECT_EQ(M_BindingNotice() != nullptr, c.refused) << c.page->items[c.row].name << " key " << c.key;
        if (c.refused) {
            // 13 is Enter, the default of key_message_refresh. The refusal has to be decided
            // before the key is taken from its holder, or that binding would be lost for nothing.
            EXPECT_EQ(key_message_refresh, 13) << "a refused key is taken from no one";
        }
    }

    // With the menu key moved by the configuration file, its hot keys may not take it.
    key_menu_activate = 'p';
    // This reset restores the other bindings but is expected to leave key_menu_activate at 'p'.
    // That is why 'p' is refused below, key_menu_quit stays at 196, and the test puts Escape back
    // by hand.
    M_ResetKeyBindings(key_menu_confirm);
    LF_ShowMenuPage(&keyBindingPages[5], 9);
    LF_PressMenuKey(KEY_ENTER);
    LF_PressMenuKey('p');
    EXPECT_EQ(key_menu_quit, 196);
    key_menu_activate = KEY_ESCAPE;
}

TEST_F(Bindings, DeleteClearsOnlyBindingRows)
{
    LF_ShowMenuPage(&keyBindingPages[0], 0);
    EXPECT_EQ(LF_PressMenuKey(KEY_DELETE), 1);
    EXPECT_EQ(key_up, 0);
    currentRow = 8;   // the heading
    // The key is used up although a heading has nothing to clear; key_fire, one row below, must be
    // untouched.
    EXPECT_EQ(LF_PressMenuKey(KEY_DELETE), 1);
    EXPECT_EQ(key_fire, 157);
    LF_ShowMenuPage(&mouseBindingPage, 1);
    EXPECT_EQ(LF_PressMenuKey(KEY_DELETE), 1);
    // An unbound mouse button is -1 and not 0 as for keys, because button 0 is a real button and
    // the default for fire.
    EXPECT_EQ(mouseb_forward, -1);
    currentRow = 10;
    EXPECT_EQ(LF_PressMenuKey(KEY_DELETE), 1);
    EXPECT_EQ(mouseb_fire, 0);
}

TEST_F(Bindings, PagesFlipAroundAndTheMousePageDoesNot)
{
    LF_ShowMenuPage(&keyBindingPages[6], 3);
    // Flipping returns 0 although the page changes. From page 6 it wraps to page 0, and the row
    // left behind is stored in lastRow, so that coming back lands on row 3 again.
    EXPECT_EQ(LF_PressMenuKey(KEY_PAGEDOWN), 0);
    EXPECT_EQ(currentMenu, &keyBindingPages[0]);
    EXPECT_EQ(keyBindingPages[6].lastRow, 3);
    EXPECT_EQ(LF_PressMenuKey(KEY_PAGEUP), 0);
    EXPECT_EQ(currentMenu, &keyBindingPages[6]);
    EXPECT_EQ(currentRow, 3);
    LF_PressMenuKey(KEY_RIGHTARROW);
    EXPECT_EQ(currentMenu, &keyBindingPages[0]);
    LF_PressMenuKey(KEY_LEFTARROW);
    EXPECT_EQ(currentMenu, &keyBindingPages[6]);
    LF_ShowMenuPage(&mouseBindingPage, 0);
    LF_PressMenuKey(KEY_PAGEDOWN);
    EXPECT_EQ(currentMenu, &mouseBindingPage);
}

TEST_F(Bindings, MouseCaptureTakesTheLastButton)
{
    // the menus ignore the mouse until the first tic has passed
    while (I_TicsSinceStart() < 1)
        SDL_Delay(5);
    LF_ShowMenuPage(&mouseBindingPage, 4);
    LF_PressMenuKey(KEY_ENTER);
    EXPECT_EQ(mouseCaptureActive, 1);
    // The event carries only a mask of held buttons, here 1 << 2 = 4. The number that gets bound
    // is taken from lastMouseButton, so the test sets it to match.
    lastMouseButton = 2;
    InputEvent click{EV_MOUSE, 1 << 2, 0, 0, 0};
    EXPECT_EQ(M_HandleEvent(&click), 1);
    EXPECT_EQ(mouseCaptureActive, 0);
    EXPECT_EQ(mouseb_use, 2);
    EXPECT_EQ(mouseb_forward, -1) << "taken from move forward";

    // a key cancels the capture and reaches the game
    LF_ShowMenuPage(&mouseBindingPage, 0);
    LF_PressMenuKey(KEY_ENTER);
    // Returned as unused, and fire keeps button 0.
    EXPECT_EQ(LF_PressMenuKey('x'), 0);
    EXPECT_EQ(mouseCaptureActive, 0);
    EXPECT_EQ(mouseb_fire, 0);
}

TEST_F(Bindings, ResetAfterYesRestoresDefaultsAndKeepsThePage)
{
    // The two changed keys belong to different pages, neither of them the page shown, so the reset
    // must cover the keyboard bindings as a whole.
    key_up = 0;
    key_map_toggle = 'x';
    LF_ShowMenuPage(&keyBindingPages[6], 11);
    LF_PressMenuKey(KEY_ENTER);
    ASSERT_EQ(promptActive, 1);
    EXPECT_STREQ(promptText, "RESET KEYBOARD BINDINGS TO DEFAULT VALUES?\n\npress y or n.");
    // Any reset before the answer would show here: key_up must still be 0, and the menu stays open
    // so that Enter can ask again.
    LF_PressMenuKey('n');
    EXPECT_EQ(key_up, 0);
    EXPECT_EQ(menuActive, 1);
    LF_PressMenuKey(KEY_ENTER);
    LF_PressMenuKey('y');
    EXPECT_EQ(key_up, 'w');
    EXPECT_EQ(key_map_toggle, KEY_TAB);
    EXPECT_EQ(menuActive, 1);
    EXPECT_EQ(currentMenu, &keyBindingPages[6]);

    mouseb_fire = 5;
    LF_ShowMenuPage(&mouseBindingPage, 10);
    LF_PressMenuKey(KEY_ENTER);
    LF_PressMenuKey('y');
    EXPECT_EQ(mouseb_fire, 0);
    EXPECT_EQ(mouseb_prevweapon, 4);
    EXPECT_EQ(menuActive, 1);
}

TEST_F(Bindings, ValuesShowNamesAndColours)
{
    struct Case { KeyCode key; const char *name; } names[] = {
        {'w', "W"}, {'7', "7"}, {127, "BACKSP"}, {184, "ALT"}, {'`', "TILDE"}, {215, "F11"}, {200, nullptr},
    };
    for (const Case &c : names) {
        if (c.name == nullptr) {
            EXPECT_EQ(M_KeyName(c.key), nullptr);
        } else {
            EXPECT_STREQ(M_KeyName(c.key), c.name);
        }
    }

    // The drawn value equals its text drawn alone in the expected table.
    auto band = [](int32_t y) {
        // Copies the eight pixel rows from y down. A copy is needed because the next drawing goes
        // into the same buffer.
        return std::vector<uint8_t>(ScreenBuffer + y * SCREENWIDTH, ScreenBuffer + (y + 8) * SCREENWIDTH);
    };
    // Draws the reference from a cleared buffer in the page's order: darkening first, so that the
    // text is not darkened, then heading and value. The value is aligned right, its last pixel
    // column ending at x 272 whatever its width.
    auto expect = [&](int32_t y, const char *text, int32_t table) {
        memset(ScreenBuffer, 0, SCREENBYTES);
        M_DarkenScreen();
        M_DrawSmallTextCentered(27, "MOVEMENT", M_TextColor(32));
        M_DrawSmallTextTinted(272 - M_SmallTextWidth(text), y, text, M_TextColor(table));
        return band(y);
    };
    // A bound key's table follows the fade: 22 + 3 = 25. An unbound one has just two looks, 10 at
    // rest and 11 while fading, so a fade of 5 still gives 11.
    struct Drawn { KeyCode up; int16_t fade; const char *text; int32_t table; } drawn[] = {
        {'w', 0, "W",   22},
        {'w', 3, "W",   25},
        {0,   0, "---", 10},
        {0,   5, "---", 11},
        {200, 0, "---", 22},   // bound, though the name table has no name for it
    };
    for (const Drawn &d : drawn) {
        // Row 14 is selected to keep the cursor off row 0, whose fade is set by the case.
        LF_ShowMenuPage(&keyBindingPages[0], 14);
        key_up = d.up;
        keyBindingPages[0].items[0].highlightFade = d.fade;
        memset(ScreenBuffer, 0, SCREENBYTES);
        M_DrawKeyBindingsPage();
        const auto got = band(36);
        EXPECT_EQ(got, expect(36, d.text, d.table)) << d.up << " fade " << d.fade;
    }
    LF_ShowMenuPage(&keyBindingPages[0], 0);
    LF_PressMenuKey(KEY_ENTER);
    memset(ScreenBuffer, 0, SCREENBYTES);
    M_DrawKeyBindingsPage();
    EXPECT_EQ(band(36), expect(36, "?", 32)) << "the waiting row";
    // Ends the capture, which would otherwise stay open at the end of the test.
    LF_PressMenuKey(KEY_ESCAPE);
}

}  // namespace
