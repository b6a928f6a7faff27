// The sky (see r_sky.h).
#include "r_sky.h"

int32_t skyFlatNumber = -1;
int32_t skyTexture;
Fixed   skyTextureMiddle = 100 << FX_FRACBITS;
