// Stand-in for the chat until the real module lands: the input line never opens.
#include "ct_chat.h"

int32_t     chatInputOpen;
const char *ChatPlayerPrefixes[4] = {"Green: ", "Indigo: ", "Brown: ", "Red: "};

void CT_Init() {}
void CT_Draw() {}
void CT_Tick() {}

int32_t CT_HandleEvent(const InputEvent *)
{
    return 0;
}

uint8_t CT_DequeueChar()
{
    return 0;
}
