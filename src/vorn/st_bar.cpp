// The status bar, its face and the palette effects.
#include "st_bar.h"

#include <cstdio>
#include <cstring>

#include "am_map.h"
#include "d_items.h"
#include "d_mode.h"
#include "d_player.h"
#include "deh_str.h"
#include "g_game.h"
#include "i_palette.h"
#include "m_misc.h"
#include "m_random.h"
#include "p_anim.h"
#include "p_globals.h"
#include "p_mobj.h"
#include "p_plats.h"
#include "p_setup.h"
#include "p_switch.h"
#include "r_data.h"
#include "r_main.h"
#include "v_video.h"
#include "w_wad.h"
#include "z_zone.h"

// Settings bound to the configuration file.
int qel_colored_stbar = 0;

WidgetStats   widgetStats;
PlayerRecord *statusBarPlayer = &players[0];
// No palette number from ST_ChoosePalette equals -1, so the first ST_Tick after start-up or a
// spawn sees a change and applies the palette it chose.
int32_t       statusBarPalette = -1;
// The old capped health of -1 makes the first UpdateFace work out the pain offset, and a count of
// 0 lets it pick a new straight face at once if no expression is called for.
StatusBarFace statusBarFace = {0, 1, 0, 1, 0, -1, -1, -1, {}, 0};

// Text colour table entries used by the coloured bar.
constexpr int32_t CR_RED    = 10;
constexpr int32_t CR_GREEN  = 22;
constexpr int32_t CR_BLUE   = 31;
constexpr int32_t CR_YELLOW = 32;
constexpr int32_t CR_WHITE  = 34;

constexpr int32_t BIG_NUMBER_Y = 171;

// Faces within a pain level.
constexpr int32_t FACE_STRAIGHT = 0;
constexpr int32_t FACE_RIGHT    = 3;
constexpr int32_t FACE_LEFT     = 4;
constexpr int32_t FACE_OUCH     = 5;
constexpr int32_t FACE_EVIL     = 6;
constexpr int32_t FACE_RAMPAGE  = 7;

constexpr int32_t FACE_TICS      = 35;
constexpr int32_t EVIL_GRIN_TICS = 70;
constexpr int32_t RAMPAGE_DELAY  = 70;
constexpr int32_t OUCH_HEALTH    = 20;   // a loss above this in one tic

// The palettes follow one another in PLAYPAL: 1 to 8 red, 9 to 12 bonus, 13 the radiation suit,
// with 0 as the normal one.
constexpr int32_t STARTREDPALS    = 1;
constexpr int32_t NUMREDPALS      = 8;
constexpr int32_t STARTBONUSPALS  = 9;
constexpr int32_t NUMBONUSPALS    = 4;
constexpr int32_t RADIATIONPAL    = 13;

// The name holds eight characters and a terminator. Null patch data marks a picture the WAD lacks,
// which DrawPicture skips.
struct Picture {
    char  name[9];
    Patch patch;
};

static int32_t  playpalLump = -1;
// One bar's worth of pixels, SCREENWIDTH by ST_HEIGHT, in which ST_Draw puts the background
// together before copying it to the screen.
static uint8_t *backBuffer;
static bool     graphicsLoaded;

static Picture bigDigits[10], bigMinus, bigPercent;
static Picture yellowDigits[10], greyDigits[10];
static Picture keyIcons[NUM_CARDS];
static Picture barBackground, armsPanel;
static Picture faceBackgrounds[MAXPLAYERS];
static Picture faces[ST_NUMFACES];

static int32_t missingPictures;
static char    firstMissing[9];

// A WAD without some of the bar's pictures still plays: the missing ones are
// left out of the bar, and ST_Init says so once.
static void LoadPicture(Picture &pic, const char *name)
{
    // The name has to be copied, since LoadNumbered passes a buffer that is gone once it returns,
    // while DrawPicture still needs the name later.
    M_CopyBounded(pic.name, name, sizeof pic.name);
    int32_t lump = W_LookupLump(pic.name);
    if (lump < 0) {
        pic.patch = Patch{nullptr, 0};
        if (missingPictures++ == 0)
            M_CopyBounded(firstMissing, pic.name, sizeof firstMissing);
        return;
    }
    // The patch is kept in the Picture and drawn frame after frame, so its lump is loaded with the
    // static tag, unlike the palette, which is fetched again for each use.
    pic.patch = V_CachePatchNum(lump, ZONE_STATIC);
}

// The number is formatted into nine bytes, so a format may give at most eight characters:
// "STYSNUM%d" with one digit just fits.
static void LoadNumbered(Picture &pic, const char *format, int32_t n)
{
    char name[9];
    DEH_FormatToBuffer(name, sizeof name, format, n);
    LoadPicture(pic, name);
}

static void DrawPicture(int32_t x, int32_t y, const Picture &pic)
{
    if (pic.patch.data == nullptr)
        return;
    V_DrawPatch(x, y, pic.patch, pic.name);
}

// A null result means no translation: the picture keeps its own colours when the setting is off or
// the tables are not there.
static const uint8_t *ColorTable(int32_t color)
{
    if (!qel_colored_stbar || textColorTables == nullptr)
        return nullptr;
    return textColorTables[color];
}

static bool Invulnerable(const PlayerRecord *p)
{
    return (p->cheats & CF_GODMODE) || p->powers[PW_INVULNERABILITY];
}

// The palette's bytes; a PLAYPAL too short for the number falls back to
// the normal palette rather than read past the lump, and without a whole
// palette nothing is applied.
static void ApplyPlaypal(int32_t palette)
{
    playpalLump = W_LookupLump(DEH_LookupString("PLAYPAL"));   // WADs change under the tests
    if (playpalLump < 0)
        return;
    int32_t size = W_LumpLength(playpalLump);
    // Palette n ends at byte (n + 1) * PALETTE_BYTES, so number 13 needs a lump of at least
    // fourteen palettes.
    if (palette < 0 || (palette + 1) * PALETTE_BYTES > size)
        palette = 0;
    // Palette 0 may still be incomplete after the fallback, so its size is tested before the
    // lump's bytes are used.
    if (size < PALETTE_BYTES)
        return;
    const uint8_t *pal = static_cast<const uint8_t *>(W_CacheLumpNum(playpalLump, ZONE_CACHE));
    I_ApplyPalette(pal + palette * PALETTE_BYTES, qel_colorblind);
}

void ST_LoadGraphics()
{
    missingPictures = 0;
    for (int32_t i = 0; i < 10; i++) {
        LoadNumbered(bigDigits[i], "STTNUM%d", i);
        LoadNumbered(yellowDigits[i], "STYSNUM%d", i);
        LoadNumbered(greyDigits[i], "STGNUM%d", i);
    }
    LoadPicture(bigMinus, DEH_LookupString("STTMINUS"));
    LoadPicture(bigPercent, DEH_LookupString("STTPRCNT"));
    for (int32_t i = 0; i < NUM_CARDS; i++)
        LoadNumbered(keyIcons[i], "STKEYS%d", i);
    LoadPicture(barBackground, DEH_LookupString("STBAR"));
    LoadPicture(armsPanel, DEH_LookupString("STARMS"));
    for (int32_t i = 0; i < MAXPLAYERS; i++)
        LoadNumbered(faceBackgrounds[i], "STFB%d", i);

    // The load order fixes the face numbers: eight pictures per pain level in the order of the
    // FACE_ offsets, then the god face at 40 and the dead face at 41. The evil grin at pain level
    // 2, for instance, is 2 * 8 + 6 = 22. Adding or moving a picture here shifts the faces after
    // it.
    int32_t n = 0;
    for (int32_t p = 0; p < ST_NUMPAINFACES; p++) {
        char name[9];
        for (int32_t s = 0; s < 3; s++) {
            DEH_FormatToBuffer(name, sizeof name, "STFST%d%d", p, s);
            LoadPicture(faces[n++], name);
        }
        LoadNumbered(faces[n++], "STFTR%d0", p);
        LoadNumbered(faces[n++], "STFTL%d0", p);
        LoadNumbered(faces[n++], "STFOUCH%d", p);
        LoadNumbered(faces[n++], "STFEVL%d", p);
        LoadNumbered(faces[n++], "STFKILL%d", p);
    }
    LoadPicture(faces[n++], DEH_LookupString("STFGOD0"));
    LoadPicture(faces[n++], DEH_LookupString("STFDEAD0"));
    // Set even when pictures are missing, because DrawPicture copes with each of those on its own.
    graphicsLoaded = true;
    if (missingPictures)
        printf("ST_Init: %d status bar pictures missing, the first \"%s\"; the bar leaves them out.\n",
               missingPictures, M_EscapedText(firstMissing).c_str());
}

void ST_Init()
{
    playpalLump = W_LookupLump(DEH_LookupString("PLAYPAL"));
    ST_LoadGraphics();
    backBuffer = static_cast<uint8_t *>(Z_Malloc(SCREENWIDTH * ST_HEIGHT, ZONE_STATIC, nullptr));
    memset(backBuffer, 0, SCREENWIDTH * ST_HEIGHT);   // black where a background picture is missing
}

void ST_ResetForPlayer()
{
    // Applies the last chosen palette once more before forgetting it. The -1 stored below then
    // makes the next ST_Tick apply a palette whatever it chooses.
    if (statusBarPalette >= 0)
        ApplyPlaypal(statusBarPalette);
    // Priority and count are left as they were. A dead face from before the spawn has priority 9
    // and count 0, so the next UpdateFace finds the count spent and returns to a straight face.
    StatusBarFace &f = statusBarFace;
    f.offset = 1;
    f.index = 1;
    statusBarPalette = -1;
    // With -1 as the old health, the difference in ChooseFace cannot exceed OUCH_HEALTH, so a
    // change of health across the spawn gives no ouch face.
    f.oldHealth = -1;
    statusBarPlayer = &players[gameFlow.displayPlayer];
    // The weapons held at the spawn are recorded as already known; otherwise the first bonus would
    // take them for new ones and bring up the grin.
    for (int32_t i = 0; i < NUM_WEAPONS; i++)
        f.oldWeaponsOwned[i] = statusBarPlayer->weaponOwned[i];
}

void ST_RefreshPalette()
{
    // Before a palette is chosen the number is -1, and the normal palette stands in for it.
    ApplyPlaypal(statusBarPalette < 0 ? 0 : statusBarPalette);
}

// ---- Face ----

enum FaceStep { STEP_COUNTDOWN, STEP_DONE };

// The tic that sets the face already shows it, so the count is one less than the length: 35 tics
// store 34. The priority decides which later events may replace the face before the count ends.
static FaceStep SetFace(int32_t priority, int32_t offset, int32_t tics)
{
    StatusBarFace &f = statusBarFace;
    f.priority = priority;
    f.offset = offset;
    f.count = tics - 1;
    f.index = offset + f.painOffset;
    return STEP_DONE;
}

// The count stays 0 because ChooseFace sets this face again on each tic while the player is
// invulnerable. When that ends, the spent count brings back a straight face on the next tic. The
// pain offset is not added, as there is a single god face for all pain levels.
static FaceStep GodFace()
{
    StatusBarFace &f = statusBarFace;
    f.priority = 4;
    f.offset = ST_GODFACE;
    f.count = 0;
    f.index = ST_GODFACE;
    return STEP_DONE;
}

// Face offset looking at the attacker: straight on within 45 degrees.
static int32_t FaceTowards(const MapObject *body, const MapObject *attacker)
{
    BinaryAngle toward = R_AngleBetweenPoints(body->x, body->y, attacker->x, attacker->y);
    BinaryAngle diff;
    bool        right;
    // The smaller angle is taken from the larger, so the difference can pass half a turn, and the
    // side test is reversed between the branches. Facing 0 degrees with the attacker at 90 gives
    // 90 in the first branch, which is left; facing 90 with the attacker at 0 gives 90 in the
    // second, which is right.
    if (body->angle < toward) {
        diff = toward - body->angle;
        right = diff > 0x80000000u;
    } else {
        diff = body->angle - toward;
        right = diff <= 0x80000000u;
    }
    if (diff < ANG_45)
        return FACE_RAMPAGE;
    return right ? FACE_RIGHT : FACE_LEFT;
}

// Steps 2 to 7: the highest-priority expression this tic calls for; returns
// STEP_COUNTDOWN when the face just runs its count down.
static FaceStep ChooseFace(const PlayerRecord *p)
{
    // The tests run from the highest priority down, and an early return keeps a lower expression
    // from replacing a higher one that is still counting. A new expression must be placed by its
    // priority, not just added at the end.
    StatusBarFace &f = statusBarFace;
    bool invulnerable = Invulnerable(p);

    if (f.priority < 10 && p->health == 0) {
        f.priority = 9;
        f.offset = ST_DEADFACE;
        f.count = 0;
        f.index = ST_DEADFACE;
        return STEP_DONE;
    }
    // Priority 9 with health above zero means the player has come back; the spent count then
    // resets the priority to 0 in UpdateFace.
    if (f.priority > 8)
        return STEP_COUNTDOWN;

    // Owned weapons are compared only while a bonus is showing. The remembered set is brought up
    // to date even when an invulnerable player gets no grin, so the same weapon does not cause one
    // later.
    if (p->bonusCount) {
        bool changed = false;
        for (int32_t i = 0; i < NUM_WEAPONS; i++) {
            if (f.oldWeaponsOwned[i] != p->weaponOwned[i]) {
                changed = true;
                f.oldWeaponsOwned[i] = p->weaponOwned[i];
            }
        }
        if (changed && !invulnerable)
            return SetFace(8, FACE_EVIL, EVIL_GRIN_TICS);
    }

    // Priority 8 is either the grin or the ouch from an attacker, and both run their full count
    // before damage is looked at.
    if (f.priority == 8)
        return STEP_COUNTDOWN;
    // The old health is last tic's, since UpdateFace stores it after this call. Falling from 80 to
    // 55 loses 25 and counts as an ouch; losing exactly 20 does not.
    bool ouch = f.oldHealth - p->health > OUCH_HEALTH;
    if (p->damageCount) {
        if (p->attacker && p->attacker != p->mapObject) {
            f.priority = 7;
            if (ouch)
                return SetFace(8, FACE_OUCH, FACE_TICS);
            // While the damage count lasts, this runs again on each tic, so the face keeps turning
            // towards an attacker who moves and its count starts over.
            int32_t offset = p->mapObject ? FaceTowards(p->mapObject, p->attacker) : FACE_STRAIGHT;
            return SetFace(7, offset, FACE_TICS);
        }
        // Damage without another attacker, such as the player's own, does not cut short a face
        // that is already looking at one.
        if (f.priority == 7)
            return STEP_COUNTDOWN;
        if (ouch)
            return SetFace(7, FACE_OUCH, FACE_TICS);
        return SetFace(6, FACE_RAMPAGE, FACE_TICS);
    }

    if (f.priority == 6 || f.priority == 7)
        return STEP_COUNTDOWN;
    // The countdown is -1 while fire is up, starts at 70 on the first tic it is down and drops by
    // one on each tic that gets this far. At 0 the rampage face is set and the countdown goes back
    // to 1, so the next tic reaches 0 again and renews the face until fire is released.
    if (!p->attackDown) {
        f.attackCountdown = -1;
    } else if (f.attackCountdown == -1) {
        f.attackCountdown = RAMPAGE_DELAY;
    } else if (--f.attackCountdown == 0) {
        if (!invulnerable) {
            f.priority = 5;
            f.offset = FACE_RAMPAGE;
            f.count = 0;
            f.index = FACE_RAMPAGE + f.painOffset;
            f.attackCountdown = 1;
            return STEP_DONE;
        }
        if (f.priority == 5)
            return STEP_COUNTDOWN;
        return GodFace();
    }

    // The god face has priority 4, so this test lets it renew itself while leaving the higher
    // expressions alone.
    if (f.priority <= 4 && invulnerable)
        return GodFace();
    return STEP_COUNTDOWN;
}

static void UpdateFace(const PlayerRecord *p)
{
    StatusBarFace &f = statusBarFace;
    int32_t capped = p->health < 100 ? p->health : 100;
    if (capped != f.oldCappedHealth) {
        f.oldCappedHealth = capped;
        // Health 100 to 80 gives level 0, 79 to 60 level 1, and so on down to level 4 for 19 to 0.
        // At 79 it is 5 * 21 / 101 = 1, an offset of 8. Dividing by 101 rather than 100 keeps
        // health 0 at level 4 instead of reaching a level 5 that has no faces.
        f.painOffset = ST_FACESTRIDE * ((5 * (100 - capped)) / 101);
    }

    if (ChooseFace(p) == STEP_COUNTDOWN) {
        if (f.count) {
            // The index is worked out again on each tic, so a change of pain level shows at once
            // in the middle of an expression.
            f.index = f.offset + f.painOffset;
            f.count--;
        } else {
            // The count has run out: the priority drops to 0, so any expression may follow, and
            // one of the three straight faces is shown for 17 tics, this one and the 16 counted.
            f.priority = 0;
            f.offset = f.randomNumber % 3;
            f.index = f.offset + f.painOffset;
            f.count = 16;
        }
    }

    // Drawn on each tic, whether or not the face uses it, so the number of draws does not depend
    // on what the face does. A straight face uses the number from the tic before.
    f.randomNumber = RNG_OtherRandom();
    f.oldHealth = p->health;
}

// ---- Figures and palette ----

static int32_t FragSum(const PlayerRecord *p, int32_t self)
{
    // A player's own entry counts against them: five frags of others and two of oneself give 3.
    int32_t sum = 0;
    for (int32_t i = 0; i < MAXPLAYERS; i++)
        sum += i == self ? -p->frags[i] : p->frags[i];
    return sum;
}

static void UpdateWidgetStats(const PlayerRecord *p)
{
    WidgetStats &w = widgetStats;
    // Without a body the last position and angle stay in the record.
    if (p->mapObject) {
        w.x = p->mapObject->x >> 16;
        w.y = p->mapObject->y >> 16;
        // The divisor is 2^32 / 360 rounded down, so 0x40000000 gives 90 and the few highest
        // angles give 360.
        w.angle = static_cast<int32_t>(p->mapObject->angle / 11930464u);
    }
    w.kills = p->killCount;
    w.items = p->itemCount;
    w.secrets = p->secretCount;
    w.totalKills = totalKills;
    w.totalItems = totalItems;
    w.totalSecrets = totalSecrets;
    if (gameFlow.deathmatch)
        for (int32_t i = 0; i < MAXPLAYERS; i++)
            if (gameFlow.playerInGame[i])
                w.frags[i] = FragSum(&players[i], i);

    // The play simulation keeps its counters in its own modules; the
    // record gathers them so the widgets find everything in one place.
    w.brainTargets = brainTargets;
    w.scrollingLines = numScrollingLines;
    int32_t plats = 0;
    // A null entry is a free slot and is not counted.
    for (PlatformMotion *plat : activePlats)
        plats += plat != nullptr;
    w.activePlats = plats;
    w.activeButtons = activeButtonCount;
    w.invulnerabilitySeconds = powerupSeconds[PW_INVULNERABILITY];
    w.invisibilitySeconds = powerupSeconds[PW_INVISIBILITY];
    w.radiationSuitSeconds = powerupSeconds[PW_IRONFEET];
    w.lightAmpSeconds = powerupSeconds[PW_INFRARED];
}

int32_t ST_ChoosePalette(const PlayerRecord *p)
{
    int32_t d = p->damageCount;
    if (p->powers[PW_STRENGTH]) {
        // The fade starts at 12 and loses one for every 64 the counter grows, reaching 0 at 768.
        // It replaces the damage count only where it is larger, so a hit still shows through the
        // berserk red.
        int32_t fade = 12 - (p->powers[PW_STRENGTH] >> 6);
        if (fade > d)
            d = fade;
    }
    if (d) {
        if (gameVersion == VERSION_GLOAM)
            return RADIATIONPAL;
        // Rounds up to steps of eight: 1 to 8 gives palette 2, 12 gives 3, and 49 or more stays at
        // 8. Palette 1 is not chosen, as the level is at least 1 here.
        int32_t level = (d + 7) >> 3;
        return (level < NUMREDPALS - 1 ? level : NUMREDPALS - 1) + STARTREDPALS;
    }
    if (p->bonusCount) {
        // The same steps for the bonus: 1 to 8 gives palette 10, and 17 or more stays at 12.
        int32_t level = (p->bonusCount + 7) >> 3;
        return (level < NUMBONUSPALS - 1 ? level : NUMBONUSPALS - 1) + STARTBONUSPALS;
    }
    int32_t suit = p->powers[PW_IRONFEET];
    // Steady above 128, then on and off in blocks of eight as bit 3 of the counter changes, which
    // warns that the suit is running out.
    if (suit > 128 || (suit & 8))
        return RADIATIONPAL;
    return 0;
}

void ST_Tick()
{
    const PlayerRecord *p = statusBarPlayer;
    UpdateFace(p);
    UpdateWidgetStats(p);
    int32_t palette = ST_ChoosePalette(p);
    // The palette is applied only when the number changes, so a palette overwritten elsewhere
    // stays that way until then or until ST_RefreshPalette.
    if (palette != statusBarPalette) {
        statusBarPalette = palette;
        ApplyPlaypal(palette);
    }
}

// ---- Drawing ----

void ST_DrawBigNumber(int32_t value, int32_t x, const uint8_t *colorTable)
{
    // The translation is global and affects later drawing too, so it is cleared again before
    // returning.
    V_CurrentTranslation = colorTable;
    const int32_t y = BIG_NUMBER_Y;
    if (value > 999)
        value = 999;
    if (value >= 0) {
        if (value >= 100)
            DrawPicture(x - 4, y, bigDigits[value / 100]);
        // The tens are tested on the whole value, so 105 draws its middle 0 while 7 leaves the
        // place empty.
        if (value >= 10)
            DrawPicture(x + 10, y, bigDigits[value / 10 % 10]);
        DrawPicture(x + 24, y, bigDigits[value % 10]);
    } else if (value >= -9) {
        DrawPicture(x + 16, y, bigMinus);
        DrawPicture(x + 24, y, bigDigits[-value]);
    } else {
        // From -99 down the magnitude is 99, which keeps to two digits and avoids negating the
        // lowest integer.
        int32_t magnitude = value >= -98 ? -value : 99;
        DrawPicture(x + 1, y, bigMinus);
        DrawPicture(x + 10, y, bigDigits[magnitude / 10]);
        DrawPicture(x + 24, y, bigDigits[magnitude % 10]);
    }
    V_CurrentTranslation = nullptr;
}

void ST_DrawSmallNumber(int32_t value, int32_t x, int32_t y)
{
    // A negative amount is shown as a single 0.
    if (value < 0) {
        DrawPicture(x + 4, y, yellowDigits[0]);
        return;
    }
    if (value > 999)
        value = 999;
    if (value >= 100)
        DrawPicture(x - 4, y, yellowDigits[value / 100]);
    if (value >= 10)
        DrawPicture(x, y, yellowDigits[value / 10 % 10]);
    DrawPicture(x + 4, y, yellowDigits[value % 10]);
}

static void DrawAmmo(const PlayerRecord *p)
{
    if (p->readyWeapon < 0 || p->readyWeapon >= NUM_WEAPONS)
        return;
    int32_t type = weapon_info[p->readyWeapon].ammo;
    if (type < 0 || type >= NUM_AMMO)
        return;   // no ammunition (fist, chainsaw) or a type the bar has no figure for
    int32_t amount = p->ammo[type];
    // This is the common maximum, not the player's own, which a backpack doubles. With 200, below
    // 50 is red, below 100 yellow, up to 200 green, and the extra a backpack allows is blue.
    int32_t max = max_ammo[type];
    int32_t color = amount < max / 4 ? CR_RED : amount < max / 2 ? CR_YELLOW : amount > max ? CR_BLUE : CR_GREEN;
    ST_DrawBigNumber(amount, 6, ColorTable(color));
}

static void DrawHealth(const PlayerRecord *p)
{
    int32_t h = p->health;
    int32_t color = Invulnerable(p) ? CR_WHITE : h > 100 ? CR_BLUE : h > 66 ? CR_GREEN : h <= 33 ? CR_RED : CR_YELLOW;
    const uint8_t *table = ColorTable(color);
    ST_DrawBigNumber(h, 52, table);
    // ST_DrawBigNumber has cleared the translation, so it is set again for the percent sign.
    V_CurrentTranslation = table;
    DrawPicture(90, BIG_NUMBER_Y, bigPercent);
    V_CurrentTranslation = nullptr;
}

static void DrawFragsOrArms(const PlayerRecord *p)
{
    if (gameFlow.deathmatch) {
        // The subtraction gives the player's number, so p must point into players.
        int32_t frags = FragSum(p, static_cast<int32_t>(p - players));
        frags = frags < -99 ? -99 : frags > 99 ? 99 : frags;
        int32_t color = frags < 0 ? CR_RED : frags == 0 ? CR_YELLOW : CR_GREEN;
        ST_DrawBigNumber(frags, 100, ColorTable(color));
        return;
    }
    static const int32_t places[6][2] = {
        {111, 172}, {123, 172}, {135, 172},
        {111, 182}, {123, 182}, {135, 182},
    };
    for (int32_t i = 0; i < 6; i++) {
        // Box i stands for weapon i + 1 and shows the digit i + 2. The super shotgun has no box of
        // its own and lights the shotgun's.
        bool owned = p->weaponOwned[i + 1] || (i + 1 == WP_SHOTGUN && p->weaponOwned[WP_SUPER_SHOTGUN]);
        DrawPicture(places[i][0], places[i][1], owned ? yellowDigits[i + 2] : greyDigits[i + 2]);
    }
}

static void DrawArmor(const PlayerRecord *p)
{
    int32_t color = Invulnerable(p) ? CR_WHITE : p->armorType >= 2 ? CR_BLUE : p->armorType == 1 ? CR_GREEN : CR_RED;
    const uint8_t *table = ColorTable(color);
    ST_DrawBigNumber(p->armorPoints, 183, table);
    V_CurrentTranslation = table;
    DrawPicture(221, BIG_NUMBER_Y, bigPercent);
    V_CurrentTranslation = nullptr;
}

static void DrawKeys(const PlayerRecord *p)
{
    for (int32_t i = 0; i < 3; i++) {
        int32_t y = 171 + 10 * i;
        // Each colour has one place for two kinds of key; when both are held, the one from the
        // second set of three is drawn.
        if (p->cards[i + 3])
            DrawPicture(239, y, keyIcons[i + 3]);
        else if (p->cards[i])
            DrawPicture(239, y, keyIcons[i]);
    }
}

static void DrawAmmoTable(const PlayerRecord *p)
{
    static const int32_t rows[NUM_AMMO][2] = {
        {AM_BULLETS, 173}, {AM_SHELLS, 179}, {AM_ROCKETS, 185}, {AM_CELLS, 191},
    };
    for (auto &row : rows) {
        ST_DrawSmallNumber(p->ammo[row[0]], 280, row[1]);
        ST_DrawSmallNumber(p->maxAmmo[row[0]], 306, row[1]);
    }
}

void ST_Draw()
{
    if (!graphicsLoaded)
        return;
    // ST_Tick and the cheats use this pointer too, so a change of the displayed player reaches
    // them from here.
    statusBarPlayer = &players[gameFlow.displayPlayer];
    const PlayerRecord *p = statusBarPlayer;
    const int  size = qel_screen_size;
    const bool automapUp = automapActive && !qel_automap_overlay;
    V_CurrentTranslation = nullptr;

    if (size <= 10 || automapUp) {
        V_UseScreenBuffer(backBuffer, ST_HEIGHT);
        DrawPicture(0, 0, barBackground);
        if (gameFlow.netGame)
            DrawPicture(143, 0, faceBackgrounds[gameFlow.displayPlayer]);
        // The main screen must be selected again before the copy and the figures, which would
        // otherwise be drawn into the back buffer.
        V_UseMainScreen();
        V_CopyRect(0, 0, backBuffer, SCREENWIDTH, ST_HEIGHT, 0, ST_Y);
        if (!gameFlow.deathmatch)
            DrawPicture(104, ST_Y, armsPanel);
    }

    DrawAmmo(p);
    DrawHealth(p);
    DrawFragsOrArms(p);

    // At size 11 there is no bar behind the face, so it gets a background of its own; a single
    // player gets number 1.
    if (size == 11)
        DrawPicture(143, 169, faceBackgrounds[gameFlow.netGame ? gameFlow.displayPlayer : 1]);
    if (size <= 11 || automapUp) {
        int32_t index = statusBarFace.index;
        if (index >= 0 && index < ST_NUMFACES)
            DrawPicture(143, ST_Y, faces[index]);
    }

    DrawArmor(p);
    DrawKeys(p);
    DrawAmmoTable(p);
}
