// The benchmark's and the render tests' fixed views (see render_views.h).
#include "render_views.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "d_loop.h"
#include "d_mode.h"
#include "d_player.h"
#include "d_title.h"
#include "g_demo.h"
#include "g_game.h"
#include "i_palette.h"
#include "i_video.h"
#include "info.h"
#include "m_argv.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "qel_diagnostics.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_draw.h"
#include "r_main.h"
#include "r_sky.h"
#include "r_things.h"
#include "v_video.h"
#include "w_wad.h"
#include "z_zone.h"

// Brings up enough of the game to draw without its main loop, sets up levels, and supplies the
// viewpoints and checksums used to measure or compare frames. RV_StartGame must succeed first,
// since the rest relies on loaded WADs and a started renderer. RV_EnterLevel or RV_SetupLevel then
// loads a level, RV_LevelViews, RV_StartViews or RV_DemoViews yields views, and RV_PlaceViewer
// moves the player to one before a frame is drawn. All of it works through the game's globals, so
// one level is current at a time.
bool RV_StartGame(const char *program, const char *iwad, const std::vector<std::string> &pwads)
{
    // Only the program name is passed on, so the tool's own options do not reach the game. The
    // array is static so that its address stays valid after the return.
    static const char *args[1];
    args[0] = program;
    M_SetCommandLine(1, args);
    Z_Init();
    if (W_AddWadFile(iwad) == nullptr) {
        fprintf(stderr, "%s: cannot open %s\n", program, iwad);
        return false;
    }
    for (const std::string &pwad : pwads) {
        if (W_AddWadFile(pwad.c_str()) == nullptr) {
            fprintf(stderr, "%s: cannot open %s\n", program, pwad.c_str());
            return false;
        }
    }
    // Built after the last WAD is added, so that lookups cover them all.
    W_BuildLumpHash();
    gameMode = MODE_COMMERCIAL;
    gameMission = MISSION_VORN2;
    gameVersion = VERSION_1_9;

    singletics = 1;
    qel_uncapped_fps = 0;
    I_FractionalTic = FX_UNIT;

    // as the game's start-up: the diagnostics right after the zone
    QEL_InitDiagnostics(DiagnosticColorList, DIAGNOSTIC_COLOR_COUNT, 128);
    printf("R_Init: [");
    R_Init();
    printf("\n");
    P_Init();
    P_ResolveIwadSpriteNames();
    R_InitSpriteTables(SpriteNameTable);

    gameFlow.playerInGame[0] = 1;
    gameFlow.skill = 2;
    gameFlow.episode = 1;
    gameFlow.consolePlayer = gameFlow.displayPlayer = 0;
    return true;
}

void RV_EnterLevel(int32_t map)
{
    char name[9];
    snprintf(name, sizeof name, "MAP%02d", int(map));
    RV_SetupLevel({name, 1, map, 0});
}

// The level a marker name stands for: MAPxx or ExMy.
static bool LevelOfName(const char *name, int32_t *episode, int32_t *map)
{
    char c[9] = {};
    for (int32_t i = 0; i < 8 && name[i]; i++)
        c[i] = char(toupper(static_cast<unsigned char>(name[i])));
    // The tests run left to right and stop at the terminator, so short names are fine. The final
    // zero demands the full length: "map07" gives episode 1, map 7, while "MAP07X" and "MAP00" are
    // refused.
    if (c[0] == 'M' && c[1] == 'A' && c[2] == 'P' && isdigit(c[3]) && isdigit(c[4]) && c[5] == 0) {
        *episode = 1;
        *map = (c[3] - '0') * 10 + (c[4] - '0');
        return *map >= 1;
    }
    if (c[0] == 'E' && isdigit(c[1]) && c[2] == 'M' && isdigit(c[3]) && c[4] == 0) {
        *episode = c[1] - '0';
        *map = c[3] - '0';
        return *episode >= 1 && *map >= 1;
    }
    return false;
}

std::vector<BenchLevel> RV_ListLevels()
{
    std::vector<BenchLevel> levels;
    for (int32_t i = 0; i + 2 < numlumps; i++) {
        char name[9] = {};
        memcpy(name, lump_table[i]->name, 8);
        BenchLevel level;
        // A level's third lump must be LINEDEFS, so a lump that merely has a marker's name is
        // passed over.
        if (!LevelOfName(name, &level.episode, &level.map) || !W_LumpNameEquals(lump_table[i + 2]->name, "LINEDEFS"))
            continue;
        // the last marker of a name is the one the game loads
        if (W_LookupLump(name) != i)
            continue;
        level.name = name;
        // A line takes 14 bytes in the lump, so 2800 bytes are 200 lines.
        level.lines = W_LumpLength(i + 2) / 14;
        levels.push_back(level);
    }
    std::sort(levels.begin(), levels.end(), [](const BenchLevel &a, const BenchLevel &b) {
        // Shorter names first puts ExMy levels before MAPxx ones; within a kind, episode and then
        // map decide.
        return a.name.size() != b.name.size() ? a.name.size() < b.name.size()
               : a.episode != b.episode      ? a.episode < b.episode
                                             : a.map < b.map;
    });
    return levels;
}

bool RV_FindLevel(const char *name, BenchLevel *level)
{
    for (const BenchLevel &l : RV_ListLevels()) {
        if (W_LumpNameEquals(l.name.c_str(), name)) {
            *level = l;
            return true;
        }
    }
    return false;
}

void RV_SetupLevel(const BenchLevel &level)
{
    // The first letter alone decides the game mode, which is set before P_SetupLevel runs. One run
    // can therefore visit both kinds of level.
    const bool episodes = level.name[0] == 'E' || level.name[0] == 'e';
    if (episodes) {
        gameMode = MODE_RETAIL;
        gameMission = MISSION_VORN;
    } else {
        gameMode = MODE_COMMERCIAL;
        gameMission = MISSION_VORN2;
    }
    gameFlow.episode = level.episode;
    gameFlow.map = level.map;
    P_SetupLevel(level.episode, level.map);
    skyFlatNumber = R_FlatNumForName("F_SKY1");
    // Episodes from 4 on share SKY4. Otherwise maps 1 to 11 take SKY1, 12 to 20 SKY2 and later
    // ones SKY3.
    char sky[16];
    if (episodes)
        snprintf(sky, sizeof sky, "SKY%d", int(level.episode < 4 ? level.episode : 4));
    else
        snprintf(sky, sizeof sky, "%s", level.map < 12 ? "SKY1" : level.map < 21 ? "SKY2" : "SKY3");
    // a WAD without the sky the level names keeps the first one
    skyTexture = R_TextureNumForName(R_FindTextureNum(sky) > 0 ? sky : "SKY1");
}

bool RV_GameFrame(PlayerRecord *player)
{
    visplaneDiagScreen = ScreenBuffer;
    bool drawn = R_RenderOneView(player);
    // The border comes before the overlay, so the overlay is not painted over by it.
    if (renderView.scaledWidth < SCREENWIDTH)
        R_RestoreBorder();
    QEL_DrawVisplaneOverlay(1);
    return drawn;
}

const char *RV_DefaultIwad(const char *argv0)
{
    // the tools are built in the build folder's tools/, beside which the IWAD is generated
    static std::string path;
    std::string program = argv0;
    // A name without a slash was found through the search path and tells nothing of the folder, so
    // the system is asked. readlink adds no terminator, hence the explicit length. The fallback
    // "./" makes sure there is a slash to cut at.
    if (program.find('/') == std::string::npos) {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        program = n > 0 ? std::string(self, size_t(n)) : "./" + program;
    }
    std::string folder = program.substr(0, program.find_last_of('/'));
    path = folder + "/../qel.wad";
    return path.c_str();
}

// A point inside a subsector: the mean of its segs' first vertices (a
// subsector is convex).
static bool SubsectorMiddle(int32_t n, Fixed *x, Fixed *y)
{
    const Subsector &ss = subsectors[n];
    if (ss.numSegs <= 0)
        return false;
    // The sums are 64 bits wide because a few large fixed-point coordinates can exceed 32.
    int64_t sx = 0, sy = 0;
    for (int32_t i = 0; i < ss.numSegs; i++) {
        const Seg &seg = segs[ss.firstSeg + i];
        sx += seg.v1->x;
        sy += seg.v1->y;
    }
    *x = Fixed(sx / ss.numSegs);
    *y = Fixed(sy / ss.numSegs);
    // Looking the point up again confirms that it falls in the expected sector; a point that
    // rounding or odd geometry puts elsewhere is refused.
    return R_LocateSubsector(*x, *y)->sector == ss.sector;
}

std::vector<BenchView> RV_LevelViews(const MapObject *start)
{
    std::vector<BenchView> views;
    // Angles are unsigned and wrap at a full circle, so the four quarter turns need no reduction.
    for (uint32_t k = 0; k < 4; k++)
        views.push_back({start->x, start->y, start->angle + k * ANG_90});
    const BinaryAngle diagonal[2] = {ANG_90 / 2, ANG_180 + ANG_90 / 2};
    for (int32_t k = 1; k <= 2; k++) {
        Fixed x = start->x, y = start->y;
        // The search begins a third and then two thirds of the way through the subsectors, at 100
        // and 200 of 300, and takes the first usable middle from there on.
        for (int32_t n = numSubsectors * k / 3; n < numSubsectors; n++)
            if (SubsectorMiddle(n, &x, &y))
                break;
        views.push_back({x, y, diagonal[k - 1]});
    }
    return views;
}

static BenchView StartView(const MapThing &start)
{
    BenchView v{Fixed(start.x) * FX_UNIT, Fixed(start.y) * FX_UNIT, 0};
    // The angle is cut down to a multiple of 45 degrees, so 100 counts as 90, then scaled to
    // binary angle units.
    v.angle = BinaryAngle(uint32_t(ANG_90 / 90) * uint32_t(start.angle / 45 * 45));
    return v;
}

std::vector<BenchView> RV_StartViews()
{
    std::vector<BenchView> views;
    // Player one's start, index 0, is left out. A slot counts only if its type is its player's
    // number.
    for (int32_t i = 1; i < 4; i++)
        if (playerStarts[i].type == i + 1)
            views.push_back(StartView(playerStarts[i]));
    for (int32_t i = 0; i < deathmatchStartCount && i < MAX_DEATHMATCH_STARTS; i++)
        views.push_back(StartView(deathmatchStarts[i]));
    return views;
}

bool RV_DemoViews(const char *lump, int32_t every, std::vector<LevelView> *views)
{
    if (W_LookupLump(lump) < 0) {
        fprintf(stderr, "no demo lump %s\n", lump);
        return false;
    }
    TicCommand cmds[NET_MAXPLAYERS] = {};
    // The game reads commands through this pointer to a local array, so it must be cleared before
    // the function returns.
    current_tic_commands = cmds;
    gameFlow.gameState = GS_TITLESCREEN;
    titleAdvancePending = 0;
    G_RequestDemoPlayback(lump);
    // The bound is one hour at 35 tics a second, so a demo that does not end cannot hold the tool
    // forever.
    for (int32_t tic = 0; tic < 35 * 60 * 60; tic++) {
        G_Tick();
        gametic++;
        if (!gameFlow.demoPlayback && tic > 0)
            break;
        const PlayerRecord &p = players[gameFlow.consolePlayer];
        // With every at 35, views are taken at level times 1, 36, 71 and so on. It must be at
        // least 2, since no remainder by 1 equals 1.
        if (gameFlow.gameState != GS_LEVEL || p.mapObject == nullptr || gameFlow.levelTime % every != 1)
            continue;
        char name[9];
        if (gameMode == MODE_COMMERCIAL)
            snprintf(name, sizeof name, "MAP%02d", int(gameFlow.map % 100));
        else
            snprintf(name, sizeof name, "E%dM%d", int(gameFlow.episode % 10), int(gameFlow.map % 10));
        BenchView v{p.mapObject->x, p.mapObject->y, p.mapObject->angle};
        // The recorded eye height is kept, because RV_PlaceViewer would otherwise work one out
        // from the floor.
        v.ownEye = true;
        v.eyeZ = p.viewZ;
        views->push_back({name, v});
    }
    // the demo's end leaves the game for the title screen
    G_FinishDemo();
    current_tic_commands = nullptr;
    // An action still waiting would be carried out by a later G_Tick, so it is dropped.
    gameFlow.gameAction = GA_NONE;
    gameFlow.gameState = GS_LEVEL;
    return true;
}

void RV_PlaceViewer(PlayerRecord *player, const BenchView &v)
{
    MapObject *mo = player->mapObject;
    // Old and new values are set alike, so blending between tics cannot shift the view.
    mo->x = mo->oldX = v.x;
    mo->y = mo->oldY = v.y;
    mo->angle = mo->oldAngle = v.angle;
    mo->subsector = R_LocateSubsector(v.x, v.y);
    const Sector *s = mo->subsector->sector;
    Fixed z = s->floorHeight + 41 * FX_UNIT;
    // The eye stands 41 units above the floor unless that comes within 4 of the ceiling. With the
    // floor at 0, a ceiling at 45 keeps 41, while one at 40 gives the middle, 20.
    if (z > s->ceilingHeight - 4 * FX_UNIT)
        z = s->floorHeight + (s->ceilingHeight - s->floorHeight) / 2;
    if (v.ownEye)
        z = v.eyeZ;
    mo->z = mo->oldZ = s->floorHeight;
    player->viewZ = player->oldViewZ = z;
}

uint32_t RV_Fold(uint32_t sum, uint32_t value)
{
    // Bytes go in lowest first, and each step multiplies what came before, so the same values in
    // another order give another sum.
    for (int32_t i = 0; i < 4; i++)
        sum = (sum ^ ((value >> (8 * i)) & 0xFF)) * 16777619u;
    return sum;
}

uint32_t RV_ScreenChecksum()
{
    uint32_t h = RV_CHECKSUM_START;
    // Every byte of the buffer counts, border included, so one changed pixel changes the checksum.
    for (int32_t i = 0; i < SCREENBYTES; i++)
        h = (h ^ ScreenBuffer[i]) * 16777619u;
    return h;
}
