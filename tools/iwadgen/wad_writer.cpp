/*
 * Lump data is built by appending bytes to a growable buffer, then collected in a WadWriter, whose
 * list order fixes both the data order and the directory order. Nothing reaches the disk until
 * WADW_WriteFile, which has WADW_Build assemble the complete file in memory and WADW_WriteBytes
 * store it.
 */
#include "wad_writer.h"

#include <cstdio>

void WADW_Put8(Bytes &out, uint8_t v) { out.push_back(v); }

// Keeps only the low 16 bits, so -1 and 65535 both give FF FF.
void WADW_Put16(Bytes &out, int32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void WADW_Put32(Bytes &out, int32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

void WADW_PutName(Bytes &out, const std::string &name, size_t width)
{
    for (size_t i = 0; i < width; i++)
        out.push_back(i < name.size() ? uint8_t(name[i]) : 0);
}

void WADW_PutBytes(Bytes &out, const void *data, size_t size)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    out.insert(out.end(), p, p + size);
}

void WADW_AddLump(WadWriter &wad, const std::string &name, Bytes data)
{
    wad.lumps.push_back({name.substr(0, 8), std::move(data)});
}

void WADW_AddText(WadWriter &wad, const std::string &name, const std::string &text)
{
    WADW_AddLump(wad, name, Bytes(text.begin(), text.end()));
}

void WADW_AddMarker(WadWriter &wad, const std::string &name) { WADW_AddLump(wad, name, {}); }

Bytes WADW_Build(const WadWriter &wad)
{
    Bytes out;
    WADW_PutBytes(out, wad.iwad ? "IWAD" : "PWAD", 4);
    WADW_Put32(out, int32_t(wad.lumps.size()));
    WADW_Put32(out, 0);   // directory offset, patched below
    std::vector<int32_t> offsets;
    for (const WadWriterLump &l : wad.lumps) {
        // An empty lump records the offset where the next data starts, with size 0.
        offsets.push_back(int32_t(out.size()));
        WADW_PutBytes(out, l.data.data(), l.data.size());
    }
    // No padding is added: a single 5-byte lump lies at 12 and puts the directory at 17.
    int32_t dir = int32_t(out.size());
    for (size_t i = 0; i < wad.lumps.size(); i++) {
        WADW_Put32(out, offsets[i]);
        WADW_Put32(out, int32_t(wad.lumps[i].data.size()));
        WADW_PutName(out, wad.lumps[i].name);
    }
    for (int i = 0; i < 4; i++)
        out[8 + i] = uint8_t(uint32_t(dir) >> (8 * i));
    return out;
}

bool WADW_WriteBytes(const Bytes &data, const std::string &path)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose comes first so the file is closed even after a short write; buffered data may also
    // fail only here.
    return fclose(f) == 0 && ok;
}

bool WADW_WriteFile(const WadWriter &wad, const std::string &path)
{
    return WADW_WriteBytes(WADW_Build(wad), path);
}
