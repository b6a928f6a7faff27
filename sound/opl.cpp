// opl.cpp: driver choice and detection, register writes with bus timing, forwarding to the driver.
#include "opl.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Chooses a driver for the OPL chip and passes calls on to it. OPL_Init goes through the driver
// list, and TryDriver keeps a driver only if it starts and OPL_Detect finds a chip through it.
// Detection uses the same register, status and delay functions as normal playing, so the driver is
// installed before it has proved itself. With no driver installed, calls that would be forwarded
// do nothing, and port reads return 0.
const OplDriver *const builtinDrivers[] = {&opl_win32_driver, &opl_sdl_driver};

const OplDriver *const *driverList = builtinDrivers;
int driverCount = 2;

const OplDriver *driver = nullptr;
// 1 during detection, 0 once a driver is accepted. It selects the port that OPL_WriteRegister
// reads for its pauses.
int initStage = 1;
unsigned int sampleRate = 22050;

int TryDriver(const OplDriver *d, unsigned int portBase)
{
    if (!d->Init(portBase))
        return 0;
    driver = d;
    initStage = 1;
    // Both runs must find a chip, and the second one's answer is returned.
    int r1 = OPL_Detect();
    int r2 = OPL_Detect();
    if (r1 && r2) {
        initStage = 0;
        std::printf("OPL_Init: Using driver '%s'.\n", d->name);
        return r2;
    }
    std::printf("OPL_Init: No OPL detected using '%s' driver.\n", d->name);
    d->Shutdown();
    driver = nullptr;
    return 0;
}

// Lives on the stack of OPL_Delay. The mutex guards done.
struct DelayState {
    SDL_mutex *mutex;
    SDL_cond  *cond;
    int        done;
};

// Setting done under the mutex keeps the signal from falling between the waiter's test and its
// wait.
void DelayCallback(void *data)
{
    auto *s = static_cast<DelayState *>(data);
    SDL_LockMutex(s->mutex);
    s->done = 1;
    SDL_CondSignal(s->cond);
    SDL_UnlockMutex(s->mutex);
}

} // namespace

// The array is kept by pointer and not copied, so it must outlive its use. Null brings back the
// built-in list.
void OPL_SetDriverList(const OplDriver *const *drivers, int count)
{
    if (drivers) {
        driverList = drivers;
        driverCount = count;
    } else {
        driverList = builtinDrivers;
        driverCount = 2;
    }
}

// A name in OPL_DRIVER allows that driver only, with no fallback if it fails. Otherwise the first
// driver in list order that works is used. Returns the detected chip type, or 0.
int OPL_Init(unsigned int portBase)
{
    const char *name = std::getenv("OPL_DRIVER");
    if (name) {
        for (int i = 0; i < driverCount; i++) {
            if (std::strcmp(driverList[i]->name, name) == 0) {
                int result = TryDriver(driverList[i], portBase);
                if (!result)
                    std::printf("OPL_Init: Failed to initialize driver: '%s'.\n", name);
                return result;
            }
        }
        std::printf("OPL_Init: unknown driver: '%s'.\n", name);
        return 0;
    }
    for (int i = 0; i < driverCount; i++) {
        int result = TryDriver(driverList[i], portBase);
        if (result)
            return result;
    }
    std::printf("OPL_Init: Failed to find a working driver.\n");
    return 0;
}

void OPL_Shutdown()
{
    if (driver) {
        driver->Shutdown();
        driver = nullptr;
    }
}

void OPL_SetSampleRate(unsigned int rate) { sampleRate = rate; }

unsigned int OPL_SampleRate() { return sampleRate; }

const OplDriver *OPL_CurrentDriver() { return driver; }

void OPL_WritePort(int port, unsigned int value)
{
    if (driver)
        driver->WritePort(port, value);
}

unsigned int OPL_ReadPort(int port) { return driver ? driver->ReadPort(port) : 0; }

unsigned int OPL_ReadStatus() { return OPL_ReadPort(OPL_REGISTER_PORT); }

// Bit 8 of the register picks the port, so 0x105 goes to the OPL3 port.
void OPL_WriteRegister(int reg, int value)
{
    if (!driver)
        return;
    reg &= 0x1FF;   // the chip has two banks of 256 registers
    OPL_WritePort((reg & 0x100) ? OPL_REGISTER_PORT_OPL3 : OPL_REGISTER_PORT, static_cast<unsigned int>(reg));
    // The chip needs time after a register select and more after a data write. The reads supply
    // it; their results are dropped.
    for (int i = 0; i < 6; i++)
        OPL_ReadPort(initStage ? OPL_REGISTER_PORT : OPL_DATA_PORT);
    OPL_WritePort(OPL_DATA_PORT, static_cast<unsigned int>(value & 0xFF));
    for (int i = 0; i < 24; i++)
        OPL_ReadStatus();
}

// Looks for the chip by its timer: the status must be clear after a reset and show an expired
// timer 1 after a start.
int OPL_Detect()
{
    OPL_WriteRegister(4, 0x60);
    OPL_WriteRegister(4, 0x80);
    unsigned int s1 = OPL_ReadStatus() & 0xE0;
    // Timer 1 counts up from this value, so 0xFF makes it overflow after a single step, well
    // within the wait below.
    OPL_WriteRegister(2, 0xFF);
    OPL_WriteRegister(4, 0x21);
    for (int i = 0; i < 200; i++)
        OPL_ReadStatus();
    OPL_Delay(1000);
    unsigned int s2 = OPL_ReadStatus();
    OPL_WriteRegister(4, 0x60);
    OPL_WriteRegister(4, 0x80);
    // 0xC0 is the general timer flag plus the timer 1 flag; the timer 2 flag must be clear.
    if (s1 != 0 || (s2 & 0xE0) != 0xC0)
        return OPL_INIT_NONE;
    // With the timers reset, an OPL3 reads 0 here while an OPL2 has other status bits set.
    return OPL_ReadStatus() ? OPL_INIT_OPL2 : OPL_INIT_OPL3;
}

void OPL_InitRegisters(int opl3)
{
    // Sets the level registers to full attenuation first, so that clearing the rest makes no
    // sound.
    auto bank = [](int base) {
        for (int r = 0x40; r <= 0x55; r++)
            OPL_WriteRegister(base | r, 0x3F);
        for (int r = 0x60; r <= 0xF5; r++)
            OPL_WriteRegister(base | r, 0x00);
        for (int r = 0x01; r < 0x40; r++)
            OPL_WriteRegister(base | r, 0x00);
    };
    bank(0);
    // Clearing the bank also zeroed registers 1, 4 and 8, so their values must be written after
    // it.
    OPL_WriteRegister(4, 0x60);
    OPL_WriteRegister(4, 0x80);
    OPL_WriteRegister(1, 0x20);
    if (opl3) {
        // OPL3 mode has to be on before the second bank is written.
        OPL_WriteRegister(0x105, 0x01);
        bank(0x100);
    }
    OPL_WriteRegister(8, 0x40);
    // Clearing the second bank wrote 0 to 0x105 and switched OPL3 mode off, so it is set again.
    if (opl3)
        OPL_WriteRegister(0x105, 0x01);
}

void OPL_SetCallback(uint64_t microseconds, OplCallback callback, void *data)
{
    if (driver)
        driver->SetCallback(microseconds, callback, data);
}

void OPL_ClearCallbacks()
{
    if (driver)
        driver->ClearCallbacks();
}

void OPL_Lock()
{
    if (driver)
        driver->Lock();
}

void OPL_Unlock()
{
    if (driver)
        driver->Unlock();
}

void OPL_SetPaused(int paused)
{
    if (driver)
        driver->SetPaused(paused);
}

void OPL_AdjustCallbacks(float factor)
{
    if (driver)
        driver->AdjustCallbacks(factor);
}

// Blocks the calling thread until the driver runs the callback, or until the limit: 1000
// microseconds gives 1 + 2000 ms.
void OPL_Delay(uint64_t microseconds)
{
    if (!driver)
        return;
    DelayState s{SDL_CreateMutex(), SDL_CreateCond(), 0};
    OPL_SetCallback(microseconds, DelayCallback, &s);
    // An audio device that never runs would block here for ever: give up after a bound.
    Uint32 limit = static_cast<Uint32>(microseconds / 1000) + 2000;
    // The unsigned difference taken from this start stays right when the tick counter wraps.
    Uint32 start = SDL_GetTicks();
    SDL_LockMutex(s.mutex);
    // done is tested again after each wake-up, and the 50 ms timeout lets the limit be checked
    // even if no signal comes.
    while (!s.done && SDL_GetTicks() - start < limit)
        SDL_CondWaitTimeout(s.cond, s.mutex, 50);
    int done = s.done;
    SDL_UnlockMutex(s.mutex);
    if (!done) {
        // The pending callback points at s on this stack, so it must be gone before the mutex is
        // destroyed and the function returns.
        driver->ClearCallbacks();
        driver->Lock();     // a callback already taken off the queue has finished once we hold this
        driver->Unlock();
    }
    SDL_DestroyCond(s.cond);
    SDL_DestroyMutex(s.mutex);
}
