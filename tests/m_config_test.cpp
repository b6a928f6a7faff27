/*
 * Runs the settings code end to end against real files in a scratch directory. The settings table
 * and the variables it points at are globals shared by the whole process, so the fixture rebinds
 * them and puts the starting values back before each test. A typical test writes text to the file,
 * loads it, checks the bound variables, then saves and checks the text that comes out. Binding,
 * command line and settings directory have to be in place before a load, because the load picks
 * the file and fills only bound variables.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "am_map.h"
#include "ct_chat.h"
#include "g_input.h"
#include "gusconf.h"
#include "i_input.h"
#include "i_oplmusic.h"
#include "i_sdlmusic.h"
#include "i_sdlsound.h"
#include "i_sound.h"
#include "i_video.h"
#include "i_winmusic.h"
#include "m_argv.h"
#include "m_bindings.h"
#include "m_config.h"
#include "net_start.h"
#include "p_inter.h"
#include "r_main.h"
#include "s_sound.h"
#include "temp_dir.h"
#include "z_zone.h"

using namespace std::string_literals;

namespace {

// The values every bound variable held before any test ran.
struct SavedValue {
    int         number = 0;
    float       real = 0;
    const char *text = nullptr;
};

// Runs parallel to config_collection.variables: slot i belongs to variable i. Only one member of a
// slot carries a value, chosen by the variable's type, and slots of variables unbound at the
// capture stay zero.
SavedValue saved[NUM_CONFIG_VARIABLES];

// Clears the remembered file number and its key along with the binding. If they stayed, a key read
// in one test could change what a later one writes: 45 read from "74" is written as 74, but as 12
// when it was never read.
void Unbind()
{
    for (int i = 0; i < config_collection.numvariables; ++i) {
        ConfigVariable &v = config_collection.variables[i];
        v.location = nullptr;
        v.bound = 0;
        v.untranslated = 0;
        v.translated = 0;
    }
}

// Hands each bound variable to the action together with the saved slot of the same index. Unbound
// ones are skipped because their location is null and both actions dereference it.
void ForEachBound(void (*action)(ConfigVariable &, SavedValue &))
{
    for (int i = 0; i < config_collection.numvariables; ++i)
        if (config_collection.variables[i].bound)
            action(config_collection.variables[i], saved[i]);
}

// Strings are kept as pointers, not copied, so the text they point to has to outlive every test.
// Plain integers, hexadecimal integers and keys share the last branch, since all three are stored
// as int.
void Keep(ConfigVariable &v, SavedValue &s)
{
    if (v.type == CONFIG_TYPE_STRING)
        s.text = *static_cast<const char **>(v.location);
    else if (v.type == CONFIG_TYPE_FLOAT)
        s.real = *static_cast<float *>(v.location);
    else
        s.number = *static_cast<int *>(v.location);
}

// Mirrors the branches of Keep. It needs the same variables bound as at the capture: one bound
// only later would find an empty slot and be set to zero or null.
void Restore(ConfigVariable &v, SavedValue &s)
{
    if (v.type == CONFIG_TYPE_STRING)
        *static_cast<const char **>(v.location) = s.text;
    else if (v.type == CONFIG_TYPE_FLOAT)
        *static_cast<float *>(v.location) = s.real;
    else
        *static_cast<int *>(v.location) = s.number;
}

// Binary mode keeps carriage returns visible, which the check for stray '\r' characters needs. A
// file that cannot be opened gives an empty string, just like an empty file.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces any earlier content. The length comes from the string, so embedded NUL bytes reach the
// file, and the stream closes on return, before the caller loads the file.
void WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Puts a program name in front so that options start at index 1, as in a real argument list. An
// empty list therefore still passes a count of one. Each call replaces the earlier arguments.
void SetArgs(std::vector<const char *> args)
{
    args.insert(args.begin(), "qel-vorn");
    M_SetCommandLine(static_cast<int32_t>(args.size()), args.data());
}

bool IsDirectory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The check only records a failure, since a fatal assertion needs a function returning void. The
// pointer is returned either way.
ConfigVariable *Var(const char *name)
{
    ConfigVariable *v = M_LookupSetting(name);
    EXPECT_NE(v, nullptr) << name;
    return v;
}

// The value written for name, or "<missing>".
std::string ValueIn(const std::string &file, const std::string &name)
{
    std::istringstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // Without a blank, end is npos and substr takes the whole line as the name. Whole words
        // are compared, so asking for "mouse" does not find "mouse_threshold".
        size_t end = line.find(' ');
        if (line.substr(0, end) == name) {
            // Skips the padding and returns the rest of the line, quotes included: the line for an
            // empty text gives two quote characters. A matching line must have a value after its
            // name, because substr throws when start is npos.
            size_t start = line.find_first_not_of(' ', end);
            return line.substr(start);
        }
    }
    return "<missing>";
}

// Each test starts from the game program's bindings and defaults, with the
// configuration directory a fresh scratch directory.
class Config : public ::testing::Test {
protected:
    std::string dir;
    std::string cfg;

    // The directory is new for each test, so no settings file exists until the test writes or
    // saves one. Reset leaves the directory alone, which lets a test call it halfway and still
    // read the file it saved.
    void SetUp() override
    {
        Reset();
        dir = TMP_MakeDir("qel-config");
        cfg = dir + "/default.cfg";
        M_SetSettingsDir((dir + "/").c_str());
    }

    // Back to the bindings and defaults of a fresh start, in the same directory.
    void Reset()
    {
        // Static, so the capture happens once per process, in the first Reset and before any test
        // has loaded a file. A later capture would record values changed by a test as if they were
        // the defaults.
        static bool kept = false;
        Unbind();
        D_BindGameVariables();
        // Bound by hand so that the capture and the restore include it; in normal use
        // M_LoadDefaults makes this binding.
        M_BindStringSetting("autoload_path", &autoload_path);
        if (!kept) {
            ForEachBound(Keep);
            kept = true;
        } else {
            ForEachBound(Restore);
        }
        // Starts over so that autoload_path is unbound again, as it is before a load. Restoring
        // had to come first, because it writes through the bindings that this removes.
        Unbind();
        D_BindGameVariables();
        autoload_path = "";
        // Drops options from earlier in the test or from another one; a leftover "-config" would
        // send the next load to a different file.
        SetArgs({});
        M_SetSettingsFileName("default.cfg");
    }

    // Lets go of the directory before deleting it, so that config_dir does not go on naming a
    // folder that is gone.
    void TearDown() override
    {
        M_SetSettingsDir(nullptr);
        TMP_RemoveTree(dir);
    }

    // Variables the text does not name keep their current values, so a second load that must start
    // from the defaults needs a Reset before it.
    void Load(const std::string &text)
    {
        WriteFile(cfg, text);
        M_LoadDefaults();
    }

    // Reads back default.cfg whatever file was written, so it suits only tests that use that name.
    // A load has to come first, since that is where the file name is settled. After a failed write
    // it would return the old content.
    std::string Save()
    {
        M_WriteSettingsFile();
        return ReadFile(cfg);
    }
};

// These are in the table, so looking them up succeeds, but the game gives them no storage and they
// are neither read nor written. Binding one of them means removing it here and raising the bound
// count of 232, which is 265 minus these 33.
const char *const unbound_names[] = {
    "key_useHealth", "key_jump", "key_flyup", "key_flydown", "key_flycenter", "key_lookup",
    "key_lookdown", "key_lookcenter", "key_invquery", "key_mission", "key_invPop", "key_invKey",
    "key_invHome", "key_invEnd", "key_invleft", "key_invright", "key_useartifact",
    "window_position", "graphical_startup", "mouseb_invleft", "mouseb_invright",
    "mouseb_useartifact", "key_menu_del", "key_arti_quartz", "key_arti_urn", "key_arti_bomb",
    "key_arti_tome", "key_arti_ring", "key_arti_chaosdevice", "key_arti_shadowsphere",
    "key_arti_wings", "key_arti_torch", "key_arti_morph",
};

// The counts by type add up to the total: 115 + 20 + 2 + 1 + 127 = 265. Adding a variable changes
// the total, the number of distinct names, one of the type counts and possibly the last index.
TEST_F(Config, TableHoldsEveryVariableWithItsType)
{
    ASSERT_EQ(config_collection.numvariables, 265);
    std::map<int32_t, int> types;
    std::set<std::string> names;
    for (int i = 0; i < config_collection.numvariables; ++i) {
        const ConfigVariable &v = config_collection.variables[i];
        ++types[v.type];
        names.insert(v.name);
        // Works in both directions: a key must have the prefix, and a name with the prefix must be
        // a key. A variable with the wrong type would be written without translation to a scan
        // code, or with one it should not get.
        EXPECT_EQ(v.type == CONFIG_TYPE_KEY, strncmp(v.name, "key_", 4) == 0) << v.name;
        EXPECT_LE(strlen(v.name), 79u);
    }
    // As many distinct names as table entries means that no name occurs twice, so a lookup by name
    // has just one possible answer.
    EXPECT_EQ(names.size(), 265u);
    EXPECT_EQ(types[CONFIG_TYPE_KEY], 115);
    EXPECT_EQ(types[CONFIG_TYPE_STRING], 20);
    EXPECT_EQ(types[CONFIG_TYPE_FLOAT], 2);
    EXPECT_EQ(types[CONFIG_TYPE_INT_HEX], 1);
    EXPECT_EQ(types[CONFIG_TYPE_INT], 127);
    EXPECT_EQ(std::string(config_collection.variables[0].name), "mouse_sensitivity");
    EXPECT_EQ(std::string(config_collection.variables[264].name), "qel_mouselook");
}

// The load matters here even without a file: it adds autoload_path, without which one variable
// fewer would be bound. Each variable is then checked against the list, so a mismatch is reported
// by name and not just as a wrong count.
TEST_F(Config, GameProgramBindsAllButThirtyThree)
{
    M_LoadDefaults();   // binds autoload_path last
    std::set<std::string> unbound(std::begin(unbound_names), std::end(unbound_names));
    int bound = 0;
    for (int i = 0; i < config_collection.numvariables; ++i) {
        const ConfigVariable &v = config_collection.variables[i];
        EXPECT_EQ(v.bound == 0, unbound.count(v.name) == 1) << v.name;
        if (v.bound) {
            EXPECT_NE(v.location, nullptr) << v.name;
            ++bound;
        }
    }
    EXPECT_EQ(bound, 232);
    EXPECT_EQ(Var("qel_prevent_zmalloc")->location, static_cast<void *>(&qel_prevent_zmalloc));
}

// Compares the complete text, which fixes the order of the variables, the padding and the number
// formats all at once. The checks after it repeat parts of this so that a failure points at the
// form that changed.
TEST_F(Config, DefaultsMatchTheGoldenFile)
{
    M_LoadDefaults();   // no file: the defaults stay
    std::string written = Save();
    std::string golden = ReadFile(std::string(QEL_TEST_SOURCE_DIR) + "/data/default_cfg_golden.txt");
    if (written != golden)
        WriteFile(std::string(QEL_BINARY_DIR) + "/default_cfg_actual.txt", written);
    EXPECT_EQ(written, golden) << "actual file left in " << QEL_BINARY_DIR;

    // Each bound variable takes one line, so the newlines must equal the bound count.
    int lines = 0;
    for (char c : written)
        lines += c == '\n';
    EXPECT_EQ(lines, 232);
    for (const char *name : unbound_names)
        EXPECT_EQ(ValueIn(written, name), "<missing>") << name;

    // Values the file shows in its own forms.
    struct Case { const char *name, *value; } cases[] = {
        {"key_multi_msgplayer1", "34"},
        {"key_pause",            "69"},
        {"key_right",            "77"},
        {"key_speed",            "54"},
        {"key_map_zoomout",      "12"},
        {"opl_io_port",          "0x388"},
        {"mouse_acceleration",   "2.000000"},
        {"libsamplerate_scale",  "0.650000"},
        {"snd_pitchshift",       "-1"},
        {"winmm_midi_device",    "\"\""},
        {"player_name",          "\"\""},
        {"chatmacro1",           "\"I'm ready to kick butt!\""},
    };
    // Covers each written form: keys as scan codes (77 for the right arrow), the port in
    // hexadecimal, floats with six decimals and texts in quotes, including the variables that hold
    // no text at all.
    for (const Case &c : cases)
        EXPECT_EQ(ValueIn(written, c.name), c.value) << c.name;
    // Matching whole lines also checks the padding: this name has 25 letters and is followed by 5
    // blanks, so the value starts at column 30.
    EXPECT_NE(written.find("max_scaling_buffer_pixels     16000000\n"), std::string::npos);
    EXPECT_NE(written.find("joystick_physical_button10    10\n"), std::string::npos);
    EXPECT_NE(written.find("mouse_sensitivity             5\n"), std::string::npos);
}

// A distinctive value for every bound variable survives the write and the read.
TEST_F(Config, WrittenFileReadsBackTheSameValues)
{
    M_LoadDefaults();
    std::vector<std::string> texts;
    // Needed for correctness, not speed: the variables keep c_str() pointers into these strings,
    // and a growing vector would move the strings and leave those pointers dangling.
    texts.reserve(config_collection.numvariables);
    // Counts bound variables only and seeds the values. The checking loop below repeats the same
    // count and formulas, so the two loops must be changed together.
    int n = 0;
    for (int i = 0; i < config_collection.numvariables; ++i) {
        ConfigVariable &v = config_collection.variables[i];
        if (!v.bound)
            continue;
        ++n;
        switch (v.type) {
        // Alternates the sign and spreads the size: n = 1 gives -1020 and n = 2 gives 2033, so a
        // value landing in the wrong variable shows up.
        case CONFIG_TYPE_INT:
            *static_cast<int *>(v.location) = (n % 2 ? -1 : 1) * (n * 1013 + 7);
            break;
        case CONFIG_TYPE_INT_HEX:
            *static_cast<int *>(v.location) = 0x2a0;
            break;
        // Quarters are exact in binary and need two decimals, so the six written decimals lose
        // nothing and the comparison can be exact.
        case CONFIG_TYPE_FLOAT:
            *static_cast<float *>(v.location) = n * 0.25f;
            break;
        // Steps through table entries 1 to 88. An entry of 0 means that the scan code gives no
        // key, so 'x' is used there.
        case CONFIG_TYPE_KEY:
            *static_cast<int *>(v.location) = SettingsScanCodes[1 + n % 88] ? SettingsScanCodes[1 + n % 88] : 'x';
            break;
        case CONFIG_TYPE_STRING:
            // Inner quotes and a double blank check that only the outer pair of quotes is removed
            // and that blanks inside a text survive.
            texts.push_back("text \"" + std::to_string(n) + "\" with  spaces");
            *static_cast<const char **>(v.location) = texts.back().c_str();
            break;
        }
    }
    std::string first = Save();

    // Back to the defaults, then read the file.
    Reset();
    // After the Reset the variables hold their defaults and no remembered scan codes, so matching
    // values can come only from the file.
    M_LoadDefaults();
    EXPECT_EQ(Save(), first);
    n = 0;
    size_t t = 0;
    for (int i = 0; i < config_collection.numvariables; ++i) {
        ConfigVariable &v = config_collection.variables[i];
        if (!v.bound)
            continue;
        ++n;
        switch (v.type) {
        case CONFIG_TYPE_INT:
            EXPECT_EQ(*static_cast<int *>(v.location), (n % 2 ? -1 : 1) * (n * 1013 + 7)) << v.name;
            break;
        case CONFIG_TYPE_INT_HEX:
            EXPECT_EQ(*static_cast<int *>(v.location), 0x2a0) << v.name;
            break;
        case CONFIG_TYPE_FLOAT:
            EXPECT_EQ(*static_cast<float *>(v.location), n * 0.25f) << v.name;
            break;
        case CONFIG_TYPE_KEY: {
            int key = SettingsScanCodes[1 + n % 88] ? SettingsScanCodes[1 + n % 88] : 'x';
            EXPECT_EQ(*static_cast<int *>(v.location), key) << v.name;
            break;
        }
        case CONFIG_TYPE_STRING:
            EXPECT_STREQ(*static_cast<const char **>(v.location), texts[t++].c_str()) << v.name;
            break;
        }
    }
}

// The file holds scan codes while the program works with keys, and several codes can give the same
// key. The number read is therefore remembered and written back as long as the key is unchanged.
// Code 74 gives 45: left alone, it is written as 74; changed to 61, it is written as 13.
TEST_F(Config, KeysAreStoredAsScanCodes)
{
    struct Case {
        const char *file;   // value in the file, or nullptr: not read
        int key;            // key after the read
        int set;            // key then stored by the program, or -1
        const char *written;
    } cases[] = {
        {"77",    174, -1,  "77"},   // right arrow
        {"74",    45,  -1,  "74"},   // keypad minus stays keypad minus
        {"74",    45,  61,  "13"},   // another key: its first scan code
        {"74",    45,  '-', "74"},
        {nullptr, 0,   45,  "12"},   // never read: the first scan code of '-'
        {"42",    182, -1,  "54"},   // either shift is written as the right one
        {"54",    182, -1,  "54"},
        {"76",    53,  -1,  "76"},
        {"6",     53,  -1,  "6"},
        {"250",   0,   -1,  "250"},  // no such scan code: no key, the number kept
        {nullptr, 0,   250, "250"},  // no scan code gives this key
        {"0x1e",  'a', -1,  "30"},
        {"junk",  'd', -1,  "32"},   // no number: the default stays
    };
    for (const Case &c : cases) {
        Reset();
        // A null file loads an empty one, so the variable is never read and has no remembered
        // number. The key column is not checked in those cases.
        Load(c.file ? std::string("key_straferight ") + c.file + "\n" : std::string());
        if (c.file) {
            EXPECT_EQ(key_straferight, c.key) << c.file;
        }
        // A value of -1 leaves the key as it was read. Storing '-' after reading 74 is no change,
        // since '-' is 45, and so the number 74 stays.
        if (c.set >= 0)
            key_straferight = c.set;
        EXPECT_EQ(ValueIn(Save(), "key_straferight"), c.written) << (c.file ? c.file : "-") << " " << c.set;
    }

    // A key no scan code gives reads back as no key.
    Reset();
    Load("key_straferight 250\n");
    EXPECT_EQ(key_straferight, 0);
}

// Covers the number forms a file may use: decimal, hexadecimal with either case of x, octal with a
// leading 0 (010 is 8) and negative. The form is not remembered: 904 read into the hexadecimal
// variable is written as 0x388.
TEST_F(Config, ValuesByType)
{
    Load("opl_io_port 904\n"
         "snd_sbport 0x220\n"
         "snd_sbirq 010\n"
         "snd_sbdma -3\n"
         "snd_mport 0X330\n"
         "window_width 99999999999\n"   // wraps to 32 bits, no undefined conversion
         "mouse_threshold twelve\n"      // no number: the default stays
         "mouse_acceleration 2,5\n"      // written under a decimal-comma locale
         "libsamplerate_scale -0.125000\n"
         "video_driver \"x\n"            // one quote only: kept
         "snd_musiccmd \"\"\n"
         "timidity_cfg_path \"a \"b\" c\"\n"
         "gus_patch_path plain text  \n");
    EXPECT_EQ(opl_io_port, 904);
    EXPECT_EQ(ValueIn(Save(), "opl_io_port"), "0x388");
    EXPECT_EQ(snd_sbport, 0x220);
    EXPECT_EQ(snd_sbirq, 8);
    EXPECT_EQ(snd_sbdma, -3);
    EXPECT_EQ(snd_mport, 0x330);
    // 99999999999 less 23 times 2^32 leaves 1215752191, which fits a signed 32-bit integer.
    EXPECT_EQ(window_width, static_cast<int>(static_cast<int32_t>(99999999999LL)));
    EXPECT_EQ(mouse_threshold, 10);
    EXPECT_EQ(mouse_acceleration, 2.5f);
    EXPECT_EQ(libsamplerate_scale, -0.125f);
    // Quotes are removed only as a pair around the whole value. A single one belongs to the text,
    // as do quotes further in and blanks at the end of an unquoted value.
    EXPECT_STREQ(video_driver, "\"x");
    EXPECT_STREQ(snd_musiccmd, "");
    EXPECT_STREQ(timidity_cfg_path, "a \"b\" c");
    EXPECT_STREQ(gus_patch_path, "plain text  ");
}

TEST_F(Config, TextlessVariableIsWrittenEmptyAndReadsBackTextless)
{
    M_LoadDefaults();
    ASSERT_EQ(winmm_midi_device, nullptr);
    ASSERT_EQ(player_name, nullptr);
    std::string file = Save();
    // Some C libraries print a null string as "(null)", which a later read would take for a real
    // text.
    EXPECT_EQ(file.find("(null)"), std::string::npos);
    EXPECT_EQ(ValueIn(file, "winmm_midi_device"), "\"\"");

    Reset();
    Load(file);
    EXPECT_EQ(winmm_midi_device, nullptr);
    EXPECT_EQ(player_name, nullptr);
    EXPECT_STREQ(video_driver, "");   // an empty text stays an empty text

    Load("player_name \"Kim\"\n");
    EXPECT_STREQ(player_name, "Kim");
}

// Each bad line must cost only itself: the good lines before and after it still load. The
// variables on bad lines must show their defaults, such as 8 for sfx_volume.
TEST_F(Config, DamagedFilesLoadWhatTheyCan)
{
    std::string junk;
    // The step is odd, so 4096 bytes hold every byte value 16 times, NUL and newline included, and
    // the content is the same on each run.
    for (int i = 0; i < 4096; ++i)
        junk += static_cast<char>((i * 7919 + 13) & 0xff);
    std::string long_name(300, 'n');

    // The s suffix on some pieces keeps the bytes after an embedded NUL; a plain literal would end
    // there. The last line holds 0x11, scan code 17, which gives 'w'.
    Load("screenblocks 7\r\n"
         "  detaillevel\t1\r\n"          // leading blanks and a tab
         "no_such_variable 5\r\n"
         "key_jump 30\r\n"               // in the table but not bound here
         "sfx_volume\r\n"                // no value: passed over
         "music_volume 3\r\n"
         "\r\n\n" +
         junk + "\n" +
         long_name + " 4\n" +
         "show_messages \0 x\n"s +      // NUL right after the blank: no value
         "snd_channels 2\0junk\n"s +
         "key_up 0x11\r");               // last line, no newline
    EXPECT_EQ(screenblocks, 7);
    EXPECT_EQ(detaillevel, 1);
    EXPECT_EQ(sfx_volume, 8);
    EXPECT_EQ(music_volume, 3);
    EXPECT_EQ(show_messages, 1);
    EXPECT_EQ(snd_channels, 2);
    EXPECT_EQ(key_up, 'w');
    EXPECT_EQ(Var("key_jump")->location, nullptr);

    // Saving writes the table and not the old file, so unknown and unbound names disappear and
    // line ends become plain newlines.
    std::string file = Save();
    EXPECT_EQ(file.find("no_such_variable"), std::string::npos);
    EXPECT_EQ(file.find("key_jump"), std::string::npos);
    EXPECT_EQ(file.find('\r'), std::string::npos);

    // A file of nothing but junk, and one that is a directory.
    Reset();
    Load(junk);
    EXPECT_EQ(screenblocks, 10);
    EXPECT_EQ(ValueIn(Save(), "screenblocks"), "10");
    Reset();
    mkdir((dir + "/dir.cfg").c_str(), 0700);
    SetArgs({"-config", (dir + "/dir.cfg").c_str()});
    M_LoadDefaults();
    EXPECT_EQ(screenblocks, 10);
    M_WriteSettingsFile();   // cannot be written: nothing happens
}

TEST_F(Config, LongLinesAreReadWhole)
{
    // The tail of an over-long value must not become a line of its own.
    std::string text(5000, 'a');
    text += " sfx_volume 3";
    Load("chatmacro0 \"" + text + "\"\nmusic_volume 2\n");
    EXPECT_EQ(std::string(ChatMacroTable[0]), text);
    // Still the default: the words inside the long value were not taken as a setting, while the
    // line after it was read normally.
    EXPECT_EQ(sfx_volume, 8);
    EXPECT_EQ(music_volume, 2);

    std::string file = Save();
    Reset();
    Load(file);
    EXPECT_EQ(std::string(ChatMacroTable[0]), text);
}

TEST_F(Config, NamesArePaddedToThirtyColumns)
{
    M_LoadDefaults();
    std::istringstream in(Save());
    std::string line;
    while (std::getline(in, line)) {
        size_t name_end = line.find(' ');
        size_t value = line.find_first_not_of(' ', name_end);
        // One blank is the minimum. A name of 29 letters still puts its value at column 30, one of
        // 30 letters pushes it to 31, and shorter names are padded.
        if (name_end >= 29)
            EXPECT_EQ(value, name_end + 1) << line;
        else
            EXPECT_EQ(value, 30u) << line;
    }
}

TEST_F(Config, ConfigOptionNamesTheFile)
{
    std::string other = dir + "/other.cfg";
    WriteFile(other, "screenblocks 5\n");
    WriteFile(cfg, "screenblocks 6\n");

    // The option is recognised in either case. Both files exist with different values, so the
    // value loaded tells which one was read.
    SetArgs({"-CONFIG", other.c_str()});
    testing::internal::CaptureStdout();
    M_LoadDefaults();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(screenblocks, 5);
    EXPECT_STREQ(config_collection.filename, other.c_str());
    EXPECT_NE(out.find("\tdefault file: " + other + "\n"), std::string::npos);
    EXPECT_NE(out.find("  saving config in " + other + "\n"), std::string::npos);
    // Saving goes to the file that was loaded; default.cfg must keep its old text.
    screenblocks = 9;
    M_WriteSettingsFile();
    EXPECT_EQ(ValueIn(ReadFile(other), "screenblocks"), "9");
    EXPECT_EQ(ReadFile(cfg), "screenblocks 6\n");

    // As the last argument it has no value and the usual file is used.
    Reset();
    WriteFile(cfg, "screenblocks 6\n");
    SetArgs({"-config"});
    M_LoadDefaults();
    EXPECT_EQ(screenblocks, 6);
    EXPECT_STREQ(config_collection.filename, cfg.c_str());
}

TEST_F(Config, SettingsDirectoryHoldsTheFileAndIsMade)
{
    // Backslashes become slashes and a final slash is added, so that file names can be appended
    // directly to config_dir. The folder is made at once, before anything is saved.
    std::string sub = dir + "\\conf";   // either separator
    testing::internal::CaptureStdout();
    M_SetSettingsDir(sub.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(config_dir, (dir + "/conf/").c_str());
    EXPECT_EQ(out, "Using " + dir + "/conf/ for configuration and saves\n");
    EXPECT_TRUE(IsDirectory(dir + "/conf"));
    // The file name is worked out here from config_dir, so the directory has to be set before the
    // load.
    M_LoadDefaults();
    EXPECT_STREQ(config_collection.filename, (dir + "/conf/default.cfg").c_str());
    M_WriteSettingsFile();
    EXPECT_NE(ReadFile(dir + "/conf/default.cfg").find("screenblocks"), std::string::npos);

    testing::internal::CaptureStdout();
    M_SetSettingsDir(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_STREQ(config_dir, "");
}

// The file is replaced whole or not at all: a full disk (the file size
// limit stands in for one) leaves the old file, says so, and leaves no
// temporary file behind; a link to the file stays a link.
TEST_F(Config, AFailedWriteKeepsTheOldFile)
{
    testing::internal::CaptureStdout();
    M_LoadDefaults();
    testing::internal::GetCapturedStdout();
    screenblocks = 7;
    const std::string before = Save();
    // The file must be larger than the limit below, or the write would fit and nothing would fail.
    ASSERT_GT(before.size(), 4096u);

    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    struct rlimit small = limit;
    // Only the soft limit is lowered; a lowered hard limit could not be raised again without
    // privileges.
    small.rlim_cur = 4096;
    // By default this signal ends the process. Ignoring it makes the write fail with an error that
    // the program can handle.
    signal(SIGXFSZ, SIG_IGN);
    screenblocks = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    const bool written = M_WriteSettingsFileTo(cfg.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    // The limit holds for every file the process writes, so it and the signal handling are put
    // back before the results are checked and reported.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(written);
    EXPECT_EQ(err.find("M_WriteSettingsFile: could not write " + cfg), 0u) << err;
    EXPECT_NE(err.find("the file is left as it was"), std::string::npos) << err;
    EXPECT_EQ(ReadFile(cfg), before);
    // The one entry is default.cfg itself, so no temporary file remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);

    const std::string real = dir + "/real.cfg";
    WriteFile(real, "screenblocks 6\n");
    ASSERT_EQ(remove(cfg.c_str()), 0);
    // The write has to go through the link: renaming a new file over the link's own name would
    // replace the link with an ordinary file. The variable still holds 4 from the failed save.
    ASSERT_EQ(symlink(real.c_str(), cfg.c_str()), 0);
    EXPECT_EQ(ValueIn(Save(), "screenblocks"), "4");
    EXPECT_TRUE(std::filesystem::is_symlink(cfg));
    EXPECT_EQ(ValueIn(ReadFile(real), "screenblocks"), "4");
}

// A settings folder given as a relative path of several folders, as the
// CD-ROM option's is, is made with every folder on the way.
TEST_F(Config, NestedSettingsFolderIsMade)
{
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Becomes "c:/vorndata/", which on this platform is a relative path starting with an ordinary
    // folder named "c:", so two levels must be made below the scratch directory.
    M_SetSettingsDir("c:\\vorndata\\");
    M_LoadDefaults();
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    screenblocks = 5;
    // The file name is relative, so it has to be written before the working directory is put back.
    const bool written = M_WriteSettingsFileTo(config_collection.filename);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(written);
    EXPECT_EQ(ValueIn(ReadFile(dir + "/c:/vorndata/default.cfg"), "screenblocks"), "5");
}

// The returned string belongs to the caller and is freed after each call, also when it is empty.
// The arguments are replaced between the cases, so just one option applies at a time.
TEST_F(Config, SaveDirectory)
{
    // Configuration directory set: one folder per IWAD under "savegames".
    char *saves = M_ResolveSaveDir("vorn2.wad");
    EXPECT_STREQ(saves, (dir + "/savegames/vorn2.wad/").c_str());
    EXPECT_TRUE(IsDirectory(dir + "/savegames/vorn2.wad"));
    free(saves);

    SetArgs({"-cdrom"});
    saves = M_ResolveSaveDir("vorn2.wad");
    EXPECT_STREQ(saves, (dir + "/").c_str());
    free(saves);

    std::string chosen = dir + "/mine";
    SetArgs({"-savedir", chosen.c_str()});
    testing::internal::CaptureStdout();
    saves = M_ResolveSaveDir("vorn2.wad");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Save directory changed to " + chosen + "/.\n");
    EXPECT_STREQ(saves, (chosen + "/").c_str());
    EXPECT_TRUE(IsDirectory(chosen));
    free(saves);

    // No configuration directory: the current directory.
    SetArgs({"-savedir"});
    // The option given just before has no value and is ignored, so with no configuration directory
    // the result is empty.
    M_SetSettingsDir(nullptr);
    saves = M_ResolveSaveDir("vorn2.wad");
    EXPECT_STREQ(saves, "");
    free(saves);
}

TEST_F(Config, AutoloadDirectories)
{
    M_LoadDefaults();
    std::string base = dir + "/auto";
    // Only the pointer is stored, so base has to outlive the calls that use it.
    autoload_path = base.c_str();
    char *sub = M_GetAutoloadDir("vorn-all");
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(sub, (base + "/vorn-all").c_str());
    EXPECT_TRUE(IsDirectory(base + "/vorn-all"));
    free(sub);

    // Unset: the folder beside the program, which is then saved.
    autoload_path = "";
    sub = M_GetAutoloadDir("vorn.wad");
    ASSERT_NE(sub, nullptr);
    // The call filled in autoload_path as a side effect. A copy is taken because the path is still
    // needed for the cleanup.
    std::string beside = autoload_path;
    EXPECT_TRUE(beside.size() > 9 && beside.compare(beside.size() - 9, 9, "/autoload") == 0) << beside;
    EXPECT_STREQ(sub, (beside + "/vorn.wad").c_str());
    EXPECT_TRUE(IsDirectory(sub));
    EXPECT_EQ(ValueIn(Save(), "autoload_path"), "\"" + beside + "\"");
    free(sub);
    // This folder lies beside the program and not in the scratch directory, so TearDown would not
    // remove it.
    TMP_RemoveTree(beside);
}

TEST_F(Config, AccessByName)
{
    M_LoadDefaults();
    EXPECT_STREQ(M_GetSettingText("gus_patch_path"), "");
    M_SetSettingText("gus_patch_path", "C:\\kestrel\\gus");
    EXPECT_STREQ(gus_patch_path, "C:\\kestrel\\gus");
    EXPECT_EQ(M_GetSettingText("snd_channels"), nullptr);        // not text
    EXPECT_EQ(M_GetSettingText("window_position"), nullptr);     // not bound
    M_SetSettingText("window_position", "center");               // not bound: nothing
    EXPECT_EQ(Var("window_position")->location, nullptr);
    // The text is converted to the variable's type, so integers can be set by name too, although
    // they cannot be fetched as text.
    M_SetSettingText("snd_channels", "4");
    EXPECT_EQ(snd_channels, 4);
}

TEST_F(Config, UnknownNamesAreFatal)
{
    SetArgs({"-nogui"});
    int x = 0;
    // The statement runs in a child process that must exit with status 255, so the test process
    // carries on. Names are matched with their case: "Key_Right" is unknown although "key_right"
    // exists.
    EXPECT_EXIT(M_BindSetting("no_such_setting", &x), testing::ExitedWithCode(255),
                "Unknown configuration variable: 'no_such_setting'");
    EXPECT_EXIT(M_GetSettingText("Key_Right"), testing::ExitedWithCode(255),
                "Unknown configuration variable: 'Key_Right'");
    EXPECT_EXIT(M_SetSettingText("nope", "1"), testing::ExitedWithCode(255),
                "Unknown configuration variable: 'nope'");
}

}  // namespace
