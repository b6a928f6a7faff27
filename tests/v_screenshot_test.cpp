/*
 * Takes screenshots of known patterns and reads the written files back, PCX through the small
 * decoder below and PNG through libpng. V_ScreenShot gets a relative name, so the fixture moves
 * into a fresh directory where numbering starts at 00, and moves out again before deleting it. A
 * test loads its PLAYPAL lump before it takes a shot, and sets png_screenshots itself to choose
 * the format. The letterbox arithmetic is tested apart, without screen or files.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "i_palette.h"
#include "i_video.h"
#include "m_argv.h"
#include "temp_dir.h"
#include "v_screenshot.h"
#include "v_video.h"
#include "w_wad.h"
#include "wad_writer.h"
#include "z_zone.h"

namespace {

// A file that can't be opened gives the same empty result as an empty file, so tests that care
// about the difference need Exists.
Bytes ReadFile(const std::string &path)
{
    Bytes data;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return data;
    // An int keeps the byte 0xFF apart from EOF, which would otherwise end the read early.
    int c;
    while ((c = fgetc(f)) != EOF)
        data.push_back(uint8_t(c));
    fclose(f);
    return data;
}

// lstat looks at the link itself, so a link that leads nowhere still counts as existing.
bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Opening with "wb" also empties a file that is already there. A failed ASSERT leaves only this
// helper, not the calling test.
void Touch(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fclose(f);
}

// %02d sets a least width, not a greatest: 7 gives VORN07 and 100 gives VORN100.
std::string Name(int32_t n, const char *ext)
{
    char buf[32];
    snprintf(buf, sizeof buf, "VORN%02d.%s", n, ext);
    return buf;
}

// A PCX as read by a plain decoder that knows runs of any length.
struct PcxImage {
    std::string          error;   // empty when the file reads back
    int32_t              fields[8];   // manufacturer, version, encoding, bpp, xmax, ymax, planes, bytes per line
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
};

PcxImage DecodePcx(const Bytes &file)
{
    PcxImage img = {};
    // The smallest layout is a 128-byte header and the 769 bytes at the end, a marker and 256
    // colours of 3 bytes. Returning here keeps the fixed offsets below inside the data.
    if (file.size() < 128 + 769) {
        img.error = "too short";
        return img;
    }
    auto u16 = [&](size_t at) { return int32_t(file[at] | (file[at + 1] << 8)); };
    int32_t f[8] = {file[0], file[1], file[2], file[3], u16(8), u16(10), file[65], u16(66)};
    memcpy(img.fields, f, sizeof f);
    // The left and top edges at 4 and 6 must be 0. Later checks overwrite error, so the message
    // names the last fault found.
    if (u16(4) != 0 || u16(6) != 0 || u16(12) != 1 || u16(14) != 1 || u16(68) != 2)
        img.error = "header";
    for (size_t i = 16; i < 128; i++)
        if (i != 65 && i != 66 && i != 67 && i != 68 && i != 69 && file[i] != 0)
            img.error = "header padding";
    size_t pos = 128, end = file.size() - 769;
    // The loop stops at a full picture or at the palette marker. Both must be reached together,
    // which the check after it demands, so missing rows and leftover bytes are both errors.
    while (img.pixels.size() < 64000 && pos < end) {
        uint8_t b = file[pos++];
        int32_t count = 1;
        // A byte with its top two bits set is a run length for the byte that follows: 0xC3 0x05 is
        // three pixels of 5. A pixel of 0xC0 or more therefore can't stand alone and is written as
        // 0xC1 and its value.
        if (b >= 0xC0) {
            count = b & 0x3F;
            if (pos >= end)
                break;
            b = file[pos++];
        }
        img.pixels.insert(img.pixels.end(), count, b);
    }
    if (img.pixels.size() != 64000 || pos != end)
        img.error = "pixel data";
    if (file[end] != 0x0C)
        img.error = "palette marker";
    img.palette.assign(file.end() - 768, file.end());
    return img;
}

// Builds fourteen palettes of 768 bytes. Each colour starts 3 x 37 = 111 above the one before, an
// odd step modulo 256, so the 256 colours of a palette all differ and a swapped entry shows.
Bytes TestPalette()
{
    Bytes pal;
    for (int32_t i = 0; i < 768 * 14; i++)
        pal.push_back(uint8_t((i * 37 + 11) & 0xFF));
    return pal;
}

class ScreenShotTest : public ::testing::Test {
protected:
    std::string wad_dir, shot_dir, old_cwd;

    void SetUp() override
    {
        static bool zone_ready = false;
        const char *args[] = {"qel-vorn", "-nogui"};
        M_SetCommandLine(2, args);
        if (!zone_ready) {
            Z_InitForTest(8 << 20);
            zone_ready = true;
        }
        W_ResetForTest();
        // The PNG test starts the video and leaves it running, so the screen is reset only while
        // no video is up.
        if (!I_VideoIsUp())
            V_ResetForTest();
        wad_dir = TMP_MakeDir("shotwad");
        shot_dir = TMP_MakeDir("shots");
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
        ASSERT_EQ(chdir(shot_dir.c_str()), 0);
    }
    void TearDown() override
    {
        // The process has to leave shot_dir before the directory is removed.
        ASSERT_EQ(chdir(old_cwd.c_str()), 0);
        W_ResetForTest();
        TMP_RemoveTree(wad_dir);
        TMP_RemoveTree(shot_dir);
    }

    // The WAD goes into its own directory, so it can't mix with the shots in the working
    // directory.
    void LoadPalette(const Bytes &playpal)
    {
        WadWriter wad;
        wad.iwad = true;
        WADW_AddLump(wad, "PLAYPAL", playpal);
        std::string path = wad_dir + "/test.wad";
        ASSERT_TRUE(WADW_WriteFile(wad, path));
        ASSERT_NE(W_AddWadFile(path.c_str()), nullptr);
        W_BuildLumpHash();
    }

    void Fill(uint8_t (*pixel)(int32_t x, int32_t y))
    {
        for (int32_t y = 0; y < SCREENHEIGHT; y++)
            for (int32_t x = 0; x < SCREENWIDTH; x++)
                ScreenBuffer[y * SCREENWIDTH + x] = pixel(x, y);
    }
};

TEST_F(ScreenShotTest, PcxReadsBackAsScreenAndPalette)
{
    Bytes playpal = TestPalette();
    LoadPalette(playpal);
    png_screenshots = 0;

    // A size of 0 means that the length isn't checked. 0xBF is the highest value stored as itself,
    // one byte a pixel; 0xFF needs a run byte before each pixel, since equal neighbours aren't
    // joined, so 64000 pixels take 128000 bytes.
    struct Case { uint8_t (*pixel)(int32_t, int32_t); size_t size; } cases[] = {
        {[](int32_t x, int32_t y) { return uint8_t((x + y * 320) & 0xFF); }, 0},
        {[](int32_t, int32_t) { return uint8_t(0xBF); }, 128 + 64000 + 769},
        {[](int32_t, int32_t) { return uint8_t(0xFF); }, 128 + 128000 + 769},
    };
    int32_t n = 0;
    for (auto &c : cases) {
        Fill(c.pixel);
        V_ScreenShot("VORN%02i.%s");
        // Earlier shots stay in place, so the file number rises along with n.
        Bytes file = ReadFile(Name(n, "pcx"));
        if (c.size) {
            EXPECT_EQ(file.size(), c.size) << n;
        }
        PcxImage img = DecodePcx(file);
        ASSERT_EQ(img.error, "") << n;
        int32_t want[8] = {0x0A, 5, 1, 8, 319, 199, 1, 320};
        for (int32_t k = 0; k < 8; k++)
            EXPECT_EQ(img.fields[k], want[k]) << n << " field " << k;
        EXPECT_TRUE(std::equal(img.pixels.begin(), img.pixels.end(), ScreenBuffer)) << n;
        EXPECT_EQ(img.palette, Bytes(playpal.begin(), playpal.begin() + 768)) << n;
        n++;
    }
}

TEST_F(ScreenShotTest, ShortPaletteLumpIsPaddedWithBlack)
{
    // Only 5 of the 768 palette bytes exist; the other 763 must come out as 0, not as whatever
    // follows the lump.
    LoadPalette(Bytes{1, 2, 3, 4, 5});
    png_screenshots = 0;
    Fill([](int32_t, int32_t) { return uint8_t(7); });
    V_ScreenShot("VORN%02i.%s");
    PcxImage img = DecodePcx(ReadFile("VORN00.pcx"));
    ASSERT_EQ(img.error, "");
    Bytes want(768, 0);
    for (int32_t i = 0; i < 5; i++)
        want[i] = uint8_t(i + 1);
    EXPECT_EQ(img.palette, want);
}

TEST_F(ScreenShotTest, TakesTheNextFreeNameAndNeverOverwrites)
{
    LoadPalette(TestPalette());
    png_screenshots = 0;
    Fill([](int32_t x, int32_t) { return uint8_t(x); });

    for (int32_t n = 0; n <= 41; n++)
        Touch(Name(n, "pcx"));
    V_ScreenShot("VORN%02i.%s");
    // Each row holds the values 0 to 255 and then 0 to 63. The 64 values from 192 up take a second
    // byte, which adds 64 x 200 to the pixel data.
    EXPECT_EQ(ReadFile("VORN42.pcx").size(), 128 + 64000 + 64 * 200 + 769);
    for (int32_t n = 0; n <= 41; n++)
        ASSERT_EQ(ReadFile(Name(n, "pcx")).size(), 0u) << n;

    // a directory counts as taken; so do links, whether or not they lead anywhere
    ASSERT_EQ(mkdir("VORN43.pcx", 0755), 0);
    Touch(wad_dir + "/target");
    ASSERT_EQ(symlink((wad_dir + "/target").c_str(), "VORN44.pcx"), 0);
    // Opening this name for writing without an exclusive create would follow the link and make the
    // file "nowhere", which is checked below.
    ASSERT_EQ(symlink((wad_dir + "/nowhere").c_str(), "VORN45.pcx"), 0);
    V_ScreenShot("VORN%02i.%s");
    EXPECT_EQ(ReadFile(wad_dir + "/target").size(), 0u);
    EXPECT_FALSE(Exists(wad_dir + "/nowhere"));
    EXPECT_FALSE(Exists("VORN47.pcx"));
    EXPECT_TRUE(DecodePcx(ReadFile("VORN46.pcx")).error.empty());

    // three digits from 100 on
    for (int32_t n = 47; n <= 99; n++)
        Touch(Name(n, "pcx"));
    V_ScreenShot("VORN%02i.%s");
    EXPECT_TRUE(DecodePcx(ReadFile("VORN100.pcx")).error.empty());
}

TEST_F(ScreenShotTest, EveryNameTakenIsFatal)
{
    struct Case { int png; const char *ext; const char *message; } cases[] = {
        {0, "pcx", "V_ScreenShot: Couldn't create a PCX"},
        {1, "png", "V_ScreenShot: Couldn't create a PNG"},
    };
    LoadPalette(TestPalette());
    for (auto &c : cases) {
        // The numbers 0 to 9999 are filled for each extension separately, since a taken PCX name
        // doesn't block the PNG one.
        for (int32_t n = 0; n < 10000; n++)
            Touch(Name(n, c.ext));
        png_screenshots = c.png;
        EXPECT_EXIT(V_ScreenShot("VORN%02i.%s"), testing::ExitedWithCode(255), c.message);
    }
    EXPECT_FALSE(Exists("VORN10000.pcx"));
}

TEST(ScreenShotRect, AspectCorrectionCutsTheLetterbox)
{
    // The largest 4:3 area is centred: 1080 x 4 / 3 = 1440, leaving (1920 - 1440) / 2 = 240 on
    // each side. At 641 wide the one spare column halves to 0, so x stays 0.
    struct Case { int32_t w, h; bool aspect; ScreenShotRect want; } cases[] = {
        {640, 480, true, {0, 0, 640, 480}},
        {1920, 1080, true, {240, 0, 1440, 1080}},
        {1920, 1080, false, {0, 0, 1920, 1080}},
        {640, 800, true, {0, 160, 640, 480}},
        {641, 480, true, {0, 0, 640, 480}},
    };
    for (auto &c : cases) {
        ScreenShotRect r = V_ScreenShotRect(c.w, c.h, c.aspect);
        EXPECT_EQ(r.x, c.want.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.want.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.want.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.want.h) << c.w << "x" << c.h;
    }
}

TEST_F(ScreenShotTest, PngReadsBackAsTheShownPicture)
{
    LoadPalette(TestPalette());
    fullscreen = 0;
    aspect_ratio_correct = 0;
    // 640 x 400 is exactly twice the screen, and without aspect correction each screen byte
    // becomes a 2 x 2 square.
    window_width = 640;
    window_height = 400;
    I_StartVideo();
    ASSERT_TRUE(I_VideoIsUp());
    int32_t out_w = 0, out_h = 0;
    // The renderer's output can differ from the window size on scaled displays, so it is checked
    // before pixels are compared.
    I_GetRendererOutputSize(&out_w, &out_h);
    ASSERT_EQ(out_w, 640);
    ASSERT_EQ(out_h, 400);

    Fill([](int32_t x, int32_t y) { return uint8_t((x * 3 + y * 11) & 0xFF); });
    png_screenshots = 1;
    V_ScreenShot("VORN%02i.%s");

    Bytes file = ReadFile("VORN00.png");
    ASSERT_FALSE(file.empty());
    png_image image;
    // libpng's simplified reader wants a zeroed struct with its version set before the header is
    // read. The format is chosen between the two calls and makes it convert to four bytes a pixel.
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size())) << image.message;
    ASSERT_EQ(image.width, 640u);
    ASSERT_EQ(image.height, 400u);
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) << image.message;

    // every shown pixel is the palette colour of its screen byte, doubled
    for (int32_t y = 0; y < 400; y++)
        for (int32_t x = 0; x < 640; x++) {
            // Halving both coordinates finds the source byte: output pixel 5, 3 comes from column
            // 2 of row 1.
            const DisplayColor &c = DisplayPalette[ScreenBuffer[(y / 2) * SCREENWIDTH + x / 2]];
            const uint8_t *p = &rgba[(size_t(y) * 640 + x) * 4];
            ASSERT_EQ(p[0], c.red) << x << "," << y;
            ASSERT_EQ(p[1], c.green) << x << "," << y;
            ASSERT_EQ(p[2], c.blue) << x << "," << y;
            ASSERT_EQ(p[3], 255) << x << "," << y;
        }
}

}  // namespace
