/*
 * Tests picture drawing, block copies, fills, palette arithmetic and the mouse speed box, mostly
 * by drawing to the global screen and comparing small rectangles as strings. A refused or damaged
 * picture leaves the screen alone and records a critical message, while a bad block or copy ends
 * the program. The drawing code reads globals such as the translation, the blend table and the
 * mouse settings, so the fixture resets the video state and sets its options before each test.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "i_input.h"
#include "i_palette.h"
#include "i_video.h"
#include "iwad_art.h"
#include "level_fixture.h"
#include "g_game.h"
#include "m_argv.h"
#include "p_user.h"
#include "temp_dir.h"
#include "v_video.h"
#include "w_wad.h"
#include "wad_writer.h"
#include "z_zone.h"

namespace {

// Hand-made pictures for what the encoder never writes: posts out of order,
// empty columns, damage. Each column is its raw post bytes, 0xFF added.
Bytes RawPatch(int32_t width, int32_t height, const std::vector<Bytes> &columns)
{
    Bytes out;
    WADW_Put16(out, width);
    WADW_Put16(out, height);
    WADW_Put16(out, 0);
    WADW_Put16(out, 0);
    // Each column takes its own bytes and one end byte. With three columns the first starts at 8 +
    // 12 = 20; if it has 11 bytes, the second starts at 32.
    int32_t offset = 8 + 4 * int32_t(columns.size());
    for (const Bytes &c : columns) {
        WADW_Put32(out, offset);
        offset += int32_t(c.size()) + 1;
    }
    for (const Bytes &c : columns) {
        WADW_PutBytes(out, c.data(), c.size());
        WADW_Put8(out, 0xFF);
    }
    return out;
}

// The result only points into lump, so the lump must outlive it. The size goes along so that
// drawing can check offsets against it.
Patch View(const Bytes &lump)
{
    return Patch{lump.data(), int32_t(lump.size())};
}

// What the screen holds in a rectangle, one string per row, 0 as '.'.
std::vector<std::string> Screen(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t *screen = nullptr)
{
    if (screen == nullptr)
        screen = ScreenBuffer;
    std::vector<std::string> rows;
    for (int32_t r = 0; r < h; r++) {
        std::string row;
        for (int32_t c = 0; c < w; c++) {
            uint8_t v = screen[(y + r) * SCREENWIDTH + x + c];
            // Only the values 1 to 9 come out as digits, which is why the pictures here keep to
            // small colours.
            row += v == 0 ? '.' : char('0' + v);
        }
        rows.push_back(row);
    }
    return rows;
}

bool ScreenIsClear()
{
    for (int32_t i = 0; i < SCREENBYTES; i++)
        if (ScreenBuffer[i] != 0)
            return false;
    return true;
}

class VideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        V_ResetForTest();
        qel_text_shadows = 0;
        use_mouse = 1;
        mouse_threshold = 10;
        mouse_acceleration = 2.0f;
    }
};

TEST_F(VideoTest, DrawsPictureLessItsOffsets)
{
    Bytes lump = ART_EncodePatch(LF_Picture({"12.", "..3", "4.5"}, 1, 2));
    // The offsets are subtracted: 10 - 1 and 20 - 2 put the top left pixel at 9, 18. The rectangle
    // starts one cell before that, so the clear border is checked too.
    V_DrawPatch(10, 20, View(lump), "PIC");
    EXPECT_EQ(Screen(8, 17, 5, 5), (std::vector<std::string>{
        ".....",
        ".12..",
        "...3.",
        ".4.5.",
        ".....",
    }));
    EXPECT_EQ(V_LastCriticalMessage().count, 0);
}

TEST_F(VideoTest, RefusesPicturesLeavingTheScreen)
{
    struct Case { int32_t width, height, x, y; bool drawn; } cases[] = {
        {320, 1, 0, 0, true},     // exactly the screen's width
        {320, 1, 1, 0, false},
        {4, 200, 0, 0, true},     // exactly its height
        {4, 200, 0, 1, false},
        {4, 4, -1, 0, false},
        {4, 4, 0, -1, false},
        {4, 4, 316, 196, true},
        {4, 4, 317, 196, false},
        {4, 4, 316, 197, false},
    };
    for (const Case &c : cases) {
        // Each case starts from a clear screen and a count of 0, or one refusal would hide in the
        // next.
        V_ResetForTest();
        ArtImage img = ART_NewImage(c.width, c.height, 7);
        Bytes lump = ART_EncodePatch(img);
        V_DrawPatch(c.x, c.y, View(lump), "WIDE");
        VideoCriticalMessage m = V_LastCriticalMessage();
        std::string where = std::to_string(c.width) + "x" + std::to_string(c.height) + " at "
                            + std::to_string(c.x) + "," + std::to_string(c.y);
        if (c.drawn) {
            EXPECT_EQ(m.count, 0) << where;
            EXPECT_EQ(ScreenBuffer[c.y * SCREENWIDTH + c.x], 7) << where;
        } else {
            ASSERT_EQ(m.count, 1) << where;
            EXPECT_STREQ(m.prefix, "V_DRAWPATCH:") << where;
            EXPECT_STREQ(m.text, "BAD V_DRAWPATCH \"WIDE\"") << where;
            EXPECT_EQ(m.tics, 2) << where;
            // The refusal also has to reach the console player's record, where it carries the same
            // text and tics.
            const PlayerRecord &player = players[gameFlow.consolePlayer];
            EXPECT_STREQ(player.criticalPrefix, "V_DRAWPATCH:") << where;
            EXPECT_STREQ(player.criticalText, "BAD V_DRAWPATCH \"WIDE\"") << where;
            EXPECT_EQ(player.criticalTics, 2) << where;
            EXPECT_TRUE(ScreenIsClear()) << where;
        }
    }
}

TEST_F(VideoTest, FlippedAndShadowedReportTheirOwnWay)
{
    Bytes lump = ART_EncodePatch(ART_NewImage(8, 8, 1));
    // 315 + 8 passes column 320 and, below, 195 + 8 passes row 200. The flipped form takes no
    // name, so its message says UNKNOWN.
    V_DrawPatchFlipped(315, 0, View(lump));
    EXPECT_STREQ(V_LastCriticalMessage().prefix, "V_DRAWPATCHFLIPPED:");
    EXPECT_STREQ(V_LastCriticalMessage().text, "BAD V_DRAWPATCH \"UNKNOWN\"");
    V_DrawShadowedPatch(0, 195, View(lump), "M_SKULL1");
    EXPECT_STREQ(V_LastCriticalMessage().prefix, "V_DRAWPATCH:");
    EXPECT_STREQ(V_LastCriticalMessage().text, "BAD V_DRAWPATCH \"M_SKULL1\"");
    EXPECT_EQ(V_LastCriticalMessage().count, 2);
    EXPECT_TRUE(ScreenIsClear());
}

TEST_F(VideoTest, PostsArePlacedByTheirOwnTopRow)
{
    // Column 0: a post at row 10, then one at row 5. Column 1 points straight
    // at the end byte. Column 2: a post of length 0, then one at row 1.
    Bytes lump = RawPatch(3, 12, {
        {10, 2, 0, 1, 2, 0, 5, 1, 0, 3, 0},
        {},
        {0, 0, 0, 0, 1, 1, 0, 4, 0},
    });
    // A post goes to the row it names, whatever came before it, so row 5 may follow row 10. The
    // post of length 0 still takes four bytes, which must be stepped over to reach the one at row
    // 1.
    V_DrawPatch(0, 0, View(lump), "POSTS");
    EXPECT_EQ(V_LastCriticalMessage().count, 0);
    EXPECT_EQ(Screen(0, 0, 3, 12), (std::vector<std::string>{
        "...", "..4", "...", "...", "...", "3..", "...", "...", "...", "...", "1..", "2..",
    }));
}

TEST_F(VideoTest, PostsBelowThePictureAreDrawnAndClippedToTheScreen)
{
    // Declared 1 x 2, its post four rows long.
    Bytes bytes = RawPatch(1, 2, {{0, 4, 0, 1, 2, 3, 4, 0}});
    std::vector<uint8_t> lump(bytes.begin(), bytes.end());
    Patch patch{lump.data(), int32_t(lump.size())};
    V_DrawPatch(10, 100, patch, "LONG");
    EXPECT_EQ(Screen(10, 100, 1, 5), (std::vector<std::string>{"1", "2", "3", "4", "."}));
    // The declared height decides whether a picture is refused: 198 + 2 = 200 is allowed. The rows
    // that the post has beyond that are cut one by one and raise no message.
    V_DrawPatch(20, 198, patch, "LONG");   // fits by its height; the post's last two rows would leave the screen
    EXPECT_EQ(Screen(20, 197, 1, 3), (std::vector<std::string>{".", "1", "2"}));
    EXPECT_EQ(V_LastCriticalMessage().count, 0);
}

TEST_F(VideoTest, RefusesDamagedPictures)
{
    // The lump is 29 bytes: the header at 0 to 7, two column offsets at 8 to 15, column 0 at 16 to
    // 22 and column 1 at 23 to 28.
    Bytes good = RawPatch(2, 4, {{0, 2, 0, 1, 2, 0}, {1, 1, 0, 3, 0}});
    auto with = [&](size_t at, uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    auto cut = [&](size_t length) { return Bytes(good.begin(), good.begin() + length); };
    // Bytes 1 and 3 are the high halves of width and height, where 0x80 sets the sign. Bytes 12 to
    // 15 are column 1's offset, normally 23, and byte 17 is the length of column 0's post.
    struct Case { const char *what; Bytes lump; } cases[] = {
        {"too short for a header",        cut(7)},
        {"column table past the end",     cut(12)},
        {"negative width",                with(1, 0x80)},
        {"negative height",               with(3, 0x80)},
        {"column offset past the end",    with(12, 200)},
        {"huge column offset",            with(15, 0x80)},
        {"post runs past the end",        with(17, 40)},
        {"column without its end byte",   cut(good.size() - 1)},
    };
    for (const Case &c : cases) {
        V_ResetForTest();
        // An exact-size copy, so that any read past the lump is caught.
        std::vector<uint8_t> lump(c.lump.begin(), c.lump.end());
        Patch patch{lump.data(), int32_t(lump.size())};
        V_DrawPatch(100, 100, patch, "DAMAGED");
        V_DrawShadowedPatch(100, 100, patch, "DAMAGED");
        V_DrawPatchFlipped(100, 100, patch);
        // All three ways of drawing refuse, hence a count of 3. The text is from the last, which
        // has no name to give.
        VideoCriticalMessage m = V_LastCriticalMessage();
        EXPECT_EQ(m.count, 3) << c.what;
        EXPECT_STREQ(m.text, "BAD PICTURE DATA \"UNKNOWN\"") << c.what;
        EXPECT_EQ(m.tics, 2) << c.what;
        // In the final case only the last column is broken, yet column 0 isn't drawn either: the
        // whole picture is checked before the first pixel is written.
        EXPECT_TRUE(ScreenIsClear()) << c.what;
    }
    V_ResetForTest();
    // The undamaged lump still draws, so it was the changed byte or the cut that caused each
    // refusal.
    V_DrawPatch(100, 100, View(good), "GOOD");
    EXPECT_EQ(V_LastCriticalMessage().count, 0);
    EXPECT_EQ(Screen(100, 100, 2, 3), (std::vector<std::string>{"1.", "23", ".."}));
}

TEST_F(VideoTest, FlipsMirrorAndTranslationSkipsThem)
{
    Bytes lump = ART_EncodePatch(LF_Picture({"123", "4.."}));
    uint8_t translation[256];
    // Each colour moves up by 4, so 1 is drawn as 5. The flipped picture keeps its 1 to 4.
    for (int i = 0; i < 256; i++)
        translation[i] = uint8_t(i + 4);
    V_CurrentTranslation = translation;
    V_DrawPatch(0, 0, View(lump), "T");
    V_DrawPatchFlipped(10, 0, View(lump));
    V_DrawShadowedPatch(20, 0, View(lump), "T");
    EXPECT_EQ(Screen(0, 0, 3, 2), (std::vector<std::string>{"567", "8.."}));
    EXPECT_EQ(Screen(10, 0, 3, 2), (std::vector<std::string>{"321", "..4"}));
    EXPECT_EQ(Screen(20, 0, 3, 2), (std::vector<std::string>{"567", "8.."}));
}

TEST_F(VideoTest, ShadowsDarkenDownAndRightUnlessOffTheScreen)
{
    // Every colour mixed with colour 0 gives 9.
    static uint8_t blend[256][256];
    std::memset(blend, 0, sizeof(blend));
    for (int i = 0; i < 256; i++)
        blend[i][0] = 9;
    blend_table = blend;
    Bytes square = ART_EncodePatch(LF_Picture({"11", "11"}));
    Bytes corner = ART_EncodePatch(LF_Picture({"11", "1."}));

    // The blend table is set but the option is 0, so the table alone must not cause shadows.
    V_DrawShadowedPatch(0, 0, View(square), "G");
    EXPECT_EQ(Screen(0, 0, 3, 3), (std::vector<std::string>{"11.", "11.", "..."})) << "shadows off";

    qel_text_shadows = 1;
    V_ResetForTest();
    // The table is set again so that the test doesn't depend on what the reset does to it.
    blend_table = blend;
    // Each pixel darkens the cell one right and one down. The shadow of 0, 0 falls on 1, 1, which
    // the picture then covers; the other three land outside the square and stay 9.
    V_DrawShadowedPatch(0, 0, View(square), "G");
    EXPECT_EQ(Screen(0, 0, 3, 3), (std::vector<std::string>{"11.", "119", ".99"}))
        << "a shadow falls before its pixel is drawn, so later pixels cover it";

    // Only the shadow of 318, 198 stays on the screen, at 319, 199. The others would fall on
    // column 320 or row 200 and are dropped, while the picture itself is still accepted.
    V_DrawShadowedPatch(318, 198, View(corner), "G");   // last column and row
    EXPECT_EQ(Screen(317, 197, 3, 3), (std::vector<std::string>{"...", ".11", ".19"}));
    EXPECT_EQ(V_LastCriticalMessage().count, 0);

    V_DrawPatch(100, 100, View(corner), "G");
    EXPECT_EQ(Screen(100, 100, 3, 3), (std::vector<std::string>{"11.", "1..", "..."}))
        << "only the shadowed form casts shadows";
}

TEST_F(VideoTest, SmallerDestinationRefusesDrawingPastItsRows)
{
    std::vector<uint8_t> back(SCREENWIDTH * 168, 0);
    // The row count given here becomes the lower limit for pictures: 160 + 8 = 168 fits and 161 +
    // 8 doesn't.
    V_UseScreenBuffer(back.data(), 168);
    Bytes lump = ART_EncodePatch(ART_NewImage(8, 8, 6));
    V_DrawPatch(0, 160, View(lump), "brdr_b");
    EXPECT_EQ(back[167 * SCREENWIDTH], 6);
    V_DrawPatch(8, 161, View(lump), "brdr_b");
    EXPECT_EQ(V_LastCriticalMessage().count, 1);
    // back is local, so drawing has to return to the main screen before it goes. The same picture
    // then fits at row 161, as there are 200 rows again.
    V_UseMainScreen();
    V_DrawPatch(8, 161, View(lump), "brdr_b");
    EXPECT_EQ(ScreenBuffer[168 * SCREENWIDTH + 8], 6);
    EXPECT_EQ(back[167 * SCREENWIDTH + 8], 0);
}

TEST_F(VideoTest, BlocksAndRectanglesCopy)
{
    std::vector<uint8_t> source(SCREENBYTES, 0);
    source[5 * SCREENWIDTH + 3] = 1;
    source[6 * SCREENWIDTH + 4] = 2;
    // The source position comes first and the target last: 3, 5 goes to 300, 198. The target ends
    // on the last row, so the edge itself is allowed.
    V_CopyRect(3, 5, source.data(), 2, 2, 300, 198);
    EXPECT_EQ(Screen(300, 198, 2, 2), (std::vector<std::string>{"1.", ".2"}));

    const uint8_t block[6] = {1, 2, 3, 4, 5, 6};
    V_DrawBlock(317, 0, 3, 2, block);
    EXPECT_EQ(Screen(317, 0, 3, 2), (std::vector<std::string>{"123", "456"}));
}

TEST(VideoDeathTest, BlocksOffTheScreenAreFatal)
{
    static std::vector<uint8_t> source(SCREENBYTES, 0);
    const char *argv[] = {"qel-vorn", "-nogui"};
    M_SetCommandLine(2, argv);
    // Each coordinate is tried at -1, then each side one cell past its edge, such as 319 + 2 =
    // 321. The last case has the largest int32_t as its width.
    struct Case { int32_t sx, sy, w, h, dx, dy; } copies[] = {
        {-1, 0, 1, 1, 0, 0}, {0, -1, 1, 1, 0, 0}, {0, 0, 1, 1, -1, 0}, {0, 0, 1, 1, 0, -1},
        {319, 0, 2, 1, 0, 0}, {0, 199, 1, 2, 0, 0}, {0, 0, 2, 1, 319, 0}, {0, 0, 1, 2, 0, 199},
        {0, 0, 0x7FFFFFFF, 1, 0, 0},
    };
    for (const Case &c : copies)
        EXPECT_EXIT(V_CopyRect(c.sx, c.sy, source.data(), c.w, c.h, c.dx, c.dy),
                    ::testing::ExitedWithCode(255), "Bad V_CopyRect")
            << c.sx << "," << c.sy << " " << c.w << "x" << c.h << " to " << c.dx << "," << c.dy;
    EXPECT_EXIT(V_DrawBlock(-1, 0, 1, 1, source.data()), ::testing::ExitedWithCode(255), "Bad V_DrawBlock");
    EXPECT_EXIT(V_DrawBlock(0, 0, 1, 201, source.data()), ::testing::ExitedWithCode(255), "Bad V_DrawBlock");
    EXPECT_EXIT(V_DrawBlock(300, 0, 21, 1, source.data()), ::testing::ExitedWithCode(255), "Bad V_DrawBlock");
}

TEST_F(VideoTest, FillsKeepToTheScreen)
{
    // Unlike pictures and blocks, fills are clipped: only columns 318 and 319 of rows 198 and 199
    // are painted. From -5 with a size of 6, just cell 0, 0 is left.
    V_FillRect(318, 198, 10, 10, 3);
    EXPECT_EQ(Screen(317, 197, 3, 3), (std::vector<std::string>{"...", ".33", ".33"}));
    V_FillRect(-5, -5, 6, 6, 4);
    EXPECT_EQ(Screen(0, 0, 2, 2), (std::vector<std::string>{"4.", ".."}));
    // A zero or negative size paints nothing and isn't an error.
    V_FillRect(50, 50, 0, 5, 5);
    V_FillRect(50, 50, 5, -1, 5);
    V_FillRow(60, 60, 0, 5);
    V_FillRow(60, 60, -3, 5);
    EXPECT_EQ(Screen(50, 50, 16, 16), std::vector<std::string>(16, std::string(16, '.')));
    V_FillRow(100, 10, 3, 2);
    EXPECT_EQ(Screen(99, 10, 5, 1), (std::vector<std::string>{".222."}));
}

TEST_F(VideoTest, CachedPicturesCarryTheirLumpSize)
{
    const char *argv[] = {"qel-vorn", "-nogui"};
    M_SetCommandLine(2, argv);
    // The zone is needed before lumps can be cached from it, so it is set up ahead of the WAD.
    Z_InitForTest(1 << 20);
    W_ResetForTest();
    std::string dir = TMP_MakeDir("vvideo");
    WadWriter wad;
    WADW_AddLump(wad, "PIC", ART_EncodePatch(LF_Picture({"12"}, 0, 0)));
    Bytes broken = ART_EncodePatch(LF_Picture({"12"}));
    broken.pop_back();   // the last column loses its end byte
    WADW_AddLump(wad, "BROKEN", broken);
    ASSERT_TRUE(WADW_WriteFile(wad, dir + "/t.wad"));
    ASSERT_NE(W_AddWadFile((dir + "/t.wad").c_str()), nullptr);

    V_DrawPatch(0, 0, V_CachePatchName("PIC", ZONE_CACHE), "PIC");
    EXPECT_EQ(Screen(0, 0, 2, 1), (std::vector<std::string>{"12"}));
    // The cached picture carries its lump's size, and that is how the missing end byte is noticed
    // instead of being read past.
    V_DrawPatch(0, 10, V_CachePatchName("BROKEN", ZONE_CACHE), "BROKEN");
    EXPECT_STREQ(V_LastCriticalMessage().text, "BAD PICTURE DATA \"BROKEN\"");
    W_ResetForTest();
    TMP_RemoveTree(dir);
}

// Palette: 0..63 greys (4i), 64..127 reds, 128..191 greens, 192..255 blues.
std::vector<uint8_t> RampPalette()
{
    // Steps of 4 make 252 the brightest value, and the first entry of each ramp is black. Both
    // matter for the expected indexes in the tests that use this palette.
    std::vector<uint8_t> p(PALETTE_BYTES);
    for (int i = 0; i < 64; i++) {
        uint8_t v = uint8_t(4 * i);
        uint8_t *c = &p[3 * i];
        c[0] = c[1] = c[2] = v;
        p[3 * (64 + i)] = v;
        p[3 * (128 + i) + 1] = v;
        p[3 * (192 + i) + 2] = v;
    }
    return p;
}

TEST(VideoColor, NearestPaletteIndex)
{
    std::vector<uint8_t> p = RampPalette();
    struct Case { int r, g, b, index; } cases[] = {
        {0, 0, 0, 0},          // black is in all four ramps: the first wins
        {100, 100, 100, 25},
        {102, 102, 102, 25},   // between 100 and 104: the lower
        {103, 103, 103, 26},
        {200, 0, 0, 64 + 50},
        {0, 0, 255, 192 + 63},
        {300, 0, 0, 64 + 63},  // beyond 255 still finds the nearest
    };
    for (const Case &c : cases)
        EXPECT_EQ(V_NearestPaletteIndex(p.data(), c.r, c.g, c.b), c.index) << c.r << "," << c.g << "," << c.b;
    // Every entry is a bright red but for two equal ones at 40 and 41, so both an exact and an
    // inexact match must settle on the lower index.
    std::vector<uint8_t> twins(PALETTE_BYTES, 0);
    for (int i = 0; i < 256; i++)
        twins[3 * i] = 255;
    twins[3 * 40] = twins[3 * 41] = 10;
    EXPECT_EQ(V_NearestPaletteIndex(twins.data(), 10, 0, 0), 40);
    EXPECT_EQ(V_NearestPaletteIndex(twins.data(), 12, 3, 0), 40);
}

TEST(VideoColor, TranslateColor)
{
    std::vector<uint8_t> p = RampPalette();
    // Results are rounded to the ramps, and the lower index wins a tie. Half of 252 is 126, midway
    // between greys 124 and 128, so index 31. Grey 100 times 1.5 is 150, midway between 148 and
    // 152, so index 37. White is 252 here, and 1.2 times that passes the ramp's end, so the last
    // blue is taken.
    struct Case { int rule, color; bool keep; int result; const char *what; } cases[] = {
        {39, 5, false, 5,          "rule 39 keeps the index"},
        {39, 109, true, 109,       "rule 39 with the keep flag"},
        {0, 109, true, 109,        "the keep flag keeps 109"},
        {34, 64 + 63, false, 63,   "grey of a pure red's value"},
        {35, 64 + 63, false, 31,   "half that grey"},
        {10, 128 + 50, false, 114, "red of a green's value"},
        {12, 128 + 50, false, 127, "1.4 times that red: 280, nearest to 252"},
        {1, 25, false, 37,         "a grey's value times 1.5 stays grey"},
        {38, 25, false, 89,        "full saturation turns a grey red"},
        {99, 25, false, 89,        "any other rule saturates too"},
        {31, 63, false, 192 + 63,  "blue of white, 1.2 times"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(V_TranslateColor(p.data(), c.rule, c.color, c.keep), c.result) << c.what;
    EXPECT_NE(V_TranslateColor(p.data(), 0, 109, false), 109) << "without the flag 109 is translated";
}

TEST(VideoColor, BlendTableMixesEveryPair)
{
    std::vector<uint8_t> p = RampPalette();
    std::vector<uint8_t> table(256 * 256);
    V_BuildBlendTable(p.data(), table.data());
    // Steps of 17 miss 64, 128 and 192, whose black is found first at index 0. For the indexes
    // tested, a colour mixed with itself therefore gives its own index.
    for (int i = 0; i < 256; i += 17) {
        EXPECT_EQ(table[i * 256 + i], i);
        for (int j = 0; j < 256; j += 13)
            EXPECT_EQ(table[i * 256 + j], table[j * 256 + i]) << i << "," << j;
    }
    EXPECT_EQ(table[(64 + 50) * 256 + 0], 64 + 25) << "red 200 with black: red 100";
    // In squared distance grey 68 is 6672 away and grey 64 is 6688, while the pure red or green of
    // 100 is 10000 away.
    EXPECT_EQ(table[(64 + 50) * 256 + 128 + 50], 17) << "(100, 100, 0) is nearest to grey 68";
    EXPECT_EQ(table[10 * 256 + 11], 10) << "(42, 42, 42) rounds down to grey 40";
}

// Gives the display palette one entry for each colour the box uses, so its parts can be read off
// the screen as digits.
class MouseBoxTest : public VideoTest {
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        // Display colours: 1 box grey, 2 frame grey, 3 red, 4 black, 5 yellow, 6 white; the rest far away.
        const uint8_t colors[7][3] = {{0, 0, 200}, {119, 119, 119}, {85, 85, 85}, {255, 0, 0},
                                      {0, 0, 0},   {255, 255, 0},   {255, 255, 255}};
        // The unused entries get a blue far from the box's colours, so a nearest-colour search
        // can't pick them. Index 0 is such a blue too, so a dot in the strings means an unpainted
        // cell.
        for (int i = 0; i < 256; i++)
            DisplayPalette[i] = {0, 0, 200, 255};
        for (int i = 0; i < 7; i++)
            DisplayPalette[i] = {colors[i][0], colors[i][1], colors[i][2], 255};
    }
    // Row 19 crosses the bar. The 120 cells include the frame at both ends, which leaves 118
    // inside.
    std::string Bar() { return Screen(190, 19, 120, 1)[0]; }
    std::string Mark(int32_t x)   // rows 16..22
    {
        std::string column;
        for (const std::string &row : Screen(x, 16, 1, 7))
            column += row;
        return column;
    }
};

TEST_F(MouseBoxTest, PlainViewGrowsItsScale)
{
    // An acceleration of 1 selects the plain view, which has no threshold mark.
    mouse_acceleration = 1.0f;
    V_DrawMouseSpeedBox(10);
    EXPECT_EQ(Bar(), "2" + std::string(10, '6') + std::string(108, '4') + "2");
    EXPECT_EQ(Screen(190, 15, 120, 1)[0], std::string(120, '2'));
    EXPECT_EQ(Screen(191, 16, 118, 1)[0], std::string(118, '1'));

    // A speed of 240 doesn't fit in 118 cells, so each cell now counts for 2 and the bar is full.
    // The mark at x 250 appears with the new scale.
    V_DrawMouseSpeedBox(240);
    EXPECT_EQ(Bar(), "2" + std::string(59, '6') + "5" + std::string(58, '6') + "2");
    EXPECT_EQ(Mark(250), "5555555") << "one mark at x 250";
    // The scale doesn't shrink again: 100 / 2 gives 50 white cells, then 9 black ones up to the
    // mark.
    V_DrawMouseSpeedBox(100);
    EXPECT_EQ(Bar(), "2" + std::string(50, '6') + std::string(9, '4') + "5" + std::string(58, '4') + "2")
        << "the scale stays 2";

    use_mouse = 0;
    V_ResetForTest();
    V_DrawMouseSpeedBox(100);
    EXPECT_TRUE(ScreenIsClear());
}

TEST_F(MouseBoxTest, AccelerationViewMarksTheThreshold)
{
    // The threshold of 10 and the acceleration of 2 come from the base fixture. White runs up to
    // the red mark at x 230, 40 cells in, and yellow goes on to cell 79.
    V_DrawMouseSpeedBox(30);   // (10 + 20 / 2) x 40 / 10 = 80
    EXPECT_EQ(Bar(), "2" + std::string(39, '6') + "3" + std::string(39, '5') + std::string(39, '4') + "2");
    EXPECT_EQ(Mark(230), "3333333");
    // Below the threshold the speed isn't multiplied by 40 / 10: 5 gives 5 white cells, not 20.
    V_DrawMouseSpeedBox(5);
    EXPECT_EQ(Bar(), "2" + std::string(5, '6') + std::string(34, '4') + "3" + std::string(78, '4') + "2");
    V_DrawMouseSpeedBox(1000);
    EXPECT_EQ(Bar(), "2" + std::string(39, '6') + "3" + std::string(78, '5') + "2")
        << "at most 119: x 191..230 white, 79 yellow from x 230";
}

}  // namespace
