// opl_queue.h: the OPL callback queue, a min-heap on OPL time.
#pragma once
#include <cstdint>

using OplCallback = void (*)(void *data);

// Fixed storage for timed callbacks, so pushing does not allocate; further pushes are dropped at
// this limit.
constexpr int32_t OPL_QUEUE_MAX = 64;

struct OplQueueEntry {
    OplCallback callback;
    // Handed back by Pop unchanged; the queue does not free it.
    void       *data;
    uint64_t    time;
};

struct OplCallbackQueue {
    OplQueueEntry entries[OPL_QUEUE_MAX];
    // Entries 0 to count - 1 form the heap.
    int32_t       count;
};

OplCallbackQueue *OPL_Queue_Create();
void     OPL_Queue_Destroy(OplCallbackQueue *queue);
int      OPL_Queue_IsEmpty(OplCallbackQueue *queue);
void     OPL_Queue_Clear(OplCallbackQueue *queue);
void     OPL_Queue_Push(OplCallbackQueue *queue, OplCallback callback, void *data, uint64_t time);
int      OPL_Queue_Pop(OplCallbackQueue *queue, OplCallback *callback, void **data);   // 0 when empty
// A stored time may also be 0, so test OPL_Queue_IsEmpty first.
uint64_t OPL_Queue_Peek(OplCallbackQueue *queue);   // earliest time, 0 when empty
void     OPL_Queue_AdjustCallbacks(OplCallbackQueue *queue, uint64_t now, float factor);
