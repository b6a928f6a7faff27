// qel-demorec: records a demo of the project's own IWAD with the game itself,
// for the title sequence and the tests. No window and no clock: a scripted
// walk is fed to the game ticker one tic after the other, so the same IWAD
// always gives the same demo.
//
//   qel-demorec [--hashes FILE] <iwad> <out.lmp> <map> <tics>
//
// A new game at skill 3 on MAP<map>, or E1M<map> when the IWAD has the first
// game's levels; the recording goes through the game's own demo writer, which
// ends the program once the file is written. The small plan's maps get a walk
// through the start room, the large levels a walk east along their first row
// of rooms (or over their field). --hashes writes the world digest after
// every tic, one hexadecimal number a line, for a playback to be checked
// against.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "iwad_levels.h"
#include "world_hash.h"

#include "d_loop.h"
#include "d_mode.h"
#include "d_player.h"
#include "g_demo.h"
#include "g_game.h"
#include "i_system.h"
#include "info.h"
#include "m_argv.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "r_data.h"
#include "r_main.h"
#include "r_things.h"
#include "w_wad.h"
#include "z_zone.h"

namespace {

// One stretch of the walk: the same command for `tics` tics. Turns are kept
// to multiples of 256, all a demo without long tics can hold; 1024 a tic for
// 16 tics is a quarter turn, positive to the left.
struct Step {
    int32_t tics;
    int8_t  forward, side;
    int16_t turn;
    uint8_t buttons;
};

constexpr int8_t  WALK = 25, RUN = 50;
constexpr int16_t LEFT = 1024, RIGHT = -1024;
constexpr uint8_t FIRE = BT_ATTACK, USE = BT_USE;

// The start is at the west side of the start room, facing east towards the
// door to the yard; the pillar stands south-east, the dais north-east, the
// door switch of the store room on the north wall.

// Up to the east door, open it, back away from the yard and shoot out of
// the room, then round the room and through the teleporter to the ledge.
const Step TourYard[] = {
    {20, 0, 0, 0, 0},       {50, WALK, 0, 0, 0},    {5, 0, 0, 0, 0},        {1, 0, 0, 0, USE},
    {34, 0, 0, 0, 0},       {40, -WALK, 0, 0, 0},    {8, 0, 0, 0, FIRE},     {20, 0, 0, 0, 0},       {16, 0, 0, RIGHT, 0},
    {8, 0, 0, 0, FIRE},     {24, 0, 0, 0, 0},       {32, 0, 0, LEFT, 0},    {8, 0, 0, 0, FIRE},
    {24, 0, 0, 0, 0},       {16, 0, 0, RIGHT, 0},   {40, WALK, 0, 0, 0},    {32, 0, 0, LEFT, 0},
    {60, WALK, 0, 0, 0},    {30, 0, WALK, 0, 0},    {30, 0, -WALK, 0, 0},   {16, 0, 0, LEFT, 0},
    {60, WALK, 0, 0, 0},    {16, 0, 0, RIGHT, 0},   {40, 0, 0, 0, 0},
};

// A round of the start room: north to the switch, past the dais, round the
// pillar, strafing and shooting at the walls.
const Step TourRoom[] = {
    {20, 0, 0, 0, 0},       {16, 0, 0, LEFT, 0},    {24, WALK, 0, 0, 0},    {1, 0, 0, 0, USE},
    {40, 0, 0, 0, 0},       {16, 0, 0, RIGHT, 0},   {30, WALK, 0, 0, 0},    {20, 0, -WALK, 0, 0},
    {30, WALK, 0, 0, 0},    {16, 0, 0, RIGHT, 0},   {12, 0, 0, 0, FIRE},    {30, 0, 0, 0, 0},
    {40, WALK, 0, 0, 0},    {16, 0, 0, RIGHT, 0},   {30, 0, WALK, 0, 0},    {30, WALK, 0, 0, 0},
    {16, 0, 0, RIGHT, 0},   {40, RUN, 0, 0, 0},     {10, 0, 0, 0, FIRE},    {32, 0, 0, LEFT, 0},
    {40, WALK, 0, 0, 0},    {30, 0, -WALK, 0, 0},   {16, 0, 0, LEFT, 0},    {40, 0, 0, 0, 0},
};

// Circling: a slow turn on the spot, a run along the south wall, and a
// strafe-and-shoot back to the door.
const Step TourCircle[] = {
    {20, 0, 0, 0, 0},       {64, 0, 0, 256, 0},     {16, 0, 0, RIGHT, 0},   {30, WALK, 0, 0, 0},
    {16, 0, 0, LEFT, 0},    {30, RUN, 0, 0, 0},     {16, 0, 0, LEFT, 0},    {20, WALK, 0, 0, 0},
    {16, 0, 0, LEFT, 0},    {8, 0, 0, 0, FIRE},     {30, 0, -WALK, 0, FIRE}, {30, 0, 0, 0, 0},
    {40, WALK, WALK, 0, 0}, {16, 0, 0, RIGHT, 0},   {40, WALK, 0, 0, 0},    {1, 0, 0, 0, USE},
    {50, 0, 0, 0, 0},       {32, 0, 0, LEFT, 0},    {50, WALK, 0, 0, 0},    {32, 0, 0, 256, 0},
    {40, 0, 0, 0, 0},
};

// The large levels: east from the start, opening the doors on the way,
// looking about and shooting now and then.
const Step TourEast[] = {
    {10, 0, 0, 0, 0},       {60, RUN, 0, 0, 0},     {1, 0, 0, 0, USE},      {30, WALK, 0, 0, 0},
    {8, 0, 0, 0, FIRE},     {50, RUN, 0, 0, 0},     {1, 0, 0, 0, USE},      {16, 0, 0, LEFT, 0},
    {30, WALK, 0, 0, 0},    {32, 0, 0, RIGHT, 0},   {30, WALK, 0, 0, 0},    {16, 0, 0, LEFT, 0},
    {40, RUN, 0, 0, FIRE},  {1, 0, 0, 0, USE},      {30, 0, WALK, 0, 0},    {30, 0, -WALK, 0, 0},
    {60, RUN, 0, 0, 0},     {1, 0, 0, 0, USE},      {20, WALK, 0, 0, 0},    {1, 0, 0, 0, USE},
    {64, 0, 0, 256, 0},     {40, WALK, 0, 0, FIRE}, {64, 0, 0, -256, 0},    {60, RUN, 0, 0, 0},
    {1, 0, 0, 0, USE},      {40, WALK, 0, 0, 0},
};

struct Tour {
    const Step *steps;
    size_t      count;
};

const Tour Tours[] = {
    {TourYard, sizeof(TourYard) / sizeof(TourYard[0])},
    {TourRoom, sizeof(TourRoom) / sizeof(TourRoom[0])},
    {TourCircle, sizeof(TourCircle) / sizeof(TourCircle[0])},
};
const Tour LargeTour = {TourEast, sizeof(TourEast) / sizeof(TourEast[0])};

// The command of tic `tic` of the tour, which starts again after its end.
TicCommand TourCommand(const Tour &tour, int32_t tic)
{
    int32_t length = 0;
    for (size_t i = 0; i < tour.count; i++)
        length += tour.steps[i].tics;
    tic %= length;
    TicCommand cmd{};
    for (size_t i = 0; i < tour.count; i++) {
        if (tic < tour.steps[i].tics) {
            cmd.forward_move = tour.steps[i].forward;
            cmd.side_move = tour.steps[i].side;
            cmd.turn = tour.steps[i].turn;
            cmd.buttons = tour.steps[i].buttons;
            break;
        }
        tic -= tour.steps[i].tics;
    }
    return cmd;
}

std::string outputPath;
long        expectedBytes;

// The demo writer reports a finished recording as a fatal error; the file
// being there with every tic in it is the success of this program.
void ExitWhenRecorded()
{
    struct stat st;
    if (stat(outputPath.c_str(), &st) == 0 && long(st.st_size) == expectedBytes) {
        printf("qel-demorec: wrote %s (%ld bytes)\n", outputPath.c_str(), expectedBytes);
        fflush(stdout);
        _exit(0);
    }
}

int Usage()
{
    fprintf(stderr, "usage: qel-demorec [--hashes FILE] <iwad> <out.lmp> <map> <tics>\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    const char *hashPath = nullptr;
    if (argc == 7 && strcmp(argv[1], "--hashes") == 0) {
        hashPath = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc != 5)
        return Usage();
    const char *iwad = argv[1];
    outputPath = argv[2];
    const int32_t map = atoi(argv[3]);
    const int32_t tics = atoi(argv[4]);
    const std::string ext = ".lmp";
    if (outputPath.size() <= ext.size() || outputPath.compare(outputPath.size() - ext.size(), ext.size(), ext) != 0
        || map < 1 || map > 32 || tics < 1 || tics > 35 * 60 * 10)
        return Usage();
    const std::string base = outputPath.substr(0, outputPath.size() - ext.size());
    expectedBytes = DEMO_HEADER_SIZE + 4L * tics + 1;
    remove(outputPath.c_str());

    const char *args[] = {"qel-demorec", "-nogui"};
    M_SetCommandLine(2, args);
    Z_Init();
    if (W_AddWadFile(iwad) == nullptr) {
        fprintf(stderr, "qel-demorec: cannot open %s\n", iwad);
        return 1;
    }
    W_BuildLumpHash();
    IwadOptions layout;
    layout.first_game = W_LookupLump("MAP01") < 0 && W_LookupLump("E1M1") >= 0;
    char name[9];
    snprintf(name, sizeof name, layout.first_game ? "E1M%d" : "MAP%02d", int(map));
    if (W_LookupLump(name) < 0) {
        fprintf(stderr, "qel-demorec: %s is not in %s\n", name, iwad);
        return 1;
    }
    gameMode = layout.first_game ? MODE_SHAREWARE : MODE_COMMERCIAL;
    gameMission = layout.first_game ? MISSION_VORN : MISSION_VORN2;
    gameVersion = VERSION_1_9;
    singletics = 1;

    R_Init();
    P_Init();
    P_ResolveIwadSpriteNames();
    R_InitSpriteTables(SpriteNameTable);
    I_AddExitFunction(ExitWhenRecorded, 1);

    gameFlow.playerInGame[0] = 1;
    gameFlow.consolePlayer = gameFlow.displayPlayer = 0;
    G_PrepareDemoRecording(base.c_str());
    G_StartNewGame(SK_HARD, 1, map);
    G_WriteDemoHeader();

    const Tour &tour = ILV_LargePlan(map, layout) ? LargeTour : Tours[(map - 1) % 3];
    TicCommand cmds[NET_MAXPLAYERS] = {};
    current_tic_commands = cmds;
    FILE *hashes = nullptr;
    if (hashPath && !(hashes = fopen(hashPath, "w"))) {
        fprintf(stderr, "qel-demorec: cannot write %s\n", hashPath);
        return 1;
    }
    for (int32_t tic = 0; tic < tics; tic++) {
        cmds[0] = TourCommand(tour, tic);
        G_Tick();
        gametic++;
        if (hashes)
            fprintf(hashes, "%016llx\n", static_cast<unsigned long long>(WH_WorldHash()));
        if (getenv("QEL_DEMOREC_TRACE") && tic % 35 == 0 && players[0].mapObject)
            fprintf(stderr, "tic %4d: x %5d y %5d angle %3u health %d\n", int(tic),
                    int(players[0].mapObject->x >> 16), int(players[0].mapObject->y >> 16),
                    unsigned(uint64_t(players[0].mapObject->angle) * 360 >> 32), int(players[0].health));
    }
    if (hashes && fclose(hashes) != 0) {
        fprintf(stderr, "qel-demorec: cannot write %s\n", hashPath);
        return 1;
    }
    G_FinishDemo();
    fprintf(stderr, "qel-demorec: the recording did not end\n");
    return 1;
}
