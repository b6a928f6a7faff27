// Stand-in for the end-text screen until the real module lands: the text is printed on the console instead.
#include "i_endtext.h"

#include <cstdio>

void I_ShowEndText(const uint8_t *data)
{
    // Characters only, row by row; the attributes need the text screen.
    for (int row = 0; row < 25; ++row) {
        char line[81];
        int length = 0;
        for (int column = 0; column < 80; ++column) {
            uint8_t c = data[(row * 80 + column) * 2];
            line[length++] = c >= 32 && c < 127 ? (char)c : ' ';
        }
        while (length > 0 && line[length - 1] == ' ')
            --length;
        line[length] = '\0';
        puts(line);
    }
}
