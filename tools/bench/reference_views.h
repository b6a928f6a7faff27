// The render checksums of the fixed references: the views of render_views.h on the first five
// maps of the loaded WADs, drawn in every view size and detail with both limit sets and with
// the visplane overlay, one checksum a case folded over every view. The tests compare them
// with tests/data/reference/render-checksums.txt; qel-references records that file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct RenderCase {
    int32_t overlay, vanilla, detail, blocks;
};

// Every case, in the order of the checksums.
std::vector<RenderCase> RVF_Cases();
// "overlay 1, vanilla 0, detail 1, size 10".
std::string RVF_CaseName(const RenderCase &c);

// The maps the views are taken on: the three variants of the small plan and the two large levels.
constexpr int32_t RVF_MAPS = 5;

// The display loop's frame for the case, less the present: the view over a marked screen, the
// overlay after it and the border of a reduced view.
void RVF_DrawFrame(const RenderCase &c);

// With the renderer started on the loaded WADs: every case's checksum in order. after_frame,
// when given, runs after each frame is drawn and checksummed (where: "MAP02 view 3, ...");
// false ends the run early.
bool RVF_RenderChecksums(std::vector<uint32_t> *sums,
                         const std::function<bool(const RenderCase &, const std::string &where)> &after_frame = {});

// The checksum file: one "overlay vanilla detail size checksum" line a case, and read back
// (false with the reason on a damaged file or one of other cases).
std::string RVF_FormatChecksums(const std::vector<uint32_t> &sums);
bool        RVF_ParseChecksums(const std::string &text, std::vector<uint32_t> *sums, std::string *error);
