// Shared by the fuzz targets: a fatal error or a program exit of the game
// code becomes a thrown refusal, inputs go through a scratch file, and the
// project's IWAD is built once and loaded for the targets that need a game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Thrown where the game would end the process; a clean refusal of bad input.
struct FuzzRefusal {
    char message[256];
};

// Set while an input runs: exit() then throws a refusal too (a refused
// response file ends the program that way).
extern bool fz_inside;

// Runs body with fz_inside set; a refusal ends it quietly.
template <typename Body>
void FZ_Try(Body body)
{
    fz_inside = true;
    try {
        body();
    } catch (const FuzzRefusal &) {
    }
    fz_inside = false;
}

// The scratch directory of this process.
const std::string &FZ_ScratchDir();

// Writes the input to name in the scratch directory; its path.
std::string FZ_WriteScratch(const char *name, const uint8_t *data, size_t size);

// A fresh game with the project's IWAD and the renderer's data loaded.
void FZ_StartGame();

// Before each input: the game as FZ_StartGame left it, the files added for
// the last input dropped; now and then a fresh start, to bound what refused
// inputs leave in the zone.
void FZ_NextInput();

// Adds a file after the IWAD for this input; false when it was refused.
bool FZ_AddFile(const std::string &path);
