#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <algorithm>

#include "d_loop.h"
#include "d_main.h"
#include "d_player.h"
#include "deh_str.h"
#include "g_game.h"
#include "i_video.h"
#include "info.h"
#include "iwad_art.h"
#include "m_argv.h"
#include "p_mobj.h"
#include "p_tick.h"
#include "qel_limits.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_draw.h"
#include "r_main.h"
#include "r_segs.h"
#include "r_things.h"
#include "temp_dir.h"
#include "v_video.h"
#include "w_wad.h"
#include "wad_writer.h"
#include "z_zone.h"

namespace {

const auto FATAL = testing::ExitedWithCode(255);

// A solid picture of one colour.
Bytes Solid(int32_t width, int32_t height, int32_t left, int32_t top, int16_t colour = 7)
{
    ArtImage img = ART_NewImage(width, height, colour);
    img.left = left;
    img.top = top;
    return ART_EncodePatch(img);
}

void SetArgs(std::vector<const char *> args)
{
    args.insert(args.begin(), "qel-vorn");
    M_SetCommandLine(int32_t(args.size()), args.data());
}

// Sprite numbers of the names below.
enum { SARG = 0, TROO = 1, PISG = 2 };
const char *const NAMES[] = {"SARG", "TROO", "PISG", nullptr};

using LumpList = std::vector<std::pair<std::string, Bytes>>;

// The default sprite set: SARG one view, TROO eight rotations from five
// lumps (three of them carry a mirrored pair), PISG the weapon.
LumpList DefaultSprites()
{
    return {
        {"SARGA0", Solid(16, 32, 8, 32)},
        {"SARGB0", Solid(4, 4, 2, 4, 9)},
        {"TROOA1", Solid(10, 20, 5, 20)},
        {"TROOA2A8", Solid(10, 20, 5, 20)},
        {"TROOA3A7", Solid(10, 20, 5, 20)},
        {"TROOA4A6", Solid(10, 20, 5, 20)},
        {"TROOA5", Solid(10, 20, 5, 20)},
        {"PISGA0", Solid(20, 30, -140, -130)},
        {"PISGB0", Solid(20, 30, -140, -130, 9)},
    };
}

class Sprites : public ::testing::Test {
protected:
    std::string dir;
    int         files = 0;
    std::vector<uint8_t> screen = std::vector<uint8_t>(SCREENBYTES, 0);

    void SetUp() override
    {
        SetArgs({"-nogui"});
        Z_InitForTest(8 << 20);
        W_ResetForTest();
        DEH_ResetForTest();
        dir = TMP_MakeDir("rthings");
        modifiedGame = 0;
        qel_vanilla_limits = 1;
        qel_uncapped_fps = 0;
        gameFlow = {};
        drawSegCount = 0;
    }
    void TearDown() override
    {
        V_SetMainScreen(nullptr);
        W_ResetForTest();
        TMP_RemoveTree(dir);
        qel_uncapped_fps = 0;
    }

    void AddWad(const WadWriter &wad)
    {
        std::string path = dir + "/w" + std::to_string(files++) + ".wad";
        ASSERT_TRUE(WADW_WriteFile(wad, path));
        ASSERT_NE(W_AddWadFile(path.c_str()), nullptr);
        W_BuildLumpHash();
    }

    WadWriter GameWad(const LumpList &sprites)
    {
        WadWriter wad;
        wad.iwad = true;
        WADW_AddLump(wad, "PLAYPAL", ART_PlayPal());
        WADW_AddLump(wad, "COLORMAP", ART_ColorMap(ART_BasePalette()));
        WADW_AddMarker(wad, "S_START");
        for (auto &s : sprites)
            WADW_AddLump(wad, s.first, s.second);
        WADW_AddMarker(wad, "S_END");
        return wad;
    }

    // The lumps and definitions; extra WADs are added before the sprite
    // lump range is read.
    void Load(const LumpList &sprites = DefaultSprites(), const std::vector<WadWriter> &extra = {})
    {
        AddWad(GameWad(sprites));
        for (const WadWriter &w : extra)
            AddWad(w);
        R_LoadSpritePatchInfo();
        R_InitSpriteTables(NAMES);
    }

    // A full 320 x 200 view (or low detail) looking along +x from the
    // origin, with exact sine and cosine, on a blank screen of our own.
    void View(int32_t detail = 0, int32_t blocks = 11)
    {
        R_LoadColormaps();
        R_BuildPlayerTranslations();
        renderView.requestedSize = blocks;
        renderView.requestedDetail = detail;
        R_ApplyViewSize();
        renderView.x = renderView.y = renderView.z = 0;
        renderView.angle = 0;
        renderView.sine = 0;
        renderView.cosine = FX_UNIT;
        renderView.extraLight = 0;
        renderView.fixedColormap = nullptr;
        renderView.angleOffset = 0;
        renderView.player = nullptr;
        spriteLightRow = wallLights[15];
        V_SetMainScreen(screen.data());
        R_ResetVisSprites();
    }

    uint8_t Pixel(int32_t x, int32_t y) const { return screen[size_t(y * SCREENWIDTH + x)]; }
    // Rows of column x that are not background, as first and last (-1, -1 when none).
    std::pair<int, int> Drawn(int32_t x) const
    {
        int first = -1, last = -1;
        for (int y = 0; y < SCREENHEIGHT; y++)
            if (Pixel(x, y) != 0) {
                if (first < 0)
                    first = y;
                last = y;
            }
        return {first, last};
    }
};

MapObject Thing(int32_t sprite, int32_t frame, Fixed x, Fixed y, Fixed z = 0)
{
    MapObject mo = {};
    mo.sprite = sprite;
    mo.frame = frame;
    mo.x = x;
    mo.y = y;
    mo.z = z;
    mo.type = 1;
    return mo;
}

// ---------------------------------------------------------------------------
// Definitions

TEST_F(Sprites, DefinitionsFromLumpNames)
{
    Load();
    ASSERT_EQ(numSpriteDefs, 3);
    const int32_t first = firstSpriteLump;

    const SpriteDef &sarg = spriteDefs[SARG];
    ASSERT_EQ(sarg.numFrames, 2);
    EXPECT_EQ(sarg.frames[0].rotate, 0);
    for (int r = 0; r < 8; r++) {
        EXPECT_EQ(sarg.frames[0].lump[r], W_GetNumForName("SARGA0") - first);
        EXPECT_EQ(sarg.frames[0].flip[r], 0);
    }

    // A lump carrying a second frame and rotation installs itself again, mirrored.
    const SpriteFrame &a = spriteDefs[TROO].frames[0];
    EXPECT_EQ(a.rotate, 1);
    const char *byRotation[8] = {"TROOA1", "TROOA2A8", "TROOA3A7", "TROOA4A6",
                                 "TROOA5", "TROOA4A6", "TROOA3A7", "TROOA2A8"};
    const int flips[8] = {0, 0, 0, 0, 0, 1, 1, 1};
    for (int r = 0; r < 8; r++) {
        EXPECT_EQ(a.lump[r], W_GetNumForName(byRotation[r]) - first) << r;
        EXPECT_EQ(a.flip[r], flips[r]) << r;
    }
}

TEST_F(Sprites, AnEmptyNameHasNoFrames)
{
    AddWad(GameWad(DefaultSprites()));
    R_LoadSpritePatchInfo();
    const char *names[] = {"SARG", "", "TROO", nullptr};
    R_InitSpriteTables(names);
    ASSERT_EQ(numSpriteDefs, 3);
    EXPECT_EQ(spriteDefs[1].numFrames, 0);
    EXPECT_EQ(spriteDefs[2].numFrames, 1);
    EXPECT_EQ(negativeOneArray[0], -1);
    EXPECT_EQ(negativeOneArray[MAXVIEWWIDTH - 1], -1);
}

TEST_F(Sprites, BadDefinitionsAreFatal)
{
    struct Case {
        LumpList    lumps;
        const char *message;
    } cases[] = {
        {{{"SARGA0", Solid(1, 1, 0, 0)}, {"SARGC0", Solid(1, 1, 0, 0)}},
         "R_InitSprites: No patches found for SARG frame B"},
        {{{"SARGA1", Solid(1, 1, 0, 0)}, {"SARGA2", Solid(1, 1, 0, 0)}},
         "R_InitSprites: Sprite SARG frame A is missing rotations"},
        {{{"SARGA0", Solid(1, 1, 0, 0)}, {"SARGA0", Solid(1, 1, 0, 0)}},
         "R_InitSprites: Sprite SARG frame A has multip rot=0 lump"},
        {{{"SARGA0", Solid(1, 1, 0, 0)}, {"SARGA1", Solid(1, 1, 0, 0)}},
         "R_InitSprites: Sprite SARG frame A has rotations and a rot=0 lump"},
        {{{"SARGA1", Solid(1, 1, 0, 0)}, {"SARGA0", Solid(1, 1, 0, 0)}},
         "R_InitSprites: Sprite SARG frame A has rotations and a rot=0 lump"},
        {{{"SARGA1", Solid(1, 1, 0, 0)}, {"SARGA1", Solid(1, 1, 0, 0)}},
         "R_InitSprites: Sprite SARG : A : 1 has two lumps mapped to it"},
        {{{"SARG^0", Solid(1, 1, 0, 0)}}, "R_InstallSpriteLump: Bad frame characters in lump"},
        {{{"SARGA9", Solid(1, 1, 0, 0)}}, "R_InstallSpriteLump: Bad frame characters in lump"},
    };
    for (auto &c : cases)
        EXPECT_EXIT(Load(c.lumps), FATAL, c.message) << c.message;
}

TEST_F(Sprites, ModifiedGameTakesTheLastLumpOfTheNameAndChecksIt)
{
    // A PWAD that replaces a sprite without markers: the replacement lies
    // outside the sprite lumps, and its own header gives its size.
    WadWriter pwad;
    WADW_AddLump(pwad, "SARGA0", Solid(6, 12, 3, 12));
    modifiedGame = 1;
    Load(DefaultSprites(), {pwad});
    int32_t outside = W_GetNumForName("SARGA0");
    ASSERT_GT(outside, lastSpriteLump);
    EXPECT_EQ(spriteDefs[SARG].frames[0].lump[0], outside - firstSpriteLump);

    View();
    MapObject mo = Thing(SARG, 0, 100 << 16, 0);
    R_ProjectSprite(&mo);
    ASSERT_EQ(visSpriteCount, 1);
    // 6 wide, 3 left of the centre at scale 1.6
    EXPECT_EQ(visSprites[0].x1, (160 * 65536 + FX_Multiply(-3 << 16, 104857)) >> 16);
    EXPECT_EQ(visSprites[0].x2, ((160 * 65536 + FX_Multiply(3 << 16, 104857)) >> 16) - 1);
    EXPECT_EQ(visSprites[0].gzt, 12 << 16);

    // A damaged replacement is refused when the definitions are built.
    Bytes broken = Solid(6, 12, 3, 12);
    broken.resize(20);
    WadWriter bad;
    WADW_AddLump(bad, "SARGA0", broken);
    EXPECT_EXIT(
        {
            W_ResetForTest();
            Load(DefaultSprites(), {bad});
        },
        FATAL, "R_InitSprites: sprite SARGA0 is damaged");
}

// ---------------------------------------------------------------------------
// Projection

TEST_F(Sprites, ProjectionGivesColumnsScaleAndTextureStart)
{
    Load();
    View();
    // 100 units ahead: x scale = (160 << 16) / (100 << 16) = 1.6.
    const Fixed xscale = 104857;
    MapObject mo = Thing(SARG, 0, 100 << 16, 0, 8 << 16);
    R_ProjectSprite(&mo);
    ASSERT_EQ(visSpriteCount, 1);
    VisSprite &v = visSprites[0];
    EXPECT_EQ(v.scale, xscale);
    EXPECT_EQ(v.x1, 147);   // (160 - 8 x 1.6) rounded down
    EXPECT_EQ(v.x2, 171);   // (160 + 8 x 1.6) rounded down, less one
    EXPECT_EQ(v.startFrac, 0);
    EXPECT_EQ(v.xiScale, FX_Divide(FX_UNIT, xscale));
    EXPECT_EQ(v.gz, 8 << 16);
    EXPECT_EQ(v.gzt, 40 << 16);
    EXPECT_EQ(v.textureMid, 40 << 16);
    EXPECT_EQ(v.lightTable, wallLights[15][xscale >> 12]);

    // Off to the left, cut by the view's edge: the texture starts further in.
    R_ResetVisSprites();
    mo = Thing(SARG, 0, 10 << 16, 9 << 16);
    R_ProjectSprite(&mo);
    ASSERT_EQ(visSpriteCount, 1);
    Fixed scale10 = FX_Divide(160 << 16, 10 << 16);
    int32_t x1 = (160 * 65536 + FX_Multiply(-(9 << 16) - (8 << 16), scale10)) >> 16;
    ASSERT_LT(x1, 0);
    EXPECT_EQ(visSprites[0].x1, 0);
    EXPECT_EQ(visSprites[0].startFrac, FX_Divide(FX_UNIT, scale10) * (0 - x1));

    // A low-detail view has half the columns and twice the scale.
    View(1);
    mo = Thing(SARG, 0, 100 << 16, 0);
    R_ProjectSprite(&mo);
    ASSERT_EQ(visSpriteCount, 1);
    EXPECT_EQ(visSprites[0].scale, FX_Divide(80 << 16, 100 << 16) << 1);
    EXPECT_EQ(visSprites[0].x1, (80 * 65536 + FX_Multiply(-8 << 16, FX_Divide(80 << 16, 100 << 16))) >> 16);
}

TEST_F(Sprites, ThingsTooCloseBehindOrAsideAreNotQueued)
{
    Load();
    View();
    struct Case {
        Fixed x, y;
        int   queued;
    } cases[] = {
        {0x3FFFF, 0, 0},            // less than 4 units ahead
        {0x40000, 0, 1},
        {-(50 << 16), 0, 0},        // behind
        {10 << 16, 41 << 16, 0},    // more than four times the depth aside
        {10 << 16, 40 << 16, 0},    // in the cone, but the picture ends left of the view
        {10 << 16, -(40 << 16), 0}, // and right of it
        {10 << 16, 10 << 16, 1},
    };
    for (auto &c : cases) {
        R_ResetVisSprites();
        MapObject mo = Thing(SARG, 0, c.x, c.y);
        R_ProjectSprite(&mo);
        EXPECT_EQ(visSpriteCount, c.queued) << c.x << "," << c.y;
    }
}

TEST_F(Sprites, RotationByViewingAngle)
{
    Load();
    View();
    // Seen from the west; facing east (away) shows rotation 5, facing west
    // (towards the eye) rotation 1, facing north the right side (3), south 7.
    struct Case {
        BinaryAngle facing;
        const char *lump;
        int         flipped;
    } cases[] = {
        {ANG_180, "TROOA1", 0},
        {0, "TROOA5", 0},
        {ANG_90, "TROOA3A7", 0},
        {ANG_270, "TROOA3A7", 1},
        {ANG_180 + ANG_45, "TROOA2A8", 1},
        {ANG_180 - ANG_45 / 2 + 1, "TROOA1", 0},
        {ANG_180 - ANG_45 / 2, "TROOA2A8", 0},
    };
    for (auto &c : cases) {
        R_ResetVisSprites();
        MapObject mo = Thing(TROO, 0, 100 << 16, 0);
        mo.angle = c.facing;
        R_ProjectSprite(&mo);
        ASSERT_EQ(visSpriteCount, 1);
        EXPECT_EQ(visSprites[0].patch, W_GetNumForName(c.lump) - firstSpriteLump) << c.facing;
        EXPECT_EQ(visSprites[0].xiScale < 0, c.flipped != 0) << c.facing;
        if (c.flipped) {
            EXPECT_EQ(visSprites[0].startFrac, (10 << 16) - 1);
        }
    }
}

TEST_F(Sprites, LightSelection)
{
    Load();
    View();
    static const uint8_t fixedMap[256] = {};
    struct Case {
        int32_t        flags, frame;
        const uint8_t *fixed;
        const uint8_t *expect;   // nullptr: the fuzz effect
        const char    *what;
    } cases[] = {
        {MF_SHADOW, FRAME_FULL_BRIGHT, fixedMap, nullptr, "shadow before everything"},
        {0, FRAME_FULL_BRIGHT, fixedMap, fixedMap, "fixed colormap before full bright"},
        {0, FRAME_FULL_BRIGHT, nullptr, colormaps[0], "full bright ignores the sector"},
        {0, 0, nullptr, wallLights[15][104857 >> 12], "sector light by scale"},
    };
    for (auto &c : cases) {
        R_ResetVisSprites();
        renderView.fixedColormap = c.fixed;
        MapObject mo = Thing(SARG, c.frame, 100 << 16, 0);
        mo.flags = c.flags;
        R_ProjectSprite(&mo);
        ASSERT_EQ(visSpriteCount, 1);
        EXPECT_EQ(visSprites[0].lightTable, c.expect) << c.what;
    }
    // Very close things take the brightest of the 48 steps.
    R_ResetVisSprites();
    renderView.fixedColormap = nullptr;
    MapObject mo = Thing(SARG, 0, 5 << 16, 0);
    R_ProjectSprite(&mo);
    EXPECT_EQ(visSprites[0].lightTable, wallLights[15][MAXLIGHTSCALE - 1]);
}

TEST_F(Sprites, InvalidSpriteOrFrameIsFatal)
{
    Load();
    View();
    MapObject bad = Thing(3, 0, 100 << 16, 0);
    EXPECT_EXIT(R_ProjectSprite(&bad), FATAL, "R_ProjectSprite: invalid sprite number 3 ");
    bad = Thing(SARG, 2 | FRAME_FULL_BRIGHT, 100 << 16, 0);
    EXPECT_EXIT(R_ProjectSprite(&bad), FATAL, "R_ProjectSprite: invalid sprite frame 0 : 32770 ");
}

TEST_F(Sprites, SectorThingsAreQueuedOncePerFrame)
{
    Load();
    View();
    Sector sector = {};
    sector.lightLevel = 100;   // row 6
    MapObject near = Thing(SARG, 0, 50 << 16, 0), far = Thing(SARG, 0, 200 << 16, 0);
    near.sectorNext = &far;
    sector.thingList = &near;
    validCount = 7;
    renderView.extraLight = 2;
    R_AddSectorSprites(&sector);
    R_AddSectorSprites(&sector);
    ASSERT_EQ(visSpriteCount, 2);
    EXPECT_EQ(sector.validCount, 7);
    EXPECT_EQ(spriteLightRow, wallLights[8]);
    EXPECT_EQ(visSprites[0].gx, 50 << 16);
    EXPECT_EQ(visSprites[1].gx, 200 << 16);
}

TEST_F(Sprites, ThingsAreDrawnBetweenTicsWhenTheWorldRan)
{
    Load();
    View();
    qel_uncapped_fps = 1;
    I_FractionalTic = FX_UNIT / 2;
    MapObject mo = Thing(SARG, 0, 100 << 16, 0);
    mo.oldX = 80 << 16;
    mo.interpolate = 1;

    // A new tic in which the world ran: halfway from the old position.
    gametic = 1000;
    worldTickCount = 50;
    R_ProjectSprite(&mo);
    gametic = 1001;
    worldTickCopy = 50;   // taken by the game ticker before the world ran
    worldTickCount = 51;
    R_ResetVisSprites();
    R_ProjectSprite(&mo);
    EXPECT_EQ(visSprites[0].gx, 90 << 16);

    // No snapshot: the current position.
    mo.interpolate = 0;
    R_ResetVisSprites();
    R_ProjectSprite(&mo);
    EXPECT_EQ(visSprites[0].gx, 100 << 16);

    // In freeze mode only player bodies (type 0) move on.
    gameFlow.freeze = 1;
    mo.interpolate = 1;
    R_ResetVisSprites();
    R_ProjectSprite(&mo);
    EXPECT_EQ(visSprites[0].gx, 100 << 16);
    mo.type = 0;
    R_ResetVisSprites();
    R_ProjectSprite(&mo);
    EXPECT_EQ(visSprites[0].gx, 90 << 16);
    gameFlow.freeze = 0;

    // A tic in which the world did not run (paused): no interpolation.
    mo.type = 1;
    gametic = 1002;
    worldTickCopy = worldTickCount;
    R_ResetVisSprites();
    R_ProjectSprite(&mo);
    EXPECT_EQ(visSprites[0].gx, 100 << 16);
}

// ---------------------------------------------------------------------------
// Sorting and the limits

TEST_F(Sprites, SortedFarToNearEqualScalesInQueueOrder)
{
    Load();
    View();
    const Fixed scales[] = {5, 3, 5, 1, 3};
    for (Fixed s : scales)
        R_AllocVisSprite()->scale = s;
    R_OrderVisSprites();
    std::vector<int> order;
    for (VisSprite *v = visSpriteSorted.next; v != &visSpriteSorted; v = v->next)
        order.push_back(int(v - visSprites));
    EXPECT_EQ(order, (std::vector<int>{3, 1, 4, 0, 2}));
    // the ring closes both ways
    EXPECT_EQ(visSpriteSorted.prev, &visSprites[2]);
    EXPECT_EQ(visSprites[2].next, &visSpriteSorted);

    R_ResetVisSprites();
    R_OrderVisSprites();
    EXPECT_EQ(visSpriteSorted.next, &visSpriteSorted);
}

TEST_F(Sprites, VisspriteCapFollowsTheLimitSet)
{
    Load();
    View();
    players[0] = {};
    gameFlow.consolePlayer = gameFlow.displayPlayer = 0;
    struct Case {
        int         vanilla;
        int32_t     cap;
        const char *set;
    } cases[] = {{1, 128, "VANILLA"}, {0, 1024, "VORN+"}};
    for (auto &c : cases) {
        qel_vanilla_limits = c.vanilla;
        QEL_SetEngineLimits("VORN+");
        EXPECT_STREQ(EngineLimits.setName, c.set);
        EXPECT_EQ(EngineLimits.visspritesLimit, c.cap);
        for (int32_t extra = 0; extra <= 1; extra++) {
            R_ResetVisSprites();
            EngineLimits.visspritesDrawn = 0;
            MapObject mo = Thing(SARG, 1, 100 << 16, 0);
            for (int32_t i = 0; i < c.cap + extra; i++)
                R_ProjectSprite(&mo);
            EXPECT_EQ(visSpriteCount, c.cap) << c.set;
            R_RenderMaskedLayer();
            // the sprites past the cap went to the overflow record, silently
            EXPECT_EQ(EngineLimits.visspritesDrawn, c.cap) << c.set;
            EXPECT_EQ(players[0].criticalText, nullptr) << c.set;
        }
        EXPECT_EQ(visSprites[MAXVISSPRITES].gx, 100 << 16) << "the overflow record is filled";
    }
}

// ---------------------------------------------------------------------------
// Clipping and drawing

// The sprite clipped by the drawsegs stored so far and drawn.
void ClipAndDraw(VisSprite *vis)
{
    static SpriteClippers clippers;
    R_ListSpriteClippers(&clippers);
    R_ClipAndDrawSprite(vis, clippers);
}

// A vissprite of SARGA0 (16 x 32, colour 7) with columns x1.. and the top at
// row top, scale 1 in a full view.
VisSprite Hand(int32_t x1, int32_t top, Fixed scale = FX_UNIT)
{
    VisSprite v = {};
    v.x1 = x1;
    v.x2 = x1 + 15;
    v.scale = scale;
    v.xiScale = FX_UNIT;
    v.startFrac = 0;
    v.gz = 0;
    v.gzt = 32 << 16;
    v.textureMid = (100 - top) << 16;
    v.patch = W_GetNumForName("SARGA0") - firstSpriteLump;
    v.lightTable = colormaps[0];
    return v;
}

TEST_F(Sprites, DrawnThroughTheLightTable)
{
    Load();
    View();
    VisSprite v = Hand(20, 60);
    ClipAndDraw(&v);
    for (int32_t x : {19, 20, 35, 36})
        EXPECT_EQ(Drawn(x), (x < 20 || x > 35) ? std::make_pair(-1, -1) : std::make_pair(60, 91)) << x;
    EXPECT_EQ(Pixel(20, 60), colormaps[0][7]);
}

TEST_F(Sprites, ClippedBySilhouettesOfWallsInFront)
{
    Load();
    View();
    // A ledge over columns 24..27 whose floor clip hides rows 70 and below,
    // and a lintel over 30..31 whose ceiling clip hides rows 65 and above.
    std::vector<int32_t> buffer = {70, 70, 70, 70, 65, 65};
    openings = buffer.data();
    openingsCapacity = int32_t(buffer.size());
    openingsUsed = openingsCapacity;
    Vertex a = {200 << 16, -(100 << 16)}, b = {200 << 16, 100 << 16};
    Seg seg = {};
    seg.v1 = &a;
    seg.v2 = &b;

    auto MakeDs = [&](int32_t x1, int32_t x2, int32_t sil, int32_t bottom, int32_t top, Fixed s1, Fixed s2) {
        DrawSeg &ds = drawSegs[drawSegCount++];
        ds = {};
        ds.seg = &seg;
        ds.x1 = x1;
        ds.x2 = x2;
        ds.scale1 = s1;
        ds.scale2 = s2;
        ds.silhouette = sil;
        ds.bottomSilHeight = INT32_MAX;
        ds.topSilHeight = INT32_MIN;
        ds.bottomClip = bottom;
        ds.topClip = top;
        ds.maskedTextureCol = OPENING_NONE;
    };
    const Fixed nearer = 2 * FX_UNIT, farther = FX_UNIT / 2;
    MakeDs(24, 27, SIL_BOTTOM, 0, OPENING_NONE, nearer, nearer);
    MakeDs(30, 31, SIL_TOP, OPENING_NONE, 4, nearer, nearer);
    // Behind the sprite: no effect, though it would hide everything.
    MakeDs(20, 35, SIL_BOTH, OPENING_NEGATIVEONE, OPENING_SCREENHEIGHT, farther, farther);
    // Partly nearer, but the sprite stands on its front side: behind too.
    MakeDs(20, 21, SIL_BOTH, OPENING_NEGATIVEONE, OPENING_SCREENHEIGHT, farther, nearer);

    VisSprite v = Hand(20, 60);
    v.gx = 300 << 16;   // east of the seg from (200,-100) to (200,100): its front
    ASSERT_EQ(R_PointSideOfSeg(v.gx, v.gy, &seg), 0);
    ClipAndDraw(&v);
    EXPECT_EQ(Drawn(20), std::make_pair(60, 91));
    EXPECT_EQ(Drawn(23), std::make_pair(60, 91));
    EXPECT_EQ(Drawn(24), std::make_pair(60, 69));
    EXPECT_EQ(Drawn(27), std::make_pair(60, 69));
    EXPECT_EQ(Drawn(28), std::make_pair(60, 91));
    EXPECT_EQ(Drawn(30), std::make_pair(66, 91));
    EXPECT_EQ(Drawn(35), std::make_pair(60, 91));

    // Standing on the ledge's top (z at its height) drops the bottom clip;
    // a sprite whose top is under the lintel's height drops the top clip.
    std::fill(screen.begin(), screen.end(), 0);
    drawSegs[0].bottomSilHeight = 0;
    drawSegs[1].topSilHeight = 32 << 16;
    ClipAndDraw(&v);
    EXPECT_EQ(Drawn(24), std::make_pair(60, 91));
    EXPECT_EQ(Drawn(30), std::make_pair(60, 91));

    // From the back side the partly nearer wall hides the sprite's columns.
    std::fill(screen.begin(), screen.end(), 0);
    v.gx = 100 << 16;
    ClipAndDraw(&v);
    EXPECT_EQ(Drawn(20), std::make_pair(-1, -1));
    EXPECT_EQ(Drawn(21), std::make_pair(-1, -1));
    EXPECT_EQ(Drawn(22), std::make_pair(60, 91));

    // A kept row that reads as unset (a floor edge above the view) leaves its
    // column to the next wall in front, the one listed after it.
    std::vector<int32_t> rows(32, 80);
    std::fill(rows.begin(), rows.begin() + 16, 70);
    rows[2] = -2;
    openings = rows.data();
    openingsCapacity = openingsUsed = int32_t(rows.size());
    drawSegCount = 0;
    MakeDs(20, 35, SIL_BOTTOM, 16, OPENING_NONE, nearer, nearer);
    MakeDs(20, 35, SIL_BOTTOM, 0, OPENING_NONE, nearer, nearer);
    std::fill(screen.begin(), screen.end(), 0);
    v.gx = 300 << 16;
    ClipAndDraw(&v);
    EXPECT_EQ(Drawn(21), std::make_pair(60, 69));
    EXPECT_EQ(Drawn(22), std::make_pair(60, 79));
    EXPECT_EQ(Drawn(23), std::make_pair(60, 69));
    openings = nullptr;
    openingsCapacity = openingsUsed = 0;
    drawSegCount = 0;
}

// Records what a column drawer was asked to draw, and checks that every row
// it draws takes its texel from inside the post it was given.
struct DrawnColumn {
    int32_t        x, top, bottom;
    const uint8_t *remap, *light;
};
std::vector<DrawnColumn> spyColumns;
int spyOutside;    // rows off the view or past the post
int spyOffView;    // rows off the view
int spyPastPost;   // the most rows read before or after the post
int spyRowsPast;   // rows read before or after the post

void SpyDrawer()
{
    const ColumnInputs &c = columnInputs;
    spyColumns.push_back({c.x, c.top, c.bottom, c.remapTable, c.lightTable});
    int32_t length = c.source[-2];   // the post's header: top row, length, pad
    for (int32_t y = c.top; y <= c.bottom; y++) {
        int64_t frac = int64_t(c.textureMiddle) + int64_t(y - viewWindow.centerY) * c.step;
        bool off = y < 0 || y >= renderView.height || c.x < 0 || c.x >= renderView.width;
        int64_t row = frac >> 16;
        int64_t past = row < 0 ? -row : row >= length ? row - length + 1 : 0;
        spyOutside += off || past > 0;
        spyOffView += off;
        spyRowsPast += past > 0;
        spyPastPost = std::max<int>(spyPastPost, int(past));
    }
}

class SpyDrawers {
public:
    ColumnDrawer base = baseColumnDrawer, fuzz = fuzzColumnDrawer, remap = remappedColumnDrawer;
    explicit SpyDrawers(ColumnDrawer *slot)
    {
        spyColumns.clear();
        spyOutside = spyOffView = spyPastPost = spyRowsPast = 0;
        saved = slot;
        *slot = SpyDrawer;
    }
    ~SpyDrawers()
    {
        baseColumnDrawer = base;
        fuzzColumnDrawer = fuzz;
        remappedColumnDrawer = remap;
        currentColumnDrawer = base;
    }
    ColumnDrawer *saved;
};

TEST_F(Sprites, DrawerChosenByFlags)
{
    Load();
    View();
    struct Case {
        int32_t       flags;
        bool          shadow;
        ColumnDrawer *slot;
        int           remap;   // player translation table, -1 none
    } cases[] = {
        {0, false, &baseColumnDrawer, -1},
        {MF_SHADOW, true, &fuzzColumnDrawer, -1},
        {1 << MF_TRANSLATION_SHIFT, false, &remappedColumnDrawer, 0},
        {2 << MF_TRANSLATION_SHIFT, false, &remappedColumnDrawer, 1},
        {3 << MF_TRANSLATION_SHIFT, false, &remappedColumnDrawer, 2},
        {MF_SHADOW | (2 << MF_TRANSLATION_SHIFT), true, &fuzzColumnDrawer, -1},
    };
    for (auto &c : cases) {
        SpyDrawers spy(c.slot);
        columnInputs.remapTable = nullptr;
        VisSprite v = Hand(20, 60);
        v.mobjFlags = c.flags;
        if (c.shadow)
            v.lightTable = nullptr;
        ClipAndDraw(&v);
        ASSERT_EQ(spyColumns.size(), 16u) << c.flags;
        if (c.remap >= 0) {
            EXPECT_EQ(spyColumns[0].remap, playerTranslations[c.remap]) << c.flags;
        }
        EXPECT_EQ(currentColumnDrawer, baseColumnDrawer) << "restored after the sprite";
    }
}

TEST_F(Sprites, PostsDrawTheRowsTheirScaleGivesInsideTheView)
{
    // A sprite of two posts per column (rows 0-4 and 9-13 of 14), drawn at
    // many distances and heights, near the view's edges and under clips.
    ArtImage img = ART_NewImage(7, 14, -1);
    ART_FillRect(img, 0, 0, 7, 5, 5);
    ART_FillRect(img, 0, 9, 7, 5, 6);
    img.left = 3;
    img.top = 14;
    LumpList lumps = DefaultSprites();
    lumps.push_back({"SARGC0", ART_EncodePatch(img)});
    Load(lumps);
    for (int32_t detail = 0; detail <= 1; detail++) {
        View(detail, detail ? 10 : 11);
        SpyDrawers spy(&remappedColumnDrawer);
        int32_t drawn = 0;
        for (int32_t d = 5; d < 400; d += 7)
            for (int32_t z = -400; z <= 400; z += 37) {
                R_ResetVisSprites();
                MapObject mo = Thing(SARG, 2, d << 16, (d / 3) << 16, z << 16);
                mo.flags = 1 << MF_TRANSLATION_SHIFT;
                R_ProjectSprite(&mo);
                if (visSpriteCount == 0)
                    continue;
                ClipAndDraw(&visSprites[0]);
                drawn++;
            }
        EXPECT_GT(drawn, 100);
        EXPECT_FALSE(spyColumns.empty());
        EXPECT_EQ(spyOffView, 0) << "detail " << detail;
        // The rows a post's edges round to are drawn whole, as the drawers
        // have them: the first and last may read a byte beside the post
        // (its pad bytes), from the lump's padded copy.
        EXPECT_GT(spyRowsPast, 0) << "detail " << detail;
        EXPECT_LE(spyPastPost, 1) << "detail " << detail;
    }
}

TEST_F(Sprites, ADamagedLumpIsSkippedWithAMessage)
{
    // Not a picture, and outside the sprite lumps that were checked when
    // loaded: named as a frame through a hand-made vissprite.
    LumpList lumps = DefaultSprites();
    Load(lumps);
    View();
    WadWriter junk;
    Bytes bytes(40, 0x7F);   // a width of 32639 columns and offsets far outside
    WADW_AddLump(junk, "JUNK", bytes);
    AddWad(junk);
    VisSprite v = Hand(20, 60);
    v.patch = W_GetNumForName("JUNK") - firstSpriteLump;
    testing::internal::CaptureStdout();
    ClipAndDraw(&v);
    ClipAndDraw(&v);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "R_DrawSpriteRange: sprite JUNK is damaged; not drawn\n");
    EXPECT_EQ(Drawn(20), std::make_pair(-1, -1));
    EXPECT_EQ(currentColumnDrawer, baseColumnDrawer);
}

// ---------------------------------------------------------------------------
// The weapon

class Weapon : public Sprites {
protected:
    Sector      sector = {};
    Subsector   subsector = {};
    MapObject   body = {};
    StateRecord weaponState = {}, flashState = {};

    void Ready(int32_t detail = 0, int32_t blocks = 11)
    {
        Load();
        View(detail, blocks);
        sector.lightLevel = 255;
        subsector.sector = &sector;
        body.subsector = &subsector;
        players[0] = {};
        players[0].mapObject = &body;
        renderView.player = &players[0];
        weaponState.sprite = PISG;
        weaponState.frame = 0;
        flashState.sprite = PISG;
        flashState.frame = 1 | FRAME_FULL_BRIGHT;
        players[0].weaponSprites[PS_WEAPON] = {&weaponState, -1, 1 << 16, 32 << 16};
    }
};

TEST_F(Weapon, PlacedFromTheSlotOffsets)
{
    Ready();
    // PISGA0: 20 x 30 with offsets -140, -130, so at sx 1, sy 32 it covers
    // columns 141..160 and rows 162..191 of the 320 x 200 view.
    SpyDrawers spy(&baseColumnDrawer);
    R_DrawWeaponSprites();
    ASSERT_EQ(spyColumns.size(), 20u);
    EXPECT_EQ(spyColumns.front().x, 141);
    EXPECT_EQ(spyColumns.back().x, 160);
    EXPECT_EQ(spyColumns[0].top, 162);
    EXPECT_EQ(spyColumns[0].bottom, 191);
    EXPECT_EQ(spyColumns[0].light, wallLights[15][MAXLIGHTSCALE - 1]);
    EXPECT_EQ(spyOutside, 0);

    // The flash is drawn after the weapon, full bright.
    players[0].weaponSprites[PS_FLASH] = {&flashState, -1, 1 << 16, 32 << 16};
    spyColumns.clear();
    R_DrawWeaponSprites();
    ASSERT_EQ(spyColumns.size(), 40u);
    EXPECT_EQ(spyColumns[20].light, colormaps[0]);
}

TEST_F(Weapon, ScaledToASmallerView)
{
    Ready(0, 5);   // 160 x 80 (84 rounded down to a multiple of 8)
    ASSERT_EQ(renderView.width, 160);
    SpyDrawers spy(&baseColumnDrawer);
    R_DrawWeaponSprites();
    // half scale about the view's centre (80, 40): columns 70..79, rows 71
    // down to the view's last row
    ASSERT_EQ(spyColumns.size(), 10u);
    EXPECT_EQ(spyColumns.front().x, 70);
    EXPECT_EQ(spyColumns.back().x, 79);
    EXPECT_EQ(spyColumns[0].top, 71);
    EXPECT_EQ(spyColumns[0].bottom, 79);
    EXPECT_EQ(spyOutside, 0);
}

TEST_F(Weapon, InvisibilityFuzzesItAndTheBlinkShowsIt)
{
    Ready();
    struct Case {
        int32_t tics;
        bool    fuzz;
    } cases[] = {{0, false}, {129, true}, {128, false}, {8, true}, {7, false}, {16, false}};
    for (auto &c : cases) {
        players[0].powers[PW_INVISIBILITY] = c.tics;
        SpyDrawers spy(&fuzzColumnDrawer);
        R_DrawWeaponSprites();
        EXPECT_EQ(!spyColumns.empty(), c.fuzz) << c.tics;
    }
}

TEST_F(Weapon, HiddenWithAViewAngleOffsetOrWhileSpectating)
{
    Ready();
    struct Case {
        BinaryAngle offset;
        int32_t     spectating;
        bool        drawn;
    } cases[] = {{0, 0, true}, {ANG_90, 0, false}, {0, 1, false}};
    for (auto &c : cases) {
        renderView.angleOffset = c.offset;
        gameFlow.spectating = c.spectating;
        SpyDrawers spy(&baseColumnDrawer);
        R_ResetVisSprites();
        R_RenderMaskedLayer();
        EXPECT_EQ(!spyColumns.empty(), c.drawn) << c.offset << " " << c.spectating;
    }
}

TEST_F(Weapon, SlidesBetweenTicsOnlyWhileItsLumpStaysTheSame)
{
    Ready();
    qel_uncapped_fps = 1;
    WeaponSprite &w = players[0].weaponSprites[PS_WEAPON];
    SpyDrawers spy(&baseColumnDrawer);
    auto FirstColumn = [&]() {
        spyColumns.clear();
        R_DrawWeaponSprites();
        return spyColumns.empty() ? -1 : spyColumns.front().x;
    };

    I_FractionalTic = FX_UNIT / 2;
    gametic = 5000;
    EXPECT_EQ(FirstColumn(), 141);   // first sight: drawn where it is
    gametic = 5001;
    w.sx = 21 << 16;                 // 20 columns to the right
    EXPECT_EQ(FirstColumn(), 151);   // halfway from the last tic
    I_FractionalTic = FX_UNIT / 4;
    EXPECT_EQ(FirstColumn(), 146);

    // Sliding left from the right edge keeps the range inside the view.
    I_FractionalTic = FX_UNIT / 2;
    w.sx = 175 << 16;                // columns 315..334, cut at 319
    gametic = 5002;
    FirstColumn();
    gametic = 5003;
    EXPECT_EQ(FirstColumn(), 315);
    gametic = 5004;
    w.sx = 165 << 16;                // columns 305..324, cut at 319
    EXPECT_EQ(FirstColumn(), 310);
    EXPECT_EQ(spyColumns.back().x, 319);
    EXPECT_EQ(spyOutside, 0);

    // With the flash shown each finds the other's lump last: neither slides.
    gametic = 5005;
    w.sx = 1 << 16;
    players[0].weaponSprites[PS_FLASH] = {&flashState, -1, 1 << 16, 32 << 16};
    spyColumns.clear();
    R_DrawWeaponSprites();
    gametic = 5006;
    w.sx = 21 << 16;
    players[0].weaponSprites[PS_FLASH].sx = 21 << 16;
    spyColumns.clear();
    R_DrawWeaponSprites();
    ASSERT_EQ(spyColumns.size(), 40u);
    EXPECT_EQ(spyColumns[0].x, 161);
    EXPECT_EQ(spyColumns[20].x, 161);

    // A view size change starts afresh.
    players[0].weaponSprites[PS_FLASH].state = nullptr;
    gametic = 5007;
    FirstColumn();
    gametic = 5008;
    R_ApplyViewSize();
    baseColumnDrawer = SpyDrawer;   // the view size change picked the drawers again
    w.sx = 1 << 16;
    EXPECT_EQ(FirstColumn(), 141);
}

}  // namespace
