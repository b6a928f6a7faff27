// Stand-in for the chat until the real module lands: the input line never opens.
#pragma once

#include <cstdint>

#include "d_event.h"

extern int32_t     chatInputOpen;
extern const char *ChatPlayerPrefixes[4];   // "Green: ", "Indigo: ", "Brown: ", "Red: "

void    CT_Init();
void    CT_Draw();
void    CT_Tick();
int32_t CT_HandleEvent(const InputEvent *event);
uint8_t CT_DequeueChar();   // 0 when nothing was typed
