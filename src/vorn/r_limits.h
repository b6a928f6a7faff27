// Stand-in for the engine limits and visplane diagnostics until the real module lands: warnings print, the overlay draws nothing.
#pragma once

#include <cstdint>

// Console warning in bright red (critical) or bright yellow.
void QEL_PrintWarning(const char *text, int32_t critical);
void QEL_InitDiagnostics(const uint8_t *colors, int32_t count, int32_t threshold);
void QEL_SetEngineLimits(const char *set_name);
void QEL_DrawVisplaneOverlay(int32_t after_frame);
void QEL_StepHomColor();
// The screen the visplane overlay draws into.
extern uint8_t *visplaneDiagScreen;
