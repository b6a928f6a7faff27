// Wall rendering: where a wall's rows land and which planes it marks, its
// texture columns, closed doors, sky-to-sky lines, see-through middle
// textures (the medusa column, lower unpegging), the openings buffer growing
// under stored drawsegs, and the abandoned frame when a plane cannot split.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
#include "r_things.h"
#include "v_video.h"
#include "w_wad.h"
#include "z_zone.h"

namespace {

const auto FATAL = testing::ExitedWithCode(255);
constexpr uint8_t MARK = 0xEE;   // what the screen holds where nothing was drawn
constexpr int EYE = 41;

MapSector Room(int floor, int ceiling, const char *ceilingFlat = "CEIL1")
{
    MapSector s;
    s.floor = floor;
    s.ceiling = ceiling;
    s.ceiling_flat = ceilingFlat;
    return s;
}

// Room A (x -256..256, y 0..256) with the viewer at (0, 128) facing north;
// room B north of it (y 256..512) unless b is null. The line between them
// gets the style on A's side and the line flags.
MapLevel Rooms(const MapSector &a, const MapSector *b, const MapSideStyle &style = {}, int flags = 0)
{
    MapBuilder mb;
    MB_AddRect(mb, a, -256, 0, 256, 256);
    if (b)
        MB_AddRect(mb, *b, -256, 256, 256, 512);
    MB_SetSides(mb, {-256, 256}, {256, 256}, 0, style);
    if (flags) {
        MapLineProps props;
        props.set_flags = flags;
        MB_SetLines(mb, {-256, 256}, {256, 256}, props);
    }
    MB_AddThing(mb, 0, 128, 90, 1);
    return LF_BuildLevel(mb);
}

class Walls : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        LF_ResetGame(32 << 20, {"-nogui"});
        dir = TMP_MakeDir("rsegs");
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

    // The project's textures, flats of one texel value each, the level as
    // MAP01; the full 320 x 200 view; the pixel owners recorded.
    void Load(const MapLevel &level)
    {
        WadWriter wad;
        LF_AddPaletteAndTextures(wad);
        WADW_AddMarker(wad, "F_START");
        WADW_AddLump(wad, "FLOOR1", Bytes(4096, 1));
        WADW_AddLump(wad, "CEIL1", Bytes(4096, 2));
        WADW_AddLump(wad, "F_SKY1", Bytes(4096, 3));
        WADW_AddMarker(wad, "F_END");
        WADW_AddMarker(wad, "S_START");
        WADW_AddMarker(wad, "S_END");
        MB_AddToWad(wad, "MAP01", level);
        ASSERT_TRUE(LF_WriteAndAddWad(wad, dir + "/levels.wad"));
        LF_StartRendererQuietly(true);
        skyFlatNumber = R_FlatNumForName("F_SKY1");
        skyTexture = R_TextureNumForName("SKY1");
        ASSERT_TRUE(LF_PlaceEye(EYE));
        LF_PutAwayWeapon();   // the art WAD here has no sprites
        LF_RecordPixelOwners();
    }

    static void ClearCritical()
    {
        players[0].criticalPrefix = players[0].criticalText = nullptr;
        players[0].criticalTics = 0;
    }
    static std::string Critical()
    {
        const PlayerRecord &p = players[0];
        return p.criticalTics ? std::string(p.criticalPrefix) + " " + p.criticalText : "";
    }
    bool Render()
    {
        memset(ScreenBuffer, MARK, SCREENBYTES);
        ClearCritical();
        return R_RenderOneView(&players[0]);
    }
    // A frame up to the planes; then the masked pass alone onto a marked
    // screen, so that only see-through textures show. The masked columns
    // can be read in between.
    void RenderUpToMasked()
    {
        ClearCritical();
        QEL_ResetFrameCounters(0);
        R_PrepareView(&players[0]);
        R_ResetClipRanges();
        R_ResetDrawSegs();
        R_ResetPlanes();
        R_ResetVisSprites();
        ASSERT_TRUE(R_WalkBspNode(numNodes - 1));
        R_DrawPlanes();
    }
    static void MaskedPassAlone()
    {
        memset(ScreenBuffer, MARK, SCREENBYTES);
        R_RenderMaskedLayer();
    }

    static bool OnScreen(int x, int y)
    {
        if (x >= 0 && x < SCREENWIDTH && y >= 0 && y < SCREENHEIGHT)
            return true;
        ADD_FAILURE() << x << ", " << y << " is off the screen";
        return false;
    }
    static uint8_t Pixel(int x, int y) { return OnScreen(x, y) ? ScreenBuffer[y * SCREENWIDTH + x] : MARK; }
    static const Visplane *Owner(int x, int y) { return OnScreen(x, y) ? pixelOwners[y * SCREENWIDTH + x] : nullptr; }
    // The drawseg of the line between the rooms, seen from room A, that
    // covers view column x.
    static const DrawSeg *MiddleLine(int x = 160)
    {
        for (int i = 0; i < drawSegCount; i++) {
            const DrawSeg &ds = drawSegs[i];
            if (ds.seg->v1->y == 256 * FX_UNIT && ds.seg->v2->y == 256 * FX_UNIT
                && ds.seg->frontSector == &sectors[0] && ds.x1 <= x && x <= ds.x2)
                return &ds;
        }
        return nullptr;
    }
    // Row where height h (map units) is seen at view column x of the drawseg.
    static int Row(const DrawSeg *ds, int x, int h, bool top)
    {
        Fixed scale = ds->scale1 + (x - ds->x1) * ds->scaleStep;
        Fixed frac = (renderView.centerYFrac >> 4) - FX_Multiply(((h - EYE) * FX_UNIT) >> 4, scale);
        return top ? (frac + 4095) >> 12 : frac >> 12;
    }
};

TEST_F(Walls, OneSidedWallRowsAndThePlanesAroundThem)
{
    MapLevel level = Rooms(Room(0, 72), nullptr);
    Load(level);
    ASSERT_TRUE(Render());
    const DrawSeg *ds = MiddleLine();
    ASSERT_NE(ds, nullptr);
    // 128 units ahead with a 90-degree view 320 columns wide: 1.25.
    const int x = 160;
    Fixed scale = ds->scale1 + (x - ds->x1) * ds->scaleStep;
    EXPECT_NEAR(scale, 5 * FX_UNIT / 4, 64);
    EXPECT_EQ(ds->silhouette, SIL_BOTH);
    EXPECT_EQ(ds->topClip, OPENING_SCREENHEIGHT);
    EXPECT_EQ(ds->bottomClip, OPENING_NEGATIVEONE);
    EXPECT_EQ(ds->bottomSilHeight, INT32_MAX);
    EXPECT_EQ(ds->topSilHeight, INT32_MIN);

    const int top = Row(ds, x, 72, true), bottom = Row(ds, x, 0, false);
    EXPECT_EQ(top, 62);      // 100 - 31 x 1.25, up
    EXPECT_EQ(bottom, 151);  // 100 + 41 x 1.25, down
    const Visplane *ceiling = Owner(x, 0), *floor = Owner(x, 199);
    ASSERT_NE(ceiling, nullptr);
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(ceiling->height, 72 * FX_UNIT);
    EXPECT_EQ(floor->height, 0);
    for (int y = 0; y < SCREENHEIGHT; y++) {
        const Visplane *want = y < top ? ceiling : y > bottom ? floor : nullptr;
        ASSERT_EQ(Owner(x, y), want) << y;
        ASSERT_NE(Pixel(x, y), MARK) << y;
    }
    EXPECT_TRUE(ds->seg->line->flags & ML_MAPPED);
}

TEST_F(Walls, TextureColumnsFollowTheSegAndTheSideOffset)
{
    MapSector room = Room(0, 128);
    MapSideStyle style;
    style.middle = "WALL1";
    style.x_offset = 7;
    MapLevel level = Rooms(room, &room, style);
    Load(level);
    RenderUpToMasked();
    const DrawSeg *ds = MiddleLine();
    ASSERT_NE(ds, nullptr);
    ASSERT_NE(ds->maskedTextureCol, OPENING_NONE);
    // The seg runs east from x -256: the centre column looks at x 0, 256
    // units along it; 1.25 columns per texel.
    EXPECT_NEAR(R_MaskedTextureColumn(ds, 160), 256 + 7, 1);
    EXPECT_NEAR(R_MaskedTextureColumn(ds, 200) - R_MaskedTextureColumn(ds, 160), 32, 1);
    EXPECT_NEAR(R_MaskedTextureColumn(ds, 100) - R_MaskedTextureColumn(ds, 160), -48, 1);
    // A see-through middle makes both silhouettes and keeps both clips.
    EXPECT_EQ(ds->silhouette, SIL_BOTH);
    EXPECT_EQ(ds->topSilHeight, INT32_MIN);
    EXPECT_EQ(ds->bottomSilHeight, INT32_MAX);
    EXPECT_GE(ds->topClip, 0);
    EXPECT_GE(ds->bottomClip, 0);
    EXPECT_EQ(R_DrawSegColumns(ds, ds->topClip).at(160), -1);
    EXPECT_EQ(R_DrawSegColumns(ds, ds->bottomClip).at(160), SCREENHEIGHT);

    MaskedPassAlone();
    for (int x = ds->x1; x <= ds->x2; x++)
        ASSERT_EQ(R_MaskedTextureColumn(ds, x), MASKED_COLUMN_DONE) << x;
    EXPECT_NE(Pixel(160, 100), MARK);
    EXPECT_EQ(Critical(), "");
}

TEST_F(Walls, ClosedDoorIsSolidAndMarksBothPlanes)
{
    MapBuilder mb;
    MB_AddRect(mb, Room(0, 72), -256, 0, 256, 256);
    MB_AddRect(mb, Room(0, 72), -256, 272, 256, 528);
    MapDoorStyle door;
    door.face = "DOOR1";
    door.flat = "FLOOR1";
    MB_Door(mb, -256, 256, 256, 272, door);
    MB_AddThing(mb, 0, 128, 90, 1);
    MapLevel level;
    std::string error;
    ASSERT_TRUE(MB_Build(mb, level, &error)) << error;
    Load(level);
    ASSERT_TRUE(Render());
    const DrawSeg *ds = MiddleLine();
    ASSERT_NE(ds, nullptr);
    ASSERT_NE(ds->seg->backSector, nullptr);
    // Down on the floor: the bottom clip is the shared all -1 array and
    // both silhouettes hold (the door is above and below nothing).
    EXPECT_EQ(ds->silhouette, SIL_BOTH);
    EXPECT_EQ(ds->bottomClip, OPENING_NEGATIVEONE);
    EXPECT_EQ(ds->bottomSilHeight, INT32_MAX);
    EXPECT_EQ(ds->topSilHeight, INT32_MIN);
    // Nothing of the far room is drawn.
    for (int i = 0; i < drawSegCount; i++)
        EXPECT_NE(drawSegs[i].seg->frontSector, &sectors[1]);
    // The door face fills the rows between the room's ceiling and floor.
    const int x = 160, top = Row(ds, x, 72, true), bottom = Row(ds, x, 0, false);
    ASSERT_EQ(top, 62);
    ASSERT_EQ(bottom, 151);
    ASSERT_NE(Owner(x, top - 1), nullptr);
    EXPECT_EQ(Owner(x, top - 1)->height, 72 * FX_UNIT);
    EXPECT_EQ(Owner(x, top), nullptr);
    EXPECT_NE(Pixel(x, top), MARK);
    EXPECT_EQ(Owner(x, bottom), nullptr);
    ASSERT_NE(Owner(x, bottom + 1), nullptr);
    EXPECT_EQ(Owner(x, bottom + 1)->height, 0);
}

TEST_F(Walls, SkyToSkyLinesDrawNoUpperWall)
{
    struct Case {
        const char *flat;
        bool upperWall;
    } cases[] = {{"F_SKY1", false}, {"CEIL1", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flat);
        MapSector a = Room(0, 110, c.flat), b = Room(0, 80, c.flat);
        MapLevel level = Rooms(a, &b);
        Load(level);
        ASSERT_TRUE(Render());
        const DrawSeg *ds = MiddleLine();
        ASSERT_NE(ds, nullptr);
        // Between the two ceilings' heights as seen on the line.
        const int x = 160, y = Row(ds, x, 95, true);
        const Visplane *owner = Owner(x, y);
        if (c.upperWall) {
            EXPECT_EQ(owner, nullptr);
        } else {
            ASSERT_NE(owner, nullptr);
            EXPECT_EQ(owner->flat, skyFlatNumber);
            EXPECT_EQ(owner->height, 0);
        }
        W_ResetForTest();
        Z_InitForTest(32 << 20);
    }
}

TEST_F(Walls, MiddleTextureOfSeveralPatchesDrawsTheMedusaColumn)
{
    struct Case {
        const char *texture;
        bool medusa;
    } cases[] = {{"BRICKLIT", true}, {"WALL1", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.texture);
        MapSector room = Room(0, 128);
        MapSideStyle style;
        style.middle = c.texture;
        MapLevel level = Rooms(room, &room, style);
        Load(level);
        players[0].fixedColormap = 1;
        gameFlow.levelTime = 0x1FC;   // the flat colour is its low byte
        const uint8_t flat = colormaps[1][0xFC];
        RenderUpToMasked();
        const DrawSeg *ds = MiddleLine();
        ASSERT_NE(ds, nullptr);
        std::vector<int> textureColumn(SCREENWIDTH);
        for (int x = ds->x1; x <= ds->x2; x++)
            textureColumn[x] = R_MaskedTextureColumn(ds, x);
        const int texture = R_TextureNumForName(c.texture);
        MaskedPassAlone();
        EXPECT_EQ(Critical(), c.medusa ? "R_RenderMaskedSegRange: MEDUSA ERROR DETECTED" : "");

        int flatColumns = 0;
        for (int x = ds->x1; x <= ds->x2; x++) {
            const int top = std::max(Row(ds, x, 127, true), 0), bottom = std::min(Row(ds, x, 1, false), 199);
            bool uniform = true;
            for (int y = top; y <= bottom; y++)
                uniform &= Pixel(x, y) == flat;
            const bool composite = R_TextureColumnIsComposite(texture, textureColumn[x]);
            EXPECT_EQ(uniform, composite) << "column " << x << " texture column " << textureColumn[x];
            flatColumns += uniform;

        }
        if (c.medusa)
            EXPECT_GT(flatColumns, 0);
        else
            EXPECT_EQ(flatColumns, 0);
        W_ResetForTest();
        Z_InitForTest(32 << 20);
    }
}

TEST_F(Walls, LowerUnpeggedMiddleHangsFromTheHigherFloor)
{
    struct Case {
        int flags;
        int bottom, top;   // heights the 16-tall texture spans
    } cases[] = {
        {MB_ML_DONTPEGBOTTOM, 32, 48},   // from the higher floor up
        {0, 84, 100},                    // from the lower ceiling down
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        MapSector a = Room(0, 100), b = Room(32, 140);
        MapSideStyle style;
        style.middle = "STEP1";
        MapLevel level = Rooms(a, &b, style, c.flags);
        Load(level);
        RenderUpToMasked();
        const DrawSeg *ds = MiddleLine();
        ASSERT_NE(ds, nullptr);
        MaskedPassAlone();
        const int x = 160;
        int first = -1, last = -1;
        for (int y = 0; y < SCREENHEIGHT; y++) {
            if (Pixel(x, y) != MARK) {
                if (first < 0)
                    first = y;
                last = y;
            }
        }
        EXPECT_NEAR(first, Row(ds, x, c.top, true), 1);
        EXPECT_NEAR(last, Row(ds, x, c.bottom, false), 1);
        W_ResetForTest();
        Z_InitForTest(32 << 20);
    }
}

// Steps to the north, each edge with a see-through middle: every edge keeps
// three column arrays in the openings buffer.
MapLevel MaskedStaircase(int steps)
{
    MapBuilder mb;
    MB_AddRect(mb, Room(0, 300), -4096, 0, 4096, 128);
    MapSideStyle style;
    style.middle = "WALL1";
    for (int i = 0; i < steps; i++) {
        int y = 128 + 16 * i;
        MB_AddRect(mb, Room(-(steps + 10) + i, 300), -4096, y, 4096, y + 16);
        MB_SetSides(mb, {-4096, y}, {4096, y}, i, style);
    }
    MB_AddThing(mb, 0, 64, 90, 1);
    return LF_BuildLevel(mb);
}

TEST_F(Walls, OpeningsGrowUnderStoredDrawsegs)
{
    free(openings);   // as at program start
    openings = nullptr;
    openingsCapacity = 0;
    MapLevel level = MaskedStaircase(22);
    Load(level);
    qel_vanilla_limits = 0;
    QEL_SetEngineLimits("VORN+");
    RenderUpToMasked();
    EXPECT_GT(openingsUsed, 16384);
    EXPECT_EQ(openingsCapacity, 32768);
    EXPECT_EQ(EngineLimits.openingsUsed, openingsUsed);
    EXPECT_EQ(Critical(), "");
    // The first edges were stored before the buffer moved; their arrays
    // still hold what was kept.
    int masked = 0;
    for (int i = 0; i < drawSegCount; i++) {
        const DrawSeg *ds = &drawSegs[i];
        if (ds->maskedTextureCol == OPENING_NONE)
            continue;
        masked++;
        for (int x = ds->x1; x <= ds->x2; x++) {
            ASSERT_LT(R_DrawSegColumns(ds, ds->topClip).at(x), R_DrawSegColumns(ds, ds->bottomClip).at(x));
            ASSERT_LT(std::abs(R_MaskedTextureColumn(ds, x)), 1 << 20);
        }
    }
    EXPECT_EQ(masked, 22);
    MaskedPassAlone();
    for (int i = 0; i < drawSegCount; i++) {
        if (drawSegs[i].maskedTextureCol != OPENING_NONE) {
            EXPECT_EQ(R_MaskedTextureColumn(&drawSegs[i], drawSegs[i].x1), MASKED_COLUMN_DONE);
        }
    }

    // The same frame is over the vanilla openings limit.
    qel_vanilla_limits = 1;
    QEL_SetEngineLimits("VORN+");
    ASSERT_TRUE(Render());
    EXPECT_GT(EngineLimits.openingsUsed, 20480);
    EXPECT_EQ(Critical(), "R_DrawPlanes: opening overflow (VANILLA crashes here)");
}

TEST_F(Walls, PlaneThatCannotSplitAbandonsTheFrame)
{
    MapLevel level = Rooms(Room(0, 72), nullptr);
    Load(level);
    ASSERT_TRUE(Render());
    const DrawSeg *ds = MiddleLine();
    ASSERT_NE(ds, nullptr);
    const Seg *seg = ds->seg;

    // The wall's columns are covered in its planes already and no record is left.
    QEL_ResetFrameCounters(0);
    R_PrepareView(&players[0]);
    R_ResetDrawSegs();
    R_ResetPlanes();
    frontSector = seg->frontSector;
    backSector = nullptr;
    segFirstAngle = R_AngleFromView(seg->v1->x, seg->v1->y);
    ceilingPlane = R_FindPlane(72 * FX_UNIT, frontSector->ceilingFlat, frontSector->lightLevel, nullptr, nullptr);
    floorPlane = R_FindPlane(0, frontSector->floorFlat, frontSector->lightLevel, nullptr, nullptr);
    ceilingPlane = R_CheckPlane(ceilingPlane, 0, 319, nullptr, nullptr);
    R_PlaneTop(ceilingPlane, 10) = R_PlaneBottom(ceilingPlane, 10) = 5;
    while (visplaneCount < MAXVISPLANES) {
        Visplane &p = visplanes[visplaneCount++];
        p.height = visplaneCount * FX_UNIT;
        p.minX = MAXVIEWWIDTH;
        p.maxX = -1;
    }
    ClearCritical();
    EXPECT_FALSE(R_RenderWallRange(0, 319, seg, nullptr));
    EXPECT_TRUE(frameAbandoned);
    EXPECT_EQ(Critical(), "R_CheckPlane: critical visplane overflow!");
    EXPECT_EQ(drawSegCount, 0);

    // The next frame is whole.
    ASSERT_TRUE(Render());
    EXPECT_EQ(Critical(), "");
    EXPECT_NE(MiddleLine(), nullptr);
}

TEST_F(Walls, RangesOffTheViewAreFatal)
{
    MapLevel level = Rooms(Room(0, 72), nullptr);
    Load(level);
    ASSERT_TRUE(Render());
    const Seg *seg = MiddleLine()->seg;
    R_ResetDrawSegs();
    EXPECT_EXIT(R_RenderWallRange(5, 4, seg, nullptr), FATAL, "Bad R_RenderWallRange: 5 to 4");
    EXPECT_EXIT(R_RenderWallRange(320, 320, seg, nullptr), FATAL, "Bad R_RenderWallRange: 320 to 320");
    EXPECT_EXIT(R_RenderWallRange(300, 320, seg, nullptr), FATAL, "Bad R_RenderWallRange: 300 to 320");
}

}   // namespace
