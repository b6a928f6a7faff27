// Widget core, signals, the desktop's window stack and the event loop.
#include "ts_widget.h"

#include <cstdlib>
#include <cstring>

#include "ts_draw.h"
#include "ts_screen.h"
#include "ts_window.h"

// Dispatches widget operations through per-class hook tables, runs named signal callbacks, and
// keeps one shared stack of windows that a loop feeds with events and repaints. A key goes from
// the event queue to the top window, and only if unconsumed there to the help check. The loop
// drains the queue before it paints, so a burst of input costs one repaint. The stack, title,
// timer and running flag live in one static object, so there is a single desktop. Windows are
// borrowed: pushing and removing them moves focus but frees nothing.
struct Desktop {
    // Ordered bottom to top: the last used entry receives keys and is painted over the rest.
    TextWindow *windows[TS_MAX_WINDOWS];
    int         count;
    char       *title;
    int         running;
    // Null means no timer; the loop then waits without a period.
    void      (*timer)(void *user);
    void       *timer_user;
    int         timer_period;
};

static Desktop desktop;

// Installs a fresh signal table without releasing an earlier one, so run it once per widget.
void TS_WidgetSetup(TextWidget *widget, const WidgetClass *widget_class)
{
    widget->widget_class = widget_class;
    widget->signals = TS_SignalTableNew();
    widget->parent = nullptr;
    widget->visible = 1;
    widget->halign = TS_ALIGN_LEFT;
    widget->focused = 0;
}

// The size is that of the whole concrete type, whose TextWidget must come first so that the
// pointer can be cast and later freed. Fields that setup does not assign start at zero.
void *TS_WidgetAlloc(size_t size, const WidgetClass *widget_class)
{
    TextWidget *widget = static_cast<TextWidget *>(calloc(1, size));
    if (widget == nullptr)
        abort();
    TS_WidgetSetup(widget, widget_class);
    return widget;
}

SignalTable *TS_SignalTableNew()
{
    SignalTable *table = static_cast<SignalTable *>(calloc(1, sizeof(SignalTable)));
    if (table == nullptr)
        abort();
    // This first reference belongs to the widget and is dropped in TS_WidgetFree.
    table->references = 1;
    return table;
}

void TS_SignalTableRetain(SignalTable *table)
{
    table->references++;
}

// The last release frees the copied names and the entries, but not the user pointers, which stay
// with the subscriber.
void TS_SignalTableRelease(SignalTable *table)
{
    if (--table->references > 0)
        return;
    for (int i = 0; i < table->count; i++)
        free(table->entries[i].name);
    free(table->entries);
    free(table);
}

// The name is copied, so the caller may pass a temporary string. Callbacks run in subscription
// order, and subscribing twice makes a callback run twice.
void TS_Subscribe(TextWidget *widget, const char *signal, SignalCallback callback, void *user)
{
    SignalTable *table = widget->signals;
    SignalEntry *grown = static_cast<SignalEntry *>(
        realloc(table->entries, sizeof(SignalEntry) * size_t(table->count + 1)));
    if (grown == nullptr)
        abort();
    table->entries = grown;
    table->entries[table->count].name = strdup(signal);
    table->entries[table->count].callback = callback;
    table->entries[table->count].user = user;
    table->count++;
}

void TS_Notify(TextWidget *widget, const char *signal)
{
    SignalTable *table = widget->signals;
    // Keeps the table alive if a callback frees the widget: the count goes from 1 to 2 here, back
    // to 1 in TS_WidgetFree, and to 0 at the release below. The caller must not touch the widget
    // afterwards if a callback may have freed it.
    TS_SignalTableRetain(table);
    // count and entries are read again after each callback: a callback may subscribe more
    for (int i = 0; i < table->count; i++) {
        if (strcmp(table->entries[i].name, signal) != 0)
            continue;
        table->entries[i].callback(widget, table->entries[i].user);
        if (table->orphaned)
            break;   // the callback freed the widget: nobody may be handed it again
    }
    TS_SignalTableRelease(table);
}

// The measure, paint and free hooks are called without a null check, so every class must supply
// them; the do-nothing versions below serve for paint and free. The other hooks may be null.
void TS_WidgetMeasure(TextWidget *widget)
{
    widget->widget_class->measure(widget);
}

void TS_WidgetPaint(TextWidget *widget)
{
    SavedColors saved;
    TS_ColorsGet(&saved);
    // The paint hook starts with the cursor at the widget's top left cell. Colours it changes are
    // put back afterwards; the cursor is not.
    TS_MoveCursor(widget->x, widget->y);
    widget->widget_class->paint(widget);
    TS_ColorsSet(&saved);
}

void TS_WidgetFree(TextWidget *widget)
{
    if (widget == nullptr)
        return;
    // The class hook runs first, while the widget and its signals are still usable. It must
    // release only what the widget holds, since the widget itself is freed below.
    widget->widget_class->free(widget);
    // Tells a TS_Notify still running on this table to stop before it passes the freed widget to
    // another callback.
    widget->signals->orphaned = 1;
    TS_SignalTableRelease(widget->signals);
    free(widget);
}

int TS_WidgetOnKey(TextWidget *widget, KeyCode key)
{
    if (widget->widget_class->on_key == nullptr)
        return 0;
    return widget->widget_class->on_key(widget, key);
}

void TS_WidgetOnMouse(TextWidget *widget, int column, int row, KeyCode button)
{
    if (widget->widget_class->on_mouse != nullptr)
        widget->widget_class->on_mouse(widget, column, row, button);
}

void TS_WidgetArrange(TextWidget *widget)
{
    if (widget->widget_class->arrange != nullptr)
        widget->widget_class->arrange(widget);
}

int TS_WidgetFocusable(TextWidget *widget)
{
    if (widget->widget_class->focusable == nullptr)
        return 0;
    return widget->widget_class->focusable(widget);
}

void TS_WidgetSetFocused(TextWidget *widget, int focused)
{
    if (widget == nullptr || widget->focused == focused)
        return;
    // Stored before the hook runs, so the hook sees the new state and a nested call with the same
    // value returns at once.
    widget->focused = focused;
    if (widget->widget_class->on_focus != nullptr)
        widget->widget_class->on_focus(widget, focused);
}

void TS_WidgetSetHAlign(TextWidget *widget, int alignment)
{
    widget->halign = alignment;
}

int TS_FocusableAlways(TextWidget *)
{
    return 1;
}

int TS_FocusableNever(TextWidget *)
{
    return 0;
}

void TS_PaintNothing(TextWidget *)
{
}

void TS_FreeNothing(TextWidget *)
{
}

// A widget counts as its own ancestor, and a null b gives 0.
int TS_WidgetIsAncestor(TextWidget *a, TextWidget *b)
{
    for (TextWidget *w = b; w != nullptr; w = w->parent)
        if (w == a)
            return 1;
    return 0;
}

int TS_MouseOverWidget(TextWidget *widget)
{
    TextWindow *top = TS_DesktopTop();
    // Only widgets in the top window can be hovered, so one covered by or lying in a lower window
    // does not light up.
    if (top == nullptr || !TS_WidgetIsAncestor(&top->table.widget, widget))
        return 0;
    int column, row;
    TS_MouseCell(&column, &row);
    return column >= widget->x && column < widget->x + widget->width
        && row >= widget->y && row < widget->y + widget->height;
}

// Focus wins over hover. The colours are left changed for the caller to paint with; TS_WidgetPaint
// restores them once the paint hook returns.
void TS_WidgetHighlight(TextWidget *widget)
{
    SavedColors saved;
    TS_ColorsGet(&saved);
    if (widget->focused)
        TS_SetBackground(7, 0);
    else if (TS_MouseOverWidget(widget))
        TS_SetBackground(3, 0);
    else
        TS_SetBackground(saved.background & 7, 0);
}

void TS_DesktopPush(TextWindow *window)
{
    if (desktop.count >= TS_MAX_WINDOWS) {
        // the stack is full: the window stays off the desktop and can still be closed
        return;
    }
    // The old top loses focus while it is still on top, and the new window gains it only once it
    // is in the stack.
    if (desktop.count > 0)
        TS_WindowFocus(desktop.windows[desktop.count - 1], 0);
    desktop.windows[desktop.count++] = window;
    TS_WindowFocus(window, 1);
}

void TS_DesktopRemove(TextWindow *window)
{
    for (int i = 0; i < desktop.count; i++) {
        if (desktop.windows[i] != window)
            continue;
        TS_WindowFocus(window, 0);
        // Closes the gap while keeping the order: removing index 1 of 4 moves two pointers down,
        // and removing the top moves none.
        memmove(&desktop.windows[i], &desktop.windows[i + 1],
                sizeof(TextWindow *) * size_t(desktop.count - i - 1));
        desktop.count--;
        if (desktop.count > 0)
            TS_WindowFocus(desktop.windows[desktop.count - 1], 1);
        return;
    }
}

TextWindow *TS_DesktopTop()
{
    return desktop.count > 0 ? desktop.windows[desktop.count - 1] : nullptr;
}

int TS_DesktopWindowCount()
{
    return desktop.count;
}

TextWindow *TS_DesktopWindow(int index)
{
    return index >= 0 && index < desktop.count ? desktop.windows[index] : nullptr;
}

static int IndexOf(TextWindow *window)
{
    for (int i = 0; i < desktop.count; i++)
        if (desktop.windows[i] == window)
            return i;
    return -1;
}

// Moves the window up one place, not straight to the top. With A, B, C, raising A gives B, A, C
// and leaves focus alone; raising it again gives B, C, A and moves focus from C to A. Returns 0 if
// nothing moved.
int TS_DesktopRaise(TextWindow *window)
{
    const int i = IndexOf(window);
    if (desktop.count < 2 || i < 0 || i == desktop.count - 1)
        return 0;
    desktop.windows[i] = desktop.windows[i + 1];
    desktop.windows[i + 1] = window;
    if (i + 1 == desktop.count - 1) {
        TS_WindowFocus(desktop.windows[i], 0);
        TS_WindowFocus(window, 1);
    }
    return 1;
}

int TS_DesktopLower(TextWindow *window)
{
    const int i = IndexOf(window);
    if (i <= 0)
        return 0;
    desktop.windows[i] = desktop.windows[i - 1];
    desktop.windows[i - 1] = window;
    // Only lowering the top window changes focus; after the swap, index i holds the window that
    // took its place.
    if (i == desktop.count - 1) {
        TS_WindowFocus(window, 0);
        TS_WindowFocus(desktop.windows[i], 1);
    }
    return 1;
}

void TS_DesktopSetTitle(const char *text)
{
    free(desktop.title);
    desktop.title = strdup(text);
    TS_SetScreenTitle(text);
}

void TS_DesktopPaint()
{
    TS_ClipInit();
    uint8_t *cells = TS_CellBuffer();
    for (int row = 0; row < TS_SCREEN_H; row++) {
        for (int column = 0; column < TS_SCREEN_W; column++) {
            const bool bar = row == 0 || row == TS_SCREEN_H - 1;
            // Each cell takes two bytes, the character and then its colour attribute, hence the
            // factor of 2.
            cells[(row * TS_SCREEN_W + column) * 2] = bar ? ' ' : 177;
            cells[(row * TS_SCREEN_W + column) * 2 + 1] = bar ? 0x70 : 0x17;
        }
    }
    TS_SetForeground(0);
    TS_SetBackground(7, 0);
    TS_MoveCursor(0, 0);
    TS_EmitChar(' ');
    // The title is null until it is first set, so an empty one is drawn instead.
    for (const char *p = desktop.title ? desktop.title : ""; *p != '\0'; p++)
        TS_EmitChar(static_cast<uint8_t>(*p));
    TS_EmitChar('\n');

    TextWindow *top = TS_DesktopTop();
    if (top != nullptr && top->help_url != nullptr) {
        char key[10];
        TS_KeyName(KEY_F1, key, sizeof(key));
        int column, row;
        TS_MouseCell(&column, &row);
        int hint;
        // The same area, row 0 from column 71, is tested for clicks in TS_DesktopDispatchKey;
        // change both together.
        if (row == 0 && column >= 71) {
            TS_SetBackground(0, 0);
            hint = 7;
        } else {
            TS_SetBackground(7, 0);
            hint = 0;
        }
        TS_MoveCursor(71, 0);
        TS_SetForeground(15);
        TS_PaintText(" ");
        TS_PaintText(key);
        TS_SetForeground(hint);
        TS_PaintText("=Help ");
    }
    // Painted from the bottom up so that higher windows cover lower ones.
    for (int i = 0; i < desktop.count; i++)
        TS_WindowPaint(desktop.windows[i]);
    TS_RefreshScreen();
}

void TS_DesktopDispatchKey(KeyCode key)
{
    if (key < 1)
        return;
    TextWindow *top = TS_DesktopTop();
    if (top == nullptr)
        return;
    // The window gets first claim on the key, including F1. A handler that frees its window must
    // return nonzero, because top may be used again below.
    if (TS_WindowOnKey(top, key))
        return;
    int column, row;
    TS_MouseCell(&column, &row);
    if (key == KEY_F1 || (key == TS_MOUSE_LEFT && row == 0 && column >= 71))
        TS_WindowShowHelp(top);
}

// Handles what is already queued without painting or waiting, then returns the zero or negative
// value that ended the queue.
KeyCode TS_DesktopDispatch()
{
    for (;;) {
        const KeyCode key = TS_NextEvent();
        if (key <= 0)
            return key;
        TS_DesktopDispatchKey(key);
    }
}

void TS_RunEventLoop()
{
    desktop.running = 1;
    for (;;) {
        const KeyCode key = TS_NextEvent();
        if (key >= 1) {
            TS_DesktopDispatchKey(key);
            continue;
        }
        // Tested only once the queue is empty, so closing the last window ends the loop without
        // another paint.
        if (desktop.count == 0) {
            desktop.running = 0;
            return;
        }
        TS_DesktopPaint();
        if (desktop.timer != nullptr) {
            TS_WaitEvents(desktop.timer_period);
            // Runs after each wait with no check of the time passed. The running flag is read
            // next, so a timer that stops the loop ends it before another repaint.
            desktop.timer(desktop.timer_user);
        } else {
            TS_WaitEvents(0);
        }
        if (!desktop.running)
            return;
    }
}

void TS_StopEventLoop()
{
    desktop.running = 0;
}

// There is one timer slot: a new call replaces the old timer, and a null callback turns it off.
void TS_SetLoopTimer(void (*callback)(void *user), void *user, int period_ms)
{
    desktop.timer = callback;
    desktop.timer_user = user;
    desktop.timer_period = period_ms;
}

void TS_ShowCodePageChart()
{
    TS_SetForeground(15);
    TS_SetBackground(0, 0);
    TS_ClearCells();
    uint8_t *cells = TS_CellBuffer();
    static const char hex[] = "0123456789ABCDEF";
    for (int c = 0; c < 256; c++) {
        // Sixteen entries per row, five columns apart. Code 0x41 lands at column 5, row 4, with
        // its hex digits in columns 5 and 6 and the character itself in column 8.
        const int x = 5 * (c % 16), y = c / 16;
        uint8_t *cell = cells + (y * TS_SCREEN_W + x) * 2;
        const uint8_t text[3] = {uint8_t(hex[c >> 4]), uint8_t(hex[c & 15]), uint8_t(c)};
        // Written straight into the cell buffer, so codes such as newline are stored as characters
        // instead of going through TS_EmitChar.
        cell[0] = text[0];
        cell[2] = text[1];
        cell[6] = text[2];
        cell[1] = cell[3] = cell[7] = 0x0f;
    }
    TS_RefreshScreen();
}
