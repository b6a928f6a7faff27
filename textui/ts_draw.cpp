// Character output and drawing primitives over the text screen's cells.
#include "ts_draw.h"

#include <cstring>

#include "ts_screen.h"

struct ClipArea {
    int left, right, top, bottom;   // right and bottom exclusive
};

// The base area and the pushed ones; deeper pushes than this repeat the top
// so that a runaway painter cannot overflow the stack.
constexpr int MAX_CLIPS = 64;

// One cursor and one pair of colours serve all painters, so helpers that change colours save and
// restore them.
static int cursor_x, cursor_y;
static int fg_colour = 7, bg_colour = 0;
static ClipArea clips[MAX_CLIPS];
static int clip_depth;   // 0 until TS_ClipInit
// Counts the pushes refused at full depth, so that their pops are matched first and do not remove
// areas that were really stored.
static int clip_overflow;

// A cell is two bytes, character then attribute, so column 3 of row 2 starts at byte (2 *
// TS_SCREEN_W + 3) * 2. There is no range check; callers test the position first.
static uint8_t *Cell(int x, int y)
{
    return TS_CellBuffer() + (y * TS_SCREEN_W + x) * 2;
}

// The background fills the high four bits: foreground 1 on background 7 gives 0x71.
static uint8_t Attribute()
{
    return uint8_t((bg_colour << 4) | fg_colour);
}

void TS_MoveCursor(int column, int row)
{
    cursor_x = column;
    cursor_y = row;
}

void TS_CursorPos(int *column, int *row)
{
    *column = cursor_x;
    *row = cursor_y;
}

void TS_SetForeground(int colour)
{
    fg_colour = colour & 15;
}

void TS_SetBackground(int colour, int blink)
{
    bg_colour = (colour & 7) | (blink ? 8 : 0);
}

void TS_ColorsGet(SavedColors *saved)
{
    saved->background = bg_colour;
    saved->foreground = fg_colour;
}

// The background is masked with 15, not 7, so that the blink bit in bit 3 survives the round trip.
void TS_ColorsSet(const SavedColors *saved)
{
    bg_colour = saved->background & 15;
    fg_colour = saved->foreground & 15;
}

static void NewLine()
{
    cursor_x = 0;
    cursor_y++;
    if (cursor_y >= TS_SCREEN_H) {
        uint8_t *cells = TS_CellBuffer();
        // Source and target overlap, which memmove allows. The freed bottom row is then filled
        // with spaces in the current colours, and the cursor stays on it.
        memmove(cells, cells + TS_SCREEN_W * 2, TS_SCREEN_W * 2 * (TS_SCREEN_H - 1));
        for (int x = 0; x < TS_SCREEN_W; x++) {
            uint8_t *c = Cell(x, TS_SCREEN_H - 1);
            c[0] = ' ';
            c[1] = Attribute();
        }
        cursor_y = TS_SCREEN_H - 1;
    }
}

// Ignores the clip area, which callers must test themselves. After the last column the cursor
// wraps to the next row, and on the last row that scrolls the whole screen.
void TS_PutGlyph(int character)
{
    // callers keep the cursor on screen; a stray one writes nothing
    if (cursor_x >= 0 && cursor_x < TS_SCREEN_W && cursor_y >= 0 && cursor_y < TS_SCREEN_H) {
        uint8_t *c = Cell(cursor_x, cursor_y);
        c[0] = uint8_t(character);
        c[1] = Attribute();
    }
    cursor_x++;
    if (cursor_x >= TS_SCREEN_W)
        NewLine();
}

void TS_EmitChar(int character)
{
    if (character == 8) {
        if (cursor_x > 0)
            cursor_x--;
    } else if (character == 10) {
        NewLine();
    } else {
        TS_PutGlyph(character);
    }
}

void TS_EmitLine(const char *bytes)
{
    for (const char *p = bytes; *p != '\0'; p++)
        TS_EmitChar(static_cast<uint8_t>(*p));
    NewLine();
}

void TS_ClearCells()
{
    for (int y = 0; y < TS_SCREEN_H; y++) {
        for (int x = 0; x < TS_SCREEN_W; x++) {
            uint8_t *c = Cell(x, y);
            c[0] = ' ';
            c[1] = Attribute();
        }
    }
    cursor_x = cursor_y = 0;
}

static const ClipArea &Clip()
{
    if (clip_depth == 0)
        TS_ClipInit();
    return clips[clip_depth - 1];
}

bool TS_ClipContains(int column, int row)
{
    const ClipArea &c = Clip();
    return column >= c.left && column < c.right && row >= c.top && row < c.bottom
        && column >= 0 && column < TS_SCREEN_W && row >= 0 && row < TS_SCREEN_H;
}

static bool ClipRow(int row)
{
    const ClipArea &c = Clip();
    return row >= c.top && row < c.bottom;
}

static bool ClipColumn(int column)
{
    const ClipArea &c = Clip();
    return column >= c.left && column < c.right;
}

// Clips each character by itself while the column advances for hidden ones too, so text that
// starts left of the area appears in its proper place. The cursor ends after the whole text, and a
// row outside the area only moves it.
int TS_PaintText(const char *utf8)
{
    const int row = cursor_y;
    int column = cursor_x;
    if (!ClipRow(row)) {
        cursor_x += int(TS_Utf8Length(utf8));
        return cursor_x;
    }
    const char *p = utf8;
    uint32_t cp;
    while ((cp = TS_Utf8Next(&p)) != 0) {
        if (ClipColumn(column)) {
            // The cursor is set anew for each character because the previous write may have
            // wrapped it or moved it to another row.
            TS_MoveCursor(column, row);
            if (cp == 8 || cp == 10) {
                TS_EmitChar(int(cp));
            } else {
                const int index = TS_CodePageIndex(cp);
                // A character the code page lacks still fills one cell, which keeps the column
                // count equal to TS_Utf8Length.
                TS_PutGlyph(index >= 0 ? index : 168);
            }
        }
        column++;
    }
    TS_MoveCursor(column, row);
    return column;
}

int TS_PaintRawText(const char *bytes)
{
    const int row = cursor_y;
    int column = cursor_x;
    const bool visible = ClipRow(row);
    for (const char *p = bytes; *p != '\0'; p++) {
        if (visible && ClipColumn(column)) {
            TS_MoveCursor(column, row);
            TS_EmitChar(static_cast<uint8_t>(*p));
        }
        column++;
    }
    TS_MoveCursor(column, row);
    return column;
}

void TS_PaintBlanks(int n)
{
    for (int i = 0; i < n; i++)
        TS_PaintText(" ");
}

static void PutAt(int x, int y, int character)
{
    if (TS_ClipContains(x, y)) {
        uint8_t *c = Cell(x, y);
        c[0] = uint8_t(character);
        c[1] = Attribute();
    }
}

// Frame characters by row kind (top, middle, divider, bottom) and column kind.
static const uint8_t frame_chars[4][3] = {
    {218, 196, 191},
    {179, 32, 179},
    {195, 196, 180},
    {192, 196, 217},
};

void TS_PaintFrame(const char *title, int x, int y, int w, int h)
{
    SavedColors saved;
    TS_ColorsGet(&saved);
    TS_SetForeground(11);
    for (int row = y; row < y + h; row++) {
        // Top and bottom are tested before the divider, so a titled frame three rows high still
        // gets its bottom edge. With a title, y 2 and h 5, row 2 is the top, 3 the title, 4 the
        // divider, 5 the middle and 6 the bottom.
        const int kind = row == y ? 0 : row == y + h - 1 ? 3 : (title != nullptr && row == y + 2) ? 2 : 1;
        for (int column = x; column < x + w; column++) {
            const int ck = column == x ? 0 : column == x + w - 1 ? 2 : 1;
            PutAt(column, row, frame_chars[kind][ck]);
        }
    }
    if (title != nullptr) {
        TS_SetForeground(1);
        TS_SetBackground(7, 0);
        for (int column = x + 1; column < x + w - 1; column++)
            PutAt(column, y + 1, ' ');
        // Centres the title, rounding down: a width of 20 and 7 characters start it at x + 6.
        TS_MoveCursor(x + (w - int(TS_Utf8Length(title))) / 2, y + 1);
        TS_PaintText(title);
    }
    // The shadow changes only the attribute, so the text beneath stays readable. It lies one row
    // down and two columns to the right.
    for (int column = x + 2; column <= x + w + 1; column++)
        if (TS_ClipContains(column, y + h))
            Cell(column, y + h)[1] = 8;
    for (int row = y + 1; row <= y + h; row++)
        for (int column = x + w; column <= x + w + 1; column++)
            if (TS_ClipContains(column, row))
                Cell(column, row)[1] = 8;
    TS_ColorsSet(&saved);
}

void TS_PaintFrameDivider(int x, int y, int w)
{
    SavedColors saved;
    TS_ColorsGet(&saved);
    TS_SetForeground(11);
    if (ClipRow(y) && y >= 0 && y < TS_SCREEN_H) {
        for (int column = x; column < x + w; column++) {
            if (!TS_ClipContains(column, y))
                continue;
            uint8_t *c = Cell(column, y);
            if (column == x) {
                // An end becomes a junction only where a frame edge already stands, and the cells
                // between are drawn only over spaces. The frame must therefore be painted first,
                // and text in the row is kept.
                if (c[0] == 179)
                    PutAt(column, y, 195);
            } else if (column == x + w - 1) {
                if (c[0] == 179)
                    PutAt(column, y, 180);
            } else if (c[0] == ' ') {
                PutAt(column, y, 196);
            }
        }
    }
    TS_ColorsSet(&saved);
}

// Scales the cursor onto the track: cursor 50 of range 100 on 11 cells gives 50 * 10 / 100 = 5.
// The product is taken in 64 bits so it cannot overflow. The lower limit comes last because an
// empty track makes the upper one -1, which must still end as 0.
static int ThumbOffset(int cursor, int range, int track)
{
    if (range <= 0)
        return 0;
    int offset = int(int64_t(cursor) * (track - 1) / range);
    if (offset > track - 1)
        offset = track - 1;
    if (offset < 0)
        offset = 0;
    return offset;
}

// The arrows of a bar are drawn whatever the clip area, but never off the screen.
static void PutOnScreen(int x, int y, int character)
{
    if (x >= 0 && x < TS_SCREEN_W && y >= 0 && y < TS_SCREEN_H) {
        uint8_t *c = Cell(x, y);
        c[0] = uint8_t(character);
        c[1] = Attribute();
    }
}

void TS_PaintHScrollBar(int x, int y, int w, int cursor, int range)
{
    if (!ClipRow(y))
        return;
    SavedColors saved;
    TS_ColorsGet(&saved);
    TS_SetForeground(0);
    TS_SetBackground(7, 0);
    const int thumb = x + 1 + ThumbOffset(cursor, range, w - 2);
    PutOnScreen(x, y, 27);
    for (int column = x + 1; column < x + w - 1; column++)
        PutAt(column, y, column == thumb ? 219 : 177);
    PutOnScreen(x + w - 1, y, 26);
    TS_ColorsSet(&saved);
}

void TS_PaintVScrollBar(int x, int y, int h, int cursor, int range)
{
    if (!ClipColumn(x))
        return;
    SavedColors saved;
    TS_ColorsGet(&saved);
    TS_SetForeground(0);
    TS_SetBackground(7, 0);
    const int thumb = y + 1 + ThumbOffset(cursor, range, h - 2);
    PutOnScreen(x, y, 24);
    for (int row = y + 1; row < y + h - 1; row++)
        PutAt(x, row, row == thumb ? 219 : 177);
    PutOnScreen(x, y + h - 1, 25);
    TS_ColorsSet(&saved);
}

void TS_PaintShadow(int x, int y, int w, int h)
{
    for (int row = y; row < y + h; row++)
        for (int column = x; column < x + w; column++)
            if (TS_ClipContains(column, row))
                Cell(column, row)[1] = 8;
}

// Fills the whole screen regardless of the clip area, though the title is clipped. The colours are
// not restored: later painters start with black on 7, and the cursor stands after the title.
void TS_PaintBackdrop(const char *title)
{
    for (int row = 0; row < TS_SCREEN_H; row++) {
        for (int column = 0; column < TS_SCREEN_W; column++) {
            uint8_t *c = Cell(column, row);
            const bool bar = row == 0 || row == TS_SCREEN_H - 1;
            c[0] = bar ? ' ' : 177;
            c[1] = bar ? 0x70 : 0x17;
        }
    }
    TS_MoveCursor(0, 0);
    TS_SetForeground(0);
    TS_SetBackground(7, 0);
    TS_PaintText(" ");
    TS_PaintText(title);
}

void TS_ClipInit()
{
    if (clip_depth == 0) {
        clips[0] = {0, TS_SCREEN_W, 0, TS_SCREEN_H};
        clip_depth = 1;
    }
}

// Stores the overlap with the current top, so a nested area can shrink the visible part but not
// widen it: 30 to 60 inside 0 to 40 becomes 30 to 40. Areas that do not meet leave nothing
// visible.
void TS_ClipPush(int left, int right, int top, int bottom)
{
    const ClipArea &t = Clip();
    if (clip_depth == MAX_CLIPS) {
        clip_overflow++;
        return;
    }
    ClipArea n;
    n.left = left > t.left ? left : t.left;
    n.right = right < t.right ? right : t.right;
    n.top = top > t.top ? top : t.top;
    n.bottom = bottom < t.bottom ? bottom : t.bottom;
    clips[clip_depth++] = n;
}

// Refused pushes are undone first, as they were the latest. The base area stays even if there are
// more pops than pushes.
void TS_ClipPop()
{
    if (clip_overflow > 0) {
        clip_overflow--;
        return;
    }
    if (clip_depth > 1)
        clip_depth--;
}
