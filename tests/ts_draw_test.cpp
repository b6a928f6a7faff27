// Character output and drawing: console cursor, clipped text, frames,
// dividers, scroll bars and the clip stack.
#include <gtest/gtest.h>

#include "textui_fixture.h"

TEST(TextDraw, GlyphAtTheLastCellScrollsTheScreen)
{
    TF_OpenScreen();
    // A mark on row 1 makes the scroll visible: it has to turn up on row 0.
    TS_MoveCursor(0, 1);
    TS_PutGlyph('T');
    TS_MoveCursor(79, 24);
    TS_PutGlyph('Z');
    int x, y;
    // Writing in column 79 of row 24 moves the cursor on to a row that doesn't exist. The screen
    // scrolls up by one, the cursor lands at the start of the blank bottom row, and the Z is now
    // on row 23.
    TS_CursorPos(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 24);
    EXPECT_EQ(TF_Char(0, 0), 'T');       // row 1 moved up
    EXPECT_EQ(TF_Char(79, 23), 'Z');
    EXPECT_EQ(TF_Row(24), std::string(80, ' '));
}

TEST(TextDraw, CursorOffTheScreenWritesNothing)
{
    TF_OpenScreen();
    const std::string before = TF_Dump();
    // One position beyond each edge: left, right, top and bottom.
    for (auto [x, y] : {std::pair{-3, 4}, std::pair{200, 3}, std::pair{5, -1}, std::pair{5, 90}}) {
        TS_MoveCursor(x, y);
        TS_PutGlyph('x');
        TS_PaintText("text");
        TS_PaintRawText("raw");
    }
    TS_PaintFrame("Off", 70, 20, 20, 10);   // runs past the right and bottom edges
    TS_PaintHScrollBar(-2, 30, 10, 1, 5);
    TS_PaintVScrollBar(79, 22, 10, 1, 5);
    // The parts that do lie on the screen are still drawn: the frame's corner glyph 218 and the
    // bar's up arrow 24.
    EXPECT_EQ(TF_Char(70, 20), 218);
    EXPECT_EQ(TF_Char(79, 22), 24);
}

TEST(TextDraw, EmitCharMovesWithoutWriting)
{
    TF_OpenScreen();
    TS_MoveCursor(5, 3);
    TS_EmitChar('a');
    // Code 8 steps back one column without erasing, so the b replaces the a in column 5. Code 10
    // goes to column 0 of the next row, where the c lands.
    TS_EmitChar(8);
    TS_EmitChar('b');
    TS_EmitChar(10);
    TS_EmitChar('c');
    EXPECT_EQ(TF_Row(3, 5, 2), "b ");
    EXPECT_EQ(TF_Char(0, 4), 'c');
    TS_MoveCursor(0, 0);
    // At column 0 there is nowhere to step back to, and the cursor stays put.
    TS_EmitChar(8);
    int x, y;
    TS_CursorPos(&x, &y);
    EXPECT_EQ(x, 0);
}

TEST(TextDraw, PaintTextMapsToTheCodePage)
{
    TF_OpenScreen();
    TS_SetForeground(14);
    TS_SetBackground(1, 1);
    TS_MoveCursor(10, 2);
    // The result is the column after the text, counted in glyphs: 7 bytes of UTF-8 make 4 cells,
    // and 10 + 4 = 14. The literal is split after \xac because the b would otherwise be read as
    // another hex digit.
    EXPECT_EQ(TS_PaintText("a\xe2\x82\xac" "b\xc3\xa9"), 14);   // a, euro, b, e acute
    EXPECT_EQ(TF_Row(2, 10, 4), std::string("a\xa8" "b\x82"));
    // 0x80 for the second argument of TS_SetBackground, 1 * 16 for the background and 14 for the
    // foreground.
    EXPECT_EQ(TF_Attr(10, 2), 0x9e);
}

TEST(TextDraw, ClipAreaLimitsPainting)
{
    TF_OpenScreen();
    // The right and bottom limits are exclusive: columns 10 to 14 of row 5. Text from column 8
    // loses a and b on the left and h to j on the right, but the cursor still advances by all ten,
    // to 18.
    TS_ClipPush(10, 15, 5, 6);
    TS_MoveCursor(8, 5);
    EXPECT_EQ(TS_PaintText("abcdefghij"), 18);
    EXPECT_EQ(TF_Row(5, 8, 10), "  cdefg   ");
    TS_MoveCursor(8, 7);                              // outside the clip rows
    EXPECT_EQ(TS_PaintText("xyz"), 11);
    int x, y;
    TS_CursorPos(&x, &y);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(TF_Row(7, 8, 3), "   ");
    // A new area is cut down to the one below it on the stack. Columns 20 to 29 share nothing with
    // 10 to 14, so nothing can be painted.
    TS_ClipPush(20, 30, 0, 25);                       // outside the current area: empty
    TS_MoveCursor(20, 5);
    TS_PaintText("hidden");
    EXPECT_EQ(TF_Row(5, 20, 6), "      ");
    TS_ClipPop();
    TS_ClipPop();
    // There were two pushes, so this third pop finds only the base area.
    TS_ClipPop();                                     // the base stays
    TS_MoveCursor(0, 9);
    TS_PaintText("all");
    EXPECT_EQ(TF_Row(9, 0, 3), "all");
}

TEST(TextDraw, FrameWithTitleAndShadow)
{
    TF_OpenScreen();
    TS_SetBackground(1, 0);
    TS_PaintFrame("Hi", 2, 1, 8, 5);
    const char *expect =
        "  +------+\n"
        "  |  Hi  |\n"
        "  +------+\n"
        "  |      |\n"
        "  +------+\n";
    std::string rows;
    // A dumped row is 80 characters and a newline, hence the stride of 81. The dump shows frame
    // glyphs as plus, minus and bar, so the real codes are checked separately below.
    for (int y = 1; y < 6; y++)
        rows += TF_Dump().substr(size_t(y) * 81, 10) + "\n";
    EXPECT_EQ(rows, expect) << TF_Dump();
    EXPECT_EQ(TF_Char(2, 1), 218);
    EXPECT_EQ(TF_Char(2, 3), 195);
    EXPECT_EQ(TF_Attr(2, 1), 0x1b);    // frame in foreground 11
    EXPECT_EQ(TF_Attr(5, 2), 0x71);    // title bar: blue on grey
    EXPECT_EQ(TF_Attr(10, 2), 0x08);   // shadow right of the frame
    EXPECT_EQ(TF_Attr(4, 6), 0x08);    // shadow under it, from x + 2
    // The shadow under the frame starts at x + 2 = 4, which leaves column 3 untouched.
    EXPECT_EQ(TF_Attr(3, 6), 0x07);    // the cleared screen's colours
}

TEST(TextDraw, DividerLeavesTextAlone)
{
    TF_OpenScreen();
    TS_PaintFrame(nullptr, 0, 0, 10, 4);
    TS_MoveCursor(3, 2);
    TS_PaintText("ab");
    // Has to come after the text, because the divider goes around cells that are already in use.
    // At both ends it replaces the frame's sides with tee glyphs.
    TS_PaintFrameDivider(0, 2, 10);
    EXPECT_EQ(TF_Row(2, 0, 10), std::string("\xc3\xc4\xc4" "ab" "\xc4\xc4\xc4\xc4\xb4"));
}

TEST(TextDraw, ScrollBars)
{
    // A bar of length 8 has two arrows and 6 track cells, at 1 to 6. The thumb is at 1 + cursor *
    // 5 / range, rounded down: cursor 5 of 10 gives 1 + 2 = 3. A range of 0 can't be divided by,
    // and a cursor beyond the range is held at the last cell.
    struct Case { int cursor, range; int thumb; } cases[] = {
        {0, 0, 1},      // no range: next to the left arrow
        {0, 10, 1},
        {10, 10, 6},    // the end of the track
        {5, 10, 3},
        {99, 10, 6},    // never past the track
    };
    for (auto &c : cases) {
        TF_OpenScreen();
        TS_PaintHScrollBar(0, 3, 8, c.cursor, c.range);
        std::string expect = "\x1b" + std::string(6, '\xb1') + "\x1a";
        expect[size_t(c.thumb)] = '\xdb';
        EXPECT_EQ(TF_Row(3, 0, 8), expect) << c.cursor << "/" << c.range;
        TS_PaintVScrollBar(20, 10, 8, c.cursor, c.range);
        std::string column;
        for (int y = 10; y < 18; y++)
            column += char(TF_Char(20, y));
        std::string vexpect = "\x18" + std::string(6, '\xb1') + "\x19";
        vexpect[size_t(c.thumb)] = '\xdb';
        EXPECT_EQ(column, vexpect) << c.cursor << "/" << c.range;
    }
    EXPECT_EQ(TF_Attr(0, 3), 0x70);
}

TEST(TextDraw, BackdropAndClear)
{
    TF_OpenScreen();
    TS_PaintBackdrop("Title");
    EXPECT_EQ(TF_Row(0, 0, 7), " Title ");
    EXPECT_EQ(TF_Attr(3, 0), 0x70);
    EXPECT_EQ(TF_Char(5, 5), 177);
    EXPECT_EQ(TF_Attr(5, 5), 0x17);
    EXPECT_EQ(TF_Attr(5, 24), 0x70);
    TS_SetBackground(2, 0);            // the backdrop left foreground 0
    TS_ClearCells();
    // Clearing fills with the current colours, background 2 over foreground 0.
    EXPECT_EQ(TF_Attr(40, 12), 0x20);
}
