// m_bbox.cpp: bounding boxes.
#include "m_bbox.h"

void M_EmptyBounds(BoundingBox *box)
{
    box->coord[BOX_TOP] = INT32_MIN;
    box->coord[BOX_BOTTOM] = INT32_MAX;
    box->coord[BOX_LEFT] = INT32_MAX;
    box->coord[BOX_RIGHT] = INT32_MIN;
}

void M_GrowBounds(BoundingBox *box, int32_t x, int32_t y)
{
    // else-if on each axis: a first point only moves left and bottom
    if (x < box->coord[BOX_LEFT])
        box->coord[BOX_LEFT] = x;
    else if (x > box->coord[BOX_RIGHT])
        box->coord[BOX_RIGHT] = x;

    if (y < box->coord[BOX_BOTTOM])
        box->coord[BOX_BOTTOM] = y;
    else if (y > box->coord[BOX_TOP])
        box->coord[BOX_TOP] = y;
}
