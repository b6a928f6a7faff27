// Stand-in for pickups, damage and player messages until the real module lands: the two message setters.
#include "p_inter.h"

#include "d_settings.h"
#include "g_game.h"
#include "p_user.h"

void P_SetPlayerMessage(PlayerRecord *player, const char *text, int32_t forced, const uint8_t *color)
{
    if ((player->messageLock || !show_messages) && !forced)
        return;
    player->message = text;
    player->messageTics = 140;
    player->messageColor = color;
    if (forced)
        player->messageLock = 1;
}

void P_SetCriticalMessage(const char *prefix, const char *text, int32_t tics)
{
    PlayerRecord *player = &players[gameFlow.consolePlayer];
    player->criticalPrefix = prefix;
    player->criticalText = text;
    player->criticalTics = tics;
}
