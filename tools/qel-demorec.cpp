// qel-demorec: records a demo of the project's own IWAD with the game itself,
// for the title sequence and the tests. No window and no clock: a scripted
// walk is fed to the game ticker one tic after the other, so the same IWAD
// always gives the same demo.
//
//   qel-demorec [--fields FILE] [--hashes FILE] [--first-game] [--long] [-file PWAD]...
//               <iwad> <out.lmp> <map> <tics>
//
// A new game at skill 3 on MAP<map>, or E1M<map> when the IWAD has the first
// game's levels (or --first-game says so); PWADs named by -file are added
// over the IWAD. The recording goes through the game's own demo writer, which
// ends the program once the file is written. The small plan's maps get a walk
// through the start room, the large levels a walk east along their first row
// of rooms (or over their field). --long plays the small plan's first map
// to its end instead (see LongTour), then fights on the next. --fields
// writes the per-part world digest of reference_data.h after every tic
// (gzip-compressed when the name ends in ".gz"), for a playback to be checked
// against; --hashes writes the whole world's digest (world_hash.h) a line a
// tic.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "iwad_levels.h"
#include "reference_data.h"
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
#include "p_maputl.h"
#include "p_setup.h"
#include "p_sight.h"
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

// The long walk over the small plan's first map, steered from the world as it
// plays (the demo keeps the commands, so a playback needs none of this): out
// of the start room through its door, a fight in the yard, up the stairs to the
// ledge for the blue key, down the lift and up again, through the blue door and
// into the crusher band (the fight in the yard kills the player before that).
// A life after a death takes the teleporter to the ledge, fights there, fetches
// the key, runs through the band and presses the exit switch; after the
// intermission it goes the same way over the next maps until the tics run out.
// Every leg gives up after a time, so a changed level cannot stall it.
class LongTour {
    static constexpr BinaryAngle DEGREE = ANG_90 / 90;

public:
    TicCommand Command()
    {
        TicCommand cmd{};
        tic_++;
        PlayerRecord &p = players[0];
        if (gameFlow.gameState != GS_LEVEL) {
            // the intermission: a press now and then hurries it along
            cmd.buttons = tic_ % 35 == 0 ? USE : 0;
            return cmd;
        }
        if (gameFlow.map != map_) {
            if (map_ != 0)
                levelsEntered_++;
            map_ = gameFlow.map;
            Restart(levelsEntered_ > 0 ? 2 : 0);
        }
        MapObject *body = p.mapObject;
        if (body == nullptr)
            return cmd;
        if (p.playerState == PST_DEAD) {
            if (!wasDead_)
                deaths_++;
            wasDead_ = true;
            cmd.buttons = tic_ % 35 == 0 ? USE : 0;   // a press starts the level again
            return cmd;
        }
        if (wasDead_) {
            wasDead_ = false;
            Restart(1);
        }
        if (step_ >= legs_.size())
            Restart(route_);   // the next map's wander goes round again
        const Leg &leg = legs_[step_];
        const Fixed lastX = lastX_, lastY = lastY_;
        lastX_ = body->x;
        lastY_ = body->y;
        legTics_++;
        bool done = legTics_ >= leg.limit;
        switch (leg.kind) {
        case GOTO: {
            const Fixed dx = (leg.x << 16) - body->x, dy = (leg.y << 16) - body->y;
            const Fixed left = P_RoughDistance(dx, dy);
            if (P_RoughDistance(body->x - lastX, body->y - lastY) > 128 * FX_UNIT) {
                done = true;   // a teleporter took the player on
                break;
            }
            if (left < 20 * FX_UNIT) {
                // there, once the slide has stopped
                done = done || P_RoughDistance(body->momentumX, body->momentumY) < 2 * FX_UNIT;
                break;
            }
            Steer(cmd, body, R_AngleBetweenPoints(body->x, body->y, leg.x << 16, leg.y << 16), true);
            if (left < 96 * FX_UNIT && cmd.forward_move)
                cmd.forward_move = WALK;
            MapObject *foe = VisibleFoe(body, 512);
            if (foe && leg.fight)
                cmd.buttons |= FIRE;
            break;
        }
        case FACE:
            done = Steer(cmd, body, BinaryAngle(leg.x) * DEGREE, false) || done;
            break;
        case USE_IT:
            cmd.buttons = USE;
            done = true;
            break;
        case FIGHT:
            if (MapObject *foe = VisibleFoe(body, 2048)) {
                Steer(cmd, body, R_AngleBetweenPoints(body->x, body->y, foe->x, foe->y), false);
                cmd.buttons |= FIRE;
            }
            break;
        case WAIT:
            break;
        }
        if (done) {
            if (getenv("QEL_DEMOREC_TRACE"))
                fprintf(stderr, "  tic %d: route %d leg %d done after %d tics\n", int(tic_), int(route_), int(step_),
                        int(legTics_));
            step_++;
            legTics_ = 0;
        }
        return cmd;
    }

    void Report() const
    {
        printf("qel-demorec: the long walk died %d times and entered %d more levels\n", int(deaths_),
               int(levelsEntered_));
    }

private:
    enum Kind { GOTO, FACE, USE_IT, FIGHT, WAIT };
    struct Leg {
        Kind    kind;
        int32_t x, y;      // GOTO: the point; FACE: degrees
        int32_t limit;     // tics before the leg is given up
        bool    fight;     // GOTO: shoot at foes in view on the way
    };
    static constexpr Leg Go(int32_t x, int32_t y, int32_t limit = 350, bool fight = true)
    {
        return {GOTO, x, y, limit, fight};
    }
    static constexpr Leg Face(int32_t degrees)
    {
        return {FACE, degrees, 0, 40, false};
    }
    static constexpr Leg Use()
    {
        return {USE_IT, 0, 0, 1, false};
    }
    static constexpr Leg Fight(int32_t tics)
    {
        return {FIGHT, 0, 0, tics, false};
    }
    static constexpr Leg Wait(int32_t tics)
    {
        return {WAIT, 0, 0, tics, false};
    }

    // 0: the first life, to the crusher; 1: after a death, to the exit; 2: the next map.
    void Restart(int32_t route)
    {
        route_ = route;
        step_ = 0;
        legTics_ = 0;
        // the yard door, the ledge by the lift or the teleporter, the key and the blue door
        static const std::vector<Leg> first = {
            Fight(70),        Go(470, 256),     Face(0),        Use(),          Wait(30),     Fight(350),
            Go(560, 256),     Go(660, 256),     Fight(280),     Go(768, 290),   Fight(140),   Go(768, 420),
            Go(768, 560),     Fight(140),       Go(1000, 700),  Go(1056, 560),  Go(1056, 480), Wait(105),
            Go(1056, 380),    Fight(140),       Go(768, 290),   Go(768, 420),   Go(768, 560), Go(1000, 660),
            Go(1120, 640),    Face(0),          Use(),          Wait(50),       Go(1200, 640),
            Go(1264, 640, 700, false),          Wait(700),
        };
        static const std::vector<Leg> second = {
            Fight(70),        Go(150, 370),     Go(64, 448),    Fight(280),     Go(800, 700), Fight(210),
            Go(1000, 700),    Fight(140),       Go(1056, 570),  Go(1056, 490),  Fight(160),   Go(1056, 580),
            Go(1120, 640),    Face(0),          Use(),          Wait(50),
            Go(1200, 640),    Go(1330, 640, 200, false),        Go(1400, 640),  Face(0),      Use(),
            Wait(70),         Face(0),          Use(),          Wait(350),
        };
        static const std::vector<Leg> next = {
            Fight(105),       Go(470, 256),     Face(0),        Use(),          Wait(30),     Fight(350),
            Go(560, 256),     Go(700, 150),     Fight(210),     Go(900, 300),   Fight(210),   Go(600, 400),
            Fight(210),       Go(400, 256),     Go(200, 200),   Go(128, 300),   Fight(140),
        };
        legs_ = route == 0 ? first : route == 1 ? second : next;
    }

    // Turns towards the angle; forward too when far enough round. True when facing it.
    static bool Steer(TicCommand &cmd, const MapObject *body, BinaryAngle want, bool walk)
    {
        const int32_t diff = int32_t(want - body->angle);
        const int32_t step = diff >> 16;   // the turn is the angle's top half
        int32_t turn = step > 1280 ? 1280 : step < -1280 ? -1280 : step;
        turn = turn / 256 * 256;           // the demo keeps the top byte
        cmd.turn = int16_t(turn);
        const bool facing = diff > -int32_t(DEGREE * 10) && diff < int32_t(DEGREE * 10);
        if (walk && diff > -int32_t(DEGREE * 40) && diff < int32_t(DEGREE * 40))
            cmd.forward_move = RUN;
        return facing && turn == 0;
    }

    // The nearest living monster within range that the player can see.
    static MapObject *VisibleFoe(MapObject *body, int32_t range)
    {
        MapObject *best = nullptr;
        Fixed bestDistance = range * FX_UNIT;
        for (Thinker *th = thinkerList.sentinel.next; th != &thinkerList.sentinel; th = th->next) {
            if (th->routine != P_MapObjectThinker)
                continue;
            MapObject *mo = P_ObjectOfThinker(th);
            if (!(mo->flags & MF_COUNT_KILL) || mo->health <= 0)
                continue;
            const Fixed d = P_RoughDistance(mo->x - body->x, mo->y - body->y);
            if (d < bestDistance && P_HasLineOfSight(body, mo)) {
                best = mo;
                bestDistance = d;
            }
        }
        return best;
    }

    std::vector<Leg> legs_;
    size_t  step_ = 0;
    int32_t legTics_ = 0, route_ = 0, tic_ = 0, map_ = 0;
    int32_t deaths_ = 0, levelsEntered_ = 0;
    Fixed   lastX_ = 0, lastY_ = 0;
    bool    wasDead_ = false;
};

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
    fprintf(stderr, "usage: qel-demorec [--fields FILE] [--hashes FILE] [--first-game] [--long] [-file PWAD]...\n"
                    "                   <iwad> <out.lmp> <map> <tics>\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    const char *fieldsPath = nullptr, *hashPath = nullptr;
    bool firstGame = false, longTour = false;
    std::vector<const char *> pwads, positional;
    for (int i = 1; i < argc; i++) {
        const bool value = i + 1 < argc;
        if (strcmp(argv[i], "--fields") == 0 && value)
            fieldsPath = argv[++i];
        else if (strcmp(argv[i], "--hashes") == 0 && value)
            hashPath = argv[++i];
        else if (strcmp(argv[i], "-file") == 0 && value)
            pwads.push_back(argv[++i]);
        else if (strcmp(argv[i], "--first-game") == 0)
            firstGame = true;
        else if (strcmp(argv[i], "--long") == 0)
            longTour = true;
        else if (argv[i][0] == '-' && argv[i][1] != '\0')
            return Usage();
        else
            positional.push_back(argv[i]);
    }
    if (positional.size() != 4)
        return Usage();
    const char *iwad = positional[0];
    outputPath = positional[1];
    const int32_t map = atoi(positional[2]);
    const int32_t tics = atoi(positional[3]);
    const std::string ext = ".lmp";
    if (outputPath.size() <= ext.size() || outputPath.compare(outputPath.size() - ext.size(), ext.size(), ext) != 0
        || map < 1 || map > 32 || tics < 1 || tics > 35 * 60 * 15)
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
    layout.first_game = firstGame || (W_LookupLump("MAP01") < 0 && W_LookupLump("E1M1") >= 0);
    for (const char *pwad : pwads) {
        if (W_AddWadFile(pwad) == nullptr) {
            fprintf(stderr, "qel-demorec: cannot open %s\n", pwad);
            return 1;
        }
    }
    W_BuildLumpHash();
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
    LongTour pilot;
    TicCommand cmds[NET_MAXPLAYERS] = {};
    current_tic_commands = cmds;
    std::vector<WorldFields> fields;
    FILE *hashes = nullptr;
    if (hashPath && !(hashes = fopen(hashPath, "w"))) {
        fprintf(stderr, "qel-demorec: cannot write %s\n", hashPath);
        return 1;
    }
    for (int32_t tic = 0; tic < tics; tic++) {
        cmds[0] = longTour ? pilot.Command() : TourCommand(tour, tic);
        G_Tick();
        gametic++;
        if (hashes)
            fprintf(hashes, "%016llx\n", static_cast<unsigned long long>(WH_WorldHash()));
        if (fieldsPath)
            fields.push_back(RF_WorldFields());
        if (getenv("QEL_DEMOREC_TRACE") && tic % 35 == 0 && players[0].mapObject && gameFlow.gameState == GS_LEVEL)
            fprintf(stderr, "tic %4d: map %d x %5d y %5d z %3d angle %3u health %d kills %d blue %d\n", int(tic),
                    int(gameFlow.map), int(players[0].mapObject->x >> 16), int(players[0].mapObject->y >> 16),
                    int(players[0].mapObject->z >> 16), unsigned(uint64_t(players[0].mapObject->angle) * 360 >> 32),
                    int(players[0].health), int(players[0].killCount), int(players[0].cards[0]));
    }
    if (hashes && fclose(hashes) != 0) {
        fprintf(stderr, "qel-demorec: cannot write %s\n", hashPath);
        return 1;
    }
    if (fieldsPath) {
        const size_t n = strlen(fieldsPath);
        const std::string text = RF_FormatDigests(fields);
        if (!RF_WriteFile(fieldsPath, Bytes(text.begin(), text.end()), n > 3 && strcmp(fieldsPath + n - 3, ".gz") == 0)) {
            fprintf(stderr, "qel-demorec: cannot write %s\n", fieldsPath);
            return 1;
        }
    }
    if (longTour)
        pilot.Report();
    G_FinishDemo();
    fprintf(stderr, "qel-demorec: the recording did not end\n");
    return 1;
}
