// Stand-in for the network debug log until the network game lands: the "-netlog" file and its lines.
#pragma once

// Opens the "-netlog" file when the option names one.
void NET_OpenDebugLog();
void NET_DebugLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
void NET_CloseDebugLog();   // exit function
