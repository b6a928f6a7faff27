/*
 * Draws the game's text widgets into the screen buffer and reads them back as text, place and
 * colour. The font from GlyphPatch and the tables filled by Reset make the pixels carry a
 * character code and a colour number, which Text and ColorAt decode. The Widgets fixture loads
 * that font for each test; the table-driven tests set globals for a case, draw, and mostly hand
 * the expected pieces to ExpectExactly, which wipes what it has checked. The last test does
 * without the fixture and builds a small world of its own.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "level_fixture.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "am_map.h"
#include "ct_chat.h"
#include "d_loop.h"
#include "d_player.h"
#include "g_game.h"
#include "hu_widgets.h"
#include "i_video.h"
#include "m_argv.h"
#include "m_menu.h"
#include "p_anim.h"
#include "p_globals.h"
#include "p_inter.h"
#include "p_mobj.h"
#include "p_plats.h"
#include "p_setup.h"
#include "p_spec.h"
#include "p_switch.h"
#include "p_tick.h"
#include "qel_limits.h"
#include "qel_playmodes.h"
#include "r_data.h"
#include "r_plane.h"
#include "tables.h"
#include "v_video.h"
#include "w_wad.h"
#include "z_zone.h"

namespace {

constexpr Fixed U = FX_UNIT;

// Every glyph of the test font is 4 x 2: row 0 holds the character's code,
// row 1 the marker byte that the colour tables turn into 128 + table number.
// So the screen reads back as text with its colour, 4 pixels a character.
constexpr uint8_t MARK = 200;
// Stands for "no colour table", both as an argument to HU_DrawText and as a result of ColorAt.
constexpr int32_t NONE = -1;

// Builds a picture in the patch format: width, height and two zero offsets, then one 32-bit offset
// per column, then the columns. All four columns are alike, so the leftmost pixel of a glyph is
// enough to identify it.
Bytes GlyphPatch(uint8_t code)
{
    Bytes out;
    WADW_Put16(out, 4);
    WADW_Put16(out, 2);
    WADW_Put16(out, 0);
    WADW_Put16(out, 0);
    // The header takes 8 bytes and the four offsets 16, and each column is 7 bytes long, so the
    // columns start at 24, 31, 38 and 45.
    for (int32_t c = 0; c < 4; c++)
        WADW_Put32(out, 8 + 16 + c * 7);
    for (int32_t c = 0; c < 4; c++) {
        // One post: top row 0, length 2, a padding byte, the two pixels, another padding byte, and
        // 0xFF to end the column.
        const uint8_t post[] = {0, 2, 0, code, MARK, 0, 0xFF};
        WADW_PutBytes(out, post, sizeof(post));
    }
    return out;
}

// One table per text colour. Each leaves every byte but MARK as it is, so a translated glyph keeps
// its readable character code in row 0.
uint8_t test_tables[NUM_TEXT_COLORS][256];

// The text of the 4-pixel cells from x on row y, trailing blanks dropped.
std::string Text(int32_t x, int32_t y, int32_t cells = 80)
{
    // Samples one pixel per cell, the left one of row y, so x must be the exact start of a glyph.
    // With x one pixel too small, the first sample falls before the text.
    std::string s;
    for (int32_t i = 0; i < cells && x + 4 * i < SCREENWIDTH; i++) {
        uint8_t v = ScreenBuffer[y * SCREENWIDTH + x + 4 * i];
        s += v == 0 ? ' ' : char(v);
    }
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The colour table of the glyph at (x, y): NONE when drawn untranslated.
int32_t ColorAt(int32_t x, int32_t y)
{
    // The marker lies one row below the character code. A pixel of 128 + 3 gives table 3; an
    // undrawn pixel of 0 gives -128, which matches neither NONE nor a table.
    uint8_t v = ScreenBuffer[(y + 1) * SCREENWIDTH + x];
    return v == MARK ? NONE : v - 128;
}

// A value other than 0 lets a test see pixels that were painted black, which a cleared screen
// would hide.
void ClearScreen(uint8_t value = 0)
{
    memset(ScreenBuffer, value, SCREENBYTES);
}

bool ScreenIsEmpty()
{
    for (int32_t i = 0; i < SCREENBYTES; i++)
        if (ScreenBuffer[i] != 0)
            return false;
    return true;
}

// One drawn piece: its text at (x, y), all in one colour.
struct Piece {
    int32_t     x, y;
    std::string text;
    // A colour table number, or NONE for text drawn without translation.
    int32_t     color;
};

// Checks each piece and wipes it; then nothing else may be on the screen.
void ExpectExactly(const std::vector<Piece> &pieces, const std::string &what)
{
    // Pieces are checked and wiped one at a time, so two on the same row may touch as long as they
    // don't overlap.
    for (const Piece &p : pieces) {
        int32_t cells = int32_t(p.text.size());
        // Text drops trailing blanks, so the expected string loses them too: "TIME " is compared
        // as "TIME". For a text of blanks alone, npos + 1 wraps to 0 and the whole string is
        // erased.
        EXPECT_EQ(Text(p.x, p.y, cells), std::string(p.text).erase(p.text.find_last_not_of(' ') + 1))
            << what << " at (" << p.x << "," << p.y << ")";
        for (int32_t i = 0; i < cells; i++) {
            // A blank leaves no marker pixel, so it has no colour to compare.
            if (p.text[i] == ' ')
                continue;
            EXPECT_EQ(ColorAt(p.x + 4 * i, p.y), p.color) << what << ": colour of '" << p.text << "'";
        }
        // Clears the two glyph rows over the full width of the piece, 4 pixels a character. Any
        // stray pixel outside that area survives and fails the last check.
        for (int32_t row = p.y; row < p.y + 2; row++)
            memset(ScreenBuffer + row * SCREENWIDTH + p.x, 0, 4 * cells);
    }
    EXPECT_TRUE(ScreenIsEmpty()) << what << ": more was drawn";
}

class Widgets : public ::testing::Test {
protected:
    std::string dir;

    // The font is written to a real WAD file, added and hashed before CT_Init, and Reset comes
    // last. Each test therefore starts with the glyphs loaded and the widget settings off.
    void SetUp() override
    {
        const char *args[] = {"qel-vorn", "-nogui"};
        M_SetCommandLine(2, args);
        Z_InitForTest(4 << 20);
        W_ResetForTest();
        V_ResetForTest();
        dir = TMP_MakeDir("widgets");
        WadWriter wad;
        // Codes 33 to 95 run from '!' to '_'. Lower-case letters have no lump, so text reads back
        // properly when the drawing code has upper-cased it.
        for (int32_t c = 33; c <= 95; c++) {
            char name[9];
            snprintf(name, sizeof(name), "STCFN%03d", c);
            WADW_AddLump(wad, name, GlyphPatch(uint8_t(c)));
        }
        std::string path = dir + "/font.wad";
        ASSERT_TRUE(WADW_WriteFile(wad, path));
        ASSERT_NE(W_AddWadFile(path.c_str()), nullptr);
        W_BuildLumpHash();
        CT_Init();
        Reset();
    }

    // Game, settings and counters back to a quiet level.
    void Reset()
    {
        for (int32_t t = 0; t < NUM_TEXT_COLORS; t++) {
            for (int32_t p = 0; p < 256; p++)
                test_tables[t][p] = uint8_t(p);
            // Must follow the inner loop, which would otherwise put the plain value back at MARK.
            test_tables[t][MARK] = uint8_t(128 + t);
        }
        textColorTables = test_tables;
        qel_text_shadows = 0;

        gameFlow = GameFlowState{};
        gameFlow.gameState = GS_LEVEL;
        gameFlow.playerInGame[0] = 1;
        // This overwrites mapObject as well, so a test that needs a body has to attach it after
        // Reset.
        for (PlayerRecord &p : players)
            p = PlayerRecord{};
        // A static member, which the assignment to each player does not touch.
        PlayerRecord::messageLock = 0;
        for (int32_t &s : powerupSeconds)
            s = 0;
        menuActive = 0;
        automapActive = 0;
        gametic = 0;
        qel_widget_coords = qel_widget_playstate = qel_widget_render = 0;
        qel_widget_kis = qel_widget_time = qel_widget_powerups = qel_widget_health = 0;
        qel_uncapped_fps = 0;
        brainTargets = activeButtonCount = activePlatCount = scrollerCount = 0;
        totalKills = totalItems = totalSecrets = 0;
        levelTimer = levelTimeCount = 0;
        // The limits the tests expect, such as 16 buttons, 30 platforms and 128 sprites, belong to
        // this setting.
        qel_vanilla_limits = 1;
        QEL_SetEngineLimits(nullptr);
        QEL_ResetFrameCounters(0);
        visplaneCount = 0;
        QEL_ResetMaxVisplanes();
        ClearScreen();
    }
    void TearDown() override
    {
        textColorTables = nullptr;
        automapActive = 0;
        gameFlow = GameFlowState{};
        // The WAD state is reset before the directory holding font.wad is removed.
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }
};

TEST_F(Widgets, TextIsUpperCasedAndStopsAtTheScreenEdge)
{
    // Four cells of 4 pixels give 16: the blank advances like a glyph.
    EXPECT_EQ(HU_DrawText(0, 50, "ab c", NONE), 16);
    EXPECT_EQ(Text(0, 50), "AB C");
    EXPECT_EQ(HU_TextWidth("ab c{"), 20);   // '{' has no glyph: 4 like a blank

    // 81 glyphs: the last one would end at 324 and is not drawn.
    ClearScreen();
    HU_DrawText(0, 60, std::string(81, 'W').c_str(), HU_GREEN);
    EXPECT_EQ(Text(0, 60), std::string(80, 'W'));
    // The 80th glyph starts at 4 * 79 = 316, the last cell that fits in the 320 pixels.
    EXPECT_EQ(ColorAt(316, 60), HU_GREEN);
    EXPECT_EQ(V_CurrentTranslation, nullptr);   // the table is not left behind
}

TEST_F(Widgets, MessageIsShownForItsTicsOutsideTheLevelThenGone)
{
    struct Case {
        const char *what;
        int32_t     state, paused, menu;
        // Whether drawing the message also counts its tics down; if not, the message must stay up
        // for every frame of the test.
        bool        counts;
    } cases[] = {
        {"title screen", GS_TITLESCREEN, 0, 0, true},
        {"intermission", GS_INTERMISSION, 0, 0, true},
        {"paused level", GS_LEVEL, 1, 0, true},
        {"menu over level", GS_LEVEL, 0, 1, true},
        {"running level", GS_LEVEL, 0, 0, false},   // the world ticker counts it there
    };
    for (const Case &c : cases) {
        Reset();
        gameFlow.gameState = c.state;
        gameFlow.paused = c.paused;
        menuActive = c.menu;
        P_SetPlayerMessage(&players[0], "Picked up a clip.", 0, test_tables[HU_GREEN]);
        ASSERT_EQ(players[0].messageTics, 140) << c.what;
        int32_t shown = 0;
        // 200 frames outlast the 140 tics, so a message that counts down is seen to end and one
        // that doesn't is seen to stay.
        for (int32_t frame = 0; frame < 200; frame++) {
            ClearScreen();
            QEL_DrawPlayerMessage();
            if (!ScreenIsEmpty()) {
                shown++;
                EXPECT_EQ(Text(0, 0), "PICKED UP A CLIP.") << c.what;
                EXPECT_EQ(ColorAt(0, 0), HU_GREEN) << c.what;
            }
        }
        // The first draw already shows the message with 139 tics left and the draw that reaches 0
        // shows nothing, so 140 tics give 139 visible frames.
        EXPECT_EQ(shown, c.counts ? 139 : 200) << c.what;
        EXPECT_EQ(players[0].messageTics, c.counts ? 0 : 140) << c.what;
    }
    menuActive = 0;

    // Untranslated without a colour; nothing without a text.
    Reset();
    gameFlow.gameState = GS_TITLESCREEN;
    P_SetPlayerMessage(&players[0], "x", 0, nullptr);
    QEL_DrawPlayerMessage();
    EXPECT_EQ(ColorAt(0, 0), NONE);
    ClearScreen();
    players[0].message = nullptr;
    QEL_DrawPlayerMessage();
    EXPECT_TRUE(ScreenIsEmpty());
}

TEST_F(Widgets, CriticalMessageBlinksBelowTheMessageLine)
{
    P_SetPlayerMessage(&players[0], "Picked up a clip.", 0, nullptr);
    P_SetCriticalMessage("V_DRAWPATCH:", "BAD V_DRAWPATCH \"X\"", 2);
    // The colour follows bit 3 of gametic, so it changes every 8 tics: 0 and 7 are red, 8 and 15
    // dark red, 16 red again. The tics chosen lie on both sides of each change.
    for (int32_t tic : {0, 7, 8, 15, 16}) {
        gametic = tic;
        ClearScreen();
        QEL_DrawPlayerMessage();
        QEL_DrawCriticalMessage();
        const int32_t color = (tic & 8) ? HU_DARKRED : HU_RED;
        ExpectExactly({{0, 0, "PICKED UP A CLIP.", NONE},
                       {0, 9, "V_DRAWPATCH:", color},
                       {0, 18, "BAD V_DRAWPATCH \"X\"", color}},
                      "gametic " + std::to_string(tic));
    }

    // Nothing while a text is missing or the tics have run out.
    players[0].message = nullptr;
    players[0].criticalText = nullptr;
    ClearScreen();
    QEL_DrawCriticalMessage();
    EXPECT_TRUE(ScreenIsEmpty());
    // Both texts are set again here, so the zero duration alone has to keep the message off the
    // screen.
    P_SetCriticalMessage("A", "B", 0);
    QEL_DrawCriticalMessage();
    EXPECT_TRUE(ScreenIsEmpty());
}

TEST_F(Widgets, CounterWidgetsTextColourAndPlace)
{
    const int32_t DG = HU_DARKGREY, LG = HU_LIGHTGREY, G = HU_GREEN, Y = HU_YELLOW, R = HU_RED;
    struct Case {
        const char            *what;
        // Runs after Reset, so each case sets just what differs from a quiet level. An empty list
        // of pieces means that the screen must stay blank.
        std::function<void()>  set;
        std::vector<Piece>     expect;
    } cases[] = {
        {"coordinates",
         [] {
             // Fractions are rounded down, not toward zero: 1234.5 shows as 1234, and -56.25 as
             // -57.
             qel_widget_coords = 1;
             players[0].mapObject->x = 1234 * U + U / 2;
             players[0].mapObject->y = -56 * U - U / 4;
             players[0].mapObject->angle = ANG_90;
         },
         {{0, 27, "X:", DG}, {16, 27, "1234", G}, {0, 36, "Y:", DG}, {16, 36, "-57", G},
          {0, 45, "ANG:", DG}, {32, 45, "90", G}}},
        {"coordinates only with the automap, automap off", [] { qel_widget_coords = 2; }, {}},
        {"coordinates only with the automap, automap on",
         [] {
             qel_widget_coords = 2;
             automapActive = 1;
         },
         {{0, 27, "X:", DG}, {16, 27, "0", G}, {0, 36, "Y:", DG}, {16, 36, "0", G},
          {0, 45, "ANG:", DG}, {32, 45, "0", G}}},
        {"play state 1 without brain targets", [] { qel_widget_playstate = 1; },
         {{0, 66, "BTN:", DG}, {32, 66, "0/16", G}, {0, 75, "PLT:", DG}, {32, 75, "0/30", G},
          {0, 84, "ANI:", DG}, {32, 84, "0/64", G}}},
        {"play state 1 with brain targets",
         [] {
             // A counter that reaches its limit gets a light grey label and a yellow number, as
             // 32/32 does. The BRN row is left out without targets, but the rows below it keep
             // their places.
             qel_widget_playstate = 1;
             brainTargets = 32;
             scrollerCount = 65;
         },
         {{0, 57, "BRN:", LG}, {32, 57, "32/32", Y}, {0, 66, "BTN:", DG}, {32, 66, "0/16", G},
          {0, 75, "PLT:", DG}, {32, 75, "0/30", G}, {0, 84, "ANI:", LG}, {32, 84, "65/64", Y}}},
        {"play state 2: at the limit hidden, over it blinking",
         [] {
             // 16 of 16 buttons stays hidden, while 31 of 30 platforms shows: in this mode the
             // counter must exceed its limit.
             qel_widget_playstate = 2;
             activeButtonCount = 16;
             activePlatCount = 31;
         },
         {{0, 75, "PLT:", LG}, {32, 75, "31/30", Y}}},
        {"play state 2, second blink phase",
         [] {
             // The same counter as in the case before, 8 tics later: the label turns dark grey and
             // the number red.
             qel_widget_playstate = 2;
             activePlatCount = 31;
             gametic = 8;
         },
         {{0, 75, "PLT:", DG}, {32, 75, "31/30", R}}},
        {"render 2: a counter at its limit shows",
         [] {
             // Unlike the play state rows, a render counter shows as soon as it equals its limit.
             // The solid segments, at 31 of 32, are one short and stay hidden.
             qel_widget_render = 2;
             EngineLimits.visspritesDrawn = 128;
             EngineLimits.solidSegs = 31;
         },
         {{0, 115, "SPR:", LG}, {32, 115, "128/128", Y}}},
        {"render 1: every row, PLN in three pieces",
         [] {
             // The planes are the sum of created and split, 10 + 2 = 12. The first piece has 13
             // characters, so the maximum starts at 32 + 52 = 84 and the bracket at 96. The
             // maximum is coloured by its own value: 130 is over the limit though 12 is not.
             qel_widget_render = 1;
             EngineLimits.solidSegs = 33;
             EngineLimits.wallRanges = 10;
             EngineLimits.openingsUsed = 900;
             EngineLimits.planesCreated = 10;
             EngineLimits.planesSplit = 2;
             maxVisplanes.count = 130;
         },
         {{0, 115, "SPR:", DG}, {32, 115, "0/128", G}, {0, 124, "SSG:", LG}, {32, 124, "33/32", Y},
          {0, 133, "SEG:", DG}, {32, 133, "10/256", G}, {0, 142, "OPN:", DG}, {32, 142, "900/20480", G},
          {0, 151, "PLN:", DG}, {32, 151, "12/128 (MAX: ", G}, {84, 151, "130", Y}, {96, 151, ")", G}}},
        {"render 2: PLN at the limit already blinks",
         [] {
             // "128/128 (MAX: " is one character longer than in the case before, which moves the
             // maximum from 84 to 88.
             qel_widget_render = 2;
             EngineLimits.planesCreated = 128;
             maxVisplanes.count = 128;
             gametic = 8;
         },
         {{0, 151, "PLN:", DG}, {32, 151, "128/128 (MAX: ", R}, {88, 151, "128", R}, {100, 151, ")", R}}},
        {"render rows move up with the time and tally settings",
         [] {
             // Each of the two settings takes up one row of 9 pixels, so the sprite row moves from
             // 115 to 97.
             qel_widget_render = 2;
             qel_widget_time = 2;   // set, though not shown without the automap
             qel_widget_kis = 2;
             EngineLimits.visspritesDrawn = 200;
         },
         {{0, 97, "SPR:", LG}, {32, 97, "200/128", Y}}},
        {"time",
         [] {
             // At 35 tics a second this is 3725 seconds, or 1:02:05; the 34 tics left over are
             // dropped.
             qel_widget_time = 1;
             gameFlow.levelTime = 3725 * 35 + 34;
         },
         {{0, 160, "TIME ", DG}, {20, 160, "01:02:05", LG}}},
        {"deathmatch timer on the automap over the tally",
         [] {
             // The time must come from levelTimeCount, 61 seconds. The levelTime set here would
             // show as 00:47:37 if it were used instead.
             qel_widget_time = 2;
             automapActive = 1;
             gameFlow.deathmatch = 1;
             levelTimer = 1;
             levelTimeCount = 61 * 35;
             gameFlow.levelTime = 99999;
         },
         {{0, 151, "TIME ", DG}, {20, 151, "00:01:01", LG}}},
        {"tally",
         [] {
             // The colours show progress: 0 of 5 is red, 3 of 7 yellow, and 0 of 0 counts as
             // complete and is green. With the tally on row 160, the time moves up to 151.
             qel_widget_kis = 1;
             qel_widget_time = 1;
             totalKills = 5;
             totalItems = 7;
             players[0].itemCount = 3;
         },
         {{0, 151, "TIME ", DG}, {20, 151, "00:00:00", LG},
          {0, 160, "K ", DG}, {8, 160, "0/5 ", R}, {24, 160, "I ", DG}, {32, 160, "3/7 ", Y},
          {48, 160, "S ", DG}, {56, 160, "0/0 ", G}}},
        {"tally on the automap, all found",
         [] {
             // Two kills out of one still count as complete, so a count above the total stays
             // green.
             qel_widget_kis = 2;
             automapActive = 1;
             totalKills = totalItems = totalSecrets = 1;
             players[0].killCount = 2;
             players[0].itemCount = players[0].secretCount = 1;
         },
         {{0, 151, "K ", DG}, {8, 151, "2/1 ", G}, {24, 151, "I ", DG}, {32, 151, "1/1 ", G},
          {48, 151, "S ", DG}, {56, 151, "1/1 ", G}}},
        {"frags of the present players",
         [] {
             // Player 0 gets 2 + 2 - 1 = 3. The frags against player 1 count although that player
             // is absent, but no score is drawn for the absent player.
             qel_widget_kis = 1;
             gameFlow.deathmatch = 1;
             gameFlow.playerInGame[2] = 1;
             players[0].frags[0] = 1;   // a suicide counts against
             players[0].frags[1] = 2;
             players[0].frags[2] = 2;
             players[2].frags[0] = 5;
         },
         {{0, 160, "G ", G}, {8, 160, "3 ", G}, {16, 160, "B ", HU_BROWN}, {24, 160, "5 ", HU_BROWN}}},
        {"power-up timers",
         [] {
             // 1000 seconds shows as "100", three characters wide. The labels end at the same
             // column: 272 + 20 and 276 + 16 are both 292. For PW_INFRARED 30 is already red,
             // while 16 is still yellow for PW_INVISIBILITY, so its colours change at higher
             // values.
             qel_widget_powerups = 1;
             powerupSeconds[PW_INVULNERABILITY] = 1000;
             powerupSeconds[PW_INVISIBILITY] = 16;
             powerupSeconds[PW_INFRARED] = 30;
         },
         {{272, 108, "INVL:", DG}, {296, 108, "100", G}, {272, 117, "INVS:", DG}, {296, 117, "16", Y},
          {276, 135, "AMP:", DG}, {296, 135, "30", R}}},
        {"power-up colour edges",
         [] {
             // 31 and 15 lie just outside the yellow range of the ordinary timers, and 61 is green
             // for PW_INFRARED.
             qel_widget_powerups = 1;
             powerupSeconds[PW_INVULNERABILITY] = 7;
             powerupSeconds[PW_INVISIBILITY] = 31;
             powerupSeconds[PW_IRONFEET] = 15;
             powerupSeconds[PW_INFRARED] = 61;
         },
         {{272, 108, "INVL:", DG}, {296, 108, "7", R}, {272, 117, "INVS:", DG}, {296, 117, "31", G},
          {276, 126, "RAD:", DG}, {296, 126, "15", R}, {276, 135, "AMP:", DG}, {296, 135, "61", G}}},
    };
    MapObject body{};
    for (const Case &c : cases) {
        Reset();
        // The body is shared by all cases, so it is cleared to keep one case's position out of the
        // next.
        body = MapObject{};
        players[0].mapObject = &body;
        c.set();
        QEL_DrawWidgets();
        ExpectExactly(c.expect, c.what);
        // The players are global and the body is local, so the pointer must not outlast this
        // function.
        players[0].mapObject = nullptr;
    }
}

TEST_F(Widgets, FramesPerSecondAndDemoTimer)
{
    I_MeasuredFps = 60;
    QEL_DrawFPS();
    ExpectExactly({{289, 27, "60", HU_DARKGREY}, {301, 27, "FPS", HU_DARKGREY}}, "fps");

    // A second has 35 tics, a minute 2100 and an hour 126000. In the second case the 7 tics left
    // over are 7/35 of a second, shown as .20; hours appear just when there are some, and the
    // longer text starts further left.
    struct Case { int32_t tics; int32_t x; const char *text; } cases[] = {
        {0,                                257, "00:00.00"},
        {3 * 2100 + 5 * 35 + 7,            257, "03:05.20"},
        {2 * 126000 + 5 * 2100 + 10 * 35,  237, "02:05:10.00"},
    };
    for (const Case &c : cases) {
        QEL_DrawDemoTimer(c.tics);
        ExpectExactly({{c.x, 18, c.text, HU_LIGHTGREY}}, c.text);
    }
}

TEST_F(Widgets, DemoBarFillsTheBottomRows)
{
    // The length is played * 320 / total: 50 of 100 gives 160, and 150 of 100 would give 480 but
    // is held to the screen width.
    struct Case { int32_t played, total, length; } cases[] = {
        {50, 100, 160},
        {0, 100, 0},
        {150, 100, 320},   // a demo played past its stated length stays on the screen
        {5, 0, 0},         // no length: no bar
    };
    for (const Case &c : cases) {
        // The upper row of the bar is painted with 0, so the background must be another value, and
        // one that is not the 4 of the lower row either.
        ClearScreen(0xEE);
        gameFlow.demoPlayedTics = c.played;
        gameFlow.demoTotalTics = c.total;
        QEL_DrawDemoBar();
        int32_t black = 0, fours = 0, changed = 0;
        for (int32_t i = 0; i < SCREENBYTES; i++)
            changed += ScreenBuffer[i] != 0xEE;
        for (int32_t x = 0; x < SCREENWIDTH; x++) {
            black += ScreenBuffer[198 * SCREENWIDTH + x] == 0;
            fours += ScreenBuffer[199 * SCREENWIDTH + x] == 4;
        }
        EXPECT_EQ(black, c.length) << c.played << "/" << c.total;
        EXPECT_EQ(fours, c.length) << c.played << "/" << c.total;
        // Two rows of the bar's length account for every changed pixel, so nothing else on the
        // screen was touched.
        EXPECT_EQ(changed, 2 * c.length) << c.played << "/" << c.total;
        if (c.length > 0 && c.length < SCREENWIDTH) {
            EXPECT_EQ(ScreenBuffer[198 * SCREENWIDTH + c.length - 1], 0);
        }
    }
}

TEST_F(Widgets, TargetHealthByMode)
{
    // Modes 1 and 2 draw near the top, 3 and 4 near the bottom; 2 and 4 add the name. Text is
    // centred on x 160: "80/100" is 24 pixels wide and starts at 148. Green needs more than half
    // the health and yellow more than a quarter: 31 of 60 is green, 16 of 60 yellow, and 25 of 100
    // already red.
    struct Case {
        int32_t            mode, health, max;
        std::vector<Piece> expect;
    } cases[] = {
        {1, 80, 100, {{148, 18, "80/100", HU_GREEN}}},
        {2, 50, 100, {{154, 9, "IMP", HU_YELLOW}, {148, 18, "50/100", HU_YELLOW}}},
        {3, 25, 100, {{148, 152, "25/100", HU_RED}}},
        {4, 31, 60,  {{154, 144, "IMP", HU_GREEN}, {150, 152, "31/60", HU_GREEN}}},
        {4, 16, 60,  {{154, 144, "IMP", HU_YELLOW}, {150, 152, "16/60", HU_YELLOW}}},
    };
    for (const Case &c : cases) {
        qel_widget_health = c.mode;
        players[0].targetName = "IMP";
        players[0].targetHealth = c.health;
        players[0].targetMaxHealth = c.max;
        players[0].targetTics = 35;
        QEL_DrawTargetHealth();
        ExpectExactly(c.expect, "mode " + std::to_string(c.mode) + " health " + std::to_string(c.health));
    }
    // Nothing once the tics run out, nor for a target without health.
    players[0].targetTics = 0;
    QEL_DrawTargetHealth();
    players[0].targetTics = 35;
    // The tics are valid again here, so the zero health alone must suppress the display.
    players[0].targetHealth = 0;
    QEL_DrawTargetHealth();
    EXPECT_TRUE(ScreenIsEmpty());
}

TEST_F(Widgets, VisplaneMaximumRemembersWhereItWasSeen)
{
    MapObject body{};
    body.x = 10 * U;
    body.y = 20 * U;
    body.z = 30 * U;
    body.angle = ANG_90;
    players[0].mapObject = &body;
    // Reset left the maximum at 0, so 5 is a new maximum and stores the place of the body.
    visplaneCount = 5;
    QEL_DrawWidgets();
    EXPECT_EQ(maxVisplanes.count, 5);
    EXPECT_EQ(maxVisplanes.x, 10 * U);
    EXPECT_EQ(maxVisplanes.z, 30 * U);
    EXPECT_EQ(maxVisplanes.angle, ANG_90);

    // No new maximum: the place stays.
    body.x = 99 * U;
    // An equal count is not a new maximum, so the moved body must leave the stored place alone.
    visplaneCount = 5;
    QEL_DrawWidgets();
    EXPECT_EQ(maxVisplanes.x, 10 * U);

    // Uncapped frames: the place as the interpolated view was drawn.
    qel_uncapped_fps = 1;
    // Halfway through a tic, x between 0 and 99 units is 49.5 and the angle between 0 and 90
    // degrees is 45. The old y and z equal the current ones and so do not change.
    I_FractionalTic = U / 2;
    worldTickCount = 5;
    worldTickCopy = 4;
    body.interpolate = 1;
    body.oldX = 0;
    body.oldY = 20 * U;
    body.oldZ = 30 * U;
    body.oldAngle = 0;
    // Has to exceed the 5 stored before, or the interpolated place would not be recorded.
    visplaneCount = 6;
    QEL_DrawWidgets();
    EXPECT_EQ(maxVisplanes.x, 99 * U / 2);
    EXPECT_EQ(maxVisplanes.angle, ANG_90 / 2);
    qel_uncapped_fps = 0;

    QEL_ResetMaxVisplanes();
    EXPECT_EQ(maxVisplanes.count, 0);
    EXPECT_EQ(maxVisplanes.x, 0);
    players[0].mapObject = nullptr;
}

TEST(VisplaneMaximumMove, PutsTheBodyAtThePlaceOnTheDrawnFloor)
{
    TinyLevel level;
    LF_StartTinyWorld(level);
    // The drawn heights are set apart so that the checks below can tell that the body took its
    // floor and ceiling from them.
    level.sec[0].drawnFloorHeight = 8 * U;
    level.sec[0].drawnCeilingHeight = 120 * U;
    gameFlow.gameState = GS_LEVEL;
    gameFlow.playerInGame[0] = 1;
    MapObject *body = P_SpawnMapObject(0, 0, 0, 0);
    ASSERT_NE(body, nullptr);
    players[0].mapObject = body;
    body->player = &players[0];
    // Starts with momentum on every axis, so the zeros expected below prove that the move stops
    // the body.
    body->momentumX = body->momentumY = body->momentumZ = 5 * U;

    // While spectating the camera's eye is 41 units above the stored body z.
    gameFlow.spectating = 1;
    spectatorCamera = SpectatorCamera{};
    spectatorCamera.x = 100 * U;
    spectatorCamera.y = -200 * U;
    // 141 less the 41 units of eye height gives the body z of 100 expected below.
    spectatorCamera.z = 141 * U;
    spectatorCamera.angle = ANG_180;
    QEL_ResetMaxVisplanes();
    // Records the view directly, without a plane count. The body still stands at the origin, so
    // the place expected below can come just from the camera.
    QEL_RecordMaxVisplanesView();
    QEL_MoveToMaxVisplanes();

    EXPECT_EQ(body->x, 100 * U);
    EXPECT_EQ(body->y, -200 * U);
    EXPECT_EQ(body->z, 100 * U);
    EXPECT_EQ(body->angle, ANG_180);
    EXPECT_EQ(body->momentumX, 0);
    EXPECT_EQ(body->momentumY, 0);
    EXPECT_EQ(body->momentumZ, 0);
    EXPECT_EQ(body->floorHeight, 8 * U);
    EXPECT_EQ(body->ceilingHeight, 120 * U);
    EXPECT_EQ(body->interpolate, -1);
    EXPECT_EQ(body->subsector, &level.ss[0]);

    // There is no fixture to clean up here, so the globals are put back by hand before the local
    // level goes away.
    players[0].mapObject = nullptr;
    gameFlow = GameFlowState{};
    spectatorCamera = SpectatorCamera{};
}

}  // namespace
