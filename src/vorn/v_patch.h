// The picture format of menu graphics, font glyphs, status-bar pieces,
// intermission pictures and sprites, read field by field from the lump bytes.
//
// Layout (little-endian): width, height, left offset, top offset (signed 16
// bits each), then one 32-bit column offset per column, each the byte offset
// of the column's first post from the start of the lump. A column is a run of
// posts {top row, length n, pad, n pixels, pad}; a top row of 0xFF ends it.
#pragma once

#include <cstdint>

constexpr int32_t PATCH_HEADER_BYTES = 8;
constexpr uint8_t PATCH_COLUMN_END = 0xFF;

// What is known of a picture's bytes.
enum PatchCheck : uint8_t { PATCH_UNCHECKED, PATCH_SOUND, PATCH_DAMAGED };

// A picture lump: its bytes and how many there are, so every read can be
// checked against the lump's end; and whether that was done (pictures are
// checked when loaded, V_CachePatchNum, and drawn without more checks).
struct Patch {
    const uint8_t *data;
    int32_t        size;
    PatchCheck     check = PATCH_UNCHECKED;
};

// The header fields; 0 when the lump is too short to hold them.
inline int16_t V_PatchField16(const Patch &patch, int32_t offset)
{
    if (patch.data == nullptr || offset < 0 || offset + 2 > patch.size)
        return 0;
    return static_cast<int16_t>(patch.data[offset] | (patch.data[offset + 1] << 8));
}
inline int32_t V_PatchWidth(const Patch &patch)      { return V_PatchField16(patch, 0); }
inline int32_t V_PatchHeight(const Patch &patch)     { return V_PatchField16(patch, 2); }
inline int32_t V_PatchLeftOffset(const Patch &patch) { return V_PatchField16(patch, 4); }
inline int32_t V_PatchTopOffset(const Patch &patch)  { return V_PatchField16(patch, 6); }

// True when the eight header bytes and the whole column offset table lie
// inside the lump and the width and height are not negative.
inline bool V_PatchHeaderValid(const Patch &patch)
{
    if (patch.data == nullptr || patch.size < PATCH_HEADER_BYTES)
        return false;
    int32_t width = V_PatchWidth(patch);
    if (width < 0 || V_PatchHeight(patch) < 0)
        return false;
    return PATCH_HEADER_BYTES + 4 * static_cast<int64_t>(width) <= patch.size;
}

// Byte offset of column's first post, as stored (unchecked against the lump
// size); -1 when the column or its table entry is outside the lump.
inline int64_t V_PatchColumnOffset(const Patch &patch, int32_t column)
{
    if (!V_PatchHeaderValid(patch) || column < 0 || column >= V_PatchWidth(patch))
        return -1;
    const uint8_t *p = patch.data + PATCH_HEADER_BYTES + 4 * column;
    return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// True when every post of the column, with its end byte, lies inside the
// lump. Posts may run below the picture's height: the drawers clip them.
inline bool V_PatchColumnValid(const Patch &patch, int32_t column)
{
    int64_t pos = V_PatchColumnOffset(patch, column);
    if (pos < 0)
        return false;
    for (;;) {
        if (pos >= patch.size)
            return false;
        uint8_t top = patch.data[pos];
        if (top == PATCH_COLUMN_END)
            return true;
        if (pos + 1 >= patch.size)
            return false;
        int32_t length = patch.data[pos + 1];
        if (pos + 4 + length > patch.size)
            return false;
        pos += 4 + length;
    }
}

// The header and every column checked; a picture that passes can be walked
// without any further bounds test.
inline bool V_PatchValid(const Patch &patch)
{
    if (!V_PatchHeaderValid(patch))
        return false;
    int32_t width = V_PatchWidth(patch);
    for (int32_t i = 0; i < width; i++)
        if (!V_PatchColumnValid(patch, i))
            return false;
    return true;
}
