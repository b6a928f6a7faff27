// Buttons, check boxes, radio buttons, dropdown lists and conditional widgets.
#include "ts_button.h"

#include <cstdlib>
#include <cstring>

#include "ts_draw.h"
#include "ts_screen.h"
#include "ts_table.h"
#include "ts_window.h"

// Gives the widget its own text, so the caller's string may go away after the call. Null becomes
// an empty string, which spares the measure, paint and free functions a null test.
static char *Copy(const char *text)
{
    char *copy = strdup(text != nullptr ? text : "");
    if (copy == nullptr)
        abort();
    return copy;
}

// Widths are counted in characters, not bytes, because TS_PaintText moves one column for each
// decoded character.
static int Len(const char *text)
{
    return int(TS_Utf8Length(text));
}

// Button.

static void ButtonMeasure(TextWidget *w)
{
    w->width = Len(reinterpret_cast<Button *>(w)->label);
    w->height = 1;
}

// The blanks after the label carry the highlight over the full width, which can exceed the label's
// own. If the label is longer than the width, the count is negative and TS_PaintBlanks paints
// nothing.
static void ButtonPaint(TextWidget *w)
{
    Button *button = reinterpret_cast<Button *>(w);
    TS_WidgetHighlight(w);
    TS_PaintText(button->label);
    TS_PaintBlanks(w->width - Len(button->label));
}

static int ButtonOnKey(TextWidget *w, KeyCode key)
{
    if (key != KEY_ENTER)
        return 0;
    TS_Notify(w, "pressed");
    return 1;
}

static void ButtonOnMouse(TextWidget *w, int, int, KeyCode button)
{
    if (button == TS_MOUSE_LEFT)
        TS_Notify(w, "pressed");
}

static void ButtonFree(TextWidget *w)
{
    free(reinterpret_cast<Button *>(w)->label);
}

// Entries go by position: focusable, measure, paint, key, free, mouse, arrange, focus. A button
// has no child to place or to tell about focus, so the last two are null.
static const WidgetClass button_class = {
    TS_FocusableAlways, ButtonMeasure, ButtonPaint, ButtonOnKey, ButtonFree, ButtonOnMouse,
    nullptr, nullptr,
};

Button *TS_ButtonCreate(const char *label)
{
    Button *button = static_cast<Button *>(TS_WidgetAlloc(sizeof(Button), &button_class));
    button->label = Copy(label);
    return button;
}

Button *TS_ButtonCreateWithAction(const char *label, SignalCallback callback, void *user)
{
    Button *button = TS_ButtonCreate(label);
    TS_Subscribe(&button->widget, "pressed", callback, user);
    return button;
}

// The old text is freed before the new one is copied, so label must not point into the button's
// current label. The width follows at the next measure.
void TS_ButtonSetText(Button *button, const char *label)
{
    free(button->label);
    button->label = Copy(label);
}

// Check box.

static void MarkedMeasure(TextWidget *w, const char *label)
{
    w->width = Len(label) + 5;
    w->height = 1;
}

// Paints four columns: bracket, mark, bracket and space. The mark goes out as a raw byte, which
// TS_EmitChar draws as a glyph since it treats only 8 and 10 as controls. The caller's colours are
// put back for the label.
static void PaintMark(bool marked)
{
    SavedColors saved;
    TS_ColorsGet(&saved);
    TS_SetForeground(11);
    TS_PaintText("(");
    TS_SetForeground(15);
    TS_PaintRawText(marked ? "\x07" : " ");
    TS_SetForeground(11);
    TS_PaintText(") ");
    TS_ColorsSet(&saved);
}

static void CheckBoxMeasure(TextWidget *w)
{
    MarkedMeasure(w, reinterpret_cast<CheckBox *>(w)->label);
}

static void CheckBoxPaint(TextWidget *w)
{
    CheckBox *box = reinterpret_cast<CheckBox *>(w);
    // Any nonzero variable counts as on, and inverted flips the result: a variable of 5 marks a
    // plain box but leaves an inverted one empty. Painting this before the highlight keeps the
    // highlight to the label.
    PaintMark((*box->variable != 0) != (box->inverted != 0));
    TS_WidgetHighlight(w);
    TS_PaintText(box->label);
    TS_PaintBlanks(w->width - 4 - Len(box->label));
}

// Stores only 0 or 1, so a variable of 5 becomes 0 and then 1. The signal comes after the store,
// so a listener already reads the new value.
static void CheckBoxToggle(TextWidget *w)
{
    CheckBox *box = reinterpret_cast<CheckBox *>(w);
    *box->variable = *box->variable == 0 ? 1 : 0;
    TS_Notify(w, "changed");
}

static int CheckBoxOnKey(TextWidget *w, KeyCode key)
{
    if (key != KEY_ENTER && key != ' ')
        return 0;
    CheckBoxToggle(w);
    return 1;
}

static void CheckBoxOnMouse(TextWidget *w, int, int, KeyCode button)
{
    if (button == TS_MOUSE_LEFT)
        CheckBoxToggle(w);
}

static void CheckBoxFree(TextWidget *w)
{
    free(reinterpret_cast<CheckBox *>(w)->label);
}

static const WidgetClass checkbox_class = {
    TS_FocusableAlways, CheckBoxMeasure, CheckBoxPaint, CheckBoxOnKey, CheckBoxFree,
    CheckBoxOnMouse, nullptr, nullptr,
};

CheckBox *TS_CheckBoxCreate(const char *label, int *variable)
{
    CheckBox *box = static_cast<CheckBox *>(TS_WidgetAlloc(sizeof(CheckBox), &checkbox_class));
    box->label = Copy(label);
    box->variable = variable;
    return box;
}

CheckBox *TS_InvertedCheckBoxCreate(const char *label, int *variable)
{
    CheckBox *box = TS_CheckBoxCreate(label, variable);
    box->inverted = 1;
    return box;
}

// Radio button.

static void RadioMeasure(TextWidget *w)
{
    MarkedMeasure(w, reinterpret_cast<RadioButton *>(w)->label);
}

// Radio buttons form a group only by sharing a variable. Each compares it with its own value when
// painted, so choosing one unmarks the others at their next paint.
static void RadioPaint(TextWidget *w)
{
    RadioButton *radio = reinterpret_cast<RadioButton *>(w);
    PaintMark(*radio->variable == radio->value);
    TS_WidgetHighlight(w);
    TS_PaintText(radio->label);
    TS_PaintBlanks(w->width - 5 - Len(radio->label));
}

// Choosing the button that is already selected sends no signal, though RadioOnKey still reports
// the key as used.
static void RadioSelect(TextWidget *w)
{
    RadioButton *radio = reinterpret_cast<RadioButton *>(w);
    if (*radio->variable == radio->value)
        return;
    *radio->variable = radio->value;
    TS_Notify(w, "selected");
}

static int RadioOnKey(TextWidget *w, KeyCode key)
{
    if (key != KEY_ENTER && key != ' ')
        return 0;
    RadioSelect(w);
    return 1;
}

static void RadioOnMouse(TextWidget *w, int, int, KeyCode button)
{
    if (button == TS_MOUSE_LEFT)
        RadioSelect(w);
}

static void RadioFree(TextWidget *w)
{
    free(reinterpret_cast<RadioButton *>(w)->label);
}

static const WidgetClass radio_class = {
    TS_FocusableAlways, RadioMeasure, RadioPaint, RadioOnKey, RadioFree, RadioOnMouse,
    nullptr, nullptr,
};

RadioButton *TS_RadioButtonCreate(const char *label, int *variable, int value)
{
    RadioButton *radio = static_cast<RadioButton *>(TS_WidgetAlloc(sizeof(RadioButton), &radio_class));
    radio->label = Copy(label);
    radio->variable = variable;
    radio->value = value;
    return radio;
}

void TS_RadioButtonSetText(RadioButton *radio, const char *label)
{
    free(radio->label);
    radio->label = Copy(label);
}

// Dropdown list.

static const char *DropDownText(DropDownList *list)
{
    const int v = *list->variable;
    // The variable belongs to the caller and may hold anything; with three labels, -1 and 3 both
    // show as question marks instead of indexing past the array.
    return v >= 0 && v < list->count ? list->labels[v] : "???";
}

// Takes the widest label, not the current one, so the layout does not shift when another entry is
// chosen.
static void DropDownMeasure(TextWidget *w)
{
    DropDownList *list = reinterpret_cast<DropDownList *>(w);
    w->width = 0;
    for (int i = 0; i < list->count; i++)
        if (Len(list->labels[i]) > w->width)
            w->width = Len(list->labels[i]);
    w->height = 1;
}

static void DropDownPaint(TextWidget *w)
{
    DropDownList *list = reinterpret_cast<DropDownList *>(w);
    TS_WidgetHighlight(w);
    const char *text = DropDownText(list);
    TS_PaintText(text);
    TS_PaintBlanks(w->width - Len(text));
}

// What one selector button needs when pressed. Each button has its own heap copy, which lives
// until the window sends "closed".
struct SelectorChoice {
    TextWindow   *window;
    DropDownList *list;
    int           index;
};

// Closing must come last, because it frees choice. The variable is set before the signal so that
// listeners see the new index, and picking the current entry again still sends "changed".
static void SelectorPressed(TextWidget *, void *user)
{
    SelectorChoice *choice = static_cast<SelectorChoice *>(user);
    *choice->list->variable = choice->index;
    TS_Notify(&choice->list->widget, "changed");
    TS_WindowClose(choice->window);   // frees the choice through "closed"
}

static void FreeChoice(TextWidget *, void *user)
{
    free(user);
}

static int SelectorKey(TextWindow *window, KeyCode key, void *)
{
    if (key != KEY_ESCAPE)
        return 0;
    TS_WindowClose(window);
    return 1;
}

// A click outside the contents closes the selector and leaves the variable unchanged. Returning 0
// for the rest lets the click go on to the buttons.
static int SelectorMouse(TextWindow *window, int column, int row, KeyCode, void *)
{
    TextWidget *contents = TS_WindowWidget(window);
    if (column < contents->x || column > contents->x + contents->width
        || row < contents->y || row > contents->y + contents->height) {
        TS_WindowClose(window);
        return 1;
    }
    return 0;
}

void TS_DropDownOpenSelector(DropDownList *list)
{
    TextWindow *window = TS_WindowCreate(nullptr);
    for (int slot = 0; slot < 3; slot++)
        TS_WindowSetAction(window, slot, nullptr);
    const int c = *list->variable;
    // Raises the window so that the current entry comes level with the list: y 10 and entry 2 give
    // row 7. An index out of range centres the entries instead, so five of them at y 10 also give
    // 10 - 2 - 1 = 7. Near the bottom, y 22 with entry 0 of five gives 21, and as 21 + 5 reaches
    // 23, the row becomes 22 - 5 = 17.
    int r = c >= 0 && c < list->count ? list->widget.y - c - 1 : list->widget.y - list->count / 2 - 1;
    if (r <= 0)
        r = 1;
    else if (r + list->count >= 23)
        r = 22 - list->count;
    TS_WindowSetPosition(window, TS_ALIGN_LEFT, TS_ALIGN_TOP, list->widget.x - 2, r);
    for (int i = 0; i < list->count; i++) {
        SelectorChoice *choice = static_cast<SelectorChoice *>(malloc(sizeof(SelectorChoice)));
        if (choice == nullptr)
            abort();
        *choice = {window, list, i};
        Button *button = TS_ButtonCreateWithAction(list->labels[i], SelectorPressed, choice);
        // Tied to the window and not to the button, so every choice is freed however the window
        // closes: by a pick, Escape or an outside click.
        TS_Subscribe(TS_WindowWidget(window), "closed", FreeChoice, choice);
        TS_TableAdd(&window->table, &button->widget);
        if (i == c)
            TS_TableFocusOn(&window->table, &button->widget);
    }
    TS_WindowSetKeyListener(window, SelectorKey, nullptr);
    TS_WindowSetMouseListener(window, SelectorMouse, nullptr);
}

static int DropDownOnKey(TextWidget *w, KeyCode key)
{
    if (key != KEY_ENTER)
        return 0;
    TS_DropDownOpenSelector(reinterpret_cast<DropDownList *>(w));
    return 1;
}

static void DropDownOnMouse(TextWidget *w, int, int, KeyCode button)
{
    if (button == TS_MOUSE_LEFT)
        TS_DropDownOpenSelector(reinterpret_cast<DropDownList *>(w));
}

// The labels stay the caller's and must outlive the list, so there is nothing to free here.
static const WidgetClass dropdown_class = {
    TS_FocusableAlways, DropDownMeasure, DropDownPaint, DropDownOnKey, TS_FreeNothing,
    DropDownOnMouse, nullptr, nullptr,
};

DropDownList *TS_DropDownCreate(int *variable, const char *const *labels, int count)
{
    DropDownList *list = static_cast<DropDownList *>(TS_WidgetAlloc(sizeof(DropDownList), &dropdown_class));
    list->variable = variable;
    list->labels = labels;
    list->count = count;
    return list;
}

// Conditional widget: the variable is read at every call, so the child
// shows or vanishes at the next layout.

static Conditional *AsConditional(TextWidget *w)
{
    return reinterpret_cast<Conditional *>(w);
}

static bool Shown(TextWidget *w)
{
    Conditional *c = AsConditional(w);
    return *c->variable == c->value;
}

static int ConditionalFocusable(TextWidget *w)
{
    return Shown(w) ? TS_WidgetFocusable(AsConditional(w)->child) : 0;
}

// A hidden child takes no space at all. A shown one must be measured first, since its size is
// copied.
static void ConditionalMeasure(TextWidget *w)
{
    if (Shown(w)) {
        TextWidget *child = AsConditional(w)->child;
        TS_WidgetMeasure(child);
        w->width = child->width;
        w->height = child->height;
    } else {
        w->width = w->height = 0;
    }
}

static void ConditionalPaint(TextWidget *w)
{
    if (Shown(w))
        TS_WidgetPaint(AsConditional(w)->child);
}

static int ConditionalOnKey(TextWidget *w, KeyCode key)
{
    return Shown(w) ? TS_WidgetOnKey(AsConditional(w)->child, key) : 0;
}

// The child is owned and is freed whether or not it is shown at that moment.
static void ConditionalFree(TextWidget *w)
{
    TS_WidgetFree(AsConditional(w)->child);
}

static void ConditionalOnMouse(TextWidget *w, int column, int row, KeyCode button)
{
    if (Shown(w))
        TS_WidgetOnMouse(AsConditional(w)->child, column, row, button);
}

// Hands down the position and then arranges the child, so nested widgets get theirs in turn. The
// child keeps the size from its own measure.
static void ConditionalArrange(TextWidget *w)
{
    if (!Shown(w))
        return;
    TextWidget *child = AsConditional(w)->child;
    child->x = w->x;
    child->y = w->y;
    TS_WidgetArrange(child);
}

static void ConditionalOnFocus(TextWidget *w, int focused)
{
    if (Shown(w))
        TS_WidgetSetFocused(AsConditional(w)->child, focused);
}

static const WidgetClass conditional_class = {
    ConditionalFocusable, ConditionalMeasure, ConditionalPaint, ConditionalOnKey,
    ConditionalFree, ConditionalOnMouse, ConditionalArrange, ConditionalOnFocus,
};

Conditional *TS_ConditionalCreate(int *variable, int value, TextWidget *child)
{
    Conditional *c = static_cast<Conditional *>(TS_WidgetAlloc(sizeof(Conditional), &conditional_class));
    c->variable = variable;
    c->value = value;
    c->child = child;
    child->parent = &c->widget;
    return c;
}

// Decides once, at creation, where a conditional widget decides at every call. With flag 0 the
// widget is freed at once, so the caller must go on with the returned pointer only; the empty
// strut takes its place in the layout.
TextWidget *TS_WidgetOrStrut(int flag, TextWidget *widget)
{
    if (flag)
        return widget;
    TS_WidgetFree(widget);
    return &TS_StrutCreate(0, 0)->widget;
}
