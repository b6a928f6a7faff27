// The WAD command-line options, autoload directories and the check that the
// IWAD is not one of a sibling game.
#pragma once

#include <cstdint>

// "-merge", "-nwtmerge", "-af", "-as", "-aa", then "-file"; 1 when the game
// is modified (any "-file", or a file given to another option), else 0.
int32_t W_ApplyMergeOptions();
// Merges every *.wad and *.lmp file of directory, sorted by name.
void    W_MergeAutoloadDir(const char *directory);
// Fatal when the IWAD holds a sibling game's lumps.
void    W_RejectSiblingIwad();
