// Stand-in for the engine limits and visplane diagnostics until the real module lands: warnings print, the overlay draws nothing.
#include "r_limits.h"

#include <cstdio>

#include "plat_system.h"

uint8_t *visplaneDiagScreen;

void QEL_PrintWarning(const char *text, int32_t critical)
{
    fflush(stdout);
    PLAT_SetConsoleTextAttribute(critical ? PLAT_ATTR_BRIGHT_RED : PLAT_ATTR_BRIGHT_YELLOW);
    printf("%s\n", text);
    fflush(stdout);
    PLAT_SetConsoleTextAttribute(PLAT_ATTR_LIGHT_GREY_ON_BLACK);
}

void QEL_InitDiagnostics(const uint8_t *, int32_t, int32_t) {}
void QEL_SetEngineLimits(const char *) {}
void QEL_DrawVisplaneOverlay(int32_t) {}
void QEL_StepHomColor() {}
