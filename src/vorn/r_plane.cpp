// Stand-in for the visplanes until the real module lands: the sky flat number.
#include "r_plane.h"

int32_t skyFlatNumber = -1;
