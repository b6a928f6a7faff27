// Stand-in for line and sector specials until the real module lands: the per-tic step does nothing.
#include "p_spec.h"

void P_AdvanceSpecials() {}
