// The start, level warp, join and multiplayer configuration screens, and
// the arguments of those launches.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ct_chat.h"
#include "m_config.h"
#include "m_misc.h"
#include "net_defs.h"
#include "net_io.h"
#include "net_query.h"
#include "net_server.h"
#include "net_start.h"
#include "setup.h"

// Builds the setup program's screens for starting, warping into, joining and finding games, and
// turns the choices made there into a response file for the game. The widgets write to the shared
// launch settings or to heap texts beside them, and SyncTexts copies those texts into the settings
// before any arguments are written. Both kinds of launch end in FinishLaunch, which may refuse,
// and otherwise saves, runs the game and exits. The server browser fills its table from a loop
// timer that polls the network query, and a pressed row puts its address back into the join
// settings.
LaunchSettings launch;

// Assigning a fresh object first clears every setting, so only the defaults that differ need a
// line below. The heap texts behind the text boxes are not touched here.
void SETUP_ResetLaunchSettings()
{
    launch = LaunchSettings();
    // The skill is a zero-based index into the five skill labels, so 2 shows "Bring it on." and is
    // written as "-skill 3".
    launch.skill = 2;
    // Kind 1 warps by map number alone (MAP07), kind 0 by episode and map (E1M7).
    launch.warp_kind = 1;
    launch.warp_episode = 1;
    launch.warp_map = 1;
    launch.port = 2342;
}

// Its constructor gives the settings their defaults before main runs. It has to stay below launch,
// because objects in one source file are initialised in the order they are defined.
static struct LaunchStart {
    LaunchStart() { SETUP_ResetLaunchSettings(); }
} launchStart;

// Text boxes edit heap texts; these mirror the launch settings.
static char *extraTexts[10];
// A slot stays null until something gives it a text, so readers must allow for null.
static char *wadTexts[10];
// Owned here: SETUP_ServerChosen frees the old text and puts a new copy in its place.
static char *addressText;
// Index into offeredIwads, shared by the start and join windows, so a choice made in one carries
// over to the other. It is -1 until the first selector is built.
static int   iwadIndex = -1;
static const IwadInfo **offeredIwads;
static int   offeredCount;

// These two stand in when no IWAD is found, so a selector still has a row to show and a launch
// still has a name to pass.
static const IwadInfo fallbackVorn = {"vorn.wad", MISSION_VORN, MODE_REGISTERED, "Vorn"};
static const IwadInfo fallbackWyrdane = {"wyrdane.wad", MISSION_WYRDANE, MODE_RETAIL, "Wyrdane"};

// Must run before arguments are written, as LaunchGame and JoinServer do, or edits made in the
// text boxes would not reach the launch. Null becomes an empty string because a std::string cannot
// be built from a null pointer.
static void SyncTexts()
{
    for (int i = 0; i < 10; i++) {
        launch.extra[i] = extraTexts[i] ? extraTexts[i] : "";
        launch.wads[i] = wadTexts[i] ? wadTexts[i] : "";
    }
    launch.address = addressText ? addressText : "";
}

// Writes a single "-merge" followed by each file that is set, in slot order. The first loop looks
// ahead so that the option is left out altogether when every slot is empty.
static void AddWadLines(ResponseFile *rf)
{
    bool any = false;
    for (const std::string &w : launch.wads)
        any |= !w.empty();
    if (!any)
        return;
    SETUP_ResponseLine(rf, "-merge");
    for (const std::string &w : launch.wads)
        if (!w.empty())
            SETUP_ResponseValue(rf, nullptr, w.c_str());
}

// Passes on the filled parameter boxes in order and skips the blank ones.
static void AddExtraLines(ResponseFile *rf)
{
    for (const std::string &e : launch.extra)
        if (!e.empty())
            SETUP_ResponseWords(rf, e.c_str());
}

// Writes the arguments for a local game, and with server set also those for hosting one. It reads
// only launch, so the texts must have been synced beforehand.
void SETUP_WriteGameArgs(ResponseFile *rf, int server)
{
    char line[64];
    AddExtraLines(rf);
    if (!launch.iwad.empty())
        SETUP_ResponseValue(rf, "-iwad", launch.iwad.c_str());
    M_FormatBounded(line, sizeof(line), "-skill %i", launch.skill + 1);
    SETUP_ResponseLine(rf, line);
    if (launch.nomonsters)
        SETUP_ResponseLine(rf, "-nomonsters");
    if (launch.fast)
        SETUP_ResponseLine(rf, "-fast");
    if (launch.respawn)
        SETUP_ResponseLine(rf, "-respawn");
    // The kind decides how many numbers follow: E2M5 gives "-warp 2 5", while MAP17 gives "-warp
    // 17" and the episode is ignored.
    if (launch.warp_kind == 0)
        M_FormatBounded(line, sizeof(line), "-warp %i %i", launch.warp_episode, launch.warp_map);
    else
        M_FormatBounded(line, sizeof(line), "-warp %i", launch.warp_map);
    SETUP_ResponseLine(rf, line);
    if (server) {
        SETUP_ResponseLine(rf, "-server");
        M_FormatBounded(line, sizeof(line), "-port %i", launch.port);
        SETUP_ResponseLine(rf, line);
        // Co-operative is game type 0 and needs no option of its own.
        if (launch.game_type == 1)
            SETUP_ResponseLine(rf, "-deathmatch");
        else if (launch.game_type == 2)
            SETUP_ResponseLine(rf, "-altdeath");
        // A limit of zero or less means no time limit, so no option is written.
        if (launch.timer > 0) {
            M_FormatBounded(line, sizeof(line), "-timer %i", launch.timer);
            SETUP_ResponseLine(rf, line);
        }
        if (launch.privateserver)
            SETUP_ResponseLine(rf, "-privateserver");
    }
    AddWadLines(rf);
}

// Takes only the address, extra parameters, IWAD and added files from the settings. Skill, warp
// and monster options are not sent when joining.
void SETUP_WriteJoinArgs(ResponseFile *rf)
{
    SETUP_ResponseValue(rf, "-connect", launch.address.c_str());
    AddExtraLines(rf);
    if (!launch.iwad.empty())
        SETUP_ResponseValue(rf, "-iwad", launch.iwad.c_str());
    AddWadLines(rf);
}

// The refusal check comes after the command line is passed on and before the screen is closed, so
// a refused launch returns to the open setup screen with nothing saved here. The settings are
// saved before the game runs, since setup exits straight after it.
static void FinishLaunch(ResponseFile *rf)
{
    SETUP_PassCommandLine(rf);
    if (SETUP_RefuseLaunch(rf))
        return;
    TS_CloseScreen();
    M_SaveSettings();
    SETUP_RunGame(rf);
    SETUP_Exit(0);
}

static void LaunchGame(int server)
{
    SyncTexts();
    ResponseFile rf = {};
    SETUP_WriteGameArgs(&rf, server);
    FinishLaunch(&rf);
}

static void StartSinglePlayer(TextWidget *, void *) { LaunchGame(0); }
static void StartServer(TextWidget *, void *) { LaunchGame(1); }

static void JoinServer(TextWidget *, void *)
{
    SyncTexts();
    // Checked after SyncTexts, because the typed address reaches launch.address only there.
    if (launch.address.empty()) {
        TS_MessageWindow(nullptr, "Please enter a server address\nto connect to.");
        return;
    }
    ResponseFile rf = {};
    SETUP_WriteJoinArgs(&rf);
    FinishLaunch(&rf);
}

//
// IWAD selector, skill and warp
//

static const char *const vornSkills[] = {"Take it easy.", "Not too rough.", "Bring it on.", "Merciless.",
                                         "NIGHTMARE!"};
static const char *const gloamSkills[] = {"Soft and squishy", "A little sticky", "Heaps of goo",
                                          "Deep in the ooze", "DROWNING IN SLIME!"};
static const char *const wyrdaneSkills[] = {"Thou art but a babe", "Faint of heart", "Let them come",
                                            "Thou art a scourge of foes", "Ruin awaiteth thee"};
static const char *const gameTypes[] = {"Co-operative", "Deathmatch", "Deathmatch 2.0"};
static const char *iwadLabels[16];

static Button       *warpButton;
static DropDownList *skillList;

// Gives null when no selector has been built yet or the index lies outside the list, so callers
// must test the result.
static const IwadInfo *ChosenIwad()
{
    return offeredCount > 0 && iwadIndex >= 0 && iwadIndex < offeredCount ? offeredIwads[iwadIndex] : nullptr;
}

// The drop-down has already stored the new index when this runs; only the file name is left to
// copy.
static void IwadChosen(TextWidget *, void *)
{
    if (const IwadInfo *row = ChosenIwad())
        launch.iwad = row->name;
}

// Builds the list anew for each window and returns either a plain label, when there is one IWAD,
// or a drop-down. Only the drop-down sends "changed", which callers must allow for.
static TextWidget *CreateIwadSelector()
{
    // Static because offeredIwads goes on pointing at it after this method returns.
    static const IwadInfo *fallback[2];
    offeredIwads = SETUP_GameIwadList();
    offeredCount = 0;
    while (offeredIwads && offeredIwads[offeredCount])
        offeredCount++;
    if (offeredCount == 0) {
        fallback[0] = setupMission == 6 ? &fallbackWyrdane : &fallbackVorn;
        offeredIwads = fallback;
        offeredCount = 1;
    }
    // An index that still fits is kept, so reopening a window keeps the earlier choice; otherwise
    // the first row is taken.
    if (iwadIndex < 0 || iwadIndex >= offeredCount)
        iwadIndex = 0;
    // Set at once, since the user may launch without ever touching the selector.
    launch.iwad = offeredIwads[iwadIndex]->name;
    if (offeredCount == 1)
        return &TS_LabelCreate(offeredIwads[0]->description)->widget;
    for (int i = 0; i < offeredCount && i < 16; i++)
        iwadLabels[i] = offeredIwads[i]->description;
    DropDownList *list = TS_DropDownCreate(&iwadIndex, iwadLabels, offeredCount);
    TS_Subscribe(&list->widget, "changed", IwadChosen, nullptr);
    return &list->widget;
}

static void UpdateWarpLabel()
{
    char label[16];
    if (launch.warp_kind == 0)
        M_FormatBounded(label, sizeof(label), "E%iM%i", launch.warp_episode, launch.warp_map);
    else
        M_FormatBounded(label, sizeof(label), "MAP%02i", launch.warp_map);
    // Null while no start window is open.
    if (warpButton)
        TS_ButtonSetText(warpButton, label);
}

// Fits the warp settings and skill names to the chosen IWAD. OpenStartGameWindow also calls it
// directly with null arguments, which is fine because neither is used.
static void IwadChanged(TextWidget *, void *)
{
    const IwadInfo *row = ChosenIwad();
    if (!row)
        return;
    if (D_UsesEpisodes(row->mission)) {
        // The level goes back to the first one only when the warp kind changes. Going from MAP17
        // to an episode game gives E1M1, while moving between two episode games keeps E2M5 as it
        // was.
        if (launch.warp_kind == 1) {
            launch.warp_episode = 1;
            launch.warp_map = 1;
        }
        launch.warp_kind = 0;
    } else {
        if (launch.warp_kind != 1) {
            launch.warp_episode = 1;
            launch.warp_map = 1;
        }
        launch.warp_kind = 1;
    }
    UpdateWarpLabel();
    if (skillList)
        skillList->labels = strcmp(row->name, "gloam.wad") == 0 ? gloamSkills
                          : setupMission == 6                  ? wyrdaneSkills
                                                               : vornSkills;
}

static void MapChosen(TextWidget *, void *map)
{
    launch.warp_map = (int)(intptr_t)map;
    UpdateWarpLabel();
}

// Unpacks the episode and map that OpenLevelSelectWindow packed as episode * 10 + map: 37 gives
// E3M7. This works because maps there go no higher than 9.
static void EpisodeMapChosen(TextWidget *, void *value)
{
    launch.warp_episode = (int)(intptr_t)value / 10;
    launch.warp_map = (int)(intptr_t)value % 10;
    UpdateWarpLabel();
}

static void CloseLevelWindow(TextWidget *, void *window)
{
    TS_WindowClose(static_cast<TextWindow *>(window));
}

// Lays out one button per level the chosen IWAD allows, with empty cells for the others so that
// the grid keeps its shape. Each button both sets the level and closes the window.
static void OpenLevelSelectWindow(TextWidget *, void *)
{
    const IwadInfo *row = ChosenIwad();
    if (!row)
        return;
    TextWindow *window = TS_WindowCreate("Select level");
    TableWidget *t = &window->table;
    TextWidget *current = nullptr;
    if (launch.warp_kind == 1) {
        TS_TableSetColumnCount(t, 6);
        for (int i = 0; i < 60; i++) {
            // Cells are added row by row, but the numbers run down the columns. With six columns
            // of ten, i = 0 gives MAP01, i = 1 gives MAP11 and i = 6 gives MAP02.
            int map = (i % 6) * 10 + i / 6 + 1;
            if (!D_EpisodeMapAllowed(row->mission, row->mode, 1, map)) {
                TS_TableAdd(t, TS_CELL_EMPTY);
                continue;
            }
            char label[16];
            M_FormatBounded(label, sizeof(label), " MAP%02d ", map);
            Button *b = TS_ButtonCreateWithAction(label, MapChosen, (void *)(intptr_t)map);
            TS_Subscribe(&b->widget, "pressed", CloseLevelWindow, window);
            TS_TableAdd(t, &b->widget);
            if (map == launch.warp_map)
                current = &b->widget;
        }
    } else {
        int episodes = D_EpisodeCount(row->mission, row->mode);
        if (episodes > 0)
            TS_TableSetColumnCount(t, episodes);
        // One row per map and one column per episode. An episode count of zero adds no buttons and
        // leaves the column count alone.
        for (int map = 1; map <= 9 && episodes > 0; map++)
            for (int episode = 1; episode <= episodes; episode++) {
                if (!D_EpisodeMapAllowed(row->mission, row->mode, episode, map)) {
                    TS_TableAdd(t, TS_CELL_EMPTY);
                    continue;
                }
                char label[16];
                M_FormatBounded(label, sizeof(label), " E%dM%d ", episode, map);
                Button *b = TS_ButtonCreateWithAction(label, EpisodeMapChosen,
                                                      (void *)(intptr_t)(episode * 10 + map));
                TS_Subscribe(&b->widget, "pressed", CloseLevelWindow, window);
                TS_TableAdd(t, &b->widget);
                if (episode == launch.warp_episode && map == launch.warp_map)
                    current = &b->widget;
            }
    }
    // Stays null when the current level is not among the allowed ones, and the focus is then left
    // as it was.
    if (current)
        TS_TableFocusOn(t, current);
}

static void OpenAddWadsWindow(TextWidget *, void *)
{
    static const char *const extensions[] = {"wad", "lmp", "deh", nullptr};
    TextWindow *window = TS_WindowCreate("Add WADs");
    // The loop variable must be a reference: each selector is given the address of the array slot
    // itself, which has to outlive this method.
    for (char *&text : wadTexts)
        TS_TableAdd(&window->table, &TS_FileSelectCreate(&text, 60, "Select a WAD file", extensions)->widget);
}

static void OpenExtraParamsWindow(TextWidget *, void *)
{
    TextWindow *window = TS_WindowCreate("Extra command line parameters");
    // Taken by reference for the same reason as the WAD slots, as each box edits its own entry of
    // extraTexts.
    for (char *&text : extraTexts)
        TS_TableAdd(&window->table, &TS_TextInputCreate(&text, 70)->widget);
}

static WindowAction *AddWadsAction()
{
    WindowAction *action = TS_ActionCreate('w', "Add WADs");
    TS_Subscribe(&action->widget, "pressed", OpenAddWadsWindow, nullptr);
    return action;
}

// Shared by the level warp and multiplayer start screens; multiplayer adds the game type, time
// limit and server rows and picks which launch the start key runs. Most widgets write straight
// into launch, so they need no handler.
static void OpenStartGameWindow(const char *title, int multiplayer)
{
    TextWindow *window = TS_WindowCreate(title);
    SETUP_SetHelpPage(window, multiplayer ? "/setup-multi-start" : "/setup-level-warp");
    TableWidget *t = &window->table;
    TS_TableSetColumnCount(t, 2);
    TS_TableSetColumnWidths(t, 12, 6);
    TS_WindowSetAction(window, TS_ACTION_CENTER, &AddWadsAction()->widget);
    WindowAction *start = TS_ActionCreate(KEY_F10, "Start");
    TS_Subscribe(&start->widget, "pressed", multiplayer ? StartServer : StartSinglePlayer, nullptr);
    TS_WindowSetAction(window, TS_ACTION_RIGHT, &start->widget);

    TextWidget *selector = CreateIwadSelector();
    skillList = TS_DropDownCreate(&launch.skill, setupMission == 6 ? wyrdaneSkills : vornSkills, 5);
    warpButton = TS_ButtonCreateWithAction("", OpenLevelSelectWindow, nullptr);
    // Clears both pointers when the window closes, so that UpdateWarpLabel and IwadChanged do not
    // reach widgets of a window that is gone.
    TS_Subscribe(TS_WindowWidget(window), "closed",
                 [](TextWidget *, void *) { warpButton = nullptr; skillList = nullptr; }, nullptr);
    TS_TableAddList(t, &TS_LabelCreate("Game")->widget, selector,
                    &TS_LabelCreate("Skill")->widget, &skillList->widget,
                    &TS_LabelCreate("Level warp")->widget, &warpButton->widget, nullptr);
    if (multiplayer) {
        // Mission 6 is offered only the first two game types, which leaves out "Deathmatch 2.0".
        TS_TableAddList(t, &TS_LabelCreate("Game type")->widget,
                        &TS_DropDownCreate(&launch.game_type, gameTypes, setupMission == 6 ? 2 : 3)->widget,
                        &TS_LabelCreate("Time limit")->widget,
                        &TS_RowCreate(&TS_IntInputCreate(&launch.timer, 2)->widget,
                                      &TS_LabelCreate("minutes")->widget, nullptr)->widget,
                        nullptr);
    }
    TS_TableAddList(t, &TS_SeparatorCreate("Monster options")->widget,
                    &TS_InvertedCheckBoxCreate("Monsters enabled", &launch.nomonsters)->widget, TS_CELL_SPAN_RIGHT,
                    &TS_CheckBoxCreate("Fast monsters", &launch.fast)->widget, TS_CELL_SPAN_RIGHT,
                    &TS_CheckBoxCreate("Respawning monsters", &launch.respawn)->widget, TS_CELL_SPAN_RIGHT,
                    nullptr);
    if (multiplayer) {
        TS_TableAddList(t, &TS_SeparatorCreate("Advanced")->widget,
                        &TS_LabelCreate("UDP port")->widget, &TS_IntInputCreate(&launch.port, 5)->widget,
                        &TS_InvertedCheckBoxCreate("Register with master server", &launch.privateserver)->widget,
                        TS_CELL_SPAN_RIGHT, nullptr);
    }
    TS_TableAddList(t, &TS_ButtonCreateWithAction("Add extra parameters...", OpenExtraParamsWindow, nullptr)->widget,
                    TS_CELL_SPAN_RIGHT, nullptr);
    // A second handler beside IwadChosen, wanted only here because the join window has no skill or
    // warp to adjust. A lone IWAD is a label and gets none.
    if (TextWidget *w = selector; w->widget_class != nullptr && offeredCount > 1)
        TS_Subscribe(w, "changed", IwadChanged, nullptr);
    // Run once by hand to match the warp kind and skill names to the IWAD already selected. It
    // must come after skillList and warpButton are created.
    IwadChanged(nullptr, nullptr);
    UpdateWarpLabel();
}

void SETUP_OpenStartNetGame(TextWidget *, void *) { OpenStartGameWindow("Start multiplayer game", 1); }
void SETUP_OpenLevelWarp(TextWidget *, void *) { OpenStartGameWindow("Level Warp", 0); }

//
// Join and the server browser
//

// What a row's button needs of its server's answer: the driver's record
// moves as its list grows and is gone at the next search.
struct ServerChoice {
    int32_t server_state;
    int32_t num_players;
    int32_t gamemode;
    int32_t gamemission;
};

static int serverRows;
static const char *noServersText;   // the empty browser's line
static TextWindow *serverBrowser;
// Held through pointers because the row buttons keep the address of their record, and a growing
// vector would move records stored in it directly.
static std::vector<std::unique_ptr<ServerChoice>> serverChoices;   // one per row, for the browser's life

// The description as one line of a table cell: a line break the driver
// lets through would split the row.
static void BlankControls(char *text)
{
    // The cast matters where char is signed: a byte such as 0xE9 would be negative there, compare
    // below 0x20 and be blanked by mistake.
    for (char *c = text; *c != '\0'; ++c)
        if ((unsigned char)*c < 0x20 || (unsigned char)*c == 0x7F)
            *c = ' ';
}

// Handles a press on a browser row. It takes the address, tries to select the IWAD the server is
// playing and closes the browser; a game already in progress changes nothing and leaves the
// browser open.
void SETUP_ServerChosen(TextWidget *button, void *answer)
{
    const ServerChoice server = *static_cast<const ServerChoice *>(answer);
    if (server.server_state != 0) {
        TS_MessageWindow("Cannot connect to server", "Gameplay is already in progress\non this server.");
        return;
    }
    free(addressText);
    // The button's label is the address itself, as SETUP_AddServerRow made it, so any decoration
    // added to that label would end up in the "-connect" argument.
    addressText = strdup(reinterpret_cast<Button *>(button)->label);
    launch.address = addressText ? addressText : "";
    // The server's game is compared only when someone is on it. For an empty server the IWAD
    // choice stays as it is.
    if (server.num_players > 0) {
        int match = -1;
        for (int i = 0; i < offeredCount && match < 0; i++)
            if (offeredIwads[i]->mission == server.gamemission && offeredIwads[i]->mode == server.gamemode)
                match = i;
        if (match >= 0) {
            iwadIndex = match;
            launch.iwad = offeredIwads[match]->name;
        } else {
            // This is only a warning: the address has been taken by now and the browser still
            // closes.
            TS_MessageWindow(nullptr,
                             "The game on this server seems to be:\n\n   %s\n\nbut the IWAD file %s is not found!\n"
                             "Without the required IWAD file, it may not be\npossible to join this game.",
                             D_DefaultGameTitle(server.gamemission, server.gamemode),
                             D_DefaultIWADName(server.gamemission, server.gamemode));
        }
    }
    // Closing sends "closed" to SETUP_StopServerSearch, which frees the records behind the row
    // buttons.
    if (serverBrowser)
        TS_WindowClose(serverBrowser);
}

// Called back by NET_Query_Poll for an answer, and adds one row of three cells: ping, address
// button and description. An answer with an unknown protocol adds no row and is not counted.
void SETUP_AddServerRow(NetAddress *address, NetQueryData *answer, uint32_t ping, void *table)
{
    if (answer->protocol == NET_PROTOCOL_UNKNOWN)
        return;
    TableWidget *t = static_cast<TableWidget *>(table);
    char text[47];
    M_FormatBounded(text, 16, "%ims", (int)ping);
    TS_TableAdd(t, &TS_LabelCreate(text)->widget);

    serverChoices.push_back(std::make_unique<ServerChoice>(
        ServerChoice{answer->server_state, answer->num_players, answer->gamemode, answer->gamemission}));
    TS_TableAdd(t, &TS_ButtonCreateWithAction(NET_AddressText(address), SETUP_ServerChosen,
                                             serverChoices.back().get())->widget);

    // The buffer still holds the ping text. Without this, a server with no players would show the
    // ping in front of its description.
    text[0] = '\0';
    if (answer->num_players > 0)
        M_FormatBounded(text, sizeof(text), "(%d/%d) ", answer->num_players, answer->max_players);
    size_t used = strlen(text);
    // The description gets what the player count leaves over: "(3/8) " uses 6 of the 47 bytes, so
    // 41 remain.
    M_CopyBounded(text + used, answer->description, sizeof(text) - used);
    BlankControls(text);
    TS_TableAdd(t, &TS_LabelCreate(text)->widget);
    serverRows++;
}

// Run by the loop timer until the query reports that it is finished. It then removes the timer, so
// the line for an empty result is added only once.
void SETUP_PollServerSearch(void *table)
{
    if (NET_Query_Poll(SETUP_AddServerRow, table))
        return;
    TS_SetLoopTimer(nullptr, nullptr, 0);
    if (serverRows == 0) {
        TableWidget *t = static_cast<TableWidget *>(table);
        // Fills the ping column so that the text lands in the wider address column.
        TS_TableAdd(t, TS_CELL_EMPTY);
        TS_TableAdd(t, &TS_LabelCreate(noServersText)->widget);
    }
}

// Runs when the browser window closes. The timer is removed first, since it would otherwise go on
// polling into the closed window's table.
void SETUP_StopServerSearch(TextWidget *, void *)
{
    TS_SetLoopTimer(nullptr, nullptr, 0);
    serverBrowser = nullptr;
    serverChoices.clear();
}

// Opens the browser for a search the caller has already started. The row count, empty text and
// records are reset before the timer can add rows.
void SETUP_OpenServerList(const char *title)
{
    serverRows = 0;
    noServersText = "No compatible servers found.";
    serverChoices.clear();
    serverBrowser = TS_WindowCreate(title);
    TableWidget *table = TS_TableCreate(3);
    TS_TableSetColumnWidths(table, 7, 22, 40);
    TS_TableAdd(&serverBrowser->table, &TS_ScrollPaneCreate(70, 10, &table->widget)->widget);
    TS_SetLoopTimer(SETUP_PollServerSearch, table, 1);
    TS_Subscribe(TS_WindowWidget(serverBrowser), "closed", SETUP_StopServerSearch, nullptr);
}

void SETUP_FindInternetServers(TextWidget *, void *)
{
    // without a master the search is over at once
    bool started = NET_Query_StartMasterSearch();
    SETUP_OpenServerList("Find Internet server");
    // Has to follow SETUP_OpenServerList, which sets the general text that this one replaces.
    if (!started && NET_MasterServer()[0] == '\0')
        noServersText = NET_QUERY_NO_MASTER;
}

void SETUP_FindLanServers(TextWidget *, void *)
{
    NET_Query_StartLanSearch();
    SETUP_OpenServerList("Find LAN server");
}

void SETUP_OpenJoinWindow(TextWidget *, void *)
{
    TextWindow *window = TS_WindowCreate("Join multiplayer game");
    SETUP_SetHelpPage(window, "/setup-multi-join");
    TableWidget *t = &window->table;
    TS_TableSetColumnCount(t, 2);
    TS_TableSetColumnWidths(t, 12, 12);
    // The box is given the address of the pointer, not the text, which lets SETUP_ServerChosen
    // replace the string while this window is open.
    InputBox *address = TS_TextInputCreate(&addressText, 30);
    TS_TableAddList(t, &TS_LabelCreate("Game")->widget, CreateIwadSelector(),
                    &TS_SeparatorCreate("Server")->widget,
                    &TS_LabelCreate("Connect to address: ")->widget, &address->widget,
                    &TS_ButtonCreateWithAction("Find server on Internet...", SETUP_FindInternetServers, nullptr)->widget,
                    TS_CELL_SPAN_RIGHT,
                    &TS_ButtonCreateWithAction("Find server on local network...", SETUP_FindLanServers, nullptr)->widget,
                    TS_CELL_SPAN_RIGHT, &TS_StrutCreate(0, 1)->widget, TS_CELL_SPAN_RIGHT,
                    &TS_ButtonCreateWithAction("Add extra parameters...", OpenExtraParamsWindow, nullptr)->widget,
                    nullptr);
    TS_TableFocusOn(t, &address->widget);
    TS_WindowSetAction(window, TS_ACTION_CENTER, &AddWadsAction()->widget);
    WindowAction *connect = TS_ActionCreate(KEY_F10, "Connect");
    TS_Subscribe(&connect->widget, "pressed", JoinServer, nullptr);
    TS_WindowSetAction(window, TS_ACTION_RIGHT, &connect->widget);
}

// The boxes edit the player name and chat macros in place, so nothing has to be copied back as
// with the launch texts.
void SETUP_OpenMultiplayerConfig(TextWidget *, void *)
{
    TextWindow *window = TS_WindowCreate("Multiplayer Configuration");
    SETUP_SetHelpPage(window, "/setup-multi-config");
    TableWidget *t = &window->table;
    TS_TableAdd(t, &TS_StrutCreate(0, 1)->widget);
    TS_TableAdd(t, &TS_RowCreate(&TS_LabelCreate("Player name:  ")->widget,
                                 &TS_TextInputCreate(const_cast<char **>(&player_name), 25)->widget,
                                 nullptr)->widget);
    TS_TableAdd(t, &TS_StrutCreate(0, 1)->widget);
    TS_TableAdd(t, &TS_SeparatorCreate("Chat macros")->widget);
    TableWidget *macros = TS_TableCreate(2);
    for (int i = 1; i <= 10; i++) {
        char label[8];
        M_FormatBounded(label, sizeof(label), "#%i ", i);
        Label *l = TS_LabelCreate(label);
        TS_LabelSetForeground(l, 11);
        // Macro 10 is stored in entry 0, so the rows #1 to #10 edit entries 1 to 9 and then 0.
        TS_TableAddList(macros, &l->widget,
                        &TS_TextInputCreate(const_cast<char **>(&ChatMacroTable[i % 10]), 40)->widget, nullptr);
    }
    TS_TableAdd(t, &macros->widget);
}

void SETUP_SetDefaultChatMacros()
{
    // before the file is read each holds the game's built-in phrase
    for (const char *&macro : ChatMacroTable)
        SETUP_GiveDefaultText(&macro, macro);
}

// Gives a name only when there is none; a name that is already set is kept.
void SETUP_SetRandomPlayerName()
{
    if (!player_name || !player_name[0])
        player_name = NET_RandomPlayerName();
}
