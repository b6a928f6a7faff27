// Action routines whose behaviour has not been written yet: each does nothing
// until its module lands, and that module then takes its routine out of here.
// Every routine of the state table has its module now.
#include "p_actions.h"
