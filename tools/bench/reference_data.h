// The fixed references the tests hold play and pictures to (tests/data/reference): files read
// plain or gzip-compressed, the frozen WAD unpacked for the game, and the per-field digest of
// the world kept beside each reference demo, so that a playback that leaves its recording names
// the first tic and the part of the world that differ.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wad_writer.h"

// A file's bytes, gunzipped when it is gzip-compressed; false (with the reason) when unreadable.
bool RF_ReadFile(const std::string &path, Bytes *out, std::string *error);
// Writes the bytes gzip-compressed (or plain), whole: a temporary file renamed over path.
bool RF_WriteFile(const std::string &path, const Bytes &data, bool compress);

// The lines of a text, without their newlines (a last line without one counts too).
std::vector<std::string> RF_SplitLines(const std::string &text);

// The frozen WAD (gzip) unpacked into dir; its path, "" (with the reason) on failure.
std::string RF_UnpackWad(const std::string &gz_path, const std::string &dir, std::string *error);

// The parts of the world a digest line covers, in the order of the line.
enum : int32_t {
    RF_GAME,              // game state, map, level time
    RF_RANDOM,            // the play random index (the value itself)
    RF_PLAYER_POSITION,   // each player's body: position, angle, motion
    RF_PLAYER_STATE,      // each player: health, armour, weapons, ammunition, powers, counts, view
    RF_THINGS,            // every other map object, and the kinds of the other thinkers
    RF_SECTORS,           // heights, lights, specials and flats
    RF_SIDES,             // offsets and textures
    RF_LINES,             // specials
    RF_FIELD_COUNT
};
extern const char *const RF_FieldNames[RF_FIELD_COUNT];

struct WorldFields {
    uint16_t v[RF_FIELD_COUNT];
    bool operator==(const WorldFields &) const = default;
};

// The digest of each part of the world as it stands.
WorldFields RF_WorldFields();

// One line of a digest file (hexadecimal fields, no newline), and a whole file read back;
// false (with the line number) on a damaged file.
std::string RF_FormatFields(const WorldFields &f);
std::string RF_FormatDigests(const std::vector<WorldFields> &tics);
bool        RF_ParseDigests(const std::string &text, std::vector<WorldFields> *out, std::string *error);

// "" when played matches recorded tic for tic; else the first tic that differs (counted from
// 1) and the parts that differ there, or the tic where one of them ends.
std::string RF_FirstDifference(const std::vector<WorldFields> &recorded, const std::vector<WorldFields> &played);
