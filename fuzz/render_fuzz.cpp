// A damaged level drawn by the renderer: a PWAD with MAP01's lumps over the
// project's IWAD, set up, then a few frames drawn from the player's start
// while he walks, turns and fires.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"
#include "level_fixture.h"

#include "d_player.h"
#include "g_game.h"
#include "p_setup.h"
#include "p_tick.h"
#include "r_main.h"
#include "v_video.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FZ_StartGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FZ_NextInput();
    FZ_TryWithFile("render.wad", data, size, [&] {
        FZ_UseScreen();
        LF_StartSinglePlayer();
        P_SetupLevel(1, 1);
        if (players[0].mapObject == nullptr)
            return;
        for (int frame = 0; frame < 6; frame++) {
            R_RenderOneView(&players[0]);
            for (int tic = 0; tic < 3; tic++) {
                TicCommand &cmd = players[0].command;
                cmd = TicCommand{};
                cmd.forward_move = 40;
                cmd.turn = static_cast<int16_t>(frame < 3 ? 2400 : -1600);
                cmd.buttons = frame == 2 ? BT_ATTACK : 0;
                P_RunWorldTic();
            }
        }
    });
    return 0;
}
