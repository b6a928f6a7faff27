// Input boxes, file selectors and spin controls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "textui_fixture.h"

// Counts "changed" signals for the tests below. It is set to 0 after the widget is set up, so only
// the keys under test count.
static int changes;

static void CountChange(TextWidget *, void *)
{
    changes++;
}

// A window holding the widget at its own width (a one-column window would widen it).
static TextWindow *Hold(TextWidget *w)
{
    TextWindow *window = TS_WindowCreate(nullptr);
    // The strut takes no space. It is there to give the row a second column, and the closing
    // nullptr ends the argument list.
    TS_TableAdd(&window->table, &TS_RowCreate(w, &TS_StrutCreate(0, 0)->widget, nullptr)->widget);
    TS_DesktopPaint();
    return window;
}

TEST(InputBox, LongTextShowsItsEnd)
{
    TF_OpenScreen();
    // The text is on the heap because the box works on the pointer itself and can leave a longer
    // string behind it. The test frees whatever text points to at the end.
    char *text = strdup("abcdefghijklmnopqrstuvwxyz0123");
    InputBox *box = TS_TextInputCreate(&text, 10);
    Hold(&box->widget);
    // The marker \xae stands for the cut-off beginning. With the last 9 characters it fills the 10
    // columns, and the blank after them is the column for the cursor.
    EXPECT_EQ(TF_Row(box->widget.y, box->widget.x, 11), std::string("\xae") + "vwxyz0123 ");
    TS_WidgetMeasure(&box->widget);   // its characters and a column for the cursor
    EXPECT_EQ(box->widget.width, 11);
    TF_Keys({KEY_ENTER});
    EXPECT_STREQ(box->buffer, text);   // editing starts with the whole text
    // Editing switches the keyboard to text mode. Each way out of editing has to switch it back,
    // or later keys would be read wrongly.
    EXPECT_EQ(TS_KeyMode(), TS_KEY_TEXT);
    TF_Keys({KEY_ESCAPE});
    EXPECT_EQ(TS_KeyMode(), TS_KEY_NORMAL);
    TF_CloseAllWindows();
    free(text);
}

TEST(InputBox, EditingKeys)
{
    TF_OpenScreen();
    // Enter starts editing at the end of the text and commits it; Escape drops the edit without a
    // signal. Characters beyond ASCII arrive as their code point plus 384, so 0xE9 + 384 is stored
    // as the two bytes c3 a9, and one Backspace removes both. A commit signals "changed" even when
    // the text came out the same.
    struct Case {
        const char *start;
        std::initializer_list<KeyCode> keys;
        const char *result;
        int changed;
    } cases[] = {
        {"abc",        {KEY_ENTER, 'd', KEY_ENTER},                     "abcd", 1},
        {"abc",        {KEY_ENTER, KEY_BACKSPACE, KEY_BACKSPACE, KEY_ENTER}, "a", 1},
        {"abc",        {KEY_ENTER, 'x', KEY_ESCAPE},                    "abc", 0},
        {"0123456789", {KEY_ENTER, 'x', 'y', KEY_ENTER},                "0123456789", 1},   // full
        {"ab",         {KEY_ENTER, 0xE9 + 384, KEY_ENTER},              "ab\xc3\xa9", 1},
        {"ab",         {KEY_ENTER, 0x20AC + 384, KEY_ENTER},            "ab", 1},   // no glyph
        {"ab",         {KEY_ENTER, KEY_TAB, KEY_LEFTARROW, KEY_F1, KEY_ENTER}, "ab", 1},
        {"caf\xc3\xa9", {KEY_ENTER, KEY_BACKSPACE, 'e', KEY_ENTER},    "cafe", 1},
    };
    for (auto &c : cases) {
        TF_CloseAllWindows();
        char *text = strdup(c.start);
        InputBox *box = TS_TextInputCreate(&text, 10);
        TS_Subscribe(&box->widget, "changed", CountChange, nullptr);
        Hold(&box->widget);
        changes = 0;
        TF_Keys(c.keys);
        EXPECT_STREQ(text, c.result) << c.start;
        EXPECT_EQ(changes, c.changed) << c.start;
        EXPECT_EQ(TS_DesktopWindowCount(), 1) << c.start;   // no key got past the box
        // The box points at text, so its window has to go before the string is freed.
        TF_CloseAllWindows();
        free(text);
    }
}

TEST(InputBox, DeleteEmptiesTheTextWithoutEditing)
{
    TF_OpenScreen();
    char *text = strdup("gone");
    InputBox *box = TS_TextInputCreate(&text, 8);
    // The result 0 says the key was not handled, although the text is already empty by then.
    EXPECT_EQ(TS_WidgetOnKey(&box->widget, KEY_DELETE), 0);
    EXPECT_STREQ(text, "");
    TS_WidgetFree(&box->widget);
    free(text);
}

TEST(InputBox, IntBoxCommitsTheLeadingNumber)
{
    TF_OpenScreen();
    // Editing a number starts with an empty field, which is why a plain Enter, Enter gives 0 and
    // not 99. Reading stops at the first character that can't belong to the number: 12abc gives
    // 12.
    struct Case { std::initializer_list<KeyCode> keys; int value; } cases[] = {
        {{KEY_ENTER, '1', '2', 'a', 'b', 'c', KEY_ENTER}, 12},
        {{KEY_ENTER, KEY_ENTER}, 0},
        {{KEY_ENTER, '-', '7', KEY_ENTER}, -7},
    };
    for (auto &c : cases) {
        TF_CloseAllWindows();
        int v = 99;
        InputBox *box = TS_IntInputCreate(&v, 6);
        Hold(&box->widget);
        EXPECT_EQ(TF_Row(box->widget.y, box->widget.x, 3), "99 ");
        TF_Keys(c.keys);
        EXPECT_EQ(v, c.value);
    }
    TF_CloseAllWindows();
}

TEST(InputBox, LosingTheFocusCommits)
{
    TF_OpenScreen();
    char *text = strdup("");
    InputBox *box = TS_TextInputCreate(&text, 8);
    TS_Subscribe(&box->widget, "changed", CountChange, nullptr);
    TextWindow *w = TS_WindowCreate(nullptr);
    TS_TableAddList(&w->table, &box->widget, &TS_ButtonCreate("next")->widget, nullptr);
    TS_DesktopPaint();
    changes = 0;
    TF_Keys({KEY_ENTER, 'h', 'i'});
    // The box is one row high, so the next row is the button. The click moves the focus there, and
    // losing the focus commits the edit without any Enter.
    TS_SetFakeMouseCell(box->widget.x, box->widget.y + 1);   // click the button below
    TF_Keys({TS_MOUSE_LEFT});
    EXPECT_STREQ(text, "hi");
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(box->editing);
    TF_CloseAllWindows();
    free(text);
}

// The user pointer is the window that holds the widget now sending the signal.
static void CloseOnChange(TextWidget *, void *window)
{
    TS_WindowClose(static_cast<TextWindow *>(window));
}

TEST(InputBox, ChangedCallbackMayCloseTheWindow)
{
    TF_OpenScreen();
    char *text = strdup("x");
    InputBox *box = TS_TextInputCreate(&text, 8);
    TextWindow *w = Hold(&box->widget);
    // After the signal the box may no longer exist, so the commit must have stored the text and
    // must restore the key mode without touching the box again. text and the key mode live outside
    // the box and can still be checked.
    TS_Subscribe(&box->widget, "changed", CloseOnChange, w);
    TF_Keys({KEY_ENTER, 'y', KEY_ENTER});   // the box is freed inside the commit
    EXPECT_EQ(TS_DesktopTop(), nullptr);
    EXPECT_STREQ(text, "xy");
    EXPECT_EQ(TS_KeyMode(), TS_KEY_NORMAL);
    free(text);
}

TEST(FileSelector, EditsALongPathInANarrowField)
{
    TF_OpenScreen();
    static const char *const extensions[] = {"wad", nullptr};
    char *path = strdup("/a/b");
    FileSelector *s = TS_FileSelectCreate(&path, 12, "Choose", extensions);
    TS_Subscribe(&s->widget, "changed", CountChange, nullptr);
    Hold(&s->widget);
    EXPECT_EQ(s->widget.width, 12);
    // A marker and a space take 2 of the 12 columns, which leaves 10 for the inner box.
    EXPECT_EQ(TF_Row(s->widget.y, s->widget.x, 6), std::string("\xf0 /a/b"));
    changes = 0;
    TF_Keys({KEY_ENTER});
    for (int i = 0; i < 40; i++)
        TF_Keys({'x'});
    TF_Keys({'$', '(', ')', ';', KEY_ENTER});   // kept as typed, never run
    // 4 characters were there and 40 + 4 were typed. The narrow field limits only what is shown,
    // not how long the path may get.
    EXPECT_EQ(strlen(path), 4u + 44u);
    EXPECT_EQ(std::string(path).substr(44), "$();");
    EXPECT_EQ(changes, 1);
    TS_DesktopPaint();
    // the inner box keeps a column for the text cursor
    EXPECT_EQ(TF_Row(s->widget.y, s->widget.x + 2, 10), std::string("\xae") + "xxxx$(); ");
    TF_CloseAllWindows();
    free(path);
}

TEST(SpinControl, FloatFieldAndLimits)
{
    TF_OpenScreen();
    float v = 2.5f;
    SpinControl *spin = TS_FloatSpinCreate(&v, 0.0f, 5.0f);
    Hold(&spin->widget);
    EXPECT_EQ(spin->widget.width, 8);
    EXPECT_EQ(TF_Row(spin->widget.y, spin->widget.x, 8), std::string("\x1b  2.5 \x1a"));
    v = 4.95f;
    // 4.95 plus a step of 0.1 would be 5.05, so the value is held at the limit, and a further step
    // leaves it there. One step back from 5.0 gives 4.9.
    TF_Keys({KEY_RIGHTARROW});
    EXPECT_FLOAT_EQ(v, 5.0f);
    TF_Keys({KEY_RIGHTARROW});
    EXPECT_FLOAT_EQ(v, 5.0f);
    TF_Keys({KEY_LEFTARROW});
    EXPECT_NEAR(v, 4.9f, 1e-5);
    TF_Keys({KEY_ENTER, '1', '.', '2', '5', KEY_ENTER});   // the field takes 3 characters
    // Only 1.2 was accepted; the 5 was the fourth character.
    EXPECT_NEAR(v, 1.2f, 1e-5);
    TF_CloseAllWindows();
}

TEST(SpinControl, IntEditingAndClamping)
{
    TF_OpenScreen();
    // Typing starts with an empty field: had the 50 stayed, the case with Backspace would end at
    // the limit and not at 7. Limits are applied on commit, so 123 becomes 100 and -5 becomes 0,
    // while Escape keeps the old 50.
    struct Case { std::initializer_list<KeyCode> keys; int value; int handled_last; } cases[] = {
        {{KEY_ENTER, '1', '2', '3', KEY_ENTER}, 100, 1},
        {{KEY_ENTER, '1', '2', '3', '4', KEY_ENTER}, 100, 1},   // the fourth digit does not fit
        {{KEY_ENTER, '-', '5', KEY_ENTER}, 0, 1},
        {{KEY_ENTER, '4', '2', KEY_ESCAPE}, 50, 1},
        {{KEY_ENTER, '4', KEY_BACKSPACE, '7', KEY_ENTER}, 7, 1},
        {{KEY_LEFTARROW}, 49, 1},
        {{'x'}, 50, 0},
    };
    for (auto &c : cases) {
        int v = 50;
        SpinControl *spin = TS_IntSpinCreate(&v, 0, 100);
        // There is no window here to hand out the focus, so it is set directly.
        TS_WidgetSetFocused(&spin->widget, 1);
        int handled = 0;
        for (KeyCode k : c.keys)
            handled = TS_WidgetOnKey(&spin->widget, k);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(handled, c.handled_last);
        TS_WidgetFree(&spin->widget);
    }
}

TEST(SpinControl, ClicksOnTheArrows)
{
    TF_OpenScreen();
    int v = 5;
    SpinControl *spin = TS_IntSpinCreate(&v, 0, 9);
    Hold(&spin->widget);
    // The first column holds the arrow that lowers the value and the last column the one that
    // raises it. Either mouse button works on them, and a click on the number between them changes
    // nothing.
    TS_WidgetOnMouse(&spin->widget, spin->widget.x, spin->widget.y, TS_MOUSE_LEFT);
    EXPECT_EQ(v, 4);
    TS_WidgetOnMouse(&spin->widget, spin->widget.x + spin->widget.width - 1, spin->widget.y, TS_MOUSE_RIGHT);
    EXPECT_EQ(v, 5);
    TS_WidgetOnMouse(&spin->widget, spin->widget.x + 3, spin->widget.y, TS_MOUSE_LEFT);
    EXPECT_EQ(v, 5);
    TF_CloseAllWindows();
}

TEST(SpinControl, WideValueDrawsFromTheStart)
{
    TF_OpenScreen();
    int v = 123456789;   // outside its range until changed
    SpinControl *spin = TS_IntSpinCreate(&v, 0, 9);
    Hold(&spin->widget);
    // The width comes from the range 0 to 9 and not from the value, so nine digits starting at x +
    // 2 run past the widget's right edge.
    EXPECT_EQ(spin->widget.width, 6);
    EXPECT_EQ(TF_Row(spin->widget.y, spin->widget.x + 2, 9), "123456789");
    // Written out in full with one decimal this would take 41 characters, far more than the buffer
    // holds, so the formatting has to cut it off.
    float huge = 3.0e38f;
    SpinControl *f = TS_FloatSpinCreate(&huge, -3.0e38f, 3.0e38f);
    Hold(&f->widget);   // formatting stays inside the 25-byte buffer
    EXPECT_LT(strlen(f->buffer), size_t(TS_SPIN_BUFFER));
    TF_CloseAllWindows();
}
