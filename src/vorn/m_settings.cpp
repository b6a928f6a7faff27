// The QEL main menu and the settings pages: rows, row routines and drawers.
#include "m_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "am_map.h"
#include "d_main.h"
#include "d_player.h"
#include "d_title.h"
#include "deh_str.h"
#include "g_demo.h"
#include "g_game.h"
#include "g_input.h"
#include "g_saveg.h"
#include "gusconf.h"
#include "hu_widgets.h"
#include "i_input.h"
#include "i_oplmusic.h"
#include "i_palette.h"
#include "i_sound.h"
#include "i_system.h"
#include "i_video.h"
#include "m_bindpages.h"
#include "m_classic.h"
#include "p_saveg.h"
#include "p_spec.h"
#include "qel_diagnostics.h"
#include "qel_limits.h"
#include "r_things.h"
#include "s_sound.h"
#include "st_bar.h"
#include "v_video.h"
#include "v_wipe.h"
#include "w_wad.h"
#include "z_zone.h"

// The slots of a page are 9 pixels apart from y 36, so slot 14, the last one, sits at y 162. A
// row's number is therefore also its place on screen, and slots left blank make room for headings
// and gauges.
constexpr int32_t PAGE_ROWS = 15;
// Right edges of the value column: a value is drawn so that it ends here, whatever its width.
constexpr int32_t MAIN_VALUE_EDGE = 248;
constexpr int32_t PAGE_VALUE_EDGE = 272;

// Colour tables by index.
constexpr int32_t COLOR_DARK_RED   = 21;
constexpr int32_t COLOR_GREEN      = 22;
constexpr int32_t COLOR_DARK_GREEN = 28;
constexpr int32_t COLOR_OLIVE      = 30;
constexpr int32_t COLOR_YELLOW     = 32;
constexpr int32_t COLOR_ORANGE     = 33;
constexpr int32_t COLOR_DARK_GREY  = 35;
constexpr int32_t COLOR_RED        = 10;

// These arrays start zeroed, which reads as inactive rows without a name or routine.
// M_InitSettingsPages has to fill them before a page is shown.
static MenuItem qel_main_items[PAGE_ROWS], video_items[PAGE_ROWS], sound_items[PAGE_ROWS];
static MenuItem controls_items[PAGE_ROWS], widgets_items[PAGE_ROWS], gameplay_items[PAGE_ROWS];
static MenuItem limits_items[PAGE_ROWS];

// The 36 here is repeated in RowY, which places the values. Moving a page or changing the row
// spacing means changing both, or values no longer line up with their labels. The back key leads
// from the sub-pages to this page and from here to the classic main menu.
MenuRecord qelMainMenu  = {PAGE_ROWS, &mainMenu, qel_main_items, M_DrawQelMainPage, 72, 36, 0, 1};
MenuRecord videoPage    = {PAGE_ROWS, &qelMainMenu, video_items, M_DrawVideoPage, 48, 36, 0, 1};
MenuRecord soundPage    = {PAGE_ROWS, &qelMainMenu, sound_items, M_DrawSoundPage, 48, 36, 0, 1};
MenuRecord controlsPage = {PAGE_ROWS, &qelMainMenu, controls_items, M_DrawControlsPage, 48, 36, 0, 1};
MenuRecord widgetsPage  = {PAGE_ROWS, &qelMainMenu, widgets_items, M_DrawWidgetsPage, 48, 36, 0, 1};
MenuRecord gameplayPage = {PAGE_ROWS, &qelMainMenu, gameplay_items, M_DrawGameplayPage, 48, 36, 0, 1};
MenuRecord limitsPage   = {PAGE_ROWS, &qelMainMenu, limits_items, M_DrawLimitsPage, 48, 36, 0, 1};

// ---------------------------------------------------------------------------
// Routine families. A value a configuration file put outside the row's range
// is taken as the nearest legal value before it is stepped, so one press
// always lands inside the range.

static int32_t Nearest(int32_t value, int32_t low, int32_t high)
{
    // Expects low <= high. The drawers use it on a copy, so showing a page never rewrites a
    // setting that is out of range.
    return value < low ? low : value > high ? high : value;
}

// The variable's address is a template argument, so each instance is a plain function that fits
// MenuItem::routine. The choice is ignored: left, right and forward all flip the value, and any
// non-zero value becomes 0.
template <int *V>
static void Toggle(int32_t)
{
    *V = *V == 0;
}

// Steps through 0..N-1 and wraps at both ends. With N 3, right from 2 gives 0 and left from 0
// gives 2; a stored 9 counts as 2, so right gives 0 and left gives 1.
template <int *V, int N>
static void Cycle(int32_t choice)
{
    const int32_t value = Nearest(*V, 0, N - 1);
    if (choice == 0)
        *V = value == 0 ? N - 1 : value - 1;
    else if (choice == 1)
        *V = value + 1 == N ? 0 : value + 1;
}

// Steps by one and stops at the ends instead of wrapping. With a range of 0..15, a stored 40
// counts as 15: left stores 14, right stores 15.
template <int *V, int LOW, int HIGH>
static void Step(int32_t choice)
{
    const int32_t value = Nearest(*V, LOW, HIGH);
    if (choice == 0)
        *V = value > LOW ? value - 1 : value;
    else if (choice == 1)
        *V = value < HIGH ? value + 1 : value;
}

// True while a demo is recorded or played or a net game runs. The freeze and cheat rows test it
// before changing anything, and GuardedMode tests it to show "N/A", so what is drawn agrees with
// what a key press does.
static bool ModesRefused()
{
    return gameFlow.demoRecording || gameFlow.demoPlayback || gameFlow.netGame;
}

// ---------------------------------------------------------------------------
// QEL main menu

static void SpectatorRow(int32_t)
{
    // Not held back by ModesRefused, and the drawer accordingly shows this row's state without the
    // "N/A" case. The exclusive or relies on the flag being 0 or 1.
    gameFlow.spectating ^= 1;
    R_ResetWeaponInterpolation();
}

static void FreezeRow(int32_t)
{
    if (!ModesRefused())
        gameFlow.freeze ^= 1;
}

// One instance per cheat bit. The exclusive or flips that bit alone and keeps the player's other
// cheats; only the console player is touched.
template <int32_t FLAG>
static void CheatRow(int32_t)
{
    if (!ModesRefused())
        players[gameFlow.consolePlayer].cheats ^= FLAG;
}

// The page openers ignore their argument, which for an active row is just the row index. Each page
// comes up at the row remembered in its lastRow.
void M_OpenVideoPage(int32_t)    { M_SetupNextMenu(&videoPage); }
void M_OpenSoundPage(int32_t)    { M_SetupNextMenu(&soundPage); }
void M_OpenControlsPage(int32_t) { M_SetupNextMenu(&controlsPage); }
void M_OpenWidgetsPage(int32_t)  { M_SetupNextMenu(&widgetsPage); }
void M_OpenGameplayPage(int32_t) { M_SetupNextMenu(&gameplayPage); }
void M_OpenLimitsPage(int32_t)   { M_SetupNextMenu(&limitsPage); }

// ---------------------------------------------------------------------------
// Video page

static void UncappedRow(int32_t)
{
    qel_uncapped_fps = qel_uncapped_fps == 0;
    R_ResetWeaponInterpolation();
}

// The limit is 0 (none) or 35 to 501.
static int32_t NearestFpsLimit(int32_t limit)
{
    // The cut at 17 splits the gap between 0 and 35 in the middle: 17 or less, negatives included,
    // becomes no limit, while 18..34 go up to 35. A value of 1000 becomes 501.
    if (limit <= 17)
        return 0;
    return Nearest(limit, 35, 501);
}

static void FpsLimitRow(int32_t choice)
{
    // With the frame rate capped the limit cannot be changed; the drawer then shows a fixed "35"
    // in this row.
    if (!qel_uncapped_fps)
        return;
    // The values 1..34 are jumped over in both directions: right from 0 gives 35 and left from 35
    // gives 0. Right from 500 gives 501, and a further right falls to the last branch, which keeps
    // 501. That branch also stores the corrected value when the setting was out of range.
    const int32_t limit = NearestFpsLimit(qel_fpslimit);
    if (choice == 1 && limit <= 500)
        qel_fpslimit = limit < 35 ? 35 : limit + 1;
    else if (choice == 0 && limit != 0)
        qel_fpslimit = limit - 1 <= 34 ? 0 : limit - 1;
    else
        qel_fpslimit = limit;
}

static void VsyncRow(int32_t)
{
    qel_vsync = qel_vsync == 0;
    // Applied at once, so the row takes effect without a restart.
    I_ApplyVSync();
}

static void ColorblindRow(int32_t choice)
{
    // The setting is stepped first and the palette then sent again, so the new filter shows at
    // once. The early return below skips only that refresh; the new setting stays.
    Cycle<&qel_colorblind, 4>(choice);
    const int32_t lump = W_LookupLump(DEH_LookupString("PLAYPAL"));
    // One palette is 256 colours of 3 bytes, 768 bytes in all.
    if (lump < 0 || W_LumpLength(lump) < 768)
        return;
    // Keeps the palette the status bar has in force, so a tint on screen survives the change. A
    // negative number counts as palette 0, and so does one whose 768 bytes would end past the
    // lump: in a lump of 10752 bytes palette 13 ends exactly at the end and is used, 14 is not.
    int32_t palette = statusBarPalette < 0 ? 0 : statusBarPalette;
    if ((palette + 1) * 768 > W_LumpLength(lump))
        palette = 0;
    const uint8_t *pal = static_cast<const uint8_t *>(W_CacheLumpNum(lump, ZONE_CACHE));
    I_ApplyPalette(pal + palette * 768, 1);
}

// ---------------------------------------------------------------------------
// Sound page

void M_RestartSound()
{
    // Music and channels are stopped while the old modules are still there, and only then are the
    // modules closed. Effects are cached again and both volumes set again after the start, because
    // the modules have just been set up anew. The music comes last, so it starts on the new device
    // at the right volume.
    S_HaltMusic();
    S_ResetChannels();
    I_CloseSoundModules();
    I_StartSoundSystem(1);
    I_PrecacheSounds(S_effects, NUM_SOUND_EFFECTS);
    // The menu's 0..15 is scaled by 8 to 0..120, here and in the volume rows.
    S_ApplySfxVolume(sfx_volume * 8);
    S_ApplyMusicVolume(music_volume * 8);
    // before any music was chosen there is none to restart
    if (currentMusicNumber >= 1 && currentMusicNumber < NUM_MUSIC_TRACKS)
        S_SwitchMusic(currentMusicNumber, 1);
}

static void SfxVolumeRow(int32_t choice)
{
    Step<&sfx_volume, 0, 15>(choice);
    S_ApplySfxVolume(sfx_volume * 8);
}

static void MusicVolumeRow(int32_t choice)
{
    Step<&music_volume, 0, 15>(choice);
    S_ApplyMusicVolume(music_volume * 8);
}

static void SfxDeviceRow(int32_t choice)
{
    // Devices in the order of the right key. Adding 2 modulo 3 is one step back: left from index 0
    // gives index 2. A device that is not in the ring is left as it is, though the sound is still
    // restarted.
    static const int32_t ring[3] = {SND_NONE, SND_PCSPEAKER, SND_SB};
    for (int32_t i = 0; i < 3; i++) {
        if (snd_sfxdevice != ring[i])
            continue;
        if (choice == 1)
            snd_sfxdevice = ring[(i + 1) % 3];
        else if (choice == 0)
            snd_sfxdevice = ring[(i + 2) % 3];
        // Needed because snd_sfxdevice has just changed: going on, the loop would match the new
        // value at the next index and step a second time.
        break;
    }
    M_RestartSound();
}

// The music states in the order of the right key.
struct MusicState {
    // Two states share SND_SB and differ only in their option, so a state is the pair of both
    // fields. For the other devices the option is not looked at.
    int32_t     device;
    const char *option;
};
static const MusicState MusicRing[5] = {
    {SND_NONE,    ""},
    {SND_SB,      ""},        // OPL2
    {SND_SB,      "-opl3"},   // OPL3
    {SND_GENMIDI, ""},        // native MIDI
    {SND_GUS,     ""},        // emulated GUS
};

// Finds the state that the two settings describe, with a null option read as an empty one. Returns
// -1 when the device is not in the ring, or when it is SND_SB with an option that neither of its
// two entries has.
static int32_t MusicStateIndex()
{
    const char *option = snd_dmxoption != nullptr ? snd_dmxoption : "";
    for (int32_t i = 0; i < 5; i++) {
        if (MusicRing[i].device != snd_musicdevice)
            continue;
        if (snd_musicdevice != SND_SB || strcmp(option, MusicRing[i].option) == 0)
            return i;
    }
    return -1;
}

static void MusicDeviceRow(int32_t choice)
{
    const int32_t i = MusicStateIndex();
    // An unknown state (-1) is left unchanged rather than replaced by a guess; the restart below
    // still runs.
    if (i >= 0 && (choice == 0 || choice == 1)) {
        // Adding 4 modulo 5 is one step back: left from index 0 gives index 4, the GUS entry, and
        // left from 3 gives 2.
        const MusicState &next = MusicRing[(i + (choice == 1 ? 1 : 4)) % 5];
        snd_musicdevice = next.device;
        // The option is written only on arriving at an SND_SB state. Passing through the other
        // devices leaves the old text in place, which does no harm because MusicStateIndex ignores
        // it there.
        if (next.device == SND_SB)
            snd_dmxoption = next.option;   // configuration texts are never freed
    }
    // the same restart as the effects row: the music device shares the
    // channels and the effect cache with the sound module
    M_RestartSound();
}

static void MonoRow(int32_t)
{
    qel_monosfx = qel_monosfx == 0;
    S_UpdateStereoSwing();
}

// ---------------------------------------------------------------------------
// Controls page

static void KeyBindingsRow(int32_t)
{
    M_OpenKeyBindings();
}

static void AccelerationRow(int32_t choice)
{
    // Works on a copy held to 1.0..5.0, as the drawer does, so the first press already starts from
    // the number shown.
    float value = mouse_acceleration < 1.0f ? 1.0f : mouse_acceleration > 5.0f ? 5.0f : mouse_acceleration;
    if (choice == 1 && value < 5.0f)
        value += 0.1f;
    else if (choice == 0 && value > 1.0f)
        value -= 0.1f;
    char text[64];
    // The trip through text rounds the value to six decimals. Since 0.1 has no exact binary form,
    // repeated steps would otherwise pile up a small error and the value would drift off the
    // tenths.
    snprintf(text, sizeof(text), "%f", value);
    mouse_acceleration = strtof(text, nullptr);
}

// ---------------------------------------------------------------------------
// Gameplay and limits pages

static void DefaultSkillRow(int32_t choice)
{
    Cycle<&qel_default_skill, 5>(choice);
    // Runs after Cycle, which leaves the setting in 0..4 when a key steps it. The skill menu opens
    // at its remembered row, so this puts its cursor on the chosen default straight away.
    skillMenu.lastRow = int16_t(qel_default_skill);
}

static void LimitsRow(int32_t)
{
    qel_vanilla_limits = qel_vanilla_limits == 0;
    // Called after the flip, so the setting already holds the new choice when the limits are set.
    QEL_SetEngineLimits("VORN+");
}

// ---------------------------------------------------------------------------
// The rows

struct PageRow {
    // The slot on the page, 0..14. The tables list only the slots in use, and Build leaves the
    // rest blank.
    int32_t     row;
    int16_t     status;
    // Copied into MenuItem::name, so at most 37 characters fit beside the terminator; a longer
    // label is cut.
    const char *label;
    // Need not be unique on a page: "FREEZE MODE" and "BUDDHA MODE" both have 'f'.
    char        hotKey;
    void      (*routine)(int32_t choice);
};

// Rows that change a value are sliders, so their routine gets a direction; rows that open a page
// are active ones. Slots 5 and 6 stay blank for the "SETTINGS" heading at y 90, which is slot 6.
// Moving a row here also means changing its number in the page's drawer.
static const PageRow QelMainRows[] = {
    {0,  MENU_ROW_SLIDER, "SPECTATOR MODE",       's', SpectatorRow},
    {1,  MENU_ROW_SLIDER, "FREEZE MODE",          'f', FreezeRow},
    {2,  MENU_ROW_SLIDER, "BUDDHA MODE",          'f', CheatRow<CF_BUDDHA>},
    {3,  MENU_ROW_SLIDER, "NO TARGET MODE",       'n', CheatRow<CF_NOTARGET>},
    {4,  MENU_ROW_SLIDER, "NO MOMENTUM MODE",     'n', CheatRow<CF_NOMOMENTUM>},
    {7,  MENU_ROW_ACTIVE, "VIDEO OPTIONS",        'v', M_OpenVideoPage},
    {8,  MENU_ROW_ACTIVE, "SOUND OPTIONS",        's', M_OpenSoundPage},
    {9,  MENU_ROW_ACTIVE, "CONTROL SETTINGS",     'c', M_OpenControlsPage},
    {10, MENU_ROW_ACTIVE, "WIDGETS AND AUTOMAP",  'w', M_OpenWidgetsPage},
    {11, MENU_ROW_ACTIVE, "GAMEPLAY FEATURES",    'g', M_OpenGameplayPage},
    {12, MENU_ROW_ACTIVE, "STATIC ENGINE LIMITS", 's', M_OpenLimitsPage},
    {13, MENU_ROW_ACTIVE, "VANILLA OPTIONS MENU", 'v', M_OpenClassicOptions},
};

// Slot 7 is left free for the gamma gauge at y 99 and slot 9 for the heading at y 117.
static const PageRow VideoRows[] = {
    {0,  MENU_ROW_SLIDER, "UNCAPPED FRAMERATE", 'u', UncappedRow},
    {1,  MENU_ROW_SLIDER, "FRAMERATE LIMIT",    'f', FpsLimitRow},
    {2,  MENU_ROW_SLIDER, "ENABLE VSYNC",       'e', VsyncRow},
    {3,  MENU_ROW_SLIDER, "SHOW FPS COUNTER",   's', Toggle<&qel_showfps>},
    {4,  MENU_ROW_SLIDER, "VISPLANES DRAWING",  'v', Cycle<&qel_visplanes_drawing, 5>},
    {5,  MENU_ROW_SLIDER, "HOM EFFECT",         'h', Cycle<&qel_hom_effect, 3>},
    {6,  MENU_ROW_SLIDER, "GAMMA-CORRECTION",   'g', M_AdjustGamma},
    {10, MENU_ROW_SLIDER, "SCREEN WIPE EFFECT", 's', Toggle<&qel_screenwipe>},
    {11, MENU_ROW_SLIDER, "TEXT CASTS SHADOWS", 't', Toggle<&qel_text_shadows>},
    {12, MENU_ROW_SLIDER, "SHOW ENVORN SCREEN", 's', Toggle<&show_envorn>},
    {13, MENU_ROW_SLIDER, "COLORBLIND",         'c', ColorblindRow},
};

// Each volume row is followed by free slots for its gauge, at y 45 and y 72. Slot 6 carries a
// heading, and slots 12 and 13 the GUS hint.
static const PageRow SoundRows[] = {
    {0,  MENU_ROW_SLIDER, "SFX VOLUME",           's', SfxVolumeRow},
    {3,  MENU_ROW_SLIDER, "MUSIC VOLUME",         'm', MusicVolumeRow},
    {7,  MENU_ROW_SLIDER, "SFX PLAYBACK",         's', SfxDeviceRow},
    {8,  MENU_ROW_SLIDER, "MUSIC PLAYBACK",       'm', MusicDeviceRow},
    {9,  MENU_ROW_SLIDER, "SOUNDS EFFECTS MODE",  's', MonoRow},
    {10, MENU_ROW_SLIDER, "PITCH-SHIFTED SOUNDS", 'p', Toggle<&snd_pitchshift>},
    {11, MENU_ROW_SLIDER, "NUMBER OF SFX TO MIX", 'n', Step<&snd_channels, 1, 8>},
};

// The slots after 3, 6 and 9 are free because the gauges of those rows are drawn there, at y 72,
// 99 and 126.
static const PageRow ControlsRows[] = {
    {0,  MENU_ROW_ACTIVE, "KEYBOARD BINDINGS",          'k', KeyBindingsRow},
    {1,  MENU_ROW_ACTIVE, "MOUSE BINDINGS",             'm', M_OpenMouseBindings},
    {3,  MENU_ROW_SLIDER, "SENSIVITY",                  's', Step<&mouse_sensitivity, 0, 255>},
    {6,  MENU_ROW_SLIDER, "ACCELERATION",               'a', AccelerationRow},
    {9,  MENU_ROW_SLIDER, "ACCELERATION THRESHOLD",     'a', Step<&mouse_threshold, 0, 32>},
    {12, MENU_ROW_SLIDER, "VERTICAL MOUSE MOVEMENT",    'v', Toggle<&novert>},
    {13, MENU_ROW_SLIDER, "DOUBLE CLICK ACTS AS \"USE\"", 'd', Toggle<&dclick_use>},
};

static const PageRow WidgetsRows[] = {
    {0,  MENU_ROW_SLIDER, "RENDER COUNTERS",     'r', Cycle<&qel_widget_render, 3>},
    {1,  MENU_ROW_SLIDER, "PLAYSTATE COUNTERS",  'r', Cycle<&qel_widget_playstate, 3>},
    {2,  MENU_ROW_SLIDER, "KIS STATS/FRAGS",     'k', Cycle<&qel_widget_kis, 3>},
    {3,  MENU_ROW_SLIDER, "LEVEL/DM TIMER",      'l', Cycle<&qel_widget_time, 3>},
    {4,  MENU_ROW_SLIDER, "PLAYER COORDS",       'p', Cycle<&qel_widget_coords, 3>},
    {5,  MENU_ROW_SLIDER, "POWERUP TIMERS",      'p', Toggle<&qel_widget_powerups>},
    {6,  MENU_ROW_SLIDER, "TARGET'S HEALTH",     't', Cycle<&qel_widget_health, 5>},
    {9,  MENU_ROW_SLIDER, "ROTATE MODE",         'r', Toggle<&qel_automap_rotate>},
    {10, MENU_ROW_SLIDER, "OVERLAY MODE",        'o', Toggle<&qel_automap_overlay>},
    {11, MENU_ROW_SLIDER, "DRAWING MODE",        'd', Cycle<&qel_automap_mode, 3>},
    {12, MENU_ROW_SLIDER, "MARK SECRET SECTORS", 'm', Toggle<&qel_automap_secrets>},
};

static const PageRow GameplayRows[] = {
    {0,  MENU_ROW_SLIDER, "DEFAULT SKILL LEVEL",     'd', DefaultSkillRow},
    {1,  MENU_ROW_SLIDER, "PISTOL START GAME MODE",  'p', Toggle<&qel_pistol_start>},
    {2,  MENU_ROW_SLIDER, "COLORED STATUS BAR",      'c', Toggle<&qel_colored_stbar>},
    {3,  MENU_ROW_SLIDER, "REPORT REVEALED SECRETS", 'r', Toggle<&qel_revealed_secrets>},
    {4,  MENU_ROW_SLIDER, "RESTORE MONSTER TARGETS", 'r', Toggle<&qel_restore_targets>},
    {7,  MENU_ROW_SLIDER, "SHOW DEMO TIMER",         's', Cycle<&qel_demo_timer, 4>},
    {8,  MENU_ROW_SLIDER, "TIMER DIRECTION",         't', Toggle<&qel_demo_timerdir>},
    {9,  MENU_ROW_SLIDER, "SHOW PROGRESS BAR",       's', Toggle<&qel_demo_bar>},
    {10, MENU_ROW_SLIDER, "PLAY INTERNAL DEMOS",     'p', Toggle<&qel_internal_demos>},
};

// The slots from 5 on stay blank: the drawer fills y 81 to 126 with the table of limits.
static const PageRow LimitsRows[] = {
    {0, MENU_ROW_SLIDER, "PREVENT Z_MALLOC ERRORS",   'z', Toggle<&qel_prevent_zmalloc>},
    {1, MENU_ROW_SLIDER, "SAVE GAME LIMIT WARNING",   's', Toggle<&vanilla_savegame_limit>},
    {2, MENU_ROW_SLIDER, "DEMO LENGHT LIMIT WARNING", 'd', Toggle<&vanilla_demo_limit>},
    {3, MENU_ROW_SLIDER, "RENDER LIMITS LEVEL",       'r', LimitsRow},
};

// The array length N is taken from the table itself, so adding a row needs no count to be kept.
// The slot number is not checked here: a row outside 0..14 would write past items.
template <size_t N>
static void Build(MenuRecord &menu, MenuItem *items, const PageRow (&rows)[N])
{
    // Blanking comes first, so that slots missing from the table are skipped by the cursor. Left
    // at zero they would count as inactive rows.
    for (int32_t i = 0; i < PAGE_ROWS; i++)
        items[i] = MenuItem{MENU_ROW_BLANK, "", nullptr, 0, 0};
    for (const PageRow &r : rows) {
        MenuItem &item = items[r.row];
        item.status = r.status;
        snprintf(item.name, sizeof(item.name), "%s", r.label);
        item.routine = r.routine;
        item.hotKey = r.hotKey;
    }
    // The cursor starts on slot 0, so each table has to fill that slot; a page without it would
    // open on a blank row.
    menu.lastRow = 0;
}

void M_InitSettingsPages()
{
    // Also puts the remembered row of each page back to 0.
    Build(qelMainMenu, qel_main_items, QelMainRows);
    Build(videoPage, video_items, VideoRows);
    Build(soundPage, sound_items, SoundRows);
    Build(controlsPage, controls_items, ControlsRows);
    Build(widgetsPage, widgets_items, WidgetsRows);
    Build(gameplayPage, gameplay_items, GameplayRows);
    Build(limitsPage, limits_items, LimitsRows);
}

// ---------------------------------------------------------------------------
// Drawing

int32_t M_ColorIndexForRowValue(int32_t row, int32_t kind)
{
    // One line per VALUE_* kind. The last column is the resting colour: 10, 21, 22 and 28 are the
    // red, dark red, green and dark green named above. The -1 is outside the colour tables, so
    // M_TextColor gives none and the font keeps its own colours.
    static const int8_t Tables[5][7] = {
        // the cursor's row, then fade 5 down to 0
        {1,  1,  2,  3,  4,  5,  -1},
        {11, 11, 12, 13, 14, 15, 10},
        {11, 16, 17, 18, 19, 20, 21},
        {23, 23, 24, 25, 26, 27, 22},
        {23, 23, 24, 25, 26, 27, 28},
    };
    // An unknown kind is drawn plain instead of reading outside the table.
    if (kind < 0 || kind > 4)
        kind = VALUE_PLAIN;
    if (row == currentRow)
        return Tables[kind][0];
    int32_t fade = 0;
    // The fade comes from the menu that is up now, so the result is right only for a page drawn as
    // the current menu. A row outside it counts as fully faded.
    if (currentMenu != nullptr && row >= 0 && row < currentMenu->itemCount)
        fade = currentMenu->items[row].highlightFade;
    if (fade < 0 || fade > 5)
        fade = 0;
    // Fade 5 is column 1 and fade 0 is column 6. On the second line of the table a fade of 2 picks
    // column 4, colour 14, and a finished fade picks colour 10.
    return Tables[kind][6 - fade];
}

const uint8_t *M_ColorForRowValue(int32_t row, int32_t kind)
{
    return M_TextColor(M_ColorIndexForRowValue(row, kind));
}

void M_DarkenScreen()
{
    const int32_t lump = W_LookupLump("COLORMAP");
    // COLORMAP consists of rows of 256 bytes, and 3072 is the start of row 12. A lump too short to
    // hold that whole row leaves the screen as it is.
    if (lump < 0 || W_LumpLength(lump) < 3072 + 256)
        return;
    const uint8_t *row = static_cast<const uint8_t *>(W_CacheLumpNum(lump, ZONE_CACHE)) + 3072;
    // Replaces each pixel by its darker counterpart in place. It must run before a page draws its
    // text, which would be dimmed too, and once per drawing, as a second pass would darken the
    // picture further.
    for (int32_t i = 0; i < SCREENBYTES; i++)
        ScreenBuffer[i] = row[ScreenBuffer[i]];
}

static int32_t RowY(int32_t row)
{
    // Same origin and spacing as the rows of the page records: row 0 is at 36, row 6 at 90.
    return 36 + 9 * row;
}

static void Title(const char *text)
{
    M_DrawSmallTextCentered(27, text, M_TextColor(COLOR_YELLOW));
}

static void Heading(int32_t y, const char *text)
{
    M_DrawSmallTextCentered(y, text, M_TextColor(COLOR_YELLOW));
}

static void ValueIn(int32_t edge, int32_t row, const char *text, const uint8_t *table)
{
    // Right-aligned: a text 30 pixels wide with edge 272 starts at x 242.
    M_DrawSmallTextTinted(edge - M_SmallTextWidth(text), RowY(row), text, table);
}

static void Value(int32_t edge, int32_t row, const char *text, int32_t kind)
{
    ValueIn(edge, row, text, M_ColorForRowValue(row, kind));
}

static void OnOff(int32_t edge, int32_t row, int32_t value)
{
    // Any non-zero value counts as on, so a masked cheat bit can be passed as it is.
    Value(edge, row, value != 0 ? "ON" : "OFF", value != 0 ? VALUE_GREEN : VALUE_DARK_RED);
}

// A named value: the texts by value, the last one for any value past them.
static void Named(int32_t row, int32_t value, const char *const *names, int32_t count)
{
    // With three names a value of 9 shows the third and a negative one the first. The first name
    // is drawn dark red as the "off" choice, the others green.
    const int32_t shown = Nearest(value, 0, count - 1);
    Value(PAGE_VALUE_EDGE, row, names[shown], shown != 0 ? VALUE_GREEN : VALUE_DARK_RED);
}

// Takes the count from the array, so a list of names cannot get out of step with its length.
template <size_t N>
static void Named(int32_t row, int32_t value, const char *const (&names)[N])
{
    Named(row, value, names, int32_t(N));
}

static void GuardedMode(int32_t row, int32_t on)
{
    if (ModesRefused())
        Value(MAIN_VALUE_EDGE, row, "N/A", VALUE_DARK_RED);
    else
        OnOff(MAIN_VALUE_EDGE, row, on);
}

// Runs as the page's drawRoutine, before the menu code draws the labels, so it darkens first and
// then adds only headings and values. The row numbers must match QelMainRows.
void M_DrawQelMainPage()
{
    M_DarkenScreen();
    Title("MAIN MENU");
    const int32_t cheats = players[gameFlow.consolePlayer].cheats;
    OnOff(MAIN_VALUE_EDGE, 0, gameFlow.spectating);
    GuardedMode(1, gameFlow.freeze);
    GuardedMode(2, cheats & CF_BUDDHA);
    GuardedMode(3, cheats & CF_NOTARGET);
    GuardedMode(4, cheats & CF_NOMOMENTUM);
    Heading(90, "SETTINGS");
}

void M_DrawVideoPage()
{
    // The picture stays undimmed until the preview tic has passed, so a gamma change can be judged
    // on the real brightness.
    if (I_TicsSinceStart() > uint32_t(gammaPreviewUntil))
        M_DarkenScreen();
    Title("VIDEO OPTIONS");
    OnOff(PAGE_VALUE_EDGE, 0, qel_uncapped_fps);
    if (!qel_uncapped_fps) {
        // Passes a fixed colour instead of one by row, so this value does not light up with the
        // cursor while the limit cannot be changed.
        ValueIn(PAGE_VALUE_EDGE, 1, "35", M_TextColor(COLOR_DARK_RED));
    } else {
        // The same correction as in FpsLimitRow, so the number shown is the one the next press
        // starts from.
        const int32_t limit = NearestFpsLimit(qel_fpslimit);
        char text[16];
        snprintf(text, sizeof(text), "%d", limit);
        Value(PAGE_VALUE_EDGE, 1, limit == 0 ? "NONE" : text, limit == 0 ? VALUE_DARK_RED : VALUE_GREEN);
    }
    OnOff(PAGE_VALUE_EDGE, 2, qel_vsync);
    OnOff(PAGE_VALUE_EDGE, 3, qel_showfps);
    static const char *const Visplanes[] = {"NORMAL", "FILL", "OVERFILL", "BORDER", "OVERBORDER"};
    Named(4, qel_visplanes_drawing, Visplanes);
    static const char *const Hom[] = {"OFF", "MULTICOLOR", "BLACK"};
    Named(5, qel_hom_effect, Hom);

    // Indexed by the gamma setting, 0..14. Index 10 is "OFF", with the fractions below it and 1 to
    // 4 above.
    static const char *const GammaLevels[15] = {"0.50", "0.55", "0.60", "0.65", "0.70", "0.75", "0.80", "0.85",
                                                "0.90", "0.95", "OFF",  "1",    "2",    "3",    "4"};
    const int32_t gamma = Nearest(qel_gamma, 0, 14);
    // The gauge is at y 99, one slot below its label in row 6. The level beside it is 3 pixels
    // lower but takes the colour of row 6, so it lights up with the label.
    M_DrawThermo15(99, gamma);
    M_DrawSmallTextTinted(184, 102, GammaLevels[gamma], M_ColorForRowValue(6, VALUE_PLAIN));

    Heading(117, "MISCELLANEOUS");
    OnOff(PAGE_VALUE_EDGE, 10, qel_screenwipe);
    OnOff(PAGE_VALUE_EDGE, 11, qel_text_shadows);
    OnOff(PAGE_VALUE_EDGE, 12, show_envorn);
    static const char *const Filters[] = {"NONE", "RED/GREEN", "BLUE/YELLOW", "MONOCHROME"};
    Named(13, qel_colorblind, Filters);
}

static const char *SfxDeviceName()
{
    switch (snd_sfxdevice) {
    case SND_NONE:      return "DISABLED";
    case SND_PCSPEAKER: return "PC SPEAKER";
    case SND_SB:        return "DIGITAL SFX";
    default:            return "UNKNOWN";
    }
}

static const char *MusicDeviceName()
{
    const char *option = snd_dmxoption != nullptr ? snd_dmxoption : "";
    switch (snd_musicdevice) {
    case SND_NONE:    return "DISABLED";
    // Reads device and option the way MusicStateIndex does: no option is OPL2, "-opl3" is OPL3,
    // and any other text is unknown.
    case SND_SB:      return option[0] == '\0' ? "OPL2 SYNTH" : strcmp(option, "-opl3") == 0 ? "OPL3 SYNTH" : "UNKNOWN";
    case SND_GUS:     return "GUS (EMULATED)";
    case SND_GENMIDI: return "NATIVE MIDI";
    // Has a name here but no entry in MusicRing, so the music row shows this device and leaves it
    // unchanged.
    case 11:          return "FLUIDSYNTH";
    default:          return "UNKNOWN";
    }
}

void M_DrawSoundPage()
{
    M_DarkenScreen();
    Title("VOLUME");
    char text[16];
    const int32_t sfx = Nearest(sfx_volume, 0, 15), music = Nearest(music_volume, 0, 15);
    M_DrawThermo16(46, 45, sfx);
    snprintf(text, sizeof(text), "%d", sfx);
    M_DrawSmallTextTinted(192, 48, text, M_ColorForRowValue(0, VALUE_PLAIN));
    M_DrawThermo16(46, 72, music);
    snprintf(text, sizeof(text), "%d", music);
    M_DrawSmallTextTinted(192, 75, text, M_ColorForRowValue(3, VALUE_PLAIN));

    Heading(90, "SOUND SYSTEM");
    Value(PAGE_VALUE_EDGE, 7, SfxDeviceName(), snd_sfxdevice != 0 ? VALUE_GREEN : VALUE_DARK_RED);
    Value(PAGE_VALUE_EDGE, 8, MusicDeviceName(), snd_musicdevice != 0 ? VALUE_GREEN : VALUE_DARK_RED);
    Value(PAGE_VALUE_EDGE, 9, qel_monosfx ? "MONO" : "STEREO", qel_monosfx ? VALUE_DARK_RED : VALUE_GREEN);
    OnOff(PAGE_VALUE_EDGE, 10, snd_pitchshift);
    const int32_t channels = Nearest(snd_channels, 1, 8);
    snprintf(text, sizeof(text), "%i", channels);
    // The full 8 channels are green, a single one dark red, and 2 to 7 dark green.
    Value(PAGE_VALUE_EDGE, 11, text,
          channels == 8 ? VALUE_GREEN : channels == 1 ? VALUE_DARK_RED : VALUE_DARK_GREEN);

    // The hint appears only while the cursor is on the music row with GUS chosen and no patch path
    // set. Its lines, at y 144 and 153, fall on the blank slots 12 and 13.
    if (currentRow == 8 && snd_musicdevice == SND_GUS && (gus_patch_path == nullptr || gus_patch_path[0] == '\0')) {
        const uint8_t *grey = M_TextColor(COLOR_DARK_GREY);
        M_DrawSmallTextCentered(144, "\"GUS_PATCH_PATH\" VARIABLE IS NOT SET.\n", grey);
        M_DrawSmallTextCentered(153, "USE SETUP UTILITY OR EDIT DEFAULT.CFG FILE.", grey);
    }
}

void M_DrawControlsPage()
{
    M_DarkenScreen();
    Title("BINDINGS");
    Heading(54, "MOUSE CONFIGURATION");
    char text[32];

    const int32_t sensitivity = Nearest(mouse_sensitivity, 0, 255);
    M_DrawThermo10(46, 72, sensitivity);
    snprintf(text, sizeof(text), "%d", sensitivity);
    // Green from 10 up, plain for 1 to 9, dark red for 0.
    M_DrawSmallTextTinted(144, 75, text,
                          M_ColorForRowValue(3, sensitivity > 9 ? VALUE_GREEN : sensitivity > 0 ? VALUE_PLAIN
                                                                                                : VALUE_DARK_RED));

    const float acceleration =
        mouse_acceleration < 1.0f ? 1.0f : mouse_acceleration > 5.0f ? 5.0f : mouse_acceleration;
    // Three cells for each whole unit above 1.0: 1.0 gives cell 0 and 2.5 gives 4.5, cut to 4. At
    // 5.0 the result is 12, one past the last of the 12 cells, hence the cap at 11.
    int32_t cell = int32_t(acceleration * 3.0f - 3.0f);
    if (cell > 11)
        cell = 11;
    M_DrawThermo(46, 99, 12, cell);
    snprintf(text, sizeof(text), "%.1f", acceleration);
    M_DrawSmallTextTinted(160, 102, text, M_ColorForRowValue(6, VALUE_PLAIN));

    const int32_t threshold = Nearest(mouse_threshold, 0, 32);
    M_DrawThermo15(126, threshold / 2);
    snprintf(text, sizeof(text), "%d", threshold);
    M_DrawSmallTextTinted(184, 129, text, M_ColorForRowValue(9, threshold != 0 ? VALUE_PLAIN : VALUE_DARK_RED));

    // Shown the other way round: novert switches vertical movement off, while the label names the
    // movement, so 0 reads "ON".
    Value(PAGE_VALUE_EDGE, 12, novert == 0 ? "ON" : "OFF", novert == 0 ? VALUE_GREEN : VALUE_DARK_RED);
    OnOff(PAGE_VALUE_EDGE, 13, dclick_use);
}

// The counters widgets: "OVERFLOWS" in dark green.
static void CounterWidget(int32_t row, int32_t value)
{
    static const char *const Texts[3] = {"OFF", "ON", "OVERFLOWS"};
    const int32_t shown = Nearest(value, 0, 2);
    Value(PAGE_VALUE_EDGE, row, Texts[shown],
          shown == 1 ? VALUE_GREEN : shown == 2 ? VALUE_DARK_GREEN : VALUE_DARK_RED);
}

void M_DrawWidgetsPage()
{
    M_DarkenScreen();
    Title("WIDGETS");
    CounterWidget(0, qel_widget_render);
    CounterWidget(1, qel_widget_playstate);
    static const char *const Placement[] = {"OFF", "ON", "AUTOMAP"};
    Named(2, qel_widget_kis, Placement);
    Named(3, qel_widget_time, Placement);
    Named(4, qel_widget_coords, Placement);
    OnOff(PAGE_VALUE_EDGE, 5, qel_widget_powerups);
    static const char *const Health[] = {"OFF", "TOP", "TOP+NAME", "BOTTOM", "BOTTOM+NAME"};
    Named(6, qel_widget_health, Health);
    Heading(108, "AUTOMAP");
    OnOff(PAGE_VALUE_EDGE, 9, qel_automap_rotate);
    OnOff(PAGE_VALUE_EDGE, 10, qel_automap_overlay);
    static const char *const Modes[] = {"NORMAL", "FLOOR VISPLANES", "CEILING VISPLANES"};
    Named(11, qel_automap_mode, Modes);
    OnOff(PAGE_VALUE_EDGE, 12, qel_automap_secrets);
}

void M_DrawGameplayPage()
{
    M_DarkenScreen();
    Title("GAMEPLAY FEATURES");
    static const char *const Skills[5] = {"IMTYTD", "HNTR", "HMP", "UV", "NM"};
    // The colour follows the skill and not the row, so this value neither lights up under the
    // cursor nor fades.
    static const int32_t SkillColors[5] = {COLOR_OLIVE, COLOR_DARK_GREEN, COLOR_GREEN, COLOR_YELLOW, COLOR_ORANGE};
    const int32_t skill = Nearest(qel_default_skill, 0, 4);
    char text[32];
    snprintf(text, sizeof(text), "%s", Skills[skill]);
    ValueIn(PAGE_VALUE_EDGE, 0, text, M_TextColor(SkillColors[skill]));
    OnOff(PAGE_VALUE_EDGE, 1, qel_pistol_start);
    OnOff(PAGE_VALUE_EDGE, 2, qel_colored_stbar);
    OnOff(PAGE_VALUE_EDGE, 3, qel_revealed_secrets);
    OnOff(PAGE_VALUE_EDGE, 4, qel_restore_targets);
    Heading(90, "DEMOS");
    static const char *const Timer[] = {"OFF", "PLAYBACK", "RECORDING", "ALWAYS"};
    Named(7, qel_demo_timer, Timer);
    // The colour tells whether the demo timer is shown at all, not which direction is set: either
    // word is dark red while the timer is off.
    Value(PAGE_VALUE_EDGE, 8, qel_demo_timerdir ? "BACKWARD" : "FORWARD",
          qel_demo_timer != 0 ? VALUE_GREEN : VALUE_DARK_RED);
    OnOff(PAGE_VALUE_EDGE, 9, qel_demo_bar);
    OnOff(PAGE_VALUE_EDGE, 10, qel_internal_demos);
}

void M_DrawLimitsPage()
{
    M_DarkenScreen();
    Title("STATIC ENGINE LIMITS");
    OnOff(PAGE_VALUE_EDGE, 0, qel_prevent_zmalloc);
    OnOff(PAGE_VALUE_EDGE, 1, vanilla_savegame_limit);
    OnOff(PAGE_VALUE_EDGE, 2, vanilla_demo_limit);
    Value(PAGE_VALUE_EDGE, 3, qel_vanilla_limits ? "VANILLA" : "VORN-PLUS",
          qel_vanilla_limits ? VALUE_RED : VALUE_GREEN);

    struct LimitLine {
        int32_t     y;
        const char *name, *vanilla, *raised;
    };
    // Display texts only; nothing here reads the limits in force, so a changed engine limit has to
    // be entered here by hand. The lines sit on the row grid, slots 5 to 10.
    static const LimitLine Lines[6] = {
        {81,  "MAXVISPLANES",  "128",   "1024"},
        {90,  "MAXDRAWSEGS",   "256",   "2048"},
        {99,  "MAXVISSPRITES", "128",   "1024"},
        {108, "MAXOPENINGS",   "20480", "65536"},
        {117, "MAXPLATS",      "30",    "7680"},
        {126, "MAXLINEANIMS",  "64",    "16384"},
    };
    const uint8_t *grey = M_TextColor(COLOR_DARK_GREY);
    // Red for the vanilla limits and green for the raised ones, in step with row 3 above, so the
    // table changes with that row's setting.
    const uint8_t *number = M_TextColor(qel_vanilla_limits ? COLOR_RED : COLOR_GREEN);
    for (const LimitLine &line : Lines) {
        M_DrawSmallTextTinted(88, line.y, line.name, grey);
        const char *text = qel_vanilla_limits ? line.vanilla : line.raised;
        // Ends each number at x 232, so that the digits line up on the right.
        M_DrawSmallTextTinted(232 - M_SmallTextWidth(text), line.y, text, number);
    }
}
