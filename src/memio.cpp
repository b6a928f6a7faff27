// In-memory byte streams.

#include "memio.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "z_zone.h"

// The data is not copied, so the buffer must outlive the stream. Dropping const is harmless here
// because the write calls refuse a read stream.
MemStream *MEM_OpenRead(const void *buffer, uint64_t length)
{
    MemStream *stream = (MemStream *)Z_MallocStatic(sizeof(MemStream));
    stream->buffer = (uint8_t *)buffer;
    stream->length = length;
    stream->allocated = 0;
    stream->position = 0;
    stream->mode = MEM_MODE_READ;
    return stream;
}

MemStream *MEM_OpenWrite()
{
    MemStream *stream = (MemStream *)Z_MallocStatic(sizeof(MemStream));
    stream->allocated = 1024;
    stream->buffer = (uint8_t *)Z_MallocStatic((int32_t)stream->allocated);
    stream->length = 0;
    stream->position = 0;
    stream->mode = MEM_MODE_WRITE;
    return stream;
}

int64_t MEM_ReadBlock(void *dest, size_t item_size, size_t item_count, MemStream *stream)
{
    if (stream->mode != MEM_MODE_READ) {
        printf("not a read stream\n");
        return -1;
    }
    uint64_t left = stream->position < stream->length ? stream->length - stream->position : 0;
    if (item_size == 0)
        return 0;
    // Dividing instead of multiplying keeps a huge item_count from overflowing. With 10 bytes
    // left, 5 items of 4 bytes become 2, and the last 2 bytes stay unread.
    if (item_count > left / item_size)
        item_count = left / item_size;
    // the position is 32 bits wide; never let it wrap
    uint64_t room = UINT32_MAX - stream->position;
    if (item_count > room / item_size)
        item_count = room / item_size;
    size_t bytes = item_size * item_count;
    if (bytes)
        memcpy(dest, stream->buffer + stream->position, bytes);
    stream->position += (uint32_t)bytes;
    return (int64_t)item_count;
}

// Doubles the buffer until need bytes fit; false when that would pass what a
// zone block or the 32-bit position can hold.
static bool Reserve(MemStream *stream, uint64_t need)
{
    if (need > UINT32_MAX)
        return false;
    // Starts from 1024 in a write stream, never 0, so the doubling ends: a need of 3000 gives
    // 4096.
    uint64_t size = stream->allocated;
    while (size < need)
        size *= 2;
    if (size == stream->allocated)
        return true;
    // Doubling from 1024 reaches 2^31 next after 1 GiB, so 1 GiB is the largest buffer.
    if (size > (uint64_t)INT32_MAX)
        return false;
    uint8_t *grown = (uint8_t *)Z_MallocStatic((int32_t)size);
    memcpy(grown, stream->buffer, stream->allocated);
    Z_Free(stream->buffer);
    stream->buffer = grown;
    stream->allocated = size;
    return true;
}

int MEM_WriteByte(const uint8_t *byte, MemStream *stream)
{
    if (stream->mode != MEM_MODE_WRITE)
        return -1;
    if (!Reserve(stream, (uint64_t)stream->position + 1))
        return -1;
    stream->buffer[stream->position++] = *byte;
    // Overwriting earlier bytes after a seek leaves the length alone; only writing past the old
    // end extends it.
    if (stream->position > stream->length)
        stream->length = stream->position;
    return 1;
}

bool MEM_WriteBlock(const void *bytes, size_t count, MemStream *stream)
{
    if (stream->mode != MEM_MODE_WRITE)
        return false;
    // Room for the whole block is secured first, so a refused write stores nothing.
    if (!Reserve(stream, (uint64_t)stream->position + count))
        return false;
    if (count)
        memcpy(stream->buffer + stream->position, bytes, count);
    stream->position += (uint32_t)count;
    if (stream->position > stream->length)
        stream->length = stream->position;
    return true;
}

// The end itself is refused, and so is offset 0 in an empty stream.
bool MEM_Seek(MemStream *stream, uint32_t offset)
{
    if (offset < stream->length) {
        stream->position = offset;
        return true;
    }
    printf("Error seeking to %i\n", (int)offset);
    return false;
}

// Hands out the stream's own buffer, not a copy. For a write stream the pointer goes stale when a
// later write grows the buffer or MEM_Close frees it.
void MEM_GetBuffer(MemStream *stream, uint8_t **buffer, uint64_t *length)
{
    *buffer = stream->buffer;
    *length = stream->length;
}

void MEM_Close(MemStream *stream)
{
    if (stream->mode == MEM_MODE_WRITE)
        Z_Free(stream->buffer);
    Z_Free(stream);
}
