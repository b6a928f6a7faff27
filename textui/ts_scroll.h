// Scroll pane: a view of a given size onto a larger child, with scroll bars,
// scrolling by keys, page keys and the wheel, keeping a child table's
// selected widget in view.
#pragma once

#include "ts_widget.h"

struct ScrollPane {
    TextWidget  widget;
    int         request_w, request_h;   // 0 or less: follow the child
    int         view_w, view_h;         // the visible part, set when measured
    int         x_offset, y_offset;
    int         follow_w, follow_h;
    TextWidget *child;
};

ScrollPane *TS_ScrollPaneCreate(int width, int height, TextWidget *child);
