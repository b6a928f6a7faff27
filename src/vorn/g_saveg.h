// Saving and loading games: the SaveGame and LoadGame actions of the game
// ticker, with the temporary file through which a slot is replaced whole.
#pragma once

#include <cstdint>

// Performs SaveGame with gameFlow's save slot and description.
void G_DoSaveGame();
// Performs LoadGame with gameFlow's pending load path; 1 when a game was
// loaded, 0 when the file was missing, of another version or damaged (the
// game is then left as it was).
int32_t G_LoadSavedGame();
// The savegame directory joined with "temp.dsg".
const char *G_TempSavePath();

// Settings bound to the configuration file; defaults before it is read.
extern int vanilla_savegame_limit;  // 1
