/*
 * Draws and ticks the status bar against a generated WAD whose pictures are single colours, so the
 * value of a screen pixel identifies the picture drawn there. The fixture loads that WAD once, and
 * its per-test setup puts players, game flags, face state and palette number back to known values.
 * A test then changes player fields, calls ST_Tick for the face, palette and widget figures or
 * ST_Draw for the pixels, and reads the shared globals. The missing-picture case replaces the
 * loaded WAD and therefore runs in a child process.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "am_map.h"
#include "d_mode.h"
#include "d_player.h"
#include "g_game.h"
#include "i_palette.h"
#include "iwad_art.h"
#include "m_argv.h"
#include "m_random.h"
#include "p_mobj.h"
#include "r_data.h"
#include "r_main.h"
#include "st_bar.h"
#include "temp_dir.h"
#include "v_video.h"
#include "w_wad.h"
#include "wad_writer.h"
#include "z_zone.h"

namespace {

// Fixture pictures, each one colour so a screen pixel tells which was drawn.
constexpr int BIG = 10;        // big digit d: 10 + d
// The ranges must not overlap, or a pixel could stand for two pictures: big digits take 10 to 19,
// these two signs 20 and 21, small digits 30 to 49, keys 50 to 55, face backgrounds 60 to 63 and
// faces 100 to 141. Translated pixels start at 200.
constexpr int MINUS = 20, PERCENT = 21;
constexpr int YELLOW = 30;     // small yellow digit d: 30 + d
constexpr int GREY = 40;       // small grey digit d: 40 + d
constexpr int KEYS = 50;       // key k: 50 + k
constexpr int FACEBACK = 60;   // face background p: 60 + p
constexpr int FACES = 100;     // face i: 100 + i
// BAR has to stay the lowest colour above the cleared screen's 0, because Row drops everything up
// to and including it.
constexpr int BAR = 1, ARMS = 2;

Bytes Solid(int w, int h, int colour)
{
    ArtImage img = ART_NewImage(w, h);
    ART_FillRect(img, 0, 0, w, h, int16_t(colour));
    return ART_EncodePatch(img);
}

// PLAYPAL whose palette n is grey 16n throughout.
Bytes Playpal()
{
    Bytes out;
    for (int n = 0; n < NUM_PLAYPALS; n++)
        for (int i = 0; i < PALETTE_BYTES; i++)
            out.push_back(uint8_t(16 * n));
    return out;
}

WadWriter StatusBarWad()
{
    WadWriter wad;
    WADW_AddLump(wad, "PLAYPAL", Playpal());
    for (int d = 0; d < 10; d++) {
        WADW_AddLump(wad, "STTNUM" + std::to_string(d), Solid(1, 1, BIG + d));
        WADW_AddLump(wad, "STYSNUM" + std::to_string(d), Solid(1, 1, YELLOW + d));
        WADW_AddLump(wad, "STGNUM" + std::to_string(d), Solid(1, 1, GREY + d));
    }
    WADW_AddLump(wad, "STTMINUS", Solid(1, 1, MINUS));
    WADW_AddLump(wad, "STTPRCNT", Solid(1, 1, PERCENT));
    for (int k = 0; k < 6; k++)
        WADW_AddLump(wad, "STKEYS" + std::to_string(k), Solid(1, 1, KEYS + k));
    WADW_AddLump(wad, "STBAR", Solid(320, 32, BAR));
    WADW_AddLump(wad, "STARMS", Solid(1, 1, ARMS));
    for (int p = 0; p < 4; p++)
        WADW_AddLump(wad, "STFB" + std::to_string(p), Solid(2, 2, FACEBACK + p));
    // Each pain level adds eight names: three straight glances, the turns STFTR and STFTL, ouch,
    // evil grin and rampage. A face index is therefore 8 * level + offset, with offsets 3 to 7 for
    // the last five. Index 13 is level 1, offset 5, STFOUCH1. The god and dead faces follow at 40
    // and 41, outside the pain rows.
    std::vector<std::string> names;
    for (int p = 0; p < 5; p++) {
        for (int s = 0; s < 3; s++)
            names.push_back("STFST" + std::to_string(p) + std::to_string(s));
        for (const char *n : {"STFTR%0", "STFTL%0", "STFOUCH%", "STFEVL%", "STFKILL%"}) {
            std::string name = n;
            name.replace(name.find('%'), 1, std::to_string(p));
            names.push_back(name);
        }
    }
    names.push_back("STFGOD0");
    names.push_back("STFDEAD0");
    for (size_t i = 0; i < names.size(); i++)
        WADW_AddLump(wad, names[i], Solid(1, 1, FACES + int(i)));
    return wad;
}

// SetUpTestSuite fills these and SetUp points textColorTables at them. A translated pixel shows
// which table was used, but no longer which digit was drawn.
uint8_t testColorTables[NUM_TEXT_COLORS][256];

class StatusBar : public ::testing::Test {
protected:
    // The static flag keeps the load to one run even if the suite is set up again in the same
    // process. It is set before the assertions, so a failed load is not tried a second time.
    static void SetUpTestSuite()
    {
        static bool ready = false;
        if (ready)
            return;
        ready = true;
        static const char *argv[] = {"qel-vorn", "-nogui"};
        M_SetCommandLine(2, argv);
        Z_InitForTest(4 << 20);
        W_ResetForTest();
        std::string dir = TMP_MakeDir("stbar");
        ASSERT_TRUE(WADW_WriteFile(StatusBarWad(), dir + "/st.wad"));
        ASSERT_NE(W_AddWadFile((dir + "/st.wad").c_str()), nullptr);
        ST_Init();
        TMP_RemoveTree(dir);   // the file stays open
        // Colour table t turns every pixel into 200 + t.
        for (int t = 0; t < NUM_TEXT_COLORS; t++)
            memset(testColorTables[t], 200 + t, 256);
    }

    // Tests also call this in the middle of their body to start a case afresh, so it has to work
    // from whatever state the case before left, not just on a new fixture.
    void SetUp() override
    {
        V_ResetForTest();
        memset(ScreenBuffer, 0, SCREENBYTES);
        memset(players, 0, sizeof players);
        memset(&body, 0, sizeof body);
        memset(&enemy, 0, sizeof enemy);
        gameFlow.displayPlayer = 0;
        gameFlow.consolePlayer = 0;
        gameFlow.playerInGame[0] = 1;
        gameFlow.netGame = 0;
        gameFlow.deathmatch = 0;
        gameVersion = VERSION_FINAL2;
        qel_screen_size = 10;
        qel_colored_stbar = 0;
        automapActive = 0;
        textColorTables = testColorTables;
        RNG_ClearRandom();
        p().mapObject = &body;
        p().health = 100;
        p().readyWeapon = WP_PISTOL;
        p().weaponOwned[WP_FIST] = p().weaponOwned[WP_PISTOL] = 1;
        body.player = &p();
        memset(&statusBarFace, 0, sizeof statusBarFace);
        statusBarFace.oldCappedHealth = -1;
        // Here and in the palette number, -1 means none: no attack being timed, no palette
        // recorded. Zero would not do for the palette, since 0 is the normal view.
        statusBarFace.attackCountdown = -1;
        statusBarPalette = -1;
        ST_ResetForPlayer();
    }

    static PlayerRecord &p() { return players[0]; }

    // Drawn pixels of one screen row, other than the bar's own, between x0 and x1, as (x, colour).
    static std::vector<std::pair<int, int>> Row(int y, int x0 = 0, int x1 = SCREENWIDTH - 1)
    {
        std::vector<std::pair<int, int>> out;
        // Both ends are included and pixels come out in rising x, so expected lists have to be in
        // that order too. Cleared pixels are left out along with the bar.
        for (int x = x0; x <= x1; x++)
            if (ScreenBuffer[y * SCREENWIDTH + x] > BAR)   // background left out
                out.push_back({x, ScreenBuffer[y * SCREENWIDTH + x]});
        return out;
    }
    static int Pixel(int x, int y) { return ScreenBuffer[y * SCREENWIDTH + x]; }

    static void Ticks(int n)
    {
        for (int i = 0; i < n; i++)
            ST_Tick();
    }

    MapObject body, enemy;
};

using Pixels = std::vector<std::pair<int, int>>;

// With x at 100 the ones digit lands on x + 24, the tens on x + 10 and the hundreds on x - 4, so
// figures are right-aligned in steps of 14. The minus sits at x + 16 before one digit and x + 1
// before two. Values outside -99 to 999 are held at the ends: 1000 draws 999 and -1234 draws -99.
TEST_F(StatusBar, BigNumbersAtTheirPlaces)
{
    struct Case { int value; Pixels row; } cases[] = {
        {0,     {{124, BIG + 0}}},
        {5,     {{124, BIG + 5}}},
        {42,    {{110, BIG + 4}, {124, BIG + 2}}},
        {100,   {{96, BIG + 1}, {110, BIG + 0}, {124, BIG + 0}}},
        {1000,  {{96, BIG + 9}, {110, BIG + 9}, {124, BIG + 9}}},
        {-5,    {{116, MINUS}, {124, BIG + 5}}},
        {-10,   {{101, MINUS}, {110, BIG + 1}, {124, BIG + 0}}},
        {-98,   {{101, MINUS}, {110, BIG + 9}, {124, BIG + 8}}},
        {-99,   {{101, MINUS}, {110, BIG + 9}, {124, BIG + 9}}},
        {-1234, {{101, MINUS}, {110, BIG + 9}, {124, BIG + 9}}},
    };
    for (auto &c : cases) {
        memset(ScreenBuffer, 0, SCREENBYTES);
        ST_DrawBigNumber(c.value, 100, nullptr);
        EXPECT_EQ(Row(171), c.row) << c.value;
        EXPECT_EQ(Row(170), Pixels{}) << c.value;
    }
    // A colour table translates the whole number and is dropped afterwards.
    memset(ScreenBuffer, 0, SCREENBYTES);
    ST_DrawBigNumber(-7, 100, testColorTables[10]);
    EXPECT_EQ(Row(171), (Pixels{{116, 210}, {124, 210}}));
    EXPECT_EQ(V_CurrentTranslation, nullptr);
}

// Small digits step by 4: for x at 280 the ones go to 284, the tens to 280 and the hundreds to
// 276. The range is 0 to 999, so 5000 shows 999 and -3 shows a plain 0 without a minus.
TEST_F(StatusBar, SmallNumbersAtTheirPlaces)
{
    struct Case { int value; Pixels row; } cases[] = {
        {7,    {{284, YELLOW + 7}}},
        {42,   {{280, YELLOW + 4}, {284, YELLOW + 2}}},
        {305,  {{276, YELLOW + 3}, {280, YELLOW + 0}, {284, YELLOW + 5}}},
        {5000, {{276, YELLOW + 9}, {280, YELLOW + 9}, {284, YELLOW + 9}}},
        {-3,   {{284, YELLOW + 0}}},
    };
    for (auto &c : cases) {
        memset(ScreenBuffer, 0, SCREENBYTES);
        ST_DrawSmallNumber(c.value, 280, 173);
        EXPECT_EQ(Row(173), c.row) << c.value;
    }
}

TEST_F(StatusBar, WholeBar)
{
    p().health = 57;
    p().armorPoints = 3;
    p().armorType = 1;
    p().ammo[AM_BULLETS] = 20;
    p().maxAmmo[AM_BULLETS] = 400;
    p().ammo[AM_SHELLS] = 4;
    p().maxAmmo[AM_SHELLS] = 50;
    p().ammo[AM_ROCKETS] = 1;
    p().ammo[AM_CELLS] = 300;
    p().weaponOwned[WP_SUPER_SHOTGUN] = 1;   // lights the 3 like the shotgun
    p().weaponOwned[WP_PLASMA_GUN] = 1;
    // Yellow has both a card and a skull for one slot, and the skull is the one expected there.
    // The red slot stays empty and shows the bar.
    p().cards[CARD_BLUE] = 1;
    p().cards[CARD_YELLOW] = 1;
    p().cards[CARD_YELLOW_SKULL] = 1;
    statusBarFace.index = 13;
    ST_Draw();

    EXPECT_EQ(Pixel(0, 168), BAR);
    EXPECT_EQ(Pixel(319, 199), BAR);
    EXPECT_EQ(Pixel(0, 167), 0);
    EXPECT_EQ(Pixel(104, 168), ARMS);
    EXPECT_EQ(Pixel(143, 168), FACES + 13);
    EXPECT_EQ(Pixel(144, 169), BAR) << "no face background outside network games";

    // Row 171: ammunition 20, health 57 and %, armour 3 and %, blue card.
    EXPECT_EQ(Row(171), (Pixels{{16, BIG + 2}, {30, BIG + 0}, {62, BIG + 5}, {76, BIG + 7}, {90, PERCENT},
                                {207, BIG + 3}, {221, PERCENT}, {239, KEYS + CARD_BLUE}}))
        << "the rest of the row is the bar";
    EXPECT_EQ(Pixel(239, 181), KEYS + CARD_YELLOW_SKULL);
    EXPECT_EQ(Pixel(239, 191), BAR);

    // Arms: 2 pistol, 3 super shotgun, 6 plasma owned; 4, 5, 7 grey.
    EXPECT_EQ(Pixel(111, 172), YELLOW + 2);
    EXPECT_EQ(Pixel(123, 172), YELLOW + 3);
    EXPECT_EQ(Pixel(135, 172), GREY + 4);
    EXPECT_EQ(Pixel(111, 182), GREY + 5);
    EXPECT_EQ(Pixel(123, 182), YELLOW + 6);
    EXPECT_EQ(Pixel(135, 182), GREY + 7);

    // Ammunition table: bullets, shells, rockets, cells, current and maximum.
    EXPECT_EQ(Row(173, 270, 319), (Pixels{{280, YELLOW + 2}, {284, YELLOW + 0},
                                          {302, YELLOW + 4}, {306, YELLOW + 0}, {310, YELLOW + 0}}));
    EXPECT_EQ(Row(179, 270, 319), (Pixels{{284, YELLOW + 4}, {306, YELLOW + 5}, {310, YELLOW + 0}}));
    EXPECT_EQ(Row(185, 270, 319), (Pixels{{284, YELLOW + 1}, {310, YELLOW + 0}}));
    EXPECT_EQ(Row(191, 270, 319), (Pixels{{276, YELLOW + 3}, {280, YELLOW + 0}, {284, YELLOW + 0},
                                          {310, YELLOW + 0}}));
}

TEST_F(StatusBar, ScreenSizesAndNetworkFaceBackground)
{
    // A network game composes the player's face background into the bar.
    gameFlow.netGame = 1;
    gameFlow.displayPlayer = 2;
    players[2] = p();
    ST_Draw();
    EXPECT_EQ(Pixel(144, 169), FACEBACK + 2);

    // 11: no bar, the face over its background (player 1's outside network games).
    gameFlow.netGame = 0;
    gameFlow.displayPlayer = 0;
    qel_screen_size = 11;
    memset(ScreenBuffer, 0, SCREENBYTES);
    ST_Draw();
    EXPECT_EQ(Pixel(0, 168), 0);
    EXPECT_EQ(Pixel(104, 168), 0);
    EXPECT_EQ(Pixel(143, 168), FACES + statusBarFace.index);
    EXPECT_EQ(Pixel(144, 170), FACEBACK + 1);
    EXPECT_EQ(Pixel(76, 171), BIG + 0) << "numbers still drawn";

    // 12: numbers only; the automap brings the bar back whatever the size.
    qel_screen_size = 12;
    memset(ScreenBuffer, 0, SCREENBYTES);
    ST_Draw();
    EXPECT_EQ(Pixel(143, 168), 0);
    EXPECT_EQ(Pixel(76, 171), BIG + 0);
    automapActive = 1;
    ST_Draw();
    EXPECT_EQ(Pixel(0, 168), BAR);
    EXPECT_EQ(Pixel(143, 168), FACES + statusBarFace.index);
}

TEST_F(StatusBar, ColouredNumbers)
{
    qel_colored_stbar = 1;
    // Ammunition changes colour at a quarter and a half of the base maximum: 49 of 200 is red, 50
    // and 99 yellow, 100 green. The last case shows that the backpack's 400 is not the base, as
    // 201 would then be just over half and green. Armour is red for type 0, green for 1, blue for
    // 2 and 3, and god mode gives both figures table 34.
    struct Case { int health, armor, armorType, cheats, bullets, backpackMax; int healthColor, armorColor, ammoColor; } cases[] = {
        // health: >100 blue, >66 green, <=33 red, else yellow; armour by type; ammo against the base 200
        {150, 0,  0, 0,          49,  200, 31, 10, 10},
        {67,  10, 1, 0,          50,  200, 22, 22, 32},
        {66,  10, 2, 0,          99,  200, 32, 31, 32},
        {33,  10, 3, 0,          100, 200, 10, 31, 22},
        {200, 10, 1, CF_GODMODE, 200, 200, 34, 34, 22},
        {50,  0,  0, 0,          201, 400, 32, 10, 31},   // a backpack's extra rounds are blue
    };
    for (auto &c : cases) {
        p().health = c.health;
        p().armorPoints = c.armor;
        p().armorType = c.armorType;
        p().cheats = c.cheats;
        p().ammo[AM_BULLETS] = c.bullets;
        p().maxAmmo[AM_BULLETS] = c.backpackMax;
        memset(ScreenBuffer, 0, SCREENBYTES);
        ST_Draw();
        EXPECT_EQ(Pixel(76, 171), 200 + c.healthColor) << c.health;
        EXPECT_EQ(Pixel(90, 171), 200 + c.healthColor) << c.health;
        EXPECT_EQ(Pixel(207, 171), 200 + c.armorColor) << c.armor;
        EXPECT_EQ(Pixel(221, 171), 200 + c.armorColor) << c.armor;
        EXPECT_EQ(Pixel(30, 171), 200 + c.ammoColor) << c.bullets;
        EXPECT_LT(Pixel(284, 173), 200) << "the ammunition table stays untranslated";
    }
    // The fist has no ammunition figure.
    p().readyWeapon = WP_FIST;
    // Bullets are still set from the last case, so an empty left end shows that the weapon
    // decides, not the count.
    memset(ScreenBuffer, 0, SCREENBYTES);
    ST_Draw();
    EXPECT_EQ(Row(171, 0, 50), Pixels{});
}

// The figure is the frags against others less those against oneself: 3 against player 1 and 1
// against player 0 give 2, in green. Zero is yellow and a negative total red. It is held to -99 to
// 99, so 150 draws 99, although ST_DrawBigNumber itself goes up to 999.
TEST_F(StatusBar, DeathmatchFrags)
{
    gameFlow.deathmatch = 1;
    qel_colored_stbar = 1;
    struct Case { int against1, against0; Pixels row; } cases[] = {
        {3,   1,   {{124, 222 /* green */}}},
        {0,   0,   {{124, 232 /* yellow */}}},
        {0,   5,   {{116, 210}, {124, 210}}},                  // -5: minus at x + 16
        {150, 0,   {{110, 222}, {124, 222}}},                  // 99 at most
        {0,   150, {{101, 210}, {110, 210}, {124, 210}}},      // -99 at least
    };
    for (auto &c : cases) {
        p().frags[1] = c.against1;
        p().frags[0] = c.against0;
        memset(ScreenBuffer, 0, SCREENBYTES);
        ST_Draw();
        EXPECT_EQ(Row(171, 95, 130), c.row) << c.against1 << " " << c.against0;
        EXPECT_EQ(Pixel(104, 168), BAR) << "no arms panel in deathmatch";
        EXPECT_EQ(Pixel(111, 172), BAR);
    }
    p().frags[1] = 2;
    p().frags[0] = 0;
    // The index is the player the frags were made against, so player 1 has 4 against player 0 and
    // 1 against himself: 4 - 1 = 3.
    players[1].frags[0] = 4;
    players[1].frags[1] = 1;
    gameFlow.playerInGame[1] = 1;
    ST_Tick();
    EXPECT_EQ(widgetStats.frags[0], 2);
    EXPECT_EQ(widgetStats.frags[1], 3);
}

// The damage results fit min((count + 7) / 8, 7) + 1: 8 gives 2, 9 gives 3 and 100 is held at 8.
// Strength acts as damage of 12 - strength / 64, so 1 acts as 12 and gives 3, 700 acts as 2 and
// gives 2, and 768 adds nothing. Bonus fits min((count + 7) / 8, 3) + 9, so 9 gives 11.
TEST_F(StatusBar, PaletteFromCounters)
{
    // Damage and strength are looked at first, then the bonus, then the suit: bonus 3 wins over a
    // suit with 200 tics left. The suit's palette 13 shows above 128 tics, and from there down
    // when bit 3 is set, as in 15 but not 16. VERSION_GLOAM shows 13 for damage 5, where the other
    // version would give 2.
    struct Case { int damage, bonus, strength, suit; GameVersion version; int palette; } cases[] = {
        {0,   0,   0,   0,    VERSION_FINAL2, 0},
        {1,   0,   0,   0,    VERSION_FINAL2, 2},
        {8,   0,   0,   0,    VERSION_FINAL2, 2},
        {9,   0,   0,   0,    VERSION_FINAL2, 3},
        {100, 0,   0,   0,    VERSION_FINAL2, 8},
        {0,   0,   1,   0,    VERSION_FINAL2, 3},    // fresh berserk: 12
        {0,   0,   700, 0,    VERSION_FINAL2, 2},    // fading: 12 - 10
        {0,   6,   768, 0,    VERSION_FINAL2, 10},   // faded out: the bonus shows
        {0,   1,   0,   0,    VERSION_FINAL2, 10},
        {0,   9,   0,   0,    VERSION_FINAL2, 11},
        {0,   100, 0,   0,    VERSION_FINAL2, 12},
        {20,  100, 0,   2000, VERSION_FINAL2, 4},    // damage first
        {0,   0,   0,   129,  VERSION_FINAL2, 13},
        {0,   0,   0,   128,  VERSION_FINAL2, 0},    // last 128 tics blink on bit 3
        {0,   0,   0,   15,   VERSION_FINAL2, 13},
        {0,   0,   0,   16,   VERSION_FINAL2, 0},
        {0,   3,   0,   200,  VERSION_FINAL2, 9 + 1},
        {5,   0,   0,   0,    VERSION_GLOAM,  13},
    };
    for (auto &c : cases) {
        p().damageCount = c.damage;
        p().bonusCount = c.bonus;
        p().powers[PW_STRENGTH] = c.strength;
        p().powers[PW_IRONFEET] = c.suit;
        gameVersion = c.version;
        ST_Tick();
        EXPECT_EQ(statusBarPalette, c.palette) << c.damage << " " << c.bonus << " " << c.strength << " " << c.suit;
        EXPECT_EQ(DisplayPalette[7].red, (16 * c.palette) & 0xFC) << "palette applied";
        // No new palette is applied while the choice stays.
        palette_changed = false;
        ST_Tick();
        EXPECT_FALSE(palette_changed);
    }
}

TEST_F(StatusBar, ResetReappliesAndForgetsThePalette)
{
    p().damageCount = 100;
    ST_Tick();
    ASSERT_EQ(statusBarPalette, 8);
    p().damageCount = 0;
    palette_changed = false;
    // The reset raises the change flag and forgets the number. With -1 stored, the next tick finds
    // palette 0 to be different and applies it.
    ST_ResetForPlayer();
    EXPECT_TRUE(palette_changed);
    EXPECT_EQ(statusBarPalette, -1);
    ST_Tick();
    EXPECT_EQ(statusBarPalette, 0);
    ST_RefreshPalette();
    EXPECT_EQ(DisplayPalette[7].red, 0);
}

// The rows fit (100 - health) * 5 / 101 in whole numbers, with health above 100 taken as 100.
// Health 80 gives 100 / 101 = 0, 79 gives 105 / 101 = 1 and 1 gives 495 / 101 = 4.
TEST_F(StatusBar, PainLevelPicksTheFaceRow)
{
    struct Case { int health, row; } cases[] = {
        {200, 0}, {100, 0}, {80, 0}, {79, 1}, {60, 1}, {59, 2}, {40, 2}, {39, 3}, {20, 3}, {19, 4}, {1, 4},
    };
    for (auto &c : cases) {
        p().health = c.health;
        ST_Tick();
        EXPECT_EQ(statusBarFace.painOffset, 8 * c.row) << c.health;
        // The row has to change at once, although all the cases fall within one 17-tic glance.
        // Health drops without a damageCount, so the offset stays one of the three straight
        // glances.
        EXPECT_EQ(statusBarFace.index / 8, c.row) << c.health;
        EXPECT_LE(statusBarFace.index % 8, 2) << c.health;
    }
}

TEST_F(StatusBar, StraightFaceLooksAroundEvery17Tics)
{
    ST_Tick();
    EXPECT_EQ(statusBarFace.priority, 0);
    // The glance is set for 17 tics, and the tick that picks it already counts one off.
    EXPECT_EQ(statusBarFace.count, 16);
    int first = statusBarFace.index;
    for (int i = 0; i < 16; i++) {
        ST_Tick();
        EXPECT_EQ(statusBarFace.index, first);
    }
    EXPECT_EQ(statusBarFace.count, 0);
    ST_Tick();
    EXPECT_EQ(statusBarFace.count, 16) << "a new glance is chosen";
}

TEST_F(StatusBar, DeadAndGodFaces)
{
    p().health = 0;
    p().cheats = CF_GODMODE;
    ST_Tick();
    EXPECT_EQ(statusBarFace.index, ST_DEADFACE);
    EXPECT_EQ(statusBarFace.priority, 9);
    Ticks(50);
    EXPECT_EQ(statusBarFace.index, ST_DEADFACE);

    // Alive again (revival): the god face.
    SetUp();
    p().cheats = CF_GODMODE;
    ST_Tick();
    EXPECT_EQ(statusBarFace.index, ST_GODFACE);
    p().cheats = 0;
    // God mode ends as the power begins, so the god face has to carry on from either source.
    // Health 10 would mean pain row 4 if a row were added.
    p().powers[PW_INVULNERABILITY] = 100;
    p().health = 10;
    Ticks(5);
    EXPECT_EQ(statusBarFace.index, ST_GODFACE) << "no pain level on the god face";
}

TEST_F(StatusBar, EvilGrinOnNewWeaponFor70Tics)
{
    p().health = 50;   // pain row 2
    ST_Tick();
    p().weaponOwned[WP_CHAINGUN] = 1;
    p().bonusCount = 6;
    ST_Tick();
    EXPECT_EQ(statusBarFace.index, 16 + 6);
    EXPECT_EQ(statusBarFace.priority, 8);
    p().bonusCount = 0;
    Ticks(69);
    EXPECT_EQ(statusBarFace.index, 16 + 6) << "70 tics in all";
    ST_Tick();
    EXPECT_EQ(statusBarFace.priority, 0);
    EXPECT_LE(statusBarFace.index - 16, 2);

    // A bonus without a new weapon, or a new weapon while invulnerable: no grin.
    p().bonusCount = 6;
    ST_Tick();
    EXPECT_EQ(statusBarFace.priority, 0);
    p().weaponOwned[WP_ROCKET_LAUNCHER] = 1;
    p().powers[PW_INVULNERABILITY] = 500;
    ST_Tick();
    EXPECT_EQ(statusBarFace.index, ST_GODFACE);
    p().powers[PW_INVULNERABILITY] = 0;
    // The bonus count is still 6, so the grin would start here if the launcher still counted as
    // new. The tick under invulnerability has already recorded it.
    ST_Tick();
    EXPECT_NE(statusBarFace.priority, 8) << "the change was taken already";
}

// The offset follows the attacker's direction less the player's facing: within 45 degrees gives 7,
// to the left 4 and to the right 3. With 100 ahead and 30 aside the angle is about 17 degrees.
// Facing south at 270 degrees with the attacker at about 174, the difference is -96, which is to
// the right.
TEST_F(StatusBar, LooksTowardTheAttacker)
{
    struct Case { BinaryAngle facing; Fixed ex, ey; int offset; } cases[] = {
        {0,         100 * FX_UNIT, 0,              7},   // straight ahead
        {0,         100 * FX_UNIT, 30 * FX_UNIT,   7},   // within 45 degrees
        {0,         0,             100 * FX_UNIT,  4},   // to the left
        {0,         0,             -100 * FX_UNIT, 3},   // to the right
        {ANG_90,    100 * FX_UNIT, 0,              3},   // facing north, attacker east
        {ANG_90,    -100 * FX_UNIT, 0,             4},
        {0xC0000000, -100 * FX_UNIT, 10 * FX_UNIT, 3},   // facing south, attacker west
    };
    for (auto &c : cases) {
        SetUp();
        body.angle = c.facing;
        enemy.x = c.ex;
        enemy.y = c.ey;
        p().attacker = &enemy;
        p().damageCount = 10;
        p().health = 95;
        ST_Tick();
        EXPECT_EQ(statusBarFace.offset, c.offset) << c.facing << " " << c.ex << " " << c.ey;
        EXPECT_EQ(statusBarFace.priority, 7);
        EXPECT_EQ(statusBarFace.count, 34);
        // The look holds for 35 tics, even while the damage fades.
        p().damageCount = 0;
        Ticks(34);
        EXPECT_EQ(statusBarFace.offset, c.offset);
        ST_Tick();
        EXPECT_EQ(statusBarFace.priority, 0);
    }
}

// More than 20 points lost in one tick gives the ouch face, offset 5; a smaller loss gives the
// ordinary look. An attacker raises the priority by one in both cases: 8 against 7, and 7 against
// 6.
TEST_F(StatusBar, OuchOnABigLoss)
{
    struct Case { bool attacker; int newHealth, priority, offset; } cases[] = {
        {true,  79, 8, 5},   // 21 lost: ouch
        {true,  80, 7, 7},   // 20 lost: just the look
        {false, 79, 7, 5},
        {false, 90, 6, 7},   // hurt by the world: grimace
    };
    for (auto &c : cases) {
        SetUp();
        enemy.x = 100 * FX_UNIT;
        // Records 100 as the previous health, against which the next tick measures the loss.
        ST_Tick();
        p().health = c.newHealth;
        p().damageCount = 100 - c.newHealth;
        p().attacker = c.attacker ? &enemy : nullptr;
        ST_Tick();
        EXPECT_EQ(statusBarFace.priority, c.priority) << c.attacker << " " << c.newHealth;
        EXPECT_EQ(statusBarFace.offset, c.offset) << c.attacker << " " << c.newHealth;
        EXPECT_EQ(statusBarFace.index, c.offset + statusBarFace.painOffset);
    }
    // Hurting oneself (a rocket) counts as no attacker.
    SetUp();
    p().attacker = &body;
    p().damageCount = 5;
    ST_Tick();
    EXPECT_EQ(statusBarFace.priority, 6);
}

TEST_F(StatusBar, RampageWhileAttackHeld)
{
    p().attackDown = 1;
    // The rampage face comes on tic 71. Until then the check is for "not 7", as the glance in use
    // may be any of three.
    Ticks(70);
    EXPECT_NE(statusBarFace.offset, 7);
    ST_Tick();
    EXPECT_EQ(statusBarFace.offset, 7);
    EXPECT_EQ(statusBarFace.priority, 5);
    for (int i = 0; i < 5; i++) {
        ST_Tick();
        EXPECT_EQ(statusBarFace.offset, 7) << "again every tic while held";
    }
    p().attackDown = 0;
    ST_Tick();
    EXPECT_EQ(statusBarFace.attackCountdown, -1);
    EXPECT_EQ(statusBarFace.priority, 0);

    // Invulnerable: the god face takes the rampage face's place.
    p().attackDown = 1;
    p().cheats = CF_GODMODE;
    // 80 tics run past the 70-tic delay, so the rampage face would have had its chance.
    for (int i = 0; i < 80; i++) {
        ST_Tick();
        EXPECT_EQ(statusBarFace.index, ST_GODFACE) << i;
    }
}

TEST_F(StatusBar, WidgetFigures)
{
    // One fraction step below -5, so the figure expected is -6: map units are rounded down, not
    // toward zero.
    body.x = -5 * FX_UNIT - 1;
    body.y = 300 * FX_UNIT;
    body.angle = ANG_90;
    p().killCount = 3;
    p().itemCount = 4;
    p().secretCount = 1;
    powerupSeconds[PW_IRONFEET] = 17;
    ST_Tick();
    EXPECT_EQ(widgetStats.x, -6);
    EXPECT_EQ(widgetStats.y, 300);
    EXPECT_EQ(widgetStats.angle, 90);
    EXPECT_EQ(widgetStats.kills, 3);
    EXPECT_EQ(widgetStats.items, 4);
    EXPECT_EQ(widgetStats.secrets, 1);
    EXPECT_EQ(widgetStats.radiationSuitSeconds, 17);
    // SetUp does not reset this array, so it is put back by hand for the tests that follow.
    powerupSeconds[PW_IRONFEET] = 0;
}

}  // namespace

namespace {

// A WAD without the bar's pictures or PLAYPAL still plays: nothing is drawn
// for the missing pictures and no palette is applied.
[[noreturn]] void PlayWithoutPictures()
{
    static const char *argv[] = {"qel-vorn", "-nogui"};
    M_SetCommandLine(2, argv);
    W_ResetForTest();
    Z_InitForTest(1 << 20);
    V_ResetForTest();
    std::string dir = TMP_MakeDir("stbar-empty");
    WadWriter wad;
    WADW_AddLump(wad, "STTNUM0", Solid(1, 1, BIG));
    if (!WADW_WriteFile(wad, dir + "/e.wad") || W_AddWadFile((dir + "/e.wad").c_str()) == nullptr)
        exit(2);
    ST_Init();
    memset(players, 0, sizeof players);
    memset(ScreenBuffer, 0, SCREENBYTES);
    // Damage 10 calls for palette 3, so the tick has a change to make with no PLAYPAL to take it
    // from.
    players[0].damageCount = 10;
    ST_ResetForPlayer();
    ST_Tick();
    ST_Draw();
    // The zeroed player has health 0, whose one digit lands at column 76 with colour 10. The
    // second pixel is the bar's corner, which stays 0 without STBAR.
    fprintf(stderr, "drawn %d %d\n", ScreenBuffer[171 * SCREENWIDTH + 76], ScreenBuffer[168 * SCREENWIDTH]);
    TMP_RemoveTree(dir);
    exit(0);
}

TEST(StatusBarMissingData, PlaysWithoutPicturesOrPalette)
{
    // The child process has its own memory, so its resets of the zone, directory and screen do not
    // reach other tests. Both the exit code and the text on stderr have to match.
    EXPECT_EXIT(PlayWithoutPictures(), ::testing::ExitedWithCode(0), "drawn 10 0");
}

}  // namespace
