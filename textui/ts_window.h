// Windows: framed, titled one-column tables on the desktop with an action
// bar, key and mouse listeners and a help page; window actions; message windows.
#pragma once

#include "ts_table.h"

using WindowKeyListener   = int (*)(TextWindow *window, KeyCode key, void *user);
using WindowMouseListener = int (*)(TextWindow *window, int column, int row, KeyCode button, void *user);

// Declares the window record, the action record and the calls on them. A window is created on the
// desktop, then filled through its table and setters, and ended with TS_WindowClose, which frees
// its title and actions. These slot numbers index the actions array, and each slot holds one
// action or null.
constexpr int TS_ACTION_LEFT   = 0;
constexpr int TS_ACTION_CENTER = 1;
constexpr int TS_ACTION_RIGHT  = 2;

struct TextWindow {
    TableWidget         table;
    char               *title;
    int                 valign, halign;    // of the frame against the anchor
    // The screen cell that the frame's near edge, middle or far edge is placed on, depending on
    // the alignment of that axis.
    int                 anchor_x, anchor_y;
    TextWidget         *actions[3];
    // Each listener is asked before the contents and the actions; a nonzero return consumes the
    // event. The user pointer is passed back untouched.
    WindowKeyListener   key_listener;
    void               *key_user;
    WindowMouseListener mouse_listener;
    void               *mouse_user;
    // Results of TS_WindowArrange, zero until it has first run.
    int                 frame_x, frame_y, frame_w, frame_h;
    const char         *help_url;          // the caller's text
    int                 closing;           // set once TS_WindowClose has begun
};

// The widget must stay the first member, because the class operations receive a TextWidget pointer
// and cast it back to WindowAction.
struct WindowAction {
    TextWidget widget;
    char      *label;
    KeyCode    key;
};

TextWindow   *TS_WindowCreate(const char *title);
void          TS_WindowClose(TextWindow *window);
void          TS_WindowSetAction(TextWindow *window, int slot, TextWidget *action);
void          TS_WindowSetPosition(TextWindow *window, int halign, int valign, int column, int row);
void          TS_WindowSetKeyListener(TextWindow *window, WindowKeyListener callback, void *user);
void          TS_WindowSetMouseListener(TextWindow *window, WindowMouseListener callback, void *user);
void          TS_WindowFocus(TextWindow *window, int focused);
void          TS_WindowSetHelpUrl(TextWindow *window, const char *url);
void          TS_WindowShowHelp(TextWindow *window);
void          TS_ShellOpen(const char *target);   // http and https addresses only
void          TS_WindowArrange(TextWindow *window);
void          TS_WindowPaint(TextWindow *window);
int           TS_WindowOnKey(TextWindow *window, KeyCode key);
// The attribute lets the compiler check the arguments against the format, so text holding a
// percent sign must be passed through "%s".
TextWindow   *TS_MessageWindow(const char *title, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
TextWidget   *TS_WindowWidget(TextWindow *window);   // the window as a table widget

WindowAction *TS_ActionCreate(KeyCode key, const char *label);
WindowAction *TS_CloseActionCreate(TextWindow *window);
WindowAction *TS_AbortActionCreate(TextWindow *window);
WindowAction *TS_SelectActionCreate(TextWindow *window);
void          TS_CloseWindowCallback(TextWidget *widget, void *window);
void          TS_SendEnterCallback(TextWidget *widget, void *window);
void          TS_ActionMeasure(TextWidget *w);
void          TS_ActionPaint(TextWidget *w);
int           TS_ActionOnKey(TextWidget *w, KeyCode key);
void          TS_ActionFree(TextWidget *w);
void          TS_ActionOnMouse(TextWidget *w, int column, int row, KeyCode button);
