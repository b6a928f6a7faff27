// A digest of the simulated world, for tests and benchmarks that check two
// runs stay in step; free of the test framework, so that tools link it.
#pragma once

#include <cstdint>

// A digest of the simulated world: level time, the play random index, every
// thinker's kind and every map object's state, position and motion, the
// sectors, sides and line specials, and the players in game.
uint64_t LF_WorldHash();
