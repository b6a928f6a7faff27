// Stand-in for the renderer's view set-up until the real module lands: the view window and size requests; the 3D view is left black.
#include "r_main.h"

#include <cstdio>

#include "d_settings.h"
#include "r_limits.h"
#include "v_video.h"

RenderView renderView;

void R_Init()
{
    QEL_SetEngineLimits("VORN+");
    printf(".");
    R_RequestViewSize(qel_screen_size, detaillevel);
    printf("...]");
    fflush(stdout);
}

void R_RequestViewSize(int32_t blocks, int32_t detail)
{
    renderView.requestedSize = blocks;
    renderView.requestedDetail = detail;
    renderView.sizeChanged = 1;
}

void R_ApplyViewSize()
{
    renderView.sizeChanged = 0;
    int32_t blocks = renderView.requestedSize;
    if (blocks > 10) {
        renderView.scaledWidth = SCREENWIDTH;
        renderView.height = SCREENHEIGHT;
    } else {
        if (blocks < 1)
            blocks = 1;
        renderView.scaledWidth = blocks * 32;
        renderView.height = ((blocks * 168) / 10) & ~7;
    }
    renderView.windowX = (SCREENWIDTH - renderView.scaledWidth) >> 1;
    renderView.windowY = renderView.scaledWidth == SCREENWIDTH ? 0 : (168 - renderView.height) >> 1;
}

void R_RenderOneView(PlayerRecord *)
{
    int32_t height = renderView.height;
    if (renderView.windowY + height > SCREENHEIGHT)
        height = SCREENHEIGHT - renderView.windowY;
    V_FillRect(renderView.windowX, renderView.windowY, renderView.scaledWidth, height, 0);
}
