// The sky: the flat that means sky, the texture drawn for it and its texture
// middle. Kept apart from the planes so that the play simulation can test for
// the sky flat without pulling in the renderer.
#pragma once

#include <cstdint>

#include "m_fixed.h"

// Flat number of the sky ceiling; the game flow sets it at every level load.
extern int32_t skyFlatNumber;
// Texture drawn where the sky flat is; the game flow picks it per episode or map.
extern int32_t skyTexture;
// Texture row at the view's centre row: 100 << 16, set by R_Init.
extern Fixed   skyTextureMiddle;
