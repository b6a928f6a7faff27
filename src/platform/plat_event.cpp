/*
 * Lets threads sleep until one of several flags is raised. Setting an event changes its flag under
 * the shared lock and wakes all waiters; each rechecks its own list, and the first to find a flag
 * set clears it before releasing the lock. An event set while nobody waits stays set for the next
 * wait. Events must outlive the waits that list them.
 */
#include "plat_event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

// One lock and one wake-up for all events, so a wait can watch several.
static std::mutex              eventLock;
static std::condition_variable eventWake;

struct PlatEvent {
    bool set = false;
};

PlatEvent *PLAT_CreateEvent()
{
    return new PlatEvent;
}

void PLAT_CloseEvent(PlatEvent *event)
{
    delete event;
}

void PLAT_SetEvent(PlatEvent *event)
{
    {
        std::lock_guard<std::mutex> guard(eventLock);
        // Changed under the lock, so a waiter cannot miss it between its check and going to sleep.
        event->set = true;
    }
    eventWake.notify_all();
}

void PLAT_ResetEvent(PlatEvent *event)
{
    std::lock_guard<std::mutex> guard(eventLock);
    event->set = false;
}

int32_t PLAT_WaitForEvents(PlatEvent *const *events, int32_t count, int32_t timeout_ms)
{
    std::unique_lock<std::mutex> held(eventLock);
    int32_t                      found = -1;
    auto                         ready = [&] {
        for (int32_t i = 0; i < count; ++i)
            if (events[i]->set) {
                found = i;
                return true;
            }
        return false;
    };
    // The predicate is rechecked after every wake-up, so wake-ups for other events just resume the
    // wait.
    if (timeout_ms < 0)
        eventWake.wait(held, ready);
    else if (!eventWake.wait_for(held, std::chrono::milliseconds(timeout_ms), ready))
        return -1;
    events[found]->set = false;
    return found;
}
