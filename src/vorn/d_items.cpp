// The weapon and ammunition tables.
#include "d_items.h"

WeaponInfo weapon_info[NUM_WEAPONS] = {
    //  ammo         raise lower ready attack flash
    {AM_NONE,        4,    3,    2,    5,     0},    // fist
    {AM_BULLETS,     12,   11,   10,   13,    17},   // pistol
    {AM_SHELLS,      20,   19,   18,   21,    30},   // shotgun
    {AM_BULLETS,     51,   50,   49,   52,    55},   // chaingun
    {AM_ROCKETS,     59,   58,   57,   60,    63},   // rocket launcher
    {AM_CELLS,       76,   75,   74,   77,    79},   // plasma gun
    {AM_CELLS,       83,   82,   81,   84,    88},   // BFG9000
    {AM_NONE,        70,   69,   67,   71,    0},    // chainsaw
    {AM_SHELLS,      34,   33,   32,   35,    47},   // super shotgun
};

int32_t ammo_per_clip[NUM_AMMO] = {10, 4, 20, 1};
int32_t max_ammo[NUM_AMMO]      = {200, 50, 300, 50};
