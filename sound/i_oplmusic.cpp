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

void I_OPL_DescribeTracks(char *buffer, int32_t size)
{
    if (buffer != nullptr && size > 0)
        buffer[0] = '\0';
}
