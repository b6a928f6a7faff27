// Test fixture for the text-mode library.
#include "textui_fixture.h"

#include <cstdio>
#include <cstdlib>

void TF_OpenScreen()
{
    // An open screen is kept, so every test can call this first; the steps below then undo what an
    // earlier test left.
    if (!TS_ScreenIsOpen() && !TS_OpenScreen()) {
        fprintf(stderr, "TF_OpenScreen: no text screen\n");
        abort();
    }
    TF_CloseAllWindows();
    TS_SetKeyMode(TS_KEY_NORMAL);
    TS_SetFakeMouseCell(79, 24);   // out of the way of every widget
    TS_ClipInit();
    TS_SetForeground(7);
    TS_SetBackground(0, 0);
    TS_MoveCursor(0, 0);
    TS_ClearCells();
}

void TF_CloseAllWindows()
{
    // Asks for the top window again each round, since closing one changes it.
    while (TS_DesktopTop() != nullptr)
        TS_WindowClose(TS_DesktopTop());
}

uint8_t TF_Char(int x, int y)
{
    // A cell is two bytes, the character and then its attribute, stored row by row.
    return TS_CellBuffer()[(y * TS_SCREEN_W + x) * 2];
}

uint8_t TF_Attr(int x, int y)
{
    return TS_CellBuffer()[(y * TS_SCREEN_W + x) * 2 + 1];
}

std::string TF_Row(int y, int x, int n)
{
    std::string row;
    // Stops at the right edge, so the result can be shorter than n.
    for (int i = x; i < x + n && i < TS_SCREEN_W; i++)
        row += char(TF_Char(i, y));
    return row;
}

std::string TF_Dump()
{
    std::string out;
    for (int y = 0; y < TS_SCREEN_H; y++) {
        for (int x = 0; x < TS_SCREEN_W; x++) {
            const uint8_t c = TF_Char(x, y);
            char shown = char(c);
            // The line characters are tested before the range 180 to 218, which contains 186, 196
            // and 205 and would turn them into '+'. Codes below 32, zero included, come out as
            // '#'.
            if (c == 179 || c == 186)
                shown = '|';
            else if (c == 196 || c == 205)
                shown = '-';
            else if (c >= 180 && c <= 218)
                shown = '+';
            else if (c < 32 || c > 126)
                shown = '#';
            out += shown;
        }
        out += '\n';
    }
    return out;
}

std::string TF_PaintedRow(int y, int x, int n)
{
    TS_DesktopPaint();
    return TF_Row(y, x, n);
}

void TF_Keys(std::initializer_list<KeyCode> keys)
{
    for (KeyCode key : keys)
        TS_DesktopDispatchKey(key);
}
