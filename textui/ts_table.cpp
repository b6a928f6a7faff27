// Table layout: grid, spans, measuring, arranging, selection; strut, label and separator.
#include "ts_table.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ts_draw.h"
#include "ts_screen.h"

// Arranges widgets in a grid kept as one row-by-row array whose entries are widgets, null for
// empty cells, or span markers. Adding appends to the array, measuring derives column widths and
// row heights from it, and arranging turns those into a rectangle for each child, which painting
// and mouse hits then use. The first row holds struts that set minimum column widths, so the
// contents start at index columns. Keys, mouse, focus and painting share one selected cell, and
// nested tables each keep their own. The strut, label and separator widgets at the end are simple
// leaves for such a grid.
static TextWidget marker_empty, marker_next_row, marker_span_right, marker_span_down;

// Markers are recognised by address alone and shared by all tables, so nothing may be read from or
// written to them as widgets. Empty and next-row are instructions to TS_TableAdd, which stores
// null or padding instead; the two span markers do stay in the array.
TextWidget *const TS_CELL_EMPTY      = &marker_empty;
TextWidget *const TS_CELL_NEXT_ROW   = &marker_next_row;
TextWidget *const TS_CELL_SPAN_RIGHT = &marker_span_right;
TextWidget *const TS_CELL_SPAN_DOWN  = &marker_span_down;

const WidgetClass ts_table_class = {
    TS_TableFocusable, TS_TableMeasure, TS_TablePaint, TS_TableOnKey,
    TS_TableFree, TS_TableOnMouse, TS_TableArrange, TS_TableOnFocus,
};

static int StrutOnKey(TextWidget *, KeyCode)
{
    return 0;
}

static const WidgetClass strut_class = {
    TS_FocusableNever, TS_StrutMeasure, TS_PaintNothing, StrutOnKey, TS_FreeNothing,
    nullptr, nullptr, nullptr,
};

static const WidgetClass label_class = {
    TS_FocusableNever, TS_LabelMeasure, TS_LabelPaint, nullptr, TS_LabelFree,
    nullptr, nullptr, nullptr,
};

static const WidgetClass separator_class = {
    TS_FocusableNever, TS_SeparatorMeasure, TS_SeparatorPaint, nullptr, TS_SeparatorFree,
    nullptr, nullptr, nullptr,
};

static TableWidget *AsTable(TextWidget *w)
{
    return reinterpret_cast<TableWidget *>(w);
}

// A cell must pass this test before it is dereferenced, since the array mixes widgets with null
// and markers.
bool TS_IsRealCell(TextWidget *cell)
{
    return cell != nullptr && cell != TS_CELL_EMPTY && cell != TS_CELL_NEXT_ROW
        && cell != TS_CELL_SPAN_RIGHT && cell != TS_CELL_SPAN_DOWN;
}

// The class address identifies a table, so a widget with a class of its own does not count, even
// if it is built around a TableWidget.
bool TS_IsTable(TextWidget *widget)
{
    return TS_IsRealCell(widget) && widget->widget_class == &ts_table_class;
}

bool TS_IsSeparator(TextWidget *w)
{
    return TS_IsRealCell(w) && w->widget_class == &separator_class;
}

// Asking a nested table whether it is focusable can move that table's selection, see
// TS_TableFocusable.
static bool Usable(TextWidget *cell)
{
    return TS_IsRealCell(cell) && TS_WidgetFocusable(cell) && cell->visible;
}

// Rounds up so that an unfinished last row counts: 7 cells in 3 columns are 3 rows. The division
// needs columns to be at least 1, which TS_TableSetup and TS_TableSetColumnCount ensure.
int TS_TableRowCount(TableWidget *table)
{
    return (table->cell_count + table->columns - 1) / table->columns;
}

// Null means an empty cell, a position outside the grid or one past the end of an unfinished last
// row. Callers can therefore pass a selection that no longer exists.
TextWidget *TS_TableCell(TableWidget *table, int column, int row)
{
    if (column < 0 || column >= table->columns || row < 0)
        return nullptr;
    const int i = row * table->columns + column;
    return i < table->cell_count ? table->cells[i] : nullptr;
}

static void Append(TableWidget *table, TextWidget *cell)
{
    TextWidget **grown = static_cast<TextWidget **>(
        realloc(table->cells, sizeof(TextWidget *) * size_t(table->cell_count + 1)));
    if (grown == nullptr)
        abort();
    table->cells = grown;
    table->cells[table->cell_count++] = cell;
    // The table takes over real widgets and frees them later. Markers are skipped because they
    // belong to no single table.
    if (TS_IsRealCell(cell))
        cell->parent = &table->widget;
}

void TS_TableSetup(TableWidget *table, int columns)
{
    TS_WidgetSetup(&table->widget, &ts_table_class);
    table->cells = nullptr;
    table->cell_count = 0;
    table->columns = columns < 1 ? 1 : columns;
    table->selected_column = table->selected_row = 0;
    // These zero-sized struts become the first row. TS_TableSetColumnWidths casts that row to
    // Strut, so it must keep holding struts only.
    for (int i = 0; i < table->columns; i++)
        Append(table, &TS_StrutCreate(0, 0)->widget);
}

TableWidget *TS_TableCreate(int columns)
{
    TableWidget *table = static_cast<TableWidget *>(calloc(1, sizeof(TableWidget)));
    if (table == nullptr)
        abort();
    TS_TableSetup(table, columns);
    return table;
}

// A null pointer ends the list, so an empty cell has to be passed as TS_CELL_EMPTY.
static void AddVList(TableWidget *table, TextWidget *first, va_list args)
{
    TS_TableAdd(table, first);
    for (;;) {
        TextWidget *w = va_arg(args, TextWidget *);
        if (w == nullptr)
            break;
        TS_TableAdd(table, w);
    }
}

TableWidget *TS_TableCreateWith(int columns, TextWidget *first, ...)
{
    TableWidget *table = TS_TableCreate(columns);
    va_list args;
    va_start(args, first);
    AddVList(table, first, args);
    va_end(args);
    return table;
}

// Walks the arguments twice: a copy of the list counts them to get the column count, then the
// untouched original adds them. Markers count as columns too. An empty list gives a table of one
// column, the minimum set by TS_TableSetup.
TableWidget *TS_RowCreate(TextWidget *first, ...)
{
    va_list args;
    va_start(args, first);
    int n = 0;
    if (first != nullptr) {
        n = 1;
        va_list count;
        va_copy(count, args);
        while (va_arg(count, TextWidget *) != nullptr)
            n++;
        va_end(count);
    }
    TableWidget *table = TS_TableCreate(n);
    if (first != nullptr)
        AddVList(table, first, args);
    va_end(args);
    return table;
}

void TS_TableAddList(TableWidget *table, TextWidget *first, ...)
{
    if (first == nullptr)
        return;
    va_list args;
    va_start(args, first);
    AddVList(table, first, args);
    va_end(args);
}

// Pads with span markers, so the last widget stretches over the rest of the row: one widget in a
// 3-column row ends up 3 wide. A full row gets nothing, so ending a row twice leaves no blank
// line.
void TS_TableEndRow(TableWidget *table)
{
    while (table->cell_count % table->columns != 0)
        Append(table, TS_CELL_SPAN_RIGHT);
}

void TS_TableAdd(TableWidget *table, TextWidget *widget)
{
    if (widget == TS_CELL_EMPTY) {
        Append(table, nullptr);
        return;
    }
    if (widget == TS_CELL_NEXT_ROW) {
        TS_TableEndRow(table);
        return;
    }
    if (TS_IsSeparator(widget)) {
        // Looks back past the padding of the last row. If a separator is there, the new one
        // replaces and frees it, so two separators never stand directly below each other when
        // added this way.
        int i = table->cell_count - 1;
        while (i >= 0 && table->cells[i] == TS_CELL_SPAN_RIGHT)
            i--;
        if (i >= 0 && TS_IsSeparator(table->cells[i])) {
            TS_WidgetFree(table->cells[i]);
            table->cells[i] = widget;
            widget->parent = &table->widget;
            return;
        }
        // The open row is closed first so that the separator lands in column 0, and the padding
        // after it makes it span the whole table.
        TS_TableEndRow(table);
        Append(table, widget);
        TS_TableEndRow(table);
        return;
    }
    Append(table, widget);
}

// Keeps the strut row and with it the column widths. The selection is left alone and may now lie
// past the end, which TS_TableCell answers with null.
void TS_TableClearBody(TableWidget *table)
{
    for (int i = table->columns; i < table->cell_count; i++)
        if (TS_IsRealCell(table->cells[i]))
            TS_WidgetFree(table->cells[i]);
    table->cell_count = table->columns;
}

// Rebuilds the array row by row, since an index depends on the column count. Narrowing frees the
// widgets in the columns cut off. Widening from 2 to 4 turns a row A, B into A, B and two span
// markers, so B stretches.
void TS_TableSetColumnCount(TableWidget *table, int columns)
{
    if (columns < 1)
        columns = 1;
    const int m = table->columns;
    std::vector<TextWidget *> cells;
    const int rows = TS_TableRowCount(table);
    for (int r = 0; r < rows; r++) {
        bool complete = true;
        for (int c = 0; c < m; c++) {
            const int i = r * m + c;
            if (i >= table->cell_count) {
                complete = false;
                break;
            }
            TextWidget *cell = table->cells[i];
            if (c < columns)
                cells.push_back(cell);
            else if (TS_IsRealCell(cell))
                TS_WidgetFree(cell);
        }
        // The first row gets new struts instead of markers to keep one strut for each column. An
        // unfinished last row is copied without padding, so later additions continue it.
        if (complete && columns > m) {
            for (int k = 0; k < columns - m; k++) {
                TextWidget *add = TS_CELL_SPAN_RIGHT;
                if (r == 0) {
                    add = &TS_StrutCreate(0, 0)->widget;
                    add->parent = &table->widget;
                }
                cells.push_back(add);
            }
        }
    }
    TextWidget **array = static_cast<TextWidget **>(malloc(sizeof(TextWidget *) * (cells.size() + 1)));
    if (array == nullptr)
        abort();
    memcpy(array, cells.data(), sizeof(TextWidget *) * cells.size());
    free(table->cells);
    table->cells = array;
    table->cell_count = int(cells.size());
    table->columns = columns;
}

// Reads one int for each column, so the caller must pass exactly that many. A width is a minimum:
// wider contents still widen the column at the next measuring.
void TS_TableSetColumnWidths(TableWidget *table, ...)
{
    va_list args;
    va_start(args, table);
    for (int c = 0; c < table->columns; c++) {
        const int width = va_arg(args, int);
        Strut *strut = reinterpret_cast<Strut *>(table->cells[c]);
        strut->strut_width = width;
    }
    va_end(args);
}

// Focus moves along only while the table itself has it, and the old cell loses it before the new
// one gains it. The position is not checked; one without a widget simply gives focus to nothing.
void TS_TableSelectCell(TableWidget *table, int column, int row)
{
    if (column == table->selected_column && row == table->selected_row)
        return;
    if (table->widget.focused) {
        TextWidget *old = TS_TableCell(table, table->selected_column, table->selected_row);
        if (TS_IsRealCell(old))
            TS_WidgetSetFocused(old, 0);
    }
    table->selected_column = column;
    table->selected_row = row;
    if (table->widget.focused) {
        TextWidget *now = TS_TableCell(table, column, row);
        if (TS_IsRealCell(now))
            TS_WidgetSetFocused(now, 1);
    }
}

// Searches nested tables too. On success each table on the way back out selects the cell that
// leads to the widget, so the whole path is selected; on failure no selection changes.
int TS_TableFocusOn(TableWidget *table, TextWidget *widget)
{
    for (int i = 0; i < table->cell_count; i++) {
        TextWidget *cell = table->cells[i];
        if (!TS_IsRealCell(cell))
            continue;
        if (cell == widget || (TS_IsTable(cell) && TS_TableFocusOn(AsTable(cell), widget))) {
            TS_TableSelectCell(table, i % table->columns, i / table->columns);
            return 1;
        }
    }
    return 0;
}

// Follows the selected cells down through nested tables to the first widget that is not a table.
// Gives null when a selection on the way holds no widget or after 64 levels.
TextWidget *TS_TableFocusLeaf(TableWidget *table)
{
    for (int depth = 0; depth < 64; depth++) {
        TextWidget *cell = TS_TableCell(table, table->selected_column, table->selected_row);
        if (!TS_IsRealCell(cell))
            return nullptr;
        if (!TS_IsTable(cell))
            return cell;
        table = AsTable(cell);
    }
    return nullptr;
}

// The first row sets the width by counting right markers. Each further row must have a down marker
// below the cell, and any break in its markers narrows the whole span. In 3 columns, A, right,
// right above down, right, B gives A a span of 2x2. An empty cell or a marker yields 0x0.
void TS_TableCellSpan(TableWidget *table, int column, int row, int *columns, int *rows)
{
    TextWidget *cell = TS_TableCell(table, column, row);
    *columns = *rows = 0;
    if (!TS_IsRealCell(cell))
        return;
    int width = table->columns - column;
    int height = 0;
    const int total_rows = TS_TableRowCount(table);
    for (int k = row; k < total_rows; k++) {
        const int i = k * table->columns + column;
        if (i >= table->cell_count)
            break;
        if (k == row ? table->cells[i] != cell : table->cells[i] != TS_CELL_SPAN_DOWN)
            break;
        for (int x = column + 1; x - column < width; x++) {
            const int j = k * table->columns + x;
            // Cells missing from an unfinished last row do not narrow the span, so its last widget
            // reaches the right edge.
            if (j >= table->cell_count)
                break;
            TextWidget *v = table->cells[j];
            const bool spans = k == row ? v == TS_CELL_SPAN_RIGHT
                                        : (v == TS_CELL_SPAN_RIGHT || v == TS_CELL_SPAN_DOWN);
            if (!spans) {
                width = x - column;
                break;
            }
        }
        height++;
    }
    *columns = width;
    *rows = height;
}

// Cell i as a real child: its column, row and span; false for empty cells and markers.
static bool RealCellAt(TableWidget *table, int i, int *c, int *r, int *cw, int *ch)
{
    if (!TS_IsRealCell(table->cells[i]))
        return false;
    *c = i % table->columns;
    *r = i / table->columns;
    TS_TableCellSpan(table, *c, *r, cw, ch);
    return true;
}

// The caller supplies arrays for TS_TableRowCount rows and for all columns. Each child is measured
// on the way, which overwrites its width and height.
void TS_TableMeasureGrid(TableWidget *table, int *row_heights, int *column_widths)
{
    const int rows = TS_TableRowCount(table);
    for (int r = 0; r < rows; r++)
        row_heights[r] = 0;
    for (int c = 0; c < table->columns; c++)
        column_widths[c] = 0;
    for (int i = 0; i < table->cell_count; i++) {
        TextWidget *cell = table->cells[i];
        if (!TS_IsRealCell(cell))
            continue;
        TS_WidgetMeasure(cell);
        int cw, ch;
        TS_TableCellSpan(table, i % table->columns, i / table->columns, &cw, &ch);
        if (cw == 1 && ch == 1) {
            if (row_heights[i / table->columns] < cell->height)
                row_heights[i / table->columns] = cell->height;
            if (column_widths[i % table->columns] < cell->width)
                column_widths[i % table->columns] = cell->width;
        }
    }
    // Spanning cells wait for a second pass, because only then is it known how much room the
    // single cells already give them.
    for (int i = 0; i < table->cell_count; i++) {
        TextWidget *cell = table->cells[i];
        int c, r, cw, ch;
        if (!RealCellAt(table, i, &c, &r, &cw, &ch) || (cw == 1 && ch == 1))
            continue;
        int sum = 0;
        for (int k = c; k < c + cw; k++)
            sum += column_widths[k];
        // The whole shortfall goes to the first column spanned: a 12 wide cell over columns of 5
        // and 4 raises the first to 8. Rows are treated alike.
        if (sum < cell->width)
            column_widths[c] += cell->width - sum;
        sum = 0;
        for (int k = r; k < r + ch; k++)
            sum += row_heights[k];
        if (sum < cell->height)
            row_heights[r] += cell->height - sum;
    }
}

struct Grid {
    std::vector<int> heights, widths;
};

// Nothing is cached, so each call measures all children again. They keep their measured sizes
// until TS_TableArrange assigns the grid's sizes.
static Grid MeasureGrid(TableWidget *table)
{
    Grid g;
    g.heights.assign(size_t(TS_TableRowCount(table)) + 1, 0);
    g.widths.assign(size_t(table->columns), 0);
    TS_TableMeasureGrid(table, g.heights.data(), g.widths.data());
    return g;
}

void TS_TableMeasure(TextWidget *w)
{
    TableWidget *table = AsTable(w);
    Grid g = MeasureGrid(table);
    w->width = 0;
    for (int c = 0; c < table->columns; c++)
        w->width += g.widths[size_t(c)];
    w->height = 0;
    for (int r = 0; r < TS_TableRowCount(table); r++)
        w->height += g.heights[size_t(r)];
}

void TS_TableArrange(TextWidget *w)
{
    TableWidget *table = AsTable(w);
    Grid g = MeasureGrid(table);
    // A single column takes all the width the parent assigned. With several columns, spare width
    // stays unused at the right.
    if (table->columns == 1)
        g.widths[0] = w->width;
    const int rows = TS_TableRowCount(table);
    // Running edges with one entry more than there are columns or rows, so that a span ending at
    // the last one still has an end. Widths 5 and 8 from x 10 give 10, 15 and 23; a cell over both
    // is 23 - 10 = 13 wide.
    std::vector<int> left(size_t(table->columns) + 1), top(size_t(rows) + 1);
    left[0] = w->x;
    for (int c = 0; c < table->columns; c++)
        left[size_t(c) + 1] = left[size_t(c)] + g.widths[size_t(c)];
    top[0] = w->y;
    for (int r = 0; r < rows; r++)
        top[size_t(r) + 1] = top[size_t(r)] + g.heights[size_t(r)];
    for (int i = 0; i < table->cell_count; i++) {
        TextWidget *cell = table->cells[i];
        int c, r, cw, ch;
        if (!RealCellAt(table, i, &c, &r, &cw, &ch))
            continue;
        const int cell_w = left[size_t(c + cw)] - left[size_t(c)];
        const int cell_h = top[size_t(r + ch)] - top[size_t(r)];
        cell->width = cell_w;
        cell->height = cell_h;
        cell->y = top[size_t(r)];
        cell->x = left[size_t(c)];
        // Centred and right-aligned cells are measured again to get back their own size, then
        // shifted: 6 wide in a 20 wide cell moves 7 to the right when centred. Separators keep the
        // full width whatever their alignment.
        if (!TS_IsSeparator(cell) && cell->halign == TS_ALIGN_CENTER) {
            TS_WidgetMeasure(cell);
            cell->x = left[size_t(c)] + (cell_w - cell->width) / 2;
        } else if (!TS_IsSeparator(cell) && cell->halign == TS_ALIGN_RIGHT) {
            TS_WidgetMeasure(cell);
            cell->x = left[size_t(c)] + cell_w - cell->width;
        }
        // Comes last because a nested table or pane lays out its contents from the position and
        // size set above.
        TS_WidgetArrange(cell);
    }
}

// Searches outwards from the wanted column, the right side first: from column 2 of 5 it tries 2,
// 3, 1, 4, 0. Returns -1 for a row without a usable cell.
int TS_TableFindInRow(TableWidget *table, int row, int column)
{
    for (int d = 0; d <= table->columns; d++) {
        const int tries[2] = {column + d, column - d};
        for (int k = 0; k < (d == 0 ? 1 : 2); k++) {
            const int x = tries[k];
            if (x < 0 || x >= table->columns)
                continue;
            if (Usable(TS_TableCell(table, x, row)))
                return x;
        }
    }
    return -1;
}

void TS_TablePaint(TextWidget *w)
{
    TableWidget *table = AsTable(w);
    const int rows = TS_TableRowCount(table);
    // Painting also repairs the selection, which starts on a strut and may since have lost its
    // widget. It moves to the nearest usable cell in its own row or one further down, or stays if
    // there is none.
    for (int r = table->selected_row; r < rows; r++) {
        const int x = TS_TableFindInRow(table, r, table->selected_column);
        if (x >= 0) {
            TS_TableSelectCell(table, x, r);
            break;
        }
    }
    for (int i = 0; i < table->cell_count; i++)
        if (TS_IsRealCell(table->cells[i]))
            TS_WidgetPaint(table->cells[i]);
}

static void SelectIndex(TableWidget *table, int i)
{
    TS_TableSelectCell(table, i % table->columns, i / table->columns);
}

int TS_TableOnKey(TextWidget *w, KeyCode key)
{
    TableWidget *table = AsTable(w);
    const int selected = table->selected_row * table->columns + table->selected_column;
    TextWidget *cell = TS_TableCell(table, table->selected_column, table->selected_row);
    // The selected child gets the key first, so a nested table moves within itself until it has
    // nowhere left to go.
    if (TS_IsRealCell(cell) && TS_WidgetFocusable(cell) && TS_WidgetOnKey(cell, key))
        return 1;

    if (key == KEY_TAB) {
        const int step = TS_ModifierDown(0) ? -1 : 1;
        // Tab follows array order and so runs on into the next row; with shift it goes backwards.
        // It does not wrap: at the end the key stays unhandled, and an outer table can step on.
        for (int i = selected + step; i >= 0 && i < table->cell_count; i += step) {
            if (Usable(table->cells[i])) {
                SelectIndex(table, i);
                return 1;
            }
        }
        return 0;
    }
    if (key == KEY_LEFTARROW || key == KEY_RIGHTARROW) {
        const int step = key == KEY_LEFTARROW ? -1 : 1;
        for (int x = table->selected_column + step; x >= 0 && x < table->columns; x += step) {
            if (Usable(TS_TableCell(table, x, table->selected_row))) {
                TS_TableSelectCell(table, x, table->selected_row);
                return 1;
            }
        }
        return 0;
    }
    if (key == KEY_UPARROW || key == KEY_DOWNARROW) {
        const int step = key == KEY_UPARROW ? -1 : 1;
        const int rows = TS_TableRowCount(table);
        // Rows without a usable cell are skipped, and the selection lands as near to its present
        // column as the new row allows.
        for (int r = table->selected_row + step; r >= 0 && r < rows; r += step) {
            const int x = TS_TableFindInRow(table, r, table->selected_column);
            if (x >= 0) {
                TS_TableSelectCell(table, x, r);
                return 1;
            }
        }
        return 0;
    }
    return 0;
}

// Moves by screen lines instead of rows, upwards for negative values. It selects each usable row
// it passes and stops at the first one where the heights left behind reach the distance. With
// one-line rows, 9 lines from row 2 lead to row 11, or to the next usable row after it. If the
// rows run out, the last usable one stays selected and the result is still 1.
int TS_TableMoveSelection(TableWidget *table, int lines)
{
    if (lines == 0)
        return 0;
    const int d = lines > 0 ? 1 : -1;
    const int want = lines > 0 ? lines : -lines;
    Grid g = MeasureGrid(table);
    const int rows = TS_TableRowCount(table);
    int total = 0, moved = 0, passed = table->selected_row;
    for (int r = table->selected_row + d; r >= 0 && r < rows; r += d) {
        // The height added is that of the row just left. The check covers a selection lying
        // outside the table.
        if (passed >= 0 && passed < rows)
            total += g.heights[size_t(passed)];
        passed = r;
        const int x = TS_TableFindInRow(table, r, table->selected_column);
        if (x >= 0) {
            TS_TableSelectCell(table, x, r);
            moved = 1;
            if (total >= want)
                break;
        }
    }
    return moved;
}

void TS_TableOnMouse(TextWidget *w, int column, int row, KeyCode button)
{
    TableWidget *table = AsTable(w);
    for (int i = 0; i < table->cell_count; i++) {
        TextWidget *cell = table->cells[i];
        if (!TS_IsRealCell(cell))
            continue;
        if (column >= cell->x && column < cell->x + cell->width && row >= cell->y
            && row < cell->y + cell->height) {
            // A widget that takes no focus still gets the click but leaves the selection alone.
            // The loop ends right after the child's handler, so the cell array is not read again
            // once that has run.
            if (TS_WidgetFocusable(cell))
                SelectIndex(table, i);
            TS_WidgetOnMouse(cell, column, row, button);
            return;
        }
    }
}

void TS_TableOnFocus(TextWidget *w, int focused)
{
    TableWidget *table = AsTable(w);
    TextWidget *cell = TS_TableCell(table, table->selected_column, table->selected_row);
    if (TS_IsRealCell(cell))
        TS_WidgetSetFocused(cell, focused);
}

// Asking can change the answerer: if the selected cell is not usable, the first focusable one
// becomes selected, so focus given afterwards has somewhere to go.
int TS_TableFocusable(TextWidget *w)
{
    TableWidget *table = AsTable(w);
    if (Usable(TS_TableCell(table, table->selected_column, table->selected_row)))
        return 1;
    for (int i = 0; i < table->cell_count; i++) {
        if (TS_IsRealCell(table->cells[i]) && TS_WidgetFocusable(table->cells[i])) {
            SelectIndex(table, i);
            return 1;
        }
    }
    return 0;
}

// Frees the children and the array but not the TableWidget itself, which is left with no cells.
void TS_TableFree(TextWidget *w)
{
    TableWidget *table = AsTable(w);
    for (int i = 0; i < table->cell_count; i++)
        if (TS_IsRealCell(table->cells[i]))
            TS_WidgetFree(table->cells[i]);
    free(table->cells);
    table->cells = nullptr;
    table->cell_count = 0;
}

// Takes up space without painting anything. In a table's first row its width is the minimum for
// the column.
Strut *TS_StrutCreate(int width, int height)
{
    Strut *strut = static_cast<Strut *>(TS_WidgetAlloc(sizeof(Strut), &strut_class));
    strut->strut_width = width;
    strut->strut_height = height;
    return strut;
}

void TS_StrutMeasure(TextWidget *w)
{
    Strut *strut = reinterpret_cast<Strut *>(w);
    w->width = strut->strut_width;
    w->height = strut->strut_height;
}

Label *TS_LabelCreate(const char *text)
{
    Label *label = static_cast<Label *>(TS_WidgetAlloc(sizeof(Label), &label_class));
    // Negative means no colour of its own; 0 cannot serve for that because it is a valid colour.
    label->fg = label->bg = -1;
    TS_LabelSetText(label, text);
    return label;
}

// Keeps a private copy and splits it in place: newlines become terminators and lines points into
// text, so only the two blocks are ever freed. The old text goes first, so the argument must not
// point into it. "ab\nc" gives 2 lines and a text_width of 2; null or empty text gives one empty
// line.
void TS_LabelSetText(Label *label, const char *text)
{
    free(label->text);
    free(label->lines);
    label->text = strdup(text != nullptr ? text : "");
    label->line_count = 1;
    for (const char *p = label->text; *p != '\0'; p++)
        if (*p == '\n')
            label->line_count++;
    label->lines = static_cast<char **>(malloc(sizeof(char *) * size_t(label->line_count)));
    if (label->text == nullptr || label->lines == nullptr)
        abort();
    int n = 0;
    label->lines[n++] = label->text;
    for (char *p = label->text; *p != '\0'; p++) {
        if (*p == '\n') {
            *p = '\0';
            label->lines[n++] = p + 1;
        }
    }
    label->text_width = 0;
    for (int i = 0; i < label->line_count; i++) {
        // Counted in UTF-8 characters, since a width is in screen cells and not in bytes.
        const int len = int(TS_Utf8Length(label->lines[i]));
        if (len > label->text_width)
            label->text_width = len;
    }
}

void TS_LabelSetForeground(Label *label, int colour)
{
    label->fg = colour;
}

void TS_LabelSetBackground(Label *label, int colour)
{
    label->bg = colour;
}

void TS_LabelMeasure(TextWidget *w)
{
    Label *label = reinterpret_cast<Label *>(w);
    w->width = label->text_width;
    w->height = label->line_count;
}

void TS_LabelPaint(TextWidget *w)
{
    Label *label = reinterpret_cast<Label *>(w);
    if (label->bg >= 0)
        TS_SetBackground(label->bg, 0);
    if (label->fg >= 0)
        TS_SetForeground(label->fg);
    // Blanks on both sides fill each line to the full width, so the background is even and old
    // contents are covered. Alignment is within the widest line: for a text_width of 10, a width
    // of 14 and a centred line of 4, that is 3 blanks before and 7 after.
    for (int i = 0; i < label->line_count; i++) {
        TS_MoveCursor(w->x, w->y + i);
        const int len = int(TS_Utf8Length(label->lines[i]));
        int lead = 0;
        if (w->halign == TS_ALIGN_CENTER)
            lead = (label->text_width - len) / 2;
        else if (w->halign == TS_ALIGN_RIGHT)
            lead = label->text_width - len;
        TS_PaintBlanks(lead);
        TS_PaintText(label->lines[i]);
        TS_PaintBlanks(w->width - lead - len);
    }
}

void TS_LabelFree(TextWidget *w)
{
    Label *label = reinterpret_cast<Label *>(w);
    free(label->text);
    free(label->lines);
}

Separator *TS_SeparatorCreate(const char *title)
{
    Separator *separator = static_cast<Separator *>(TS_WidgetAlloc(sizeof(Separator), &separator_class));
    TS_SeparatorSetTitle(separator, title);
    return separator;
}

// Stores a copy. The old title is freed first, so it must not be passed back in; null leaves a
// plain line.
void TS_SeparatorSetTitle(Separator *separator, const char *title)
{
    free(separator->title);
    separator->title = title != nullptr ? strdup(title) : nullptr;
}

void TS_SeparatorMeasure(TextWidget *w)
{
    Separator *separator = reinterpret_cast<Separator *>(w);
    // The 2 extra cells are the blanks painted around the title. Without a title the width is 0,
    // so the separator does not widen its table.
    w->width = separator->title != nullptr ? int(TS_Utf8Length(separator->title)) + 2 : 0;
    w->height = 1;
}

void TS_SeparatorPaint(TextWidget *w)
{
    Separator *separator = reinterpret_cast<Separator *>(w);
    // The line extends two cells past the widget on both sides, so x 10 and width 20 cover columns
    // 8 to 31. It is painted first because the title overwrites part of it.
    TS_PaintFrameDivider(w->x - 2, w->y, w->width + 4);
    if (separator->title != nullptr) {
        TS_MoveCursor(w->x, w->y);
        TS_SetForeground(10);
        TS_PaintText(" ");
        TS_PaintText(separator->title);
        TS_PaintText(" ");
    }
}

void TS_SeparatorFree(TextWidget *w)
{
    free(reinterpret_cast<Separator *>(w)->title);
}
