// A digest of the simulated world, for the tests and tools that check two runs
// of the game play the same world tic by tic (demo playback against its
// recording, product additions on and off).
#pragma once

#include <cstdint>

// Level time, the play random index, every thinker's kind and every map
// object's state, position and motion, the sectors, sides and line specials,
// and the players in game.
uint64_t WH_WorldHash();
