// Input events and the small ring that holds them between the event pump and
// the responders (menu first, then game).
#pragma once

#include <cstdint>

#include "key_codes.h"

// Event types; the meaning of the data words depends on them.
enum EventType : int32_t {
    EV_KEYDOWN  = 0,   // data1 key code, data2 layout key, data3 typed character (0 none)
    EV_KEYUP    = 1,   // data1 key code
    EV_MOUSE    = 2,   // data1 button bits, data2 horizontal, data3 vertical (positive = forward)
    EV_JOYSTICK = 3,   // data1 button bits, data2 x axis, data3 y axis, data4 strafe axis
    EV_QUIT     = 4,   // the window was asked to close
};

struct InputEvent {
    int32_t type;    // EventType
    int32_t data1;
    int32_t data2;
    int32_t data3;
    int32_t data4;
};

// Equal indices mean empty, so at most EVENT_QUEUE_SIZE - 1 events wait unread.
constexpr int32_t EVENT_QUEUE_SIZE = 64;

struct EventQueue {
    InputEvent events[EVENT_QUEUE_SIZE];
    int32_t    write_index;   // 0..63
    int32_t    read_index;    // 0..63
};

extern EventQueue event_queue;

// Copies the event into the queue; dropped when 63 events already wait.
void D_PostEvent(const InputEvent *event);

// The next unread event, or nullptr when none waits. The pointer is the
// queue's own slot, valid until that slot is written again.
InputEvent *D_NextQueuedEvent();

// Empties the queue (for tests and restarts).
void D_ClearEventQueue();
