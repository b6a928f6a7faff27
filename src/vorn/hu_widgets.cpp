// The product's counter widgets and the message lines.
#include "hu_widgets.h"

#include <cstdio>
#include <cstring>

#include "am_map.h"
#include "d_loop.h"
#include "d_player.h"
#include "deh_str.h"
#include "g_game.h"
#include "i_video.h"
#include "m_menu.h"
#include "p_anim.h"
#include "p_globals.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_plats.h"
#include "p_setup.h"
#include "p_spec.h"
#include "p_switch.h"
#include "p_tick.h"
#include "qel_limits.h"
#include "qel_playmodes.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_main.h"
#include "r_plane.h"
#include "v_video.h"

// Settings bound to the configuration file.
int qel_showfps = 0;
// Coordinates, time and tally read their setting through AutomapShown: 1 shows the line always, 2
// only while the automap is up, and other values hide it.
int qel_widget_coords = 0;
// 0 hides the rows and 1 shows them as a steady display; other values show only the rows whose
// count has passed its limit.
int qel_widget_playstate = 2;
int qel_widget_render = 1;
int qel_widget_kis = 0;
int qel_widget_time = 0;
int qel_widget_powerups = 0;
int qel_widget_health = 0;
int qel_demo_timer = 0;
int qel_demo_timerdir = 0;
int qel_demo_bar = 0;

// The highest visplane count seen since the last reset, with the view it was seen from.
// QEL_DrawWidgets raises it, the PLN row prints it and QEL_MoveToMaxVisplanes takes the player
// there.
VisplaneMaximum maxVisplanes;

// ---------------------------------------------------------------------------
// Small-font text

int32_t HU_DrawText(int32_t x, int32_t y, const char *text, int32_t color)
{
    // The result is the x at which the next piece of text continues, which lets callers build one
    // line from pieces of different colours.
    return M_DrawSmallTextTinted(x, y, text, M_TextColor(color));
}

int32_t HU_TextWidth(const char *text)
{
    return M_SmallTextWidth(text);
}

static void DrawCentered(int32_t y, const char *text, int32_t color)
{
    // 160 is the middle column. The half width is rounded down, so a text 41 wide starts at 160 -
    // 20 = 140.
    HU_DrawText(160 - HU_TextWidth(text) / 2, y, text, color);
}

static bool BlinkPhase()
{
    // Bit 3 of the tic count gives eight tics of one phase, then eight of the other. It depends on
    // gametic alone, so everything that blinks within one tic changes together.
    return (gametic & 8) != 0;
}

static const char *Text(const char *text)
{
    return DEH_LookupString(text);
}

// ---------------------------------------------------------------------------
// Counter rows

// Label at x 0, value at x 32: grey and green below the limit, light grey
// and yellow at it, blinking above it.
static void DrawCounterRow(const char *label, int32_t y, const char *value, int32_t count, int32_t limit)
{
    int32_t labelColor, valueColor;
    if (count < limit) {
        labelColor = HU_DARKGREY;
        valueColor = HU_GREEN;
    } else if (count == limit) {
        labelColor = HU_LIGHTGREY;
        valueColor = HU_YELLOW;
    } else {
        // Label and value read the same phase, so dark grey goes with red and light grey with
        // yellow.
        labelColor = BlinkPhase() ? HU_DARKGREY : HU_LIGHTGREY;
        valueColor = BlinkPhase() ? HU_RED : HU_YELLOW;
    }
    HU_DrawText(0, y, Text(label), labelColor);
    HU_DrawText(32, y, value, valueColor);
}

static bool AutomapShown(int setting)
{
    return setting == 1 || (setting == 2 && automapActive);
}

static void DrawCoordinates()
{
    if (!AutomapShown(qel_widget_coords))
        return;
    // The body is missing when the displayed player has no map object; the labels are then left
    // out too.
    const MapObject *body = players[gameFlow.displayPlayer].mapObject;
    if (body == nullptr)
        return;
    char value[16];
    HU_DrawText(0, 27, Text("X:"), HU_DARKGREY);
    HU_DrawText(0, 36, Text("Y:"), HU_DARKGREY);
    HU_DrawText(0, 45, Text("ANG:"), HU_DARKGREY);
    // Coordinates are 16.16 fixed point. The shift drops the fraction and rounds down, so -0.5
    // shows as -1.
    DEH_FormatToBuffer(value, sizeof(value), "%d", body->x >> 16);
    HU_DrawText(16, 27, value, HU_GREEN);
    DEH_FormatToBuffer(value, sizeof(value), "%d", body->y >> 16);
    HU_DrawText(16, 36, value, HU_GREEN);
    // A full circle is 2^32 and one degree about 11930464 of it: 0x40000000 shows as 90. The
    // unsigned divisor keeps angles past 180 degrees from turning negative.
    DEH_FormatToBuffer(value, sizeof(value), "%d", (int32_t)(body->angle / 11930464u));
    HU_DrawText(32, 45, value, HU_GREEN);
}

static void DrawPlayStateRows()
{
    const int mode = qel_widget_playstate;
    if (mode == 0)
        return;
    struct Row {
        const char *label;
        int32_t     y;
        const char *format;
        int32_t     count, limit;
        // Only BRN sets this, so in mode 1 the other three rows stay up even at zero.
        bool        needsCount;   // mode 1 hides the row while its count is 0
    } rows[] = {
        {"BRN:", 57, "%d/32", brainTargets,      32,                        true},
        {"BTN:", 66, "%d/16", activeButtonCount, 16,                        false},
        {"PLT:", 75, "%d/%d", activePlatCount,   EngineLimits.platsLimit,   false},
        {"ANI:", 84, "%d/%d", scrollerCount,     EngineLimits.scrollersLimit, false},
    };
    for (const Row &row : rows) {
        // Outside mode 1 a row has to be above its limit to show: 16 buttons of 16 stay hidden and
        // the 17th brings the row up. The yellow "at the limit" colours are therefore seen here in
        // mode 1 only.
        if (mode == 1 ? (row.needsCount && row.count == 0) : row.count <= row.limit)
            continue;
        char value[32];
        // Formats with the limit written out use just the first argument and ignore the second.
        // For those rows the number in the text and the limit in the table have to be changed
        // together.
        DEH_FormatToBuffer(value, sizeof(value), row.format, row.count, row.limit);
        DrawCounterRow(row.label, row.y, value, row.count, row.limit);
    }
}

// Drawn apart from the other counters because the line has two values with their own colours. With
// 90 planes now, a maximum of 130 and a limit of 128, the current count is green and the maximum
// yellow, a sign that the limit was reached earlier.
static void DrawPlanesRow(int32_t y)
{
    const int32_t planes = EngineLimits.planesCreated + EngineLimits.planesSplit;
    const int32_t limit = EngineLimits.visplanesLimit;
    int32_t labelColor, firstColor, maxColor;
    if (planes < limit) {
        labelColor = HU_DARKGREY;
        firstColor = HU_GREEN;
        maxColor = maxVisplanes.count < limit ? HU_GREEN : HU_YELLOW;
    } else {
        labelColor = BlinkPhase() ? HU_DARKGREY : HU_LIGHTGREY;
        // Once the current count is at the limit the whole line blinks, whatever the maximum is.
        firstColor = maxColor = BlinkPhase() ? HU_RED : HU_YELLOW;
    }
    char value[48];
    HU_DrawText(0, y, Text("PLN:"), labelColor);
    DEH_FormatToBuffer(value, sizeof(value), "%d/%d (MAX: ", planes, limit);
    int32_t x = HU_DrawText(32, y, value, firstColor);
    DEH_FormatToBuffer(value, sizeof(value), "%d", maxVisplanes.count);
    x = HU_DrawText(x, y, value, maxColor);
    HU_DrawText(x, y, Text(")"), firstColor);
}

static void DrawRenderRows()
{
    const int mode = qel_widget_render;
    if (mode == 0)
        return;
    // The places follow the settings, not whether those lines are shown.
    const int32_t shift = (qel_widget_time == 0 ? 9 : 0) - (qel_widget_kis != 0 ? 9 : 0);
    struct Row {
        const char *label;
        int32_t     y;
        const char *format;
        int32_t     count, limit;
    } rows[] = {
        {"SPR:", 106, "%d/%d", EngineLimits.visspritesDrawn, EngineLimits.visspritesLimit},
        {"SSG:", 115, "%d/32", EngineLimits.solidSegs,       SOLIDSEGS_WARN_LIMIT},
        {"SEG:", 124, "%d/%d", EngineLimits.wallRanges,      EngineLimits.drawsegsLimit},
        {"OPN:", 133, "%d/%d", EngineLimits.openingsUsed,    EngineLimits.openingsLimit},
    };
    for (const Row &row : rows) {
        // Unlike the play state rows, these show as soon as the count equals the limit, not only
        // above it.
        if (mode != 1 && row.count < row.limit)
            continue;
        char value[32];
        DEH_FormatToBuffer(value, sizeof(value), row.format, row.count, row.limit);
        // With the time and tally settings both 0 the shift is 9 and SPR is drawn at 115; with
        // both set it is -9 and SPR moves up to 97, which makes room for the two lines below.
        DrawCounterRow(row.label, row.y + shift, value, row.count, row.limit);
    }
    const int32_t planes = EngineLimits.planesCreated + EngineLimits.planesSplit;
    // The same test as for the rows above: mode 1, or a count at or over the limit.
    if (mode == 1 || planes >= EngineLimits.visplanesLimit)
        DrawPlanesRow(142 + shift);
}

static void DrawTimeLine()
{
    if (!AutomapShown(qel_widget_time))
        return;
    // The tally setting claims the lowest line, so time moves up one line of 9 when it is set.
    // With the automap up that gives 142 instead of 151; without it both places are 9 lower.
    int32_t y = (qel_widget_kis != 0 ? 142 : 151) + (automapActive ? 0 : 9);
    int32_t tics = gameFlow.levelTime;
    // A deathmatch with a level timer shows the timer's own count in place of the level time.
    if (gameFlow.deathmatch && levelTimer)
        tics = levelTimeCount;
    // There are 35 tics to a second: 4000 tics make 114 whole seconds, shown as 00:01:54.
    const int32_t s = tics / 35;
    char value[32];
    DEH_FormatToBuffer(value, sizeof(value), "%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
    int32_t x = HU_DrawText(0, y, Text("TIME "), HU_DARKGREY);
    HU_DrawText(x, y, value, HU_LIGHTGREY);
}

static int32_t TallyColor(int32_t count, int32_t total)
{
    // The total is tested first, so a level with nothing to find counts as complete and is not
    // shown in red.
    if (total == 0)
        return HU_GREEN;
    if (count == 0)
        return HU_RED;
    return count < total ? HU_YELLOW : HU_GREEN;
}

// A player's frags against the others, less those against itself.
static int32_t FragSum(int32_t player)
{
    int32_t sum = 0;
    // For player 0 with frags {1, 3, 0, 2} the sum is -1 + 3 + 0 + 2 = 4. Slots of players not in
    // the game are counted too.
    for (int32_t i = 0; i < MAXPLAYERS; i++)
        sum += i == player ? -players[player].frags[i] : players[player].frags[i];
    return sum;
}

static void DrawTallyLine()
{
    if (!AutomapShown(qel_widget_kis))
        return;
    const int32_t y = automapActive ? 151 : 160;
    char value[32];
    int32_t x = 0;
    if (!gameFlow.deathmatch) {
        const PlayerRecord &p = players[gameFlow.displayPlayer];
        const struct { const char *label; int32_t count, total; } pieces[] = {
            {"K ", p.killCount,   totalKills},
            {"I ", p.itemCount,   totalItems},
            {"S ", p.secretCount, totalSecrets},
        };
        for (const auto &piece : pieces) {
            x = HU_DrawText(x, y, Text(piece.label), HU_DARKGREY);
            DEH_FormatToBuffer(value, sizeof(value), "%d/%d ", piece.count, piece.total);
            x = HU_DrawText(x, y, value, TallyColor(piece.count, piece.total));
        }
        return;
    }
    // Indexed by player number, so the order must match the player slots. A larger MAXPLAYERS
    // would leave the added entries with null labels.
    static const struct { const char *label; int32_t color; } fraggers[MAXPLAYERS] = {
        {"G ", HU_GREEN}, {"I ", HU_DARKGREY}, {"B ", HU_BROWN}, {"R ", HU_RED},
    };
    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        if (!gameFlow.playerInGame[i])
            continue;
        x = HU_DrawText(x, y, Text(fraggers[i].label), fraggers[i].color);
        DEH_FormatToBuffer(value, sizeof(value), "%d ", FragSum(i));
        x = HU_DrawText(x, y, value, fraggers[i].color);
    }
}

static void DrawPowerUpTimers()
{
    if (!qel_widget_powerups)
        return;
    const struct {
        const char *label;
        int32_t     y;
        int32_t     seconds;
        // Invulnerability, for example, is green from 16 seconds up, yellow from 15 down to 8 and
        // red below that.
        int32_t     green, yellow;   // lowest seconds of each colour
    } timers[] = {
        {"INVL:", 108, powerupSeconds[PW_INVULNERABILITY], 16, 8},
        {"INVS:", 117, powerupSeconds[PW_INVISIBILITY],    31, 16},
        {"RAD:",  126, powerupSeconds[PW_IRONFEET],        31, 16},
        {"AMP:",  135, powerupSeconds[PW_INFRARED],        61, 31},
    };
    for (const auto &t : timers) {
        if (t.seconds == 0)
            continue;
        const char *label = Text(t.label);
        // Labels end at x 292 whatever their width, so the values line up in one column at 296.
        HU_DrawText(292 - HU_TextWidth(label), t.y, label, HU_DARKGREY);
        char value[4];   // at most three digits show
        DEH_FormatToBuffer(value, sizeof(value), "%d", t.seconds);
        int32_t color = t.seconds >= t.green ? HU_GREEN : t.seconds >= t.yellow ? HU_YELLOW : HU_RED;
        HU_DrawText(296, t.y, value, color);
    }
}

void QEL_DrawWidgets()
{
    // This comes before the rows are drawn so that PLN already shows the new maximum. The test is
    // strict: a later frame that only equals the maximum does not replace the recorded view.
    if (visplaneCount > maxVisplanes.count) {
        maxVisplanes.count = visplaneCount;
        QEL_RecordMaxVisplanesView();
    }
    DrawCoordinates();
    DrawPlayStateRows();
    DrawRenderRows();
    DrawTimeLine();
    DrawTallyLine();
    DrawPowerUpTimers();
}

// ---------------------------------------------------------------------------
// Messages

void QEL_DrawPlayerMessage()
{
    // This does more than draw: while the level is not running, each call takes one tic off the
    // message, so a second call in the same frame would shorten it.
    PlayerRecord &p = players[gameFlow.displayPlayer];
    // Outside the running level no world tic counts the message down.
    if ((gameFlow.gameState != GS_LEVEL || gameFlow.paused || menuActive) && p.messageTics > 0)
        p.messageTics--;
    if (p.messageTics > 0 && p.message != nullptr)
        M_DrawSmallTextTinted(0, 0, p.message, p.messageColor);
}

void QEL_DrawCriticalMessage()
{
    const PlayerRecord &p = players[gameFlow.displayPlayer];
    // The countdown is only read here, not advanced, and both parts of the text must be set before
    // anything is drawn.
    if (p.criticalTics <= 0 || p.criticalPrefix == nullptr || p.criticalText == nullptr)
        return;
    M_DrawSmallTextPair(9, p.criticalPrefix, p.criticalText, M_TextColor(BlinkPhase() ? HU_DARKRED : HU_RED));
}

// ---------------------------------------------------------------------------
// Frame rate, demo timer and bar, target health

void QEL_DrawFPS()
{
    char value[16];
    DEH_FormatToBuffer(value, sizeof(value), "%d", frameRateCounter);
    const char *fps = Text("FPS");
    // Both pieces are placed from the right: "FPS" ends at 313 and the number ends 4 pixels before
    // it, so the number grows to the left.
    HU_DrawText(309 - HU_TextWidth(value) - HU_TextWidth(fps), 27, value, HU_DARKGREY);
    HU_DrawText(313 - HU_TextWidth(fps), 27, fps, HU_DARKGREY);
}

void QEL_DrawDemoTimer(int32_t tics)
{
    // 126000 tics are an hour and 2100 a minute. 130000 tics give 1 hour, 1 minute and 1900
    // left-over tics, shown as 01:01:54.29. The largest remainder, 2099 tics, is 59.97, so the
    // seconds never round up to 60.
    const int32_t hours = tics / 126000;
    const int32_t minutes = (tics / 2100) % 60;
    const float seconds = (float)(tics % 2100) / 35.0f;
    char value[16];
    if (hours != 0) {
        DEH_FormatToBuffer(value, sizeof(value), "%02i:%02i:%05.02f", hours, minutes, (double)seconds);
        HU_DrawText(237, 18, value, HU_LIGHTGREY);
    } else {
        DEH_FormatToBuffer(value, sizeof(value), "%02i:%05.02f", minutes, (double)seconds);
        HU_DrawText(257, 18, value, HU_LIGHTGREY);
    }
}

void QEL_DrawDemoBar()
{
    // A demo without tics has no length to show progress against.
    if (gameFlow.demoTotalTics <= 0)
        return;
    // Multiplying first keeps the fraction, and 64 bits keep the product from overflowing in a
    // very long demo. 350 tics of 1400 fill a quarter of the width.
    int64_t length = (int64_t)gameFlow.demoPlayedTics * SCREENWIDTH / gameFlow.demoTotalTics;
    // More tics played than the total would otherwise run the fill past the end of the row.
    if (length > SCREENWIDTH)
        length = SCREENWIDTH;
    V_FillRow(0, 198, (int32_t)length, 0);
    V_FillRow(0, 199, (int32_t)length, 4);
}

void QEL_DrawTargetHealth()
{
    const PlayerRecord &p = players[gameFlow.displayPlayer];
    if (p.targetTics <= 0 || p.targetHealth == 0)
        return;
    // With a maximum of 100, health from 51 up is green, 26 to 50 yellow and 25 or less red.
    const int32_t health = p.targetHealth, quarter = p.targetMaxHealth / 4, half = p.targetMaxHealth / 2;
    int32_t color = HU_RED;
    if (health > quarter && health > half)
        color = HU_GREEN;
    else if (health > quarter)
        color = HU_YELLOW;
    char value[32];
    DEH_FormatToBuffer(value, sizeof(value), "%d/%d", health, p.targetMaxHealth);
    // Settings 1 and 2 draw near the top, 3 and 4 near the bottom, and the even ones add the
    // target's name. Any other value draws nothing.
    switch (qel_widget_health) {
    case 1:
        DrawCentered(18, value, color);
        break;
    case 2:
        DrawCentered(9, p.targetName, color);
        DrawCentered(18, value, color);
        break;
    case 3:
        DrawCentered(152, value, color);
        break;
    case 4:
        DrawCentered(144, p.targetName, color);
        DrawCentered(152, value, color);
        break;
    }
}

// ---------------------------------------------------------------------------
// The visplane maximum

void QEL_ResetMaxVisplanes()
{
    // Count and view are reset together, so the next widget draw with a higher count records a new
    // place.
    maxVisplanes = VisplaneMaximum{};
}

static Fixed Lerp(Fixed from, Fixed to)
{
    // I_FractionalTic is the fixed point part of the current tic that has passed: halfway from 0
    // to 64 units gives 32.
    return from + FX_Multiply(to - from, I_FractionalTic);
}

// Stores the place the current frame was drawn from, which with uncapped frames lies between two
// tics. QEL_DrawWidgets calls it at once because the fraction and the old positions hold for this
// frame only.
void QEL_RecordMaxVisplanesView()
{
    if (gameFlow.spectating) {
        const SpectatorCamera &c = spectatorCamera;
        const Fixed eye = 41 * FX_UNIT;   // the camera is at eye height; the place keeps a body z
        if (qel_uncapped_fps) {
            maxVisplanes.x = Lerp(c.lastX, c.x);
            maxVisplanes.y = Lerp(c.lastY, c.y);
            maxVisplanes.z = Lerp(c.lastZ, c.z) - eye;
            maxVisplanes.angle = R_LerpAngle(c.lastAngle, c.angle, I_FractionalTic);
        } else {
            maxVisplanes.x = c.x;
            maxVisplanes.y = c.y;
            maxVisplanes.z = c.z - eye;
            maxVisplanes.angle = c.angle;
        }
        return;
    }
    const MapObject *body = players[gameFlow.displayPlayer].mapObject;
    if (body == nullptr)
        return;
    // Interpolated only where the renderer drew an interpolated view.
    if (qel_uncapped_fps && worldTickCount > 1 && body->interpolate == 1 && worldTickCount > worldTickCopy) {
        maxVisplanes.x = Lerp(body->oldX, body->x);
        maxVisplanes.y = Lerp(body->oldY, body->y);
        maxVisplanes.z = Lerp(body->oldZ, body->z);
        maxVisplanes.angle = R_LerpAngle(body->oldAngle, body->angle, I_FractionalTic);
    } else {
        maxVisplanes.x = body->x;
        maxVisplanes.y = body->y;
        maxVisplanes.z = body->z;
        maxVisplanes.angle = body->angle;
    }
}

void QEL_MoveToMaxVisplanes()
{
    MapObject *body = players[gameFlow.displayPlayer].mapObject;
    // Without subsectors there is no level to look the position up in.
    if (body == nullptr || numSubsectors <= 0)
        return;
    const Subsector *sub = R_LocateSubsector(maxVisplanes.x, maxVisplanes.y);
    // Any value other than 1 fails the interpolation test in QEL_RecordMaxVisplanesView, so the
    // jump is not treated as movement between two places.
    body->interpolate = -1;
    // The body has to leave the sector and block lists while it still has its old coordinates,
    // since the block it is listed in is found from them. P_LinkThing enters it again at the new
    // place.
    P_UnlinkThing(body);
    // Otherwise the body would carry its old speed on from the new place.
    body->momentumX = body->momentumY = body->momentumZ = 0;
    body->x = maxVisplanes.x;
    body->y = maxVisplanes.y;
    body->z = maxVisplanes.z;
    body->angle = maxVisplanes.angle;
    // Floor and ceiling come from the one sector at the target point. No collision check is made,
    // and z stays as recorded even if the floor has moved since.
    body->floorHeight = sub->sector->drawnFloorHeight;
    body->ceilingHeight = sub->sector->drawnCeilingHeight;
    P_LinkThing(body);
}
