// The large levels of the project's own IWAD: the sizes of the game's own levels, loaded through
// the game's own checks and played.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "iwad_art.h"
#include "iwad_levels.h"
#include "level_fixture.h"
#include "temp_dir.h"

#include "d_loop.h"
#include "d_main.h"
#include "d_mode.h"
#include "d_player.h"
#include "g_game.h"
#include "info.h"
#include "p_map.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_tick.h"
#include "qel_limits.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_sky.h"
#include "render_views.h"
#include "w_wad.h"
#include "z_zone.h"

namespace {

struct LevelSize {
    bool first_game;
    int32_t map;
    int32_t lines, sectors, segs, subsectors, things;   // of the game's own level it stands for
};

// The median and the largest level of each game's own data.
const LevelSize kSizes[] = {
    {false, 4, 1645, 248, 2609, 942, 300},
    {false, 5, 10884, 1692, 18243, 5616, 811},
    {true, 4, 2037, 338, 3153, 957, 396},
    {true, 5, 6951, 1037, 10355, 3100, 1194},
};

// The project's IWAD of the layout: the built one for the second game, else one written to dir.
std::string ProjectIwad(bool first_game, const std::string &dir)
{
    const std::string built = LF_BuiltIwadPath(QEL_BINARY_DIR);
    if (!first_game && access(built.c_str(), R_OK) == 0)
        return built;
    IwadOptions opt;
    opt.first_game = first_game;
    return LF_WriteProjectIwad(dir, opt);
}

// The game over the project's IWAD of the layout, as its game.
void StartLayout(const std::string &iwad, bool first_game)
{
    LF_StartIwadWithStatusBar(iwad, first_game ? MODE_SHAREWARE : MODE_COMMERCIAL,
                              first_game ? MISSION_VORN : MISSION_VORN2);
}

std::string MapName(bool first_game, int32_t map)
{
    char name[16];
    std::snprintf(name, sizeof name, first_game ? "E1M%d" : "MAP%02d", int(map));
    return name;
}

// Walks the loaded level's sectors from the player's start the way a player gets about: over steps
// of up to 24 units where 56 fit, through doors opened from their front (the keyed ones once the
// key is held), doors and lifts that a reached switch or lift face starts, and teleporters entered
// from their front. True when a sector in front of an exit switch is reached; *why says how far
// the walk came otherwise.
bool ExitCanBeReached(std::string *why)
{
    constexpr Fixed STEP = 24 * FX_UNIT, HEIGHT = 56 * FX_UNIT;
    auto index = [](const Sector *s) { return int32_t(s - sectors); };
    std::vector<bool> reached(size_t(numSectors), false), opened(size_t(numSectors), false);
    std::set<int32_t> keys;   // editor numbers of the cards held
    reached[size_t(index(players[0].mapObject->subsector->sector))] = true;
    auto tagged = [&](int32_t tag, std::vector<bool> &mark) {
        for (int32_t s = 0; s < numSectors; s++)
            if (tag && sectors[s].tag == tag)
                mark[size_t(s)] = true;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
            if (t->routine != P_MapObjectThinker)
                continue;
            const MapObject *mo = P_ObjectOfThinker(t);
            const int32_t editor = thing_types[mo->type].editor_number;
            if ((editor == 5 || editor == 6 || editor == 13) && reached[size_t(index(mo->subsector->sector))])
                changed |= keys.insert(editor).second;
        }
        for (int32_t i = 0; i < numLines; i++) {
            const Line &l = lines[i];
            const int32_t front = index(l.frontSector);
            if (!reached[size_t(front)])
                continue;
            // switches and lift faces used from the front start what carries their tag
            std::vector<bool> before = opened;
            if (l.special == 103 || l.special == 62)
                tagged(l.tag, opened);
            if (l.special == 97)
                tagged(l.tag, reached);
            changed |= before != opened;
            if (!l.backSector)
                continue;
            const int32_t back = index(l.backSector);
            const bool keyed = (l.special == 26 && keys.count(5)) || (l.special == 27 && keys.count(6)) ||
                               (l.special == 28 && keys.count(13));
            if ((l.special == 1 || l.special == 31 || keyed) && !opened[size_t(back)]) {
                opened[size_t(back)] = true;
                changed = true;
            }
        }
        for (int32_t i = 0; i < numLines; i++) {
            const Line &l = lines[i];
            if (!l.backSector || (l.flags & ML_BLOCKING))
                continue;
            for (int side = 0; side < 2; side++) {
                const Sector *from = side ? l.backSector : l.frontSector, *to = side ? l.frontSector : l.backSector;
                if (!reached[size_t(index(from))] || reached[size_t(index(to))])
                    continue;
                // an opened door or lowered lift lets one in whatever its heights
                const bool open = opened[size_t(index(to))];
                const Fixed floor = std::max(from->floorHeight, to->floorHeight);
                const Fixed ceiling = opened[size_t(index(from))] ? to->ceilingHeight
                                                                   : std::min(from->ceilingHeight, to->ceilingHeight);
                if (open || (to->floorHeight - from->floorHeight <= STEP && ceiling - floor >= HEIGHT)) {
                    reached[size_t(index(to))] = true;
                    changed = true;
                }
            }
        }
    }
    int32_t count = 0;
    for (bool r : reached)
        count += r;
    for (int32_t i = 0; i < numLines; i++)
        if (lines[i].special == 11 && reached[size_t(index(lines[i].frontSector))])
            return true;
    *why = "the walk reached " + std::to_string(count) + " of " + std::to_string(numSectors) + " sectors and " +
           std::to_string(keys.size()) + " keys";
    return false;
}

// What the loaded level is made of, the way the game's own levels are: lights from dark to bright
// with every kind of blinking and glowing, secrets, sky, flowing floors and walls, fences, doors of
// every kind, lifts, teleporters, switches, the exit, the keys and every monster of the layout.
void ExpectTheMakingsOfARealLevel(bool first_game, const std::string &map)
{
    std::set<int32_t> specials, line_specials, things;
    int32_t darkest = 255, brightest = 0, sky = 0, flowing_floors = 0, flowing_walls = 0, fences = 0;
    const int32_t sky_flat = R_FlatNumForName("F_SKY1");
    std::set<int32_t> liquids, animated;
    for (const char *f : {"NUKAGE1", "FWATER1", "LAVA1", "BLOOD1"})
        liquids.insert(R_FlatNumForName(f));
    for (const char *t : {"SLADRIP1", "BLODRIP1", "FIREWALA", "GSTFONT1", "FIRELAVA", "FIREMAG1", "FIREBLU1", "ROCKRED1",
                          "BLODGR1"})
        animated.insert(R_TextureNumForName(t));
    const int32_t fence = R_TextureNumForName("FENCE1");
    for (int32_t i = 0; i < numSectors; i++) {
        const Sector &sec = sectors[i];
        darkest = std::min<int32_t>(darkest, sec.lightLevel);
        brightest = std::max<int32_t>(brightest, sec.lightLevel);
        sky += sec.ceilingFlat == sky_flat;
        flowing_floors += liquids.count(sec.floorFlat) != 0;
    }
    // the light thinkers clear their sectors' specials: those of the lump
    const int32_t lump = W_GetNumForName(map.c_str()) + 8;
    const uint8_t *data = static_cast<const uint8_t *>(W_CacheLumpNum(lump, ZONE_STATIC));
    for (int32_t at = 0; at + 26 <= W_LumpLength(lump); at += 26)
        specials.insert(data[at + 22] | data[at + 23] << 8);
    W_ReleaseLumpNum(lump);
    for (int32_t i = 0; i < numLines; i++) {
        line_specials.insert(lines[i].special);
        for (int s = 0; s < 2; s++)
            if (lines[i].sideNum[s] >= 0) {
                flowing_walls += animated.count(sides[lines[i].sideNum[s]].midTexture) != 0;
                fences += lines[i].backSector && sides[lines[i].sideNum[s]].midTexture == fence;
            }
    }
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next)
        if (t->routine == P_MapObjectThinker)
            things.insert(thing_types[P_ObjectOfThinker(t)->type].editor_number);
    EXPECT_LE(darkest, 112);
    EXPECT_GE(brightest, 240);
    for (int32_t special : {1, 2, 3, 8, 9, 12, 13, 17})
        EXPECT_TRUE(specials.count(special)) << "sector special " << special;
    EXPECT_GT(sky, 0);
    EXPECT_GT(flowing_floors, 0);
    EXPECT_GT(flowing_walls, 0);
    EXPECT_GT(fences, 0);
    for (int32_t special : {1, 11, 26, 27, 28, 31, 62, 88, 97, 103})
        EXPECT_TRUE(line_specials.count(special)) << "line special " << special;
    // each key's door shows its own face, on both sides
    const std::pair<int32_t, const char *> key_doors[] = {{26, "DOORBLU"}, {27, "DOORYEL"}, {28, "DOORRED"}};
    for (const auto &[special, face] : key_doors)
        for (int32_t i = 0; i < numLines; i++) {
            if (lines[i].special != special)
                continue;
            for (int s = 0; s < 2; s++) {
                EXPECT_EQ(sides[lines[i].sideNum[s]].topTexture, R_TextureNumForName(face))
                    << "line " << i << " of special " << special;
            }
        }
    std::vector<int32_t> kinds = {3004, 9, 3001, 3002, 58, 3005, 3003, 3006, 7, 16, 5, 6, 13};
    if (!first_game)
        kinds.insert(kinds.end(), {65, 66, 67, 68, 69, 71, 64, 84, 72});
    for (int32_t kind : kinds)
        EXPECT_TRUE(things.count(kind)) << "thing " << kind;
}


TEST(IwadLevels, LargeLevelsHaveTheSizesOfTheGamesOwn)
{
    for (const LevelSize &s : kSizes) {
        SCOPED_TRACE(MapName(s.first_game, s.map) + (s.first_game ? " (first game)" : " (second game)"));
        IwadOptions opt;
        opt.first_game = s.first_game;
        const LargeLevelPlan *plan = ILV_LargePlan(s.map, opt);
        ASSERT_NE(plan, nullptr);
        MapLevel level;
        std::string error;
        ASSERT_TRUE(ILV_BuildLarge(*plan, opt, level, &error)) << error;
        const std::pair<int32_t, int32_t> counts[] = {{level.numlines, s.lines}, {level.numsectors, s.sectors},
                                                      {level.numsegs, s.segs}, {level.numsubsectors, s.subsectors},
                                                      {level.numthings, s.things}};
        const char *what[] = {"lines", "sectors", "segs", "subsectors", "things"};
        for (int k = 0; k < 5; k++) {
            EXPECT_GE(counts[k].first, counts[k].second * 3 / 4) << what[k];
            EXPECT_LE(counts[k].first, counts[k].second * 5 / 4) << what[k];
        }
    }
}

// A new game on each large level, walking and pressing use for six seconds: the level loads
// through the game's checks, holds what a real level holds, its exit can be reached and its
// world stays sound.
class LargeLevel : public testing::TestWithParam<LevelSize> {};

TEST_P(LargeLevel, LoadsAndPlays)
{
    const LevelSize s = GetParam();
    const bool first = s.first_game;
    const std::string dir = TMP_MakeDir("iwadlevels");
    const std::string iwad = ProjectIwad(first, dir);
    ASSERT_FALSE(iwad.empty());
    StartLayout(iwad, first);
    LF_ResetGameFlow();
    TicCommand cmds[NET_MAXPLAYERS] = {};
    current_tic_commands = cmds;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    G_RequestNewGame(2, 1, s.map);
    G_Tick();
    gametic++;
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(gameFlow.gameState, GS_LEVEL);
    std::string why;
    EXPECT_TRUE(ExitCanBeReached(&why)) << why;
    ExpectTheMakingsOfARealLevel(first, MapName(first, s.map));
    int32_t monsters = 0;
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next)
        if (t->routine == P_MapObjectThinker && (P_ObjectOfThinker(t)->flags & MF_COUNT_KILL))
            monsters++;
    EXPECT_GT(monsters, 50);
    const uint64_t before = WH_WorldHash();
    current_tic_commands = nullptr;
    LF_WalkAndUse(210);
    EXPECT_EQ(gameFlow.gameState, GS_LEVEL);
    EXPECT_GT(gameFlow.levelTime, 0);
    EXPECT_NE(WH_WorldHash(), before);
    EXPECT_EQ(LF_FreedRecordsInThingLists(), 0);
    W_ResetForTest();
    TMP_RemoveTree(dir);
}

// A new game on the level at the skill, its first tic played; the game is left running.
void NewGame(const LevelSize &s, int32_t skill, const std::string &dir, TicCommand *cmds)
{
    StartLayout(ProjectIwad(s.first_game, dir), s.first_game);
    LF_ResetGameFlow();
    current_tic_commands = cmds;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    G_RequestNewGame(skill, 1, s.map);
    G_Tick();
    gametic++;
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
}

// Every solid thing stands where the game lets it: its square box clear of the other solid
// things and of the walls, with room over it and no step up under it, and out of the doorways.
TEST_P(LargeLevel, SolidThingsStandClearOfEachOtherAndTheWalls)
{
    const LevelSize s = GetParam();
    const std::string dir = TMP_MakeDir("iwadlevels");
    TicCommand cmds[NET_MAXPLAYERS] = {};
    coopSpawns = 1;   // the things of network games too
    NewGame(s, 3, dir, cmds);
    coopSpawns = 0;
    ASSERT_EQ(gameFlow.gameState, GS_LEVEL);
    int32_t checked = 0;
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
        if (t->routine != P_MapObjectThinker)
            continue;
        MapObject *mo = P_ObjectOfThinker(t);
        if (!(mo->flags & MF_SOLID) || mo->player)
            continue;
        checked++;
        const bool clear = P_CheckPlacement(mo, mo->x, mo->y);
        EXPECT_TRUE(clear && placement.ceiling - placement.floor >= mo->height && placement.floor <= mo->z)
            << "thing " << thing_types[mo->type].editor_number << " at " << (mo->x >> FX_FRACBITS) << ", "
            << (mo->y >> FX_FRACBITS) << (clear ? ": no room" : ": overlaps");
        for (int32_t i = 0; i < numLines; i++) {
            const Line &l = lines[i];
            if (l.special != 1 && (l.special < 26 || l.special > 28))
                continue;
            const Fixed mx = l.v1->x / 2 + l.v2->x / 2, my = l.v1->y / 2 + l.v2->y / 2;
            const Fixed reach = mo->radius + 32 * FX_UNIT;
            EXPECT_FALSE(std::abs(mo->x - mx) < reach && std::abs(mo->y - my) < reach)
                << "thing " << thing_types[mo->type].editor_number << " at " << (mo->x >> FX_FRACBITS) << ", "
                << (mo->y >> FX_FRACBITS) << " stands in the doorway at " << (mx >> FX_FRACBITS) << ", "
                << (my >> FX_FRACBITS);
        }
    }
    EXPECT_GT(checked, 50);
    current_tic_commands = nullptr;
    W_ResetForTest();
    TMP_RemoveTree(dir);
}

// A player who stands still at the start, at the hardest skills, is still alive and unhurt
// twenty seconds later: nothing sees him there before he sets out.
TEST_P(LargeLevel, TheStartIsSafeForAPlayerStandingStill)
{
    const LevelSize s = GetParam();
    const std::string dir = TMP_MakeDir("iwadlevels");
    for (int32_t skill : {3, 4}) {
        SCOPED_TRACE(testing::Message() << "skill " << skill + 1);
        TicCommand cmds[NET_MAXPLAYERS] = {};
        NewGame(s, skill, dir, cmds);
        ASSERT_EQ(gameFlow.gameState, GS_LEVEL);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        for (int32_t tic = 0; tic < 20 * 35 && players[0].health == 100; tic++) {
            G_Tick();
            gametic++;
        }
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(players[0].health, 100) << "hurt after " << gameFlow.levelTime / 35 << " s";
        EXPECT_GE(gameFlow.levelTime, 20 * 35);
        current_tic_commands = nullptr;
        W_ResetForTest();
    }
    TMP_RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(IwadLevels, LargeLevel, testing::ValuesIn(kSizes),
                         [](const testing::TestParamInfo<LevelSize> &info) {
                             return MapName(info.param.first_game, info.param.map);
                         });

// Looking over the field of the largest levels passes every limit of the old executables that a
// view can: with the raised set the counters show by how much, with the old set the overflow is
// posted and the frame still drawn.
TEST(IwadLevels, FieldViewsPassTheOldLimits)
{
    const std::string dir = TMP_MakeDir("iwadlevels");
    for (bool first : {false, true}) {
        SCOPED_TRACE(first ? "first game" : "second game");
        const std::string iwad = ProjectIwad(first, dir);
        ASSERT_FALSE(iwad.empty());
        StartLayout(iwad, first);
        LF_StartSinglePlayer();
        gameFlow.map = 5;
        LF_SetupLevelQuietly(1, 5);
        ASSERT_NE(players[0].mapObject, nullptr);
        skyFlatNumber = R_FlatNumForName("F_SKY1");
        skyTexture = R_TextureNumForName("SKY1");
        R_RequestViewSize(11, 0);
        R_ApplyViewSize();
        int32_t most[4] = {0, 0, 0, 0};
        qel_vanilla_limits = 0;
        QEL_SetEngineLimits("VORN+");
        const std::vector<BenchView> views = RV_LevelViews(players[0].mapObject);
        for (const BenchView &v : views) {
            RV_PlaceViewer(&players[0], v);
            ASSERT_TRUE(R_RenderOneView(&players[0]));
            const int32_t counts[4] = {EngineLimits.planesCreated + EngineLimits.planesSplit, EngineLimits.wallRanges,
                                       EngineLimits.visspritesDrawn, EngineLimits.openingsUsed};
            for (int k = 0; k < 4; k++)
                most[k] = std::max(most[k], counts[k]);
        }
        EXPECT_GT(most[0], VANILLA_LIMITS.visplanes);
        EXPECT_GT(most[1], VANILLA_LIMITS.drawsegs);
        EXPECT_GT(most[2], VANILLA_LIMITS.vissprites);
        EXPECT_GT(most[3], VANILLA_LIMITS.openings);
        // the old set: the first overflow of the east view is posted, and the frame goes on
        qel_vanilla_limits = 1;
        QEL_SetEngineLimits(nullptr);
        players[0].criticalText = nullptr;
        RV_PlaceViewer(&players[0], views[0]);
        R_RenderOneView(&players[0]);
        ASSERT_NE(players[0].criticalText, nullptr);
        EXPECT_NE(std::string(players[0].criticalText).find("overflow (VANILLA crashes here)"), std::string::npos)
            << players[0].criticalText;
        LF_RestoreRenderDefaults();
        W_ResetForTest();
    }
    TMP_RemoveTree(dir);
}

} // namespace
