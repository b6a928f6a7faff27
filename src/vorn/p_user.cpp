// Stand-in for the player records until the player think lands: the fields the start-up, main loop and message routines use.
#include "p_user.h"

PlayerRecord players[MAXPLAYERS];
