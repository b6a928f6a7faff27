// Buttons, check boxes, radio buttons, dropdown lists and conditional widgets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textui_fixture.h"

// Filled by Record and shared by the tests in this file, so a test clears it before the action it
// wants to observe.
static std::vector<std::string> events;

// The subscription's user pointer is the signal's own name, so the vector shows which signals
// fired and in what order.
static void Record(TextWidget *, void *name)
{
    events.push_back(static_cast<const char *>(name));
}

// A window holding one widget, painted so that the widget is placed and selected.
static TextWindow *Hold(TextWidget *w)
{
    // The returned window stays on the desktop with its widget; TF_CloseAllWindows is what gets
    // rid of it at the end of a case.
    TextWindow *window = TS_WindowCreate("Test");
    TS_TableAdd(&window->table, w);
    TS_DesktopPaint();
    return window;
}

TEST(Buttons, KeysAndClicks)
{
    TF_OpenScreen();
    int var = 5;
    int radio_var = 1;
    // Each case makes its own widget. The lambdas capture nothing so that they convert to a plain
    // function pointer, and the variable therefore has to come in as a parameter.
    struct Case {
        const char *what;
        TextWidget *(*make)(int *var);
        KeyCode key;
        int handled;
        int var_after;
        std::vector<std::string> events;
    } cases[] = {
        {"button enter", [](int *) { return &TS_ButtonCreate("B")->widget; }, KEY_ENTER, 1, 5, {"pressed"}},
        {"button space", [](int *) { return &TS_ButtonCreate("B")->widget; }, ' ', 0, 5, {}},
        {"button click", [](int *) { return &TS_ButtonCreate("B")->widget; }, TS_MOUSE_LEFT, 1, 5, {"pressed"}},
        {"check enter", [](int *v) { return &TS_CheckBoxCreate("C", v)->widget; }, KEY_ENTER, 1, 0, {"changed"}},
        {"check space", [](int *v) { return &TS_CheckBoxCreate("C", v)->widget; }, ' ', 1, 0, {"changed"}},
        {"check click", [](int *v) { return &TS_CheckBoxCreate("C", v)->widget; }, TS_MOUSE_LEFT, 1, 0, {"changed"}},
        {"check other", [](int *v) { return &TS_CheckBoxCreate("C", v)->widget; }, 'x', 0, 5, {}},
        {"radio new", [](int *v) { return &TS_RadioButtonCreate("R", v, 2)->widget; }, ' ', 1, 2, {"selected"}},
        {"radio same", [](int *v) { return &TS_RadioButtonCreate("R", v, 5)->widget; }, ' ', 1, 5, {}},
    };
    (void)radio_var;
    // The starting value 5 counts as checked because it isn't 0, so one toggle leaves 0. In "radio
    // same" the button already stands for 5: the key is still reported as handled, but no
    // "selected" follows because nothing changed.
    for (auto &c : cases) {
        TF_CloseAllWindows();
        var = 5;
        events.clear();
        TextWidget *w = c.make(&var);
        // Every widget is subscribed to all three signals, so one that emits a wrong or an extra
        // signal fails the comparison. Record only reads the text, which makes the const_cast
        // harmless.
        for (const char *signal : {"pressed", "changed", "selected"})
            TS_Subscribe(w, signal, Record, const_cast<char *>(signal));
        Hold(w);
        int handled;
        // A click has to pass through the window, which finds the widget from the mouse cell. That
        // needs the coordinates that Hold's paint assigned. Keys go straight to the widget.
        if (c.key == TS_MOUSE_LEFT) {
            TS_SetFakeMouseCell(w->x, w->y);
            handled = TS_WindowOnKey(TS_DesktopTop(), c.key);
            // Parks the pointer in the bottom right corner, away from the widget of the next case.
            TS_SetFakeMouseCell(79, 24);
        } else {
            handled = TS_WidgetOnKey(w, c.key);
        }
        EXPECT_EQ(handled, c.handled) << c.what;
        EXPECT_EQ(var, c.var_after) << c.what;
        EXPECT_EQ(events, c.events) << c.what;
    }
    TF_CloseAllWindows();
}

TEST(Buttons, CheckBoxMarks)
{
    TF_OpenScreen();
    int five = 5, zero = 0;
    CheckBox *plain = TS_CheckBoxCreate("Plain", &five);
    // The inverted box shows its mark while the variable is 0, so both boxes start out marked
    // although the values differ.
    CheckBox *inverted = TS_InvertedCheckBoxCreate("Inverted", &zero);
    TextWindow *w = TS_WindowCreate(nullptr);
    TS_TableAddList(&w->table, &plain->widget, &inverted->widget, nullptr);
    TS_DesktopPaint();
    EXPECT_EQ(TF_Row(plain->widget.y, plain->widget.x, 10), std::string("(\x07) Plain "));
    EXPECT_EQ(TF_Row(inverted->widget.y, inverted->widget.x, 13), std::string("(\x07) Inverted "));
    EXPECT_EQ(TF_Attr(plain->widget.x, plain->widget.y) & 15, 11);
    // The low four bits of an attribute are the foreground and the high four the background. The
    // label starts 4 columns in, after the brackets, the mark and a space.
    EXPECT_EQ(TF_Attr(plain->widget.x + 4, plain->widget.y) >> 4, 7);   // focused label
    TS_WidgetOnKey(&plain->widget, ' ');
    EXPECT_EQ(five, 0);
    // Toggling stores 0 or 1 and doesn't bring back the old value: 5 becomes 0, then 1.
    TS_WidgetOnKey(&plain->widget, ' ');
    EXPECT_EQ(five, 1);
    TS_WidgetOnKey(&inverted->widget, ' ');
    // TF_Row reads the screen, so the new state shows only after another paint.
    TS_DesktopPaint();
    EXPECT_EQ(TF_Row(inverted->widget.y, inverted->widget.x, 3), "( )");
}

TEST(Buttons, RadioButtonLeavesItsLastColumn)
{
    TF_OpenScreen();
    int v = 0;
    RadioButton *r = TS_RadioButtonCreate("Rad", &v, 0);
    TextWindow *w = TS_WindowCreate(nullptr);
    TS_TableAdd(&w->table, &r->widget);
    // The long label widens the column, and the radio button is stretched with it well past its
    // own text. The highlight then covers that width except for the last column.
    TS_TableAdd(&w->table, &TS_LabelCreate("a much longer label")->widget);
    TS_DesktopPaint();
    EXPECT_EQ(TF_Row(r->widget.y, r->widget.x, 8), std::string("(\x07) Rad "));
    const int last = r->widget.x + r->widget.width - 1;
    EXPECT_NE(TF_Attr(last - 1, r->widget.y), TF_Attr(last, r->widget.y));   // not highlighted
}

TEST(DropDown, UnknownValueShowsQuestionMarks)
{
    TF_OpenScreen();
    static const char *const labels[] = {"One", "Two", "Three"};
    // 7 is outside the three labels. The field is still as wide as "Three", the longest of them,
    // hence the two blanks after the question marks.
    int v = 7;
    DropDownList *list = TS_DropDownCreate(&v, labels, 3);
    TextWindow *w = Hold(&list->widget);
    EXPECT_EQ(TF_Row(list->widget.y, list->widget.x, 5), "???  ");
    TS_WidgetOnKey(&list->widget, KEY_ENTER);
    TextWindow *selector = TS_DesktopTop();
    ASSERT_NE(selector, w);
    TS_DesktopPaint();
    // With no current entry the middle one goes over the list: 3 / 2 = 1 entry above it and one
    // row for the border put the frame 2 rows higher. The focus falls on the first entry, so one
    // step down and Enter choose index 1.
    EXPECT_EQ(selector->frame_y, list->widget.y - 3 / 2 - 1);
    EXPECT_EQ(selector->frame_x, list->widget.x - 2);
    EXPECT_EQ(TS_TableFocusLeaf(&selector->table)->y, selector->frame_y + 1);   // the first entry
    events.clear();
    TS_Subscribe(&list->widget, "changed", Record, const_cast<char *>("changed"));
    TF_Keys({KEY_DOWNARROW, KEY_ENTER});
    EXPECT_EQ(v, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"changed"}));
    EXPECT_EQ(TS_DesktopTop(), w);
}

TEST(DropDown, SelectorPutsTheCurrentEntryOverTheList)
{
    TF_OpenScreen();
    static const char *const labels[] = {"Zero", "One", "Two"};
    int v = 2;
    DropDownList *list = TS_DropDownCreate(&v, labels, 3);
    Hold(&list->widget);
    TS_DropDownOpenSelector(list);
    TS_DesktopPaint();
    TextWidget *leaf = TS_TableFocusLeaf(&TS_DesktopTop()->table);
    // Entry 2 is current, so the selector is shifted until that entry lies exactly on the closed
    // list, in both row and column.
    EXPECT_EQ(leaf->y, list->widget.y);
    EXPECT_EQ(leaf->x, list->widget.x);
    TF_Keys({KEY_ESCAPE});   // closes the selector only
    EXPECT_EQ(v, 2);
    ASSERT_NE(TS_DesktopTop(), nullptr);
    TS_DropDownOpenSelector(list);
    // Cell (0, 1) lies outside the selector. The click closes that window alone, which leaves the
    // one holding the list.
    TS_SetFakeMouseCell(0, 1);   // a click outside closes it
    TF_Keys({TS_MOUSE_LEFT});
    EXPECT_EQ(TS_DesktopWindowCount(), 1);
}

TEST(DropDown, LongListNearTheBottomStartsAtRowTwo)
{
    TF_OpenScreen();
    // Static storage keeps the label texts alive for as long as the list and its selector may
    // point at them.
    static const char *labels[20];
    static char names[20][8];
    for (int i = 0; i < 20; i++) {
        TS_BoundedFormat(names[i], sizeof(names[i]), "L%i", i);
        labels[i] = names[i];
    }
    int v = 15;
    DropDownList *list = TS_DropDownCreate(&v, labels, 20);
    TextWindow *w = Hold(&list->widget);
    TS_WindowSetPosition(w, 0, 2, 10, 23);
    // The new position reaches the list's own coordinates only through a paint, and the selector
    // is placed from those coordinates.
    TS_DesktopPaint();
    TS_DropDownOpenSelector(list);
    TS_DesktopPaint();
    // Twenty entries and two border rows take 22 rows. Placing entry 15 over the list would run
    // off the bottom of the 25 rows, so the frame moves up to row 2 and ends on row 23.
    EXPECT_EQ(TS_DesktopTop()->frame_y, 2);
}

TEST(Conditional, HiddenChildTakesNoSpaceAndNoFocus)
{
    TF_OpenScreen();
    int mode = 0;
    Button *first = TS_ButtonCreate("first");
    Button *hidden = TS_ButtonCreate("hidden");
    Button *last = TS_ButtonCreate("last");
    // The child is shown while mode equals 1. Only the conditional goes into the table; the hidden
    // button is reached through it.
    Conditional *c = TS_ConditionalCreate(&mode, 1, &hidden->widget);
    TextWindow *w = TS_WindowCreate(nullptr);
    TS_TableAddList(&w->table, &first->widget, &c->widget, &last->widget, nullptr);
    TS_DesktopPaint();
    EXPECT_EQ(last->widget.y, first->widget.y + 1);
    // Tab passes over the hidden child and goes from the first button straight to the last.
    TF_Keys({KEY_TAB});
    EXPECT_TRUE(last->widget.focused);
    mode = 1;
    // The variable is read again during layout, so changing mode takes effect with this paint and
    // pushes the last button down a row.
    TS_DesktopPaint();
    EXPECT_EQ(last->widget.y, first->widget.y + 2);
    EXPECT_EQ(TF_Row(hidden->widget.y, hidden->widget.x, 6), "hidden");
    TF_Keys({KEY_UPARROW});
    EXPECT_TRUE(hidden->widget.focused);
}

TEST(Conditional, WidgetOrStrut)
{
    Button *b = TS_ButtonCreate("b");
    EXPECT_EQ(TS_WidgetOrStrut(1, &b->widget), &b->widget);
    TextWidget *strut = TS_WidgetOrStrut(0, &b->widget);   // b is freed
    // Width and height are set by measuring, so they can't be checked before this call.
    TS_WidgetMeasure(strut);
    EXPECT_EQ(strut->width, 0);
    EXPECT_EQ(strut->height, 0);
    // Only the strut is left to free. In the first call the same button came back, so there was
    // still just one widget to look after.
    TS_WidgetFree(strut);
}
