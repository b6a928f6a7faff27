// Input boxes, file selectors and spin controls.
#include "ts_input.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ts_draw.h"
#include "ts_screen.h"

constexpr int FILE_SELECT_CHARS = 1024;   // a path this long can be typed in a narrow selector

// Emits a signal and tells whether the widget survived its callbacks.
static bool NotifySurvives(TextWidget *w, const char *signal)
{
    // The table is read before the signal goes out, since a callback may free the widget. Our own
    // reference keeps the table alive long enough to read its orphaned flag.
    SignalTable *table = w->signals;
    TS_SignalTableRetain(table);
    TS_Notify(w, signal);
    const bool alive = !table->orphaned;
    TS_SignalTableRelease(table);
    return alive;
}

// Input box.

static void InputMeasure(TextWidget *w);
static void InputPaint(TextWidget *w);
static int  InputOnKey(TextWidget *w, KeyCode key);
static void InputFree(TextWidget *w);
static void InputOnMouse(TextWidget *w, int column, int row, KeyCode button);
static void InputOnFocus(TextWidget *w, int focused);

// The two input classes hold the same functions; what differs is their address, which IsStringKind
// compares to tell a char ** variable from an int * one. Merging them would break that test.
static const WidgetClass text_input_class = {
    TS_FocusableAlways, InputMeasure, InputPaint, InputOnKey, InputFree, InputOnMouse,
    nullptr, InputOnFocus,
};
static const WidgetClass int_input_class = {
    TS_FocusableAlways, InputMeasure, InputPaint, InputOnKey, InputFree, InputOnMouse,
    nullptr, InputOnFocus,
};

static InputBox *AsInput(TextWidget *w)
{
    // This cast works because the widget is the first member of InputBox.
    return reinterpret_cast<InputBox *>(w);
}

static bool IsStringKind(InputBox *box)
{
    return box->widget.widget_class == &text_input_class;
}

static void LoadBuffer(InputBox *box)
{
    if (IsStringKind(box)) {
        const char *text = *static_cast<char **>(box->variable);
        TS_BoundedCopy(box->buffer, text != nullptr ? text : "", size_t(box->buffer_size));
    } else {
        TS_BoundedFormat(box->buffer, size_t(box->buffer_size), "%i", *static_cast<int *>(box->variable));
    }
}

static InputBox *NewInput(const WidgetClass *widget_class, void *variable, int width)
{
    InputBox *box = static_cast<InputBox *>(TS_WidgetAlloc(sizeof(InputBox), widget_class));
    box->chars = width < 1 ? 1 : width;
    // UTF-8 needs up to 4 bytes for a character, and one more byte ends the string: width 10 gives
    // 41 bytes.
    box->buffer_size = box->chars * 4 + 1;
    box->buffer = static_cast<char *>(calloc(size_t(box->buffer_size), 1));
    if (box->buffer == nullptr)
        abort();
    box->variable = variable;
    return box;
}

InputBox *TS_TextInputCreate(char **variable, int width)
{
    return NewInput(&text_input_class, variable, width);
}

InputBox *TS_IntInputCreate(int *variable, int width)
{
    return NewInput(&int_input_class, variable, width);
}

static void InputMeasure(TextWidget *w)
{
    w->width = AsInput(w)->chars + 1;
    w->height = 1;
}

static void InputPaint(TextWidget *w)
{
    InputBox *box = AsInput(w);
    const bool editing = box->editing && w->focused;
    // Outside an edit the variable is read again at each paint, so changes made elsewhere show.
    // During an edit the buffer holds the typed text and must stay.
    if (!box->editing)
        LoadBuffer(box);
    if (editing)
        TS_SetBackground(0, 0);
    else
        TS_WidgetHighlight(w);
    // the visible part: the box's characters, or fewer when it was given fewer columns
    int visible = box->chars;
    // With 24 characters in 10 columns, 9 are visible and the last column stays free for the
    // cursor.
    if (w->width - 1 < visible)
        visible = w->width - 1 < 1 ? 1 : w->width - 1;
    const int len = int(TS_Utf8Length(box->buffer));
    int drawn;
    // Long text shows its end behind a one-column marker. With 12 characters and 9 visible, 12 - 8
    // = 4 are skipped and 8 are drawn after the marker.
    if (len > visible) {
        TS_PaintRawText("\xae");
        TS_PaintText(TS_Utf8Advance(box->buffer, size_t(len - (visible - 1))));
        drawn = visible;
    } else {
        TS_PaintText(box->buffer);
        drawn = len;
    }
    if (editing) {
        // The cursor blinks through the background's blink bit; the colours are put back so that
        // the padding drawn next does not take it over.
        SavedColors saved;
        TS_ColorsGet(&saved);
        TS_SetBackground(0, 1);
        TS_PaintText("_");
        TS_ColorsSet(&saved);
        drawn++;
    }
    TS_PaintBlanks(w->width - drawn);
}

static void StartEdit(InputBox *box)
{
    // A string is edited from its current text, while a number starts empty and is typed anew. The
    // variable itself stays untouched until CommitEdit.
    if (IsStringKind(box))
        LoadBuffer(box);
    else
        box->buffer[0] = '\0';
    box->editing = 1;
    // The key mode belongs to the whole screen, not to the box, so each way out of an edit has to
    // reset it: StopEdit on commit and Escape, InputFree when the box goes away.
    TS_SetKeyMode(TS_KEY_TEXT);
}

static void StopEdit(InputBox *box)
{
    box->editing = 0;
    TS_SetKeyMode(TS_KEY_NORMAL);
}

// Stores the buffer and emits "changed"; false when a callback freed the box.
// The edit ends first, so that a callback that moves the focus or closes the
// window does not commit it a second time, and a key mode a callback sets stays.
static bool CommitEdit(InputBox *box)
{
    StopEdit(box);
    if (IsStringKind(box)) {
        char **text = static_cast<char **>(box->variable);
        char *copy = strdup(box->buffer);
        if (copy == nullptr)
            abort();
        // The variable must hold null or a malloc'ed string, because the old value is freed here.
        // The fresh copy belongs to the variable; the box keeps its buffer.
        free(*text);
        *text = copy;
    } else {
        *static_cast<int *>(box->variable) = atoi(box->buffer);
    }
    // The box may be gone when this returns, so callers leave it alone afterwards.
    return NotifySurvives(&box->widget, "changed");
}

static int InputOnKey(TextWidget *w, KeyCode key)
{
    InputBox *box = AsInput(w);
    if (!box->editing) {
        if (key == KEY_ENTER) {
            StartEdit(box);
            return 1;
        }
        if (IsStringKind(box) && (key == KEY_BACKSPACE || key == KEY_DELETE)) {
            char **text = static_cast<char **>(box->variable);
            char *empty = strdup("");
            if (empty == nullptr)
                abort();
            free(*text);
            *text = empty;
        }
        return 0;
    }
    if (key == KEY_ENTER) {
        CommitEdit(box);
        return 1;
    }
    if (key == KEY_ESCAPE) {
        StopEdit(box);
        return 1;
    }
    if (key == KEY_BACKSPACE) {
        // Cuts a whole character, not a byte: for "a" and a two-byte letter the length is 2, and
        // the terminator lands on the letter's first byte.
        const size_t len = TS_Utf8Length(box->buffer);
        if (len > 0)
            *const_cast<char *>(TS_Utf8Advance(box->buffer, len - 1)) = '\0';
        return 1;
    }
    // Zero means that the key types nothing. Codes from 512 up carry a code point shifted by
    // TS_UNICODE_BASE, the way TS_NextEvent builds them.
    uint32_t cp = 0;
    if (key >= 512)
        cp = uint32_t(key - TS_UNICODE_BASE);
    else if (key >= 32 && key <= 126)
        cp = uint32_t(key);
    if (cp != 0) {
        const bool showable = (cp >= 32 && cp <= 126) || TS_CodePageIndex(cp) >= 0;
        if (showable && int(TS_Utf8Length(box->buffer)) < box->chars) {
            char *end = box->buffer + strlen(box->buffer);
            // Room is needed for the longest encoding, 4 bytes, plus the terminator. At width 1
            // the buffer has 5 bytes, and 0 + 4 < 5 lets the single character in.
            if (end - box->buffer + 4 < box->buffer_size)
                *TS_Utf8Put(end, cp) = '\0';
        }
    }
    return 1;   // every other key is swallowed while editing
}

static void InputOnMouse(TextWidget *w, int, int, KeyCode button)
{
    InputBox *box = AsInput(w);
    if (button == TS_MOUSE_LEFT && !box->editing)
        StartEdit(box);
}

static void InputOnFocus(TextWidget *w, int focused)
{
    InputBox *box = AsInput(w);
    // Losing the focus keeps what was typed, unlike Escape.
    if (!focused && box->editing)
        CommitEdit(box);
}

static void InputFree(TextWidget *w)
{
    InputBox *box = AsInput(w);
    // A box freed in the middle of an edit stores nothing, but the screen must not be left in text
    // mode.
    if (box->editing)
        TS_SetKeyMode(TS_KEY_NORMAL);
    free(box->buffer);
}

// File selector.

static FileSelector *AsSelector(TextWidget *w)
{
    return reinterpret_cast<FileSelector *>(w);
}

static void SelectorMeasure(TextWidget *w)
{
    FileSelector *s = AsSelector(w);
    TS_WidgetMeasure(&s->input->widget);
    w->width = s->select_width;
    w->height = s->input->widget.height;
}

static void SelectorPaint(TextWidget *w)
{
    FileSelector *s = AsSelector(w);
    TextWidget *inner = &s->input->widget;
    // The marker takes two columns, so the box starts 2 further right and is 2 narrower.
    inner->x = w->x + 2;
    inner->y = w->y;
    inner->width = w->width - 2;
    inner->height = w->height;
    TS_PaintRawText("\xf0 ");
    TS_SetBackground(0, 0);
    TS_WidgetPaint(inner);
}

static int SelectorOnKey(TextWidget *w, KeyCode key)
{
    return TS_WidgetOnKey(&AsSelector(w)->input->widget, key);
}

static void SelectorOnMouse(TextWidget *w, int column, int row, KeyCode button)
{
    TS_WidgetOnMouse(&AsSelector(w)->input->widget, column, row, button);
}

static void SelectorOnFocus(TextWidget *w, int focused)
{
    TS_WidgetSetFocused(&AsSelector(w)->input->widget, focused);
}

static void SelectorFree(TextWidget *w)
{
    TS_WidgetFree(&AsSelector(w)->input->widget);
}

static const WidgetClass file_select_class = {
    TS_FocusableAlways, SelectorMeasure, SelectorPaint, SelectorOnKey, SelectorFree,
    SelectorOnMouse, nullptr, SelectorOnFocus,
};

static void InnerChanged(TextWidget *, void *selector)
{
    // Users of the selector subscribe to the selector itself, so a change in the inner box is sent
    // on from there.
    TS_Notify(static_cast<TextWidget *>(selector), "changed");
}

FileSelector *TS_FileSelectCreate(char **variable, int width, const char *prompt,
                                  const char *const *extensions)
{
    FileSelector *s = static_cast<FileSelector *>(TS_WidgetAlloc(sizeof(FileSelector), &file_select_class));
    // The variable goes straight to the inner box, which stores the path. Prompt and extensions
    // are kept as pointers, so they have to outlive the selector.
    s->input = TS_TextInputCreate(variable, FILE_SELECT_CHARS);
    s->input->widget.parent = &s->widget;
    s->select_width = width;
    s->prompt = prompt;
    s->extensions = extensions;
    TS_Subscribe(&s->input->widget, "changed", InnerChanged, s);
    return s;
}

// Spin control.

static SpinControl *AsSpin(TextWidget *w)
{
    return reinterpret_cast<SpinControl *>(w);
}

static int Decimals(const SpinControl *spin)
{
    // Digits after the point needed to show one step: a step of 0.1 gives -log10 of about 1 and so
    // 1 digit, a step of 1 gives 0. The step has to be above zero.
    return int(std::ceil(-std::log10(double(spin->step))));
}

static void FormatValue(const SpinControl *spin, char *buf, size_t size)
{
    if (spin->kind == TS_SPIN_INT) {
        TS_BoundedFormat(buf, size, "%i", *static_cast<int *>(spin->variable));
        return;
    }
    const int d = Decimals(spin);
    const double v = *static_cast<float *>(spin->variable);
    if (d > 0) {
        char format[16];
        TS_BoundedFormat(format, sizeof(format), "%%.%if", d);
        TS_BoundedFormat(buf, size, format, v);
    } else {
        TS_BoundedFormat(buf, size, "%.1f", v);
    }
}

static int BoundChars(const SpinControl *spin, bool maximum)
{
    char text[32];
    if (spin->kind == TS_SPIN_INT)
        return TS_BoundedFormat(text, sizeof(text), "%i", maximum ? spin->int_max : spin->int_min);
    const float bound = maximum ? spin->float_max : spin->float_min;
    // a bound beyond the int range counts as the widest int
    const int whole = std::fabs(bound) < 2.0e9f ? int(bound) : (bound < 0 ? -2147483647 - 1 : 2147483647);
    // The fraction adds its digits and the point. For a bound of -10 with step 0.1 that is 3 + 1 +
    // 1 = 5 characters, as in "-10.0".
    const int d = Decimals(spin);
    return TS_BoundedFormat(text, sizeof(text), "%i", whole) + (d > 0 ? d + 1 : 0);
}

static int EditLimit(const SpinControl *spin)
{
    // The lower bound can be the longer one because of its minus sign: -100 to 50 needs 4
    // characters, not 2.
    const int a = BoundChars(spin, false), b = BoundChars(spin, true);
    return a > b ? a : b;
}

// Pulls the caller's variable back into the range. Step and SpinCommit both end with it.
static void Clamp(SpinControl *spin)
{
    if (spin->kind == TS_SPIN_INT) {
        int *v = static_cast<int *>(spin->variable);
        if (*v > spin->int_max)
            *v = spin->int_max;
        else if (*v < spin->int_min)
            *v = spin->int_min;
    } else {
        float *v = static_cast<float *>(spin->variable);
        if (*v > spin->float_max)
            *v = spin->float_max;
        else if (*v < spin->float_min)
            *v = spin->float_min;
    }
}

static void Step(SpinControl *spin, int direction)
{
    if (spin->kind == TS_SPIN_INT) {
        int *v = static_cast<int *>(spin->variable);
        // step from the far end of the range without wrapping
        const int64_t next = int64_t(*v) + direction;
        *v = next > INT32_MAX ? INT32_MAX : next < INT32_MIN ? INT32_MIN : int(next);
    } else {
        float *v = static_cast<float *>(spin->variable);
        *v += spin->step * float(direction);
    }
    Clamp(spin);
}

static void SpinMeasure(TextWidget *w)
{
    // Two columns for an arrow and its space on each side, plus one spare. A range of 0 to 100
    // gives 3 + 5 = 8 columns.
    w->width = EditLimit(AsSpin(w)) + 5;
    w->height = 1;
}

static void SpinPaint(TextWidget *w)
{
    SpinControl *spin = AsSpin(w);
    SavedColors saved;
    TS_ColorsGet(&saved);
    TS_SetForeground(11);
    TS_PaintRawText("\x1b ");
    TS_ColorsSet(&saved);
    if (spin->editing && w->focused)
        TS_SetBackground(0, 0);
    else
        TS_WidgetHighlight(w);
    if (!spin->editing)
        FormatValue(spin, spin->buffer, sizeof(spin->buffer));
    const int field = w->width - 4;
    const int len = int(strlen(spin->buffer));
    // The blanks come first, so the number is right-aligned between the arrows.
    TS_PaintBlanks(field - len);
    TS_PaintText(spin->buffer);
    TS_SetForeground(11);
    TS_PaintRawText(" \x1a");
}

static void SpinCommit(SpinControl *spin)
{
    if (spin->kind == TS_SPIN_INT)
        *static_cast<int *>(spin->variable) = atoi(spin->buffer);
    else
        *static_cast<float *>(spin->variable) = float(atof(spin->buffer));
    spin->editing = 0;
    Clamp(spin);
}

static int SpinOnKey(TextWidget *w, KeyCode key)
{
    SpinControl *spin = AsSpin(w);
    if (!spin->editing) {
        if (key == KEY_ENTER) {
            spin->editing = 1;
            spin->buffer[0] = '\0';
            return 1;
        }
        if (key == KEY_LEFTARROW || key == KEY_RIGHTARROW) {
            Step(spin, key == KEY_LEFTARROW ? -1 : 1);
            return 1;
        }
        return 0;
    }
    if (key == KEY_ENTER) {
        SpinCommit(spin);
        return 1;
    }
    if (key == KEY_ESCAPE) {
        spin->editing = 0;
        return 1;
    }
    if (key == KEY_BACKSPACE) {
        const size_t len = strlen(spin->buffer);
        if (len > 0)
            spin->buffer[len - 1] = '\0';
        return 1;
    }
    if (key == '-' || key == '.' || (key >= '0' && key <= '9')) {
        const int len = int(strlen(spin->buffer));
        // The longest bound limits the typing, and the buffer does too: with 25 bytes the last
        // accepted index is 22, leaving room for the terminator at 23.
        if (len < EditLimit(spin) && len < TS_SPIN_BUFFER - 2) {
            spin->buffer[len] = char(key);
            spin->buffer[len + 1] = '\0';
        }
        return 1;
    }
    return 0;
}

static void SpinOnMouse(TextWidget *w, int column, int, KeyCode)
{
    SpinControl *spin = AsSpin(w);
    if (spin->editing)
        return;
    // The two columns at each end are the arrows; a click between them changes nothing.
    if (column < w->x + 2)
        Step(spin, -1);
    else if (column >= w->x + w->width - 2)
        Step(spin, 1);
}

static void SpinOnFocus(TextWidget *w, int focused)
{
    SpinControl *spin = AsSpin(w);
    if (!focused && spin->editing)
        SpinCommit(spin);
}

// The text buffer lies inside the struct and the variable is the caller's, so there is nothing
// extra to free.
static const WidgetClass spin_class = {
    TS_FocusableAlways, SpinMeasure, SpinPaint, SpinOnKey, TS_FreeNothing, SpinOnMouse,
    nullptr, SpinOnFocus,
};

static SpinControl *NewSpin(int kind, void *variable, float step)
{
    SpinControl *spin = static_cast<SpinControl *>(TS_WidgetAlloc(sizeof(SpinControl), &spin_class));
    spin->kind = kind;
    spin->variable = variable;
    spin->step = step;
    spin->buffer_size = TS_SPIN_BUFFER;
    return spin;
}

SpinControl *TS_IntSpinCreate(int *variable, int minimum, int maximum)
{
    SpinControl *spin = NewSpin(TS_SPIN_INT, variable, 1);
    spin->int_min = minimum;
    spin->int_max = maximum;
    return spin;
}

SpinControl *TS_FloatSpinCreate(float *variable, float minimum, float maximum)
{
    SpinControl *spin = NewSpin(TS_SPIN_FLOAT, variable, 0.1f);
    spin->float_min = minimum;
    spin->float_max = maximum;
    return spin;
}
