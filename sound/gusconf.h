// Turns the game's GUS patch map (the DMXGUS lump) into a Timidity configuration.
#pragma once

#include <cstdint>
#include <string>

// Writes the configuration for "gus_patch_path" and "gus_ram_kb"; false (with
// a message when no patch folder is set) when it cannot.
bool GUS_WriteTimidityConfig(const char *path);

// The configuration text for a patch map, patch folder and GUS memory size.
std::string GUS_BuildConfig(const char *dmxgus, const char *patch_path, int32_t ram_kb);

// Settings bound to the configuration file; defaults before it is read.
extern const char *gus_patch_path;  // ""
extern int         gus_ram_kb;      // 1024
