/*
 * Writes timestamped protocol messages and packet dumps to an optional file, whose null handle
 * turns every logging call into a no-op.
 */
#include "net_log.h"

#include <cstdarg>
#include <cstdio>

#include "i_system.h"
#include "m_argv.h"
#include "m_misc.h"
#include "net_packet.h"

static FILE *debug_log;

void NET_OpenDebugLog()
{
    int32_t i = M_FindArgWithValues("-netlog", 1);
    if (i == 0)
        return;
    const char *path = command_line.arguments[i + 1];
    debug_log = M_OpenFileUtf8(path, "w");
    if (debug_log == nullptr)
        I_Error("Failed to open %s to write debug log.", path);
    I_AddExitFunction(NET_CloseDebugLog, 1);
}

void NET_DebugLog(const char *format, ...)
{
    if (debug_log == nullptr)
        return;
    fprintf(debug_log, "%8d: ", (int)I_MillisecondsSinceStart());
    va_list args;
    va_start(args, format);
    vfprintf(debug_log, format, args);
    va_end(args);
    fputc('\n', debug_log);
}

void NET_DebugLogHexDump(const NetPacket *packet)
{
    // Tested before the first tab is written, so a packet with nothing left to read leaves no
    // blank line.
    if (debug_log == nullptr || packet->pos >= packet->len)
        return;
    // Reads from pos without moving it, so the packet can still be parsed afterwards. Twenty
    // unread bytes give one line of 16 and one of 4.
    for (uint64_t i = 0; packet->pos + i < packet->len; ++i) {
        if (i == 0)
            fputc('\t', debug_log);
        else
            fputs(i % 16 == 0 ? "\n\t" : " ", debug_log);
        fprintf(debug_log, "%02x", packet->data[packet->pos + i]);
    }
    fputc('\n', debug_log);
}

void NET_CloseDebugLog()
{
    if (debug_log != nullptr) {
        fclose(debug_log);
        // Clearing the handle makes later log calls and a second close harmless.
        debug_log = nullptr;
    }
}
