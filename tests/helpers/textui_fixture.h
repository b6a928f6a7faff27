// Test fixture for the text-mode library: the screen opened once through
// SDL's dummy driver, an empty desktop, and readable views of the cells.
#pragma once

#include <cstdint>
#include <string>

#include "textui.h"

void        TF_OpenScreen();       // opens once; resets colours, clip, mouse and key mode
void        TF_CloseAllWindows();
uint8_t     TF_Char(int x, int y);
uint8_t     TF_Attr(int x, int y);
// Row y from column x, n cells, as code-page bytes.
std::string TF_Row(int y, int x = 0, int n = TS_SCREEN_W);
// The screen as 25 lines of text: box drawing as + - |, other bytes above 126 as '#'.
std::string TF_Dump();
// Paints the desktop and returns the row, to check what a window shows.
std::string TF_PaintedRow(int y, int x = 0, int n = TS_SCREEN_W);
// Sends key codes to the desktop as the event loop would.
void        TF_Keys(std::initializer_list<KeyCode> keys);
