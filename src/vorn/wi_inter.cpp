// The intermission: its pictures and screens, and the stages that count the
// tallies up and hand control back to the game flow.
#include "wi_inter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d_mode.h"
#include "d_player.h"
#include "deh_str.h"
#include "g_game.h"
#include "hu_widgets.h"
#include "m_misc.h"
#include "m_random.h"
#include "p_inter.h"
#include "s_sound.h"
#include "v_video.h"
#include "w_wad.h"

// Runs the screens between two levels as a small state machine held in wiState. WI_Begin takes the
// finished level's record, loads the pictures and starts the tally that suits the game type. From
// then on WI_Tick advances the counters and stages, and WI_Draw paints whatever the state holds at
// that moment. An episodic game goes from the tally to the map and then to a short closing stage,
// a commercial one straight to closing, whose end calls G_IntermissionDone. Until WI_Begin has
// supplied a record, ticking and drawing do nothing.
IntermissionState wiState;

// Effects and music.
constexpr int32_t SFX_PISTOL = 1, SFX_SGCOCK = 3, SFX_SLOP = 31, SFX_PLDETH = 57, SFX_BAREXP = 82;

// One second, as the tallies turn tics into seconds by dividing by 35.
constexpr int32_t PAUSE_TICS = 35;
constexpr int32_t TITLES_EPISODIC = 9, TITLES_COMMERCIAL = 32;

//
// Pictures
//

// Every picture cached by WI_LoadData, by name, so that WI_UnloadData can
// release each one again.
struct LoadedPicture {
    // Room for the eight characters of a lump name and the terminator.
    char   name[9];
    Patch *slot;
};
// The largest set is that of the first animated episode, 79 pictures. A picture past the end would
// still be loaded and drawn, but neither released nor named in messages, so keep room when adding
// more.
static LoadedPicture loaded[160];
static int32_t       loadedCount;

static Patch background, pointerPics[2], splat, digits[10], minus, percent, colon;
static Patch labelFinished, labelEntering, labelKills, labelNetSecrets, labelSecret, labelItems, labelFrags,
    labelTime, labelPar, labelSucks, labelKillers, labelVictims, labelTotal;
static Patch faces[4], playerBacks[4], star, deadFace;
// Sized for the longer list; titleCount says how many entries the current game uses, and the
// drawers must test against it.
static Patch titles[TITLES_COMMERCIAL];
static int32_t titleCount;

// A picture the WADs lack stays empty and is not drawn: a level set without
// intermission art still gets its tallies and its next level.
static void LoadPicture(Patch *slot, const char *name)
{
    const int32_t lump = W_LookupLump(name);
    *slot = lump >= 0 ? V_CachePatchNum(lump, ZONE_STATIC) : Patch{nullptr, 0};
    // The name is kept for two uses: releasing the lump and naming the picture in the drawer's
    // messages.
    if (lump >= 0 && loadedCount < int32_t(sizeof(loaded) / sizeof(loaded[0]))) {
        M_CopyBounded(loaded[loadedCount].name, name, sizeof(loaded[0].name));
        loaded[loadedCount].slot = slot;
        loadedCount++;
    }
}

// For names written out in the code, which pass through the DEH string lookup first. Numbered
// names get theirs from DEH_FormatToBuffer.
static void LoadFixed(Patch *slot, const char *name)
{
    LoadPicture(slot, DEH_LookupString(name));
}

static bool HasPicture(const Patch &p)
{
    return p.data != nullptr;
}

// Background animations of the first game's three episode maps.
struct AnimationRow {
    // Type 0 loops for ever, type 1 plays once and then hides for a while, and type 2 plays once
    // and holds its last frame, but only when the next map equals data1. period is the number of
    // tics between frames.
    int32_t type, period, frameCount, x, y, data1;
};
static const AnimationRow Episode0Animations[] = {
    {0, 11, 3, 224, 104, 0}, {0, 11, 3, 184, 160, 0}, {0, 11, 3, 112, 136, 0}, {0, 11, 3, 72, 112, 0},
    {0, 11, 3, 88, 96, 0},   {0, 11, 3, 64, 48, 0},   {0, 11, 3, 192, 40, 0},  {0, 11, 3, 136, 16, 0},
    {0, 11, 3, 80, 16, 0},   {0, 11, 3, 64, 24, 0},
};
// Most rows share one place on the map and are told apart by data1, so the next map decides which
// of them show.
static const AnimationRow Episode1Animations[] = {
    {2, 11, 1, 128, 136, 1}, {2, 11, 1, 128, 136, 2}, {2, 11, 1, 128, 136, 3}, {2, 11, 1, 128, 136, 4},
    {2, 11, 1, 128, 136, 5}, {2, 11, 1, 128, 136, 6}, {2, 11, 1, 128, 136, 7}, {2, 11, 3, 192, 144, 8},
    {2, 11, 1, 128, 136, 8},
};
static const AnimationRow Episode2Animations[] = {
    {0, 11, 3, 104, 168, 0}, {0, 11, 3, 40, 136, 0}, {0, 11, 3, 160, 96, 0},
    {0, 11, 3, 104, 80, 0},  {0, 11, 3, 120, 32, 0}, {0, 8, 3, 40, 0, 0},
};
static const AnimationRow *const AnimationRows[3] = {Episode0Animations, Episode1Animations, Episode2Animations};
// Must match the lengths of the tables above: they are reached through plain pointers, so nothing
// else limits the loops.
static const int32_t AnimationCounts[3] = {10, 9, 6};

// Ten is the largest count above; a longer table needs a larger array here.
static IntermissionAnimation animations[10];

// Map node positions of the pointer and the splats.
static const int32_t MapNodes[3][9][2] = {
    {{185, 164}, {148, 143}, {69, 122}, {209, 102}, {116, 89}, {166, 55}, {71, 56}, {135, 29}, {71, 24}},
    {{254, 25}, {97, 50}, {188, 64}, {128, 78}, {214, 92}, {133, 130}, {208, 136}, {148, 140}, {235, 158}},
    {{156, 168}, {48, 154}, {174, 95}, {265, 75}, {130, 48}, {279, 23}, {198, 48}, {140, 25}, {281, 136}},
};

// Guards every use of AnimationRows and AnimationCounts, which have entries for episodes 0 to 2
// only.
static bool AnimatedEpisode()
{
    return gameMode != MODE_COMMERCIAL && wiState.record != nullptr && wiState.record->episode >= 0 &&
           wiState.record->episode <= 2;
}

void WI_LoadData()
{
    LevelEndStats *wm = wiState.record;
    char name[9];
    // Forgets the list without releasing anything, so an earlier set has to go through
    // WI_UnloadData first.
    loadedCount = 0;

    // These games have no map of their own to show and share one backdrop; the others take the
    // picture numbered by episode.
    if (gameMode == MODE_COMMERCIAL || (gameVersion >= VERSION_ULTIMATE && wm->episode == 3))
        M_CopyBounded(name, DEH_LookupString("INTERPIC"), sizeof(name));
    else
        DEH_FormatToBuffer(name, sizeof(name), "WIMAP%d", wm->episode);
    LoadPicture(&background, name);

    if (gameMode == MODE_COMMERCIAL) {
        titleCount = TITLES_COMMERCIAL;
        for (int32_t i = 0; i < titleCount; i++) {
            DEH_FormatToBuffer(name, sizeof(name), "CWILV%2.2d", i);
            LoadPicture(&titles[i], name);
        }
    } else {
        titleCount = TITLES_EPISODIC;
        for (int32_t i = 0; i < titleCount; i++) {
            DEH_FormatToBuffer(name, sizeof(name), "WILV%d%d", wm->episode, i);
            LoadPicture(&titles[i], name);
        }
        LoadFixed(&pointerPics[0], "WIURH0");
        LoadFixed(&pointerPics[1], "WIURH1");
        LoadFixed(&splat, "WISPLAT");
        if (AnimatedEpisode()) {
            const int32_t e = wm->episode;
            for (int32_t j = 0; j < AnimationCounts[e]; j++) {
                const AnimationRow &row = AnimationRows[e][j];
                IntermissionAnimation &a = animations[j];
                // Clears pictures left from another episode, and data2, which the rows do not
                // supply.
                a = IntermissionAnimation{};
                a.type = row.type;
                a.period = row.period;
                a.frameCount = row.frameCount;
                a.x = row.x;
                a.y = row.y;
                a.data1 = row.data1;
                a.frame = -1;
                for (int32_t f = 0; f < a.frameCount; f++) {
                    // Works because entry 4 was loaded earlier in this same loop. The copy is not
                    // put in the loaded list, so the lump is released only once.
                    if (e == 1 && j == 8) {
                        a.frames[f] = animations[4].frames[f];   // shares entry 4's pictures
                        continue;
                    }
                    // Entry 3, frame 2 of episode 0 gives WIA00302, which fills the eight
                    // characters exactly.
                    DEH_FormatToBuffer(name, sizeof(name), "WIA%d%.2d%.2d", e, j, f);
                    LoadPicture(&a.frames[f], name);
                }
            }
        }
    }

    for (int32_t i = 0; i < 10; i++) {
        DEH_FormatToBuffer(name, sizeof(name), "WINUM%d", i);
        LoadPicture(&digits[i], name);
    }
    LoadFixed(&minus, "WIMINUS");
    LoadFixed(&percent, "WIPCNT");
    LoadFixed(&colon, "WICOLON");
    LoadFixed(&labelFinished, "WIF");
    LoadFixed(&labelEntering, "WIENTER");
    LoadFixed(&labelKills, "WIOSTK");
    LoadFixed(&labelNetSecrets, "WIOSTS");
    LoadFixed(&labelSecret, "WISCRT2");
    const char *items = DEH_LookupString("WIOBJ");
    // The alternative label is used only in a cooperative net game, and only when the WADs have
    // it.
    if (W_LookupLump(items) >= 0 && gameFlow.netGame && !gameFlow.deathmatch)
        LoadPicture(&labelItems, items);
    else
        LoadFixed(&labelItems, "WIOSTI");
    LoadFixed(&labelFrags, "WIFRGS");
    LoadFixed(&labelTime, "WITIME");
    LoadFixed(&labelPar, "WIPAR");
    LoadFixed(&labelSucks, "WISUCKS");
    LoadFixed(&labelKillers, "WIKILRS");
    LoadFixed(&labelVictims, "WIVCTMS");
    LoadFixed(&labelTotal, "WIMSTT");
    for (int32_t i = 0; i < 4; i++) {
        DEH_FormatToBuffer(name, sizeof(name), "STPB%d", i);
        LoadPicture(&faces[i], name);
        // These names count from 1 while the faces count from 0.
        DEH_FormatToBuffer(name, sizeof(name), "WIBP%d", i + 1);
        LoadPicture(&playerBacks[i], name);
    }
    LoadFixed(&star, "STFST01");
    LoadFixed(&deadFace, "STFDEAD0");
}

void WI_UnloadData()
{
    for (int32_t i = loadedCount - 1; i >= 0; i--) {
        // Releasing needs the stored name, while the slot tells whether there is anything to
        // release. Emptying the slot afterwards makes DrawPicture skip it instead of reading freed
        // data.
        if (loaded[i].slot->data != nullptr)
            W_ReleaseLumpName(loaded[i].name);
        *loaded[i].slot = Patch{nullptr, 0};
    }
    loadedCount = 0;
    // Also clears the frames copied from entry 4, which the list above does not know about.
    for (IntermissionAnimation &a : animations)
        for (Patch &p : a.frames)
            p = Patch{nullptr, 0};
    // With no titles counted, the name drawers stop before they touch the table.
    titleCount = 0;
}

void WI_Unload()
{
    WI_UnloadData();
}

//
// Drawing pieces
//

static const char *NameOf(const Patch *p)
{
    // Looks the picture up by address, so it only works on the original slot. A copy, such as the
    // splats array in DrawNextLocation, is reported as "?".
    for (int32_t i = 0; i < loadedCount; i++)
        if (loaded[i].slot == p)
            return loaded[i].name;
    return "?";
}

// Labels, digits, faces and markers carry the text shadow; the background
// and its animations do not.
static void DrawPicture(int32_t x, int32_t y, const Patch &p)
{
    if (HasPicture(p))
        V_DrawShadowedPatch(x, y, p, NameOf(&p));
}

static int32_t Width(const Patch &p)
{
    return V_PatchWidth(p);
}

static int32_t Height(const Patch &p)
{
    return V_PatchHeight(p);
}

static void DrawBackground()
{
    if (HasPicture(background))
        V_DrawPatch(0, 0, background, NameOf(&background));
}

// Runs at the start of the tally and again for the map stage, so that the animations begin anew.
// Each nextTic has to lie in the future: UpdateAnimations tests for equality, and a tic already
// past would never match.
static void InitAnimations()
{
    if (!AnimatedEpisode())
        return;
    for (int32_t i = 0; i < AnimationCounts[wiState.record->episode]; i++) {
        IntermissionAnimation &a = animations[i];
        a.frame = -1;
        // The random part spreads the first frames over one period, tics 1 to 11 from now for a
        // period of 11, so that the loops do not run in step.
        if (a.type == 0)
            a.nextTic = wiState.tick + 1 + RNG_OtherRandom() % a.period;
        else if (a.type == 1)
            a.nextTic = wiState.tick + 1 + a.data2 + (a.data1 > 0 ? RNG_OtherRandom() % a.data1 : 0);
        else
            a.nextTic = wiState.tick + 1;
    }
}

static void UpdateAnimations()
{
    if (!AnimatedEpisode())
        return;
    for (int32_t i = 0; i < AnimationCounts[wiState.record->episode]; i++) {
        IntermissionAnimation &a = animations[i];
        if (a.nextTic != wiState.tick)
            continue;
        switch (a.type) {
        case 0:
            if (++a.frame >= a.frameCount)
                a.frame = 0;
            a.nextTic = wiState.tick + a.period;
            break;
        case 1:
            // After the last frame the picture is hidden by frame -1 until the next start.
            if (++a.frame == a.frameCount) {
                a.frame = -1;
                a.nextTic = wiState.tick + a.data2 + (a.data1 > 0 ? RNG_OtherRandom() % a.data1 : 0);
            } else {
                a.nextTic = wiState.tick + a.period;
            }
            break;
        case 2:
            // Entry 7 is held back during the tally and appears only on the map screen. When the
            // condition fails nextTic is left behind, so the entry stays still until
            // InitAnimations sets it again.
            if (!(wiState.stage == WI_STAGE_TALLY && i == 7) && wiState.record->nextMap == a.data1) {
                // Stops on the last frame: with three frames the sequence is 0, 1, 2, 2 and so on.
                if (++a.frame == a.frameCount)
                    a.frame--;
                a.nextTic = wiState.tick + a.period;
            }
            break;
        }
    }
}

static void DrawAnimations()
{
    if (!AnimatedEpisode())
        return;
    for (int32_t i = 0; i < AnimationCounts[wiState.record->episode]; i++) {
        const IntermissionAnimation &a = animations[i];
        // Frame -1 means not shown, which is how every animation starts.
        if (a.frame >= 0 && a.frame < 3 && HasPicture(a.frames[a.frame]))
            V_DrawPatch(a.x, a.y, a.frames[a.frame], "WIA");
    }
}

// 320 x 200 with offsets (1, 1) and empty columns: placed at (0, 2) it
// starts left of the screen.
static Patch NullPicture()
{
    // A header, 320 column offsets of four bytes and one end marker that all the columns share.
    constexpr int32_t columns = 320, size = PATCH_HEADER_BYTES + 4 * columns + 1;
    static uint8_t data[size];
    // The data is static and starts as zeros, so the first header byte, 64, marks it as built.
    if (data[0] == 0) {
        // Little-endian 16-bit fields: 64 + 1 x 256 is the width of 320, followed by height 200
        // and the two offsets of 1.
        const uint8_t header[PATCH_HEADER_BYTES] = {64, 1, 200, 0, 1, 0, 1, 0};
        memcpy(data, header, sizeof(header));
        for (int32_t i = 0; i < columns; i++) {
            uint8_t *p = data + PATCH_HEADER_BYTES + 4 * i;
            // Each offset points at the last byte of the data, the end marker, so each column is
            // empty. The upper two offset bytes stay zero.
            p[0] = uint8_t((size - 1) & 0xFF);
            p[1] = uint8_t((size - 1) >> 8);
        }
        data[size - 1] = PATCH_COLUMN_END;
    }
    return Patch{data, size};
}

static void DrawFinishedName()
{
    const int32_t map = wiState.record->lastMap;
    // A commercial game with a map number past the table goes on to the code below; an episodic
    // one always ends inside this block.
    if (gameMode != MODE_COMMERCIAL || map < titleCount) {
        if (map < 0 || map >= titleCount)
            return;   // no title for it: nothing rather than past the table
        const Patch &t = titles[map];
        // Centres the title: one 200 wide starts at x 60. The label goes a title height and a
        // quarter lower, so with a height of 12 it stands at y 17.
        DrawPicture((SCREENWIDTH - Width(t)) / 2, 2, t);
        DrawPicture((SCREENWIDTH - Width(labelFinished)) / 2, 2 + (5 * Height(t)) / 4, labelFinished);
        return;
    }
    if (map == titleCount)
        return;
    // Past the table the old executables drew a stray header: the picture
    // drawer refuses it and reports it, and the screen goes on.
    V_DrawShadowedPatch(0, 2, NullPicture(), "NULL");
}

static void DrawEnteringName()
{
    DrawPicture((SCREENWIDTH - Width(labelEntering)) / 2, 2, labelEntering);
    const int32_t map = wiState.record->nextMap;
    // Without a title only the label is shown.
    if (map < 0 || map >= titleCount)
        return;
    const Patch &t = titles[map];
    // The label stands on top here, yet the distance is taken from the height of the title, not of
    // the label.
    DrawPicture((SCREENWIDTH - Width(t)) / 2, 2 + (5 * Height(t)) / 4, t);
}

// Draws the first of the two pictures that fits on the screen around the node, so pics must point
// at two entries, of which either may be empty. When neither can be drawn, a critical message
// names the level.
static void DrawOnNode(int32_t n, const Patch *pics)
{
    const int32_t e = wiState.record->episode;
    if (e < 0 || e > 2 || n < 0 || n > 8)
        return;
    const int32_t nx = MapNodes[e][n][0], ny = MapNodes[e][n][1];
    for (int32_t i = 0; i < 2; i++) {
        const Patch &p = pics[i];
        if (!HasPicture(p))
            continue;
        // Positions as the picture drawer will compute them, so a picture that leaves the screen
        // is passed over here instead of being refused there.
        const int32_t left = nx - V_PatchLeftOffset(p), top = ny - V_PatchTopOffset(p);
        if (left >= 0 && top >= 0 && left + Width(p) < SCREENWIDTH && top + Height(p) < SCREENHEIGHT) {
            DrawPicture(nx, ny, p);
            return;
        }
    }
    // Static because the message is shown after this function returns; it is owned here until the
    // next failure replaces it.
    static char *text;
    char number[16];
    M_FormatBounded(number, sizeof(number), "%d", n + 1);
    free(text);   // the message of the last failure is no longer shown
    text = M_StringJoin("\rCould not place \"WISPLAT\" patch on level ", number, nullptr);
    P_SetCriticalMessage("WI_drawOnLnode:", text, 2);
}

// Draws from right to left, with x as the right edge, and returns the left edge so that a caller
// can continue from there. A digitCount below 0 means as many digits as needed; a fixed count pads
// with zeros or drops leading digits, so 5 in two digits is 05.
int32_t WI_DrawNumber(int32_t x, int32_t y, int32_t value, int32_t digitCount)
{
    const int32_t width = Width(digits[0]);
    if (digitCount < 0) {
        // The loop below would count no digits for zero, and nothing would be drawn.
        if (value == 0) {
            digitCount = 1;
        } else {
            digitCount = 0;
            for (int32_t t = value; t != 0; t /= 10)
                digitCount++;
        }
    }
    const bool negative = value < 0;
    if (negative)
        value = -value;
    // This value draws nothing and returns 0, not a position. The sign has been removed by now, so
    // -1994 is treated alike.
    if (value == 1994)
        return 0;
    while (digitCount-- > 0) {
        x -= width;
        DrawPicture(x, y, digits[value % 10 < 0 ? -(value % 10) : value % 10]);
        value /= 10;
    }
    // The minus takes a fixed 8 pixels and comes on top of digitCount.
    if (negative) {
        DrawPicture(x - 8, y, minus);
        x -= 8;
    }
    return x;
}

void WI_DrawPercent(int32_t x, int32_t y, int32_t value)
{
    // The single-player counters start at -1, which keeps a line blank until its turn comes.
    if (value < 0)
        return;
    // x is where the sign starts and also the right edge of the number.
    DrawPicture(x, y, percent);
    WI_DrawNumber(x, y, value, -1);
}

void WI_DrawTime(int32_t x, int32_t y, int32_t seconds, bool allowSucks)
{
    if (seconds < 0)
        return;
    if (allowSucks && seconds >= 3600) {
        DrawPicture(x - Width(labelSucks), y, labelSucks);
        return;
    }
    // Writes pairs of base-60 digits from the right. 3725 gives 05, then 02, then 01, which reads
    // 01:02:05. The colon after the first pair is always drawn, so 45 seconds reads :45.
    int32_t div = 1;
    do {
        const int32_t n = (seconds / div) % 60;
        x = WI_DrawNumber(x, y, n, 2) - Width(colon);
        div *= 60;
        if (div == 60 || seconds / div)
            DrawPicture(x, y, colon);
    } while (seconds / div);
}

static void DrawDemoTimer()
{
    // Setting 1 shows the timer in playback, 2 while recording and 3 in both.
    if ((gameFlow.demoPlayback && (qel_demo_timer == 1 || qel_demo_timer == 3)) ||
        (gameFlow.demoRecording && (qel_demo_timer == 2 || qel_demo_timer == 3)))
        QEL_DrawDemoTimer(gameFlow.levelTime);
}

static void DrawTallyHeader()
{
    DrawBackground();
    DrawAnimations();
    DrawFinishedName();
}

static void DrawSingleTally()
{
    const LevelEndStats *wm = wiState.record;
    // One and a half digit heights: with digits 12 high the lines stand at y 50, 68 and 86.
    const int32_t lh = (3 * Height(digits[0])) / 2;
    DrawTallyHeader();

    DrawPicture(50, 50, labelKills);
    WI_DrawPercent(270, 50, wiState.shownKills);
    DrawPicture(50, 50 + lh, labelItems);
    WI_DrawPercent(270, 50 + lh, wiState.shownItems);
    DrawPicture(50, 50 + 2 * lh, labelSecret);
    WI_DrawPercent(270, 50 + 2 * lh, wiState.shownSecrets);

    DrawPicture(16, 168, labelTime);
    WI_DrawTime(144, 168, wiState.shownTime, true);
    // Only the first three episodes show a par time.
    if (wm->episode < 3) {
        DrawPicture(176, 168, labelPar);
        WI_DrawTime(304, 168, wiState.shownPar, true);
    }
    // The total appears once time and par have finished counting in step 8.
    if (wiState.tallyStep > 8) {
        DrawPicture(16, 184, labelTotal);
        // 126000 tics are 3600 seconds, from which point the time needs a third pair of digits. It
        // then moves to the right edge, as it also does when the label is wide.
        const int32_t x = wm->totalTime > 125999 || Width(labelTotal) >= 64 ? 304 : 144;
        WI_DrawTime(x, 184, wm->totalTime / 35, false);
    }
    DrawDemoTimer();
}

static void DrawNetTally()
{
    // Without the frag column the other three move 32 pixels to the right.
    const int32_t statsX = 32 + Width(star) / 2 + (wiState.showFrags ? 0 : 32);
    DrawTallyHeader();

    DrawPicture(statsX + 64 - Width(labelKills), 50, labelKills);
    DrawPicture(statsX + 128 - Width(labelItems), 50, labelItems);
    DrawPicture(statsX + 192 - Width(labelNetSecrets), 50, labelNetSecrets);
    if (wiState.showFrags)
        DrawPicture(statsX + 256 - Width(labelFrags), 50, labelFrags);

    const int32_t pw = Width(percent);
    int32_t y = 50 + Height(labelKills);
    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        if (!gameFlow.playerInGame[i])
            continue;
        DrawPicture(statsX - Width(faces[i]), y, faces[i]);
        if (i == wiState.me)
            DrawPicture(statsX - Width(faces[i]), y, star);
        // x is reduced by the width of the sign, so that the percent sign, not the number, ends at
        // the column's edge.
        WI_DrawPercent(statsX + 64 - pw, y + 10, wiState.netKills[i]);
        WI_DrawPercent(statsX + 128 - pw, y + 10, wiState.netItems[i]);
        WI_DrawPercent(statsX + 192 - pw, y + 10, wiState.netSecrets[i]);
        if (wiState.showFrags)
            WI_DrawNumber(statsX + 256, y + 10, wiState.netFrags[i], -1);
        // Only players in the game advance y, so the rows close up; the deathmatch table keeps a
        // fixed row for each slot instead.
        y += 33;
    }
}

// A square table in which row i holds the frags of player i and column j those made against player
// j. The last column holds the totals.
static void DrawDeathmatchTally()
{
    DrawTallyHeader();
    DrawPicture(269 - Width(labelTotal) / 2, 45, labelTotal);
    DrawPicture(10, 100, labelKillers);
    DrawPicture(5, 50, labelVictims);

    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        if (!gameFlow.playerInGame[i])
            continue;
        const int32_t w = Width(faces[i]);
        DrawPicture(82 + 40 * i - w / 2, 35, faces[i]);
        DrawPicture(42 - w / 2, 68 + 33 * i, faces[i]);
        if (i == wiState.me) {
            // The local player is marked twice: a dead face over his column as victim and a star
            // on his row as killer.
            DrawPicture(82 + 40 * i - w / 2, 35, deadFace);
            DrawPicture(42 - w / 2, 68 + 33 * i, star);
        }
    }
    // WI_DrawNumber takes a right edge, so one digit width is added to centre two digits under the
    // face.
    const int32_t dw = Width(digits[0]);
    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        if (!gameFlow.playerInGame[i])
            continue;
        const int32_t y = 78 + 33 * i;
        for (int32_t j = 0; j < MAXPLAYERS; j++)
            if (gameFlow.playerInGame[j])
                WI_DrawNumber(82 + dw + 40 * j, y, wiState.dmFrags[i][j], 2);
        WI_DrawNumber(269 + dw, y, wiState.dmTotals[i], 2);
    }
}

static void DrawNextLocation()
{
    const LevelEndStats *wm = wiState.record;
    DrawBackground();
    DrawAnimations();
    if (gameMode == MODE_COMMERCIAL) {
        // For next map 30 the entering name is left out.
        if (wm->nextMap != 30)
            DrawEnteringName();
        DrawDemoTimer();
        return;
    }
    if (wm->episode > 2) {
        DrawEnteringName();
        return;
    }
    // Map 8 lies outside the normal order. Coming from it with next map 3, nodes 0 to 2 are marked
    // here, and node 8 through didSecret below.
    const int32_t last = wm->lastMap == 8 ? wm->nextMap - 1 : wm->lastMap;
    // DrawOnNode expects two pictures; the empty second one is skipped.
    const Patch splats[2] = {splat, Patch{nullptr, 0}};
    for (int32_t i = 0; i <= last && i <= 8; i++)
        DrawOnNode(i, splats);
    if (wm->didSecret)
        DrawOnNode(8, splats);
    if (wiState.pointerOn)
        DrawOnNode(wm->nextMap, pointerPics);
    DrawEnteringName();
    DrawDemoTimer();
}

//
// Stages
//

int32_t WI_FragSum(int32_t player)
{
    // Frags against the others minus those against oneself: 5 and 3 against two opponents with 2
    // against oneself make 6. Opponents no longer in the game do not count.
    const PlayerLevelStats *ps = wiState.record->players;
    int32_t sum = 0;
    for (int32_t i = 0; i < MAXPLAYERS; i++)
        if (gameFlow.playerInGame[i] && i != player)
            sum += ps[player].frags[i];
    return sum - ps[player].frags[player];
}

static void InitNoState()
{
    wiState.stage = WI_STAGE_CLOSING;
    wiState.accelerate = 0;
    // Ten tics on which WI_Draw still shows the next location before the game flow takes over.
    wiState.stageCount = 10;
}

static void InitNextLocation()
{
    wiState.stage = WI_STAGE_NEXTLOC;
    wiState.accelerate = 0;
    // Four seconds, unless a button ends the stage sooner.
    wiState.stageCount = 140;
    InitAnimations();
}

static void NextStage()
{
    if (gameMode == MODE_COMMERCIAL)
        InitNoState();
    else
        InitNextLocation();
}

static void UpdateNextLocation()
{
    UpdateAnimations();
    // The count is lowered before accelerate is looked at, so both ways out pass through
    // InitNoState, which sets a fresh count and clears the flag.
    if (--wiState.stageCount == 0 || wiState.accelerate)
        InitNoState();
    else
        wiState.pointerOn = (wiState.stageCount & 31) < 20;
}

static void UpdateNoState()
{
    UpdateAnimations();
    // Testing for exactly zero makes the call happen once, even if further tics arrive and the
    // count goes below zero.
    if (--wiState.stageCount == 0)
        G_IntermissionDone();
}

// The tally pause of the odd steps.
static void StepPause()
{
    if (--wiState.pause == 0) {
        // The reload prepares the pause of the next odd step, since the counting steps in between
        // do not touch it.
        wiState.tallyStep++;
        wiState.pause = PAUSE_TICS;
    }
}

static void CountSound()
{
    // Every fourth tic, so that the counting does not start a sound each tic.
    if ((wiState.tick & 3) == 0)
        S_PlaySound(nullptr, SFX_PISTOL);
}

static int32_t Percent(int32_t amount, int32_t total)
{
    // total must not be zero, which WI_Begin ensures by raising empty totals to 1. The result
    // rounds down: 7 of 9 is 77.
    return amount * 100 / total;
}

static void InitSingleTally()
{
    wiState.stage = WI_STAGE_TALLY;
    wiState.accelerate = 0;
    wiState.tallyStep = 1;
    // -1 means not shown yet, as WI_DrawPercent and WI_DrawTime skip negative values.
    wiState.shownKills = wiState.shownItems = wiState.shownSecrets = -1;
    wiState.shownTime = wiState.shownPar = -1;
    wiState.pause = PAUSE_TICS;
    InitAnimations();
}

// Counts one shown percentage up by 2; true when it reached its target.
static bool CountUp(int32_t &shown, int32_t target)
{
    // Starting from -1 the values run 1, 3, 5 up to 99, and 101 is then cut to 100. A target of 0
    // is reached on the first tic.
    shown += 2;
    CountSound();
    if (shown >= target) {
        shown = target;
        S_PlaySound(nullptr, SFX_BAREXP);
        return true;
    }
    return false;
}

// Even steps count: 2 kills, 4 items, 6 secrets, 8 time and par. The odd steps between them pause,
// and step 10 waits for a button.
static void UpdateSingleTally()
{
    const LevelEndStats *wm = wiState.record;
    const PlayerLevelStats &me = wm->players[wiState.me];
    const int32_t kills = Percent(me.kills, wm->maxKills), items = Percent(me.items, wm->maxItems),
                  secrets = Percent(me.secrets, wm->maxSecrets), time = me.time / 35, par = wm->parTime / 35;
    UpdateAnimations();

    // The first press jumps to the final figures and is used up by clearing the flag, so leaving
    // the screen takes another press.
    if (wiState.accelerate && wiState.tallyStep != 10) {
        wiState.accelerate = 0;
        wiState.shownKills = kills;
        wiState.shownItems = items;
        wiState.shownSecrets = secrets;
        wiState.shownTime = time;
        wiState.shownPar = par;
        S_PlaySound(nullptr, SFX_BAREXP);
        wiState.tallyStep = 10;
        return;
    }
    switch (wiState.tallyStep) {
    case 2:
        if (CountUp(wiState.shownKills, kills))
            wiState.tallyStep++;
        break;
    case 4:
        if (CountUp(wiState.shownItems, items))
            wiState.tallyStep++;
        break;
    case 6:
        if (CountUp(wiState.shownSecrets, secrets))
            wiState.tallyStep++;
        break;
    case 8:
        CountSound();
        wiState.shownTime += 3;
        // Par runs beside the time and may reach its end first, but the step goes on until both
        // are done. With time 30 and par 90, the time stops on the 11th tic and par on the 31st.
        if (wiState.shownTime < time) {
            wiState.shownPar = wiState.shownPar + 3 < par ? wiState.shownPar + 3 : par;
        } else {
            wiState.shownTime = time;
            wiState.shownPar += 3;
            if (wiState.shownPar >= par) {
                wiState.shownPar = par;
                S_PlaySound(nullptr, SFX_BAREXP);
                wiState.tallyStep++;
            }
        }
        break;
    case 10:
        if (wiState.accelerate) {
            S_PlaySound(nullptr, SFX_SGCOCK);
            NextStage();
        }
        break;
    // Steps 1, 3, 5, 7 and 9.
    default:
        StepPause();
        break;
    }
}

static void InitNetTally()
{
    wiState.stage = WI_STAGE_TALLY;
    wiState.accelerate = 0;
    wiState.tallyStep = 1;
    wiState.pause = PAUSE_TICS;
    int32_t sum = 0;
    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        if (!gameFlow.playerInGame[i])
            continue;
        // These start at 0, not -1, so each player's row shows figures from the first draw.
        wiState.netKills[i] = wiState.netItems[i] = wiState.netSecrets[i] = wiState.netFrags[i] = 0;
        sum += WI_FragSum(i);
    }
    wiState.showFrags = (wiState.showFrags + sum) != 0;
    InitAnimations();
}

static void UpdateNetTally()
{
    const LevelEndStats *wm = wiState.record;
    UpdateAnimations();

    auto targets = [&](int32_t i, int32_t *k, int32_t *it, int32_t *s) {
        const PlayerLevelStats &p = wm->players[i];
        *k = Percent(p.kills, wm->maxKills);
        *it = Percent(p.items, wm->maxItems);
        *s = Percent(p.secrets, wm->maxSecrets);
    };

    if (wiState.accelerate && wiState.tallyStep != 10) {
        wiState.accelerate = 0;
        for (int32_t i = 0; i < MAXPLAYERS; i++) {
            if (!gameFlow.playerInGame[i])
                continue;
            targets(i, &wiState.netKills[i], &wiState.netItems[i], &wiState.netSecrets[i]);
            if (wiState.showFrags)
                wiState.netFrags[i] = WI_FragSum(i);
        }
        S_PlaySound(nullptr, SFX_BAREXP);
        wiState.tallyStep = 10;
        return;
    }
    // The three percentage steps share one loop; step selects both the counter and its target.
    const int32_t step = wiState.tallyStep;
    if (step == 2 || step == 4 || step == 6) {
        CountSound();
        // All players count at once, and the step lasts until the slowest has arrived.
        bool ticking = false;
        for (int32_t i = 0; i < MAXPLAYERS; i++) {
            if (!gameFlow.playerInGame[i])
                continue;
            int32_t k, it, s;
            targets(i, &k, &it, &s);
            int32_t &shown = step == 2 ? wiState.netKills[i] : step == 4 ? wiState.netItems[i] : wiState.netSecrets[i];
            const int32_t target = step == 2 ? k : step == 4 ? it : s;
            shown += 2;
            if (shown >= target)
                shown = target;
            else
                ticking = true;
        }
        if (!ticking) {
            S_PlaySound(nullptr, SFX_BAREXP);
            // Without frags, 6 + 3 leads to the pause of step 9, skipping the pause of step 7 and
            // the frag count of step 8.
            wiState.tallyStep += step == 6 && !wiState.showFrags ? 3 : 1;
        }
    } else if (step == 8) {
        CountSound();
        bool ticking = false;
        for (int32_t i = 0; i < MAXPLAYERS; i++) {
            if (!gameFlow.playerInGame[i])
                continue;
            const int32_t target = WI_FragSum(i);
            // A target of zero or below is met on the first tic, because the raised counter
            // already exceeds it; negative sums therefore appear at once.
            if (++wiState.netFrags[i] >= target)
                wiState.netFrags[i] = target;
            else
                ticking = true;
        }
        if (!ticking) {
            S_PlaySound(nullptr, SFX_PLDETH);
            wiState.tallyStep++;
        }
    } else if (step == 10) {
        if (wiState.accelerate) {
            S_PlaySound(nullptr, SFX_SGCOCK);
            NextStage();
        }
    } else {
        StepPause();
    }
}

// Fewer steps than the other tallies: 1 pauses, 2 counts, 3 pauses and 4 waits for a button.
static void InitDeathmatchTally()
{
    wiState.stage = WI_STAGE_TALLY;
    wiState.accelerate = 0;
    wiState.tallyStep = 1;
    wiState.pause = PAUSE_TICS;
    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        if (!gameFlow.playerInGame[i])
            continue;
        for (int32_t j = 0; j < MAXPLAYERS; j++)
            if (gameFlow.playerInGame[j])
                wiState.dmFrags[i][j] = 0;
        wiState.dmTotals[i] = 0;
    }
    InitAnimations();
}

static int32_t Clamp99(int32_t v)
{
    // Keeps a count within the two digits that the table draws.
    return v > 99 ? 99 : v < -99 ? -99 : v;
}

static void UpdateDeathmatchTally()
{
    const LevelEndStats *wm = wiState.record;
    UpdateAnimations();

    if (wiState.accelerate && wiState.tallyStep != 4) {
        wiState.accelerate = 0;
        for (int32_t i = 0; i < MAXPLAYERS; i++) {
            if (!gameFlow.playerInGame[i])
                continue;
            for (int32_t j = 0; j < MAXPLAYERS; j++)
                if (gameFlow.playerInGame[j])
                    wiState.dmFrags[i][j] = wm->players[i].frags[j];
            wiState.dmTotals[i] = WI_FragSum(i);
        }
        S_PlaySound(nullptr, SFX_BAREXP);
        wiState.tallyStep = 4;
        return;
    }
    if (wiState.tallyStep == 2) {
        CountSound();
        bool moved = false;
        for (int32_t i = 0; i < MAXPLAYERS; i++) {
            if (!gameFlow.playerInGame[i])
                continue;
            for (int32_t j = 0; j < MAXPLAYERS; j++) {
                if (!gameFlow.playerInGame[j])
                    continue;
                const int32_t target = wm->players[i].frags[j];
                int32_t &shown = wiState.dmFrags[i][j];
                if (shown == target)
                    continue;
                // Counting starts from zero, so the sign of the target gives the direction: -3
                // takes three tics downward.
                shown = Clamp99(target < 0 ? shown - 1 : shown + 1);
                moved = true;
            }
            // Totals are not counted up; they take their final value on the first tic of this
            // step.
            wiState.dmTotals[i] = Clamp99(WI_FragSum(i));
        }
        // The step ends on a tic in which nothing moved, the one after the last change.
        if (!moved) {
            S_PlaySound(nullptr, SFX_BAREXP);
            wiState.tallyStep++;
        }
    } else if (wiState.tallyStep == 4) {
        if (wiState.accelerate) {
            S_PlaySound(nullptr, SFX_SLOP);
            NextStage();
        }
    } else {
        StepPause();
    }
}

// Any player in the game can hurry things on, for everyone. Only a new press counts: the down
// flags remember the last tic, so a held button raises accelerate once and must be released first.
static void CheckAccelerate()
{
    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        if (!gameFlow.playerInGame[i])
            continue;
        PlayerRecord &p = players[i];
        if (p.command.buttons & BT_ATTACK) {
            if (!p.attackDown)
                wiState.accelerate = 1;
            p.attackDown = 1;
        } else {
            p.attackDown = 0;
        }
        if (p.command.buttons & BT_USE) {
            if (!p.useDown)
                wiState.accelerate = 1;
            p.useDown = 1;
        } else {
            p.useDown = 0;
        }
    }
}

void WI_Begin(LevelEndStats *stats)
{
    wiState.accelerate = 0;
    wiState.tick = 0;
    wiState.stageCount = 0;
    wiState.pointerOn = 0;
    // Keeps the pointer, so the record has to stay valid until the intermission is over. The
    // changes below are made in the caller's own record.
    wiState.record = stats;
    wiState.me = stats->consolePlayer;

    // Zero totals would make Percent divide by zero; with 1, a level without monsters shows 0 for
    // no kills.
    if (stats->maxKills == 0)
        stats->maxKills = 1;
    if (stats->maxItems == 0)
        stats->maxItems = 1;
    if (stats->maxSecrets == 0)
        stats->maxSecrets = 1;
    // Brings later episodes back to the numbers that have pictures, so 4 becomes 1. It must come
    // before loading, which builds lump names from the episode.
    if (gameVersion < VERSION_ULTIMATE && stats->episode > 2)
        stats->episode -= 3;

    // Has to precede the tally setup: InitAnimations takes a random number modulo the period that
    // this fills in.
    WI_LoadData();

    if (gameFlow.deathmatch)
        InitDeathmatchTally();
    else if (gameFlow.netGame)
        InitNetTally();
    else
        InitSingleTally();
}

void WI_Tick()
{
    if (wiState.record == nullptr)
        return;
    // The music starts on the first tic, not in WI_Begin. The stages then see tick 1, the earliest
    // value that InitAnimations scheduled for.
    if (wiState.tick++ == 0)
        S_SwitchMusic(gameMode == MODE_COMMERCIAL ? MUSIC_INTER2 : MUSIC_INTER, 1);
    // Comes before the stage update, so a press takes effect in the same tic.
    CheckAccelerate();
    switch (wiState.stage) {
    case WI_STAGE_TALLY:
        if (gameFlow.deathmatch)
            UpdateDeathmatchTally();
        else if (gameFlow.netGame)
            UpdateNetTally();
        else
            UpdateSingleTally();
        break;
    case WI_STAGE_NEXTLOC:
        UpdateNextLocation();
        break;
    case WI_STAGE_CLOSING:
        UpdateNoState();
        break;
    }
}

void WI_Draw()
{
    if (wiState.record == nullptr)
        return;
    switch (wiState.stage) {
    case WI_STAGE_TALLY:
        if (gameFlow.deathmatch)
            DrawDeathmatchTally();
        else if (gameFlow.netGame)
            DrawNetTally();
        else
            DrawSingleTally();
        break;
    case WI_STAGE_NEXTLOC:
        DrawNextLocation();
        break;
    case WI_STAGE_CLOSING:
        // Keeps the pointer from blinking off in the last tics. A commercial game sees its
        // entering screen only in this stage, as it skips the map stage.
        wiState.pointerOn = 1;
        DrawNextLocation();
        break;
    }
}
