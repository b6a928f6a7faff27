// Converts console fonts (PSF 1 or 2, gzip-compressed or not) into the text
// screen's glyph format: the normal 8x16 and large 16x32 fonts' code page 437
// glyphs, with a mask of the glyphs the console font has. Run by the build.
//
// qel-fontconv OUT.inc NORMAL.psf.gz LARGE.psf.gz   ("-" for a font not at hand)
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ts_codepage.h"

namespace {

// Turns two console fonts into C arrays that the text screen can include. For each font, main
// calls WriteFont, which loads the file, parses it, looks up the 256 code page characters by
// Unicode value and repacks their pixels. A font that cannot be used is no failure: the reason
// goes to stderr and its arrays are written all zero, so the including code still finds them. This
// limit applies to the unpacked size, so a small compressed file cannot fill the memory.
constexpr size_t MAX_FONT_FILE = 4 << 20;

struct ConsoleFont {
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> glyphs;     // rows of (width + 7) / 8 bytes, top first
    std::vector<std::vector<uint32_t>> unicode;   // code points of each glyph; empty: none given
};

// gzopen also reads files that are not compressed, so both kinds take this path. The bytes are
// appended to out, which may hold part of the file when the result is false.
bool ReadWhole(const char *path, std::vector<uint8_t> *out)
{
    gzFile file = gzopen(path, "rb");
    if (file == nullptr)
        return false;
    uint8_t buffer[65536];
    int got;
    while ((got = gzread(file, buffer, sizeof buffer)) > 0) {
        out->insert(out->end(), buffer, buffer + got);
        if (out->size() > MAX_FONT_FILE) {
            gzclose(file);
            return false;
        }
    }
    gzclose(file);
    // gzread gives 0 at the end of the data and a negative number on an error, so only a clean end
    // counts as success.
    return got == 0;
}

uint32_t Le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One UTF-8 character at data[*pos], or 0xFFFFFFFF when malformed.
uint32_t NextUtf8(const std::vector<uint8_t> &data, size_t *pos)
{
    const uint8_t lead = data[(*pos)++];
    // The lead byte tells how many bytes follow; a stray continuation byte, 0xFE or 0xFF gives -1.
    int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0)
        return 0xFFFFFFFF;
    // The mask keeps the lead's payload bits: 5, 4 or 3 of them for 1, 2 or 3 bytes to follow. C3
    // A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    uint32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 0; i < extra; i++) {
        // The byte that does not fit is left unread, so an entry's end mark after a cut-off
        // character is still seen by ParseFont.
        if (*pos >= data.size() || (data[*pos] & 0xC0) != 0x80)
            return 0xFFFFFFFF;
        cp = cp << 6 | (data[(*pos)++] & 0x3F);
    }
    return cp;
}

// Fills font from a PSF 1 or PSF 2 file, told apart by their magic numbers. On false, why holds
// the reason; WriteFont relies on it staying empty on success.
bool ParseFont(const std::vector<uint8_t> &data, ConsoleFont *font, std::string *why)
{
    size_t count, glyph_bytes, start, table;
    bool has_table, psf2;
    if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) {
        psf2 = false;
        count = data[2] & 1 ? 512 : 256;
        has_table = (data[2] & 6) != 0;
        font->width = 8;
        font->height = data[3];
        glyph_bytes = font->height;
        start = 4;
    } else if (data.size() >= 32 && Le32(&data[0]) == 0x864AB572) {
        psf2 = true;
        start = Le32(&data[8]);
        has_table = (Le32(&data[12]) & 1) != 0;
        count = Le32(&data[16]);
        glyph_bytes = Le32(&data[20]);
        font->height = int(Le32(&data[24]));
        font->width = int(Le32(&data[28]));
        // These limits also keep the later products small: at most 65536 glyphs of 512 bytes each.
        // A size above the int range turns negative and is refused here too.
        if (start < 32 || count > 65536 || font->width <= 0 || font->width > 64 || font->height <= 0 ||
            font->height > 64 || glyph_bytes != size_t((font->width + 7) / 8 * font->height)) {
            *why = "damaged PSF2 header";
            return false;
        }
    } else {
        *why = "not a PSF font";
        return false;
    }
    // start is tested first because the subtraction is unsigned and would wrap around if start lay
    // past the end.
    if (start > data.size() || count * glyph_bytes > data.size() - start) {
        *why = "glyphs run past the end of the file";
        return false;
    }
    for (size_t g = 0; g < count; g++)
        font->glyphs.emplace_back(data.begin() + long(start + g * glyph_bytes),
                                  data.begin() + long(start + (g + 1) * glyph_bytes));
    if (!has_table)
        return true;

    // One entry a glyph: its code points, then (after a sequence mark) combining
    // sequences we have no use for, up to the entry's end mark.
    font->unicode.resize(count);
    table = start + count * glyph_bytes;
    size_t pos = table;
    // A table that ends early is accepted; the glyphs it does not reach keep an empty list and are
    // never found by code point.
    for (size_t g = 0; g < count && pos < data.size(); g++) {
        bool in_sequence = false;
        while (pos < data.size()) {
            if (psf2) {
                if (data[pos] == 0xFF) {
                    pos++;
                    break;
                }
                if (data[pos] == 0xFE) {
                    in_sequence = true;
                    pos++;
                    continue;
                }
                const uint32_t cp = NextUtf8(data, &pos);
                if (!in_sequence && cp != 0xFFFFFFFF)
                    font->unicode[g].push_back(cp);
            } else {
                // A single byte left over cannot form a 16-bit unit, so it ends the table.
                if (pos + 1 >= data.size()) {
                    pos = data.size();
                    break;
                }
                const uint32_t cp = uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8;
                pos += 2;
                if (cp == 0xFFFF)
                    break;
                if (cp == 0xFFFE)
                    in_sequence = true;
                else if (!in_sequence)
                    font->unicode[g].push_back(cp);
            }
        }
    }
    return true;
}

// The glyph index showing code point cp, or -1.
long FindGlyph(const ConsoleFont &font, uint32_t cp)
{
    // Without a table the glyph's position is taken as its code point.
    if (font.unicode.empty())
        return cp < font.glyphs.size() ? long(cp) : -1;
    for (size_t g = 0; g < font.unicode.size(); g++)
        for (uint32_t u : font.unicode[g])
            if (u == cp)
                return long(g);
    return -1;
}

void WriteArray(FILE *out, const char *name, const std::vector<uint8_t> &bytes)
{
    fprintf(out, "static const uint8_t %s[%zu] = {", name, bytes.size());
    for (size_t i = 0; i < bytes.size(); i++)
        fprintf(out, "%s0x%02x,", i % 16 == 0 ? "\n    " : " ", bytes[i]);
    fprintf(out, "\n};\n");
}

// Writes the glyphs of font (or none) for a w x h screen font named name.
void WriteFont(FILE *out, const char *name, const char *path, int w, int h)
{
    // One bit a pixel, 4096 bytes for 8x16 and 16384 for 16x32, and one bit a character in
    // present.
    std::vector<uint8_t> glyphs(size_t(256) * w * h / 8), present(32);
    std::string why;
    ConsoleFont font;
    std::vector<uint8_t> data;
    int found = 0;
    if (strcmp(path, "-") == 0) {
        why = "no font given";
    } else if (!ReadWhole(path, &data)) {
        why = "cannot be read";
    } else if (ParseFont(data, &font, &why) && (font.width != w || font.height != h)) {
        why = "its glyphs are " + std::to_string(font.width) + "x" + std::to_string(font.height);
    } else if (why.empty()) {
        // A failed parse also skips the size test above, but it has set why, so only a parsed font
        // of the right size gets here.
        for (int ch = 0; ch < 256; ch++) {
            const long g = FindGlyph(font, TS_CodePage437[ch]);
            if (g < 0)
                continue;
            found++;
            // Character 65 is bit 1 of byte 8.
            present[ch >> 3] |= uint8_t(1 << (ch & 7));
            const int row_bytes = (w + 7) / 8;
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    if (font.glyphs[size_t(g)][size_t(y * row_bytes + (x >> 3))] & (0x80 >> (x & 7))) {
                        // The console font has its leftmost pixel in a byte's top bit, while the
                        // output counts bits from the lowest. In the 8x16 font, character 65, row
                        // 2, column 3 is bit 65 * 128 + 16 + 3 = 8339, which is bit 3 of byte
                        // 1042.
                        const size_t bit = size_t(ch) * w * h + size_t(y) * w + x;
                        glyphs[bit >> 3] |= uint8_t(1 << (bit & 7));
                    }
        }
    }
    if (!why.empty())
        fprintf(stderr, "qel-fontconv: %s: %s; the %s font keeps its own glyphs\n", path, why.c_str(), name);
    fprintf(out, "// %s: %d of 256 glyphs from %s\n", name, found, why.empty() ? path : "no console font");
    WriteArray(out, ("font_" + std::string(name) + "_console_glyphs").c_str(), glyphs);
    WriteArray(out, ("font_" + std::string(name) + "_console_present").c_str(), present);
}

}   // namespace

// Returns 2 for wrong arguments and 1 when the output cannot be written; an unusable font still
// gives 0.
int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: qel-fontconv OUT.inc NORMAL.psf.gz LARGE.psf.gz\n");
        return 2;
    }
    // The text is written under a temporary name and renamed at the end, so a run that stops
    // halfway does not leave a partial OUT.inc.
    const std::string temp = std::string(argv[1]) + ".tmp";
    FILE *out = fopen(temp.c_str(), "w");
    if (out == nullptr) {
        perror(temp.c_str());
        return 1;
    }
    fprintf(out, "// Text screen glyphs converted from console fonts by qel-fontconv at build time.\n");
    WriteFont(out, "normal", argv[2], 8, 16);
    WriteFont(out, "large", argv[3], 16, 32);
    // Buffered output may fail only at the close, so that is checked before the rename replaces
    // the old file.
    if (fclose(out) != 0 || rename(temp.c_str(), argv[1]) != 0) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
