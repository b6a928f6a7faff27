/*
 * Checks the plane diagnostics end to end without a renderer: planes are plain structs whose facts
 * reach the code through diagPlaneSource. Before each test the fixture fills the colour maps with
 * computable values, builds a small level in its own vectors and points the engine globals at it.
 * A test then records pixel owners or counts planes, sets a mode, draws, and compares screen bytes
 * or captured lines with MapColor. The state is global, so a frame reset has to come before
 * recording, and recording before drawing.
 */
#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "i_palette.h"
#include "m_argv.h"
#include "qel_diagnostics.h"
#include "qel_limits.h"
#include "r_defs.h"
#include "z_zone.h"

namespace {

// Stands for the renderer's visplane: the diagnostics only read it through
// the plane source.
struct FakePlane {
    // Filled by Plane() in the order number, height, origin, seg, subsector.
    VisplaneFacts facts;
};

// The result is the address of the caller's FakePlane. The owner buffer hands the same pointer
// back later, so pass a named plane that lives until the last draw or comparison, not a temporary.
const Visplane *AsVisplane(const FakePlane &p) { return reinterpret_cast<const Visplane *>(&p); }

// Eye height returned by FakeViewZ. SetUp puts it at 41 map units, so planes of height 0 lie below
// the eye and one at 100 units lies above it.
Fixed fake_view_z;

// Undoes the cast made by AsVisplane, so it may only be given pointers that came from there.
void ReadFake(const Visplane *plane, VisplaneFacts *facts)
{
    *facts = reinterpret_cast<const FakePlane *>(plane)->facts;
}

Fixed FakeViewZ() { return fake_view_z; }

// Every map slot its own colour, so a colour tells the map and slot it came from.
uint8_t MapColor(int32_t map, int32_t slot) { return uint8_t((map * 37 + slot * 11 + 1) & 0xFF); }

// One captured automap line: its colour and both ends in fixed point.
struct Line {
    int32_t color;
    Fixed   x1, y1, x2, y2;
    // std::tie compares the five fields in turn, which lets a single EXPECT_EQ check colour and
    // both end points.
    bool operator==(const Line &o) const
    {
        return std::tie(color, x1, y1, x2, y2) == std::tie(o.color, o.x1, o.y1, o.x2, o.y2);
    }
};
// Global because RecordLine is a plain function with no object to write to. SetUp empties it, and
// a test that draws twice must clear it in between.
std::vector<Line> lines_drawn;

// Appends in call order, so an index into lines_drawn also checks the order in which planes and
// segs are drawn.
void RecordLine(int32_t color, Fixed x1, Fixed y1, Fixed x2, Fixed y2)
{
    lines_drawn.push_back({color, x1, y1, x2, y2});
}

// Owns the memory that the engine globals point into. GoogleTest builds a new fixture for each
// test, so a change to the level or the screen ends with the test that made it.
class DiagnosticsTest : public ::testing::Test {
protected:
    // Zero means unpainted: the tests count zero bytes to learn how many pixels an overlay
    // touched, so expected colours have to be non-zero.
    std::vector<uint8_t>   screen = std::vector<uint8_t>(SCREENBYTES, 0);
    // The segs hold pointers into this vector, and the globals hold pointers into the vectors
    // below. Growing one of them later can move its storage, after which those pointers must be
    // set again.
    std::vector<Vertex>    level_vertexes;
    std::vector<Sector>    level_sectors = std::vector<Sector>(3);
    std::vector<Seg>       level_segs;
    std::vector<Subsector> level_subsectors;

    void SetUp() override
    {
        // The zone and the command line belong to the process, so they are set up once, however
        // many tests run in it.
        static bool zone_ready = false;
        if (!zone_ready) {
            const char *args[] = {"qel-vorn", "-nogui"};
            M_SetCommandLine(2, args);
            Z_InitForTest(4 << 20);
            zone_ready = true;
        }
        // Repeated for each test, which also brings back the full colour list and the blink
        // threshold of 128 after a test has passed other values.
        QEL_InitDiagnostics(DiagnosticColorList, DIAGNOSTIC_COLOR_COUNT, 128);
        // Written after the initialisation, so the expected colours depend on MapColor alone and
        // not on the colour list given above.
        for (int32_t m = 0; m < NUM_PLANE_COLOR_MAPS; m++)
            for (int32_t s = 0; s < 256; s++)
                PlaneColorMaps[m][s] = MapColor(m, s);
        diagPlaneSource = {ReadFake, FakeViewZ};
        fake_view_z = 41 << 16;
        visplaneDiagScreen = screen.data();
        // With the blink level at 0 a plane takes its colour from map 0 or map 8, depending on its
        // origin.
        diagBlink = {};
        qel_visplanes_drawing = 0;
        qel_automap_mode = 0;
        lines_drawn.clear();

        // 300 segs, each from (i, 0) to (i, 1) in map units
        level_vertexes.resize(600);
        // Both vectors get their final size before the loop stores vertex addresses in the segs.
        level_segs.resize(300);
        for (int32_t i = 0; i < 300; i++) {
            level_vertexes[2 * i] = {i << 16, 0};
            level_vertexes[2 * i + 1] = {i << 16, 1 << 16};
            level_segs[i] = {};
            level_segs[i].v1 = &level_vertexes[2 * i];
            level_segs[i].v2 = &level_vertexes[2 * i + 1];
        }
        // subsector 0: 200 segs; subsector 1: 3 segs from 250
        level_subsectors = {{&level_sectors[2], 200, 0}, {&level_sectors[1], 3, 250}};
        // Published last, once the vectors have their final size. The subsector entries read
        // sector, seg count, first seg: number 0 covers segs 0 to 199 and number 1 covers 250 to
        // 252.
        segs = level_segs.data();
        numSegs = 300;
        subsectors = level_subsectors.data();
        numSubsectors = 2;
        sectors = level_sectors.data();
        numSectors = 3;
        pixelOwnersAlways = true;   // a frame whose owners the tests record by hand
        // Has to follow the flag above, because the frame start decides whether owners are
        // recorded in that frame. It also steps the blink counter once.
        QEL_ResetFrameCounters(0);
    }

    // Runs before the fixture's vectors are destroyed, so no engine global is left pointing at
    // freed level or screen memory.
    void TearDown() override
    {
        segs = nullptr;
        numSegs = 0;
        subsectors = nullptr;
        numSubsectors = 0;
        sectors = nullptr;
        numSectors = 0;
        visplaneDiagScreen = nullptr;
        pixelOwnersAlways = false;
        diagPlaneSource = {};
        qel_visplanes_drawing = 0;
        qel_automap_mode = 0;
    }

    // Origin 1 is a plane that was created and 0 one that was split off, as QEL_CountPlane counts
    // them. The default height of 0 is below the eye. Keep the result in a variable, since
    // recorders store its address.
    FakePlane Plane(int32_t number, int32_t origin, const Seg *seg, const Subsector *sub, Fixed height = 0)
    {
        return FakePlane{{number, height, origin, seg, sub}};
    }

    // Records p as owner of one pixel by passing the address of its screen byte, row by row: (100,
    // 190) is byte 190 * SCREENWIDTH + 100.
    void Own(int32_t x, int32_t y, const FakePlane &p)
    {
        QEL_RecordPixelOwner(pixelOwners, AsVisplane(p), &screen[y * SCREENWIDTH + x]);
    }
};

// A seg or subsector gets its index in the level arrays, and -1 when the pointer is null or lies
// outside them.
TEST_F(DiagnosticsTest, DescriptorNumbersTheLevelRecords)
{
    Seg stray = {};
    // Its sector does belong to the level, yet the expected sector number is -1: the sector counts
    // only when the subsector itself is one of the level's.
    Subsector strayss = {&level_sectors[0], 1, 0};
    struct Case {
        const Seg       *seg;
        const Subsector *sub;
        int32_t          seg_number, sub_number, sector_number;
    } cases[] = {
        {&level_segs[7], &level_subsectors[1], 7,  1,  1},
        {nullptr,        &level_subsectors[0], -1, 0,  2},
        {&stray,         &strayss,             -1, -1, -1},   // not of this level
        {nullptr,        nullptr,              -1, -1, -1},
    };
    for (const Case &c : cases) {
        FakePlane p = Plane(5, 1, c.seg, c.sub);
        PlaneDescriptor d = QEL_DescribePlane(AsVisplane(p));
        EXPECT_EQ(d.segNumber, c.seg_number);
        EXPECT_EQ(d.subsectorNumber, c.sub_number);
        EXPECT_EQ(d.sectorNumber, c.sector_number);
        EXPECT_EQ(d.number, 5);
        EXPECT_EQ(d.origin, 1);
    }
    // The comparison with the eye is strict. With the eye at 41 units, a plane at 40 is below it
    // and a plane at exactly 41 is not.
    FakePlane floor = Plane(0, 1, nullptr, nullptr, 40 << 16);
    FakePlane level = Plane(0, 1, nullptr, nullptr, 41 << 16);
    EXPECT_TRUE(QEL_DescribePlane(AsVisplane(floor)).belowEye);
    EXPECT_FALSE(QEL_DescribePlane(AsVisplane(level)).belowEye);
}

// The map is 8 for origin 1 and 0 otherwise, plus the blink level once the plane number reaches
// 128. Plane 900 with origin 1 at level 7 therefore uses map 8 + 7 = 15. The slot comes from the
// seg, else the subsector, else the plane number, cut to 8 bits: seg 299 gives slot 43.
TEST_F(DiagnosticsTest, PlaneColourTakesMapFromOriginAndBlinkAndSlotFromSeg)
{
    // In seg and sub, -1 means that the plane is given a null pointer.
    struct Case {
        int32_t number, origin, seg, sub, blink;
        int32_t map, slot;
    } cases[] = {
        {3,   0, 7,   1,  0, 0,  7},
        {3,   1, 7,   1,  0, 8,  7},
        {3,   0, 299, 1,  0, 0,  299 & 255},   // low 8 bits of the seg number
        {3,   0, -1,  1,  0, 0,  1},           // no seg: the subsector
        {260, 0, -1,  -1, 0, 0,  260 & 255},   // neither: the plane number
        {127, 0, 7,   -1, 5, 0,  7},           // below the threshold: no blink
        {128, 0, 7,   -1, 5, 5,  7},
        {900, 1, 7,   -1, 7, 15, 7},
    };
    for (const Case &c : cases) {
        // Set directly, so the colour rule is checked apart from the frame counting that normally
        // moves the level.
        diagBlink.level = c.blink;
        FakePlane p = Plane(c.number, c.origin, c.seg >= 0 ? &level_segs[c.seg] : nullptr,
                            c.sub >= 0 ? &level_subsectors[c.sub] : nullptr);
        EXPECT_EQ(QEL_PlaneColor(QEL_DescribePlane(AsVisplane(p))), MapColor(c.map, c.slot))
            << "plane " << c.number << " origin " << c.origin << " seg " << c.seg;
    }
}

// Entry f holds the state after f + 1 frame starts. A half frame is two frames, so the wait lasts
// 72 entries, and each level 10.
TEST_F(DiagnosticsTest, BlinkCountsRenderedFrames)
{
    // SetUp has already started one frame. Without this the whole sequence would come one entry
    // early.
    diagBlink = {};
    std::vector<int32_t> levels;
    std::vector<int32_t> phases;
    for (int32_t f = 0; f < 300; f++) {
        QEL_ResetFrameCounters(0);
        levels.push_back(diagBlink.level);
        phases.push_back(diagBlink.phase);
    }
    // waits for 36 half frames, rises a level every 5, falls likewise, waits again
    EXPECT_EQ(phases[71], 0);
    // The rise starts at entry 72 and gains a level every 10 entries: level 1 at 82, level 7 at
    // 142, where phase 2 begins.
    EXPECT_EQ(phases[72], 1);
    EXPECT_EQ(levels[72], 0);
    EXPECT_EQ(levels[81], 0);
    EXPECT_EQ(levels[82], 1);
    EXPECT_EQ(levels[142], 7);
    EXPECT_EQ(phases[142], 2);
    EXPECT_EQ(levels[151], 7);
    // The fall mirrors the rise: level 6 at 152 and level 0 at 212, which is 142 + 70. The next
    // wait then ends at 212 + 72 = 284.
    EXPECT_EQ(levels[152], 6);
    EXPECT_EQ(levels[212], 0);
    EXPECT_EQ(phases[212], 0);
    EXPECT_EQ(phases[283], 0);
    EXPECT_EQ(phases[284], 1);
    QEL_ResetFrameCounters(1);   // a frame's end does not step it
    EXPECT_EQ(diagBlink.frames, 300);
}

// Covers what a frame keeps and what the next frame start drops: the owner of each pixel and the
// list of planes.
TEST_F(DiagnosticsTest, FrameStartForgetsOwnersAndPlanes)
{
    FakePlane p = Plane(1, 1, nullptr, nullptr);
    Own(10, 10, p);
    QEL_RecordPixelOwner(pixelOwners, AsVisplane(p), screen.data() + SCREENBYTES);   // past the screen
    QEL_RecordPixelOwner(pixelOwners, AsVisplane(p), screen.data() - 1);
    EXPECT_EQ(pixelOwners[10 * SCREENWIDTH + 10], AsVisplane(p));
    // Exactly one entry shows that the two addresses just outside the screen were ignored and not
    // moved to some other pixel.
    EXPECT_EQ(std::count(pixelOwners, pixelOwners + SCREENBYTES, AsVisplane(p)), 1);

    // Alternates created and split planes and goes four past the list's capacity. The list stops
    // at its maximum while the two counters go on, so their sum is four higher.
    for (int32_t i = 0; i < MAX_RECORDED_PLANES + 4; i++)
        QEL_CountPlane(AsVisplane(p), i & 1);
    EXPECT_EQ(recordedPlaneCount, MAX_RECORDED_PLANES);   // the rest are counted only
    EXPECT_EQ(EngineLimits.planesCreated + EngineLimits.planesSplit, MAX_RECORDED_PLANES + 4);

    qel_visplanes_drawing = 3;
    QEL_ResetFrameCounters(0);
    EXPECT_TRUE(pixelOwnersRecorded);
    EXPECT_EQ(pixelOwners[10 * SCREENWIDTH + 10], nullptr);
    EXPECT_EQ(recordedPlaneCount, 0);
}

TEST_F(DiagnosticsTest, OwnersAreRecordedOnlyInFramesStartedWithTheOverlayOn)
{
    // The frame begun in SetUp still records, so the owner set next really is stored. The switch
    // takes effect at the following frame start.
    pixelOwnersAlways = false;
    FakePlane p = Plane(1, 1, nullptr, nullptr);
    Own(10, 10, p);
    QEL_ResetFrameCounters(0);   // overlay off: this frame records none
    EXPECT_FALSE(pixelOwnersRecorded);
    EXPECT_EQ(recordedPlaneCount, 0);
    // turned on before the next frame: the last frame's owners are not known,
    // so nothing is painted until a frame has recorded them
    qel_visplanes_drawing = 2;
    QEL_DrawVisplaneOverlay(1);
    EXPECT_EQ(std::count(screen.begin(), screen.end(), 0), SCREENBYTES);
    // With pixelOwnersAlways off, the overlay mode alone makes this frame record, so the one pixel
    // owned below is the only one painted.
    QEL_ResetFrameCounters(0);
    EXPECT_TRUE(pixelOwnersRecorded);
    Own(10, 10, p);
    QEL_DrawVisplaneOverlay(1);
    EXPECT_EQ(std::count(screen.begin(), screen.end(), 0), SCREENBYTES - 1);
}

// Mode 1 paints in the call with argument 0 and mode 2 in the call with argument 1. Mode 0 and the
// unknown mode 5 paint nothing.
TEST_F(DiagnosticsTest, FilledOverlayPaintsOnlyOwnedPixelsAtItsTime)
{
    FakePlane a = Plane(1, 1, &level_segs[9], nullptr);
    Own(0, 0, a);
    Own(100, 190, a);   // the status bar area counts when a plane drew there
    // Origin 1 selects map 8 and seg 9 selects slot 9: 8 * 37 + 9 * 11 + 1 = 396, whose low byte
    // is 140, so it can't be confused with a cleared pixel.
    uint8_t painted = MapColor(8, 9);

    struct Case {
        int32_t mode, after;
        bool    drawn;
    } cases[] = {
        {1, 0, true}, {1, 1, false}, {2, 1, true}, {2, 0, false},
        {0, 0, false}, {0, 1, false}, {5, 1, false},
    };
    for (const Case &c : cases) {
        // Only the screen is cleared between cases. No new frame starts, so the two recorded
        // owners serve all the cases.
        std::fill(screen.begin(), screen.end(), 0);
        qel_visplanes_drawing = c.mode;
        QEL_DrawVisplaneOverlay(c.after);
        uint8_t want = c.drawn ? painted : 0;
        EXPECT_EQ(screen[0], want) << "mode " << c.mode << " after " << c.after;
        EXPECT_EQ(screen[190 * SCREENWIDTH + 100], want) << "mode " << c.mode;
        EXPECT_EQ(std::count(screen.begin(), screen.end(), 0), SCREENBYTES - (c.drawn ? 2 : 0));
    }
}

// Plane a fills the screen except for a 10 by 10 block of b at x 100 to 109, y 50 to 59. A pixel
// is painted in its own plane's colour when it lies on the screen's edge or beside the other
// plane.
TEST_F(DiagnosticsTest, OutlinesPaintEdgesAndBordersBetweenPlanes)
{
    FakePlane a = Plane(1, 0, &level_segs[1], nullptr);
    FakePlane b = Plane(2, 0, &level_segs[2], nullptr);
    for (int32_t y = 0; y < SCREENHEIGHT; y++)
        for (int32_t x = 0; x < SCREENWIDTH; x++)
            Own(x, y, (x >= 100 && x < 110 && y >= 50 && y < 60) ? b : a);

    qel_visplanes_drawing = 4;
    QEL_DrawVisplaneOverlay(0);   // drawn after the frame only
    EXPECT_EQ(std::count(screen.begin(), screen.end(), 0), SCREENBYTES);
    QEL_DrawVisplaneOverlay(1);

    uint8_t ca = MapColor(0, 1), cb = MapColor(0, 2);
    // Captures by reference, so it reads the current screen after each later draw or fill.
    auto at = [&](int32_t x, int32_t y) { return screen[y * SCREENWIDTH + x]; };
    for (int32_t x = 0; x < SCREENWIDTH; x++) {
        EXPECT_EQ(at(x, 0), ca) << x;
        EXPECT_EQ(at(x, SCREENHEIGHT - 1), ca) << x;
    }
    for (int32_t y = 0; y < SCREENHEIGHT; y++) {
        EXPECT_EQ(at(0, y), ca) << y;
        EXPECT_EQ(at(SCREENWIDTH - 1, y), ca) << y;
    }
    EXPECT_EQ(at(1, 1), 0);
    EXPECT_EQ(at(200, 100), 0);
    // The border is painted from both sides: 100 is b's first column and takes b's colour, 99 is
    // a's last column beside it and takes a's, while 98 has only a around it and stays clear.
    EXPECT_EQ(at(100, 50), cb);    // b's own edge
    EXPECT_EQ(at(109, 59), cb);
    EXPECT_EQ(at(105, 55), 0);     // inside b
    EXPECT_EQ(at(99, 55), ca);     // a beside b
    EXPECT_EQ(at(105, 60), ca);
    EXPECT_EQ(at(98, 55), 0);

    // Mode 4 left its outlines behind. They have to go before mode 3 can show that it draws in the
    // call with argument 0 and not in the one with 1.
    std::fill(screen.begin(), screen.end(), 0);
    qel_visplanes_drawing = 3;
    QEL_DrawVisplaneOverlay(1);
    EXPECT_EQ(at(0, 0), 0);
    QEL_DrawVisplaneOverlay(0);
    EXPECT_EQ(at(0, 0), ca);
}

// Mode 1 takes the planes below the eye and mode 2 the rest. A plane with a seg gives one line,
// one with only a subsector gives that subsector's segs, and below_none, which has neither, gives
// none.
TEST_F(DiagnosticsTest, AutomapDrawsPlanesOfTheChosenSide)
{
    FakePlane below_seg = Plane(1, 1, &level_segs[5], nullptr, 0);
    FakePlane below_sub = Plane(2, 1, nullptr, &level_subsectors[0], 0);
    FakePlane above_sub = Plane(3, 0, nullptr, &level_subsectors[1], 100 << 16);
    FakePlane below_none = Plane(4, 1, nullptr, nullptr, 0);
    // Lines come out in the order the planes are counted here, which the index checks below rely
    // on.
    for (const FakePlane *p : {&below_seg, &below_sub, &above_sub, &below_none})
        QEL_CountPlane(AsVisplane(*p), p->facts.origin);

    qel_automap_mode = 0;
    QEL_AutomapDiagHook(nullptr, RecordLine);
    EXPECT_TRUE(lines_drawn.empty());

    qel_automap_mode = 1;   // floors: below the eye
    QEL_AutomapDiagHook(nullptr, RecordLine);
    // One line from below_seg and 128 from below_sub. It is an ASSERT because the following checks
    // index into the vector.
    ASSERT_EQ(lines_drawn.size(), 1u + 128u);   // a 200-seg subsector gives its first 128
    EXPECT_EQ(lines_drawn[0], (Line{MapColor(8, 5), 5 << 16, 0, 5 << 16, 1 << 16}));
    EXPECT_EQ(lines_drawn[1], (Line{MapColor(8, 0), 0, 0, 0, 1 << 16}));
    EXPECT_EQ(lines_drawn[128], (Line{MapColor(8, 0), 127 << 16, 0, 127 << 16, 1 << 16}));

    lines_drawn.clear();
    qel_automap_mode = 2;   // ceilings: the others
    QEL_AutomapDiagHook(nullptr, RecordLine);
    // above_sub covers segs 250 to 252. It has origin 0 and subsector number 1, hence map 0 and
    // slot 1.
    ASSERT_EQ(lines_drawn.size(), 3u);
    EXPECT_EQ(lines_drawn[0], (Line{MapColor(0, 1), 250 << 16, 0, 250 << 16, 1 << 16}));
    EXPECT_EQ(lines_drawn[2].x1, 252 << 16);
}

TEST_F(DiagnosticsTest, DamagedSubsectorDrawsOnlyTheLevelsSegs)
{
    // Asks for 50 segs from 280, that is 280 to 329. Only 280 to 299 exist, which leaves the 20
    // lines expected at the end.
    Subsector broken = {&level_sectors[0], 50, 280};   // runs past the 300 segs
    level_subsectors.push_back(broken);
    // push_back may have moved the vector's storage, so the global pointer is taken again before
    // the new entry's address is used.
    subsectors = level_subsectors.data();
    numSubsectors = 3;
    FakePlane p = Plane(1, 1, nullptr, &level_subsectors[2], 0);
    QEL_CountPlane(AsVisplane(p), 1);
    qel_automap_mode = 1;
    QEL_DrawAutomapPlanes(RecordLine);
    EXPECT_EQ(lines_drawn.size(), 20u);
}

// A step advances the position first and then looks the colour up: 254 becomes 255 and gives 1255.
// The stored position runs on to 256, and only the table index wraps.
TEST_F(DiagnosticsTest, HallOfMirrorsColourCyclesThroughTheTable)
{
    for (int32_t i = 0; i < 256; i++)
        HomColorCycle[i] = 1000 + i;
    homCyclePosition = 254;
    QEL_StepHomColor();
    EXPECT_EQ(homColor, 1255);
    QEL_StepHomColor();
    EXPECT_EQ(homCyclePosition, 256);
    EXPECT_EQ(homColor, 1000);   // position 256 wraps to entry 0

    // Effect 1 fills with the cycling colour, which is 1000 after the two steps, and effect 2 with
    // colour 0. The other values give -1.
    struct Case { int effect; int32_t fill; } cases[] = {{0, -1}, {1, 1000}, {2, 0}, {3, -1}};
    for (const Case &c : cases) {
        qel_hom_effect = c.effect;
        EXPECT_EQ(QEL_HomFillColor(), c.fill) << c.effect;
    }
    // SetUp and TearDown don't touch this setting, so the test itself puts it at 1 for those that
    // follow.
    qel_hom_effect = 1;
}

// A second initialisation replaces the list, the count and the threshold but keeps the owner
// buffer at its address, so pointers to it stay good.
TEST_F(DiagnosticsTest, StartUpKeepsOneOwnerBuffer)
{
    const Visplane **first = pixelOwners;
    QEL_InitDiagnostics(DiagnosticColorList, 16, 100);
    EXPECT_EQ(pixelOwners, first);
    EXPECT_EQ(diagBlinkThreshold, 100);
    EXPECT_EQ(diagColorCount, 16);
    EXPECT_EQ(diagColorList, DiagnosticColorList);
}

}  // namespace
