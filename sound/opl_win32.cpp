// opl_win32.cpp: the direct-port OPL driver. Port access needs a Windows kernel driver that this
// platform has no use for, so it never starts and the emulated chip serves.
#include "opl.h"

namespace {

int OPL_Win32_Init(unsigned int) { return 0; }
void OPL_Win32_Shutdown() {}
unsigned int OPL_Win32_PortRead(int) { return 0; }
void OPL_Win32_PortWrite(int, unsigned int) {}
void OPL_Timer_SetCallback(uint64_t, OplCallback, void *) {}
void OPL_Timer_ClearCallbacks() {}
void OPL_Timer_Lock() {}
void OPL_Timer_Unlock() {}
void OPL_Timer_SetPaused(int) {}
void OPL_Timer_AdjustCallbacks(float) {}

} // namespace

const OplDriver opl_win32_driver = {
    "Win32",
    OPL_Win32_Init,
    OPL_Win32_Shutdown,
    OPL_Win32_PortRead,
    OPL_Win32_PortWrite,
    OPL_Timer_SetCallback,
    OPL_Timer_ClearCallbacks,
    OPL_Timer_Lock,
    OPL_Timer_Unlock,
    OPL_Timer_SetPaused,
    OPL_Timer_AdjustCallbacks,
};
