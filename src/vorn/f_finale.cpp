// The finale: story texts, end pictures, the end scroller and the cast parade.
#include "f_finale.h"

#include <cctype>
#include <cstring>

#include "am_map.h"
#include "d_main.h"
#include "d_mode.h"
#include "d_player.h"
#include "deh_str.h"
#include "g_game.h"
#include "ct_chat.h"
#include "info.h"
#include "p_inter.h"
#include "m_menu.h"
#include "r_data.h"
#include "r_things.h"
#include "s_sound.h"
#include "v_video.h"
#include "w_wad.h"

// Runs the end-of-episode sequence as a small state machine held in finState: typed-out text, then
// a picture, the column scroller or the cast parade. FIN_Start has to come first, since it picks
// the text, resets the stage and the counter, and works out skipLength. After that FIN_Tick moves
// count and the stage forward, and FIN_Draw works out from them how many letters, how much scroll
// or which end frame to show. Demos and net games tick by a fixed schedule, while single-player
// games let a press finish the text or move on. During the cast, castTics paces the steps through
// state_table, and FIN_HandleEvent turns a key press into the current member's death.
FinaleState finState;

constexpr int32_t TEXT_SPEED = 3, TEXT_WAIT = 250;
constexpr MusicId MUSIC_EVIL = 63;
constexpr int32_t SFX_PISTOL = 1;
constexpr uint8_t PAUSE_COMMAND = 0x81;

// Story texts of the game's own, one per finale.
static const char *const EndingFirst[4] = {
    "THE LAST GATE OF THE OUTPOST FALLS\n"
    "SILENT BEHIND YOU. THE MACHINES THAT\n"
    "KEPT IT ARE COLD, THEIR KEEPERS GONE.\n\n"
    "BUT THE ROAD DOES NOT END HERE. A\n"
    "DEEPER DARK WAITS BELOW THE DUNES,\n"
    "AND YOU ARE NOT DONE WITH IT YET.",
    "THE SUNKEN HALLS ARE QUIET AT LAST.\n"
    "WATER DRIPS WHERE THE HOWLING WAS.\n\n"
    "A STAIR OF BLACK STONE LEADS DOWN,\n"
    "WARM AIR RISING FROM IT. YOU TAKE\n"
    "THE FIRST STEP.",
    "THE HEART OF THE PIT BEATS NO MORE.\n"
    "ITS MASTER LIES BROKEN AT YOUR FEET.\n\n"
    "ABOVE YOU, FAR OFF, A SQUARE OF SKY.\n"
    "YOU CLIMB TOWARDS IT, AND HOME.",
    "IT IS OVER. THE LAST OF THEM FLED\n"
    "BACK INTO THE DARK THEY CAME FROM.\n\n"
    "THE CITY WILL REBUILD. YOU WILL\n"
    "REST, FOR A WHILE.",
};
static const char *const EndingSecond[6] = {
    "THE OUTER WORKS ARE TAKEN. THE ROAD\n"
    "INTO THE ASHEN REALM LIES OPEN.\n\n"
    "KEEP MOVING.",
    "THE FACTORY IS SILENT. WHATEVER IT\n"
    "WAS BUILDING WILL NEVER BE FINISHED.\n\n"
    "THE CITY LIES AHEAD.",
    "THE CITY BURNS BEHIND YOU. ONLY THE\n"
    "DEEP PLACES REMAIN.",
    "THE GREAT ENGINE IS DEAD. THE REALM\n"
    "FALLS QUIET, AND YOU WALK OUT INTO\n"
    "A GREY MORNING.\n\n"
    "ALL THOSE YOU MET ON THE WAY COME\n"
    "TO SEE YOU OFF.",
    "A HIDDEN DOOR, A STRANGER PLACE.\n"
    "YOU GO ON.",
    "EVEN STRANGER. YOU HOPE THIS ONE\n"
    "HAS A WAY BACK.",
};

// Set 0 holds four texts and set 1 holds six; anything else gives null. Set 1 with index 5 is the
// last valid text, and index 6 already gives null.
const char *FIN_StoryText(int32_t set, int32_t index)
{
    if (set == 0 && index >= 0 && index < 4)
        return EndingFirst[index];
    if (set == 1 && index >= 0 && index < 6)
        return EndingSecond[index];
    return nullptr;
}

// One rule for picking a finale: the mission and map must match, and the episode is compared for
// MISSION_VORN alone. The 1 stored as episode in the other rows is therefore not looked at.
struct FinaleEntry {
    int32_t     mission, episode, map;
    const char *flat;
    const char *text;
};

static const FinaleEntry DefaultFinales[22] = {
    {0, 1, 8, "FLOOR4_8", EndingFirst[0]},
    {0, 2, 8, "SFLR6_1", EndingFirst[1]},
    {0, 3, 8, "MFLR8_4", EndingFirst[2]},
    {0, 4, 8, "MFLR8_3", EndingFirst[3]},
    {1, 1, 6, "SLIME16", EndingSecond[0]},
    {1, 1, 11, "RROCK14", EndingSecond[1]},
    {1, 1, 20, "RROCK07", EndingSecond[2]},
    {1, 1, 30, "RROCK17", EndingSecond[3]},
    {1, 1, 15, "RROCK13", EndingSecond[4]},
    {1, 1, 31, "RROCK19", EndingSecond[5]},
    {2, 1, 6, "SLIME16", EndingSecond[0]},
    {2, 1, 11, "RROCK14", EndingSecond[1]},
    {2, 1, 20, "RROCK07", EndingSecond[2]},
    {2, 1, 30, "RROCK17", EndingSecond[3]},
    {2, 1, 15, "RROCK13", EndingSecond[4]},
    {2, 1, 31, "RROCK19", EndingSecond[5]},
    {3, 1, 6, "SLIME16", EndingSecond[0]},
    {3, 1, 11, "RROCK14", EndingSecond[1]},
    {3, 1, 20, "RROCK07", EndingSecond[2]},
    {3, 1, 30, "RROCK17", EndingSecond[3]},
    {3, 1, 15, "RROCK13", EndingSecond[4]},
    {3, 1, 31, "RROCK19", EndingSecond[5]},
};
// A working copy, because ChooseText rewrites map numbers for one game version and the defaults
// must stay as they are. It is filled on first use, when finalesReady is still false.
static FinaleEntry finales[22];
static bool        finalesReady;

struct CastMember {
    const char *caption;   // nullptr ends the cast
    int32_t     type;
};
// The array order is the parade order. When CastTick steps past the hero at index 16 it meets the
// null caption at 17 and wraps to 0, so new members go before that last entry.
static const CastMember Cast[] = {
    {"ZOMBIEMAN", MT_ZOMBIEMAN},
    {"SHOTGUN GUY", MT_SHOTGUN_GUY},
    {"HEAVY WEAPON DUDE", MT_HEAVY_DUDE},
    {"IMP", 11},
    {"DEMON", 12},
    {"LOST SOUL", 18},
    {"CACODEMON", 14},
    {"HELL KNIGHT", 17},
    {"BARON OF HELL", 15},
    {"ARACHNOTRON", 20},
    {"PAIN ELEMENTAL", 22},
    {"REVENANT", MT_REVENANT},
    {"MANCUBUS", MT_MANCUBUS},
    {"ARCH-VILE", MT_ARCHVILE},
    {"THE SPIDER MASTERMIND", 19},
    {"THE CYBERDEMON", 21},
    {"OUR HERO", MT_PLAYER},
    {nullptr, 0},
};

// The sound of a cast member's attack, by the state reached.
struct AttackSound {
    int32_t state, effect;
};
// Matched against the state number that CastTick enters through next_state. A state set directly,
// such as the first one of an attack, makes no sound from here. A state may play the same effect
// as its neighbours: 417, 418 and 419 each play effect 2.
static const AttackSound CastSounds[] = {
    {154, 4},  {185, 1},  {218, 2},  {417, 2},  {418, 2},  {419, 2},  {616, 2},  {617, 2},
    {256, 54}, {336, 56}, {338, 53}, {340, 107}, {377, 16}, {380, 16}, {383, 16}, {505, 16},
    {538, 16}, {567, 16}, {454, 55}, {486, 52}, {590, 51}, {710, 51}, {648, 8},  {685, 14},
    {687, 14}, {689, 14},
};

// Dropping finalesReady makes the next ChooseText copy the defaults again, which also undoes the
// map numbers changed for VERSION_GLOAM.
void FIN_ResetForTest()
{
    finState = FinaleState{};
    finalesReady = false;
}

static bool InDemoOrNetGame()
{
    return gameFlow.demoRecording || gameFlow.demoPlayback || gameFlow.netGame;
}

static int32_t TextLength()
{
    return finState.text != nullptr ? int32_t(strlen(finState.text)) : 0;
}

static void ForceWipe()
{
    wipeState = -1;
}

// A number outside the table falls back to the S_NULL entry, so the result is never null and
// callers can read it at once. Results point into state_table itself, which is why CastTick can
// compare states by address.
static StateRecord *StateOf(int32_t number)
{
    if (number < 0 || number >= NUM_STATES)
        number = S_NULL;
    return &state_table[number];
}

// castNumber must be on a real member, not the closing null entry; CastTick wraps it before
// calling this.
static const ThingTypeInfo &CastType()
{
    return thing_types[Cast[finState.castNumber].type];
}

static void ChooseText()
{
    if (!finalesReady) {
        memcpy(finales, DefaultFinales, sizeof(finales));
        finalesReady = true;
    }
    // Two missions borrow the rows of another one, so the table needs no rows of their own.
    int32_t mission = gameMission;
    if (mission == MISSION_GLOAM)
        mission = MISSION_VORN;
    else if (mission == MISSION_ZERAX)
        mission = MISSION_VORN2;
    // In this version the four MISSION_VORN finales follow map 5 instead of map 8. Writing the
    // same value again on a later call changes nothing.
    if (gameVersion == VERSION_GLOAM)
        for (FinaleEntry &f : finales)
            if (f.mission == MISSION_VORN)
                f.map = 5;
    // The search does not stop at a match, so a later matching row would win. No two rows share
    // mission, episode and map, so at most one applies.
    for (const FinaleEntry &f : finales) {
        if (f.mission != mission || f.map != gameFlow.map)
            continue;
        if (mission == MISSION_VORN && f.episode != gameFlow.episode)
            continue;
        finState.text = f.text;
        finState.flat = f.flat;
    }
}

void FIN_Start()
{
    finState.pictureShown = 0;
    gameFlow.gameAction = GA_NONE;
    gameFlow.gameState = GS_FINALE;
    automapActive = 0;

    P_ClearConsoleMessages();
    players[gameFlow.consolePlayer].cheatInputHold = 1;

    S_SwitchMusic(gameMission == MISSION_VORN || gameMission == MISSION_GLOAM ? MUSIC_VICTOR : MUSIC_READ_M, 1);

    ChooseText();
    // The replacement text has to be in place before skipLength is worked out below, because its
    // length may differ from the built-in one.
    if (finState.text != nullptr)
        finState.text = DEH_LookupString(finState.text);
    if (finState.flat != nullptr)
        finState.flat = DEH_LookupString(finState.flat);
    finState.stage = FIN_STAGE_TEXT;
    finState.count = 0;
    // At this count all letters are already out: 100 characters give 325, and DrawText would then
    // allow (325 - 10) / 3 = 105.
    finState.skipLength = TEXT_SPEED * TextLength() + 25;
}

//
// The cast
//

static void StartCast()
{
    ForceWipe();
    finState.castNumber = 0;
    finState.castDeath = 0;
    finState.stage = FIN_STAGE_CAST;
    finState.castFrames = 0;
    finState.castOnMelee = 0;
    finState.castAttacking = 0;
    finState.castState = StateOf(CastType().see_state);
    finState.castTics = finState.castState->tics;
    S_SwitchMusic(MUSIC_EVIL, 1);
}

// Runs when castTics has run out. It takes one step: on to the next member if the current state
// has ended, otherwise along next_state. Then it starts or ends an attack and sets castTics for
// the state it settled on.
static void CastTick()
{
    FinaleState &f = finState;
    bool stop_attack = false;
    // A state that lasts forever or leads to S_NULL ends this member's turn. This is how a death
    // started by FIN_HandleEvent brings on the next member.
    if (f.castState->tics == -1 || f.castState->next_state == S_NULL) {
        f.castNumber++;
        f.castDeath = 0;
        if (Cast[f.castNumber].caption == nullptr)
            f.castNumber = 0;
        if (CastType().see_sound)
            S_PlaySound(nullptr, CastType().see_sound);
        f.castState = StateOf(CastType().see_state);
        f.castFrames = 0;
    } else if (f.castState == &state_table[S_PLAYER_ATTACK]) {
        stop_attack = true;   // the player's shot stops at once
    } else {
        const int32_t next = f.castState->next_state;
        f.castState = StateOf(next);
        f.castFrames++;
        for (const AttackSound &s : CastSounds)
            if (s.state == next)
                S_PlaySound(nullptr, s.effect);
    }

    // After twelve steps the member attacks, with melee and missile taking turns through
    // castOnMelee.
    if (!stop_attack && f.castFrames == 12) {
        f.castAttacking = 1;
        f.castState = StateOf(f.castOnMelee ? CastType().melee_state : CastType().missile_state);
        f.castOnMelee ^= 1;
        // castOnMelee has just been flipped, so the same expression now picks the other kind. A
        // member with only a missile attack thus still fires on its melee turn.
        if (f.castState == &state_table[S_NULL])
            f.castState = StateOf(f.castOnMelee ? CastType().melee_state : CastType().missile_state);
    }
    // The attack ends at step 24, or earlier if its states lead back to see_state. The step count
    // restarts at 0, so twelve more steps pass before the next attack.
    if (stop_attack ||
        (f.castAttacking && (f.castFrames == 24 || f.castState == StateOf(CastType().see_state)))) {
        f.castAttacking = 0;
        f.castFrames = 0;
        f.castState = StateOf(CastType().see_state);
    }
    f.castTics = f.castState->tics;
    // A tics value of -1 would run out on the very next tick. Instead the frame is held for 15
    // ticks, and then the -1 in the state itself brings on the next member.
    if (f.castTics == -1)
        f.castTics = 15;
}

// Returns 1 when the key was used. Further presses during a death are also taken, but do not
// restart it.
int32_t FIN_HandleEvent(const InputEvent *event)
{
    if (finState.stage != FIN_STAGE_CAST || event->type != EV_KEYDOWN)
        return 0;
    if (finState.castDeath)
        return 1;
    finState.castDeath = 1;
    finState.castFrames = 0;
    finState.castAttacking = 0;
    finState.castState = StateOf(CastType().death_state);
    finState.castTics = finState.castState->tics;
    if (CastType().death_sound)
        S_PlaySound(nullptr, CastType().death_sound);
    return 1;
}

//
// The ticker
//

static void RunCount()
{
    finState.count++;
    // castTics counts down in the cast stage alone, because the stage is tested first.
    if (finState.stage == FIN_STAGE_CAST && --finState.castTics <= 0)
        CastTick();
}

// A single-player skip past the text.
static void Advance()
{
    if (gameMode == MODE_COMMERCIAL) {
        if (gameFlow.map == 30)
            StartCast();
        else
            gameFlow.gameAction = GA_ADVANCELEVEL;
        // TickSinglePlayer returns straight after a successful press, so this tick is counted
        // here.
        RunCount();
        return;
    }
    finState.stage = FIN_STAGE_PICTURE;
    // Another press on the end picture changes nothing: no second wipe and no restart of the
    // music.
    if (finState.pictureShown)
        return;
    finState.pictureShown = 1;
    ForceWipe();
    // The scroller is timed by count, so it has to start from 0 here.
    if (gameFlow.episode == 3) {
        finState.count = 0;
        S_PlayMusicOnce(MUSIC_BUNNY);
    }
}

// The schedule for demos and net games, which does not use the button latches or skipLength. In
// commercial mode the text has no time limit and waits for a button from any player after 50
// ticks. Elsewhere buttons do nothing, and a text of 100 characters gives way to the picture when
// count reaches 551.
static void TickFixedTiming()
{
    if (gameMode == MODE_COMMERCIAL && finState.count > 50) {
        for (const PlayerRecord &p : players) {
            if (p.command.buttons == 0)
                continue;
            if (gameFlow.map == 30)
                StartCast();
            else
                gameFlow.gameAction = GA_ADVANCELEVEL;
            break;
        }
    }
    finState.count++;
    if (finState.stage == FIN_STAGE_CAST) {
        if (--finState.castTics <= 0)
            CastTick();
        return;
    }
    if (gameMode == MODE_COMMERCIAL)
        return;
    if (finState.stage == FIN_STAGE_TEXT &&
        uint32_t(finState.count) > uint32_t(TEXT_SPEED * TextLength() + TEXT_WAIT)) {
        finState.count = 0;
        finState.stage = FIN_STAGE_PICTURE;
        ForceWipe();
        if (gameFlow.episode == 3)
            S_PlayMusicOnce(MUSIC_BUNNY);
    }
}

// One button of one player: true when its press moved the finale on.
static bool CheckButton(int32_t &latch, bool down)
{
    if (!down) {
        latch = 0;
        return false;
    }
    if (latch)
        return false;
    latch = 1;
    if (finState.count < finState.skipLength) {
        finState.count += finState.skipLength;   // the whole text shows
        return false;
    }
    Advance();
    return true;
}

static void TickSinglePlayer()
{
    if (gameFlow.paused)
        return;
    // In the episode 3 scroller buttons are ignored, since CheckButton would add skipLength to
    // count and make the scroll jump ahead.
    if (finState.count > 10 && !(gameFlow.episode == 3 && finState.stage == FIN_STAGE_PICTURE)) {
        for (PlayerRecord &p : players) {
            const uint8_t buttons = p.command.buttons;
            // Compared as a whole before single bits are tested, so a pause command is not read as
            // attack or use and leaves both latches as they were.
            if (buttons == PAUSE_COMMAND)
                continue;
            if (menuActive) {
                p.attackDown = 0;
                p.useDown = 0;
                continue;
            }
            // True means Advance has run, so the tick ends here without RunCount. A press that
            // only completes the text returns false and the tick goes on as usual.
            if (CheckButton(p.attackDown, buttons & BT_ATTACK) || CheckButton(p.useDown, buttons & BT_USE))
                return;
        }
    }
    RunCount();
}

void FIN_Tick()
{
    if (InDemoOrNetGame())
        TickFixedTiming();
    else
        TickSinglePlayer();
}

//
// Drawing
//

static void DrawText()
{
    const uint8_t *flat = nullptr;
    if (finState.flat != nullptr) {
        const int32_t lump = W_LookupLump(finState.flat);
        // A flat needs 64 * 64 = 4096 bytes, as the loop below reads whole rows of it. A missing
        // or shorter lump gives a screen filled with colour 0.
        if (lump >= 0 && W_LumpLength(lump) >= 64 * 64)
            flat = static_cast<const uint8_t *>(W_CacheLumpNum(lump, ZONE_CACHE));
    }
    for (int32_t y = 0; y < SCREENHEIGHT; y++) {
        uint8_t *row = ScreenBuffer + y * SCREENWIDTH;
        if (flat == nullptr) {
            memset(row, 0, SCREENWIDTH);
            continue;
        }
        // The flat repeats every 64 pixels both ways, and the last copy in a row is cut at the
        // screen edge.
        for (int32_t x = 0; x < SCREENWIDTH; x += 64)
            memcpy(row + x, flat + (y & 63) * 64, SCREENWIDTH - x < 64 ? SCREENWIDTH - x : 64);
    }
    if (finState.text == nullptr)
        return;   // no finale has chosen a text: the flat alone

    // One more character every three ticks after the first ten: count 13 shows one, count 40 shows
    // ten. Line breaks and spaces use up a place too. Below 13 the result is zero or negative and
    // nothing is drawn.
    int32_t shown = (finState.count - 10) / TEXT_SPEED;
    int32_t x = 10, y = 10;
    for (const char *p = finState.text; shown > 0 && *p; p++, shown--) {
        if (*p == '\n') {
            x = 10;
            y += 11;
            continue;
        }
        const int32_t c = toupper((unsigned char)*p);
        // Spaces and characters without a glyph only move x along.
        if (c < SMALL_FONT_FIRST || c > SMALL_FONT_LAST || SmallFontGlyphs[c - SMALL_FONT_FIRST].data == nullptr) {
            x += SMALL_FONT_SPACE;
            continue;
        }
        const Patch &glyph = SmallFontGlyphs[c - SMALL_FONT_FIRST];
        const int32_t width = V_PatchWidth(glyph);
        // A glyph that would cross the right edge ends the whole text, not just its line.
        if (x + width > SCREENWIDTH)
            break;
        // Room for eight characters and the final zero: an A, code 65, gives STCFN065.
        char name[9];
        DEH_FormatToBuffer(name, sizeof(name), "STCFN%03d", c);
        V_DrawShadowedPatch(x, y, glyph, name);
        x += width;
    }
}

// A picture by its (replaceable) name; nothing when the WADs lack it.
static Patch Picture(const char *name, ZoneTag tag)
{
    const int32_t lump = W_LookupLump(name);
    return lump >= 0 ? V_CachePatchNum(lump, tag) : Patch{nullptr, 0};
}

static void DrawPicture(int32_t x, int32_t y, const char *name)
{
    const Patch p = Picture(name, ZONE_CACHE);
    if (p.data != nullptr)
        V_DrawPatch(x, y, p, name);
}

// One column of a picture straight into the screen; columns outside the
// picture, or whose posts run outside its lump, draw nothing.
static void DrawColumn(int32_t screen_x, const Patch &p, int32_t column)
{
    // The loop below stops only at the end marker, so the column has to be checked before it is
    // walked.
    if (column < 0 || column >= V_PatchWidth(p) || !V_PatchColumnValid(p, column))
        return;
    int64_t pos = V_PatchColumnOffset(p, column);
    while (p.data[pos] != PATCH_COLUMN_END) {
        const int32_t top = p.data[pos], length = p.data[pos + 1];
        // A post is a top byte, a length byte, one unused byte, the pixels and another unused
        // byte. That is why pixels start at 3 and a post of length 10 takes 14 bytes.
        const uint8_t *pixels = p.data + pos + 3;
        // Only the bottom edge is clipped here, since top is a byte and cannot be negative. The
        // caller must keep screen_x within the screen.
        for (int32_t i = 0; i < length; i++)
            if (top + i < SCREENHEIGHT)
                ScreenBuffer[(top + i) * SCREENWIDTH + screen_x] = pixels[i];
        pos += 4 + length;
    }
}

static void DrawScroller()
{
    const Patch p2 = Picture(DEH_LookupString("PFUB2"), ZONE_LEVEL);
    const Patch p1 = Picture(DEH_LookupString("PFUB1"), ZONE_LEVEL);
    // The view starts on PFUB1 and slides to PFUB2, one column every two ticks, from count 230
    // until it stops at 870. At count 670 scrolled is 100: screen columns 0 to 219 show PFUB2 from
    // its column 100, and the rest show PFUB1 from its column 0.
    int32_t scrolled = 320 - (finState.count - 230) / 2;
    if (scrolled > 320)
        scrolled = 320;
    if (scrolled < 0)
        scrolled = 0;
    for (int32_t x = 0; x < SCREENWIDTH; x++) {
        if (x + scrolled < 320)
            DrawColumn(x, p2, x + scrolled);
        else
            DrawColumn(x, p1, x + scrolled - 320);
    }
    if (finState.count < 1130)
        return;
    if (finState.count < 1180) {
        DrawPicture(108, 68, DEH_LookupString("END0"));
        finState.lastEndStage = 0;
        return;
    }
    // A new frame every five ticks: count 1180 gives stage 0, 1185 gives 1, and from 1210 on it
    // stays at 6.
    int32_t stage = (finState.count - 1180) / 5;
    if (stage > 6)
        stage = 6;
    // Drawing may happen many times within one stage, so lastEndStage keeps the shot to one per
    // new stage. It is set back to 0 while END0 is held, so drawing changes finState here.
    if (stage > finState.lastEndStage) {
        S_PlaySound(nullptr, SFX_PISTOL);
        finState.lastEndStage = stage;
    }
    char name[10];
    DEH_FormatToBuffer(name, sizeof(name), "END%i", stage);
    DrawPicture(108, 68, name);
}

static void DrawPage(const char *name)
{
    DrawPicture(0, 0, DEH_LookupString(name));
}

static void DrawCast()
{
    DrawPage("BOSSBACK");
    const char *caption = Cast[finState.castNumber].caption;
    if (caption != nullptr) {
        caption = DEH_LookupString(caption);
        M_DrawSmallTextCentered(180, caption, nullptr);
    }
    const StateRecord *st = finState.castState;
    if (st == nullptr || st->sprite < 0 || st->sprite >= numSpriteDefs)
        return;
    const SpriteDef &def = spriteDefs[st->sprite];
    // The frame field carries flag bits besides the frame number, and these must be masked off
    // before it is used as an index.
    const int32_t frame = st->frame & FRAME_NUMBER_MASK;
    if (frame >= def.numFrames || def.frames[frame].lump[0] < 0)
        return;
    // Sprite lumps are numbered from firstSpriteLump. Rotation 0 is used throughout, along with
    // its own flip flag.
    const Patch patch = V_CachePatchNum(firstSpriteLump + def.frames[frame].lump[0], ZONE_CACHE);
    if (def.frames[frame].flip[0])
        V_DrawPatchFlipped(160, 170, patch);
    else
        V_DrawPatch(160, 170, patch, "cast");
}

void FIN_Draw()
{
    switch (finState.stage) {
    case FIN_STAGE_TEXT:
        DrawText();
        break;
    case FIN_STAGE_PICTURE:
        // An episode other than 1 to 4 draws nothing in this stage.
        switch (gameFlow.episode) {
        case 1: DrawPage(gameVersion >= VERSION_ULTIMATE ? "CREDIT" : "HELP2"); break;
        case 2: DrawPage("VICTORY2"); break;
        case 3: DrawScroller(); break;
        case 4: DrawPage("ENDPIC"); break;
        default: break;
        }
        break;
    case FIN_STAGE_CAST:
        DrawCast();
        break;
    }
}
