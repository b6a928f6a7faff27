/*
 * Tests an icon block that is cut once from a WAD picture, then laid over a finished screen and
 * taken off again. The fixture writes a WAD with one picture whose pixels follow a formula, so
 * every byte of the block can be predicted. V_PrepareDiskIcon has to run before V_DrawDiskIcon has
 * any effect, and V_RestoreDiskIcon puts back the bytes that the draw covered.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "m_argv.h"
#include "temp_dir.h"
#include "v_diskicon.h"
#include "v_video.h"
#include "w_wad.h"
#include "wad_writer.h"
#include "z_zone.h"

namespace {

// Values run from 1 to 200, so a picture pixel can't be mistaken for the 0 of a cleared screen.
// Column 2, row 3 gives 1 + 41 = 42.
uint8_t PicturePixel(int32_t c, int32_t r) { return uint8_t(1 + (c * 19 + r) % 200); }

// A width x height picture with one post per column; column `empty` has none.
Bytes MakePatch(int32_t width, int32_t height, int32_t left, int32_t top, int32_t empty)
{
    Bytes out;
    WADW_Put16(out, width);
    WADW_Put16(out, height);
    WADW_Put16(out, left);
    WADW_Put16(out, top);
    Bytes columns;
    // Column offsets count from the start of the lump: 8 header bytes and 4 per column, so 80 for
    // a width of 18.
    int32_t base = 8 + 4 * width;
    for (int32_t c = 0; c < width; c++) {
        WADW_Put32(out, base + int32_t(columns.size()));
        if (c != empty) {
            // A post is its top row, its length, a pad byte, the pixels and another pad byte. 0xFF
            // ends the column, and is all that the empty one has.
            WADW_Put8(columns, 0);
            WADW_Put8(columns, uint8_t(height));
            WADW_Put8(columns, 0);
            for (int32_t r = 0; r < height; r++)
                WADW_Put8(columns, PicturePixel(c, r));
            WADW_Put8(columns, 0);
        }
        WADW_Put8(columns, 0xFF);
    }
    WADW_PutBytes(out, columns.data(), columns.size());
    return out;
}

class DiskIconTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        // The zone is set up once per process and shared by the later tests, while the WAD and
        // video state are reset for each.
        static bool zone_ready = false;
        const char *args[] = {"qel-vorn", "-nogui"};
        M_SetCommandLine(2, args);
        if (!zone_ready) {
            Z_InitForTest(4 << 20);
            zone_ready = true;
        }
        W_ResetForTest();
        V_ResetForTest();
        V_ResetDiskIconForTest();
        dir = TMP_MakeDir("diskicon");
        WadWriter wad;
        wad.iwad = true;
        // drawn at (304, 184) its corner lands at (302, 181)
        WADW_AddLump(wad, "STDISK", MakePatch(18, 19, 2, 3, 5));
        std::string path = dir + "/icon.wad";
        ASSERT_TRUE(WADW_WriteFile(wad, path));
        ASSERT_NE(W_AddWadFile(path.c_str()), nullptr);
        W_BuildLumpHash();
    }
    void TearDown() override
    {
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }
};

TEST_F(DiskIconTest, CutsTheBlockAtItsPositionWithThePictureOffsets)
{
    // 0xEE is 238, above the highest picture value, so a stray pixel on the main screen would
    // show.
    for (int32_t i = 0; i < SCREENBYTES; i++)
        ScreenBuffer[i] = 0xEE;
    V_PrepareDiskIcon("STDISK", 304, 184);
    ASSERT_NE(disk_icon_image, nullptr);
    EXPECT_EQ(disk_icon_x, 304);
    EXPECT_EQ(disk_icon_y, 184);
    // The offsets 2 and 3 leave 16 x 16 of the 18 x 19 picture, so block cell 0, 0 is picture
    // column 2, row 3.
    for (int32_t r = 0; r < DISK_ICON_SIZE; r++)
        for (int32_t c = 0; c < DISK_ICON_SIZE; c++) {
            // the empty picture column stays the cleared scratch screen
            uint8_t want = c + 2 == 5 ? 0 : PicturePixel(c + 2, r + 3);
            ASSERT_EQ(disk_icon_image[r * DISK_ICON_SIZE + c], want) << c << "," << r;
        }
    // the main screen was never drawn on, and is the destination again
    for (int32_t i = 0; i < SCREENBYTES; i++)
        ASSERT_EQ(ScreenBuffer[i], 0xEE) << i;
}

TEST_F(DiskIconTest, ShownAndTakenAwayAroundThePresent)
{
    std::vector<uint8_t> screen(SCREENBYTES);
    for (int32_t i = 0; i < SCREENBYTES; i++)
        screen[i] = uint8_t(i * 13);
    std::vector<uint8_t> before = screen;

    V_DrawDiskIcon(screen.data());   // not prepared yet: nothing
    EXPECT_FALSE(disk_icon_drawn);
    EXPECT_EQ(screen, before);

    V_PrepareDiskIcon("STDISK", 304, 184);
    V_DrawDiskIcon(screen.data());
    EXPECT_TRUE(disk_icon_drawn);
    for (int32_t r = 0; r < DISK_ICON_SIZE; r++)
        for (int32_t c = 0; c < DISK_ICON_SIZE; c++)
            ASSERT_EQ(screen[(184 + r) * SCREENWIDTH + 304 + c], disk_icon_image[r * 16 + c]);
    V_RestoreDiskIcon(screen.data());
    EXPECT_FALSE(disk_icon_drawn);
    EXPECT_EQ(screen, before);
}

TEST_F(DiskIconTest, MissingLumpIsFatal)
{
    // EXPECT_EXIT runs the call in a child process, so the fatal exit doesn't end the test run.
    EXPECT_EXIT(V_PrepareDiskIcon("STCDROM", 304, 184), testing::ExitedWithCode(255),
                "W_GetNumForName: STCDROM not found!");
}

}  // namespace
