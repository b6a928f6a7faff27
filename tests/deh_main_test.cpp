// The patch loader: the line reader, the sections rewriting the game's
// tables and texts, the loaders of files, lumps and directories, and the
// digest of every patchable table.
#include "deh_main.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "level_fixture.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "d_items.h"
#include "d_loop.h"
#include "d_player.h"
#include "deh_cheats.h"
#include "deh_sections.h"
#include "deh_str.h"
#include "f_finale.h"
#include "g_demo.h"
#include "g_game.h"
#include "info.h"
#include "m_argv.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_tick.h"
#include "r_main.h"
#include "s_sound.h"
#include "st_cheat.h"
#include "st_bar.h"
#include "w_wad.h"

namespace {

const std::string SIG = "Patch File for DeHackEd v3.0\n";

// The tables a patch rewrites are globals that outlive a test, so patches are reset both before
// and after each test using this fixture.
class Patch : public testing::Test {
protected:
    void SetUp() override
    {
        LF_ResetGame(8 << 20, {"-nogui"});
        DEH_ResetPatchesForTest();
    }
    void TearDown() override
    {
        DEH_ResetPatchesForTest();
        // Drops the WADs a test added, such as the PWAD with the DEHACKED lump, so the next test
        // does not find them.
        W_ResetForTest();
    }
};

struct Result {
    bool        ok;
    std::string errors;   // standard error
};

// Reads the text as a lump named "TEST" would be read; errors are not fatal.
Result Load(const std::string &text, int32_t allow_long = 0)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The size is passed apart from the pointer, so a NUL inside the text does not end the patch
    // early.
    bool ok = DEH_LoadFromMemory("TEST", text.data(), (int32_t)text.size(), allow_long, 1);
    std::string errors = testing::internal::GetCapturedStderr();
    // The progress output is thrown away, but its capture still has to be ended: googletest allows
    // one capture per stream at a time, and the next Load would abort.
    testing::internal::GetCapturedStdout();
    return {ok, errors};
}

// The lines a stream over the bytes gives.
std::vector<std::string> Lines(const std::string &bytes, int escapes)
{
    // Built by hand rather than through a loader, so the reader is tested alone. Fields not set
    // here start at zero.
    DehStream stream = {};
    stream.source     = DEH_SOURCE_LUMP;
    stream.name       = const_cast<char *>("TEST");
    stream.lumpData   = (const uint8_t *)bytes.data();
    stream.lumpSize   = (int32_t)bytes.size();
    stream.lineStart  = 1;
    // Kept far smaller than the 5000-character line of the reader test, so that line cannot fit in
    // the starting buffer.
    stream.bufferSize = 128;
    stream.buffer     = (char *)malloc(128);
    std::vector<std::string> lines;
    // Each line is copied into a std::string before the next call, so a reader that reuses its
    // buffer cannot change lines already collected.
    for (char *line; (line = DEH_NextLine(&stream, escapes)) != nullptr;)
        lines.push_back(line);
    // Freed through the stream and not through a saved pointer, because the reader may have
    // replaced the buffer to hold a longer line.
    free(stream.buffer);
    return lines;
}

using Strings = std::vector<std::string>;

TEST_F(Patch, ReaderKeepsEveryLine)
{
    const std::string longLine(5000, 'x');
    // The case with a NUL gives its length, 7, since a plain literal would stop at the NUL; the
    // reader drops that byte and "a\0b" becomes "ab". With escapes on, a backslash before a
    // newline joins the next line without its leading spaces, so "a\" followed by "    b" gives
    // "ab". A continuation onto a blank line adds nothing, and an unknown escape such as "\q"
    // loses just its backslash.
    struct Case { std::string bytes; int escapes; Strings lines; } cases[] = {
        {"a\r\nb\n",              0, {"a", "b"}},
        {"a\nb",                  0, {"a", "b"}},            // no final newline
        {"a\r",                   0, {"a\r"}},               // a lone carriage return at the end
        {"a\rb\n",                0, {"a\rb"}},
        {longLine + "\nnext\n",   0, {longLine, "next"}},    // longer than the buffer
        {std::string("a\0b\n\xff\x01\n", 7), 0, {"ab", "\xff\x01"}},
        {"x = a\\nb\n",           1, {"x = a\nb"}},
        {"x = a\\\n    b\nc\n",   1, {"x = ab", "c"}},       // continued line
        {"x = a\\\n   \nc\n",     1, {"x = a", "c"}},
        {"x = \\q\n",             1, {"x = q"}},
        {"x = a\\",               1, {"x = a"}},
        {"",                      0, {}},
    };
    for (auto &c : cases)
        EXPECT_EQ(Lines(c.bytes, c.escapes), c.lines) << c.bytes;
}

TEST_F(Patch, SignatureMustBeExact)
{
    // The carriage return is gone before the comparison, so DOS line endings pass, while the
    // trailing spaces tried below make the line differ and are refused.
    EXPECT_TRUE(Load("Patch File for DeHackEd v3.0\r\n").ok);
    EXPECT_TRUE(Load("Patch File for DeHackEd v2.3\n").ok);
    Result spaces = Load("Patch File for DeHackEd v3.0  \n");
    EXPECT_FALSE(spaces.ok);
    EXPECT_EQ(spaces.errors, "TEST:1: This is not a valid dehacked patch file!\n");
    EXPECT_FALSE(Load("").ok);
}

TEST_F(Patch, WarningsNameTheLumpAndLine)
{
    Result r = Load(SIG + "\nThing 1\nHit points 5\nBogus = 3\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.errors, "TEST:4: warning: Failed to parse assignment\n"
                        "TEST:5: warning: Field named 'Bogus' not found\n");
}

// A hostile patch's bytes must not reach the terminal as control sequences.
TEST_F(Patch, WarningsShowControlCharactersAsEscapes)
{
    // The third case is split into several literals because a hex escape takes in all hex digits
    // after it: "\x7fB" would be read as one number. The bytes 0x7f and 0x9b count as control
    // characters, whereas 0xa0 and 0xe9 are printed unchanged.
    struct Case { std::string field, shown; } cases[] = {
        {"\x1b[2JBogus",          "\\x1b[2JBogus"},
        {"Bo\x1b]0;owned\x07gus", "Bo\\x1b]0;owned\\x07gus"},
        {"A\x7f" "B\x9b" "C",     "A\\x7fB\\x9bC"},
        {"Caf\xe9 \xa0x",         "Caf\xe9 \xa0x"},   // other bytes stay as they are
    };
    for (const Case &c : cases) {
        Result r = Load(SIG + "\nThing 1\n" + c.field + " = 3\n");
        EXPECT_EQ(r.errors, "TEST:4: warning: Field named '" + c.shown + "' not found\n") << c.shown;
    }
}

TEST_F(Patch, SplitAssignmentTrimsBothSides)
{
    // A writable array, since DEH_SplitAssignment takes a non-const line. Only the outer spaces
    // go: the one inside "Hit points" is part of the field's name.
    char line[] = "  Hit points  =   100  ";
    char *name, *value;
    ASSERT_TRUE(DEH_SplitAssignment(line, &name, &value));
    EXPECT_STREQ(name, "Hit points");
    EXPECT_STREQ(value, "100");
    char none[] = "Hit points 100";
    EXPECT_FALSE(DEH_SplitAssignment(none, &name, &value));
}

// One patch text per case, what it must change, and the warnings it gives.
struct SectionCase {
    const char                 *what;
    std::string                 text;
    // Run after the load. It simply returns true where the warning is all there is to check.
    std::function<bool()>       changed;
    // Compared whole with standard error, so an empty string also demands that the patch gives no
    // warning.
    std::string                 errors;
    bool                        ok = true;
};

TEST_F(Patch, SectionsRewriteTheirTables)
{
    // Taken before any case runs. The frame 966 case stores 5 as its next frame, which must land
    // in weapon_info[0].lower_state and leave state 5 itself untouched.
    const StateRecord state5 = state_table[5];
    // Thing numbers count from one, so "Thing 2" changes thing_types[1] and "Thing 0" is reported
    // as -1; the other numbered sections use the number as the index. A Pointer block goes by the
    // frame in parentheses, not by its first number. "Text 4 7" cuts the characters after the
    // header into 4 old and 7 new ones, newlines included. In "text too long" the 24 counted
    // characters run to the end of "Hit points = 3", so the refused text swallows the Thing block
    // and its health must not change.
    const SectionCase cases[] = {
        {"thing", "Thing 2 (Zombieman)\nHit points = 321\nSpeed = 12\nBits = 4\n",
         [] { return thing_types[1].spawn_health == 321 && thing_types[1].speed == 12 && thing_types[1].flags == 4; }, ""},
        {"thing case", "Thing 1\nhit POINTS = 7\n", [] { return thing_types[0].spawn_health == 7; }, ""},
        {"thing 0", "Thing 0\nHit points = 9\n", [] { return thing_types[0].spawn_health != 9; },
         "TEST:2: warning: Invalid thing number: -1\n"},
        {"thing 138", "Thing 138\nHit points = 9\n", [] { return true; },
         "TEST:2: warning: Invalid thing number: 137\n"},
        {"frame", "Frame 10\nDuration = 77\nNext frame = 3\nSprite subnumber = 32769\n",
         [] { return state_table[10].tics == 77 && state_table[10].next_state == 3 && state_table[10].frame == 32769; }, ""},
        {"frame 966", "Frame 966\nNext frame = 5\n",
         [&] { return weapon_info[0].lower_state == 5 && memcmp(&state_table[5], &state5, sizeof state5) == 0; },
         "TEST:2: warning: Attempt to modify frame 966: this will cause problems in Vanilla dehacked.\n"},
        {"frame 966 sprite", "Frame 966\nSprite number = 3\n", [] { return true; },
         "TEST:2: warning: Attempt to modify frame 966: this will cause problems in Vanilla dehacked.\n"
         "TEST:3: Unable to simulate frame overflow: field 'Sprite number'\n", false},
        {"frame 967", "Frame 967\nDuration = 1\n", [] { return true; }, "TEST:2: warning: Invalid frame number: 967\n"},
        {"pointer", "Pointer 5 (Frame 20)\nCodep frame = 30\n",
         [] { return state_table[20].action == state_table[30].action; }, ""},
        {"pointer 967", "Pointer 5 (Frame 20)\nCodep frame = 967\n", [] { return true; },
         "TEST:3: warning: Invalid state '967'\n"},
        {"ammo", "Ammo 2\nPer ammo = 33\nMax ammo = 444\n",
         [] { return ammo_per_clip[2] == 33 && max_ammo[2] == 444; }, ""},
        {"ammo 4", "Ammo 4\nPer ammo = 33\n",
         [] { return ammo_per_clip[0] == 10 && ammo_per_clip[3] == 1; }, "TEST:2: warning: Invalid ammo number: 4\n"},
        {"weapon", "Weapon 3\nAmmo type = 1\nDeselect frame = 11\nSelect frame = 12\nFiring frame = 13\n",
         [] { return weapon_info[3].ammo == 1 && weapon_info[3].raise_state == 11 && weapon_info[3].lower_state == 12
                     && weapon_info[3].flash_state == 13; }, ""},
        {"weapon 9", "Weapon 9\n", [] { return true; }, "TEST:2: warning: Invalid weapon number: 9\n"},
        {"misc", "Misc 0\nInitial Health = 150\nBFG Cells/Shot = 10\nGod Mode Health = 99\nMonsters Infight = 221\n",
         [] { return miscValues.initialHealth == 150 && miscValues.bfgCellsPerShot == 10
                     && miscValues.godModeHealth == 99 && miscValues.monstersInfight == 1; }, ""},
        {"infight", "Misc 0\nMonsters Infight = 221\nMonsters Infight = 202\nMonsters Infight = 1\nNope = 3\n",
         [] { return miscValues.monstersInfight == 0; },
         "TEST:5: warning: Invalid value for 'Monsters Infight': 1\n"
         "TEST:6: warning: Unknown Misc variable 'Nope'\n"},
        {"sound", "Sound 5\nValue = 99\nZero 2 = 7\n",
         [] { return S_effects[5].priority == 99 && S_effects[5].pitch == 7; }, ""},
        {"sound 108", "Sound 108\nValue = 1\n", [] { return S_effects[108].priority == 1; },
         "TEST:2: warning: Attempt to modify SFX 108.  This will cause problems in Vanilla dehacked.\n"},
        {"sound 110", "Sound 110\n", [] { return true; }, "TEST:2: warning: Invalid sound number: 110\n"},
        {"text", "Text 4 7\nSKY1MYSKY00\n", [] { return strcmp(DEH_LookupString("SKY1"), "MYSKY00") == 0; }, ""},
        {"text too long", "Text 4 24\nSKY1\n\nThing 1\nHit points = 3\n",
         [] { return strcmp(DEH_LookupString("SKY1"), "SKY1") == 0 && thing_types[0].spawn_health != 3; },
         "TEST:2: warning: Replacement string is longer than the maximum possible in vorn.exe\n"},
        {"text long allowed", "# *allow-long-strings*\nText 4 8\nSKY1MYSKY000\n",
         [] { return strcmp(DEH_LookupString("SKY1"), "MYSKY000") == 0; }, ""},
        {"text lines", "Text 5 4\nab\ncdxy\nz\n", [] { return strcmp(DEH_LookupString("ab\ncd"), "xy\nz") == 0; }, ""},
        {"unknown header", "Bogus 3\nHit points = 1\nThing 1\nHit points = 2\n",
         [] { return thing_types[0].spawn_health == 2; }, ""},
        {"blank ends block", "Thing 1\nHit points = 2\n\nSpeed = 3\n",
         [] { return thing_types[0].spawn_health == 2 && thing_types[0].speed != 3; }, ""},
        {"strings off", "[STRINGS]\nGOTARMOR = Armour!\n",
         [] { return strcmp(DEH_LookupString("Picked up the armor."), "Picked up the armor.") == 0; }, ""},
        {"strings", "# *allow-extended-strings*\n[STRINGS]\nGOTARMOR = Armour!\nHUSTR_1 = level 1: mine\nUNKNOWN = x\n"
                    "GOTMEGA = Mega\\nArmour \\\n   at last\n",
         [] { return strcmp(DEH_LookupString("Picked up the armor."), "Armour!") == 0
                     && strcmp(DEH_LookupString(P_MapNameText(0)), "level 1: mine") == 0
                     && strcmp(DEH_LookupString("Picked up the MegaArmor!"), "Mega\nArmour at last") == 0; }, ""},
    };
    for (auto &c : cases) {
        // The cases change the same entries, thing_types[0] among them, and several check that a
        // value was not written, so each must start from the built-in tables.
        DEH_ResetPatchesForTest();
        Result r = Load(SIG + c.text);
        // Only the sprite number of frame 966 makes a load fail; the other bad numbers and names
        // give a warning and reading goes on.
        EXPECT_EQ(r.ok, c.ok) << c.what;
        EXPECT_EQ(r.errors, c.errors) << c.what;
        EXPECT_TRUE(c.changed()) << c.what;
    }
}

// Values that would index past a table are refused, never written.
TEST_F(Patch, OutOfTableValuesAreRefused)
{
    // Whole records are saved, so a refused value that lands in a neighbouring field is caught
    // too.
    const ThingTypeInfo zombie = thing_types[1];
    const WeaponInfo    pistol = weapon_info[1];
    const StateRecord   state  = state_table[10];
    Result r = Load(SIG + "\nThing 2\nInitial frame = 967\nAlert sound = 110\nDeath frame = -1\n"
                    "\nWeapon 1\nAmmo type = 4\nBobbing frame = 5000\n"
                    "\nFrame 10\nSprite number = 138\nNext frame = 967\n"
                    "\nSound 3\nNeg. One 2 = 100000\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(memcmp(&thing_types[1], &zombie, sizeof zombie), 0);
    EXPECT_EQ(memcmp(&weapon_info[1], &pistol, sizeof pistol), 0);
    EXPECT_EQ(memcmp(&state_table[10], &state, sizeof state), 0);
    EXPECT_EQ(S_effects[3].lumpNumber, -1);
    EXPECT_NE(r.errors.find("TEST:4: warning: Value 967 of 'Initial frame' is out of range"), std::string::npos);
    EXPECT_NE(r.errors.find("TEST:13: warning: Value 138 of 'Sprite number' is out of range"), std::string::npos);
    // weapon 0 through the frame overflow as well
    Load(SIG + "\nFrame 966\nDuration = 9\n");
    // A duration given to frame 966 goes to the ammunition type of weapon 0. As 9 is not a valid
    // type there, the old value has to stay.
    EXPECT_EQ(weapon_info[0].ammo, AM_NONE);
    // the fist and chainsaw's "no ammunition" is in the table
    Load(SIG + "\nWeapon 1\nAmmo type = 5\n");
    // The valid ammunition types have a gap: 4 was refused above but 5 is accepted as AM_NONE, so
    // a plain upper limit would not do.
    EXPECT_EQ(weapon_info[1].ammo, AM_NONE);
}

TEST_F(Patch, SoundBlockListingEveryFieldLoads)
{
    // Unsupported fields warn and are passed over, but must not end the block: "Value" and "Zero
    // 3" come after some of them and still have to reach priority and volumeAdjust.
    Result r = Load(SIG + "\nSound 1\nOffset = 1234\nZero/One = 0\nValue = 70\nZero 1 = 0\nZero 2 = 3\n"
                    "Zero 3 = 4\nZero 4 = 0\nNeg. One 1 = -1\nNeg. One 2 = -1\n\nThing 1\nHit points = 55\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(S_effects[1].priority, 70);
    EXPECT_EQ(S_effects[1].volumeAdjust, 4);
    EXPECT_EQ(thing_types[0].spawn_health, 55);   // the patch went on
    EXPECT_NE(r.errors.find("warning: Field 'Zero 1' is unsupported"), std::string::npos);
    EXPECT_NE(r.errors.find("warning: Field 'Offset' is unsupported"), std::string::npos);
}

TEST_F(Patch, JunkAndLongLinesLoseNothingAfterThem)
{
    // One line of 3000 bytes with a NUL and a lone carriage return inside. Neither may cut the
    // line or the patch short, or the Thing block after it would be lost.
    std::string junk(3000, '\x80');
    junk[100] = '\0';
    junk[200] = '\r';
    // The field with a 10000-character name stands inside the Thing block, so "Speed = 9" is
    // applied only if that name is read as one line and the block stays open.
    Result r = Load(SIG + "\n" + junk + "\nThing 1\nHit points = 44\n" + std::string(10000, 'y') + " = 3\nSpeed = 9");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(thing_types[0].spawn_health, 44);
    EXPECT_EQ(thing_types[0].speed, 9);   // the last line has no newline
}

TEST_F(Patch, CheatSequencesKeepToTheirRoom)
{
    DehCheatSlot god = {};
    ASSERT_TRUE(DEH_CheatSlotFor(2, &god));
    // This compares addresses: the slot points at the game's own sequence, so god.sequence shows
    // the result of each later load without asking for the slot again.
    EXPECT_EQ(god.sequence, cheatSequences[CHEAT_GOD_MODE].sequence);
    Result r = Load(SIG + "\nCheat 0\nGod mode = abc\nNope = x\n");
    EXPECT_STREQ(god.sequence, "abc");
    int32_t done = 0;
    // Only the result of the last key is kept. It is 1 only if matching uses the new three-letter
    // sequence and not the length of the old one.
    for (char c : std::string("abc"))
        done = CHEAT_FeedKey(&cheatSequences[CHEAT_GOD_MODE], c);
    EXPECT_EQ(done, 1);   // the typed patched sequence completes the cheat
    EXPECT_EQ(r.errors, "TEST:5: warning: Unknown cheat 'Nope'\n");
    r = Load(SIG + "\nCheat 0\nGod mode = abcdefgh\n");
    // No reset comes between these loads, and the sequence was "abc" just before. Five letters fit
    // all the same, so the limit is the built-in length and not the current one.
    EXPECT_STREQ(god.sequence, "abcde");   // cut to the built length
    EXPECT_EQ(r.errors, "TEST:4: warning: Cheat sequence longer than supported by Vanilla dehacked\n");
    r = Load(SIG + "# *allow-long-cheats*\n\nCheat 0\nGod mode = abcdefgh\n");
    EXPECT_STREQ(god.sequence, "abcdefgh");
    // The limit with long cheats allowed lies between the two lengths tried: 25 letters are
    // refused and leave the earlier text in place, 24 are stored in full.
    r = Load(SIG + "# *allow-long-cheats*\n\nCheat 0\nGod mode = " + std::string(25, 'q') + "\n");
    EXPECT_STREQ(god.sequence, "abcdefgh");   // refused whole
    EXPECT_EQ(r.errors, "TEST:5: warning: Cheat sequence too long!\n");
    r = Load(SIG + "# *allow-long-cheats*\n\nCheat 0\nGod mode = " + std::string(24, 'q') + "\n");
    EXPECT_EQ(std::string(god.sequence), std::string(24, 'q'));
}

TEST_F(Patch, NoCheatsChecksButWritesNothing)
{
    DehCheatSlot god = {};
    ASSERT_TRUE(DEH_CheatSlotFor(2, &god));
    EXPECT_EQ(god.sequence, cheatSequences[CHEAT_GOD_MODE].sequence);
    // A copy of the characters, because god.sequence points at the live sequence and would show a
    // change on both sides of the comparison.
    const std::string before = god.sequence;
    deh_applyCheats = 0;
    Result r = Load(SIG + "\nCheat 0\nGod mode = abcdefgh\n");
    EXPECT_EQ(god.sequence, before);
    // The length is still checked with cheats switched off, so the warning appears although
    // nothing is stored.
    EXPECT_EQ(r.errors, "TEST:4: warning: Cheat sequence longer than supported by Vanilla dehacked\n");
}

TEST_F(Patch, DigestFollowsEveryPatchableTable)
{
    uint8_t plain[20], again[20], changed[20];
    DEH_ComputePatchHash(plain);
    DEH_ComputePatchHash(again);
    EXPECT_EQ(memcmp(plain, again, 20), 0);
    // One patch for each table expected in the digest. The Pointer patch changes only a state's
    // action, so the digest has to cover actions as well as the numbers in a state.
    const std::string patches[] = {
        "Thing 5\nHit points = 1\n", "Frame 3\nDuration = 2\n", "Pointer 0 (Frame 4)\nCodep frame = 100\n",
        "Ammo 1\nMax ammo = 1\n", "Weapon 2\nShooting frame = 1\n", "Misc 0\nMax Armor = 1\n",
    };
    for (const std::string &p : patches) {
        // Without this reset the changes would pile up, and a table missing from the digest would
        // go unnoticed behind the difference made by an earlier patch.
        DEH_ResetPatchesForTest();
        Load(SIG + "\n" + p);
        DEH_ComputePatchHash(changed);
        EXPECT_NE(memcmp(plain, changed, 20), 0) << p;
        DEH_ResetPatchesForTest();
        Load(SIG + "\n" + p);
        DEH_ComputePatchHash(again);
        // Loading the same patch into fresh tables must give the same digest, so it may depend on
        // the contents alone.
        EXPECT_EQ(memcmp(again, changed, 20), 0) << p;
    }
}

TEST_F(Patch, DehackedLumpOfAPwadLoads)
{
    const std::string dir = TMP_MakeDir("dehtest");
    WadWriter pwad;
    // Four lines: the signature, a blank line, the header and one field. The log below must report
    // that count.
    WADW_AddText(pwad, "DEHACKED", SIG + "\nThing 12\nHit points = 999\n");
    ASSERT_TRUE(LF_WriteAndAddWad(pwad, dir + "/mod.wad"));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(DEH_LoadLumpByName("DEHACKED", 0, 0));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(thing_types[11].spawn_health, 999);
    EXPECT_EQ(log, "  4 lines read from DEHACKED\n");
    testing::internal::CaptureStderr();
    // A missing lump gives false and a message instead of ending the program.
    EXPECT_FALSE(DEH_LoadLumpByName("NOPATCH", 0, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DEH_LoadLumpByName: 'NOPATCH' lump not found\n");
    TMP_RemoveTree(dir);
}

TEST_F(Patch, FilesFromTheCommandLineAndAutoloadFolders)
{
    const std::string dir = TMP_MakeDir("dehtest");
    auto write = [&](const std::string &name, const std::string &text) {
        FILE *f = fopen((dir + "/" + name).c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    };
    write("a.deh", SIG + "\nThing 1\nHit points = 1\n");
    // Plain byte order would put "B.DEH" before "a.deh" and leave the health at 1. Sorting without
    // regard to case loads it last and gives 2.
    write("B.DEH", SIG + "\nThing 1\nHit points = 2\nSpeed = 5\n");
    // Were this file loaded as well, the health would end at 3; its extension keeps it out, and
    // the log below does not mention it.
    write("c.txt", SIG + "\nThing 1\nHit points = 3\n");
    testing::internal::CaptureStdout();
    DEH_LoadDirectoryPatches(dir.c_str());
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(thing_types[0].spawn_health, 2);   // name order, any case
    EXPECT_EQ(log, "  [autoload]  loading " + dir + "/a.deh\n  4 lines read from " + dir + "/a.deh\n"
                   "  [autoload]  loading " + dir + "/B.DEH\n  5 lines read from " + dir + "/B.DEH\n");

    const std::string first = dir + "/a.deh", missing = dir + "/none.deh";
    // The option is matched in upper case too, and its file list ends at the next option, so
    // "-nogui" is not tried as a file.
    const char *argv[] = {"qel-vorn", "-DEH", first.c_str(), missing.c_str(), "-nogui"};
    M_SetCommandLine(5, argv);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    DEH_LoadCommandLinePatches();
    std::string errors = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    // The directory load left 2 here and nothing was reset, so 1 shows that a.deh was read again
    // from the command line.
    EXPECT_EQ(thing_types[0].spawn_health, 1);
    // A file that cannot be opened is reported, and the loader still returns to its caller.
    EXPECT_EQ(errors, "DEH_LoadFile: Unable to open " + missing + "\n");
    TMP_RemoveTree(dir);
}

TEST_F(Patch, BuiltInTextsOfStringNames)
{
    EXPECT_STREQ(DEH_BuiltInText("GOTARMOR"), "Picked up the armor.");
    EXPECT_EQ(DEH_BuiltInText("gotarmor"), nullptr);   // case counts
    // From here on the addresses are compared, so the result must be the game's own text and not
    // an equal copy. The plain, Q and O names lead to map texts in groups of 32: OHUSTR_32 is 64 +
    // 31 = 95. HUSTR_E2M3 is (2 - 1) * 9 + (3 - 1) = 11.
    EXPECT_EQ(DEH_BuiltInText("HUSTR_1"), P_MapNameText(0));
    EXPECT_EQ(DEH_BuiltInText("HUSTR_32"), P_MapNameText(31));
    EXPECT_EQ(DEH_BuiltInText("QHUSTR_1"), P_MapNameText(32));
    EXPECT_EQ(DEH_BuiltInText("OHUSTR_32"), P_MapNameText(95));
    EXPECT_EQ(DEH_BuiltInText("HUSTR_E2M3"), P_EpisodeNameText(11, 0));
    EXPECT_EQ(DEH_BuiltInText("E4TEXT"), FIN_StoryText(0, 3));
    EXPECT_EQ(DEH_BuiltInText("C6TEXT"), FIN_StoryText(1, 5));
    EXPECT_EQ(DEH_BuiltInText("Q1TEXT"), FIN_StoryText(1, 0));
    // Near misses: numbers just outside the range, a leading zero, extra characters at the end and
    // an unknown first letter. Each must give null and not a neighbouring text.
    for (const char *none : {"E5TEXT", "C7TEXT", "C0TEXT", "X1TEXT", "C1TEXTS", "HUSTR_0", "HUSTR_33", "HUSTR_01", "HUSTR_E5M1", "HUSTR_E1M0", "HUSTR_1x"})
        EXPECT_EQ(DEH_BuiltInText(none), nullptr) << none;
}

// A patch that touches play makes a demo play differently.
TEST(PatchedDemo, PlaysDifferently)
{
    const std::string iwad = LF_BuiltIwadPath(QEL_BINARY_DIR);
    if (access(iwad.c_str(), R_OK) != 0)
        GTEST_SKIP() << "the project's IWAD is not built";
    // The world's hash after each tic, the unpatched run first and the patched one second.
    std::vector<uint64_t> runs[2];
    for (int patched = 0; patched < 2; patched++) {
        // The game is started afresh for each run, so the patch is the one intended difference
        // between the two.
        ASSERT_TRUE(LF_StartProjectIwad(QEL_BINARY_DIR, 64 << 20));
        DEH_ResetPatchesForTest();
        testing::internal::CaptureStdout();
        ST_Init();
        R_RequestViewSize(10, 0);
        R_ApplyViewSize();
        // Ended before Load is called, because Load captures the same stream itself. For the same
        // reason the capture around the tics starts only after it.
        testing::internal::GetCapturedStdout();
        if (patched)
            Load(SIG + "\nFrame 150\nDuration = 1\n\nFrame 151\nDuration = 1\n");   // the player's run
        TicCommand cmds[NET_MAXPLAYERS] = {};
        current_tic_commands = cmds;
        gameFlow.gameState = GS_TITLESCREEN;
        G_RequestDemoPlayback("demo1");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        for (int tic = 0; tic < 400; tic++) {
            G_Tick();
            // The test drives the tics itself, so it also has to advance the game's tic counter.
            gametic++;
            // Checked after G_Tick, so the request made above has been handled by the first pass.
            // A demo shorter than 400 tics ends the run here.
            if (!gameFlow.demoPlayback)
                break;
            runs[patched].push_back(WH_WorldHash());
        }
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        // cmds is local to this pass of the loop, so the global pointer must be cleared before the
        // array goes out of scope.
        current_tic_commands = nullptr;
        DEH_ResetPatchesForTest();
        W_ResetForTest();
    }
    // Guards the comparison below: playback that stopped early would leave too few tics for it to
    // mean anything.
    ASSERT_GT(runs[0].size(), 100u);
    EXPECT_NE(runs[0], runs[1]);
}

// What a player meets: the level's name, its monsters' hit points, the
// pistol's ammunition and a pick-up message, each patched.
TEST(PatchedGame, LevelMonstersWeaponAndTextsFollowThePatch)
{
    const std::string iwad = LF_BuiltIwadPath(QEL_BINARY_DIR);
    if (access(iwad.c_str(), R_OK) != 0)
        GTEST_SKIP() << "the project's IWAD is not built";
    ASSERT_TRUE(LF_StartProjectIwad(QEL_BINARY_DIR, 64 << 20));
    DEH_ResetPatchesForTest();
    // Loaded before the level is set up, since monsters take their hit points from the table when
    // they spawn and the level's name is set at that time too.
    ASSERT_TRUE(Load(SIG + "# *allow-extended-strings*\n\nThing 2 (Zombieman)\nHit points = 3\n\n"
                     "Weapon 1 (Pistol)\nAmmo type = 1\n\n[STRINGS]\nHUSTR_1 = level 1: patched\n"
                     "GOTSHELLS = shells from the patch\n").ok);
    LF_SetupLevelQuietly(1, 1);
    EXPECT_STREQ(levelName, "level 1: patched");
    int32_t zombies = 0;
    // The list is a ring closed by the sentinel, so the walk ends on coming back to it.
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
        // Other kinds of thinker share the list and are not map objects, so they must be skipped
        // before P_ObjectOfThinker is used.
        if (t->routine != P_MapObjectThinker)
            continue;
        const MapObject *mo = P_ObjectOfThinker(t);
        if (mo->type == MT_ZOMBIEMAN) {
            zombies++;
            EXPECT_EQ(mo->health, 3);
        }
    }
    // Without a zombieman in the level, the health check above would pass without having tested
    // anything.
    EXPECT_GT(zombies, 0);
    EXPECT_EQ(weapon_info[WP_PISTOL].ammo, AM_SHELLS);
    // Texts are looked up by their built-in wording and not by name: GOTSHELLS only tells the
    // loader which wording to replace.
    EXPECT_STREQ(DEH_LookupString("Picked up 4 shotgun shells."), "shells from the patch");
    // This test does not use the Patch fixture, so it has to restore the tables and drop the WADs
    // itself.
    DEH_ResetPatchesForTest();
    W_ResetForTest();
}

}   // namespace
