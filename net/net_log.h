// The network debug log: the "-netlog" file, one line per protocol step.
#pragma once

struct NetPacket;

// Opens the "-netlog" file when the option names one.
void NET_OpenDebugLog();
void NET_DebugLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
void NET_DebugLogHexDump(const NetPacket *packet);   // the unread bytes, 16 a line
void NET_CloseDebugLog();   // exit function
