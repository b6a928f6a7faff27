// Times the present step of a frame (converting the 8-bit screen and handing
// it to SDL's software renderer) for windows of 640x480 and 1920x1080, and
// prints it beside the renderer's own frame measured in the same run: the
// share of a drawn frame that presenting it adds. Each size is timed with the
// game's own scaling of the frame and with SDL's stretch of it (the present
// before the own scaling, and still the one for other renderers), in turns.
//
// Usage: qel-presentbench [iwad] [frames]
//   iwad    default: the build folder's qel.wad (the parent of this program's)
//   frames  presents and rendered frames per size and way (default 300)
//
// Without a display it runs on SDL's dummy video driver (SDL_VIDEODRIVER,
// when set, picks another one, e.g. offscreen).
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d_player.h"
#include "i_video.h"
#include "r_main.h"
#include "render_views.h"
#include "v_video.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The best of five rounds of per runs of each, seconds a run; the rounds take
// the runs in turns, so that all see the same machine.
template <size_t N, typename F>
void Best(int32_t per, const F (&runs)[N], double (&best)[N])
{
    for (int32_t round = 0; round < 5; round++) {
        for (size_t k = 0; k < N; k++) {
            Clock::time_point a = Clock::now();
            for (int32_t i = 0; i < per; i++)
                runs[k]();
            double t = Seconds(a, Clock::now()) / per;
            best[k] = round == 0 || t < best[k] ? t : best[k];
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    std::string iwad = argc > 1 ? argv[1] : RV_DefaultIwad(argv[0]);
    int32_t frames = argc > 2 ? atoi(argv[2]) : 300;
    const int32_t per = frames >= 5 ? frames / 5 : 1;
    if (getenv("SDL_VIDEODRIVER") == nullptr)
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!RV_StartGame("qel-presentbench", iwad.c_str()))
        return 1;
    PlayerRecord *player = &players[0];
    RV_EnterLevel(1);
    if (player->mapObject == nullptr) {
        printf("MAP01: no player start\n");
        return 1;
    }
    const BenchView view = RV_LevelViews(player->mapObject)[0];

    printf("Video driver %s, software renderer; %d frames per size\n", getenv("SDL_VIDEODRIVER"), frames);
    const int32_t sizes[2][2] = {{640, 480}, {1920, 1080}};
    for (const auto &size : sizes) {
        fullscreen = 0;
        force_software_renderer = 1;
        qel_vsync = 0;
        window_width = size[0];
        window_height = size[1];
        I_StartVideo();
        int32_t w, h;
        I_GetRendererOutputSize(&w, &h);

        // the renderer's frame at the default view size, then the present of it
        R_RequestViewSize(10, 0);
        R_ApplyViewSize();
        RV_PlaceViewer(player, view);
        void (*const runs[3])() = {
            [] { RV_GameFrame(&players[0]); },
            [] { I_ForceSdlScaling(false); I_PresentFrame(); },
            [] { I_ForceSdlScaling(true); I_PresentFrame(); },
        };
        double best[3];
        Best(per, runs, best);
        I_ForceSdlScaling(false);
        printf("%4dx%-4d window (%dx%d output): render %6.3f ms; present %6.3f ms = %5.1f %% of the render, "
               "with SDL's stretch %6.3f ms = %5.1f %%\n",
               size[0], size[1], w, h, 1000.0 * best[0], 1000.0 * best[1], 100.0 * best[1] / best[0],
               1000.0 * best[2], 100.0 * best[2] / best[0]);
        I_CloseVideo();
    }
    return 0;
}
