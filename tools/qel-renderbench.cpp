// Renders fixed views of MAP01..MAP03 of the project's own IWAD many times,
// without presenting them, and prints the frames per second of each view, the
// share of frame time spent in each renderer phase, and a checksum of each
// view's last frame so that builds can be compared for identical output.
//
// Usage: qel-renderbench [iwad] [frames]
//   iwad    default: qel.wad beside this program
//   frames  frames per view for the frame rate (default 1000); the phase
//           timing runs as many again
//
// The renderer offers no phase hooks, so the phases are timed from outside by
// running the steps of R_RenderOneView one after the other (the frames per
// second come from R_RenderOneView itself). Wall drawing happens inside the
// BSP walk; its share is the walk's time less the walk's time with a column
// drawer that draws nothing, so the wall ranges' set-up counts with the walk.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d_loop.h"
#include "d_mode.h"
#include "d_player.h"
#include "d_settings.h"
#include "g_game.h"
#include "i_video.h"
#include "info.h"
#include "m_argv.h"
#include "m_fixed.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "qel_limits.h"
#include "r_bsp.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_draw.h"
#include "r_main.h"
#include "r_plane.h"
#include "r_segs.h"
#include "r_things.h"
#include "v_video.h"
#include "w_wad.h"
#include "z_zone.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// FNV-1a over the whole screen.
uint32_t ScreenChecksum()
{
    uint32_t h = 2166136261u;
    for (int32_t i = 0; i < SCREENBYTES; i++)
        h = (h ^ ScreenBuffer[i]) * 16777619u;
    return h;
}

struct View {
    Fixed       x, y;
    BinaryAngle angle;
};

// A point inside a subsector: the mean of its segs' first vertices (a
// subsector is convex).
bool SubsectorMiddle(int32_t n, Fixed *x, Fixed *y)
{
    const Subsector &ss = subsectors[n];
    if (ss.numSegs <= 0)
        return false;
    int64_t sx = 0, sy = 0;
    for (int32_t i = 0; i < ss.numSegs; i++) {
        const Seg &seg = segs[ss.firstSeg + i];
        sx += seg.v1->x;
        sy += seg.v1->y;
    }
    *x = Fixed(sx / ss.numSegs);
    *y = Fixed(sy / ss.numSegs);
    return R_LocateSubsector(*x, *y)->sector == ss.sector;
}

// Six views: the player start facing four ways, and two subsectors at a third
// and two thirds of the list looking diagonally.
std::vector<View> LevelViews(const MapObject *start)
{
    std::vector<View> views;
    for (uint32_t k = 0; k < 4; k++)
        views.push_back({start->x, start->y, start->angle + k * ANG_90});
    const BinaryAngle diagonal[2] = {ANG_90 / 2, ANG_180 + ANG_90 / 2};
    for (int32_t k = 1; k <= 2; k++) {
        Fixed x = start->x, y = start->y;
        for (int32_t n = numSubsectors * k / 3; n < numSubsectors; n++)
            if (SubsectorMiddle(n, &x, &y))
                break;
        views.push_back({x, y, diagonal[k - 1]});
    }
    return views;
}

// Moves the player's body (not relinked: the renderer reads only these) and eye.
void PlaceViewer(PlayerRecord *player, const View &v)
{
    MapObject *mo = player->mapObject;
    mo->x = mo->oldX = v.x;
    mo->y = mo->oldY = v.y;
    mo->angle = mo->oldAngle = v.angle;
    mo->subsector = R_LocateSubsector(v.x, v.y);
    const Sector *s = mo->subsector->sector;
    Fixed z = s->floorHeight + 41 * FX_UNIT;
    if (z > s->ceilingHeight - 4 * FX_UNIT)
        z = s->floorHeight + (s->ceilingHeight - s->floorHeight) / 2;
    mo->z = mo->oldZ = s->floorHeight;
    player->viewZ = player->oldViewZ = z;
}

void NoColumn() {}

// The phases of one frame, timed; as R_RenderOneView runs them.
struct PhaseTimes {
    double setup = 0, walk = 0, planes = 0, masked = 0, walkBare = 0;
    int64_t frames = 0, bareFrames = 0;
    bool abandoned = false;
};

void TimedFrame(PlayerRecord *player, PhaseTimes *t)
{
    Clock::time_point a = Clock::now();
    QEL_ResetFrameCounters(0);   // as R_RenderOneView: the limit checks count this frame only
    frameAbandoned = false;
    R_PrepareView(player);
    R_ResetClipRanges();
    R_ResetDrawSegs();
    R_ResetPlanes();
    R_ResetVisSprites();
    Clock::time_point b = Clock::now();
    bool whole = R_WalkBspNode(numNodes - 1);
    Clock::time_point c = Clock::now();
    t->setup += Seconds(a, b);
    t->walk += Seconds(b, c);
    t->frames++;
    if (!whole) {
        t->abandoned = true;
        return;
    }
    R_DrawPlanes();
    Clock::time_point d = Clock::now();
    R_RestoreFuzzPos();
    R_RenderMaskedLayer();
    Clock::time_point e = Clock::now();
    t->planes += Seconds(c, d);
    t->masked += Seconds(d, e);
}

// The walk alone with walls that draw nothing.
void BareWalk(PlayerRecord *player, PhaseTimes *t)
{
    QEL_ResetFrameCounters(0);
    frameAbandoned = false;
    R_PrepareView(player);
    R_ResetClipRanges();
    R_ResetDrawSegs();
    R_ResetPlanes();
    R_ResetVisSprites();
    ColumnDrawer keep = currentColumnDrawer;
    currentColumnDrawer = NoColumn;
    Clock::time_point b = Clock::now();
    R_WalkBspNode(numNodes - 1);
    Clock::time_point c = Clock::now();
    currentColumnDrawer = keep;
    t->walkBare += Seconds(b, c);
    t->bareFrames++;
}

// Whether each phase changes the picture at all, from one frame of a view.
struct PhaseDraws {
    int64_t walk = 0, planes = 0, masked = 0;
};

// Pixels differing from the fill byte the screen had before the phase.
int64_t Changed(uint8_t fill)
{
    int64_t n = 0;
    for (int32_t i = 0; i < SCREENBYTES; i++)
        n += ScreenBuffer[i] != fill;
    memset(ScreenBuffer, fill, SCREENBYTES);
    return n;
}

// Each phase starts on a screen of one byte, so what it writes shows; twice
// with two bytes, since a phase may draw nothing but the first.
void ProbeFrame(PlayerRecord *player, PhaseDraws *d)
{
    for (uint8_t fill : {uint8_t(0x00), uint8_t(0xA5)}) {
        memset(ScreenBuffer, fill, SCREENBYTES);
        QEL_ResetFrameCounters(0);
        frameAbandoned = false;
        R_PrepareView(player);
        R_ResetClipRanges();
        R_ResetDrawSegs();
        R_ResetPlanes();
        R_ResetVisSprites();
        if (!R_WalkBspNode(numNodes - 1))
            return;
        int64_t walk = Changed(fill);
        R_DrawPlanes();
        int64_t planes = Changed(fill);
        R_RestoreFuzzPos();
        R_RenderMaskedLayer();
        int64_t masked = Changed(fill);
        d->walk = walk > d->walk ? walk : d->walk;
        d->planes = planes > d->planes ? planes : d->planes;
        d->masked = masked > d->masked ? masked : d->masked;
    }
}

std::string DefaultIwad(const char *argv0)
{
    std::string dir = argv0;
    size_t slash = dir.find_last_of("/\\");
    return slash == std::string::npos ? std::string("qel.wad") : dir.substr(0, slash + 1) + "qel.wad";
}

double Percent(double part, double whole)
{
    return whole > 0 ? 100.0 * part / whole : 0.0;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string iwad = argc > 1 ? argv[1] : DefaultIwad(argv[0]);
    int32_t frames = argc > 2 ? atoi(argv[2]) : 1000;
    if (frames < 1)
        frames = 1;

    const char *args[] = {"qel-renderbench"};
    M_SetCommandLine(1, args);
    Z_Init();
    if (W_AddWadFile(iwad.c_str()) == nullptr) {
        fprintf(stderr, "qel-renderbench: cannot open %s\n", iwad.c_str());
        return 1;
    }
    W_BuildLumpHash();
    gameMode = MODE_COMMERCIAL;
    gameMission = MISSION_VORN2;
    gameVersion = VERSION_1_9;

    // No clock and no network: frames are drawn back to back, never interpolated.
    singletics = 1;
    qel_uncapped_fps = 0;
    I_FractionalTic = FX_UNIT;

    printf("R_Init: [");
    R_Init();
    printf("\n");
    P_Init();
    P_ResolveIwadSpriteNames();
    R_InitSpriteTables(SpriteNameTable);
    if (renderView.sizeChanged)
        R_ApplyViewSize();
    printf("View %dx%d (screen size %d, detail %d), %d frames per view, %s\n", renderView.scaledWidth,
           renderView.height, qel_screen_size, detaillevel, frames, iwad.c_str());

    gameFlow.playerInGame[0] = 1;
    gameFlow.skill = 2;
    gameFlow.episode = 1;
    gameFlow.consolePlayer = gameFlow.displayPlayer = 0;
    PlayerRecord *player = &players[0];

    PhaseTimes total;
    PhaseDraws draws;
    double allSeconds = 0;
    int64_t allFrames = 0;
    bool abandonedAny = false;

    printf("\n%-5s %-6s %10s %10s  %s\n", "map", "view", "fps", "ms/frame", "checksum");
    for (int32_t map = 1; map <= 3; map++) {
        char name[9];
        snprintf(name, sizeof name, "MAP%02d", map);
        if (W_LookupLump(name) < 0) {
            printf("%s: not in the IWAD\n", name);
            continue;
        }
        gameFlow.map = map;
        P_SetupLevel(1, map);
        fflush(stderr);
        if (player->mapObject == nullptr) {
            printf("%s: no player start\n", name);
            continue;
        }
        std::vector<View> views = LevelViews(player->mapObject);
        for (size_t v = 0; v < views.size(); v++) {
            PlaceViewer(player, views[v]);
            memset(ScreenBuffer, 0, SCREENBYTES);
            int32_t drawn = 0;
            Clock::time_point a = Clock::now();
            for (int32_t f = 0; f < frames; f++)
                drawn += R_RenderOneView(player) ? 1 : 0;
            double s = Seconds(a, Clock::now());
            uint32_t sum = ScreenChecksum();
            allSeconds += s;
            allFrames += frames;
            printf("%s view %zu: %10.1f fps %10.3f  %08x%s\n", name, v + 1, frames / s, 1000.0 * s / frames, sum,
                   drawn < frames ? "  (frames abandoned)" : "");
            abandonedAny |= drawn < frames;

            // Phase timing, and a check that the steps run here draw what
            // R_RenderOneView drew.
            memset(ScreenBuffer, 0, SCREENBYTES);
            for (int32_t f = 0; f < frames; f++)
                TimedFrame(player, &total);
            if (ScreenChecksum() != sum)
                printf("%s view %zu: phase-timed frame differs from R_RenderOneView (%08x)\n", name, v + 1,
                       ScreenChecksum());
            for (int32_t f = 0; f < frames; f++)
                BareWalk(player, &total);
            ProbeFrame(player, &draws);
        }
    }
    fflush(stdout);

    if (allFrames == 0) {
        printf("No views rendered.\n");
        return 1;
    }
    printf("\nOverall: %.1f fps over %lld frames (%.3f s)\n", allFrames / allSeconds,
           static_cast<long long>(allFrames), allSeconds);

    const double walk = total.walk / total.frames;
    const double bare = total.bareFrames ? total.walkBare / total.bareFrames : walk;
    double walls = walk - bare;
    if (walls < 0)
        walls = 0;
    const double bsp = walk - walls;
    const double planes = total.planes / total.frames;
    const double masked = total.masked / total.frames;
    const double setup = total.setup / total.frames;
    const double frame = setup + walk + planes + masked;

    printf("\nPhase shares (phase-timed frames, %.3f ms/frame):\n", 1000.0 * frame);
    printf("  %-22s %6.1f %%  %8.3f ms\n", "bsp walk", Percent(bsp, frame), 1000.0 * bsp);
    printf("  %-22s %6.1f %%  %8.3f ms\n", "walls", Percent(walls, frame), 1000.0 * walls);
    printf("  %-22s %6.1f %%  %8.3f ms\n", "planes", Percent(planes, frame), 1000.0 * planes);
    printf("  %-22s %6.1f %%  %8.3f ms\n", "masked", Percent(masked, frame), 1000.0 * masked);
    printf("  %-22s %6.1f %%  %8.3f ms\n", "view set-up", Percent(setup, frame), 1000.0 * setup);
    printf("  walls = wall column drawing (the walk less the walk with a no-op column drawer);\n"
           "  wall range set-up and plane marking count with the bsp walk (no phase hooks).\n");
    if (total.abandoned || abandonedAny)
        printf("  Some frames were abandoned: their planes and masked pass are missing.\n");

    const char *idle[3];
    int32_t nidle = 0;
    if (draws.walk == 0)
        idle[nidle++] = "bsp walk/walls";
    if (draws.planes == 0)
        idle[nidle++] = "planes";
    if (draws.masked == 0)
        idle[nidle++] = "masked";
    if (nidle == 0) {
        printf("Every phase drew pixels (most pixels of one frame: walls %lld, planes %lld, masked %lld).\n",
               static_cast<long long>(draws.walk), static_cast<long long>(draws.planes),
               static_cast<long long>(draws.masked));
    } else {
        printf("Phases that drew nothing (stand-ins or not wired yet):");
        for (int32_t i = 0; i < nidle; i++)
            printf(" %s", idle[i]);
        printf("\n");
    }
    return 0;
}
