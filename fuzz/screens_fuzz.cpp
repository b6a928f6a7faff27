// The intermission and the finale with damaged pictures: a PWAD of pictures
// and flats over the project's IWAD, then an intermission and a finale run
// tic by tic with the buttons pressed now and then, drawn every few tics. A
// digest of the input picks the game, episode, map and kind of game, so a run
// is the same each time.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"

#include "d_mode.h"
#include "d_player.h"
#include "f_finale.h"
#include "g_game.h"
#include "v_video.h"
#include "wi_inter.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FZ_StartGame();
    return 0;
}

// fire is held on two tics of every 64, so each stage is left in time
static uint8_t Buttons(int32_t tic)
{
    return (tic % 64) < 2 ? BT_ATTACK : 0;
}

static void Intermission(uint32_t pick)
{
    const int32_t kind = static_cast<int32_t>(pick % 3);   // single, co-operative, deathmatch
    gameFlow.netGame = kind != 0;
    gameFlow.deathmatch = kind == 2 ? 1 : 0;
    const int32_t players_in = kind == 0 ? 1 : 2 + static_cast<int32_t>((pick >> 2) % 3);
    LevelEndStats &wm = levelEndStats;
    wm = LevelEndStats{};
    wm.episode = gameMode == MODE_COMMERCIAL ? 0 : static_cast<int32_t>((pick >> 4) % 4);
    wm.lastMap = static_cast<int32_t>((pick >> 6) % (gameMode == MODE_COMMERCIAL ? 32 : 9));
    wm.nextMap = (pick >> 11) & 1 ? 8 : wm.lastMap + 1;
    wm.didSecret = static_cast<int32_t>((pick >> 12) & 1);
    wm.maxKills = static_cast<int32_t>((pick >> 13) % 50);
    wm.maxItems = static_cast<int32_t>((pick >> 14) % 20);
    wm.maxSecrets = 3;
    wm.parTime = 90 * 35;
    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        gameFlow.playerInGame[i] = i < players_in;
        wm.players[i] = {i < players_in, 7 * i, 3, i, 61 * 35 * (i + 1), {i, 2, 0, 1}};
    }
    wm.totalTime = 61 * 35;
    wiState = IntermissionState{};   // what one intermission keeps for the next goes too
    WI_Begin(&wm);
    for (int32_t tic = 0; tic < 700 && wiState.stage != WI_STAGE_CLOSING; tic++) {
        for (int32_t i = 0; i < players_in; i++)
            players[i].command.buttons = Buttons(tic);
        WI_Tick();
        if (tic % 16 == 0)
            WI_Draw();
    }
    WI_Unload();
}

static void Finale(uint32_t pick)
{
    static const int32_t maps[] = {6, 11, 20, 30, 15, 31};
    gameFlow.netGame = 0;
    gameFlow.deathmatch = 0;
    for (int32_t i = 0; i < MAXPLAYERS; i++)
        gameFlow.playerInGame[i] = i == 0;
    gameFlow.episode = 1 + static_cast<int32_t>((pick >> 16) % 4);
    gameFlow.map = gameMode == MODE_COMMERCIAL ? maps[(pick >> 18) % 6] : 8;
    FIN_ResetForTest();
    FIN_Start();
    for (int32_t tic = 0; tic < 1500 && gameFlow.gameState == GS_FINALE; tic++) {
        players[0].command.buttons = Buttons(tic);
        FIN_Tick();
        if (tic % 12 == 0)
            FIN_Draw();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FZ_NextInput();
    const uint32_t pick = FZ_Digest(data, size);
    FZ_TryWithFile("screens.wad", data, size, [&] {
        FZ_UseScreen();
        if (pick & (1u << 24)) {
            gameMode = pick & (1u << 25) ? MODE_RETAIL : MODE_REGISTERED;
            gameMission = MISSION_VORN;
            gameVersion = gameMode == MODE_RETAIL ? VERSION_ULTIMATE : VERSION_1_9;
        }
        Intermission(pick);
        Finale(pick);
    });
    WI_UnloadData();
    gameMode = MODE_COMMERCIAL;
    gameMission = MISSION_VORN2;
    gameVersion = VERSION_1_9;
    return 0;
}
