// The sound, display and compatibility screens, and the video driver set-up.
#include <cstdlib>
#include <cstring>

#include "d_main.h"
#include "g_demo.h"
#include "g_saveg.h"
#include "gusconf.h"
#include "i_oplmusic.h"
#include "i_sound.h"
#include "i_video.h"
#include "i_winmusic.h"
#include "m_bindings.h"
#include "m_config.h"
#include "m_misc.h"
#include "plat_midistream.h"
#include "s_sound.h"
#include "setup.h"
#include "v_screenshot.h"

//
// Sound
//

constexpr int MAX_MIDI_DEVICES = 20;
// Heap copies of the device names, valid up to midiCount. The drop-down is handed this array
// itself, so the texts live until the sound window is opened again and GatherMidiDevices replaces
// them.
static char *midiNames[MAX_MIDI_DEVICES];
static int   midiCount;
static int   midiIndex;
static int   oplType;
static const char *const oplLabels[] = {"OPL2", "OPL3"};
static const char *const cfgExtensions[] = {"cfg", nullptr};
static const char *const directoryOnly[] = {"__directory__", nullptr};

static char *deviceCopy;   // the device name the setup gave the setting, which it frees when it gives another

// winmm_midi_device may start out with text that was not allocated here, so what gets freed is the
// previous deviceCopy and not the setting's old value. The setting is moved to the new copy first,
// so it does not dangle in between.
static void ChooseDeviceName(const char *name)
{
    char *old = deviceCopy;
    deviceCopy = M_DuplicateString(name);
    winmm_midi_device = deviceCopy;
    free(old);
}

// Rebuilds the list and lines midiIndex up with the current setting. When no listed name fits, the
// setting itself changes to the first device. With no devices at all, the setting and midiIndex
// stay as they were.
static void GatherMidiDevices()
{
    for (int i = 0; i < midiCount; i++)
        free(midiNames[i]);
    midiCount = 0;
    // the system's MIDI output devices, the mapper first
    for (const std::string &name : PLAT_MidiOutDeviceNames())
        if (midiCount < MAX_MIDI_DEVICES)
            midiNames[midiCount++] = M_DuplicateString(name.c_str());
    if (midiCount == 0)
        return;
    midiIndex = 0;
    bool matched = false;
    // A name fits when it occurs anywhere inside the setting, and the first fit wins: with "Synth"
    // listed before "Synth B", a setting of "Synth B" picks "Synth". A null setting skips the loop
    // and ends up with the first device.
    for (int i = 0; i < midiCount && winmm_midi_device; i++)
        if (strstr(winmm_midi_device, midiNames[i])) {
            midiIndex = i;
            matched = true;
            break;
        }
    if (!matched)
        ChooseDeviceName(midiNames[0]);
}

static void MidiDeviceChanged(TextWidget *, void *)
{
    if (midiIndex >= 0 && midiIndex < midiCount)
        ChooseDeviceName(midiNames[midiIndex]);
}

// snd_dmxoption is replaced as a whole by one of two literals; I_OPL_InitMusic searches that text
// for "-opl3".
static void OplTypeChanged(TextWidget *, void *)
{
    snd_dmxoption = oplType == 1 ? "-opl3" : "";
}

// Has to run before the configuration is loaded; a later call would put the volumes, pitch setting
// and paths back to their defaults.
void SETUP_BindSoundVariables()
{
    I_BindSoundSettings();
    M_BindSetting("sfx_volume", &sfx_volume);
    M_BindSetting("music_volume", &music_volume);
    M_BindSetting("snd_channels", &snd_channels);
    // the file, read afterwards, overrides these; the paths are heap texts
    // because their file selectors free what they replace
    SETUP_GiveDefaultText(&gus_patch_path, "");
    SETUP_GiveDefaultText(&timidity_cfg_path, "");
    snd_pitchshift = 0;
    sfx_volume = 8;
    music_volume = 8;
}

// The row's widget list ends at the first null, so leaving out c gives two widgets after the
// indent, and a null b, as for the pitch-shift box, gives one.
static TextWidget *Indented(TextWidget *a, TextWidget *b, TextWidget *c = nullptr)
{
    return &TS_RowCreate(&TS_StrutCreate(4, 0)->widget, a, b, c, nullptr)->widget;
}

void SETUP_OpenSoundWindow(TextWidget *, void *)
{
    // Must come before the music part is built, because the drop-down takes midiNames and
    // midiCount as they are at that moment.
    GatherMidiDevices();
    oplType = snd_dmxoption && strstr(snd_dmxoption, "-opl3") ? 1 : 0;

    TextWindow *window = TS_WindowCreate("Sound configuration");
    SETUP_SetHelpPage(window, "/setup-sound");
    TS_WindowSetPosition(window, TS_ALIGN_CENTER, TS_ALIGN_TOP, 40, 3);
    TableWidget *t = &window->table;
    TS_TableSetColumnWidths(t, 40);
    TS_TableAdd(t, &TS_SeparatorCreate("Sound effects")->widget);
    TS_TableAdd(t, &TS_RadioButtonCreate("Disabled", &snd_sfxdevice, 0)->widget);
    // The radio button is created whatever setupMission holds, since arguments are evaluated
    // before the call; the condition just decides whether it is used.
    TS_TableAdd(t, TS_WidgetOrStrut(setupMission != 6,
                                    &TS_RadioButtonCreate("PC speaker effects", &snd_sfxdevice, 1)->widget));
    TS_TableAdd(t, &TS_RadioButtonCreate("Digital sound effects", &snd_sfxdevice, 3)->widget);
    TS_TableAdd(t, &TS_ConditionalCreate(&snd_sfxdevice, 3,
                   Indented(&TS_CheckBoxCreate("Pitch-shifted sounds", &snd_pitchshift)->widget, nullptr))->widget);

    TS_TableAdd(t, &TS_SeparatorCreate("Music")->widget);
    TS_TableAdd(t, &TS_RadioButtonCreate("Disabled", &snd_musicdevice, 0)->widget);
    TS_TableAdd(t, &TS_RadioButtonCreate("OPL (Adlib/Soundblaster)", &snd_musicdevice, 3)->widget);
    DropDownList *opl = TS_DropDownCreate(&oplType, oplLabels, 2);
    TS_Subscribe(&opl->widget, "changed", OplTypeChanged, nullptr);
    TS_TableAdd(t, &TS_ConditionalCreate(&snd_musicdevice, 3,
                   Indented(&TS_LabelCreate("Chip type: ")->widget, &opl->widget))->widget);

    TS_TableAdd(t, &TS_RadioButtonCreate("GUS (emulated)", &snd_musicdevice, 5)->widget);
    TableWidget *gus = TS_TableCreate(2);
    TS_TableAddList(gus, &TS_StrutCreate(4, 0)->widget, &TS_LabelCreate("Path to patch files: ")->widget,
                    &TS_StrutCreate(4, 0)->widget,
                    &TS_FileSelectCreate(const_cast<char **>(&gus_patch_path), 34,
                                         "Select directory containing GUS patches", directoryOnly)->widget,
                    nullptr);
    TS_TableAdd(t, &TS_ConditionalCreate(&snd_musicdevice, 5, &gus->widget)->widget);

    TS_TableAdd(t, &TS_RadioButtonCreate("Native MIDI", &snd_musicdevice, 8)->widget);
    TableWidget *midi = TS_TableCreate(1);
    TextWidget *devices;
    if (midiCount > 0) {
        devices = &TS_DropDownCreate(&midiIndex, midiNames, midiCount)->widget;
        TS_Subscribe(devices, "changed", MidiDeviceChanged, nullptr);
    } else {
        devices = &TS_LabelCreate("none found")->widget;   // an empty list would show "???"
    }
    TS_TableAdd(midi, Indented(&TS_LabelCreate("Device: ")->widget, devices));
    TableWidget *timidity = TS_TableCreate(2);
    TS_TableAddList(timidity, &TS_StrutCreate(4, 0)->widget,
                    &TS_LabelCreate("Timidity configuration file: ")->widget, &TS_StrutCreate(4, 0)->widget,
                    &TS_FileSelectCreate(const_cast<char **>(&timidity_cfg_path), 34,
                                         "Select Timidity config file", cfgExtensions)->widget,
                    nullptr);
    TS_TableAdd(midi, &timidity->widget);
    TS_TableAdd(t, &TS_ConditionalCreate(&snd_musicdevice, 8, &midi->widget)->widget);
}

//
// Display
//

struct WindowSize {
    int w, h;
};

// Sizes offered while aspect_ratio_correct is on. FillWindowSizes stops at the row with zero
// width, so that row must stay last, and widths must be unique within a list because the radio
// buttons are told apart by width alone.
static const WindowSize correctedSizes[] = {
    {320, 240}, {512, 400}, {640, 480}, {800, 600}, {960, 720}, {1024, 800}, {1280, 960},
    {1600, 1200}, {1920, 1440}, {0, 0},
};
static const WindowSize plainSizes[] = {
    {320, 200}, {640, 400}, {960, 600}, {1280, 800}, {1600, 1000}, {0, 0},
};
// Static because the "selected" handler keeps its address after FillWindowSizes has returned.
static WindowSize currentSize;
static TableWidget *sizeTable;

// The radio button's own value is just a width; this handler sets the height that belongs to it,
// so the two change together.
static void WindowSizeSelected(TextWidget *, void *pair)
{
    const WindowSize *size = static_cast<const WindowSize *>(pair);
    window_width = size->w;
    window_height = size->h;
}

// Empties the table and builds it anew, so it serves both the first fill and a change of the
// aspect setting. A null table means there is nothing on screen to update.
static void FillWindowSizes(TextWidget *, void *user)
{
    TableWidget *table = static_cast<TableWidget *>(user);
    if (!table)
        return;
    TS_TableClearBody(table);
    TS_TableSetColumnWidths(table, 14, 14, 14);
    TS_TableAdd(table, &TS_SeparatorCreate("Window size")->widget);
    const WindowSize *list = aspect_ratio_correct ? correctedSizes : plainSizes;
    bool have = false;
    for (const WindowSize *s = list; s->w; s++) {
        char label[15];
        M_FormatBounded(label, sizeof(label), "%ix%i", s->w, s->h);
        RadioButton *radio = TS_RadioButtonCreate(label, &window_width, s->w);
        TS_Subscribe(&radio->widget, "selected", WindowSizeSelected, (void *)s);
        TS_TableAdd(table, &radio->widget);
        have |= s->w == window_width;
    }
    // A width missing from the list, such as 1366, gets a button of its own with the current
    // height, so the present size can be shown and chosen again.
    if (!have) {
        currentSize = {window_width, window_height};
        char label[15];
        M_FormatBounded(label, sizeof(label), "%ix%i", currentSize.w, currentSize.h);
        RadioButton *radio = TS_RadioButtonCreate(label, &window_width, currentSize.w);
        TS_Subscribe(&radio->widget, "selected", WindowSizeSelected, &currentSize);
        TS_TableAdd(table, &radio->widget);
    }
}

static void ForgetSizeTable(TextWidget *, void *)
{
    sizeTable = nullptr;
}

static void OpenAdvancedDisplayWindow(TextWidget *, void *)
{
    TextWindow *window = TS_WindowCreate("Advanced display options");
    SETUP_SetHelpPage(window, "/setup-display");
    TableWidget *t = &window->table;
    TS_TableSetColumnWidths(t, 40);
    // The handler reads sizeTable when the box is toggled, not when it is subscribed, so it sees
    // the null that ForgetSizeTable leaves.
    CheckBox *aspect = TS_CheckBoxCreate("Fix aspect ratio", &aspect_ratio_correct);
    // the size table belongs to the display window, which may have closed since
    TS_Subscribe(&aspect->widget, "changed", [](TextWidget *w, void *) { FillWindowSizes(w, sizeTable); },
                 nullptr);
    TS_TableAdd(t, &aspect->widget);
    TS_TableAdd(t, &TS_CheckBoxCreate("Smooth scaling", &smooth_scaling)->widget);
    // The setting is reached by name and may be absent or unbound. The checkbox is built for every
    // mission and needs some int to point at, so unused_startup, static to outlive this call,
    // stands in.
    ConfigVariable *startup = M_LookupSetting("graphical_startup");
    static int unused_startup;
    TS_TableAdd(t, TS_WidgetOrStrut(setupMission == 6,
                   &TS_CheckBoxCreate("Graphical startup", startup && startup->bound
                                      ? static_cast<int *>(startup->location) : &unused_startup)->widget));
    TS_TableAdd(t, &TS_CheckBoxCreate("Show ENVORN screen on exit", &show_envorn)->widget);
    TS_TableAdd(t, &TS_CheckBoxCreate("Save screenshots in PNG format", &png_screenshots)->widget);
}

void SETUP_OpenDisplayWindow(TextWidget *, void *)
{
    TextWindow *window = TS_WindowCreate("Display Configuration");
    SETUP_SetHelpPage(window, "/setup-display");
    TS_WindowSetPosition(window, TS_ALIGN_CENTER, TS_ALIGN_TOP, 40, 6);
    TableWidget *t = &window->table;
    TS_TableSetColumnWidths(t, 42);
    TS_TableAdd(t, &TS_CheckBoxCreate("Full screen", &fullscreen)->widget);
    sizeTable = TS_TableCreate(3);
    FillWindowSizes(nullptr, sizeTable);
    TS_TableAdd(t, &TS_ConditionalCreate(&fullscreen, 0, &sizeTable->widget)->widget);
    TS_Subscribe(TS_WindowWidget(window), "closed", ForgetSizeTable, nullptr);
    WindowAction *advanced = TS_ActionCreate('a', "Advanced");
    TS_Subscribe(&advanced->widget, "pressed", OpenAdvancedDisplayWindow, nullptr);
    TS_WindowSetAction(window, TS_ACTION_CENTER, &advanced->widget);
}

void SETUP_OpenCompatibilityWindow(TextWidget *, void *)
{
    TextWindow *window = TS_WindowCreate("Compatibility");
    SETUP_SetHelpPage(window, "/setup-compat");
    TS_TableAdd(&window->table,
                &TS_CheckBoxCreate("Warn about vanilla savegame limit", &vanilla_savegame_limit)->widget);
    TS_TableAdd(&window->table,
                &TS_CheckBoxCreate("Warn about vanilla demo limit", &vanilla_demo_limit)->widget);
}

void SETUP_ApplyVideoDriver()
{
    // Remembers from the first call whether the user had set the variable. Asking again later
    // would find the value this function itself had put there and take it for the user's.
    static int userSet = -1;
    if (userSet < 0)
        userSet = getenv("SDL_VIDEODRIVER") != nullptr;
    if (userSet || !video_driver || !video_driver[0])
        return;
    // The overwrite flag lets a later call replace the driver name set by an earlier one.
    setenv("SDL_VIDEODRIVER", video_driver, 1);
}
