// The end-text screen: the 80x25 character screen of the IWAD shown in the
// game's own window through the text screen when the program quits, until a
// key or mouse button is pressed or the window is closed.
#pragma once

#include <cstdint>

constexpr int32_t ENDTEXT_BYTES = 4000;   // 25 rows of 80 cells {character, attribute}

// data: ENDTEXT_BYTES bytes. Returns when the screen has been closed.
void I_ShowEndText(const uint8_t *data);
