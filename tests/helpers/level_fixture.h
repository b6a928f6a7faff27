// Set-up shared by the tests that load levels and render them: a fresh zone
// and game state, the project's IWAD or a small art WAD with a map-builder
// level over it, the renderer started, the view placed at the player.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "iwad_art.h"
#include "map_builder.h"
#include "wad_writer.h"
#include "world_hash.h"

#include "d_mode.h"
#include "m_fixed.h"
#include "r_defs.h"

// A fresh zone of zone_bytes, no WADs, no replaced texts, the command line
// "qel-vorn" plus args, the second game at version 1.9.
void LF_ResetGame(int32_t zone_bytes, const std::vector<const char *> &args = {});

// A single-player game at skill 2 on the first map; every player and start cleared.
void LF_StartSinglePlayer();

// The game flow as before any game: player 1 alone in game, every player and
// start cleared, tic counters at 0 (one tic a tic), no menu or automap open,
// no tic commands handed in, both random streams cleared.
void LF_ResetGameFlow();

struct MenuRecord;
// A key pressed with the menus up, handed to them as the event loop does; their
// answer. ch is the character it gives (by default the key's own below 128),
// typed the character of a text-input layout.
int32_t LF_PressMenuKey(int32_t key, int32_t ch = -1, int32_t typed = 0);
// The menu page shown with the cursor on row, as the player would find it.
void LF_ShowMenuPage(MenuRecord *page, int32_t row);

// The project's IWAD built with opt into dir/qel.wad; its path, "" on failure.
std::string LF_WriteProjectIwad(const std::string &dir, const IwadOptions &opt = IwadOptions());

// The built project IWAD beside the test programs.
std::string LF_BuiltIwadPath(const char *binary_dir);

// A fresh game (LF_ResetGame, "-nogui") on the built project IWAD with the
// renderer, play tables and sprites started quietly; false when the IWAD is
// not built.
bool LF_StartProjectIwad(const char *binary_dir, int32_t zone_bytes);
// The same on the IWAD at that path, the PWADs over it (a failed add is a test failure).
void LF_StartIwad(const std::string &iwad, int32_t zone_bytes, const std::vector<std::string> &pwads = {});

// LF_StartIwad, then the game and mode given (the IWAD's layout), the status bar
// started and a view of size 10.
void LF_StartIwadWithStatusBar(const std::string &iwad, GameMode mode, GameMission mission,
                               const std::vector<std::string> &pwads = {});

// Runs the drawing routine and expects no picture to have been refused.
void LF_ExpectDrawnCleanly(void (*draw)());

// Writes the WAD to path and adds it; false when either step fails.
bool LF_WriteAndAddWad(const WadWriter &wad, const std::string &path);

// An IWAD writer with the palette, colour maps and the project's textures.
void LF_AddPaletteAndTextures(WadWriter &wad);

// The built level; a failed build is a test failure, the level then empty.
MapLevel LF_BuildLevel(MapBuilder &mb);

// Room 0 to 256 (floor 0, ceiling 128), then twenty strips four units wide,
// then a room to 592, with player 1's start at (32, 32): many thin lines in a row.
MapLevel LF_StripsLevel();

// An IWAD of the project's textures and flats with the level as MAP01,
// written to path and added, the textures and flats loaded; false when the
// WAD could not be written or added.
bool LF_AddArtLevelWad(const MapLevel &level, const std::string &path);

// LF_AddArtLevelWad, then MAP01 set up quietly.
bool LF_LoadArtLevel(const MapLevel &level, const std::string &path);

// Moves the object to x, y by hand and stands it on that sector's floor.
void LF_PlaceOnFloor(MapObject *mo, Fixed x, Fixed y);

// Player 1 walks forward for the tics (turning for the first 10 of every 70
// when turning is set) and presses use once a second, through the game
// ticker; what the game prints is swallowed.
void LF_WalkAndUse(int32_t tics, bool turning = false);

// The records reached through the blockmap cells' and sectors' thing lists
// that the zone has freed (a correct world has none).
int32_t LF_FreedRecordsInThingLists();

// R_Init, the full 320 x 200 view, MAP01 set up when level is set: their
// progress lines are swallowed.
void LF_StartRendererQuietly(bool level);

// P_SetupLevel with its progress lines swallowed.
void LF_SetupLevelQuietly(int32_t episode, int32_t map);

// The first player's eye `eye` units above his feet; false when the level
// gave him no body.
bool LF_PlaceEye(int eye);

// The first player's weapon put away, for art WADs that have no sprites.
void LF_PutAwayWeapon();

// Pixel owners recorded on the main screen, with the diagnostics' colours.
void LF_RecordPixelOwners();

// Undoes LF_RecordPixelOwners and the limit choice the render tests make.
void LF_RestoreRenderDefaults();

// A picture from text rows: '.' is transparent, any other character is its
// byte value minus '0'.
ArtImage LF_Picture(const std::vector<std::string> &rows, int32_t left = 0, int32_t top = 0);

// One open sector (floor 0, ceiling 128) from -1024 to 1024 in both axes,
// built by hand without a WAD; optionally a closed sector (floor = ceiling)
// on one side of a vertical partition at wall_x.
struct TinyLevel {
    Sector     sec[2];
    Subsector  ss[2];
    BspNode    node;
    MapObject *links[16 * 16];

    enum Wall { NONE, EAST, WEST };

    void Build(Wall wall = NONE, Fixed wall_x = 0);
};

// The hand-built level above with an empty thinker list, in a fresh 4 MiB
// zone; players cleared and the game at skill 2.
void LF_StartTinyWorld(TinyLevel &level);

// LF_StartTinyWorld with the first player in game (version 1.9, the second
// game, menus closed, tic count and random streams cleared) spawned at the
// origin facing east: health 100, the pistol ready. His body, or nullptr.
MapObject *LF_StartTinyWorldWithPlayer(TinyLevel &level);

// An empty lump table over a zone of zone_bytes made on the first call and
// kept after it, for tests that need no level.
void LF_EmptyLumpTable(int32_t zone_bytes);
