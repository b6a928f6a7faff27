// The play simulation's built-in game data: the state table that map objects
// and weapon sprites run through, the thing-type table, the sprite names and
// the lookup from a map's editor numbers to thing types. Patches rewrite the
// rows at start-up; row numbers are what patch files and savegames address.
#pragma once

#include <cstdint>

#include "p_actions.h"

// ---- Sprites ----

enum SpriteNumber : int32_t {
    SPR_TROO = 0, SPR_SHTG = 1, SPR_PUNG = 2, SPR_PISG = 3, SPR_PISF = 4, SPR_SHTF = 5, SPR_SHT2 = 6, SPR_CHGG = 7,
    SPR_CHGF = 8, SPR_MISG = 9, SPR_MISF = 10, SPR_SAWG = 11, SPR_PLSG = 12, SPR_PLSF = 13, SPR_BFGG = 14, SPR_BFGF = 15,
    SPR_BLUD = 16, SPR_PUFF = 17, SPR_BAL1 = 18, SPR_BAL2 = 19, SPR_PLSS = 20, SPR_PLSE = 21, SPR_MISL = 22, SPR_BFS1 = 23,
    SPR_BFE1 = 24, SPR_BFE2 = 25, SPR_TFOG = 26, SPR_IFOG = 27, SPR_PLAY = 28, SPR_POSS = 29, SPR_SPOS = 30, SPR_VILE = 31,
    SPR_FIRE = 32, SPR_FATB = 33, SPR_FBXP = 34, SPR_SKEL = 35, SPR_MANF = 36, SPR_FATT = 37, SPR_CPOS = 38, SPR_SARG = 39,
    SPR_HEAD = 40, SPR_BAL7 = 41, SPR_BOSS = 42, SPR_BOS2 = 43, SPR_SKUL = 44, SPR_SPID = 45, SPR_BSPI = 46, SPR_APLS = 47,
    SPR_APBX = 48, SPR_CYBR = 49, SPR_PAIN = 50, SPR_SSWV = 51, SPR_HANGING_FIGURE = 52, SPR_BBRN = 53, SPR_BOSF = 54,
    SPR_ARM1 = 55, SPR_ARM2 = 56, SPR_BAR1 = 57, SPR_BEXP = 58, SPR_FCAN = 59, SPR_BON1 = 60, SPR_BON2 = 61, SPR_BKEY = 62,
    SPR_RKEY = 63, SPR_YKEY = 64, SPR_BSKU = 65, SPR_RSKU = 66, SPR_YSKU = 67, SPR_STIM = 68, SPR_MEDI = 69, SPR_SOUL = 70,
    SPR_PINV = 71, SPR_PSTR = 72, SPR_PINS = 73, SPR_MEGA = 74, SPR_SUIT = 75, SPR_PMAP = 76, SPR_PVIS = 77, SPR_CLIP = 78,
    SPR_AMMO = 79, SPR_ROCK = 80, SPR_BROK = 81, SPR_CELL = 82, SPR_CELP = 83, SPR_SHEL = 84, SPR_SBOX = 85, SPR_BPAK = 86,
    SPR_BFUG = 87, SPR_MGUN = 88, SPR_CSAW = 89, SPR_LAUN = 90, SPR_PLAS = 91, SPR_SHOT = 92, SPR_SGN2 = 93, SPR_COLU = 94,
    SPR_SMT2 = 95, SPR_GOR1 = 96, SPR_POL2 = 97, SPR_POL5 = 98, SPR_POL4 = 99, SPR_POL3 = 100, SPR_POL1 = 101, SPR_POL6 = 102,
    SPR_GOR2 = 103, SPR_GOR3 = 104, SPR_GOR4 = 105, SPR_GOR5 = 106, SPR_SMIT = 107, SPR_COL1 = 108, SPR_COL2 = 109,
    SPR_COL3 = 110, SPR_COL4 = 111, SPR_CAND = 112, SPR_CBRA = 113, SPR_COL6 = 114, SPR_TRE1 = 115, SPR_TRE2 = 116,
    SPR_ELEC = 117, SPR_CEYE = 118, SPR_FSKU = 119, SPR_COL5 = 120, SPR_TBLU = 121, SPR_TGRN = 122, SPR_TRED = 123,
    SPR_SMBT = 124, SPR_SMGT = 125, SPR_SMRT = 126, SPR_HDB1 = 127, SPR_HDB2 = 128, SPR_HDB3 = 129, SPR_HDB4 = 130,
    SPR_HDB5 = 131, SPR_HDB6 = 132, SPR_POB1 = 133, SPR_POB2 = 134, SPR_BRS1 = 135, SPR_TLMP = 136, SPR_TLP2 = 137,
    NUM_SPRITES = 138
};

// Four-letter sprite names by sprite number, then a null pointer. The hanging
// figure's name (SPR_HANGING_FIGURE) is empty until P_ResolveIwadSpriteNames
// finds it among the IWAD's sprite lumps.
extern const char *SpriteNameTable[NUM_SPRITES + 1];

// Gives SPR_HANGING_FIGURE, on a commercial IWAD only, the name of the first
// sprite in the IWAD's S_START to S_END section (IWAD lumps only, directory
// order) that is none of the other names of the table and whose frames are
// exactly those the states of SPR_HANGING_FIGURE draw; empty otherwise. Call
// once the game is identified, the WADs are loaded and the patches applied,
// before the sprite definitions are built.
void P_ResolveIwadSpriteNames();

// ---- States ----

constexpr int32_t NUM_STATES = 967;
constexpr int32_t FRAME_FULL_BRIGHT = 0x8000;   // frame bit: drawn without light fading
constexpr int32_t FRAME_NUMBER_MASK = 0x7FFF;

struct StateRecord {
    int32_t       sprite;       // SpriteNumber
    int32_t       frame;        // frame number (0 = "A"), FRAME_FULL_BRIGHT
    int32_t       tics;         // -1 lasts forever
    ActionRoutine action;       // run when the row is entered
    int32_t       next_state;   // row entered when the tics run out
    int32_t       misc1;        // zero in every built-in row; patches may set them
    int32_t       misc2;
};

extern StateRecord state_table[NUM_STATES];

// Rows the play code, the game flow and the displays name.
constexpr int32_t S_NULL                = 0;     // entering it removes the object
constexpr int32_t S_LIGHT_DONE          = 1;     // ends every weapon flash
constexpr int32_t S_BLOOD1              = 90;
constexpr int32_t S_BLOOD2              = 91;    // blood of damage 9-12
constexpr int32_t S_BLOOD3              = 92;    // blood of damage under 9
constexpr int32_t S_PUFF1               = 93;
constexpr int32_t S_PUFF3               = 95;    // melee hits start here
constexpr int32_t S_TELEPORT_FOG        = 130;
constexpr int32_t S_ITEM_FOG            = 142;
constexpr int32_t S_PLAYER_STAND        = 149;
constexpr int32_t S_PLAYER_RUN1         = 150;   // running: 150-153
constexpr int32_t S_PLAYER_RUN4         = 153;
constexpr int32_t S_PLAYER_ATTACK       = 154;
constexpr int32_t S_PLAYER_FLASH        = 155;   // attacking with the muzzle flash
constexpr int32_t S_ARCHVILE_HEAL       = 266;   // the arch-vile raising a corpse
constexpr int32_t S_FAST_FIRST          = 477;   // the demon's walk, bite and pain: the rows
constexpr int32_t S_FAST_LAST           = 489;   //   whose tics the fast-monster option halves
constexpr int32_t S_PAIN_ELEMENTAL_END  = 719;   // its death after the death action
constexpr int32_t S_BRAIN_EXPLOSION     = 799;   // the rockets of the brain's death
constexpr int32_t S_CRUSHED_REMAINS     = 895;

// ---- Thing types ----

constexpr int32_t NUM_THING_TYPES = 137;

// Map object flags (the "Bits" of a thing type).
constexpr int32_t MF_SPECIAL            = 0x1;        // touching it gives something to a player
constexpr int32_t MF_SOLID              = 0x2;
constexpr int32_t MF_SHOOTABLE          = 0x4;
constexpr int32_t MF_NO_SECTOR_LINK     = 0x8;        // not in the sector thing lists: not drawn
constexpr int32_t MF_NO_BLOCKMAP_LINK   = 0x10;       // not in the blockmap: not collided with
constexpr int32_t MF_AMBUSH             = 0x20;
constexpr int32_t MF_JUST_HIT           = 0x40;
constexpr int32_t MF_JUST_ATTACKED      = 0x80;
constexpr int32_t MF_SPAWN_ON_CEILING   = 0x100;
constexpr int32_t MF_NO_GRAVITY         = 0x200;
constexpr int32_t MF_DROP_OFF           = 0x400;
constexpr int32_t MF_PICK_UP            = 0x800;
constexpr int32_t MF_NO_CLIP            = 0x1000;
constexpr int32_t MF_SLIDE              = 0x2000;
constexpr int32_t MF_FLOAT              = 0x4000;
constexpr int32_t MF_TELEPORT           = 0x8000;
constexpr int32_t MF_MISSILE            = 0x10000;
constexpr int32_t MF_DROPPED            = 0x20000;
constexpr int32_t MF_SHADOW             = 0x40000;
constexpr int32_t MF_NO_BLOOD           = 0x80000;
constexpr int32_t MF_CORPSE             = 0x100000;
constexpr int32_t MF_IN_FLOAT           = 0x200000;
constexpr int32_t MF_COUNT_KILL         = 0x400000;
constexpr int32_t MF_COUNT_ITEM         = 0x800000;
constexpr int32_t MF_SKULL_FLY          = 0x1000000;
constexpr int32_t MF_NOT_IN_DEATHMATCH  = 0x2000000;
constexpr int32_t MF_TRANSLATION        = 0xC000000;  // player colour translation 0-3
constexpr int32_t MF_TRANSLATION_SHIFT  = 26;

// 23 signed 32-bit fields in this order; the patch loader writes them by position.
struct ThingTypeInfo {
    int32_t editor_number;   // -1: cannot be placed in a map
    int32_t spawn_state;
    int32_t spawn_health;
    int32_t see_state;
    int32_t see_sound;
    int32_t reaction_time;
    int32_t attack_sound;
    int32_t pain_state;
    int32_t pain_chance;     // out of 256
    int32_t pain_sound;
    int32_t melee_state;
    int32_t missile_state;
    int32_t death_state;
    int32_t xdeath_state;    // exploding death
    int32_t death_sound;
    int32_t speed;           // whole map units per step for monsters, Fixed per tic for missiles
    int32_t radius;          // Fixed
    int32_t height;          // Fixed
    int32_t mass;
    int32_t damage;
    int32_t active_sound;
    int32_t flags;           // MF_*
    int32_t raise_state;
};

extern ThingTypeInfo thing_types[NUM_THING_TYPES];

// Rows the play code names.
constexpr int32_t MT_PLAYER             = 0;
constexpr int32_t MT_ZOMBIEMAN          = 1;
constexpr int32_t MT_SHOTGUN_GUY        = 2;
constexpr int32_t MT_ARCHVILE           = 3;
constexpr int32_t MT_ARCHVILE_FIRE      = 4;
constexpr int32_t MT_REVENANT           = 5;
constexpr int32_t MT_SEEKER             = 6;    // the revenant's seeker missile
constexpr int32_t MT_SEEKER_SMOKE       = 7;
constexpr int32_t MT_MANCUBUS           = 8;
constexpr int32_t MT_MANCUBUS_SHOT      = 9;
constexpr int32_t MT_HEAVY_DUDE         = 10;   // heavy weapon dude
constexpr int32_t MT_IMP                = 11;
constexpr int32_t MT_DEMON              = 12;
constexpr int32_t MT_SPECTRE            = 13;
constexpr int32_t MT_CACODEMON          = 14;
constexpr int32_t MT_BARON              = 15;   // baron of hell
constexpr int32_t MT_BARON_SHOT         = 16;
constexpr int32_t MT_HELL_KNIGHT        = 17;
constexpr int32_t MT_LOST_SOUL          = 18;
constexpr int32_t MT_SPIDER_MASTERMIND  = 19;
constexpr int32_t MT_ARACHNOTRON        = 20;
constexpr int32_t MT_CYBERDEMON         = 21;
constexpr int32_t MT_PAIN_ELEMENTAL     = 22;
constexpr int32_t MT_SOLDIER            = 23;   // uniformed soldier
constexpr int32_t MT_HANGING_FIGURE     = 24;
constexpr int32_t MT_BRAIN              = 25;
constexpr int32_t MT_CUBE_SHOOTER       = 26;
constexpr int32_t MT_CUBE_TARGET        = 27;   // target spot of the cubes
constexpr int32_t MT_CUBE               = 28;
constexpr int32_t MT_CUBE_FIRE          = 29;   // cube arrival fire
constexpr int32_t MT_BARREL             = 30;
constexpr int32_t MT_IMP_SHOT           = 31;
constexpr int32_t MT_CACODEMON_SHOT     = 32;
constexpr int32_t MT_ROCKET             = 33;
constexpr int32_t MT_PLASMA             = 34;
constexpr int32_t MT_BFG_SHOT           = 35;
constexpr int32_t MT_ARACHNOTRON_SHOT   = 36;
constexpr int32_t MT_PUFF               = 37;   // bullet puff
constexpr int32_t MT_BLOOD              = 38;
constexpr int32_t MT_TELEPORT_FOG       = 39;
constexpr int32_t MT_ITEM_FOG           = 40;   // item respawn fog
constexpr int32_t MT_TELEPORT_DEST      = 41;   // teleport destination
constexpr int32_t MT_BFG_HIT            = 42;   // where a BFG ray hits
constexpr int32_t MT_INVULNERABILITY    = 56;   // never queued for respawn
constexpr int32_t MT_INVISIBILITY       = 58;   // never queued for respawn
constexpr int32_t MT_CLIP               = 63;   // dropped by zombiemen and uniformed soldiers
constexpr int32_t MT_CHAINGUN           = 73;   // dropped by heavy weapon dudes
constexpr int32_t MT_SHOTGUN            = 77;   // dropped by shotgun guys

// Thing-type row 0..136 of the highest row with the editor number, or
// NUM_THING_TYPES when none has it. The lookup is built on first use (after
// the patches) in a purgeable cache block and rebuilt when purged.
int32_t P_ThingTypeForEditorNumber(int32_t editor_number);
// Drops the lookup so that the next call rebuilds it (tests that edit the table).
void    P_FlushThingTypeLookup();
