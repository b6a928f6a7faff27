/*
 * Steps through a repeating cycle of title pictures and demos. A step is taken in two parts:
 * D_BeginTitleSequence, an expired page timer or a caller of D_RequestTitleAdvance only sets
 * titleAdvancePending, and D_AdvanceTitleSequence later clears it and moves titleStep on. Picture
 * steps fill titlePageName and titlePageTics, which D_DrawTitlePage and D_TitlePageTick then use.
 */
#include "d_title.h"

#include "am_map.h"
#include "d_mode.h"
#include "deh_str.h"
#include "g_demo.h"
#include "g_game.h"
#include "m_misc.h"
#include "p_user.h"
#include "s_sound.h"
#include "v_video.h"
#include "w_wad.h"

// Settings bound to the configuration file.
int qel_internal_demos = 1;

int32_t titleStep = -1;
int32_t titleAdvancePending;
int32_t titlePageTics;
char    titlePageName[9];

// Music of the title pages, played once.
constexpr int32_t MUSIC_TITLE_COMMERCIAL = 66;
constexpr int32_t MUSIC_TITLE = 29;

int32_t D_TitleStepCount()
{
    return gameVersion == VERSION_ULTIMATE ? 7 : 6;
}

static void ShowPage(const char *name, int32_t tics)
{
    gameFlow.gameState = GS_TITLESCREEN;
    M_CopyBounded(titlePageName, DEH_LookupString(name), sizeof(titlePageName));
    titlePageTics = tics;
}

static void ShowTitlePicture()
{
    if (gameMode == MODE_COMMERCIAL) {
        ShowPage("TITLEPIC", 385);
        S_PlayMusicOnce(MUSIC_TITLE_COMMERCIAL);
    } else {
        ShowPage("TITLEPIC", 170);
        S_PlayMusicOnce(MUSIC_TITLE);
    }
}

// With the setting off the step shows nothing new. If the page before it ran out, titlePageTics is
// already -1, so the next D_TitlePageTick lowers it to -2 and asks for the following step.
static void PlayTitleDemo(const char *name)
{
    if (qel_internal_demos)
        G_RequestDemoPlayback(DEH_LookupString(name));
}

void D_AdvanceTitleSequence()
{
    titleAdvancePending = 0;
    players[gameFlow.consolePlayer].playerState = PST_LIVE;
    gameFlow.userGame = 0;
    gameFlow.paused = 0;
    gameFlow.gameAction = GA_NONE;

    // From -1 the first advance gives step 0. With 6 steps, 5 wraps to 0 and case 6 is not
    // reached; with 7, 5 goes on to 6 and demo4.
    titleStep = (titleStep + 1) % D_TitleStepCount();
    switch (titleStep) {
    case 0:
        ShowTitlePicture();
        break;
    case 1:
        PlayTitleDemo("demo1");
        break;
    case 2:
        ShowPage("CREDIT", 200);
        break;
    case 3:
        PlayTitleDemo("demo2");
        break;
    case 4:
        if (gameMode == MODE_COMMERCIAL)
            ShowTitlePicture();
        else if (gameVersion >= VERSION_ULTIMATE)
            ShowPage("CREDIT", 200);
        else
            ShowPage("HELP2", 200);
        break;
    case 5:
        PlayTitleDemo("demo3");
        break;
    case 6:
        PlayTitleDemo("demo4");
        break;
    }

    // Those editions ship no title picture of their own.
    if (gameVariant == VARIANT_KESTREL && M_StrCaseCmp(titlePageName, "TITLEPIC") == 0 &&
        W_LookupLump("titlepic") < 0)
        M_CopyBounded(titlePageName, DEH_LookupString("INTERPIC"), sizeof(titlePageName));
}

void D_TitlePageTick()
{
    // A page given 170 tics asks for the advance on the 171st call, when the count reaches -1.
    if (--titlePageTics < 0)
        D_RequestTitleAdvance();
}

void D_RequestTitleAdvance()
{
    titleAdvancePending = 1;
}

void D_BeginTitleSequence()
{
    titleStep = -1;
    titleAdvancePending = 1;
    gameFlow.gameAction = GA_NONE;
    automapActive = 0;
}

void D_DrawTitlePage()
{
    V_DrawPatch(0, 0, V_CachePatchName(titlePageName, ZONE_CACHE), titlePageName);
}
