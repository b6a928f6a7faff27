// Scroll pane: bars, keys, page keys, the wheel and keeping the selection in view.
#include <gtest/gtest.h>

#include "textui_fixture.h"

// Puts twelve one-line buttons in a scroll pane inside a window, then sends keys and mouse input
// and checks offsets, focus and screen cells. Offsets and positions are read straight from the
// widget structs, and they are up to date only after a paint, so tests call TS_DesktopPaint
// between input and check. Other tests measure a pane without a window and free it themselves.
struct Pane {
    TextWindow *window;
    ScrollPane *pane;
    TableWidget *table;
    Button *rows[12];
};

// The pane is 10 columns wide without its bar. The final paint lays everything out, so callers can
// use the positions at once.
static Pane MakePane(int height)
{
    Pane p;
    p.table = TS_TableCreate(1);
    for (int i = 0; i < 12; i++) {
        p.rows[i] = TS_ButtonCreate("row");
        TS_TableAdd(p.table, &p.rows[i]->widget);
    }
    p.pane = TS_ScrollPaneCreate(10, height, &p.table->widget);
    p.window = TS_WindowCreate(nullptr);
    TS_TableAdd(&p.window->table, &p.pane->widget);
    TS_DesktopPaint();
    return p;
}

TEST(ScrollPane, DownPastTheViewScrollsAndPageKeysMoveFar)
{
    TF_OpenScreen();
    Pane p = MakePane(5);
    TS_WidgetMeasure(&p.pane->widget);
    EXPECT_EQ(p.pane->widget.width, 11);   // a vertical bar
    EXPECT_EQ(p.pane->widget.height, 5);
    TS_DesktopPaint();
    const int top = p.pane->widget.y;
    EXPECT_EQ(TF_Char(p.pane->widget.x + 10, top), 24);
    EXPECT_EQ(TF_Char(p.pane->widget.x + 10, top + 4), 25);
    // Focus goes from row 0 to row 5. The view held rows 0 to 4, so it moves by just one line.
    for (int i = 0; i < 5; i++)
        TF_Keys({KEY_DOWNARROW});
    TS_DesktopPaint();
    EXPECT_TRUE(p.rows[5]->widget.focused);
    EXPECT_EQ(p.pane->y_offset, 1);
    EXPECT_EQ(p.rows[5]->widget.y, top + 4);   // its bottom row is the pane's last row
    // A page is the height less one: 5 + 4 = row 9, shown last at offset 5. Page up returns to row
    // 5, which that offset already shows at the top, so the view stays.
    TF_Keys({KEY_PAGEDOWN});
    TS_DesktopPaint();
    EXPECT_TRUE(p.rows[9]->widget.focused);     // at least 4 lines further
    EXPECT_EQ(p.rows[9]->widget.y, top + 4);
    TF_Keys({KEY_PAGEUP});
    TS_DesktopPaint();
    EXPECT_TRUE(p.rows[5]->widget.focused);
    EXPECT_EQ(p.rows[5]->widget.y, top);
}

TEST(ScrollPane, FittingChildShowsNoBars)
{
    TF_OpenScreen();
    Label *label = TS_LabelCreate("small");
    ScrollPane *pane = TS_ScrollPaneCreate(20, 5, &label->widget);
    TS_WidgetMeasure(&pane->widget);
    EXPECT_EQ(pane->widget.width, 20);
    EXPECT_EQ(pane->widget.height, 5);
    EXPECT_EQ(label->widget.width, 20);   // enlarged to the pane
    EXPECT_EQ(TS_WidgetFocusable(&pane->widget), 0);
    TS_WidgetFree(&pane->widget);
    Label *tall = TS_LabelCreate("1\n2\n3\n4\n5\n6");
    ScrollPane *hidden = TS_ScrollPaneCreate(20, 3, &tall->widget);
    TS_WidgetMeasure(&hidden->widget);
    EXPECT_EQ(TS_WidgetFocusable(&hidden->widget), 1);   // to scroll what is hidden
    // The result tells whether the pane moved: six lines in three rows go down one and back up.
    // The second up finds offset 0 and is left unhandled.
    EXPECT_EQ(TS_WidgetOnKey(&hidden->widget, KEY_DOWNARROW), 1);
    EXPECT_EQ(TS_WidgetOnKey(&hidden->widget, KEY_UPARROW), 1);
    EXPECT_EQ(TS_WidgetOnKey(&hidden->widget, KEY_UPARROW), 0);   // at the top
    TS_WidgetFree(&hidden->widget);
}

TEST(ScrollPane, WheelScrollsAcrossWhenOnlyWider)
{
    TF_OpenScreen();
    Label *wide = TS_LabelCreate("0123456789012345678901234567890123456789");
    ScrollPane *pane = TS_ScrollPaneCreate(10, 1, &wide->widget);
    TextWindow *w = TS_WindowCreate(nullptr);
    TS_TableAdd(&w->table, &pane->widget);
    TS_DesktopPaint();
    EXPECT_EQ(pane->widget.height, 2);   // a horizontal bar
    // The text fits in height, so the wheel moves it sideways instead, by 3 columns.
    TS_WidgetOnMouse(&pane->widget, pane->widget.x, pane->widget.y, TS_MOUSE_SCROLLDOWN);
    TS_DesktopPaint();
    EXPECT_EQ(pane->x_offset, 3);
    EXPECT_EQ(TF_Row(pane->widget.y, pane->widget.x, 10), "3456789012");
    EXPECT_EQ(TF_Char(pane->widget.x + 10, pane->widget.y), ' ');   // clipped to the pane
}

TEST(ScrollPane, BarClicksOfAThreeRowPane)
{
    TF_OpenScreen();
    // Rows count from the pane's top, where row 0 is the up arrow. Twelve rows in a pane of 6
    // allow offsets up to 6, and (6 x 3 + 2) / 3 = 6 reaches the end.
    struct Case { int height; int row; int offset; } cases[] = {
        {3, 1, 0},    // the one-cell track: no division by zero
        {3, 2, 1},    // the down arrow
        {6, 4, 6},    // track row 3 of 4: ((12 - 6) x 3 + 2) / 3
        {6, 1, 0},
    };
    for (auto &c : cases) {
        // Removes the window of the case before, so that the new pane is laid out on an empty
        // desktop.
        TF_CloseAllWindows();
        Pane p = MakePane(c.height);
        TS_WidgetOnMouse(&p.pane->widget, p.pane->widget.x + 10, p.pane->widget.y + c.row, TS_MOUSE_LEFT);
        TS_DesktopPaint();
        EXPECT_EQ(p.pane->y_offset, c.offset) << c.height << " row " << c.row;
    }
    TF_CloseAllWindows();
}
