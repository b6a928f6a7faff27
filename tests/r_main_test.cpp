// The renderer's view: the angle and side routines the play simulation
// depends on bit for bit, angle interpolation, the view size tables, the
// per-frame view set-up, and whole frames of a small level.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "iwad_art.h"
#include "level_fixture.h"
#include "map_builder.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "d_loop.h"
#include "d_mode.h"
#include "d_player.h"
#include "deh_str.h"
#include "g_game.h"
#include "i_system.h"
#include "i_video.h"
#include "info.h"
#include "m_argv.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_tick.h"
#include "qel_diagnostics.h"
#include "r_bsp.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_plane.h"
#include "r_segs.h"
#include "v_video.h"
#include "w_wad.h"
#include "z_zone.h"

namespace {

constexpr Fixed U = FX_UNIT;

// ---------------------------------------------------------------------------
// Angles and sides

TEST(AngleBetweenPoints, OctantsAxesAndSmallDeltas)
{
    const BinaryAngle half = TAB_SlopeToAngle[1024];   // slope 1/2
    ASSERT_EQ(half, 316933408u);
    struct Case { Fixed dx, dy; BinaryAngle want; } cases[] = {
        {0,      0,      0},
        {U,      0,      0},
        {0,      U,      0x3FFFFFFF},           // one unit straight ahead along +y
        {-U,     0,      0x7FFFFFFF},
        {0,      -U,     0xC0000000},
        {U,      U,      0x3FFFFFFF - 0x20000000},
        {-U,     -U,     0xBFFFFFFF - 0x20000000},
        {2 * U,  U,      half},
        {U,      2 * U,  0x3FFFFFFF - half},
        {-U,     2 * U,  0x40000000 + half},
        {-2 * U, U,      0x7FFFFFFF - half},
        {-2 * U, -U,     0x80000000 + half},
        {-U,     -2 * U, 0xBFFFFFFF - half},
        {U,      -2 * U, 0xC0000000 + half},
        {2 * U,  -U,     0u - half},
        // Below 512 the slope index is 2048 whatever the numerator.
        {0,      511,    0x3FFFFFFF - 0x20000000},
        {1,      0,      0x20000000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(R_AngleBetweenPoints(0, 0, c.dx, c.dy), c.want) << c.dx << "," << c.dy;
        // Only the difference counts.
        EXPECT_EQ(R_AngleBetweenPoints(-300 * U, 1000 * U, c.dx - 300 * U, c.dy + 1000 * U), c.want)
            << c.dx << "," << c.dy;
    }
}

TEST(AngleFromView, MeasuresFromTheViewPoint)
{
    renderView.x = 100 * U;
    renderView.y = -50 * U;
    EXPECT_EQ(R_AngleFromView(100 * U, -50 * U), 0u);
    EXPECT_EQ(R_AngleFromView(100 * U, -49 * U), 0x3FFFFFFFu);
    EXPECT_EQ(R_AngleFromView(102 * U, -49 * U), TAB_SlopeToAngle[1024]);
}

TEST(PointSide, PartitionsOfEveryKind)
{
    struct Case { Fixed px, py, dx, dy, x, y; int32_t want; } cases[] = {
        {0, 0, 0, U, -U, 0, 1},          // vertical, pointing up: the left is the back
        {0, 0, 0, U, U, 0, 0},
        {0, 0, 0, -U, -U, 0, 0},
        {0, 0, 0, -U, U, 0, 1},
        {0, 0, U, 0, 0, U, 1},           // horizontal, pointing right
        {0, 0, U, 0, 0, -U, 0},
        {0, 0, -U, 0, 0, U, 0},
        {0, 0, U, U, 0, U, 1},           // diagonal: by the products
        {0, 0, U, U, U, 0, 0},
        {0, 0, U, U, -U, -2 * U, 0},
        {0, 0, U, U, -U, 5 * U, 1},      // by the signs alone
        {0, 0, U, U, U, -5 * U, 0},
        {0, 0, U, U, 3 * U, 3 * U, 1},   // on the line counts as the back
        {10 * U, 10 * U, U, U, 10 * U, 11 * U, 1},
    };
    for (const Case &c : cases) {
        BspNode node{};
        node.x = c.px;
        node.y = c.py;
        node.dx = c.dx;
        node.dy = c.dy;
        EXPECT_EQ(R_PointSideOfNode(c.x, c.y, &node), c.want) << c.dx << "," << c.dy << " at " << c.x << "," << c.y;
        Vertex v1{c.px, c.py}, v2{c.px + c.dx, c.py + c.dy};
        Seg seg{};
        seg.v1 = &v1;
        seg.v2 = &v2;
        EXPECT_EQ(R_PointSideOfSeg(c.x, c.y, &seg), c.want) << c.dx << "," << c.dy << " at " << c.x << "," << c.y;
    }
}

TEST(LerpAngle, TakesTheShortWayUnlessItIsTooLong)
{
    struct Case { BinaryAngle from, to; Fixed f; BinaryAngle want; } cases[] = {
        {0,          0xBFFFFFFF, 32768, 0x5FFFFFFF},   // direct, just under three quarters
        {0,          0xC0000000, 32768, 0xE0000000},   // backwards through the wrap
        {0xC0000000, 0,          32768, 0xE0000000},   // forwards through the wrap
        {0xF0000000, 0x10000000, 32768, 0x00000000},
        {0x10000000, 0xF0000000, 32768, 0x00000000},
        {0x10,       0,          32768, 0x8},
        {0,          3,          32768, 1},            // truncated towards zero
        {3,          0,          32768, 2},
        {0x1234,     0x1234,     40000, 0x1234},
        {100,        200,        0,     100},
        {100,        200,        65536, 200},
    };
    for (const Case &c : cases)
        EXPECT_EQ(R_LerpAngle(c.from, c.to, c.f), c.want) << std::hex << c.from << " -> " << c.to << " at " << std::dec << c.f;
}

// ---------------------------------------------------------------------------
// View size

TEST(ApplyViewSize, WindowAndCentres)
{
    struct Case {
        int32_t size, detail;
        int32_t scaled, width, height, centerX, centerY, windowX, windowY;
    } cases[] = {
        {10, 0, 320, 320, 168, 160, 84, 0, 0},
        {3,  0, 96,  96,  48,  48,  24, 112, 60},
        {11, 0, 320, 320, 200, 160, 100, 0, 0},
        {13, 0, 320, 320, 200, 160, 100, 0, 0},
        {10, 1, 320, 160, 168, 80,  84, 0, 0},
        {0,  0, 96,  96,  48,  48,  24, 112, 60},   // a damaged size is the smallest view
        {10, 7, 320, 160, 168, 80,  84, 0, 0},      // any non-zero detail is low
    };
    for (const Case &c : cases) {
        R_RequestViewSize(c.size, c.detail);
        EXPECT_EQ(renderView.sizeChanged, 1);
        R_ApplyViewSize();
        EXPECT_EQ(renderView.sizeChanged, 0);
        EXPECT_EQ(renderView.scaledWidth, c.scaled) << c.size << "/" << c.detail;
        EXPECT_EQ(renderView.width, c.width) << c.size << "/" << c.detail;
        EXPECT_EQ(renderView.height, c.height) << c.size << "/" << c.detail;
        EXPECT_EQ(renderView.centerX, c.centerX) << c.size << "/" << c.detail;
        EXPECT_EQ(renderView.centerY, c.centerY) << c.size << "/" << c.detail;
        EXPECT_EQ(renderView.centerXFrac, c.centerX << 16);
        EXPECT_EQ(renderView.centerYFrac, c.centerY << 16);
        EXPECT_EQ(renderView.projection, c.centerX << 16);
        EXPECT_EQ(renderView.windowX, c.windowX) << c.size << "/" << c.detail;
        EXPECT_EQ(renderView.windowY, c.windowY) << c.size << "/" << c.detail;
        EXPECT_EQ(weaponSpriteScale, (c.width << 16) / 320);
        EXPECT_EQ(weaponSpriteInverseScale, (320 << 16) / c.width);
        EXPECT_EQ(screenHeightArray[c.width - 1], c.height);
    }
}

TEST(ApplyViewSize, ProjectionTables)
{
    for (int32_t detail : {0, 1}) {
        R_RequestViewSize(10, detail);
        R_ApplyViewSize();
        const int32_t w = renderView.width;
        EXPECT_EQ(clipAngle, xToViewAngle[0]);
        EXPECT_GT(int32_t(clipAngle), 0);
        EXPECT_LE(clipAngle, ANG_45 + (4u << 19));
        // Mirror images around the centre, within a fine step or two.
        EXPECT_NEAR(double(int32_t(xToViewAngle[0])), -double(int32_t(xToViewAngle[w])), double(2 << 19));
        for (int32_t x = 0; x < w; x++)
            EXPECT_GE(int32_t(xToViewAngle[x]), int32_t(xToViewAngle[x + 1])) << x;
        for (int32_t i = 0; i < VIEWANGLE_ENTRIES; i++) {
            EXPECT_GE(viewAngleToX[i], 0);
            EXPECT_LE(viewAngleToX[i], w);
            if (i > 0) {
                EXPECT_LE(viewAngleToX[i], viewAngleToX[i - 1]) << i;
            }
        }
        // Straight ahead lands on the centre column; the clip angle on the edge.
        EXPECT_EQ(viewAngleToX[2048], renderView.centerX);
        EXPECT_EQ(viewAngleToX[(clipAngle + ANG_90) >> 19], 0);
        // The centre row's slope uses the full screen width, in low detail too.
        EXPECT_EQ(ySlope[84], 320 << 16);
        EXPECT_EQ(ySlope[0], ySlope[167]);
        EXPECT_GE(distScale[renderView.centerX], U);
        EXPECT_LE(distScale[renderView.centerX], U + 4);
        EXPECT_GT(distScale[0], distScale[renderView.centerX]);
    }
}

TEST(ApplyViewSize, WallLightsDimWithDistance)
{
    static ColorMap maps[34];
    ColorMap *saved = colormaps;
    colormaps = maps;
    struct Case { int32_t size, detail, light, step, map; } cases[] = {
        {10, 0, 15, 0,  0},
        {10, 0, 0,  0,  31},   // 60 clamps to the darkest map
        {10, 0, 8,  47, 5},    // 28 - (47 x 320 / 320) / 2
        {10, 1, 8,  47, 5},    // low detail scales by the full screen width
        {3,  0, 8,  1,  27},   // 28 - (320 / 96) / 2
        {3,  0, 8,  47, 0},
    };
    for (const Case &c : cases) {
        R_RequestViewSize(c.size, c.detail);
        R_ApplyViewSize();
        EXPECT_EQ(wallLights[c.light][c.step], maps[c.map]) << c.size << " " << c.light << " " << c.step;
    }
    colormaps = saved;
}

// ---------------------------------------------------------------------------
// Scale and distance from the view

TEST(WallScale, FacingWallsAndClamps)
{
    R_RequestViewSize(10, 0);
    R_ApplyViewSize();
    renderView.angle = ANG_90;
    struct Case { BinaryAngle normal; Fixed distance; int32_t detail; Fixed want; } cases[] = {
        {ANG_90,          160 * U,   0, U},            // 160 units away squarely: one texel a pixel
        {ANG_90,          160 * U,   1, 2 * U},        // the detail shift doubles it
        {ANG_90,          U,         0, 64 * U},       // too near: the largest scale
        {ANG_90,          0,         0, 64 * U},
        {ANG_90 + ANG_90, 160 * U,   0, 256},          // seen edge-on: the smallest
        {ANG_90,          32000 * U, 0, 327},
    };
    for (const Case &c : cases) {
        renderView.detailShift = c.detail;
        wallNormalAngle = c.normal;
        wallDistance = c.distance;
        EXPECT_EQ(R_WallScaleAtAngle(ANG_90), c.want) << std::hex << c.normal << std::dec << " " << c.distance;
    }
    renderView.detailShift = 0;
}

TEST(DistanceFromView, AlongAxesAndDiagonals)
{
    renderView.x = 10 * U;
    renderView.y = 20 * U;
    EXPECT_EQ(R_DistanceFromView(10 * U, 20 * U), 0);
    EXPECT_EQ(R_DistanceFromView(11 * U, 20 * U), 65537);   // the sine table's 65535 at 90 degrees
    EXPECT_EQ(R_DistanceFromView(10 * U, 19 * U), 65537);
    EXPECT_NEAR(R_DistanceFromView(13 * U, 24 * U), 5.0 * U, 0.01 * U);
    EXPECT_NEAR(R_DistanceFromView(-90 * U, -80 * U), 141.42 * U, 0.01 * 141 * U);
    // Differences beyond the map's 16-bit range wrap; the lookup stays in its table.
    renderView.x = 0;
    R_DistanceFromView(INT32_MIN, 0);
    R_DistanceFromView(0, INT32_MIN);
}

// ---------------------------------------------------------------------------
// Levels

MapSector Room(int floor = 0, int ceiling = 128)
{
    MapSector s;
    s.floor = floor;
    s.ceiling = ceiling;
    return s;
}

// Two rooms joined by an open door: west room 0, east room 1, door 2.
MapLevel TwoRooms()
{
    MapBuilder mb;
    MB_AddRect(mb, Room(), 0, 0, 256, 256);
    MB_AddRect(mb, Room(16, 144), 272, 0, 528, 256);
    MapDoorStyle door;
    MB_Door(mb, 256, 96, 272, 160, door);
    MB_AddThing(mb, 64, 128, 0, 1);
    MapLevel level;
    std::string error;
    EXPECT_TRUE(MB_Build(mb, level, &error)) << error;
    return level;
}

// The project's IWAD with the test levels over it, the renderer and the play
// simulation started once for the whole suite.
class RenderLevel : public ::testing::Test {
protected:
    static std::string dir;
    static std::string initOutput;

    static void SetUpTestSuite()
    {
        dir = TMP_MakeDir("qel-rmain");
        LF_ResetGame(48 << 20);

        std::string iwad = LF_WriteProjectIwad(dir);
        EXPECT_FALSE(iwad.empty());

        WadWriter pwad;
        MB_AddToWad(pwad, "MAP01", TwoRooms());
        WADW_AddLump(pwad, "PLAYPAL", ART_PlayPal());   // a second palette: not the stock one
        EXPECT_TRUE(WADW_WriteFile(pwad, dir + "/levels.wad"));

        EXPECT_NE(W_AddWadFile(iwad.c_str()), nullptr);
        EXPECT_NE(W_AddWadFile((dir + "/levels.wad").c_str()), nullptr);
        W_BuildLumpHash();

        qel_screen_size = 10;
        detaillevel = 0;
        testing::internal::CaptureStdout();
        R_Init();
        initOutput = testing::internal::GetCapturedStdout();
        P_Init();
        R_ApplyViewSize();
    }

    static void TearDownTestSuite()
    {
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }

    void SetUp() override
    {
        LF_StartSinglePlayer();
        qel_uncapped_fps = 0;
        singletics = 1;   // no tics are built while a frame polls the network
        renderView.angleOffset = 0;
        R_RequestViewSize(10, 0);
        R_ApplyViewSize();
        LF_SetupLevelQuietly(1, 1);
    }

    static PlayerRecord *Player() { return &players[0]; }
};

std::string RenderLevel::dir;
std::string RenderLevel::initOutput;

TEST_F(RenderLevel, InitBuildsThePlaneLightsAndReportsProgress)
{
    EXPECT_GE(initOutput.size(), 5u);
    EXPECT_EQ(initOutput.find_first_not_of('.'), initOutput.size() - 1) << initOutput;
    EXPECT_EQ(initOutput.back(), ']');
    EXPECT_FALSE(stockPalette);
    EXPECT_EQ(skyTextureMiddle, 100 * U);
    struct Case { int32_t light, step, map; } cases[] = {
        {15, 0,   0},    // 0 - 160 / 2 clamps to the brightest
        {0,  127, 31},   // 60 clamps to the darkest
        {8,  127, 28},   // scale 1: 28 - 0
        {8,  15,  23},   // scale 10: 28 - 5
    };
    for (const Case &c : cases)
        EXPECT_EQ(planeLights[c.light][c.step], colormaps[c.map]) << c.light << " " << c.step;
}

TEST_F(RenderLevel, LocateSubsectorFindsTheRoomOfAPoint)
{
    struct Case { int32_t x, y, sector; } cases[] = {
        {64, 128, 0}, {1, 1, 0}, {255, 255, 0},
        {400, 128, 1}, {527, 1, 1},
        {264, 128, 2}, {260, 100, 2},
    };
    for (const Case &c : cases) {
        Subsector *ss = R_LocateSubsector(c.x * U, c.y * U);
        ASSERT_NE(ss, nullptr);
        EXPECT_EQ(ss->sector, &sectors[c.sector]) << c.x << "," << c.y;
        // The point lies inside the subsector's convex outline: on the
        // front of every one of its segs.
        for (int32_t i = 0; i < ss->numSegs; i++)
            EXPECT_EQ(R_PointSideOfSeg(c.x * U, c.y * U, &segs[ss->firstSeg + i]), 0) << c.x << "," << c.y;
    }
    // A level without nodes is one subsector.
    const int32_t saved = numNodes;
    numNodes = 0;
    EXPECT_EQ(R_LocateSubsector(400 * U, 128 * U), &subsectors[0]);
    numNodes = saved;
}

// The descent through every node, as the lookup does without its grid.
static Subsector *DescendToSubsector(Fixed x, Fixed y)
{
    uint32_t n = static_cast<uint32_t>(numNodes - 1);
    while (!(n & NF_SUBSECTOR))
        n = nodes[n].children[R_PointSideOfNode(x, y, &nodes[n])];
    return &subsectors[n & ~static_cast<uint32_t>(NF_SUBSECTOR)];
}

// On the largest level the lookup finds what the descent finds, at the edges
// of its squares, outside the blockmap, and after an emulated overrun has
// moved the blockmap's origin.
TEST_F(RenderLevel, LocateSubsectorAgreesWithTheDescentEverywhere)
{
    LF_SetupLevelQuietly(1, 5);
    ASSERT_GT(numNodes, 1000);
    const Fixed left = blockmap.originX - 256 * U, bottom = blockmap.originY - 256 * U;
    const Fixed right = blockmap.originX + (blockmap.columns * 128 + 256) * U;
    const Fixed top = blockmap.originY + (blockmap.rows * 128 + 256) * U;
    int32_t differ = 0, points = 0;
    for (int32_t moved = 0; moved < 2; moved++) {
        const Fixed savedX = blockmap.originX;
        if (moved)
            blockmap.originX += 1000 * U;
        for (Fixed y = bottom; y < top; y += 96 * U) {
            for (Fixed x = left; x < right; x += 64 * U) {
                for (Fixed d : {Fixed(-1), Fixed(0), Fixed(1), Fixed(32 * U)}) {
                    points++;
                    differ += R_LocateSubsector(x + d, y - d) != DescendToSubsector(x + d, y - d);
                }
            }
        }
        blockmap.originX = savedX;
    }
    EXPECT_GT(points, 10000);
    EXPECT_EQ(differ, 0);
}

TEST_F(RenderLevel, PrepareViewFromTheBody)
{
    PlayerRecord *p = Player();
    MapObject *mo = p->mapObject;
    ASSERT_NE(mo, nullptr);
    mo->angle = ANG_45;
    p->viewZ = 41 * U;
    p->extraLight = 2;
    renderView.angleOffset = ANG_90;
    const int32_t before = validCount;
    R_PrepareView(p);
    EXPECT_EQ(renderView.player, p);
    EXPECT_EQ(renderView.x, mo->x);
    EXPECT_EQ(renderView.y, mo->y);
    EXPECT_EQ(renderView.z, 41 * U);
    EXPECT_EQ(renderView.angle, ANG_45 + ANG_90);
    EXPECT_EQ(renderView.sine, TAB_FineSine[(ANG_45 + ANG_90) >> 19]);
    EXPECT_EQ(renderView.cosine, TAB_FineCosine[(ANG_45 + ANG_90) >> 19]);
    EXPECT_EQ(renderView.extraLight, 2);
    EXPECT_EQ(renderView.fixedColormap, nullptr);
    EXPECT_EQ(validCount, before + 1);

    // Without a body the view stays where the last frame was.
    const Fixed x = renderView.x;
    p->mapObject = nullptr;
    R_PrepareView(p);
    EXPECT_EQ(renderView.x, x);
    EXPECT_EQ(renderView.angle, ANG_45 + ANG_90);
    p->mapObject = mo;
}

TEST_F(RenderLevel, FixedColormapsLightEveryWall)
{
    PlayerRecord *p = Player();
    struct Case { int32_t map; bool fixed; } cases[] = {
        {32, true}, {1, true}, {0, false}, {33, false}, {-5, false},   // a bad savegame value: none
    };
    for (const Case &c : cases) {
        p->fixedColormap = c.map;
        R_PrepareView(p);
        if (!c.fixed) {
            EXPECT_EQ(renderView.fixedColormap, nullptr) << c.map;
            continue;
        }
        EXPECT_EQ(renderView.fixedColormap, colormaps[c.map]) << c.map;
        EXPECT_EQ(wallLightRow, fixedWallLights);
        for (const uint8_t *row : fixedWallLights)
            EXPECT_EQ(row, colormaps[c.map]);
    }
}

// One game tic as the scheduler and the game ticker run it.
// As the game ticker does: the copy is taken before the world runs.
void RunTic(bool worldRuns)
{
    gametic++;
    worldTickCopy = worldTickCount;
    if (worldRuns)
        worldTickCount++;
}

TEST_F(RenderLevel, InterpolatesOnlyWhileTheWorldRuns)
{
    PlayerRecord *p = Player();
    MapObject *mo = p->mapObject;
    qel_uncapped_fps = 1;
    I_FractionalTic = 16384;   // a quarter of the tic
    gametic = 100;
    worldTickCount = 10;
    R_PrepareView(p);   // a frame of the tic before

    mo->interpolate = 1;
    mo->oldX = 0;
    mo->x = 64 * U;
    mo->oldY = 32 * U;
    mo->y = 32 * U;
    mo->oldAngle = 0;
    mo->angle = ANG_90;
    p->oldViewZ = 40 * U;
    p->viewZ = 48 * U;

    RunTic(true);
    R_PrepareView(p);
    EXPECT_EQ(renderView.x, 16 * U);
    EXPECT_EQ(renderView.y, 32 * U);
    EXPECT_EQ(renderView.z, 42 * U);
    EXPECT_EQ(renderView.angle, ANG_90 / 4);

    // Paused: the tic passes, the world does not run.
    RunTic(false);
    R_PrepareView(p);
    EXPECT_EQ(renderView.x, 64 * U);
    EXPECT_EQ(renderView.z, 48 * U);
    EXPECT_EQ(renderView.angle, ANG_90);

    // Without old values, or with the uncapped frame rate off, no interpolation.
    RunTic(true);
    mo->interpolate = 0;
    R_PrepareView(p);
    EXPECT_EQ(renderView.x, 64 * U);
    mo->interpolate = 1;
    qel_uncapped_fps = 0;
    R_PrepareView(p);
    EXPECT_EQ(renderView.x, 64 * U);
}

TEST_F(RenderLevel, WholeFramesDrawTheView)
{
    PlayerRecord *p = Player();
    qel_hom_effect = 2;
    V_UseMainScreen();
    memset(ScreenBuffer, 0, SCREENBYTES);
    EXPECT_TRUE(R_RenderOneView(p));
    int32_t drawn = 0;
    for (int32_t y = 0; y < renderView.height; y++)
        for (int32_t x = 0; x < renderView.scaledWidth; x++)
            drawn += ScreenBuffer[(renderView.windowY + y) * SCREENWIDTH + renderView.windowX + x] != 0;
    EXPECT_GT(drawn, renderView.height * renderView.scaledWidth * 9 / 10);
    EXPECT_GT(drawSegCount, 0);
    EXPECT_GT(visplaneCount, 0);

    // A frame given up last time leaves nothing behind: the next one is whole.
    frameAbandoned = true;
    EXPECT_TRUE(R_RenderOneView(p));
    EXPECT_FALSE(frameAbandoned);
    EXPECT_GT(drawSegCount, 0);
    qel_hom_effect = 1;
}

// A level whose nodes are a chain of 32,000 axis-aligned lines above a
// 600 x 600 blockmap: every square of the grid lies at the bottom of the
// chain. Set-up walks the chain once, not once a square.
TEST(SubsectorGrid, ALongChainOfNodesIsWalkedOnce)
{
    LF_ResetGame(32 << 20);
    LF_StartSinglePlayer();
    MapBuilder mb;
    MB_AddRect(mb, Room(), 0, 0, 256, 256);
    MB_AddThing(mb, 64, 128, 0, 1);
    MapLevel level = LF_BuildLevel(mb);

    constexpr int32_t chain = 32000;
    level.nodes.clear();
    for (int32_t i = 0; i < chain; i++) {
        for (int32_t v : {-30000, 0, 0, 1})   // a line along y, well left of the map
            WADW_Put16(level.nodes, v);
        for (int32_t k = 0; k < 8; k++)
            WADW_Put16(level.nodes, 0);
        WADW_Put16(level.nodes, i == 0 ? NF_SUBSECTOR : i - 1);   // everything lies in front
        WADW_Put16(level.nodes, NF_SUBSECTOR);
    }
    // Every cell's list starts at the header's first word, -1: empty.
    constexpr int32_t side = 600;
    level.blockmap.clear();
    for (int32_t v : {-1, 0, side, side})
        WADW_Put16(level.blockmap, v);
    for (int32_t c = 0; c < side * side; c++)
        WADW_Put16(level.blockmap, 0);

    const std::string dir = TMP_MakeDir("qel-rgrid");
    ASSERT_TRUE(LF_LoadArtLevel(level, dir + "/levels.wad"));
    ASSERT_EQ(numNodes, chain);
    ASSERT_EQ(blockmap.columns, side);

    const int64_t steps = R_BuildSubsectorGrid();
    EXPECT_GE(steps, chain);          // the whole chain, down to its subsector
    EXPECT_LE(steps, 2 * chain + 1);  // and no square walked it again
    for (int32_t y = -64; y < 32000; y += 997)
        for (int32_t x = -64; x < 32000; x += 1013)
            ASSERT_EQ(R_LocateSubsector(x * U, y * U), DescendToSubsector(x * U, y * U)) << x << "," << y;
}

}  // namespace
