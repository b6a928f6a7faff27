// Visplanes and flat spans: the visplane limits of both limit sets on small
// staircase levels, the abandoned frame when every record is in use and the
// normal frame after it, plane sharing and splitting, and spans that stay on
// the screen and inside their flat.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "iwad_art.h"
#include "map_builder.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "d_mode.h"
#include "d_player.h"
#include "deh_str.h"
#include "g_game.h"
#include "level_fixture.h"
#include "m_argv.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "qel_diagnostics.h"
#include "qel_limits.h"
#include "r_bsp.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_draw.h"
#include "r_main.h"
#include "r_plane.h"
#include "r_segs.h"
#include "v_video.h"
#include "w_wad.h"
#include "z_zone.h"

namespace {

const auto FATAL = testing::ExitedWithCode(255);
constexpr uint8_t MARK = 0xEE;   // what the screen holds where nothing was drawn

// The viewer's room (floor 0, ceiling 1200) across x -8192..8192, with
// `steps` steps to the north, 12 units deep, that rise from far below the eye
// by one unit each; the first `ceilings` of them lower the ceiling by one
// unit each, the rest keep the last ceiling. Every distinct floor and ceiling
// height seen is one visplane; no step hides the next.
MapLevel Staircase(int steps, int ceilings)
{
    MapBuilder mb;
    MapSector room;
    room.floor = 0;
    room.ceiling = 1200;
    MB_AddRect(mb, room, -8192, 0, 8192, 128);
    int ceiling = 1100;
    for (int i = 0; i < steps; i++) {
        MapSector step = room;
        step.floor = -(steps + 10) + i;
        if (i < ceilings)
            ceiling = 1100 - i;
        step.ceiling = ceiling;
        MB_AddRect(mb, step, -8192, 128 + 12 * i, 8192, 128 + 12 * (i + 1));
    }
    MB_AddThing(mb, 0, 64, 90, 1);
    return LF_BuildLevel(mb);
}

// Flats of one texel value each (SHORT is 100 bytes long), so a drawn pixel
// shows which flat and which light it came from.
constexpr uint8_t FLOOR_TEXEL = 1, CEIL_TEXEL = 2, SHORT_TEXEL = 7;

class Planes : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        LF_ResetGame(48 << 20, {"-nogui"});
        dir = TMP_MakeDir("rplane");
        LF_StartSinglePlayer();
        qel_hom_effect = 0;
        qel_vanilla_limits = 0;
    }
    void TearDown() override
    {
        W_ResetForTest();
        TMP_RemoveTree(dir);
        LF_RestoreRenderDefaults();
    }

    // The project's textures, the flats above and the level as MAP01; the
    // renderer started with the full 320 x 200 view and the level set up.
    // Without a level the view looks north from the origin at height 41.
    void Load(const MapLevel *level)
    {
        WadWriter wad;
        LF_AddPaletteAndTextures(wad);
        WADW_AddMarker(wad, "F_START");
        WADW_AddLump(wad, "FLOOR1", Bytes(4096, FLOOR_TEXEL));
        WADW_AddLump(wad, "CEIL1", Bytes(4096, CEIL_TEXEL));
        WADW_AddLump(wad, "F_SKY1", Bytes(4096, 3));
        WADW_AddLump(wad, "SHORT", Bytes(100, SHORT_TEXEL));
        WADW_AddMarker(wad, "F_END");
        WADW_AddMarker(wad, "S_START");
        WADW_AddMarker(wad, "S_END");
        if (level)
            MB_AddToWad(wad, "MAP01", *level);
        ASSERT_TRUE(LF_WriteAndAddWad(wad, dir + "/levels.wad"));
        LF_StartRendererQuietly(level != nullptr);
        skyFlatNumber = R_FlatNumForName("F_SKY1");
        skyTexture = R_TextureNumForName("SKY1");
        if (level) {
            ASSERT_TRUE(LF_PlaceEye(41));
            LF_PutAwayWeapon();   // the art WAD here has no sprites
        } else {
            renderView.x = renderView.y = 0;
            renderView.z = 41 * FX_UNIT;
            renderView.angle = ANG_90;
            renderView.extraLight = 0;
            renderView.fixedColormap = nullptr;
        }
        memset(ScreenBuffer, MARK, SCREENBYTES);
        LF_RecordPixelOwners();
    }

    void Limits(int vanilla)
    {
        qel_vanilla_limits = vanilla;
        QEL_SetEngineLimits("VORN+");
    }

    static void ClearCritical()
    {
        players[0].criticalPrefix = players[0].criticalText = nullptr;
        players[0].criticalTics = 0;
    }
    // One frame over a marked screen; true when it was not abandoned.
    bool Render()
    {
        memset(ScreenBuffer, MARK, SCREENBYTES);
        ClearCritical();
        return R_RenderOneView(&players[0]);
    }

    // Takes records up to count with surfaces no level here has.
    static void FillVisplanes(int count)
    {
        for (int i = visplaneCount; i < count; i++) {
            visplanes[i] = Visplane{};
            visplanes[i].height = (5000 + i) * FX_UNIT;
            visplanes[i].minX = MAXVIEWWIDTH;
            visplanes[i].maxX = -1;
        }
        visplaneCount = count;
    }

    static int Visplanes() { return EngineLimits.planesCreated + EngineLimits.planesSplit; }
    // Pixels a plane drew, and pixels something else drew.
    static int PlanePixels()
    {
        int drawn = 0;
        for (int i = 0; i < SCREENBYTES; i++)
            drawn += pixelOwners[i] != nullptr;
        return drawn;
    }
    static int OtherPixels()
    {
        int drawn = 0;
        for (int i = 0; i < SCREENBYTES; i++)
            drawn += pixelOwners[i] == nullptr && ScreenBuffer[i] != MARK;
        return drawn;
    }
    static std::string Critical()
    {
        const PlayerRecord &p = players[0];
        if (p.criticalTics == 0)
            return "";
        return std::string(p.criticalPrefix) + " " + p.criticalText;
    }
    static uint8_t Pixel(int x, int y) { return ScreenBuffer[y * SCREENWIDTH + x]; }
};

TEST_F(Planes, VisplaneLimitOfEachSet)
{
    struct Case {
        int vanilla, steps, ceilings, planes;
        const char *message;
    } cases[] = {
        {1, 63, 63, 128, ""},
        {1, 64, 63, 129, "R_DrawPlanes: visplane overflow (VANILLA crashes here)"},
        {0, 511, 511, 1024, ""},
        {0, 512, 511, 1025, "R_DrawPlanes: visplane overflow (VORN+ crashes here)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.planes << " visplanes, vanilla " << c.vanilla);
        MapLevel level = Staircase(c.steps, c.ceilings);
        Load(&level);
        Limits(c.vanilla);
        EXPECT_TRUE(Render());
        EXPECT_EQ(Visplanes(), c.planes);
        EXPECT_EQ(EngineLimits.planesSplit, 0);
        EXPECT_EQ(Critical(), c.message);
        // Over the limit no floor or ceiling is drawn; the walls still are.
        if (*c.message)
            EXPECT_EQ(PlanePixels(), 0);
        else
            EXPECT_GT(PlanePixels(), SCREENBYTES / 4);
        EXPECT_GT(OtherPixels(), 0);
        EXPECT_EQ(drawSegCount, c.steps + 1);
        W_ResetForTest();
        Z_InitForTest(48 << 20);
    }
}

TEST_F(Planes, DrawsegLimitComesBeforeTheVisplaneLimit)
{
    // 301 wall ranges and 303 visplanes: over both vanilla limits.
    MapLevel level = Staircase(300, 0);
    Load(&level);
    Limits(1);
    EXPECT_TRUE(Render());
    EXPECT_EQ(EngineLimits.wallRanges, 301);
    EXPECT_EQ(drawSegCount, 256);
    EXPECT_EQ(Critical(), "R_DrawPlanes: drawsegs overflow (VANILLA crashes here)");
    EXPECT_EQ(PlanePixels(), 0);

    Limits(0);
    EXPECT_TRUE(Render());
    EXPECT_EQ(drawSegCount, 301);
    EXPECT_EQ(Visplanes(), 303);
    EXPECT_EQ(Critical(), "");
    EXPECT_GT(PlanePixels(), SCREENBYTES / 4);
}

TEST_F(Planes, FullVisplaneArrayAbandonsTheFrameAndTheNextFrameIsWhole)
{
    MapLevel level = Staircase(10, 10);
    Load(&level);
    Limits(0);
    ASSERT_TRUE(Render());
    const int whole = Visplanes(), planePixels = PlanePixels();
    ASSERT_EQ(whole, 22);

    // The same frame with all but three records taken: the walk makes the
    // room's two planes and the first step's floor, then finds none left.
    QEL_ResetFrameCounters(0);
    R_PrepareView(&players[0]);
    R_ResetClipRanges();
    R_ResetDrawSegs();
    R_ResetPlanes();
    FillVisplanes(MAXVISPLANES - 3);
    ClearCritical();
    EXPECT_FALSE(R_WalkBspNode(numNodes - 1));
    EXPECT_TRUE(frameAbandoned);
    EXPECT_EQ(visplaneCount, MAXVISPLANES);
    EXPECT_EQ(Critical(), "R_FindPlane: critical visplane overflow!");
    EXPECT_EQ(players[0].criticalTics, 2);
    EXPECT_EQ(drawSegCount, 1);   // the room's wall range was stored before
    EXPECT_EQ(R_FindPlane(1 * FX_UNIT, 0, 0, nullptr, nullptr), nullptr);

    // The next frame starts from scratch and is drawn whole.
    EXPECT_TRUE(Render());
    EXPECT_FALSE(frameAbandoned);
    EXPECT_EQ(Visplanes(), whole);
    EXPECT_EQ(Critical(), "");
    EXPECT_EQ(PlanePixels(), planePixels);
}

TEST_F(Planes, SplittingWithEveryRecordInUseAbandonsTheFrame)
{
    Load(nullptr);
    R_ResetPlanes();
    Visplane *plane = R_FindPlane(0, 0, 160, nullptr, nullptr);
    ASSERT_NE(plane, nullptr);
    plane = R_CheckPlane(plane, 10, 20, nullptr, nullptr);
    R_PlaneTop(plane, 15) = 100;
    R_PlaneBottom(plane, 15) = 120;
    FillVisplanes(MAXVISPLANES);
    ClearCritical();
    EXPECT_EQ(R_CheckPlane(plane, 15, 30, nullptr, nullptr), nullptr);
    EXPECT_TRUE(frameAbandoned);
    EXPECT_EQ(Critical(), "R_CheckPlane: critical visplane overflow!");
    EXPECT_EQ(plane->minX, 10);   // nothing written
    EXPECT_EQ(plane->maxX, 20);
    R_ResetPlanes();
    EXPECT_FALSE(frameAbandoned);
    EXPECT_EQ(visplaneCount, 0);
}

TEST_F(Planes, EqualSurfacesShareAPlaneUntilTheirColumnsOverlap)
{
    Load(nullptr);
    QEL_ResetFrameCounters(0);
    R_ResetPlanes();
    const Seg *seg = reinterpret_cast<const Seg *>(&visplanes);   // only kept, never read
    Visplane *floor = R_FindPlane(-8 * FX_UNIT, 0, 160, nullptr, nullptr);
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(floor->origin, 1);
    EXPECT_EQ(floor->minX, 320);
    EXPECT_EQ(floor->maxX, -1);
    // Seg and subsector are not compared.
    EXPECT_EQ(R_FindPlane(-8 * FX_UNIT, 0, 160, seg, nullptr), floor);
    EXPECT_NE(R_FindPlane(-8 * FX_UNIT, 0, 144, nullptr, nullptr), floor);
    EXPECT_NE(R_FindPlane(-8 * FX_UNIT, 1, 160, nullptr, nullptr), floor);

    // A sky ceiling at any height and light is the one sky plane.
    Visplane *sky = R_FindPlane(300 * FX_UNIT, skyFlatNumber, 200, nullptr, nullptr);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->height, 0);
    EXPECT_EQ(sky->lightLevel, 0);
    EXPECT_EQ(R_FindPlane(90 * FX_UNIT, skyFlatNumber, 96, nullptr, nullptr), sky);

    // Columns not covered yet widen the plane; covered ones split off a new one.
    EXPECT_EQ(R_CheckPlane(floor, 0, 99, seg, nullptr), floor);
    R_PlaneTop(floor, 50) = 150;
    R_PlaneBottom(floor, 50) = 199;
    EXPECT_EQ(R_CheckPlane(floor, 200, 319, seg, nullptr), floor);
    EXPECT_EQ(floor->minX, 0);
    EXPECT_EQ(floor->maxX, 319);
    const int split_before = EngineLimits.planesSplit;
    Visplane *split = R_CheckPlane(floor, 40, 60, seg, nullptr);
    ASSERT_NE(split, floor);
    EXPECT_EQ(split->origin, 0);
    EXPECT_EQ(split->seg, seg);
    EXPECT_EQ(split->height, floor->height);
    EXPECT_EQ(split->flat, floor->flat);
    EXPECT_EQ(split->lightLevel, floor->lightLevel);
    EXPECT_EQ(split->minX, 40);
    EXPECT_EQ(split->maxX, 60);
    EXPECT_EQ(R_PlaneTop(split, 50), PLANE_NO_ROW);
    EXPECT_EQ(EngineLimits.planesSplit, split_before + 1);
    EXPECT_EQ(EngineLimits.planesCreated, 4);
}

TEST_F(Planes, FullWidthPlaneIsClosedAtBothEdges)
{
    Load(nullptr);
    R_ResetPlanes();
    Visplane *floor = R_FindPlane(0, R_FlatNumForName("FLOOR1"), 255, nullptr, nullptr);
    ASSERT_NE(floor, nullptr);
    floor = R_CheckPlane(floor, 0, 319, nullptr, nullptr);
    for (int x = 0; x < SCREENWIDTH; x++) {
        R_PlaneTop(floor, x) = uint16_t(150 + x % 7);
        R_PlaneBottom(floor, x) = 199;
    }
    // Stale rows in the spare entries must not open spans past the edges.
    R_PlaneTop(floor, -1) = R_PlaneTop(floor, 320) = 120;
    R_PlaneBottom(floor, -1) = R_PlaneBottom(floor, 320) = 199;
    R_DrawPlanes();
    for (int x = 0; x < SCREENWIDTH; x++) {
        for (int y = 0; y < SCREENHEIGHT; y++) {
            bool covered = y >= 150 + x % 7;
            ASSERT_EQ(Pixel(x, y) != MARK, covered) << x << ", " << y;
        }
    }
    // Each row is lit by its distance.
    for (int y : {150, 199}) {
        const int step = FX_Multiply(41 * FX_UNIT, ySlope[y]) >> LIGHTZSHIFT;
        EXPECT_EQ(Pixel(0, y), planeLights[15][step][FLOOR_TEXEL]) << y;
    }
}

TEST_F(Planes, ShortFlatIsDrawnPaddedWithIndexZero)
{
    Load(nullptr);
    renderView.fixedColormap = colormaps[0];
    R_ResetPlanes();
    Visplane *floor = R_FindPlane(-100 * FX_UNIT, R_FlatNumForName("SHORT"), 160, nullptr, nullptr);
    ASSERT_NE(floor, nullptr);
    floor = R_CheckPlane(floor, 0, 319, nullptr, nullptr);
    for (int x = 0; x < SCREENWIDTH; x++) {
        R_PlaneTop(floor, x) = 101;
        R_PlaneBottom(floor, x) = 199;
    }
    R_DrawPlanes();
    int texels = 0, padding = 0;
    for (int y = 101; y < SCREENHEIGHT; y++) {
        for (int x = 0; x < SCREENWIDTH; x++) {
            uint8_t p = Pixel(x, y);
            ASSERT_TRUE(p == colormaps[0][SHORT_TEXEL] || p == colormaps[0][0]) << x << ", " << y;
            texels += p == colormaps[0][SHORT_TEXEL];
            padding += p == colormaps[0][0];
        }
    }
    EXPECT_GT(texels, 0);
    EXPECT_GT(padding, texels);   // 100 of the 4096 texels are the lump's
}

TEST_F(Planes, SkyIsDrawnFullBrightFromTheSkyTexture)
{
    Load(nullptr);
    renderView.extraLight = 0;
    R_ResetPlanes();
    Visplane *sky = R_FindPlane(128 * FX_UNIT, skyFlatNumber, 0, nullptr, nullptr);
    ASSERT_NE(sky, nullptr);
    sky = R_CheckPlane(sky, 0, 319, nullptr, nullptr);
    for (int x = 0; x < SCREENWIDTH; x++) {
        R_PlaneTop(sky, x) = 0;
        R_PlaneBottom(sky, x) = 40;
    }
    R_DrawPlanes();
    // Full view: one sky texel row per screen row, the sky's middle at the centre row.
    for (int x : {0, 100, 160, 319}) {
        const uint8_t *column = R_GetTextureColumn(skyTexture, int32_t((ANG_90 + xToViewAngle[x]) >> 22));
        for (int y : {0, 17, 40})
            EXPECT_EQ(Pixel(x, y), colormaps[0][column[y]]) << x << ", " << y;
        EXPECT_EQ(Pixel(x, 41), MARK);
    }
}

TEST_F(Planes, SpanRowsStayInsideTheView)
{
    Load(nullptr);
    R_ResetPlanes();
    Visplane *floor = R_FindPlane(0, R_FlatNumForName("FLOOR1"), 160, nullptr, nullptr);
    ASSERT_NE(floor, nullptr);
    floor = R_CheckPlane(floor, 0, 319, nullptr, nullptr);
    for (int x = 0; x < SCREENWIDTH; x++)
        R_PlaneTop(floor, x) = R_PlaneBottom(floor, x) = 199;
    R_DrawPlanes();
    EXPECT_NE(Pixel(0, 199), MARK);
    EXPECT_NE(Pixel(319, 199), MARK);
    EXPECT_EQ(Pixel(0, 198), MARK);

    // Rows 200 and -1, or columns off the view, are refused before anything is drawn.
    EXPECT_EXIT(R_MapPlane(200, 0, 10, floor), FATAL, "R_MapPlane: 0, 10 at 200");
    EXPECT_EXIT(R_MapPlane(-1, 0, 10, floor), FATAL, "R_MapPlane: 0, 10 at -1");
    EXPECT_EXIT(R_MapPlane(5, 10, 320, floor), FATAL, "R_MapPlane: 10, 320 at 5");
    EXPECT_EXIT(R_EmitPlaneSpans(5, 200, 200, PLANE_NO_ROW, PLANE_NO_ROW, floor), FATAL, "R_MapPlane: 0, 4 at 200");

    // A reduced view: its height is the first row off it.
    R_RequestViewSize(10, 0);
    R_ApplyViewSize();
    R_ResetPlanes();
    EXPECT_EXIT(R_MapPlane(168, 0, 10, floor), FATAL, "R_MapPlane: 0, 10 at 168");
}

}   // namespace
