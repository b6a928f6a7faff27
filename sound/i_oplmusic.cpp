// The OPL music module's driver version.
#include "i_oplmusic.h"

static int32_t driverVersion = 2;

void I_OPL_SetDriverVersion(int32_t version)
{
    driverVersion = version;
}

int32_t I_OPL_DriverVersion()
{
    return driverVersion;
}
