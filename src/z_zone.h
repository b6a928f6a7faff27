// Zone memory: one large region carved into tagged blocks. Level data is
// freed wholesale by tag, cached lumps are purged when room is needed, and an
// owner pointer is cleared whenever its block goes away.
#pragma once

#include <cstddef>
#include <cstdint>

// How long a block lives. Stored in block headers, so these stay numbers.
using ZoneTag = int32_t;
constexpr ZoneTag ZONE_STATIC     = 1;  // lives until its user frees it
constexpr ZoneTag ZONE_FREE       = 4;  // free blocks only; never passed by callers
constexpr ZoneTag ZONE_LEVEL      = 5;  // freed at every level set-up
constexpr ZoneTag ZONE_LEVSPEC    = 6;  // level specials (sector movers), freed with the level
constexpr ZoneTag ZONE_PURGELEVEL = 7;  // this tag and above may be purged; an owner is required
constexpr ZoneTag ZONE_CACHE      = 8;  // released lumps and other re-creatable data

constexpr int32_t ZONEID = 0x1D4A11;    // identity word of an allocated block

// Under the address sanitizer the zone marks free space, block slack and a
// guard after each block as off-limits, so reads past a lump or of a freed
// block are reported. The guard is part of each block's size there.
#if defined(__SANITIZE_ADDRESS__)
#define QEL_ZONE_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_ZONE_POISON 1
#endif
#endif
#ifdef QEL_ZONE_POISON
constexpr int32_t ZONE_GUARD = 16;
#else
constexpr int32_t ZONE_GUARD = 0;
#endif

struct ZoneBlock {
    int32_t    size;      // bytes including this header; a multiple of 8
    void     **owner;     // the caller's pointer variable that holds the data address, or nullptr
    ZoneTag    tag;
    int32_t    id;        // ZONEID while allocated, 0 once freed
    ZoneBlock *next;      // circular list in address order, through the sentinel
    ZoneBlock *prev;
};

struct ZoneHeader {
    int32_t    size;      // whole zone in bytes, this header included
    ZoneBlock  sentinel;  // heads the block list; static, owned by the zone itself
    ZoneBlock *rover;     // where the next allocation search starts
};

// Set from the configuration: create a further zone instead of failing when
// the current one is full.
extern int32_t qel_prevent_zmalloc;

void  Z_Init();                                          // create a zone and make it current
void *Z_Malloc(int32_t size, ZoneTag tag, void *owner);  // owner: address of a pointer variable, or nullptr
void *Z_MallocStatic(int32_t size);                      // Z_Malloc(size, ZONE_STATIC, nullptr)
void  Z_Free(void *ptr);
void  Z_FreeTagRange(ZoneTag low, ZoneTag high);         // inclusive, current zone only
void  Z_ChangeTag(void *ptr, ZoneTag tag, const char *file, int line);
void  Z_CheckHeap();                                     // fatal at the first fault in the current zone

// For tests: drop every zone and start over with one zone of the given size in
// bytes (and the command-line flags read again).
void Z_InitForTest(int32_t bytes);
// For tests: the allocation call zones are taken from (nullptr restores malloc).
void Z_SetZoneAllocator(void *(*alloc)(size_t));
