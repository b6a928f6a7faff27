// Line and sector specials: the three ways a line special is activated
// (walking over, using, shooting), what standing on a special sector does,
// the level-start set-up and the per-tic step of the specials, the donut,
// the level timer, and the neighbour searches the sector movers use.
#pragma once

#include <cstdint>

#include "m_fixed.h"

struct Line;
struct MapObject;
struct PlayerRecord;
struct Sector;
struct Side;

// Level timer ("-timer", "-avg" in deathmatch), set by P_SpawnSpecials.
extern int32_t levelTimer;        // non-zero: the count runs
extern int32_t levelTimeCount;    // tics left

// Donut overrun emulation: what a missing back sector behind the ring reads
// as. Taken from "-donut" at the first overrun of the run.
extern int32_t donutOverrunFloorHeight;   // raw 16.16, default 0
extern int32_t donutOverrunFloorFlat;     // flat number, default 22
extern int32_t donutOverrunValuesRead;    // the command line has been consulted

// An object crossed special line lineNumber, coming from side (0 front, 1 back).
void P_WalkOverSpecialLine(int32_t lineNumber, int32_t side, MapObject *object);
// An object used a line from side (0 front, 1 back); 1 when the line was handled.
int32_t P_ActivateUsedLine(MapObject *object, Line *line, int32_t side);
// A hitscan attack crossed a line with a special.
void P_HitSpecialLine(MapObject *object, Line *line);
// Every tic while the sector under the player's body has a special.
void P_PlayerInSpecialSector(PlayerRecord *player);

// Level start, after the things have spawned.
void P_SpawnSpecials();
// Level timer, animated surfaces, scrollers, buttons, fuzz: once per world tic.
void P_AdvanceSpecials();

// 1 when a tagged sector without an active mover was found.
int32_t EV_DoDonut(Line *line);

// Neighbour searches. A sector's neighbours are the sectors behind its
// two-sided lines, in the order of its line list.
Side   *P_SectorLineSide(int32_t sectorNumber, int32_t lineIndex, int32_t side);
Sector *P_SectorLineSideSector(int32_t sectorNumber, int32_t lineIndex, int32_t side);
int32_t P_SectorLineIsTwoSided(int32_t sectorNumber, int32_t lineIndex);
// Null when the line is not two-sided; else the sector on the other side from sector.
Sector *P_OtherSectorOfLine(Line *line, Sector *sector);
Fixed   P_LowestNeighbourFloor(Sector *sector);    // the sector's own floor counts
Fixed   P_HighestNeighbourFloor(Sector *sector);   // -500 units without neighbours
// The lowest neighbouring floor above height, or height; a 23rd candidate is fatal.
Fixed   P_NextHigherNeighbourFloor(Sector *sector, Fixed height);
Fixed   P_LowestNeighbourCeiling(Sector *sector);  // INT32_MAX without neighbours
Fixed   P_HighestNeighbourCeiling(Sector *sector); // 0 without neighbours
int32_t P_LowestNeighbourLight(Sector *sector, int32_t start);
// The first sector after sector number after (start with -1) tagged like the line, or -1.
int32_t P_NextTaggedSector(Line *line, int32_t after);

// Settings bound to the configuration file; defaults before it is read.
extern int qel_revealed_secrets;  // 0
