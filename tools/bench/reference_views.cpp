// The render checksums of the fixed references (see reference_views.h).
#include "reference_views.h"

#include <cstdio>
#include <cstring>

#include "reference_data.h"
#include "render_views.h"

#include "d_player.h"
#include "g_game.h"
#include "i_palette.h"
#include "qel_diagnostics.h"
#include "qel_limits.h"
#include "r_draw.h"
#include "r_main.h"
#include "v_video.h"

// Draws a fixed list of render settings over fixed views of several maps and boils each setting
// down to one checksum. RVF_RenderChecksums walks maps, then cases, then views, drawing with
// RVF_DrawFrame and folding every frame into its case's sum. The text functions write and read
// those sums by position, so the order made here is part of the checksum file's format: a case
// added or moved makes an older file fail to parse.
std::vector<RenderCase> RVF_Cases()
{
    std::vector<RenderCase> cases;
    // These loops make 2 * 2 * 9 = 36 cases, from {0, 1, 0, 3} to {0, 0, 1, 11}. The overlay loops
    // add 8 more, 44 in all.
    for (int32_t vanilla = 1; vanilla >= 0; vanilla--)
        for (int32_t detail = 0; detail <= 1; detail++)
            for (int32_t blocks = 3; blocks <= 11; blocks++)
                cases.push_back({0, vanilla, detail, blocks});
    for (int32_t overlay : {1, 4})
        for (int32_t detail = 0; detail <= 1; detail++)
            for (int32_t blocks = 10; blocks <= 11; blocks++)
                cases.push_back({overlay, 0, detail, blocks});
    return cases;
}

std::string RVF_CaseName(const RenderCase &c)
{
    char text[80];
    snprintf(text, sizeof text, "overlay %d, vanilla %d, detail %d, size %d", int(c.overlay), int(c.vanilla),
             int(c.detail), int(c.blocks));
    return text;
}

void RVF_DrawFrame(const RenderCase &c)
{
    memset(ScreenBuffer, 0xEE, SCREENBYTES);   // what the screen holds where nothing was drawn
    // Both positions start at zero for each frame, so a checksum does not depend on how far
    // earlier frames moved them.
    fuzzPos = fuzzBasePos = 0;
    R_RenderOneView(&players[0]);
    QEL_DrawVisplaneOverlay(1);
    if (c.blocks < 11)
        R_RestoreBorder();
}

bool RVF_RenderChecksums(std::vector<uint32_t> *sums,
                         const std::function<bool(const RenderCase &, const std::string &where)> &after_frame)
{
    const std::vector<RenderCase> cases = RVF_Cases();
    sums->assign(cases.size(), RV_CHECKSUM_START);
    // the pixel owners recorded, as the game's start-up does
    pixelOwners = nullptr;
    QEL_InitDiagnostics(DiagnosticColorList, DIAGNOSTIC_COLOR_COUNT, 128);
    visplaneDiagScreen = ScreenBuffer;
    pixelOwnersAlways = false;
    bool going = true;
    // With maps outermost each level is set up once for all cases, and a case's sum grows across
    // maps: six views on each of five maps fold 30 frames into it. The fold depends on order, so
    // swapping maps or views changes every sum.
    for (int32_t map = 1; map <= RVF_MAPS && going; map++) {
        gameFlow.playerInGame[0] = 1;
        gameFlow.skill = 2;
        for (PlayerRecord &p : players)
            p = PlayerRecord{};
        RV_EnterLevel(map);
        // RV_LevelViews reads the position and angle of this object, so there must be one.
        if (players[0].mapObject == nullptr)
            return false;
        const std::vector<BenchView> views = RV_LevelViews(players[0].mapObject);
        for (size_t k = 0; k < cases.size() && going; k++) {
            const RenderCase &c = cases[k];
            qel_vanilla_limits = c.vanilla;
            QEL_SetEngineLimits("VORN+");
            qel_visplanes_drawing = c.overlay;
            // The size is requested and applied at once, before the views, because it holds for
            // all frames of the case. The test for 11 below must agree with the one in
            // RVF_DrawFrame.
            R_RequestViewSize(c.blocks, c.detail);
            R_ApplyViewSize();
            if (c.blocks < 11)
                R_PaintBorderBackdrop();
            for (size_t v = 0; v < views.size() && going; v++) {
                RV_PlaceViewer(&players[0], views[v]);
                RVF_DrawFrame(c);
                (*sums)[k] = RV_Fold((*sums)[k], RV_ScreenChecksum());
                if (after_frame) {
                    char where[120];
                    snprintf(where, sizeof where, "MAP%02d view %d, %s", int(map), int(v + 1),
                             RVF_CaseName(c).c_str());
                    going = after_frame(c, where);
                }
            }
        }
    }
    // Also reached when after_frame ends the run early; the sums are then only partly folded.
    qel_visplanes_drawing = 0;
    qel_vanilla_limits = 1;
    QEL_SetEngineLimits(nullptr);
    R_RequestViewSize(11, 0);
    R_ApplyViewSize();
    return going;
}

std::string RVF_FormatChecksums(const std::vector<uint32_t> &sums)
{
    const std::vector<RenderCase> cases = RVF_Cases();
    std::string text = "# overlay vanilla detail size checksum (the frames of the fixed views, folded)\n";
    // A line reads like "0 1 0 3 0012abcd". The heading starts with #, which RVF_ParseChecksums
    // skips.
    for (size_t k = 0; k < sums.size() && k < cases.size(); k++) {
        char line[64];
        snprintf(line, sizeof line, "%d %d %d %d %08x\n", int(cases[k].overlay), int(cases[k].vanilla),
                 int(cases[k].detail), int(cases[k].blocks), unsigned(sums[k]));
        text += line;
    }
    return text;
}

bool RVF_ParseChecksums(const std::string &text, std::vector<uint32_t> *sums, std::string *error)
{
    const std::vector<RenderCase> cases = RVF_Cases();
    sums->clear();
    for (const std::string &line : RF_SplitLines(text)) {
        if (line.empty() || line[0] == '#')
            continue;
        int overlay, vanilla, detail, blocks;
        unsigned sum;
        const size_t k = sums->size();
        // The order of these tests matters: the numbers are compared only once all five were read,
        // and cases[k] is touched only after k is known to be in range.
        if (sscanf(line.c_str(), "%d %d %d %d %x", &overlay, &vanilla, &detail, &blocks, &sum) != 5 ||
            k >= cases.size() || overlay != cases[k].overlay || vanilla != cases[k].vanilla ||
            detail != cases[k].detail || blocks != cases[k].blocks) {
            *error = "checksum line " + std::to_string(k + 1) + " is damaged or out of order: " + line;
            return false;
        }
        sums->push_back(sum);
    }
    // Extra lines were refused above, so this catches a file that stops too soon.
    if (sums->size() != cases.size()) {
        *error = "the checksum file has " + std::to_string(sums->size()) + " cases of " +
                 std::to_string(cases.size());
        return false;
    }
    return true;
}
