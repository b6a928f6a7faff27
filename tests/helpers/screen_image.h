// The main screen as a reviewed picture: its hash, the screen written as a
// PNG through the game palette, and the comparison the image tests make.
#pragma once

#include <cstdint>
#include <string>

// 64-bit FNV-1a over the whole main screen.
uint64_t SI_ScreenHash();

// The screen as RGB through the PLAYPAL lump; false when it could not be written.
bool SI_WriteScreenPng(const std::string &path);

// Compares the screen with the reviewed picture name.png of source_dir by
// hash. With the environment variable update_env set to 1 the picture is
// rewritten there and the new hash printed instead. On a mismatch the frame
// drawn goes to actual_dir; the result then says so, else it is empty.
std::string SI_CompareScreen(const std::string &source_dir, const std::string &actual_dir, const char *name,
                             uint64_t expected, const char *update_env);
