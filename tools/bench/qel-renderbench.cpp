// Renders fixed views of levels many times, as the game draws its level
// frames (the diagnostics set up as at start-up, the sky of the map, the view
// and the border of a reduced view) but without presenting them, and prints
// the frames per second of each view, a checksum of each view's last frame
// and a digest of the renderer's counters after it, so that builds can be
// compared for identical output, and the cost of a screen pixel beside a
// floor measured in the same run: a loop that writes every pixel of the view
// once with one texel and one light-map read. These per level and overall,
// with the share of frame time spent in each renderer phase; then the overall
// figures for low detail and the full-screen view.
//
// Usage: qel-renderbench [iwad [frames]] [-file pwad]... [-demo lump|file.lmp] [-vanilla|-raised]
//                        [level]...
//   iwad    default: the build folder's qel.wad (the parent of this program's)
//   frames  frames per view for the frame rate (default 1000); the phase
//           timing runs as many again
//   level   MAPxx or ExMy; by default the first three levels and every level
//           of at least 1000 lines
//   -demo   plays the demo and adds a view of every second of its path to
//           the level it was on (that level added when not chosen)
//   -vanilla, -raised  the original executables' limits or the raised ones
//           (default: as configured, the original ones)
// Each level's views: the first player start facing four ways, two points
// inside the level looking diagonally, every other start facing its way.
//
// The renderer offers no phase hooks, so the phases are timed from outside by
// running the steps of R_RenderOneView one after the other (the frames per
// second come from R_RenderOneView itself). Wall drawing happens inside the
// BSP walk; its share is the walk's time less the walk's time with a column
// drawer that draws nothing, so the wall ranges' set-up counts with the walk.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d_loop.h"
#include "d_mode.h"
#include "d_player.h"
#include "g_game.h"
#include "i_video.h"
#include "info.h"
#include "m_argv.h"
#include "m_fixed.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "qel_diagnostics.h"
#include "qel_limits.h"
#include "r_bsp.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_draw.h"
#include "r_main.h"
#include "r_plane.h"
#include "r_segs.h"
#include "r_sky.h"
#include "r_things.h"
#include "render_views.h"
#include "v_video.h"
#include "w_wad.h"
#include "i_palette.h"
#include "z_zone.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

void NoColumn() {}

// The phases of one frame, timed; as R_RenderOneView runs them.
struct PhaseTimes {
    double setup = 0, walk = 0, planes = 0, masked = 0, walkBare = 0;
    int64_t frames = 0, bareFrames = 0;
    bool abandoned = false;
};

// A frame's set-up as R_RenderOneView does it: the limit checks count this frame only.
void StartFrame(PlayerRecord *player)
{
    QEL_ResetFrameCounters(0);
    frameAbandoned = false;
    R_PrepareView(player);
    R_ResetClipRanges();
    R_ResetDrawSegs();
    R_ResetPlanes();
    R_ResetVisSprites();
}

void TimedFrame(PlayerRecord *player, PhaseTimes *t)
{
    Clock::time_point a = Clock::now();
    StartFrame(player);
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
    StartFrame(player);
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
        StartFrame(player);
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

double Percent(double part, double whole)
{
    return whole > 0 ? 100.0 * part / whole : 0.0;
}

// The floor: every pixel of the view written once from one texel and one
// light-map read, row by row (the cheapest order for the writes), the texel
// position stepping as a span's does.
uint8_t floorTexels[4096];
uint8_t floorLight[256];
volatile uint32_t floorSeed = 0x9E3779B9u;

__attribute__((noinline)) void FloorPass(uint32_t seed)
{
    const int32_t width = renderView.scaledWidth, height = renderView.height;
    const uint8_t *const texels = floorTexels;
    const uint8_t *const light = floorLight;
    for (int32_t y = 0; y < height; y++) {
        uint8_t *dest = ScreenBuffer + viewWindow.rowStart[y] + viewWindow.x;
        uint32_t frac = seed + uint32_t(y) * 0x10001u;
        const uint32_t step = 0xB000u + uint32_t(y * 97);
        for (int32_t x = 0; x < width; x++) {
            dest[x] = light[texels[(frac >> 16) & 4095]];
            frac += step;
        }
    }
}

void FillFloorTables()
{
    for (int32_t i = 0; i < 4096; i++)
        floorTexels[i] = uint8_t(i * 13 + (i >> 6));
    for (int32_t i = 0; i < 256; i++)
        floorLight[i] = uint8_t(255 - i);
}

struct SizeFigures {
    double  seconds = 0;   // the sum of each view's time a frame
    double  floorSeconds = 0;   // and of the floor's, measured beside it
    int64_t frames = 0;    // views
    bool    abandoned = false;
};

struct Level {
    BenchLevel             level;
    std::vector<BenchView> views;
    PhaseTimes             phases;
    SizeFigures            figures;   // at the chosen size
};

// The levels of the names given, or the first three levels and every level of
// at least LARGE_LINES lines; their views: the fixed ones, the other starts,
// and the demo's path on them.
constexpr int32_t LARGE_LINES = 1000;

std::vector<Level> LoadLevels(PlayerRecord *player, const std::vector<std::string> &names,
                              const std::vector<LevelView> &demo)
{
    std::vector<BenchLevel> chosen;
    const std::vector<BenchLevel> all = RV_ListLevels();
    if (names.empty()) {
        for (size_t i = 0; i < all.size(); i++)
            if (i < 3 || all[i].lines >= LARGE_LINES)
                chosen.push_back(all[i]);
    }
    for (const std::string &name : names) {
        BenchLevel level;
        if (RV_FindLevel(name.c_str(), &level))
            chosen.push_back(level);
        else
            printf("%s: not in the WADs\n", name.c_str());
    }
    for (const LevelView &v : demo) {
        bool have = false;
        for (const BenchLevel &l : chosen)
            have |= W_LumpNameEquals(l.name.c_str(), v.level.c_str());
        BenchLevel level;
        if (!have && RV_FindLevel(v.level.c_str(), &level))
            chosen.push_back(level);
    }

    std::vector<Level> levels;
    for (const BenchLevel &l : chosen) {
        memset(playerStarts, 0, sizeof playerStarts);
        RV_SetupLevel(l);
        if (player->mapObject == nullptr) {
            printf("%s: no player start\n", l.name.c_str());
            continue;
        }
        Level level;
        level.level = l;
        level.views = RV_LevelViews(player->mapObject);
        for (const BenchView &v : RV_StartViews())
            level.views.push_back(v);
        for (const LevelView &v : demo)
            if (W_LumpNameEquals(l.name.c_str(), v.level.c_str()))
                level.views.push_back(v.view);
        levels.push_back(level);
    }
    return levels;
}

void ApplySize(int32_t blocks, int32_t detail)
{
    R_RequestViewSize(blocks, detail);
    R_ApplyViewSize();
    R_PaintBorderBackdrop();
}

// What a frame leaves in the renderer's counters, folded: the output of the
// limit checks as much as the pixels are.
uint32_t CounterDigest()
{
    uint32_t sum = RV_CHECKSUM_START;
    for (int32_t v : {EngineLimits.wallRanges, EngineLimits.solidSegs, EngineLimits.planesSplit,
                      EngineLimits.planesCreated, EngineLimits.openingsUsed, EngineLimits.visspritesDrawn,
                      visplaneCount, drawSegCount, openingsUsed, visSpriteCount})
        sum = RV_Fold(sum, uint32_t(v));
    return sum;
}

void AddFigures(SizeFigures *to, const SizeFigures &from)
{
    to->seconds += from.seconds;
    to->floorSeconds += from.floorSeconds;
    to->frames += from.frames;
    to->abandoned |= from.abandoned;
}

void AddPhases(PhaseTimes *to, const PhaseTimes &from)
{
    to->setup += from.setup;
    to->walk += from.walk;
    to->planes += from.planes;
    to->masked += from.masked;
    to->walkBare += from.walkBare;
    to->frames += from.frames;
    to->bareFrames += from.bareFrames;
    to->abandoned |= from.abandoned;
}

// Every view of every level at the current size, into each level's figures;
// per-view lines, phase timing and the draw probe when verbose.
SizeFigures RunViews(PlayerRecord *player, std::vector<Level> *levels, int32_t frames, bool verbose, PhaseDraws *draws)
{
    SizeFigures all;
    for (Level &level : *levels) {
        const char *name = level.level.name.c_str();
        memset(playerStarts, 0, sizeof playerStarts);
        RV_SetupLevel(level.level);
        SizeFigures fig;
        for (size_t v = 0; v < level.views.size(); v++) {
            RV_PlaceViewer(player, level.views[v]);
            memset(ScreenBuffer, 0, SCREENBYTES);
            // the best of five rounds: the machine may be busy with other work
            int32_t drawn = 0;
            const int32_t per = frames >= 5 ? frames / 5 : 1;
            double s = 0, floor = 0;
            for (int32_t round = 0; round < 5; round++) {
                drawn = 0;
                Clock::time_point a = Clock::now();
                for (int32_t f = 0; f < per; f++)
                    drawn += RV_GameFrame(player) ? 1 : 0;
                double t = Seconds(a, Clock::now()) / per;
                s = round == 0 || t < s ? t : s;
                // the floor in the same rounds, so both see the same machine
                a = Clock::now();
                for (int32_t f = 0; f < per; f++)
                    FloorPass(floorSeed + uint32_t(f));
                t = Seconds(a, Clock::now()) / per;
                floor = round == 0 || t < floor ? t : floor;
            }
            fig.floorSeconds += floor;
            // the floor loop wrote the view last: the checksum is of a frame
            RV_GameFrame(player);
            const uint32_t sum = RV_ScreenChecksum();
            const uint32_t counts = CounterDigest();
            fig.seconds += s;
            fig.frames++;
            fig.abandoned |= drawn < per;
            if (!verbose)
                continue;
            printf("%-5s %4zu %10.1f %10.3f  %08x %08x%s\n", name, v + 1, 1.0 / s, 1000.0 * s, sum, counts,
                   drawn < per ? "  (frames abandoned)" : "");

            // Phase timing, and a check that the steps run here draw what
            // R_RenderOneView drew.
            memset(ScreenBuffer, 0, SCREENBYTES);
            for (int32_t f = 0; f < frames; f++)
                TimedFrame(player, &level.phases);
            if (renderView.scaledWidth < SCREENWIDTH)
                R_RestoreBorder();
            if (RV_ScreenChecksum() != sum)
                printf("%s view %zu: phase-timed frame differs from R_RenderOneView (%08x)\n", name, v + 1,
                       RV_ScreenChecksum());
            for (int32_t f = 0; f < frames; f++)
                BareWalk(player, &level.phases);
            ProbeFrame(player, draws);
        }
        if (verbose)
            level.figures = fig;
        AddFigures(&all, fig);
    }
    return all;
}

// Nanoseconds a screen pixel of the view, the floor's and the ratio, for the
// current size; "" or the frame rate before them.
void PrintCost(const char *label, const SizeFigures &fig, bool fps)
{
    const double pixels = double(renderView.scaledWidth) * renderView.height;
    const double frame = fig.seconds / double(fig.frames);
    const double floor = fig.floorSeconds / double(fig.frames);
    printf("%-24s %4dx%-3d", label, renderView.scaledWidth, renderView.height);
    if (fps)
        printf(" %10.1f fps", 1.0 / frame);
    printf(" %8.3f ns/pixel  floor %6.3f ns/pixel  ratio %5.2f%s\n", 1e9 * frame / pixels, 1e9 * floor / pixels,
           frame / floor, fig.abandoned ? "  (frames abandoned)" : "");
}

// The phases' shares of a phase-timed frame.
struct Shares {
    double bsp, walls, planes, masked, setup, frame;   // seconds a frame
};

Shares PhaseShares(const PhaseTimes &t)
{
    Shares s{};
    if (t.frames == 0)
        return s;
    const double walk = t.walk / t.frames;
    const double bare = t.bareFrames ? t.walkBare / t.bareFrames : walk;
    s.walls = walk - bare > 0 ? walk - bare : 0;
    s.bsp = walk - s.walls;
    s.planes = t.planes / t.frames;
    s.masked = t.masked / t.frames;
    s.setup = t.setup / t.frames;
    s.frame = s.setup + walk + s.planes + s.masked;
    return s;
}

int Usage()
{
    fprintf(stderr, "usage: qel-renderbench [iwad [frames]] [-file pwad]... [-demo lump|file.lmp] [-vanilla|-raised] [level]...\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> positional, names, pwads;
    std::string demo;
    int vanilla = -1;   // the configuration's default
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-vanilla") == 0 || strcmp(argv[i], "-raised") == 0) {
            vanilla = argv[i][1] == 'v';
        } else if (strcmp(argv[i], "-file") == 0 || strcmp(argv[i], "-demo") == 0) {
            if (i + 1 >= argc)
                return Usage();
            if (argv[i][1] == 'f')
                pwads.push_back(argv[i + 1]);
            else
                demo = argv[i + 1];
            i++;
        } else if (argv[i][0] == '-') {
            return Usage();
        } else if (positional.size() < 2 && (positional.empty() || isdigit(static_cast<unsigned char>(argv[i][0])))) {
            positional.push_back(argv[i]);
        } else {
            names.push_back(argv[i]);
        }
    }
    std::string iwad = !positional.empty() ? positional[0] : RV_DefaultIwad(argv[0]);
    int32_t frames = positional.size() > 1 ? atoi(positional[1].c_str()) : 1000;
    if (frames < 1)
        frames = 1;
    if (!RV_StartGame("qel-renderbench", iwad.c_str()))
        return 1;
    if (vanilla >= 0) {
        qel_vanilla_limits = vanilla;
        QEL_SetEngineLimits(nullptr);
    }
    // a demo given as a file becomes a lump named after it
    if (!demo.empty() && demo.find('.') != std::string::npos)
        pwads.push_back(demo);
    for (const std::string &pwad : pwads) {
        if (W_AddWadFile(pwad.c_str()) == nullptr)
            return 1;
    }
    W_BuildLumpHash();
    if (!demo.empty() && demo.find('.') != std::string::npos) {
        size_t slash = demo.find_last_of('/');
        demo = demo.substr(slash == std::string::npos ? 0 : slash + 1);
        demo = demo.substr(0, demo.find('.'));
    }
    const int32_t blocks = qel_screen_size, detail = detaillevel;
    FillFloorTables();

    PlayerRecord *player = &players[0];
    std::vector<LevelView> demoViews;
    if (!demo.empty() && !RV_DemoViews(demo.c_str(), 35, &demoViews))
        return 1;
    std::vector<Level> levels = LoadLevels(player, names, demoViews);
    fflush(stdout);
    if (levels.empty()) {
        printf("No views rendered.\n");
        return 1;
    }

    ApplySize(blocks, detail);
    printf("View %dx%d (screen size %d, detail %d), %d frames per view, limits %s, %s\n", renderView.scaledWidth,
           renderView.height, blocks, detail, frames, EngineLimits.setName, iwad.c_str());
    printf("\n%-5s %4s %10s %10s  %-8s %s\n", "level", "view", "fps", "ms/frame", "checksum", "counters");
    PhaseDraws draws;
    SizeFigures main = RunViews(player, &levels, frames, true, &draws);
    fflush(stdout);

    printf("\nPer level at size %d, detail %d:\n", blocks, detail);
    PhaseTimes total;
    for (const Level &level : levels) {
        char label[40];
        snprintf(label, sizeof label, "%s (%d lines, %zu views)", level.level.name.c_str(), level.level.lines,
                 level.views.size());
        PrintCost(label, level.figures, false);
        const Shares sh = PhaseShares(level.phases);
        printf("%24s bsp walk %4.1f %%  walls %4.1f %%  planes %4.1f %%  masked %4.1f %%  set-up %4.1f %%\n", "",
               Percent(sh.bsp, sh.frame), Percent(sh.walls, sh.frame), Percent(sh.planes, sh.frame),
               Percent(sh.masked, sh.frame), Percent(sh.setup, sh.frame));
        AddPhases(&total, level.phases);
    }

    printf("\nOverall: %.1f fps over %lld views\n\n", main.frames / main.seconds, static_cast<long long>(main.frames));
    char label[40];
    snprintf(label, sizeof label, "size %d, detail %d", blocks, detail);
    PrintCost(label, main, true);
    const int32_t others[2][2] = {{blocks, 1 - detail}, {11, 0}};
    for (const auto &o : others) {
        if (o[0] == blocks && o[1] == detail)
            continue;
        ApplySize(o[0], o[1]);
        SizeFigures fig = RunViews(player, &levels, frames, false, nullptr);
        snprintf(label, sizeof label, "size %d, detail %d", o[0], o[1]);
        PrintCost(label, fig, true);
    }
    ApplySize(blocks, detail);
    printf("  ns/pixel per screen pixel of the view; floor = one texel and one light-map read a pixel.\n");

    const Shares sh = PhaseShares(total);
    printf("\nPhase shares (phase-timed frames, %.3f ms/frame):\n", 1000.0 * sh.frame);
    printf("  %-22s %6.1f %%  %8.3f ms\n", "bsp walk", Percent(sh.bsp, sh.frame), 1000.0 * sh.bsp);
    printf("  %-22s %6.1f %%  %8.3f ms\n", "walls", Percent(sh.walls, sh.frame), 1000.0 * sh.walls);
    printf("  %-22s %6.1f %%  %8.3f ms\n", "planes", Percent(sh.planes, sh.frame), 1000.0 * sh.planes);
    printf("  %-22s %6.1f %%  %8.3f ms\n", "masked", Percent(sh.masked, sh.frame), 1000.0 * sh.masked);
    printf("  %-22s %6.1f %%  %8.3f ms\n", "view set-up", Percent(sh.setup, sh.frame), 1000.0 * sh.setup);
    printf("  walls = wall column drawing (the walk less the walk with a no-op column drawer);\n"
           "  wall range set-up and plane marking count with the bsp walk (no phase hooks).\n");
    if (total.abandoned || main.abandoned)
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
        printf("Phases that drew nothing:");
        for (int32_t i = 0; i < nidle; i++)
            printf(" %s", idle[i]);
        printf("\n");
    }
    return 0;
}
