// Zone memory: a next-fit allocator over one large region, with tags,
// owners and purging of cache blocks when the search passes over them.
#include "z_zone.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "i_system.h"
#include "m_argv.h"

#ifdef QEL_ZONE_POISON
#include <sanitizer/asan_interface.h>
// Slack may be zero bytes long, so both helpers accept a count of zero and do nothing.
static void Poison(void *p, int32_t n) { if (n > 0) __asan_poison_memory_region(p, (size_t)n); }
static void Unpoison(void *p, int32_t n) { if (n > 0) __asan_unpoison_memory_region(p, (size_t)n); }
static bool IsPoisoned(void *p, size_t n) { return __asan_region_is_poisoned(p, n) != nullptr; }
#else
// Without the sanitizer these do nothing, so the allocator calls them unconditionally;
// ScanForDangling then reads slack words as well.
static void Poison(void *, int32_t) {}
static void Unpoison(void *, int32_t) {}
static bool IsPoisoned(void *, size_t) { return false; }
#endif

int32_t qel_prevent_zmalloc = 0;

static_assert(sizeof(ZoneBlock) % 8 == 0, "block data must stay 8-aligned");
static_assert(sizeof(ZoneHeader) % 8 == 0, "the first block must be 8-aligned");
static_assert(ZONE_GUARD % 8 == 0, "the guard keeps blocks 8-aligned");

constexpr int32_t HEADER = (int32_t)sizeof(ZoneBlock);
constexpr int32_t MIN_FRAGMENT = 64;   // a remainder this small stays in the allocated block
// 2047 << 20 is 2146435072, which still fits an int32_t; 2048 << 20 would not.
constexpr int32_t MAX_ZONE_MIB = 2047; // zone sizes are signed 32-bit byte counts

static ZoneHeader *zone;               // the current (newest) zone
static ZoneHeader *zones[8];           // every zone made, so they stay reachable
static int32_t     numzones;
// Starts at 1 and reads 32 after the fifth zone, so Z_Init refuses a sixth and zones[] cannot fill
// up.
static int32_t     zone_counter = 1;   // doubles with each zone; more than 16 refuses
static bool        zero_on_free;
static bool        scan_on_free;
static void     *(*zone_alloc)(size_t) = malloc;

// Valid only for the exact address Z_Malloc returned; callers must check id against ZONEID before
// they trust the header.
static ZoneBlock *BlockOf(void *ptr) {
    return (ZoneBlock *)((char *)ptr - HEADER);
}

static void *DataOf(ZoneBlock *block) {
    return (char *)block + HEADER;
}

// Lays out a zone of bytes (a multiple of 8) as one free block; nullptr when
// the memory is refused.
static ZoneHeader *CreateZone(int32_t bytes) {
    ZoneHeader *z = (ZoneHeader *)zone_alloc((size_t)bytes);
    if (z == nullptr)
        return nullptr;
    ZoneBlock *block = (ZoneBlock *)((char *)z + sizeof(ZoneHeader));
    z->size = bytes;
    z->sentinel.size = 0;
    // A static tag keeps Z_Free from merging blocks across the ends of the zone, and lets a search
    // step through the sentinel like a block in use.
    z->sentinel.tag = ZONE_STATIC;
    z->sentinel.owner = (void **)z;   // never taken for a free or purgeable block
    z->sentinel.id = 0;
    z->sentinel.next = block;
    z->sentinel.prev = block;
    block->size = bytes - (int32_t)sizeof(ZoneHeader);
    block->owner = nullptr;
    block->tag = ZONE_FREE;
    block->id = 0;
    block->next = &z->sentinel;
    block->prev = &z->sentinel;
    // Only the data is marked off-limits: list walks and merges read the headers of free blocks
    // too.
    Poison(DataOf(block), block->size - HEADER);
    z->rover = block;
    if (numzones < (int32_t)(sizeof(zones) / sizeof(zones[0])))
        zones[numzones++] = z;
    zone_counter *= 2;
    zone = z;
    return z;
}

static void ReadFlags() {
    zero_on_free = M_HasArg("-zonezero");
    scan_on_free = M_HasArg("-zonescan");
}

void Z_Init() {
    int32_t wanted = 16, smallest = 4;
    int32_t arg = M_FindArgWithValues("-mb", 1);
    // With -mb the wanted and the smallest size are equal, so exactly that size is tried once.
    // Without it the loop below goes down from 16 MiB to 4, one MiB at a time, before giving up.
    if (arg > 0) {
        long mib = strtol(command_line.arguments[arg + 1], nullptr, 10);
        if (mib < 1)
            mib = 1;
        if (mib > MAX_ZONE_MIB)
            mib = MAX_ZONE_MIB;
        wanted = smallest = (int32_t)mib;
    }

    if (zone_counter > 16)
        I_Error("Unable to allocate %i MiB of RAM for zone", wanted);

    int32_t mib = wanted;
    ZoneHeader *z;
    while ((z = CreateZone(mib << 20)) == nullptr) {
        if (mib <= smallest)
            I_Error("Unable to allocate %i MiB of RAM for zone", mib);
        mib--;
    }
    printf("  zone memory: %p, %i MiB allocated for zone.\n", (void *)z, mib);

    ReadFlags();
}

void Z_InitForTest(int32_t bytes) {
    // The size is read from the zone's own header, so the marks must be lifted before the memory
    // is freed.
    for (int32_t i = 0; i < numzones; i++) {
        Unpoison(zones[i], zones[i]->size);
        free(zones[i]);
    }
    numzones = 0;
    zone = nullptr;
    zone_counter = 1;
    // Rounds down to a multiple of 8, e.g. 1003 to 1000, as CreateZone expects.
    bytes &= ~7;
    if (bytes < (int32_t)sizeof(ZoneHeader) + HEADER)
        I_Error("Z_InitForTest: a zone of %i bytes holds no block", bytes);
    if (CreateZone(bytes) == nullptr)
        I_Error("Z_InitForTest: no memory for a zone of %i bytes", bytes);
    ReadFlags();
}

// Z_InitForTest hands zones back with free(), so a replacement must return memory that free()
// accepts.
void Z_SetZoneAllocator(void *(*alloc)(size_t)) {
    zone_alloc = alloc != nullptr ? alloc : malloc;
}

// Reports every word of a static or level block that points into the block
// just freed.
static void ScanForDangling(ZoneBlock *freed) {
    // Runs before the block is merged with its neighbours, so its size still spans just what was
    // freed. The block already carries the free tag and is skipped by the walk.
    uintptr_t low = (uintptr_t)DataOf(freed);
    uintptr_t high = (uintptr_t)freed + (uintptr_t)freed->size;
    for (ZoneBlock *b = zone->sentinel.next; b != &zone->sentinel; b = b->next) {
        if (b->tag != ZONE_STATIC && b->tag != ZONE_LEVEL && b->tag != ZONE_LEVSPEC)
            continue;
        char *data = (char *)DataOf(b);
        size_t words = (size_t)(b->size - HEADER) / sizeof(uintptr_t);
        for (size_t i = 0; i < words; i++) {
            if (IsPoisoned(data + i * sizeof(uintptr_t), sizeof(uintptr_t)))
                continue;   // slack or guard: never written by the block's user
            uintptr_t value;
            memcpy(&value, data + i * sizeof(uintptr_t), sizeof(value));
            if (value >= low && value <= high)
                fprintf(stderr, "%p has dangling pointer into freed block %p (%p -> %p)\n",
                        (void *)data, DataOf(freed), (void *)(data + i * sizeof(uintptr_t)), (void *)value);
        }
    }
}

void Z_Free(void *ptr) {
    if (ptr == nullptr)
        I_Error("Z_Free: freed a pointer without ZONEID");
    ZoneBlock *block = BlockOf(ptr);
    if (block->id != ZONEID)
        I_Error("Z_Free: freed a pointer without ZONEID");

    // Writes through the stored address, so an owner variable must stay valid for as long as its
    // block is allocated. Clearing it before the scan also keeps the owner itself from being
    // reported as dangling.
    if (block->tag != ZONE_FREE && block->owner != nullptr)
        *block->owner = nullptr;
    block->owner = nullptr;
    block->tag = ZONE_FREE;
    // A second Z_Free of the same pointer then fails the ZONEID check, as long as the old header
    // has not been overwritten.
    block->id = 0;

    if (zero_on_free) {
        // The slack behind the requested bytes is still off-limits, and the memset covers it too.
        Unpoison(ptr, block->size - HEADER);
        memset(ptr, 0, (size_t)(block->size - HEADER));
    }
    Poison(ptr, block->size - HEADER);
    if (scan_on_free && zone != nullptr)
        ScanForDangling(block);

    // an absorbed header keeps its free tag and links, so a walk that already
    // stepped onto it passes through it; headers are never poisoned for that
    ZoneBlock *other = block->prev;
    // No two free blocks are neighbours before the call, so one merge backwards and one forwards
    // restore that rule. Freeing 256 bytes between free blocks of 128 and 64 leaves a single block
    // of 448. The rover must leave an absorbed header, or the next search would start inside free
    // space.
    if (other->tag == ZONE_FREE) {
        other->size += block->size;
        other->next = block->next;
        other->next->prev = other;
        if (zone != nullptr && zone->rover == block)
            zone->rover = other;
        block = other;
    }
    other = block->next;
    if (other->tag == ZONE_FREE) {
        block->size += other->size;
        block->next = other->next;
        block->next->prev = block;
        if (zone != nullptr && zone->rover == other)
            zone->rover = block;
    }
}

void *Z_Malloc(int32_t size, ZoneTag tag, void *owner) {
    // a size whose rounding would overflow can never be satisfied; refuse it
    // before it wraps into a small block
    if (size < 0 || size > INT32_MAX - 7 - HEADER - ZONE_GUARD)
        I_Error("Z_Malloc: failed on allocation of %i bytes", size);
    if (zone == nullptr)
        I_Error("Z_Malloc: no zone for an allocation of %i bytes", size);
    int32_t requested = size;
    // With 8-byte pointers the header takes 40 bytes, so a request for 20 becomes 24 + 40 = 64, or
    // 80 with the guard.
    size = ((size + 7) & ~7) + HEADER + ZONE_GUARD;

    ZoneBlock *base = zone->rover;
    // Starting one block earlier lets the search use the whole free run around the rover.
    if (base->prev->tag == ZONE_FREE)
        base = base->prev;
    ZoneBlock *rover = base;
    ZoneBlock *start = base->prev;

    // base is the candidate and rover looks ahead of it. Purgeable blocks behind base are freed
    // and merge into it until it is large enough; a block in use restarts the run after itself.
    // For 320 bytes in all, a free block of 96 followed by a cached one of 256 becomes 352 and is
    // taken. Purging clears owner pointers, so any allocation may take away data tagged 7 or
    // above.
    while (base->tag != ZONE_FREE || base->size < size) {
        if (rover == start) {
            if (!qel_prevent_zmalloc)
                I_Error("Z_Malloc: failed on allocation of %i bytes", size);
            // The new zone becomes current and the search starts over in it. Blocks in the older
            // zone stay valid and can still be freed one by one, but Z_FreeTagRange and
            // Z_CheckHeap no longer reach them.
            Z_Init();
            base = rover = zone->rover;
            start = base->prev;
        }
        if (rover->tag == ZONE_FREE) {
            rover = rover->next;
        } else if (rover->tag >= ZONE_PURGELEVEL) {
            // The free may merge blocks, so base is found again through its predecessor.
            ZoneBlock *pred = base->prev;
            Z_Free(DataOf(rover));
            base = pred->next;
            rover = base->next;
        } else {
            base = rover = rover->next;
        }
    }

    int32_t extra = base->size - size;
    // A remainder of 72 is split off; one of 64 stays in the block as slack.
    if (extra > MIN_FRAGMENT) {
        ZoneBlock *rest = (ZoneBlock *)((char *)base + size);
        // The new header lies in what was off-limits free data, so it must be opened before it is
        // written.
        Unpoison(rest, HEADER);
        rest->size = extra;
        rest->owner = nullptr;
        rest->tag = ZONE_FREE;
        rest->id = 0;   // so a stray pointer into free space is never taken for a block
        rest->prev = base;
        rest->next = base->next;
        rest->next->prev = rest;
        base->next = rest;
        base->size = size;
    }

    if (owner == nullptr && tag >= ZONE_PURGELEVEL)
        I_Error("Z_Malloc: an owner is required for purgable blocks");

    void *data = DataOf(base);
    base->owner = (void **)owner;
    base->tag = tag;
    if (owner != nullptr)
        *(void **)owner = data;
    // Next fit: the following search begins behind this block. This may be the sentinel, which the
    // search passes over.
    zone->rover = base->next;
    base->id = ZONEID;
    Unpoison(data, requested);
    // For 20 bytes under the sanitizer the block is 80 long: 40 of header, 20 open, and the last
    // 20 (4 of rounding, 16 of guard) closed.
    Poison((char *)data + requested, base->size - HEADER - requested);
    return data;
}

void *Z_MallocStatic(int32_t size) {
    return Z_Malloc(size, ZONE_STATIC, nullptr);
}

void Z_FreeTagRange(ZoneTag low, ZoneTag high) {
    if (zone == nullptr)
        return;
    ZoneBlock *next;
    for (ZoneBlock *b = zone->sentinel.next; b != &zone->sentinel; b = next) {
        // Taken before the free, which may merge b into its predecessor.
        next = b->next;
        // A range such as 1 to 8 includes the free tag, and passing a free block to Z_Free would
        // be fatal because its id is 0.
        if (b->tag != ZONE_FREE && b->tag >= low && b->tag <= high)
            Z_Free(DataOf(b));
    }
}

void Z_ChangeTag(void *ptr, ZoneTag tag, const char *file, int line) {
    ZoneBlock *block = ptr != nullptr ? BlockOf(ptr) : nullptr;
    if (block == nullptr || block->id != ZONEID)
        I_Error("%s:%i: Z_ChangeTag: block without a ZONEID!", file, line);
    if (tag >= ZONE_PURGELEVEL && block->owner == nullptr)
        I_Error("%s:%i: Z_ChangeTag: an owner is required for purgable blocks", file, line);
    // Nothing is freed here: a tag of 7 or above only lets a later Z_Malloc purge the block, and a
    // lower one protects it again.
    block->tag = tag;
}

void Z_CheckHeap() {
    if (zone == nullptr)
        return;
    ZoneBlock *sentinel = &zone->sentinel;
    // Stops at the last block, whose next is the sentinel at the zone's start and so does not
    // follow it in memory.
    for (ZoneBlock *b = sentinel->next; b->next != sentinel; b = b->next) {
        // compared as addresses: a damaged size must not lead outside the zone
        if ((uintptr_t)b + (uintptr_t)(intptr_t)b->size != (uintptr_t)b->next)
            I_Error("Z_CheckHeap: block size does not touch the next block\n");
        if (b->next->prev != b)
            I_Error("Z_CheckHeap: next block doesn't have proper back link\n");
        if (b->tag == ZONE_FREE && b->next->tag == ZONE_FREE)
            I_Error("Z_CheckHeap: two consecutive free blocks\n");
    }
}
