// Readers of the facts files about the game's real data (sprite frames, thing types, music lump
// names) that the tests check the built-in tables and the project's own IWAD against. The files
// are the project's own copy, in tests/data/facts.
#pragma once

#include <string>
#include <vector>

// One sprite of sprite-frames.tsv.
struct FactSprite {
    std::string name;
    std::string frames;        // one character a frame from A: '8' eight rotations, '0' one picture
    bool first_game = false;   // the first game's data has it too
};

// One editor number of thing-types.tsv; empty fields are not known.
struct FactThingType {
    int editor_number = 0;
    std::string radius, height;   // map units
    std::string sprite;
    std::string spawn_frames;     // frame letters; a final '+' means more follow once it acts
    std::string classes;          // M monster, O solid obstacle, P pickup, A counted item, ^ hangs or floats; '-' none
};

// One row of music-lumps.tsv.
struct FactMusic {
    int row = 0;              // of the music table
    std::string name;         // the lump name without "d_"
    std::string plays;        // where it plays
};

// The path of a facts file in the project's test data.
std::string FACT_Path(const std::string &file);

// All return false with a message naming the file and line when it is missing or damaged.
bool FACT_ReadSpriteFrames(const std::string &path, std::vector<FactSprite> &out, std::string *error);
bool FACT_ReadThingTypes(const std::string &path, std::vector<FactThingType> &out, std::string *error);
bool FACT_ReadMusicLumps(const std::string &path, std::vector<FactMusic> &out, std::string *error);
