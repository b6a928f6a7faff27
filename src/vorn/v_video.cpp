// Video primitives and colour arithmetic.
#include "v_video.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "i_input.h"
#include "i_palette.h"
#include "i_system.h"
#include "i_video.h"
#include "m_misc.h"
#include "p_inter.h"
#include "w_wad.h"

// The main screen before the video output hands over its surface.
static uint8_t own_screen[SCREENBYTES];

int qel_text_shadows = 0;

// Code outside this module may read or write the main screen through this pointer, and the fills
// here do too. The picture and block drawers go through dest_screen instead.
uint8_t       *ScreenBuffer         = own_screen;
const uint8_t *V_CurrentTranslation = nullptr;
const uint8_t (*blend_table)[256]   = nullptr;

// Where the picture and block drawers write, and how many rows they may use. The two change
// together: a pointer paired with another buffer's row count would let drawing run past the end of
// the shorter one.
static uint8_t *dest_screen = own_screen;
static int32_t  dest_rows   = SCREENHEIGHT;

// ---------------------------------------------------------------------------
// Critical message

// The drawers' reports, also kept here (the last one and a count) for tests.
static VideoCriticalMessage last_message = {nullptr, nullptr, 0, 0};

// Stores the pointers, not copies of the strings, so whatever is passed has to stay valid for as
// long as last_message may be read.
static void PostCriticalMessage(const char *prefix, const char *text, int32_t tics)
{
    last_message.prefix = prefix;
    last_message.text   = text;
    last_message.tics   = tics;
    last_message.count++;
    P_SetCriticalMessage(prefix, text, tics);
}

// Returns the struct by value, but a text that came from a refused picture points into
// patch_message and changes with the next refusal. A test that compares two messages has to copy
// the first.
VideoCriticalMessage V_LastCriticalMessage()
{
    return last_message;
}

// ---------------------------------------------------------------------------
// Destinations

void V_SetMainScreen(uint8_t *pixels)
{
    // Moving the destination along matters when a surface is replaced: dest_screen would otherwise
    // keep pointing at the old pixels. It also ends an earlier V_UseScreenBuffer.
    ScreenBuffer = pixels != nullptr ? pixels : own_screen;
    V_UseMainScreen();
}

void V_UseMainScreen()
{
    dest_screen = ScreenBuffer;
    dest_rows   = SCREENHEIGHT;
}

void V_UseScreenBuffer(uint8_t *buffer, int32_t rows)
{
    dest_screen = buffer;
    // Negative counts become 0, so no picture with a height fits, and counts above 200 become 200.
    // A 32-row buffer keeps its 32.
    dest_rows   = rows < 0 ? 0 : rows > SCREENHEIGHT ? SCREENHEIGHT : rows;
}

// ---------------------------------------------------------------------------
// Pictures

enum PatchDrawMode { DRAW_PLAIN, DRAW_FLIPPED, DRAW_SHADOWED };

// The message text must outlive the call: the message is shown for a while.
static char patch_message[80];

// All refusals share one buffer, so a second one in the same tic replaces the text of the first.
static void RefusePatch(const char *prefix, const char *format, const char *name)
{
    M_FormatBounded(patch_message, sizeof(patch_message), format, name);
    PostCriticalMessage(prefix, patch_message, 2);
}

// Expects a picture that passed DrawPatchChecked: the column walk has no bounds test on the data
// and relies on each column ending in PATCH_COLUMN_END. Each post holds its top row, its length, a
// padding byte, the pixels and another padding byte.
static void DrawPatchColumns(int32_t left, int32_t top, const Patch &patch, PatchDrawMode mode)
{
    const uint8_t *translation = mode == DRAW_FLIPPED ? nullptr : V_CurrentTranslation;
    // The table test comes along with the setting because the renderer may not have provided
    // blend_table yet. Without it the picture is still drawn, just with no shadow.
    const bool     shadow      = mode == DRAW_SHADOWED && qel_text_shadows != 0 && blend_table != nullptr;
    const int32_t  width       = V_PatchWidth(patch);

    for (int32_t i = 0; i < width; i++) {
        // Mirroring only changes which column is read; the screen is still filled from left to
        // right. In a picture 10 wide, i = 0 reads column 9 and i = 9 reads column 0.
        int32_t column = mode == DRAW_FLIPPED ? width - 1 - i : i;
        int64_t pos = V_PatchColumnOffset(patch, column);
        int32_t x = left + i;
        while (patch.data[pos] != PATCH_COLUMN_END) {
            int32_t        y      = top + patch.data[pos];
            int32_t        length = patch.data[pos + 1];
            // For a post at offset 100 with 5 pixels, the pixels are bytes 103 to 107 and the next
            // post starts at 109.
            const uint8_t *source = patch.data + pos + 3;
            // Has to happen before the clip below, which may shorten length: the next post is
            // found from the stored length. On 200 rows a post of 20 at row 190 draws 10 pixels
            // but still skips 24 bytes.
            pos += length + 4;
            // a post may run below the picture's height: what would leave
            // the destination is not drawn
            if (y + length > dest_rows)
                length = y < dest_rows ? dest_rows - y : 0;
            uint8_t *dest = dest_screen + y * SCREENWIDTH + x;
            if (shadow) {
                // y moves along with dest here, unlike in the other two loops, because the
                // shadow's bounds test needs the current row.
                for (int32_t k = 0; k < length; k++, y++, dest += SCREENWIDTH) {
                    // The shadow falls one pixel right and one down, where the colour already
                    // there is mixed with colour 0. Column x + 1 is drawn after this one, so its
                    // own pixels cover the shadow and it stays visible only where the picture has
                    // gaps or ends.
                    if (x + 1 < SCREENWIDTH && y + 1 < dest_rows)
                        dest[SCREENWIDTH + 1] = blend_table[dest[SCREENWIDTH + 1]][0];
                    // Translation applies to the picture's own pixel only; the shadow is taken
                    // from the untranslated background.
                    uint8_t c = source[k];
                    *dest = translation != nullptr ? translation[c] : c;
                }
            } else if (translation != nullptr) {
                for (int32_t k = 0; k < length; k++, dest += SCREENWIDTH)
                    *dest = translation[source[k]];
            } else {
                for (int32_t k = 0; k < length; k++, dest += SCREENWIDTH)
                    *dest = source[k];
            }
        }
    }
}

// The common path of the three public drawers. The checks go from cheap to costly: header, then
// position, then the full data check, and the first failure posts its message and draws nothing.
static void DrawPatchChecked(int32_t x, int32_t y, const Patch &patch, const char *name,
                             PatchDrawMode mode)
{
    const char *prefix = mode == DRAW_FLIPPED ? "V_DRAWPATCHFLIPPED:" : "V_DRAWPATCH:";
    if (name == nullptr)
        name = "UNKNOWN";

    // Damaged data is refused before any of it is used, so that a picture is
    // never read past its lump.
    if (patch.check == PATCH_DAMAGED || !V_PatchHeaderValid(patch)) {
        RefusePatch(prefix, "BAD PICTURE DATA \"%s\"", name);
        return;
    }
    // 64-bit arithmetic keeps an extreme x or y from wrapping round into the valid range. With x 0
    // and a left offset of 1, left is -1 and the picture is refused, not clipped.
    int64_t left = static_cast<int64_t>(x) - V_PatchLeftOffset(patch);
    int64_t top  = static_cast<int64_t>(y) - V_PatchTopOffset(patch);
    if (left < 0 || left + V_PatchWidth(patch) > SCREENWIDTH || top < 0
        || top + V_PatchHeight(patch) > dest_rows) {
        RefusePatch(prefix, "BAD V_DRAWPATCH \"%s\"", name);
        return;
    }
    // Pictures from V_CachePatchNum already carry a verdict and skip this walk. One built by hand
    // and left PATCH_UNCHECKED pays for it on each draw.
    if (patch.check == PATCH_UNCHECKED && !V_PatchValid(patch)) {
        RefusePatch(prefix, "BAD PICTURE DATA \"%s\"", name);
        return;
    }
    DrawPatchColumns(static_cast<int32_t>(left), static_cast<int32_t>(top), patch, mode);
}

void V_DrawPatch(int32_t x, int32_t y, const Patch &patch, const char *name)
{
    DrawPatchChecked(x, y, patch, name, DRAW_PLAIN);
}

void V_DrawPatchFlipped(int32_t x, int32_t y, const Patch &patch)
{
    DrawPatchChecked(x, y, patch, "UNKNOWN", DRAW_FLIPPED);
}

void V_DrawShadowedPatch(int32_t x, int32_t y, const Patch &patch, const char *name)
{
    DrawPatchChecked(x, y, patch, name, DRAW_SHADOWED);
}

// What the pictures loaded so far were found to be, by lump: it holds while
// the lump's bytes are the same (the lump table unchanged, the same cached
// copy).
struct PictureCheck {
    // Together with size and generation this identifies the bytes that were checked. The pointer
    // is only compared, never read through, so it may outlive the cached copy.
    const uint8_t *data;
    int32_t        size;
    uint32_t       generation;
    PatchCheck     check;
};
// Indexed by lump number and grown on demand, so entries for lumps not seen yet are
// PATCH_UNCHECKED.
static std::vector<PictureCheck> picture_checks;

// Caches the lump and attaches a verdict on its data, so that drawing it many times needs only one
// full check. A damaged picture is still returned, and the drawers are the ones to refuse it.
Patch V_CachePatchNum(int32_t lump, ZoneTag tag)
{
    Patch patch;
    patch.data = static_cast<const uint8_t *>(W_CacheLumpNum(lump, tag));
    patch.size = W_LumpLength(lump);
    // A negative number has no entry in picture_checks and must leave before it is used as an
    // index.
    if (lump < 0)
        return patch;
    if (picture_checks.size() <= size_t(lump))
        picture_checks.resize(size_t(lump) + 1, PictureCheck{nullptr, 0, 0, PATCH_UNCHECKED});
    // The reference is taken after the resize, since growing the vector may move its elements.
    PictureCheck &known = picture_checks[lump];
    // Any difference means that the verdict belongs to other bytes: the lump may have been cached
    // again at another address, or the table may have changed so that the number names another
    // lump.
    if (known.check == PATCH_UNCHECKED || known.data != patch.data || known.size != patch.size
        || known.generation != W_LumpTableGeneration) {
        known = {patch.data, patch.size, W_LumpTableGeneration, V_PatchValid(patch) ? PATCH_SOUND : PATCH_DAMAGED};
    }
    patch.check = known.check;
    return patch;
}

Patch V_CachePatchName(const char *name, ZoneTag tag)
{
    return V_CachePatchNum(W_GetNumForName(name), tag);
}

// ---------------------------------------------------------------------------
// Blocks and fills

void V_CopyRect(int32_t src_x, int32_t src_y, const uint8_t *source, int32_t width, int32_t height,
                int32_t dest_x, int32_t dest_y)
{
    // Widened so that a huge width or height cannot overflow in the sums below and slip through
    // the test.
    int64_t w = width, h = height;
    // The source is measured against a full screen, the destination against dest_rows, which may
    // be less. This test comes before the one for empty sizes, so a bad position is fatal even
    // with nothing to copy.
    if (src_x < 0 || src_y < 0 || dest_x < 0 || dest_y < 0
        || src_x + w > SCREENWIDTH || src_y + h > SCREENHEIGHT
        || dest_x + w > SCREENWIDTH || dest_y + h > dest_rows)
        I_Error("Bad V_CopyRect");
    if (width <= 0 || height <= 0)
        return;
    const uint8_t *from = source + src_y * SCREENWIDTH + src_x;
    uint8_t       *to   = dest_screen + dest_y * SCREENWIDTH + dest_x;
    // memmove allows a rectangle to be shifted sideways within one buffer, where source and
    // destination rows overlap.
    for (int32_t row = 0; row < height; row++, from += SCREENWIDTH, to += SCREENWIDTH)
        std::memmove(to, from, width);
}

// The source is a packed block with no gap between its rows, so it advances by width while the
// destination advances by 320. The rows go through memcpy, so the block must not overlap the
// destination.
void V_DrawBlock(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t *source)
{
    if (x < 0 || y < 0 || x + static_cast<int64_t>(width) > SCREENWIDTH
        || y + static_cast<int64_t>(height) > dest_rows)
        I_Error("Bad V_DrawBlock");
    if (width <= 0 || height <= 0)
        return;
    uint8_t *to = dest_screen + y * SCREENWIDTH + x;
    for (int32_t row = 0; row < height; row++, source += width, to += SCREENWIDTH)
        std::memcpy(to, source, width);
}

// The fills keep to the screen: a caller's stray rectangle loses its outside
// part instead of writing past the buffer.
void V_FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t color)
{
    if (width <= 0 || height <= 0)
        return;
    // Clips the rectangle to the half-open range x1..x2, y1..y2. With x -5 and width 10, x1 is 0
    // and x2 is 5, so five pixels per row remain.
    int32_t x1 = x < 0 ? 0 : x;
    int32_t y1 = y < 0 ? 0 : y;
    int64_t x2 = static_cast<int64_t>(x) + width;
    int64_t y2 = static_cast<int64_t>(y) + height;
    if (x2 > SCREENWIDTH)
        x2 = SCREENWIDTH;
    if (y2 > SCREENHEIGHT)
        y2 = SCREENHEIGHT;
    // A rectangle wholly above or below the screen gives an empty row range. One wholly to the
    // side leaves x1 >= x2, and without the inner test the negative difference would become an
    // enormous memset size.
    for (int32_t row = y1; row < y2; row++)
        if (x1 < x2)
            std::memset(ScreenBuffer + row * SCREENWIDTH + x1, color, x2 - x1);
}

void V_FillRow(int32_t x, int32_t y, int32_t length, uint8_t color)
{
    V_FillRect(x, y, length, 1, color);
}

void V_GrowDirtyBox(int32_t, int32_t, int32_t, int32_t)
{
}

// ---------------------------------------------------------------------------
// Colour arithmetic

// Nearest by squared distance, the first of equals kept.
int32_t V_NearestPaletteIndex(const uint8_t *palette, int32_t red, int32_t green, int32_t blue)
{
    int32_t best = 0;
    // The components asked for may lie above 255, as V_TranslateColor passes values up to 382; the
    // sum of three such squares still fits in 32 bits.
    int32_t best_distance = INT32_MAX;
    for (int32_t i = 0; i < 256; i++) {
        const uint8_t *c = palette + 3 * i;
        int32_t dr = red - c[0], dg = green - c[1], db = blue - c[2];
        int32_t distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
            if (distance == 0)
                break;
        }
    }
    return best;
}

// Mixing is symmetric, so only the pairs with j > i are searched, 32640 of them, and each result
// is stored twice. The means round down: 255 and 0 give 127.
void V_BuildBlendTable(const uint8_t *palette, uint8_t *table)
{
    for (int32_t i = 0; i < 256; i++) {
        // Set directly, not searched: in a palette that holds a colour twice, the search would
        // return the first copy instead of i.
        table[i * 256 + i] = static_cast<uint8_t>(i);
        for (int32_t j = i + 1; j < 256; j++) {
            const uint8_t *a = palette + 3 * i, *b = palette + 3 * j;
            uint8_t mix = static_cast<uint8_t>(V_NearestPaletteIndex(
                palette, (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2));
            table[i * 256 + j] = mix;
            table[j * 256 + i] = mix;
        }
    }
}

// A value scaled by a double constant, then rounded to single precision.
static float ScaleD(double k, float v)
{
    return static_cast<float>(k * v);
}

// Hue as a fraction of the circle; components may exceed 1.
static void HsvToRgbF(float h, float s, float v, float out[3])
{
    // With almost no saturation the hue has no meaning, and the result is a plain grey of value v.
    if (s < 0.0001f) {
        out[0] = out[1] = out[2] = v;
        return;
    }
    float d = 360.0f * h;
    // A hue of exactly 1 is the same as 0, so it is brought back into the first sector.
    if (d >= 360.0f)
        d -= 360.0f;
    float hh = d / 60.0f;
    // The circle has six sectors of 60 degrees, and f is the position inside one. A hue of 0.5
    // gives hh 3, sector 3 and f 0; at full saturation p is 0 and q equals v, which makes cyan.
    int32_t i = static_cast<int32_t>(std::floor(hh));
    float f = hh - static_cast<float>(i);
    float p = (1.0f - s) * v;
    float q = (1.0f - s * f) * v;
    float t = (1.0f - s * (1.0f - f)) * v;
    switch (i) {
    case 0:  out[0] = v; out[1] = t; out[2] = p; break;
    case 1:  out[0] = q; out[1] = v; out[2] = p; break;
    case 2:  out[0] = p; out[1] = v; out[2] = t; break;
    case 3:  out[0] = p; out[1] = q; out[2] = v; break;
    case 4:  out[0] = t; out[1] = p; out[2] = v; break;
    default: out[0] = v; out[1] = p; out[2] = q; break;
    }
}

// Value factors of rules 0..9 and red factors of rules 10..21.
static const double value_scales[10] = {0.666, 1.5, 1.4, 1.3, 1.2, 1.1, 0.9, 0.8, 0.7, 0.6};
static const double red_scales[12]   = {1, 1.5, 1.4, 1.3, 1.2, 1.1, 0.9, 0.85, 0.8, 0.75, 0.7, 0.666};
// Value factors of rules 23..29, indexed by rule - 23.
static const double green_scales[7]  = {1.5, 1.4, 1.3, 1.2, 1.1, 0.666, 1.333};

// Splits the palette entry into hue, saturation and value, builds a new colour by rule and returns
// the nearest palette index. The scaled rules may go above full brightness; the search then
// settles on the closest colour there is.
int32_t V_TranslateColor(const uint8_t *palette, int32_t rule, int32_t color, bool keep)
{
    if (rule == 39)
        return color;
    if (keep && color == 109)
        return 109;

    // The mask keeps the read inside the palette; rule 39 has returned before this, with color
    // unmasked.
    const uint8_t *entry = palette + 3 * (color & 255);
    float r = entry[0] / 255.0f, g = entry[1] / 255.0f, b = entry[2] / 255.0f;
    float v = std::fmax(r, std::fmax(g, b));
    float lo = std::fmin(r, std::fmin(g, b));
    float hue = 0.0f, sat = 0.0f;
    if (v > 0.0001f) {
        sat = (v - lo) / v;
        if (sat >= 0.0001f) {
            float d = v - lo;
            // Each is the channel's distance from the largest one, as a part of the spread. Pure
            // green gives rc 1, gc 0 and bc 1, so h is 2 and the hue 120 degrees.
            float rc = (v - r) / d, gc = (v - g) / d, bc = (v - b) / d;
            float h;
            if (r == v)
                h = bc - gc;
            else if (g == v)
                h = 2.0f + rc - bc;
            else
                h = 4.0f + gc - rc;
            // Reds with more blue than green come out negative: for (1, 0, 0.5) h is -0.5, and -30
            // degrees becomes 330.
            float degrees = 60.0f * h;
            if (degrees < 0.0f)
                degrees += 360.0f;
            hue = degrees / 360.0f;
        }
    }

    float out[3];
    if (rule >= 0 && rule <= 9) {
        HsvToRgbF(hue, sat, ScaleD(value_scales[rule], v), out);
    } else if (rule >= 10 && rule <= 21) {
        out[0] = ScaleD(red_scales[rule - 10], v);
        out[1] = out[2] = 0.0f;
    } else if (rule == 22) {
        // The hue moves only from 140 degrees for black to 145 for full brightness, so the value
        // carries nearly all of the shading.
        float degrees = static_cast<float>(140.0 * (1.0 - v) + 145.0 * v);
        HsvToRgbF(degrees / 360.0f, 1.0f, v, out);
    } else if (rule >= 23 && rule <= 29) {
        float w = ScaleD(green_scales[rule - 23], v);
        out[0] = 0.19999993f * w;
        out[1] = w;
        out[2] = 0.0f;
    } else if (rule == 30) {
        out[0] = 0.375f * v;
        out[1] = 0.5f * v;
        out[2] = 0.25f * v;
    } else if (rule == 31) {
        float w = ScaleD(1.2, v);
        out[0] = 0.0f;
        out[1] = 0.10000014f * w;
        out[2] = w;
    } else if (rule == 32) {
        // Black becomes a dark colour of hue 7 and value 0.2; full brightness becomes hue 60,
        // saturation 0.6 and value 1.
        float degrees = static_cast<float>(53.0 * v + 7.0);
        float value = static_cast<float>(0.8 * v + 0.2);
        HsvToRgbF(degrees / 360.0f, 1.0f - 0.4f * v, value, out);
    } else if (rule == 33) {
        float w = ScaleD(1.15, v);
        out[0] = w;
        out[1] = 0.39960003f * w;
        out[2] = 0.0f;
    } else if (rule >= 34 && rule <= 36) {
        float w = rule == 34 ? v : rule == 35 ? 0.5f * v : ScaleD(0.8, v);
        out[0] = out[1] = out[2] = w;
    } else if (rule == 37) {
        float w = ScaleD(0.65, v);
        out[0] = w;
        out[1] = 0.70000002f * w;
        out[2] = 0.25f * w;
    } else {
        // Any rule not named above raises the colour to full saturation and keeps its value. Greys
        // were given hue 0, so they turn red.
        HsvToRgbF(hue, 1.0f, v, out);
    }
    return V_NearestPaletteIndex(palette, static_cast<int32_t>(out[0] * 255.0f),
                                 static_cast<int32_t>(out[1] * 255.0f),
                                 static_cast<int32_t>(out[2] * 255.0f));
}

// ---------------------------------------------------------------------------
// Mouse speed box

static int32_t mouse_display_scale = 1;   // grows while the plain bar overflows

// Matches against the palette on display, so that the box keeps its colours as nearly as possible
// while the palette is tinted.
static uint8_t ShownColor(int32_t red, int32_t green, int32_t blue)
{
    uint8_t shown[PALETTE_BYTES];
    for (int32_t i = 0; i < 256; i++) {
        shown[3 * i]     = DisplayPalette[i].red;
        shown[3 * i + 1] = DisplayPalette[i].green;
        shown[3 * i + 2] = DisplayPalette[i].blue;
    }
    return static_cast<uint8_t>(V_NearestPaletteIndex(shown, red, green, blue));
}

void V_DrawMouseSpeedBox(int32_t speed)
{
    if (use_mouse == 0)
        return;
    const uint8_t box    = ShownColor(119, 119, 119);
    const uint8_t frame  = ShownColor(85, 85, 85);
    const uint8_t red    = ShownColor(255, 0, 0);
    const uint8_t black  = ShownColor(0, 0, 0);
    const uint8_t yellow = ShownColor(255, 255, 0);
    const uint8_t white  = ShownColor(255, 255, 255);
    if (speed < 0)
        speed = 0;

    uint8_t *screen = ScreenBuffer;
    auto put = [screen](int32_t x, int32_t y, uint8_t c) { screen[y * SCREENWIDTH + x] = c; };
    auto mark = [&put](int32_t x, uint8_t c) {
        for (int32_t y = 16; y <= 22; y++)
            put(x, y, c);
    };

    // The order matters, as each step paints over the one before: box, frame, centre line, then
    // bar and marks. The frame covers x 190 to 309, which leaves 191 to 308 inside it.
    V_FillRect(190, 15, 120, 9, box);
    V_FillRow(190, 15, 120, frame);
    V_FillRow(190, 23, 120, frame);
    for (int32_t y = 16; y <= 22; y++) {
        put(190, y, frame);
        put(309, y, frame);
    }
    V_FillRow(191, 19, 118, black);

    // With acceleration in use the bar has two parts that meet at the threshold mark, x 230.
    // Testing for a threshold of at least 1 also protects the division by it.
    if (mouse_threshold >= 1 && std::fabs(mouse_acceleration - 1.0f) > 0.01f) {
        int32_t length;
        if (speed < mouse_threshold)
            length = speed / mouse_display_scale;
        else
            length = (mouse_threshold + static_cast<int32_t>((speed - mouse_threshold) / mouse_acceleration))
                     * 40 / mouse_threshold;
        // With 119 the yellow part is 79 pixels long, from 230 to 308, and so ends just inside the
        // frame.
        if (length > 119)
            length = 119;
        if (length < 40) {
            V_FillRow(191, 19, length, white);
        } else {
            V_FillRow(191, 19, 40, white);
            if (length > 40)
                V_FillRow(230, 19, length - 40, yellow);
        }
        // Drawn last, since both parts of the bar cover x 230.
        mark(230, red);
        return;
    }

    int32_t length = speed / mouse_display_scale;
    if (length < 120) {
        V_FillRow(191, 19, length < 118 ? length : 118, white);   // the bar ends at x 308
    } else {
        // The scale rises by one per call and falls back only in V_ResetForTest. A speed of 300
        // overflows at scales 1 and 2 and fits at 3, with length 100.
        mouse_display_scale++;
        V_FillRow(191, 19, 118, white);
    }
    // Divides the box into as many equal parts as the scale: at 3 the marks stand at x 230 and
    // 270.
    for (int32_t k = 1; k < mouse_display_scale; k++)
        mark(190 + 120 * k / mouse_display_scale, yellow);
}

// ---------------------------------------------------------------------------

void V_ResetForTest()
{
    // qel_text_shadows and the picture_checks entries are not reset, so a test that changes the
    // setting has to restore it.
    std::memset(own_screen, 0, sizeof(own_screen));
    V_SetMainScreen(nullptr);
    V_CurrentTranslation = nullptr;
    blend_table          = nullptr;
    mouse_display_scale  = 1;
    last_message         = {nullptr, nullptr, 0, 0};
}
