// The text-mode UI library, whole.
#pragma once

#include "ts_button.h"
#include "ts_draw.h"
#include "ts_input.h"
#include "ts_screen.h"
#include "ts_scroll.h"
#include "ts_table.h"
#include "ts_widget.h"
#include "ts_window.h"
