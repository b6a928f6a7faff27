// The melt wipe.
#include "v_wipe.h"

#include <cstring>

#include "i_system.h"
#include "i_video.h"
#include "m_random.h"
#include "v_video.h"
#include "z_zone.h"

// Settings bound to the configuration file.
int qel_screenwipe = 0;

constexpr int32_t UNIT_BYTES = 2;   // a column unit is two horizontally adjacent pixels
constexpr int32_t NUM_OFFSETS = SCREENWIDTH;

uint8_t *wipe_start_image;
uint8_t *wipe_end_image;
int32_t *wipe_column_offsets;
bool     wipe_started;

// Drops a melt that was prepared or left half-way, with all of its memory.
static void FreeMelt()
{
    if (wipe_column_offsets)
        Z_Free(wipe_column_offsets);
    if (wipe_start_image)
        Z_Free(wipe_start_image);
    if (wipe_end_image)
        Z_Free(wipe_end_image);
    wipe_column_offsets = nullptr;
    wipe_start_image = nullptr;
    wipe_end_image = nullptr;
    wipe_started = false;
}

void V_WipeSaveStart()
{
    // a melt that never ran to its end must not keep its blocks forever
    if (wipe_started || wipe_start_image)
        FreeMelt();
    wipe_start_image = (uint8_t *)Z_Malloc(SCREENBYTES, ZONE_STATIC, nullptr);
    I_CopyScreenTo(wipe_start_image);
}

void V_WipeSaveEnd()
{
    if (!wipe_start_image)   // nothing to melt from: the new screen simply stays
        return;
    if (wipe_end_image)
        Z_Free(wipe_end_image);
    wipe_end_image = (uint8_t *)Z_Malloc(SCREENBYTES, ZONE_STATIC, nullptr);
    I_CopyScreenTo(wipe_end_image);
    V_DrawBlock(0, 0, SCREENWIDTH, SCREENHEIGHT, wipe_start_image);
}

// Rows become columns: unit (c, r) moves to position c x 200 + r, so that a
// column's units lie one after another.
static void ToColumnMajor(uint8_t *image)
{
    static uint8_t scratch[SCREENBYTES];
    memcpy(scratch, image, SCREENBYTES);
    for (int32_t c = 0; c < WIPE_COLUMNS; c++)
        for (int32_t r = 0; r < SCREENHEIGHT; r++)
            memcpy(image + (c * SCREENHEIGHT + r) * UNIT_BYTES,
                   scratch + r * SCREENWIDTH + c * UNIT_BYTES, UNIT_BYTES);
}

static void StartMelt()
{
    wipe_started = true;
    memcpy(ScreenBuffer, wipe_start_image, SCREENBYTES);
    ToColumnMajor(wipe_start_image);
    ToColumnMajor(wipe_end_image);

    wipe_column_offsets = (int32_t *)Z_Malloc(NUM_OFFSETS * sizeof(int32_t), ZONE_STATIC, nullptr);
    wipe_column_offsets[0] = -(RNG_OtherRandom() % 16);
    for (int32_t i = 1; i < NUM_OFFSETS; i++) {
        int32_t c = wipe_column_offsets[i - 1] + (RNG_OtherRandom() % 3) - 1;
        if (c > 0)
            c = 0;
        else if (c == -16)
            c = -15;
        wipe_column_offsets[i] = c;
    }
}

// Copies rows first .. first + count - 1 of a column-major column onto the
// screen, starting at screen row dest_row.
static void CopyColumn(const uint8_t *image, int32_t column, int32_t first, int32_t count,
                       int32_t dest_row)
{
    const uint8_t *src = image + (column * SCREENHEIGHT + first) * UNIT_BYTES;
    uint8_t *dest = ScreenBuffer + dest_row * SCREENWIDTH + column * UNIT_BYTES;
    for (int32_t k = 0; k < count; k++) {
        memcpy(dest, src, UNIT_BYTES);
        src += UNIT_BYTES;
        dest += SCREENWIDTH;
    }
}

int32_t V_WipeMeltStep(int32_t tics)
{
    if (!wipe_started) {
        if (!wipe_start_image || !wipe_end_image) {
            FreeMelt();   // no pair of pictures was saved: nothing to melt
            return 1;
        }
        StartMelt();
    }

    bool moving = false;
    for (int32_t t = 0; t < tics; t++) {
        for (int32_t i = 0; i < WIPE_COLUMNS; i++) {
            int32_t y = wipe_column_offsets[i];
            if (y < 0) {
                wipe_column_offsets[i] = y + 1;
                moving = true;
            } else if (y < SCREENHEIGHT) {
                int32_t step = y < 16 ? y + 1 : 8;
                if (y + step > SCREENHEIGHT)
                    step = SCREENHEIGHT - y;
                CopyColumn(wipe_end_image, i, y, step, y);
                y += step;
                CopyColumn(wipe_start_image, i, 0, SCREENHEIGHT - y, y);
                wipe_column_offsets[i] = y;
                moving = true;
            }
        }
    }

    if (moving)
        return 0;
    FreeMelt();
    return 1;
}

int32_t V_WipeWaitTics(uint32_t *last)
{
    uint32_t now;
    do {
        I_SleepMs(1);
        now = I_TicsSinceStart();
    } while (int32_t(now - *last) <= 0);
    int32_t tics = int32_t(now - *last);
    *last = now;
    return tics;
}
