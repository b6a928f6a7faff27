// Chat: the local queue, the lines rebuilt from every player's tic commands,
// and the small font.
#include "ct_chat.h"

#include <cstdio>
#include <cstring>

#include "d_mode.h"
#include "d_player.h"
#include "deh_str.h"
#include "g_game.h"
#include "i_input.h"
#include "m_misc.h"
#include "p_inter.h"
#include "s_sound.h"
#include "v_video.h"
#include "w_wad.h"

// Settings bound to the configuration file.
KeyCode key_multi_msg = 't';
KeyCode key_multi_msgplayer[NUM_CHAT_DESTINATIONS] = {'g', 'i', 'b', 'r'};
const char *ChatMacroTable[NUM_CHAT_MACROS] = {
    "No",
    "I'm ready to kick butt!",
    "I'm OK.",
    "I'm not looking too good!",
    "Help!",
    "You suck!",
    "Next time, scumbag...",
    "Come here!",
    "I'll take care of it.",
    "Yes",
};

Patch          SmallFontGlyphs[SMALL_FONT_GLYPHS];
int32_t        firstGlyphLump = -1;
ChatQueue      chatQueue;
int32_t        chatOn;
int32_t        chatAltDown;
ChatPlayerLine chatLines[4];
// CT_Init replaces this once the game mode is known. Both values are sound numbers, the radio one
// for commercial games.
int32_t        chatSound = 87;
const char    *ChatPlayerPrefixes[4] = {"Green: ", "Indigo: ", "Brown: ", "Red: "};

constexpr int32_t SFX_TINK  = 87;
constexpr int32_t SFX_RADIO = 108;
constexpr int32_t MAX_LINE_WIDTH = 264;

void CT_Init()
{
    chatQueue = ChatQueue{};
    chatOn = 0;
    chatAltDown = 0;
    chatSound = gameMode == MODE_COMMERCIAL ? SFX_RADIO : SFX_TINK;
    // A WAD without the font still plays: missing glyphs draw as blanks.
    for (int32_t i = 0; i < SMALL_FONT_GLYPHS; i++) {
        // The precision pads the number to three digits, so 33 gives "STCFN033".
        char name[16];
        snprintf(name, sizeof(name), "STCFN%.3d", SMALL_FONT_FIRST + i);
        const int32_t lump = W_LookupLump(name);
        SmallFontGlyphs[i] = lump >= 0 ? V_CachePatchNum(lump, ZONE_STATIC) : Patch{nullptr, 0};
    }
    firstGlyphLump = W_LookupLump(DEH_LookupString("STCFN033"));
}

static void Enqueue(uint8_t byte)
{
    // One slot stays unused so that a full ring differs from an empty one, where head equals tail.
    // The 128 slots therefore hold at most 127 bytes.
    if ((chatQueue.head + 1) % CHAT_QUEUE_SIZE == chatQueue.tail)
        return;   // full: the byte is dropped
    chatQueue.bytes[chatQueue.head] = byte;
    chatQueue.head = (chatQueue.head + 1) % CHAT_QUEUE_SIZE;
}

// 0 stands for no character, and CT_Tick skips a command that carries it.
uint8_t CT_DequeueChar()
{
    if (chatQueue.head == chatQueue.tail)
        return 0;
    const uint8_t byte = chatQueue.bytes[chatQueue.tail];
    chatQueue.tail = (chatQueue.tail + 1) % CHAT_QUEUE_SIZE;
    return byte;
}

// The destination code goes into the queue ahead of the text, so the receivers know who the line
// is for before its first letter arrives.
static void OpenLine(uint8_t destination)
{
    Enqueue(destination);
    chatOn = 1;
    I_BeginTextEntry(25, 10, 320, 18);
}

static void CloseLine()
{
    chatOn = 0;
    I_EndTextEntry();
}

// Keys typed here change no text directly. They are queued, and the line grows when CT_Tick meets
// them in this player's own command.
int32_t CT_HandleEvent(const InputEvent *event)
{
    if (!gameFlow.netGame)
        return 0;
    // Alt is tracked even while the line is closed, and it is not consumed, so other handlers
    // still see it.
    if (event->data1 == KEY_ALT || event->data2 == KEY_ALT) {
        if (event->type == EV_KEYDOWN)
            chatAltDown = 1;
        else if (event->type == EV_KEYUP)
            chatAltDown = 0;
        return 0;
    }
    if (event->data1 == KEY_SHIFT || event->type != EV_KEYDOWN)
        return 0;
    const int32_t key = event->data1;

    if (!chatOn) {
        if (key == key_multi_msg) {
            OpenLine(CHAT_TO_ALL);
            return 1;
        }
        for (int32_t i = 0; i < NUM_CHAT_DESTINATIONS; i++) {
            if (key != key_multi_msgplayer[i])
                continue;
            // The key of an absent player or of the console player opens nothing and is left for
            // other handlers.
            if (!gameFlow.playerInGame[i] || i == gameFlow.consolePlayer)
                return 0;
            OpenLine(uint8_t(i + 1));
            return 1;
        }
        return 0;
    }

    if (chatAltDown && key >= '0' && key <= '9') {
        // The keys follow the keyboard row: '1' picks macro 0, '9' picks macro 8 and '0' picks
        // macro 9.
        const int32_t macro = key == '0' ? 9 : key - '1';
        // Ending the line first sends what was already typed as its own message, so the macro's
        // words are not appended to it. The destination is then queued again for the macro.
        Enqueue(CHAT_END);
        Enqueue(uint8_t(chatLines[gameFlow.consolePlayer].destination));
        const char *text = ChatMacroTable[macro] != nullptr ? DEH_LookupString(ChatMacroTable[macro]) : nullptr;
        // The small font stops at '_' (95), so lower case is raised by 32 places: 'a' (97) is
        // queued as 'A' (65).
        for (const char *p = text != nullptr ? text : ""; *p; ++p)
            Enqueue(uint8_t(*p >= 'a' && *p <= 'z' ? *p - 32 : *p));
        Enqueue(CHAT_END);
        CloseLine();
        return 1;
    }
    if (key == KEY_ENTER) {
        Enqueue(CHAT_END);
        CloseLine();
        return 1;
    }
    if (key == KEY_ESCAPE) {
        Enqueue(CHAT_ABORT);
        CloseLine();
        return 1;
    }
    if (key == KEY_BACKSPACE) {
        Enqueue(CHAT_BACKSPACE);
        return 1;
    }
    // Text comes from data3, while the control keys above were matched on data1. After the
    // upper-casing, values outside 32 to 95 are refused and the event is not consumed.
    int32_t c = event->data3;
    if (c >= 'a' && c <= 'z')
        c -= 32;
    else if (c < 32 || c > 95)
        return 0;
    Enqueue(uint8_t(c));
    return 1;
}

// Width in the line of one character 32..95.
static int32_t CharWidth(int32_t c)
{
    // The space must be caught before the table is read, since 32 - 33 would index -1.
    if (c <= 32 || SmallFontGlyphs[c - SMALL_FONT_FIRST].data == nullptr)
        return SMALL_FONT_SPACE;
    return V_PatchWidth(SmallFontGlyphs[c - SMALL_FONT_FIRST]);
}

// The whole buffer is zeroed because CT_Tick appends characters without writing a terminator. The
// destination and the last message are kept.
static void ClearLine(ChatPlayerLine &line)
{
    memset(line.line, 0, sizeof(line.line));
    line.length = 0;
    line.width = 0;
}

static int32_t PlayersInGame()
{
    int32_t count = 0;
    for (int32_t i = 0; i < MAXPLAYERS; i++)
        count += gameFlow.playerInGame[i] != 0;
    return count;
}

// Builds "prefix + text" and shows it when it concerns this machine. The stock prefixes have at
// most 8 characters, so a full line of 127 and its terminator need 136 of the 137 bytes.
static void EndLine(int32_t player)
{
    ChatPlayerLine &line = chatLines[player];
    const int32_t console = gameFlow.consolePlayer;
    M_CopyBounded(line.message, DEH_LookupString(ChatPlayerPrefixes[player]), sizeof(line.message));
    M_AppendBounded(line.message, line.line, sizeof(line.message));
    if (line.length > 0) {
        PlayerRecord *me = &players[console];
        // Destination codes are player numbers plus one: console 0 shows lines sent to 1 or to
        // everybody. A line between two other players is cleared without being shown.
        if (player != console && (line.destination == console + 1 || line.destination == CHAT_TO_ALL)) {
            P_SetPlayerMessage(me, line.message, 1, nullptr);
            S_PlaySound(nullptr, chatSound);
        } else if (player == console) {
            P_SetPlayerMessage(me,
                               PlayersInGame() > 1 ? line.message
                                                   : DEH_LookupString("THERE ARE NO OTHER PLAYERS IN THE GAME!"),
                               1, nullptr);
            S_PlaySound(nullptr, chatSound);
        }
    }
    ClearLine(line);
}

void CT_Tick()
{
    for (int32_t i = 0; i < MAXPLAYERS; i++) {
        if (!gameFlow.playerInGame[i])
            continue;
        // The local player's characters take this same path, so every line is built by the same
        // rules.
        const uint8_t c = players[i].command.chat_char;
        if (c == 0)
            continue;
        ChatPlayerLine &line = chatLines[i];
        if (c >= 1 && c <= CHAT_TO_ALL) {
            line.destination = c;
        } else if (c == CHAT_ABORT) {
            ClearLine(line);
        } else if (c == CHAT_BACKSPACE) {
            if (line.length > 0) {
                // The width must be taken off before the character is erased, because CharWidth
                // needs to read it.
                line.width -= CharWidth((uint8_t)line.line[line.length - 1]);
                line.line[--line.length] = '\0';
            }
        } else if (c == CHAT_END) {
            EndLine(i);
        } else if (c >= 32 && c <= SMALL_FONT_LAST) {
            // a peer may send any byte: only those the font can show are kept
            if (line.length <= CHAT_LINE_BYTES - 2 && line.width <= MAX_LINE_WIDTH) {
                // The last character is accepted at length 126, which leaves index 127 as the
                // terminator. The width is tested before adding, so a line may pass 264 pixels by
                // one glyph.
                line.line[line.length++] = char(c);
                line.width += CharWidth(c);
            }
        }
    }
}

void CT_Draw()
{
    // This is the line rebuilt from commands, not the queue, so a typed letter appears after its
    // tic has run.
    const char *text = chatLines[gameFlow.consolePlayer].line;
    int32_t x = 0;
    for (const char *p = text; *p; ++p) {
        const int32_t c = (uint8_t)*p;
        if (c > 32 && c <= SMALL_FONT_LAST) {
            const Patch &glyph = SmallFontGlyphs[c - SMALL_FONT_FIRST];
            if (glyph.data != nullptr) {
                V_DrawShadowedPatch(x, 10, glyph, "STCFN");
                x += V_PatchWidth(glyph);
                continue;
            }
        }
        x += SMALL_FONT_SPACE;
    }
    // The underscore glyph serves as the cursor, placed where the next character would go.
    const int32_t cursor = W_LookupLump(DEH_LookupString("STCFN095"));
    if (cursor >= 0)
        V_DrawShadowedPatch(x, 10, V_CachePatchNum(cursor, ZONE_STATIC), "STCFN095");
}
