// Checks a screenshot of a text screen against the cells it should show:
// every cell holding a frame character or a letter must appear, pixel for
// pixel, in the normal font and the starting palette.
//
//   qel-textui-shotcheck SCREENSHOT.png CELLS X Y
//
// CELLS is the 4000-byte cell dump of qel-textui-demo --cells; X, Y is where
// the window's picture starts in the screenshot. Prints the cells that
// differ and exits 1 when any does.
#include <png.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ts_screen.h"

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
};

static bool ReadPng(const char *path, Image *image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path))
        return false;
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr))
        return false;
    image->width = int(png.width);
    image->height = int(png.height);
    image->rgb.resize(size_t(image->width) * size_t(image->height));
    for (size_t i = 0; i < image->rgb.size(); i++)
        image->rgb[i] = uint32_t(bytes[i * 3]) << 16 | uint32_t(bytes[i * 3 + 1]) << 8 | bytes[i * 3 + 2];
    return true;
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s SCREENSHOT.png CELLS X Y\n", argv[0]);
        return 2;
    }
    Image shot;
    if (!ReadPng(argv[1], &shot)) {
        fprintf(stderr, "qel-textui-shotcheck: cannot read %s\n", argv[1]);
        return 2;
    }
    uint8_t cells[TS_SCREEN_W * TS_SCREEN_H * 2];
    FILE *f = fopen(argv[2], "rb");
    if (f == nullptr || fread(cells, 1, sizeof(cells), f) != sizeof(cells)) {
        fprintf(stderr, "qel-textui-shotcheck: cannot read %s\n", argv[2]);
        return 2;
    }
    fclose(f);
    const int ox = atoi(argv[3]), oy = atoi(argv[4]);
    const ScreenFont &font = TS_FontNormal;
    if (ox < 0 || oy < 0 || ox + 80 * font.width > shot.width || oy + 25 * font.height > shot.height) {
        fprintf(stderr, "qel-textui-shotcheck: the screen does not fit the screenshot at %d,%d\n", ox, oy);
        return 2;
    }
    int checked = 0, wrong = 0;
    for (int row = 0; row < TS_SCREEN_H; row++) {
        for (int column = 0; column < TS_SCREEN_W; column++) {
            const uint8_t ch = cells[(row * 80 + column) * 2];
            const uint8_t attr = cells[(row * 80 + column) * 2 + 1];
            const bool frame = ch >= 179 && ch <= 218;
            if (!frame && !isalpha(ch))
                continue;
            if (attr & TS_ATTR_BLINK)
                continue;   // its phase at the moment of the shot is unknown
            checked++;
            const uint32_t fg = TS_DefaultPaletteColor(attr & 15);
            const uint32_t bg = TS_DefaultPaletteColor((attr >> 4) & 7);
            const uint8_t *glyph = font.glyphs + size_t(ch) * size_t(font.width * font.height) / 8;
            int bad = 0;
            for (int y = 0; y < font.height; y++) {
                for (int x = 0; x < font.width; x++) {
                    const int bit = y * font.width + x;
                    const uint32_t want = (glyph[bit >> 3] >> (bit & 7)) & 1 ? fg : bg;
                    const int px = ox + column * font.width + x, py = oy + row * font.height + y;
                    if (shot.rgb[size_t(py) * size_t(shot.width) + size_t(px)] != want)
                        bad++;
                }
            }
            if (bad > 0) {
                wrong++;
                printf("cell %d,%d (character %d): %d pixels differ\n", column, row, ch, bad);
            }
        }
    }
    printf("%d cells checked, %d differ\n", checked, wrong);
    return wrong == 0 && checked > 0 ? 0 : 1;
}
