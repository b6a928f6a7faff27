// The fixed references (see reference_data.h).
#include "reference_data.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "d_player.h"
#include "g_game.h"
#include "info.h"
#include "m_random.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_tick.h"
#include "r_defs.h"

// Reads and writes reference files, and reduces the running world to one short record a tic that
// can be stored as text and compared later. RF_WorldFields takes a record straight from the game's
// globals, RF_FormatDigests turns a list of them into lines, RF_ParseDigests reads those back, and
// RF_FirstDifference tells where two lists part. The RF_ enum ties these together: it numbers the
// digests, the columns of a line and the names below, so reordering it changes the stored format.
const char *const RF_FieldNames[RF_FIELD_COUNT] = {
    "game state and level time", "random index", "player position", "player state",
    "things and thinkers",       "sectors",      "sides",           "line specials",
};

bool RF_ReadFile(const std::string &path, Bytes *out, std::string *error)
{
    out->clear();
    // gzread passes plain files through unchanged
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr) {
        *error = "cannot open " + path;
        return false;
    }
    uint8_t chunk[1 << 16];
    int n;
    while ((n = gzread(in, chunk, sizeof chunk)) > 0) {
        out->insert(out->end(), chunk, chunk + n);
        // The limit is 256 MiB of unpacked bytes, checked after each chunk, so a small file that
        // unpacks to far more is given up early. An n of -1 takes the same path as a failed read.
        if (out->size() > (size_t(256) << 20)) {
            n = -1;
            break;
        }
    }
    int status = Z_OK;
    // The status must be fetched before gzclose frees the stream.
    gzerror(in, &status);
    gzclose(in);
    // a stream cut short reads as far as it goes and then reports a buffer error
    if (n < 0 || (status != Z_OK && status != Z_STREAM_END)) {
        *error = path + " is damaged or too large";
        return false;
    }
    return true;
}

bool RF_WriteFile(const std::string &path, const Bytes &data, bool compress)
{
    // The temporary name lies beside the target, so the rename stays within one directory and the
    // old file remains whole until the new one is finished.
    const std::string temp = path + ".new";
    bool ok;
    if (compress) {
        gzFile out = gzopen(temp.c_str(), "wb9");
        ok = out != nullptr;
        for (size_t at = 0; ok && at < data.size();) {
            const unsigned part = unsigned(std::min<size_t>(data.size() - at, 1u << 20));
            ok = gzwrite(out, data.data() + at, part) == int(part);
            at += part;
        }
        // gzclose writes out what zlib still holds, so its result counts too; it also runs after a
        // failed write, to free the stream.
        if (out != nullptr && gzclose(out) != Z_OK)
            ok = false;
    } else {
        ok = WADW_WriteBytes(data, temp);
    }
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

std::vector<std::string> RF_SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    // "a\n\nb" gives "a", "" and "b", while "a\n" gives just "a", since at then equals the size.
    // Empty text gives no lines.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::string RF_UnpackWad(const std::string &gz_path, const std::string &dir, std::string *error)
{
    Bytes wad;
    if (!RF_ReadFile(gz_path, &wad, error))
        return "";
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
    std::string name = gz_path.substr(gz_path.find_last_of('/') + 1);
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0)
        name.resize(name.size() - 3);
    const std::string path = dir + "/" + name;
    if (!WADW_WriteBytes(wad, path)) {
        *error = "cannot write " + path;
        return "";
    }
    return path;
}

namespace {

// FNV-1a over 64-bit values, folded to 16 bits at the end.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    void mix(int64_t v)
    {
        for (int i = 0; i < 8; i++) {
            // Taking the bytes by shifts, lowest first, gives the same result on hosts of either
            // byte order.
            h ^= static_cast<uint8_t>(v >> (8 * i));
            h *= 1099511628211ull;
        }
    }
    void mix(std::initializer_list<int64_t> values)
    {
        for (int64_t v : values)
            mix(v);
    }
    uint16_t fold() const
    {
        return uint16_t(h ^ (h >> 16) ^ (h >> 32) ^ (h >> 48));
    }
};

}  // namespace

// The digests depend on the order of mixing, so the order of the thinker list is compared too, and
// adding or moving a mixed value makes recorded digests useless.
WorldFields RF_WorldFields()
{
    Digest d[RF_FIELD_COUNT];
    d[RF_GAME].mix({gameFlow.gameState, gameFlow.episode, gameFlow.map, gameFlow.levelTime});
    for (Thinker *th = thinkerList.sentinel.next; th != &thinkerList.sentinel; th = th->next) {
        if (th->routine != P_MapObjectThinker) {
            // Thinkers that do not run P_MapObjectThinker leave just a mark: -1 when removed, 1
            // with a routine, 0 without one.
            d[RF_THINGS].mix(th->routine == THINKER_REMOVED ? -1 : th->routine ? 1 : 0);
            continue;
        }
        const MapObject *mo = P_ObjectOfThinker(th);
        Digest &part = d[mo->player ? RF_PLAYER_POSITION : RF_THINGS];
        part.mix({mo->type, mo->x, mo->y, mo->z, int64_t(mo->angle), mo->momentumX, mo->momentumY, mo->momentumZ});
        // Addresses can differ between two runs, so a state goes in as its index in state_table
        // (-1 for none) and a target only as present or not.
        part.mix({mo->health, mo->flags, mo->tics, mo->state ? mo->state - state_table : -1, mo->movedir,
                  mo->moveCount, mo->reactionTime, mo->threshold, mo->lastLook, mo->target != nullptr});
    }
    for (int32_t i = 0; i < numSectors; i++) {
        const Sector &s = sectors[i];
        d[RF_SECTORS].mix({s.floorHeight, s.ceilingHeight, s.lightLevel, s.special, s.floorFlat, s.ceilingFlat});
    }
    for (int32_t i = 0; i < numSides; i++) {
        const Side &s = sides[i];
        d[RF_SIDES].mix({s.xOffset, s.yOffset, s.topTexture, s.midTexture, s.bottomTexture});
    }
    for (int32_t i = 0; i < numLines; i++)
        d[RF_LINES].mix(lines[i].special);
    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        if (!gameFlow.playerInGame[i])
            continue;
        const PlayerRecord &p = players[i];
        Digest &part = d[RF_PLAYER_STATE];
        part.mix({p.playerState, p.health, p.armorPoints, p.armorType, p.viewZ, p.readyWeapon, p.pendingWeapon,
                  p.killCount, p.itemCount, p.secretCount, p.damageCount, p.bonusCount});
        for (int32_t a : p.ammo)
            part.mix(a);
        for (int32_t w : p.powers)
            part.mix(w);
        for (int32_t f : p.frags)
            part.mix(f);
    }
    WorldFields f;
    for (int32_t i = 0; i < RF_FIELD_COUNT; i++)
        f.v[i] = d[i].fold();
    // Nothing was mixed into d[RF_RANDOM], so the loop stored the fold of an untouched digest
    // there; this must come after it.
    f.v[RF_RANDOM] = uint16_t(rng_play_index);
    return f;
}

std::string RF_FormatFields(const WorldFields &f)
{
    std::string line;
    for (int32_t i = 0; i < RF_FIELD_COUNT; i++) {
        char hex[8];
        snprintf(hex, sizeof hex, i == RF_RANDOM ? "%02x" : "%04x", unsigned(f.v[i]));
        line += (i ? " " : "") + std::string(hex);
    }
    return line;
}

std::string RF_FormatDigests(const std::vector<WorldFields> &tics)
{
    std::string text;
    for (const WorldFields &f : tics)
        text += RF_FormatFields(f) + "\n";
    return text;
}

// The padding of RF_FormatFields is not required here, but an empty line is damaged, having no
// first number. On failure out keeps the records before the bad line.
bool RF_ParseDigests(const std::string &text, std::vector<WorldFields> *out, std::string *error)
{
    out->clear();
    for (const std::string &line : RF_SplitLines(text)) {
        WorldFields f{};
        const char *p = line.c_str();
        for (int32_t i = 0; i < RF_FIELD_COUNT; i++) {
            char *next = nullptr;
            const unsigned long v = strtoul(p, &next, 16);
            // next == p means no digits were left, as when a line ends after five fields. Each
            // earlier line added one record, hence the line number below.
            if (next == p || v > 0xFFFF) {
                *error = "line " + std::to_string(out->size() + 1) + " is damaged: " + line.substr(0, 60);
                return false;
            }
            f.v[i] = uint16_t(v);
            p = next;
        }
        out->push_back(f);
    }
    return true;
}

std::string RF_FirstDifference(const std::vector<WorldFields> &recorded, const std::vector<WorldFields> &played)
{
    const size_t n = std::min(recorded.size(), played.size());
    for (size_t tic = 0; tic < n; tic++) {
        if (recorded[tic] == played[tic])
            continue;
        std::string text = "tic " + std::to_string(tic + 1) + " differs in";
        const char *sep = " ";
        // Every part that differs in this tic is listed, as in "tic 3 differs in random index
        // (recorded 001a, played 001b)".
        for (int32_t i = 0; i < RF_FIELD_COUNT; i++) {
            if (recorded[tic].v[i] == played[tic].v[i])
                continue;
            char values[40];
            snprintf(values, sizeof values, " (recorded %04x, played %04x)", unsigned(recorded[tic].v[i]),
                     unsigned(played[tic].v[i]));
            text += sep + std::string(RF_FieldNames[i]) + values;
            sep = ", ";
        }
        return text;
    }
    // Reached only when all shared tics match, so an earlier difference takes precedence over
    // unequal lengths.
    if (recorded.size() != played.size())
        return "the recording has " + std::to_string(recorded.size()) + " tics, the playback " +
               std::to_string(played.size());
    return "";
}
