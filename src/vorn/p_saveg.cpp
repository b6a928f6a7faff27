// Savegame sections: writers into a zone buffer and checked readers from a
// file's bytes, in file order.
#include "p_saveg.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "d_player.h"
#include "g_demo.h"
#include "g_game.h"
#include "info.h"
#include "m_misc.h"
#include "memio.h"
#include "p_ceiling.h"
#include "p_doors.h"
#include "p_floor.h"
#include "p_lights.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_plats.h"
#include "p_tick.h"
#include "r_data.h"
#include "r_defs.h"
#include "r_things.h"
#include "z_zone.h"

// Settings bound to the configuration file.
int qel_restore_targets = 0;

//
// Byte primitives
//

static MemStream *saveStream;
// Set at the first failed byte, so a save prints one message however many bytes fail. The failure
// is not returned to the writers' callers.
static bool       writeQuiet;   // a write error was reported in this save

// The reader borrows the caller's bytes and doesn't copy them, so they must stay valid until
// P_EndSaveRead.
static const uint8_t *readData;
static size_t         readLength;
static size_t         readPos;
static bool           readQuiet;   // a read ran past the end
// Text of the last failed check. Longer messages are cut to 159 characters plus the terminator.
static char           readError[160];

// Call this before any writer. A stream left over from a save that did not reach P_EndSaveBuffer
// is closed here, and error reporting is armed again.
void P_BeginSaveBuffer()
{
    if (saveStream != nullptr)
        MEM_Close(saveStream);
    saveStream = MEM_OpenWrite();
    writeQuiet = false;
}

// Hands out the bytes written so far. Take them before P_EndSaveBuffer: with no stream open, the
// result is a null pointer and a length of 0.
void P_SaveBufferContents(const uint8_t **data, size_t *length)
{
    uint8_t *buffer = nullptr;
    uint64_t len = 0;
    if (saveStream != nullptr)
        MEM_GetBuffer(saveStream, &buffer, &len);
    *data = buffer;
    *length = size_t(len);
}

// Offset of the next byte from the start of the save. WritePad aligns by it, so the header has to
// be in the same stream as the sections that follow. Without a stream it is 0.
uint32_t P_SaveBufferPosition()
{
    return saveStream != nullptr ? saveStream->position : 0;
}

// Clearing the pointer makes a second call harmless and lets later writes take the error path in
// saveg_write8 instead of using a closed stream.
void P_EndSaveBuffer()
{
    if (saveStream != nullptr)
        MEM_Close(saveStream);
    saveStream = nullptr;
}

// The other writers all come down to this one, so a missing stream and a failed write are both
// noticed here.
void saveg_write8(uint8_t value)
{
    if (saveStream == nullptr || MEM_WriteByte(&value, saveStream) != 1) {
        if (!writeQuiet)
            fprintf(stderr, "saveg_write8: Error while writing save game\n");
        writeQuiet = true;
    }
}

// Low byte first whatever the byte order of the machine: 0x1234 is stored as 34 12.
void saveg_write16(int16_t value)
{
    saveg_write8(uint8_t(value & 0xff));
    saveg_write8(uint8_t((value >> 8) & 0xff));
}

// Four bytes, lowest first, so saveg_read32 can rebuild the value with the same shifts. -1 becomes
// FF FF FF FF.
void saveg_write32(int32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        saveg_write8(uint8_t((value >> shift) & 0xff));
}

// Fills with zeros up to the next multiple of 4, counted from the start of the save. At position
// 50 it writes two bytes; at 52 it writes none. ReadPad must be called at the matching places.
static void WritePad()
{
    while (P_SaveBufferPosition() % 4 != 0)
        saveg_write8(0);
}

// Holds the place of pointers, which mean nothing in another run. The reader passes over the same
// number of bytes with Skip.
static void WriteZeros(int count)
{
    for (int i = 0; i < count; i++)
        saveg_write8(0);
}

// Starts a reading pass at offset 0 and forgets the error of an earlier pass. The offset matters:
// ReadPad aligns by readPos, so data has to begin at the first byte of the header, as it did when
// it was written.
void P_BeginSaveRead(const uint8_t *data, size_t length)
{
    readData = data;
    readLength = length;
    readPos = 0;
    readQuiet = false;
    readError[0] = '\0';
}

// With readData null, any further read yields 0xff and marks the end as passed. The error text
// survives for the caller to show.
void P_EndSaveRead()
{
    readData = nullptr;
    readLength = readPos = 0;
}

uint32_t P_SaveReadPosition() { return uint32_t(readPos); }
// Lets the same bytes be gone through again from a remembered position. The past-end mark is
// cleared, but no range is checked here; a position beyond the data is noticed by the next read.
void     P_SaveReadSeek(uint32_t position) { readPos = position; readQuiet = false; }
bool     P_SaveReadPastEnd() { return readQuiet; }
const char *P_SaveReadError() { return readError; }

// Past the end it returns 0xff without moving and sets readQuiet. Multi-byte reads then come out
// as -1 when all their bytes are missing, so callers check readQuiet before they believe a value.
uint8_t saveg_read8()
{
    if (readData == nullptr || readPos >= readLength) {
        readQuiet = true;
        return 0xff;
    }
    return readData[readPos++];
}

int16_t saveg_read16()
{
    // Two separate statements fix the order of the reads. Inside one expression the compiler could
    // call them in either order and swap the bytes.
    const uint32_t lo = saveg_read8();
    const uint32_t hi = saveg_read8();
    // The cast through 16 bits brings the sign back: FF FF gives -1, and 34 12 gives 0x1234.
    return int16_t(uint16_t(lo | (hi << 8)));
}

int32_t saveg_read32()
{
    // Gathered unsigned, because shifting a byte into the sign bit of a signed value is not
    // portable.
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8)
        value |= uint32_t(saveg_read8()) << shift;
    return int32_t(value);
}

// Mirror of WritePad; the values of the skipped bytes are not checked. Past the end readPos stops
// moving, so without the readQuiet test the loop would not finish.
static void ReadPad()
{
    while (readPos % 4 != 0) {
        saveg_read8();
        if (readQuiet)
            return;
    }
}

// Reads instead of moving readPos, so that running out of bytes is recorded just as it is for real
// fields.
static void Skip(int count)
{
    for (int i = 0; i < count; i++)
        saveg_read8();
}

// Stores the message for P_SaveReadError and returns false, so a reader can report and leave in
// one statement. The attribute has the compiler check the arguments against the format.
static bool Damaged(const char *format, ...) __attribute__((format(printf, 1, 2)));
static bool Damaged(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(readError, sizeof(readError), format, args);
    va_end(args);
    return false;
}

// A section that ran out of bytes is damaged whatever its fields said.
static bool Truncated(const char *section)
{
    return Damaged("the file ends inside the %s", section);
}

//
// Header
//

static void VersionText(char *text)
{
    // The field is cleared first so that the bytes after the text are the same in each save; the
    // whole field goes into the file.
    memset(text, 0, SAVEGAME_VERSION_SIZE);
    M_FormatBounded(text, SAVEGAME_VERSION_SIZE, "version %i", G_DemoVersionCode());
}

// Writes the fixed-size header: description, version text, skill, episode, map, one byte for each
// player slot, and the level time. P_ReadSaveHeader relies on exactly this order. A null
// description is stored as an empty one.
void P_WriteSaveHeader(const char *description)
{
    char field[SAVEGAME_DESCRIPTION_SIZE] = {};
    // one zero byte at least: descriptions have at most 23 characters
    strncpy(field, description != nullptr ? description : "", SAVEGAME_DESCRIPTION_SIZE - 1);
    for (char c : field)
        saveg_write8(uint8_t(c));
    char version[SAVEGAME_VERSION_SIZE];
    VersionText(version);
    for (char c : version)
        saveg_write8(uint8_t(c));
    saveg_write8(uint8_t(gameFlow.skill));
    saveg_write8(uint8_t(gameFlow.episode));
    saveg_write8(uint8_t(gameFlow.map));
    for (int32_t i = 0; i < MAXPLAYERS; i++)
        saveg_write8(gameFlow.playerInGame[i] ? 1 : 0);
    // Level time takes 24 bits, high byte first, unlike the low-first integers elsewhere in the
    // file. 70000 is 0x011170 and is stored as 01 11 70.
    saveg_write8(uint8_t((gameFlow.levelTime >> 16) & 0xff));
    saveg_write8(uint8_t((gameFlow.levelTime >> 8) & 0xff));
    saveg_write8(uint8_t(gameFlow.levelTime & 0xff));
}

// Returns 1 with info filled in, or 0 with a message and info untouched. It puts nothing into
// gameFlow; the player flags must be there before the later sections are read, since those test
// gameFlow.playerInGame.
int32_t P_ReadSaveHeader(SaveHeaderInfo *info)
{
    // One length test covers the whole header, so the single reads below need no check of their
    // own.
    if (readLength < size_t(SAVEGAME_HEADER_SIZE)) {
        Damaged("the file is shorter than a savegame header");
        return 0;
    }
    Skip(SAVEGAME_DESCRIPTION_SIZE);
    // One byte more than the field, left at zero, so strcmp finds a terminator even when the file
    // fills all of the field's bytes.
    char stored[SAVEGAME_VERSION_SIZE + 1] = {};
    for (int i = 0; i < SAVEGAME_VERSION_SIZE; i++)
        stored[i] = char(saveg_read8());
    char version[SAVEGAME_VERSION_SIZE + 1] = {};
    VersionText(version);
    if (strcmp(stored, version) != 0) {
        Damaged("the savegame was written by another version");
        return 0;
    }
    info->skill = saveg_read8();
    info->episode = saveg_read8();
    info->map = saveg_read8();
    for (int32_t i = 0; i < MAXPLAYERS; i++)
        info->playerInGame[i] = saveg_read8() != 0;
    // Separate declarators are evaluated from left to right, so a is the high byte. 01 11 70 gives
    // 65536 + 4352 + 112 = 70000.
    const int32_t a = saveg_read8(), b = saveg_read8(), c = saveg_read8();
    info->levelTime = (a << 16) | (b << 8) | c;
    return 1;
}

//
// Players
//

static int32_t StateRow(const StateRecord *state)
{
    return state != nullptr ? int32_t(state - state_table) : 0;
}

// The order and width of these writes are the file format, and ReadPlayer has to change together
// with them. Pointers are written as zero words that keep the later fields in place.
static void WritePlayer(const PlayerRecord &p)
{
    saveg_write32(0);   // body: not restored
    saveg_write32(p.playerState);
    saveg_write8(uint8_t(p.command.forward_move));
    saveg_write8(uint8_t(p.command.side_move));
    saveg_write16(p.command.turn);
    saveg_write8(p.command.consistency);
    // Unused byte that keeps the stored command at eight bytes: 1 + 1 + 2 + 1 + 1 + 1 + 1.
    saveg_write8(0);
    saveg_write8(p.command.chat_char);
    saveg_write8(p.command.buttons);
    saveg_write32(p.viewZ);
    saveg_write32(p.viewHeight);
    saveg_write32(p.deltaViewHeight);
    saveg_write32(p.bob);
    saveg_write32(p.health);
    saveg_write32(p.armorPoints);
    saveg_write32(p.armorType);
    for (int32_t v : p.powers)
        saveg_write32(v);
    for (int32_t v : p.cards)
        saveg_write32(v);
    saveg_write32(p.backpack);
    for (int32_t v : p.frags)
        saveg_write32(v);
    saveg_write32(p.readyWeapon);
    saveg_write32(p.pendingWeapon);
    for (int32_t v : p.weaponOwned)
        saveg_write32(v);
    for (int32_t v : p.ammo)
        saveg_write32(v);
    for (int32_t v : p.maxAmmo)
        saveg_write32(v);
    saveg_write32(p.attackDown);
    saveg_write32(p.useDown);
    saveg_write32(p.cheats);
    saveg_write32(p.refire);
    saveg_write32(p.killCount);
    saveg_write32(p.itemCount);
    saveg_write32(p.secretCount);
    saveg_write32(0);   // message: not restored
    saveg_write32(p.damageCount);
    saveg_write32(p.bonusCount);
    saveg_write32(0);   // attacker: not restored
    saveg_write32(p.extraLight);
    saveg_write32(p.fixedColormap);
    saveg_write32(p.colormap);
    for (const WeaponSprite &ws : p.weaponSprites) {
        saveg_write32(StateRow(ws.state));
        saveg_write32(ws.tics);
        saveg_write32(ws.sx);
        saveg_write32(ws.sy);
    }
    saveg_write32(p.didSecret);
}

// Records are written for players in the game only, with no slot number. The reader recovers the
// slots from the player flags of the header, so the same flags must be in gameFlow when
// P_UnarchivePlayers runs.
void P_ArchivePlayers()
{
    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        if (!gameFlow.playerInGame[i])
            continue;
        WritePad();
        WritePlayer(players[i]);
    }
}

// Reads one record into p, leaving the fields the file does not hold alone.
static bool ReadPlayer(PlayerRecord &p, int32_t slot)
{
    // The stored body is passed over. P_UnarchiveThinkers connects player and body from the
    // object's side.
    saveg_read32();
    p.playerState = saveg_read32();
    // The cast to a signed byte restores backward and leftward moves: 0xCE is -50, not 206.
    p.command.forward_move = int8_t(saveg_read8());
    p.command.side_move = int8_t(saveg_read8());
    p.command.turn = saveg_read16();
    p.command.consistency = saveg_read8();
    saveg_read8();
    p.command.chat_char = saveg_read8();
    p.command.buttons = saveg_read8();
    p.viewZ = saveg_read32();
    p.viewHeight = saveg_read32();
    p.deltaViewHeight = saveg_read32();
    p.bob = saveg_read32();
    p.health = saveg_read32();
    p.armorPoints = saveg_read32();
    p.armorType = saveg_read32();
    for (int32_t &v : p.powers)
        v = saveg_read32();
    for (int32_t &v : p.cards)
        v = saveg_read32();
    p.backpack = saveg_read32();
    for (int32_t &v : p.frags)
        v = saveg_read32();
    p.readyWeapon = saveg_read32();
    p.pendingWeapon = saveg_read32();
    for (int32_t &v : p.weaponOwned)
        v = saveg_read32();
    for (int32_t &v : p.ammo)
        v = saveg_read32();
    for (int32_t &v : p.maxAmmo)
        v = saveg_read32();
    p.attackDown = saveg_read32();
    p.useDown = saveg_read32();
    p.cheats = saveg_read32();
    p.refire = saveg_read32();
    p.killCount = saveg_read32();
    p.itemCount = saveg_read32();
    p.secretCount = saveg_read32();
    saveg_read32();
    p.damageCount = saveg_read32();
    p.bonusCount = saveg_read32();
    saveg_read32();
    p.extraLight = saveg_read32();
    p.fixedColormap = saveg_read32();
    p.colormap = saveg_read32();
    // Row numbers are kept aside until they have been checked, so no pointer outside state_table
    // is ever formed.
    int32_t rows[NUM_WEAPON_SPRITES];
    for (int32_t i = 0; i < NUM_WEAPON_SPRITES; i++) {
        rows[i] = saveg_read32();
        p.weaponSprites[i].tics = saveg_read32();
        p.weaponSprites[i].sx = saveg_read32();
        p.weaponSprites[i].sy = saveg_read32();
    }
    p.didSecret = saveg_read32();
    // A single check after all the reads is enough, because readQuiet stays set. It has to come
    // before the range checks, which would otherwise judge filler values and report the wrong
    // fault.
    if (readQuiet)
        return Truncated("player records");

    // These values choose a table entry or a course of action later in the game, so a bad one is
    // refused here. Messages count players from 1, slots from 0.
    if (p.playerState < PST_LIVE || p.playerState > PST_REBORN)
        return Damaged("player %d has the unknown state %d", slot + 1, p.playerState);
    if (p.readyWeapon < 0 || p.readyWeapon >= NUM_WEAPONS)
        return Damaged("player %d holds the unknown weapon %d", slot + 1, p.readyWeapon);
    if (p.pendingWeapon != WP_NO_CHANGE && (p.pendingWeapon < 0 || p.pendingWeapon >= NUM_WEAPONS))
        return Damaged("player %d changes to the unknown weapon %d", slot + 1, p.pendingWeapon);
    if (p.colormap < 0 || p.colormap >= MAXPLAYERS)
        return Damaged("player %d has the unknown colour %d", slot + 1, p.colormap);
    for (int32_t i = 0; i < NUM_WEAPON_SPRITES; i++) {
        if (rows[i] >= NUM_STATES)
            return Damaged("player %d has the unknown weapon state %d", slot + 1, rows[i]);
        // Row 0 and negative rows leave the slot empty.
        p.weaponSprites[i].state = rows[i] > 0 ? &state_table[rows[i]] : nullptr;
    }
    return true;
}

// With apply false the records are read and checked but players stays as it is, so a damaged file
// can be refused before the running game is changed. Both kinds of pass consume the same bytes.
// When applying, run this before P_UnarchiveThinkers, which fills in the mapObject pointers
// cleared here.
bool P_UnarchivePlayers(bool apply)
{
    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        if (!gameFlow.playerInGame[i])
            continue;
        ReadPad();
        // Works on a copy, so a record that fails halfway does not leave a half-changed player
        // behind, and fields the file lacks keep their present values.
        PlayerRecord p = players[i];
        if (!ReadPlayer(p, i))
            return false;
        if (!apply)
            continue;
        // The copy still carries the pointers of the game before the load. They are dropped, since
        // their targets may go away with the old level.
        p.mapObject = nullptr;
        p.message = nullptr;
        p.attacker = nullptr;
        players[i] = p;
    }
    return true;
}

//
// World
//

void P_ArchiveWorld()
{
    for (int32_t i = 0; i < numSectors; i++) {
        const Sector &s = sectors[i];
        // Heights are stored in whole map units and the fraction is lost: 24.5 units (0x188000) is
        // saved as 24. A mover caught between units therefore goes on from a slightly different
        // height.
        saveg_write16(int16_t(s.floorHeight >> 16));
        saveg_write16(int16_t(s.ceilingHeight >> 16));
        saveg_write16(s.floorFlat);
        saveg_write16(s.ceilingFlat);
        saveg_write16(s.lightLevel);
        saveg_write16(s.special);
        saveg_write16(s.tag);
    }
    for (int32_t i = 0; i < numLines; i++) {
        const Line &ln = lines[i];
        saveg_write16(ln.flags);
        saveg_write16(ln.special);
        saveg_write16(ln.tag);
        // A line has two side entries, and -1 means there is none. Nothing is written for a
        // missing side, so the length of a line record depends on the level's geometry.
        for (int16_t side : ln.sideNum) {
            if (side == -1)
                continue;
            const Side &sd = sides[side];
            // the scrolled offset of the world, not the one an interpolated frame drew
            saveg_write16(int16_t(sd.baseXOffset >> 16));
            saveg_write16(int16_t(sd.yOffset >> 16));
            saveg_write16(sd.topTexture);
            saveg_write16(sd.bottomTexture);
            saveg_write16(sd.midTexture);
        }
    }
}

// Numbers from the file index the loaded graphics, so they are checked against the counts of the
// current data. A save made with other graphics can fail here.
static bool FlatOk(int32_t flat) { return flat >= 0 && flat < numFlats; }
static bool TextureOk(int32_t texture) { return texture >= 0 && texture < numTextures; }

// The counts and side numbers come from shape, not from the level's arrays, so a checking pass
// leaves sectors, lines and sides alone. The shape must describe the same level as the save:
// nothing in this section marks where a record begins, and a wrong side count would shift all
// later fields.
bool P_UnarchiveWorld(const LevelShape &shape, bool apply)
{
    for (int32_t i = 0; i < shape.sectors; i++) {
        const int16_t floor = saveg_read16(), ceiling = saveg_read16();
        const int16_t floorFlat = saveg_read16(), ceilingFlat = saveg_read16();
        const int16_t light = saveg_read16(), special = saveg_read16(), tag = saveg_read16();
        if (readQuiet)
            return Truncated("sectors");
        if (!FlatOk(floorFlat) || !FlatOk(ceilingFlat))
            return Damaged("sector %d has the unknown flat %d", i, FlatOk(floorFlat) ? ceilingFlat : floorFlat);
        if (!apply)
            continue;
        Sector &s = sectors[i];
        s.floorHeight = Fixed(floor) * FX_UNIT;
        s.ceilingHeight = Fixed(ceiling) * FX_UNIT;
        s.floorFlat = floorFlat;
        s.ceilingFlat = ceilingFlat;
        s.lightLevel = light;
        s.special = special;
        s.tag = tag;
        // These pointers belong to the state before the load. P_UnarchiveSpecials sets specialData
        // again for sectors with a mover, so it has to run after this section.
        s.specialData = nullptr;
        s.soundTarget = nullptr;
    }
    for (size_t i = 0; i < shape.lineSides.size(); i++) {
        const int16_t flags = saveg_read16(), special = saveg_read16(), tag = saveg_read16();
        if (apply) {
            Line &ln = lines[i];
            ln.flags = flags;
            ln.special = special;
            ln.tag = tag;
        }
        // Follows the writer's rule for -1, which keeps the reader in step with lines of one side.
        for (int16_t side : shape.lineSides[i]) {
            if (side == -1)
                continue;
            const int16_t x = saveg_read16(), y = saveg_read16();
            const int16_t top = saveg_read16(), bottom = saveg_read16(), mid = saveg_read16();
            if (readQuiet)
                return Truncated("lines");
            if (!TextureOk(top) || !TextureOk(bottom) || !TextureOk(mid))
                return Damaged("side %d has an unknown texture", side);
            if (!apply)
                continue;
            Side &sd = sides[side];
            sd.xOffset = sd.baseXOffset = Fixed(x) * FX_UNIT;   // scrolling walls go on from here
            sd.yOffset = Fixed(y) * FX_UNIT;
            sd.topTexture = top;
            sd.bottomTexture = bottom;
            sd.midTexture = mid;
        }
        // Needed besides the check in the loop: a line without sides never gets there, though its
        // own three fields may have run past the end.
        if (readQuiet)
            return Truncated("lines");
    }
    return true;
}

//
// Thinkers
//

static bool IsMapObject(const Thinker *t)
{
    return t->routine == P_MapObjectThinker;
}

// Numbers start at 1 so that 0 can stand for no reference. An object that is not in the list, for
// example one already removed, also gives 0. Each call walks the list from its start.
int32_t P_ThinkerListPosition(const MapObject *object)
{
    if (object == nullptr)
        return 0;
    int32_t n = 1;
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next, n++)
        if (IsMapObject(t) && P_ObjectOfThinker(t) == object)
            return n;
    return 0;
}

// Stores 154 bytes that ReadMapObject must take back in the same order. Pointers become zeros or
// numbers: the state is a table row, the player a slot plus 1, target and tracer are list
// positions.
static void WriteMapObject(const MapObject &mo)
{
    WriteZeros(12);   // thinker
    saveg_write32(mo.x);
    saveg_write32(mo.y);
    saveg_write32(mo.z);
    WriteZeros(8);    // sector links
    saveg_write32(int32_t(mo.angle));
    saveg_write32(mo.sprite);
    saveg_write32(mo.frame);
    WriteZeros(12);   // blockmap links, subsector
    saveg_write32(mo.floorHeight);
    saveg_write32(mo.ceilingHeight);
    saveg_write32(mo.radius);
    saveg_write32(mo.height);
    saveg_write32(mo.momentumX);
    saveg_write32(mo.momentumY);
    saveg_write32(mo.momentumZ);
    saveg_write32(mo.validCount);
    saveg_write32(mo.type);
    saveg_write32(0);  // type info
    saveg_write32(mo.tics);
    saveg_write32(StateRow(mo.state));
    saveg_write32(mo.flags);
    saveg_write32(mo.health);
    saveg_write32(mo.movedir);
    saveg_write32(mo.moveCount);
    saveg_write32(P_ThinkerListPosition(mo.target));
    saveg_write32(mo.reactionTime);
    saveg_write32(mo.threshold);
    // Slot plus 1, so the first player is 1 and 0 means the object is no player's body.
    saveg_write32(mo.player != nullptr ? int32_t(mo.player - players) + 1 : 0);
    saveg_write32(mo.lastLook);
    saveg_write16(mo.spawnPoint.x);
    saveg_write16(mo.spawnPoint.y);
    saveg_write16(mo.spawnPoint.angle);
    saveg_write16(mo.spawnPoint.type);
    saveg_write16(mo.spawnPoint.options);
    saveg_write32(P_ThinkerListPosition(mo.tracer));
}

void P_ArchiveThinkers()
{
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
        if (!IsMapObject(t))
            continue;
        // The class byte comes before the padding, so the record itself starts on a multiple of 4.
        // A record of 154 bytes ends 2 past such a multiple, the next class byte makes it 3, and
        // one zero follows.
        saveg_write8(TC_MOBJ);
        WritePad();
        WriteMapObject(*P_ObjectOfThinker(t));
    }
    saveg_write8(TC_END);
}

// Reference numbers of the objects read, restored once all are in the list.
struct PendingReferences {
    // A plain pointer, so the entries have to be used up by P_RestoreTargets before an object in
    // them can be freed.
    MapObject *object;
    int32_t    target, tracer;
};
static std::vector<PendingReferences> pendingReferences;

// Fills mo and hands the three references back as numbers, because the objects they name may not
// have been read yet. It changes nothing in the level, which lets the checking pass use it too.
static bool ReadMapObject(MapObject &mo, int32_t &target, int32_t &tracer, int32_t &player)
{
    Skip(12);
    mo.x = saveg_read32();
    mo.y = saveg_read32();
    mo.z = saveg_read32();
    Skip(8);
    mo.angle = BinaryAngle(saveg_read32());
    mo.sprite = saveg_read32();
    mo.frame = saveg_read32();
    Skip(12);
    mo.floorHeight = saveg_read32();
    mo.ceilingHeight = saveg_read32();
    mo.radius = saveg_read32();
    mo.height = saveg_read32();
    mo.momentumX = saveg_read32();
    mo.momentumY = saveg_read32();
    mo.momentumZ = saveg_read32();
    mo.validCount = saveg_read32();
    mo.type = saveg_read32();
    saveg_read32();
    mo.tics = saveg_read32();
    const int32_t row = saveg_read32();
    mo.flags = saveg_read32();
    mo.health = saveg_read32();
    mo.movedir = saveg_read32();
    mo.moveCount = saveg_read32();
    target = saveg_read32();
    mo.reactionTime = saveg_read32();
    mo.threshold = saveg_read32();
    player = saveg_read32();
    mo.lastLook = saveg_read32();
    mo.spawnPoint.x = saveg_read16();
    mo.spawnPoint.y = saveg_read16();
    mo.spawnPoint.angle = saveg_read16();
    mo.spawnPoint.type = saveg_read16();
    mo.spawnPoint.options = saveg_read16();
    tracer = saveg_read32();
    // Tested before any of the values is judged, as the filler for missing bytes would look like
    // an unknown type.
    if (readQuiet)
        return Truncated("map objects");
    if (mo.type < 0 || mo.type >= NUM_THING_TYPES)
        return Damaged("a map object has the unknown type %d", mo.type);
    if (row < 0 || row >= NUM_STATES)
        return Damaged("a map object has the unknown state %d", row);
    if (mo.sprite < 0 || mo.sprite >= NUM_SPRITES)
        return Damaged("a map object has the unknown sprite %d", mo.sprite);
    // The stored number is slot plus 1, so 0 to MAXPLAYERS are possible. The slot must also be in
    // the game, because the body is tied to its player record afterwards.
    if (player < 0 || player > MAXPLAYERS || (player > 0 && !gameFlow.playerInGame[player - 1]))
        return Damaged("a map object belongs to player %d, who is not in the game", player);
    // A player slot: the look for targets starts there.
    if (mo.lastLook < 0 || mo.lastLook >= MAXPLAYERS)
        return Damaged("a map object of type %d looks first at player slot %d", mo.type, mo.lastLook);
    // Only sprite frames the loaded sprites have can be drawn.
    if (numSpriteDefs > 0 && (mo.sprite >= numSpriteDefs || (mo.frame & FRAME_NUMBER_MASK) >= spriteDefs[mo.sprite].numFrames))
        return Damaged("a map object shows frame %d of sprite %d, which the loaded sprites lack",
                       mo.frame & FRAME_NUMBER_MASK, mo.sprite);
    mo.state = &state_table[row];
    return true;
}

// Discards every thinker of the level just set up.
static void DiscardThinkers()
{
    Thinker *t = thinkerList.sentinel.next;
    while (t != &thinkerList.sentinel) {
        // Fetched first, because the current thinker may be freed or unlinked below.
        Thinker *next = t->next;
        if (IsMapObject(t))
            P_RemoveMapObject(P_ObjectOfThinker(t));   // the block goes with the level
        else if (t->routine != THINKER_REMOVED || !P_RetireRemovedObject(t))
            Z_Free(t);
        t = next;
    }
    // The list is started afresh, and the tables of active ceilings and platforms are emptied with
    // it, since they would still point at freed movers. P_UnarchiveSpecials fills them again.
    P_InitThinkerList();
    memset(activeCeilings, 0, sizeof(activeCeilings));
    memset(activePlats, 0, sizeof(activePlats));
    activePlatCount = 0;
}

// Replaces the level's thinkers by the objects in the file, or only checks them when apply is
// false. Apply it after the players, whose mapObject is set here, and after the world, whose floor
// heights are used here. The sector movers must follow, since DiscardThinkers would throw them
// away.
bool P_UnarchiveThinkers(bool apply)
{
    if (apply) {
        DiscardThinkers();
        pendingReferences.clear();
    }
    // Bodies found for each slot. More than one is accepted, and then the last one read becomes
    // the player's mapObject.
    int32_t bodies[MAXPLAYERS] = {};
    int32_t count = 0;
    for (;;) {
        const uint8_t tclass = saveg_read8();
        if (readQuiet)
            return Truncated("map objects");
        if (tclass == TC_END)
            break;
        if (tclass != TC_MOBJ)
            return Damaged("Unknown tclass %i in savegame", tclass);
        ReadPad();
        // Starts out all zero, so the links, subsector, info and player that the file does not
        // hold are null until they are set below.
        MapObject mo{};
        int32_t target = 0, tracer = 0, player = 0;
        if (!ReadMapObject(mo, target, tracer, player))
            return false;
        count++;
        if (player > 0)
            bodies[player - 1]++;
        if (!apply)
            continue;
        MapObject *obj = static_cast<MapObject *>(Z_Malloc(sizeof(MapObject), ZONE_LEVEL, nullptr));
        *obj = mo;
        if (player > 0) {
            obj->player = &players[player - 1];
            obj->player->mapObject = obj;
        }
        // With the setting off, both numbers become 0, which P_RestoreTargets resolves to null
        // without counting a failure.
        if (!qel_restore_targets)
            target = tracer = 0;
        pendingReferences.push_back({obj, target, tracer});
        obj->target = obj->tracer = nullptr;
        // Uses the loaded x and y to place the object in the level. The subsector read two lines
        // below is null before this call.
        P_LinkThing(obj);
        obj->info = &thing_types[obj->type];
        // The height now comes from the sector and replaces the stored one, while ceilingHeight
        // keeps its stored value.
        obj->floorHeight = obj->subsector->sector->floorHeight;
        // draw at the loaded position from the first frame
        obj->interpolate = 0;
        obj->oldX = obj->x;
        obj->oldY = obj->y;
        obj->oldZ = obj->z;
        obj->oldAngle = obj->angle;
        obj->thinker.routine = P_MapObjectThinker;
        P_AddThinker(&obj->thinker);
    }
    // A player in the game without a body would be left with the null mapObject set by
    // P_UnarchivePlayers, so such a file is refused.
    for (int32_t i = 0; i < MAXPLAYERS; i++)
        if (gameFlow.playerInGame[i] && bodies[i] == 0)
            return Damaged("player %d has no body in the level", i + 1);
    (void)count;
    return true;
}

// Second step of loading target and tracer; it needs all objects in the thinker list. Numbers that
// lead to no map object become null and are counted for the message, so a bad reference does not
// stop the load.
void P_RestoreTargets()
{
    // Copied into an array once, so each number is looked up directly instead of walking the list
    // again.
    std::vector<Thinker *> list;
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next)
        list.push_back(t);
    int32_t failures = 0;
    auto resolve = [&](int32_t n) -> MapObject * {
        if (n == 0)
            return nullptr;
        // List positions start at 1, so number 3 means list[2]. The type check matters because the
        // list can also hold sector movers and lights.
        if (n > 0 && size_t(n) <= list.size() && IsMapObject(list[size_t(n) - 1]))
            return P_ObjectOfThinker(list[size_t(n) - 1]);
        failures++;
        return nullptr;
    };
    for (const PendingReferences &ref : pendingReferences) {
        ref.object->target = resolve(ref.target);
        ref.object->tracer = resolve(ref.tracer);
    }
    pendingReferences.clear();
    if (failures > 0)
        printf("P_RestoreTargets: Failed to restore %d target thinkers.\n", failures);
}

//
// Specials
//

static int32_t SectorNumber(const Sector *sector)
{
    return int32_t(sector - sectors);
}

// Two zero words stand for the list links. The third keeps only whether a routine was set, which
// tells a stopped mover from a running one.
static void WriteThinkerHeader(const Thinker &t)
{
    saveg_write32(0);
    saveg_write32(0);
    saveg_write32(t.routine != nullptr ? 1 : 0);
}

void P_WriteCeilingRecord(const CeilingMotion *c)
{
    WriteThinkerHeader(c->thinker);
    saveg_write32(c->type);
    saveg_write32(SectorNumber(c->sector));
    saveg_write32(c->bottomHeight);
    saveg_write32(c->topHeight);
    saveg_write32(c->speed);
    saveg_write32(c->crush);
    saveg_write32(c->direction);
    saveg_write32(c->tag);
    saveg_write32(c->oldDirection);
}

// A stopped ceiling has no routine left to tell its type, so it is recognised by its entry in
// activeCeilings.
static bool IsActiveCeiling(const Thinker *t)
{
    for (CeilingMotion *c : activeCeilings)
        if (c != nullptr && &c->thinker == t)
            return true;
    return false;
}

// Same layout as for map objects: the class byte, then zeros up to a multiple of 4, then the
// record.
static void BeginSpecial(uint8_t tclass)
{
    saveg_write8(tclass);
    WritePad();
}

// Walks the whole thinker list and picks the record type by routine; map objects match none of the
// branches and are skipped. The casts rely on the thinker being at the very start of each mover
// and light record. The order of the fields differs between types and must match
// P_UnarchiveSpecials.
void P_ArchiveSpecials()
{
    for (Thinker *t = thinkerList.sentinel.next; t != &thinkerList.sentinel; t = t->next) {
        if (t->routine == nullptr) {
            if (IsActiveCeiling(t)) {   // a stopped crusher
                BeginSpecial(TC_CEILING);
                P_WriteCeilingRecord(reinterpret_cast<CeilingMotion *>(t));
            }
        } else if (t->routine == P_CeilingMotionThink) {
            BeginSpecial(TC_CEILING);
            P_WriteCeilingRecord(reinterpret_cast<CeilingMotion *>(t));
        } else if (t->routine == P_DoorMotionThink) {
            const DoorMotion *d = reinterpret_cast<DoorMotion *>(t);
            BeginSpecial(TC_DOOR);
            WriteThinkerHeader(d->thinker);
            saveg_write32(d->type);
            saveg_write32(SectorNumber(d->sector));
            saveg_write32(d->topHeight);
            saveg_write32(d->speed);
            saveg_write32(d->direction);
            saveg_write32(d->topWait);
            saveg_write32(d->topCountdown);
        } else if (t->routine == P_FloorMotionThink) {
            const FloorMotion *f = reinterpret_cast<FloorMotion *>(t);
            BeginSpecial(TC_FLOOR);
            WriteThinkerHeader(f->thinker);
            saveg_write32(f->type);
            // Here crush comes before the sector; the other movers store it after the sector.
            saveg_write32(f->crush);
            saveg_write32(SectorNumber(f->sector));
            saveg_write32(f->direction);
            saveg_write32(f->newSpecial);
            // The one 16-bit field in these records. It leaves the position 2 past a multiple of
            // 4, which the padding of the next record makes good.
            saveg_write16(f->newFloorFlat);
            saveg_write32(f->destination);
            saveg_write32(f->speed);
        } else if (t->routine == P_PlatformThink) {
            const PlatformMotion *p = reinterpret_cast<PlatformMotion *>(t);
            BeginSpecial(TC_PLAT);
            WriteThinkerHeader(p->thinker);
            saveg_write32(SectorNumber(p->sector));
            saveg_write32(p->speed);
            saveg_write32(p->low);
            saveg_write32(p->high);
            saveg_write32(p->wait);
            saveg_write32(p->count);
            saveg_write32(p->status);
            saveg_write32(p->oldStatus);
            saveg_write32(p->crush);
            saveg_write32(p->tag);
            saveg_write32(p->type);
        } else if (t->routine == P_FlashThink) {
            const FlashingLight *l = reinterpret_cast<FlashingLight *>(t);
            BeginSpecial(TC_FLASH);
            WriteThinkerHeader(l->thinker);
            saveg_write32(SectorNumber(l->sector));
            saveg_write32(l->count);
            // The maximum comes before the minimum here, while strobing and glowing lights store
            // the minimum first. Swapped on one side only, the two levels would change places
            // after a load.
            saveg_write32(l->maxLight);
            saveg_write32(l->minLight);
            saveg_write32(l->maxTime);
            saveg_write32(l->minTime);
        } else if (t->routine == P_StrobeThink) {
            const StrobingLight *l = reinterpret_cast<StrobingLight *>(t);
            BeginSpecial(TC_STROBE);
            WriteThinkerHeader(l->thinker);
            saveg_write32(SectorNumber(l->sector));
            saveg_write32(l->count);
            saveg_write32(l->minLight);
            saveg_write32(l->maxLight);
            saveg_write32(l->darkTime);
            saveg_write32(l->brightTime);
        } else if (t->routine == P_GlowThink) {
            const GlowingLight *l = reinterpret_cast<GlowingLight *>(t);
            BeginSpecial(TC_GLOW);
            WriteThinkerHeader(l->thinker);
            saveg_write32(SectorNumber(l->sector));
            saveg_write32(l->minLight);
            saveg_write32(l->maxLight);
            saveg_write32(l->direction);
        }
    }
    saveg_write8(TC_ENDSPECIALS);
}

// The routine value of a stored thinker header: nonzero means running.
static int32_t ReadThinkerHeader()
{
    saveg_read32();
    saveg_read32();
    return saveg_read32();
}

// The sector is set only when the records are applied to the loaded level.
static bool ReadSector(const LevelShape &shape, bool apply, int32_t &number, Sector *&sector)
{
    // Read even when only checking, so that both passes stay at the same position. The number
    // indexes sectors, so it has to be in range before a pointer is made from it.
    number = saveg_read32();
    if (readQuiet)
        return Truncated("sector movers");
    if (number < 0 || number >= shape.sectors)
        return Damaged("a sector mover names the sector %d of %d", number, shape.sectors);
    sector = apply ? &sectors[number] : nullptr;
    return true;
}

// A zoned copy of the record, added to the thinker list with routine.
template <typename T>
static T *Install(const T &record, ThinkerRoutine routine, bool mover)
{
    // Must be called only when applying: for a mover the record's sector is used at once, and a
    // checking pass leaves it null.
    T *copy = static_cast<T *>(Z_Malloc(sizeof(T), ZONE_LEVEL, nullptr));
    *copy = record;
    copy->thinker.routine = routine;
    // Movers claim the sector through specialData, which P_UnarchiveWorld has cleared. Lights pass
    // false and leave the claim to a mover in the same sector.
    if (mover)
        copy->sector->specialData = &copy->thinker;
    P_AddThinker(&copy->thinker);
    return copy;
}

// Reads records until the end class. With apply false each one is only parsed and checked; with
// apply true it is installed as it is read, so a fault found later leaves the earlier ones in
// place. Run a checking pass first if the level must stay whole.
bool P_UnarchiveSpecials(const LevelShape &shape, bool apply)
{
    for (;;) {
        const uint8_t tclass = saveg_read8();
        if (readQuiet)
            return Truncated("sector movers");
        if (tclass == TC_ENDSPECIALS)
            return true;
        if (tclass > TC_GLOW)
            return Damaged("P_UnarchiveSpecials:Unknown tclass %i in savegame", tclass);
        ReadPad();
        // Used by ceilings and platforms, which can be stopped and started again. Doors, floors
        // and lights are given their routine whatever this value is.
        const int32_t running = ReadThinkerHeader();
        int32_t number = 0;
        switch (tclass) {
        case TC_CEILING: {
            CeilingMotion c{};
            c.type = saveg_read32();
            if (!ReadSector(shape, apply, number, c.sector))
                return false;
            c.bottomHeight = saveg_read32();
            c.topHeight = saveg_read32();
            c.speed = saveg_read32();
            c.crush = saveg_read32();
            c.direction = saveg_read32();
            c.tag = saveg_read32();
            c.oldDirection = saveg_read32();
            if (readQuiet)
                return Truncated("sector movers");
            // Registered whether it runs or not. A stopped ceiling gets no routine, and its entry
            // in activeCeilings is what lets the next save find it.
            if (apply)
                P_RegisterCeiling(Install(c, running ? P_CeilingMotionThink : nullptr, true));
            break;
        }
        case TC_DOOR: {
            DoorMotion d{};
            d.type = saveg_read32();
            if (!ReadSector(shape, apply, number, d.sector))
                return false;
            d.topHeight = saveg_read32();
            d.speed = saveg_read32();
            d.direction = saveg_read32();
            d.topWait = saveg_read32();
            d.topCountdown = saveg_read32();
            if (readQuiet)
                return Truncated("sector movers");
            if (apply)
                Install(d, P_DoorMotionThink, true);
            break;
        }
        case TC_FLOOR: {
            FloorMotion f{};
            f.type = saveg_read32();
            f.crush = saveg_read32();
            if (!ReadSector(shape, apply, number, f.sector))
                return false;
            f.direction = saveg_read32();
            f.newSpecial = saveg_read32();
            f.newFloorFlat = saveg_read16();
            f.destination = saveg_read32();
            f.speed = saveg_read32();
            if (readQuiet)
                return Truncated("sector movers");
            // Only these types give the sector their flat; a door used on the
            // mover leaves -1 here, which the mover never gives.
            if ((f.type == FLOOR_LOWER_AND_CHANGE || f.type == FLOOR_DONUT_RAISE) && f.newFloorFlat != -1 &&
                !FlatOk(f.newFloorFlat))
                return Damaged("a floor mover brings the unknown flat %d", f.newFloorFlat);
            if (apply)
                Install(f, P_FloorMotionThink, true);
            break;
        }
        case TC_PLAT: {
            PlatformMotion p{};
            if (!ReadSector(shape, apply, number, p.sector))
                return false;
            p.speed = saveg_read32();
            p.low = saveg_read32();
            p.high = saveg_read32();
            p.wait = saveg_read32();
            p.count = saveg_read32();
            p.status = saveg_read32();
            p.oldStatus = saveg_read32();
            p.crush = saveg_read32();
            p.tag = saveg_read32();
            p.type = saveg_read32();
            if (readQuiet)
                return Truncated("sector movers");
            // Goes back into the table of active platforms, which DiscardThinkers emptied.
            if (apply)
                P_AddActivePlat(Install(p, running ? P_PlatformThink : nullptr, true));
            break;
        }
        case TC_FLASH: {
            FlashingLight l{};
            if (!ReadSector(shape, apply, number, l.sector))
                return false;
            l.count = saveg_read32();
            // Maximum first, as written; the strobing light below has the minimum first.
            l.maxLight = saveg_read32();
            l.minLight = saveg_read32();
            l.maxTime = saveg_read32();
            l.minTime = saveg_read32();
            if (readQuiet)
                return Truncated("sector movers");
            if (apply)
                Install(l, P_FlashThink, false);
            break;
        }
        case TC_STROBE: {
            StrobingLight l{};
            if (!ReadSector(shape, apply, number, l.sector))
                return false;
            l.count = saveg_read32();
            l.minLight = saveg_read32();
            l.maxLight = saveg_read32();
            l.darkTime = saveg_read32();
            l.brightTime = saveg_read32();
            if (readQuiet)
                return Truncated("sector movers");
            if (apply)
                Install(l, P_StrobeThink, false);
            break;
        }
        case TC_GLOW: {
            GlowingLight l{};
            if (!ReadSector(shape, apply, number, l.sector))
                return false;
            l.minLight = saveg_read32();
            l.maxLight = saveg_read32();
            l.direction = saveg_read32();
            if (readQuiet)
                return Truncated("sector movers");
            if (apply)
                Install(l, P_GlowThink, false);
            break;
        }
        }
    }
}

//
// End marker and total time
//

void P_WriteSaveEndMarker()
{
    saveg_write8(SAVEGAME_END_MARKER);
}

// Gives 1 if the next byte is the marker, else 0. A mismatch means that the sections before it
// were not consumed exactly as they were written. No error text is set here.
int32_t P_ReadSaveEndMarker()
{
    return saveg_read8() == SAVEGAME_END_MARKER;
}

// 24 bits, high byte first, in the manner of the level time in the header: 0x012345 is stored as
// 01 23 45.
void P_WriteTotalTime()
{
    saveg_write8(uint8_t((gameFlow.totalLevelTime >> 16) & 0xff));
    saveg_write8(uint8_t((gameFlow.totalLevelTime >> 8) & 0xff));
    saveg_write8(uint8_t(gameFlow.totalLevelTime & 0xff));
}

void P_ReadTotalTime()
{
    const int32_t a = saveg_read8(), b = saveg_read8(), c = saveg_read8();
    // Three 0xff bytes are what reads past the end return, so a save that stops before this field
    // starts the total at 0 instead of 16777215.
    gameFlow.totalLevelTime = (a == 0xff && b == 0xff && c == 0xff) ? 0 : (a << 16) | (b << 8) | c;
}
