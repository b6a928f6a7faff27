// The fixed views the render benchmark draws and the render tests check:
// six views of each of the first three maps, the viewer placed in them, and
// the screen's checksum.
#pragma once

#include <cstdint>
#include <vector>

#include "m_fixed.h"
#include "tables.h"

struct MapObject;
struct PlayerRecord;

struct BenchView {
    Fixed       x, y;
    BinaryAngle angle;
};

// Six views: the player start facing four ways, and two subsectors at a
// third and two thirds of the list looking diagonally.
std::vector<BenchView> RV_LevelViews(const MapObject *start);

// Moves the player's body (not relinked: the renderer reads only these) and
// eye 41 units above the floor, or halfway up a low sector.
void RV_PlaceViewer(PlayerRecord *player, const BenchView &v);

// FNV-1a over the whole main screen.
uint32_t RV_ScreenChecksum();
// One more value folded into an FNV-1a checksum.
uint32_t RV_Fold(uint32_t sum, uint32_t value);
constexpr uint32_t RV_CHECKSUM_START = 2166136261u;
