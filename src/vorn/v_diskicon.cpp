// The loading-disk icon.
#include "v_diskicon.h"

#include <cstring>

#include "i_system.h"
#include "v_video.h"
#include "w_wad.h"
#include "z_zone.h"

// Cuts a small icon out of a picture once, then lays it over a screen and takes it off again.
// V_PrepareDiskIcon fills the image block and sets the position that both later steps use.
// V_DrawDiskIcon saves what lies under the icon before covering it, and V_RestoreDiskIcon puts
// that back, with disk_icon_drawn linking the two. Each draw should be followed by a restore on
// the same screen before the next draw.
int32_t  disk_icon_x;
int32_t  disk_icon_y;
uint8_t *disk_icon_image;
uint8_t *disk_icon_save;
bool     disk_icon_drawn;

// Copies a 16x16 block between a 320-stride screen and a tight block.
static void CopyFromScreen(uint8_t *block, const uint8_t *screen, int32_t x, int32_t y)
{
    for (int32_t row = 0; row < DISK_ICON_SIZE; row++)
        memcpy(block + row * DISK_ICON_SIZE, screen + (y + row) * SCREENWIDTH + x, DISK_ICON_SIZE);
}

static void CopyToScreen(uint8_t *screen, const uint8_t *block, int32_t x, int32_t y)
{
    for (int32_t row = 0; row < DISK_ICON_SIZE; row++)
        memcpy(screen + (y + row) * SCREENWIDTH + x, block + row * DISK_ICON_SIZE, DISK_ICON_SIZE);
}

void V_PrepareDiskIcon(const char *name, int32_t x, int32_t y)
{
    // the block is copied to and from the screen with no further checks
    if (x < 0 || y < 0 || x + DISK_ICON_SIZE > SCREENWIDTH || y + DISK_ICON_SIZE > SCREENHEIGHT)
        I_Error("V_PrepareDiskIcon: position (%d, %d) is off the screen", x, y);

    disk_icon_x = x;
    disk_icon_y = y;
    // Both blocks are allocated only the first time, so a later call replaces the icon in place.
    if (!disk_icon_save)
        disk_icon_save = (uint8_t *)Z_Malloc(DISK_ICON_BYTES, ZONE_STATIC, nullptr);
    if (!disk_icon_image)
        disk_icon_image = (uint8_t *)Z_Malloc(DISK_ICON_BYTES, ZONE_STATIC, nullptr);
    uint8_t *scratch = (uint8_t *)Z_Malloc(SCREENBYTES, ZONE_STATIC, nullptr);
    // Pixels the picture doesn't cover stay 0 and become part of the icon, which is later copied
    // as a solid block.
    memset(scratch, 0, SCREENBYTES);
    V_UseScreenBuffer(scratch);

    int32_t lump = W_GetNumForName(name);
    Patch patch = V_CachePatchNum(lump, ZONE_STATIC);
    V_DrawPatch(x, y, patch, name);
    CopyFromScreen(disk_icon_image, scratch, x, y);
    W_ReleaseLumpNum(lump);

    // Drawing must leave the scratch buffer before it is freed, or later drawing would write into
    // released memory.
    V_UseMainScreen();
    Z_Free(scratch);
}

void V_DrawDiskIcon(uint8_t *screen)
{
    if (!disk_icon_image || !disk_icon_save)
        return;
    // Saving comes first, otherwise the saved block would hold the icon itself.
    CopyFromScreen(disk_icon_save, screen, disk_icon_x, disk_icon_y);
    CopyToScreen(screen, disk_icon_image, disk_icon_x, disk_icon_y);
    disk_icon_drawn = true;
}

void V_RestoreDiskIcon(uint8_t *screen)
{
    // Without this test an old saved block could be pasted over a newer picture.
    if (!disk_icon_drawn)
        return;
    CopyToScreen(screen, disk_icon_save, disk_icon_x, disk_icon_y);
    disk_icon_drawn = false;
}

void V_ResetDiskIconForTest()
{
    disk_icon_x = 0;
    disk_icon_y = 0;
    // With the pointers null, drawing does nothing and the next prepare allocates new blocks.
    disk_icon_image = nullptr;
    disk_icon_save = nullptr;
    disk_icon_drawn = false;
}
