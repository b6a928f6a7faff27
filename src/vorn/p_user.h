// Stand-in until the player think lands: the player records now live in d_player.h.
#pragma once

#include "d_player.h"
