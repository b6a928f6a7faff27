// The classic picture menus, the load and save pages and their prompts.
#include "m_classic.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d_loop.h"
#include "d_main.h"
#include "d_mode.h"
#include "d_player.h"
#include "d_title.h"
#include "deh_str.h"
#include "g_game.h"
#include "g_input.h"
#include "i_input.h"
#include "i_palette.h"
#include "i_system.h"
#include "m_menu.h"
#include "m_misc.h"
#include "p_inter.h"
#include "r_main.h"
#include "s_sound.h"
#include "st_bar.h"
#include "v_video.h"
#include "w_wad.h"

// Builds the picture menus from tables of rows, draws them from patch lumps and carries out what
// their rows do. M_InitClassicMenus copies the constant tables into writable ones and then adapts
// them to the game version and mode, so it has to run before a menu is shown. Row routines open
// another menu, step a setting, or raise a prompt whose answer routine does the work later. The
// load and save pages share saveDescriptions, refilled from the slot files by
// M_ReadSaveDescriptions. quickSaveSlot links quick save, quick load, page flips and deletion.
int32_t savePage;
char    saveDescriptions[SAVE_SLOTS][SAVE_DESCRIPTION];
int32_t saveNameEntry;
int32_t saveNameSlot;
int32_t saveNameLength;
// The slot's text from before editing began; M_CancelSaveName puts it back.
char    saveNameBackup[SAVE_DESCRIPTION];
// When nonzero, choosing an empty slot fills in a ready name instead of a blank one. It is cleared
// once used.
int32_t joystickSaveFlag;
int32_t chosenEpisode;
// A tic time, set 35 tics ahead at each call of M_AdjustGamma.
int32_t gammaPreviewUntil;

constexpr SoundEffectId SFX_PSTOP  = 19;
constexpr SoundEffectId SFX_SWTCHN = 23;
constexpr SoundEffectId SFX_OOF    = 34;

// Both shown and compared: M_SaveSlotChosen recognises an empty slot by this text. A typed name
// can't equal it, since typed letters are stored as capitals.
static const char EMPTY_SLOT[] = "empty slot";

// ---------------------------------------------------------------------------
// Drawers

static void DrawPicture(int32_t x, int32_t y, const char *name)
{
    // The looked-up name, not the one passed in, serves both the patch fetch and the draw call, so
    // a replaced string selects another lump.
    const char *lump = DEH_LookupString(name);
    V_DrawPatch(x, y, V_CachePatchName(lump, ZONE_CACHE), lump);
}

static void DrawShadowedPicture(int32_t x, int32_t y, const char *name)
{
    const char *lump = DEH_LookupString(name);
    V_DrawShadowedPatch(x, y, V_CachePatchName(lump, ZONE_CACHE), lump);
}

static void M_DrawMainTitle()
{
    DrawPicture(94, 2, "M_VORN");
}

static void M_DrawEpisodeMenu()
{
    DrawShadowedPicture(54, 38, "M_EPISOD");
}

static void M_DrawSkillMenu()
{
    DrawShadowedPicture(96, 14, "M_NEWG");
    DrawShadowedPicture(54, 38, "M_SKILL");
}

static void M_DrawHelpPage1()
{
    // The first page shows HELP2 and the second HELP1; the lump numbers run opposite to the page
    // order.
    DrawPicture(0, 0, "HELP2");
}

static void M_DrawHelpPage2()
{
    DrawPicture(0, 0, "HELP1");
}

static void M_DrawHelpPageCommercial()
{
    DrawPicture(0, 0, "HELP");
}

void M_DrawThermo(int32_t x, int32_t y, int32_t cells, int32_t value)
{
    // The left end takes 8 pixels, then come the cells at 8 pixels apiece, then the right end.
    // With x 80 and 16 cells the right end lands at 80 + 8 + 128 = 216.
    DrawShadowedPicture(x, y, "M_THERML");
    int32_t cx = x + 8;
    for (int32_t i = 0; i < cells; i++, cx += 8)
        DrawShadowedPicture(cx, y, "M_THERMM");
    DrawShadowedPicture(cx, y, "M_THERMR");
    // Out-of-range values are held to the end cells for drawing, and the setting itself is left
    // alone. With 16 cells a value of 20 draws at cell 15, which is x + 128.
    const int32_t dot = value < 0 ? 0 : value > cells - 1 ? cells - 1 : value;
    DrawPicture(x + 8 + 8 * dot, y, "M_THERMO");
}

void M_DrawThermo10(int32_t x, int32_t y, int32_t value)
{
    M_DrawThermo(x, y, 10, value);
}

void M_DrawThermo16(int32_t x, int32_t y, int32_t value)
{
    M_DrawThermo(x, y, 16, value);
}

void M_DrawThermo15(int32_t y, int32_t value)
{
    M_DrawThermo(46, y, 15, value);
}

static void M_DrawClassicOptions()
{
    const int32_t x = classicOptionsMenu.x, y = classicOptionsMenu.y;
    DrawShadowedPicture(108, 15, "M_OPTTTL");
    // The offsets count 16 pixels a row, so y + 32 lies beside row 2 and y + 16 beside row 1. They
    // must follow any reordering of ClassicOptionsItems.
    DrawShadowedPicture(x + 175, y + 32, detaillevel == 0 ? "M_GDHIGH" : "M_GDLOW");
    DrawShadowedPicture(x + 120, y + 16, show_messages == 0 ? "M_MSGOFF" : "M_MSGON");
    // Sizes 3 to 11 map to cells 0 to 8. M_AdjustScreenSize goes up to 13, so 12 and 13 also show
    // the last cell.
    M_DrawThermo(x, y + 64, 9, qel_screen_size - 3);
    M_DrawThermo10(x, y + 96, mouse_sensitivity);
}

static void M_DrawSoundVolume()
{
    const int32_t x = soundVolumeMenu.x, y = soundVolumeMenu.y;
    DrawShadowedPicture(60, 38, "M_SVOL");
    M_DrawThermo16(x, y + 16, sfx_volume);
    M_DrawThermo16(x, y + 48, music_volume);
}

static void M_DrawSaveSlotFrame(int32_t x, int32_t y)
{
    // The 24 middle pieces cover x to x + 192, and the end pieces sit just outside that span.
    DrawShadowedPicture(x - 8, y, "M_LSLEFT");
    for (int32_t i = 0; i < 24; i++)
        DrawShadowedPicture(x + 8 * i, y, "M_LSCNTR");
    DrawShadowedPicture(x + 192, y, "M_LSRGHT");
}

static void M_DrawSavePageFooter()
{
    // Both pages take the load menu's x, which works because the two records share the same
    // position.
    const int32_t x = loadMenu.x;
    // A hint appears only where M_FlipSavePage can move: no back hint on page 0, no forward hint
    // on the last. The page number is shown counting from 1.
    if (savePage > 0)
        M_DrawSmallTextTinted(x, 152, DEH_LookupString("< PGUP"), M_TextColor(7));
    if (savePage < SAVE_PAGES - 1)
        M_DrawSmallTextTinted(x + 144, 152, DEH_LookupString("PGDN >"), M_TextColor(7));
    char page[32];
    DEH_FormatToBuffer(page, sizeof(page), "PAGE %d/%d", savePage + 1, SAVE_PAGES);
    M_DrawSmallTextCentered(152, page, M_TextColor(6));
}

static void DrawSlots(const MenuRecord &menu)
{
    for (int32_t i = 0; i < SAVE_SLOTS; i++) {
        M_DrawSaveSlotFrame(menu.x, menu.y + 16 * i + 7);
        M_DrawSmallText(menu.x, menu.y + 16 * i, saveDescriptions[i]);
    }
}

static void M_DrawLoadMenu()
{
    DrawShadowedPicture(72, 7, "M_LOADG");
    DrawSlots(loadMenu);
    M_DrawSavePageFooter();
}

static void M_DrawSaveMenu()
{
    DrawShadowedPicture(72, 7, "M_SAVEG");
    DrawSlots(saveMenu);
    if (saveNameEntry) {
        // The cursor follows the measured width of the text typed so far, and is left out when it
        // would cross the right edge of the screen.
        const int32_t x = saveMenu.x + M_SmallTextWidth(saveDescriptions[saveNameSlot]);
        if (x + M_SmallTextWidth("_") <= SCREENWIDTH)
            M_DrawSmallText(x, saveMenu.y + 16 * saveNameSlot, "_");
    }
    M_DrawSavePageFooter();
}

// ---------------------------------------------------------------------------
// The records

static const MenuItem MainItems[6] = {
    {MENU_ROW_ACTIVE, "M_NGAME",  M_NewGameChosen,   'n', 0},
    {MENU_ROW_ACTIVE, "M_OPTION", M_OpenQelMainMenu, 'o', 0},
    {MENU_ROW_ACTIVE, "M_LOADG",  M_OpenLoadMenu,    'l', 0},
    {MENU_ROW_ACTIVE, "M_SAVEG",  M_OpenSaveMenu,    's', 0},
    {MENU_ROW_ACTIVE, "M_RDTHIS", M_OpenHelpPage1,   'r', 0},
    {MENU_ROW_ACTIVE, "M_QUITG",  M_AskQuit,         'q', 0},
};
// The rows share one routine, which tells them apart by its choice argument; G_RequestNewGame
// later gets that number plus one.
static const MenuItem EpisodeItems[4] = {
    {MENU_ROW_ACTIVE, "M_EPI1", M_EpisodeChosen, 'k', 0},
    {MENU_ROW_ACTIVE, "M_EPI2", M_EpisodeChosen, 't', 0},
    {MENU_ROW_ACTIVE, "M_EPI3", M_EpisodeChosen, 'i', 0},
    {MENU_ROW_ACTIVE, "M_EPI4", M_EpisodeChosen, 't', 0},
};
static const MenuItem SkillItems[5] = {
    {MENU_ROW_ACTIVE, "M_JKILL", M_SkillChosen, 'i', 0},
    {MENU_ROW_ACTIVE, "M_ROUGH", M_SkillChosen, 'h', 0},
    {MENU_ROW_ACTIVE, "M_HURT",  M_SkillChosen, 'h', 0},
    {MENU_ROW_ACTIVE, "M_ULTRA", M_SkillChosen, 'u', 0},
    {MENU_ROW_ACTIVE, "M_NMARE", M_SkillChosen, 'n', 0},
};
// Each slider is followed by a blank row, which leaves space for the thermometer that
// M_DrawClassicOptions draws one row below the label.
static const MenuItem ClassicOptionsItems[8] = {
    {MENU_ROW_ACTIVE, "M_ENDGAM", M_AskEndGame,             'e', 0},
    {MENU_ROW_ACTIVE, "M_MESSG",  M_ToggleMessages,         'm', 0},
    {MENU_ROW_ACTIVE, "M_DETAIL", M_ToggleDetail,           'g', 0},
    {MENU_ROW_SLIDER, "M_SCRNSZ", M_AdjustScreenSize,       's', 0},
    {MENU_ROW_BLANK,  "",         nullptr,                  0,   0},
    {MENU_ROW_SLIDER, "M_MSENS",  M_AdjustMouseSensitivity, 'm', 0},
    {MENU_ROW_BLANK,  "",         nullptr,                  0,   0},
    {MENU_ROW_ACTIVE, "M_SVOL",   M_OpenSoundVolume,        's', 0},
};
static const MenuItem SoundVolumeItems[4] = {
    {MENU_ROW_SLIDER, "M_SFXVOL", M_AdjustSfxVolume,   's', 0},
    {MENU_ROW_BLANK,  "",         nullptr,             0,   0},
    {MENU_ROW_SLIDER, "M_MUSVOL", M_AdjustMusicVolume, 'm', 0},
    {MENU_ROW_BLANK,  "",         nullptr,             0,   0},
};
static const MenuItem HelpPage1Items[1] = {{MENU_ROW_ACTIVE, "", M_OpenHelpPage2, 0, 0}};
static const MenuItem HelpPage2Items[1] = {{MENU_ROW_ACTIVE, "", M_CloseHelpPages, 0, 0}};
static const MenuItem LoadItems[8] = {
    {MENU_ROW_ACTIVE, "", M_LoadSlotChosen, '1', 0}, {MENU_ROW_ACTIVE, "", M_LoadSlotChosen, '2', 0},
    {MENU_ROW_ACTIVE, "", M_LoadSlotChosen, '3', 0}, {MENU_ROW_ACTIVE, "", M_LoadSlotChosen, '4', 0},
    {MENU_ROW_ACTIVE, "", M_LoadSlotChosen, '5', 0}, {MENU_ROW_ACTIVE, "", M_LoadSlotChosen, '6', 0},
    {MENU_ROW_ACTIVE, "", M_LoadSlotChosen, '7', 0}, {MENU_ROW_ACTIVE, "", M_LoadSlotChosen, '8', 0},
};
// Save rows stay active for empty slots; M_ReadSaveDescriptions changes the status of the load
// rows alone.
static const MenuItem SaveItems[8] = {
    {MENU_ROW_ACTIVE, "", M_SaveSlotChosen, '1', 0}, {MENU_ROW_ACTIVE, "", M_SaveSlotChosen, '2', 0},
    {MENU_ROW_ACTIVE, "", M_SaveSlotChosen, '3', 0}, {MENU_ROW_ACTIVE, "", M_SaveSlotChosen, '4', 0},
    {MENU_ROW_ACTIVE, "", M_SaveSlotChosen, '5', 0}, {MENU_ROW_ACTIVE, "", M_SaveSlotChosen, '6', 0},
    {MENU_ROW_ACTIVE, "", M_SaveSlotChosen, '7', 0}, {MENU_ROW_ACTIVE, "", M_SaveSlotChosen, '8', 0},
};

// Writable copies of the tables above, needed because start-up swaps rows and routines and slot
// reading changes the load rows' status.
static MenuItem main_items[6], episode_items[4], skill_items[5], options_items[8], volume_items[4];
static MenuItem help1_items[1], help2_items[1], load_items[8], save_items[8];

// These initial values describe the layout, but the row arrays they point to stay zeroed until
// M_InitClassicMenus fills them.
MenuRecord mainMenu           = {6, nullptr, main_items, M_DrawMainTitle, 97, 64, 0, 0};
MenuRecord episodeMenu        = {4, &mainMenu, episode_items, M_DrawEpisodeMenu, 48, 63, 0, 0};
MenuRecord skillMenu          = {5, &episodeMenu, skill_items, M_DrawSkillMenu, 48, 63, 0, 0};
MenuRecord classicOptionsMenu = {8, &qelMainMenu, options_items, M_DrawClassicOptions, 60, 37, 0, 0};
MenuRecord soundVolumeMenu    = {4, &qelMainMenu, volume_items, M_DrawSoundVolume, 80, 64, 0, 0};
MenuRecord helpPage1          = {1, &mainMenu, help1_items, M_DrawHelpPage1, 280, 185, 0, 0};
MenuRecord helpPage2          = {1, &helpPage1, help2_items, M_DrawHelpPage2, 330, 175, 0, 0};
MenuRecord loadMenu           = {8, &mainMenu, load_items, M_DrawLoadMenu, 67, 27, 0, 0};
MenuRecord saveMenu           = {8, &mainMenu, save_items, M_DrawSaveMenu, 67, 27, 0, 0};

// N is deduced from both arrays, so a writable array whose size differs from its constant table
// does not compile, and the row count follows the table.
template <size_t N>
static void Restore(MenuRecord &menu, MenuItem (&items)[N], const MenuItem (&stock)[N], MenuRecord *previous,
                    void (*draw)(), int16_t x, int16_t y)
{
    memcpy(items, stock, sizeof(items));
    menu.itemCount = int16_t(N);
    menu.previousMenu = previous;
    menu.items = items;
    menu.drawRoutine = draw;
    menu.x = x;
    menu.y = y;
    menu.lastRow = 0;
    menu.textMenu = 0;
}

// Everything goes back to the constant tables before any adjustment, so a repeated call starts
// from the same state. The version and mode changes must stay below the Restore calls, which would
// otherwise overwrite them.
void M_InitClassicMenus()
{
    Restore(mainMenu, main_items, MainItems, nullptr, M_DrawMainTitle, 97, 64);
    Restore(episodeMenu, episode_items, EpisodeItems, &mainMenu, M_DrawEpisodeMenu, 48, 63);
    Restore(skillMenu, skill_items, SkillItems, &episodeMenu, M_DrawSkillMenu, 48, 63);
    Restore(classicOptionsMenu, options_items, ClassicOptionsItems, &qelMainMenu, M_DrawClassicOptions, 60, 37);
    Restore(soundVolumeMenu, volume_items, SoundVolumeItems, &qelMainMenu, M_DrawSoundVolume, 80, 64);
    Restore(helpPage1, help1_items, HelpPage1Items, &mainMenu, M_DrawHelpPage1, 280, 185);
    Restore(helpPage2, help2_items, HelpPage2Items, &helpPage1, M_DrawHelpPage2, 330, 175);
    Restore(loadMenu, load_items, LoadItems, &mainMenu, M_DrawLoadMenu, 67, 27);
    Restore(saveMenu, save_items, SaveItems, &mainMenu, M_DrawSaveMenu, 67, 27);

    // Preselects the configured skill; a value outside 0 to 4 falls back to row 2.
    skillMenu.lastRow = int16_t(qel_default_skill >= 0 && qel_default_skill <= 4 ? qel_default_skill : 2);

    // From this version on, the help row skips page 1 and opens page 2 directly, so page 2 no
    // longer has a previous menu.
    if (gameVersion >= VERSION_ULTIMATE) {
        main_items[4].routine = M_OpenHelpPage2;
        helpPage2.previousMenu = nullptr;
    }
    if (gameVersion == VERSION_FINAL || gameVersion == VERSION_FINAL2)
        helpPage2.drawRoutine = M_DrawHelpPageCommercial;
    // The quit row replaces the help row, leaving five rows, and the menu starts 8 pixels lower.
    // There is no episode choice in this mode, so the skill menu leads back to the main menu. This
    // has to follow the block that sets row 4's routine, since the copy replaces that row.
    if (gameMode == MODE_COMMERCIAL) {
        main_items[4] = main_items[5];
        mainMenu.itemCount = 5;
        mainMenu.y = 72;
        skillMenu.previousMenu = &mainMenu;
        helpPage1.drawRoutine = M_DrawHelpPageCommercial;
        helpPage1.x = 330;
        helpPage1.y = 165;
        help1_items[0].routine = M_CloseHelpPages;
    }
    // Trimming the count hides the surplus rows without touching the table: three episodes before
    // VERSION_ULTIMATE, one for VERSION_GLOAM, four otherwise.
    if (gameVersion < VERSION_ULTIMATE)
        episodeMenu.itemCount = 3;
    else if (gameVersion == VERSION_GLOAM)
        episodeMenu.itemCount = 1;

    savePage = 0;
    saveNameEntry = 0;
    joystickSaveFlag = 0;
    chosenEpisode = 0;
    gammaPreviewUntil = 0;
}

// ---------------------------------------------------------------------------
// Row routines

static int32_t Now()
{
    return int32_t(I_TicsSinceStart());
}

static bool NetGameRefuses()
{
    // Demo playback is exempt, so a demo recorded in a net game does not block the menus.
    return gameFlow.netGame && !gameFlow.demoPlayback;
}

void M_NewGameChosen(int32_t)
{
    if (NetGameRefuses()) {
        // Plain notices pass no answer routine and 0; yes-or-no questions pass a routine and 1.
        M_ShowPrompt(DEH_LookupString("you can't start a new game\nwhile in a network game.\n\npress a key."),
                     nullptr, 0);
        return;
    }
    // Where the episode menu is skipped, chosenEpisode keeps the 0 set at start-up and the game
    // begins in episode 1.
    M_SetupNextMenu(gameMode == MODE_COMMERCIAL || gameVersion == VERSION_GLOAM ? &skillMenu : &episodeMenu);
}

void M_OpenQelMainMenu(int32_t)
{
    M_SetupNextMenu(&qelMainMenu);
}

void M_EpisodeChosen(int32_t choice)
{
    // Only the first episode can be chosen in shareware. Otherwise the first help page is set up
    // along with the notice, and chosenEpisode stays unchanged.
    if (gameMode == MODE_SHAREWARE && choice != 0) {
        M_ShowPrompt(DEH_LookupString("this is the shareware version of vorn.\n\n"
                                      "you need to order the entire trilogy.\n\npress a key."),
                     nullptr, 0);
        M_SetupNextMenu(&helpPage1);
        return;
    }
    chosenEpisode = choice;
    M_SetupNextMenu(&skillMenu);
}

void M_NightmareAnswer(int32_t key)
{
    // Any key other than the confirm key counts as no. The episode is still in chosenEpisode from
    // before the prompt.
    if (key != key_menu_confirm)
        return;
    G_RequestNewGame(SK_NIGHTMARE, chosenEpisode + 1, 1);
    menuActive = 0;
}

void M_SkillChosen(int32_t choice)
{
    // The hardest skill starts nothing here; M_NightmareAnswer makes the request once the player
    // confirms.
    if (choice == SK_NIGHTMARE) {
        M_ShowPrompt(DEH_LookupString("are you sure? this skill level\nisn't even remotely fair.\n\npress y or n."),
                     M_NightmareAnswer, 1);
        return;
    }
    G_RequestNewGame(choice, chosenEpisode + 1, 1);
    menuActive = 0;
}

void M_EndGameAnswer(int32_t key)
{
    if (key != key_menu_confirm)
        return;
    // Remembers the cursor row so that the menu can reopen on it.
    currentMenu->lastRow = currentRow;
    menuActive = 0;
    P_ClearConsoleMessages();
    statusBarPalette = 0;
    D_BeginTitleSequence();
}

void M_AskEndGame(int32_t)
{
    // The order matters: without a game of the player's own there is just a sound, and the net
    // game notice is for a game that is really running.
    if (!gameFlow.userGame) {
        S_PlaySound(nullptr, SFX_OOF);
        return;
    }
    if (gameFlow.netGame) {
        M_ShowPrompt(DEH_LookupString("you can't end a netgame!\n\npress a key."), nullptr, 0);
        return;
    }
    M_ShowPrompt(DEH_LookupString("are you sure you want to end the game?\n\npress y or n."), M_EndGameAnswer, 1);
}

void M_ToggleMessages(int32_t)
{
    show_messages = show_messages ? 0 : 1;
    P_SetPlayerMessage(&players[gameFlow.consolePlayer], DEH_LookupString(show_messages ? "Messages ON" : "Messages OFF"),
                       1, nullptr);
}

void M_ToggleDetail(int32_t)
{
    detaillevel = detaillevel ? 0 : 1;
    // Size and detail are passed together, so a change to either one must send the current value
    // of the other.
    R_RequestViewSize(qel_screen_size, detaillevel);
    P_SetPlayerMessage(&players[gameFlow.consolePlayer], DEH_LookupString(detaillevel ? "Low detail" : "High detail"),
                       0, nullptr);
}

void M_AdjustScreenSize(int32_t direction)
{
    // Keeps the size within 3 to 13: a step up from 12 gives 13, and from 13 nothing moves. The
    // view size is requested again even when the value did not change.
    if (direction == 0 && qel_screen_size > 3)
        qel_screen_size--;
    else if (direction == 1 && qel_screen_size <= 12)
        qel_screen_size++;
    R_RequestViewSize(qel_screen_size, detaillevel);
}

void M_AdjustMouseSensitivity(int32_t direction)
{
    // The range 0 to 9 matches the ten cells of the slider.
    if (direction == 0 && mouse_sensitivity > 0)
        mouse_sensitivity--;
    else if (direction == 1 && mouse_sensitivity < 9)
        mouse_sensitivity++;
}

static void Step15(int *value, int32_t direction)
{
    // Steps within 0 to 15, one value for each of the 16 cells. A value already outside is not
    // pulled in at once: 20 can step down to 19 but not up.
    if (direction == 0 && *value > 0)
        --*value;
    else if (direction == 1 && *value < 15)
        ++*value;
}

void M_AdjustSfxVolume(int32_t direction)
{
    Step15(&sfx_volume, direction);
    // Scales the 0 to 15 setting to 0 to 120.
    S_ApplySfxVolume(sfx_volume * 8);
}

void M_AdjustMusicVolume(int32_t direction)
{
    Step15(&music_volume, direction);
    S_ApplyMusicVolume(music_volume * 8);
}

void M_AdjustGamma(int32_t direction)
{
    // Set before the range test, so pressing against either end still renews the preview time.
    gammaPreviewUntil = Now() + 35;
    if (direction == 0 && qel_gamma > 0)
        qel_gamma--;
    else if (direction == 1 && qel_gamma < 14)
        qel_gamma++;
    ST_RefreshPalette();
}

void M_OpenSoundVolume(int32_t)
{
    M_SetupNextMenu(&soundVolumeMenu);
}

void M_OpenClassicOptions(int32_t)
{
    M_SetupNextMenu(&classicOptionsMenu);
}

void M_OpenHelpPage1(int32_t)
{
    M_SetupNextMenu(&helpPage1);
}

void M_OpenHelpPage2(int32_t)
{
    M_SetupNextMenu(&helpPage2);
}

void M_CloseHelpPages(int32_t)
{
    M_SetupNextMenu(&mainMenu);
}

void M_OpenSaveMenu(int32_t)
{
    if (!gameFlow.userGame) {
        M_ShowPrompt(DEH_LookupString("you can't save if you aren't playing!\n\npress a key."), nullptr, 0);
        return;
    }
    // Outside a level the request is dropped without a notice.
    if (gameFlow.gameState != GS_LEVEL)
        return;
    M_SetupNextMenu(&saveMenu);
    // Read on each opening, so the page shows the slot files as they are now.
    M_ReadSaveDescriptions();
}

void M_OpenLoadMenu(int32_t)
{
    if (NetGameRefuses()) {
        M_ShowPrompt(DEH_LookupString("you can't do load while in a net game!\n\npress a key."), nullptr, 0);
        return;
    }
    M_SetupNextMenu(&loadMenu);
    M_ReadSaveDescriptions();
}

static void RequestLoad(int32_t slot)
{
    char path[256];
    M_CopyBounded(path, G_SaveSlotPath(slot), sizeof(path));
    G_RequestLoadGame(path);
}

void M_LoadSlotChosen(int32_t slot)
{
    RequestLoad(slot);
    menuActive = 0;
}

void M_SaveSlotChosen(int32_t slot)
{
    saveNameEntry = 1;
    const int32_t x = loadMenu.x, y = loadMenu.y;
    // The box encloses the slot's frame: for slot 2, with the menu at 67, 27, it runs from 56, 55
    // to 264, 69. It uses the load menu's position, which the save menu shares.
    I_BeginTextEntry(x - 11, y + 16 * slot - 4, x + 197, y + 16 * slot + 10);
    saveNameSlot = slot;
    char *description = saveDescriptions[slot];
    // Must come before the text is cleared below, or cancelling could not bring back the empty
    // slot text.
    M_CopyBounded(saveNameBackup, description, sizeof(saveNameBackup));
    if (strcmp(description, EMPTY_SLOT) == 0) {
        description[0] = '\0';
        // Applies to empty slots alone; a slot with a name keeps it for editing. Row 2 becomes
        // JOYSTICK SLOT 3.
        if (joystickSaveFlag) {
            M_FormatBounded(description, 23, "JOYSTICK SLOT %i", currentRow + 1);
            joystickSaveFlag = 0;
        }
    }
    // Counted after any ready name is filled in, so that typing continues at its end.
    saveNameLength = int32_t(strlen(description));
}

// ---------------------------------------------------------------------------
// The save pages

void M_ReadSaveDescriptions()
{
    for (int32_t slot = 0; slot < SAVE_SLOTS; slot++) {
        char path[256];
        M_CopyBounded(path, G_SaveSlotPath(slot), sizeof(path));
        char *description = saveDescriptions[slot];
        FILE *file = M_OpenFileUtf8(path, "rb");
        if (file == nullptr) {
            M_CopyBounded(description, EMPTY_SLOT, SAVE_DESCRIPTION);
            // No file means nothing to load, so the row can't be chosen on the load page.
            load_items[slot].status = MENU_ROW_INACTIVE;
            continue;
        }
        // Clearing first keeps the text terminated when the file holds fewer bytes than the field.
        memset(description, 0, SAVE_DESCRIPTION);
        const size_t got = fread(description, 1, SAVE_DESCRIPTION, file);
        fclose(file);
        description[SAVE_DESCRIPTION - 1] = '\0';   // a full field shows its first 23 characters
        // A file too short for a whole description still shows what was read, but its row can't be
        // loaded.
        load_items[slot].status = got == size_t(SAVE_DESCRIPTION) ? MENU_ROW_ACTIVE : MENU_ROW_INACTIVE;
    }
}

void M_FlipSavePage(int32_t direction)
{
    currentMenu->lastRow = currentRow;
    if (direction == 1 && savePage < SAVE_PAGES - 1) {
        savePage++;
        S_PlaySound(nullptr, SFX_PSTOP);
    } else if (direction == 0 && savePage > 0) {
        savePage--;
        S_PlaySound(nullptr, SFX_PSTOP);
    }
    // quickSaveSlot is a row index into saveDescriptions, which is about to be refilled, so it
    // would otherwise pair with another page's text. It is dropped even when the page could not
    // move.
    quickSaveSlot = -1;
    M_ReadSaveDescriptions();
}

// The delete prompt's text lives here while the prompt is up.
static char *delete_prompt;

void M_DeleteSaveAnswer(int32_t key)
{
    // Freed before the key is looked at, so a refusal releases the text as well.
    free(delete_prompt);
    delete_prompt = nullptr;
    if (key != key_menu_confirm)
        return;
    M_RemoveFileUtf8(G_SaveSlotPath(currentRow));
    // Forgetting the slot makes the next quick save ask for one again.
    if (quickSaveSlot == currentRow)
        quickSaveSlot = -1;
    M_ReadSaveDescriptions();
}

void M_AskDeleteSave()
{
    // The load row's status tells whether the slot holds a readable save, so empty slots raise no
    // prompt.
    if (load_items[currentRow].status != MENU_ROW_ACTIVE)
        return;
    currentMenu->lastRow = currentRow;
    // Releases the text of an earlier prompt that was never answered; freeing a null pointer does
    // nothing.
    free(delete_prompt);
    delete_prompt = M_StringJoin(DEH_LookupString("delete savegame\n\n"), "\"", saveDescriptions[currentRow], "\"",
                                 DEH_LookupString(" ?\n\n"), DEH_LookupString("press y or n."), nullptr);
    M_ShowPrompt(delete_prompt, M_DeleteSaveAnswer, 1);
    S_PlaySound(nullptr, SFX_SWTCHN);
}

void M_CancelSaveName()
{
    saveNameEntry = 0;
    I_EndTextEntry();
    // Undoes any typing in memory; the slot's file has not been touched by then.
    M_CopyBounded(saveDescriptions[saveNameSlot], saveNameBackup, SAVE_DESCRIPTION);
}

void M_SaveNameEvent(int32_t key, const InputEvent *event)
{
    char *description = saveDescriptions[saveNameSlot];
    if (key == KEY_ESCAPE) {
        M_CancelSaveName();
        return;
    }
    if (key == KEY_BACKSPACE) {
        if (saveNameLength > 0)
            description[--saveNameLength] = '\0';
        return;
    }
    if (key == KEY_ENTER) {
        saveNameEntry = 0;
        I_EndTextEntry();
        // Enter on an empty name ends the entry without saving and leaves the menu open.
        if (description[0] != '\0') {
            G_RequestSaveGame(saveNameSlot, description);
            menuActive = 0;
            // -2 means that quick save opened this page, so the slot just saved becomes the quick
            // save slot. An ordinary save leaves the choice as it was.
            if (quickSaveSlot == -2)
                quickSaveSlot = saveNameSlot;
        }
        return;
    }
    if (event->type != EV_KEYDOWN)
        return;
    int32_t c = vanilla_keyboard_mapping ? event->data1 : event->data3;
    // Letters are stored as capitals: 'a' is 97 and becomes 65. This must precede the range test,
    // which refuses codes above 95.
    if (c >= 'a' && c <= 'z')
        c -= 32;
    // At length 22 one more character still fits, at index 22 with the terminator at 23. The width
    // is measured before the new character is added, so the last one accepted may pass the limit.
    if (c < 32 || c > 95 || saveNameLength > 22 || M_SmallTextWidth(description) > SAVE_NAME_MAX_WIDTH)
        return;
    description[saveNameLength++] = char(c);
    description[saveNameLength] = '\0';
}

void M_QuickSave()
{
    if (!gameFlow.userGame) {
        S_PlaySound(nullptr, SFX_OOF);
        return;
    }
    if (gameFlow.gameState != GS_LEVEL)
        return;
    // With no slot picked, the save page opens and -2 marks the choice as pending; M_SaveNameEvent
    // turns it into the chosen slot.
    if (quickSaveSlot < 0) {
        if (!menuActive)
            M_OpenMainMenu();
        M_ReadSaveDescriptions();
        quickSaveSlot = -2;
        M_SetupNextMenu(&saveMenu);
        return;
    }
    // Later quick saves overwrite the same slot under its current description, without asking.
    G_RequestSaveGame(quickSaveSlot, saveDescriptions[quickSaveSlot]);
    menuActive = 0;
}

void M_QuickLoad()
{
    if (NetGameRefuses()) {
        M_ShowPrompt(DEH_LookupString("you can't quickload during a netgame!\n\npress a key."), nullptr, 0);
        return;
    }
    // Covers both -1, no slot, and -2, a slot still being picked.
    if (quickSaveSlot < 0) {
        M_ShowPrompt(DEH_LookupString("you haven't picked a quicksave slot yet!\n\npress a key."), nullptr, 0);
        return;
    }
    RequestLoad(quickSaveSlot);
    menuActive = 0;
}

// ---------------------------------------------------------------------------
// Quitting

static const char *const FirstGameQuitMessages[8] = {
    "are you sure you want to quit?",
    "the caverns will wait for you.\nare you sure?",
    "leave now and the vorn win.",
    "one more level? no?",
    "your ammo is not even empty yet.",
    "the exit is that way, coward.",
    "go on then. we'll keep it warm.",
    "quitting already?",
};
static const char *const SecondGameQuitMessages[8] = {
    "are you sure you want to quit?",
    "the vorn are still out there.",
    "you can't run from them forever.",
    "leave now and they get the city.",
    "that last room wasn't so bad.",
    "one more try? no?",
    "you were doing so well.",
    "the monsters will miss you.",
};

// Static because the prompt still needs the text after M_AskQuit has returned.
static char quit_prompt[160];

void M_QuitAnswer(int32_t key)
{
    if (key == key_menu_confirm)
        M_QuitNow();
}

void M_AskQuit(int32_t)
{
    const bool first = gameMission == MISSION_VORN || gameMission == MISSION_GLOAM;
    const char *const *table = first ? FirstGameQuitMessages : SecondGameQuitMessages;
    // The game tic serves as a cheap random pick, and the unsigned cast keeps the index within 0
    // to 7. Tic 35 gives index 3, "one more level? no?" in the first table.
    const char *message = table[(uint32_t)gametic % 8];
    DEH_FormatToBuffer(quit_prompt, sizeof(quit_prompt), "%s\n\n(press y to quit to dos.)", DEH_LookupString(message));
    M_ShowPrompt(quit_prompt, M_QuitAnswer, 1);
}

void M_QuitNow()
{
    static const SoundEffectId CommercialSounds[8] = {80, 93, 95, 31, 56, 72, 78, 52};
    static const SoundEffectId OtherSounds[8] = {57, 26, 27, 31, 35, 36, 38, 52};
    // Net games leave at once, without the sound or the wait.
    if (!gameFlow.netGame && show_envorn) {
        const SoundEffectId *table = gameMode == MODE_COMMERCIAL ? CommercialSounds : OtherSounds;
        // Dividing by 4 changes the pick every four tics: tics 32 to 35 give index 0, tic 36 gives
        // index 1.
        S_PlaySound(nullptr, table[((uint32_t)gametic / 4) % 8]);
        // The pause gives the sound time to be heard before the program ends.
        I_WaitRetraces(105);
    }
    I_ExitProgram();
}
