// Screenshots as PNG (the window's picture) or PCX (the 320x200 frame).
#include "v_screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

#include "deh_str.h"
#include "i_system.h"
#include "i_video.h"
#include "m_misc.h"
#include "v_video.h"
#include "w_wad.h"
#include "z_zone.h"

// Settings bound to the configuration file.
int png_screenshots = 1;

constexpr int32_t MAX_SCREENSHOTS = 10000;
constexpr size_t  NAME_BYTES = 16;
constexpr int32_t ASPECT_HEIGHT = 240;   // the picture's height when its aspect is corrected

ScreenShotRect V_ScreenShotRect(int32_t output_width, int32_t output_height, bool aspect_correct)
{
    ScreenShotRect rect = {0, 0, output_width, output_height};
    if (!aspect_correct)
        return rect;
    int64_t w = output_width, h = output_height;
    if (h * SCREENWIDTH < w * ASPECT_HEIGHT) {
        rect.w = (int32_t)(h * SCREENWIDTH / ASPECT_HEIGHT);
        rect.x = (output_width - rect.w) / 2;
    } else if (w * ASPECT_HEIGHT < h * SCREENWIDTH) {
        rect.h = (int32_t)(w * ASPECT_HEIGHT / SCREENWIDTH);
        rect.y = (output_height - rect.h) / 2;
    }
    return rect;
}

static void Put16(uint8_t *p, int32_t v)
{
    p[0] = (uint8_t)(v & 0xFF);
    p[1] = (uint8_t)((v >> 8) & 0xFF);
}

size_t V_EncodePcx(const uint8_t *screen, const uint8_t *palette, uint8_t *out)
{
    memset(out, 0, 128);
    out[0] = 0x0A;   // manufacturer
    out[1] = 5;      // version
    out[2] = 1;      // run-length encoding
    out[3] = 8;      // bits per pixel
    Put16(out + 4, 0);
    Put16(out + 6, 0);
    Put16(out + 8, SCREENWIDTH - 1);
    Put16(out + 10, SCREENHEIGHT - 1);
    Put16(out + 12, 1);
    Put16(out + 14, 1);
    out[65] = 1;     // colour planes
    Put16(out + 66, SCREENWIDTH);
    Put16(out + 68, 2);   // palette type

    size_t n = 128;
    for (int32_t i = 0; i < SCREENBYTES; i++) {
        uint8_t v = screen[i];
        if (v >= 0xC0)   // a run of one, as values this high would read as a count
            out[n++] = 0xC1;
        out[n++] = v;
    }
    out[n++] = 0x0C;
    memcpy(out + n, palette, PALETTE_BYTES);
    return n + PALETTE_BYTES;
}

// The outcome of writing one candidate name.
enum WriteResult { WRITE_DONE, WRITE_TAKEN, WRITE_FAILED };

// Creates path as a new file: an existing file, directory or link of that
// name is never opened, let alone overwritten.
static WriteResult WriteNewFile(const char *path, const uint8_t *data, size_t length)
{
    FILE *file = M_OpenFileUtf8(path, "wbx");
    if (!file)
        return errno == EEXIST ? WRITE_TAKEN : WRITE_FAILED;
    bool ok = fwrite(data, 1, length, file) == length;
    if (fclose(file) != 0)
        ok = false;
    if (!ok) {
        // the file is ours, made just now: a cut-short picture is worth nothing
        M_RemoveFileUtf8(path);
        return WRITE_FAILED;
    }
    return WRITE_DONE;
}

static void FormatName(char *name, const char *format, int32_t n, const char *ext)
{
    M_FormatBounded(name, NAME_BYTES, format, n, ext);
}

// The first number whose name does not exist yet; fatal when none is left.
static int32_t FirstFreeNumber(const char *format, const char *ext, int32_t from)
{
    char name[NAME_BYTES];
    for (int32_t n = from; n < MAX_SCREENSHOTS; n++) {
        FormatName(name, format, n, ext);
        if (!M_PathExistsUtf8(name))
            return n;
    }
    I_Error("V_ScreenShot: Couldn't create a %s", strcmp(ext, "png") == 0 ? "PNG" : "PCX");
}

// Writes data under the first free name from number n on.
static void WriteScreenShot(const char *format, const char *ext, int32_t n, const uint8_t *data,
                            size_t length)
{
    char name[NAME_BYTES];
    for (;;) {
        FormatName(name, format, n, ext);
        WriteResult result = WriteNewFile(name, data, length);
        if (result != WRITE_TAKEN)
            return;   // written, or it cannot be written: skipped without a word
        // the name appeared since it was looked at (or is a dangling link)
        n = FirstFreeNumber(format, ext, n + 1);
    }
}

static bool EncodePng(const uint8_t *rgba, int32_t width, int32_t height, std::vector<uint8_t> &out)
{
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)width;
    image.height = (png_uint_32)height;
    image.format = PNG_FORMAT_RGBA;

    // libpng's default deflate level is 6
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba, width * 4, nullptr) || size == 0)
        return false;
    out.resize(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba, width * 4, nullptr))
        return false;
    out.resize(size);
    return true;
}

static void ScreenShotPng(const char *format, int32_t n)
{
    int32_t out_w = 0, out_h = 0;
    I_GetRendererOutputSize(&out_w, &out_h);
    if (out_w <= 0 || out_h <= 0)
        return;   // no window to take a picture of
    ScreenShotRect rect = V_ScreenShotRect(out_w, out_h, aspect_ratio_correct != 0);
    if (rect.w <= 0 || rect.h <= 0)
        return;

    std::vector<uint8_t> pixels((size_t)rect.w * rect.h * 4);
    if (!I_ReadScreenPixels(rect.x, rect.y, rect.w, rect.h, pixels.data(), rect.w * 4))
        return;
    // a window shows no transparency; neither does its picture
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 0xFF;

    std::vector<uint8_t> png;
    if (!EncodePng(pixels.data(), rect.w, rect.h, png))
        return;
    WriteScreenShot(format, "png", n, png.data(), png.size());
}

static void ScreenShotPcx(const char *format, int32_t n)
{
    const char *pal_name = DEH_LookupString("PLAYPAL");
    int32_t lump = W_GetNumForName(pal_name);
    int32_t length = W_LumpLength(lump);
    const uint8_t *lump_data = (const uint8_t *)W_CacheLumpNum(lump, ZONE_CACHE);

    // a short palette lump is padded with black rather than read past its end
    uint8_t palette[PALETTE_BYTES] = {};
    if (length > 0)
        memcpy(palette, lump_data, length < PALETTE_BYTES ? (size_t)length : PALETTE_BYTES);
    if (length < PALETTE_BYTES)
        fprintf(stderr, "V_ScreenShot: palette lump %s holds only %d bytes\n", M_EscapedText(pal_name).c_str(),
                length);

    uint8_t *buffer = (uint8_t *)Z_Malloc((int32_t)PCX_MAX_BYTES, ZONE_STATIC, nullptr);
    size_t used = V_EncodePcx(ScreenBuffer, palette, buffer);
    WriteScreenShot(format, "pcx", n, buffer, used);
    Z_Free(buffer);
}

void V_ScreenShot(const char *format)
{
    const char *ext = png_screenshots ? "png" : "pcx";
    int32_t n = FirstFreeNumber(format, ext, 0);
    if (png_screenshots)
        ScreenShotPng(format, n);
    else
        ScreenShotPcx(format, n);
}
