// Stand-in until callers move over: the engine limits and visplane diagnostics now live in qel_limits.h and qel_diagnostics.h.
#pragma once

#include "qel_diagnostics.h"
#include "qel_limits.h"
