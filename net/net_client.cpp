// Stand-in for the network client until the network game lands: never connected.
#include "net_client.h"

#include <cstring>

#include "i_system.h"
#include "net_log.h"

NetClientState net_client;

// Difference flags of the new command against the old one.
static uint32_t DiffFlags(const TicCommand *old, const TicCommand *cmd)
{
    uint32_t flags = 0;
    if (old->forward_move != cmd->forward_move)
        flags |= 0x01;
    if (old->side_move != cmd->side_move)
        flags |= 0x02;
    if (old->turn != cmd->turn)
        flags |= 0x04;
    if (old->buttons != cmd->buttons)
        flags |= 0x08;
    if (old->consistency != cmd->consistency)
        flags |= 0x10;
    if (cmd->chat_char != 0)
        flags |= 0x20;
    if (old->extra_c != cmd->extra_c || cmd->extra_d != 0)
        flags |= 0x40;
    if (old->extra_a != cmd->extra_a || cmd->extra_b != 0)
        flags |= 0x80;
    return flags;
}

void NET_CL_Service()
{
    // no connection: nothing arrives
}

void NET_CL_SendTicCommand(const TicCommand *cmd, int32_t tic)
{
    NetSendEntry *entry = &net_client.send_queue[tic % NET_SEND_WINDOW];
    entry->active = true;
    entry->seq = tic;
    entry->time = (int32_t)I_MillisecondsSinceStart();
    entry->cmd.diff = DiffFlags(&net_client.last_ticcmd, cmd);
    entry->cmd.cmd = *cmd;
    net_client.last_ticcmd = *cmd;

    int32_t first = tic - net_client.settings.extratics;
    if (first < 0)
        first = 0;
    NET_DebugLog("client: generated tic %d, sending %d-%d", tic, first, tic);
    NET_CL_TransmitTics(first, tic);
}

void NET_CL_TransmitTics(int32_t first, int32_t last)
{
    // no server to send to
    (void)first;
    (void)last;
}

void NET_CL_RequestGameStart(const NetGameSettings *settings)
{
    std::memset(&net_client.last_ticcmd, 0, sizeof(net_client.last_ticcmd));
    (void)settings;   // no connection to queue the start on
}
