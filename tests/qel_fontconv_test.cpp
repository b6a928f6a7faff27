// The build's console-font converter: PSF 1 and 2 fonts, their Unicode tables, damaged files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ctest runs each case in a process of its own: each gets its own folder
std::string MakeDir()
{
    std::string templ = testing::TempDir() + "fontconv-XXXXXX";
    return mkdtemp(templ.data()) ? templ : testing::TempDir();
}
const std::string dir = MakeDir();
struct RemoveDir {
    ~RemoveDir() { std::filesystem::remove_all(dir); }
} remove_dir;

void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
}

// Runs the converter on one normal font; the output file's text, "" when it failed.
std::string Convert(const std::string &normal)
{
    const std::string out = dir + "/font.inc";
    remove(out.c_str());
    const std::string cmd = std::string(QEL_BINARY_DIR) + "/qel-fontconv " + out + " " + normal + " - 2>/dev/null";
    if (system(cmd.c_str()) != 0)
        return "";
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    return text.str();
}

// The bytes of the named array in the converter's output.
std::vector<int> ArrayBytes(const std::string &text, const std::string &name)
{
    std::vector<int> bytes;
    const size_t start = text.find(name);
    const size_t end = text.find("};", start);
    const std::string body = text.substr(start, end - start);
    const std::regex hex("0x([0-9a-f]{2})");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), hex); it != std::sregex_iterator(); ++it)
        bytes.push_back(std::stoi((*it)[1].str(), nullptr, 16));
    return bytes;
}

// A PSF 1 font of 256 8x16 glyphs, glyph g all rows g; table maps glyph 1 to 'A'.
std::vector<uint8_t> Psf1(bool with_table)
{
    std::vector<uint8_t> f = {0x36, 0x04, uint8_t(with_table ? 2 : 0), 16};
    for (int g = 0; g < 256; g++)
        f.insert(f.end(), 16, uint8_t(g));
    if (with_table)
        for (int g = 0; g < 256; g++) {
            if (g == 1)
                f.insert(f.end(), {0x41, 0x00, 0xFE, 0xFF, 0x42, 0x00});   // 'A', then a sequence
            f.insert(f.end(), {0xFF, 0xFF});
        }
    return f;
}

}   // namespace

TEST(FontConverter, TakesGlyphsByTheirUnicodeTable)
{
    WriteBytes(dir + "/t.psf", Psf1(true));
    const std::string text = Convert(dir + "/t.psf");
    ASSERT_NE(text, "");
    EXPECT_NE(text.find("normal: 1 of 256 glyphs"), std::string::npos) << text.substr(0, 200);
    const std::vector<int> present = ArrayBytes(text, "font_normal_console_present");
    ASSERT_EQ(present.size(), 32u);
    EXPECT_EQ(present['A' >> 3], 1 << ('A' & 7));   // 'B' came only in a sequence
    const std::vector<int> glyphs = ArrayBytes(text, "font_normal_console_glyphs");
    ASSERT_EQ(glyphs.size(), 4096u);
    // glyph 1 is one pixel at the right of every row: bit 0 of the font's row byte, our bit 7
    for (int row = 0; row < 16; row++)
        EXPECT_EQ(glyphs[size_t('A') * 16 + row], 0x80) << row;
}

TEST(FontConverter, WithoutATableGlyphsAreCodePoints)
{
    WriteBytes(dir + "/plain.psf", Psf1(false));
    const std::string text = Convert(dir + "/plain.psf");
    // the printable ASCII range and a few others share their code points
    EXPECT_NE(text.find("normal: "), std::string::npos);
    const std::vector<int> glyphs = ArrayBytes(text, "font_normal_console_glyphs");
    ASSERT_EQ(glyphs.size(), 4096u);
    EXPECT_EQ(glyphs[size_t('~') * 16], 0x7E);   // row bits reversed: 0x7E is its own mirror
}

TEST(FontConverter, DamagedFontsLeaveOurOwnGlyphs)
{
    std::vector<uint8_t> cut = Psf1(true);
    cut.resize(100);
    std::vector<uint8_t> psf2 = {0x72, 0xb5, 0x4a, 0x86, 0, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0,
                                 0xff, 0xff, 0xff, 0x7f, 16, 0, 0, 0, 16, 0, 0, 0, 8, 0, 0, 0};
    const struct Case { const char *name; std::vector<uint8_t> bytes; } cases[] = {
        {"cut short", cut},
        {"not a font", {'h', 'e', 'l', 'l', 'o'}},
        {"huge glyph count", psf2},
    };
    for (const Case &c : cases) {
        WriteBytes(dir + "/bad.psf", c.bytes);
        const std::string text = Convert(dir + "/bad.psf");
        EXPECT_NE(text.find("normal: 0 of 256 glyphs from no console font"), std::string::npos) << c.name;
    }
    EXPECT_NE(Convert(dir + "/missing.psf").find("0 of 256"), std::string::npos);
}
