// The art of the project's own IWAD: palette and colour maps, a small built-in font, an image
// type with simple drawing, the picture and flat encoders, and the lump sets built from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wad_writer.h"

// ---- Palette and colour maps ----

// Palette index ranges that the program's own code names (player colour ramps, automap and
// diagnostic colours): the generated palette keeps them in place.
constexpr int ART_BLACK = 0, ART_WHITE = 4;
constexpr int ART_REDS = 32, ART_BROWNS = 64, ART_GREYS = 96, ART_GREENS = 112;
constexpr int ART_BRIGHT_RED = 176, ART_BLUES = 192, ART_NEAR_WHITE = 209, ART_YELLOW = 231, ART_MAGENTA = 252;

// Deterministic noise for the generated pictures and sounds: a name's hash,
// and a xorshift generator (a zero seed counts as 1).
inline uint32_t ART_Hash(const std::string &s)
{
    uint32_t h = 2166136261u;
    for (char c : s)
        h = (h ^ (uint8_t)c) * 16777619u;
    return h;
}

struct ArtRng {
    uint32_t state;
    explicit ArtRng(uint32_t s) : state(s ? s : 1) {}
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int Range(int n) { return n > 0 ? (int)(Next() % (uint32_t)n) : 0; }
};

// The normal palette, 256 RGB triples.
std::vector<uint8_t> ART_BasePalette();
// PLAYPAL: 14 palettes (normal, 8 damage tints, 4 bonus tints, radiation suit).
Bytes ART_PlayPal();
// COLORMAP: 32 light levels from brightest to darkest, the invulnerability map, an all-black map.
Bytes ART_ColorMap(const std::vector<uint8_t> &palette);
// First palette entry nearest to the colour (squared distance), as the program matches colours.
int ART_Nearest(const std::vector<uint8_t> &palette, int r, int g, int b);

// ---- Images ----

// Palette indices; -1 is transparent.
struct ArtImage {
    int32_t width = 0, height = 0;
    int32_t left = 0, top = 0;       // picture offsets
    std::vector<int16_t> px;
};

ArtImage ART_NewImage(int32_t width, int32_t height, int16_t fill = -1);
void ART_Put(ArtImage &img, int32_t x, int32_t y, int16_t c);
void ART_FillRect(ArtImage &img, int32_t x, int32_t y, int32_t w, int32_t h, int16_t c);
void ART_FrameRect(ArtImage &img, int32_t x, int32_t y, int32_t w, int32_t h, int16_t c);
void ART_FillCircle(ArtImage &img, int32_t cx, int32_t cy, int32_t r, int16_t c);
void ART_Line(ArtImage &img, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t c);
// Vertical gradient through a ramp of palette indices (first..last) from top to bottom.
void ART_Gradient(ArtImage &img, int32_t first, int32_t last);
// Copies every opaque pixel of src onto dst at (x, y).
void ART_Blit(ArtImage &dst, const ArtImage &src, int32_t x, int32_t y);

// ---- Font ----

// The 5x7 font covers '!' to '_' (lower case is drawn upper case); the 3x5 digit font '0' to '9'.
constexpr int ART_FONT_H = 7, ART_DIGIT_W = 3, ART_DIGIT_H = 5;
// Width of a glyph's inked columns (0 for space and unknown characters).
int ART_GlyphWidth(char c);
// Draws the text with its top left at (x, y), each pixel a scale x scale block; a shadow colour
// of -1 draws none. Returns the pen position after the text.
int ART_Text(ArtImage &img, int32_t x, int32_t y, const std::string &text, int16_t colour, int scale = 1,
             int16_t shadow = -1);
int ART_TextWidth(const std::string &text, int scale = 1);
// Centred on x.
void ART_TextCentred(ArtImage &img, int32_t x, int32_t y, const std::string &text, int16_t colour, int scale = 1,
                     int16_t shadow = -1);
// The small digits.
void ART_Digit(ArtImage &img, int32_t x, int32_t y, int digit, int16_t colour);
// A glyph as a picture of its own, for the font lumps.
ArtImage ART_GlyphImage(char c, int16_t colour, int16_t shadow);

// ---- Encoders ----

// Picture format: header, column offsets, columns of posts (runs of opaque pixels).
Bytes ART_EncodePatch(const ArtImage &img);
// A 64x64 flat in row order (transparent pixels become index 0).
Bytes ART_EncodeFlat(const ArtImage &img);

// ---- Lump sets (iwad_art_lumps.cpp) ----

struct IwadOptions {
    bool first_game = false;      // E1M1.. and the first game's pictures instead of MAP01..
};

// Title, help, credit and finale pages, menu pictures, status bar, intermission pictures,
// font, view border, disk icon, automap digits.
void ART_AddPictures(WadWriter &wad, const IwadOptions &opt);
// Wall patches between P_START and P_END, PNAMES, TEXTURE1 and TEXTURE2.
void ART_AddTextures(WadWriter &wad, const IwadOptions &opt);
// Flats between F_START and F_END.
void ART_AddFlats(WadWriter &wad, const IwadOptions &opt);
// Sprites between S_START and S_END: every sprite name, frame and rotation of the game's own
// data (the first game's sprites only, for the first game), and the hanging figure's sprite.
void ART_AddSprites(WadWriter &wad, const IwadOptions &opt);
// The hanging figure's sprite name, the one the IWAD decides (second game only); its pain and
// death sounds are named after it.
extern const char ART_HANGING_FIGURE[5];
// The 80x25 end-text screen.
Bytes ART_EndText(const IwadOptions &opt);

// Names the lump sets above are sure to contain, for the generator's own checks and the tests.
std::vector<std::string> ART_TextureNames(const IwadOptions &opt);
std::vector<std::string> ART_FlatNames(const IwadOptions &opt);

// ---- The whole IWAD (iwad_art_wad.cpp) ----

// What one level of the IWAD holds, and how long its nodes took to build.
struct IwadLevelReport {
    std::string name;
    int32_t lines, sectors, segs, subsectors, things;
    double node_seconds;
};

// Every lump of the project's own IWAD, in order: palettes and maps, levels, sounds and music,
// pictures, patches and textures, sprites, flats. The levels' reports go to *levels when given.
bool IWAD_Build(const IwadOptions &opt, WadWriter &wad, std::string *error,
                std::vector<IwadLevelReport> *levels = nullptr);
