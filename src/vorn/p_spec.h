// Stand-in for line and sector specials until the real module lands: the per-tic step does nothing.
#pragma once

// Animated surfaces, level timer, buttons and scrollers: once per world tic.
void P_AdvanceSpecials();
