// Network packets: a growable byte buffer with a read cursor, the big-endian
// writers and readers of everything on the wire, and the rule that rebuilds
// tic numbers sent as their low 8 bits.
#pragma once

#include <cstdint>

struct NetPacket {
    uint8_t *data;
    uint64_t len;       // bytes written (received: the datagram length)
    uint64_t alloced;   // capacity of data
    uint32_t pos;       // read cursor
};

NetPacket *NET_PacketCreate(int32_t initial_size);   // 0 asks for 256 bytes
void       NET_PacketDestroy(NetPacket *packet);
// A new packet holding the same bytes (capacity = length, 256 when empty).
NetPacket *NET_PacketDuplicate(const uint8_t *data, uint64_t len);

void NET_PutByte(NetPacket *packet, uint32_t value);
void NET_PutShortBE(NetPacket *packet, uint32_t value);
void NET_PutLongBE(NetPacket *packet, uint32_t value);
void NET_PutString(NetPacket *packet, const char *text);   // with its NUL

// Readers return false on a short packet and leave pos unchanged.
bool NET_GetByte(NetPacket *packet, uint32_t *out);
bool NET_GetSignedByte(NetPacket *packet, int32_t *out);
bool NET_GetShortBE(NetPacket *packet, uint32_t *out);
bool NET_GetSignedShortBE(NetPacket *packet, int32_t *out);
bool NET_GetLongBE(NetPacket *packet, uint32_t *out);
// 20 raw bytes; on a short packet the bytes before the end are taken.
bool NET_GetDigest(NetPacket *packet, uint8_t out[20]);
// A text inside the packet's buffer, or nullptr (pos then at len) when no NUL follows.
const char *NET_GetString(NetPacket *packet);
// As NET_GetString, with every byte but newline and 0x20-0x7E removed.
const char *NET_GetCleanString(NetPacket *packet);

// The full tic number near reference whose low 8 bits are received.
int32_t NET_WidenTicNumber(int32_t reference, uint32_t received);
