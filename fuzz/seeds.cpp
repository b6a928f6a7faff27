// Writes the fuzz targets' starting inputs from the project's IWAD: level and
// texture PWADs cut from it, its demos, a savegame of its first map, its OPL
// instrument bank, music, patch map and end text, PWADs of its intermission,
// finale, sprite and flat lumps, the default configuration, a response file,
// and the packets of a short network game recorded on the loopback pipe.
//   qel-fuzzseeds <qel.wad> <seed directory>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "fuzz_common.h"
#include "level_fixture.h"
#include "wad_writer.h"

#include "d_loop.h"
#include "d_mode.h"
#include "d_main.h"
#include "g_game.h"
#include "g_saveg.h"
#include "i_system.h"
#include "m_bindings.h"
#include "m_config.h"
#include "m_misc.h"
#include "mus2mid.h"
#include "net_client.h"
#include "net_io.h"
#include "net_loop.h"
#include "net_packet.h"
#include "net_server.h"
#include "r_main.h"
#include "w_wad.h"

static std::string out;

static Bytes Lump(int32_t lump)
{
    Bytes data(size_t(W_LumpLength(lump)));
    if (!data.empty())
        W_ReadLump(lump, data.data());
    return data;
}

static Bytes Lump(const char *name)
{
    int32_t lump = W_LookupLump(name);
    return lump >= 0 ? Lump(lump) : Bytes();
}

static std::string Dir(const char *target)
{
    const std::string dir = out + "/" + target;
    mkdir(dir.c_str(), 0755);
    return dir;
}

static void Write(const std::string &path, const Bytes &data)
{
    if (!WADW_WriteBytes(data, path)) {
        fprintf(stderr, "qel-fuzzseeds: cannot write %s\n", path.c_str());
        exit(1);
    }
}

// The map's marker and the ten lumps after it, the marker renamed MAP01.
static WadWriter LevelWad(const char *map)
{
    WadWriter wad;
    int32_t marker = W_LookupLump(map);
    if (marker < 0)
        return wad;
    WADW_AddMarker(wad, "MAP01");
    for (int32_t i = marker + 1; i < numlumps && i <= marker + 10; i++)
        WADW_AddLump(wad, std::string(lump_table[i]->name, strnlen(lump_table[i]->name, 8)), Lump(i));
    return wad;
}

static std::string LumpName(int32_t lump)
{
    return std::string(lump_table[lump]->name, strnlen(lump_table[lump]->name, 8));
}

// The lumps count after the marker (or every lump between it and its end
// marker when count is 0), as one WAD between the given markers.
static void AddSection(WadWriter &wad, const char *marker, int32_t count, const char *start, const char *end)
{
    int32_t first = W_LookupLump(marker);
    if (first < 0)
        return;
    WADW_AddMarker(wad, start);
    for (int32_t i = first + 1; i < numlumps && (count == 0 || i <= first + count); i++) {
        if (W_LumpLength(i) == 0)
            break;
        WADW_AddLump(wad, LumpName(i), Lump(i));
    }
    WADW_AddMarker(wad, end);
}

// The music lumps' scores, their MIDI conversions, the patch map, the end text.
static void SoundAndTextSeeds()
{
    int32_t songs = 0;
    for (int32_t i = 0; i < numlumps && songs < 4; i++) {
        if (strncmp(lump_table[i]->name, "D_", 2) != 0)
            continue;
        const std::string name = LumpName(i);
        Bytes mus = Lump(i);
        Write(Dir("mus") + "/" + name + ".mus", mus);
        uint8_t *midi = nullptr;
        int32_t midi_length = 0;
        MUS_ResetVelocities();
        if (!MUS_ConvertToMidi(mus.data(), int32_t(mus.size()), &midi, &midi_length))
            continue;
        Bytes mid(midi, midi + midi_length);
        free(midi);
        Write(Dir("midi") + "/" + name + ".mid", mid);
        // the OPL target's first byte: driver version, looping, volume
        mus.insert(mus.begin(), uint8_t(songs % 3 | 4));
        mid.insert(mid.begin(), uint8_t(songs % 3 | 8));
        Write(Dir("oplmusic") + "/" + name + ".mus", mus);
        Write(Dir("oplmusic") + "/" + name + ".mid", mid);
        songs++;
    }
    MUS_ResetVelocities();
    Bytes gus = Lump("DMXGUS");
    for (uint8_t ram : {uint8_t(0), uint8_t(3)}) {
        Bytes seed = gus;
        seed.insert(seed.begin(), ram);
        Write(Dir("gusconf") + "/DMXGUS" + std::to_string(ram) + ".txt", seed);
    }
    Write(Dir("endtext") + "/ENVORN.lmp", Lump("ENVORN"));
}

// The intermission's and finale's pictures; the merges' sprites and flats.
static void PictureSeeds()
{
    WadWriter tally, pages, big;
    for (int32_t i = 0; i < numlumps; i++) {
        const std::string name = LumpName(i);
        const bool intermission = name.compare(0, 2, "WI") == 0 || name.compare(0, 5, "CWILV") == 0;
        const bool finale = name.size() == 4 && name.compare(0, 3, "END") == 0;
        if ((intermission || finale) && W_LumpLength(i) < 8192)
            WADW_AddLump(intermission ? tally : pages, name, Lump(i));
    }
    for (const char *name : {"WIMAP0", "INTERPIC", "BOSSBACK", "PFUB2"})
        if (W_LookupLump(name) >= 0)
            WADW_AddLump(big, name, Lump(name));
    WADW_AddLump(pages, "FLOOR4", Lump("FLOOR4"));
    Write(Dir("screens") + "/tally.wad", WADW_Build(tally));
    Write(Dir("screens") + "/pages.wad", WADW_Build(pages));
    Write(Dir("screens") + "/big.wad", WADW_Build(big));

    WadWriter merge, doubled;
    AddSection(merge, "S_START", 12, "S_START", "S_END");
    AddSection(merge, "F_START", 3, "F_START", "F_END");
    AddSection(doubled, "F_START", 2, "FF_START", "FF_END");
    AddSection(doubled, "S_START", 5, "SS_START", "SS_END");
    WADW_AddLump(doubled, "PLAYPAL", Lump("PLAYPAL"));
    Write(Dir("merge") + "/sections.wad", WADW_Build(merge));
    Write(Dir("merge") + "/doubled.wad", WADW_Build(doubled));
}

// ---- a short network game on the loopback pipe, recorded ----

static Bytes    server_stream;   // what the server received, as the server target reads it
static uint32_t last_received;
static int32_t  client_seeds;

static bool RecInitServer() { return net_loop_server_module.InitServer(); }
static bool RecInitClient() { return net_loop_server_module.InitClient(); }
static void RecSend(NetAddress *address, NetPacket *packet)
{
    // what the client receives, with the packet target's first byte for its state
    if (client_seeds < 48) {
        Bytes seed = {uint8_t(net_client.client_state % 3)};
        seed.insert(seed.end(), packet->data, packet->data + packet->len);
        Write(Dir("packet") + "/game" + std::to_string(client_seeds++) + ".bin", seed);
    }
    net_loop_server_module.SendPacket(address, packet);
}
static NetAddress recorded_client;   // the client as the server sees it: its answers pass here too

static bool RecReceive(NetAddress **address, NetPacket **packet)
{
    if (!net_loop_server_module.RecvPacket(address, packet))
        return false;
    NET_AddressUnref(*address);
    *address = &recorded_client;
    NET_AddressRef(*address);
    const uint32_t now = I_MillisecondsSinceStart();
    FZ_AppendDatagram(server_stream, 0, now - last_received, (*packet)->data, size_t((*packet)->len));
    last_received = now;
    return true;
}
static void RecText(NetAddress *a, char *buffer, int32_t size) { net_loop_server_module.AddressText(a, buffer, size); }
static void RecFree(NetAddress *) {}
static NetAddress *RecLookup(const char *name) { return net_loop_server_module.LookupAddress(name); }
static NetModule recorder = {RecInitClient, RecInitServer, RecSend, RecReceive, RecText, RecFree, RecLookup};

static void RunNetwork(int32_t steps)
{
    for (int32_t i = 0; i < steps; ++i) {
        NET_CL_Service();
        NET_SV_Service();
        I_SleepMs(1);
    }
}

// The host's client joins, launches and plays 30 tics; the server's side
// becomes seeds of the server target, the client's of the packet target.
static void NetworkSeeds()
{
    FZ_UseFakeClock();
    last_received = I_MillisecondsSinceStart();
    memset(&net_client, 0, sizeof(net_client));
    NET_SV_Start();
    net_client.server_running = true;
    if (!recorder.InitServer() || !net_loop_client_module.InitClient())
        return;
    NET_AddModule(net_server.context, &recorder);
    recorded_client = {&recorder, 1, nullptr};
    NetAddress *server = net_loop_client_module.LookupAddress(nullptr);
    if (!NET_CL_Connect(server, false))
        return;
    NET_AddressUnref(server);
    NetConnectData connect;
    memset(&connect, 0, sizeof(connect));
    connect.gamemode = MODE_COMMERCIAL;
    connect.gamemission = MISSION_VORN2;
    connect.max_players = 4;
    NET_CL_SendSYN(&connect, "Host");
    RunNetwork(50);
    NET_CL_RequestLaunch();
    RunNetwork(20);
    NetGameSettings settings;
    memset(&settings, 0, sizeof(settings));
    settings.dup = 1;
    settings.skill = 2;
    settings.episode = 1;
    settings.map = 7;
    settings.gameversion = VERSION_1_9;
    settings.loadgame = -1;
    settings.extratics = 1;
    NET_CL_RequestGameStart(&settings);
    RunNetwork(20);
    TicCommand cmd;
    memset(&cmd, 0, sizeof(cmd));
    for (int32_t tic = 0; tic < 30; ++tic) {
        cmd.forward_move = int8_t(tic);
        cmd.turn = int16_t(tic * 64);
        NET_CL_SendTicCommand(&cmd, tic);
        RunNetwork(3);
    }
    RunNetwork(10);
    D_LeaveNetGame();
    net_server.running = false;
    net_client.server_running = false;
    Write(Dir("server") + "/game.bin", server_stream);

    // the game's first datagram (the join) also from a second sender, and a query from a third
    Bytes crowd;
    FuzzDatagram join;
    const uint8_t *stream = server_stream.data();
    size_t left = server_stream.size();
    if (FZ_NextDatagram(&stream, &left, &join)) {
        FZ_AppendDatagram(crowd, 0, 0, join.data, join.size);
        FZ_AppendDatagram(crowd, 1, 5, join.data, join.size);
    }
    const uint8_t query[] = {0, PKT_QUERY};
    FZ_AppendDatagram(crowd, 2, 5, query, sizeof(query));
    FZ_AppendDatagram(crowd, 2, 100, query, sizeof(query));
    Write(Dir("server") + "/crowd.bin", crowd);
    const Bytes data = {0x02, 0x02, 0x00, 0x06, 0x00, 0x01, 0x00, 0x00, 0x03, 0x01, 0x05, 0x01, 0x05};
    Write(Dir("packet") + "/gamedata.bin", data);
}

static int Run(char **argv)
{
    out = argv[2];
    mkdir(out.c_str(), 0755);
    LF_ResetGame(32 << 20, {"-nogui", "-nosound", "-nomusic"});
    LF_ResetGameFlow();
    if (W_AddWadFile(argv[1]) == nullptr)
        return 1;
    W_BuildLumpHash();

    const char *maps[] = {"MAP01", "MAP02", "MAP03"};
    for (const char *map : maps) {
        WadWriter wad = LevelWad(map);
        if (!wad.lumps.empty())
            for (const char *target : {"level", "wad", "render"})
                Write(Dir(target) + "/" + map + ".wad", WADW_Build(wad));
    }

    // the texture tables with the first patches they use, and single pictures
    WadWriter textures;
    WADW_AddLump(textures, "TEXTURE1", Lump("TEXTURE1"));
    WADW_AddLump(textures, "PNAMES", Lump("PNAMES"));
    Write(Dir("picture") + "/textures.wad", WADW_Build(textures));
    Write(Dir("wad") + "/textures.wad", WADW_Build(textures));
    const char *pictures[] = {"TITLEPIC", "STBAR", "M_VORN", "WIMAP0", "STFST00"};
    for (const char *name : pictures) {
        if (W_LookupLump(name) < 0)
            continue;
        WadWriter wad;
        WADW_AddLump(wad, name, Lump(name));
        Write(Dir("picture") + "/" + name + ".wad", WADW_Build(wad));
    }

    Write(Dir("genmidi") + "/GENMIDI.lmp", Lump("GENMIDI"));
    SoundAndTextSeeds();
    PictureSeeds();

    const char *demos[] = {"DEMO1", "DEMO2", "DEMO3"};
    for (const char *name : demos)
        if (W_LookupLump(name) >= 0)
            Write(Dir("demo") + "/" + name + ".lmp", Lump(name));

    // a savegame after some tics of walking and turning on the first map
    R_Init();
    R_RequestViewSize(11, 0);
    R_ApplyViewSize();
    static TicCommand cmds[NET_MAXPLAYERS];
    cmds[0].forward_move = 25;
    cmds[0].turn = 300;
    current_tic_commands = cmds;
    G_StartNewGame(SK_HARD, 1, 1);
    for (int tic = 0; tic < 40; tic++) {
        G_Tick();
        gametic++;
    }
    current_tic_commands = nullptr;
    const std::string save_dir = Dir("savegame") + "/";
    savegameDir = const_cast<char *>(save_dir.c_str());
    gameFlow.saveSlot = 0;
    M_CopyBounded(gameFlow.saveDescription, "seed", sizeof(gameFlow.saveDescription));
    G_DoSaveGame();
    savegameDir = nullptr;

    D_BindGameVariables();
    if (!M_WriteSettingsFileTo((Dir("config") + "/default.cfg").c_str()))
        return 1;

    const std::string text = "-skill 3 -warp 1\n\"-file\" a.wad b.wad\n-config \"my settings.cfg\"\n";
    Write(Dir("response") + "/args.rsp", Bytes(text.begin(), text.end()));
    const std::string patch =
        "\001Patch File for DeHackEd v3.0\n# *allow-extended-strings*\n\n"
        "Thing 2 (Zombieman)\nHit points = 30\nInitial frame = 10\n\nFrame 966\nNext frame = 5\n\n"
        "Pointer 3 (Frame 20)\nCodep frame = 30\n\nSound 5\nValue = 9\nZero 1 = 0\n\n"
        "Ammo 1\nMax ammo = 90\n\nWeapon 2\nAmmo type = 1\n\nMisc 0\nMonsters Infight = 221\n\n"
        "Cheat 0\nGod mode = abc\n\nText 4 7\nSKY1MYSKY00\n\n[STRINGS]\nGOTARMOR = Mine \\\n  too\n";
    Write(Dir("deh") + "/patch.deh", Bytes(patch.begin(), patch.end()));
    NetworkSeeds();
    printf("qel-fuzzseeds: seeds written to %s\n", out.c_str());
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: qel-fuzzseeds <qel.wad> <seed directory>\n");
        return 2;
    }
    try {
        return Run(argv);
    } catch (const FuzzRefusal &refusal) {
        fprintf(stderr, "qel-fuzzseeds: %s\n", refusal.message);
        return 1;
    }
}
