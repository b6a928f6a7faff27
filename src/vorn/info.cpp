// The play simulation's built-in game data.
#include "info.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "d_mode.h"
#include "m_misc.h"
#include "w_wad.h"
#include "z_zone.h"

static char hanging_figure_name[5];   // filled from the IWAD's sprite lumps

const char *SpriteNameTable[NUM_SPRITES + 1] = {
    "TROO", "SHTG", "PUNG", "PISG", "PISF", "SHTF", "SHT2", "CHGG", "CHGF", "MISG", "MISF", "SAWG", "PLSG",
    "PLSF", "BFGG", "BFGF", "BLUD", "PUFF", "BAL1", "BAL2", "PLSS", "PLSE", "MISL", "BFS1", "BFE1", "BFE2",
    "TFOG", "IFOG", "PLAY", "POSS", "SPOS", "VILE", "FIRE", "FATB", "FBXP", "SKEL", "MANF", "FATT", "CPOS",
    "SARG", "HEAD", "BAL7", "BOSS", "BOS2", "SKUL", "SPID", "BSPI", "APLS", "APBX", "CYBR", "PAIN", "SSWV",
    hanging_figure_name,
    "BBRN", "BOSF", "ARM1", "ARM2", "BAR1", "BEXP", "FCAN", "BON1", "BON2", "BKEY", "RKEY", "YKEY", "BSKU",
    "RSKU", "YSKU", "STIM", "MEDI", "SOUL", "PINV", "PSTR", "PINS", "MEGA", "SUIT", "PMAP", "PVIS", "CLIP",
    "AMMO", "ROCK", "BROK", "CELL", "CELP", "SHEL", "SBOX", "BPAK", "BFUG", "MGUN", "CSAW", "LAUN", "PLAS",
    "SHOT", "SGN2", "COLU", "SMT2", "GOR1", "POL2", "POL5", "POL4", "POL3", "POL1", "POL6", "GOR2", "GOR3",
    "GOR4", "GOR5", "SMIT", "COL1", "COL2", "COL3", "COL4", "CAND", "CBRA", "COL6", "TRE1", "TRE2", "ELEC",
    "CEYE", "FSKU", "COL5", "TBLU", "TGRN", "TRED", "SMBT", "SMGT", "SMRT", "HDB1", "HDB2", "HDB3", "HDB4",
    "HDB5", "HDB6", "POB1", "POB2", "BRS1", "TLMP", "TLP2",
    nullptr,
};

static constexpr int32_t Frame(int letter) { return letter - 'A'; }
static constexpr int32_t Bright(int letter) { return (letter - 'A') | FRAME_FULL_BRIGHT; }
static constexpr int32_t Units(int32_t n) { return n << 16; }

StateRecord state_table[NUM_STATES] = {
#include "info_states.inc"
};

ThingTypeInfo thing_types[NUM_THING_TYPES] = {
#include "info_things.inc"
};

// ---- The hanging figure's sprite name ----

static bool IsTableName(const char *name4)
{
    for (int32_t i = 0; i < NUM_SPRITES; i++) {
        if (i == SPR_HANGING_FIGURE)
            continue;
        if (M_StrNCaseCmp(SpriteNameTable[i], name4, 4) == 0)
            return true;
    }
    return false;
}

// The frames (bit per letter from A) that the states of the hanging figure draw.
static uint32_t HangingFigureFrames()
{
    uint32_t frames = 0;
    for (const StateRecord &state : state_table)
        if (state.sprite == SPR_HANGING_FIGURE) {
            int32_t frame = state.frame & FRAME_NUMBER_MASK;
            frames |= frame < 32 ? 1u << frame : 0u;
        }
    return frames;
}

// Adds the frame of one picture in a sprite lump name ("NAMEfr"), false when it is no frame letter.
static bool AddFrame(uint32_t *frames, char letter)
{
    int32_t frame = static_cast<unsigned char>(letter) - 'A';
    if (frame < 0 || frame >= 29)
        return false;
    *frames |= 1u << frame;
    return true;
}

void P_ResolveIwadSpriteNames()
{
    memset(hanging_figure_name, 0, sizeof(hanging_figure_name));
    // Only the second game's data holds the figure: another IWAD's extra sprite is something else.
    if (numlumps <= 0 || lump_table == nullptr || gameMode != MODE_COMMERCIAL)
        return;
    // The IWAD is the first file loaded; merged PWAD lumps belong to other files.
    const WadFile *iwad = lump_table[0]->wad;
    struct Candidate {
        char     name[5];
        uint32_t frames;
        bool     usable;
    };
    std::vector<Candidate> candidates;   // sprites of the IWAD that are none of the table's, in directory order
    bool in_sprites = false;
    for (int32_t i = 0; i < numlumps; i++) {
        const LumpInfo *lump = lump_table[i];
        if (lump->wad != iwad)
            continue;
        if (W_LumpNameEquals(lump->name, "S_START")) {
            in_sprites = true;
            continue;
        }
        if (W_LumpNameEquals(lump->name, "S_END")) {
            in_sprites = false;
            continue;
        }
        if (!in_sprites)
            continue;
        // A sprite lump is named by four characters, a frame letter and a rotation digit.
        char name[5] = {};
        bool usable = true;
        for (int k = 0; k < 4; k++) {
            unsigned char c = static_cast<unsigned char>(lump->name[k]);
            if (c <= ' ' || c >= 0x7F) {
                usable = false;
                break;
            }
            name[k] = static_cast<char>(toupper(c));
        }
        if (!usable || lump->name[4] == '\0' || lump->name[5] == '\0' || IsTableName(name))
            continue;
        Candidate *candidate = nullptr;
        for (Candidate &c : candidates)
            if (memcmp(c.name, name, 4) == 0)
                candidate = &c;
        if (candidate == nullptr) {
            candidates.push_back(Candidate{{}, 0, true});
            candidate = &candidates.back();
            memcpy(candidate->name, name, 5);
        }
        // a lump may hold a second, mirrored picture: "NAMEfrFR"
        char letter = static_cast<char>(toupper(static_cast<unsigned char>(lump->name[4])));
        char second = static_cast<char>(toupper(static_cast<unsigned char>(lump->name[6])));
        candidate->usable &= AddFrame(&candidate->frames, letter);
        if (second != '\0' && lump->name[7] != '\0')
            candidate->usable &= AddFrame(&candidate->frames, second);
    }
    // The figure is the sprite whose frames are exactly those its states draw.
    const uint32_t wanted = HangingFigureFrames();
    for (const Candidate &c : candidates)
        if (c.usable && c.frames == wanted && wanted != 0) {
            memcpy(hanging_figure_name, c.name, 5);
            return;
        }
}

// ---- Editor numbers to thing types ----

// Bucket heads, then chain links; both hold thing-type rows, NUM_THING_TYPES ends a chain.
static int32_t *type_lookup;

static void BuildTypeLookup()
{
    type_lookup = static_cast<int32_t *>(
        Z_Malloc(2 * NUM_THING_TYPES * static_cast<int32_t>(sizeof(int32_t)), ZONE_CACHE, &type_lookup));
    int32_t *head = type_lookup;
    int32_t *next = type_lookup + NUM_THING_TYPES;
    for (int32_t i = 0; i < NUM_THING_TYPES; i++)
        head[i] = NUM_THING_TYPES;
    for (int32_t i = 0; i < NUM_THING_TYPES; i++) {
        int32_t e = thing_types[i].editor_number;
        if (e == -1)
            continue;
        uint32_t bucket = static_cast<uint32_t>(e) % NUM_THING_TYPES;
        next[i] = head[bucket];
        head[bucket] = i;
    }
}

int32_t P_ThingTypeForEditorNumber(int32_t editor_number)
{
    if (type_lookup == nullptr)
        BuildTypeLookup();
    const int32_t *head = type_lookup;
    const int32_t *next = type_lookup + NUM_THING_TYPES;
    int32_t r = head[static_cast<uint32_t>(editor_number) % NUM_THING_TYPES];
    while (r < NUM_THING_TYPES && thing_types[r].editor_number != editor_number)
        r = next[r];
    return r;
}

void P_FlushThingTypeLookup()
{
    if (type_lookup != nullptr)
        Z_Free(type_lookup);
    type_lookup = nullptr;
}
