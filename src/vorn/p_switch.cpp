/*
 * Turns wall switches on and off by swapping pictures on a line's front side. P_BuildSwitchList
 * has to run first, since it fills the pair list that P_FlipSwitchTexture searches. A flip of a
 * repeatable line hands the old picture to P_StartButton, which parks it in a slot of buttonList,
 * and P_AdvanceButtons puts it back when the slot's timer runs out. A slot's timer doubles as its
 * in-use mark, and activeButtonCount goes up and down with the slots taken and released.
 */
#include "p_switch.h"

#include <cstring>

#include "d_mode.h"
#include "deh_str.h"
#include "i_system.h"
#include "p_inter.h"
#include "r_data.h"
#include "r_defs.h"
#include "s_sound.h"

int32_t    switchList[MAXSWITCHES * 2 + 1];
int32_t    numSwitches;
ButtonSlot buttonList[MAXBUTTONS];
int32_t    activeButtonCount;

static constexpr SoundEffectId SWITCH_SOUND = 23;        // swtchn
static constexpr SoundEffectId EXIT_SWITCH_SOUND = 24;   // swtchx
static constexpr int16_t EXIT_SWITCH_SPECIAL = 11;
static constexpr int32_t WARNING_TICS = 140;

// P_FlipSwitchTexture searches in this order, so an earlier row wins when a side shows two switch
// pictures. The last row's zero episode stops the build loop before its blank names are looked up.
static const SwitchDef switchDefs[] = {
    {"SW1BRCOM", "SW2BRCOM", 1},
    {"SW1BRN1",  "SW2BRN1",  1},
    {"SW1BRN2",  "SW2BRN2",  1},
    {"SW1BRNGN", "SW2BRNGN", 1},
    {"SW1BROWN", "SW2BROWN", 1},
    {"SW1COMM",  "SW2COMM",  1},
    {"SW1COMP",  "SW2COMP",  1},
    {"SW1DIRT",  "SW2DIRT",  1},
    {"SW1EXIT",  "SW2EXIT",  1},
    {"SW1GRAY",  "SW2GRAY",  1},
    {"SW1GRAY1", "SW2GRAY1", 1},
    {"SW1METAL", "SW2METAL", 1},
    {"SW1PIPE",  "SW2PIPE",  1},
    {"SW1SLAD",  "SW2SLAD",  1},
    {"SW1STARG", "SW2STARG", 1},
    {"SW1STON1", "SW2STON1", 1},
    {"SW1STON2", "SW2STON2", 1},
    {"SW1STONE", "SW2STONE", 1},
    {"SW1STRTN", "SW2STRTN", 1},

    {"SW1BLUE",  "SW2BLUE",  2},
    {"SW1CMT",   "SW2CMT",   2},
    {"SW1GARG",  "SW2GARG",  2},
    {"SW1GSTON", "SW2GSTON", 2},
    {"SW1HOT",   "SW2HOT",   2},
    {"SW1LION",  "SW2LION",  2},
    {"SW1SATYR", "SW2SATYR", 2},
    {"SW1SKIN",  "SW2SKIN",  2},
    {"SW1VINE",  "SW2VINE",  2},
    {"SW1WOOD",  "SW2WOOD",  2},

    {"SW1PANEL", "SW2PANEL", 3},
    {"SW1ROCK",  "SW2ROCK",  3},
    {"SW1MET2",  "SW2MET2",  3},
    {"SW1WDMET", "SW2WDMET", 3},
    {"SW1BRIK",  "SW2BRIK",  3},
    {"SW1MOD1",  "SW2MOD1",  3},
    {"SW1ZIM",   "SW2ZIM",   3},
    {"SW1STON6", "SW2STON6", 3},
    {"SW1TEK",   "SW2TEK",   3},
    {"SW1MARB",  "SW2MARB",  3},
    {"SW1SKULL", "SW2SKULL", 3},

    {"",         "",         0},
};

static int32_t SwitchEpisode()
{
    switch (gameMode) {
    case MODE_SHAREWARE:  return 1;
    case MODE_REGISTERED:
    case MODE_RETAIL:     return 2;
    case MODE_COMMERCIAL: return 3;
    default:              return 1;
    }
}

void P_BuildSwitchList()
{
    const int32_t episode = SwitchEpisode();
    int32_t n = 0;
    for (const SwitchDef *def = switchDefs; def->episode != 0; def++) {
        // A game takes its own rows and those of lower numbers: episode 2 gets the 19 rows marked
        // 1 and the 10 marked 2, so numSwitches is 29 and the -1 lands at index 58.
        if (def->episode > episode)
            continue;
        // the table has fewer rows than the list has room for
        if (n + 2 > MAXSWITCHES * 2)
            break;
        switchList[n++] = R_TextureNumForName(DEH_LookupString(def->name1));
        switchList[n++] = R_TextureNumForName(DEH_LookupString(def->name2));
    }
    numSwitches = n / 2;
    switchList[n] = -1;
}

// Null when the line's first side number is outside the sides array; callers then leave the
// pictures alone.
static Side *FrontSide(Line *line)
{
    if (line->sideNum[0] < 0 || line->sideNum[0] >= numSides)
        return nullptr;
    return &sides[line->sideNum[0]];
}

static void *FrontSoundOrigin(Line *line)
{
    return line->frontSector ? &line->frontSector->soundOrigin : nullptr;
}

static void SetSideTexture(Side *side, int32_t where, int32_t texture)
{
    const int16_t t = static_cast<int16_t>(texture);
    switch (where) {
    case BUTTON_TOP:    side->topTexture = t; break;
    case BUTTON_MIDDLE: side->midTexture = t; break;
    case BUTTON_BOTTOM: side->bottomTexture = t; break;
    default: break;
    }
}

void P_StartButton(Line *line, int32_t where, int32_t texture, int32_t time)
{
    // A second use within the time flips the picture again but neither restarts the timer nor
    // replaces the saved texture. With off saved at the first use, the second use already shows
    // off, and the running button later writes off once more.
    for (const ButtonSlot &b : buttonList) {
        if (b.timer && b.line == line)
            return;
    }

    for (ButtonSlot &b : buttonList) {
        if (b.timer) {
            // the old executables had only 16 slots
            if (activeButtonCount > VANILLA_BUTTONS)
                P_SetCriticalMessage("P_StartButton:", "no button slots left!", WARNING_TICS);
            continue;
        }
        activeButtonCount++;
        b.line = line;
        b.where = where;
        b.texture = texture;
        b.timer = time;
        b.soundOrigin = FrontSoundOrigin(line);
        return;
    }

    // Reached only when all MAXBUTTONS slots are busy.
    I_Error("P_StartButton: no button slots left!");
}

void P_FlipSwitchTexture(Line *line, int32_t repeatable)
{
    // Chosen before the special is cleared below; afterwards a once-only exit line would read 0
    // here and get the ordinary switch sound.
    const SoundEffectId sound = line->special == EXIT_SWITCH_SPECIAL ? EXIT_SWITCH_SOUND : SWITCH_SOUND;
    if (!repeatable)
        line->special = 0;

    Side *side = FrontSide(line);
    if (!side)
        return;

    for (int32_t i = 0; i < numSwitches * 2; i++) {
        int32_t where;
        // For one list entry the top picture is tried first, then middle, then bottom, and only
        // the first match flips.
        if (switchList[i] == side->topTexture)
            where = BUTTON_TOP;
        else if (switchList[i] == side->midTexture)
            where = BUTTON_MIDDLE;
        else if (switchList[i] == side->bottomTexture)
            where = BUTTON_BOTTOM;
        else
            continue;

        S_PlaySound(FrontSoundOrigin(line), sound);
        // The xor picks the partner in either direction: entry 6 gives 7 and entry 7 gives 6.
        SetSideTexture(side, where, switchList[i ^ 1]);
        if (repeatable)
            P_StartButton(line, where, switchList[i], BUTTONTIME);
        return;
    }
}

void P_ClearButtons()
{
    std::memset(buttonList, 0, sizeof(buttonList));
}

void P_AdvanceButtons()
{
    for (ButtonSlot &b : buttonList) {
        if (!b.timer)
            continue;
        // A timer of 35 reaches zero on the 35th call, and only then does the restore below run.
        if (--b.timer)
            continue;
        if (Side *side = FrontSide(b.line))
            SetSideTexture(side, b.where, b.texture);
        S_PlaySound(b.soundOrigin, SWITCH_SOUND);
        activeButtonCount--;
        b = ButtonSlot{};
    }
}
