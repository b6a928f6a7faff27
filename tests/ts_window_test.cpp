// Windows: layout, position, action bar, keys to listeners, contents and actions, message windows.
#include <gtest/gtest.h>

#include <string>

#include "textui_fixture.h"

TEST(Window, UntitledWithoutActionsIsItsContentsPlusOne)
{
    TF_OpenScreen();
    TextWindow *w = TS_WindowCreate(nullptr);
    // A new window brings its own Close and Select actions, so all three slots are emptied first;
    // otherwise an action bar would add to the height checked below.
    for (int slot = 0; slot < 3; slot++)
        TS_WindowSetAction(w, slot, nullptr);
    TS_TableAdd(&w->table, &TS_LabelCreate("a\nb")->widget);
    TS_WindowArrange(w);
    EXPECT_EQ(w->frame_h, 1 + 2 + 1);    // the separator row on the top border, two lines
    EXPECT_EQ(TS_WindowWidget(w)->y, w->frame_y);
    TS_DesktopPaint();
    // Code page 437 draws the side border as 0xB3 and the bottom left corner as 192. The frame is
    // 5 wide here: border, pad, one letter, pad, border.
    EXPECT_EQ(TF_Row(w->frame_y + 1, w->frame_x, 5), std::string("\xb3 a \xb3"));
    EXPECT_EQ(TF_Char(w->frame_x, w->frame_y + 3), 192);
}

TEST(Window, WideActionsWidenTheContents)
{
    TF_OpenScreen();
    TextWindow *w = TS_WindowCreate("T");
    TS_TableAdd(&w->table, &TS_LabelCreate("x")->widget);
    TS_WindowArrange(w);
    // " ESC=Close " and " ENTER=Select " are 11 + 14 wide
    EXPECT_EQ(w->frame_w, 25 + 2);
    // The contents widget is 4 columns narrower than the frame, a border and a pad on each side:
    // 27 - 4 = 23.
    EXPECT_EQ(TS_WindowWidget(w)->width, 25 - 2);
    EXPECT_EQ(w->frame_h, 2 + 3 + 2);   // struts, separator, label; title; action bar
}

TEST(Window, PositionByAlignment)
{
    TF_OpenScreen();
    TextWindow *w = TS_WindowCreate(nullptr);
    // h and v say which edge of the frame x and y give: 0 is left or top, 2 is right or bottom, 1
    // the middle. The given cell belongs to the frame, so with x 79 and h 2 the sum frame_x +
    // frame_w is 80, one past it. The last two fields are read only when h is 2.
    struct Case { int h, v, x, y; int fx_plus_w, fy_plus_h; } cases[] = {
        {2, 2, 79, 23, 80, 24},   // bottom-right corner at 79, 23
        {0, 0, 3, 4, 3, 4},
    };
    for (auto &c : cases) {
        TS_WindowSetPosition(w, c.h, c.v, c.x, c.y);
        TS_WindowArrange(w);
        if (c.h == 2) {
            EXPECT_EQ(w->frame_x + w->frame_w, c.fx_plus_w);
            EXPECT_EQ(w->frame_y + w->frame_h, c.fy_plus_h);
        } else {
            EXPECT_EQ(w->frame_x, c.x);
            EXPECT_EQ(w->frame_y, c.y);
        }
    }
    TS_WindowSetPosition(w, 1, 1, 40, 12);
    TS_WindowArrange(w);
    // The halved width rounds down, so a frame of odd width has its middle column exactly on 40.
    EXPECT_EQ(w->frame_x, 40 - w->frame_w / 2);
    TS_DesktopPaint();   // a frame past the screen's edge paints without harm
}

static int listener_calls;

// A true result tells the window that the key is used up, so its actions don't see it. The counter
// rises for other keys too.
static int TakeEscape(TextWindow *, KeyCode key, void *)
{
    listener_calls++;
    return key == KEY_ESCAPE;
}

TEST(Window, EscapeClosesThroughTheLeftActionUnlessTakenFirst)
{
    TF_OpenScreen();
    TextWindow *w = TS_WindowCreate("Esc");
    TS_WindowSetKeyListener(w, TakeEscape, nullptr);
    listener_calls = 0;
    TF_Keys({KEY_ESCAPE});
    EXPECT_EQ(TS_DesktopTop(), w);
    EXPECT_EQ(listener_calls, 1);
    // With the listener gone, the same key reaches the left action. An empty desktop is the proof
    // that the window closed, and w isn't used after that.
    TS_WindowSetKeyListener(w, nullptr, nullptr);
    TF_Keys({KEY_ESCAPE});
    EXPECT_EQ(TS_DesktopTop(), nullptr);
}

static int presses;

// Shared by several tests, each of which sets presses to 0 before it sends input.
static void Count(TextWidget *, void *)
{
    presses++;
}

TEST(Window, EnterGoesToTheSelectedChildFirst)
{
    TF_OpenScreen();
    TextWindow *w = TS_WindowCreate("Enter");
    Button *button = TS_ButtonCreateWithAction("Go", Count, nullptr);
    TS_TableAdd(&w->table, &button->widget);
    TS_DesktopPaint();   // the selection moves onto the button
    presses = 0;
    TF_Keys({KEY_ENTER});
    EXPECT_EQ(presses, 1);   // the Select action never saw it
    TS_TableAdd(&w->table, &TS_LabelCreate("only text")->widget);
    // This window lies on top of the one with the button. If its unused Enter leaked down to the
    // lower window, presses would become 2.
    TextWindow *plain = TS_WindowCreate("Plain");
    TS_TableAdd(&plain->table, &TS_LabelCreate("nothing to select")->widget);
    TF_Keys({KEY_ENTER});   // handled by the Select action, which finds nothing either
    EXPECT_EQ(presses, 1);
}

TEST(Window, ActionKeysIgnoreLetterCase)
{
    TF_OpenScreen();
    TextWindow *w = TS_WindowCreate("Keys");
    WindowAction *a = TS_ActionCreate('m', "More");
    TS_Subscribe(&a->widget, "pressed", Count, nullptr);
    TS_WindowSetAction(w, TS_ACTION_CENTER, &a->widget);
    presses = 0;
    // The result is 1 when the window used the key and 0 when nothing wanted it.
    EXPECT_EQ(TS_WindowOnKey(w, 'M'), 1);
    EXPECT_EQ(TS_WindowOnKey(w, 'm'), 1);
    EXPECT_EQ(TS_WindowOnKey(w, 'n'), 0);
    EXPECT_EQ(presses, 2);
    // Arranging gives the action its cell, which the fake mouse needs before it can point there.
    TS_WindowArrange(w);
    TS_SetFakeMouseCell(a->widget.x + 1, a->widget.y);
    EXPECT_EQ(TS_WindowOnKey(w, TS_MOUSE_LEFT), 1);
    EXPECT_EQ(presses, 3);
    EXPECT_EQ(TF_PaintedRow(a->widget.y, a->widget.x, a->widget.width), " M=More ");
    EXPECT_EQ(TF_Attr(a->widget.x + 1, a->widget.y) >> 4, 0);   // dark under the mouse
    TS_SetFakeMouseCell(0, 12);
    EXPECT_EQ(TS_WindowOnKey(w, TS_MOUSE_LEFT), 0);   // outside the window
}

static int changes;

static void CountChange(TextWidget *, void *)
{
    changes++;
}

TEST(Window, ClickingAnActionCommitsAnEditFirst)
{
    TF_OpenScreen();
    // The box edits the string through the address of this pointer, so the text must be on the
    // heap and is freed through the same pointer at the end.
    char *text = strdup("old");
    TextWindow *w = TS_WindowCreate("Edit");
    InputBox *box = TS_TextInputCreate(&text, 10);
    TS_Subscribe(&box->widget, "changed", CountChange, nullptr);
    TS_TableAdd(&w->table, &box->widget);
    WindowAction *a = TS_ActionCreate('x', "Act");
    TS_Subscribe(&a->widget, "pressed", Count, nullptr);
    TS_WindowSetAction(w, TS_ACTION_CENTER, &a->widget);
    TS_DesktopPaint();
    changes = presses = 0;
    // Enter starts the edit and the letters go after the old text. The 6 bytes of "oldnew" stay
    // below the limit of 10.
    TF_Keys({KEY_ENTER, 'n', 'e', 'w'});
    EXPECT_TRUE(box->editing);
    TS_SetFakeMouseCell(a->widget.x + 2, a->widget.y);
    // One click has two effects, in this order: the edit is committed, raising "changed" once, and
    // then the action is pressed.
    TF_Keys({TS_MOUSE_LEFT});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(presses, 1);
    EXPECT_STREQ(text, "oldnew");
    EXPECT_FALSE(box->editing);
    EXPECT_EQ(TS_KeyMode(), TS_KEY_NORMAL);
    // The box still holds the address of text, so the windows go before the string is freed.
    TF_CloseAllWindows();
    free(text);
}

TEST(Window, MessageWindowKeepsTheFirst255Bytes)
{
    TF_OpenScreen();
    std::string text(300, 'x');
    // Index 254 is the 255th byte, the last one kept, so finding the E there shows that the cut
    // falls just behind it.
    text[254] = 'E';
    TextWindow *w = TS_MessageWindow("Long", "%s", text.c_str());
    // The cast works only while the widget is at the start of Label.
    Label *label = reinterpret_cast<Label *>(TS_TableCell(&w->table, 0, 2));
    EXPECT_EQ(strlen(label->text), 255u);
    EXPECT_EQ(label->text[254], 'E');
    EXPECT_EQ(w->actions[TS_ACTION_LEFT], nullptr);
    EXPECT_EQ(w->actions[TS_ACTION_RIGHT], nullptr);
    ASSERT_NE(w->actions[TS_ACTION_CENTER], nullptr);
    TF_Keys({KEY_ESCAPE});   // its Close action
    EXPECT_EQ(TS_DesktopTop(), nullptr);
}

static int closed;

static void CountClosed(TextWidget *, void *)
{
    closed++;
}

TEST(Window, CloseTellsSubscribersFirst)
{
    TF_OpenScreen();
    TextWindow *w = TS_WindowCreate("Bye");
    closed = 0;
    TS_Subscribe(TS_WindowWidget(w), "closed", CountClosed, nullptr);
    TS_WindowClose(w);
    EXPECT_EQ(closed, 1);
}

TEST(Window, TitledSeparatorFirstShowsOnTheTitleDivider)
{
    TF_OpenScreen();
    TextWindow *w = TS_WindowCreate("Win");
    TS_TableAdd(&w->table, &TS_SeparatorCreate("Part")->widget);
    TS_TableAdd(&w->table, &TS_LabelCreate("contents here")->widget);
    TS_DesktopPaint();
    // Row 0 of the frame is the top border, row 1 the title and row 2 the divider. 195 and 180 are
    // the tees that join it to the left and right borders, so the separator's text has to sit
    // inside the divider and leave both ends intact.
    const int divider = w->frame_y + 2;
    EXPECT_EQ(TF_Row(divider, w->frame_x + 2, 6), " Part ");
    EXPECT_EQ(TF_Char(w->frame_x, divider), 195);
    EXPECT_EQ(TF_Char(w->frame_x + w->frame_w - 1, divider), 180);
}
