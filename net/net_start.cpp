/*
 * Takes the program from its command-line options to a launched network game, either hosting a
 * server in this process or joining another one. D_InitNetGame picks the server, connects the
 * client, runs the handshake and then stays in a text-mode window until net_client stops waiting
 * for the launch. There is no second thread here: the handshake and the window loop both call
 * ServiceBoth, which drives the client and, when hosting, the server. The local digests must be
 * stored before the window opens, because the first waiting data is compared with them. Failures
 * after a server option was given end the program, while no such option gives a return of 0.
 */
#include "net_start.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "i_system.h"
#include "m_argv.h"
#include "m_misc.h"
#include "net_client.h"
#include "net_io.h"
#include "net_log.h"
#include "net_loop.h"
#include "net_packet.h"
#include "net_query.h"
#include "net_sdl.h"
#include "net_server.h"
#include "plat_signal.h"
#include "textui.h"

// Settings bound to the configuration file.
const char *player_name = nullptr;

// NET_RandomPlayerName draws an index below 41 from here, so the table's length and that number
// must change together.
static const char *const adjectives[] = {
    "Grumpy",    "Ecstatic",  "Surly",     "Prepared",      "Crafty",     "Alert",     "Sluggish",
    "Testy",     "Reluctant", "Languid",   "Passive",       "Pacifist",   "Aggressive", "Hostile",
    "Bubbly",    "Giggly",    "Laughing",  "Crying",        "Frowning",   "Torpid",    "Lethargic",
    "Manic",     "Patient",   "Protective", "Philosophical", "Enquiring", "Debating",  "Furious",
    "Laid-Back", "Easy-Going", "Cromulent", "Excitable",    "Tired",      "Exhausted", "Ruminating",
    "Redundant", "Sporty",    "Ginger",    "Scary",         "Posh",       "Baby",
};
static const char *const nouns[] = {
    "Turv",     "Cacodemon", "Arch-Vile", "Cyberdemon", "Imp",      "Demon",    "Mancubus", "Arachnotron", "Baron",
    "Knight",   "Revenant",  "Ettin",     "Maulotaur",  "Centaur",  "Afrit",    "Serpent",  "Disciple",    "Gargoyle",
    "Golem",    "Lich",      "Sentinel",  "Acolyte",    "Templar",  "Reaver",   "Spectre",
};
// Ties both tables to the literals 41 and 25 used with rand(): adding or removing a word stops the
// build until the modulus is changed too, so an index can't run past the end and no word is left
// out.
static_assert(sizeof(adjectives) / sizeof(adjectives[0]) == 41);
static_assert(sizeof(nouns) / sizeof(nouns[0]) == 25);

// Kept from the connect data for the mismatch warning.
static uint8_t local_wad_sha1[20];
static uint8_t local_deh_sha1[20];
// Compared by truth value, not by number: 1 here and 2 from the server count as equal.
static int32_t local_is_freevorn;

// Kept as unsigned 32 bits so that a difference such as Now() - start stays right when the counter
// wraps.
static uint32_t Now()
{
    return I_MillisecondsSinceStart();
}

char *NET_RandomPlayerName()
{
    // Reseeds the C library's shared rand() sequence from a clock of whole seconds, so calls
    // within one second give the same name. There are 41 * 25 = 1025 possible names.
    srand((unsigned)time(nullptr));
    const char *adjective = adjectives[rand() % 41];
    const char *noun = nouns[rand() % 25];
    return M_StringJoin(adjective, " ", noun, nullptr);
}

void NET_Init()
{
    NET_OpenDebugLog();
    // Null and empty both count as unset. A name that is already there is kept, so a configured
    // one must be loaded before this runs.
    if (player_name == nullptr || player_name[0] == '\0')
        player_name = NET_RandomPlayerName();
}

//
// Finding and reaching the server
//

static NetAddress *StartLocalServer()
{
    NET_SV_Start();
    // Makes ServiceBoth run the server too. Without it the client would send its SYN to a server
    // in this process that nobody serves.
    net_client.server_running = true;
    if (!net_loop_server_module.InitServer() || !net_sdl_module.InitServer())
        I_Error("D_InitNetGame: Failed to start the server");
    // The modules join the server's context after both have initialised; a failure of either one
    // has already ended the start.
    NET_AddModule(net_server.context, &net_loop_server_module);
    NET_AddModule(net_server.context, &net_sdl_module);
    NET_SV_RegisterWithMaster();
    // The hosting player's own client talks to the server through the loop module and not through
    // a socket, so there is no address text to look up.
    net_loop_client_module.InitClient();
    return net_loop_client_module.LookupAddress(nullptr);
}

static NetAddress *AutojoinServer()
{
    NET_Query_StartLanSearch();
    // Set before the loop because its condition tests it first. The search ends when the flag is
    // cleared or when the poll returns false.
    net_query_running = true;
    while (net_query_running && NET_Query_Poll(NET_Query_AutojoinStop, nullptr))
        I_SleepMs(1);
    NetAddress *found = nullptr;
    // The first answered server in the order of the target list wins; response times are not
    // compared.
    for (int32_t i = 0; i < net_query_num_targets; ++i)
        if (net_query_targets[i].kind == NET_QUERY_SERVER && net_query_targets[i].state == NET_QUERY_ANSWERED) {
            found = net_query_targets[i].address;
            // Taken before the targets are freed, so that the address outlives the list.
            // D_InitNetGame drops this reference once the client holds its own.
            NET_AddressRef(found);
            break;
        }
    NET_Query_FreeTargets();
    if (found == nullptr)
        I_Error("No server found on local LAN");
    return found;
}

static NetAddress *ResolveConnect(const char *text)
{
    // The SDL module is set up for the client before it is asked to resolve the text. An
    // unresolved name is fatal here, so the caller goes on with a real address.
    net_sdl_module.InitClient();
    NetAddress *address = net_sdl_module.LookupAddress(text);
    if (address == nullptr)
        I_Error("Unable to resolve '%s'\n", text);
    return address;
}

static void RequestHolePunch(NetAddress *server)
{
    NET_DebugLog("client: no response to SYN, requesting hole punch");
    // With no master available the request is skipped and the handshake simply goes on repeating
    // its SYN.
    NetAddress *master = NET_ResolveMaster(net_client.context);
    if (master == nullptr)
        return;
    NetPacket *packet = NET_PacketCreate(32);
    NET_PutShortBE(packet, MPKT_HOLE_PUNCH);
    // The server travels as address text, which tells the master which host this client is trying
    // to reach.
    NET_PutString(packet, NET_AddressText(server));
    NET_SendTo(master, packet);
    NET_PacketDestroy(packet);
    // Gives back the reference that NET_ResolveMaster handed out.
    NET_AddressUnref(master);
}

static void ServiceBoth()
{
    // The two tests are independent: a client that has been dropped is no longer served, while a
    // server in this process still is.
    if (net_client.connected)
        NET_CL_Service();
    if (net_client.server_running)
        NET_SV_Service();
}

static void Handshake(const NetConnectData *data, NetAddress *server)
{
    uint32_t start = Now();
    uint32_t last_syn = 0;
    bool syn_sent = false, punch_asked = false;
    // Ends when servicing moves the state away from connecting, whether by acceptance or refusal,
    // or at the time limit below. The caller tells these apart by the state that is left.
    while (net_client.connection.state == NET_CONN_STATE_CONNECTING) {
        // The flag sends the first SYN at once, without giving a last_syn of 0 a special meaning.
        // With no answer and no stalls, requests go out at about 0, 1, 2, 3 and 4 s, five in all,
        // before the limit of 5 s.
        if (!syn_sent || Now() - last_syn > 1000) {
            NET_DebugLog("client: sending SYN");
            NET_CL_SendSYN(data, player_name != nullptr ? player_name : "Player");
            syn_sent = true;
            last_syn = Now();
        }
        if (Now() - start > 5000)
            break;
        // Asked once, after 2 s of silence, so a server that answers directly never involves the
        // master. The later SYNs then have a chance to get through.
        if (!punch_asked && Now() - start > 2000) {
            punch_asked = true;
            RequestHolePunch(server);
        }
        ServiceBoth();
        I_SleepMs(1);
    }
}

bool NET_Handshake(const NetConnectData *data, NetAddress *server, char *failure, size_t size)
{
    // a refusal drops the client's reference, which may be the last
    char text[64];
    M_CopyBounded(text, NET_AddressText(server), sizeof(text));
    Handshake(data, server);
    if (net_client.connection.state == NET_CONN_STATE_CONNECTED)
        return true;
    NET_DebugLog("client: failed to connect");
    // After a timeout the client still counts as connected and holds its reference, which is
    // released here. A refusal has already dropped it, and this test prevents a second release.
    if (net_client.connected) {
        net_client.connected = false;
        NET_AddressUnref(net_client.server_addr);
        net_client.server_addr = nullptr;
    }
    // An empty reason means that none was given, as after a timeout, and the shorter message is
    // used.
    if (net_client.reject_reason[0] != '\0')
        M_FormatBounded(failure, size, "D_InitNetGame: Failed to connect to %s: %s\n", text, net_client.reject_reason);
    else
        M_FormatBounded(failure, size, "D_InitNetGame: Failed to connect to %s\n", text);
    return false;
}

//
// The waiting window
//

struct WaitingWindow {
    TextWindow  *window;
    TableWidget *table;
    // The label arrays are valid below rows; entries beyond it may be left from a larger table
    // that has been cleared.
    Label       *numbers[NET_MAX_PLAYERS_WIRE];
    Label       *names[NET_MAX_PLAYERS_WIRE];
    Label       *addresses[NET_MAX_PLAYERS_WIRE];
    // The row count the table was built for. It is 0 at first, so the first waiting data with a
    // player limit builds the table.
    int32_t      rows;
    Label       *observers;
    // Clients to wait for before launching without a key press; 0 means no automatic launch.
    int32_t      nodes;
    // Set at the first waiting data, so the mismatch check runs once and not on each pass of the
    // loop.
    bool         warned;
    // Null until the master server has answered; UpdateMasterWindow creates it then.
    TextWindow  *master_window;
    Label       *master_label;
};
static WaitingWindow waiting;

void NET_GUI_CancelCallback(TextWidget *, void *)
{
    // The text screen is closed before the program ends. Neither argument is used, which lets the
    // window loop call this with nulls when a stop signal arrives.
    TS_CloseScreen();
    I_ExitProgram();
}

void NET_GUI_CloseWindowCallback(TextWidget *, void *window)
{
    TS_WindowClose(static_cast<TextWindow *>(window));
}

static void LaunchCallback(TextWidget *, void *)
{
    // Merely sends the request. The window stays until the client's waiting_for_launch is cleared,
    // so the screen doesn't close on the key press itself.
    NET_CL_RequestLaunch();
}

static void BuildRows(int32_t rows)
{
    // Drops the whole body, including the first "Please wait" text and the observers label, which
    // is why that label is created again below. The number of rows must not exceed
    // NET_MAX_PLAYERS_WIRE, the length of the label arrays.
    TS_TableClearBody(&waiting.window->table);
    waiting.table = TS_TableCreate(3);
    // This first row has no text: its struts hold the name column at 25 and the address column at
    // 17, so the layout doesn't jump as players come and go.
    TS_TableAdd(waiting.table, TS_CELL_EMPTY);
    TS_TableAdd(waiting.table, &TS_StrutCreate(25, 1)->widget);
    TS_TableAdd(waiting.table, &TS_StrutCreate(17, 1)->widget);
    for (int32_t i = 0; i < rows; ++i) {
        char number[16];
        M_FormatBounded(number, sizeof(number), " %i. ", i + 1);
        waiting.numbers[i] = TS_LabelCreate(number);
        waiting.names[i] = TS_LabelCreate("");
        waiting.addresses[i] = TS_LabelCreate("");
        TS_TableAdd(waiting.table, &waiting.numbers[i]->widget);
        TS_TableAdd(waiting.table, &waiting.names[i]->widget);
        TS_TableAdd(waiting.table, &waiting.addresses[i]->widget);
    }
    TS_TableAdd(&waiting.window->table, &waiting.table->widget);
    waiting.observers = TS_LabelCreate("");
    TS_TableAdd(&waiting.window->table, &waiting.observers->widget);
    // Recorded last; as long as the limit stays the same, later updates change label texts and
    // leave the widgets alone.
    waiting.rows = rows;
}

static void PrintDigest(const char *who, const uint8_t digest[20])
{
    printf("%s: ", who);
    // Two digits a byte keep leading zeros, so 7 prints as 07 and a digest is always 40 characters
    // long, easy to compare by eye.
    for (int32_t i = 0; i < 20; ++i)
        printf("%02x", digest[i]);
    printf("\n");
}

static void CheckMismatch(const NetWaitData *data)
{
    bool wad = std::memcmp(local_wad_sha1, data->wad_sha1, 20) != 0;
    bool deh = std::memcmp(local_deh_sha1, data->deh_sha1, 20) != 0;
    bool freevorn = (local_is_freevorn != 0) != (data->is_freevorn != 0);
    if (!wad && !deh && !freevorn)
        return;
    if (wad) {
        printf("Warning: WAD SHA1 does not match server:\n");
        PrintDigest("Local", local_wad_sha1);
        PrintDigest("Server", data->wad_sha1);
    }
    if (freevorn) {
        printf("Warning: Mixing Freevorn with non-Freevorn\n");
        printf("Local: %u  Server: %i\n", (unsigned)local_is_freevorn, data->is_freevorn);
    }
    if (deh) {
        printf("Warning: Dehacked SHA1 does not match server:\n");
        PrintDigest("Local", local_deh_sha1);
        PrintDigest("Server", data->deh_sha1);
    }
    // Pushes the text out of the buffer now, while the program goes on running in the window loop.
    fflush(stdout);

    // Nothing blocks here: the window is added and the function returns, so the network is still
    // served while the player reads it.
    TextWindow *window = TS_WindowCreate("WARNING!");
    TS_WindowSetAction(window, TS_ACTION_LEFT, nullptr);
    TS_WindowSetAction(window, TS_ACTION_RIGHT, nullptr);
    WindowAction *cont = TS_ActionCreate(13, "Continue");
    TS_Subscribe(&cont->widget, "pressed", NET_GUI_CloseWindowCallback, window);
    TS_WindowSetAction(window, TS_ACTION_CENTER, &cont->widget);
    // A Freevorn mismatch takes the place of the general WAD text, as the differing IWAD is the
    // more useful explanation. The printed warnings above are independent and may show both.
    if (freevorn) {
        TS_TableAdd(&window->table,
                    &TS_LabelCreate(local_is_freevorn
                                        ? "You are using the Freevorn IWAD to play with players\nusing an official "
                                          "Vorn IWAD.  Make sure that you are\nplaying the same levels as other "
                                          "players.\n"
                                        : "You are using an official IWAD to play with players\nusing the Freevorn "
                                          "IWAD.  Make sure that you are\nplaying the same levels as other players.\n")
                         ->widget);
    } else if (wad) {
        TS_TableAdd(&window->table, &TS_LabelCreate("Your WAD directory does not match other players in the game.\n"
                                                    "Check that you have loaded the exact same WAD files as other\n"
                                                    "players.\n")
                                         ->widget);
    }
    if (deh)
        TS_TableAdd(&window->table, &TS_LabelCreate("Your dehacked signature does not match other players in the\n"
                                                    "game.  Check that you have loaded the same dehacked patches\n"
                                                    "as other players.\n")
                                         ->widget);
    TS_TableAdd(&window->table, &TS_LabelCreate("If you continue, this may cause your game to desync.")->widget);
}

static void UpdateWaitingWindow()
{
    const NetWaitData *data = &net_client.wait_data;
    // The limit can change while waiting, and then the table is rebuilt to the new size before any
    // label is touched.
    if (data->max_players != waiting.rows)
        BuildRows(data->max_players);
    for (int32_t i = 0; i < waiting.rows; ++i) {
        // The player's own row gets a different colour. A consoleplayer outside the rows
        // highlights none.
        int32_t colour = i == data->consoleplayer ? 14 : 15;
        TS_LabelSetForeground(waiting.numbers[i], colour);
        TS_LabelSetForeground(waiting.names[i], colour);
        TS_LabelSetForeground(waiting.addresses[i], colour);
        // Rows past the last player are blanked, not skipped, so a player who left disappears.
        // With a limit of 4 and 2 players, rows 0 and 1 are filled and rows 2 and 3 cleared.
        bool present = i < data->num_players;
        TS_LabelSetText(waiting.names[i], present ? data->player_names[i] : "");
        TS_LabelSetText(waiting.addresses[i], present ? data->player_addrs[i] : "");
    }
    char observers[64] = "";
    if (data->num_drones > 0)
        M_FormatBounded(observers, sizeof(observers), " (+%i observer clients)", data->num_drones);
    TS_LabelSetText(waiting.observers, observers);

    // Decided anew on each pass, since the controller's role can move to another client; a null
    // action takes the start key away again.
    WindowAction *start = nullptr;
    if (data->is_controller) {
        start = TS_ActionCreate(32, "Start game");
        TS_Subscribe(&start->widget, "pressed", LaunchCallback, nullptr);
    }
    TS_WindowSetAction(waiting.window, TS_ACTION_RIGHT, start != nullptr ? &start->widget : nullptr);

    // Observers count as well: with "-nodes 3", two players and one drone are enough. Clearing
    // nodes makes the request go out once, though this code runs again on the next pass.
    if (data->is_controller && waiting.nodes > 0 && data->num_players + data->num_drones >= waiting.nodes) {
        NET_CL_RequestLaunch();
        waiting.nodes = 0;
    }
    if (!waiting.warned) {
        waiting.warned = true;
        CheckMismatch(data);
    }
}

static void UpdateMasterWindow()
{
    // Reads the server's state directly, which has meaning only when the server runs in this
    // process. Before the master's answer there is nothing to report, neither success nor failure.
    if (!net_client.server_running || !net_server.master_answered)
        return;
    if (waiting.master_window == nullptr) {
        waiting.master_window = TS_WindowCreate(nullptr);
        TS_WindowSetAction(waiting.master_window, TS_ACTION_LEFT, nullptr);
        TS_WindowSetAction(waiting.master_window, TS_ACTION_RIGHT, nullptr);
        waiting.master_label = TS_LabelCreate("");
        TS_TableAdd(&waiting.master_window->table, &waiting.master_label->widget);
        // Puts it beneath the other windows, so that it doesn't cover the waiting window or a
        // warning.
        TS_DesktopLower(waiting.master_window);
        TS_WindowSetPosition(waiting.master_window, TS_ALIGN_CENTER, TS_ALIGN_CENTER, 40, 21);
    }
    // Set on each pass and not just at creation, so a later change of the registration shows up in
    // the same window.
    TS_LabelSetText(waiting.master_label,
                    net_server.master_registered
                        ? "Your server is now registered with the global master server.\nOther players can find "
                          "your server online."
                        : "Failed to register with the master server. Your server is not\npublicly accessible. You "
                          "may need to reconfigure your Internet\nrouter to add a port forward for UDP port 2342. "
                          "Look up\ninformation on port forwarding online.");
}

static void RunWaitingWindow()
{
    if (!TS_OpenScreen()) {
        fprintf(stderr, "Failed to initialize GUI\n");
        exit(-1);
    }
    TS_SetProductPalette();

    // The zeros are the starting state the update functions rely on: no rows, no master window, no
    // warning shown and no automatic launch.
    std::memset(&waiting, 0, sizeof(waiting));
    int32_t i = M_FindArgWithValues("-nodes", 1);
    if (i > 0) {
        int32_t value;
        // Accepts 1 to 16. Text that is no number or a value outside that range leaves nodes at 0,
        // and the controller starts the game by hand.
        if (M_ParseInteger(command_line.arguments[i + 1], &value) && value > 0 && value <= NET_MAXCLIENTS)
            waiting.nodes = value;
    }
    TS_DesktopSetTitle(QEL_PACKAGE_STRING);
    waiting.window = TS_WindowCreate("Waiting for game start...");
    TS_TableAdd(&waiting.window->table, &TS_LabelCreate("\nPlease wait...\n\n")->widget);
    WindowAction *cancel = TS_ActionCreate(27, "Cancel");
    TS_Subscribe(&cancel->widget, "pressed", NET_GUI_CancelCallback, nullptr);
    TS_WindowSetAction(waiting.window, TS_ACTION_LEFT, &cancel->widget);
    TS_WindowSetAction(waiting.window, TS_ACTION_RIGHT, nullptr);
    TS_WindowSetPosition(waiting.window, TS_ALIGN_CENTER, TS_ALIGN_BOTTOM, 40, 16);

    while (net_client.waiting_for_launch) {
        if (net_client.received_wait_data)
            UpdateWaitingWindow();
        UpdateMasterWindow();
        TS_DesktopDispatch();
        TS_DesktopPaint();
        ServiceBoth();
        // Tested right after servicing, so a connection lost in this pass is reported before the
        // loop waits again.
        if (!net_client.connected)
            I_Error("Lost connection to server");
        if (PLAT_StopSignal() != 0) {
            // a stop request ends the wait as Cancel does
            printf("Quitting on signal %d.\n", PLAT_StopSignal());
            NET_GUI_CancelCallback(nullptr, nullptr);
        }
        TS_WaitEvents(100);
    }
    TS_CloseScreen();
}

int32_t D_InitNetGame(NetConnectData *connect_data)
{
    // Registered before anything is opened, so it is in place for whichever later step ends the
    // program.
    I_AddExitFunction(D_LeaveNetGame, 1);
    net_client.player_param = connect_data->player_param;

    NetAddress *server = nullptr;
    // The options have an order: hosting wins over "-connect", and "-connect" over "-autojoin".
    // With none of them the function returns 0 and no client is started.
    if (M_FindArg("-server") > 0 || M_FindArg("-privateserver") > 0) {
        server = StartLocalServer();
    } else {
        int32_t connect = M_FindArgWithValues("-connect", 1);
        if (connect > 0)
            server = ResolveConnect(command_line.arguments[connect + 1]);
        else if (M_FindArg("-autojoin") > 0)
            server = AutojoinServer();
        else
            return 0;
    }
    // Must come before NET_CL_Connect and the handshake, which both take the drone setting from
    // connect_data.
    if (M_FindArg("-drone") > 0)
        connect_data->drone = 1;
    std::memcpy(local_wad_sha1, connect_data->wad_sha1, 20);
    std::memcpy(local_deh_sha1, connect_data->deh_sha1, 20);
    local_is_freevorn = connect_data->is_freevorn;

    // The caller's reference is still held here, so the address can be named in the message.
    if (!NET_CL_Connect(server, connect_data->drone != 0))
        I_Error("D_InitNetGame: Failed to connect to %s\n", NET_AddressText(server));
    NET_AddressUnref(server);   // the client holds its own reference now

    char failure[512];
    if (!NET_Handshake(connect_data, server, failure, sizeof(failure)))
        I_Error("%s", failure);
    NET_DebugLog("client: connected successfully");
    net_client.client_state = NET_CLIENT_WAIT_LAUNCH;
    net_client.drone = connect_data->drone != 0;
    printf("D_InitNetGame: Connected to %s\n", NET_AddressText(server));
    fflush(stdout);

    // Returns once the launch has come; cancelling or losing the connection ends the program from
    // inside, so the 1 below means a game is on its way.
    RunWaitingWindow();
    return 1;
}
