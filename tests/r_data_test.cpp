/*
 * Builds small game WADs in memory, writes them to a temporary directory, opens them and checks
 * what the renderer's loaders make of walls, flats, sprites, colour tables and a level preload. A
 * test edits a GameWad, Build turns it into ordered lumps, and the fixture opens the file and
 * rebuilds the name hash before a loader runs. The loaders leave their results in globals, so
 * every test starts with a fresh zone and an empty lump directory, and must load again after
 * adding a WAD. Damaged input is checked in exit tests, whose loader runs in a child process and
 * leaves the parent's state unchanged.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "deh_str.h"
#include "g_game.h"
#include "info.h"
#include "iwad_art.h"
#include "level_fixture.h"
#include "m_argv.h"
#include "p_mobj.h"
#include "p_tick.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_sky.h"
#include "r_things.h"
#include "temp_dir.h"
#include "v_video.h"
#include "w_wad.h"
#include "wad_writer.h"
#include "z_zone.h"

namespace {

// A fatal error ends the process with status 255. EXPECT_EXIT checks this status and matches the
// message as a regular expression, which is why parentheses and backslashes are escaped in the
// patterns.
const auto FATAL = testing::ExitedWithCode(255);

// A picture from text rows, as a patch lump.
Bytes Picture(const std::vector<std::string> &rows, int32_t left = 0, int32_t top = 0)
{
    // A digit in the rows becomes a texel of that value, so the rows "55" and "66" give two
    // columns that both read 5, 6 from the top.
    return ART_EncodePatch(LF_Picture(rows, left, top));
}

// A count of -1 stores the real number of names; any count from 0 up is stored as given and may
// disagree with the names. Two names with a count of 3 give 4 + 2 * 8 = 20 bytes that claim to
// hold three.
Bytes PNames(const std::vector<std::string> &names, int32_t count = -1)
{
    Bytes out;
    WADW_Put32(out, count < 0 ? int32_t(names.size()) : count);
    for (const std::string &n : names)
        WADW_PutName(out, n);
    return out;
}

// The origin is in texture pixels and may be negative or leave part of the patch outside. The
// patch field is an index into PNAMES, not a lump number.
struct Placement {
    int32_t x, y, patch;
};

struct TextureDef {
    std::string            name;
    int32_t                width, height;
    std::vector<Placement> patches;
    int32_t                patch_count = -1;   // as stored; -1: the real count
};

// A TEXTURE1/TEXTURE2 lump; offsets, when given, replace the first directory entries.
Bytes TextureLump(const std::vector<TextureDef> &defs, const std::vector<int32_t> &offsets = {})
{
    // The offset table must come before the records, yet its values depend on their sizes, so the
    // records are gathered in a second buffer and appended at the end.
    Bytes out;
    WADW_Put32(out, int32_t(defs.size()));
    // Offsets count from the start of the lump. With two textures the first record is at 4 + 4 * 2
    // = 12; if it has two placements it takes 22 + 2 * 10 = 42 bytes, so the second is at 54.
    int32_t at = 4 + 4 * int32_t(defs.size());
    Bytes records;
    for (size_t i = 0; i < defs.size(); i++) {
        // This has to run before the record is appended, while the size of the buffer is still the
        // start of this record.
        WADW_Put32(out, i < offsets.size() ? offsets[i] : at + int32_t(records.size()));
        const TextureDef &d = defs[i];
        WADW_PutName(records, d.name);
        // The zeros here and below fill fields that these tests give no value. They must be
        // written, or the fields after them would be read from the wrong place.
        WADW_Put32(records, 0);
        WADW_Put16(records, d.width);
        WADW_Put16(records, d.height);
        WADW_Put32(records, 0);
        // Only 16 bits are stored, so a patch_count of 0xFFFF comes back as -1 when the loader
        // reads it signed. A negative value cannot be given directly, as it selects the real
        // count.
        WADW_Put16(records, d.patch_count >= 0 ? d.patch_count : int32_t(d.patches.size()));
        for (const Placement &p : d.patches) {
            WADW_Put16(records, p.x);
            WADW_Put16(records, p.y);
            WADW_Put16(records, p.patch);
            WADW_Put32(records, 0);
        }
    }
    WADW_PutBytes(out, records.data(), records.size());
    return out;
}

Bytes Flat(uint8_t value)
{
    // A flat is 64 x 64 texels, one byte each.
    return Bytes(4096, value);
}

// The pieces of a small game WAD; tests change them before building it.
struct GameWad {
    // Order matters for the tests that depend on which lump follows another in the file. Textures
    // reach these lumps by name through PNAMES, so inserting one here does not shift patch
    // indices.
    std::vector<std::pair<std::string, Bytes>> patches = {
        {"PA", Picture({"1111", "2222", "3333", "4444"})},
        {"PB", Picture({"55", "66"})},
    };
    std::vector<std::string> pnames = {"PA", "PB"};
    std::vector<TextureDef>  texture1 = {
        {"WALL", 4, 4, {{0, 0, 0}, {3, 1, 1}}},   // columns 0-2 PA, 3 both
        {"SKY1", 4, 4, {{0, 0, 0}}},
    };
    std::vector<TextureDef> texture2;
    bool                    with_texture2 = false;
    // SS_START is an empty lump inside the sprite range. It still takes a number, so BOSSA0 is
    // sprite lump 3 and not 2.
    std::vector<std::pair<std::string, Bytes>> sprites = {
        {"TROOA1", Picture({"777", "777"}, 1, 5)},
        {"TROOB0", Picture({"8"}, -2, 30)},
        {"SS_START", {}},
        {"BOSSA0", Picture({"99"})},
    };
    // The position in this list is the flat number: FLAT1 is 0, FLAT2 is 1 and F_SKY1 is 2.
    std::vector<std::pair<std::string, Bytes>> flats = {{"FLAT1", Flat(1)}, {"FLAT2", Flat(2)}, {"F_SKY1", Flat(3)}};

    // Encodes the pieces as they are now; later changes to the GameWad do not reach a writer
    // already built. The sprites and flats must stay between their markers, and COLORMAP must stay
    // the second lump, because ShortColormapIsRefused reaches it by index.
    WadWriter Build() const
    {
        WadWriter wad;
        wad.iwad = true;
        WADW_AddLump(wad, "PLAYPAL", ART_PlayPal());
        WADW_AddLump(wad, "COLORMAP", ART_ColorMap(ART_BasePalette()));
        // The number of lumps with this name matters to the text colours: with this one alone
        // colour 109 is kept, and a second one from a PWAD makes it translated.
        WADW_AddLump(wad, "STTNUM0", Picture({"1"}));
        for (auto &p : patches)
            WADW_AddLump(wad, p.first, p.second);
        WADW_AddLump(wad, "PNAMES", PNames(pnames));
        WADW_AddLump(wad, "TEXTURE1", TextureLump(texture1));
        // When unset the lump is absent, not empty, which lets a test show that the loader accepts
        // a WAD without it.
        if (with_texture2)
            WADW_AddLump(wad, "TEXTURE2", TextureLump(texture2));
        WADW_AddMarker(wad, "S_START");
        for (auto &s : sprites)
            WADW_AddLump(wad, s.first, s.second);
        WADW_AddMarker(wad, "S_END");
        WADW_AddMarker(wad, "F_START");
        for (auto &f : flats)
            WADW_AddLump(wad, f.first, f.second);
        WADW_AddMarker(wad, "F_END");
        return wad;
    }
};

void SetArgs(std::vector<const char *> args)
{
    // The program name takes position 0, as in a real command line, so the options start at 1.
    args.insert(args.begin(), "qel-vorn");
    M_SetCommandLine(int32_t(args.size()), args.data());
}

// Steps back from the data to the zone header in front of it. The result means something only for
// the first byte of a zone allocation, so callers check the id before they trust the size, which
// includes the header.
ZoneBlock *BlockOf(const void *data)
{
    return reinterpret_cast<ZoneBlock *>(const_cast<char *>(static_cast<const char *>(data)) - sizeof(ZoneBlock));
}

// Reads count bytes with no bounds check, so the caller must know that the column has that many
// behind it. The texels are widened to int to compare with plain integer lists.
std::vector<int> Texels(const uint8_t *column, int count)
{
    return std::vector<int>(column, column + count);
}

class RenderData : public ::testing::Test {
protected:
    std::string dir;
    // Numbers the files w0.wad, w1.wad and so on, so that a second WAD in one test does not
    // overwrite the first. It keeps counting when the lump directory is reset.
    int         files = 0;

    void SetUp() override
    {
        // Tests that need other options call SetArgs again before they load a WAD.
        SetArgs({"-nogui"});
        Z_InitForTest(8 << 20);
        W_ResetForTest();
        DEH_ResetForTest();
        dir = TMP_MakeDir("rdata");
    }
    void TearDown() override
    {
        W_ResetForTest();
        TMP_RemoveTree(dir);
        // Without this the non-null check in ColourTables could pass on a table left by an earlier
        // test.
        blend_table = nullptr;
    }

    // Files add up: lumps of a later WAD join those already there until W_ResetForTest is called.
    // The hash is rebuilt after every file so that name lookups find the new lumps. A failed
    // assertion leaves only this function, not the calling test.
    void Add(const WadWriter &wad)
    {
        std::string path = dir + "/w" + std::to_string(files++) + ".wad";
        ASSERT_TRUE(WADW_WriteFile(wad, path));
        ASSERT_NE(W_AddWadFile(path.c_str()), nullptr);
        W_BuildLumpHash();
    }
    void Load(const GameWad &game) { Add(game.Build()); }
};

TEST_F(RenderData, SinglePatchColumnsPointIntoThePatchCompositeColumnsAreBuilt)
{
    GameWad game;
    // DROP holds PB alone, one row down. Its columns still begin with 5, 6 and not with an empty
    // row.
    game.texture1.push_back({"DROP", 2, 4, {{0, 1, 1}}});
    Load(game);
    R_InitTextures();
    ASSERT_EQ(numTextures, 3);
    int32_t wall = R_TextureNumForName("WALL");
    EXPECT_EQ(textures[wall]->width, 4);
    // Heights are 16.16 fixed point, whereas the width in the texture record is a plain pixel
    // count.
    EXPECT_EQ(textureHeight[wall], 4 << 16);

    // Single-patch columns start at the patch column's first texel and
    // ignore the placement's y origin; the post list is three bytes before.
    EXPECT_EQ(Texels(R_GetTextureColumn(wall, 0), 4), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Texels(R_GetTextureColumn(2, 1), 2), (std::vector<int>{5, 6}));
    EXPECT_FALSE(R_TextureColumnIsComposite(wall, 2));
    const uint8_t *posts = R_GetTextureColumnPosts(wall, 0);
    // A post starts with its top row and its length, here row 0 and 4 texels, then a pad byte.
    // This is why the texels are three bytes further on.
    EXPECT_EQ(Texels(posts, 2), (std::vector<int>{0, 4}));
    EXPECT_EQ(posts + 3, R_GetTextureColumn(wall, 0));

    // The overlapped column is composed, later placements on top.
    EXPECT_TRUE(R_TextureColumnIsComposite(wall, 3));
    // PA's column 3 is 1, 2, 3, 4. PB's column 0 holds 5, 6 and is placed at row 1, so it replaces
    // rows 1 and 2 and leaves the first and last texel.
    EXPECT_EQ(Texels(R_GetTextureColumn(wall, 3), 4), (std::vector<int>{1, 5, 6, 4}));
    EXPECT_EQ(R_GetTextureColumnPosts(wall, 3)[0], PATCH_COLUMN_END);   // composite columns have no posts
}

TEST_F(RenderData, PlacementsAreClippedToTheTexture)
{
    GameWad game;
    game.patches.push_back({"PC", Picture({"12", "34", "56"})});
    game.patches.push_back({"PD", Picture({"99", "99", "99", "99"})});
    game.pnames = {"PA", "PB", "PC", "PD"};
    // PD under everything; PC hangs off the left and the top; PB off the right.
    game.texture1 = {{"CLIP", 4, 4, {{0, 0, 3}, {2, 0, 3}, {-1, -1, 2}, {3, 2, 1}}}};
    Load(game);
    R_InitTextures();

    // PD is two columns wide and its two placements cover columns 0 to 3 once. PC at x = -1
    // reaches only column 0 and PB at x = 3 only column 3, so just these two are covered twice and
    // composed.
    struct Case { bool composite; std::vector<int> texels; } want[] = {
        {true, {2, 4, 9, 9}},    // PD, then PC's column 1 with its top row cut: texels from the post's start
        {false, {9, 9, 9, 9}},
        {false, {9, 9, 9, 9}},
        {true, {9, 9, 5, 6}},    // PD, then PB's column 0 at row 2; its column 1 is past the width
    };
    for (int32_t x = 0; x < 4; x++) {
        EXPECT_EQ(R_TextureColumnIsComposite(0, x), want[x].composite) << x;
        EXPECT_EQ(Texels(R_GetTextureColumn(0, x), 4), want[x].texels) << x;
    }
}

TEST_F(RenderData, ColumnsWrapAtTheLargestPowerOfTwoWidth)
{
    GameWad game;
    game.patches = {{"WIDE", Picture({std::string(200, '1')})}};
    game.pnames = {"WIDE"};
    // The mask is the largest power of two not above the width, less one. For 65 that is 64 - 1 =
    // 63, so the texture's last column is never reached; for 200 it is 127.
    struct Case { int32_t width, mask; } cases[] = {{1, 0}, {2, 1}, {3, 1}, {64, 63}, {65, 63}, {200, 127}};
    game.texture1.clear();
    for (auto &c : cases)
        game.texture1.push_back({"W" + std::to_string(c.width), c.width, 1, {{0, 0, 0}}});
    Load(game);
    R_InitTextures();
    for (size_t i = 0; i < std::size(cases); i++) {
        EXPECT_EQ(textureWidthMask[i], cases[i].mask) << cases[i].width;
        // Equal pointers show that the column number itself wraps: with width 3 the mask is 1, and
        // column 2 gives 2 & 1 = 0.
        EXPECT_EQ(R_GetTextureColumn(int32_t(i), cases[i].mask + 1), R_GetTextureColumn(int32_t(i), 0))
            << cases[i].width;
    }
}

// The drawers read 128 texels from any column: the last column of a short
// composite and the last column of a patch lump have room for that inside
// their own block, and what lies past the picture reads as 0.
TEST_F(RenderData, ShortAndLastColumnsArePaddedTo128Texels)
{
    SetArgs({"-nogui", "-mmap"});   // mapped lumps: the next lump's bytes follow in memory
    GameWad game;
    game.texture1 = {{"BOTH", 2, 4, {{0, 0, 0}, {0, 0, 1}}},   // PA under PB: two composite columns
                     {"LAST", 4, 4, {{0, 0, 0}}}};
    // FILL goes directly behind PA so that its 0xEE bytes are what an overlong read of PA's last
    // column would meet.
    game.patches.insert(game.patches.begin() + 1, {"FILL", Bytes(512, 0xEE)});
    Load(game);
    R_InitTextures();

    const uint8_t *first = R_GetTextureColumn(0, 0);
    const uint8_t *last = R_GetTextureColumn(0, 1);
    // PB covers only rows 0 and 1 of the column, so PA's 3 and 4 stay below.
    EXPECT_EQ(Texels(last, 4), (std::vector<int>{5, 6, 3, 4}));
    ZoneBlock *block = BlockOf(first);
    ASSERT_EQ(block->id, ZONEID);
    // Column 0 starts the block, so its distance to the last column plus 128 is the room the
    // block's data part must have.
    EXPECT_GE(block->size - int32_t(sizeof(ZoneBlock)), (last - first) + 128);
    for (int k = 4; k < 128; k++)
        ASSERT_EQ(last[k], 0) << k;

    // PA is followed by FILL's bytes in the file; its last column's texels
    // end the lump, and the drawer's read must not run into FILL.
    const uint8_t *tail = R_GetTextureColumn(1, 3);
    EXPECT_EQ(Texels(tail, 4), (std::vector<int>{1, 2, 3, 4}));
    int32_t pa = W_GetNumForName("PA");
    // PA takes 60 bytes: 8 of header, 16 of column offsets and four columns of 9. The last
    // column's texels start at 51 + 3 = 54, which is 60 - 6, so stepping back by 54 gives the
    // start of the padded copy.
    const uint8_t *copy = tail - (W_LumpLength(pa) - 6);   // texels, pad byte, end byte
    ASSERT_EQ(BlockOf(copy)->id, ZONEID);
    EXPECT_GE(BlockOf(copy)->size - int32_t(sizeof(ZoneBlock)), (tail - copy) + 128);
    // The test is for FILL's value and not for zero, because the pad and end bytes of the column
    // itself follow its texels.
    for (int k = 4; k < 128; k++)
        EXPECT_NE(tail[k], 0xEE) << k;
}

TEST_F(RenderData, UncoveredColumnWarnsAndDrawsEmpty)
{
    GameWad game;
    game.texture1 = {{"GAPPY", 4, 4, {{0, 0, 1}, {3, 0, 1}, {3, 0, 0}}}};   // column 2 is not covered
    Load(game);
    testing::internal::CaptureStdout();
    R_InitTextures();
    std::string out = testing::internal::GetCapturedStdout();
    // The gap is only a warning on standard output, and loading goes on.
    EXPECT_NE(out.find("\nR_GenerateLookup: missing a patch in the texture \"GAPPY\""), std::string::npos) << out;

    const uint8_t *gap = R_GetTextureColumn(0, 2);
    for (int k = 0; k < 128; k++)
        ASSERT_EQ(gap[k], 0) << k;
    EXPECT_EQ(R_GetTextureColumnPosts(0, 2)[0], PATCH_COLUMN_END);
    // Handling stopped at the gap: column 3, covered twice, stays a single
    // patch column of the last placement.
    EXPECT_FALSE(R_TextureColumnIsComposite(0, 3));
    // The texels alone would not show this: PA is as tall as the texture and comes last, so a
    // composed column would read the same.
    EXPECT_EQ(Texels(R_GetTextureColumn(0, 3), 4), (std::vector<int>{1, 2, 3, 4}));
}

// Returns a reference so that the caller can damage the lump in place. For duplicate names the
// first lump is used. An unknown name fails the test and yields a shared dummy, which keeps the
// reference valid.
Bytes &LumpData(WadWriter &wad, const char *name)
{
    for (auto &l : wad.lumps)
        if (l.name == name)
            return l.data;
    static Bytes none;
    ADD_FAILURE() << name;
    return none;
}

TEST_F(RenderData, DamagedTextureDataIsRefused)
{
    // PA is 4 x 4: header, four column offsets (24, 33, 42, 51), then per
    // column one post {0, 4, pad, 4 texels, pad} and the end byte.
    struct Case {
        const char *what;
        // Either edits the bytes of the built WAD or changes the definitions and encodes TEXTURE1
        // again. Byte 3 of that lump is the top byte of the count, so 0x80 there turns 2 into
        // -2147483646. Byte 8 of PA is the low byte of its first column offset, so 0xF0 turns 24
        // into 240, past the lump's 60 bytes.
        void (*damage)(GameWad &g, WadWriter &w);
        const char *message;
    } cases[] = {
        {"directory count", [](GameWad &, WadWriter &w) { LumpData(w, "TEXTURE1")[3] = 0x80; },
         "R_InitTextures: TEXTURE1 has a damaged directory \\(-2147483646 textures in"},
        {"offset past the lump",
         [](GameWad &g, WadWriter &w) { LumpData(w, "TEXTURE1") = TextureLump(g.texture1, {4000}); },
         "R_InitTextures: bad texture directory"},
        {"negative offset",
         [](GameWad &g, WadWriter &w) { LumpData(w, "TEXTURE1") = TextureLump(g.texture1, {-8}); },
         "R_InitTextures: bad texture directory"},
        {"record cut short",
         [](GameWad &, WadWriter &w) {
             // The offset 8 is right behind the count and the one table entry, so it is valid by
             // itself. Only 10 bytes follow there, less than the 22 that a record needs before its
             // placements.
             Bytes &t = LumpData(w, "TEXTURE1");
             t.clear();
             WADW_Put32(t, 1);
             WADW_Put32(t, 8);
             WADW_PutName(t, "WALL");
             WADW_Put16(t, 0);
         },
         "R_InitTextures: bad texture directory"},
        {"negative patch count",
         [](GameWad &g, WadWriter &w) {
             g.texture1[0].patch_count = 0xFFFF;
             LumpData(w, "TEXTURE1") = TextureLump(g.texture1);
         },
         "R_InitTextures: texture WALL has a negative patch count \\(-1\\)"},
        {"placements past the lump",
         [](GameWad &g, WadWriter &w) {
             // SKY1 is the last record and stores one placement, so the second and third would lie
             // behind the end of the lump. The same change to WALL would read into SKY1's record
             // instead.
             g.texture1[1].patch_count = 3;
             LumpData(w, "TEXTURE1") = TextureLump(g.texture1);
         },
         "R_InitTextures: texture SKY1 runs past the end of TEXTURE1"},
        {"patch index",
         [](GameWad &g, WadWriter &w) {
             g.texture1[0].patches[1].patch = 5;
             LumpData(w, "TEXTURE1") = TextureLump(g.texture1);
         },
         "R_InitTextures: texture WALL uses patch 5, but PNAMES has 2 names"},
        {"negative patch index",
         [](GameWad &g, WadWriter &w) {
             g.texture1[0].patches[1].patch = -1;
             LumpData(w, "TEXTURE1") = TextureLump(g.texture1);
         },
         "R_InitTextures: texture WALL uses patch -1, but PNAMES has 2 names"},
        {"missing patch", [](GameWad &, WadWriter &w) { LumpData(w, "PNAMES") = PNames({"PA", "NOSUCH"}); },
         "R_InitTextures: Missing patch in texture WALL"},
        {"PNAMES count", [](GameWad &, WadWriter &w) { LumpData(w, "PNAMES") = PNames({"PA", "PB"}, 3); },
         "R_InitTextures: PNAMES is damaged \\(3 patch names in 20 bytes\\)"},
        {"zero width",
         [](GameWad &g, WadWriter &w) {
             g.texture1[1].width = 0;
             LumpData(w, "TEXTURE1") = TextureLump(g.texture1);
         },
         "R_InitTextures: texture SKY1 has a bad size \\(0 x 4\\)"},
        {"column offset", [](GameWad &, WadWriter &w) { LumpData(w, "PA")[8] = 0xF0; },
         "R_GenerateLookup: patch PA in texture WALL is damaged: column data runs past the end of the lump"},
        {"post length", [](GameWad &, WadWriter &w) { LumpData(w, "PA")[24 + 1] = 200; },
         "R_GenerateLookup: patch PA in texture WALL is damaged: a post runs past the end of the lump"},
        {"picture width", [](GameWad &, WadWriter &w) { LumpData(w, "PA")[1] = 0x10; },
         "R_GenerateLookup: patch PA in texture WALL is damaged: column table runs past the end of the lump"},
        {"empty patch lump", [](GameWad &, WadWriter &w) { LumpData(w, "PB").clear(); },
         "R_GenerateLookup: patch PB in texture WALL is damaged: too short for a picture header"},
    };
    for (auto &c : cases) {
        GameWad game;
        WadWriter wad = game.Build();
        c.damage(game, wad);
        // Drops the WAD of the previous case, so that only the damage under test is loaded.
        W_ResetForTest();
        Add(wad);
        EXPECT_EXIT(R_InitTextures(), FATAL, c.message) << c.what;
    }
}

TEST_F(RenderData, CompositeOver64KiBIsFatal)
{
    // Every texture here places the same patch twice, since only columns covered more than once
    // need composite space. SMALL comes first so that the number in the message, 1, is seen to be
    // the texture's own.
    GameWad game;
    game.patches = {{"TALL", Picture({std::string(400, '1')})}};
    game.pnames = {"TALL"};
    // 400 composite columns of 200 rows need 80000 bytes.
    game.texture1 = {{"SMALL", 2, 2, {{0, 0, 0}, {0, 0, 0}}}, {"HUGE", 400, 200, {{0, 0, 0}, {0, 0, 0}}}};
    Load(game);
    EXPECT_EXIT(R_InitTextures(), FATAL, "R_GenerateLookup: texture 1 is >64k");
}

TEST_F(RenderData, TextureLookupsByName)
{
    GameWad game;
    game.with_texture2 = true;
    // Numbers run on from TEXTURE1: EXTRA is 2 and this second wall is 3, which a search by name
    // does not reach.
    game.texture2 = {{"EXTRA", 4, 4, {{0, 0, 0}}}, {"wall", 4, 4, {{0, 0, 0}}}};
    Load(game);
    R_InitTextures();
    ASSERT_EQ(numTextures, 4);

    // Case is ignored, and comparison ends at the terminator, so the bytes after it in "EXTRA\0ZZ"
    // do not count. A leading dash means no texture and gives 0, whatever follows. A longer name
    // such as EXTRAS is no match.
    struct Case { const char *name; int32_t number; } cases[] = {
        {"WALL", 0}, {"wall", 0},   // TEXTURE1's comes first
        {"sky1", 1}, {"EXTRA", 2}, {"EXTRA\0ZZ", 2}, {"-", 0}, {"-ANYTHING", 0}, {"NOPE", -1}, {"EXTRAS", -1},
    };
    for (auto &c : cases)
        EXPECT_EQ(R_FindTextureNum(c.name), c.number) << c.name;
    EXPECT_EQ(R_TextureNumForName("Extra"), 2);
    // The bound is inclusive because the table has one entry more than there are textures.
    for (int32_t i = 0; i <= numTextures; i++)
        EXPECT_EQ(textureTranslation[i], i);

    // The same missing name gives -1 from R_FindTextureNum but is fatal here.
    EXPECT_EXIT(R_TextureNumForName("NOPE"), FATAL, "R_TextureNumForName: NOPE not found");
    // Side names are eight characters without a terminator.
    EXPECT_EXIT(R_TextureNumForName("LONGNAMEXYZ"), FATAL, "R_TextureNumForName: LONGNAME not found\n");
    // A damaged name shows its control bytes as escapes, never raw.
    EXPECT_EXIT(R_TextureNumForName("\x1bWALL\x9b"), FATAL, "R_TextureNumForName: \\\\x1bWALL\\\\x9b not found\n");
}

TEST_F(RenderData, WithoutTexture2TheCountIsTexture1s)
{
    Load(GameWad());
    R_InitTextures();
    EXPECT_EQ(numTextures, 2);
    EXPECT_EQ(R_FindTextureNum("EXTRA"), -1);
}

TEST_F(RenderData, FlatRangeAndLookups)
{
    Load(GameWad());
    R_LoadFlatRange();
    // Flat numbers are relative to firstFlat, so FLAT2 is 1 wherever the markers stand in the
    // file.
    EXPECT_EQ(firstFlat, W_GetNumForName("FLAT1"));
    EXPECT_EQ(lastFlat, W_GetNumForName("F_SKY1"));
    EXPECT_EQ(numFlats, 3);
    for (int32_t i = 0; i <= numFlats; i++)
        EXPECT_EQ(flatTranslation[i], i);
    EXPECT_EQ(R_FlatNumForName("flat2"), 1);
    EXPECT_EQ(R_FlatNumForName("F_SKY1"), 2);

    EXPECT_EXIT(R_FlatNumForName("NOFLAT"), FATAL, "R_FlatNumForName: NOFLAT not found");
    EXPECT_EXIT(R_FlatNumForName("NOFLATATALL"), FATAL, "R_FlatNumForName: NOFLATAT not found\n");
    EXPECT_EXIT(R_FlatNumForName("\x1dLOOR4_1"), FATAL, "R_FlatNumForName: \\\\x1dLOOR4_1 not found\n");
    // PLAYPAL exists but lies before F_START, so finding the lump is not enough: its relative
    // number would be negative.
    EXPECT_EXIT(R_FlatNumForName("PLAYPAL"), FATAL, "R_FlatNumForName: PLAYPAL is not between F_START and F_END");

    // A PWAD flat of the same name wins, inside its own range.
    WadWriter pwad;
    WADW_AddMarker(pwad, "F_START");
    WADW_AddLump(pwad, "FLAT2", Flat(9));
    WADW_AddMarker(pwad, "F_END");
    Add(pwad);
    // The range is kept in globals and has to be read again. The lookup now finds the PWAD's
    // markers, so the range shrinks to that one flat and FLAT2 becomes number 0.
    R_LoadFlatRange();
    EXPECT_EQ(numFlats, 1);
    EXPECT_EQ(R_FlatNumForName("FLAT2"), 0);
}

TEST_F(RenderData, FlatsAlwaysHold4096Texels)
{
    GameWad game;
    game.flats.push_back({"SHORT", Bytes(100, 7)});
    Load(game);
    R_LoadFlatRange();
    const uint8_t *whole = R_CacheFlat(1, ZONE_CACHE);
    // A flat of full size is the cached lump itself, not a copy; only the short one gets its own
    // padded block.
    EXPECT_EQ(whole, W_CacheLumpName("FLAT2", ZONE_CACHE));
    const uint8_t *padded = R_CacheFlat(R_FlatNumForName("SHORT"), ZONE_CACHE);
    ASSERT_EQ(BlockOf(padded)->id, ZONEID);
    EXPECT_GE(BlockOf(padded)->size - int32_t(sizeof(ZoneBlock)), FLAT_BYTES);
    EXPECT_EQ(padded[99], 7);
    EXPECT_EQ(padded[100], 0);
    EXPECT_EQ(padded[4095], 0);
    // SHORT is the fourth flat, so the highest valid number is 3 and numFlats is the first one
    // outside.
    EXPECT_EXIT(R_CacheFlat(numFlats, ZONE_CACHE), FATAL, "R_CacheFlat: flat 4 out of range");
}

TEST_F(RenderData, MarkersAreMissingOrOutOfOrder)
{
    WadWriter wad;
    WADW_AddMarker(wad, "F_END");
    WADW_AddMarker(wad, "F_START");
    // One WAD serves all three checks: its markers are swapped, and it has neither S_START nor
    // PNAMES.
    Add(wad);
    EXPECT_EXIT(R_LoadFlatRange(), FATAL, "R_LoadFlatRange: F_END comes before F_START");
    EXPECT_EXIT(R_LoadSpritePatchInfo(), FATAL, "W_GetNumForName: S_START not found!");
    EXPECT_EXIT(R_InitTextures(), FATAL, "W_GetNumForName: PNAMES not found!");
}

TEST_F(RenderData, RenamedLumpsAreFollowed)
{
    GameWad game;
    WadWriter wad = game.Build();
    // The lumps lose their usual names, so the loaders can find them only through the string
    // replacements set below.
    for (auto &l : wad.lumps) {
        if (l.name == "TEXTURE1")
            l.name = "WALLS";
        if (l.name == "S_START")
            l.name = "SPR_A";
    }
    Add(wad);
    DEH_SetStringReplacement("TEXTURE1", "WALLS");
    DEH_SetStringReplacement("S_START", "SPR_A");
    R_InitTextures();
    R_LoadSpritePatchInfo();
    EXPECT_EQ(numTextures, 2);
    EXPECT_EQ(firstSpriteLump, W_GetNumForName("TROOA1"));
}

TEST_F(RenderData, SpriteLumpSizesAndOffsets)
{
    Load(GameWad());
    R_LoadSpritePatchInfo();
    ASSERT_EQ(numSpriteLumps, 4);
    EXPECT_EQ(firstSpriteLump, W_GetNumForName("TROOA1"));
    EXPECT_EQ(lastSpriteLump, W_GetNumForName("BOSSA0"));
    // In lump order: TROOA1, TROOB0, the empty SS_START with zeros, and BOSSA0. The tables hold
    // these values as 16.16 fixed point, hence the factor 65536, and negative offsets keep their
    // sign.
    struct Case { int32_t width, left, top; } cases[] = {{3, 1, 5}, {1, -2, 30}, {0, 0, 0}, {2, 0, 0}};
    for (int32_t i = 0; i < 4; i++) {
        EXPECT_EQ(spriteWidth[i], cases[i].width * 65536) << i;
        EXPECT_EQ(spriteOffset[i], cases[i].left * 65536) << i;
        EXPECT_EQ(spriteTopOffset[i], cases[i].top * 65536) << i;
    }

    GameWad damaged;
    // Ten bytes keep the 8-byte header but only half of the single 4-byte column offset.
    damaged.sprites[1].second.resize(10);   // the column table is cut off
    W_ResetForTest();
    Load(damaged);
    EXPECT_EXIT(R_LoadSpritePatchInfo(), FATAL,
                "R_LoadSpritePatchInfo: sprite TROOB0 is damaged: column table runs past the end of the lump");
}

TEST_F(RenderData, ColourTables)
{
    Load(GameWad());
    testing::internal::CaptureStdout();
    R_LoadRendererData();
    R_BuildPlayerTranslations();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ".....");   // textures, steps, sprites, steps

    const Bytes colormap = ART_ColorMap(ART_BasePalette());
    // Compares all 33 maps of 256 bytes as one run; the invulnerability map is the last, at index
    // 32.
    EXPECT_EQ(memcmp(colormaps, colormap.data(), 33 * 256), 0);
    EXPECT_EQ(colormaps[COLORMAP_INVULN][200], colormap[32 * 256 + 200]);

    const std::vector<uint8_t> pal = ART_BasePalette();
    for (int32_t t : {0, 5, 10, 22, 34, 37})
        for (int32_t c : {0, 4, 64, 109, 176, 255})
            EXPECT_EQ(textColorTables[t][c], V_TranslateColor(pal.data(), t, c, true)) << t << " " << c;
    EXPECT_EQ(textColorTables[5][109], 109);   // one "sttnum0": colour 109 is kept

    ASSERT_NE(blend_table, nullptr);
    // Mixing a colour with itself must not change it.
    for (int32_t i : {0, 4, 100, 255})
        EXPECT_EQ(blend_table[i][i], i);
    for (auto [a, b] : {std::pair{4, 32}, {0, 255}, {100, 200}, {176, 192}}) {
        // The expected entry is the palette colour nearest to the average of the two, taken per
        // component and rounded down: 10 and 13 give 11. The average does not depend on the order,
        // so the table is symmetric.
        int32_t want = V_NearestPaletteIndex(pal.data(), (pal[3 * a] + pal[3 * b]) / 2,
                                             (pal[3 * a + 1] + pal[3 * b + 1]) / 2,
                                             (pal[3 * a + 2] + pal[3 * b + 2]) / 2);
        EXPECT_EQ(blend_table[a][b], want) << a << " " << b;
        EXPECT_EQ(blend_table[b][a], want) << a << " " << b;
    }

    // The 16 colours from 112 to 127 move to ranges starting at 96, 64 and 32 and keep their place
    // within them: 120 is 8 in, so it becomes 104, 72 and 40. The neighbours 111 and 128 show that
    // nothing outside moves.
    struct Case { int32_t index, grey, brown, red; } cases[] = {
        {112, 96, 64, 32}, {120, 104, 72, 40}, {127, 111, 79, 47}, {111, 111, 111, 111}, {128, 128, 128, 128},
        {0, 0, 0, 0},
    };
    for (auto &c : cases) {
        EXPECT_EQ(playerTranslations[0][c.index], c.grey) << c.index;
        EXPECT_EQ(playerTranslations[1][c.index], c.brown) << c.index;
        EXPECT_EQ(playerTranslations[2][c.index], c.red) << c.index;
    }
}

TEST_F(RenderData, ReplacedPaletteAndFontChangeTheTables)
{
    Load(GameWad());
    // A PWAD with its own palette (every colour's components rotated) and
    // its own status-bar digits.
    std::vector<uint8_t> pal = ART_BasePalette();
    for (size_t i = 0; i < 256; i++) {
        // Red is saved first because the next line overwrites it; the result is green, blue, red.
        uint8_t r = pal[3 * i];
        pal[3 * i] = pal[3 * i + 1];
        pal[3 * i + 1] = pal[3 * i + 2];
        pal[3 * i + 2] = r;
    }
    WadWriter pwad;
    WADW_AddLump(pwad, "PLAYPAL", Bytes(pal.begin(), pal.end()));
    WADW_AddLump(pwad, "STTNUM0", Picture({"1"}));
    Add(pwad);
    testing::internal::CaptureStdout();
    R_LoadRendererData();
    testing::internal::GetCapturedStdout();

    // With two STTNUM0 lumps loaded the last argument is false, and colour 109 is translated like
    // the others.
    EXPECT_EQ(textColorTables[5][109], V_TranslateColor(pal.data(), 5, 109, false));
    for (auto [a, b] : {std::pair{4, 32}, {100, 200}}) {
        int32_t want = V_NearestPaletteIndex(pal.data(), (pal[3 * a] + pal[3 * b]) / 2,
                                             (pal[3 * a + 1] + pal[3 * b + 1]) / 2,
                                             (pal[3 * a + 2] + pal[3 * b + 2]) / 2);
        EXPECT_EQ(blend_table[a][b], want) << a << " " << b;
    }
}

TEST_F(RenderData, ShortColormapIsRefused)
{
    GameWad game;
    WadWriter wad = game.Build();
    // Lump 1 is COLORMAP. 32 * 256 = 8192 bytes leave out the last map; 33 maps need 8448.
    wad.lumps[1].data.resize(32 * 256);
    Add(wad);
    EXPECT_EXIT(R_LoadColormaps(), FATAL, "R_LoadColormaps: COLORMAP holds 8192 bytes, fewer than 33 maps");
}

// Drops every cached lump and texture copy's data, so that what a preload
// reads shows.
void ForgetCaches()
{
    // The checks after a skipped preload rely on the freed lumps having a null cache pointer
    // again.
    for (int32_t i = 0; i < numlumps; i++)
        if (lump_table[i]->cache)
            Z_Free(lump_table[i]->cache);
    Z_FreeTagRange(ZONE_PURGELEVEL, ZONE_CACHE);
}

// The lump must exist, since the lookup of an unknown name is fatal.
bool Cached(const char *name)
{
    return lump_table[W_GetNumForName(name)]->cache != nullptr;
}

TEST_F(RenderData, PreloadReadsWhatTheLevelUses)
{
    GameWad game;
    game.patches.push_back({"PUNUSED", Picture({"1"})});
    game.pnames.push_back("PUNUSED");
    game.texture1.push_back({"UNUSED", 1, 1, {{0, 0, 2}}});
    game.patches.push_back({"PSKY", Picture({"1"})});
    game.pnames.push_back("PSKY");
    // No side uses SKY2, so PSKY can be read only because skyTexture names this texture.
    game.texture1.push_back({"SKY2", 1, 1, {{0, 0, 3}}});
    Load(game);
    testing::internal::CaptureStdout();
    R_LoadRendererData();
    testing::internal::GetCapturedStdout();

    // The level is made of local arrays that the globals point to, so those pointers must be
    // cleared before the test returns.
    Sector level_sectors[2] = {};
    level_sectors[0].floorFlat = 0;   // FLAT1
    level_sectors[0].ceilingFlat = 2;
    level_sectors[1].floorFlat = 0;
    level_sectors[1].ceilingFlat = 0;
    Side level_sides[1] = {};
    // Texture 0 is WALL, which needs both PA and PB; SKY1 alone would bring in only PA.
    level_sides[0].topTexture = 0;
    level_sides[0].bottomTexture = 0;
    level_sides[0].midTexture = int16_t(R_TextureNumForName("SKY1"));
    sectors = level_sectors;
    numSectors = 2;
    sides = level_sides;
    numSides = 1;
    P_InitThinkerList();
    // The object's routine and its TROO sprite make that sprite count as used. It lives on the
    // stack, so the thinker list is emptied at the end.
    MapObject imp = {};
    imp.thinker.routine = P_MapObjectThinker;
    imp.sprite = SPR_TROO;
    P_AddThinker(&imp.thinker);
    skyTexture = R_TextureNumForName("SKY2");
    // TROO: frames A (eight rotations, one lump) and B; BOSS is not in the level.
    std::vector<SpriteDef> defs(NUM_SPRITES, SpriteDef{0, nullptr});
    // Lump numbers here are relative to firstSpriteLump: TROOA1 is 0, TROOB0 is 1 and BOSSA0 is 3.
    SpriteFrame troo[2] = {{1, {0, 0, 0, 0, 0, 0, 0, 0}, {}}, {0, {1, 1, 1, 1, 1, 1, 1, 1}, {}}};
    SpriteFrame boss[1] = {{0, {3, 3, 3, 3, 3, 3, 3, 3}, {}}};
    defs[SPR_TROO] = {2, troo};
    defs[SPR_BOSS] = {1, boss};
    spriteDefs = defs.data();
    numSpriteDefs = NUM_SPRITES;

    struct Case { const char *lump; bool preloaded; } cases[] = {
        {"FLAT1", true}, {"F_SKY1", true}, {"FLAT2", false}, {"PA", true}, {"PB", true}, {"PUNUSED", false}, {"PSKY", true},
        {"TROOA1", true}, {"TROOB0", true}, {"BOSSA0", false},
    };
    // Loading the renderer data has already read many of these lumps, so they must be dropped
    // before the preload can be judged.
    ForgetCaches();
    gameFlow.demoPlayback = 1;
    R_PreloadLevelGraphics();
    for (auto &c : cases)
        EXPECT_FALSE(Cached(c.lump)) << c.lump << " during demo playback";

    // The caches need no second clearing, as the run during demo playback was just shown to leave
    // these lumps unread.
    gameFlow.demoPlayback = 0;
    R_PreloadLevelGraphics();
    for (auto &c : cases)
        EXPECT_EQ(Cached(c.lump), c.preloaded) << c.lump;
    // The wall columns draw from what was read: no more disk reads.
    int32_t before = DiskActivityBytes;
    R_GetTextureColumn(R_TextureNumForName("SKY1"), 3);
    EXPECT_EQ(DiskActivityBytes, before);

    P_InitThinkerList();
    spriteDefs = nullptr;
    numSpriteDefs = 0;
    sectors = nullptr;
    numSectors = 0;
    sides = nullptr;
    numSides = 0;
}

}  // namespace
