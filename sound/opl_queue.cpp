// opl_queue.cpp: the callback queue.
#include "opl_queue.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

// Keeps pending callbacks in an array heap whose entry 0 has the earliest time. Push sifts a new
// entry up and Pop refills the root from the end. Nothing here locks, so callers sharing a queue
// between threads must do so themselves.
OplCallbackQueue *OPL_Queue_Create()
{
    auto *q = static_cast<OplCallbackQueue *>(std::calloc(1, sizeof(OplCallbackQueue)));
    return q;
}

void OPL_Queue_Destroy(OplCallbackQueue *queue) { std::free(queue); }

int OPL_Queue_IsEmpty(OplCallbackQueue *queue) { return queue->count == 0; }

void OPL_Queue_Clear(OplCallbackQueue *queue) { queue->count = 0; }

void OPL_Queue_Push(OplCallbackQueue *queue, OplCallback callback, void *data, uint64_t time)
{
    // A full queue drops the new callback; the caller gets no result to tell it so.
    if (queue->count >= OPL_QUEUE_MAX) {
        std::fprintf(stderr, "OPL_Queue_Push: Exceeded maximum callbacks\n");
        return;
    }
    int i = queue->count++;
    queue->entries[i] = {callback, data, time};
    while (i > 0) {
        int parent = (i - 1) / 2;
        // Equal times do not swap, yet insertion order is not kept: of A, B, C with one time, C
        // follows A.
        if (!(queue->entries[i].time < queue->entries[parent].time))
            break;
        std::swap(queue->entries[i], queue->entries[parent]);
        i = parent;
    }
}

int OPL_Queue_Pop(OplCallbackQueue *queue, OplCallback *callback, void **data)
{
    if (queue->count <= 0)
        return 0;
    *callback = queue->entries[0].callback;
    *data = queue->entries[0].data;
    // The last entry fills the hole at the root, sinking until no child is earlier.
    OplQueueEntry moved = queue->entries[--queue->count];
    int i = 0;
    for (;;) {
        int left = 2 * i + 1;
        int right = left + 1;
        if (left >= queue->count)
            break;
        int child = left;
        if (right < queue->count && queue->entries[right].time < queue->entries[left].time)
            child = right;
        if (!(queue->entries[child].time < moved.time))
            break;
        queue->entries[i] = queue->entries[child];
        i = child;
    }
    queue->entries[i] = moved;
    return 1;
}

uint64_t OPL_Queue_Peek(OplCallbackQueue *queue)
{
    return queue->count > 0 ? queue->entries[0].time : 0;
}

void OPL_Queue_AdjustCallbacks(OplCallbackQueue *queue, uint64_t now, float factor)
{
    if (!(factor > 0.0f))   // a tempo of 0 would send every callback to the end of time
        return;
    for (int i = 0; i < queue->count; i++) {
        // Signed, so overdue entries keep a negative offset. Scaling preserves order, so the heap
        // stays valid. With now 1000 and factor 2, time 1600 becomes 1300.
        double offset = static_cast<double>(static_cast<int64_t>(queue->entries[i].time - now));
        queue->entries[i].time = now + static_cast<uint64_t>(static_cast<int64_t>(offset / factor));
    }
}
