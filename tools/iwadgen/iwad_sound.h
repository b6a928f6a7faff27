// The sounds and music of the project's own IWAD: generated sound effects (DS lumps), PC-speaker
// effects (DP lumps), short tunes in the MUS format, the OPL instrument bank and the GUS patch map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wad_writer.h"

struct IwadOptions;

// The effect names without their "ds"/"dp" prefix, rows 1 to 109 of the program's effect table in
// order, as the layout's data names them: rows 103 and 104, the hanging figure's pain and death,
// are its sprite's name followed by "pn" and "dt", and the first game's layout has neither.
std::vector<std::string> ISND_EffectNames(const IwadOptions &opt);
// The music names without their "d_" prefix: rows 1 to 67 of the program's music table.
std::vector<std::string> ISND_MusicNames();

// One DS lump: format 3, 11025 Hz, unsigned 8-bit samples between 16 padding bytes each side.
Bytes ISND_MakeEffect(const std::string &name);
// One DP lump: format 0, a tone count, then tone numbers of 1/140 second.
Bytes ISND_MakePcSpeaker(const std::string &name);
// One MUS lump: a short looping tune on a melody, a bass and the percussion channel.
Bytes ISND_MakeMusic(const std::string &name, int seed);
// A MUS lump around a score: the 16-byte header (one primary channel, no instruments listed).
Bytes ISND_WrapMus(const Bytes &score);
// GENMIDI: the 8-byte header, 175 instruments of 36 bytes, 175 names of 32 bytes.
Bytes ISND_Genmidi();
// DMXGUS: one line per instrument: number, patch for 256/512/768/1024 KB, patch file name.
std::string ISND_Dmxgus();

// Adds every DS and DP effect of the layout, every music lump, GENMIDI and DMXGUS.
void ISND_AddAll(WadWriter &wad, const IwadOptions &opt);
