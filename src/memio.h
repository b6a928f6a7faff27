// In-memory byte stream for reading a caller's buffer or writing into a
// growing zone buffer.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t MEM_MODE_READ  = 0;
constexpr int32_t MEM_MODE_WRITE = 1;

struct MemStream {
    uint8_t *buffer;
    uint64_t length;      // read: valid bytes; write: highest position ever written
    uint64_t allocated;   // write: size of the buffer
    uint32_t position;    // next byte to read or write
    int32_t  mode;        // MEM_MODE_READ or MEM_MODE_WRITE
};

// The buffer of a read stream stays its owner's.
MemStream *MEM_OpenRead(const void *buffer, uint64_t length);
MemStream *MEM_OpenWrite();   // 1024-byte zone buffer, doubled as it fills

// Reads whole items only, no more than remain; the count read, or -1 on a
// write stream.
int64_t MEM_ReadBlock(void *dest, size_t item_size, size_t item_count, MemStream *stream);
int     MEM_WriteByte(const uint8_t *byte, MemStream *stream);   // 1, or -1 on a read stream
bool    MEM_WriteBlock(const void *bytes, size_t count, MemStream *stream);
// Only positions below the length may be sought; false otherwise, position kept.
bool    MEM_Seek(MemStream *stream, uint32_t offset);
void    MEM_GetBuffer(MemStream *stream, uint8_t **buffer, uint64_t *length);
void    MEM_Close(MemStream *stream);   // frees a write stream's buffer too
