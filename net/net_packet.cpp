/*
 * Builds and parses datagrams in one growable buffer. Writers append at len once Reserve has made
 * room, while readers consume from pos after checking how many bytes are left. Multi-byte values
 * travel most significant byte first. Strings handed out by the readers point into the packet's
 * own buffer, so they die with the packet and go stale if a later write makes the buffer move. Tic
 * numbers arrive as a single byte and are rebuilt against a nearby reference.
 */
#include "net_packet.h"

#include <cstring>

#include "i_system.h"
#include "z_zone.h"

// Zone blocks are sized in 32 bits; no datagram comes near this.
constexpr uint64_t MAX_PACKET_BYTES = 0x40000000;

NetPacket *NET_PacketCreate(int32_t initial_size)
{
    if (initial_size <= 0)
        initial_size = 256;
    NetPacket *packet = static_cast<NetPacket *>(Z_MallocStatic(sizeof(NetPacket)));
    packet->data = static_cast<uint8_t *>(Z_MallocStatic(initial_size));
    packet->alloced = (uint64_t)initial_size;
    packet->len = 0;
    packet->pos = 0;
    return packet;
}

void NET_PacketDestroy(NetPacket *packet)
{
    Z_Free(packet->data);
    Z_Free(packet);
}

NetPacket *NET_PacketDuplicate(const uint8_t *data, uint64_t len)
{
    NetPacket *copy = NET_PacketCreate((int32_t)len);
    if (len > 0)
        std::memcpy(copy->data, data, len);
    copy->len = len;
    return copy;
}

// Doubles the capacity until extra more bytes fit.
static void Reserve(NetPacket *packet, uint64_t extra)
{
    uint64_t need = packet->len + extra;
    if (need <= packet->alloced)
        return;
    // With 256 bytes allocated, len 250 and extra 10, need is 260 and one doubling gives 512. The
    // loop ends only because alloced is at least 1, which NET_PacketCreate ensures by turning
    // sizes of zero or less into 256.
    uint64_t size = packet->alloced;
    while (size < need)
        size *= 2;
    if (size > MAX_PACKET_BYTES)
        I_Error("NET_Packet: a packet grew past %llu bytes", (unsigned long long)MAX_PACKET_BYTES);
    uint8_t *bigger = static_cast<uint8_t *>(Z_MallocStatic((int32_t)size));
    std::memcpy(bigger, packet->data, packet->len);
    Z_Free(packet->data);
    packet->data = bigger;
    packet->alloced = size;
}

void NET_PutByte(NetPacket *packet, uint32_t value)
{
    Reserve(packet, 1);
    packet->data[packet->len++] = (uint8_t)value;
}

void NET_PutShortBE(NetPacket *packet, uint32_t value)
{
    Reserve(packet, 2);
    packet->data[packet->len++] = (uint8_t)(value >> 8);
    packet->data[packet->len++] = (uint8_t)value;
}

void NET_PutLongBE(NetPacket *packet, uint32_t value)
{
    Reserve(packet, 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        packet->data[packet->len++] = (uint8_t)(value >> shift);
}

void NET_PutString(NetPacket *packet, const char *text)
{
    uint64_t n = std::strlen(text) + 1;
    Reserve(packet, n);
    std::memcpy(packet->data + packet->len, text, n);
    packet->len += n;
}

static bool Has(const NetPacket *packet, uint64_t n)
{
    // Testing pos against len first keeps the unsigned subtraction from wrapping to a huge count.
    return packet->pos <= packet->len && packet->len - packet->pos >= n;
}

bool NET_GetByte(NetPacket *packet, uint32_t *out)
{
    if (!Has(packet, 1))
        return false;
    *out = packet->data[packet->pos++];
    return true;
}

bool NET_GetSignedByte(NetPacket *packet, int32_t *out)
{
    if (!Has(packet, 1))
        return false;
    *out = (int8_t)packet->data[packet->pos++];
    return true;
}

bool NET_GetShortBE(NetPacket *packet, uint32_t *out)
{
    if (!Has(packet, 2))
        return false;
    const uint8_t *p = packet->data + packet->pos;
    *out = (uint32_t)p[0] << 8 | p[1];
    packet->pos += 2;
    return true;
}

bool NET_GetSignedShortBE(NetPacket *packet, int32_t *out)
{
    uint32_t value;
    // The unsigned reader does the length check; narrowing its result to 16 bits then restores the
    // sign, so 0xFFFE on the wire becomes -2.
    if (!NET_GetShortBE(packet, &value))
        return false;
    *out = (int16_t)value;
    return true;
}

bool NET_GetLongBE(NetPacket *packet, uint32_t *out)
{
    if (!Has(packet, 4))
        return false;
    const uint8_t *p = packet->data + packet->pos;
    *out = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    packet->pos += 4;
    return true;
}

bool NET_GetDigest(NetPacket *packet, uint8_t out[20])
{
    for (int i = 0; i < 20; ++i) {
        uint32_t b;
        if (!NET_GetByte(packet, &b))
            return false;
        out[i] = (uint8_t)b;
    }
    return true;
}

const char *NET_GetString(NetPacket *packet)
{
    if (packet->pos >= packet->len) {
        packet->pos = (uint32_t)packet->len;
        return nullptr;
    }
    const uint8_t *start = packet->data + packet->pos;
    const void *nul = std::memchr(start, 0, packet->len - packet->pos);
    if (nul == nullptr) {
        packet->pos = (uint32_t)packet->len;
        return nullptr;
    }
    packet->pos += (uint32_t)(static_cast<const uint8_t *>(nul) - start) + 1;
    return reinterpret_cast<const char *>(start);
}

const char *NET_GetCleanString(NetPacket *packet)
{
    const char *text = NET_GetString(packet);
    if (text == nullptr)
        return nullptr;
    // The text is filtered in place: w never overtakes r, so no second buffer is needed. The
    // cursor already stands past the original NUL, so a shortened text does not disturb the next
    // read.
    char *out = const_cast<char *>(text);
    char *w = out;
    for (const char *r = text; *r != '\0'; ++r) {
        unsigned char c = (unsigned char)*r;
        if (c == '\n' || (c >= 0x20 && c <= 0x7E))
            *w++ = (char)c;
    }
    *w = '\0';
    return out;
}

int32_t NET_WidenTicNumber(int32_t reference, uint32_t received)
{
    int32_t low = reference & 0xff;
    int32_t candidate = (reference & ~0xff) | (int32_t)(received & 0xff);
    // The byte is first placed in the reference's own block of 256, then moved one block if the
    // two lie on opposite sides of a boundary. Reference 261 (low byte 5) with 250 received gives
    // 506, corrected to 250.
    if ((low & 0xc0) == 0 && (received & 0xff) > 176)
        return candidate - 256;
    // The opposite crossing: reference 506 (low byte 250) with 3 received gives 259, corrected to
    // 515.
    if (low > 176 && (received & 0xff) <= 63)
        return candidate + 256;
    return candidate;
}
