/*
 * Checks the built-in state, thing type, weapon, ammo and sprite name tables against values listed
 * here, against fact files about the game's data, and against the lookups built on them. Small
 * helpers walk the next links between state rows and turn routines, sprites and flags into text,
 * so that the tests can compare a table with a readable listing. Most tests only read the tables.
 * The last ones load small WADs through a fixture or change an editor number, and they share the
 * global tables, game mode, zone and loaded WADs, so each puts back what it changed. A cached
 * lookup has to be flushed after an editor number changes, or it may answer from the old table.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d_items.h"
#include "d_mode.h"
#include "game_facts.h"
#include "info.h"
#include "m_argv.h"
#include "temp_dir.h"
#include "w_wad.h"
#include "wad_writer.h"
#include "z_zone.h"

namespace {

// Pairs a routine with its name as text, so that expectations can be written as words and failures
// print a name instead of a function address.
struct NamedRoutine {
    const char   *name;
    ActionRoutine routine;
};

// One entry for each routine the state table may use. CountsOfTheBuiltInRows holds this list and
// the table together: a routine added to a row needs an entry here, and an entry that no row uses
// fails there.
const NamedRoutine kRoutines[] = {
    {"A_LookForTarget", Obj(A_LookForTarget)},
    {"A_ChaseTarget", Obj(A_ChaseTarget)},
    {"A_TurnToTarget", Obj(A_TurnToTarget)},
    {"A_ZombieShot", Obj(A_ZombieShot)},
    {"A_TripleShot", Obj(A_TripleShot)},
    {"A_RapidShot", Obj(A_RapidShot)},
    {"A_RapidRefire", Obj(A_RapidRefire)},
    {"A_ArachnidRefire", Obj(A_ArachnidRefire)},
    {"A_ArachnotronShot", Obj(A_ArachnotronShot)},
    {"A_ImpAttack", Obj(A_ImpAttack)},
    {"A_DemonBite", Obj(A_DemonBite)},
    {"A_CacodemonAttack", Obj(A_CacodemonAttack)},
    {"A_CyberdemonRocket", Obj(A_CyberdemonRocket)},
    {"A_BaronAttack", Obj(A_BaronAttack)},
    {"A_RevenantMissile", Obj(A_RevenantMissile)},
    {"A_SeekerTrack", Obj(A_SeekerTrack)},
    {"A_RevenantSwing", Obj(A_RevenantSwing)},
    {"A_RevenantPunch", Obj(A_RevenantPunch)},
    {"A_ArchVileChase", Obj(A_ArchVileChase)},
    {"A_ArchVileAttackSound", Obj(A_ArchVileAttackSound)},
    {"A_ArchVileAim", Obj(A_ArchVileAim)},
    {"A_ArchVileBlast", Obj(A_ArchVileBlast)},
    {"A_FlameStartSound", Obj(A_FlameStartSound)},
    {"A_FlameCrackleSound", Obj(A_FlameCrackleSound)},
    {"A_FireFollow", Obj(A_FireFollow)},
    {"A_MancubusRaise", Obj(A_MancubusRaise)},
    {"A_MancubusVolley1", Obj(A_MancubusVolley1)},
    {"A_MancubusVolley2", Obj(A_MancubusVolley2)},
    {"A_MancubusVolley3", Obj(A_MancubusVolley3)},
    {"A_LostSoulCharge", Obj(A_LostSoulCharge)},
    {"A_PainElementalAttack", Obj(A_PainElementalAttack)},
    {"A_PainElementalDie", Obj(A_PainElementalDie)},
    {"A_DeathSound", Obj(A_DeathSound)},
    {"A_GibSound", Obj(A_GibSound)},
    {"A_PainSound", Obj(A_PainSound)},
    {"A_DropCorpse", Obj(A_DropCorpse)},
    {"A_ExplosionBlast", Obj(A_ExplosionBlast)},
    {"A_BossDefeated", Obj(A_BossDefeated)},
    {"A_HangingFigureDie", Obj(A_HangingFigureDie)},
    {"A_HoofStep", Obj(A_HoofStep)},
    {"A_MetalStep", Obj(A_MetalStep)},
    {"A_ArachnotronStep", Obj(A_ArachnotronStep)},
    {"A_PlayerDeathSound", Obj(A_PlayerDeathSound)},
    {"R_BrainAwake", Obj(R_BrainAwake)},
    {"A_BrainSpit", Obj(A_BrainSpit)},
    {"A_CubeSpawnSound", Obj(A_CubeSpawnSound)},
    {"A_CubeFlight", Obj(A_CubeFlight)},
    {"A_BrainPainSound", Obj(A_BrainPainSound)},
    {"A_BrainDeathExplosions", Obj(A_BrainDeathExplosions)},
    {"A_BrainExtraExplosion", Obj(A_BrainExtraExplosion)},
    {"A_BrainDefeated", Obj(A_BrainDefeated)},
    {"A_BfgRaySweep", Obj(A_BfgRaySweep)},
    {"A_WeaponIdle", Wpn(A_WeaponIdle)},
    {"A_HoldFire", Wpn(A_HoldFire)},
    {"A_ReloadAmmoCheck", Wpn(A_ReloadAmmoCheck)},
    {"A_WeaponDown", Wpn(A_WeaponDown)},
    {"A_WeaponUp", Wpn(A_WeaponUp)},
    {"A_FlashOn", Wpn(A_FlashOn)},
    {"A_FistPunch", Wpn(A_FistPunch)},
    {"A_SawCut", Wpn(A_SawCut)},
    {"A_ShootPistol", Wpn(A_ShootPistol)},
    {"A_ShootShotgun", Wpn(A_ShootShotgun)},
    {"A_ShootDoubleShotgun", Wpn(A_ShootDoubleShotgun)},
    {"A_DoubleShotgunOpen", Wpn(A_DoubleShotgunOpen)},
    {"A_DoubleShotgunLoad", Wpn(A_DoubleShotgunLoad)},
    {"A_DoubleShotgunClose", Wpn(A_DoubleShotgunClose)},
    {"A_ShootChaingun", Wpn(A_ShootChaingun)},
    {"A_ShootRocket", Wpn(A_ShootRocket)},
    {"A_ShootPlasma", Wpn(A_ShootPlasma)},
    {"A_ShootBfg", Wpn(A_ShootBfg)},
    {"A_BfgChargeSound", Wpn(A_BfgChargeSound)},
    {"A_LightOff", Wpn(A_LightOff)},
    {"A_LightLow", Wpn(A_LightLow)},
    {"A_LightHigh", Wpn(A_LightHigh)},
};

// Searches kRoutines by comparing routines. A row without a routine gives "none", the same word
// ExpectSequence assumes when its listing names none. A routine missing from the list gives "?",
// which matches no expected name and so fails the comparison at the caller.
std::string RoutineName(const ActionRoutine &routine)
{
    if (!routine)
        return "none";
    for (const NamedRoutine &r : kRoutines)
        if (r.routine == routine)
            return r.name;
    return "?";
}

// Finds a sprite's index by its name, with case counting. An unknown name records a failure but
// does not stop the test. The -1 it returns is no valid index, so the caller's comparison fails as
// well.
int32_t SpriteNamed(const char *name)
{
    for (int32_t i = 0; i < NUM_SPRITES; i++)
        if (strcmp(SpriteNameTable[i], name) == 0)
            return i;
    ADD_FAILURE() << "no sprite " << name;
    return -1;
}

// Rows following the next links from start, until a row repeats or the chain
// reaches a row lasting forever (included).
std::vector<int32_t> Chain(int32_t start)
{
    // Keeps the order of the walk, which callers rely on: back() is the row where it stopped. From
    // 90 the result is 90, 91, 92, 0, since 92 leads to row 0 and that row lasts forever. A start
    // outside the table gives an empty result.
    std::vector<int32_t> out;
    // Without the rows already seen, a looping animation such as 150 to 153 would be walked
    // without end.
    std::set<int32_t> seen;
    for (int32_t r = start; r >= 0 && r < NUM_STATES && !seen.count(r); r = state_table[r].next_state) {
        out.push_back(r);
        seen.insert(r);
        // Tested after the row is stored, so the forever row itself is part of the result. Its
        // next link is not followed.
        if (state_table[r].tics == -1)
            break;
    }
    return out;
}

// The start counts as reached too. The walk takes next links only, so a row that a routine jumps
// to by itself is not found this way.
bool ChainReaches(int32_t start, int32_t row)
{
    for (int32_t r : Chain(start))
        if (r == row)
            return true;
    return false;
}

// Guards the size and make-up of the table as a whole. A row lost, added or stripped of its
// routine changes one of the totals even if no other test names that row.
TEST(StateTable, CountsOfTheBuiltInRows)
{
    int32_t with_action = 0;
    std::vector<ActionRoutine> distinct;
    for (const StateRecord &st : state_table) {
        EXPECT_EQ(st.misc1, 0);
        EXPECT_EQ(st.misc2, 0);
        // A routine is held either for a map object or for a weapon sprite, and a row with both
        // would be ambiguous.
        EXPECT_FALSE(st.action.object && st.action.weapon);
        if (!st.action)
            continue;
        with_action++;
        bool known = false;
        // Plain linear search, as the routines are only compared for equality. With 74 distinct
        // ones the cost does not matter.
        for (const ActionRoutine &d : distinct)
            known = known || d == st.action;
        if (!known)
            distinct.push_back(st.action);
    }
    EXPECT_EQ(NUM_STATES, 967);
    EXPECT_EQ(with_action, 448);
    EXPECT_EQ(distinct.size(), 74u);
    // The other half of the count: kRoutines has 74 entries and the table 74 distinct routines, so
    // if each entry is in use, no row runs a routine that the list lacks.
    for (const NamedRoutine &r : kRoutines) {
        bool used = false;
        for (const ActionRoutine &d : distinct)
            used = used || d == r.routine;
        EXPECT_TRUE(used) << r.name << " is in no row";
    }
}

// Proves that no animation leaves the table or spins without time passing. Starting from each row
// in turn also covers rows that only a routine or a thing type leads to.
TEST(StateTable, EveryChainEndsInALoopAForeverRowOrTheNullState)
{
    for (int32_t i = 0; i < NUM_STATES; i++) {
        std::vector<int32_t> chain = Chain(i);
        // The chain holds at least row i, because i is within the table, so back() is valid.
        int32_t last = chain.back();
        // Chain quietly stops at a next link outside the table. This is where such a link is
        // noticed, before it is taken for the start of a loop.
        ASSERT_GE(state_table[last].next_state, 0) << "row " << last;
        ASSERT_LT(state_table[last].next_state, NUM_STATES) << "row " << last;
        if (state_table[last].tics == -1)
            continue;   // a forever row, row 0 among them
        // Otherwise the chain runs into a loop, which must take time.
        int32_t back = state_table[last].next_state, tics = 0;
        // The loop begins at the row that the last one leads back to, and rows before it are only
        // a lead-in. From row 5 the chain is 5, 6, 7, 8, 9, 2, and row 2 leads to itself: the tics
        // of 5 to 9 are left out and the sum is the 1 tic of row 2.
        bool in_loop = false;
        for (int32_t r : chain) {
            in_loop = in_loop || r == back;
            if (in_loop)
                tics += state_table[r].tics;
        }
        EXPECT_TRUE(in_loop) << "row " << i;
        // Single rows of zero tics are allowed, such as row 54, but a loop made of nothing else
        // would never let time advance.
        EXPECT_GT(tics, 0) << "row " << i << " runs into a loop of zero-tic rows";
    }
    // Row 0 is the end that many sequences lead to. Chain relies on it lasting forever to stop
    // there.
    EXPECT_EQ(state_table[0].tics, -1);
}

// A routine of the wrong kind would be run with the wrong sort of owner, so the split is checked
// row by row. Rows without a routine pass on either side.
TEST(StateTable, WeaponSpritesAndMapObjectsKeepTheirKindsOfRoutine)
{
    // Rows 1-89 run on weapon sprites; every other row on map objects.
    for (int32_t i = 0; i < NUM_STATES; i++) {
        // The weapon rows end with the second flash row of weapon 6, row 89. Row 90 starts the
        // BLUD animation, and row 0 belongs to the other side.
        if (i >= 1 && i <= 89) {
            EXPECT_EQ(state_table[i].action.object, nullptr) << "row " << i;
        } else {
            EXPECT_EQ(state_table[i].action.weapon, nullptr) << "row " << i;
        }
    }
}

// One weapon sequence as listed: "row letter [bright] tics [routine] [-> next]; ...".
void ExpectSequence(const char *sprite, const char *text)
{
    // Reads the listing item by item and compares each with its row. From "17 A bright 7
    // A_LightLow -> 1" come row 17, frame A with the bright flag, 7 tics, the routine and next row
    // 1. A blank item, as after a closing "; ", would leave no number to read and make std::stoi
    // throw.
    std::stringstream all(text);
    std::string item;
    while (std::getline(all, item, ';')) {
        std::stringstream in(item);
        int32_t row = 0, tics = 0, next = -1;
        std::string letter, word;
        in >> row >> letter >> word;
        // The third word is either "bright" or already the tics, so it is read as text first and
        // turned into a number only once that is known.
        bool bright = word == "bright";
        if (bright)
            in >> word;
        tics = std::stoi(word);
        std::string routine = "none";
        // The rest is optional: a routine name, an arrow with its target, both or neither. Any
        // word other than the arrow is taken for the routine.
        while (in >> word) {
            if (word == "->")
                in >> next;
            else
                routine = word;
        }
        // Without an arrow the sequence runs on to the following row, so "5 B 4" expects 6 as the
        // next one. The start value -1 marks a missing arrow, since 0 is a real target.
        if (next < 0)
            next = row + 1;
        const StateRecord &st = state_table[row];
        // Adds the listing item to the failure text, as the checks below do not say which row they
        // are about.
        SCOPED_TRACE(item);
        EXPECT_EQ(st.sprite, SpriteNamed(sprite));
        // Letters count from A as 0, so J gives 9. The bright flag shares the field with the frame
        // number and is joined with an or.
        EXPECT_EQ(st.frame, (letter[0] - 'A') | (bright ? FRAME_FULL_BRIGHT : 0));
        EXPECT_EQ(st.tics, tics);
        EXPECT_EQ(RoutineName(st.action), routine);
        EXPECT_EQ(st.next_state, next);
    }
}

TEST(StateTable, WeaponRowsAsListed)
{
    struct Case { const char *sprite, *attack, *flash_sprite, *flash; } cases[] = {
        {"PUNG", "5 B 4; 6 C 4 A_FistPunch; 7 D 5; 8 C 4; 9 B 5 A_HoldFire -> 2", nullptr, nullptr},
        {"PISG", "13 A 4; 14 B 6 A_ShootPistol; 15 C 4; 16 B 5 A_HoldFire -> 10", "PISF", "17 A bright 7 A_LightLow -> 1"},
        {"SHTG", "21 A 3; 22 A 7 A_ShootShotgun; 23 B 5; 24 C 5; 25 D 4; 26 C 5; 27 B 5; 28 A 3; 29 A 7 A_HoldFire -> 18",
         "SHTF", "30 A bright 4 A_LightLow; 31 B bright 3 A_LightHigh -> 1"},
        {"SHT2", "35 A 3; 36 A 7 A_ShootDoubleShotgun; 37 B 7; 38 C 7 A_ReloadAmmoCheck; 39 D 7 A_DoubleShotgunOpen; "
                 "40 E 7; 41 F 7 A_DoubleShotgunLoad; 42 G 6; 43 H 6 A_DoubleShotgunClose; 44 A 5 A_HoldFire -> 32; "
                 "45 B 7; 46 A 3 -> 33",
         "SHT2", "47 I bright 5 A_LightLow; 48 J bright 4 A_LightHigh -> 1"},
        {"CHGG", "52 A 4 A_ShootChaingun; 53 B 4 A_ShootChaingun; 54 B 0 A_HoldFire -> 49",
         "CHGF", "55 A bright 5 A_LightLow -> 1; 56 B bright 5 A_LightHigh -> 1"},
        {"MISG", "60 B 8 A_FlashOn; 61 B 12 A_ShootRocket; 62 B 0 A_HoldFire -> 57",
         "MISF", "63 A bright 3 A_LightLow; 64 B bright 4; 65 C bright 4 A_LightHigh; 66 D bright 4 A_LightHigh -> 1"},
        {"SAWG", "71 A 4 A_SawCut; 72 B 4 A_SawCut; 73 B 0 A_HoldFire -> 67", nullptr, nullptr},
        {"PLSG", "77 A 3 A_ShootPlasma; 78 B 20 A_HoldFire -> 74",
         "PLSF", "79 A bright 4 A_LightLow -> 1; 80 B bright 4 A_LightLow -> 1"},
        {"BFGG", "84 A 20 A_BfgChargeSound; 85 B 10 A_FlashOn; 86 B 10 A_ShootBfg; 87 B 20 A_HoldFire -> 81",
         "BFGF", "88 A bright 11 A_LightLow; 89 B bright 6 A_LightHigh -> 1"},
    };
    for (const Case &c : cases) {
        ExpectSequence(c.sprite, c.attack);
        if (c.flash)
            ExpectSequence(c.flash_sprite, c.flash);
    }
    // The flash sequences above lead to row 1, which runs A_LightOff for 0 tics and goes on to row
    // 0. A change to this row would therefore touch the end of every listed flash.
    ExpectSequence("SHTG", "1 E 0 A_LightOff -> 0");
    // SAWG is listed by hand because it differs from the other weapons: its ready state swings
    // between two rows of 4 tics, and its lower and raise rows show frame C rather than A.
    ExpectSequence("SAWG", "67 C 4 A_WeaponIdle; 68 D 4 A_WeaponIdle -> 67; 69 C 1 A_WeaponDown -> 69; 70 C 1 A_WeaponUp -> 70");
    // Every other ready, lower and raise state: frame A, 1 tic, looping on itself.
    for (int32_t w = 0; w < NUM_WEAPONS; w++) {
        if (w == WP_CHAINSAW)
            continue;
        const WeaponInfo &wi = weapon_info[w];
        // Pairs each state number from the weapon table with the routine it must run, so the
        // weapon table and the state table are checked against each other. Swapping the lower and
        // raise numbers of a weapon would fail here.
        struct { int32_t row; const char *routine; } own[] = {
            {wi.ready_state, "A_WeaponIdle"}, {wi.lower_state, "A_WeaponDown"}, {wi.raise_state, "A_WeaponUp"}};
        for (auto &o : own) {
            const StateRecord &st = state_table[o.row];
            SCOPED_TRACE("weapon " + std::to_string(w) + " row " + std::to_string(o.row));
            // The sprite expected is that of the weapon's own attack row, which the listing above
            // has already tied to a name.
            EXPECT_EQ(st.sprite, state_table[wi.attack_state].sprite);
            EXPECT_EQ(st.frame, 0);
            EXPECT_EQ(st.tics, 1);
            EXPECT_EQ(RoutineName(st.action), o.routine);
            EXPECT_EQ(st.next_state, o.row);
        }
    }
}

// Pins rows by number, because other code uses those numbers directly. Moving such a row would
// still compile but show the wrong animation.
TEST(StateTable, RowsNamedByThePlayCode)
{
    // Three short animations end in row 0 or a loop: 90 to 92 run through frames 2, 1, 0 and end,
    // 93 to 96 end after four frames, and 150 to 153 repeat. Row 149 is the standing row that
    // lasts forever.
    struct Case { int32_t row, sprite, frame, tics, next; } cases[] = {
        {0, 0, 0, -1, 0},         {90, 16, 2, 8, 91},       {91, 16, 1, 8, 92},       {92, 16, 0, 8, 0},
        {93, 17, 0x8000, 4, 94},  {94, 17, 1, 4, 95},       {95, 17, 2, 4, 96},       {96, 17, 3, 4, 0},
        {149, 28, 0, -1, 0},      {150, 28, 0, 4, 151},     {151, 28, 1, 4, 152},     {152, 28, 2, 4, 153},
        {153, 28, 3, 4, 150},
    };
    for (const Case &c : cases) {
        const StateRecord &st = state_table[c.row];
        EXPECT_EQ(st.sprite, c.sprite) << "row " << c.row;
        EXPECT_EQ(st.frame, c.frame) << "row " << c.row;
        EXPECT_EQ(st.tics, c.tics) << "row " << c.row;
        EXPECT_EQ(st.next_state, c.next) << "row " << c.row;
        EXPECT_FALSE(st.action) << "row " << c.row;
    }
    // The cases use bare sprite numbers, so these lines tie the numbers to names and catch a
    // sprite table that has shifted.
    EXPECT_EQ(SpriteNameTable[16], std::string("BLUD"));
    EXPECT_EQ(SpriteNameTable[17], std::string("PUFF"));
    EXPECT_EQ(SpriteNameTable[28], std::string("PLAY"));
}

// Covers rows and relations that several parts of the game count on at once. Mostly it asks
// whether one row can be reached from another, so tics and frames along the way may change without
// failing.
TEST(StateTable, RowsNamedByOtherParts)
{
    // The player's attack rows, which the weapon routines and the cast use.
    EXPECT_EQ(state_table[154].sprite, SPR_PLAY);
    EXPECT_EQ(state_table[155].sprite, SPR_PLAY);
    EXPECT_EQ(thing_types[MT_PLAYER].missile_state, 154);
    EXPECT_TRUE(ChainReaches(155, 149));

    // The arch-vile's heal state leads back to its walk.
    EXPECT_EQ(state_table[266].sprite, SPR_VILE);
    EXPECT_TRUE(ChainReaches(266, thing_types[MT_ARCHVILE].see_state));

    // Rows 477-489: the demon's walk, bite and pain, which the fast option speeds up.
    for (int32_t r = 477; r <= 489; r++)
        EXPECT_EQ(state_table[r].sprite, SPR_SARG) << "row " << r;
    const ThingTypeInfo &demon = thing_types[MT_DEMON];
    // The range check above proves that 477 to 489 belong to SPR_SARG. This one proves that the
    // demon's three sequences also start inside that range, so neither side can move alone.
    for (int32_t r : {demon.see_state, demon.melee_state, demon.pain_state}) {
        EXPECT_GE(r, 477);
        EXPECT_LE(r, 489);
    }

    // The kill-all cheat runs the pain elemental's death routine itself and
    // then enters 719: the row after that routine in its death.
    std::vector<int32_t> death = Chain(thing_types[MT_PAIN_ELEMENTAL].death_state);
    // Remembers whether the row just passed ran the routine. The test for 719 comes before the
    // update, so it looks at the row before 719 and not at 719 itself. Since Chain gives each row
    // once, the answer can be set only once.
    bool after_routine = false, found = false;
    for (int32_t r : death) {
        if (r == 719)
            found = after_routine;
        after_routine = state_table[r].action == Obj(A_PainElementalDie);
    }
    EXPECT_TRUE(found);

    // The rockets of the brain's death start in 799 and bring more explosions.
    EXPECT_EQ(state_table[799].sprite, SPR_MISL);
    bool extra = false;
    for (int32_t r : Chain(799))
        extra = extra || state_table[r].action == Obj(A_BrainExtraExplosion);
    EXPECT_TRUE(extra);

    // Crushed remains lie there for good.
    EXPECT_EQ(state_table[895].tics, -1);
    // The row leads to itself as well as lasting forever, so following its next link would not
    // change what is shown either.
    EXPECT_EQ(state_table[895].next_state, 895);

    // The cast's attack sounds: the rows the attack of each cast member reaches.
    struct Cast { int32_t type; std::vector<int32_t> rows; } cast[] = {
        {MT_PLAYER, {154}},          {MT_ZOMBIEMAN, {185}},         {MT_SHOTGUN_GUY, {218}},
        {MT_ARCHVILE, {256}},        {MT_REVENANT, {336, 338, 340}}, {MT_MANCUBUS, {377, 380, 383}},
        {MT_HEAVY_DUDE, {417, 418, 419}}, {MT_IMP, {454}},          {MT_DEMON, {486}},
        {MT_CACODEMON, {505}},       {MT_BARON, {538}},             {MT_HELL_KNIGHT, {567}},
        {MT_LOST_SOUL, {590}},       {MT_SPIDER_MASTERMIND, {616, 617}}, {MT_ARACHNOTRON, {648}},
        {MT_CYBERDEMON, {685, 687, 689}}, {MT_PAIN_ELEMENTAL, {710}},
    };
    for (const Cast &c : cast) {
        const ThingTypeInfo &t = thing_types[c.type];
        // The attack may sit in the missile or the melee sequence, and either is enough. A missile
        // state of 0 gives the chain of row 0 alone, which holds none of the rows listed, so the
        // melee sequence decides.
        for (int32_t row : c.rows)
            EXPECT_TRUE(ChainReaches(t.missile_state, row) || (t.melee_state && ChainReaches(t.melee_state, row)))
                << "type " << c.type << " row " << row;
    }
}

TEST(StateTable, RoutinesSitWhereTheirOwnersNeedThem)
{
    // These are the rows of the cast table in the test before, except 154, 419 and 486. That test
    // shows they can be reached, this one that they run the expected routine.
    struct Case { int32_t row; const char *routine; } cases[] = {
        {185, "A_ZombieShot"}, {218, "A_TripleShot"}, {256, "A_ArchVileAttackSound"}, {336, "A_RevenantSwing"},
        {338, "A_RevenantPunch"}, {340, "A_RevenantMissile"}, {377, "A_MancubusVolley1"}, {380, "A_MancubusVolley2"},
        {383, "A_MancubusVolley3"}, {417, "A_RapidShot"}, {418, "A_RapidShot"}, {454, "A_ImpAttack"},
        {505, "A_CacodemonAttack"}, {538, "A_BaronAttack"}, {567, "A_BaronAttack"}, {590, "A_LostSoulCharge"},
        {616, "A_TripleShot"}, {617, "A_TripleShot"}, {648, "A_ArachnotronShot"}, {685, "A_CyberdemonRocket"},
        {687, "A_CyberdemonRocket"}, {689, "A_CyberdemonRocket"}, {710, "A_PainElementalAttack"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RoutineName(state_table[c.row].action), c.routine) << "row " << c.row;

    // Idle monsters look, walking ones chase.
    const ActionRoutine chasers[] = {Obj(A_ChaseTarget), Obj(A_ArchVileChase), Obj(A_HoofStep), Obj(A_MetalStep),
                                     Obj(A_ArachnotronStep)};
    // Relies on the order of the type numbers: the range starts at MT_ZOMBIEMAN, and types in it
    // that cannot be shot or have no see state are skipped below.
    for (int32_t t = MT_ZOMBIEMAN; t <= MT_SOLDIER; t++) {
        const ThingTypeInfo &info = thing_types[t];
        if (!(info.flags & MF_SHOOTABLE) || info.see_state == 0)
            continue;   // the missiles and the fire among them
        EXPECT_EQ(state_table[info.spawn_state].action, Obj(A_LookForTarget)) << "type " << t;
        bool chases = false;
        for (const ActionRoutine &a : chasers)
            chases = chases || state_table[info.see_state].action == a;
        EXPECT_TRUE(chases) << "type " << t;
    }
    // The cube shooter looks for a target like the others, but its see state runs R_BrainAwake,
    // which is not among the chasers, so it is checked apart from the loop.
    EXPECT_EQ(state_table[thing_types[MT_CUBE_SHOOTER].spawn_state].action, Obj(A_LookForTarget));
    EXPECT_EQ(state_table[thing_types[MT_CUBE_SHOOTER].see_state].action, Obj(R_BrainAwake));
}

TEST(ThingTypes, EditorNumbersInOrder)
{
    // The position in the list is the row of the type, and -1 means the type has no editor number.
    // Too many entries would not compile. Too few would be filled up with 0 and fail, as no row is
    // expected to have number 0.
    const int32_t expected[NUM_THING_TYPES] = {
        -1, 3004, 9, 64, -1, 66, -1, -1, 67, -1, 65, 3001, 3002, 58, 3005, 3003, -1, 69, 3006, 7, 68, 16, 71, 84, 72,
        88, 89, 87, -1, -1, 2035, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 14, -1, 2018, 2019, 2014, 2015, 5, 13, 6, 39,
        38, 40, 2011, 2012, 2013, 2022, 2023, 2024, 2025, 2026, 2045, 83, 2007, 2048, 2010, 2046, 2047, 17, 2008, 2049,
        8, 2006, 2002, 2005, 2003, 2004, 2001, 82, 85, 86, 2028, 30, 31, 32, 33, 37, 36, 41, 42, 43, 44, 45, 46, 55, 56,
        57, 47, 48, 34, 35, 49, 50, 51, 52, 53, 59, 60, 61, 62, 63, 22, 15, 18, 21, 23, 20, 19, 10, 12, 28, 24, 27, 29,
        25, 26, 54, 70, 73, 74, 75, 76, 77, 78, 79, 80, 81};
    for (int32_t i = 0; i < NUM_THING_TYPES; i++)
        EXPECT_EQ(thing_types[i].editor_number, expected[i]) << "row " << i;
}

// Spot checks on values where a slip would be felt in play. Lengths and speeds are fixed-point
// numbers with 16 fraction bits, so the radius 0x100000 is 16 units.
TEST(ThingTypes, TellingValues)
{
    const ThingTypeInfo &player = thing_types[MT_PLAYER];
    EXPECT_EQ(player.spawn_state, 149);
    EXPECT_EQ(player.spawn_health, 100);
    EXPECT_EQ(player.radius, 0x100000);
    EXPECT_EQ(player.height, 56 << 16);
    EXPECT_EQ(player.flags, 0x2000C06);
    EXPECT_EQ(65536000 / player.mass, 10 << 16);   // the vile-bomb lift: 10 units for mass 100

    // A spawn of -1 means that only the flags are checked for that type.
    struct Case { int32_t type, spawn, flags; } cases[] = {
        {18, -1, 0x4206}, {37, 93, 0x210}, {38, 90, 0x10}, {39, 130, 0x210}, {40, 142, 0x210},
        {56, -1, 0x800001}, {58, -1, 0x800001},
    };
    for (const Case &c : cases) {
        if (c.spawn >= 0) {
            EXPECT_EQ(thing_types[c.type].spawn_state, c.spawn) << "type " << c.type;
        }
        EXPECT_EQ(thing_types[c.type].flags, c.flags) << "type " << c.type;
    }
    EXPECT_EQ(thing_types[18].editor_number, 3006);
    EXPECT_EQ(thing_types[22].editor_number, 71);
    // Type 18 stays out of the kill count, so in ClassCodes it can get its monster letter only
    // through being shootable and having a see state.
    EXPECT_EQ(thing_types[18].flags & MF_COUNT_KILL, 0);
    // The monster missiles that the fast option speeds up.
    EXPECT_EQ(thing_types[MT_BARON_SHOT].speed, 15 << 16);
    EXPECT_EQ(thing_types[MT_IMP_SHOT].speed, 10 << 16);
    EXPECT_EQ(thing_types[MT_CACODEMON_SHOT].speed, 10 << 16);
}

// Checks that each state a type names exists and suits its purpose. For states other than spawn, 0
// is accepted and stands for having none.
TEST(ThingTypes, StatesAndSpritesFitTheirRoles)
{
    for (int32_t i = 0; i < NUM_THING_TYPES; i++) {
        const ThingTypeInfo &t = thing_types[i];
        for (int32_t s : {t.spawn_state, t.see_state, t.pain_state, t.melee_state, t.missile_state, t.death_state,
                          t.xdeath_state, t.raise_state}) {
            EXPECT_GE(s, 0) << "type " << i;
            EXPECT_LT(s, NUM_STATES) << "type " << i;
        }
        // Row 0 is the null state, so a type spawning in it would have nothing to show.
        EXPECT_NE(t.spawn_state, 0) << "type " << i;
        // Only the player picks things up.
        EXPECT_EQ((t.flags & MF_PICK_UP) != 0, i == MT_PLAYER) << "type " << i;
    }

    // Every special item shows a sprite that has a pickup rule.
    const char *pickups[] = {"ARM1", "ARM2", "BON1", "BON2", "BKEY", "YKEY", "RKEY", "BSKU", "YSKU", "RSKU", "STIM",
                             "MEDI", "SOUL", "PINV", "PSTR", "PINS", "MEGA", "SUIT", "PMAP", "PVIS", "CLIP", "AMMO",
                             "ROCK", "BROK", "CELL", "CELP", "SHEL", "SBOX", "BPAK", "BFUG", "MGUN", "CSAW", "LAUN",
                             "PLAS", "SHOT", "SGN2"};
    std::set<int32_t> pickup_sprites;
    // If a name were missing from the sprite table, the -1 put into the set would also fail the
    // comparison of the two sets at the end.
    for (const char *p : pickups)
        pickup_sprites.insert(SpriteNamed(p));
    std::set<int32_t> special_sprites;
    for (int32_t i = 0; i < NUM_THING_TYPES; i++) {
        if (!(thing_types[i].flags & MF_SPECIAL))
            continue;
        int32_t sprite = state_table[thing_types[i].spawn_state].sprite;
        EXPECT_TRUE(pickup_sprites.count(sprite)) << "type " << i;
        special_sprites.insert(sprite);
    }
    // Works in the direction the loop does not: each pickup sprite must be shown by at least one
    // special type, so a pickup that no type shows any more is caught.
    EXPECT_EQ(special_sprites, pickup_sprites);

    // The drops of killed monsters.
    EXPECT_EQ(state_table[thing_types[63].spawn_state].sprite, SpriteNamed("CLIP"));
    EXPECT_EQ(state_table[thing_types[73].spawn_state].sprite, SpriteNamed("MGUN"));
    EXPECT_EQ(state_table[thing_types[77].spawn_state].sprite, SpriteNamed("SHOT"));

    // The hanging figure (editor number 72) is drawn with sprite 52.
    EXPECT_EQ(thing_types[MT_HANGING_FIGURE].editor_number, 72);
    // The spawn and death rows share one sprite slot, whose name is settled only once an IWAD is
    // loaded. A death row on another sprite would not follow that name.
    for (int32_t r : Chain(thing_types[MT_HANGING_FIGURE].death_state))
        EXPECT_EQ(state_table[r].sprite, SPR_HANGING_FIGURE) << "row " << r;
    EXPECT_EQ(state_table[thing_types[MT_HANGING_FIGURE].spawn_state].sprite, SPR_HANGING_FIGURE);

    // The cast parade needs each member's walk, death and an attack.
    for (int32_t t : {1, 2, 10, 11, 12, 18, 14, 17, 15, 20, 22, 5, 8, 3, 19, 21, 0}) {
        EXPECT_NE(thing_types[t].see_state, 0) << "type " << t;
        EXPECT_NE(thing_types[t].death_state, 0) << "type " << t;
        // Joining both numbers with an or gives 0 only if both are 0, so one kind of attack is
        // enough.
        EXPECT_NE(thing_types[t].missile_state | thing_types[t].melee_state, 0) << "type " << t;
    }
}

TEST(WeaponTables, AsListed)
{
    // The numbers in a row are ammo, raise, lower, ready, attack and flash. Weapon 1 reads {0, 12,
    // 11, 10, 13, 17}: it attacks from 13, and row 16 at the end of that attack returns to its
    // ready row 10. A flash of 0 means none, as for weapons 0 and 7.
    const WeaponInfo expected[NUM_WEAPONS] = {
        {5, 4, 3, 2, 5, 0},       {0, 12, 11, 10, 13, 17}, {1, 20, 19, 18, 21, 30},
        {0, 51, 50, 49, 52, 55},  {3, 59, 58, 57, 60, 63}, {2, 76, 75, 74, 77, 79},
        {2, 83, 82, 81, 84, 88},  {5, 70, 69, 67, 71, 0},  {1, 34, 33, 32, 35, 47},
    };
    for (int32_t w = 0; w < NUM_WEAPONS; w++) {
        const WeaponInfo &a = weapon_info[w], &e = expected[w];
        EXPECT_EQ(a.ammo, e.ammo) << "weapon " << w;
        EXPECT_EQ(a.raise_state, e.raise_state) << "weapon " << w;
        EXPECT_EQ(a.lower_state, e.lower_state) << "weapon " << w;
        EXPECT_EQ(a.ready_state, e.ready_state) << "weapon " << w;
        EXPECT_EQ(a.attack_state, e.attack_state) << "weapon " << w;
        EXPECT_EQ(a.flash_state, e.flash_state) << "weapon " << w;
    }
    // Indexed by the ammo number used in the weapon table: ammo 0, which weapons 1 and 3 use,
    // comes 10 to a clip, with 200 the most that can be held.
    const int32_t clip[NUM_AMMO] = {10, 4, 20, 1}, most[NUM_AMMO] = {200, 50, 300, 50};
    for (int32_t a = 0; a < NUM_AMMO; a++) {
        EXPECT_EQ(ammo_per_clip[a], clip[a]);
        EXPECT_EQ(max_ammo[a], most[a]);
    }
}

TEST(SpriteNames, InIndexOrder)
{
    // The order matters, because states refer to sprites by index. The dash holds place 52, whose
    // name depends on the IWAD: it is counted, but its name is not compared, so the names after it
    // keep their right numbers.
    const char *listed =
        "TROO SHTG PUNG PISG PISF SHTF SHT2 CHGG CHGF MISG MISF SAWG PLSG PLSF BFGG BFGF BLUD PUFF BAL1 BAL2 PLSS PLSE "
        "MISL BFS1 BFE1 BFE2 TFOG IFOG PLAY POSS SPOS VILE FIRE FATB FBXP SKEL MANF FATT CPOS SARG HEAD BAL7 BOSS BOS2 "
        "SKUL SPID BSPI APLS APBX CYBR PAIN SSWV - BBRN BOSF ARM1 ARM2 BAR1 BEXP FCAN BON1 BON2 BKEY RKEY YKEY BSKU "
        "RSKU YSKU STIM MEDI SOUL PINV PSTR PINS MEGA SUIT PMAP PVIS CLIP AMMO ROCK BROK CELL CELP SHEL SBOX BPAK BFUG "
        "MGUN CSAW LAUN PLAS SHOT SGN2 COLU SMT2 GOR1 POL2 POL5 POL4 POL3 POL1 POL6 GOR2 GOR3 GOR4 GOR5 SMIT COL1 COL2 "
        "COL3 COL4 CAND CBRA COL6 TRE1 TRE2 ELEC CEYE FSKU COL5 TBLU TGRN TRED SMBT SMGT SMRT HDB1 HDB2 HDB3 HDB4 HDB5 "
        "HDB6 POB1 POB2 BRS1 TLMP TLP2";
    std::stringstream in(listed);
    std::string name;
    int32_t i = 0;
    while (in >> name) {
        ASSERT_LT(i, NUM_SPRITES);
        ASSERT_NE(SpriteNameTable[i], nullptr) << i;
        if (name != "-") {
            EXPECT_EQ(SpriteNameTable[i], name) << "sprite " << i;
        }
        i++;
    }
    EXPECT_EQ(i, 138);
    // The table closes with a null pointer after its last name, so code can walk it without
    // knowing the count.
    EXPECT_EQ(SpriteNameTable[138], nullptr);
    // Every row shows a sprite of the table.
    for (const StateRecord &st : state_table) {
        EXPECT_GE(st.sprite, 0);
        EXPECT_LT(st.sprite, NUM_SPRITES);
    }
}

// ---- Against the facts of the game's real data ----

// The class codes a thing type's flags give: M monster, O solid obstacle, P pickup, A counted
// item, ^ hangs from the ceiling or floats; "-" for none.
std::string ClassCodes(const ThingTypeInfo &t)
{
    // Letters are added in a fixed order, for example "MO" for a solid monster. The facts may
    // order theirs differently, so both sides go through Sorted before they are compared.
    std::string codes;
    // Being counted as a kill is not enough to tell a monster, since some monsters are left out of
    // the count. Those are known by being shootable and having a see state, which keeps shootable
    // objects without one from being called monsters.
    if ((t.flags & MF_COUNT_KILL) || ((t.flags & MF_SHOOTABLE) && t.see_state != 0))
        codes += 'M';
    if (t.flags & MF_SOLID)
        codes += 'O';
    if (t.flags & MF_SPECIAL)
        codes += 'P';
    if (t.flags & MF_COUNT_ITEM)
        codes += 'A';
    if (t.flags & (MF_SPAWN_ON_CEILING | MF_FLOAT))
        codes += '^';
    return codes.empty() ? "-" : codes;
}

// The highest row with the editor number, as a map's things find theirs; NUM_THING_TYPES for none.
int32_t RowOf(int32_t editor_number)
{
    // Searching from the top makes the first hit the highest row. It must be given a real editor
    // number: -1 would match a row that has none, whereas P_ThingTypeForEditorNumber answers 137
    // for it.
    for (int32_t r = NUM_THING_TYPES - 1; r >= 0; r--)
        if (thing_types[r].editor_number == editor_number)
            return r;
    return NUM_THING_TYPES;
}

// Takes a copy, so the caller's string keeps its order.
std::string Sorted(std::string s)
{
    std::sort(s.begin(), s.end());
    return s;
}

// Frame letters of the spawn animation: the rows from the spawn state until one repeats, lasts
// forever or removes the thing. Rows of no tics are never shown.
std::string SpawnFrames(int32_t start)
{
    std::string letters;
    std::set<int32_t> seen;
    // Unlike Chain, this stops before row 0, where the thing is removed and nothing is drawn.
    // Starting from 90 would give "CBA", from 149 just "A", and from 150 "ABCD", after which the
    // loop returns to 150.
    for (int32_t r = start; r > 0 && r < NUM_STATES && !seen.count(r); r = state_table[r].next_state) {
        seen.insert(r);
        // The mask removes the bright flag, which shares the field and would otherwise spoil the
        // letter. A row of no tics adds no letter but is still followed and remembered.
        if (state_table[r].tics != 0)
            letters += char('A' + (state_table[r].frame & FRAME_NUMBER_MASK));
        if (state_table[r].tics == -1)
            break;
    }
    return letters;
}

TEST(GameData, SpriteNamesAndFramesAreTheGames)
{
    std::vector<FactSprite> facts;
    // Filled by the reader on failure, so a missing or malformed fact file ends the test with its
    // reason instead of a long run of false mismatches.
    std::string error;
    ASSERT_TRUE(FACT_ReadSpriteFrames(FACT_Path("sprite-frames.tsv"), facts, &error)) << error;
    // the table's names in order, but for the hanging figure's, which the IWAD decides
    std::vector<std::string> names;
    // Skips the one slot whose name changes with the loaded IWAD. Whatever earlier tests left
    // there cannot affect the comparison.
    for (int32_t i = 0; i < NUM_SPRITES; i++)
        if (i != SPR_HANGING_FIGURE)
            names.push_back(SpriteNameTable[i]);
    std::vector<std::string> fact_names;
    std::map<std::string, std::string> frames;
    for (const FactSprite &f : facts) {
        fact_names.push_back(f.name);
        frames[f.name] = f.frames;
    }
    EXPECT_EQ(fact_names, names);

    // Every row that is shown draws a frame its sprite has.
    for (int32_t r = 1; r < NUM_STATES; r++) {
        const StateRecord &st = state_table[r];
        if (st.sprite == SPR_HANGING_FIGURE || st.tics == 0)
            continue;
        // A sprite missing from the facts gets an empty string here, so its size is 0 and the
        // check below fails for its rows. Otherwise the size is the number of frames, and frame 2
        // needs at least three letters.
        const std::string &have = frames[SpriteNameTable[st.sprite]];
        int32_t frame = st.frame & FRAME_NUMBER_MASK;
        EXPECT_LT(frame, (int32_t)have.size())
            << "row " << r << ": " << SpriteNameTable[st.sprite] << " frame " << char('A' + frame) << " of "
            << have.size();
    }
}

TEST(GameData, ThingTypesAreTheGames)
{
    std::vector<FactThingType> facts;
    std::string error;
    ASSERT_TRUE(FACT_ReadThingTypes(FACT_Path("thing-types.tsv"), facts, &error)) << error;
    // every row with an editor number has a line, and no line is left over
    std::set<int32_t> numbered, listed;
    for (const ThingTypeInfo &t : thing_types)
        if (t.editor_number != -1)
            numbered.insert(t.editor_number);
    for (const FactThingType &f : facts)
        EXPECT_TRUE(listed.insert(f.editor_number).second) << "editor number " << f.editor_number << " twice";
    EXPECT_EQ(listed, numbered);

    for (const FactThingType &f : facts) {
        SCOPED_TRACE("editor number " + std::to_string(f.editor_number));
        int32_t row = RowOf(f.editor_number);
        // Fatal on purpose: RowOf returns NUM_THING_TYPES for an unknown number, and reading that
        // row would run past the table.
        ASSERT_LT(row, NUM_THING_TYPES);
        const ThingTypeInfo &t = thing_types[row];
        const StateRecord &spawn = state_table[t.spawn_state];
        // An empty field means the facts say nothing about it, so it is skipped. The fact files
        // give whole units, and 16 becomes 0x100000 in the table's fixed-point form.
        if (!f.radius.empty()) {
            EXPECT_EQ(t.radius, std::stoi(f.radius) << 16) << "row " << row;
        }
        if (!f.height.empty()) {
            EXPECT_EQ(t.height, std::stoi(f.height) << 16) << "row " << row;
        }
        if (!f.sprite.empty()) {
            EXPECT_STREQ(SpriteNameTable[spawn.sprite], f.sprite.c_str()) << "row " << row;
        }
        // A dash stands for a thing that is not drawn, which is judged by its MF_NO_SECTOR_LINK
        // flag instead of its frames.
        if (f.spawn_frames == "-") {
            EXPECT_NE(t.flags & MF_NO_SECTOR_LINK, 0) << "row " << row << " is drawn";
        } else if (!f.spawn_frames.empty()) {
            std::string letters = f.spawn_frames;
            // A closing plus sign is not a frame letter and is dropped, so "AB+" is compared as
            // "AB".
            if (letters.back() == '+')
                letters.pop_back();
            EXPECT_EQ(SpawnFrames(t.spawn_state), letters) << "row " << row;
        }
        if (!f.classes.empty()) {
            EXPECT_EQ(Sorted(ClassCodes(t)), Sorted(f.classes)) << "row " << row << " flags 0x" << std::hex << t.flags;
        }
    }
}

// Pickups are told apart by their sprite, so each power-up and key the facts name must show
// its own: touching a radiation suit gives a radiation suit.
TEST(GameData, PickupsShowTheirOwnSprite)
{
    struct Case { int32_t editor_number; const char *sprite; } cases[] = {
        {39, "YSKU"}, {38, "RSKU"}, {40, "BSKU"}, {2025, "SUIT"}, {2026, "PMAP"}, {2045, "PVIS"}, {83, "MEGA"},
    };
    for (const Case &c : cases) {
        int32_t row = RowOf(c.editor_number);
        // Stops before an unknown number could index past the end of the type table.
        ASSERT_LT(row, NUM_THING_TYPES) << c.editor_number;
        EXPECT_STREQ(SpriteNameTable[state_table[thing_types[row].spawn_state].sprite], c.sprite)
            << c.editor_number;
    }
}

// Gives each test an empty set of WADs and a temporary directory of its own. The aliases below
// only give the test suites their names, so both use this one class and its single zone setup.
class WadFixture : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        // The zone is set up once for the whole test program and kept, since SetUp runs before
        // each test. The command line is set first, ahead of the zone.
        static bool zone_ready = false;
        if (!zone_ready) {
            const char *argv[] = {"qel-vorn", "-nogui"};
            M_SetCommandLine(2, argv);
            Z_InitForTest(4 << 20);
            zone_ready = true;
        }
        W_ResetForTest();
        dir = TMP_MakeDir("infotest");
    }
    void TearDown() override
    {
        // The order matters: the WADs are dropped first and the sprite names worked out again
        // afterwards, so a name found by one test does not carry over to the next. The directory
        // goes last, when its files are no longer loaded.
        W_ResetForTest();
        P_ResolveIwadSpriteNames();
        TMP_RemoveTree(dir);
    }
    // Writes and loads a WAD holding the given lumps in the given order. Each lump holds just "x",
    // because the tests look at names and positions only. A failed assertion here ends this helper
    // but not the test that called it.
    void Load(bool iwad, const std::vector<std::string> &names, const char *file)
    {
        WadWriter w{iwad, {}};
        for (const std::string &n : names)
            WADW_AddText(w, n, "x");
        std::string path = dir + "/" + file;
        ASSERT_TRUE(WADW_WriteFile(w, path));
        ASSERT_NE(W_AddWadFile(path.c_str()), nullptr);
    }
};

using SpriteNameResolve = WadFixture;

// The lumps of a sprite with one picture for each frame letter given, as "NAMEf0".
static std::vector<std::string> SpriteLumps(const std::string &name, const std::string &frames)
{
    // SpriteLumps("DANG", "AB") gives "DANGA0" and "DANGB0". The 0 is the rotation, meaning one
    // picture for all views.
    std::vector<std::string> lumps;
    for (char f : frames)
        lumps.push_back(name + f + "0");
    return lumps;
}

// Puts the lists one after another without sorting, as the order decides which lumps lie between
// S_START and S_END.
static std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const std::vector<std::string> &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(SpriteNameResolve, NamesTheFigureFromTheSpriteWithItsFrames)
{
    const std::string figure = "ABCDEFGHIJKLM";   // the frames its states draw
    const std::vector<std::string> start = {"S_START"}, end = {"S_END"};
    // Each case is a small IWAD, sometimes with a PWAD on top, and the name the figure's sprite
    // should get. An empty string is expected when no sprite qualifies. Frames A to M must match
    // exactly: twelve or fourteen letters fail as surely as a sprite in the wrong place. A lump
    // such as "DANGB0C0" supplies two frames, and lower-case lump names give an upper-case result.
    struct Case {
        const char *what;
        GameMode mode;
        std::vector<std::string> iwad, pwad;
        const char *expected;
    } cases[] = {
        {"the sprite with the figure's frames", MODE_COMMERCIAL,
         Join({{"PLAYPAL"}, start, {"TROOA1"}, SpriteLumps("DANG", figure), end}), {}, "DANG"},
        {"an extra sprite with other frames before it is passed over", MODE_COMMERCIAL,
         Join({start, SpriteLumps("XTRA", "ABCDEFGHIJKLMNOPQRSTUVW"), SpriteLumps("dang", figure), end}), {}, "DANG"},
        {"frames held as mirrored pairs count", MODE_COMMERCIAL,
         Join({start, {"DANGA0", "DANGB0C0", "DANGD0E0"}, SpriteLumps("DANG", "FGHIJKLM"), end}), {}, "DANG"},
        {"a frame short", MODE_COMMERCIAL, Join({start, SpriteLumps("DANG", "ABCDEFGHIJKL"), end}), {}, ""},
        {"a frame too many", MODE_COMMERCIAL, Join({start, SpriteLumps("DANG", "ABCDEFGHIJKLMN"), end}), {}, ""},
        {"a sprite of the first game's IWAD is never the figure", MODE_RETAIL,
         Join({start, SpriteLumps("DANG", figure), end}), {}, ""},
        {"names of the table are passed over whatever their case", MODE_COMMERCIAL,
         Join({start, SpriteLumps("sswv", figure), end}), {}, ""},
        {"lumps outside the sprite section do not count", MODE_COMMERCIAL,
         Join({SpriteLumps("DANG", figure), start, {"TROOA1"}, end}), {}, ""},
        {"a PWAD's sprites do not count", MODE_COMMERCIAL,
         Join({start, {"TROOA1"}, end}), Join({start, SpriteLumps("DANG", figure), end}), ""},
        {"lumps too short for a sprite name do not count", MODE_COMMERCIAL,
         Join({start, {"FOO", "DANG", "DANGN"}, SpriteLumps("DANG", figure), end}), {}, "DANG"},
    };
    // The game mode is global, so it is saved here and put back after the loop. The checks in the
    // loop do not end the test early, so the restoring line is reached.
    const GameMode mode = gameMode;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp has run only once for all the cases, so the WADs of the case before must be
        // dropped here. Otherwise its sprites would still be found.
        W_ResetForTest();
        Load(true, c.iwad, "iwad.wad");
        if (!c.pwad.empty())
            Load(false, c.pwad, "pwad.wad");
        gameMode = c.mode;
        // Has to come after both the loading and the change of mode, as the result depends on each
        // of them.
        P_ResolveIwadSpriteNames();
        EXPECT_STREQ(SpriteNameTable[SPR_HANGING_FIGURE], c.expected);
        // The slot after the figure must be untouched, which shows that only the one name was
        // replaced.
        EXPECT_EQ(SpriteNameTable[SPR_HANGING_FIGURE + 1], std::string("BBRN"));
    }
    gameMode = mode;
}

using ThingTypeLookup = WadFixture;

TEST_F(ThingTypeLookup, FindsTheHighestRowWithTheEditorNumber)
{
    // Drops any lookup left from an earlier test, so the first question below builds a new one
    // from the present table.
    P_FlushThingTypeLookup();
    // Each editor number in the built-in table belongs to one row only, so the lookup must return
    // exactly the row the number was read from.
    for (int32_t i = 0; i < NUM_THING_TYPES; i++)
        if (thing_types[i].editor_number != -1) {
            EXPECT_EQ(P_ThingTypeForEditorNumber(thing_types[i].editor_number), i) << "row " << i;
        }
    // Numbers without a row give 137, one past the last row. That holds for -1 too, although
    // several rows carry it as the mark for having no number. The last case is the smallest 32-bit
    // value, written as a subtraction because its positive form does not fit the type.
    struct Case { int32_t editor_number, row; } cases[] = {
        {3004, 1}, {3006, 18}, {71, 22}, {14, 41}, {2035, 30},
        {0, 137}, {1, 137}, {11, 137}, {-1, 137}, {9999, 137}, {-2147483647 - 1, 137},
    };
    for (const Case &c : cases)
        EXPECT_EQ(P_ThingTypeForEditorNumber(c.editor_number), c.row) << c.editor_number;

    // Two rows with one number (a patch can do that): the higher row wins.
    int32_t saved = thing_types[100].editor_number;
    // Row 1 has 3004 as well, so for a moment two rows share it and the answer must be 100. Row
    // 100's own number, 35, then belongs to no row and gives 137.
    thing_types[100].editor_number = 3004;
    P_FlushThingTypeLookup();
    EXPECT_EQ(P_ThingTypeForEditorNumber(3004), 100);
    EXPECT_EQ(P_ThingTypeForEditorNumber(saved), 137);
    thing_types[100].editor_number = saved;
    // The flush is needed after the restore as well, or later questions would still be answered
    // from the lookup built with the doubled number.
    P_FlushThingTypeLookup();
    EXPECT_EQ(P_ThingTypeForEditorNumber(3004), 1);
}

TEST_F(ThingTypeLookup, RebuiltAfterTheZonePurgesIt)
{
    P_FlushThingTypeLookup();
    // This question builds the lookup, so there is something in the zone to purge.
    EXPECT_EQ(P_ThingTypeForEditorNumber(3001), 11);
    int32_t saved = thing_types[11].editor_number;
    // Changed without a flush on purpose. If the old lookup were still used after the purge, 4242
    // would not be found and 3001 would still give 11, so the two answers below show that it was
    // built again.
    thing_types[11].editor_number = 4242;
    Z_FreeTagRange(ZONE_PURGELEVEL, ZONE_CACHE);   // what the allocator does when it needs room
    EXPECT_EQ(P_ThingTypeForEditorNumber(4242), 11);
    EXPECT_EQ(P_ThingTypeForEditorNumber(3001), 137);
    // Restores the shared table and drops the lookup that knows 4242, so other tests see the
    // built-in numbers again.
    thing_types[11].editor_number = saved;
    P_FlushThingTypeLookup();
}

}  // namespace
