// Stand-in for the view border until the real drawers land: the border is left as it is.
#include "r_draw.h"

void R_PaintBorderBackdrop() {}
void R_RestoreBorder() {}
