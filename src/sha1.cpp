// SHA-1 digest of FIPS 180-1.
#include "sha1.h"

#include <cstring>

// Turns a byte stream into a 20-byte SHA-1 digest, with all progress held in the caller's context.
// SHA1_Init sets the start state, SHA1_Update gathers bytes in a 64-byte buffer and passes full
// blocks to SHA1_Transform, and SHA1_Digest pads the rest and writes out the state. SHA1_Init has
// to come first, and again before a context that has been through SHA1_Digest takes another
// message.
static uint32_t Rol(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

void SHA1_Init(SHA1Context *context) {
    context->state[0] = 0x67452301;
    context->state[1] = 0xEFCDAB89;
    context->state[2] = 0x98BADCFE;
    context->state[3] = 0x10325476;
    context->state[4] = 0xC3D2E1F0;
    context->blocks = 0;
    context->fill = 0;
}

void SHA1_Transform(SHA1Context *context, const uint8_t *block) {
    uint32_t w[80];
    // Building the words byte by byte keeps the result independent of host byte order and of the
    // alignment of block.
    for (int i = 0; i < 16; i++)
        w[i] = (uint32_t)block[4 * i] << 24 | (uint32_t)block[4 * i + 1] << 16
             | (uint32_t)block[4 * i + 2] << 8 | (uint32_t)block[4 * i + 3];
    for (int i = 16; i < 80; i++)
        w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = context->state[0], b = context->state[1], c = context->state[2];
    uint32_t d = context->state[3], e = context->state[4];
    for (int i = 0; i < 80; i++) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        uint32_t t = Rol(a, 5) + f + e + k + w[i];
        // The order matters: each variable takes its neighbour's old value, so e is overwritten
        // first and a last.
        e = d;
        d = c;
        c = Rol(b, 30);
        b = a;
        a = t;
    }
    context->state[0] += a;
    context->state[1] += b;
    context->state[2] += c;
    context->state[3] += d;
    context->state[4] += e;
}

void SHA1_Update(SHA1Context *context, const void *bytes, size_t length) {
    const uint8_t *in = (const uint8_t *)bytes;
    while (length > 0) {
        // a full buffer waits for the next byte (or the digest) before it is compressed
        if (context->fill == 64) {
            SHA1_Transform(context, context->buffer);
            context->blocks++;
            context->fill = 0;
        }
        // At least 1, since a full buffer was emptied above. With fill 60 and length 10, this pass
        // copies 4 bytes and the next compresses the block and copies 6.
        size_t n = 64 - context->fill;
        if (n > length)
            n = length;
        memcpy(context->buffer + context->fill, in, n);
        context->fill += (uint32_t)n;
        in += n;
        length -= n;
    }
}

void SHA1_FeedInt32BE(SHA1Context *context, uint32_t value) {
    uint8_t b[4] = {(uint8_t)(value >> 24), (uint8_t)(value >> 16), (uint8_t)(value >> 8), (uint8_t)value};
    SHA1_Update(context, b, 4);
}

void SHA1_Digest(SHA1Context *context, Sha1Digest digest) {
    if (context->fill == 64) {
        SHA1_Transform(context, context->buffer);
        context->blocks++;
        context->fill = 0;
    }
    // Taken before the padding goes in, so that only message bytes count: 3 bytes give 24 bits.
    uint64_t bits = ((uint64_t)context->blocks * 64 + context->fill) * 8;

    uint8_t *buf = context->buffer;
    buf[context->fill++] = 0x80;
    // A tail of 55 bytes grows to 56 with the marker and still leaves room for the 8 length bytes;
    // a tail of 56 does not.
    if (context->fill > 56) {
        // no room left for the length: pad out this block and use one more
        memset(buf + context->fill, 0, 64 - context->fill);
        SHA1_Transform(context, buf);
        context->fill = 0;
    }
    memset(buf + context->fill, 0, 56 - context->fill);
    for (int i = 0; i < 8; i++)
        buf[56 + i] = (uint8_t)(bits >> (56 - 8 * i));
    SHA1_Transform(context, buf);

    for (int i = 0; i < 5; i++) {
        digest[4 * i]     = (uint8_t)(context->state[i] >> 24);
        digest[4 * i + 1] = (uint8_t)(context->state[i] >> 16);
        digest[4 * i + 2] = (uint8_t)(context->state[i] >> 8);
        digest[4 * i + 3] = (uint8_t)context->state[i];
    }
}
