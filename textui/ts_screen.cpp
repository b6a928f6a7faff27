// Stand-in for the text screen back end until the text-mode library lands: only the refresh the video output calls.
#include "ts_screen.h"

// No text screen can be opened yet, so there is nothing to draw.
void TS_RefreshScreen()
{
}
