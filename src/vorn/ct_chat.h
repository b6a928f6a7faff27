// Chat in network games: typed characters wait in a queue, travel one per
// tic command, and every machine rebuilds every player's line from the
// commands it runs. Also loads the small font every writer of the menus,
// widgets and chat draws with.
#pragma once

#include <cstdint>

#include "d_event.h"
#include "v_patch.h"

constexpr int32_t SMALL_FONT_FIRST  = '!';   // 33
constexpr int32_t SMALL_FONT_LAST   = '_';   // 95
constexpr int32_t SMALL_FONT_GLYPHS = SMALL_FONT_LAST - SMALL_FONT_FIRST + 1;   // 63
constexpr int32_t SMALL_FONT_SPACE  = 4;     // advance of a character without a glyph

// "STCFN033".."STCFN095"; a glyph absent from the WADs has no data.
extern Patch   SmallFontGlyphs[SMALL_FONT_GLYPHS];
extern int32_t firstGlyphLump;   // lump of "STCFN033", -1 when absent

// Queued bytes: destinations 1-4 (a player) and 5 (everybody), and these.
constexpr uint8_t CHAT_TO_ALL    = 5;
constexpr uint8_t CHAT_ABORT     = 6;
constexpr uint8_t CHAT_END       = 13;
constexpr uint8_t CHAT_BACKSPACE = 127;
constexpr int32_t CHAT_QUEUE_SIZE = 128;
constexpr int32_t CHAT_LINE_BYTES = 128;
constexpr int32_t CHAT_MESSAGE_BYTES = 137;

struct ChatQueue {
    uint8_t bytes[CHAT_QUEUE_SIZE];
    int32_t head, tail;   // next write, next read
};

// One player's line as rebuilt from the tic commands.
struct ChatPlayerLine {
    int32_t destination;              // the last destination code received
    char    line[CHAT_LINE_BYTES];
    int32_t length;
    int32_t width;                    // pixels
    char    message[CHAT_MESSAGE_BYTES];
};

extern ChatQueue      chatQueue;
extern int32_t        chatOn;        // the local chat line is open
extern int32_t        chatAltDown;
extern ChatPlayerLine chatLines[4];
extern int32_t        chatSound;
extern const char    *ChatPlayerPrefixes[4];   // "Green: ", "Indigo: ", "Brown: ", "Red: "

void    CT_Init();
int32_t CT_HandleEvent(const InputEvent *event);   // 1 when consumed
void    CT_Tick();
void    CT_Draw();
uint8_t CT_DequeueChar();   // 0 when the queue is empty

// Settings bound to the configuration file; defaults before it is read.
constexpr int NUM_CHAT_MACROS = 10;
constexpr int NUM_CHAT_DESTINATIONS = 4;
extern KeyCode     key_multi_msg;                               // 't'
extern KeyCode     key_multi_msgplayer[NUM_CHAT_DESTINATIONS];  // key_multi_msgplayer1..4: 'g' 'i' 'b' 'r'
extern const char *ChatMacroTable[NUM_CHAT_MACROS];             // chatmacro0..9: the stock phrases
