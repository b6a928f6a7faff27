// Path traversal over the blockmap, the intercept list with its emulated
// overrun, and sliding along walls.
#include "p_trace.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "i_system.h"
#include "info.h"
#include "p_inter.h"
#include "p_map.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_pspr.h"
#include "qel_limits.h"
#include "r_defs.h"
#include "r_main.h"

// Walks a trace across the blockmap, collects the lines and things it crosses with their
// fractions, and hands them nearest first to a callback. P_TraceThroughBlocks sets currentTrace
// and empties the list, the two collectors read that trace and append through AddIntercept, and
// VisitIntercepts runs the callback. Entries far enough past the old array size also write into
// map, shot and player-start variables through the overrun table. P_SlideAlongWalls runs three
// such traces per attempt; PTR_SlideTraverse leaves the nearest blocking line in shared statics,
// so slideObject and bestSlideFraction must be set before tracing.
Intercept *intercepts;
int32_t    interceptCount;
TraceLine  currentTrace;
int32_t    interceptProbe;

// Entries allocated, not entries in use. It starts at 128, doubles when full and keeps its size
// while interceptCount goes back to 0 for a new traversal.
static int32_t interceptCapacity;

// ---------------------------------------------------------------------------
// The memory that followed the old 128-entry array, row after row from byte 0.
// Entries past it landed here, 12 bytes each, and demos of those executables
// depend on what they overwrote.

struct OverrunRow {
    int32_t  length;      // bytes; 0 ends the table
    // A row without a variable swallows the write but still takes up its length, which keeps the
    // offsets of the later rows right.
    int32_t *variable;    // 32-bit variable in that place, or none
    int32_t  startWords;  // 1: the player starts, as 16-bit words
};

// Offsets are the running sum of the lengths, so removing or resizing a row moves everything after
// it. lowestFloor sits at byte 12, bulletSlope at 160, the player starts at 176 to 215,
// blockmap.columns at 220 and blockmap.rows at 240. Writes from byte 244 on change nothing.
static const OverrunRow InterceptOverrunTable[] = {
    {4,   nullptr,                   0},
    {4,   nullptr,                   0},
    {4,   nullptr,                   0},
    {4,   &lineOpening.lowestFloor,  0},
    {4,   &lineOpening.bottom,       0},
    {4,   &lineOpening.top,          0},
    {4,   &lineOpening.range,        0},
    {4,   nullptr,                   0},
    {120, nullptr,                   0},
    {8,   nullptr,                   0},
    {4,   &bulletSlope,              0},
    {4,   nullptr,                   0},
    {4,   nullptr,                   0},
    {4,   nullptr,                   0},
    {40,  nullptr,                   1},
    {4,   nullptr,                   0},
    {4,   &blockmap.columns,         0},
    {4,   nullptr,                   0},
    {4,   &blockmap.originX,         0},
    {4,   &blockmap.originY,         0},
    {4,   nullptr,                   0},
    {4,   &blockmap.rows,            0},
    {0,   nullptr,                   0},
};

// Word k of the four player starts laid out as five 16-bit fields each.
static void SetStartWord(int32_t k, uint16_t value)
{
    if (k < 0 || k >= 4 * 5)
        return;
    // Word 7, for example, is start 7 / 5 = 1 and field 7 % 5 = 2, the angle of the second start.
    MapThing &start = playerStarts[k / 5];
    const int16_t v = static_cast<int16_t>(value);
    switch (k % 5) {
    case 0: start.x = v; break;
    case 1: start.y = v; break;
    case 2: start.angle = v; break;
    case 3: start.type = v; break;
    default: start.options = v; break;
    }
}

// Stores one 32-bit value at a byte offset of the emulated memory. Callers pass multiples of 4, so
// a write to a 4-byte row covers exactly that row.
static void OverrunWrite(int32_t location, int32_t value)
{
    int32_t start = 0;
    for (const OverrunRow *row = InterceptOverrunTable; row->length != 0; row++) {
        // The first row that ends beyond the location holds it. Location 184 falls in the starts
        // row at 176: index 4, so the low half goes to word 4 (options of start 0) and the high
        // half to word 5 (x of start 1).
        if (start + row->length > location) {
            if (row->startWords) {
                const int32_t index = (location - start) / 2;
                const uint32_t u = static_cast<uint32_t>(value);
                SetStartWord(index, static_cast<uint16_t>(u & 0xFFFF));
                SetStartWord(index + 1, static_cast<uint16_t>(u >> 16));
            } else if (row->variable) {
                *row->variable = value;
            }
            return;
        }
        start += row->length;
    }
}

// The old executables stored the record's address here. Real addresses would
// make the overrun's effect differ from run to run, so an emulated, fixed
// memory layout stands in: lines at a base in the order of the level's lines,
// map objects at one fixed address.
constexpr uint32_t EMULATED_LINES_BASE   = 0x00200000;
constexpr uint32_t EMULATED_LINE_SIZE    = 62;
constexpr uint32_t EMULATED_THING_RECORD = 0x00400000;

static int32_t EmulatedAddress(int32_t isLine, const void *record)
{
    if (!isLine)
        return static_cast<int32_t>(EMULATED_THING_RECORD);
    const uint32_t index = static_cast<uint32_t>(static_cast<const Line *>(record) - lines);
    return static_cast<int32_t>(EMULATED_LINES_BASE + index * EMULATED_LINE_SIZE);
}

// Appends an entry and runs the overrun steps for it; 0 when the probe gives up.
static int32_t AddIntercept(Fixed fraction, int32_t isLine, void *record, const char *collector)
{
    // Room is made before the entry is stored. The reallocation may move the list, so a pointer to
    // an entry does not survive another append.
    if (interceptCount == interceptCapacity) {
        const int32_t grown = interceptCapacity ? interceptCapacity * 2 : MAXINTERCEPTS_ORIGINAL;
        intercepts = static_cast<Intercept *>(I_Realloc(intercepts, static_cast<size_t>(grown) * sizeof(Intercept)));
        interceptCapacity = grown;
    }
    const int32_t n = interceptCount++;
    Intercept *in = &intercepts[n];
    in->fraction = fraction;
    in->isLine = isLine;
    if (isLine)
        in->line = static_cast<Line *>(record);
    else
        in->thing = static_cast<MapObject *>(record);

    // Index 128 writes nothing here; index 129 starts at byte 0. Index 130 lands at bytes 12, 16
    // and 20, so its fraction goes to lowestFloor, its isLine to lineOpening.bottom and its
    // emulated address to lineOpening.top.
    if (n > MAXINTERCEPTS_ORIGINAL) {
        const int32_t location = (n - (MAXINTERCEPTS_ORIGINAL + 1)) * 12;
        OverrunWrite(location, fraction);
        OverrunWrite(location + 4, isLine);
        OverrunWrite(location + 8, EmulatedAddress(isLine, record));
    }
    // The equality test makes this happen once per traversal. A probe stops here, and the 0
    // travels back through the collector so that the traversal ends without visiting its
    // intercepts. By then the overrun has touched just the three leading rows without variables.
    if (n == MAXINTERCEPTS_ORIGINAL + 1) {
        if (interceptProbe)
            return 0;
        const std::string text = std::string(collector) + ": Triggered INTERCEPTS overflow.";
        QEL_PrintWarning(text.c_str(), 0);
    }
    // Entry 147 is the first to reach the blockmap fields: it starts at byte 18 * 12 = 216, and
    // its isLine at 220 replaces blockmap.columns with 1 or 0. Later cell lookups of the same walk
    // already see the changed value.
    if (n > 146) {
        const std::string text = std::string(collector) + ": INTERCEPTS overflow, all-ghosts effect!";
        QEL_PrintWarning(text.c_str(), 1);
        P_SetCriticalMessage(isLine ? "PIT_AddLineIntercepts:" : "PIT_AddThingIntercepts:",
                             "INTERCEPTS overflow, all-ghosts effect!", 140);
    }
    return 1;
}

// ---------------------------------------------------------------------------

int32_t P_TraceSideOfPoint(Fixed x, Fixed y, const TraceLine *line)
{
    // Side 1 is the left of the direction of travel, side 0 the right. Axis-parallel traces are
    // settled by comparison; a point exactly on one gets a side that depends on the direction: 1
    // for a trace going up or left, 0 for one going down or right.
    if (line->dx == 0) {
        if (x <= line->x)
            return line->dy > 0;
        return line->dy < 0;
    }
    if (line->dy == 0) {
        if (y <= line->y)
            return line->dx < 0;
        return line->dx > 0;
    }
    const Fixed px = x - line->x;
    const Fixed py = y - line->y;
    // Opposite signs settle it without a multiply.
    if ((line->dy ^ line->dx ^ px ^ py) < 0)
        return (line->dy ^ px) < 0 ? 1 : 0;
    // Dropping 8 bits from each factor keeps the products small enough for a Fixed. Points close
    // to the line can round to equal products, and equality counts as side 1. Other shifts would
    // change the side of such points and with it the outcome of demos.
    const Fixed left = FX_Multiply(line->dy >> 8, px >> 8);
    const Fixed right = FX_Multiply(py >> 8, line->dx >> 8);
    return right < left ? 0 : 1;
}

TraceLine P_TraceFromLine(const Line *line)
{
    return TraceLine{line->v1->x, line->v1->y, line->dx, line->dy};
}

Fixed P_TraceCrossing(const TraceLine *a, const TraceLine *b)
{
    // Treats both traces as endless lines, so the result may be negative or exceed 0x10000. With a
    // from (0, 0) along (64, 0) and b from (32, -32) along (0, 64), den is 16 units and num is 8,
    // which gives 0x8000, halfway along a.
    const Fixed den = FX_Multiply(b->dy >> 8, a->dx) - FX_Multiply(b->dx >> 8, a->dy);
    if (den == 0)
        return 0;
    const Fixed num = FX_Multiply((b->x - a->x) >> 8, b->dy) + FX_Multiply((a->y - b->y) >> 8, b->dx);
    return FX_Divide(num, den);
}

int32_t PIT_AddLineIntercepts(Line *line)
{
    int32_t s1, s2;
    const TraceLine &t = currentTrace;
    // A long trace is tested by the side of the wall's two ends; a trace of at most 16 units per
    // axis by the side of its own ends, because the bits P_TraceSideOfPoint drops weigh more on a
    // short direction. The long test ignores where the trace ends, so crossings beyond the end
    // enter the list and are left out by VisitIntercepts.
    if (t.dx > 16 * FX_UNIT || t.dy > 16 * FX_UNIT || t.dx < -16 * FX_UNIT || t.dy < -16 * FX_UNIT) {
        s1 = P_TraceSideOfPoint(line->v1->x, line->v1->y, &t);
        s2 = P_TraceSideOfPoint(line->v2->x, line->v2->y, &t);
    } else {
        s1 = P_LineSideOfPoint(t.x, t.y, line);
        s2 = P_LineSideOfPoint(t.x + t.dx, t.y + t.dy, line);
    }
    // Both ends on one side means no crossing. Returning 1 tells the cell walk to go on; it does
    // not report a hit.
    if (s1 == s2)
        return 1;
    const TraceLine wall = P_TraceFromLine(line);
    const Fixed frac = P_TraceCrossing(&t, &wall);
    if (frac < 0)
        return 1;
    return AddIntercept(frac, 1, line, "PIT_AddLineIntercepts");
}

int32_t PIT_AddThingIntercepts(MapObject *thing)
{
    const TraceLine &t = currentTrace;
    const Fixed r = thing->radius;
    Fixed x1, y1, x2, y2;
    // A thing counts as crossed when the trace separates the ends of one diagonal of its box. The
    // signs choose the diagonal: direction (3, 2) takes top left to bottom right, (3, -2) takes
    // bottom left to top right.
    if ((t.dx ^ t.dy) > 0) {
        x1 = thing->x - r;
        y1 = thing->y + r;
        x2 = thing->x + r;
        y2 = thing->y - r;
    } else {
        x1 = thing->x - r;
        y1 = thing->y - r;
        x2 = thing->x + r;
        y2 = thing->y + r;
    }
    if (P_TraceSideOfPoint(x1, y1, &t) == P_TraceSideOfPoint(x2, y2, &t))
        return 1;
    // The fraction stored is where the trace meets this diagonal, not where it enters the box.
    const TraceLine diagonal{x1, y1, r * 2, y2 - y1};
    const Fixed frac = P_TraceCrossing(&t, &diagonal);
    if (frac < 0)
        return 1;
    return AddIntercept(frac, 0, thing, "PIT_AddThingIntercepts");
}

static Fixed Magnitude(Fixed v)
{
    return v < 0 ? -v : v;
}

// Hands the intercepts, nearest first, to the routine up to maxFraction.
static int32_t VisitIntercepts(TraverseRoutine routine, Fixed maxFraction)
{
    // Indices, not pointers: a routine may start another traversal, which
    // may move the list. Entries stay inside it, since it never shrinks.
    const int32_t end = interceptCount;
    // Each pass scans the whole list for the smallest fraction left, so the list itself stays in
    // collection order. The strict comparison lets the entry collected first win a tie, and
    // callbacks see that order.
    for (int32_t count = end; count > 0; count--) {
        Fixed best = INT32_MAX;
        int32_t pick = -1;
        for (int32_t i = 0; i < end; i++) {
            if (intercepts[i].fraction < best) {
                best = intercepts[i].fraction;
                pick = i;
            }
        }
        // When nothing is left, best is still INT32_MAX and this returns before pick, then -1, is
        // used as an index. That needs maxFraction below INT32_MAX.
        if (best > maxFraction)
            return 1;
        if (!routine(&intercepts[pick]))
            return 0;
        // Marks the entry as visited so that later passes pass over it.
        intercepts[pick].fraction = INT32_MAX;
    }
    return 1;
}

int32_t P_TraceThroughBlocks(Fixed x1, Fixed y1, Fixed x2, Fixed y2, int32_t flags, TraverseRoutine routine)
{
    validCount++;
    interceptCount = 0;

    // A trace never starts exactly on a cell border.
    constexpr Fixed CELL_MASK = (1 << BLOCK_SHIFT) - 1;
    // The nudge is one map unit and goes into currentTrace too, so the start moves while the end
    // stays put.
    if (((x1 - blockmap.originX) & CELL_MASK) == 0)
        x1 += FX_UNIT;
    if (((y1 - blockmap.originY) & CELL_MASK) == 0)
        y1 += FX_UNIT;
    // Must be set before the cell walk, since the collectors read it, and before the origin is
    // subtracted below, since they compare it with map coordinates.
    currentTrace = TraceLine{x1, y1, x2 - x1, y2 - y1};

    x1 -= blockmap.originX;
    y1 -= blockmap.originY;
    x2 -= blockmap.originX;
    y2 -= blockmap.originY;
    const int32_t xt1 = x1 >> BLOCK_SHIFT, yt1 = y1 >> BLOCK_SHIFT;
    const int32_t xt2 = x2 >> BLOCK_SHIFT, yt2 = y2 >> BLOCK_SHIFT;

    // Cell-unit Fixed: map Fixed >> 7.
    constexpr int32_t TO_CELLS = BLOCK_SHIFT - FX_FRACBITS;
    int32_t stepX, stepY;
    Fixed partial, ystep, xstep;
    if (xt2 > xt1) {
        stepX = 1;
        // partial is the distance to the first column border, in cells. A start 300 units from the
        // origin is at cell 2.34375, so going right leaves 0.65625; with ystep 0.5 the trace has
        // climbed 0.328125 cells at that border.
        partial = FX_UNIT - ((x1 >> TO_CELLS) & (FX_UNIT - 1));
        // Rows gained per column crossed. Dividing by the magnitude leaves the sign to the y move
        // alone.
        ystep = FX_Divide(y2 - y1, Magnitude(x2 - x1));
    } else if (xt2 < xt1) {
        stepX = -1;
        partial = (x1 >> TO_CELLS) & (FX_UNIT - 1);
        ystep = FX_Divide(y2 - y1, Magnitude(x2 - x1));
    } else {
        stepX = 0;
        partial = FX_UNIT;
        // No column border is crossed, so yintercept is put 256 rows away. The walk takes at most
        // 64 steps and cannot reach that row, which leaves the stepping to xintercept.
        ystep = 256 * FX_UNIT;
    }
    Fixed yintercept = (y1 >> TO_CELLS) + FX_Multiply(partial, ystep);

    if (yt2 > yt1) {
        stepY = 1;
        partial = FX_UNIT - ((y1 >> TO_CELLS) & (FX_UNIT - 1));
        xstep = FX_Divide(x2 - x1, Magnitude(y2 - y1));
    } else if (yt2 < yt1) {
        stepY = -1;
        partial = (y1 >> TO_CELLS) & (FX_UNIT - 1);
        xstep = FX_Divide(x2 - x1, Magnitude(y2 - y1));
    } else {
        stepY = 0;
        partial = FX_UNIT;
        xstep = 256 * FX_UNIT;
    }
    Fixed xintercept = (x1 >> TO_CELLS) + FX_Multiply(partial, xstep);

    int32_t cx = xt1, cy = yt1;
    // The limit ends a walk that rounding has led past the end cell; what was collected up to then
    // is still visited.
    for (int32_t count = 0; count < 64; count++) {
        // Lines go in before things, so within one cell a line precedes a thing of equal fraction.
        if (flags & PT_ADDLINES) {
            if (!P_ForEachLineInBlock(cx, cy, PIT_AddLineIntercepts))
                return 0;
        }
        if (flags & PT_ADDTHINGS) {
            if (!P_ForEachThingInBlock(cx, cy, PIT_AddThingIntercepts))
                return 0;
        }
        if (cx == xt2 && cy == yt2)
            break;
        // yintercept is the row where the trace meets the next column border. If that is the
        // current row, the trace leaves sideways; otherwise xintercept decides on a row step. When
        // both match, the column step wins.
        if ((yintercept >> FX_FRACBITS) == cy) {
            yintercept += ystep;
            cx += stepX;
        } else if ((xintercept >> FX_FRACBITS) == cx) {
            xintercept += xstep;
            cy += stepY;
        }
    }
    return VisitIntercepts(routine, FX_UNIT);
}

// ---------------------------------------------------------------------------
// Sliding

static MapObject *slideObject;
// Shared by the three traces of one attempt, so it ends up as the nearest hit among them. FX_UNIT
// + 1 stands for no hit.
static Fixed      bestSlideFraction;
static Line      *bestSlideLine;
static Fixed      remainingX, remainingY;

// Returns 1 to pass a line that does not block and 0 at the first one that does; since intercepts
// arrive nearest first, the rest of that trace cannot be nearer.
int32_t PTR_SlideTraverse(Intercept *in)
{
    if (!in->isLine)
        I_Error("PTR_SlideTraverse: not a line?");
    Line *line = in->line;
    bool blocks;
    if (!(line->flags & ML_TWOSIDED)) {
        // A wall is never hit from behind.
        if (P_LineSideOfPoint(slideObject->x, slideObject->y, line) == 1)
            return 1;
        blocks = true;
    } else {
        // Fills lineOpening, which the tests below read. The object is blocked when the gap is
        // lower than it is, when the ceiling is too low at its present z, or when the step up
        // exceeds MAXSTEPHEIGHT.
        P_ComputeLineOpening(line);
        blocks = lineOpening.range < slideObject->height
              || lineOpening.top - slideObject->z < slideObject->height
              || lineOpening.bottom - slideObject->z > MAXSTEPHEIGHT;
    }
    if (!blocks)
        return 1;
    if (in->fraction < bestSlideFraction) {
        bestSlideFraction = in->fraction;
        bestSlideLine = line;
    }
    return 0;
}

// Turns the remaining move to run along the line.
static void P_DeflectAlongLine(const Line *line)
{
    if (line->slopeKind == SLOPE_HORIZONTAL) {
        remainingY = 0;
        return;
    }
    if (line->slopeKind == SLOPE_VERTICAL) {
        remainingX = 0;
        return;
    }
    const int32_t side = P_LineSideOfPoint(slideObject->x, slideObject->y, line);
    BinaryAngle lineAngle = R_AngleBetweenPoints(0, 0, line->dx, line->dy);
    // From side 1 the line's direction is reversed, so the deflected move is measured against the
    // direction that fits the object's side.
    if (side == 1)
        lineAngle += ANG_180;
    const BinaryAngle moveAngle = R_AngleBetweenPoints(0, 0, remainingX, remainingY);
    BinaryAngle delta = moveAngle - lineAngle;
    if (delta > ANG_180)
        delta -= ANG_180;
    // Projects the move onto the line: at 30 degrees to the wall about 0.87 of its length remains.
    // Between 90 and 180 degrees the cosine is negative and the move runs the other way along the
    // line.
    const Fixed length = FX_Multiply(P_RoughDistance(remainingX, remainingY),
                                     TAB_FineCosine[delta >> TAB_ANGLETOFINESHIFT]);
    remainingX = FX_Multiply(length, TAB_FineCosine[lineAngle >> TAB_ANGLETOFINESHIFT]);
    remainingY = FX_Multiply(length, TAB_FineSine[lineAngle >> TAB_ANGLETOFINESHIFT]);
}

void P_SlideAlongWalls(MapObject *mo)
{
    slideObject = mo;
    int32_t attempts = 0;
    for (;;) {
        // Two attempts are made; the third pass goes straight to the stair-step move.
        if (++attempts == 3)
            break;
        Fixed leadX, trailX, leadY, trailY;
        // The lead sides face the move and the trail sides face away. Three corners of the box are
        // traced; the one at the back on both axes is left out.
        if (mo->momentumX > 0) {
            leadX = mo->x + mo->radius;
            trailX = mo->x - mo->radius;
        } else {
            leadX = mo->x - mo->radius;
            trailX = mo->x + mo->radius;
        }
        if (mo->momentumY > 0) {
            leadY = mo->y + mo->radius;
            trailY = mo->y - mo->radius;
        } else {
            leadY = mo->y - mo->radius;
            trailY = mo->y + mo->radius;
        }
        bestSlideFraction = FX_UNIT + 1;
        P_TraceThroughBlocks(leadX, leadY, leadX + mo->momentumX, leadY + mo->momentumY, PT_ADDLINES, PTR_SlideTraverse);
        P_TraceThroughBlocks(trailX, leadY, trailX + mo->momentumX, leadY + mo->momentumY, PT_ADDLINES, PTR_SlideTraverse);
        P_TraceThroughBlocks(leadX, trailY, leadX + mo->momentumX, trailY + mo->momentumY, PT_ADDLINES, PTR_SlideTraverse);
        // The traces found no blocking line although the straight move had failed, so the
        // stair-step move is tried.
        if (bestSlideFraction == FX_UNIT + 1)
            break;

        // Stop a little short of the wall.
        bestSlideFraction -= 0x800;
        if (bestSlideFraction > 0) {
            const Fixed nx = FX_Multiply(mo->momentumX, bestSlideFraction);
            const Fixed ny = FX_Multiply(mo->momentumY, bestSlideFraction);
            if (!P_AttemptMove(mo, mo->x + nx, mo->y + ny))
                break;
        }
        // Gives FX_UNIT minus the original hit fraction, as the 0x800 is already off: 0xF800 -
        // 0x7800 = 0x8000. A hit at the very end of the move leaves 0 and ends the slide.
        bestSlideFraction = 0xF800 - bestSlideFraction;
        if (bestSlideFraction > FX_UNIT)
            bestSlideFraction = FX_UNIT;
        if (bestSlideFraction <= 0)
            return;
        remainingX = FX_Multiply(mo->momentumX, bestSlideFraction);
        remainingY = FX_Multiply(mo->momentumY, bestSlideFraction);
        P_DeflectAlongLine(bestSlideLine);
        // The deflected move becomes the momentum even if the next attempt fails, so the second
        // pass and the stair-step work with it.
        mo->momentumX = remainingX;
        mo->momentumY = remainingY;
        if (P_AttemptMove(mo, mo->x + remainingX, mo->y + remainingY))
            return;
    }
    // Stair-step: one axis at a time.
    if (!P_AttemptMove(mo, mo->x, mo->y + mo->momentumY))
        P_AttemptMove(mo, mo->x + mo->momentumX, mo->y);
}
