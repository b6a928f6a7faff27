// opl.h: one interface to an OPL2/OPL3 FM chip, whatever driver provides it, with a clock
// (OPL time, microseconds) on which timed callbacks run.
#pragma once
#include <cstdint>

#include "opl_queue.h"

struct OplDriver {
    const char *name;
    int (*Init)(unsigned int portBase);   // non-zero on success
    void (*Shutdown)();
    unsigned int (*ReadPort)(int port);
    void (*WritePort)(int port, unsigned int value);
    void (*SetCallback)(uint64_t microseconds, OplCallback callback, void *data);
    void (*ClearCallbacks)();
    void (*Lock)();
    void (*Unlock)();
    void (*SetPaused)(int paused);
    void (*AdjustCallbacks)(float factor);
};

// Ports of the chip: register select and data of each bank; reading port 0 gives the status.
constexpr int OPL_REGISTER_PORT = 0;
constexpr int OPL_DATA_PORT = 1;
constexpr int OPL_REGISTER_PORT_OPL3 = 2;
constexpr int OPL_DATA_PORT_OPL3 = 3;

constexpr int OPL_INIT_NONE = 0;
constexpr int OPL_INIT_OPL2 = 1;
constexpr int OPL_INIT_OPL3 = 2;

extern const OplDriver opl_sdl_driver;
extern const OplDriver opl_win32_driver;

int  OPL_Init(unsigned int portBase);   // 0 none found, 1 OPL2, 2 OPL3
void OPL_Shutdown();
void OPL_SetSampleRate(unsigned int rate);
void OPL_WritePort(int port, unsigned int value);
unsigned int OPL_ReadPort(int port);
unsigned int OPL_ReadStatus();
void OPL_WriteRegister(int reg, int value);   // with the bus timing of the real chip
int  OPL_Detect();
void OPL_InitRegisters(int opl3);
void OPL_SetCallback(uint64_t microseconds, OplCallback callback, void *data);
void OPL_ClearCallbacks();
void OPL_Lock();
void OPL_Unlock();
void OPL_SetPaused(int paused);
void OPL_AdjustCallbacks(float factor);
void OPL_Delay(uint64_t microseconds);   // blocks until that much OPL time has passed

unsigned int OPL_SampleRate();   // for the SDL driver
const OplDriver *OPL_CurrentDriver();   // null when none is chosen

// Tests: replace the driver list (null restores Win32, SDL).
void OPL_SetDriverList(const OplDriver *const *drivers, int count);
