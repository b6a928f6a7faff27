// Game flow: the game ticker with its pending actions, new games and level
// starts, the level end and its record, the next-map and par-time rules, and
// the savegame slot paths.
#include "g_game.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "am_map.h"
#include "ct_chat.h"
#include "d_loop.h"
#include "d_main.h"
#include "d_mode.h"
#include "d_player.h"
#include "d_title.h"
#include "deh_main.h"
#include "deh_str.h"
#include "f_finale.h"
#include "g_demo.h"
#include "g_input.h"
#include "g_saveg.h"
#include "hu_widgets.h"
#include "i_system.h"
#include "info.h"
#include "m_argv.h"
#include "m_classic.h"
#include "m_misc.h"
#include "m_random.h"
#include "p_globals.h"
#include "p_inter.h"
#include "p_map.h"
#include "p_mobj.h"
#include "p_respawn.h"
#include "p_setup.h"
#include "p_tick.h"
#include "qel_diagnostics.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_sky.h"
#include "s_sound.h"
#include "st_bar.h"
#include "stat_dump.h"
#include "v_screenshot.h"
#include "w_wad.h"
#include "wi_inter.h"
#include "z_zone.h"

// Settings bound to the configuration file.
int qel_pistol_start = 0;

GameFlowState gameFlow;
LevelEndStats levelEndStats;
int32_t       worldTickCopy;

//
// Par times, in seconds
//

// The second game's maps 1 to 32, followed by the first game's table (a row
// per episode 0 to 3, a column per map 0 to 9, row 0 and column 0 empty): the
// fourth episode reads the second game's table at its map number, and map 33
// of the second game reads the first entry of the first game's row 0.
static const int32_t ParTimes[32 + 4 * 10] = {
    30, 90, 120, 120, 90, 150, 120, 120, 270, 90,
    210, 150, 150, 150, 210, 150, 420, 150, 210, 150,
    240, 150, 180, 150, 150, 300, 330, 420, 300, 180,
    120, 30,
    0, 0,  0,   0,   0,   0,   0,   0,   0,  0,
    0, 30, 75,  120, 90,  165, 180, 180, 30, 165,
    0, 90, 90,  90,  120, 90,  360, 240, 30, 170,
    0, 90, 45,  90,  150, 90,  90,  165, 30, 135,
};
// Offset of the first game's rows in the joint table. Episode 2 map 3 is entry 32 + 2 * 10 + 3 =
// 55, which holds 90 seconds.
constexpr int32_t FIRST_GAME_PARS = 32;

// An entry of the joint table; levels beyond it (maps above 72 of the second
// game) have no par time rather than one read from whatever follows.
static int32_t ParTableEntry(int32_t index)
{
    if (index < 0 || index >= int32_t(sizeof(ParTimes) / sizeof(ParTimes[0])))
        return 0;
    return ParTimes[index];
}

//
// Savegames
//

static void DoSaveGame()
{
    G_DoSaveGame();
}

// GS_LEVEL is 0, the value gameFlow starts with, so the state alone does not prove that a level is
// loaded. The console player's missing map object does. When a load fails in the middle of a game,
// the object is still there and play goes on.
static void LoadSavedGame()
{
    // A start-up load that fails leaves no level behind: show the title.
    if (!G_LoadSavedGame() && gameFlow.gameState == GS_LEVEL && players[gameFlow.consolePlayer].mapObject == nullptr)
        D_BeginTitleSequence();
}

//
// Requests
//

void G_RequestNewGame(int32_t skill, int32_t episode, int32_t map)
{
    gameFlow.pendingSkill = skill;
    gameFlow.pendingEpisode = episode;
    gameFlow.pendingMap = map;
    // There is a single action slot, so a later request made before the next tic replaces this
    // one. The stored values are raw; G_StartNewGame clamps them.
    gameFlow.gameAction = GA_NEWGAME;
}

void G_RequestLoadGame(const char *path)
{
    // The path goes into gameFlow's own buffer because the load runs in a later G_Tick, when the
    // caller's string may be gone.
    M_CopyBounded(gameFlow.pendingLoadPath, path, sizeof(gameFlow.pendingLoadPath));
    gameFlow.gameAction = GA_LOADGAME;
}

void G_RequestSaveGame(int32_t slot, const char *description)
{
    gameFlow.saveSlot = slot;
    M_CopyBounded(gameFlow.saveDescription, description, sizeof(gameFlow.saveDescription));
    // A save posts no action here. G_BuildTicCommand turns the flag into a BTS_SAVEGAME command,
    // and RunSpecialCommands posts GA_SAVEGAME when that command comes back, so all machines save
    // on the same tic.
    gameFlow.sendSave = 1;
}

void G_RequestScreenshot()
{
    gameFlow.gameAction = GA_SCREENSHOT;
}

void G_RequestLevelExit()
{
    // The flag outlives the level, so without this reset an earlier secret exit would still steer
    // the next-map choice.
    gameFlow.secretExit = 0;
    gameFlow.gameAction = GA_COMPLETED;
}

void G_RequestSecretExit()
{
    // The second game has a secret level only when its IWAD holds one.
    if (gameMode != MODE_COMMERCIAL || W_LookupLump("map31") >= 0)
        gameFlow.secretExit = 1;
    // Posted whether or not the flag was set: a secret exit in a second game without map31 still
    // ends the level.
    gameFlow.gameAction = GA_COMPLETED;
}

const char *G_SaveSlotPath(int32_t slot)
{
    static char  *path;
    static size_t size;
    const char *directory = savegameDir != nullptr ? savegameDir : "";
    // The name buffer below holds at most 31 characters and a terminator, so 32 extra bytes fit
    // any name it can produce.
    size_t needed = strlen(directory) + 32;
    // One buffer is kept between calls and replaced only when a longer directory needs more room.
    // Its old text is not needed, so it is freed rather than copied.
    if (path == nullptr || needed > size) {
        // the directory may be settled after the first call
        free(path);
        size = needed;
        path = static_cast<char *>(malloc(size));
        if (path == nullptr)
            I_Error("G_SaveSlotPath: failed to allocate %zu bytes for the savegame path", size);
    }
    char name[32];
    // Each page holds ten slot numbers: slot 3 on page 2 gives number 23, hence "vornsav23.dsg".
    DEH_FormatToBuffer(name, sizeof(name), "vornsav%d.dsg", slot + 10 * savePage);
    // No separator is put between the two parts, so the directory has to end with its own.
    M_FormatBounded(path, size, "%s%s", directory, name);
    return path;
}

// The limits in the test are those of ALWAYS_RUN_KEY and ALWAYS_RUN_BUTTON in g_input.cpp and have
// to change together with them.
int32_t G_IsRunHeld()
{
    // a run key of 256 or more, or a run button of 20 or more, means always run: not held
    return (key_speed <= 255 && G_KeyHeld(key_speed)) || (joyb_speed <= 19 && G_JoyButtonHeld(joyb_speed));
}

//
// Starting games and levels
//

// The fast monsters' states and missiles; their built-in values are kept while
// the fast versions are in force so that any number of games gives them back.
constexpr int32_t FAST_FIRST_STATE = 477;
// Inclusive, which makes 13 states and explains the + 1 in the size of slow_tics.
constexpr int32_t FAST_LAST_STATE  = 489;
constexpr int32_t FAST_MISSILE_SPEED = 20 * FX_UNIT;
static const int32_t FastMissiles[] = {MT_BARON_SHOT, MT_IMP_SHOT, MT_CACODEMON_SHOT};

// Nonzero while the tables hold the fast values; only then do the two slow_ arrays hold values
// worth restoring.
static int32_t fast_in_force;
static int32_t slow_tics[FAST_LAST_STATE - FAST_FIRST_STATE + 1];
static int32_t slow_speeds[sizeof(FastMissiles) / sizeof(FastMissiles[0])];

// Switches the shared state and thing tables between normal and fast values. The early return is
// essential: a second switch to fast would save the already halved tics as the normal ones, so 8
// would become 4, then 2, and could not be restored.
static void SetFastMonsters(bool fast)
{
    if (fast == (fast_in_force != 0))
        return;
    for (int32_t s = FAST_FIRST_STATE; s <= FAST_LAST_STATE; s++) {
        int32_t &tics = state_table[s].tics;
        if (fast) {
            slow_tics[s - FAST_FIRST_STATE] = tics;
            // The halving rounds down, 5 to 2 for example, so doubling could not undo it. That is
            // why the old value is saved first.
            tics >>= 1;
        } else {
            tics = slow_tics[s - FAST_FIRST_STATE];
        }
    }
    for (size_t i = 0; i < sizeof(FastMissiles) / sizeof(FastMissiles[0]); i++) {
        int32_t &speed = thing_types[FastMissiles[i]].speed;
        if (fast) {
            slow_speeds[i] = speed;
            speed = FAST_MISSILE_SPEED;
        } else {
            speed = slow_speeds[i];
        }
    }
    fast_in_force = fast;
}

static void SetSkyTexture(const char *name)
{
    skyTexture = R_TextureNumForName(DEH_LookupString(name));
}

// Works in place, and the order of the steps matters: the version rule comes first, then the
// shareware limit, then the map range.
void G_ClampGameStart(int32_t *skill, int32_t *episode, int32_t *map)
{
    if (*skill > SK_NIGHTMARE)
        *skill = SK_NIGHTMARE;
    if (*skill < SK_BABY)   // the thing spawner indexes by skill
        *skill = SK_BABY;
    // Up to this version the episode is forced into 1 to 3. Later versions only turn 0 into 4 and
    // let other values through.
    if (gameVersion <= VERSION_ZERAX) {
        if (*episode < 1)
            *episode = 1;
        if (*episode > 3)
            *episode = 3;
    } else if (*episode == 0) {
        *episode = 4;
    }
    // After the version rule, so that an episode 0 turned into 4 still ends up as 1 in the
    // shareware game.
    if (gameMode == MODE_SHAREWARE && *episode > 1)
        *episode = 1;
    if (*map < 1)
        *map = 1;
    // The second game gets no upper limit here; ParTableEntry copes with map numbers beyond its
    // table.
    if (*map > 9 && gameMode != MODE_COMMERCIAL)
        *map = 9;
}

void G_StartNewGame(int32_t skill, int32_t episode, int32_t map)
{
    if (gameFlow.paused) {
        gameFlow.paused = 0;
        S_ResumeMusicPlayback();
    }
    // Comes before all uses of the three values: the nightmare tests, the sky choice and the level
    // load below rely on the clamped ones.
    G_ClampGameStart(&skill, &episode, &map);

    RNG_ClearRandom();
    // Nightmare forces respawning and fast monsters on; at other skills the two options decide.
    gameFlow.respawnMonsters = skill == SK_NIGHTMARE ? 1 : gameFlow.respawnOption;
    SetFastMonsters(gameFlow.fastOption || skill == SK_NIGHTMARE);

    // All four slots are marked, used or not. G_Tick's respawn pass skips the slots that are not
    // in the game.
    for (PlayerRecord &player : players)
        player.playerState = PST_REBORN;
    automapActive = 0;
    gameFlow.userGame = 1;
    gameFlow.paused = 0;
    // A caller that starts a game for a demo has to set demoPlayback after this call, not before
    // it.
    gameFlow.demoPlayback = 0;
    gameFlow.episode = episode;
    gameFlow.map = map;
    gameFlow.skill = skill;
    gameFlow.totalLevelTime = 0;
    gameFlow.gameStartTic = gametic;

    // For an episodic game this choice lasts through later maps, since G_LoadLevel picks a sky
    // itself only for the second game or VERSION_GLOAM.
    if (gameMode == MODE_COMMERCIAL)
        SetSkyTexture(map < 12 ? "SKY1" : map < 21 ? "SKY2" : "SKY3");
    else
        SetSkyTexture(episode == 2 ? "SKY2" : episode == 3 ? "SKY3" : episode == 4 ? "SKY4" : "SKY1");

    // Last, because G_LoadLevel takes the episode and map from gameFlow, not from arguments.
    G_LoadLevel();
}

void G_LoadLevel()
{
    skyFlatNumber = R_FlatNumForName(DEH_LookupString("F_SKY1"));
    // Repeated here because moving on to the next map does not pass through G_StartNewGame. Going
    // from map 11 to map 12 changes SKY1 to SKY2.
    if (gameMode == MODE_COMMERCIAL || gameVersion == VERSION_GLOAM)
        SetSkyTexture(gameFlow.map <= 11 ? "SKY1" : gameFlow.map <= 20 ? "SKY2" : "SKY3");

    // From one level to the next the state stays GS_LEVEL, so no change would be seen. The value
    // -1 matches no state and forces one.
    if (wipeState == GS_LEVEL)
        wipeState = -1;   // the next frame wipes

    gameFlow.gameState = GS_LEVEL;
    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        gameFlow.turbo[i] = 0;
        if (gameFlow.playerInGame[i] && players[i].playerState == PST_DEAD)
            players[i].playerState = PST_REBORN;
        // G_CompleteLevel has copied the finished level's frags into its record by now, so they
        // can be cleared for the new one.
        memset(players[i].frags, 0, sizeof(players[i].frags));
    }

    // A local setting must not alter a game that a demo or other machines have to reproduce, so
    // this is for plain single play. Slot 0 is the player there. The record is reset before
    // P_SetupLevel builds the level around it.
    if (!gameFlow.demoRecording && !gameFlow.demoPlayback && !gameFlow.netGame && qel_pistol_start)
        G_ResetPlayerRecord(0);

    P_SetupLevel(gameFlow.episode, gameFlow.map);

    gameFlow.displayPlayer = gameFlow.consolePlayer;
    // Also what ends the loop in PerformActions after GA_LOADLEVEL; left set, the same level would
    // load again and again.
    gameFlow.gameAction = GA_NONE;
    Z_CheckHeap();

    // A key released while the level was loading could otherwise stay marked as held.
    G_ClearInputState();
    gameFlow.paused = 0;   // the music is not resumed here
    // A save or pause asked for on the old level must not travel into the new one.
    gameFlow.sendSave = 0;
    gameFlow.sendPause = 0;

    if (testControlsMode)
        P_SetPlayerMessage(&players[gameFlow.consolePlayer], "Press escape to quit.", 0, nullptr);
}

//
// Level end
//

// Next map (0-based) and par time outside the second game.
static void ChooseNextMapEpisodic(LevelEndStats *wm)
{
    const int32_t episode = gameFlow.episode, map = gameFlow.map;
    if (gameFlow.secretExit) {
        // Zero-based, so this is map 9, the secret level.
        wm->nextMap = 8;
    } else if (map == 9) {
        // Returns from the secret level to the map after the one that led there: in episode 1,
        // value 3 means map 4.
        switch (episode) {
        case 1: wm->nextMap = 3; break;
        case 2: wm->nextMap = 5; break;
        case 3: wm->nextMap = 6; break;
        case 4: wm->nextMap = 2; break;
        default: break;   // the field stays as the last level end left it
        }
    } else {
        // The 1-based number of this map is the 0-based number of the following one: after map 3
        // the value 3 stands for map 4.
        wm->nextMap = map;
    }
    // The column is checked here because a map above 9 would still hit the table, but in the next
    // episode's row. Episode 2 map 3 gives 35 * 90 = 3150 tics; episode 4 map 5 reads entry 5 and
    // gives 35 * 150 = 5250.
    if (episode <= 3)
        wm->parTime = 35 * (episode >= 0 && map >= 0 && map <= 9
                                ? ParTableEntry(FIRST_GAME_PARS + episode * 10 + map) : 0);
    else
        wm->parTime = 35 * ParTableEntry(map);
}

// Next map (0-based) and par time of the second game.
static void ChooseNextMapCommercial(LevelEndStats *wm)
{
    const int32_t map = gameFlow.map;
    if (gameFlow.secretExit) {
        // Map 15 leads to map 31 and map 31 to map 32, both stored less one.
        if (map == 15)
            wm->nextMap = 30;
        else if (map == 31)
            wm->nextMap = 31;
        // from any other map the field stays as the last level end left it
    } else if (map == 31 || map == 32) {
        // Both secret maps lead back to map 16.
        wm->nextMap = 15;
    } else {
        wm->nextMap = map;
    }
    // Maps count from 1 and the table from 0: map 1 reads entry 0, 30 seconds, and gives 1050
    // tics.
    wm->parTime = 35 * ParTableEntry(map - 1);
}

void G_CompleteLevel()
{
    // Cleared first, because the episode's end below posts a new action that must survive.
    gameFlow.gameAction = GA_NONE;
    for (int32_t i = 0; i < MAXPLAYERS; i++)
        if (gameFlow.playerInGame[i])
            G_EndLevelForPlayer(i);
    if (automapActive)
        AMAP_Close();

    if (gameMode != MODE_COMMERCIAL) {
        const bool ends_episode = gameVersion == VERSION_GLOAM ? gameFlow.map == 5 || gameFlow.map == 8
                                                               : gameFlow.map == 8;
        // The last map of an episode gets neither record nor intermission. PerformActions is still
        // looping and runs GA_VICTORY in this same tic.
        if (ends_episode) {
            gameFlow.gameAction = GA_VICTORY;
            return;
        }
        // Has to come before the record below copies didSecret, so that the secret level's own
        // intermission already counts it.
        if (gameFlow.map == 9)
            for (PlayerRecord &p : players)
                p.didSecret = 1;
    }

    // Filled in place in the global record, since nextMap is read again when GA_ADVANCELEVEL runs
    // after the intermission.
    LevelEndStats *wm = &levelEndStats;
    wm->episode = gameFlow.episode - 1;
    wm->didSecret = players[gameFlow.consolePlayer].didSecret;
    wm->lastMap = gameFlow.map - 1;
    wm->maxKills = totalKills;
    wm->maxItems = totalItems;
    wm->maxSecrets = totalSecrets;
    wm->maxFrags = 0;

    if (gameMode == MODE_COMMERCIAL)
        ChooseNextMapCommercial(wm);
    else
        ChooseNextMapEpisodic(wm);

    wm->consolePlayer = gameFlow.consolePlayer;
    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        PlayerLevelStats &s = wm->players[i];
        // Absent players are copied too; this field tells readers which entries count.
        s.inGame = gameFlow.playerInGame[i];
        s.kills = players[i].killCount;
        s.items = players[i].itemCount;
        s.secrets = players[i].secretCount;
        s.time = gameFlow.levelTime;
        memcpy(s.frags, players[i].frags, sizeof(s.frags));
    }

    // Integer division drops the part second: 1000 tics count as 28 * 35 = 980. The total thus
    // equals the sum of the levels' whole seconds.
    gameFlow.totalLevelTime += gameFlow.levelTime / 35 * 35;
    wm->totalTime = gameFlow.totalLevelTime;

    automapActive = 0;
    gameFlow.gameState = GS_INTERMISSION;
    STAT_CopyLevel(wm);
    WI_Begin(wm);
}

void G_IntermissionDone()
{
    gameFlow.gameAction = GA_ADVANCELEVEL;
    // Set after this level's record was made, so it shows from the next record on.
    if (gameFlow.secretExit)
        players[gameFlow.consolePlayer].didSecret = 1;
    // Maps 6, 11, 20 and 30 start the finale code however they are left, maps 15 and 31 only
    // through the secret exit.
    if (gameMode == MODE_COMMERCIAL && gameFlow.map <= 31) {
        const int32_t map = gameFlow.map;
        if (map == 6 || map == 11 || map == 20 || map == 30 ||
            (gameFlow.secretExit && (map == 15 || map == 31)))
            FIN_Start();
    }
}

//
// The ticker
//

// Runs pending actions; those that end a tic's changes break the loop.
static void PerformActions()
{
    // An action may post another, as GA_COMPLETED does with GA_VICTORY, and both then run in this
    // tic. A case that uses break returns to this test, so its handler has to clear or replace the
    // action or it runs again.
    while (gameFlow.gameAction != GA_NONE) {
        switch (gameFlow.gameAction) {
        case GA_LOADLEVEL:
            G_LoadLevel();
            break;
        case GA_NEWGAME:
            // Cleared before G_StartNewGame, which reads the respawn and fast options. A game
            // begun this way ignores the command line's switches.
            gameFlow.respawnOption = gameFlow.fastOption = gameFlow.noMonstersOption = 0;
            singletics = 0;
            gameFlow.demoPlayback = gameFlow.netDemo = gameFlow.netGame = gameFlow.deathmatch = 0;
            for (int32_t i = 1; i < MAXPLAYERS; i++)
                gameFlow.playerInGame[i] = 0;
            gameFlow.consolePlayer = 0;
            G_StartNewGame(gameFlow.pendingSkill, gameFlow.pendingEpisode, gameFlow.pendingMap);
            gameFlow.gameAction = GA_NONE;
            return;
        case GA_LOADGAME:
            // Read afresh from the command line because an earlier GA_NEWGAME may have cleared
            // them.
            gameFlow.respawnOption = M_FindArg("-respawn") > 0;
            gameFlow.fastOption = M_FindArg("-fast") > 0;
            gameFlow.noMonstersOption = M_FindArg("-nomonsters") > 0;
            LoadSavedGame();
            break;
        case GA_SAVEGAME:
            DoSaveGame();
            break;
        case GA_PLAYDEMO:
            G_StartDemoPlayback();
            break;
        case GA_COMPLETED:
            G_CompleteLevel();
            break;
        case GA_VICTORY:
            FIN_Start();
            break;
        case GA_ADVANCELEVEL:
            gameFlow.gameState = GS_LEVEL;
            gameFlow.map = levelEndStats.nextMap + 1;
            G_LoadLevel();
            gameFlow.gameAction = GA_NONE;
            return;
        case GA_SCREENSHOT:
            V_ScreenShot("VORN%02i.%s");
            if (developerMode)
                P_SetPlayerMessage(&players[gameFlow.consolePlayer], DEH_LookupString("screen shot"), 0,
                                   nullptr);
            gameFlow.gameAction = GA_NONE;
            return;
        default:
            // nothing posts other values; dropping one beats looping on it
            gameFlow.gameAction = GA_NONE;
            return;
        }
    }
}

static void RunCommands()
{
    // Static, so the text handed to P_SetPlayerMessage outlives this call.
    static char turbo_message[80];
    const int32_t dup = ticdup > 0 ? ticdup : 1;
    // With ticdup 2, tics 300 and 301 both give 150 % 128 = column 22, because duplicated tics
    // share one command.
    const int32_t column = (gametic / dup) % CONSISTENCY_COLUMNS;

    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        if (!gameFlow.playerInGame[i])
            continue;
        PlayerRecord *player = &players[i];
        TicCommand *cmd = &player->command;
        // Without a command set for this tic the player's previous command stays in force.
        if (current_tic_commands != nullptr)
            *cmd = current_tic_commands[i];
        // The demo's command replaces the one just copied. Recording comes afterwards, so it
        // stores what the tic really runs.
        if (gameFlow.demoPlayback)
            G_ReadDemoTicCommand(cmd);
        if (gameFlow.demoRecording)
            G_WriteDemoTiccmd(cmd);

        if (cmd->forward_move > 50)
            gameFlow.turbo[i] = 1;
        // Spreads the reports out: player i is looked at when gametic % 128 is 32 * i, so player 1
        // has turns at tics 32, 160 and so on.
        if (gametic % 32 == 0 && (gametic / 32) % 4 == i && gameFlow.turbo[i]) {
            M_FormatBounded(turbo_message, sizeof(turbo_message), "%s is turbo!", ChatPlayerPrefixes[i]);
            P_SetPlayerMessage(&players[gameFlow.consolePlayer], turbo_message, 0, nullptr);
            gameFlow.turbo[i] = 0;
        }

        // Each command carries the byte its sender had stored in this column, and a mismatch means
        // the games have drifted apart. The check has to precede the store, which puts the low
        // byte of the player's x there for a later command. The first tics are skipped, as no
        // stored byte has come back yet.
        if (gameFlow.netGame && !gameFlow.netDemo && gametic % dup == 0) {
            uint8_t &expected = gameFlow.consistency[i][column];
            if (gametic > BACKUPTICS && expected != cmd->consistency)
                I_Error("consistency failure (%i should be %i)", cmd->consistency, expected);
            expected = player->mapObject != nullptr ? uint8_t(player->mapObject->x)
                                                    : uint8_t(rng_other_index);
        }
    }
}

// Runs after RunCommands, which fills the commands read here. With BT_SPECIAL set, the other
// button bits hold a request instead of attack, use or weapon.
static void RunSpecialCommands()
{
    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        if (!gameFlow.playerInGame[i])
            continue;
        const uint8_t buttons = players[i].command.buttons;
        if (!(buttons & BT_SPECIAL))
            continue;
        switch (buttons & BT_SPECIALMASK) {
        case BTS_PAUSE:
            // Flips the tic-stream bit only. The test below looks at both bits, so the music stays
            // paused while a local pause remains.
            gameFlow.paused ^= 1;
            if (gameFlow.paused)
                S_PauseMusicPlayback();
            else
                S_ResumeMusicPlayback();
            break;
        case BTS_SAVEGAME:
            if (gameFlow.demoPlayback)
                break;
            // The description typed by the player who asked for the save does not travel in the
            // command, so other machines have none.
            if (gameFlow.saveDescription[0] == '\0')
                M_CopyBounded(gameFlow.saveDescription, "NET GAME", sizeof(gameFlow.saveDescription));
            gameFlow.saveSlot = (buttons >> BTS_SAVESHIFT) & 7;
            // PerformActions has already run in this tic, so the save happens at the start of the
            // next one.
            gameFlow.gameAction = GA_SAVEGAME;
            // The pause bit is a toggle, so one more pause command takes the pause off again.
            if (gameFlow.demoRecording && gameFlow.paused)
                gameFlow.sendPause = 1;
            break;
        default:
            break;
        }
    }
}

static void RunLevelTickers()
{
    P_RunWorldTic();
    ST_Tick();
    AMAP_Tick();
    if (gameFlow.netGame)
        CT_Tick();
    QEL_StepHomColor();
    if (qel_widget_health && !gameFlow.netGame) {
        // Only the target widget's memory of the last monster aimed at counts;
        // never in a network game, where peers' widget settings differ.
        MapObject *mo = players[gameFlow.displayPlayer].mapObject;
        if (mo != nullptr)
            P_ProbeTargetHealth(mo);
    }
}

// The order matters: respawns, then pending actions, then commands, then the ticker of whichever
// screen the actions left up.
void G_Tick()
{
    for (int32_t i = 0; i < MAXPLAYERS; i++)
        if (gameFlow.playerInGame[i] && players[i].playerState == PST_REBORN)
            G_RespawnPlayer(i);

    PerformActions();

    // Bit 1 is the local pause. An open menu holds the game only in single play, since a network
    // game or a demo must go on.
    const bool held = (gameFlow.paused & 2) || (menuActive && !gameFlow.demoPlayback && !gameFlow.netGame);
    if (held) {
        // Moves along with gametic, so the difference between the two leaves out held tics.
        ++gameFlow.gameStartTic;
    } else {
        RunCommands();
        if (gameFlow.demoPlayback || gameFlow.demoRecording)
            ++gameFlow.demoPlayedTics;
        RunSpecialCommands();
    }

    // Compared after the actions have run, so the intermission is unloaded in the very tic that
    // leaves it.
    if (gameFlow.previousState == GS_INTERMISSION && gameFlow.gameState != GS_INTERMISSION)
        WI_Unload();
    gameFlow.previousState = gameFlow.gameState;
    // Taken before the level ticker can advance the counter, or the two would be equal after each
    // tic.
    worldTickCopy = worldTickCount;

    switch (gameFlow.gameState) {
    case GS_LEVEL:
        RunLevelTickers();
        break;
    case GS_INTERMISSION:
        if (!held)
            WI_Tick();
        break;
    case GS_FINALE:
        FIN_Tick();
        break;
    case GS_TITLESCREEN:
        D_TitlePageTick();
        break;
    default:
        break;
    }
}
