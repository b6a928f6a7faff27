// The BSP walk and the clip list, on small levels of the project's map
// builder: which segs reach the wall code, in what order and for which
// columns, what occludes and what does not, and the solid-seg warning.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "qel_limits.h"
#include "r_bsp.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_plane.h"
#include "r_segs.h"
#include "r_things.h"
#include "w_wad.h"
#include "z_zone.h"

bool operator==(const ClipRange &a, const ClipRange &b) { return a.first == b.first && a.last == b.last; }
std::ostream &operator<<(std::ostream &os, const ClipRange &r) { return os << "[" << r.first << "," << r.last << "]"; }

namespace {

constexpr Fixed U = FX_UNIT;
constexpr int32_t INSIDE = 0x7FFFFFFF;

MapSector Room(int floor = 0, int ceiling = 128)
{
    MapSector s;
    s.floor = floor;
    s.ceiling = ceiling;
    return s;
}

// MAP01: a room with a closed square pillar (floor = ceiling) in the middle.
MapLevel PillarRoom()
{
    MapBuilder mb;
    MB_AddRect(mb, Room(), 0, 0, 512, 512);
    MB_AddRect(mb, Room(0, 0), 224, 288, 288, 352);
    MB_AddThing(mb, 256, 64, 90, 1);
    return LF_BuildLevel(mb);
}

// MAP02: a south room 0; north of it an identical room 1 (the line between
// them draws nothing) and a room 2 one step up (a see-through step); the line
// between rooms 1 and 2 runs straight away from a viewer at x = 256.
MapLevel StepAndEdgeOn()
{
    MapBuilder mb;
    MB_AddRect(mb, Room(), 0, 0, 512, 128);
    MB_AddRect(mb, Room(), 0, 128, 256, 512);
    MB_AddRect(mb, Room(16, 128), 256, 128, 512, 512);
    MB_AddThing(mb, 256, 64, 90, 1);
    return LF_BuildLevel(mb);
}

// MAP03: west room 0 and east room 1 joined by a closed door 2.
MapLevel ClosedDoor()
{
    MapBuilder mb;
    MB_AddRect(mb, Room(), 0, 0, 256, 256);
    MB_AddRect(mb, Room(), 272, 0, 528, 256);
    MB_Door(mb, 256, 96, 272, 160, MapDoorStyle());
    MB_AddThing(mb, 64, 128, 0, 1);
    return LF_BuildLevel(mb);
}

class BspWalk : public ::testing::Test {
protected:
    static std::string dir;

    static void SetUpTestSuite()
    {
        dir = TMP_MakeDir("qel-rbsp");
        LF_ResetGame(48 << 20);

        std::string iwad = LF_WriteProjectIwad(dir);
        EXPECT_FALSE(iwad.empty());
        WadWriter pwad;
        MB_AddToWad(pwad, "MAP01", PillarRoom());
        MB_AddToWad(pwad, "MAP02", StepAndEdgeOn());
        MB_AddToWad(pwad, "MAP03", ClosedDoor());
        EXPECT_TRUE(WADW_WriteFile(pwad, dir + "/levels.wad"));
        EXPECT_NE(W_AddWadFile(iwad.c_str()), nullptr);
        EXPECT_NE(W_AddWadFile((dir + "/levels.wad").c_str()), nullptr);
        W_BuildLumpHash();

        testing::internal::CaptureStdout();
        R_Init();
        P_Init();
        testing::internal::GetCapturedStdout();
        skyFlatNumber = R_FlatNumForName("F_SKY1");
    }

    static void TearDownTestSuite()
    {
        W_ResetForTest();
        TMP_RemoveTree(dir);
    }

    void SetUp() override
    {
        LF_StartSinglePlayer();   // Load picks the map
        qel_uncapped_fps = 0;
        singletics = 1;
        renderView.angleOffset = 0;
        R_RequestViewSize(10, 0);
        R_ApplyViewSize();
    }

    static void Load(int32_t map)
    {
        gameFlow.map = map;
        LF_SetupLevelQuietly(1, map);
        ASSERT_NE(players[0].mapObject, nullptr);
    }

    // A fresh frame seen from (x, y) at the eye height z, angle in degrees.
    static void View(int32_t x, int32_t y, int32_t degrees, int32_t z = 41)
    {
        PlayerRecord *p = &players[0];
        p->mapObject->x = x * U;
        p->mapObject->y = y * U;
        p->mapObject->angle = BinaryAngle(uint64_t(degrees) * 0x100000000ull / 360);
        p->viewZ = z * U;
        R_PrepareView(p);
        R_ResetClipRanges();
        R_ResetDrawSegs();
        R_ResetPlanes();
        R_ResetVisSprites();
        EngineLimits.solidSegs = 0;
        players[0].criticalText = nullptr;
    }

    static bool Walk() { return R_WalkBspNode(numNodes - 1); }

    static std::vector<ClipRange> List() { return std::vector<ClipRange>(solidSegs, solidSegsEnd); }
};

std::string BspWalk::dir;

// The line lies on the axis-aligned stretch (x1, y1)-(x2, y2).
bool OnStretch(const Line *ln, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    auto on = [&](const Vertex *v) {
        int32_t x = v->x / U, y = v->y / U;
        return x >= std::min(x1, x2) && x <= std::max(x1, x2) && y >= std::min(y1, y2) && y <= std::max(y1, y2);
    };
    return on(ln->v1) && on(ln->v2);
}

// The drawsegs of this frame whose line lies on the stretch.
std::vector<const DrawSeg *> RangesOn(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    std::vector<const DrawSeg *> out;
    for (int32_t i = 0; i < drawSegCount; i++)
        if (OnStretch(drawSegs[i].seg->line, x1, y1, x2, y2))
            out.push_back(&drawSegs[i]);
    return out;
}

bool Closed(const Seg *seg)
{
    const Sector *f = seg->frontSector, *b = seg->backSector;
    return b == nullptr || b->ceilingHeight <= f->floorHeight || b->floorHeight >= f->ceilingHeight;
}

Fixed ScaleAt(const DrawSeg &ds, int32_t x)
{
    return ds.scale1 + (x - ds.x1) * ds.scaleStep;
}

// Front to back: wherever two stored ranges share a column, the one stored
// first is the nearer (the larger scale).
void ExpectNearestFirst()
{
    for (int32_t i = 0; i < drawSegCount; i++)
        for (int32_t j = i + 1; j < drawSegCount; j++) {
            const DrawSeg &a = drawSegs[i], &b = drawSegs[j];
            int32_t lo = std::max(a.x1, b.x1), hi = std::min(a.x2, b.x2);
            if (lo > hi)
                continue;
            int32_t mid = (lo + hi) / 2;
            EXPECT_GE(ScaleAt(a, mid), ScaleAt(b, mid)) << "ranges " << i << " and " << j << " at " << mid;
        }
}

// Closed walls never draw over each other and together cover the view.
void ExpectSolidCoverOnce()
{
    std::vector<int32_t> cover(size_t(renderView.width), 0);
    for (int32_t i = 0; i < drawSegCount; i++)
        if (Closed(drawSegs[i].seg))
            for (int32_t x = drawSegs[i].x1; x <= drawSegs[i].x2; x++)
                cover[size_t(x)]++;
    for (int32_t x = 0; x < renderView.width; x++)
        EXPECT_EQ(cover[size_t(x)], 1) << "column " << x;
}

// ---------------------------------------------------------------------------
// The clip list

// Wall ranges of the current frame drawn from one seg of the viewer's room.
struct ClipStep {
    bool solid;
    int32_t first, last;
    std::vector<ClipRange> pieces;   // handed to the wall code
};

struct ClipCase {
    const char *name;
    std::vector<ClipStep> steps;
    std::vector<ClipRange> list;     // afterwards, sentinels included
};

TEST_F(BspWalk, ClipRangesRenderTheGapsAndMerge)
{
    const ClipRange lo{-INSIDE, -1}, hi{320, INSIDE};
    const ClipCase cases[] = {
        {"after, joined, covering, at the edges",
         {{true, 10, 20, {{10, 20}}},
          {true, 30, 40, {{30, 40}}},
          {true, 21, 29, {{21, 29}}},
          {true, 5, 50, {{5, 9}, {41, 50}}},
          {true, 0, 3, {{0, 3}}},
          {true, 4, 319, {{4, 4}, {51, 319}}},
          {true, 100, 200, {}}},
         {{-INSIDE, INSIDE}}},
        {"before, between, touching",
         {{true, 30, 40, {{30, 40}}},
          {true, 10, 20, {{10, 20}}},
          {true, 25, 28, {{25, 28}}},
          {true, 29, 29, {{29, 29}}}},
         {lo, {10, 20}, {25, 40}, hi}},
        {"pass ranges draw the gaps and cover nothing",
         {{true, 10, 20, {{10, 20}}},
          {true, 30, 40, {{30, 40}}},
          {false, 0, 50, {{0, 9}, {21, 29}, {41, 50}}},
          {false, 12, 18, {}},
          {false, 15, 35, {{21, 29}}},
          {false, 25, 27, {{25, 27}}},
          {false, 5, 10, {{5, 9}}},
          {false, 40, 45, {{41, 45}}}},
         {lo, {10, 20}, {30, 40}, hi}},
    };

    Load(2);
    for (const ClipCase &c : cases) {
        View(256, 64, 90);
        // The step between rooms 0 and 2 serves as the seg: it has two sides.
        const Seg *seg = nullptr;
        for (int32_t i = 0; i < numSegs && seg == nullptr; i++)
            if (segs[i].backSector != nullptr && segs[i].frontSector == &sectors[0]
                && segs[i].backSector == &sectors[2])
                seg = &segs[i];
        ASSERT_NE(seg, nullptr);
        const Subsector *ss = R_LocateSubsector(256 * U, 64 * U);
        frontSector = ss->sector;
        R_UpdateDrawnHeights(frontSector);
        floorPlane = R_FindPlane(frontSector->floorHeight, frontSector->floorFlat, frontSector->lightLevel, nullptr, ss);
        ceilingPlane = R_FindPlane(frontSector->ceilingHeight, frontSector->ceilingFlat, frontSector->lightLevel, nullptr, ss);
        currentSeg = seg;
        segFirstAngle = R_AngleFromView(seg->v1->x, seg->v1->y);

        for (const ClipStep &s : c.steps) {
            const int32_t before = drawSegCount;
            backSector = s.solid ? nullptr : seg->backSector;
            if (backSector)
                R_UpdateDrawnHeights(backSector);
            ASSERT_TRUE(s.solid ? R_ClipSolidRange(s.first, s.last, seg, ss) : R_ClipPassRange(s.first, s.last, seg, ss));
            std::vector<ClipRange> pieces;
            for (int32_t i = before; i < drawSegCount; i++)
                pieces.push_back({drawSegs[i].x1, drawSegs[i].x2});
            EXPECT_EQ(pieces, s.pieces) << c.name << ": " << (s.solid ? "solid " : "pass ") << s.first << ".." << s.last;
        }
        EXPECT_EQ(List(), c.list) << c.name;
    }
}

TEST_F(BspWalk, BoxesOutsideTheViewOrBehindWallsAreSkipped)
{
    Load(1);
    struct Case { const char *name; Fixed top, bottom, left, right; int32_t coveredTo; bool want; } cases[] = {
        {"around the viewer",      300, 200, 200, 300, -1,  true},
        {"ahead",                  500, 400, 200, 300, -1,  true},
        {"behind",                 200, 100, 200, 300, -1,  false},
        {"far to the left",        300, 260, -1000, -900, -1, false},
        {"far to the right",       300, 260, 1400, 1500, -1, false},
        {"across the left edge",   400, 300, -200, 256, -1,  true},
        {"ahead, view covered",    500, 400, 200, 300, 319, false},
        {"left half, left covered", 500, 400, 0, 200, 159, false},
        {"ahead, left covered",    500, 400, 200, 300, 159, true},
    };
    for (const Case &c : cases) {
        View(256, 256, 90);
        if (c.coveredTo >= 0) {
            // What a wall over columns 0..coveredTo leaves in the list.
            solidSegs[0] = {-INSIDE, c.coveredTo};
            if (c.coveredTo == renderView.width - 1) {
                solidSegs[0].last = INSIDE;
                solidSegsEnd = solidSegs + 1;
            }
        }
        const Fixed box[4] = {c.top * U, c.bottom * U, c.left * U, c.right * U};
        EXPECT_EQ(R_BoxInView(box), c.want) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Walks through whole levels

TEST_F(BspWalk, SolidWallsCoverEveryColumnOnce)
{
    Load(1);
    View(256, 64, 90);
    ASSERT_TRUE(Walk());
    ExpectSolidCoverOnce();
    ExpectNearestFirst();
    // The pillar's near face hides the middle of the far wall, which is drawn
    // on either side of it; its far face never reaches the wall code.
    auto face = RangesOn(224, 288, 288, 288);
    ASSERT_FALSE(face.empty());
    int32_t faceFirst = renderView.width, faceLast = -1;
    for (const DrawSeg *ds : face) {
        faceFirst = std::min(faceFirst, ds->x1);
        faceLast = std::max(faceLast, ds->x2);
    }
    EXPECT_LT(faceFirst, renderView.centerX);
    EXPECT_GT(faceLast, renderView.centerX);
    int32_t left = 0, right = 0;
    for (const DrawSeg *ds : RangesOn(0, 512, 512, 512)) {
        left += ds->x2 < faceFirst;
        right += ds->x1 > faceLast;
        EXPECT_TRUE(ds->x2 < faceFirst || ds->x1 > faceLast) << ds->x1 << ".." << ds->x2;
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    EXPECT_TRUE(RangesOn(224, 352, 288, 352).empty());
    // Walls behind the viewer are never handed over.
    EXPECT_TRUE(RangesOn(0, 0, 512, 0).empty());
    // When the walk ends the whole view is one covered range.
    EXPECT_EQ(List(), (std::vector<ClipRange>{{-INSIDE, INSIDE}}));
    EXPECT_EQ(EngineLimits.solidSegs, 1);
    EXPECT_EQ(players[0].criticalText, nullptr);
}

TEST_F(BspWalk, SeeThroughLinesDrawOnlyWhatDiffers)
{
    Load(2);
    View(256, 64, 90);
    ASSERT_TRUE(Walk());
    ExpectSolidCoverOnce();
    ExpectNearestFirst();
    // Between identical rooms: nothing; the edge-on step: nothing.
    EXPECT_TRUE(RangesOn(0, 128, 256, 128).empty());
    EXPECT_TRUE(RangesOn(256, 128, 256, 512).empty());
    // The step is drawn and does not hide the wall behind it.
    auto step = RangesOn(256, 128, 512, 128);
    ASSERT_FALSE(step.empty());
    bool behind = false;
    for (const DrawSeg *ds : RangesOn(256, 512, 512, 512))
        for (const DrawSeg *s : step)
            behind |= ds->x1 <= s->x2 && ds->x2 >= s->x1;
    EXPECT_TRUE(behind);
    EXPECT_EQ(List(), (std::vector<ClipRange>{{-INSIDE, INSIDE}}));
}

TEST_F(BspWalk, ClosedDoorsOccludeLikeWalls)
{
    Load(3);
    auto eastRoomRanges = [] {
        int32_t n = 0;
        for (int32_t i = 0; i < drawSegCount; i++)
            n += drawSegs[i].seg->frontSector == &sectors[1];
        return n;
    };
    View(64, 128, 0);
    ASSERT_TRUE(Walk());
    ExpectSolidCoverOnce();
    EXPECT_FALSE(RangesOn(256, 96, 256, 160).empty());
    EXPECT_EQ(eastRoomRanges(), 0);

    sectors[2].ceilingHeight = 128 * U;   // the door opens
    View(64, 128, 0);
    ASSERT_TRUE(Walk());
    ExpectNearestFirst();
    EXPECT_GT(eastRoomRanges(), 0);
    EXPECT_FALSE(RangesOn(528, 0, 528, 256).empty());
}

TEST_F(BspWalk, SolidSegsOverThirtyTwoPostTheWarning)
{
    Load(1);
    // From the north end of the room everything south of it lies behind.
    View(256, 480, 90);
    const Subsector *behind = R_LocateSubsector(256 * U, 16 * U);
    const int32_t n = int32_t(behind - subsectors);
    struct Case { int32_t ranges; bool warned; } cases[] = {{30, false}, {31, true}, {100, true}};
    for (const Case &c : cases) {
        View(256, 480, 90);
        R_Subsector(R_LocateSubsector(256 * U, 480 * U) - subsectors);   // planes and the current seg state
        R_ResetClipRanges();
        players[0].criticalText = nullptr;
        const Seg *seg = &segs[behind->firstSeg];
        for (int32_t i = 0; i < c.ranges; i++) {
            backSector = nullptr;
            currentSeg = seg;
            ASSERT_TRUE(R_ClipSolidRange(1 + 3 * i, 1 + 3 * i, seg, behind));
        }
        ASSERT_TRUE(R_Subsector(n));
        EXPECT_EQ(EngineLimits.solidSegs, c.ranges + 2) << c.ranges;
        if (c.warned) {
            ASSERT_NE(players[0].criticalText, nullptr) << c.ranges;
            EXPECT_STREQ(players[0].criticalPrefix, "R_Subsector:");
            EXPECT_STREQ(players[0].criticalText, "Solidsegs overflow (vanilla may crash here)");
            EXPECT_EQ(players[0].criticalTics, 2);
        } else {
            EXPECT_EQ(players[0].criticalText, nullptr) << c.ranges;
        }
    }
}

TEST_F(BspWalk, SkyCeilingsMakeAPlaneEvenBelowTheEye)
{
    Load(1);
    const int32_t n = int32_t(R_LocateSubsector(256 * U, 64 * U) - subsectors);
    struct Case { bool sky; int32_t z; bool floor, ceiling; } cases[] = {
        {false, 41,  true,  true},
        {false, 200, true,  false},
        {true,  200, true,  true},
        {false, -10, false, true},
    };
    const int16_t flat = sectors[0].ceilingFlat;
    for (const Case &c : cases) {
        sectors[0].ceilingFlat = int16_t(c.sky ? skyFlatNumber : flat);
        View(256, 64, 90, c.z);
        ASSERT_TRUE(R_Subsector(n));
        EXPECT_EQ(floorPlane != nullptr, c.floor) << c.sky << " " << c.z;
        EXPECT_EQ(ceilingPlane != nullptr, c.ceiling) << c.sky << " " << c.z;
        if (c.sky && ceilingPlane) {
            EXPECT_EQ(ceilingPlane->flat, skyFlatNumber);
        }
    }
    sectors[0].ceilingFlat = flat;
}

TEST_F(BspWalk, AbandonedFrameStopsTheWalk)
{
    Load(1);
    View(256, 64, 90);
    frameAbandoned = true;   // as when the visplane records ran out
    EXPECT_FALSE(Walk());
    EXPECT_EQ(drawSegCount, 0);
    frameAbandoned = false;
}

TEST_F(BspWalk, BadSubsectorNumberIsFatal)
{
    Load(1);
    View(256, 64, 90);
    EXPECT_EXIT(R_Subsector(numSubsectors), testing::ExitedWithCode(255),
                "R_Subsector: ss " + std::to_string(numSubsectors) + " with numss = " + std::to_string(numSubsectors));
}

// ---------------------------------------------------------------------------
// Interpolated sector heights

TEST(DrawnHeights, MovingSectorsBetweenTics)
{
    Thinker mover{};
    struct Case { bool uncapped; int32_t snapshotAge; bool moving; Fixed floor, ceiling; } cases[] = {
        {true,  1, true,  32 * U, 112 * U},
        {true,  2, true,  64 * U, 96 * U},    // an old snapshot: the heights themselves
        {true,  1, false, 64 * U, 96 * U},    // no mover
        {false, 1, true,  64 * U, 96 * U},
    };
    gametic = 50;
    I_FractionalTic = 32768;
    for (const Case &c : cases) {
        qel_uncapped_fps = c.uncapped;
        Sector s{};
        s.oldFloorHeight = 0;
        s.floorHeight = 64 * U;
        s.oldCeilingHeight = 128 * U;
        s.ceilingHeight = 96 * U;
        s.snapshotTic = gametic - c.snapshotAge;
        s.specialData = c.moving ? &mover : nullptr;
        R_UpdateDrawnHeights(&s);
        EXPECT_EQ(s.drawnFloorHeight, c.floor) << c.uncapped << c.snapshotAge << c.moving;
        EXPECT_EQ(s.drawnCeilingHeight, c.ceiling) << c.uncapped << c.snapshotAge << c.moving;
    }
    qel_uncapped_fps = 0;
}

}  // namespace
