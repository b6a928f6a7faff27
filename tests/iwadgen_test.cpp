// The project's own IWAD: every lump the program loads by name is there, in the format it reads,
// the file is identified as the game it is meant to be, and the same source gives the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "d_iwad.h"
#include "d_mode.h"
#include "game_facts.h"
#include "info.h"
#include "iwad_art.h"
#include "i_sound.h"
#include "iwad_sound.h"
#include "m_argv.h"
#include "s_sound.h"
#include "temp_dir.h"
#include "w_wad.h"
#include "z_zone.h"

namespace {

// One directory entry as ReadWad finds it: the name is already in upper case and cut at its
// padding, and the data is a copy, so it does not depend on the file's buffer.
struct Lump {
    std::string name;
    Bytes data;
};

// Puts four bytes together, lowest first: 00 03 00 00 gives 768. Each byte is widened to unsigned
// before its shift, so a top byte of 0x80 or more does not overflow a signed int. The caller must
// see to it that at + 3 lies inside the buffer.
int32_t Get32(const Bytes &b, size_t at)
{
    return (int32_t)((uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24);
}

// The result is signed, which picture offsets need: F9 FF gives -7. A field that is meant to be
// unsigned has to be cast by the caller, as the music test does for its score offset.
int16_t Get16(const Bytes &b, size_t at)
{
    return (int16_t)(b[at] | (b[at + 1] << 8));
}

// Stops at the first zero or after eight bytes, since a name that fills its field has no
// terminator. Folding to upper case here lets the tests compare names with plain string equality.
std::string Name8(const Bytes &b, size_t at)
{
    std::string s;
    for (size_t i = 0; i < 8 && b[at + i]; i++)
        s += (char)toupper(b[at + i]);
    return s;
}

// Reads the file back from its bytes, as an independent check of the writer.
std::vector<Lump> ReadWad(const Bytes &file)
{
    std::vector<Lump> out;
    // The header holds the lump count at byte 4 and the directory's offset at byte 8. A directory
    // entry takes 16 bytes: position, size, then the name, so entry 2 starts at dir + 32 and its
    // name at dir + 40.
    int32_t n = Get32(file, 4), dir = Get32(file, 8);
    for (int32_t i = 0; i < n; i++) {
        int32_t pos = Get32(file, dir + 16 * (size_t)i), size = Get32(file, dir + 16 * (size_t)i + 4);
        out.push_back({Name8(file, dir + 16 * (size_t)i + 8), Bytes(file.begin() + pos, file.begin() + pos + size)});
    }
    return out;
}

// A finished IWAD in two forms, the raw bytes and the lumps read back from them in directory
// order. The index is for names that occur once; for a repeated name such as THINGS it reaches the
// last one, so level lumps are found by their position after the level's marker.
struct Generated {
    Bytes file;
    std::vector<Lump> lumps;
    std::map<std::string, size_t> index;   // last lump of each name
    bool Has(const std::string &n) const { return index.count(n) != 0; }
    // Uses at(), which throws for an absent name, so a test asks Has first where absence is a
    // result it wants to report.
    const Bytes &Data(const std::string &n) const { return lumps[index.at(n)].data; }
    // Gives the lump's position in the directory, not a span; Between takes the two positions of a
    // marker pair, and the font test counts on from the first glyph.
    size_t Range(const std::string &n) const { return index.at(n); }
};

// Builds a layout on first use and keeps it for the other tests of the same run. The returned
// reference stays good when the second layout is added, because std::map does not move its
// elements. A failed build is reported in the test that asked first, and its result is cached all
// the same.
const Generated &Iwad(bool first_game)
{
    static std::map<bool, Generated> cache;
    auto found = cache.find(first_game);
    if (found != cache.end())
        return found->second;
    IwadOptions opt;
    opt.first_game = first_game;
    WadWriter wad;
    std::string error;
    EXPECT_TRUE(IWAD_Build(opt, wad, &error)) << error;
    Generated g;
    g.file = WADW_Build(wad);
    g.lumps = ReadWad(g.file);
    // Walking forward and overwriting is what leaves the last lump of a name in the index.
    for (size_t i = 0; i < g.lumps.size(); i++)
        g.index[g.lumps[i].name] = i;
    return cache[first_game] = g;
}

// A picture is well formed when its columns and posts all lie inside the lump.
std::string PictureFault(const Bytes &b)
{
    // Returns an empty string for a good picture, otherwise the first fault met. Width and height
    // are the first two 16-bit fields of the 8-byte header, and one 32-bit offset per column
    // follows it.
    if (b.size() < 8)
        return "shorter than its header";
    int w = Get16(b, 0), h = Get16(b, 2);
    if (w <= 0 || h <= 0 || b.size() < 8 + 4 * (size_t)w)
        return "bad size or column table";
    for (int x = 0; x < w; x++) {
        int32_t at = Get32(b, 8 + 4 * (size_t)x);
        // The first place a column may start is just after the table: 8 + 4 * 320 = 1288 for a
        // page 320 wide. This signed comparison also turns away negative offsets before the cast
        // to size_t would make them huge.
        if (at < 8 + 4 * w || (size_t)at >= b.size())
            return "column offset outside the lump";
        for (;;) {
            // Tested on each turn, because the step over the previous post may have gone past the
            // end. It also catches a column that never reaches its 0xFF end mark.
            if ((size_t)at >= b.size())
                return "column runs past the lump";
            if (b[at] == 0xFF)
                break;
            if ((size_t)at + 1 >= b.size())
                return "post header past the lump";
            int top = b[at], n = b[at + 1];
            if (top + n > h)
                return "post below the picture";
            // A post is its top, its length, a spare byte, the pixels and another spare byte, so
            // one of 16 pixels takes 20 bytes.
            at += n + 4;
        }
    }
    return "";
}

// The four-letter prefixes a sprite lump may have. SpritesMakeCompleteFrames fails on any other,
// so a sprite added to the IWAD needs its name here too.
const char *const kSpriteNames[] = {
    "TROO", "SHTG", "PUNG", "PISG", "PISF", "SHTF", "SHT2", "CHGG", "CHGF", "MISG", "MISF", "SAWG", "PLSG", "PLSF",
    "BFGG", "BFGF", "BLUD", "PUFF", "BAL1", "BAL2", "PLSS", "PLSE", "MISL", "BFS1", "BFE1", "BFE2", "TFOG", "IFOG",
    "PLAY", "POSS", "SPOS", "VILE", "FIRE", "FATB", "FBXP", "SKEL", "MANF", "FATT", "CPOS", "SARG", "HEAD", "BAL7",
    "BOSS", "BOS2", "SKUL", "SPID", "BSPI", "APLS", "APBX", "CYBR", "PAIN", "SSWV", "BBRN", "BOSF", "ARM1", "ARM2",
    "BAR1", "BEXP", "FCAN", "BON1", "BON2", "BKEY", "RKEY", "YKEY", "BSKU", "RSKU", "YSKU", "STIM", "MEDI", "SOUL",
    "PINV", "PSTR", "PINS", "MEGA", "SUIT", "PMAP", "PVIS", "CLIP", "AMMO", "ROCK", "BROK", "CELL", "CELP", "SHEL",
    "SBOX", "BPAK", "BFUG", "MGUN", "CSAW", "LAUN", "PLAS", "SHOT", "SGN2", "COLU", "SMT2", "GOR1", "POL2", "POL5",
    "POL4", "POL3", "POL1", "POL6", "GOR2", "GOR3", "GOR4", "GOR5", "SMIT", "COL1", "COL2", "COL3", "COL4", "CAND",
    "CBRA", "COL6", "TRE1", "TRE2", "ELEC", "CEYE", "FSKU", "COL5", "TBLU", "TGRN", "TRED", "SMBT", "SMGT", "SMRT",
    "HDB1", "HDB2", "HDB3", "HDB4", "HDB5", "HDB6", "POB1", "POB2", "BRS1", "TLMP", "TLP2",
    "HFIG",   // the hanging figure, the one sprite whose name the IWAD decides
};

// Lumps the program loads by name, in either layout.
std::vector<std::string> RequiredLumps(bool first_game)
{
    // Only the sound effect names depend on the layout; the rest of the list is asked of both. The
    // picture test takes its pictures from this list by leaving out the other kinds by name, so a
    // new lump that is not a picture has to be left out there as well.
    std::vector<std::string> v = {
        "PLAYPAL", "COLORMAP", "ENVORN", "GENMIDI", "DMXGUS", "PNAMES", "TEXTURE1", "TEXTURE2", "F_START", "F_END",
        "S_START", "S_END", "TITLEPIC", "CREDIT", "HELP", "HELP1", "HELP2", "INTERPIC", "BOSSBACK", "VICTORY2",
        "ENDPIC", "PFUB1", "PFUB2", "WIMAP0", "WIMAP1", "WIMAP2", "M_VORN", "M_PAUSE", "M_SKULL1", "M_SKULL2",
        "M_NGAME", "M_OPTION", "M_LOADG", "M_SAVEG", "M_RDTHIS", "M_QUITG", "M_EPISOD", "M_EPI1", "M_EPI2", "M_EPI3",
        "M_EPI4", "M_NEWG", "M_SKILL", "M_JKILL", "M_ROUGH", "M_HURT", "M_ULTRA", "M_NMARE", "M_OPTTTL", "M_ENDGAM",
        "M_MESSG", "M_DETAIL", "M_SCRNSZ", "M_MSENS", "M_SVOL", "M_SFXVOL", "M_MUSVOL", "M_GDHIGH", "M_GDLOW",
        "M_MSGON", "M_MSGOFF", "M_THERML", "M_THERMM", "M_THERMR", "M_THERMO", "M_LSLEFT", "M_LSCNTR", "M_LSRGHT",
        "STBAR", "STARMS", "STTMINUS", "STTPRCNT", "STFGOD0", "STFDEAD0", "WIMINUS", "WIPCNT", "WICOLON", "WIF",
        "WIENTER", "WIOSTK", "WIOSTS", "WISCRT2", "WIOSTI", "WIFRGS", "WITIME", "WIPAR", "WISUCKS", "WIKILRS",
        "WIVCTMS", "WIMSTT", "WIURH0", "WIURH1", "WISPLAT", "BRDR_T", "BRDR_B", "BRDR_L", "BRDR_R", "BRDR_TL",
        "BRDR_TR", "BRDR_BL", "BRDR_BR", "STDISK", "STCDROM",
    };
    for (int d = 0; d < 10; d++)
        for (const char *f : {"STTNUM", "STYSNUM", "STGNUM", "WINUM", "AMMNUM"})
            v.push_back(f + std::to_string(d));
    for (int i = 0; i < 6; i++)
        v.push_back("STKEYS" + std::to_string(i));
    // The WIBP names count from 1 while the other two count from 0, so the last turn asks for
    // STFB3, STPB3 and WIBP4.
    for (int i = 0; i < 4; i++) {
        v.push_back("STFB" + std::to_string(i));
        v.push_back("STPB" + std::to_string(i));
        v.push_back("WIBP" + std::to_string(i + 1));
    }
    for (int p = 0; p < 5; p++) {
        for (int k = 0; k < 3; k++)
            v.push_back("STFST" + std::to_string(p) + std::to_string(k));
        // The first two patterns end in a fixed 0 after the number: p = 4 gives STFTR40 and
        // STFTL40, but STFOUCH4.
        for (const char *f : {"STFTR%d0", "STFTL%d0", "STFOUCH%d", "STFEVL%d", "STFKILL%d"}) {
            char n[16];
            std::snprintf(n, sizeof n, f, p);
            v.push_back(n);
        }
    }
    for (int i = 0; i <= 6; i++)
        v.push_back("END" + std::to_string(i));
    char n[32];
    // The two-digit format pads with a zero, so the names run from CWILV00 to CWILV31.
    for (int m = 0; m < 32; m++) {
        std::snprintf(n, sizeof n, "CWILV%2.2d", m);
        v.push_back(n);
    }
    for (int e = 0; e < 4; e++)
        for (int m = 0; m < 9; m++) {
            std::snprintf(n, sizeof n, "WILV%d%d", e, m);
            v.push_back(n);
        }
    // the episode maps' animation frames; entry 8 of the second borrows entry 4's
    const int animations[3] = {10, 9, 6};
    // The first and third maps want three frames for each of their 10 and 6 animations. The second
    // has 9 entries but asks for 8: entries 0 to 6 with one frame and entry 7 with three, WIA10700
    // to WIA10702. That makes 30 + 10 + 18 = 58 names.
    for (int e = 0; e < 3; e++)
        for (int a = 0; a < animations[e] - (e == 1); a++)
            for (int f = 0; f < (e == 1 && a < 7 ? 1 : 3); f++) {
                std::snprintf(n, sizeof n, "WIA%d%.2d%.2d", e, a, f);
                v.push_back(n);
            }
    v.push_back("WIOBJ");   // the co-operative items label
    IwadOptions opt;
    opt.first_game = first_game;
    // Each effect needs two lumps, DS for the sampled sound and DP for the PC speaker.
    for (const std::string &s : ISND_EffectNames(opt)) {
        v.push_back("DS" + s);
        v.push_back("DP" + s);
    }
    for (const std::string &s : ISND_MusicNames())
        v.push_back("D_" + s);
    // The name lists may hold lower case, while the index has the upper-case names that Name8
    // made, so the whole list is folded before it is looked up.
    for (std::string &s : v)
        for (char &c : s)
            c = (char)toupper((unsigned char)c);
    return v;
}

// Collects the texture names of both lists. With a map passed in, it also notes which patch names
// each texture uses, a patch used twice being listed twice. The bounds are checked with EXPECT, so
// a fault is reported and reading goes on.
std::set<std::string> TextureNames(const Generated &g, std::map<std::string, std::vector<std::string>> *patches = nullptr)
{
    std::set<std::string> names;
    // PNAMES is a count followed by names of eight bytes; textures refer to a patch by its index
    // in this list.
    const Bytes &pn = g.Data("PNAMES");
    std::vector<std::string> pnames;
    for (int32_t i = 0; i < Get32(pn, 0); i++)
        pnames.push_back(Name8(pn, 4 + 8 * (size_t)i));
    for (const char *lump : {"TEXTURE1", "TEXTURE2"}) {
        const Bytes &t = g.Data(lump);
        int32_t n = Get32(t, 0);
        for (int32_t i = 0; i < n; i++) {
            // A texture lump starts with a count and one offset for each texture, measured from
            // the start of the lump. The texture's own record has its name at 0, its patch count
            // at 20 and its patches from 22 on, 10 bytes each, so one with two patches takes 42
            // bytes.
            int32_t at = Get32(t, 4 + 4 * (size_t)i);
            EXPECT_LE((size_t)at + 22, t.size());
            std::string name = Name8(t, at);
            names.insert(name);
            int count = Get16(t, at + 20);
            EXPECT_LE((size_t)at + 22 + 10 * (size_t)count, t.size()) << name;
            for (int k = 0; k < count; k++) {
                // The patch's index follows its two 16-bit origin fields, hence the + 4.
                int p = Get16(t, at + 22 + 10 * (size_t)k + 4);
                EXPECT_LT(p, (int)pnames.size()) << name;
                // The EXPECT above does not stop the function, so the bound is tested again before
                // pnames is indexed.
                if (patches && p < (int)pnames.size())
                    (*patches)[name].push_back(pnames[p]);
            }
        }
    }
    return names;
}

// Names strictly between two markers, in directory order. The order matters to the flat animation
// check, which measures distances in this list. Both markers must exist, or the lookup throws.
std::vector<std::string> Between(const Generated &g, const std::string &start, const std::string &end)
{
    std::vector<std::string> v;
    for (size_t i = g.Range(start) + 1; i < g.Range(end); i++)
        v.push_back(g.lumps[i].name);
    return v;
}

// Sprite lumps into sprite name -> one character a frame from A: '8' when all eight rotations
// are there, '0' for one picture, '-' for none, '?' for anything the sprite set-up refuses (both
// kinds, a rotation twice, some rotations only, bad characters).
std::map<std::string, std::string> SpriteLayout(const std::vector<std::string> &lumps)
{
    std::map<std::string, std::vector<std::vector<int>>> seen;   // frame -> count of each rotation 0..8
    for (const std::string &l : lumps) {
        // The first four characters are the sprite; one or two pairs of frame and rotation follow.
        // TROOA2A8 is one picture that serves frame A for rotations 2 and 8, and it counts once
        // for each.
        auto &frames = seen[l.substr(0, 4)];
        for (size_t k = 4; k < 8 && k < l.size(); k += 2) {
            // A frame letter without a rotation after it gets -1, which the next test refuses.
            int frame = l[k] - 'A', rot = k + 1 < l.size() ? l[k + 1] - '0' : -1;
            if (frame < 0 || frame > 28 || rot < 0 || rot > 8) {
                // Slot 9 counts bad pairs. They are charged to the first frame, since their own
                // frame may not be a usable index, so the sprite shows a '?' there instead of the
                // lump being passed over.
                frames.resize(std::max<size_t>(frames.size(), 1), std::vector<int>(10, 0));
                frames[0][9]++;
                continue;
            }
            // Grows the list and never shrinks it. Frames skipped on the way stay all zero and
            // come out as '-': a sprite with only a C0 picture gives "--0".
            frames.resize(std::max<size_t>(frames.size(), (size_t)frame + 1), std::vector<int>(10, 0));
            frames[frame][rot]++;
        }
    }
    std::map<std::string, std::string> out;
    for (const auto &[name, frames] : seen) {
        std::string codes;
        for (const std::vector<int> &f : frames) {
            int rotations = 0, twice = 0;
            for (int r = 1; r <= 8; r++) {
                rotations += f[r] != 0;
                twice += f[r] > 1;
            }
            // The refusals come first, so a frame with a full set of eight rotations and a single
            // picture as well is '?' and not '0' or '8'.
            if (f[9] || twice || f[0] > 1 || (f[0] && rotations))
                codes += '?';
            else if (f[0])
                codes += '0';
            else if (rotations == 8)
                codes += '8';
            else
                codes += rotations ? '?' : '-';
        }
        out[name] = codes;
    }
    return out;
}

} // namespace

TEST(IwadGen, HoldsEveryLumpTheProgramLoads)
{
    for (bool first : {false, true}) {
        SCOPED_TRACE(first ? "first game" : "second game");
        const Generated &g = Iwad(first);
        for (const std::string &n : RequiredLumps(first))
            EXPECT_TRUE(g.Has(n)) << n;
        // the chat expects the font glyphs in consecutive order
        size_t font = g.Range("STCFN033");
        for (int c = 33; c <= 95; c++) {
            char n[16];
            std::snprintf(n, sizeof n, "STCFN%03d", c);
            EXPECT_EQ(g.lumps[font + (size_t)(c - 33)].name, n);
        }
        // PLAYPAL is 14 palettes of 256 three-byte colours, 10752 bytes; COLORMAP is 34 tables of
        // 256 entries, 8704 bytes.
        EXPECT_EQ(g.Data("PLAYPAL").size(), 14u * 768);
        EXPECT_EQ(g.Data("COLORMAP").size(), 34u * 256);
        EXPECT_EQ(g.Data("ENVORN").size(), 4000u);
        // A header of 8 bytes, then 175 records of 36 bytes and 175 of 32: 8 + 6300 + 5600 =
        // 11908.
        EXPECT_EQ(g.Data("GENMIDI").size(), 8u + 175 * 36 + 175 * 32);
    }
}

TEST(IwadGen, LevelsAreTheGamesOwn)
{
    // The lumps that must follow a level's marker, in this order. The test then reaches them by
    // distance from the marker: things at + 1, sides at + 3, sectors at + 8.
    static const char *const order[] = {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
                                        "SSECTORS", "NODES", "SECTORS", "REJECT", "BLOCKMAP"};
    for (bool first : {false, true}) {
        SCOPED_TRACE(first ? "first game" : "second game");
        const Generated &g = Iwad(first);
        std::set<std::string> textures = TextureNames(g);
        std::vector<std::string> flats = Between(g, "F_START", "F_END");
        int levels = first ? 9 : 32;
        EXPECT_EQ(g.Has("E1M1"), first);
        EXPECT_EQ(g.Has("MAP01"), !first);
        EXPECT_FALSE(g.Has("E3M1")) << "the first game stays a one-episode game";
        for (int i = 1; i <= levels; i++) {
            char name[16];
            std::snprintf(name, sizeof name, first ? "E1M%d" : "MAP%02d", i);
            // An ASSERT, because without the marker m would stay 0 and the checks below would read
            // unrelated lumps.
            ASSERT_TRUE(g.Has(name)) << name;
            size_t m = 0;
            for (size_t k = 0; k < g.lumps.size(); k++)
                if (g.lumps[k].name == name)
                    m = k;
            for (int k = 0; k < 10; k++)
                ASSERT_EQ(g.lumps[m + 1 + k].name, order[k]) << name;
            const Bytes &sides = g.lumps[m + 3].data, &sectors = g.lumps[m + 8].data, &things = g.lumps[m + 1].data;
            // A side takes 30 bytes, with three texture names at 4, 12 and 20. A dash means that
            // no texture is set, so it needs no entry in the texture lists.
            for (size_t s = 0; s + 30 <= sides.size(); s += 30)
                for (size_t t = 4; t < 28; t += 8) {
                    std::string tex = Name8(sides, s + t);
                    EXPECT_TRUE(tex == "-" || textures.count(tex)) << name << " texture " << tex;
                }
            // A sector takes 26 bytes, with its floor flat at 4 and its ceiling flat at 12.
            for (size_t s = 0; s + 26 <= sectors.size(); s += 26)
                for (size_t t = 4; t < 20; t += 8) {
                    std::string flat = Name8(sectors, s + t);
                    EXPECT_NE(std::find(flats.begin(), flats.end(), flat), flats.end()) << name << " flat " << flat;
                }
            // A thing takes 10 bytes with its type at 6. The set drops repeats, so the checks
            // below tell whether a type occurs in the level, not how often.
            std::set<int> types;
            for (size_t t = 0; t + 10 <= things.size(); t += 10)
                types.insert(Get16(things, t + 6));
            for (int start : {1, 2, 3, 4, 11, 14})
                EXPECT_TRUE(types.count(start)) << name << " thing " << start;
            if (first) {
                // things of the second game would cut the first game's thing list short
                for (int second_only : {64, 65, 66, 67, 68, 69, 71, 84, 88, 89, 82})
                    EXPECT_FALSE(types.count(second_only)) << name << " thing " << second_only;
            }
        }
    }
}

// Whatever a level's things do (stand, walk, attack, feel pain, die, come back), the IWAD has the
// frame each of their states shows; so has it for the player's body.
TEST(IwadGen, EveryThingOfItsLevelsCanBeDrawn)
{
    for (bool first : {false, true}) {
        SCOPED_TRACE(first ? "first game" : "second game");
        const Generated &g = Iwad(first);
        std::map<std::string, std::string> layout = SpriteLayout(Between(g, "S_START", "S_END"));
        // The player's type is put in by hand, so its body is checked whatever the things of the
        // levels are.
        std::set<int32_t> types = {MT_PLAYER};
        for (size_t k = 0; k < g.lumps.size(); k++) {
            if (g.lumps[k].name != "THINGS")
                continue;
            const Bytes &things = g.lumps[k].data;
            for (size_t t = 0; t + 10 <= things.size(); t += 10) {
                // NUM_THING_TYPES stands for no match. A thing whose editor number has no row in
                // the table is passed over.
                int32_t editor = Get16(things, t + 6), row = NUM_THING_TYPES;
                for (int32_t r = 0; r < NUM_THING_TYPES; r++)
                    if (thing_types[r].editor_number == editor)
                        row = r;
                if (row < NUM_THING_TYPES)
                    types.insert(row);
            }
        }
        for (int32_t type : types) {
            const ThingTypeInfo &t = thing_types[type];
            for (int32_t start : {t.spawn_state, t.see_state, t.pain_state, t.melee_state, t.missile_state,
                                  t.death_state, t.xdeath_state, t.raise_state}) {
                std::set<int32_t> seen;
                // Follows the chain from one entry state. Chains often loop, as a walking cycle
                // does, so a state seen before ends the walk, as do state 0 and a number outside
                // the table.
                for (int32_t r = start; r > 0 && r < NUM_STATES && seen.insert(r).second; r = state_table[r].next_state) {
                    const StateRecord &st = state_table[r];
                    // The hanging figure's table entry depends on the IWAD that was last resolved,
                    // so its lump prefix is given here directly.
                    std::string sprite = st.sprite == SPR_HANGING_FIGURE ? "HFIG" : SpriteNameTable[st.sprite];
                    // The field carries flag bits besides the frame number, and these must be
                    // masked off before it can index the layout string.
                    size_t frame = size_t(st.frame & FRAME_NUMBER_MASK);
                    const std::string &frames = layout[sprite];
                    // A state of zero tics need not have a picture. For a sprite that the IWAD
                    // lacks, the lookup above gives an empty string, so the frame number is out of
                    // range and the check fails.
                    EXPECT_TRUE(st.tics == 0 || (frame < frames.size() && (frames[frame] == '0' || frames[frame] == '8')))
                        << "type " << type << " row " << r << ": " << sprite << " frame " << char('A' + frame);
                }
            }
        }
    }
}

TEST(IwadGen, PicturesTexturesAndFlatsAreWellFormed)
{
    const Generated &g = Iwad(false);
    std::vector<std::string> pictures = RequiredLumps(false);
    pictures.erase(std::remove_if(pictures.begin(), pictures.end(), [](const std::string &n) {
                       return n.rfind("DS", 0) == 0 || n.rfind("DP", 0) == 0 || n.rfind("D_", 0) == 0 ||
                              n == "PLAYPAL" || n == "COLORMAP" || n == "ENVORN" || n == "GENMIDI" ||
                              n == "DMXGUS" || n == "PNAMES" || n.rfind("TEXTURE", 0) == 0 || n.find("_START") != std::string::npos ||
                              n.find("_END") != std::string::npos;
                   }),
                   pictures.end());
    // Sprites and wall patches are not in the required list, so they are taken from between their
    // markers.
    for (const std::string &s : Between(g, "S_START", "S_END"))
        pictures.push_back(s);
    for (const std::string &s : Between(g, "P_START", "P_END"))
        pictures.push_back(s);
    for (const std::string &n : pictures)
        EXPECT_EQ(PictureFault(g.Data(n)), "") << n;
    // A flat has no header, just 64 x 64 pixels of one byte.
    for (const std::string &f : Between(g, "F_START", "F_END"))
        EXPECT_EQ(g.Data(f).size(), 4096u) << f;
    for (const char *page : {"TITLEPIC", "CREDIT", "HELP", "INTERPIC", "BOSSBACK"}) {
        EXPECT_EQ(Get16(g.Data(page), 0), 320) << page;
        EXPECT_EQ(Get16(g.Data(page), 2), 200) << page;
    }
    // every texture's patches are pictures of the file
    std::map<std::string, std::vector<std::string>> patches;
    std::set<std::string> textures = TextureNames(g, &patches);
    for (auto &t : patches)
        for (const std::string &p : t.second)
            EXPECT_TRUE(g.Has(p)) << t.first << " patch " << p;
}

// The save and load menus draw a slot's text at y and its frame pieces at y + 7: the frame must enclose
// the small-font line, not hang below it.
TEST(IwadGen, SaveSlotFramesSurroundTheirText)
{
    // The glyph with code 65, the letter A, stands for the height of the small font.
    const Generated &g = Iwad(false);
    const int32_t font_h = Get16(g.Data("STCFN065"), 2);
    for (const char *piece : {"M_LSLEFT", "M_LSCNTR", "M_LSRGHT"}) {
        const Bytes &b = g.Data(piece);
        // A picture is drawn its top offset (byte 6) above the given place. Measured from the
        // text's y, a piece with offset 9 and height 14 would run from 7 - 9 = -2 to 12, which
        // encloses an 8-pixel font. Both comparisons are strict, so at least one row must show
        // above and below.
        const int32_t top = 7 - Get16(b, 6), bottom = top + Get16(b, 2);
        EXPECT_LT(top, 0) << piece;
        EXPECT_GT(bottom, font_h) << piece;
    }
}

TEST(IwadGen, NamedTexturesAndFlatsExistInTheirOrder)
{
    const Generated &g = Iwad(false);
    std::set<std::string> textures = TextureNames(g);
    const char *switches[] = {"BRCOM", "BRN1", "BRN2", "BRNGN", "BROWN", "COMM", "COMP", "DIRT", "EXIT", "GRAY",
                              "GRAY1", "METAL", "PIPE", "SLAD", "STARG", "STON1", "STON2", "STONE", "STRTN",
                              "BLUE", "CMT", "GARG", "GSTON", "HOT", "LION", "SATYR", "SKIN", "VINE", "WOOD",
                              "PANEL", "ROCK", "MET2", "WDMET", "BRIK", "MOD1", "ZIM", "STON6", "TEK", "MARB",
                              "SKULL"};
    // Each switch must exist in both states: BRCOM asks for SW1BRCOM and SW2BRCOM.
    for (const char *s : switches)
        for (const char *prefix : {"SW1", "SW2"})
            EXPECT_TRUE(textures.count(std::string(prefix) + s)) << prefix << s;
    for (const char *sky : {"SKY1", "SKY2", "SKY3", "SKY4"})
        EXPECT_TRUE(textures.count(sky)) << sky;
    std::vector<std::string> flats = Between(g, "F_START", "F_END");
    // Position of a flat between the markers. An absent name gives flats.size(), which is why the
    // next loop tests for less than that.
    auto at = [&](const std::string &n) { return std::find(flats.begin(), flats.end(), n) - flats.begin(); };
    for (const char *f : {"F_SKY1", "FLOOR7_2", "GRNROCK", "FLOOR4_8", "SFLR6_1", "MFLR8_4", "MFLR8_3", "SLIME16",
                          "RROCK14", "RROCK07", "RROCK17", "RROCK13", "RROCK19"})
        EXPECT_LT(at(f), (long)flats.size()) << f;
    // an animation cycles over the pictures between its first and last one
    struct { const char *first, *last; int count; } cycles[] = {
        {"NUKAGE1", "NUKAGE3", 3}, {"FWATER1", "FWATER4", 4}, {"SWATER1", "SWATER4", 4}, {"LAVA1", "LAVA4", 4},
        {"BLOOD1", "BLOOD3", 3}, {"RROCK05", "RROCK08", 4}, {"SLIME01", "SLIME04", 4}, {"SLIME05", "SLIME08", 4},
        {"SLIME09", "SLIME12", 4},
    };
    // The distance must fit exactly, since a flat put between the two would join the cycle:
    // NUKAGE1 and NUKAGE3 have to be two places apart. If both names are absent the sum is 1,
    // which matches no count here.
    for (auto &c : cycles)
        EXPECT_EQ(at(c.last) - at(c.first) + 1, c.count) << c.first;
}

TEST(IwadGen, SpritesMakeCompleteFrames)
{
    for (bool first : {false, true}) {
        SCOPED_TRACE(first ? "first game" : "second game");
        const Generated &g = Iwad(first);
        std::vector<std::string> lumps = Between(g, "S_START", "S_END");
        // the program names the hanging figure after the one sprite outside its table
        std::set<std::string> known(std::begin(kSpriteNames), std::end(kSpriteNames));
        for (const std::string &l : lumps)
            EXPECT_TRUE(known.count(l.substr(0, 4))) << l;
        // A '-' is a gap before the sprite's last frame and a '?' a set of pictures that cannot be
        // used; neither may occur.
        for (const auto &[sprite, frames] : SpriteLayout(lumps))
            EXPECT_EQ(frames.find_first_of("-?"), std::string::npos) << sprite << " has an incomplete frame: " << frames;
    }
}

// Sprite for sprite, frame for frame, the generated IWAD has the pictures and rotations of the
// game's own data, so that every level made for the game can be drawn from it.
TEST(IwadGen, SpritesHaveTheGameDataLayout)
{
    std::vector<FactSprite> facts;
    std::string error;
    ASSERT_TRUE(FACT_ReadSpriteFrames(FACT_Path("sprite-frames.tsv"), facts, &error)) << error;
    ASSERT_EQ(facts.size(), 137u);
    for (bool first : {false, true}) {
        SCOPED_TRACE(first ? "first game" : "second game");
        std::map<std::string, std::string> layout = SpriteLayout(Between(Iwad(first), "S_START", "S_END"));
        std::map<std::string, std::string> expected;
        // The second game expects every sprite of the facts, the first only those marked for it.
        for (const FactSprite &f : facts)
            if (!first || f.first_game)
                expected[f.name] = f.frames;
        // the hanging figure's sprite, which the facts leave out, belongs to the second game
        EXPECT_EQ(layout.count("HFIG"), first ? 0u : 1u);
        // Taken out after its own check, because the comparison of the whole maps would otherwise
        // count it as an extra sprite.
        layout.erase("HFIG");
        EXPECT_EQ(layout, expected);
        // The comparison above also finds missing and extra sprites; this loop goes over the
        // expected ones again to name each that differs.
        for (const auto &[name, frames] : expected) {
            EXPECT_EQ(layout[name], frames) << name;
        }
    }
}

TEST(IwadGen, SoundsAndMusicAreInTheirFormats)
{
    const Generated &g = Iwad(false);
    for (const std::string &s : ISND_EffectNames(IwadOptions{})) {
        std::string up = s;
        for (char &c : up)
            c = (char)toupper((unsigned char)c);
        const Bytes &ds = g.Data("DS" + up);
        ASSERT_GE(ds.size(), 8u);
        // The sampled format starts with the 16-bit number 3, has its sample count at byte 4 and
        // its samples from byte 8, so the count may not exceed the lump's size less 8.
        EXPECT_EQ(ds[0], 3);
        EXPECT_EQ(ds[1], 0);
        int32_t len = Get32(ds, 4);
        EXPECT_GT(len, 48) << s;
        EXPECT_LE(len, (int32_t)ds.size() - 8) << s;
        const Bytes &dp = g.Data("DP" + up);
        ASSERT_GE(dp.size(), 4u);
        // The speaker format starts with a 16-bit 0 and a 16-bit count, then has one byte per
        // step, which gives the size of count + 4.
        EXPECT_EQ(Get16(dp, 0), 0);
        EXPECT_GE((int)dp.size(), Get16(dp, 2) + 4) << s;
    }
    for (const std::string &s : ISND_MusicNames()) {
        std::string up = "D_" + s;
        for (char &c : up)
            c = (char)toupper((unsigned char)c);
        const Bytes &mus = g.Data(up);
        SCOPED_TRACE(up);
        ASSERT_GE(mus.size(), 16u);
        EXPECT_EQ(std::string(mus.begin(), mus.begin() + 4), std::string("MUS\x1A"));
        // The score's offset is unsigned; without the cast, one above 32767 would come out
        // negative.
        size_t at = (uint16_t)Get16(mus, 6);
        ASSERT_LT(at, mus.size());
        // walk the events as the converter does: it must reach the score end
        bool ended = false;
        int notes = 0;
        while (!ended) {
            ASSERT_LT(at, mus.size());
            // The top bit of an event byte says that a delay follows, the next three bits are the
            // type and the low four the channel. 0x91 is a note played on channel 1 with a delay
            // after it.
            uint8_t d = mus[at++];
            int type = (d >> 4) & 7;
            ASSERT_TRUE(type != 5 && type != 7);
            // Each type has its own number of data bytes, and one wrong step would make data read
            // as events. A note takes a second byte, its volume, only when the top bit of the
            // first is set; a controller change takes two, number and value; the score end takes
            // none.
            switch (type) {
            case 0: case 2: at += 1; break;
            case 1: notes++; at += (mus[at] & 0x80) ? 2 : 1; break;
            case 3: EXPECT_TRUE(mus[at] >= 10 && mus[at] <= 14); at += 1; break;
            case 4: EXPECT_LT(mus[at], 10); at += 2; break;
            case 6: ended = true; break;
            }
            if (d & 0x80 && !ended) {
                // A delay is a run of bytes that goes on while the top bit is set, and the byte
                // without it is consumed too: 81 00 moves on by two.
                while (at < mus.size() && (mus[at++] & 0x80)) {}
            }
        }
        EXPECT_GT(notes, 16);
    }
    // the GUS map: six fields a line, instruments 0-127 and 163-209
    std::string gus(g.Data("DMXGUS").begin(), g.Data("DMXGUS").end());
    EXPECT_NE(gus.find("\n32, "), std::string::npos);
    EXPECT_NE(gus.find("acbass"), std::string::npos);
    EXPECT_NE(gus.find("\n209, "), std::string::npos);
}

TEST(IwadGen, ColoursFollowTheirRules)
{
    const Generated &g = Iwad(false);
    const Bytes &pal = g.Data("PLAYPAL");
    const Bytes &map = g.Data("COLORMAP");
    // Brightness of one palette entry, weighted 30, 59 and 11 for red, green and blue. The weights
    // add up to 100, so white is 25500.
    auto lum = [&](int palette, int i) {
        const uint8_t *c = &pal[(size_t)palette * 768 + (size_t)i * 3];
        return c[0] * 30 + c[1] * 59 + c[2] * 11;
    };
    // the player colour ramps the translation tables read, light to dark
    for (int first : {32, 64, 96, 112})
        for (int i = 0; i < 15; i++)
            EXPECT_GE(lum(0, first + i), lum(0, first + i + 1)) << first + i;
    // damage palettes grow redder, bonus ones yellower, the suit's is green
    for (int p = 1; p < 8; p++)
        EXPECT_GE(pal[(size_t)(p + 1) * 768 + 4 * 3], pal[(size_t)p * 768 + 4 * 3]);
    // Byte 1 is the green part of colour 0, so palette 13 is compared with the normal palette
    // here.
    EXPECT_GT(pal[13 * 768 + 1], pal[1]);
    // light level 0 keeps every colour that has no twin; each darker level is darker overall,
    // and the darkest is nearly black
    int kept = 0;
    for (int i = 0; i < 256; i++)
        kept += map[i] == i;
    EXPECT_GT(kept, 240);
    // Starting from the largest value lets level 0 pass; after that each level's total must be
    // strictly below the one before.
    int64_t previous = INT64_MAX;
    for (int level = 0; level < 32; level++) {
        int64_t total = 0;
        for (int i = 0; i < 256; i++)
            total += lum(0, map[(size_t)level * 256 + i]);
        EXPECT_LT(total, previous) << "level " << level;
        previous = total;
    }
    // After the loop this holds the total of level 31. An average of 1500 on the weighted scale is
    // a brightness of 15 out of 255.
    EXPECT_LT(previous / 256, 1500);
    // the invulnerability map is grey
    for (int i = 0; i < 256; i++) {
        // Table 32 comes after the 32 light levels. Its entries are looked up in the normal
        // palette, and red and blue must lie within 40 of each other.
        const uint8_t *c = &pal[(size_t)map[32 * 256 + i] * 3];
        EXPECT_LT(std::abs(c[0] - c[2]), 40) << i;
    }
}

TEST(IwadGen, BuildsTheSameBytesEveryTime)
{
    for (bool first : {false, true}) {
        IwadOptions opt;
        opt.first_game = first;
        // This build goes round the cache in Iwad, as asking for the same layout twice would
        // compare one object with itself.
        WadWriter wad;
        ASSERT_TRUE(IWAD_Build(opt, wad, nullptr));
        EXPECT_TRUE(WADW_Build(wad) == Iwad(first).file) << (first ? "first game" : "second game");
    }
}

// Loaded through the program's own WAD access and identified as its game.
TEST(IwadGen, IsIdentifiedAsItsGame)
{
    struct Case { bool first; GameMission mission; GameMode mode; } cases[] = {
        {false, MISSION_VORN2, MODE_COMMERCIAL},
        {true, MISSION_VORN, MODE_SHAREWARE},
    };
    std::string dir = TMP_MakeDir("iwadgen");
    for (auto &c : cases) {
        std::string path = dir + (c.first ? "/qel1.wad" : "/qel.wad");
        ASSERT_TRUE(WADW_WriteBytes(Iwad(c.first).file, path));
        // Each case starts from a new zone and a reset WAD directory, so the lump count below is
        // that of this one file.
        Z_InitForTest(64 * 1024 * 1024);
        W_ResetForTest();
        const char *argv[] = {"qel-vorn", "-iwad", path.c_str()};
        M_SetCommandLine(3, argv);
        // Set to a real mission first, so that finding MISSION_NONE afterwards shows that the
        // search wrote it.
        GameMission mission = MISSION_VORN;
        char *found = D_LocateIWAD(63, &mission);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(mission, MISSION_NONE) << "the file name names no known game";
        // The path that was found belongs to the caller, who has to free it.
        free(found);
        ASSERT_NE(W_AddWadFile(path.c_str()), nullptr);
        W_BuildLumpHash();
        EXPECT_EQ(numlumps, (int32_t)Iwad(c.first).lumps.size());
        // Detection starts from MISSION_NONE, so the mission must come from the lumps that were
        // loaded and not from the file's name.
        gameMission = mission;
        D_DetectGameMode();
        EXPECT_EQ(gameMission, c.mission);
        EXPECT_EQ(gameMode, c.mode);
        // The lower-case name must find the lump as well, since lookups by name ignore case.
        int32_t playpal = W_GetNumForName("playpal");
        EXPECT_EQ(W_LumpLength(playpal), 14 * 768);
        const uint8_t *pal = (const uint8_t *)W_CacheLumpNum(playpal, ZONE_STATIC);
        // Compares the first of the 14 palettes with the bytes the generator made.
        EXPECT_EQ(std::memcmp(pal, Iwad(c.first).Data("PLAYPAL").data(), 768), 0);
        EXPECT_EQ(W_CountLumpsNamed("STCFN033"), 1);
        W_ResetForTest();
    }
    TMP_RemoveTree(dir);
}

// The program finds every effect and music lump of its tables in the IWAD under the names the
// game's data uses: the second game's music names in both layouts, and the hanging figure's
// sounds named after the sprite the program takes from the IWAD, in the second game's layout
// only.
TEST(IwadGen, SoundAndMusicLumpsHaveTheGamesNames)
{
    std::vector<FactMusic> music;
    std::string error;
    ASSERT_TRUE(FACT_ReadMusicLumps(FACT_Path("music-lumps.tsv"), music, &error)) << error;
    std::string dir = TMP_MakeDir("iwadgen");
    for (bool first : {false, true}) {
        SCOPED_TRACE(first ? "first game" : "second game");
        // Both layouts are written to the same path in turn, the second over the first.
        std::string path = dir + "/qel.wad";
        ASSERT_TRUE(WADW_WriteBytes(Iwad(first).file, path));
        Z_InitForTest(64 * 1024 * 1024);
        W_ResetForTest();
        ASSERT_NE(W_AddWadFile(path.c_str()), nullptr);
        W_BuildLumpHash();
        for (const FactMusic &m : music)
            EXPECT_GE(W_LookupLump(("d_" + m.name).c_str()), 0) << m.name << ", " << m.plays;
        // Entry 0 of the music table is not a track, so the loop starts at 1; the effects loop
        // below does the same.
        for (int id = 1; id < NUM_MUSIC_TRACKS; id++)
            EXPECT_GE(W_LookupLump((std::string("d_") + S_music[id].name).c_str()), 0) << S_music[id].name;

        // The mode is set by hand here instead of being detected. It and the loaded lumps must be
        // in place before the two resolve calls, which fill in the names that the IWAD decides.
        gameMode = first ? MODE_REGISTERED : MODE_COMMERCIAL;
        P_ResolveIwadSpriteNames();
        S_ResolveIwadEffectNames();
        EXPECT_STREQ(SpriteNameTable[SPR_HANGING_FIGURE], first ? "" : ART_HANGING_FIGURE);
        for (int id = 1; id < NUM_SOUND_EFFECTS; id++)
            for (const char *prefix : {"ds", "dp"}) {
                // Effects 103 and 104 are the hanging figure's sounds. The comparison works both
                // ways: in the first game their lumps must not be found, and every other effect
                // must be, under both prefixes.
                bool absent = first && (id == 103 || id == 104);
                EXPECT_EQ(I_LookupSfxLump(&S_effects[id], prefix, true) >= 0, !absent) << prefix << S_effects[id].name;
            }
        W_ResetForTest();
    }
    // The mode and the resolved names are global, so they are set again with no WAD loaded, and
    // later tests in the same process do not see names taken from this one.
    gameMode = MODE_INDETERMINATE;
    P_ResolveIwadSpriteNames();
    S_ResolveIwadEffectNames();
    TMP_RemoveTree(dir);
}
