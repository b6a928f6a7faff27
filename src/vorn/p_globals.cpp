// Play-simulation globals and the player records.
#include "p_globals.h"

#include "d_player.h"

int32_t totalKills;
int32_t totalItems;
int32_t totalSecrets;

PlayerRecord players[MAXPLAYERS];
int32_t      powerupSeconds[NUM_POWERS];
