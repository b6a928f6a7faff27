// Stand-in for the text screen back end until the text-mode library lands: only the refresh the video output calls.
#pragma once

// Draws all 80x25 cells of the text screen and presents them; nothing while
// no text screen is open.
void TS_RefreshScreen();
