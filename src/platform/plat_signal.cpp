/*
 * Stores the first SIGTERM or SIGINT in a flag that PLAT_StopSignal polls.
 */
#include "plat_signal.h"

#include <csignal>

#include <SDL.h>

static volatile sig_atomic_t stop_signal;

static void OnStopSignal(int sig)
{
    if (stop_signal != 0) {
        // The raised signal stays blocked until this handler returns; then the default action ends
        // the process.
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    stop_signal = sig;
}

void PLAT_CatchStopSignals()
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int PLAT_StopSignal()
{
    return stop_signal;
}

void PLAT_ResetStopSignalForTest()
{
    stop_signal = 0;
}
