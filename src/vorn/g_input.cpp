// Stand-in for the tic command builder and the game's event responder until the real module lands: key states only, empty commands.
#include "g_input.h"

#include <cstring>

#include "ct_chat.h"
#include "d_main.h"
#include "d_settings.h"
#include "f_finale.h"
#include "g_game.h"
#include "m_menu.h"
#include "s_sound.h"

int32_t forwardMove[2] = {25, 50};
int32_t sideMove[2] = {24, 40};

int32_t lowResTurning;
int32_t testControlsSpeed;

static uint8_t keys_held[256];
static int32_t send_pause;

void G_BuildTicCommand(TicCommand *cmd, int32_t)
{
    std::memset(cmd, 0, sizeof(*cmd));
    cmd->chat_char = CT_DequeueChar();
    if (send_pause) {
        send_pause = 0;
        cmd->buttons = BT_SPECIAL | BTS_PAUSE;
    }
}

// True on the title screen or in a title demo, when a key opens the menu.
static bool TitleTakesInput()
{
    return (gameFlow.demoPlayback || gameFlow.gameState == GS_TITLESCREEN) &&
           gameFlow.gameAction == GA_NONE && !gameFlow.singleDemo;
}

int32_t G_HandleEvent(const InputEvent *event)
{
    if (gameFlow.gameAction == GA_NONE &&
        (gameFlow.demoPlayback || gameFlow.gameState == GS_INTERMISSION) &&
        event->type == EV_KEYDOWN && event->data1 == key_pause) {
        gameFlow.paused ^= 2;
        if (gameFlow.paused == 0)
            S_ResumeMusicPlayback();
        else
            S_PauseMusicPlayback();
        return 1;
    }

    if (TitleTakesInput()) {
        if (event->type == EV_KEYDOWN) {
            M_OpenMenuIfClosed();
            return 1;
        }
        if ((event->type == EV_MOUSE || event->type == EV_JOYSTICK) && event->data1 != 0) {
            M_OpenMenuIfClosed();
            return 1;
        }
        return 0;
    }

    if (gameFlow.gameState == GS_FINALE && FIN_HandleEvent(event))
        return 1;

    switch (event->type) {
    case EV_KEYDOWN:
        if (event->data1 == key_pause)
            send_pause = 1;
        else if (event->data1 >= 0 && event->data1 < 256)
            keys_held[event->data1] = 1;
        return 1;
    case EV_KEYUP:
        if (event->data1 >= 0 && event->data1 < 256)
            keys_held[event->data1] = 0;
        return 0;
    case EV_MOUSE:
        if (testControlsMode)
            testControlsSpeed = event->data2 < 0 ? -event->data2 : event->data2;
        return 1;
    case EV_JOYSTICK:
        return 1;
    default:
        return 0;
    }
}
