// Table layout: spans, struts, separators, alignment, keyboard and mouse selection.
#include <gtest/gtest.h>

#include "textui_fixture.h"

// Builds tables from labels, buttons and struts and checks the grid, the computed layout and the
// way focus moves. A table begins with a row 0 of struts that carries the column widths, so the
// first child added is in row 1. Layout tests measure, place and arrange a table without a window,
// then read positions from the widget structs; a screen is opened where something is painted.
// Selection tests share a nested table from MakeGrid and ask Focused which button has the focus.
static TextWidget *W(Strut *s) { return &s->widget; }
static TextWidget *W(Label *l) { return &l->widget; }
static TextWidget *W(Button *b) { return &b->widget; }
static TextWidget *W(TableWidget *t) { return &t->widget; }

// Measuring comes first because arranging hands out the sizes it found. The position is set in
// between, as children are placed relative to it.
static void Layout(TableWidget *t, int x = 0, int y = 0)
{
    TS_WidgetMeasure(W(t));
    t->widget.x = x;
    t->widget.y = y;
    TS_WidgetArrange(W(t));
}

TEST(Table, NextRowSpansTheRestOfTheRow)
{
    Label *a = TS_LabelCreate("AAAAAAAA");
    Label *b = TS_LabelCreate("B");
    Label *c = TS_LabelCreate("CC");
    // The marker ends the row early, so A takes both columns and B starts row 2. The nullptr ends
    // the argument list.
    TableWidget *t = TS_TableCreateWith(2, W(a), TS_CELL_NEXT_ROW, W(b), W(c), nullptr);
    int cols, rows;
    TS_TableCellSpan(t, 0, 1, &cols, &rows);
    EXPECT_EQ(cols, 2);
    EXPECT_EQ(rows, 1);
    TS_TableCellSpan(t, 0, 2, &cols, &rows);
    EXPECT_EQ(cols, 1);
    Layout(t, 5, 3);
    // A's shortfall goes to the first column: 8 - (1 + 2) = 5 more
    EXPECT_EQ(b->widget.x, 5);
    // The first column is 1 + 5 = 6 wide, so C starts 6 columns right of the table's edge.
    EXPECT_EQ(c->widget.x, 5 + 6);
    EXPECT_EQ(b->widget.width, 6);
    EXPECT_EQ(a->widget.width, 8);
    EXPECT_EQ(b->widget.y, 4);
    EXPECT_EQ(t->widget.width, 8);
    EXPECT_EQ(t->widget.height, 2);
    TS_WidgetFree(W(t));
}

TEST(Table, CellSpanningRightAndDown)
{
    Label *big = TS_LabelCreate("1234567\n2\n3\n4");
    Label *r = TS_LabelCreate("R");
    Label *s = TS_LabelCreate("S");
    Label *u = TS_LabelCreate("U");
    // Row 1 is big, its right half and R; row 2 is big's lower half and S; row 3 is U alone. The
    // markers hold no widget, they only say which neighbour covers the cell.
    TableWidget *t = TS_TableCreateWith(3, W(big), TS_CELL_SPAN_RIGHT, W(r),
                                        TS_CELL_SPAN_DOWN, TS_CELL_SPAN_RIGHT, W(s),
                                        W(u), nullptr);
    int cols, rows;
    TS_TableCellSpan(t, 0, 1, &cols, &rows);
    EXPECT_EQ(cols, 2);
    EXPECT_EQ(rows, 2);
    TS_TableCellSpan(t, 0, 3, &cols, &rows);   // last, incomplete row: to its end
    EXPECT_EQ(cols, 3);
    TS_TableCellSpan(t, 1, 1, &cols, &rows);   // a marker
    // Zero columns tells a covered cell from one where a widget starts.
    EXPECT_EQ(cols, 0);
    // One entry per row, the strut row included, and one per column; the arrays must be at least
    // that large.
    int heights[4], widths[3];
    TS_TableMeasureGrid(t, heights, widths);
    EXPECT_EQ(widths[0], 7 - 0);   // shortfall of 7 on the first column only
    EXPECT_EQ(widths[1], 0);
    EXPECT_EQ(widths[2], 1);
    EXPECT_EQ(heights[1], 3);      // 4 lines over two rows of 1: the first gets 3 more
    EXPECT_EQ(heights[2], 1);
    TS_WidgetFree(W(t));
}

TEST(Table, SecondSeparatorReplacesTheFirst)
{
    TableWidget *t = TS_TableCreate(2);
    TS_TableAdd(t, W(TS_LabelCreate("x")));
    TS_TableAdd(t, &TS_SeparatorCreate("One")->widget);
    const int cells = t->cell_count;
    EXPECT_EQ(cells, 2 + 2 + 2);   // struts, x and its filled row, the separator row
    Separator *two = TS_SeparatorCreate("Two");
    TS_TableAdd(t, &two->widget);
    // Two separators in a row would leave an empty section, so the count stays and the second sits
    // in the first one's row.
    EXPECT_EQ(t->cell_count, cells);
    EXPECT_EQ(TS_TableCell(t, 0, 2), &two->widget);
    TS_WidgetFree(W(t));
}

TEST(Table, AlignmentInWiderCells)
{
    Label *wide = TS_LabelCreate("0123456789");
    Label *centre = TS_LabelCreate("abcd");
    Label *left = TS_LabelCreate("ef");
    Label *right = TS_LabelCreate("gh");
    TS_WidgetSetHAlign(W(centre), TS_ALIGN_CENTER);
    TS_WidgetSetHAlign(W(right), TS_ALIGN_RIGHT);
    TableWidget *t = TS_TableCreateWith(1, W(wide), W(centre), W(left), W(right), nullptr);
    Layout(t, 10, 0);
    // (10 - 4) / 2 = 3 columns of margin after the table's left edge at 10. The right-aligned
    // label starts at 10 + 10 - 2 = 18.
    EXPECT_EQ(centre->widget.x, 13);
    EXPECT_EQ(centre->widget.width, 4);
    EXPECT_EQ(left->widget.x, 10);
    EXPECT_EQ(left->widget.width, 10);   // widened to the cell
    EXPECT_EQ(right->widget.x, 18);
    TF_OpenScreen();
    TS_WidgetPaint(W(t));
    EXPECT_EQ(TF_Row(1, 10, 10), "   abcd   ");   // row 0 of struts has no height
    EXPECT_EQ(TF_Row(2, 10, 10), "ef        ");
    EXPECT_EQ(TF_Row(3, 10, 10), "        gh");
    TS_WidgetFree(W(t));
}

TEST(Table, StrutsSetMinimumColumnWidths)
{
    TableWidget *t = TS_TableCreate(2);
    // The widths are minimums held by the struts: one-character labels still give 12 + 3 = 15,
    // with the second column starting at 12.
    TS_TableSetColumnWidths(t, 12, 3);
    TS_TableAddList(t, W(TS_LabelCreate("a")), W(TS_LabelCreate("b")), nullptr);
    Layout(t);
    EXPECT_EQ(t->widget.width, 15);
    EXPECT_EQ(TS_TableCell(t, 1, 1)->x, 12);
    TS_WidgetFree(W(t));
}

struct Grid {
    TableWidget *outer, *inner;
    Button *b[6];
};

// outer (1 column): b0, inner table (2 columns: b1 b2 / b3 b4), b5
static Grid MakeGrid()
{
    Grid g;
    for (int i = 0; i < 6; i++) {
        char name[8];
        TS_BoundedFormat(name, sizeof(name), "b%i", i);
        g.b[i] = TS_ButtonCreate(name);
    }
    g.inner = TS_TableCreateWith(2, W(g.b[1]), W(g.b[2]), W(g.b[3]), W(g.b[4]), nullptr);
    g.outer = TS_TableCreateWith(1, W(g.b[0]), W(g.inner), W(g.b[5]), nullptr);
    // The order matters: focus is passed down to the selected child, so a selection must exist
    // before the table is focused.
    TS_WidgetFocusable(W(g.outer));   // selects the first focusable child, as a window's focus does
    TS_WidgetSetFocused(W(g.outer), 1);
    Layout(g.outer);
    return g;
}

// Gives the index of the focused button, or -1 if there is none. The 99 makes a test fail when an
// old focus was not taken away.
static int Focused(Grid &g)
{
    int found = -1;
    for (int i = 0; i < 6; i++)
        if (g.b[i]->widget.focused)
            found = found == -1 ? i : 99;   // 99: more than one
    return found;
}

TEST(Table, KeyboardSelectionThroughANestedTable)
{
    TF_OpenScreen();
    // The steps form one walk, each starting where the last one ended. Going up from b5 lands on
    // b4 rather than b1, because the inner table has kept its selection.
    struct Case { KeyCode key; bool shift; int handled; int focused; } steps[] = {
        {KEY_UPARROW,    false, 0, 0},   // nothing above
        {KEY_LEFTARROW,  false, 0, 0},
        {KEY_TAB,        false, 1, 1},   // into the inner table, its first child
        {KEY_RIGHTARROW, false, 1, 2},
        {KEY_DOWNARROW,  false, 1, 4},
        {KEY_TAB,        false, 1, 5},   // the inner table's edge: the outer one moves on
        {KEY_TAB,        false, 0, 5},   // nothing after the last
        {KEY_UPARROW,    false, 1, 4},
        {KEY_LEFTARROW,  false, 1, 3},
        {KEY_UPARROW,    false, 1, 1},
        {KEY_UPARROW,    false, 1, 0},
    };
    Grid g = MakeGrid();
    EXPECT_EQ(Focused(g), 0);
    for (auto &s : steps) {
        // An unhandled key must also leave the focus where it was.
        EXPECT_EQ(TS_WidgetOnKey(W(g.outer), s.key), s.handled) << s.key << " to " << s.focused;
        EXPECT_EQ(Focused(g), s.focused) << s.key;
    }
    TS_WidgetFree(W(g.outer));
}

TEST(Table, MouseSelectsTheClickedChild)
{
    Grid g = MakeGrid();
    TextWidget *target = W(g.b[4]);
    TS_WidgetOnMouse(W(g.outer), target->x, target->y, TS_MOUSE_RIGHT);
    EXPECT_EQ(Focused(g), 4);
    // A click outside the children must not clear the selection.
    TS_WidgetOnMouse(W(g.outer), 70, 20, TS_MOUSE_LEFT);   // nothing there
    EXPECT_EQ(Focused(g), 4);
    EXPECT_EQ(TS_TableFocusLeaf(g.outer), target);
    // The target is a grandchild, so the selection has to change in the outer table and in the
    // inner one.
    EXPECT_EQ(TS_TableFocusOn(g.outer, W(g.b[1])), 1);
    EXPECT_EQ(Focused(g), 1);
    TS_WidgetFree(W(g.outer));
}

TEST(Table, WithoutFocusableChildrenIsNotFocusable)
{
    TableWidget *t = TS_TableCreateWith(2, W(TS_LabelCreate("a")), W(TS_StrutCreate(3, 1)), nullptr);
    EXPECT_EQ(TS_WidgetFocusable(W(t)), 0);
    // Labels and struts take no focus, so the table has nowhere to go and leaves the key
    // unhandled.
    EXPECT_EQ(TS_WidgetOnKey(W(t), KEY_TAB), 0);
    TS_WidgetFree(W(t));
}

TEST(Table, MoreColumnsSpreadExistingChildren)
{
    Label *l = TS_LabelCreate("l");
    Label *r = TS_LabelCreate("r");
    TableWidget *t = TS_TableCreateWith(2, W(l), W(r), nullptr);
    // Two rows of 3 make 6 cells. The new cell beside r becomes a span marker, so r covers columns
    // 1 and 2 and no gap appears.
    TS_TableSetColumnCount(t, 3);
    EXPECT_EQ(t->cell_count, 6);
    EXPECT_EQ(TS_TableCell(t, 2, 0)->widget_class, TS_TableCell(t, 0, 0)->widget_class);   // a strut
    EXPECT_EQ(TS_TableCell(t, 2, 1), TS_CELL_SPAN_RIGHT);
    int cols, rows;
    TS_TableCellSpan(t, 1, 1, &cols, &rows);
    EXPECT_EQ(cols, 2);
    // r is gone after this call and must not be used; l and its strut are the two cells left.
    TS_TableSetColumnCount(t, 1);   // drops, and frees, the right-hand children
    EXPECT_EQ(t->cell_count, 2);
    EXPECT_EQ(TS_TableCell(t, 0, 1), &l->widget);
    TS_WidgetFree(W(t));
}

TEST(Table, ClearBodyKeepsTheStruts)
{
    TableWidget *t = TS_TableCreate(3);
    TS_TableSetColumnWidths(t, 4, 5, 6);
    TS_TableAddList(t, W(TS_LabelCreate("a")), W(TS_LabelCreate("b")), nullptr);
    TS_TableClearBody(t);
    EXPECT_EQ(t->cell_count, 3);
    Layout(t);
    // The widths live in the strut row, so 4 + 5 + 6 = 15 remains without any content.
    EXPECT_EQ(t->widget.width, 15);
    TS_WidgetFree(W(t));
}

TEST(Table, MoveSelectionByLines)
{
    TableWidget *t = TS_TableCreate(1);
    Button *b[10];
    for (int i = 0; i < 10; i++) {
        b[i] = TS_ButtonCreate("row");
        TS_TableAdd(t, W(b[i]));
    }
    // Row 1 is b[0] and row 10 is b[9], because of the struts in row 0.
    TS_TableSelectCell(t, 0, 1);
    EXPECT_EQ(TS_TableMoveSelection(t, 4), 1);
    EXPECT_EQ(t->selected_row, 5);
    EXPECT_EQ(TS_TableMoveSelection(t, 100), 1);   // ends at the last row
    EXPECT_EQ(t->selected_row, 10);
    // Already on the last row: no move is possible, and the result says so.
    EXPECT_EQ(TS_TableMoveSelection(t, 3), 0);
    EXPECT_EQ(TS_TableMoveSelection(t, -2), 1);
    EXPECT_EQ(t->selected_row, 8);
    TS_WidgetFree(W(t));
}

TEST(Table, LabelLinesAndColours)
{
    TF_OpenScreen();
    Label *label = TS_LabelCreate("one\n\xc3\xa9t\xc3\xa9\nthree");
    TS_WidgetMeasure(W(label));
    // Width counts characters, not bytes: "three" gives 5, while the second line has 3 characters
    // in 5 bytes.
    EXPECT_EQ(label->widget.width, 5);
    EXPECT_EQ(label->widget.height, 3);
    TS_LabelSetForeground(label, 14);
    TS_LabelSetBackground(label, 4);
    TS_WidgetSetHAlign(W(label), TS_ALIGN_RIGHT);
    label->widget.x = 2;
    label->widget.y = 1;
    // Wider than the text on purpose, so that there are 7 - 5 = 2 columns to align in.
    label->widget.width = 7;
    TS_WidgetPaint(W(label));
    // The lines move as one block of width 5, so "one" starts where "three" does and is not pushed
    // to the right edge by itself.
    EXPECT_EQ(TF_Row(1, 2, 7), "  one  ");
    EXPECT_EQ(TF_Row(2, 2, 7), std::string("  \x82t\x82  "));
    // Foreground 14 on background 4 makes 0x4e. The cell read is padding left of the text, so the
    // colours cover the full width.
    EXPECT_EQ(TF_Attr(2, 1), 0x4e);
    TS_WidgetFree(W(label));
}
