// Game flow: the level-end rules (next map, par time, victory) per game,
// new games loading their map and advancing after the intermission, the
// fast monsters applied once however many games start, the tic stream's
// special commands, and a world that runs the same on every start.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "iwad_art.h"
#include "level_fixture.h"
#include "map_builder.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "am_map.h"
#include "d_loop.h"
#include "d_main.h"
#include "d_mode.h"
#include "d_player.h"
#include "deh_str.h"
#include "g_game.h"
#include "g_input.h"
#include "i_system.h"
#include "info.h"
#include "m_argv.h"
#include "m_menu.h"
#include "m_random.h"
#include "p_globals.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_tick.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_sky.h"
#include "r_things.h"
#include "w_wad.h"
#include "z_zone.h"

namespace {

MapSector Room(int floor = 0, int ceiling = 128)
{
    MapSector s;
    s.floor = floor;
    s.ceiling = ceiling;
    return s;
}

// rooms side by side, player 1 in the first
MapLevel Rooms(int count)
{
    MapBuilder mb;
    for (int i = 0; i < count; i++)
        MB_AddRect(mb, Room(i * 8), i * 256, 0, i * 256 + 256, 256);
    MB_AddThing(mb, 64, 128, 0, 1);
    return LF_BuildLevel(mb);
}

class GameFlowTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override { Reset(); }
    void TearDown() override
    {
        current_tic_commands = nullptr;
        W_ResetForTest();
        if (!dir.empty())
            TMP_RemoveTree(dir);
    }

    void Reset()
    {
        W_ResetForTest();
        if (!dir.empty())
            TMP_RemoveTree(dir);
        dir = TMP_MakeDir("qel-gameflow");
        LF_ResetGame(32 << 20);
        LF_ResetGameFlow();
        levelEndStats = LevelEndStats{};
    }

    // MAP01 of one room, MAP02 of two, over the project's textures and flats.
    void LoadSmallLevels()
    {
        WadWriter wad;
        wad.iwad = true;
        IwadOptions opt;
        ART_AddTextures(wad, opt);
        ART_AddFlats(wad, opt);
        MB_AddToWad(wad, "MAP01", Rooms(1));
        MB_AddToWad(wad, "MAP02", Rooms(2));
        AddWad(wad, "levels.wad");
    }

    void LoadProjectIwad()
    {
        WadWriter wad;
        std::string error;
        ASSERT_TRUE(IWAD_Build(IwadOptions(), wad, &error)) << error;
        AddWad(wad, "qel.wad");
    }

    void AddWad(const WadWriter &wad, const char *name, bool art = true)
    {
        std::string path = dir + "/" + name;
        ASSERT_TRUE(LF_WriteAndAddWad(wad, path));
        if (!art)
            return;
        R_InitTextures();
        R_LoadFlatRange();
    }

    // The level set-up reports on both streams.
    static void Quietly(void (*step)())
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        step();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
};

// ---- Level end: next map, par time, victory ----

TEST_F(GameFlowTest, LevelEndChoosesTheNextMapAndParTime)
{
    constexpr int32_t VICTORY = -1;
    struct Case {
        GameMode mode;
        GameVersion version;
        int32_t episode, map, secret;
        int32_t previous_next;   // left by the last level end
        int32_t next;            // 0-based, or VICTORY
        int32_t par;             // seconds
    } cases[] = {
        // second game
        {MODE_COMMERCIAL, VERSION_1_9, 1, 2, 1, 0, 0, 90},     // secret exit from map 2 right after start-up
        {MODE_COMMERCIAL, VERSION_1_9, 1, 15, 1, 0, 30, 210},  // to map 31
        {MODE_COMMERCIAL, VERSION_1_9, 1, 31, 1, 30, 31, 120}, // to map 32
        {MODE_COMMERCIAL, VERSION_1_9, 1, 31, 0, 30, 15, 120}, // back to map 16
        {MODE_COMMERCIAL, VERSION_1_9, 1, 32, 0, 31, 15, 30},
        {MODE_COMMERCIAL, VERSION_1_9, 1, 7, 0, 6, 7, 120},
        {MODE_COMMERCIAL, VERSION_1_9, 1, 8, 0, 7, 8, 120},    // no victory in the second game
        {MODE_COMMERCIAL, VERSION_1_9, 1, 33, 0, 32, 33, 0},   // reads into the first game's row 0
        {MODE_COMMERCIAL, VERSION_1_9, 1, 99, 0, 98, 99, 0},   // past both tables
        // first game
        {MODE_RETAIL, VERSION_ULTIMATE, 1, 9, 0, 8, 3, 165},
        {MODE_RETAIL, VERSION_ULTIMATE, 2, 9, 0, 8, 5, 170},
        {MODE_RETAIL, VERSION_ULTIMATE, 3, 9, 0, 8, 6, 135},
        {MODE_RETAIL, VERSION_ULTIMATE, 4, 9, 0, 8, 2, 90},
        {MODE_RETAIL, VERSION_ULTIMATE, 4, 1, 0, 0, 1, 90},
        {MODE_RETAIL, VERSION_ULTIMATE, 1, 3, 1, 2, 8, 120},
        {MODE_RETAIL, VERSION_ULTIMATE, 2, 4, 0, 3, 4, 120},
        {MODE_RETAIL, VERSION_ULTIMATE, 3, 2, 0, 1, 2, 45},
        {MODE_RETAIL, VERSION_ULTIMATE, 1, 5, 0, 4, 5, 165},
        {MODE_RETAIL, VERSION_ULTIMATE, 5, 9, 0, 7, 7, 90},    // no rule for episode 5: the field stays
        {MODE_RETAIL, VERSION_ULTIMATE, 1, 8, 0, 7, VICTORY, 0},
        {MODE_RETAIL, VERSION_GLOAM, 1, 5, 0, 4, VICTORY, 0},
        {MODE_RETAIL, VERSION_GLOAM, 2, 8, 0, 7, VICTORY, 0},
    };
    for (const Case &c : cases) {
        const std::string label = "mode " + std::to_string(c.mode) + " version " + std::to_string(c.version) +
                                  " E" + std::to_string(c.episode) + "M" + std::to_string(c.map) +
                                  (c.secret ? " secret" : "");
        Reset();
        gameMode = c.mode;
        gameVersion = c.version;
        gameFlow.gameState = GS_LEVEL;
        gameFlow.episode = c.episode;
        gameFlow.map = c.map;
        levelEndStats.nextMap = c.previous_next;
        if (c.mode == MODE_COMMERCIAL) {
            // the second game's secret exits need the secret level
            WadWriter wad;
            WADW_AddMarker(wad, "MAP31");
            AddWad(wad, "secret.wad", false);
        }
        if (c.secret) {
            G_RequestSecretExit();
        } else {
            G_RequestLevelExit();
        }
        ASSERT_EQ(gameFlow.gameAction, GA_COMPLETED) << label;
        G_CompleteLevel();
        if (c.next == VICTORY) {
            EXPECT_EQ(gameFlow.gameAction, GA_VICTORY) << label;
            EXPECT_EQ(gameFlow.gameState, GS_LEVEL) << label;
            continue;
        }
        EXPECT_EQ(gameFlow.gameState, GS_INTERMISSION) << label;
        EXPECT_EQ(levelEndStats.episode, c.episode - 1) << label;
        EXPECT_EQ(levelEndStats.lastMap, c.map - 1) << label;
        EXPECT_EQ(levelEndStats.nextMap, c.next) << label;
        EXPECT_EQ(levelEndStats.parTime, c.par * 35) << label;
        // leaving map 9 of the first game counts as having seen the secret level
        EXPECT_EQ(levelEndStats.didSecret, c.mode != MODE_COMMERCIAL && c.map == 9) << label;
    }
}

TEST_F(GameFlowTest, SecondGameFinaleFollowsTheIntermission)
{
    struct Case { int32_t map, secret, finale; } cases[] = {
        {5, 0, 0}, {6, 0, 1}, {11, 0, 1}, {15, 0, 0}, {15, 1, 1}, {20, 0, 1},
        {30, 0, 1}, {31, 0, 0}, {31, 1, 1}, {32, 1, 0},
    };
    for (const Case &c : cases) {
        Reset();
        gameFlow.map = c.map;
        gameFlow.secretExit = c.secret;
        gameFlow.gameState = GS_INTERMISSION;
        G_IntermissionDone();
        EXPECT_EQ(gameFlow.gameState, c.finale ? GS_FINALE : GS_INTERMISSION) << "map " << c.map;
        EXPECT_EQ(gameFlow.gameAction, c.finale ? GA_NONE : GA_ADVANCELEVEL) << "map " << c.map;
        EXPECT_EQ(players[0].didSecret, c.secret) << "map " << c.map;
    }
}

// ---- New game, level end record, next level ----

TEST_F(GameFlowTest, NewGameLoadsItsMapAndTheLevelEndLeadsToTheNext)
{
    LoadSmallLevels();
    gameFlow.gameState = GS_TITLESCREEN;
    gameFlow.fastOption = gameFlow.respawnOption = gameFlow.noMonstersOption = 1;
    gameFlow.totalLevelTime = 999;
    gameKeyDown['w'] = 1;
    G_RequestNewGame(2, 1, 0);   // map 0 is map 1
    Quietly(G_Tick);
    EXPECT_EQ(gameKeyDown['w'], 0);   // keys held across a level load are forgotten

    EXPECT_EQ(gameFlow.gameAction, GA_NONE);
    EXPECT_EQ(gameFlow.gameState, GS_LEVEL);
    EXPECT_EQ(gameFlow.map, 1);
    EXPECT_EQ(gameFlow.skill, 2);
    EXPECT_EQ(numSectors, 1);
    ASSERT_NE(players[0].mapObject, nullptr);
    EXPECT_EQ(players[0].playerState, PST_LIVE);
    EXPECT_EQ(gameFlow.fastOption + gameFlow.respawnOption + gameFlow.noMonstersOption, 0);
    EXPECT_EQ(gameFlow.userGame, 1);
    EXPECT_EQ(gameFlow.totalLevelTime, 0);
    EXPECT_EQ(skyTexture, R_TextureNumForName("SKY1"));
    EXPECT_EQ(skyFlatNumber, R_FlatNumForName("F_SKY1"));
    // the game tic ran the world once, after its copy of the counter was taken
    EXPECT_EQ(worldTickCount, 1);
    EXPECT_EQ(worldTickCopy, 0);

    // a secret exit needs the secret level in the second game
    G_RequestSecretExit();
    EXPECT_EQ(gameFlow.secretExit, 0);

    gameFlow.playerInGame[1] = 1;   // on the record only: no body to respawn
    players[1].playerState = PST_LIVE;
    totalKills = 12;
    totalItems = 7;
    totalSecrets = 3;
    players[0].killCount = 5;
    players[0].itemCount = 2;
    players[0].secretCount = 1;
    players[0].frags[1] = 4;
    players[1].killCount = 6;
    gameFlow.levelTime = 100;
    gameFlow.totalLevelTime = 70;
    Quietly(G_Tick);   // performs the exit
    EXPECT_EQ(gameFlow.gameState, GS_INTERMISSION);
    const LevelEndStats &wm = levelEndStats;
    EXPECT_EQ(wm.episode, 0);
    EXPECT_EQ(wm.lastMap, 0);
    EXPECT_EQ(wm.nextMap, 1);
    EXPECT_EQ(wm.maxKills, 12);
    EXPECT_EQ(wm.maxItems, 7);
    EXPECT_EQ(wm.maxSecrets, 3);
    EXPECT_EQ(wm.maxFrags, 0);
    EXPECT_EQ(wm.parTime, 30 * 35);
    EXPECT_EQ(wm.consolePlayer, 0);
    EXPECT_EQ(wm.players[0].inGame, 1);
    EXPECT_EQ(wm.players[0].kills, 5);
    EXPECT_EQ(wm.players[0].items, 2);
    EXPECT_EQ(wm.players[0].secrets, 1);
    EXPECT_EQ(wm.players[0].time, 100);
    EXPECT_EQ(wm.players[0].frags[1], 4);
    EXPECT_EQ(wm.players[1].inGame, 1);
    EXPECT_EQ(wm.players[1].kills, 6);
    EXPECT_EQ(wm.players[2].inGame, 0);
    EXPECT_EQ(wm.totalTime, 70 + 70);   // 100 tics count as two whole seconds
    gameFlow.playerInGame[1] = 0;

    G_IntermissionDone();
    EXPECT_EQ(gameFlow.gameAction, GA_ADVANCELEVEL);
    Quietly(G_Tick);
    EXPECT_EQ(gameFlow.gameState, GS_LEVEL);
    EXPECT_EQ(gameFlow.map, 2);
    EXPECT_EQ(numSectors, 2);
    EXPECT_EQ(gameFlow.gameAction, GA_NONE);
    // the level set-up starts the next record afresh
    EXPECT_EQ(levelEndStats.parTime, 180);
}

TEST_F(GameFlowTest, NewGameArgumentsAreBroughtIntoRange)
{
    struct Case {
        GameMode mode;
        GameVersion version;
        int32_t skill, episode, map;
        int32_t want_skill, want_episode, want_map;
    } cases[] = {
        {MODE_RETAIL, VERSION_ULTIMATE, 2, 0, 1, 2, 4, 1},
        {MODE_RETAIL, VERSION_1_9, 2, 0, 1, 2, 1, 1},
        {MODE_RETAIL, VERSION_1_9, 2, 4, 10, 2, 3, 9},
        {MODE_SHAREWARE, VERSION_1_9, 7, 3, 2, 4, 1, 2},
        {MODE_RETAIL, VERSION_ULTIMATE, -3, 1, 1, 0, 1, 1},
    };
    for (const Case &c : cases) {
        Reset();
        gameMode = c.mode;
        gameMission = MISSION_VORN;
        gameVersion = c.version;
        WadWriter wad;
        wad.iwad = true;
        IwadOptions opt;
        opt.first_game = true;
        ART_AddTextures(wad, opt);
        ART_AddFlats(wad, opt);
        char name[9];
        snprintf(name, sizeof(name), "E%dM%d", c.want_episode, c.want_map);
        MB_AddToWad(wad, name, Rooms(1));
        AddWad(wad, "episode.wad");
        static const Case *current;
        current = &c;
        Quietly([] { G_StartNewGame(current->skill, current->episode, current->map); });
        EXPECT_EQ(gameFlow.skill, c.want_skill) << name;
        EXPECT_EQ(gameFlow.episode, c.want_episode) << name;
        EXPECT_EQ(gameFlow.map, c.want_map) << name;
        EXPECT_EQ(gameFlow.respawnMonsters, c.want_skill == SK_NIGHTMARE) << name;
    }
}

// ---- Fast monsters ----

TEST_F(GameFlowTest, FastMonstersAreHalvedOnceFromTheirOwnValues)
{
    LoadSmallLevels();
    constexpr int32_t FIRST = 477, LAST = 489;
    const int32_t built_in = state_table[FIRST].tics;
    state_table[FIRST].tics = 3;   // as a patch may leave it: odd
    std::vector<int32_t> slow;
    for (int32_t s = FIRST; s <= LAST; s++)
        slow.push_back(state_table[s].tics);
    const int32_t slow_speed[3] = {thing_types[MT_BARON_SHOT].speed, thing_types[MT_IMP_SHOT].speed,
                                   thing_types[MT_CACODEMON_SHOT].speed};
    EXPECT_EQ(slow_speed[0], 15 * FX_UNIT);
    EXPECT_EQ(slow_speed[1], 10 * FX_UNIT);

    struct Step { int32_t fast_option, skill, through_menu, fast; } steps[] = {
        {1, 2, 0, 1},
        {1, 2, 0, 1},   // "-fast" a second time: no second halving
        {0, 4, 0, 1},
        {0, 4, 0, 1},   // nightmare twice
        {0, 3, 0, 0},   // back from nightmare
        {1, 3, 0, 1},
        {0, 2, 1, 0},   // a new game from the menu forgets "-fast"
        {0, 2, 0, 0},
    };
    int n = 0;
    for (const Step &step : steps) {
        n++;
        gameFlow.fastOption = step.fast_option;
        static int32_t skill;
        skill = step.skill;
        if (step.through_menu) {
            G_RequestNewGame(step.skill, 1, 1);
            Quietly(G_Tick);
        } else {
            Quietly([] { G_StartNewGame(skill, 1, 1); });
        }
        for (int32_t s = FIRST; s <= LAST; s++) {
            const int32_t want = step.fast ? slow[s - FIRST] >> 1 : slow[s - FIRST];
            ASSERT_EQ(state_table[s].tics, want) << "step " << n << " state " << s;
        }
        EXPECT_EQ(thing_types[MT_BARON_SHOT].speed, step.fast ? 20 * FX_UNIT : slow_speed[0]) << "step " << n;
        EXPECT_EQ(thing_types[MT_IMP_SHOT].speed, step.fast ? 20 * FX_UNIT : slow_speed[1]) << "step " << n;
        EXPECT_EQ(thing_types[MT_CACODEMON_SHOT].speed, step.fast ? 20 * FX_UNIT : slow_speed[2])
            << "step " << n;
    }
    state_table[FIRST].tics = built_in;
}

// ---- The tic stream ----

TEST_F(GameFlowTest, MenuHoldsTheTicInASinglePlayerGameOnly)
{
    TicCommand cmds[NET_MAXPLAYERS] = {};
    cmds[0].forward_move = 10;
    current_tic_commands = cmds;
    gameFlow.gameState = GS_FINALE;
    menuActive = 1;
    G_Tick();
    EXPECT_EQ(gameFlow.gameStartTic, 1);
    EXPECT_EQ(players[0].command.forward_move, 0);

    gameFlow.netGame = 1;
    G_Tick();
    EXPECT_EQ(gameFlow.gameStartTic, 1);
    EXPECT_EQ(players[0].command.forward_move, 10);
    menuActive = 0;
}

TEST_F(GameFlowTest, SpecialCommandsPauseAndSave)
{
    TicCommand cmds[NET_MAXPLAYERS] = {};
    current_tic_commands = cmds;
    gameFlow.gameState = GS_FINALE;

    cmds[0].buttons = BT_SPECIAL | BTS_PAUSE;
    G_Tick();
    EXPECT_EQ(gameFlow.paused, 1);
    G_Tick();
    EXPECT_EQ(gameFlow.paused, 0);

    // a save from a network peer that sent no description
    cmds[0].buttons = uint8_t(BT_SPECIAL | BTS_SAVEGAME | (5 << BTS_SAVESHIFT));
    gameFlow.demoPlayback = 1;
    G_Tick();
    EXPECT_EQ(gameFlow.gameAction, GA_NONE);   // ignored while a demo plays
    gameFlow.demoPlayback = 0;
    G_Tick();
    EXPECT_EQ(gameFlow.gameAction, GA_SAVEGAME);
    EXPECT_EQ(gameFlow.saveSlot, 5);
    EXPECT_STREQ(gameFlow.saveDescription, "NET GAME");
}

TEST_F(GameFlowTest, TurboIsReportedInTheSlotsTurn)
{
    TicCommand cmds[NET_MAXPLAYERS] = {};
    current_tic_commands = cmds;
    gameFlow.gameState = GS_FINALE;
    for (int i = 0; i < 3; i++)
        gameFlow.playerInGame[i] = 1;
    cmds[2].forward_move = 60;
    for (int32_t tic : {0, 32, 96, 128, 160}) {
        gametic = tic;
        G_Tick();
        EXPECT_EQ(players[0].message, nullptr) << tic;
    }
    gametic = 192;
    G_Tick();
    ASSERT_NE(players[0].message, nullptr);
    EXPECT_STREQ(players[0].message, "Brown:  is turbo!");
    EXPECT_EQ(gameFlow.turbo[2], 0);
}

TEST_F(GameFlowTest, DivergedNetworkGameStops)
{
    TicCommand cmds[NET_MAXPLAYERS] = {};
    cmds[0].consistency = 5;
    current_tic_commands = cmds;
    gameFlow.gameState = GS_FINALE;
    gameFlow.netGame = 1;
    gametic = 100;   // the first 128 tics are not checked
    G_Tick();
    EXPECT_EQ(gameFlow.consistency[0][100], uint8_t(rng_other_index));
    gametic = 300;
    EXPECT_EXIT(G_Tick(), testing::ExitedWithCode(255), "consistency failure \\(5 should be 0\\)");
}

TEST_F(GameFlowTest, RunHeldIgnoresAlwaysRun)
{
    const KeyCode saved_key = key_speed;
    const int saved_button = joyb_speed;
    struct Case { KeyCode key; int button; bool key_down, button_down; int32_t held; } cases[] = {
        {182, 29, true, false, 1},
        {182, 29, false, false, 0},
        {300, 29, false, false, 0},   // always run by key
        {182, 3, false, true, 1},
        {182, 20, false, true, 0},    // always run by button
    };
    for (const Case &c : cases) {
        G_ClearInputState();
        key_speed = c.key;
        joyb_speed = c.button;
        if (c.key_down)
            gameKeyDown[182] = 1;
        if (c.button_down)
            joyButtons[3] = 1;
        EXPECT_EQ(G_IsRunHeld(), c.held) << "key " << c.key << " button " << c.button;
    }
    G_ClearInputState();
    key_speed = saved_key;
    joyb_speed = saved_button;
}

// The start-up's play preparation builds every sprite, the hanging figure
// under the name the IWAD gives it included.
TEST_F(GameFlowTest, PlayInitBuildsTheSpriteDefinitions)
{
    LoadProjectIwad();
    R_LoadSpritePatchInfo();
    P_Init();
    ASSERT_NE(spriteDefs, nullptr);
    EXPECT_GT(spriteDefs[SPR_PLAY].numFrames, 0);
    EXPECT_EQ(strlen(SpriteNameTable[SPR_HANGING_FIGURE]), 4u);
    EXPECT_GT(spriteDefs[SPR_HANGING_FIGURE].numFrames, 0);
}

// ---- Determinism ----

uint64_t Mix(uint64_t h, uint64_t v)
{
    return (h ^ v) * 0x100000001b3ull;
}

uint64_t HashObjects()
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
        if (t->routine != P_MapObjectThinker)
            continue;
        const MapObject *mo = P_ObjectOfThinker(t);
        for (int64_t v : {int64_t(mo->x), int64_t(mo->y), int64_t(mo->z), int64_t(mo->angle),
                          int64_t(mo->momentumX), int64_t(mo->momentumY), int64_t(mo->momentumZ),
                          int64_t(mo->type), int64_t(mo->tics), int64_t(mo->frame), int64_t(mo->flags),
                          int64_t(mo->health), int64_t(mo->state ? mo->state - state_table : -1)})
            h = Mix(h, uint64_t(v));
    }
    return Mix(h, uint64_t(rng_play_index));
}

// A short game: an imp hurts the player, he walks over the exit, and in the
// next level he fires, so that the removed puffs make the world look for
// what still refers to removed records. The imp went with its level and
// nothing may lead there any more (the sanitizer build sees any read).
TEST_F(GameFlowTest, AMonsterThatHurtThePlayerIsForgottenWithItsLevel)
{
    MapBuilder mb;
    MB_AddRect(mb, Room(), 0, 0, 256, 256);
    MB_AddRect(mb, Room(), 256, 0, 512, 256);
    MB_Trigger(mb, {256, 0}, {256, 256}, 52, 0);   // walk-over exit
    MB_AddThing(mb, 64, 128, 0, 1);
    // items first, so that the imp lies beyond what the smaller next level takes
    for (int i = 0; i < 30; i++)
        MB_AddThing(mb, 300 + (i % 10) * 20, 20 + (i / 10) * 20, 0, 2014);
    MB_AddThing(mb, 96, 220, 270, 3001);   // an imp facing the player
    WadWriter wad;
    wad.iwad = true;
    IwadOptions opt;
    ART_AddTextures(wad, opt);
    ART_AddFlats(wad, opt);
    MB_AddToWad(wad, "MAP01", LF_BuildLevel(mb));
    MB_AddToWad(wad, "MAP02", Rooms(1));
    AddWad(wad, "levels.wad");

    TicCommand cmds[NET_MAXPLAYERS] = {};
    current_tic_commands = cmds;
    Quietly([] { G_StartNewGame(SK_MEDIUM, 1, 1); });
    auto run = [](int tics, bool (*until)()) {
        for (int tic = 0; tic < tics && !until(); tic++) {
            G_Tick();
            gametic++;
        }
    };

    run(35 * 20, [] { return players[0].attacker != nullptr; });
    ASSERT_NE(players[0].attacker, nullptr) << "the imp never hurt the player";
    EXPECT_EQ(players[0].attacker->type, MT_IMP);
    ASSERT_GT(players[0].health, 0);

    cmds[0].forward_move = 50;
    run(35 * 5, [] { return gameFlow.gameState == GS_INTERMISSION; });
    ASSERT_EQ(gameFlow.gameState, GS_INTERMISSION) << "the player never reached the exit";
    cmds[0].forward_move = 0;
    G_IntermissionDone();
    Quietly(G_Tick);
    gametic++;
    ASSERT_EQ(gameFlow.map, 2);
    EXPECT_EQ(players[0].attacker, nullptr);

    cmds[0].buttons = BT_ATTACK;
    run(35 * 2, [] { return false; });
    EXPECT_EQ(players[0].attacker, nullptr);
    EXPECT_LT(players[0].ammo[AM_BULLETS], 50);   // he did fire
}

TEST_F(GameFlowTest, TheSameGameRunsTheSameWorld)
{
    constexpr int TICS = 150;
    uint64_t hashes[2] = {};
    for (uint64_t &hash : hashes) {
        Reset();
        LoadProjectIwad();
        TicCommand cmds[NET_MAXPLAYERS] = {};
        cmds[0].forward_move = 25;
        cmds[0].turn = 300;
        current_tic_commands = cmds;
        Quietly([] { G_StartNewGame(SK_HARD, 1, 1); });
        const uint64_t at_start = HashObjects();
        for (int tic = 0; tic < TICS; tic++) {
            G_Tick();
            gametic++;
        }
        EXPECT_EQ(worldTickCount, TICS);
        EXPECT_EQ(worldTickCopy, TICS - 1);
        EXPECT_EQ(gameFlow.levelTime, TICS);
        hash = HashObjects();
        EXPECT_NE(hash, at_start);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

}  // namespace
