// The automap: line clipping and the transforms as tables over a hand-set
// window; then a fixture level over the project's IWAD for the keys, the
// window's limits and the screens, each compared by hash with a reviewed
// picture in tests/data/automap (QEL_UPDATE_AUTOMAP_IMAGES=1 rewrites them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "level_fixture.h"
#include "map_builder.h"
#include "p_inter.h"
#include "screen_image.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "am_map.h"
#include "ct_chat.h"
#include "d_player.h"
#include "g_game.h"
#include "i_video.h"
#include "info.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_tick.h"
#include "r_defs.h"
#include "r_main.h"
#include "v_video.h"
#include "w_wad.h"

namespace {

constexpr int64_t UNIT = 4096;   // one map unit in map space

// The frame 320 x 168 over a window from (0, 0) with one pixel per map unit:
// the map point (u, v) units lies at frame pixel (u, 168 - v).
void UnitWindow()
{
    AMAP_ResetForTest();
    automapActive = 1;
    automap.mapToFrame = 0x100000;
    automap.frameToMap = 0x1000;
    automap.windowWidth = 320 * UNIT;
    automap.windowHeight = 168 * UNIT;
    automap.windowX2 = automap.windowWidth;
    automap.windowY2 = automap.windowHeight;
}

using Pixels = std::vector<std::pair<int, int>>;

// Draws the line (in map units) over an empty screen; the pixels set, in drawing order.
Pixels Draw(int64_t x1, int64_t y1, int64_t x2, int64_t y2)
{
    std::vector<uint8_t> screen(SCREENBYTES, 0);
    V_SetMainScreen(screen.data());
    for (int i = 0; i < SCREENBYTES; i++)
        screen[i] = 0;
    AutomapLine line = {{x1 * UNIT, y1 * UNIT}, {x2 * UNIT, y2 * UNIT}};
    AMAP_DrawMapLine(&line, 7);
    Pixels set;
    for (int i = 0; i < SCREENBYTES; i++)
        if (screen[i] == 7)
            set.push_back({i % SCREENWIDTH, i / SCREENWIDTH});
    V_SetMainScreen(nullptr);
    return set;
}

TEST(AutomapLines, ClippingToTheWindowAndTheFrame)
{
    struct Case {
        const char *what;
        int64_t x1, y1, x2, y2;
        size_t count;
        std::pair<int, int> first, last;   // the extreme pixels, left to right (top to bottom on a tie)
    } cases[] = {
        {"inside", 10, 10, 50, 10, 41, {10, 158}, {50, 158}},
        {"both ends beyond the left edge", -20, 10, -5, 100, 0, {}, {}},
        {"both ends above the top", 10, 200, 300, 190, 0, {}, {}},
        {"through the bottom-left corner, cut once", -20, -20, 40, 40, 41, {0, 167}, {40, 128}},
        {"past the corner, cut twice", -30, -10, 30, 50, 31, {0, 148}, {30, 118}},
        {"on the right and bottom edges", 319, 0, 319, 168, 168, {319, 0}, {319, 167}},
        {"across the whole frame", -1000, 84, 1000, 84, 320, {0, 84}, {319, 84}},
    };
    UnitWindow();
    for (auto &c : cases) {
        Pixels p = Draw(c.x1, c.y1, c.x2, c.y2);
        ASSERT_EQ(p.size(), c.count) << c.what;
        if (p.empty())
            continue;
        std::sort(p.begin(), p.end());
        EXPECT_EQ(p.front(), c.first) << c.what;
        EXPECT_EQ(p.back(), c.last) << c.what;
    }
}

// At the closest zoom a long line's ends lie some 150000 pixels outside the
// frame; their clipping products no longer fit 32 bits, yet the line is cut
// to the frame where it crosses it.
TEST(AutomapLines, ALongLineAtTheClosestZoomIsCutWhereItCrosses)
{
    AMAP_ResetForTest();
    automapActive = 1;
    automap.mapToFrame = 0x540000;   // the closest zoom of a 168-pixel frame
    automap.frameToMap = FX_Divide(0x10000, automap.mapToFrame);
    automap.windowWidth = ((int64_t(320) << 16) * automap.frameToMap) >> 16;
    automap.windowHeight = ((int64_t(168) << 16) * automap.frameToMap) >> 16;
    automap.windowX = -automap.windowWidth / 2;
    automap.windowY = -automap.windowHeight / 2;
    automap.windowX2 = automap.windowX + automap.windowWidth;
    automap.windowY2 = automap.windowY + automap.windowHeight;
    Pixels p = Draw(-30000, -30000, 30000, 30000);
    ASSERT_GE(p.size(), 160u);
    for (auto &xy : p)
        EXPECT_NEAR(xy.first + xy.second, 244, 2) << xy.first << "," << xy.second;   // the diagonal through the centre
}

TEST(AutomapTransforms, PointsTurnAboutTheRotateCentre)
{
    struct Case { int32_t follow, overlay; BinaryAngle rotate, view; int64_t x, y, wantX, wantY; } cases[] = {
        // follow off with overlay on: the map keeps its own angle
        {0, 1, 0, 0, 5096, 2000, 5096, 2000},
        {0, 1, ANG_90, 0, 5096, 2000, 1000, 6096},
        {0, 1, ANG_180, 0, 5096, 2000, -3096, 2000},
        {0, 1, ANG_270, 0, 5096, 2000, 1000, -2096},
        // otherwise the view's angle: facing north leaves the map as it is, facing east turns it a quarter left
        {1, 1, ANG_180, ANG_90, 5096, 2000, 5096, 2000},
        {0, 0, ANG_180, 0, 5096, 2000, 1000, 6096},
    };
    for (auto &c : cases) {
        AMAP_ResetForTest();
        automap.follow = c.follow;
        qel_automap_overlay = c.overlay;
        automap.rotateAngle = c.rotate;
        automap.rotateCentreX = 1000;
        automap.rotateCentreY = 2000;
        renderView.angle = c.view;
        AutomapPoint p = {c.x, c.y};
        AMAP_RotatePoint(&p);
        EXPECT_NEAR(p.x, c.wantX, 2) << c.rotate << " " << c.view;
        EXPECT_NEAR(p.y, c.wantY, 2) << c.rotate << " " << c.view;
    }
    qel_automap_overlay = 0;
}

// ---------------------------------------------------------------------------
// A fixture level

// A room with a raised platform, a low-ceilinged corner and a secret sector
// (special 9); a hall east of it through a teleporter line; a far room behind
// a secret-flagged line; the room's south wall is never drawn. Things: the
// player facing east, monsters, a barrel, a counted item and a shotgun.
MapLevel AutomapLevel()
{
    MapBuilder mb;
    MapSector room;
    MB_AddRect(mb, room, 0, 0, 512, 512);
    MapSector step = room;
    step.floor = 24;
    MB_AddRect(mb, step, 64, 320, 192, 448);
    MapSector low = room;
    low.ceiling = 96;
    MB_AddRect(mb, low, 320, 320, 448, 448);
    MapSector secret = room;
    secret.special = 9;
    MB_AddRect(mb, secret, 320, 64, 448, 192);
    MB_AddRect(mb, room, 512, 192, 768, 320);
    MB_AddRect(mb, room, 768, 0, 1024, 512);
    MapLineProps teleport;
    teleport.special = 39;
    MB_SetLines(mb, {512, 192}, {512, 320}, teleport);
    MapLineProps secretLine;
    secretLine.set_flags = MB_ML_SECRET;
    secretLine.set_special = false;
    MB_SetLines(mb, {768, 192}, {768, 320}, secretLine);
    MapLineProps hidden;
    hidden.set_flags = MB_ML_DONTDRAW;
    hidden.set_special = false;
    MB_SetLines(mb, {0, 0}, {512, 0}, hidden);
    MB_AddThing(mb, 448, 256, 0, 1);
    MB_AddThing(mb, 256, 256, 270, 3004);   // zombieman
    MB_AddThing(mb, 380, 380, 180, 3001);   // imp
    MB_AddThing(mb, 200, 96, 0, 2035);      // barrel
    MB_AddThing(mb, 96, 220, 0, 2014);      // health bonus, counted
    MB_AddThing(mb, 640, 256, 0, 3006);     // lost soul
    MB_AddThing(mb, 900, 400, 0, 2001);     // shotgun
    return LF_BuildLevel(mb);
}

class Automap : public ::testing::Test {
protected:
    static std::string dir;
    std::vector<uint8_t> savedDefaults;

    static void SetUpTestSuite()
    {
        dir = TMP_MakeDir("qel-amap");
        LF_ResetGame(64 << 20);
        ASSERT_NE(W_AddWadFile(LF_BuiltIwadPath(QEL_BINARY_DIR).c_str()), nullptr);
        WadWriter pwad;
        MB_AddToWad(pwad, "MAP02", AutomapLevel());
        ASSERT_TRUE(LF_WriteAndAddWad(pwad, dir + "/levels.wad"));
        LF_StartRendererQuietly(false);
        P_Init();
        CT_Init();   // the small font of the level name
        AMAP_InitSecretColor();
    }
    static void TearDownTestSuite()
    {
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }

    void SetUp() override
    {
        AMAP_ResetForTest();
        AMAP_InitSecretColor();
        qel_automap_rotate = qel_automap_overlay = qel_automap_secrets = 0;
        qel_uncapped_fps = 0;
        show_messages = 1;
        PlayerRecord::messageLock = 0;
        LF_StartSinglePlayer();
        gameFlow.map = 2;
        gameFlow.gameState = GS_LEVEL;
        LF_SetupLevelQuietly(1, 2);
        ASSERT_TRUE(LF_PlaceEye(41));
        R_PrepareView(&players[0]);   // the view the map follows
    }
    void TearDown() override
    {
        if (automapActive)
            AMAP_Close();
        AMAP_ResetForTest();
        qel_automap_rotate = qel_automap_overlay = qel_automap_secrets = 0;
        qel_uncapped_fps = 0;
        P_FlushThingTypeLookup();
    }

    static int32_t Key(int32_t type, KeyCode key)
    {
        InputEvent e = {type, key, key, key, 0};
        return AMAP_HandleEvent(&e);
    }
    static int32_t Press(KeyCode key) { return Key(EV_KEYDOWN, key); }
    static void Release(KeyCode key) { Key(EV_KEYUP, key); }
    static std::string Message() { return players[0].message ? players[0].message : ""; }

    // The view as the game draws it, then the map over it.
    static void Frame()
    {
        R_RenderOneView(&players[0]);
        AMAP_Draw();
    }
    static int64_t CentreX() { return automap.windowX + automap.windowWidth / 2; }
    static int64_t CentreY() { return automap.windowY + automap.windowHeight / 2; }

    static void ExpectImage(const char *name, uint64_t expected)
    {
        std::string failure = SI_CompareScreen(std::string(QEL_TEST_SOURCE_DIR) + "/data/automap",
                                               std::string(QEL_BINARY_DIR) + "/automap-actual", name, expected,
                                               "QEL_UPDATE_AUTOMAP_IMAGES");
        EXPECT_EQ(failure, "");
    }
};

std::string Automap::dir;

TEST_F(Automap, TheToggleKeyOpensAndClosesTheMap)
{
    EXPECT_EQ(Press('x'), 0) << "closed, only the toggle key is taken";
    EXPECT_EQ(Press(key_map_toggle), 1);
    EXPECT_EQ(automapActive, 1);
    EXPECT_EQ(CentreX(), (448 * FX_UNIT) >> 4) << "centred on the player";
    EXPECT_EQ(Press(key_map_maxzoom), 1);
    EXPECT_EQ(automap.mapToFrame, automap.minScale);
    EXPECT_EQ(Press(key_map_toggle), 1);
    EXPECT_EQ(automapActive, 0);
    EXPECT_EQ(automap.bigState, 0) << "the key's close leaves the maximum zoom";
    AMAP_Open();
    Press(key_map_maxzoom);
    AMAP_Close();
    EXPECT_EQ(automap.bigState, 1) << "the level end's close keeps it";
}

TEST_F(Automap, PanKeysMoveTheWindowOnlyWithFollowOff)
{
    AMAP_Open();
    const int64_t x = automap.windowX;
    EXPECT_EQ(Press(key_map_east), 0) << "in follow mode the game has the key";
    Frame();
    EXPECT_EQ(automap.windowX, x);

    EXPECT_EQ(Press(key_map_follow), 1);
    EXPECT_EQ(Message(), "Follow Mode OFF");
    EXPECT_EQ(Press(key_map_east), 1);
    const int64_t step = (int64_t(0x40000) * automap.frameToMap) >> 16;
    Frame();
    EXPECT_EQ(automap.windowX, x + step);
    Frame();
    EXPECT_EQ(automap.windowX, x + step) << "each frame starts from the last tic's origin";
    AMAP_Tick();
    Frame();
    EXPECT_EQ(automap.windowX, x + 2 * step);
    Release(key_map_east);
    AMAP_Tick();
    Frame();
    EXPECT_EQ(automap.windowX, x + 2 * step);
}

TEST_F(Automap, MarksTakeTheTenSlotsInTurn)
{
    AMAP_Open();
    for (int i = 0; i < 10; i++)
        Press(key_map_mark);
    EXPECT_EQ(Message(), "Marked Spot 9");
    Press(key_map_follow);
    automap.windowX += 100 * UNIT;
    Press(key_map_mark);
    EXPECT_EQ(Message(), "Marked Spot 0");
    EXPECT_EQ(automap.marks[0].x, CentreX()) << "follow off: the window centre";
    EXPECT_EQ(automap.marks[1].x, (448 * FX_UNIT) >> 4) << "follow on: the player";
    EXPECT_EQ(automap.nextMark, 1);

    // reopening on the same level keeps marks and scale; a new level clears them
    Press(key_map_zoomin);
    Frame();
    Release(key_map_zoomin);
    const int32_t scale = automap.mapToFrame;
    Press(key_map_toggle);
    AMAP_Open();
    EXPECT_EQ(automap.mapToFrame, scale);
    EXPECT_NE(automap.marks[5].x, -1);
    AMAP_Close();
    gameFlow.map = 3;
    AMAP_Open();
    EXPECT_NE(automap.mapToFrame, scale);
    EXPECT_EQ(automap.marks[5].x, -1);
    EXPECT_EQ(automap.nextMark, 0);

    Press(key_map_mark);
    Press(key_map_clearmark);
    EXPECT_EQ(Message(), "All Marks Cleared");
    EXPECT_EQ(automap.marks[0].x, -1);
}

// A mark whose digit would reach the frame's last four columns or five rows is left out.
TEST_F(Automap, MarksNearTheRightOrBottomEdgeAreNotDrawn)
{
    struct Case { int32_t fx, fy; bool drawn; } cases[] = {
        {10, 10, true}, {315, 10, true}, {316, 10, false}, {10, 162, true}, {10, 163, false}, {-1, 10, false},
    };
    AMAP_Open();
    Press(key_map_follow);
    automap.mapToFrame = 0x100000;   // one pixel a map unit
    automap.frameToMap = 0x1000;
    automap.windowWidth = 320 * UNIT;
    automap.windowHeight = 168 * UNIT;
    for (auto &c : cases) {
        Press(key_map_clearmark);
        AMAP_Draw();
        std::vector<uint8_t> before(ScreenBuffer, ScreenBuffer + SCREENBYTES);
        automap.marks[0] = {automap.windowX + (c.fx + 1) * UNIT, automap.windowY + (166 - c.fy) * UNIT};
        AMAP_Draw();
        const bool changed = memcmp(before.data(), ScreenBuffer, SCREENBYTES) != 0;
        EXPECT_EQ(changed, c.drawn) << c.fx << "," << c.fy;
    }
}

TEST_F(Automap, InDeathmatchEveryLineShowsFromTheFirstOpening)
{
    int mapped = 0;
    for (int32_t i = 0; i < numLines; i++)
        mapped += (lines[i].flags & ML_MAPPED) != 0;
    EXPECT_EQ(mapped, 0);
    gameFlow.deathmatch = 1;
    AMAP_Open();
    for (int32_t i = 0; i < numLines; i++)
        EXPECT_TRUE(lines[i].flags & ML_MAPPED) << i;
}

// Zooming and panning as far as they go: the scale stops at its limits and
// the window's centre at the level's bounds, whatever the number of frames.
TEST_F(Automap, ZoomAndPanStopAtTheirLimits)
{
    AMAP_Open();
    Press(key_map_follow);
    const int64_t cx = CentreX(), cy = CentreY();
    Press(key_map_zoomin);
    for (int i = 0; i < 300; i++)
        AMAP_Draw();
    EXPECT_EQ(automap.mapToFrame, automap.maxScale);
    EXPECT_NEAR(CentreX(), cx, 2);
    EXPECT_NEAR(CentreY(), cy, 2);
    Release(key_map_zoomin);
    EXPECT_EQ(automap.zoomMapToFrame, 0x10000);

    Press(key_map_zoomout);
    for (int i = 0; i < 300; i++)
        AMAP_Draw();
    EXPECT_EQ(automap.mapToFrame, automap.minScale);
    Release(key_map_zoomout);

    Press(key_map_east);
    Press(key_map_north);
    for (int i = 0; i < 3000; i++) {
        AMAP_Tick();
        AMAP_Draw();
    }
    EXPECT_EQ(CentreX(), automap.maxX);
    EXPECT_EQ(CentreY(), automap.maxY);
    EXPECT_EQ(automap.windowX2, automap.windowX + automap.windowWidth);
    Release(key_map_east);
    Release(key_map_north);
    Press(key_map_west);
    Press(key_map_south);
    for (int i = 0; i < 3000; i++) {
        AMAP_Tick();
        AMAP_Draw();
    }
    EXPECT_EQ(CentreX(), automap.minX);
    EXPECT_EQ(CentreY(), automap.minY);
}

TEST_F(Automap, WithInterpolationTheZoomAdvancesOncePerTic)
{
    AMAP_Open();
    qel_uncapped_fps = 1;
    worldTickCount = worldTickCopy + 1;
    const int32_t start = automap.mapToFrame;
    Press(key_map_zoomin);
    AMAP_Draw();
    const int32_t once = automap.mapToFrame;
    EXPECT_EQ(once, FX_Multiply(start, 68157));
    AMAP_Draw();
    AMAP_Draw();
    EXPECT_EQ(automap.mapToFrame, once);
    AMAP_Tick();
    AMAP_Draw();
    EXPECT_EQ(automap.mapToFrame, FX_Multiply(once, 68157));
}

static int CountColor(uint8_t color)
{
    int n = 0;
    for (int i = 0; i < SCREENBYTES; i++)
        n += ScreenBuffer[i] == color;
    return n;
}

// In a network game each present player has an arrow in the slot's colour
// (246 while invisible); in deathmatch only the viewed player's shows.
TEST_F(Automap, NetworkGameArrowsBySlot)
{
    MapObject *other = P_SpawnMapObject(400 * FX_UNIT, 300 * FX_UNIT, ONFLOORZ, MT_PLAYER);
    players[1].mapObject = other;
    other->player = &players[1];
    gameFlow.playerInGame[1] = 1;
    gameFlow.netGame = 1;
    AMAP_Open();
    struct Case { int32_t deathmatch, invisible; int first, second, invisibleArrow; } cases[] = {
        {0, 0, 1, 1, 0}, {0, 1, 1, 0, 1}, {1, 0, 1, 0, 0},
    };
    for (auto &c : cases) {
        gameFlow.deathmatch = c.deathmatch;
        players[1].powers[PW_INVISIBILITY] = c.invisible;
        AMAP_Draw();
        EXPECT_EQ(CountColor(112) > 0, c.first != 0) << c.deathmatch << c.invisible;
        EXPECT_EQ(CountColor(96) > 0, c.second != 0) << c.deathmatch << c.invisible;
        EXPECT_EQ(CountColor(246) > 0, c.invisibleArrow != 0) << c.deathmatch << c.invisible;
    }
    players[1] = PlayerRecord{};
}

TEST_F(Automap, ScreenOfTheWallsSeenSoFar)
{
    R_RenderOneView(&players[0]);   // the view marks what it shows
    AMAP_Open();
    Press(key_map_maxzoom);   // the whole level
    Frame();
    ExpectImage("seen_walls", 0x56fa786c447b7661ull);
}

TEST_F(Automap, ScreenOfTheWholeMapWithThingsGridAndSecrets)
{
    automap.revealLevel = 2;
    automap.grid = 1;
    qel_automap_secrets = 1;
    AMAP_Open();
    Press(key_map_maxzoom);   // the whole level
    Frame();
    ExpectImage("revealed_things", 0x2d9115bce7510f83ull);
}

TEST_F(Automap, ScreenTurnedWithMarksAndTheAreaMap)
{
    players[0].powers[PW_ALLMAP] = 1;
    players[0].mapObject->angle = ANG_90 + ANG_90 / 2;   // facing north-west: north-west is up
    qel_automap_rotate = 1;
    AMAP_Open();
    Press(key_map_mark);
    Press(key_map_follow);
    Press(key_map_east);
    for (int i = 0; i < 8; i++) {
        AMAP_Tick();
        Frame();
    }
    Release(key_map_east);
    Press(key_map_mark);
    Frame();
    ExpectImage("rotated_marks", 0xca2a1e893bf7d671ull);
}

TEST_F(Automap, ScreenOverTheViewInOverlayMode)
{
    automap.revealLevel = 1;
    qel_automap_overlay = 1;
    AMAP_Open();
    Press(key_map_maxzoom);   // the whole level
    Frame();
    ExpectImage("overlay", 0x504a05f49340489aull);
}

}  // namespace
