// The fixed views the render benchmark draws and the render tests check:
// six views of a level, the viewer placed in them, and the screen's checksum.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "m_fixed.h"
#include "tables.h"

struct MapObject;
struct PlayerRecord;

struct BenchView {
    Fixed       x, y;
    BinaryAngle angle;
    bool        ownEye = false;   // eyeZ is the eye height, not one derived from the floor
    Fixed       eyeZ = 0;
};

// Six views: the player start facing four ways, and two subsectors at a
// third and two thirds of the list looking diagonally.
std::vector<BenchView> RV_LevelViews(const MapObject *start);

// Every other player start and every deathmatch start of the level set up,
// each facing its own way.
std::vector<BenchView> RV_StartViews();

// A view of a level, by the level's marker name.
struct LevelView {
    std::string level;
    BenchView   view;
};
// The demo lump played through the game ticker from the title screen, the
// first player's eye taken every `every` tics while a level is played; false
// (with a message) when there is no such lump.
bool RV_DemoViews(const char *lump, int32_t every, std::vector<LevelView> *views);

// Moves the player's body (not relinked: the renderer reads only these) and
// eye 41 units above the floor, or halfway up a low sector (or at the view's
// own eye).
void RV_PlaceViewer(PlayerRecord *player, const BenchView &v);

// The start-up a benchmark does: zone, the IWAD, the second game, the
// diagnostics and the renderer as the game starts them, the play simulation's
// tables, and player 1 alone in a game at skill 2. Frames are drawn back to
// back, never interpolated. PWADs go over the IWAD. false (with a message)
// when a WAD cannot be opened.
bool RV_StartGame(const char *program, const char *iwad, const std::vector<std::string> &pwads = {});
// The map's level set up, with its sky.
void RV_EnterLevel(int32_t map);
// What the display loop does for a level frame, less the present; false
// when the frame was abandoned.
bool RV_GameFrame(PlayerRecord *player);
// A level of the loaded WADs: its marker's name and size.
struct BenchLevel {
    std::string name;          // "MAP07", "E1M3"
    int32_t     episode, map;  // as P_SetupLevel takes them
    int32_t     lines;         // LINEDEFS records
};
// Every level marker of the lump table whose LINEDEFS follow it, once each
// (the last one added wins), in map order.
std::vector<BenchLevel> RV_ListLevels();
// The level of that name ("MAP07", "e1m3"), false when there is none.
bool RV_FindLevel(const char *name, BenchLevel *level);
// P_SetupLevel for it, the game mode set for its layout (ExMy or MAPxx).
void RV_SetupLevel(const BenchLevel &level);

// The build folder's qel.wad: the parent of the folder the program is in.
const char *RV_DefaultIwad(const char *argv0);

// FNV-1a over the whole main screen.
uint32_t RV_ScreenChecksum();
// One more value folded into an FNV-1a checksum.
uint32_t RV_Fold(uint32_t sum, uint32_t value);
constexpr uint32_t RV_CHECKSUM_START = 2166136261u;
