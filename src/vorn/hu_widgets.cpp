// Stand-in for the product's widgets until the real module lands: nothing is drawn.
#include "hu_widgets.h"

void QEL_DrawWidgets() {}
void QEL_DrawFPS() {}
void QEL_DrawTargetHealth() {}
void QEL_DrawPlayerMessage() {}
void QEL_DrawCriticalMessage() {}
void QEL_DrawDemoBar() {}
void QEL_DrawDemoTimer(int32_t) {}
void QEL_ResetMaxVisplanes() {}
void QEL_RecordMaxVisplanesView() {}
void QEL_MoveToMaxVisplanes() {}
