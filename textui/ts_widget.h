// Widget core: the head every widget starts with, its class of operations,
// named signals; the desktop's window stack and the event loop.
#pragma once

#include <cstddef>

#include "key_codes.h"

struct TextWidget;
struct TextWindow;

using SignalCallback = void (*)(TextWidget *widget, void *user);

// Operations of a widget kind, in slot order; null = absent.
struct WidgetClass {
    int  (*focusable)(TextWidget *w);
    void (*measure)(TextWidget *w);
    void (*paint)(TextWidget *w);
    int  (*on_key)(TextWidget *w, KeyCode key);
    void (*free)(TextWidget *w);
    void (*on_mouse)(TextWidget *w, int column, int row, KeyCode button);
    void (*arrange)(TextWidget *w);
    void (*on_focus)(TextWidget *w, int focused);
};

struct SignalEntry {
    char          *name;
    SignalCallback callback;
    void          *user;
};

struct SignalTable {
    int          references;
    SignalEntry *entries;
    int          count;
    int          orphaned;     // set when the widget that owned it was freed
};

struct TextWidget {
    const WidgetClass *widget_class;
    SignalTable       *signals;
    int                visible;
    int                halign;     // 0 left, 1 centre, 2 right, inside the parent table's cell
    int                focused;
    int                x, y;
    int                width, height;
    TextWidget        *parent;
};

constexpr int TS_ALIGN_LEFT   = 0;
constexpr int TS_ALIGN_CENTER = 1;
constexpr int TS_ALIGN_RIGHT  = 2;
constexpr int TS_ALIGN_TOP    = 0;
constexpr int TS_ALIGN_BOTTOM = 2;

constexpr int TS_MAX_WINDOWS = 128;

// Widget core.
void TS_WidgetSetup(TextWidget *widget, const WidgetClass *widget_class);
// A zeroed widget record of the given size, set up with its class.
void *TS_WidgetAlloc(size_t size, const WidgetClass *widget_class);
SignalTable *TS_SignalTableNew();
void TS_SignalTableRetain(SignalTable *table);
void TS_SignalTableRelease(SignalTable *table);
void TS_Subscribe(TextWidget *widget, const char *signal, SignalCallback callback, void *user);
void TS_Notify(TextWidget *widget, const char *signal);
void TS_WidgetMeasure(TextWidget *widget);
void TS_WidgetPaint(TextWidget *widget);
void TS_WidgetFree(TextWidget *widget);
int  TS_WidgetOnKey(TextWidget *widget, KeyCode key);
void TS_WidgetOnMouse(TextWidget *widget, int column, int row, KeyCode button);
void TS_WidgetArrange(TextWidget *widget);
int  TS_WidgetFocusable(TextWidget *widget);
void TS_WidgetSetFocused(TextWidget *widget, int focused);
void TS_WidgetSetHAlign(TextWidget *widget, int alignment);
int  TS_FocusableAlways(TextWidget *widget);
int  TS_FocusableNever(TextWidget *widget);
void TS_PaintNothing(TextWidget *widget);   // Paint of widgets that show nothing
void TS_FreeNothing(TextWidget *widget);    // Free of widgets that own nothing more
int  TS_WidgetIsAncestor(TextWidget *a, TextWidget *b);
int  TS_MouseOverWidget(TextWidget *widget);
void TS_WidgetHighlight(TextWidget *widget);

// Desktop and event loop.
void        TS_DesktopPush(TextWindow *window);
void        TS_DesktopRemove(TextWindow *window);
TextWindow *TS_DesktopTop();
int         TS_DesktopWindowCount();
TextWindow *TS_DesktopWindow(int index);   // 0 is the bottom
int         TS_DesktopRaise(TextWindow *window);
int         TS_DesktopLower(TextWindow *window);
void        TS_DesktopSetTitle(const char *text);
void        TS_DesktopPaint();
KeyCode     TS_DesktopDispatch();
void        TS_DesktopDispatchKey(KeyCode key);   // one code, as the loop hands it on
void        TS_RunEventLoop();
void        TS_StopEventLoop();
void        TS_SetLoopTimer(void (*callback)(void *user), void *user, int period_ms);
void        TS_ShowCodePageChart();
