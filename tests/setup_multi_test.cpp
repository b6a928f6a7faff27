// The join window's server browser: LAN searches against a dedicated server
// process, master-server searches against local stand-ins that answer with
// chosen records, the rows they make and choosing a server from them.
// Everything stays on 127.0.0.1.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "i_system.h"
#include "m_argv.h"
#include "net_process.h"
#include "net_query.h"
#include "setup.h"
#include "temp_dir.h"
#include "textui_fixture.h"
#include "z_zone.h"

static const std::string vorn = std::string(QEL_BINARY_DIR) + "/qel-vorn";

// The LAN broadcast goes to the port the setup was started with, for the
// life of the process: every test names the same one.
static const int32_t lanPort = NP_FreeUdpPort();
static const std::string lanPortText = std::to_string(lanPort);

static void ChooseVorn()
{
    const char *argv[] = {"qel-setup", "-game", "vorn", "-port", lanPortText.c_str()};
    M_SetCommandLine(5, argv);
    SETUP_ChooseGame([](const char *) {});
    SETUP_BindAllVariables();
    SETUP_ResetLaunchSettings();
}

// Two IWADs of the first game are installed, the second game's first in the
// list; the setup reads its environment once, so this holds for every test.
static void InstallIwads()
{
    std::string wads = TMP_ProcessTempDir() + "/wads";
    mkdir(wads.c_str(), 0700);
    for (const char *name : {"vorn.wad", "vorn2.wad"})
        std::ofstream(wads + "/" + name) << "IWAD";
    setenv("VORNWADDIR", wads.c_str(), 1);
}

static void Begin()
{
    // once: the query driver keeps its context in the zone for the process
    static bool once = (Z_InitForTest(4 << 20), InstallIwads(), true);
    (void)once;
    setenv("QEL_NET_BROADCAST", "127.255.255.255", 1);
    TF_OpenScreen();
    ChooseVorn();
}

static bool Shows(const std::string &text)
{
    TS_DesktopPaint();
    return TF_Dump().find(text) != std::string::npos;
}

// The browser's table: the last cell of its window is a scroll pane around it.
static TableWidget *BrowserTable()
{
    TableWidget *window = &TS_DesktopTop()->table;
    ScrollPane *pane = reinterpret_cast<ScrollPane *>(window->cells[window->cell_count - 1]);
    return reinterpret_cast<TableWidget *>(pane->child);
}

static bool SearchOver()
{
    for (int32_t i = 0; i < net_query_num_targets; ++i)
        if (net_query_targets[i].state != NET_QUERY_ANSWERED && net_query_targets[i].state != NET_QUERY_NO_RESPONSE)
            return false;
    return true;
}

// Steps the search as the event loop's timer would, until it is over or
// the time is up; whether it is over.
static bool RunSearch(uint32_t limit_ms)
{
    TableWidget *table = BrowserTable();
    uint32_t start = I_MillisecondsSinceStart();
    do {
        SETUP_PollServerSearch(table);
        I_SleepMs(1);
    } while (!SearchOver() && I_MillisecondsSinceStart() - start < limit_ms);
    return SearchOver();
}

static Button *RowButton(const std::string &label)
{
    TableWidget *table = BrowserTable();
    for (int row = 0; row < TS_TableRowCount(table); ++row) {
        TextWidget *cell = TS_TableCell(table, 1, row);
        // the first row holds the struts of the column widths; the buttons take the focus
        if (TS_IsRealCell(cell) && TS_WidgetFocusable(cell) && reinterpret_cast<Button *>(cell)->label == label)
            return reinterpret_cast<Button *>(cell);
    }
    return nullptr;
}

// The description label of a server's row, whole: the pane shows only its start.
static std::string RowDescription(const std::string &address)
{
    TableWidget *table = BrowserTable();
    Button *button = RowButton(address);
    for (int row = 0; button && row < TS_TableRowCount(table); ++row)
        if (TS_TableCell(table, 1, row) == &button->widget)
            return reinterpret_cast<Label *>(TS_TableCell(table, 2, row))->text;
    return "";
}

// Presses the row's button as the Enter key would.
static void Choose(const std::string &address)
{
    Button *button = RowButton(address);
    EXPECT_NE(button, nullptr) << address;
    if (button)
        TS_WidgetOnKey(&button->widget, KEY_ENTER);
}

static std::string AddressText()
{
    return launch.address;
}

TEST(SetupMulti, LanSearchShowsTheServerAndChoosingItFillsInTheAddress)
{
    Begin();
    std::string dir = TMP_MakeDir("setup-multi");
    std::string out = dir + "/server.out";
    struct Server {
        NPProcess process;
        ~Server() { NP_Kill(process); }   // also when a check fails
    } server{NP_Spawn(vorn, {"-dedicated", "-port", lanPortText, "-servername", "Loop\nbox"}, out)};
    ASSERT_TRUE(NP_WaitForText(out, "Dedicated server mode.", 10000)) << NP_ReadFile(out);

    SETUP_OpenJoinWindow(nullptr, nullptr);
    SETUP_FindLanServers(nullptr, nullptr);
    EXPECT_TRUE(Shows("Find LAN server"));
    EXPECT_TRUE(RunSearch(10000));   // the broadcast itself is given up after three tries
    std::string here = "127.0.0.1:" + lanPortText;
    EXPECT_TRUE(Shows(here));
    EXPECT_TRUE(Shows("Loop box")) << TF_Dump();   // the line break shows as a blank
    EXPECT_TRUE(Shows("ms "));
    EXPECT_FALSE(Shows("No compatible servers found."));

    Choose(here);
    EXPECT_FALSE(Shows("Find LAN server"));
    EXPECT_TRUE(Shows("Join multiplayer game"));
    EXPECT_EQ(AddressText(), here);
    ResponseFile rf = {};
    SETUP_WriteJoinArgs(&rf);
    EXPECT_EQ(SETUP_ResponseText(&rf).find("-connect \"" + here + "\"\n"), 0u) << SETUP_ResponseText(&rf);

    TF_CloseAllWindows();
    NET_Query_FreeTargets();
    TMP_RemoveTree(dir);
}

TEST(SetupMulti, SearchesWithoutAnAnswerSaySo)
{
    Begin();
    SETUP_OpenJoinWindow(nullptr, nullptr);
    // no master server is known: over at once, and the browser says so
    unsetenv("QEL_MASTER_SERVER");
    SETUP_FindInternetServers(nullptr, nullptr);
    EXPECT_TRUE(Shows("Find Internet server"));
    EXPECT_TRUE(RunSearch(100));
    EXPECT_TRUE(Shows("No master server is configured:"));
    EXPECT_TRUE(Shows("QEL_MASTER_SERVER names one"));
    EXPECT_FALSE(Shows("No compatible servers found."));
    TS_WindowClose(TS_DesktopTop());

    // nobody on the LAN: three broadcasts, then the last time-out
    SETUP_FindLanServers(nullptr, nullptr);
    EXPECT_FALSE(RunSearch(1000));
    EXPECT_FALSE(Shows("No compatible servers found."));
    EXPECT_TRUE(RunSearch(9000));
    EXPECT_TRUE(Shows("No compatible servers found."));
    TF_CloseAllWindows();
    NET_Query_FreeTargets();
}

// A master stand-in listing stand-in servers, each answering every query
// with its own record.
struct StandIn {
    int32_t state, players, max, mode, mission;
    std::string description;
    bool speaks_vorn;
    int32_t socket = -1, port = 0;
};

struct StandIns {
    int32_t master = -1, master_port = 0;
    std::vector<StandIn> servers;
    std::atomic<bool> stop{false};
    std::thread thread;
};

static void Put(std::vector<uint8_t> &p, const std::string &text)
{
    p.insert(p.end(), text.begin(), text.end());
    p.push_back(0);
}

static std::vector<uint8_t> Answer(const StandIn &s)
{
    std::vector<uint8_t> p = {0, 14};
    Put(p, "QEL 1.6");
    for (int32_t b : {s.state, s.players, s.max, s.mode, s.mission})
        p.push_back((uint8_t)b);
    Put(p, s.description);
    p.push_back(1);
    Put(p, s.speaks_vorn ? "VELMORINE_VORN_0" : "SOMETHING_ELSE_9");
    return p;
}

static void ServeStandIns(StandIns *all)
{
    while (!all->stop) {
        uint8_t buffer[512];
        int32_t from = 0;
        if (NP_RecvUdp(all->master, buffer, sizeof(buffer), 1, &from) >= 2 && buffer[1] == 2) {
            std::vector<uint8_t> list = {0, 3};
            for (const StandIn &s : all->servers)
                Put(list, "127.0.0.1:" + std::to_string(s.port));
            NP_SendUdp(all->master, from, list.data(), list.size());
        }
        for (const StandIn &s : all->servers)
            if (NP_RecvUdp(s.socket, buffer, sizeof(buffer), 0, &from) >= 2 && buffer[1] == 13) {
                std::vector<uint8_t> answer = Answer(s);
                NP_SendUdp(s.socket, from, answer.data(), answer.size());
            }
    }
}

static int32_t PortOf(int32_t socket)
{
    sockaddr_in a;
    socklen_t len = sizeof(a);
    getsockname(socket, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

static void StartStandIns(StandIns &all, std::vector<StandIn> servers)
{
    all.master = NP_OpenUdp(0);
    all.master_port = PortOf(all.master);
    all.servers = std::move(servers);
    for (StandIn &s : all.servers) {
        s.socket = NP_OpenUdp(0);
        s.port = PortOf(s.socket);
    }
    std::string endpoint = "127.0.0.1:" + std::to_string(all.master_port);
    setenv("QEL_MASTER_SERVER", endpoint.c_str(), 1);
    all.thread = std::thread(ServeStandIns, &all);
}

static void StopStandIns(StandIns &all)
{
    all.stop = true;
    all.thread.join();
    close(all.master);
    for (StandIn &s : all.servers)
        close(s.socket);
    unsetenv("QEL_MASTER_SERVER");
}

static std::string At(const StandIn &s)
{
    return "127.0.0.1:" + std::to_string(s.port);
}

TEST(SetupMulti, InternetSearchRowsAndWhatChoosingEachDoes)
{
    Begin();

    SETUP_OpenJoinWindow(nullptr, nullptr);
    ASSERT_TRUE(Shows("Vorn II")) << TF_Dump();
    ASSERT_EQ(launch.iwad, "vorn2.wad");

    StandIns all;
    StartStandIns(all, {
        {0, 0, 8, 4, 0, "A description far longer than the row has room for, cut", true},
        {0, 0, 8, 4, 0, "Speaks another protocol", false},
        {1, 2, 4, 2, 1, "In game box", true},
        {0, 1, 8, 3, 0, "First game waiting", true},
        {0, 1, 8, 3, 6, "Wyrdane waiting", true},
    });
    SETUP_FindInternetServers(nullptr, nullptr);
    EXPECT_TRUE(RunSearch(5000));
    EXPECT_TRUE(Shows("Find Internet server"));
    // the description cut to 46 characters, the player count before it
    EXPECT_EQ(RowDescription(At(all.servers[0])), "A description far longer than the row has room");
    EXPECT_TRUE(Shows("A description far longer than"));
    EXPECT_EQ(RowButton(At(all.servers[1])), nullptr);
    EXPECT_FALSE(Shows("Speaks another protocol"));
    EXPECT_TRUE(Shows("(2/4) In game box"));
    EXPECT_EQ(RowDescription(At(all.servers[3])), "(1/8) First game waiting");
    EXPECT_FALSE(Shows("No compatible servers found."));

    // a game in progress: refused, the browser stays and the address is not taken
    Choose(At(all.servers[2]));
    EXPECT_TRUE(Shows("Cannot connect to server"));
    EXPECT_TRUE(Shows("Gameplay is already in progress"));
    EXPECT_EQ(AddressText(), "");
    TS_WindowClose(TS_DesktopTop());
    EXPECT_TRUE(Shows("Find Internet server"));

    // a waiting game of an installed IWAD: the address and that IWAD
    Choose(At(all.servers[3]));
    EXPECT_FALSE(Shows("Find Internet server"));
    EXPECT_EQ(AddressText(), At(all.servers[3]));
    EXPECT_EQ(launch.iwad, "vorn.wad");
    EXPECT_FALSE(Shows("Vorn II"));

    // a game whose IWAD is not here: the warning, the address, the IWAD unchanged
    SETUP_FindInternetServers(nullptr, nullptr);
    EXPECT_TRUE(RunSearch(5000));
    Choose(At(all.servers[4]));
    EXPECT_FALSE(Shows("Find Internet server"));
    EXPECT_TRUE(Shows("The game on this server seems to be:"));
    EXPECT_TRUE(Shows("   Wyrdane"));
    EXPECT_TRUE(Shows("but the IWAD file wyrdane.wad is not found!"));
    EXPECT_EQ(AddressText(), At(all.servers[4]));
    EXPECT_EQ(launch.iwad, "vorn.wad");
    TF_CloseAllWindows();

    // a master listing only servers of another protocol finds nothing
    StopStandIns(all);
    StandIns other;
    StartStandIns(other, {{0, 0, 8, 4, 0, "Speaks another protocol", false}});
    SETUP_OpenJoinWindow(nullptr, nullptr);
    SETUP_FindInternetServers(nullptr, nullptr);
    EXPECT_TRUE(RunSearch(5000));
    EXPECT_TRUE(Shows("No compatible servers found."));
    TF_CloseAllWindows();
    StopStandIns(other);
    NET_Query_FreeTargets();
}
