// Animated surfaces and scrolling walls: the flats and wall textures that
// cycle through a range of pictures, and the walls (line special 48) whose
// texture moves sideways one unit a tic, interpolated between tics with the
// uncapped frame rate.
#pragma once

#include <cstdint>

struct Line;

// One row of the built-in animation table.
struct PicAnimDef {
    int32_t isTexture;    // 0 flat, 1 wall texture, -1 ends the table
    char    endName[9];   // last picture
    char    startName[9]; // first picture
    int32_t speed;        // tics per picture
};

// One running animation.
struct PicAnim {
    int32_t isTexture;
    int32_t picNum;       // last picture number
    int32_t basePic;      // first picture number
    int32_t numPics;
    int32_t speed;
};

constexpr int32_t MAXANIMS = 32;
extern PicAnim picAnims[MAXANIMS];
extern int32_t numPicAnims;

constexpr int32_t MAXSCROLLINGLINES = 16385;   // room in the scrolling-wall list
extern Line   *scrollingLines[MAXSCROLLINGLINES];
extern int16_t numScrollingLines;
// Scrolling walls collected, for the "ANI:" widget; the player's spawn clears it.
extern int32_t scrollerCount;

// Once at start-up, after the renderer's texture and flat tables exist.
// Rows whose first picture is absent are skipped.
void P_InitPicAnims();
// Once per world tic (P_AdvanceSpecials): rewrites the texture and flat
// translations of every animation from the level time.
void P_AnimateSurfaces();

// Level start (P_SpawnSpecials): collects the level's scrolling walls, in
// line order, and warns when there are more than the active limit set allows.
void P_CollectScrollingWalls();
// Once per world tic (P_AdvanceSpecials), after the animations: moves every
// scrolling wall's texture one unit.
void P_AdvanceScrollers();
// Before each frame but in freeze mode: the scrolling walls' offsets between
// this tic's and the next's, with the uncapped frame rate.
void P_InterpolateScrollers();
