// Stand-in for the view border until the real drawers land: the border is left as it is.
#pragma once

void R_PaintBorderBackdrop();
void R_RestoreBorder();
