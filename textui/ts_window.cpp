// Windows, window actions and message windows.
#include "ts_window.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "plat_shell.h"
#include "ts_draw.h"
#include "ts_screen.h"

// Builds windows as one-column tables with up to three actions below them, lays them out, paints
// them and routes their input. Creating a window pushes it on the desktop, and TS_WindowClose
// takes it off and frees what it owns. TS_WindowArrange turns the anchor and the measured sizes
// into screen positions; painting and mouse handling both run it first, so neither works on stale
// geometry. Actions live beside the table, not in it, and report through the "pressed" signal,
// whose subscriber closes the window or sends Enter to the table.
static const WidgetClass action_class = {
    TS_FocusableAlways, TS_ActionMeasure, TS_ActionPaint, TS_ActionOnKey,
    TS_ActionFree, TS_ActionOnMouse, nullptr, nullptr,
};

TextWidget *TS_WindowWidget(TextWindow *window)
{
    return &window->table.widget;
}

// The record starts zeroed, so the listeners, help text, closing flag and action slots are empty
// until set. The caller gets a window that is already on the desktop, with Escape and Enter
// actions in place. A null title is allowed and gives a frame without a title row.
TextWindow *TS_WindowCreate(const char *title)
{
    TextWindow *window = static_cast<TextWindow *>(calloc(1, sizeof(TextWindow)));
    if (window == nullptr)
        abort();
    TS_TableSetup(&window->table, 1);
    window->title = title != nullptr ? strdup(title) : nullptr;
    window->anchor_x = 40;
    window->anchor_y = 12;
    window->halign = TS_ALIGN_CENTER;
    window->valign = TS_ALIGN_CENTER;
    // The separator is the first row of the contents. Under a title it divides title from
    // contents; without one it lies on the frame's top row, which is why TS_WindowArrange adds
    // fewer rows then.
    TS_TableAdd(&window->table, &TS_SeparatorCreate(nullptr)->widget);
    TS_DesktopPush(window);
    TS_WindowSetAction(window, TS_ACTION_LEFT, &TS_CloseActionCreate(window)->widget);
    TS_WindowSetAction(window, TS_ACTION_RIGHT, &TS_SelectActionCreate(window)->widget);
    return window;
}

void TS_WindowClose(TextWindow *window)
{
    if (window->closing)
        return;   // a "closed" subscriber or a focus change asked again
    window->closing = 1;
    // Subscribers are told first, while the title, actions and contents still exist.
    TS_Notify(TS_WindowWidget(window), "closed");
    TS_DesktopRemove(window);
    free(window->title);
    window->title = nullptr;
    // Actions are not rows of the table, so they are freed here one by one. The loop variable is a
    // reference, so the null lands in the slot itself.
    for (TextWidget *&action : window->actions) {
        TS_WidgetFree(action);
        action = nullptr;
    }
    TS_WidgetFree(TS_WindowWidget(window));
}

// The window takes over the action and frees the one it replaces; null just empties the slot. With
// a slot outside 0 to 2 nothing is stored and the action stays with the caller.
void TS_WindowSetAction(TextWindow *window, int slot, TextWidget *action)
{
    if (slot < 0 || slot > 2)
        return;
    TS_WidgetFree(window->actions[slot]);
    window->actions[slot] = action;
    if (action != nullptr)
        action->parent = TS_WindowWidget(window);
}

// Only stores the values; the frame moves at the next TS_WindowArrange. An alignment outside the
// three known values keeps the frame's present coordinate on that axis.
void TS_WindowSetPosition(TextWindow *window, int halign, int valign, int column, int row)
{
    window->halign = halign;
    window->valign = valign;
    window->anchor_x = column;
    window->anchor_y = row;
}

void TS_WindowSetKeyListener(TextWindow *window, WindowKeyListener callback, void *user)
{
    window->key_listener = callback;
    window->key_user = user;
}

void TS_WindowSetMouseListener(TextWindow *window, WindowMouseListener callback, void *user)
{
    window->mouse_listener = callback;
    window->mouse_user = user;
}

void TS_WindowFocus(TextWindow *window, int focused)
{
    TS_WidgetSetFocused(TS_WindowWidget(window), focused);
}

// Keeps the pointer, and TS_WindowClose does not free it, so the text must outlive the window.
void TS_WindowSetHelpUrl(TextWindow *window, const char *url)
{
    window->help_url = url;
}

void TS_ShellOpen(const char *target)
{
    PLAT_ShellOpen(target);   // a failure to open the page is not the user's problem here
}

void TS_WindowShowHelp(TextWindow *window)
{
    if (window->help_url != nullptr)
        TS_ShellOpen(window->help_url);
}

// Serves both axes, since top and bottom have the same values as left and right. With anchor 40
// and size 28 the frame starts at 40, 26 or 13; in the last case it covers 13 to 40, ending on the
// anchor.
static int Place(int alignment, int anchor, int size, int previous)
{
    switch (alignment) {
    case TS_ALIGN_LEFT:   return anchor;
    case TS_ALIGN_CENTER: return anchor - size / 2;
    case TS_ALIGN_RIGHT:  return anchor - size + 1;
    default:              return previous;
    }
}

void TS_WindowArrange(TextWindow *window)
{
    TextWidget *contents = TS_WindowWidget(window);
    // Measuring afresh each time matters because the width is overwritten below with the stretched
    // one.
    TS_WidgetMeasure(contents);
    int actions_w = 0, actions_h = 0;
    for (TextWidget *action : window->actions) {
        if (action == nullptr)
            continue;
        TS_WidgetMeasure(action);
        actions_w += action->width;
        if (action->height > actions_h)
            actions_h = action->height;
    }
    // One blank column on each side of the contents, then one border column on each side. Contents
    // 20 wide over actions totalling 26 give an inner width of 26, a frame of 28 and contents
    // stretched to 24.
    int inner_w = contents->width + 2;
    if (actions_w > inner_w)
        inner_w = actions_w;
    window->frame_w = inner_w + 2;
    // A titled window adds top border, title row and bottom border; an untitled one only the
    // bottom border. Contents of 5 rows with a title make 8, and one-row actions add a divider and
    // their own row, making 10.
    window->frame_h = contents->height + (window->title != nullptr ? 3 : 1);
    if (actions_h > 0)
        window->frame_h += actions_h + 1;
    window->frame_x = Place(window->halign, window->anchor_x, window->frame_w, window->frame_x);
    window->frame_y = Place(window->valign, window->anchor_y, window->frame_h, window->frame_y);

    contents->width = inner_w - 2;
    contents->x = window->frame_x + 2;
    contents->y = window->frame_y + (window->title != nullptr ? 2 : 0);

    TextWidget *left = window->actions[TS_ACTION_LEFT];
    TextWidget *center = window->actions[TS_ACTION_CENTER];
    TextWidget *right = window->actions[TS_ACTION_RIGHT];
    const int left_w = left != nullptr ? left->width : 0;
    const int right_w = right != nullptr ? right->width : 0;
    for (TextWidget *action : window->actions)
        if (action != nullptr)
            action->y = window->frame_y + window->frame_h - 1 - action->height;
    if (left != nullptr)
        left->x = window->frame_x + 1;
    if (right != nullptr)
        right->x = window->frame_x + window->frame_w - 1 - right->width;
    // Centres the action in the gap between the left and right ones, not in the whole frame.
    if (center != nullptr)
        center->x = window->frame_x + left_w
                  + (window->frame_w - left_w - right_w - center->width) / 2;
    for (TextWidget *action : window->actions)
        if (action != nullptr)
            TS_WidgetArrange(action);
    TS_TableArrange(contents);
}

void TS_WindowPaint(TextWindow *window)
{
    TS_WindowArrange(window);
    TextWidget *contents = TS_WindowWidget(window);
    TS_SetBackground(contents->focused ? 1 : 0, 0);
    TS_SetForeground(15);
    TS_PaintFrame(window->title, window->frame_x, window->frame_y, window->frame_w, window->frame_h);
    TS_WidgetPaint(contents);
    // Without actions this row is the bottom border itself, so the test fails and no divider is
    // drawn.
    const int below = contents->y + contents->height;
    if (below < window->frame_y + window->frame_h - 1) {
        TS_PaintFrameDivider(window->frame_x, below, window->frame_w);
        for (TextWidget *action : window->actions)
            if (action != nullptr)
                TS_WidgetPaint(action);
    }
}

static bool Inside(TextWidget *w, int column, int row)
{
    // The right and bottom edges are exclusive: x 10 with width 5 covers columns 10 to 14.
    return column >= w->x && column < w->x + w->width && row >= w->y && row < w->y + w->height;
}

// Returns 1 once something has taken the key. Keyboard codes go to the listener, then the table,
// then the actions, so a focused widget can use Enter before the "Select" action sees it. A
// listener that closes the window must return nonzero, because after a 0 the window is used again.
int TS_WindowOnKey(TextWindow *window, KeyCode key)
{
    TextWidget *contents = TS_WindowWidget(window);
    if (key < TS_MOUSE_LEFT || key > TS_MOUSE_LAST) {
        if (window->key_listener != nullptr && window->key_listener(window, key, window->key_user))
            return 1;
        if (TS_TableOnKey(contents, key))
            return 1;
        for (TextWidget *action : window->actions)
            if (action != nullptr && TS_WidgetOnKey(action, key))
                return 1;
        return 0;
    }
    // The contents may have changed since the last paint, and the hit tests below need current
    // positions.
    TS_WindowArrange(window);
    int column, row;
    TS_MouseCell(&column, &row);
    if (window->mouse_listener != nullptr
        && window->mouse_listener(window, column, row, key, window->mouse_user))
        return 1;
    if (Inside(contents, column, row)) {
        TS_TableOnMouse(contents, column, row, key);
        return 1;
    }
    for (TextWidget *action : window->actions) {
        if (action == nullptr || !Inside(action, column, row))
            continue;
        // unfocus and refocus the contents, so that an edit in progress is committed first
        const int focused = contents->focused;
        TS_WidgetSetFocused(contents, 0);
        TS_WidgetSetFocused(contents, focused);
        TS_WidgetOnMouse(action, column, row, key);
        return 1;
    }
    return 0;
}

// The text is formatted into a 256-byte buffer, terminator included. The two default actions are
// removed and a single close action goes in the centre, so Escape still closes the window.
TextWindow *TS_MessageWindow(const char *title, const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    TS_BoundedVFormat(text, sizeof(text), format, args);
    va_end(args);
    TextWindow *window = TS_WindowCreate(title);
    TS_TableAdd(&window->table, &TS_LabelCreate(text)->widget);
    TS_WindowSetAction(window, TS_ACTION_LEFT, nullptr);
    TS_WindowSetAction(window, TS_ACTION_RIGHT, nullptr);
    TS_WindowSetAction(window, TS_ACTION_CENTER, &TS_CloseActionCreate(window)->widget);
    return window;
}

// The label is duplicated here and freed by TS_ActionFree. The action belongs to the caller until
// TS_WindowSetAction hands it to a window.
WindowAction *TS_ActionCreate(KeyCode key, const char *label)
{
    WindowAction *action = static_cast<WindowAction *>(TS_WidgetAlloc(sizeof(WindowAction), &action_class));
    action->label = strdup(label);
    action->key = key;
    return action;
}

void TS_CloseWindowCallback(TextWidget *, void *window)
{
    TS_WindowClose(static_cast<TextWindow *>(window));
}

// Goes straight to the table, not through TS_WindowOnKey, which would offer an unused Enter to
// this same action again and recurse.
void TS_SendEnterCallback(TextWidget *, void *window)
{
    TS_TableOnKey(TS_WindowWidget(static_cast<TextWindow *>(window)), KEY_ENTER);
}

// The subscription holds a bare window pointer, so the action should be placed in that same window
// and be freed with it.
WindowAction *TS_CloseActionCreate(TextWindow *window)
{
    WindowAction *action = TS_ActionCreate(KEY_ESCAPE, "Close");
    TS_Subscribe(&action->widget, "pressed", TS_CloseWindowCallback, window);
    return action;
}

WindowAction *TS_AbortActionCreate(TextWindow *window)
{
    WindowAction *action = TS_ActionCreate(KEY_ESCAPE, "Abort");
    TS_Subscribe(&action->widget, "pressed", TS_CloseWindowCallback, window);
    return action;
}

WindowAction *TS_SelectActionCreate(TextWindow *window)
{
    WindowAction *action = TS_ActionCreate(KEY_ENTER, "Select");
    TS_Subscribe(&action->widget, "pressed", TS_SendEnterCallback, window);
    return action;
}

void TS_ActionMeasure(TextWidget *w)
{
    WindowAction *action = reinterpret_cast<WindowAction *>(w);
    char key[10];
    TS_KeyName(action->key, key, sizeof(key));
    // Counts characters, not bytes. The 3 stands for the two outer blanks and the "=", so a
    // three-letter key name with "Close" takes 3 + 5 + 3 = 11 cells. TS_ActionPaint must print
    // exactly these pieces.
    w->width = int(TS_Utf8Length(key) + TS_Utf8Length(action->label)) + 3;
    w->height = 1;
}

void TS_ActionPaint(TextWidget *w)
{
    WindowAction *action = reinterpret_cast<WindowAction *>(w);
    char key[10];
    TS_KeyName(action->key, key, sizeof(key));
    if (TS_MouseOverWidget(w))
        TS_SetBackground(0, 0);
    TS_PaintText(" ");
    TS_SetForeground(10);
    TS_PaintText(key);
    TS_SetForeground(11);
    TS_PaintText("=");
    TS_SetForeground(15);
    TS_PaintText(action->label);
    TS_PaintText(" ");
}

int TS_ActionOnKey(TextWidget *w, KeyCode key)
{
    WindowAction *action = reinterpret_cast<WindowAction *>(w);
    // Letters match in either case, so 65 fits an action on 97. The range checks come first
    // because isalpha is only defined for character values, not for special key codes.
    const bool letters = key < 128 && action->key < 128 && isalpha(key) && isalpha(action->key);
    if (key == action->key || (letters && tolower(key) == tolower(action->key))) {
        // The subscriber may close the window and free this action, so w must not be touched after
        // the signal.
        TS_Notify(w, "pressed");
        return 1;
    }
    return 0;
}

void TS_ActionFree(TextWidget *w)
{
    free(reinterpret_cast<WindowAction *>(w)->label);
}

// Other buttons do nothing here, though TS_WindowOnKey still reports the click as handled.
void TS_ActionOnMouse(TextWidget *w, int, int, KeyCode button)
{
    if (button == TS_MOUSE_LEFT)
        TS_Notify(w, "pressed");
}
