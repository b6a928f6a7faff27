// The tic command: one player's input for one game tic, as built by the game,
// stored in the tic ring, recorded in demos and carried by the network game.
#pragma once

#include <cstdint>

// 20 bytes in memory.
struct TicCommand {
    int8_t  forward_move;
    int8_t  side_move;
    int16_t turn;          // added to the player's angle as its high 16 bits
    uint8_t chat_char;     // 0 none
    uint8_t buttons;       // TicButtons
    uint8_t consistency;   // check byte compared in network games
    // Never set by this game and kept 0; a..d travel in the network
    // difference encoding, e does not.
    uint8_t extra_a;
    int32_t extra_b;
    uint8_t extra_c;
    uint8_t extra_d;
    int32_t extra_e;
};

static_assert(sizeof(TicCommand) == 20, "TicCommand is 20 bytes");

// Bits of TicCommand::buttons.
enum TicButtons : uint8_t {
    BT_ATTACK      = 1,
    BT_USE         = 2,
    BT_CHANGE      = 4,      // change weapon to the number in BT_WEAPONMASK
    BT_WEAPONMASK  = 0x38,
    BT_WEAPONSHIFT = 3,
    BT_SPECIAL     = 0x80,   // the low two bits give the kind (BTS_*)
    BT_SPECIALMASK = 3,
    BTS_PAUSE      = 1,
    BTS_SAVEGAME   = 2,      // save slot in BTS_SAVEMASK
    BTS_SAVEMASK   = 0x7c,
    BTS_SAVESHIFT  = 2,
};
