// Character output and drawing into the text screen's cells: a console-style
// cursor with colours, UTF-8 text, frames, dividers, scroll bars and a stack
// of clip areas. Nothing here presents the screen.
#pragma once

#include <cstdint>

struct SavedColors {
    int background;
    int foreground;
};

void TS_MoveCursor(int column, int row);
void TS_CursorPos(int *column, int *row);
void TS_SetForeground(int colour);            // 0-15
void TS_SetBackground(int colour, int blink);  // 0-7; blink adds the blink bit
void TS_ColorsGet(SavedColors *saved);
void TS_ColorsSet(const SavedColors *saved);

// Console output: no clipping.
void TS_PutGlyph(int character);
void TS_EmitChar(int character);     // 8 moves back, 10 starts a new line
void TS_EmitLine(const char *bytes);
void TS_ClearCells();

// Clipped drawing.
int  TS_PaintText(const char *utf8);        // the column after the text
int  TS_PaintRawText(const char *bytes);    // code-page bytes
void TS_PaintBlanks(int n);                  // n blanks at the cursor; none for n <= 0
void TS_PaintFrame(const char *title, int x, int y, int w, int h);
void TS_PaintFrameDivider(int x, int y, int w);
void TS_PaintHScrollBar(int x, int y, int w, int cursor, int range);
void TS_PaintVScrollBar(int x, int y, int h, int cursor, int range);
void TS_PaintShadow(int x, int y, int w, int h);
void TS_PaintBackdrop(const char *title);
void TS_ClipInit();
void TS_ClipPush(int left, int right, int top, int bottom);
void TS_ClipPop();
bool TS_ClipContains(int column, int row);   // inside the top clip area
