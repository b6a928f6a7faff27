// Stand-in for Windows auto-reset events: a set event wakes one waiter and
// is cleared by that wait.
#pragma once

#include <cstdint>

struct PlatEvent;

PlatEvent *PLAT_CreateEvent();
void       PLAT_CloseEvent(PlatEvent *event);
void       PLAT_SetEvent(PlatEvent *event);
void       PLAT_ResetEvent(PlatEvent *event);
// Waits until one of the events is set and clears it: its index, or -1 when
// timeout_ms (negative: no limit) passes first. The lowest set index wins.
int32_t    PLAT_WaitForEvents(PlatEvent *const *events, int32_t count, int32_t timeout_ms);
