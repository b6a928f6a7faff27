/*
 * Drives network chat from key press to drawn message. Key feeds events to CT_HandleEvent, which
 * queues bytes; Drain empties that queue, and Run puts bytes into one player's commands and ticks
 * the chat, so that lines build up in chatLines and end as player messages. Sender and receiver
 * share the same globals here, so a test that plays a second machine must first clear the lines,
 * the message and messageLock.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "level_fixture.h"
#include "temp_dir.h"
#include "wad_writer.h"

#include "ct_chat.h"
#include "d_mode.h"
#include "d_player.h"
#include "g_game.h"
#include "v_video.h"
#include "w_wad.h"

namespace {

// Glyph c is c - 30 pixels wide: widths 3 ('!') to 65 ('_').
Bytes Glyph(int32_t c)
{
    const int32_t w = c - 30;
    Bytes out;
    WADW_Put16(out, int16_t(w));
    WADW_Put16(out, 1);
    WADW_Put16(out, 0);
    WADW_Put16(out, 0);
    // Columns start after the 8-byte header and the table of w 4-byte offsets, and take 6 bytes
    // each: '!' has w = 3, so its columns lie at 20, 26 and 32.
    for (int32_t i = 0; i < w; i++)
        WADW_Put32(out, 8 + 4 * w + 6 * i);
    for (int32_t i = 0; i < w; i++) {
        // A one-pixel post whose colour is the character code, so a drawn pixel tells which glyph
        // it came from; 0xFF ends the column.
        const uint8_t post[] = {0, 1, 0, uint8_t(c), 0, 0xFF};
        WADW_PutBytes(out, post, sizeof(post));
    }
    return out;
}

// Message text passes its character in typed as well; keys that pick a destination or a macro are
// sent with typed 0.
int32_t Key(int32_t key, int32_t typed = 0, int32_t type = EV_KEYDOWN)
{
    InputEvent ev{type, key, key <= 127 ? key : 0, typed, 0};
    return CT_HandleEvent(&ev);
}

class Chat : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        LF_ResetGame(4 << 20, {"-nogui"});
        V_ResetForTest();
        dir = TMP_MakeDir("chat");
        WadWriter wad;
        for (int32_t c = 33; c <= 95; c++) {
            char name[9];
            snprintf(name, sizeof(name), "STCFN%03d", c);
            WADW_AddLump(wad, name, Glyph(c));
        }
        ASSERT_TRUE(LF_WriteAndAddWad(wad, dir + "/font.wad"));
        W_BuildLumpHash();
        LF_ResetGameFlow();
        PlayerRecord::messageLock = 0;
        gameFlow.netGame = 1;
        gameFlow.playerInGame[0] = gameFlow.playerInGame[1] = 1;
        gameFlow.gameState = GS_LEVEL;
        for (ChatPlayerLine &line : chatLines)
            line = ChatPlayerLine{};
        // Comes last, when the font lumps can be found by name and the players are set.
        CT_Init();
    }
    void TearDown() override
    {
        LF_ResetGameFlow();
        TMP_RemoveTree(dir);
    }

    // Everything queued, one byte per tic in player's commands.
    std::vector<uint8_t> Drain()
    {
        std::vector<uint8_t> bytes;
        // Zero means an empty queue, so it ends the loop and is never among the bytes returned.
        for (uint8_t b; (b = CT_DequeueChar()) != 0;)
            bytes.push_back(b);
        return bytes;
    }

    // One machine runs the commands: player sends bytes, the others nothing.
    void Run(int32_t player, const std::vector<uint8_t> &bytes)
    {
        // Each byte takes one tic. The commands are wiped first, so no byte from an earlier pass
        // is sent again.
        for (uint8_t b : bytes) {
            for (PlayerRecord &p : players)
                p.command = TicCommand{};
            players[player].command.chat_char = b;
            CT_Tick();
        }
    }
};

TEST_F(Chat, LineTravelsToTheOtherPlayer)
{
    EXPECT_EQ(Key('t'), 1);
    EXPECT_EQ(chatOn, 1);
    for (char c : std::string("hi 2"))
        EXPECT_EQ(Key(c, c), 1);
    EXPECT_EQ(Key(KEY_ENTER), 1);
    EXPECT_EQ(chatOn, 0);
    const std::vector<uint8_t> sent = Drain();
    // The 't' key queued 5, the destination for everyone; letters go out in upper case and Enter
    // as 13.
    EXPECT_EQ(sent, (std::vector<uint8_t>{5, 'H', 'I', ' ', '2', 13}));

    // The sender's machine.
    Run(0, sent);
    EXPECT_STREQ(players[0].message, "Green: HI 2");

    // The receiver's machine sees the same commands.
    for (ChatPlayerLine &line : chatLines)
        line = ChatPlayerLine{};
    players[1].message = nullptr;
    PlayerRecord::messageLock = 0;
    gameFlow.consolePlayer = 1;
    Run(0, sent);
    EXPECT_STREQ(players[1].message, "Green: HI 2");
    EXPECT_EQ(chatLines[0].length, 0) << "cleared once shown";

    // A line to player 3 is not shown to player 2.
    players[1].message = nullptr;
    PlayerRecord::messageLock = 0;
    gameFlow.playerInGame[2] = 1;
    // A destination byte is the player index plus one: 3 means players[2], so console player 1
    // sees nothing.
    Run(0, {3, 'X', 13});
    EXPECT_EQ(players[1].message, nullptr);
}

TEST_F(Chat, AloneInANetworkGame)
{
    gameFlow.playerInGame[1] = 0;
    Run(0, {5, 'A', 13});
    EXPECT_STREQ(players[0].message, "THERE ARE NO OTHER PLAYERS IN THE GAME!");
    gameFlow.netGame = 0;
    EXPECT_EQ(Key('t'), 0) << "no chat outside a network game";
}

TEST_F(Chat, DestinationKeys)
{
    EXPECT_EQ(Key('g'), 0) << "one's own player";
    EXPECT_EQ(Key('b'), 0) << "a player not in the game";
    EXPECT_EQ(chatOn, 0);
    EXPECT_EQ(Key('i'), 1);
    EXPECT_EQ(Drain(), std::vector<uint8_t>{2});
    EXPECT_EQ(Key('`', '`'), 0) << "the grave accent is not taken";
    EXPECT_EQ(Key('{', '{'), 0);
    EXPECT_EQ(Key(KEY_BACKSPACE), 1);
    EXPECT_EQ(Key(KEY_ESCAPE), 1);
    // Backspace travels as 127 and Escape as 6; the two refused characters left nothing in the
    // queue.
    EXPECT_EQ(Drain(), (std::vector<uint8_t>{127, 6}));
    EXPECT_EQ(chatOn, 0);
}

TEST_F(Chat, MacrosWithAlt)
{
    const char *saved0 = ChatMacroTable[0], *saved9 = ChatMacroTable[9];
    ChatMacroTable[0] = "first";
    ChatMacroTable[9] = "tenth";
    chatLines[0].destination = 2;
    Key('t');
    Drain();
    Key(KEY_ALT);
    EXPECT_EQ(Key('1'), 1);
    EXPECT_EQ(chatOn, 0);
    // 13 ends the line just opened, 2 is the destination stored in chatLines[0], and the macro
    // follows in upper case with its own 13.
    EXPECT_EQ(Drain(), (std::vector<uint8_t>{13, 2, 'F', 'I', 'R', 'S', 'T', 13}));
    Key('t');
    Drain();
    // Alt is still held. '1' picked slot 0; '0' picks slot 9.
    Key('0');
    EXPECT_EQ(Drain(), (std::vector<uint8_t>{13, 2, 'T', 'E', 'N', 'T', 'H', 13}));
    Key(KEY_ALT, 0, EV_KEYUP);
    EXPECT_EQ(chatAltDown, 0);
    ChatMacroTable[0] = saved0;
    ChatMacroTable[9] = saved9;
}

TEST_F(Chat, QueueDropsTheNewestWhenFull)
{
    Key('t');
    for (int i = 0; i < 200; i++)
        Key('a', 'a');
    const std::vector<uint8_t> bytes = Drain();
    // 201 bytes were offered, the destination and 200 letters; the first 127 stay.
    EXPECT_EQ(bytes.size(), 127u);
    EXPECT_EQ(bytes[0], 5);
}

TEST_F(Chat, LineLimitsAndForeignBytes)
{
    // Width: '!' is 3 wide; the line stops growing once past 264 pixels.
    std::vector<uint8_t> bytes = {5};
    for (int i = 0; i < 100; i++)
        bytes.push_back('!');
    Run(1, bytes);
    EXPECT_EQ(chatLines[1].length, 89) << "88 x 3 = 264 still takes one more";
    EXPECT_EQ(chatLines[1].width, 267);

    // Blanks: 4 each; typing and deleting one leaves the width as it was.
    Run(1, {6});
    // 6 has emptied the line, and text after it needs no new destination byte. The width goes 4,
    // 8, then back to 4.
    Run(1, {' ', ' ', 127});
    EXPECT_EQ(chatLines[1].width, 4);
    Run(1, {6});

    // Bytes the font cannot show are dropped, never looked up.
    Run(1, {'A', 96, 200, 255, 7, 'B'});
    EXPECT_STREQ(chatLines[1].line, "AB");
    EXPECT_EQ(chatLines[1].width, ('A' - 30) + ('B' - 30));

    // Length: at most 127 characters.
    Run(1, {6});
    // Even blanks reach the width limit long before 127 characters.
    Run(1, std::vector<uint8_t>(200, ' '));
    EXPECT_EQ(chatLines[1].length, 67) << "blanks: width 4 x 66 = 264, then one more";
}

TEST_F(Chat, DrawsTheConsolePlayersLineWithACursor)
{
    memset(ScreenBuffer, 0, SCREENBYTES);
    Run(0, {5, '!', ' ', '"'});
    CT_Draw();
    // Glyphs are one pixel tall, so the text shows on row 10 alone: '!' covers columns 0 to 2, the
    // blank 3 to 6 and the quote mark 7 to 10.
    const uint8_t *row = ScreenBuffer + 10 * SCREENWIDTH;
    EXPECT_EQ(row[0], '!');
    EXPECT_EQ(row[2], '!');
    EXPECT_EQ(row[3], 0);
    EXPECT_EQ(row[7], '"') << "3 for '!', 4 for the blank";
    EXPECT_EQ(row[11], '_') << "the cursor after the text";
}

}  // namespace
