// Screenshots: the window's picture as PNG, or the 320x200 frame as PCX with
// the game palette, written to the next free numbered file of the current
// directory.
#pragma once

#include <cstdint>
#include <cstddef>

// Writes the next free screenshot file: format takes the number (0..9999) and
// the extension, "png" or "pcx" by png_screenshots. Fatal when every number
// is taken.
void V_ScreenShot(const char *format);

// The part of a w x h renderer output to capture: the whole output, or with
// aspect correction only the picture area inside the letterbox.
struct ScreenShotRect {
    int32_t x, y, w, h;
};
ScreenShotRect V_ScreenShotRect(int32_t output_width, int32_t output_height, bool aspect_correct);

// The PCX file of a 320x200 screen and a 768-byte palette; returns the length
// written into out, which holds at least PCX_MAX_BYTES.
constexpr size_t PCX_MAX_BYTES = 129000;
size_t V_EncodePcx(const uint8_t *screen, const uint8_t *palette, uint8_t *out);

// Settings bound to the configuration file; defaults before it is read.
extern int png_screenshots;  // 1
