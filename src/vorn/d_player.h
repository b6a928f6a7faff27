// The player records: one per player slot, alive across levels. The body in
// the level is a map object that points back here. The displays read the
// message, critical-message and target-health slots.
#pragma once

#include <cstdint>

#include "d_items.h"
#include "d_ticcmd.h"
#include "g_game.h"     // MAXPLAYERS
#include "m_fixed.h"

struct MapObject;
struct StateRecord;

enum PlayerState : int32_t {
    PST_LIVE   = 0,
    PST_DEAD   = 1,
    PST_REBORN = 2,   // respawn requested
};

enum PowerType : int32_t {
    PW_INVULNERABILITY = 0,
    PW_STRENGTH        = 1,
    PW_INVISIBILITY    = 2,
    PW_IRONFEET        = 3,   // radiation suit
    PW_ALLMAP          = 4,   // computer map
    PW_INFRARED        = 5,   // light amplification
    NUM_POWERS         = 6,
};

enum CardType : int32_t {
    CARD_BLUE        = 0,
    CARD_YELLOW      = 1,
    CARD_RED         = 2,
    CARD_BLUE_SKULL  = 3,
    CARD_YELLOW_SKULL = 4,
    CARD_RED_SKULL   = 5,
    NUM_CARDS        = 6,
};

// Cheat bits.
constexpr int32_t CF_NOCLIP     = 0x1;
constexpr int32_t CF_GODMODE    = 0x2;
constexpr int32_t CF_NOMOMENTUM = 0x4;    // product addition
constexpr int32_t CF_NOTARGET   = 0x8;    // product addition
constexpr int32_t CF_BUDDHA     = 0x10;   // product addition

// One of the two overlay sprites: the weapon (slot 0) and its flash (slot 1).
struct WeaponSprite {
    StateRecord *state;   // none when the slot is empty
    int32_t      tics;    // -1 stays
    Fixed        sx, sy;  // offsets in 320x200 view units
};

constexpr int32_t PS_WEAPON = 0;
constexpr int32_t PS_FLASH  = 1;
constexpr int32_t NUM_WEAPON_SPRITES = 2;

struct PlayerRecord {
    MapObject     *mapObject;       // the body; none between levels
    int32_t        playerState;     // PlayerState
    TicCommand     command;         // this tic's command; the player think may rewrite it
    // Messages (product: tics and colour).
    const char    *message;         // owned by whoever set it
    int32_t        messageTics;     // 140 when set
    const uint8_t *messageColor;    // colour translation table, or none
    // One flag for all players, not per record: a forced message holds every
    // player's slot until the display player's message has run out.
    static inline int32_t messageLock = 0;
    const char    *criticalPrefix;
    const char    *criticalText;
    int32_t        criticalTics;

    Fixed          viewZ;           // eye height used by the renderer
    Fixed          viewHeight;      // eye above the body's z
    Fixed          deltaViewHeight; // spring speed after a landing
    Fixed          bob;
    int32_t        health;          // mirrored in the body
    int32_t        armorPoints;
    int32_t        armorType;       // 0 none, 1 green, 2 blue
    int32_t        powers[NUM_POWERS];
    int32_t        cards[NUM_CARDS];
    int32_t        backpack;
    int32_t        frags[MAXPLAYERS];
    int32_t        readyWeapon;     // WeaponType
    int32_t        pendingWeapon;   // WeaponType, WP_NO_CHANGE none
    int32_t        weaponOwned[NUM_WEAPONS];
    int32_t        ammo[NUM_AMMO];
    int32_t        maxAmmo[NUM_AMMO];   // must follow ammo: patched ammo types 4+ reach it
    int32_t        attackDown;      // attack was held at the last ready check
    int32_t        useDown;
    int32_t        vileBombLatch;   // product addition
    int32_t        cheats;          // CF_*
    int32_t        refire;
    int32_t        killCount, itemCount, secretCount;
    int32_t        cheatInputHold;  // product: tics during which keys feed the cheat input
    const char    *targetName;      // product: the monster last under the crosshair
    int32_t        targetHealth, targetMaxHealth;
    int32_t        targetTics;
    int32_t        damageCount;     // red flash, at most 100
    int32_t        bonusCount;
    MapObject     *attacker;        // who last hurt the player
    int32_t        extraLight;
    int32_t        fixedColormap;   // 0 normal, 1 light amplification, 32 invulnerability
    int32_t        colormap;        // player colour number, kept for savegames
    WeaponSprite   weaponSprites[NUM_WEAPON_SPRITES];
    int32_t        didSecret;
    Fixed          oldViewZ;        // product: view z at the start of the tic
};

extern PlayerRecord players[MAXPLAYERS];

// Remaining seconds of invulnerability, invisibility, radiation suit and
// light amplification (by PowerType), for the timer widgets.
extern int32_t powerupSeconds[NUM_POWERS];
