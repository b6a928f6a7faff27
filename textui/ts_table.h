// Tables: the library's container, a grid of children with spans, struts
// for minimum widths, and a selected cell moved by keys and the mouse;
// with the strut, the label and the separator.
#pragma once

#include "ts_widget.h"

struct TableWidget {
    TextWidget   widget;
    TextWidget **cells;      // reading order; null, a child, or a span marker
    int          cell_count;
    int          columns;
    int          selected_column;
    int          selected_row;
};

struct Strut {
    TextWidget widget;
    int        strut_width, strut_height;
};

struct Label {
    TextWidget widget;
    char      *text;         // split in place at newlines
    char     **lines;
    int        text_width;   // longest line in code points
    int        line_count;
    int        fg, bg;       // -1: the painter's colours
};

struct Separator {
    TextWidget widget;
    char      *title;
};

// Markers: compared by identity, never painted or freed.
extern TextWidget *const TS_CELL_EMPTY;       // to TS_TableAdd: an empty cell
extern TextWidget *const TS_CELL_NEXT_ROW;    // to TS_TableAdd: end the row
extern TextWidget *const TS_CELL_SPAN_RIGHT;  // the cell to the left extends into this one
extern TextWidget *const TS_CELL_SPAN_DOWN;   // the cell above extends into this one

extern const WidgetClass ts_table_class;

void         TS_TableSetup(TableWidget *table, int columns);
TableWidget *TS_TableCreate(int columns);
TableWidget *TS_TableCreateWith(int columns, TextWidget *first, ...);   // null-terminated
TableWidget *TS_RowCreate(TextWidget *first, ...);                      // null-terminated
void         TS_TableAdd(TableWidget *table, TextWidget *widget);
void         TS_TableAddList(TableWidget *table, TextWidget *first, ...);
void         TS_TableEndRow(TableWidget *table);
void         TS_TableClearBody(TableWidget *table);
void         TS_TableSetColumnCount(TableWidget *table, int columns);
void         TS_TableSetColumnWidths(TableWidget *table, ...);         // one int per column
void         TS_TableSelectCell(TableWidget *table, int column, int row);
int          TS_TableFocusOn(TableWidget *table, TextWidget *widget);
TextWidget  *TS_TableFocusLeaf(TableWidget *table);
int          TS_TableMoveSelection(TableWidget *table, int lines);
void         TS_TableCellSpan(TableWidget *table, int column, int row, int *columns, int *rows);
// Fills one height per row and one width per column (arrays the caller sizes).
void         TS_TableMeasureGrid(TableWidget *table, int *row_heights, int *column_widths);
int          TS_TableFindInRow(TableWidget *table, int row, int column);
int          TS_TableRowCount(TableWidget *table);
TextWidget  *TS_TableCell(TableWidget *table, int column, int row);   // nullptr outside
bool         TS_IsRealCell(TextWidget *cell);   // a widget, not null and not a marker
bool         TS_IsTable(TextWidget *widget);    // tables and windows

int  TS_TableFocusable(TextWidget *w);
void TS_TableMeasure(TextWidget *w);
void TS_TablePaint(TextWidget *w);
int  TS_TableOnKey(TextWidget *w, KeyCode key);
void TS_TableFree(TextWidget *w);
void TS_TableOnMouse(TextWidget *w, int column, int row, KeyCode button);
void TS_TableArrange(TextWidget *w);
void TS_TableOnFocus(TextWidget *w, int focused);

Strut     *TS_StrutCreate(int width, int height);
void       TS_StrutMeasure(TextWidget *w);

Label     *TS_LabelCreate(const char *text);
void       TS_LabelSetText(Label *label, const char *text);
void       TS_LabelSetForeground(Label *label, int colour);
void       TS_LabelSetBackground(Label *label, int colour);
void       TS_LabelMeasure(TextWidget *w);
void       TS_LabelPaint(TextWidget *w);
void       TS_LabelFree(TextWidget *w);

Separator *TS_SeparatorCreate(const char *title);
void       TS_SeparatorSetTitle(Separator *separator, const char *title);
void       TS_SeparatorMeasure(TextWidget *w);
void       TS_SeparatorPaint(TextWidget *w);
void       TS_SeparatorFree(TextWidget *w);
bool       TS_IsSeparator(TextWidget *w);
