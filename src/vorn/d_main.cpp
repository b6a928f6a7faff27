#include "d_main.h"

#include "i_system.h"

// Start-up is not in place yet: leave cleanly.
void D_EngineMain()
{
    I_ExitProgram();
}
