// The keyboard screens and the key capture widget.
#include <cstring>

#include "am_map.h"
#include "ct_chat.h"
#include "g_demo.h"
#include "g_input.h"
#include "i_input.h"
#include "i_joystick.h"
#include "i_video.h"
#include "m_config.h"
#include "m_menu.h"
#include "m_misc.h"
#include "setup.h"
#include "st_cheat.h"

// The widget has to stay the first member, because the handlers cast the TextWidget pointer they
// receive back to KeyInput.
struct KeyInput {
    TextWidget widget;
    // The edited setting itself, not a copy, so a new key takes effect at once; 0 means no key.
    int       *variable;
    // Set when a capture starts and read when the key arrives.
    int        check_conflicts;
};

// Backs the check box of the keyboard window. It is static because the box keeps its address after
// the function that opens the window has returned.
static int alwaysRun;


// Finds a key setting's storage by name, or null when the name is unknown or not bound in this
// run. The cast means that only names of int settings may be passed.
static int *KeyVariable(const char *name)
{
    ConfigVariable *v = M_LookupSetting(name);
    return v && v->bound ? static_cast<int *>(v->location) : nullptr;
}

// Keys within one of these groups must differ from each other, while keys of different groups may
// share a code. Each list ends with nullptr, which the loops in ClearKeyConflicts depend on.
static const char *const gameControls[] = {
    "key_left", "key_right", "key_up", "key_down", "key_strafeleft", "key_straferight", "key_fire",
    "key_use", "key_strafe", "key_speed", "key_flyup", "key_flydown", "key_flycenter", "key_lookup",
    "key_lookdown", "key_lookcenter", "key_invleft", "key_invright", "key_useartifact", "key_pause",
    "key_weapon1", "key_weapon2", "key_weapon3", "key_weapon4", "key_weapon5", "key_weapon6",
    "key_weapon7", "key_weapon8", "key_arti_quartz", "key_arti_urn", "key_arti_bomb", "key_arti_tome",
    "key_arti_ring", "key_arti_chaosdevice", "key_arti_shadowsphere", "key_arti_wings", "key_arti_torch",
    "key_arti_morph", "key_prevweapon", "key_nextweapon", nullptr};
static const char *const menuNavigation[] = {
    "key_menu_activate", "key_menu_up", "key_menu_down", "key_menu_left", "key_menu_right",
    "key_menu_back", "key_menu_forward", nullptr};
static const char *const shortcutKeys[] = {
    "key_menu_help", "key_menu_save", "key_menu_load", "key_menu_volume", "key_menu_detail",
    "key_menu_qsave", "key_menu_endgame", "key_menu_messages", "key_spy", "key_menu_qload",
    "key_menu_quit", "key_menu_gamma", "key_menu_incscreen", "key_menu_decscreen",
    "key_menu_screenshot", "key_message_refresh", "key_multi_msg", "key_multi_msgplayer1",
    "key_multi_msgplayer2", "key_multi_msgplayer3", "key_multi_msgplayer4", nullptr};
static const char *const automapKeys[] = {
    "key_map_north", "key_map_south", "key_map_east", "key_map_west", "key_map_zoomin",
    "key_map_zoomout", "key_map_toggle", "key_map_maxzoom", "key_map_follow", "key_map_grid",
    "key_map_mark", "key_map_clearmark", nullptr};
// Repeats several names from shortcutKeys, so those keys are checked against both groups.
static const char *const productKeys[] = {
    "key_qel_menu", "key_qel_spectator", "key_qel_cameraup", "key_qel_cameradown", "key_qel_freeze",
    "key_qel_buddha", "key_qel_notarget", "key_qel_map_rotate", "key_qel_map_overlay",
    "key_qel_autorun", "key_qel_vilebomb", "key_qel_clearmax", "key_qel_movetomax", "key_qel_kowun",
    "key_qel_kozep", "key_qel_kotr", "key_qel_kobemy", "key_qel_kopi", "key_qel_nextlevel",
    "key_qel_reloadlevel", "key_qel_demospeed", "key_qel_limits", "key_qel_mlook", "key_menu_help",
    "key_menu_save", "key_menu_load", "key_menu_volume", "key_menu_detail", "key_menu_qsave",
    "key_menu_endgame", "key_menu_messages", "key_spy", "key_menu_qload", "key_menu_quit",
    "key_menu_gamma", nullptr};
static const char *const *const groupNames[5] = {gameControls, menuNavigation, shortcutKeys,
                                                  automapKeys, productKeys};

// Takes a newly set key away from other settings in each group that holds the changed one. If
// key_menu_save gets the code of key_qel_freeze, the latter becomes 0, as both are in productKeys;
// key_up and key_map_north share no group and may keep the same code. A setting in no group, such
// as key_menu_confirm, clears nothing.
static void ClearKeyConflicts(TextWidget *, void *user)
{
    int *variable = static_cast<int *>(user);
    for (const char *const *group : groupNames) {
        bool member = false;
        // The widget knows its setting only by address, so membership is found by comparing
        // addresses.
        for (const char *const *n = group; *n; n++)
            member |= KeyVariable(*n) == variable;
        if (!member)
            continue;
        for (const char *const *n = group; *n; n++) {
            int *other = KeyVariable(*n);
            // The setting itself is left out by address, otherwise it would match its own value
            // and be cleared.
            if (other && other != variable && *other == *variable)
                *other = 0;
        }
    }
}

// Receives the keys pressed while the prompt is open. Escape is not taken and leaves the setting
// unchanged, so it cannot be assigned as a key here.
static int KeyCaptureListener(TextWindow *window, KeyCode key, void *user)
{
    KeyInput *input = static_cast<KeyInput *>(user);
    if (key == KEY_ESCAPE)
        return 0;
    *input->variable = key;
    // The value is stored before this, because ClearKeyConflicts reads the new key through the
    // pointer.
    if (input->check_conflicts)
        TS_Notify(&input->widget, "set");
    TS_WindowClose(window);
    return 1;
}

static void RestoreKeyMode(TextWidget *, void *)
{
    TS_SetKeyMode(TS_KEY_NORMAL);
}

// Opens the prompt and passes the input along as the listener's user data. The chosen key comes
// later through KeyCaptureListener, so the setting is still the old one when this returns.
static void StartKeyCapture(KeyInput *input)
{
    // Decided as the capture begins: holding the modifier while pressing Enter or clicking lets
    // the new key be shared with another action.
    input->check_conflicts = !TS_ModifierDown(0);
    TextWindow *prompt = TS_MessageWindow(nullptr, "Press the new key...");
    TS_WindowSetKeyListener(prompt, KeyCaptureListener, input);
    // Tied to the closing of the prompt and not to the capture, so that normal key mode also
    // returns after a cancelled one.
    TS_Subscribe(TS_WindowWidget(prompt), "closed", RestoreKeyMode, nullptr);
    TS_SetKeyMode(TS_KEY_RAW);
}

static void KeyInputMeasure(TextWidget *w)
{
    w->width = 8;
    w->height = 1;
}

// Shows the live value on each paint, so a key cleared by a conflict in another row appears as
// "(none)" without any message to this widget.
static void KeyInputPaint(TextWidget *w)
{
    KeyInput *input = reinterpret_cast<KeyInput *>(w);
    char name[20];
    if (*input->variable == 0)
        TS_BoundedCopy(name, "(none)", sizeof(name));
    else
        TS_KeyName(*input->variable, name, sizeof(name));
    TS_WidgetHighlight(w);
    TS_SetForeground(15);
    TS_PaintText(name);
    // Fills up to the 8 columns set in KeyInputMeasure, so a shorter name leaves nothing of a
    // longer one behind. The length is counted in characters, since a UTF-8 name can have more
    // bytes than columns.
    TS_PaintBlanks(8 - (int)TS_Utf8Length(name));
}

static int KeyInputOnKey(TextWidget *w, KeyCode key)
{
    KeyInput *input = reinterpret_cast<KeyInput *>(w);
    if (key == KEY_ENTER) {
        StartKeyCapture(input);
        return 1;
    }
    // Clears the setting directly without the "set" signal, as an empty key can conflict with
    // nothing.
    if (key == KEY_BACKSPACE || key == KEY_DELETE)
        *input->variable = 0;
    return 0;
}

static void KeyInputOnMouse(TextWidget *w, int, int, KeyCode button)
{
    if (button == TS_MOUSE_LEFT)
        StartKeyCapture(reinterpret_cast<KeyInput *>(w));
}

// Nothing to free: the input only points to the setting and does not own it.
static const WidgetClass keyInputClass = {
    TS_FocusableAlways, KeyInputMeasure, KeyInputPaint, KeyInputOnKey, TS_FreeNothing,
    KeyInputOnMouse, nullptr, nullptr,
};

// The variable has to outlive the widget, which writes through the pointer for as long as its
// window is open.
TextWidget *SETUP_KeyInputCreate(int *variable)
{
    KeyInput *input = static_cast<KeyInput *>(TS_WidgetAlloc(sizeof(KeyInput), &keyInputClass));
    input->variable = variable;
    // The handler gets the variable as its user data, so it needs nothing from the widget.
    // StartKeyCapture decides whether the signal is sent at all.
    TS_Subscribe(&input->widget, "set", ClearKeyConflicts, variable);
    return &input->widget;
}

//
// Windows
//

struct KeyRow {
    const char *label;      // nullptr: a section title
    const char *variable;   // the section's title for a section row
};

// Puts a title on a row of its own, with a blank line before it unless it opens the table.
static void AddSection(TableWidget *table, const char *title, bool first)
{
    if (!first) {
        TS_TableAdd(table, &TS_StrutCreate(0, 1)->widget);
        TS_TableAdd(table, TS_CELL_NEXT_ROW);
    }
    char text[64];
    M_FormatBounded(text, sizeof(text), " - %s - ", title);
    TS_TableAdd(table, &TS_LabelCreate(text)->widget);
    // Ends the row after the title, so that the next label starts in the first column and its key
    // lands in the second.
    TS_TableAdd(table, TS_CELL_NEXT_ROW);
}

// Builds a two-column table from rows: a null label makes a section title, other rows a label and
// a key input. Section titles stay even if all keys below them are left out.
static void AddKeyRows(TableWidget *table, const KeyRow *rows, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        if (!rows[i].label) {
            AddSection(table, rows[i].variable, i == 0);
            continue;
        }
        int *v = KeyVariable(rows[i].variable);
        if (!v)
            continue;   // a key of the other game
        TS_TableAdd(table, &TS_LabelCreate(rows[i].label)->widget);
        TS_TableAdd(table, SETUP_KeyInputCreate(v));
    }
}

// Fills exactly one row of the five-column table: label, key, gap, label, key. It takes addresses
// directly, so unlike AddKeyRows it has no case for a setting that is not bound.
static void AddKeyPair(TableWidget *table, const char *l1, int *v1, const char *l2, int *v2)
{
    TS_TableAddList(table, &TS_LabelCreate(l1)->widget, SETUP_KeyInputCreate(v1), TS_CELL_EMPTY,
                    &TS_LabelCreate(l2)->widget, SETUP_KeyInputCreate(v2), nullptr);
}

// The check box is only a view of joyb_speed, so each change is written back as 29 for on and 0
// for off.
static void AlwaysRunChanged(TextWidget *, void *)
{
    joyb_speed = alwaysRun ? 29 : 0;
}

static void OpenOtherKeysWindow(TextWidget *, void *);
static void OpenExtraKeysWindow(TextWidget *, void *);

void SETUP_OpenKeyboardWindow(TextWidget *, void *)
{
    // Read afresh at each opening, since joyb_speed may have changed elsewhere. A value of 20 or
    // more counts as on, so the 29 written by AlwaysRunChanged shows as ticked and a value of 2
    // does not.
    alwaysRun = joyb_speed >= 20;
    TextWindow *window = TS_WindowCreate("Keyboard configuration");
    SETUP_SetHelpPage(window, "/setup-keyboard");
    TableWidget *t = &window->table;
    TS_TableSetColumnCount(t, 5);
    TS_TableSetColumnWidths(t, 15, 8, 2, 15, 8);
    TS_TableAdd(t, &TS_SeparatorCreate("Movement")->widget);
    AddKeyPair(t, "Move Forward", &key_up, "Strafe Left", &key_strafeleft);
    AddKeyPair(t, "Move Backward", &key_down, "Strafe Right", &key_straferight);
    AddKeyPair(t, "Turn Left", &key_left, "Speed On", &key_speed);
    AddKeyPair(t, "Turn Right", &key_right, "Strafe On", &key_strafe);
    TS_TableAdd(t, &TS_SeparatorCreate("Action")->widget);
    AddKeyPair(t, "Fire/Attack", &key_fire, "Use", &key_use);
    // Each button spans a label and a key column, with the empty cell on the gap between them,
    // which adds up to the five columns.
    TS_TableAddList(t, &TS_ButtonCreateWithAction("More controls...", OpenExtraKeysWindow, nullptr)->widget,
                    TS_CELL_SPAN_RIGHT, TS_CELL_EMPTY,
                    &TS_ButtonCreateWithAction("Other keys...", OpenOtherKeysWindow, nullptr)->widget,
                    TS_CELL_SPAN_RIGHT, nullptr);
    TS_TableAdd(t, &TS_SeparatorCreate("Misc.")->widget);
    CheckBox *run = TS_CheckBoxCreate("Always run", &alwaysRun);
    TS_Subscribe(&run->widget, "changed", AlwaysRunChanged, nullptr);
    TS_TableAdd(t, &run->widget);
    TS_TableAdd(t, TS_CELL_NEXT_ROW);
    // An inverted box, because its label names the opposite of what the variable switches on.
    TS_TableAdd(t, &TS_InvertedCheckBoxCreate("Use native keyboard mapping", &vanilla_keyboard_mapping)->widget);
    TS_TableAdd(t, TS_CELL_NEXT_ROW);
    // The test action needs the game program, so it is offered only when that can be started.
    if (SETUP_GameIsLaunchable())
        TS_WindowSetAction(window, TS_ACTION_CENTER, &SETUP_CreateTestAction()->widget);
}

// A null label starts a section. key_menu_confirm, key_menu_abort and key_demo_quit are listed
// here but in none of the conflict groups, so setting them clears no other key.
static const KeyRow otherKeys[] = {
    {nullptr, "Menu navigation"},
    {"Activate menu", "key_menu_activate"}, {"Move cursor up", "key_menu_up"},
    {"Move cursor down", "key_menu_down"}, {"Move slider left", "key_menu_left"},
    {"Move slider right", "key_menu_right"}, {"Go to previous menu", "key_menu_back"},
    {"Activate menu item", "key_menu_forward"}, {"Confirm action", "key_menu_confirm"},
    {"Cancel action", "key_menu_abort"},
    {nullptr, "Shortcut keys"},
    {"Pause game", "key_pause"}, {"Help screen", "key_menu_help"}, {"Save game", "key_menu_save"},
    {"Load game", "key_menu_load"}, {"Sound volume", "key_menu_volume"},
    {"Toggle detail", "key_menu_detail"}, {"Quick save", "key_menu_qsave"},
    {"End game", "key_menu_endgame"}, {"Toggle messages", "key_menu_messages"},
    {"Quick load", "key_menu_qload"}, {"Quit game", "key_menu_quit"},
    {"Toggle gamma", "key_menu_gamma"}, {"Multiplayer spy", "key_spy"},
    {"Increase screen size", "key_menu_incscreen"}, {"Decrease screen size", "key_menu_decscreen"},
    {"Save a screenshot", "key_menu_screenshot"}, {"Display last message", "key_message_refresh"},
    {"Finish recording demo", "key_demo_quit"},
    {nullptr, "Map"},
    {"Toggle map", "key_map_toggle"}, {"Zoom in", "key_map_zoomin"}, {"Zoom out", "key_map_zoomout"},
    {"Maximum zoom out", "key_map_maxzoom"}, {"Follow mode", "key_map_follow"},
    {"Pan north", "key_map_north"}, {"Pan south", "key_map_south"}, {"Pan east", "key_map_east"},
    {"Pan west", "key_map_west"}, {"Toggle grid", "key_map_grid"}, {"Mark location", "key_map_mark"},
    {"Clear all marks", "key_map_clearmark"},
    {nullptr, "Multiplayer"},
    {"Send message", "key_multi_msg"}, {"- to player 1", "key_multi_msgplayer1"},
    {"- to player 2", "key_multi_msgplayer2"}, {"- to player 3", "key_multi_msgplayer3"},
    {"- to player 4", "key_multi_msgplayer4"},
};

static void OpenOtherKeysWindow(TextWidget *, void *)
{
    TextWindow *window = TS_WindowCreate("Other keys");
    SETUP_SetHelpPage(window, "/setup-keyboard");
    TableWidget *table = TS_TableCreate(2);
    TS_TableSetColumnWidths(table, 25, 9);
    AddKeyRows(table, otherKeys, sizeof(otherKeys) / sizeof(otherKeys[0]));
    // The list is much longer than the window, so it scrolls in a pane 13 lines high.
    TS_TableAdd(&window->table, &TS_ScrollPaneCreate(0, 13, &table->widget)->widget);
}

// Rows for mission 6 only. These settings are bound by M_RegisterWyrdaneKeys; without that
// AddKeyRows would leave only the section titles.
static const KeyRow wyrdaneKeys[] = {
    {nullptr, "View"},
    {"Look up", "key_lookup"}, {"Look down", "key_lookdown"}, {"Center view", "key_lookcenter"},
    {nullptr, "Flying"},
    {"Fly up", "key_flyup"}, {"Fly down", "key_flydown"}, {"Fly center", "key_flycenter"},
    {nullptr, "Inventory"},
    {"Inventory left", "key_invleft"}, {"Inventory right", "key_invright"},
    {"Use artifact", "key_useartifact"},
    {nullptr, "Artifacts"},
    {"Quartz Flask", "key_arti_quartz"}, {"Mystic Urn", "key_arti_urn"}, {"Timebomb", "key_arti_bomb"},
    {"Tome of Power", "key_arti_tome"}, {"Ring of Invincibility ", "key_arti_ring"},
    {"Chaos Device", "key_arti_chaosdevice"}, {"Shadowsphere", "key_arti_shadowsphere"},
    {"Wings of Wrath", "key_arti_wings"}, {"Torch", "key_arti_torch"}, {"Morph Ovum", "key_arti_morph"},
};

static const KeyRow weaponKeys[] = {
    {nullptr, "Weapons"},
    {"Weapon 1", "key_weapon1"}, {"Weapon 2", "key_weapon2"}, {"Weapon 3", "key_weapon3"},
    {"Weapon 4", "key_weapon4"}, {"Weapon 5", "key_weapon5"}, {"Weapon 6", "key_weapon6"},
    {"Weapon 7", "key_weapon7"}, {"Weapon 8", "key_weapon8"},
    {"Previous weapon", "key_prevweapon"}, {"Next weapon", "key_nextweapon"},
};

// The weapon keys appear for every game; mission 6 gets its own keys above them, and its longer
// list needs a scroll pane.
static void OpenExtraKeysWindow(TextWidget *, void *)
{
    TextWindow *window = TS_WindowCreate("Extra keyboard controls");
    SETUP_SetHelpPage(window, "/setup-keyboard");
    TableWidget *table = TS_TableCreate(2);
    TS_TableSetColumnWidths(table, 21, 9);
    if (setupMission == 6) {
        AddKeyRows(table, wyrdaneKeys, sizeof(wyrdaneKeys) / sizeof(wyrdaneKeys[0]));
        // Added by hand, because AddKeyRows puts no blank line before the first title of the list
        // it is given.
        TS_TableAdd(table, &TS_StrutCreate(0, 1)->widget);
        TS_TableAdd(table, TS_CELL_NEXT_ROW);
        AddKeyRows(table, weaponKeys, sizeof(weaponKeys) / sizeof(weaponKeys[0]));
        TS_TableAdd(&window->table, &TS_ScrollPaneCreate(0, 13, &table->widget)->widget);
    } else {
        AddKeyRows(table, weaponKeys, sizeof(weaponKeys) / sizeof(weaponKeys[0]));
        TS_TableAdd(&window->table, &table->widget);
    }
}

// Collects the rows at run time because they depend on the game, then hands them to AddKeyRows.
// The vector may go when the function returns: the key inputs hold addresses of settings, not of
// rows.
void SETUP_OpenQelKeysWindow(TextWidget *, void *)
{
    bool wyrdane = setupMission == 6;
    std::vector<KeyRow> rows = {
        {nullptr, "Main functions"},
        {"QEL Control Menu", "key_qel_menu"}, {"Restart level/demo", "key_qel_reloadlevel"},
        {"Go to next level", "key_qel_nextlevel"}, {"Demo fast-forward", "key_qel_demospeed"},
        {nullptr, "Game modes"},
        {"Spectator mode", "key_qel_spectator"}, {"- move camera up", "key_qel_cameraup"},
        {"- move camera down", "key_qel_cameradown"}, {"Freeze mode", "key_qel_freeze"},
        {"Buddha mode", "key_qel_buddha"}, {"Notarget mode", "key_qel_notarget"},
        {nullptr, "Movement"},
        {"Always run", "key_qel_autorun"}, {"Arch-Vile jump", "key_qel_vilebomb"},
    };
    if (wyrdane)
        rows.push_back({"Mouse look", "key_qel_mlook"});
    rows.push_back({nullptr, "Visplanes MAX value"});
    rows.push_back({"Clear MAX value", "key_qel_clearmax"});
    rows.push_back({"Move to MAX value", "key_qel_movetomax"});
    rows.push_back({nullptr, "Cheat shortcuts"});
    if (wyrdane) {
        // Only the labels differ from the other branch: BRASTOL sets the same key_qel_kowun that
        // KOWUN does. key_qel_kozep gets no row here.
        rows.insert(rows.end(), {{"BRASTOL", "key_qel_kowun"}, {"FENTU", "key_qel_kotr"},
                                 {"GLOMP", "key_qel_kobemy"}, {"TOZRIL", "key_qel_kopi"}});
    } else {
        rows.insert(rows.end(), {{"KOWUN", "key_qel_kowun"}, {"KOZEP", "key_qel_kozep"},
                                 {"KOTR", "key_qel_kotr"}, {"KOBEMY", "key_qel_kobemy"},
                                 {"KOPI", "key_qel_kopi"}});
        rows.push_back({nullptr, "Automap"});
        rows.push_back({"Rotate mode", "key_qel_map_rotate"});
        rows.push_back({"Overlay mode", "key_qel_map_overlay"});
    }
    rows.push_back({nullptr, "Static engine limits"});
    rows.push_back({"Toggle limits", "key_qel_limits"});

    TextWindow *window = TS_WindowCreate("QEL-Specific controls");
    SETUP_SetHelpPage(window, "/setup-keyboard");
    TableWidget *table = TS_TableCreate(2);
    TS_TableSetColumnWidths(table, 19, 3);
    // The row count comes from the vector, so a row added above needs no other change. A new key
    // should also join productKeys if it is to take part in the conflict check.
    AddKeyRows(table, rows.data(), rows.size());
    TS_TableAdd(&window->table, &TS_ScrollPaneCreate(0, 10, &table->widget)->widget);
}
