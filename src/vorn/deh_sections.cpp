/*
 * Holds the sections of a patch and the text names of [STRINGS], and writes patch values into the
 * game's tables. For a section, the reader in deh_main calls the start hook with the header line,
 * passes its result as context to the line hook for the lines that follow, and calls digest when
 * the tables are hashed. Numbered sections return a context for what they will change, or null for
 * a bad header, after which their line hooks ignore the lines. Text and [STRINGS] instead register
 * replacements keyed by the built-in text.
 */
#include "deh_sections.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "d_items.h"
#include "d_mode.h"
#include "deh_cheats.h"
#include "deh_str.h"
#include "f_finale.h"
#include "info.h"
#include "p_setup.h"
#include "s_sound.h"

// These are the limits InRange in deh_main checks patched values against. A value that passes is
// stored as an index, so they must match the tables' real sizes.
const int32_t deh_numStates  = NUM_STATES;
const int32_t deh_numSprites = NUM_SPRITES;
const int32_t deh_numSounds  = NUM_SOUND_EFFECTS;
const int32_t deh_numAmmo    = NUM_AMMO;
const int32_t deh_ammoNone   = AM_NONE;

// atoi reads leading decimal digits and gives 0 for text that has none, so "12 tics" is 12 and
// "none" is 0, with no warning.
static int32_t Number(const char *text)
{
    return atoi(text);
}

// Splits an assignment line, warning when it has no "=".
static bool Assignment(DehStream *stream, char *line, char **name, char **value)
{
    if (DEH_SplitAssignment(line, name, value))
        return true;
    DEH_ReportWarning(stream, "Failed to parse assignment");
    return false;
}

// Reads a header's number: n - shift must lie in 0..count-1, else the
// section's invalid-number warning names it. False leaves the section
// without a context.
static bool HeaderNumber(DehStream *stream, const char *line, const char *format, int32_t shift,
                         int32_t count, const char *invalid, int32_t *n)
{
    if (sscanf(line, format, n) != 1) {
        DEH_ReportWarning(stream, "Parse error on section start");
        return false;
    }
    *n -= shift;
    if (*n < 0 || *n >= count) {
        DEH_ReportWarning(stream, invalid, *n);
        return false;
    }
    return true;
}

// An assignment line of a section written through its mapping.
static void MappedLine(DehStream *stream, char *line, void *context, const DehMapping *mapping)
{
    char *name, *value;
    // A null context means the header was refused; its lines are dropped without further warnings,
    // as the header already gave one.
    if (context == nullptr || !Assignment(stream, line, &name, &value))
        return;
    DEH_AssignField(stream, mapping, context, name, Number(value));
}

//
// Ammo
//

static int32_t ammoIndexes[NUM_AMMO] = {0, 1, 2, 3};

// Ammo is spread over two arrays, so there is no single record to return. The context points at an
// entry of ammoIndexes holding the ammo number, which also keeps ammo 0 distinct from the null of
// a refused header.
static void *DEH_AmmoBegin(DehStream *stream, char *line)
{
    int32_t n;
    if (!HeaderNumber(stream, line, "Ammo %i", 0, NUM_AMMO, "Invalid ammo number: %i", &n))
        return nullptr;
    return &ammoIndexes[n];
}

// With the header "Ammo 1", the line "Max ammo = 100" sets max_ammo[1] to 100. The names are
// matched by hand here because a DehMapping describes one record and cannot span two arrays.
static void DEH_AmmoLine(DehStream *stream, char *line, void *context)
{
    char *name, *value;
    if (context == nullptr || !Assignment(stream, line, &name, &value))
        return;
    int32_t n = *(int32_t *)context;
    if (strcasecmp(name, "Per ammo") == 0)
        ammo_per_clip[n] = Number(value);
    else if (strcasecmp(name, "Max ammo") == 0)
        max_ammo[n] = Number(value);
    else
        DEH_ReportWarning(stream, "Field named '%s' not found", name);
}

static void DEH_AmmoDigest(SHA1Context *context)
{
    for (int32_t n = 0; n < NUM_AMMO; n++) {
        SHA1_FeedInt32BE(context, (uint32_t)ammo_per_clip[n]);
        SHA1_FeedInt32BE(context, (uint32_t)max_ammo[n]);
    }
}

//
// Cheat
//

static const char *const CheatLabels[DEH_NUM_CHEAT_LABELS] = {
    "Change music", "Chainsaw", "God mode", "Ammo & Keys", "Ammo", "No Clipping 1", "No Clipping 2",
    "Invincibility", "Berserk", "Invisibility", "Radiation Suit", "Auto-map", "Lite-Amp Goggles",
    "SNAREF menu", "Level Warp", "Player Position", "Map cheat",
};

// Each line names its own cheat, so there is no record to pass on, and the null context is not a
// sign of failure here as it is in the numbered sections.
static void *DEH_CheatBegin(DehStream *, char *)
{
    return nullptr;
}

// Rewrites one cheat's sequence in place. CheatLabels and the table behind DEH_CheatSlotFor share
// their order, so the index found here selects the matching slot; a label added to one must be
// added at the same place in the other.
static void DEH_CheatLine(DehStream *stream, char *line, void *)
{
    char *name, *value;
    if (!Assignment(stream, line, &name, &value))
        return;
    int32_t label = -1;
    for (int32_t i = 0; i < DEH_NUM_CHEAT_LABELS; i++)
        if (strcasecmp(name, CheatLabels[i]) == 0)
            label = i;
    DehCheatSlot slot = {};
    if (label < 0 || !DEH_CheatSlotFor(label, &slot)) {
        DEH_ReportWarning(stream, "Unknown cheat '%s'", name);
        return;
    }
    // A 0xFF byte ends the sequence as a terminator would; what follows it is not copied.
    size_t length = 0;
    while (value[length] != '\0' && (uint8_t)value[length] != 0xFF)
        length++;
    // Without the long-cheats switch a longer sequence is cut, not refused: against a built-in
    // length of 5, eight characters are written as their first five.
    if (!deh_allowLongCheats && length > slot.builtLength) {
        DEH_ReportWarning(stream, "Cheat sequence longer than supported by Vanilla dehacked");
        length = (size_t)slot.builtLength;
    }
    // The sequence and its terminator must fit the record's 25 bytes less the
    // parameters; a longer one is refused whole rather than written past them.
    if (length + 1 > (size_t)(DEH_CHEAT_SEQUENCE_ROOM - slot.parameterCount)) {
        // With two parameters 25 - 2 leaves 23 bytes, so 22 characters and the terminator still
        // pass and 23 characters end up here.
        DEH_ReportWarning(stream, "Cheat sequence too long!");
        return;
    }
    // Tested last, so a patch's cheat lines give the same warnings with -nocheats and only the
    // write is left out.
    if (!deh_applyCheats)
        return;
    memcpy(slot.sequence, value, length);
    slot.sequence[length] = '\0';
}

//
// Frame
//

static const DehMapping FrameMapping = {
    &state_table[0],
    {
        {"Sprite number",    &state_table[0].sprite,     4, 0, DEH_SPRITE},
        {"Sprite subnumber", &state_table[0].frame,      4, 0, DEH_ANY},
        {"Duration",         &state_table[0].tics,       4, 0, DEH_ANY},
        {"Next frame",       &state_table[0].next_state, 4, 0, DEH_STATE},
        {"Unknown 1",        &state_table[0].misc1,      4, 0, DEH_ANY},
        {"Unknown 2",        &state_table[0].misc2,      4, 0, DEH_ANY},
        {"Codep frame",      nullptr,                    -1, 0, DEH_ANY},
        {nullptr, nullptr, 0, 0, 0},
    },
};

// The overflow of the old editor's frame table reached weapon 0 from frame 966.
static const DehMapping FrameOverflowMapping = {
    &weapon_info[0],
    {
        {"Duration",    &weapon_info[0].ammo,         4, 0, DEH_AMMO},
        {"Codep frame", &weapon_info[0].raise_state,  4, 0, DEH_STATE},
        {"Next frame",  &weapon_info[0].lower_state,  4, 0, DEH_STATE},
        {"Unknown 1",   &weapon_info[0].ready_state,  4, 0, DEH_STATE},
        {"Unknown 2",   &weapon_info[0].attack_state, 4, 0, DEH_STATE},
        {nullptr, nullptr, 0, 0, 0},
    },
};

static void *DEH_FrameBegin(DehStream *stream, char *line)
{
    int32_t n;
    if (!HeaderNumber(stream, line, "Frame %i", 0, NUM_STATES, "Invalid frame number: %i", &n))
        return nullptr;
    if (n == NUM_STATES - 1)
        DEH_ReportWarning(stream, "Attempt to modify frame %i: this will cause problems in Vanilla dehacked.", n);
    return &state_table[n];
}

// Fields of the last state do not change that state but weapon 0, through FrameOverflowMapping:
// "Next frame = 10" there sets weapon_info[0].lower_state to 10. For other states the context is
// the record itself.
static void DEH_FrameLine(DehStream *stream, char *line, void *context)
{
    char *name, *value;
    if (context == nullptr || !Assignment(stream, line, &name, &value))
        return;
    if (context == &state_table[NUM_STATES - 1]) {
        bool known = false;
        // Checked ahead of DEH_AssignField, which would only warn about an unknown name; here a
        // field with no known overflow target fails the patch.
        for (const DehMappingRow *row = FrameOverflowMapping.rows; row->name != nullptr; row++)
            known = known || strcasecmp(row->name, name) == 0;
        if (!known) {
            DEH_ReportError(stream, "Unable to simulate frame overflow: field '%s'", name);
            return;
        }
        DEH_AssignField(stream, &FrameOverflowMapping, &weapon_info[0], name, Number(value));
        return;
    }
    DEH_AssignField(stream, &FrameMapping, context, name, Number(value));
}

// FrameMapping holds no action pointer; DEH_PointerDigest covers the actions. Values written
// through the overflow enter the hash with the weapons.
static void DEH_FrameDigest(SHA1Context *context)
{
    for (int32_t i = 0; i < NUM_STATES; i++)
        DEH_DigestMapping(context, &FrameMapping, &state_table[i]);
}

//
// Misc
//

struct MiscVariable {
    const char *name;
    int32_t    *value;
};

// DEH_MiscDigest feeds the values in this order, so moving a row changes the hash. Monsters
// Infight has no row because its patch numbers 202 and 221 are translated to 0 and 1, not stored.
static const MiscVariable MiscVariables[] = {
    {"Initial Health",    &miscValues.initialHealth},
    {"Initial Bullets",   &miscValues.initialBullets},
    {"Max Health",        &miscValues.maxHealth},
    {"Max Armor",         &miscValues.maxArmor},
    {"Green Armor Class", &miscValues.greenArmorClass},
    {"Blue Armor Class",  &miscValues.blueArmorClass},
    {"Max Soulsphere",    &miscValues.maxSoulsphere},
    {"Soulsphere Health", &miscValues.soulsphereHealth},
    {"Megasphere Health", &miscValues.megasphereHealth},
    {"God Mode Health",   &miscValues.godModeHealth},
    {"KOTR Armor",        &miscValues.kotrArmor},
    {"KOTR Armor Class",  &miscValues.kotrArmorClass},
    {"KOZEP Armor",       &miscValues.kozepArmor},
    {"KOZEP Armor Class", &miscValues.kozepArmorClass},
    {"BFG Cells/Shot",    &miscValues.bfgCellsPerShot},
};

static void *DEH_MiscBegin(DehStream *, char *)
{
    return nullptr;
}

static void DEH_MiscLine(DehStream *stream, char *line, void *)
{
    char *name, *value;
    if (!Assignment(stream, line, &name, &value))
        return;
    int32_t number = Number(value);
    // Handled ahead of the table: a number other than 202 and 221 leaves the setting as it was,
    // with a warning.
    if (strcasecmp(name, "Monsters Infight") == 0) {
        if (number == 202)
            miscValues.monstersInfight = 0;
        else if (number == 221)
            miscValues.monstersInfight = 1;
        else
            DEH_ReportWarning(stream, "Invalid value for 'Monsters Infight': %i", number);
        return;
    }
    for (const MiscVariable &v : MiscVariables)
        if (strcasecmp(name, v.name) == 0) {
            *v.value = number;
            return;
        }
    DEH_ReportWarning(stream, "Unknown Misc variable '%s'", name);
}

static void DEH_MiscDigest(SHA1Context *context)
{
    for (const MiscVariable &v : MiscVariables)
        SHA1_FeedInt32BE(context, (uint32_t)*v.value);
}

//
// Pointer
//

static ActionRoutine builtInActions[NUM_STATES];

// Init hook, run by FirstPatchStep before a patch is read. Pointer lines take actions from this
// copy, so the result does not depend on which states a patch has already changed.
static void DEH_PointerSnapshot()
{
    for (int32_t i = 0; i < NUM_STATES; i++)
        builtInActions[i] = state_table[i].action;
}

static void *DEH_PointerBegin(DehStream *stream, char *line)
{
    int32_t n;
    // The header looks like "Pointer 12 (Frame 34)". The starred conversions are read but neither
    // stored nor counted, so only 34 lands in n and sscanf still returns 1.
    if (!HeaderNumber(stream, line, "Pointer %*i (%*s %i)", 0, NUM_STATES, "Invalid frame number: %i", &n))
        return nullptr;
    return &state_table[n];
}

// Gives the state the action that state v had in the built-in table. If a patch first gives state
// 5 the action of state 9 and then names frame 5 for state 7, state 7 gets the old action of state
// 5.
static void DEH_PointerLine(DehStream *stream, char *line, void *context)
{
    char *name, *value;
    if (context == nullptr || !Assignment(stream, line, &name, &value))
        return;
    if (strcasecmp(name, "Codep frame") != 0) {
        DEH_ReportWarning(stream, "Unknown variable name '%s'", name);
        return;
    }
    int32_t v = Number(value);
    if (v < 0 || v >= NUM_STATES) {
        DEH_ReportWarning(stream, "Invalid state '%i'", v);
        return;
    }
    ((StateRecord *)context)->action = builtInActions[v];
}

// Function addresses can differ between builds and runs, so the hash takes an index instead: the
// first built-in state with the same action. States sharing an action all map to one index, so it
// does not matter which of them a patch named; -1 stands for an action not in the snapshot.
static void DEH_PointerDigest(SHA1Context *context)
{
    for (int32_t i = 0; i < NUM_STATES; i++) {
        int32_t first = -1;
        for (int32_t j = 0; j < NUM_STATES && first < 0; j++)
            if (builtInActions[j] == state_table[i].action)
                first = j;
        SHA1_FeedInt32BE(context, (uint32_t)first);
    }
}

//
// Sound
//

static const DehMapping SoundMapping = {
    &S_effects[0],
    {
        {"Offset",     nullptr,                     -1, 0, DEH_ANY},
        {"Zero/One",   nullptr,                     -1, 0, DEH_ANY},
        {"Value",      &S_effects[0].priority,      4, 0, DEH_ANY},
        {"Zero 1",     nullptr,                     -1, 0, DEH_ANY},   // the link is a reference, not a number
        {"Zero 2",     &S_effects[0].pitch,         4, 0, DEH_ANY},
        {"Zero 3",     &S_effects[0].volumeAdjust,  4, 0, DEH_ANY},
        {"Zero 4",     nullptr,                     -1, 0, DEH_ANY},
        {"Neg. One 1", &S_effects[0].useCount,      4, 0, DEH_ANY},
        {"Neg. One 2", &S_effects[0].lumpNumber,    4, 0, DEH_LUMP},
        {nullptr, nullptr, 0, 0, 0},
    },
};

// Numbers above 106 only draw a warning; the record is still returned and can be changed.
static void *DEH_SoundBegin(DehStream *stream, char *line)
{
    int32_t n;
    if (!HeaderNumber(stream, line, "Sound %i", 0, NUM_SOUND_EFFECTS, "Invalid sound number: %i", &n))
        return nullptr;
    if (n > 106)
        DEH_ReportWarning(stream, "Attempt to modify SFX %i.  This will cause problems in Vanilla dehacked.", n);
    return &S_effects[n];
}

// Rows of SoundMapping with a null field, such as "Offset", make DEH_AssignField warn and write
// nothing, and "Neg. One 2" is held to -1 or an existing lump number.
static void DEH_SoundLine(DehStream *stream, char *line, void *context)
{
    MappedLine(stream, line, context, &SoundMapping);
}

//
// Text
//

// Reads up to length characters raw; the data may end first.
static std::string ReadRaw(DehStream *stream, int32_t length)
{
    // Reading goes through DEH_NextChar, so a carriage return and newline pair counts as one
    // character towards length, and the line number keeps up with newlines inside the text.
    std::string text;
    for (int32_t i = 0; i < length; i++) {
        int c = DEH_NextChar(stream);
        if (c == -1)
            break;
        text += (char)c;
    }
    return text;
}

// The whole work of the section is done here, since the texts follow the header as raw characters
// and may hold blank lines or '=' that the line reader would take for structure. The old text
// comes first and the new one directly after it, with lengths given by the header. For "Text 5 7"
// five characters are read, then seven.
static void *DEH_TextBegin(DehStream *stream, char *line)
{
    int32_t from, to;
    if (sscanf(line, "Text %i %i", &from, &to) != 2 || from < 0 || to < 0) {
        DEH_ReportWarning(stream, "Parse error on section start");
        return nullptr;
    }
    // An over-long text is refused, not written, and the patch goes on; its
    // characters are still read so that its lines are not taken for headers.
    bool tooLong = !deh_allowLongStrings && to > (from | 3);
    // from | 3 rounds the old length up to one less than a multiple of four: from 5 gives 7, so 7
    // new characters pass and 8 are refused; from 8 gives 11.
    if (tooLong)
        DEH_ReportWarning(stream, "Replacement string is longer than the maximum possible in vorn.exe");
    std::string oldText = ReadRaw(stream, from);
    std::string newText = ReadRaw(stream, to);
    // a NUL would cut the pair short in the table; such texts match nothing
    if (!tooLong && oldText.find('\0') == std::string::npos && newText.find('\0') == std::string::npos)
        DEH_SetStringReplacement(oldText.c_str(), newText.c_str());
    return nullptr;
}

// Whatever is left between the texts and the next blank line is swallowed here, so it is not tried
// as a section header.
static void DEH_TextLine(DehStream *, char *, void *)
{
}

//
// Thing
//

#define THING_FIELD(label, field, range) {label, &thing_types[0].field, 4, 0, range}

// All rows are written as 4 bytes, so a field added through THING_FIELD must be 4 bytes wide. The
// row order is also the order of the digest.
static const DehMapping ThingMapping = {
    &thing_types[0],
    {
        THING_FIELD("ID #",               editor_number, DEH_ANY),
        THING_FIELD("Initial frame",      spawn_state,   DEH_STATE),
        THING_FIELD("Hit points",         spawn_health,  DEH_ANY),
        THING_FIELD("First moving frame", see_state,     DEH_STATE),
        THING_FIELD("Alert sound",        see_sound,     DEH_SOUND),
        THING_FIELD("Reaction time",      reaction_time, DEH_ANY),
        THING_FIELD("Attack sound",       attack_sound,  DEH_SOUND),
        THING_FIELD("Injury frame",       pain_state,    DEH_STATE),
        THING_FIELD("Pain chance",        pain_chance,   DEH_ANY),
        THING_FIELD("Pain sound",         pain_sound,    DEH_SOUND),
        THING_FIELD("Close attack frame", melee_state,   DEH_STATE),
        THING_FIELD("Far attack frame",   missile_state, DEH_STATE),
        THING_FIELD("Death frame",        death_state,   DEH_STATE),
        THING_FIELD("Exploding frame",    xdeath_state,  DEH_STATE),
        THING_FIELD("Death sound",        death_sound,   DEH_SOUND),
        THING_FIELD("Speed",              speed,         DEH_ANY),
        THING_FIELD("Width",              radius,        DEH_ANY),
        THING_FIELD("Height",             height,        DEH_ANY),
        THING_FIELD("Mass",               mass,          DEH_ANY),
        THING_FIELD("Missile damage",     damage,        DEH_ANY),
        THING_FIELD("Action sound",       active_sound,  DEH_SOUND),
        THING_FIELD("Bits",               flags,         DEH_ANY),
        THING_FIELD("Respawn frame",      raise_state,   DEH_STATE),
        {nullptr, nullptr, 0, 0, 0},
    },
};

// Patches number things from 1, hence the shift: "Thing 1" is thing_types[0], and "Thing 0"
// becomes -1 and is refused.
static void *DEH_ThingBegin(DehStream *stream, char *line)
{
    int32_t n;
    if (!HeaderNumber(stream, line, "Thing %i", 1, NUM_THING_TYPES, "Invalid thing number: %i", &n))
        return nullptr;
    return &thing_types[n];
}

static void DEH_ThingLine(DehStream *stream, char *line, void *context)
{
    MappedLine(stream, line, context, &ThingMapping);
}

static void DEH_ThingDigest(SHA1Context *context)
{
    for (int32_t i = 0; i < NUM_THING_TYPES; i++)
        DEH_DigestMapping(context, &ThingMapping, &thing_types[i]);
}

//
// Weapon
//

static const DehMapping WeaponMapping = {
    &weapon_info[0],
    {
        {"Ammo type",      &weapon_info[0].ammo,         4, 0, DEH_AMMO},
        {"Deselect frame", &weapon_info[0].raise_state,  4, 0, DEH_STATE},
        {"Select frame",   &weapon_info[0].lower_state,  4, 0, DEH_STATE},
        {"Bobbing frame",  &weapon_info[0].ready_state,  4, 0, DEH_STATE},
        {"Shooting frame", &weapon_info[0].attack_state, 4, 0, DEH_STATE},
        {"Firing frame",   &weapon_info[0].flash_state,  4, 0, DEH_STATE},
        {nullptr, nullptr, 0, 0, 0},
    },
};

// Weapons count from 0, unlike things: "Weapon 0" is weapon_info[0], the record the frame overflow
// also writes.
static void *DEH_WeaponBegin(DehStream *stream, char *line)
{
    int32_t n;
    if (!HeaderNumber(stream, line, "Weapon %i", 0, NUM_WEAPONS, "Invalid weapon number: %i", &n))
        return nullptr;
    return &weapon_info[n];
}

// Go by the mapping, not by the wording of the names: "Deselect frame" sets raise_state and
// "Select frame" sets lower_state.
static void DEH_WeaponLine(DehStream *stream, char *line, void *context)
{
    MappedLine(stream, line, context, &WeaponMapping);
}

static void DEH_WeaponDigest(SHA1Context *context)
{
    for (int32_t i = 0; i < NUM_WEAPONS; i++)
        DEH_DigestMapping(context, &WeaponMapping, &weapon_info[i]);
}

//
// [STRINGS]
//

static void *DEH_StringsBegin(DehStream *stream, char *line)
{
    // The reader matched nine characters without regard to case, so this stricter test can still
    // fail, for "[strings]" or "[STRINGS]x". It only warns: the section stays open and its lines
    // are applied.
    if (strncmp(line, "[STRINGS]", 9) != 0 || (line[9] != '\0' && !isspace((unsigned char)line[9])))
        DEH_ReportWarning(stream, "Parse error on section start");
    return nullptr;
}

// Replacements are keyed by the built-in text, not by name, so the name is first turned into that
// text: "GOTCLIP = Ammo!" replaces "Picked up a clip." with "Ammo!". A name without a built-in
// text is passed over in silence. The value has had its escapes resolved by DEH_NextLine already.
static void DEH_StringsLine(DehStream *stream, char *line, void *)
{
    char *name, *value;
    if (!Assignment(stream, line, &name, &value))
        return;
    const char *text = DEH_BuiltInText(name);
    if (text != nullptr)
        DEH_SetStringReplacement(text, value);
}

//
// The built-in texts of the [STRINGS] names
//

static const DehStringName StringNames[] = {
    {"D_DEVSTR",     "Development mode ON.\n"},
    {"D_CDROM",      "CD-ROM Version: default.cfg from c:\\vorndata\n"},
    {"QUITMSG",      "are you sure you want to quit?"},
    {"LOADNET",      "you can't do load while in a net game!\n\npress a key."},
    {"QLOADNET",     "you can't quickload during a netgame!\n\npress a key."},
    {"QSAVESPOT",    "you haven't picked a quicksave slot yet!\n\npress a key."},
    {"SAVEDEAD",     "you can't save if you aren't playing!\n\npress a key."},
    {"NEWGAME",      "you can't start a new game\nwhile in a network game.\n\npress a key."},
    {"NIGHTMARE",    "are you sure? this skill level\nisn't even remotely fair.\n\npress y or n."},
    {"SWSTRING",     "this is the shareware version of vorn.\n\nyou need to order the entire trilogy.\n\npress a key."},
    {"MSGOFF",       "Messages OFF"},
    {"MSGON",        "Messages ON"},
    {"NETEND",       "you can't end a netgame!\n\npress a key."},
    {"ENDGAME",      "are you sure you want to end the game?\n\npress y or n."},
    {"DETAILHI",     "High detail"},
    {"DETAILLO",     "Low detail"},
    {"GAMMALVL0",    "GAMMA CORRECTION OFF"},
    {"GAMMALVL1",    "GAMMA CORRECTION LEVEL 1"},
    {"GAMMALVL2",    "GAMMA CORRECTION LEVEL 2"},
    {"GAMMALVL3",    "GAMMA CORRECTION LEVEL 3"},
    {"GAMMALVL4",    "GAMMA CORRECTION LEVEL 4"},
    {"EMPTYSTRING",  "empty slot"},
    {"GGSAVED",      "game saved."},
    {"GOTARMOR",     "Picked up the armor."},
    {"GOTMEGA",      "Picked up the MegaArmor!"},
    {"GOTHTHBONUS",  "Picked up a health bonus."},
    {"GOTARMBONUS",  "Picked up an armor bonus."},
    {"GOTSTIM",      "Picked up a stimpack."},
    {"GOTMEDINEED",  "Picked up a medikit that you REALLY need!"},
    {"GOTMEDIKIT",   "Picked up a medikit."},
    {"GOTSUPER",     "Supercharge!"},
    {"GOTBLUECARD",  "Picked up a blue keycard."},
    {"GOTYELWCARD",  "Picked up a yellow keycard."},
    {"GOTREDCARD",   "Picked up a red keycard."},
    {"GOTBLUESKUL",  "Picked up a blue skull key."},
    {"GOTYELWSKUL",  "Picked up a yellow skull key."},
    {"GOTREDSKULL",  "Picked up a red skull key."},
    {"GOTINVUL",     "Invulnerability!"},
    {"GOTBERSERK",   "Berserk!"},
    {"GOTINVIS",     "Partial Invisibility"},
    {"GOTSUIT",      "Radiation Shielding Suit"},
    {"GOTMAP",       "Computer Area Map"},
    {"GOTVISOR",     "Light Amplification Visor"},
    {"GOTMSPHERE",   "MegaSphere!"},
    {"GOTCLIP",      "Picked up a clip."},
    {"GOTCLIPBOX",   "Picked up a box of bullets."},
    {"GOTROCKET",    "Picked up a rocket."},
    {"GOTROCKBOX",   "Picked up a box of rockets."},
    {"GOTCELL",      "Picked up an energy cell."},
    {"GOTCELLBOX",   "Picked up an energy cell pack."},
    {"GOTSHELLS",    "Picked up 4 shotgun shells."},
    {"GOTSHELLBOX",  "Picked up a box of shotgun shells."},
    {"GOTBACKPACK",  "Picked up a backpack full of ammo!"},
    {"GOTBFG9000",   "You got the BFG9000!  Oh, yes."},
    {"GOTCHAINGUN",  "You got the chaingun!"},
    {"GOTCHAINSAW",  "A chainsaw!  Find some meat!"},
    {"GOTLAUNCHER",  "You got the rocket launcher!"},
    {"GOTPLASMA",    "You got the plasma gun!"},
    {"GOTSHOTGUN",   "You got the shotgun!"},
    {"GOTSHOTGUN2",  "You got the super shotgun!"},
    {"PD_BLUEO",     "You need a blue key to activate this object"},
    {"PD_REDO",      "You need a red key to activate this object"},
    {"PD_YELLOWO",   "You need a yellow key to activate this object"},
    {"PD_BLUEK",     "You need a blue key to open this door"},
    {"PD_REDK",      "You need a red key to open this door"},
    {"PD_YELLOWK",   "You need a yellow key to open this door"},
    {"HUSTR_CHATMACRO0", "No"},
    {"HUSTR_CHATMACRO1", "I'm ready to kick butt!"},
    {"HUSTR_CHATMACRO2", "I'm OK."},
    {"HUSTR_CHATMACRO3", "I'm not looking too good!"},
    {"HUSTR_CHATMACRO4", "Help!"},
    {"HUSTR_CHATMACRO5", "You suck!"},
    {"HUSTR_CHATMACRO6", "Next time, scumbag..."},
    {"HUSTR_CHATMACRO7", "Come here!"},
    {"HUSTR_CHATMACRO8", "I'll take care of it."},
    {"HUSTR_CHATMACRO9", "Yes"},
    {"HUSTR_PLRGREEN",  "Green: "},
    {"HUSTR_PLRINDIGO", "Indigo: "},
    {"HUSTR_PLRBROWN",  "Brown: "},
    {"HUSTR_PLRRED",    "Red: "},
    {"AMSTR_FOLLOWON",    "Follow Mode ON"},
    {"AMSTR_FOLLOWOFF",   "Follow Mode OFF"},
    {"AMSTR_GRIDON",      "Grid ON"},
    {"AMSTR_GRIDOFF",     "Grid OFF"},
    {"AMSTR_MARKEDSPOT",  "Marked Spot"},
    {"AMSTR_MARKSCLEARED", "All Marks Cleared"},
    {"STSTR_MUS",         "Music Change"},
    {"STSTR_NOMUS",       "IMPOSSIBLE SELECTION"},
    {"STSTR_WUNON",       "Degreelessness Mode On"},
    {"STSTR_WUNOFF",      "Degreelessness Mode Off"},
    {"STSTR_ZEPADDED",    "Very Happy Ammo Added"},
    {"STSTR_FAADDED",     "Ammo (no keys) Added"},
    {"STSTR_NCON",        "No Clipping Mode ON"},
    {"STSTR_NCOFF",       "No Clipping Mode OFF"},
    {"STSTR_SNAREF",      "inVuln, Str, Inviso, Rad, Allmap, or Lite-amp"},
    {"STSTR_SNAREFX",     "Power-up Toggled"},
    {"STSTR_VYLTAMIR",    "... doesn't suck - ZB"},
    {"STSTR_GAXU",        "Changing Level..."},
    {"BGFLATE1",          "FLOOR4_8"},
    {"BGFLATE2",          "SFLR6_1"},
    {"BGFLATE3",          "MFLR8_4"},
    {"BGFLATE4",          "MFLR8_3"},
    {"BGFLAT06",          "SLIME16"},
    {"BGFLAT11",          "RROCK14"},
    {"BGFLAT20",          "RROCK07"},
    {"BGFLAT30",          "RROCK17"},
    {"BGFLAT15",          "RROCK13"},
    {"BGFLAT31",          "RROCK19"},
    {"BGCASTCALL",        "BOSSBACK"},
    {"CC_ZOMBIE",         "ZOMBIEMAN"},
    {"CC_SHOTGUN",        "SHOTGUN GUY"},
    {"CC_HEAVY",          "HEAVY WEAPON DUDE"},
    {"CC_IMP",            "IMP"},
    {"CC_DEMON",          "DEMON"},
    {"CC_LOST",           "LOST SOUL"},
    {"CC_CACO",           "CACODEMON"},
    {"CC_HELL",           "HELL KNIGHT"},
    {"CC_BARON",          "BARON OF HELL"},
    {"CC_ARACH",          "ARACHNOTRON"},
    {"CC_PAIN",           "PAIN ELEMENTAL"},
    {"CC_REVEN",          "REVENANT"},
    {"CC_MANCU",          "MANCUBUS"},
    {"CC_ARCH",           "ARCH-VILE"},
    {"CC_SPIDER",         "THE SPIDER MASTERMIND"},
    {"CC_CYBER",          "THE CYBERDEMON"},
    {"CC_HERO",           "OUR HERO"},
};

// "E1TEXT".."E4TEXT" the first game's story texts; "C1TEXT".."C6TEXT" and the
// packs' "Q" and "O" forms the later games' six, which the packs share.
static const char *StoryTextFor(const char *name)
{
    char    letter, tail;
    int32_t n;
    if (sscanf(name, "%c%1dTEXT%c", &letter, &n, &tail) != 2 || strlen(name) != 6)
        return nullptr;
    // Names count from 1 and the story texts from 0: "E3TEXT" asks for FIN_StoryText(0, 2), and
    // "C1TEXT", "Q1TEXT" and "O1TEXT" all ask for FIN_StoryText(1, 0).
    if (letter == 'E')
        return FIN_StoryText(0, n - 1);
    if (letter == 'C' || letter == 'Q' || letter == 'O')
        return FIN_StoryText(1, n - 1);
    return nullptr;
}

// "HUSTR_E1M1".. the episode maps, "HUSTR_1".., "QHUSTR_1".., "OHUSTR_1".. the
// 32 maps of each later game; the names stand for the level name tables.
static const char *LevelNameFor(const char *name)
{
    int32_t episode, map, n;
    char    tail;
    // %1d takes a single digit and tail must stay unread: "HUSTR_E1M10" gives map 1 and a tail of
    // '0', so three conversions, and is turned down. "HUSTR_E2M3" gives index (2 - 1) * 9 + 3 - 1
    // = 11.
    if (sscanf(name, "HUSTR_E%1dM%1d%c", &episode, &map, &tail) == 2 && episode >= 1 && episode <= 4
        && map >= 1 && map <= 9)
        return P_EpisodeNameText((episode - 1) * 9 + map - 1, gameVersion == VERSION_GLOAM);
    struct Range { const char *prefix; int32_t first; } ranges[] = {
        {"HUSTR_", 0}, {"QHUSTR_", 32}, {"OHUSTR_", 64},
    };
    for (const Range &r : ranges) {
        size_t len = strlen(r.prefix);
        // A digit must follow directly, since %d alone would also take spaces or a sign.
        if (strncmp(name, r.prefix, len) != 0 || !isdigit((unsigned char)name[len]))
            continue;
        char number[4];
        if (sscanf(name + len, "%d%c", &n, &tail) != 1 || n < 1 || n > 32)
            return nullptr;
        // n is at most 32 here, so two digits and the terminator fit number.
        snprintf(number, sizeof number, "%d", n);
        if (strcmp(number, name + len) != 0)   // "HUSTR_01" names nothing
            return nullptr;
        // "QHUSTR_5" asks for 32 + 5 - 1 = 36, and "OHUSTR_32" for 64 + 32 - 1 = 95, the highest
        // index asked for.
        return P_MapNameText(r.first + n - 1);
    }
    return nullptr;
}

// Tries the fixed table, then the story texts, then the level names; null means none of them knows
// the name. The table comparison is case-sensitive.
const char *DEH_BuiltInText(const char *name)
{
    for (const DehStringName &s : StringNames)
        if (strcmp(s.name, name) == 0)
            return s.text;
    const char *text = StoryTextFor(name);
    return text != nullptr ? text : LevelNameFor(name);
}

//
// The section table
//

const DehSection deh_sections[] = {
    {"Ammo",      nullptr,             DEH_AmmoBegin,    DEH_AmmoLine,    nullptr, DEH_AmmoDigest},
    {"Cheat",     nullptr,             DEH_CheatBegin,   DEH_CheatLine,   nullptr, nullptr},
    {"Frame",     nullptr,             DEH_FrameBegin,   DEH_FrameLine,   nullptr, DEH_FrameDigest},
    {"Misc",      nullptr,             DEH_MiscBegin,    DEH_MiscLine,    nullptr, DEH_MiscDigest},
    {"Pointer",   DEH_PointerSnapshot, DEH_PointerBegin, DEH_PointerLine, nullptr, DEH_PointerDigest},
    {"Sound",     nullptr,             DEH_SoundBegin,   DEH_SoundLine,   nullptr, nullptr},
    {"Text",      nullptr,             DEH_TextBegin,    DEH_TextLine,    nullptr, nullptr},
    {"Thing",     nullptr,             DEH_ThingBegin,   DEH_ThingLine,   nullptr, DEH_ThingDigest},
    {"Weapon",    nullptr,             DEH_WeaponBegin,  DEH_WeaponLine,  nullptr, DEH_WeaponDigest},
    {"[STRINGS]", nullptr,             DEH_StringsBegin, DEH_StringsLine, nullptr, nullptr},
};

// Counted from the table, so a section added to deh_sections is picked up by the reader, the init
// step and the hash.
const int32_t deh_numSections = (int32_t)(sizeof deh_sections / sizeof deh_sections[0]);

//
// Built-in tables, kept for tests
//

static bool           saved = false;
static StateRecord    savedStates[NUM_STATES];
static ThingTypeInfo  savedThings[NUM_THING_TYPES];
static WeaponInfo     savedWeapons[NUM_WEAPONS];
static int32_t        savedPerClip[NUM_AMMO], savedMaxAmmo[NUM_AMMO];
static MiscValues     savedMisc;
static SoundEffectInfo savedSounds[NUM_SOUND_EFFECTS];

// The first call both saves and restores, so it must come while the tables are unpatched; later
// calls copy that saved state back. The snapshot in builtInActions needs no restoring, as nothing
// writes it after the init hook.
void DEH_RestoreBuiltInTables()
{
    if (!saved) {
        memcpy(savedStates, state_table, sizeof savedStates);
        memcpy(savedThings, thing_types, sizeof savedThings);
        memcpy(savedWeapons, weapon_info, sizeof savedWeapons);
        memcpy(savedPerClip, ammo_per_clip, sizeof savedPerClip);
        memcpy(savedMaxAmmo, max_ammo, sizeof savedMaxAmmo);
        memcpy(&savedMisc, &miscValues, sizeof savedMisc);
        memcpy(savedSounds, S_effects, sizeof savedSounds);
        saved = true;
    }
    memcpy(state_table, savedStates, sizeof savedStates);
    memcpy(thing_types, savedThings, sizeof savedThings);
    memcpy(weapon_info, savedWeapons, sizeof savedWeapons);
    memcpy(ammo_per_clip, savedPerClip, sizeof savedPerClip);
    memcpy(max_ammo, savedMaxAmmo, sizeof savedMaxAmmo);
    memcpy(&miscValues, &savedMisc, sizeof savedMisc);
    memcpy(S_effects, savedSounds, sizeof savedSounds);
    // Cheats and texts live in other modules and are put back by their own reset functions.
    DEH_ResetCheatsForTest();
    DEH_ResetForTest();   // the text replacement table
}
