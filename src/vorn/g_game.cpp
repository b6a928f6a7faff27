// Stand-in for the game flow until the real module lands: the game-flow globals, the requests, and a game ticker that performs the actions the start-up and the title sequence post and runs the level it loads.
#include "g_game.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "am_map.h"
#include "ct_chat.h"
#include "d_loop.h"
#include "d_main.h"
#include "d_mode.h"
#include "d_settings.h"
#include "d_title.h"
#include "deh_str.h"
#include "f_finale.h"
#include "i_system.h"
#include "g_demo.h"
#include "m_argv.h"
#include "m_menu.h"
#include "m_misc.h"
#include "m_random.h"
#include "p_inter.h"
#include "p_setup.h"
#include "p_tick.h"
#include "p_user.h"
#include "r_limits.h"
#include "s_sound.h"
#include "st_bar.h"
#include "v_screenshot.h"
#include "wi_inter.h"
#include "z_zone.h"

GameFlowState gameFlow;

static int32_t pending_skill, pending_episode, pending_map;
static char    pending_load_path[256];
static int32_t save_slot;
static char    save_description[32];
static int32_t send_save;

//
// Requests
//

void G_RequestNewGame(int32_t skill, int32_t episode, int32_t map)
{
    pending_skill = skill;
    pending_episode = episode;
    pending_map = map;
    gameFlow.gameAction = GA_NEWGAME;
}

void G_RequestLoadGame(const char *path)
{
    M_CopyBounded(pending_load_path, path, sizeof(pending_load_path));
    gameFlow.gameAction = GA_LOADGAME;
}

void G_RequestSaveGame(int32_t slot, const char *description)
{
    save_slot = slot;
    M_CopyBounded(save_description, description, sizeof(save_description));
    send_save = 1;
}

void G_RequestScreenshot()
{
    gameFlow.gameAction = GA_SCREENSHOT;
}

const char *G_SaveSlotPath(int32_t slot)
{
    static char  *path;
    static size_t size;
    const char *directory = savegameDir != nullptr ? savegameDir : "";
    if (path == nullptr) {
        size = strlen(directory) + 32;
        path = (char *)malloc(size);
        if (path == nullptr)
            I_Error("G_SaveSlotPath: failed to allocate the savegame path");
    }
    char name[32];
    DEH_FormatToBuffer(name, sizeof(name), "vornsav%d.dsg", slot + 10 * savePage);
    M_FormatBounded(path, size, "%s%s", directory, name);
    return path;
}

//
// Starting games and levels
//

void G_StartNewGame(int32_t skill, int32_t episode, int32_t map)
{
    if (gameFlow.paused) {
        gameFlow.paused = 0;
        S_ResumeMusicPlayback();
    }
    if (skill > 4)
        skill = 4;
    if (gameVersion <= VERSION_ZERAX) {
        if (episode < 1)
            episode = 1;
        if (episode > 3)
            episode = 3;
    } else if (episode == 0) {
        episode = 4;
    }
    if (gameMode == MODE_SHAREWARE && episode > 1)
        episode = 1;
    if (map < 1)
        map = 1;
    if (map > 9 && gameMode != MODE_COMMERCIAL)
        map = 9;

    RNG_ClearRandom();
    gameFlow.respawnMonsters = skill == 4 ? 1 : gameFlow.respawnOption;
    for (PlayerRecord &player : players)
        player.playerState = PST_REBORN;
    automapActive = 0;
    gameFlow.userGame = 1;
    gameFlow.paused = 0;
    gameFlow.demoPlayback = 0;
    gameFlow.episode = episode;
    gameFlow.map = map;
    gameFlow.skill = skill;
    gameFlow.gameStartTic = gametic;
    G_LoadLevel();
}

void G_LoadLevel()
{
    if (wipeState == GS_LEVEL)
        wipeState = -1;
    gameFlow.gameState = GS_LEVEL;
    for (int32_t i = 0; i < MAXPLAYERS; ++i)
        if (gameFlow.playerInGame[i] && players[i].playerState == PST_DEAD)
            players[i].playerState = PST_REBORN;

    P_SetupLevel(gameFlow.episode, gameFlow.map);

    gameFlow.displayPlayer = gameFlow.consolePlayer;
    gameFlow.gameAction = GA_NONE;
    Z_CheckHeap();
    gameFlow.paused = 0;
    send_save = 0;
    if (testControlsMode)
        P_SetPlayerMessage(&players[gameFlow.consolePlayer], "Press escape to quit.", 0, nullptr);
}

static void LoadSavedGame()
{
    printf("G_LoadSavedGame: savegames cannot be loaded yet (%s)\n", pending_load_path);
    gameFlow.gameAction = GA_NONE;
    if (gameFlow.gameState != GS_LEVEL)
        D_BeginTitleSequence();
}

//
// The ticker
//

static void PerformActions()
{
    while (gameFlow.gameAction != GA_NONE) {
        switch (gameFlow.gameAction) {
        case GA_LOADLEVEL:
            G_LoadLevel();
            break;
        case GA_NEWGAME:
            gameFlow.respawnOption = gameFlow.fastOption = gameFlow.noMonstersOption = 0;
            singletics = 0;
            gameFlow.demoPlayback = gameFlow.netDemo = gameFlow.netGame = gameFlow.deathmatch = 0;
            for (int32_t i = 1; i < MAXPLAYERS; ++i)
                gameFlow.playerInGame[i] = 0;
            gameFlow.consolePlayer = 0;
            G_StartNewGame(pending_skill, pending_episode, pending_map);
            gameFlow.gameAction = GA_NONE;
            return;
        case GA_LOADGAME:
            gameFlow.respawnOption = M_FindArg("-respawn") > 0;
            gameFlow.fastOption = M_FindArg("-fast") > 0;
            gameFlow.noMonstersOption = M_FindArg("-nomonsters") > 0;
            LoadSavedGame();
            break;
        case GA_SAVEGAME:
            gameFlow.gameAction = GA_NONE;
            break;
        case GA_PLAYDEMO:
            G_StartDemoPlayback();
            break;
        case GA_COMPLETED:
            gameFlow.gameAction = GA_NONE;
            break;
        case GA_VICTORY:
            FIN_Start();
            break;
        case GA_ADVANCELEVEL:
            gameFlow.gameState = GS_LEVEL;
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
            gameFlow.gameAction = GA_NONE;
            break;
        }
    }
}

void G_Tick()
{
    PerformActions();

    bool held = (gameFlow.paused & 2) || (menuActive && !gameFlow.demoPlayback && !gameFlow.netGame);
    if (held) {
        ++gameFlow.gameStartTic;
    } else {
        for (int32_t i = 0; i < MAXPLAYERS; ++i)
            if (gameFlow.playerInGame[i] && current_tic_commands != nullptr)
                players[i].command = current_tic_commands[i];
        if (gameFlow.demoPlayback || gameFlow.demoRecording)
            ++gameFlow.demoPlayedTics;
        for (int32_t i = 0; i < MAXPLAYERS; ++i) {
            if (!gameFlow.playerInGame[i])
                continue;
            uint8_t buttons = players[i].command.buttons;
            if ((buttons & BT_SPECIAL) && (buttons & BT_SPECIALMASK) == BTS_PAUSE) {
                gameFlow.paused ^= 1;
                if (gameFlow.paused)
                    S_PauseMusicPlayback();
                else
                    S_ResumeMusicPlayback();
            }
        }
    }

    if (gameFlow.previousState == GS_INTERMISSION && gameFlow.gameState != GS_INTERMISSION)
        WI_Unload();
    gameFlow.previousState = gameFlow.gameState;

    switch (gameFlow.gameState) {
    case GS_LEVEL:
        P_RunWorldTic();
        ST_Tick();
        AMAP_Tick();
        if (gameFlow.netGame)
            CT_Tick();
        QEL_StepHomColor();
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
    }
}
