// SHA-1 (FIPS 180-1), small and incremental: used for the WAD directory
// digest and the patch digest that network peers compare.
#pragma once

#include <cstddef>
#include <cstdint>

struct SHA1Context {
    uint32_t state[5];
    uint32_t blocks;      // 64-byte blocks already compressed
    uint8_t  buffer[64];
    uint32_t fill;        // bytes in buffer, 0..64
};

// The five state words after the last block, each big-endian, first word first.
using Sha1Digest = uint8_t[20];

void SHA1_Init(SHA1Context *context);
void SHA1_Update(SHA1Context *context, const void *bytes, size_t length);
void SHA1_FeedInt32BE(SHA1Context *context, uint32_t value);    // most significant byte first
void SHA1_Digest(SHA1Context *context, Sha1Digest digest);      // pads and finishes; the context is used up
void SHA1_Transform(SHA1Context *context, const uint8_t *block); // compress one 64-byte block
