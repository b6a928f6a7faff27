// Palette, colour maps, drawing, font and the picture encoders of the project's own IWAD.
#include "iwad_art.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// Makes the graphics data of the IWAD in memory: the palette and the tables derived from it,
// simple drawing on images of palette indices, and the encoders that turn an image into lump
// bytes. The palette comes first, since the tints and colour maps are computed from its colours.
// Drawing goes mostly through ART_Put, which clips, and a negative pixel stands for transparent up
// to the encoders. A ramp gives the colours of count palette entries from first on, running evenly
// between its two end colours.
struct Ramp {
    int first, count;
    uint8_t from[3], to[3];
};

// The palette as colour ramps, light to dark, at the places the program's code expects them.
constexpr Ramp kRamps[] = {
    {0, 1, {0, 0, 0}, {0, 0, 0}},
    {1, 3, {31, 23, 11}, {75, 75, 75}},
    {4, 1, {255, 255, 255}, {255, 255, 255}},
    {5, 4, {27, 27, 27}, {7, 7, 7}},
    {9, 4, {47, 55, 31}, {15, 23, 0}},
    {13, 3, {79, 59, 43}, {63, 43, 27}},
    {16, 16, {255, 183, 183}, {191, 63, 63}},     // flesh
    {32, 16, {255, 95, 95}, {63, 0, 0}},          // red player ramp
    {48, 16, {255, 235, 219}, {159, 115, 83}},    // beige
    {64, 16, {215, 155, 103}, {39, 23, 7}},       // brown player ramp
    {80, 16, {255, 255, 255}, {127, 127, 127}},   // light greys
    {96, 16, {191, 191, 191}, {27, 27, 27}},      // grey player ramp
    {112, 16, {119, 255, 111}, {11, 35, 7}},      // green player ramp (the players' own colour)
    {128, 16, {191, 167, 143}, {47, 35, 23}},     // earth
    {144, 8, {123, 143, 99}, {51, 63, 31}},       // olive
    {152, 8, {163, 123, 75}, {67, 47, 23}},       // wood
    {160, 8, {255, 255, 151}, {151, 147, 0}},     // pale yellow
    {168, 24, {255, 111, 111}, {63, 0, 0}},       // reds
    {192, 16, {207, 207, 255}, {0, 0, 91}},       // blues
    {208, 16, {255, 255, 255}, {255, 123, 0}},    // white to orange
    {224, 8, {255, 255, 0}, {219, 143, 0}},       // yellows
    {232, 8, {255, 147, 63}, {95, 31, 0}},        // dark oranges
    {240, 8, {47, 47, 127}, {0, 0, 23}},          // night blues
    {248, 4, {255, 187, 95}, {255, 255, 191}},    // fire
    {252, 3, {255, 0, 255}, {143, 0, 143}},       // magentas
    {255, 1, {0, 255, 255}, {0, 255, 255}},       // cyan
};

// Step t of n from a to b, reaching b exactly at t = n - 1; a single step gives a and avoids a
// division by zero. From 27 to 7 in 4 steps gives 27, 21, 14, 7, as the division drops the
// fraction.
int Mix(int a, int b, int t, int n)
{
    return n <= 1 ? a : a + (b - a) * t / (n - 1);
}

// The 5x7 font, '!' (33) to '_' (95); row bits 4..0 left to right.
constexpr uint8_t kFont[63][7] = {
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}, // !
    {0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}, // "
    {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}, // #
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}, // $
    {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}, // %
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}, // &
    {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}, // '
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}, // (
    {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}, // )
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}, // *
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}, // +
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}, // ,
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}, // -
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}, // .
    {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}, // /
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}, // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}, // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}, // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}, // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}, // 9
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}, // :
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08}, // ;
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}, // <
    {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}, // =
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}, // >
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}, // ?
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E}, // @
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, // C
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}, // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, // M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, // X
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}, // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, // Z
    {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E}, // [
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00}, // backslash
    {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E}, // ]
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00}, // ^
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}, // _
};

// The 3x5 digits; row bits 2..0 left to right.
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Lower case letters share the capitals' glyphs. Space and everything else outside 33 to 95 gives
// null, which the text functions turn into a gap.
const uint8_t *Glyph(char c)
{
    if (c >= 'a' && c <= 'z')
        c = (char)(c - 'a' + 'A');
    if (c < 33 || c > 95)
        return nullptr;
    return kFont[c - 33];
}

// First and last inked column of a glyph.
void GlyphSpan(const uint8_t *g, int &first, int &last)
{
    // All rows are merged, so a bit is set if its column has ink in any row. 'I' merges to 0x0E,
    // which is columns 1 to 3. A glyph without ink would leave last below first, which
    // ART_GlyphWidth reports as width 0.
    int bits = 0;
    for (int r = 0; r < ART_FONT_H; r++)
        bits |= g[r];
    first = 5;
    last = -1;
    for (int x = 0; x < 5; x++)
        if (bits & (0x10 >> x)) {
            first = std::min(first, x);
            last = std::max(last, x);
        }
}

} // namespace

std::vector<uint8_t> ART_BasePalette()
{
    // The ramps join without gaps from entry 0 to 255, so every triple is filled. A changed ramp
    // must keep to that range, or the write below runs past the 768 bytes.
    std::vector<uint8_t> pal(768, 0);
    for (const Ramp &r : kRamps)
        for (int i = 0; i < r.count; i++)
            for (int k = 0; k < 3; k++)
                pal[(r.first + i) * 3 + k] = (uint8_t)Mix(r.from[k], r.to[k], i, r.count);
    return pal;
}

// Fourteen palettes of 768 bytes one after another. A palette is known only by its position, so
// the order of the tint calls must stay.
Bytes ART_PlayPal()
{
    std::vector<uint8_t> base = ART_BasePalette();
    Bytes out;
    // Moves each channel num/den of the way to the target colour. At 8/9 towards red, white's
    // green channel goes from 255 to 255 - 226 = 29.
    auto tint = [&](int r, int g, int b, int num, int den) {
        for (int i = 0; i < 256; i++) {
            const int target[3] = {r, g, b};
            for (int k = 0; k < 3; k++) {
                int c = base[i * 3 + k];
                out.push_back((uint8_t)(c + (target[k] - c) * num / den));
            }
        }
    };
    // A fraction of zero copies the base palette unchanged.
    tint(0, 0, 0, 0, 1);                           // 0: normal
    for (int k = 1; k <= 8; k++)
        tint(255, 0, 0, k, 9);                     // 1-8: pain, redder with more damage
    for (int k = 1; k <= 4; k++)
        tint(215, 186, 69, k, 8);                  // 9-12: pickups, a golden flash
    tint(0, 255, 0, 1, 8);                         // 13: radiation suit
    return out;
}

// The entry with the smallest squared RGB distance. Of equal entries the lowest index wins,
// because only a smaller distance replaces the best; an exact match ends the search.
int ART_Nearest(const std::vector<uint8_t> &pal, int r, int g, int b)
{
    int best = 0;
    // The largest possible distance is 3 * 255 * 255 = 195075, so the first entry always replaces
    // this start value.
    int64_t best_d = INT32_MAX;
    for (int i = 0; i < 256; i++) {
        int64_t dr = r - pal[i * 3], dg = g - pal[i * 3 + 1], db = b - pal[i * 3 + 2];
        int64_t d = dr * dr + dg * dg + db * db;
        if (d < best_d) {
            best = i;
            best_d = d;
            if (d == 0)
                break;
        }
    }
    return best;
}

// Builds 34 maps of 256 bytes, each giving for a palette index the index to draw instead.
Bytes ART_ColorMap(const std::vector<uint8_t> &pal)
{
    Bytes out;
    // 0..31: each colour dimmed linearly towards black.
    for (int level = 0; level < 32; level++)
        for (int i = 0; i < 256; i++) {
            // Level 0 keeps 32/32 of the colour and level 31 keeps 1/32, so 255 ends at 7. Even at
            // level 0 an index can change: in the base palette the whites at 80 and 208 both map
            // to 4, the first white.
            int f = 32 - level;
            out.push_back((uint8_t)ART_Nearest(pal, pal[i * 3] * f / 32, pal[i * 3 + 1] * f / 32, pal[i * 3 + 2] * f / 32));
        }
    // 32: invulnerability, an inverted grey scale.
    for (int i = 0; i < 256; i++) {
        // The weights add up to 100, so lum stays within 0 to 255. Pure red has a lum of 76 and
        // becomes grey 179.
        int lum = (pal[i * 3] * 30 + pal[i * 3 + 1] * 59 + pal[i * 3 + 2] * 11) / 100;
        int g = 255 - lum;
        out.push_back((uint8_t)ART_Nearest(pal, g, g, g));
    }
    // 33: black.
    for (int i = 0; i < 256; i++)
        out.push_back(0);
    return out;
}

// Pixels are stored row by row, one palette index each; they are wider than a byte so that
// negative values can mark transparency.
ArtImage ART_NewImage(int32_t width, int32_t height, int16_t fill)
{
    ArtImage img;
    img.width = width;
    img.height = height;
    img.px.assign((size_t)width * height, fill);
    return img;
}

// Points outside the image are dropped, so shapes drawn through here may hang over any edge.
void ART_Put(ArtImage &img, int32_t x, int32_t y, int16_t c)
{
    if (x >= 0 && y >= 0 && x < img.width && y < img.height)
        img.px[(size_t)y * img.width + x] = c;
}

// A width or height of zero or less draws nothing.
void ART_FillRect(ArtImage &img, int32_t x, int32_t y, int32_t w, int32_t h, int16_t c)
{
    for (int32_t j = y; j < y + h; j++)
        for (int32_t i = x; i < x + w; i++)
            ART_Put(img, i, j, c);
}

// The border is one pixel thick and lies inside the w x h area, so the image's own size frames its
// outermost pixels.
void ART_FrameRect(ArtImage &img, int32_t x, int32_t y, int32_t w, int32_t h, int16_t c)
{
    for (int32_t i = x; i < x + w; i++) {
        ART_Put(img, i, y, c);
        ART_Put(img, i, y + h - 1, c);
    }
    for (int32_t j = y; j < y + h; j++) {
        ART_Put(img, x, j, c);
        ART_Put(img, x + w - 1, j, c);
    }
}

// Adding r to r * r takes in every pixel centre nearer than r + 0.5, which rounds off the
// single-pixel tips a plain r * r would leave. For r = 2 the limit is 6: (2, 1) with 5 is drawn,
// (2, 2) with 8 is not. A radius of 0 draws one pixel.
void ART_FillCircle(ArtImage &img, int32_t cx, int32_t cy, int32_t r, int16_t c)
{
    for (int32_t j = -r; j <= r; j++)
        for (int32_t i = -r; i <= r; i++)
            if (i * i + j * j <= r * r + r)
                ART_Put(img, cx + i, cy + j, c);
}

// Bresenham's line for all directions, with both end points drawn; dy is kept negative so that one
// error term serves both axes. From (0, 0) to (3, 1) it draws (0, 0), (1, 0), (2, 1), (3, 1).
void ART_Line(ArtImage &img, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t c)
{
    int32_t dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    int32_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1, err = dx + dy;
    for (;;) {
        ART_Put(img, x1, y1, c);
        if (x1 == x2 && y1 == y2)
            break;
        // Taken once before either step, so both tests judge the same error and a diagonal move
        // can happen in one round.
        int32_t e2 = 2 * err;
        if (e2 >= dy) { err += dy; x1 += sx; }
        if (e2 <= dx) { err += dx; y1 += sy; }
    }
}

// Fills the whole image, transparent pixels included, with first in the top row and last in the
// bottom row; last may be the smaller. From 96 to 111 over 4 rows gives 96, 101, 106, 111.
void ART_Gradient(ArtImage &img, int32_t first, int32_t last)
{
    int32_t n = last - first;
    for (int32_t y = 0; y < img.height; y++) {
        // An image of one row gets first, without dividing by zero.
        int16_t c = (int16_t)(first + (img.height > 1 ? n * y / (img.height - 1) : 0));
        for (int32_t x = 0; x < img.width; x++)
            img.px[(size_t)y * img.width + x] = c;
    }
}

// Transparent source pixels leave dst as it was. The position is that of the source's top left
// corner; its left and top offsets are not used.
void ART_Blit(ArtImage &dst, const ArtImage &src, int32_t x, int32_t y)
{
    for (int32_t j = 0; j < src.height; j++)
        for (int32_t i = 0; i < src.width; i++) {
            int16_t c = src.px[(size_t)j * src.width + i];
            if (c >= 0)
                ART_Put(dst, x + i, y + j, c);
        }
}

int ART_GlyphWidth(char c)
{
    const uint8_t *g = Glyph(c);
    if (!g)
        return 0;
    int first, last;
    GlyphSpan(g, first, last);
    return last < first ? 0 : last - first + 1;
}

// Draws proportional text and returns the pen position after the last character's gap, so a
// further call can continue from there. A negative shadow means none.
int ART_Text(ArtImage &img, int32_t x, int32_t y, const std::string &text, int16_t colour, int scale,
             int16_t shadow)
{
    int32_t pen = x;
    for (char c : text) {
        const uint8_t *g = Glyph(c);
        if (!g) {
            pen += 4 * scale;
            continue;
        }
        int first, last;
        GlyphSpan(g, first, last);
        // The shadow pass comes first so that the letter covers it where they overlap.
        for (int pass = shadow >= 0 ? 0 : 1; pass < 2; pass++)
            for (int r = 0; r < ART_FONT_H; r++)
                for (int col = first; col <= last; col++)
                    if (g[r] & (0x10 >> col)) {
                        // The shadow falls right and down by half a font pixel, but at least one
                        // screen pixel: 1 at scale 1, 2 at scale 4.
                        int32_t off = pass == 0 ? std::max(1, scale / 2) : 0;
                        ART_FillRect(img, pen + (col - first) * scale + off, y + r * scale + off, scale, scale,
                                     pass == 0 ? shadow : colour);
                    }
        // The inked columns plus one blank column: 'I' is 3 wide and advances 8 pixels at scale 2.
        pen += (last - first + 2) * scale;
    }
    return pen;
}

// Must use the same advances as ART_Text, or centred text shifts. The gap after the last character
// is taken off: "AI" at scale 1 is 6 + 4 - 1 = 9. The shadow is not counted.
int ART_TextWidth(const std::string &text, int scale)
{
    int w = 0;
    for (char c : text) {
        int gw = ART_GlyphWidth(c);
        w += gw ? (gw + 1) * scale : 4 * scale;
    }
    return w > 0 ? w - scale : 0;
}

void ART_TextCentred(ArtImage &img, int32_t x, int32_t y, const std::string &text, int16_t colour, int scale,
                     int16_t shadow)
{
    ART_Text(img, x - ART_TextWidth(text, scale) / 2, y, text, colour, scale, shadow);
}

void ART_Digit(ArtImage &img, int32_t x, int32_t y, int digit, int16_t colour)
{
    // A number outside 0 to 9 would index past kDigits, so it draws nothing.
    if (digit < 0 || digit > 9)
        return;
    for (int r = 0; r < ART_DIGIT_H; r++)
        for (int c = 0; c < ART_DIGIT_W; c++)
            if (kDigits[digit][r] & (4 >> c))
                ART_Put(img, x + c, y + r, colour);
}

ArtImage ART_GlyphImage(char c, int16_t colour, int16_t shadow)
{
    int w = ART_GlyphWidth(c);
    // The extra column and row make room for the shadow, which is offset by one pixel at scale 1.
    ArtImage img = ART_NewImage(w + 1, ART_FONT_H + 1);
    ART_Text(img, 0, 0, std::string(1, c), colour, 1, shadow);
    return img;
}

// Writes the patch format: four 16-bit header fields, a 32-bit offset for each column, then the
// columns as runs of opaque pixels called posts.
Bytes ART_EncodePatch(const ArtImage &img)
{
    Bytes out;
    WADW_Put16(out, img.width);
    WADW_Put16(out, img.height);
    WADW_Put16(out, img.left);
    WADW_Put16(out, img.top);
    size_t table = out.size();
    // Space for the offsets is set aside now and filled in as each column's start becomes known.
    // At width 16 the first column starts at 8 + 64 = 72.
    out.resize(table + 4 * (size_t)img.width, 0);
    for (int32_t x = 0; x < img.width; x++) {
        int32_t offset = (int32_t)out.size();
        for (int k = 0; k < 4; k++)
            out[table + 4 * x + k] = (uint8_t)(offset >> (8 * k));
        int32_t y = 0;
        // Posts start at rows 0..254 and hold at most 128 pixels.
        while (y < img.height && y < 255) {
            if (img.px[(size_t)y * img.width + x] < 0) {
                y++;
                continue;
            }
            int32_t start = y, n = 0;
            // A post ends at a transparent pixel, at 128 pixels or before row 255, so rows from
            // 255 on are not encoded. A start row of 255 would read as the column's end mark. A
            // solid column of 200 rows becomes one post at 0 with 128 pixels and one at 128 with
            // 72.
            while (y < img.height && n < 128 && img.px[(size_t)y * img.width + x] >= 0 && (n == 0 || y < 255)) {
                y++;
                n++;
            }
            out.push_back((uint8_t)start);
            out.push_back((uint8_t)n);
            // The format has an unused byte on each side of the pixels. They repeat the first and
            // last pixel, so a read one step too far still gets a matching colour.
            out.push_back((uint8_t)img.px[(size_t)start * img.width + x]);
            for (int32_t k = 0; k < n; k++)
                out.push_back((uint8_t)img.px[(size_t)(start + k) * img.width + x]);
            out.push_back((uint8_t)img.px[(size_t)(start + n - 1) * img.width + x]);
        }
        // Ends the column; a fully transparent one consists of this byte alone.
        out.push_back(0xFF);
    }
    return out;
}

// A flat is 64x64 bytes without a header, so the size is fixed: larger images are cut and smaller
// ones filled up with index 0. Flats have no transparency, so negative pixels become 0 as well.
Bytes ART_EncodeFlat(const ArtImage &img)
{
    Bytes out(4096, 0);
    for (int32_t y = 0; y < 64 && y < img.height; y++)
        for (int32_t x = 0; x < 64 && x < img.width; x++) {
            int16_t c = img.px[(size_t)y * img.width + x];
            out[(size_t)y * 64 + x] = (uint8_t)(c < 0 ? 0 : c);
        }
    return out;
}
