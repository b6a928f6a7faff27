// Stand-in for demo recording and playback until the real module lands: the requests and the ends of demos, with demos skipped since nothing plays them yet.
#pragma once

#include <cstdint>

// The demo version code of the emulated version: 106 ... 109.
int32_t G_DemoVersionCode();

void    G_PrepareDemoRecording(const char *name);
void    G_WriteDemoHeader();
void    G_RequestDemoPlayback(const char *lump_name);
void    G_RequestTimeDemo(const char *lump_name);
void    G_StartDemoPlayback();
int32_t G_FinishDemo();   // 0 when no demo activity ran
