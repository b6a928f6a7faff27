// Stand-in for the visplanes until the real module lands: the sky flat number.
#pragma once

#include <cstdint>

// Flat number of the sky ceiling; the game flow sets it at every level load.
extern int32_t skyFlatNumber;
