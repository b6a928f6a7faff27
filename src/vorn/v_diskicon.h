// The loading-disk icon: a 16x16 block cut from a picture lump once at
// start-up, which the present step shows over the screen while WAD data is
// being read, and takes away again after the present.
#pragma once

#include <cstdint>

constexpr int32_t DISK_ICON_SIZE = 16;
constexpr int32_t DISK_ICON_BYTES = DISK_ICON_SIZE * DISK_ICON_SIZE;

// Screen position of the icon's top-left corner.
extern int32_t disk_icon_x;
extern int32_t disk_icon_y;
// 16x16 bytes each, rows stored tightly; nullptr until the icon is prepared.
extern uint8_t *disk_icon_image;
extern uint8_t *disk_icon_save;   // the screen under the icon while it is shown
extern bool     disk_icon_drawn;

// Cuts the icon out of the named picture drawn at (x, y); fatal when the lump
// is absent. Kept for the whole run.
void V_PrepareDiskIcon(const char *name, int32_t x, int32_t y);

// Present step: when an icon is prepared, saves the block of screen (320
// stride) under it, draws the icon and sets disk_icon_drawn.
void V_DrawDiskIcon(uint8_t *screen);
// After the present: puts the saved block back when the icon was drawn.
void V_RestoreDiskIcon(uint8_t *screen);

// For tests: forget the icon (its blocks are left to the zone).
void V_ResetDiskIconForTest();
