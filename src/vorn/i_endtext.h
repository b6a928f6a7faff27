// Stand-in for the end-text screen until the real module lands: the text is printed on the console instead.
#pragma once

#include <cstdint>

// data: 4000 bytes, 80x25 cells of character and attribute.
void I_ShowEndText(const uint8_t *data);
