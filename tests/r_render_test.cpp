// Whole frames through R_RenderOneView on small levels over the project's
// IWAD and the frozen art of tests/data/reference: each view's screen is
// compared by hash with a reviewed picture kept as PNG in tests/data/render
// (QEL_UPDATE_RENDER_IMAGES=1 rewrites them and prints the new hashes). The
// sprite limits of both sets are run through the whole render path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "level_fixture.h"
#include "map_builder.h"
#include "reference_data.h"
#include "reference_views.h"
#include "render_views.h"
#include "screen_image.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "d_player.h"
#include "g_game.h"
#include "info.h"
#include "p_inter.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_tick.h"
#include "qel_diagnostics.h"
#include "qel_limits.h"
#include "r_data.h"
#include "r_draw.h"
#include "r_main.h"
#include "r_plane.h"
#include "r_things.h"
#include "v_video.h"
#include "w_wad.h"
#include "z_zone.h"

namespace {

constexpr uint8_t MARK = 0xEE;   // what the screen holds where nothing was drawn

MapLevel Build(const MapBuilder &mb)
{
    MapLevel level;
    std::string error;
    EXPECT_TRUE(MB_Build(mb, level, &error)) << error;
    return level;
}

// A room (floor 0, ceiling 128) opening north onto a courtyard under the sky
// (ceiling 256); the viewer stands in the room looking north.
MapLevel SkyRoom()
{
    MapBuilder mb;
    MapSector room;
    MB_AddRect(mb, room, -256, 0, 256, 256);
    MapSector yard;
    yard.ceiling = 256;
    yard.ceiling_flat = "F_SKY1";
    yard.floor_flat = "FLOOR3";
    yard.light = 208;
    MB_AddRect(mb, yard, -384, 256, 384, 768);
    MB_AddThing(mb, -32, 40, 90, 1);
    return Build(mb);
}

// A closed door in the north wall of a room and a step before it, seen
// from the south.
MapLevel DoorAndStep()
{
    MapBuilder mb;
    MapSector room;
    room.lower = "STEP1";
    MB_AddRect(mb, room, -256, 0, 256, 384);
    MapSector step = room;
    step.floor = 16;
    step.floor_flat = "STEPF1";
    MB_AddRect(mb, step, -128, 256, 128, 320);
    MapSector far;
    far.ceiling = 160;
    MB_AddRect(mb, far, -256, 400, 256, 640);
    MB_Door(mb, -64, 384, 64, 400, MapDoorStyle());
    MB_AddThing(mb, 16, 48, 90, 1);
    return Build(mb);
}

// A room with a zombieman, an imp, a barrel and a spectre (drawn fuzzy) in view.
MapLevel SpriteRoom()
{
    MapBuilder mb;
    MapSector room;
    room.light = 192;
    MB_AddRect(mb, room, -320, 0, 320, 640);
    MB_AddThing(mb, 0, 48, 90, 1);
    MB_AddThing(mb, -96, 320, 270, 3004);
    MB_AddThing(mb, 80, 400, 270, 3001);
    MB_AddThing(mb, -16, 200, 0, 2035);
    MB_AddThing(mb, 40, 240, 270, 58);
    return Build(mb);
}

// count health bonuses in rows before the viewer, every one in view.
MapLevel ManySprites(int count)
{
    MapBuilder mb;
    MB_AddRect(mb, MapSector(), -2048, -64, 2048, 2048);
    MB_AddThing(mb, 0, 0, 90, 1);
    int placed = 0;
    for (int y = 96; placed < count; y += 24)
        for (int x = -y * 3 / 4; x <= y * 3 / 4 && placed < count; x += 16, placed++)
            MB_AddThing(mb, x, y, 0, 2014);
    return Build(mb);
}

// One thing of every type a map can place, in rows north of the viewer, in a room tall enough
// for the hanging ones.
MapLevel EveryThing()
{
    MapBuilder mb;
    MapSector room;
    room.ceiling = 256;
    room.light = 192;
    MB_AddRect(mb, room, -768, -128, 768, 1536);
    MB_AddThing(mb, 0, -64, 90, 1);
    int placed = 0;
    for (const ThingTypeInfo &t : thing_types) {
        if (t.editor_number == -1)
            continue;
        MB_AddThing(mb, -640 + (placed % 11) * 128, 96 + (placed / 11) * 128, 270, t.editor_number);
        placed++;
    }
    return Build(mb);
}

// The renderer and the play simulation's tables started, the sky of the
// first maps chosen as the game flow does.
void StartRendererWithSky()
{
    LF_StartRendererQuietly(false);
    P_Init();
    skyFlatNumber = R_FlatNumForName("F_SKY1");
    skyTexture = R_TextureNumForName("SKY1");
}

// The built IWAD with the frozen levels and art of the references over it (unpacked into dir).
void AddIwadAndFrozenData(const std::string &dir)
{
    ASSERT_NE(W_AddWadFile(LF_BuiltIwadPath(QEL_BINARY_DIR).c_str()), nullptr);
    std::string error;
    const std::string frozen =
        RF_UnpackWad(std::string(QEL_TEST_SOURCE_DIR) + "/data/reference/frozen.wad.gz", dir, &error);
    ASSERT_FALSE(frozen.empty()) << error;
    ASSERT_NE(W_AddWadFile(frozen.c_str()), nullptr);
    W_BuildLumpHash();
}

// The map numbers: the frozen first level, then those of the test PWAD.
enum : int32_t {
    PROJECT_MAP01 = 1, SKY_ROOM, DOOR_AND_STEP, SPRITE_ROOM, SPRITES_128, SPRITES_129, SPRITES_1024, SPRITES_1025,
    EVERY_THING
};

class RenderImage : public ::testing::Test {
protected:
    static std::string dir;

    static void SetUpTestSuite()
    {
        dir = TMP_MakeDir("qel-rrender");
        LF_ResetGame(64 << 20);
        AddIwadAndFrozenData(dir);
        WadWriter pwad;
        MB_AddToWad(pwad, "MAP02", SkyRoom());
        MB_AddToWad(pwad, "MAP03", DoorAndStep());
        MB_AddToWad(pwad, "MAP04", SpriteRoom());
        MB_AddToWad(pwad, "MAP05", ManySprites(128));
        MB_AddToWad(pwad, "MAP06", ManySprites(129));
        MB_AddToWad(pwad, "MAP07", ManySprites(1024));
        MB_AddToWad(pwad, "MAP08", ManySprites(1025));
        MB_AddToWad(pwad, "MAP09", EveryThing());
        ASSERT_TRUE(LF_WriteAndAddWad(pwad, dir + "/levels.wad"));
        StartRendererWithSky();
    }
    static void TearDownTestSuite()
    {
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }
    void TearDown() override
    {
        LF_RestoreRenderDefaults();
    }

    // The map loaded, the view of the given size and detail, the eye placed,
    // the border painted around a reduced view; then one frame over a marked
    // screen with the pixel owners recorded.
    static bool Render(int32_t map, int32_t blocks = 11, int32_t detail = 0)
    {
        LF_StartSinglePlayer();
        gameFlow.map = map;
        R_RequestViewSize(blocks, detail);
        R_ApplyViewSize();
        LF_SetupLevelQuietly(1, map);
        EXPECT_TRUE(LF_PlaceEye(41));
        memset(ScreenBuffer, MARK, SCREENBYTES);
        LF_RecordPixelOwners();
        fuzzPos = fuzzBasePos = 0;
        bool done = R_RenderOneView(&players[0]);
        if (blocks < 11) {
            R_PaintBorderBackdrop();
            R_RestoreBorder();
        }
        return done;
    }

    // Compares the screen with the reviewed picture of the case.
    static void ExpectImage(const char *name, uint64_t expected)
    {
        std::string failure = SI_CompareScreen(std::string(QEL_TEST_SOURCE_DIR) + "/data/render",
                                               std::string(QEL_BINARY_DIR) + "/render-actual", name, expected,
                                               "QEL_UPDATE_RENDER_IMAGES");
        EXPECT_EQ(failure, "");
    }

    // Pixels drawn by the plane pass, those of sky planes among them, and
    // pixels drawn by anything else.
    struct Coverage {
        int planes = 0, sky = 0, other = 0, untouched = 0;
    };
    static Coverage Cover()
    {
        Coverage c;
        for (int i = 0; i < SCREENBYTES; i++) {
            if (pixelOwners[i]) {
                c.planes++;
                c.sky += pixelOwners[i]->flat == skyFlatNumber;
            } else if (ScreenBuffer[i] == MARK) {
                c.untouched++;
            } else {
                c.other++;
            }
        }
        return c;
    }
};

std::string RenderImage::dir;

TEST_F(RenderImage, RoomWithWallsFloorCeilingAndSky)
{
    ASSERT_TRUE(Render(SKY_ROOM));
    Coverage c = Cover();
    EXPECT_GT(c.planes - c.sky, SCREENBYTES / 4);   // floors and the room's ceiling
    EXPECT_GT(c.sky, 2000);
    EXPECT_GT(c.other, 5000);                       // walls
    EXPECT_LT(c.untouched, 100) << "full view";
    ExpectImage("sky_room", 0xf6911da9c2c696baull);
}

// The project's own first level (as frozen in the references) from the
// player's start in the view the game starts with: every pass draws.
TEST_F(RenderImage, ProjectFirstLevelStartView)
{
    ASSERT_TRUE(Render(PROJECT_MAP01, 10));
    Coverage c = Cover();
    EXPECT_GT(c.planes, SCREENBYTES / 10);
    EXPECT_GT(c.other, SCREENBYTES / 4);
    EXPECT_GT(EngineLimits.visspritesDrawn, 0);
    ExpectImage("project_map01", 0x91994fdf17c0f183ull);
    R_RequestViewSize(11, 0);
    R_ApplyViewSize();
}

TEST_F(RenderImage, DoorAndStep)
{
    ASSERT_TRUE(Render(DOOR_AND_STEP));
    Coverage c = Cover();
    EXPECT_GT(c.planes, SCREENBYTES / 4);
    EXPECT_EQ(c.sky, 0);
    EXPECT_GT(c.other, 5000);
    ExpectImage("door_and_step", 0x9b7a5c22408a8a2dull);
}

TEST_F(RenderImage, SpritesOneFuzzy)
{
    ASSERT_TRUE(Render(SPRITE_ROOM));
    EXPECT_EQ(visSpriteCount, 4);
    EXPECT_EQ(EngineLimits.visspritesDrawn, 4);
    int fuzzy = 0;
    for (int i = 0; i < visSpriteCount; i++)
        fuzzy += visSprites[i].lightTable == nullptr;
    EXPECT_EQ(fuzzy, 1);
    ExpectImage("sprites", 0xcff3872b34869883ull);
}

TEST_F(RenderImage, ReducedViewWithBorder)
{
    ASSERT_TRUE(Render(SPRITE_ROOM, 7));
    EXPECT_LT(renderView.scaledWidth, SCREENWIDTH);
    EXPECT_NE(ScreenBuffer[0], MARK) << "the border is painted";
    // View and border fill the rows above the status bar, which no one draws here.
    int untouched = 0;
    for (int i = 0; i < SCREENWIDTH * (SCREENHEIGHT - 32); i++)
        untouched += ScreenBuffer[i] == MARK && !pixelOwners[i];
    EXPECT_EQ(untouched, 0);
    ExpectImage("reduced_view", 0xdb4c81cea596334eull);
    R_RequestViewSize(11, 0);
    R_ApplyViewSize();
}

TEST_F(RenderImage, LowDetail)
{
    ASSERT_TRUE(Render(SKY_ROOM, 11, 1));
    EXPECT_EQ(renderView.detailShift, 1);
    // Every drawn column is doubled.
    for (int y = 0; y < SCREENHEIGHT - 32; y++)
        for (int x = 0; x < SCREENWIDTH; x += 2)
            ASSERT_EQ(ScreenBuffer[y * SCREENWIDTH + x], ScreenBuffer[y * SCREENWIDTH + x + 1]) << x << "," << y;
    ExpectImage("low_detail", 0xfdc14357c6e15549ull);
    R_RequestViewSize(11, 0);
    R_ApplyViewSize();
}

TEST_F(RenderImage, SpriteLimitOfEachSet)
{
    struct Case {
        int vanilla, map, things, drawn;
    } cases[] = {
        {1, SPRITES_128, 128, 128},
        {1, SPRITES_129, 129, 128},
        {0, SPRITES_1024, 1024, 1024},
        {0, SPRITES_1025, 1025, 1024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.things << " sprites, vanilla " << c.vanilla);
        qel_vanilla_limits = c.vanilla;
        QEL_SetEngineLimits("VORN+");
        EXPECT_TRUE(Render(c.map));
        EXPECT_EQ(visSpriteCount, c.drawn);
        EXPECT_EQ(EngineLimits.visspritesDrawn, c.drawn);
        EXPECT_GT(Cover().planes, SCREENBYTES / 4);
    }
}

// Every thing a map can hold is drawn from the project's IWAD through its whole life: standing,
// then killed (every other one blown apart) and watched until the bodies lie still, with the
// view turned all the way round each time.
TEST_F(RenderImage, EveryThingTypeIsDrawnFromStandToBody)
{
    ASSERT_TRUE(Render(EVERY_THING));
    MapObject *viewer = players[0].mapObject;
    ASSERT_NE(viewer, nullptr);
    viewer->flags |= MF_NO_CLIP;   // nothing in the room may push or hurt the viewer away
    int32_t shown = 0;
    auto look_round = [&]() {
        for (int32_t turn = 0; turn < 8; turn++) {
            viewer->angle = BinaryAngle(turn) << 29;
            memset(ScreenBuffer, MARK, SCREENBYTES);
            ASSERT_TRUE(R_RenderOneView(&players[0]));
            shown += visSpriteCount;
        }
    };
    look_round();
    EXPECT_GT(shown, 110);

    int32_t killed = 0;
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
        if (t->routine != P_MapObjectThinker)
            continue;
        MapObject *mo = P_ObjectOfThinker(t);
        if (mo == viewer || !(mo->flags & MF_SHOOTABLE))
            continue;
        P_DamageObject(mo, nullptr, nullptr, killed % 2 ? mo->health * 3 : mo->health);
        killed++;
    }
    EXPECT_GT(killed, 20);
    for (int32_t tic = 0; tic < 350; tic++) {
        players[0].health = 100;
        viewer->health = 100;
        P_RunWorldTic();
        if (tic % 25 == 0)
            look_round();
    }
    int32_t bodies = 0;
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
        if (t->routine != P_MapObjectThinker || !(P_ObjectOfThinker(t)->flags & MF_CORPSE))
            continue;
        EXPECT_EQ(P_ObjectOfThinker(t)->tics, -1) << "type " << P_ObjectOfThinker(t)->type;
        bodies++;
    }
    EXPECT_GT(bodies, killed / 2);
}

// ---------------------------------------------------------------------------
// The fixed views of the references in every view size, both details, both
// limit sets and with the visplane overlay, on the frozen levels and art of
// tests/data/reference, each frame drawn twice: with the game's drawers and
// with the plain drawers below, which do per pixel what the drawers are
// specified to do. The frames (and the pixel owners, when recorded) must be
// the same, and each case's checksum must be the one recorded in
// render-checksums.txt (scripts/record-references.sh records them again).

// Reference drawers.

// The column drawers; the remapped one reads its post without wrapping and
// records no owner.
template <int Pixels, bool Remapped>
void RefColumn()
{
    const ColumnInputs &c = columnInputs;
    if (c.bottom < c.top)
        return;
    ASSERT_TRUE(c.top >= 0 && c.bottom < viewWindow.height && c.x >= 0 && c.x < (viewWindow.width >> (Pixels - 1)));
    int32_t ofs = viewWindow.rowStart[c.top] + viewWindow.columnOffset[Pixels * c.x];
    Fixed frac = c.textureMiddle + (c.top - viewWindow.centerY) * c.step;
    for (int32_t y = c.top; y <= c.bottom; y++, ofs += SCREENWIDTH, frac += c.step) {
        uint8_t v = Remapped ? c.lightTable[c.remapTable[c.source[frac >> 16]]]
                             : c.lightTable[c.source[(frac >> 16) & 127]];
        for (int32_t i = 0; i < Pixels; i++) {
            if (!Remapped && currentDiagnosticPlane)
                QEL_RecordPixelOwner(pixelOwners, currentDiagnosticPlane, ScreenBuffer + ofs + i);
            ScreenBuffer[ofs + i] = v;
        }
    }
}

template <int Pixels>
void RefFuzzColumn()
{
    ColumnInputs &c = columnInputs;
    if (c.top == 0)
        c.top = 1;
    bool cut = false;
    if (c.bottom == viewWindow.height - 1) {
        c.bottom = viewWindow.height - 2;
        cut = true;
    }
    if (c.bottom < c.top)
        return;
    const uint8_t *fuzz = colormaps[COLORMAP_FUZZ];
    int32_t ofs = viewWindow.rowStart[c.top] + viewWindow.columnOffset[Pixels * c.x];
    for (int32_t y = c.top; y <= c.bottom; y++, ofs += SCREENWIDTH) {
        for (int32_t i = 0; i < Pixels; i++)
            ScreenBuffer[ofs + i] = fuzz[ScreenBuffer[ofs + i + fuzzOffsets[fuzzPos]]];
        fuzzPos = fuzzPos == FUZZTABLE - 1 ? 0 : fuzzPos + 1;
    }
    if (cut)
        for (int32_t i = 0; i < Pixels; i++)
            ScreenBuffer[ofs + i] = fuzz[ScreenBuffer[ofs + i + (fuzzOffsets[fuzzPos] - SCREENWIDTH) / 2]];
}

template <int Pixels>
void RefSpan()
{
    SpanInputs &s = spanInputs;
    ASSERT_TRUE(s.firstX <= s.lastX && s.firstX >= 0 && s.lastX < (viewWindow.width >> (Pixels - 1)) && s.row >= 0
                && s.row < viewWindow.height);
    int32_t count = s.lastX - s.firstX + 1;
    s.firstX *= Pixels;
    s.lastX *= Pixels;
    uint32_t position = ((uint32_t(s.xPosition) << 10) & 0xFFFF0000u) | ((uint32_t(s.yPosition) >> 6) & 0xFFFFu);
    uint32_t step = ((uint32_t(s.xStep) << 10) & 0xFFFF0000u) | ((uint32_t(s.yStep) >> 6) & 0xFFFFu);
    int32_t ofs = viewWindow.rowStart[s.row] + viewWindow.columnOffset[s.firstX];
    for (int32_t k = 0; k < count; k++, position += step) {
        uint8_t v = s.lightTable[s.source[((position >> 4) & 4032) | (position >> 26)]];
        for (int32_t i = 0; i < Pixels; i++, ofs++) {
            if (currentDiagnosticPlane)
                QEL_RecordPixelOwner(pixelOwners, currentDiagnosticPlane, ScreenBuffer + ofs);
            ScreenBuffer[ofs] = v;
        }
    }
}

void UseReferenceDrawers(int32_t detail)
{
    currentColumnDrawer = baseColumnDrawer = detail ? RefColumn<2, false> : RefColumn<1, false>;
    fuzzColumnDrawer = detail ? RefFuzzColumn<2> : RefFuzzColumn<1>;
    remappedColumnDrawer = detail ? RefColumn<2, true> : RefColumn<1, true>;
    spanDrawer = detail ? RefSpan<2> : RefSpan<1>;
}

class RenderChecksums : public ::testing::Test {
protected:
    static std::string dir;

    static void SetUpTestSuite()
    {
        dir = TMP_MakeDir("qel-rchecksums");
        LF_ResetGame(64 << 20);
        AddIwadAndFrozenData(dir);
        StartRendererWithSky();
    }
    static void TearDownTestSuite()
    {
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }
    void TearDown() override
    {
        qel_visplanes_drawing = 0;
        LF_RestoreRenderDefaults();
        R_RequestViewSize(11, 0);
        R_ApplyViewSize();
    }
};

std::string RenderChecksums::dir;

TEST_F(RenderChecksums, EveryViewSizeDetailAndLimitSetDrawsTheReferencePixels)
{
    std::vector<uint32_t> recorded;
    Bytes text;
    std::string error;
    ASSERT_TRUE(RF_ReadFile(std::string(QEL_TEST_SOURCE_DIR) + "/data/reference/render-checksums.txt", &text, &error))
        << error;
    ASSERT_TRUE(RVF_ParseChecksums(std::string(text.begin(), text.end()), &recorded, &error)) << error;

    std::vector<uint8_t> screen(SCREENBYTES);
    std::vector<const Visplane *> owners(SCREENBYTES);
    int32_t mismatches = 0;
    std::vector<uint32_t> sums;
    const bool done = RVF_RenderChecksums(&sums, [&](const RenderCase &c, const std::string &where) {
        SCOPED_TRACE(where);
        memcpy(screen.data(), ScreenBuffer, SCREENBYTES);
        memcpy(owners.data(), pixelOwners, SCREENBYTES * sizeof(*pixelOwners));
        UseReferenceDrawers(c.detail);
        memset(pixelOwners, 0, SCREENBYTES * sizeof(*pixelOwners));
        RVF_DrawFrame(c);
        R_SelectDrawers(c.detail);
        int32_t differ = 0, ownersDiffer = 0;
        for (int32_t i = 0; i < SCREENBYTES; i++) {
            differ += screen[i] != ScreenBuffer[i];
            ownersDiffer += c.overlay != 0 && owners[i] != pixelOwners[i];
        }
        // the first few frames that differ are named; the checksums are compared after all of them
        if ((differ != 0 || ownersDiffer != 0) && ++mismatches <= 8) {
            EXPECT_EQ(differ, 0) << "pixels differ from the reference drawers'";
            EXPECT_EQ(ownersDiffer, 0) << "pixel owners differ from the reference drawers'";
        }
        return true;
    });
    ASSERT_TRUE(done) << "a level has no player start";
    EXPECT_EQ(mismatches, 0) << "frames differ from the reference drawers'";

    const std::vector<RenderCase> cases = RVF_Cases();
    ASSERT_EQ(sums.size(), recorded.size());
    auto hex = [](uint32_t v) {
        char text[12];
        snprintf(text, sizeof text, "%08x", unsigned(v));
        return std::string(text);
    };
    for (size_t k = 0; k < sums.size(); k++)
        EXPECT_EQ(hex(sums[k]), hex(recorded[k])) << RVF_CaseName(cases[k]) << ": the frames differ from the recorded ones";
}

}   // namespace
