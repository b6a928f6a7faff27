// Stand-in for demo recording and playback until the real module lands: the requests and the ends of demos, with demos skipped since nothing plays them yet.
#include "g_demo.h"

#include "d_loop.h"
#include "d_mode.h"
#include "d_title.h"
#include "g_game.h"
#include "i_system.h"
#include "m_argv.h"
#include "w_wad.h"

static const char *demo_name;
static uint32_t    timedemo_start;

int32_t G_DemoVersionCode()
{
    switch (gameVersion) {
    case VERSION_1_2:
        I_Error("Vorn 1.2 does not have a version code!");
    case VERSION_1_666:
        return 106;
    case VERSION_1_7:
        return 107;
    case VERSION_1_8:
        return 108;
    default:
        return 109;
    }
}

void G_PrepareDemoRecording(const char *name)
{
    // Refused rather than writing a file that holds no game.
    I_Error("G_PrepareDemoRecording: demos cannot be recorded yet (%s)", name);
}

void G_WriteDemoHeader() {}

void G_RequestDemoPlayback(const char *lump_name)
{
    demo_name = lump_name;
    gameFlow.gameAction = GA_PLAYDEMO;
    if (gameFlow.demoRecording || gameFlow.demoWarpMap) {
        gameFlow.noDrawing = 1;
        singletics = 1;
    }
}

void G_RequestTimeDemo(const char *lump_name)
{
    gameFlow.noDrawing = M_FindArg("-nodraw") > 0;
    demo_name = lump_name;
    gameFlow.timeDemo = 1;
    singletics = 1;
    gameFlow.gameAction = GA_PLAYDEMO;
}

void G_StartDemoPlayback()
{
    // A demo asked for on the command line must exist; a title demo the
    // IWAD lacks is simply passed over.
    if (gameFlow.singleDemo || gameFlow.timeDemo)
        W_GetNumForName(demo_name);
    gameFlow.gameAction = GA_NONE;
    // Nothing can play the commands yet: the demo ends at once, as a demo
    // too short to hold a header does.
    timedemo_start = I_TicsSinceStart();
    gameFlow.demoPlayback = 1;
    gameFlow.demoPlayedTics = 0;
    gameFlow.demoTotalTics = 0;
    G_FinishDemo();
}

int32_t G_FinishDemo()
{
    if (gameFlow.timeDemo) {
        gameFlow.timeDemo = 0;
        gameFlow.demoPlayback = 0;
        int32_t realtics = (int32_t)(I_TicsSinceStart() - timedemo_start);
        float fps = realtics > 0 ? (float)gametic * 35.0f / (float)realtics : 0.0f;
        I_Error("Timed %i gametics in %i realtics.\nAverage fps: %f", gametic, realtics, fps);
    }
    if (gameFlow.demoPlayback) {
        gameFlow.demoPlayback = 0;
        gameFlow.netDemo = 0;
        gameFlow.respawnOption = gameFlow.fastOption = gameFlow.noMonstersOption = 0;
        gameFlow.netGame = 0;
        gameFlow.deathmatch = 0;
        for (int32_t i = 1; i < MAXPLAYERS; ++i)
            gameFlow.playerInGame[i] = 0;
        gameFlow.consolePlayer = 0;
        if (gameFlow.singleDemo)
            I_ExitProgram();
        D_RequestTitleAdvance();
        return 1;
    }
    return 0;
}
