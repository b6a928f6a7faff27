// Wall switches and buttons: the switch list built once at start-up, the
// flip of a used switch's picture, and the buttons that flip a repeatable
// switch back after its time.
#pragma once

#include <cstdint>

struct Line;

// One row of the built-in switch table: the "off" and "on" pictures and the
// first game whose IWAD has them.
struct SwitchDef {
    char    name1[9];
    char    name2[9];
    int16_t episode;   // 1 every game, 2 registered and retail on, 3 commercial only; 0 ends the table
};

constexpr int32_t MAXSWITCHES = 50;   // pairs the list has room for

// Texture numbers in pairs (off, on) and a -1 behind the last; entry i and
// entry i ^ 1 are the two pictures of one switch.
extern int32_t switchList[MAXSWITCHES * 2 + 1];
extern int32_t numSwitches;            // pairs

// Where on the line's front side a button restores its picture.
enum ButtonWhere : int32_t {
    BUTTON_TOP    = 0,
    BUTTON_MIDDLE = 1,
    BUTTON_BOTTOM = 2,
};

struct ButtonSlot {
    Line   *line;
    int32_t where;      // ButtonWhere
    int32_t texture;    // the picture to put back
    int32_t timer;      // tics left; 0: the slot is free
    void   *soundOrigin;   // the sound origin of the line's front sector
};

constexpr int32_t MAXBUTTONS      = 1024;
constexpr int32_t VANILLA_BUTTONS = 16;   // the old executables' slots; more are warned about
constexpr int32_t BUTTONTIME      = 35;   // tics a repeatable switch stays flipped

extern ButtonSlot buttonList[MAXBUTTONS];
// Buttons running now, for the "BTN:" widget; the player's spawn clears it.
extern int32_t activeButtonCount;

// Once at start-up, after the renderer's textures exist; the switch rows the
// game mode's IWAD has are looked up (a missing texture is fatal).
void P_BuildSwitchList();
// A used or shot switch line: its front side's switch picture flips (with a
// sound), a once-only line loses its special, a repeatable one starts a button.
void P_FlipSwitchTexture(Line *line, int32_t repeatable);
// Puts texture back at where on the line's front side after time tics,
// unless the line already has a button running.
void P_StartButton(Line *line, int32_t where, int32_t texture, int32_t time);
// Level start (P_SpawnSpecials): every slot free.
void P_ClearButtons();
// Once per world tic (P_AdvanceSpecials): counts the buttons down and
// restores the pictures whose time ran out.
void P_AdvanceButtons();
