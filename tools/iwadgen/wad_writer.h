// The project's own WAD writer: builds IWADs, PWADs and lump data for the tools and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct WadWriterLump {
    std::string name;   // at most eight characters; longer names are cut
    Bytes       data;
};

struct WadWriter {
    bool                       iwad = false;   // "IWAD" or "PWAD" in the header
    std::vector<WadWriterLump> lumps;          // in directory order
};

// Little-endian appenders for building lump data.
void WADW_Put8(Bytes &out, uint8_t v);
void WADW_Put16(Bytes &out, int32_t v);
void WADW_Put32(Bytes &out, int32_t v);
void WADW_PutName(Bytes &out, const std::string &name, size_t width = 8);  // NUL-padded
void WADW_PutBytes(Bytes &out, const void *data, size_t size);

void WADW_AddLump(WadWriter &wad, const std::string &name, Bytes data);
void WADW_AddText(WadWriter &wad, const std::string &name, const std::string &text);
void WADW_AddMarker(WadWriter &wad, const std::string &name);   // an empty lump

// The whole file: 12-byte header, lump data in order, then the 16-byte directory entries.
Bytes WADW_Build(const WadWriter &wad);
bool  WADW_WriteFile(const WadWriter &wad, const std::string &path);   // false on any I/O error
bool  WADW_WriteBytes(const Bytes &data, const std::string &path);
