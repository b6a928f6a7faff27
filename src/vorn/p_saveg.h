// Savegame sections: the byte stream of a snapshot of the running level
// (header, players, world, map objects, sector movers, end marker, total
// time), written into a zone buffer and read back from a file's bytes. Every
// reader checks what it reads against the level's tables, so a damaged file
// is refused with a message instead of being read past its end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "p_setup.h"

struct MapObject;
struct CeilingMotion;

constexpr int32_t SAVEGAME_DESCRIPTION_SIZE = 24;
constexpr int32_t SAVEGAME_VERSION_SIZE     = 16;
constexpr int32_t SAVEGAME_HEADER_SIZE      = 50;
constexpr int32_t SAVEGAME_PLAYER_SIZE      = 280;
constexpr int32_t SAVEGAME_OBJECT_SIZE      = 154;
constexpr uint8_t SAVEGAME_END_MARKER       = 0x1d;
constexpr int32_t SAVEGAME_VANILLA_LIMIT    = 0x2C000;   // the old executables' savegame buffer

// Thinker classes of the thinkers section.
constexpr uint8_t TC_END     = 0;
constexpr uint8_t TC_MOBJ    = 1;

// Mover classes of the specials section.
constexpr uint8_t TC_CEILING = 0;
constexpr uint8_t TC_DOOR    = 1;
constexpr uint8_t TC_FLOOR   = 2;
constexpr uint8_t TC_PLAT    = 3;
constexpr uint8_t TC_FLASH   = 4;
constexpr uint8_t TC_STROBE  = 5;
constexpr uint8_t TC_GLOW    = 6;
constexpr uint8_t TC_ENDSPECIALS = 7;

//
// Writing: into a zone buffer that the caller then puts into a file.
//

void     P_BeginSaveBuffer();                // a fresh buffer; the quiet flag cleared
// The buffer and its length; valid until P_EndSaveBuffer.
void     P_SaveBufferContents(const uint8_t **data, size_t *length);
uint32_t P_SaveBufferPosition();
void     P_EndSaveBuffer();

void saveg_write8(uint8_t value);
void saveg_write16(int16_t value);           // low byte first
void saveg_write32(int32_t value);           // low byte first

void P_WriteSaveHeader(const char *description);
void P_ArchivePlayers();
void P_ArchiveWorld();
void P_ArchiveThinkers();
void P_ArchiveSpecials();
void P_WriteCeilingRecord(const CeilingMotion *ceiling);
void P_WriteSaveEndMarker();
void P_WriteTotalTime();

// 1-based position of the object in the whole thinker list; 0 for null or
// when it is no map object of the list.
int32_t P_ThinkerListPosition(const MapObject *object);

//
// Reading: from a buffer the caller keeps. A read past the end gives 0xff
// and sets the quiet flag. Each section reader returns false, with the reason
// in P_SaveReadError(), when the file is damaged. With apply false nothing is
// changed: the same bytes are only checked, so that a damaged file is found
// before the level is touched.
//

void        P_BeginSaveRead(const uint8_t *data, size_t length);
void        P_EndSaveRead();
uint32_t    P_SaveReadPosition();
void        P_SaveReadSeek(uint32_t position);
bool        P_SaveReadPastEnd();             // the quiet flag: a read ran out of bytes
const char *P_SaveReadError();

uint8_t saveg_read8();
int16_t saveg_read16();
int32_t saveg_read32();

// The header fields as read by P_ReadSaveHeader.
struct SaveHeaderInfo {
    int32_t skill, episode, map;
    int32_t playerInGame[4];
    int32_t levelTime;
};

// 1 when the version text is this program's, 0 otherwise (also for a file
// shorter than the header). Fills info; changes no game state.
int32_t P_ReadSaveHeader(SaveHeaderInfo *info);
bool    P_UnarchivePlayers(bool apply);
// The world and the movers are read against the level's shape: the one of
// the level set up now when applied, or one read from the level's lumps while
// another level still runs.
bool    P_UnarchiveWorld(const LevelShape &shape, bool apply);
// With apply, discards the thinkers of the current level first.
bool    P_UnarchiveThinkers(bool apply);
bool    P_UnarchiveSpecials(const LevelShape &shape, bool apply);
int32_t P_ReadSaveEndMarker();               // 1 when the byte is the end marker
void    P_ReadTotalTime();
// Turns the target and tracer reference numbers of the objects just read
// back into objects; failures are counted and reported on standard output.
void    P_RestoreTargets();

// Settings bound to the configuration file; defaults before it is read.
extern int qel_restore_targets;  // 0
