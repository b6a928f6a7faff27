// Opens a text-mode window holding every widget of the library, to try it
// out and to take screenshots of it.
//
//   qel-textui-demo [--frames N] [--cells FILE]
//
// --frames N  quits after N idle paints (for scripted screenshots);
// --cells F   writes the 4000 bytes of the cell buffer to F after each paint.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "textui.h"

// The widgets are handed the addresses of these variables, so they have static storage and outlive
// the window.
static int   fullscreen = 1;
// Shared by two radio buttons, which stand for 0 and 3, and by the conditional around the
// pitch-shift box. Starting at 3 selects "Digital effects".
static int   sound_device = 3;
static int   pitch_shift = 0;
static int   show_hidden = 0;
static int   music_index = 1;
// Holds a heap string, as wad_path does: main fills both with strdup and releases them with free,
// so never point either at a literal.
static char *player_name;
static int   port = 2342;
static char *wad_path;
static int   mouse_speed = 5;
static float gamma_value = 1.5f;
static int   clicks;

// The drop-down gets the count 4 separately, so change both together. The index is zero-based:
// music_index 1 is "OPL synthesis".
static const char *const music_labels[] = {"Disabled", "OPL synthesis", "Native MIDI", "Sampled"};
static const char *const wad_extensions[] = {"wad", nullptr};

// The label to update arrives as the user pointer given when the button was created.
static void CountClick(TextWidget *, void *label)
{
    clicks++;
    char text[40];
    TS_BoundedFormat(text, sizeof(text), "Pressed %i times", clicks);
    TS_LabelSetText(static_cast<Label *>(label), text);
}

static void OpenMessage(TextWidget *, void *)
{
    TS_MessageWindow("Message", "A message window with a single Close action.");
}

static void BuildDemoWindow()
{
    TextWindow *window = TS_WindowCreate("Text-mode widgets");
    TS_WindowSetHelpUrl(window, "https://example.org/qel/textui-demo");
    TableWidget *t = &window->table;

    TS_TableAdd(t, &TS_SeparatorCreate("Buttons")->widget);
    // Created before its row because the button's callback needs the pointer; the same label is
    // also the row's last cell.
    Label *count = TS_LabelCreate("Not pressed yet");
    TableWidget *row = TS_RowCreate(&TS_ButtonCreateWithAction("Press me", CountClick, count)->widget,
                                    &TS_StrutCreate(2, 1)->widget, &count->widget, nullptr);
    TS_TableAdd(t, &row->widget);

    TS_TableAdd(t, &TS_SeparatorCreate("Choices")->widget);
    TableWidget *choices = TS_TableCreate(2);
    TS_TableSetColumnWidths(choices, 26, 24);
    // Cells fill two columns from left to right, and the closing nullptr ends the argument list.
    TS_TableAddList(choices,
                    &TS_CheckBoxCreate("Full screen", &fullscreen)->widget,
                    &TS_InvertedCheckBoxCreate("Hide the extra row", &show_hidden)->widget,
                    &TS_RadioButtonCreate("No sound effects", &sound_device, 0)->widget,
                    &TS_RadioButtonCreate("Digital effects", &sound_device, 3)->widget,
                    nullptr);
    TS_TableAdd(choices, &TS_ConditionalCreate(&sound_device, 3,
                         &TS_CheckBoxCreate("Pitch-shifted sounds", &pitch_shift)->widget)->widget);
    // Leaves the right-hand cell empty so that the next conditional starts in the left column.
    TS_TableAdd(choices, TS_CELL_NEXT_ROW);
    TS_TableAdd(choices, &TS_ConditionalCreate(&show_hidden, 0,
                         &TS_LabelCreate("(shown while the box is clear)")->widget)->widget);
    // Without this break "Music:" would land in the right column and its drop-down on the row
    // below.
    TS_TableAdd(choices, TS_CELL_NEXT_ROW);
    TS_TableAddList(choices, &TS_LabelCreate("Music:")->widget,
                    &TS_DropDownCreate(&music_index, music_labels, 4)->widget, nullptr);
    TS_TableAdd(t, &choices->widget);

    TS_TableAdd(t, &TS_SeparatorCreate("Values")->widget);
    TableWidget *values = TS_TableCreate(2);
    TS_TableSetColumnWidths(values, 16, 20);
    // Label and input alternate, one pair per row; an odd number of widgets would shift every
    // later pair.
    TS_TableAddList(values,
                    &TS_LabelCreate("Player name")->widget, &TS_TextInputCreate(&player_name, 18)->widget,
                    &TS_LabelCreate("Port")->widget, &TS_IntInputCreate(&port, 6)->widget,
                    &TS_LabelCreate("IWAD file")->widget,
                    &TS_FileSelectCreate(&wad_path, 20, "Choose the IWAD", wad_extensions)->widget,
                    &TS_LabelCreate("Mouse speed")->widget, &TS_IntSpinCreate(&mouse_speed, 0, 9)->widget,
                    &TS_LabelCreate("Gamma")->widget, &TS_FloatSpinCreate(&gamma_value, 0.5f, 2.0f)->widget,
                    nullptr);
    TS_TableAdd(t, &values->widget);

    TS_TableAdd(t, &TS_SeparatorCreate("Scroll pane")->widget);
    TableWidget *list = TS_TableCreate(2);
    // Static so that the label texts still exist after this function returns.
    static char names[12][24];
    for (int i = 0; i < 12; i++) {
        TS_BoundedFormat(names[i], sizeof(names[i]), "Entry %i", i + 1);
        TS_TableAddList(list, &TS_LabelCreate(names[i])->widget,
                        &TS_ButtonCreate("  Choose  ")->widget, nullptr);
    }
    TS_TableAdd(t, &TS_ScrollPaneCreate(40, 3, &list->widget)->widget);

    TS_WindowSetAction(window, TS_ACTION_CENTER, &TS_ActionCreate('m', "Message")->widget);
    // Must follow the line above, since it reads the action back from the window's slot.
    TS_Subscribe(window->actions[TS_ACTION_CENTER], "pressed", OpenMessage, nullptr);
}

// Each call truncates the file, so it holds only the latest paint. A file that can't be opened is
// reported and the demo runs on.
static void WriteCells(const char *path)
{
    FILE *f = fopen(path, "wb");
    if (f == nullptr) {
        fprintf(stderr, "qel-textui-demo: cannot write %s\n", path);
        return;
    }
    // Two bytes per cell, character then attribute: 80 x 25 x 2 = 4000.
    fwrite(TS_CellBuffer(), 1, TS_SCREEN_W * TS_SCREEN_H * 2, f);
    fclose(f);
}

struct TimerState {
    // Zero means no limit.
    int         frames_left;
    const char *cells_path;
};

static void OnTimer(void *user)
{
    TimerState *state = static_cast<TimerState *>(user);
    // Written before the countdown, so the last frame is dumped too.
    if (state->cells_path != nullptr)
        WriteCells(state->cells_path);
    // With --frames 2 the first call leaves 1 and the second reaches 0 and stops the loop; a
    // starting 0 is never decremented.
    if (state->frames_left > 0 && --state->frames_left == 0)
        TS_StopEventLoop();
}

int main(int argc, char **argv)
{
    TimerState state = {0, nullptr};
    for (int i = 1; i < argc; i++) {
        // An option without its value fails the i + 1 test and ends in the usage message.
        if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            state.frames_left = atoi(argv[++i]);
        else if (strcmp(argv[i], "--cells") == 0 && i + 1 < argc)
            state.cells_path = argv[++i];
        else {
            fprintf(stderr, "usage: %s [--frames N] [--cells FILE]\n", argv[0]);
            return 2;
        }
    }
    player_name = strdup("Player one");
    wad_path = strdup("/usr/share/games/vorn/vorn2.wad");
    if (!TS_OpenScreen()) {
        fprintf(stderr, "Failed to initialize GUI\n");
        return 1;
    }
    TS_DesktopSetTitle("QEL text-mode library demonstration");
    BuildDemoWindow();
    // The callback keeps using state through this pointer, which is valid because main doesn't
    // return before the loop ends.
    TS_SetLoopTimer(OnTimer, &state, 100);
    TS_RunEventLoop();
    // The timer can end the loop with windows still open, so close them from the top down.
    while (TS_DesktopTop() != nullptr)
        TS_WindowClose(TS_DesktopTop());
    TS_CloseScreen();
    // Freed only after the windows are closed, because their widgets were given the addresses of
    // these pointers.
    free(player_name);
    free(wad_path);
    return 0;
}
