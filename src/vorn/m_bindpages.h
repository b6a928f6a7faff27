// The key and mouse binding pages: seven pages of key bindings and one of
// mouse buttons, reached from the controls page. Enter on a row waits for the
// next key or button, which then moves to that row's variable; Delete clears
// a row; the last key page and the mouse page reset their kind to defaults.
#pragma once

#include <cstdint>

#include "d_event.h"
#include "m_menu.h"

constexpr int32_t NUM_KEY_PAGES = 7;

extern MenuRecord keyBindingPages[NUM_KEY_PAGES];
extern MenuRecord mouseBindingPage;

// Capture state: the bind id is page * 100 + the row's place among the
// page's bindings on key pages, 1000 + row on the mouse page.
extern int32_t keyCaptureId;
extern int32_t mouseCaptureId;

// Puts the pages back as built.
void M_InitBindingPages();

// The controls page's rows.
void M_OpenKeyBindings();
void M_OpenMouseBindings(int32_t choice);

// The variable a bind id names, or none.
int32_t *M_BindingVariable(int32_t id);
// The name of a key code on the pages, or none when the name table has none.
const char *M_KeyName(int32_t key);

// What the menu framework asks of the pages.
bool    M_IsKeyBindingPage(const MenuRecord *menu);
void    M_FlipBindingPage(int32_t direction);   // 0 back, 1 forward
void    M_ClearBindingRow();
int32_t M_CaptureKey(const InputEvent *event);
int32_t M_CaptureMouse(const InputEvent *event);
void    M_CancelMouseCapture();

// The text of the last refused binding while it is shown, else none.
const char *M_BindingNotice();

// Reset prompts and their answers.
void M_AskResetKeyBindings(int32_t choice);
void M_AskResetMouseBindings(int32_t choice);
void M_ResetKeyBindings(int32_t key);
void M_ResetMouseBindings(int32_t key);

// Page drawers.
void M_DrawKeyBindingsPage();
void M_DrawMouseBindingsPage();
void M_DrawKeyBindingValue(int32_t row, int32_t y, int32_t key);
void M_DrawMouseBindingValue(int32_t row, int32_t y, int32_t button);
void M_DrawBindingPageFooter(const char *pageText);
