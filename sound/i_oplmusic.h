// The OPL music module's settings that the front end gives it before any song.
#pragma once

#include <cstdint>

// The emulated executable's OPL driver version: 0, 1 or 2; it decides how
// notes find voices.
void    I_OPL_SetDriverVersion(int32_t version);
int32_t I_OPL_DriverVersion();

// The track report of the "-opldev" overlay; empty while no song plays.
void    I_OPL_DescribeTracks(char *buffer, int32_t size);
