// The patch sections and the tables they write: states, action routine
// assignments, thing types, weapons, ammunition, miscellaneous values, cheat
// sequences, sound effects and texts.
#pragma once

#include <cstdint>

#include "deh_main.h"

extern const DehSection deh_sections[];
extern const int32_t    deh_numSections;

// The sizes the field ranges check against.
extern const int32_t deh_numStates, deh_numSprites, deh_numSounds, deh_numAmmo, deh_ammoNone;

// A [STRINGS] name and the built-in text it stands for.
struct DehStringName {
    const char *name;
    const char *text;
};

// The built-in text of a [STRINGS] name (case counts), or null.
const char *DEH_BuiltInText(const char *name);

// Puts every table a patch may rewrite back as built in (for tests).
void DEH_RestoreBuiltInTables();
