// Scroll pane.
#include "ts_scroll.h"

#include <cstdlib>

#include "ts_draw.h"
#include "ts_screen.h"
#include "ts_table.h"

// Shows part of a larger child by placing the child at the pane's own position minus the scroll
// offsets and clipping it while it paints. Measuring fixes the view size, arranging clamps the
// offsets and positions the child, and painting and input rely on both having run. Keys go to the
// child first and scroll the pane only if left unhandled. Input handlers merely change x_offset
// and y_offset, sometimes past the limits, so a change shows after the next arrange.
static ScrollPane *AsPane(TextWidget *w)
{
    return reinterpret_cast<ScrollPane *>(w);
}

static bool HasVBar(ScrollPane *p)
{
    return p->child != nullptr && p->child->height > p->view_h;
}

static bool HasHBar(ScrollPane *p)
{
    return p->child != nullptr && p->child->width > p->view_w;
}

// Needs a child; callers check for null first. A child 100 wide in a view 76 wide can scroll by at
// most 24.
static int MaxX(ScrollPane *p)
{
    return p->child->width > p->view_w ? p->child->width - p->view_w : 0;
}

static int MaxY(ScrollPane *p)
{
    return p->child->height > p->view_h ? p->child->height - p->view_h : 0;
}

// A followed axis takes the child's measured size as its view, so it gets no bar. Bars lie outside
// the view: a 40x10 view onto a 40x30 child makes the pane 41x10.
static void PaneMeasure(TextWidget *w)
{
    ScrollPane *p = AsPane(w);
    p->view_w = p->request_w;
    p->view_h = p->request_h;
    if (p->child == nullptr) {
        w->width = p->follow_w ? 0 : p->view_w;
        w->height = p->follow_h ? 0 : p->view_h;
        return;
    }
    TS_WidgetMeasure(p->child);
    if (p->follow_w)
        p->view_w = p->child->width;
    if (p->follow_h)
        p->view_h = p->child->height;
    w->width = p->view_w + (HasVBar(p) ? 1 : 0);
    w->height = p->view_h + (HasHBar(p) ? 1 : 0);
    // A child smaller than the view is stretched to fill it. Equal sizes do not count as overflow,
    // so this brings up no bar.
    if (p->child->width < p->view_w)
        p->child->width = p->view_w;
    if (p->child->height < p->view_h)
        p->child->height = p->view_h;
}

static void ClampOffsets(ScrollPane *p)
{
    if (p->x_offset > MaxX(p))
        p->x_offset = MaxX(p);
    if (p->x_offset < 0)
        p->x_offset = 0;
    if (p->y_offset > MaxY(p))
        p->y_offset = MaxY(p);
    if (p->y_offset < 0)
        p->y_offset = 0;
}

static void PaneArrange(TextWidget *w)
{
    ScrollPane *p = AsPane(w);
    if (p->child == nullptr)
        return;
    // Wheel and bar clicks move the offsets unchecked, and the child may have shrunk since, so
    // they are brought into range before use.
    ClampOffsets(p);
    p->child->x = w->x - p->x_offset;
    p->child->y = w->y - p->y_offset;
    TS_WidgetArrange(p->child);
}

static void PanePaint(TextWidget *w)
{
    ScrollPane *p = AsPane(w);
    if (p->child == nullptr)
        return;
    if (HasHBar(p))
        TS_PaintHScrollBar(w->x, w->y + p->view_h, p->view_w, p->x_offset, p->child->width - p->view_w);
    if (HasVBar(p))
        TS_PaintVScrollBar(w->x + p->view_w, w->y, p->view_h, p->y_offset, p->child->height - p->view_h);
    // The bars are painted before this because they lie just outside the clipped rectangle. The
    // clip hides the parts of the child scrolled out of view.
    TS_ClipPush(w->x, w->x + p->view_w, w->y, w->y + p->view_h);
    TS_WidgetPaint(p->child);
    TS_ClipPop();
}

static int PaneFocusable(TextWidget *w)
{
    ScrollPane *p = AsPane(w);
    if (p->child == nullptr)
        return 0;
    if (p->view_w >= p->child->width && p->view_h >= p->child->height)
        return TS_WidgetFocusable(p->child);
    return 1;   // hidden content: the pane takes the focus to scroll it
}

// Works from the leaf's position at the last arrange. With the view on rows 5 to 14, a leaf on
// rows 18 and 19 adds 20 - 15 = 5 to y_offset. The top edge is tested first, so a leaf taller than
// the view stays put once its top is on the first row.
static void ShowLeaf(ScrollPane *p, TextWidget *leaf)
{
    TextWidget *w = &p->widget;
    if (leaf->y <= w->y)
        p->y_offset -= w->y - leaf->y;
    else if (leaf->y + leaf->height > w->y + p->view_h)
        p->y_offset += leaf->y + leaf->height - (w->y + p->view_h);
    if (leaf->x <= w->x)
        p->x_offset -= w->x - leaf->x;
    else if (leaf->x + leaf->width > w->x + p->view_w)
        p->x_offset += leaf->x + leaf->width - (w->x + p->view_w);
}

static int PaneOnKey(TextWidget *w, KeyCode key)
{
    ScrollPane *p = AsPane(w);
    if (p->child == nullptr)
        return 0;
    int handled = TS_WidgetOnKey(p->child, key);
    const bool moves = key == KEY_TAB || key == KEY_LEFTARROW || key == KEY_UPARROW
                    || key == KEY_RIGHTARROW || key == KEY_DOWNARROW || key == KEY_PAGEUP
                    || key == KEY_PAGEDOWN;
    if (moves && TS_IsTable(p->child)) {
        TableWidget *table = reinterpret_cast<TableWidget *>(p->child);
        // Paging moves the selection by one line less than the view, 9 lines for a view of 10. A
        // one-line view asks for 0 lines, which the table refuses, leaving the key to the plain
        // scrolling below.
        if (key == KEY_PAGEUP && TS_TableMoveSelection(table, 1 - p->view_h))
            handled = 1;
        if (key == KEY_PAGEDOWN && TS_TableMoveSelection(table, p->view_h - 1))
            handled = 1;
        TextWidget *leaf = TS_TableFocusLeaf(table);
        if (leaf != nullptr)
            ShowLeaf(p, leaf);
    }
    if (handled)
        return 1;
    switch (key) {
    case KEY_LEFTARROW:
        if (p->x_offset > 0) {
            p->x_offset--;
            return 1;
        }
        // At the limit the key is reported as unhandled, which lets a surrounding table use it to
        // move its own selection.
        return 0;
    case KEY_UPARROW:
        if (p->y_offset > 0) {
            p->y_offset--;
            return 1;
        }
        return 0;
    case KEY_RIGHTARROW:
        if (p->x_offset < MaxX(p)) {
            p->x_offset++;
            return 1;
        }
        return 0;
    case KEY_DOWNARROW:
        if (p->y_offset < MaxY(p)) {
            p->y_offset++;
            return 1;
        }
        return 0;
    case KEY_PAGEUP:
        if (p->y_offset > 0) {
            p->y_offset = p->y_offset > p->view_h ? p->y_offset - p->view_h : 0;
            return 1;
        }
        return 0;
    case KEY_PAGEDOWN:
        if (p->y_offset < MaxY(p)) {
            p->y_offset = p->y_offset + p->view_h < MaxY(p) ? p->y_offset + p->view_h : MaxY(p);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

// Offset for a click on track cell r (1 .. size - 2) of a bar size cells long.
static int TrackOffset(int offset, int range, int size, int r)
{
    if (size - 3 <= 0)
        return offset;   // a one-cell track has nothing to choose between
    // Division by size - 3 rounded up, so the first track cell gives 0 and the last gives range.
    // For range 20, size 10 and r 4 it is (60 + 6) / 7 = 9.
    return (range * (r - 1) + size - 4) / (size - 3);
}

static void PaneOnMouse(TextWidget *w, int column, int row, KeyCode button)
{
    ScrollPane *p = AsPane(w);
    if (p->child == nullptr)
        return;
    if (button == TS_MOUSE_SCROLLUP || button == TS_MOUSE_SCROLLDOWN) {
        const int d = button == TS_MOUSE_SCROLLUP ? -3 : 3;
        // The wheel scrolls sideways only when there is no vertical bar, and it is not passed on
        // to the child.
        if (HasVBar(p))
            p->y_offset += d;
        else if (HasHBar(p))
            p->x_offset += d;
        return;
    }
    if (HasVBar(p) && column == w->x + p->view_w && row >= w->y && row < w->y + p->view_h) {
        const int r = row - w->y;
        // The end cells of a bar step by one; the cells between them jump to a proportional
        // offset.
        if (r == 0)
            p->y_offset--;
        else if (r == p->view_h - 1)
            p->y_offset++;
        else
            p->y_offset = TrackOffset(p->y_offset, p->child->height - p->view_h, p->view_h, r);
        return;
    }
    if (HasHBar(p) && row == w->y + p->view_h && column >= w->x && column < w->x + p->view_w) {
        const int c = column - w->x;
        if (c == 0)
            p->x_offset--;
        else if (c == p->view_w - 1)
            p->x_offset++;
        else
            p->x_offset = TrackOffset(p->x_offset, p->child->width - p->view_w, p->view_w, c);
        return;
    }
    // No translation is needed, as the child's own position already includes the scroll offsets.
    TS_WidgetOnMouse(p->child, column, row, button);
}

static void PaneOnFocus(TextWidget *w, int focused)
{
    ScrollPane *p = AsPane(w);
    if (p->child != nullptr)
        TS_WidgetSetFocused(p->child, focused);
}

// The pane owns its child and releases it here.
static void PaneFree(TextWidget *w)
{
    TS_WidgetFree(AsPane(w)->child);
}

static const WidgetClass scroll_pane_class = {
    PaneFocusable, PaneMeasure, PanePaint, PaneOnKey, PaneFree, PaneOnMouse, PaneArrange,
    PaneOnFocus,
};

ScrollPane *TS_ScrollPaneCreate(int width, int height, TextWidget *child)
{
    ScrollPane *p = static_cast<ScrollPane *>(TS_WidgetAlloc(sizeof(ScrollPane), &scroll_pane_class));
    p->request_w = width;
    p->request_h = height;
    p->follow_w = width <= 0;
    p->follow_h = height <= 0;
    p->child = child;
    if (child != nullptr)
        child->parent = &p->widget;
    return p;
}
