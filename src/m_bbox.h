// m_bbox.h: axis-aligned bounding boxes in map coordinates.
#pragma once

#include <cstdint>

enum : int32_t { BOX_TOP = 0, BOX_BOTTOM = 1, BOX_LEFT = 2, BOX_RIGHT = 3 };

// Four map coordinates in the order top, bottom, left, right.
struct BoundingBox {
    int32_t coord[4];

    int32_t &operator[](int32_t side) { return coord[side]; }
    const int32_t &operator[](int32_t side) const { return coord[side]; }
};

// An empty box: any point grows it.
void M_EmptyBounds(BoundingBox *box);
// Each axis moves at most one side per point.
void M_GrowBounds(BoundingBox *box, int32_t x, int32_t y);
