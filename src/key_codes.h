// Key codes: the integers that input events, key bindings, the configuration
// file's key variables and the text-mode library all use for a key.
// Printable keys are their lower-case ASCII codes; the rest are below.
#pragma once

#include <cstdint>

using KeyCode = int32_t;

constexpr KeyCode KEY_NONE        = 0;
constexpr KeyCode KEY_TAB         = 9;
constexpr KeyCode KEY_ENTER       = 13;
constexpr KeyCode KEY_ESCAPE      = 27;
constexpr KeyCode KEY_SPACE       = 32;
constexpr KeyCode KEY_MINUS       = 45;
constexpr KeyCode KEY_EQUALS      = 61;
constexpr KeyCode KEY_BACKSPACE   = 127;
constexpr KeyCode KEY_CTRL        = 157;   // both ctrl keys
constexpr KeyCode KEY_LEFTARROW   = 172;
constexpr KeyCode KEY_UPARROW     = 173;
constexpr KeyCode KEY_RIGHTARROW  = 174;
constexpr KeyCode KEY_DOWNARROW   = 175;
constexpr KeyCode KEY_SHIFT       = 182;   // both shift keys
constexpr KeyCode KEY_ALT         = 184;   // both alt keys
constexpr KeyCode KEY_CAPSLOCK    = 186;
constexpr KeyCode KEY_F1          = 187;   // F1-F10 are 187-196
constexpr KeyCode KEY_F2          = 188;
constexpr KeyCode KEY_F3          = 189;
constexpr KeyCode KEY_F4          = 190;
constexpr KeyCode KEY_F5          = 191;
constexpr KeyCode KEY_F6          = 192;
constexpr KeyCode KEY_F7          = 193;
constexpr KeyCode KEY_F8          = 194;
constexpr KeyCode KEY_F9          = 195;
constexpr KeyCode KEY_F10         = 196;
constexpr KeyCode KEY_NUMLOCK     = 197;
constexpr KeyCode KEY_SCROLLLOCK  = 198;
constexpr KeyCode KEY_HOME        = 199;
constexpr KeyCode KEY_PAGEUP      = 201;
constexpr KeyCode KEY_END         = 207;
constexpr KeyCode KEY_PAGEDOWN    = 209;
constexpr KeyCode KEY_INSERT      = 210;
constexpr KeyCode KEY_DELETE      = 211;
constexpr KeyCode KEY_F11         = 215;
constexpr KeyCode KEY_F12         = 216;
constexpr KeyCode KEY_PRINTSCREEN = 217;
constexpr KeyCode KEY_PAUSE       = 255;

// The key code of each SDL scancode 0-103 (the USB keyboard usage number);
// scancodes from 104 on give no key.
constexpr int32_t NUM_SCANCODE_KEYS = 104;

inline constexpr KeyCode ScancodeKeyTable[NUM_SCANCODE_KEYS] = {
    0,   0,   0,   0,                                          // 0-3
    'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',   // 4-16
    'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z',   // 17-29
    '1', '2', '3', '4', '5', '6', '7', '8', '9', '0',          // 30-39
    KEY_ENTER, KEY_ESCAPE, KEY_BACKSPACE, KEY_TAB, KEY_SPACE,  // 40-44
    '-', '=', '[', ']', '\\',                                  // 45-49
    0,                                                         // 50 non-US hash
    ';', '\'', '`', ',', '.', '/',                             // 51-56
    KEY_CAPSLOCK,                                              // 57
    KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F5,                    // 58-62
    KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10,                   // 63-67
    KEY_F11, KEY_F12,                                          // 68-69
    KEY_PRINTSCREEN, KEY_SCROLLLOCK, KEY_PAUSE,                // 70-72
    KEY_INSERT, KEY_HOME, KEY_PAGEUP, KEY_DELETE, KEY_END, KEY_PAGEDOWN,   // 73-78
    KEY_RIGHTARROW, KEY_LEFTARROW, KEY_DOWNARROW, KEY_UPARROW, // 79-82
    KEY_NUMLOCK,                                               // 83
    '/', '*', '-', '+', KEY_ENTER,                             // 84-88 keypad / * - + enter
    KEY_END, KEY_DOWNARROW, KEY_PAGEDOWN,                      // 89-91 keypad 1-3
    KEY_LEFTARROW, '5', KEY_RIGHTARROW,                        // 92-94 keypad 4-6
    KEY_HOME, KEY_UPARROW, KEY_PAGEUP,                         // 95-97 keypad 7-9
    0, 0,                                                      // 98-99 keypad 0 and point
    0, 0, 0,                                                   // 100-102
    '=',                                                       // 103 keypad equals
};

// The key code of a scancode: the table, with the modifier scancodes 224-230
// folded to one code per kind (the left system key gives none).
constexpr KeyCode KEY_FromScancode(int32_t scancode)
{
    switch (scancode) {
    case 224: case 228: return KEY_CTRL;    // left and right ctrl
    case 225: case 229: return KEY_SHIFT;
    case 226: case 230: return KEY_ALT;
    case 227:           return KEY_NONE;    // left system key
    default:
        if (scancode < 0 || scancode >= NUM_SCANCODE_KEYS)
            return KEY_NONE;
        return ScancodeKeyTable[scancode];
    }
}
