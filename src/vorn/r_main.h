// Stand-in for the renderer's view set-up until the real module lands: the view window and size requests; the 3D view is left black.
#pragma once

#include <cstdint>

struct PlayerRecord;

// The parts of the view the main loop and the start-up read.
struct RenderView {
    uint32_t angleOffset;      // added to the player's angle; "-left"/"-right"
    int32_t  requestedSize;    // blocks 3..13
    int32_t  requestedDetail;  // 0 full, 1 low
    int32_t  sizeChanged;      // a view-size change waits for R_ApplyViewSize
    int32_t  scaledWidth;      // view width in screen pixels
    int32_t  height;
    int32_t  windowX, windowY;
};

extern RenderView renderView;

void R_Init();
void R_RequestViewSize(int32_t blocks, int32_t detail);
void R_ApplyViewSize();
void R_RenderOneView(PlayerRecord *player);
