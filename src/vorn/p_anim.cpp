/*
 * Cycles animated flats and wall textures, and slides marked walls sideways. P_InitPicAnims turns
 * the name table into ranges of picture numbers, from which P_AnimateSurfaces rewrites the
 * renderer's translation tables using the level time alone. Walls gathered in scrollingLines keep
 * their true position in baseXOffset, which the tic step moves; the frame step derives only the
 * drawn xOffset from it. Setup and collection must come before the per-tic and per-frame calls.
 */
#include "p_anim.h"

#include "deh_str.h"
#include "g_game.h"
#include "i_system.h"
#include "i_video.h"
#include "m_fixed.h"
#include "qel_limits.h"
#include "r_data.h"
#include "r_defs.h"
#include "w_wad.h"

PicAnim picAnims[MAXANIMS];
int32_t numPicAnims;

Line   *scrollingLines[MAXSCROLLINGLINES];
int16_t numScrollingLines;
int32_t scrollerCount;

static constexpr int16_t SCROLL_LEFT_SPECIAL = 48;
// Scrolls the other way; no level start collects it, so it never moves.
static constexpr int16_t SCROLL_RIGHT_SPECIAL = 85;

// Rows: kind, last picture, first picture, tics per picture.
static const PicAnimDef animDefs[] = {
    {0, "NUKAGE3",  "NUKAGE1",  8},
    {0, "FWATER4",  "FWATER1",  8},
    {0, "SWATER4",  "SWATER1",  8},
    {0, "LAVA4",    "LAVA1",    8},
    {0, "BLOOD3",   "BLOOD1",   8},
    {0, "RROCK08",  "RROCK05",  8},
    {0, "SLIME04",  "SLIME01",  8},
    {0, "SLIME08",  "SLIME05",  8},
    {0, "SLIME12",  "SLIME09",  8},

    {1, "BLODGR4",  "BLODGR1",  8},
    {1, "SLADRIP3", "SLADRIP1", 8},
    {1, "BLODRIP4", "BLODRIP1", 8},
    {1, "FIREWALL", "FIREWALA", 8},
    {1, "GSTFONT3", "GSTFONT1", 8},
    {1, "FIRELAVA", "FIRELAV3", 8},
    {1, "FIREMAG3", "FIREMAG1", 8},
    {1, "FIREBLU2", "FIREBLU1", 8},
    {1, "ROCKRED3", "ROCKRED1", 8},
    {1, "BFALL4",   "BFALL1",   8},
    {1, "SFALL4",   "SFALL1",   8},
    {1, "WFALL4",   "WFALL1",   8},
    {1, "DBRAIN4",  "DBRAIN1",  8},

    {-1, "",        "",         0},
};

void P_InitPicAnims()
{
    numPicAnims = 0;
    for (const PicAnimDef *def = animDefs; def->isTexture != -1; def++) {
        const char *first = DEH_LookupString(def->startName);
        const char *last = DEH_LookupString(def->endName);
        PicAnim a;
        a.isTexture = def->isTexture;
        if (def->isTexture) {
            // Tested before the lookups by name below, so game data that lacks a cycle just loses
            // that row.
            if (R_FindTextureNum(first) == -1)
                continue;
            a.picNum = R_TextureNumForName(last);
            a.basePic = R_TextureNumForName(first);
        } else {
            if (W_LookupLump(first) == -1)
                continue;
            a.picNum = R_FlatNumForName(last);
            a.basePic = R_FlatNumForName(first);
        }
        // Both ends count, and the pictures between must be numbered consecutively: first 10 and
        // last 12 give 3. A last picture at or before the first gives less than 2 and ends in the
        // error below.
        a.numPics = a.picNum - a.basePic + 1;
        a.speed = def->speed;
        if (a.numPics < 2)
            I_Error("P_InitPicAnims: bad cycle from %s to %s", first, last);
        // the table has fewer rows than there is room for
        if (numPicAnims == MAXANIMS)
            break;
        picAnims[numPicAnims++] = a;
    }
}

void P_AnimateSurfaces()
{
    const int32_t time = gameFlow.levelTime;
    for (int32_t k = 0; k < numPicAnims; k++) {
        const PicAnim &a = picAnims[k];
        int32_t *translation = a.isTexture ? textureTranslation : flatTranslation;
        // With basePic 10, 3 pictures and speed 8, time 17 gives step 2, so picture 10 shows 10 +
        // (2 + 10) % 3 = 10 and 11 shows 11; at time 24 they show 11 and 12.
        for (int32_t p = a.basePic; p < a.basePic + a.numPics; p++)
            translation[p] = a.basePic + (time / a.speed + p) % a.numPics;
    }
}

void P_CollectScrollingWalls()
{
    numScrollingLines = 0;
    for (int32_t i = 0; i < numLines; i++) {
        if (lines[i].special != SCROLL_LEFT_SPECIAL)
            continue;
        if (numScrollingLines > MAXSCROLLINGLINES - 1)
            I_Error("Too many scrolling wall linedefs! (Vanilla limit is 64)");
        scrollingLines[numScrollingLines++] = &lines[i];
        // Not reset with the list above, so collecting again without clearing it would count the
        // walls twice.
        scrollerCount++;
        QEL_CheckScrollers(scrollerCount);
    }
}

static Side *FrontSide(Line *line)
{
    if (line->sideNum[0] < 0 || line->sideNum[0] >= numSides)
        return nullptr;
    return &sides[line->sideNum[0]];
}

void P_AdvanceScrollers()
{
    for (int32_t i = 0; i < numScrollingLines; i++) {
        Line *line = scrollingLines[i];
        Side *side = FrontSide(line);
        if (!side)
            continue;
        if (line->special == SCROLL_LEFT_SPECIAL)
            side->baseXOffset += FX_UNIT;
        else if (line->special == SCROLL_RIGHT_SPECIAL)
            side->baseXOffset -= FX_UNIT;
        else
            continue;
        // Starting again from the base drops any fraction that interpolation added to the drawn
        // offset.
        side->xOffset = side->baseXOffset;
    }
}

void P_InterpolateScrollers()
{
    if (!qel_uncapped_fps || gameFlow.levelTime <= worldTickCopy || numScrollingLines == 0)
        return;
    for (int32_t i = 0; i < numScrollingLines; i++) {
        Line *line = scrollingLines[i];
        Side *side = FrontSide(line);
        if (!side)
            continue;
        // The base already holds this tic's move, so the fraction leads towards the next one: a
        // base of 5 units half way through a tic is drawn at 5.5.
        if (line->special == SCROLL_LEFT_SPECIAL)
            side->xOffset = side->baseXOffset + I_FractionalTic;
        else if (line->special == SCROLL_RIGHT_SPECIAL)
            side->xOffset = side->baseXOffset - I_FractionalTic;
    }
}
