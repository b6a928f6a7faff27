// Stop requests from outside (a terminal's Ctrl-C, kill, a timeout or a
// service manager): caught here and handed to the event loop, which quits as
// a confirmed quit does. A second request while the first waits ends the
// process at once, so a stuck program can still be stopped.
#pragma once

// Catches SIGTERM and SIGINT, and keeps SDL from turning them into a window
// close (which only asks); call before SDL starts any subsystem.
void PLAT_CatchStopSignals();
// The signal number of the stop request received, or 0.
int  PLAT_StopSignal();
void PLAT_ResetStopSignalForTest();
