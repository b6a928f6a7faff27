// The end-text screen.
#include "i_endtext.h"

#include <cstring>

#include "i_video.h"
#include "plat_signal.h"
#include "textui.h"

void I_ShowEndText(const uint8_t *data)
{
    endTextMode = true;   // a resize now redraws the text, not the last game frame
    TS_AdoptSdlWindow(game_window.window, game_window.renderer);
    if (!TS_OpenScreen())
        return;
    memcpy(TS_CellBuffer(), data, ENDTEXT_BYTES);
    // A stop request while the text waits ends it as a key does.
    for (;;) {
        TS_RefreshScreen();
        if (TS_NextEvent() > 0 || PLAT_StopSignal() != 0)
            break;
        TS_WaitEvents(100);
    }
    TS_CloseScreen();
}
