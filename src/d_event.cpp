// The event ring between the event pump and the responders.
#include "d_event.h"

EventQueue event_queue;

void D_PostEvent(const InputEvent *event)
{
    int32_t next = (event_queue.write_index + 1) % EVENT_QUEUE_SIZE;
    // Writing into the last free slot would make the ring look empty.
    if (next == event_queue.read_index)
        return;
    event_queue.events[event_queue.write_index] = *event;
    event_queue.write_index = next;
}

InputEvent *D_NextQueuedEvent()
{
    if (event_queue.read_index == event_queue.write_index)
        return nullptr;
    InputEvent *event = &event_queue.events[event_queue.read_index];
    event_queue.read_index = (event_queue.read_index + 1) % EVENT_QUEUE_SIZE;
    return event;
}

void D_ClearEventQueue()
{
    event_queue.write_index = 0;
    event_queue.read_index = 0;
}
