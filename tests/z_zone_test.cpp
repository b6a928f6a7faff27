/*
 * Exercises the zone allocator through its calls, its block headers and its printed messages. The
 * fixture gives each test a new 4096-byte zone with default options and no allocation hook, so
 * block positions and leftovers can be worked out to the byte. Fatal paths run inside EXPECT_EXIT
 * or EXPECT_DEATH, which execute the statement in a child process, so the test's own zone stays as
 * it was. Options are set before the zone is made, and hooks in the later tests replace the system
 * allocation to refuse or count requests.
 */
#include "z_zone.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "m_argv.h"

#ifdef QEL_ZONE_POISON
#include <sanitizer/asan_interface.h>
#endif

static void SetArgs(std::vector<const char *> extra) {
    std::vector<const char *> args = {"qel-vorn", "-nogui"};
    args.insert(args.end(), extra.begin(), extra.end());
    M_SetCommandLine((int32_t)args.size(), args.data());
}

// The block header lies directly before the data. HDR would be the wrong distance here: in a
// sanitizer build it also counts the guard, which sits behind the data.
static ZoneBlock *Header(void *p) {
    return (ZoneBlock *)p - 1;
}

// A fatal zone error must end the process with status 255; a crash by signal or another status
// fails the test even if the message matches.
static const auto FATAL = ::testing::ExitedWithCode(255);

// 4096 bytes: 56 of zone header, 4040 in the first free block.
constexpr int32_t ZONE_BYTES = 4096;
constexpr int32_t FREE_BYTES = ZONE_BYTES - (int32_t)sizeof(ZoneHeader);
// per-block overhead: the header, and the guard of a sanitizer build
constexpr int32_t HDR = (int32_t)sizeof(ZoneBlock) + ZONE_GUARD;

// A request that can be rounded is reported as the rounded size plus HDR, so asking for 8 bytes
// names 8 + HDR. One that cannot be rounded is reported as the raw argument.
static std::string FailedAllocation(int32_t bytes) {
    return "Z_Malloc: failed on allocation of " + std::to_string(bytes) + " bytes";
}

class Zone : public ::testing::Test {
protected:
    void SetUp() override {
        SetArgs({});
        qel_prevent_zmalloc = 0;
        Z_SetZoneAllocator(nullptr);
        Z_InitForTest(ZONE_BYTES);
    }
    void TearDown() override {
        qel_prevent_zmalloc = 0;
        Z_SetZoneAllocator(nullptr);
    }
};

TEST_F(Zone, BlocksTileTheZoneAndMergeWhenFreed) {
    char *a = (char *)Z_Malloc(100, ZONE_STATIC, nullptr);
    char *b = (char *)Z_Malloc(0, ZONE_LEVEL, nullptr);
    char *c = (char *)Z_Malloc(1, ZONE_LEVSPEC, nullptr);
    EXPECT_EQ((uintptr_t)a % 8, 0u);
    EXPECT_EQ(b - a, 104 + HDR);     // sizes round up to 8, plus the header
    EXPECT_EQ(c - b, HDR);           // a 0-byte request still takes a header
    EXPECT_EQ(Header(c)->size, 8 + HDR);
    EXPECT_EQ(Header(a)->id, ZONEID);

    // a has no free neighbour when it goes, c joins the free tail, and b then has free space on
    // both sides, so its one call must merge in both directions.
    Z_Free(a);
    Z_Free(c);
    Z_Free(b);                       // between two free blocks: one free block remains
    Z_CheckHeap();

    // the whole zone is one block again
    void *all = Z_Malloc(FREE_BYTES - HDR, ZONE_STATIC, nullptr);
    EXPECT_EQ(all, a);
    Z_CheckHeap();
}

TEST_F(Zone, SmallRemainderStaysInTheBlock) {
    // The rows sit on either side of the split limit. In the first, the 64 bytes left stay counted
    // in the block's size; in the second, the 72 left become a free block of their own.
    struct Case { int32_t request; int32_t block_size; } cases[] = {
        {FREE_BYTES - HDR - 64, FREE_BYTES},        // 64 left over: handed out whole
        {FREE_BYTES - HDR - 72, FREE_BYTES - 72},   // 72 left over: split
    };
    for (auto &c : cases) {
        Z_InitForTest(ZONE_BYTES);
        void *p = Z_Malloc(c.request, ZONE_STATIC, nullptr);
        EXPECT_EQ(Header(p)->size, c.block_size) << c.request;
        Z_CheckHeap();
    }
}

TEST_F(Zone, PurgesCacheBlocksTheSearchPasses) {
    void *p1 = nullptr, *p2 = nullptr, *lev = nullptr;
    Z_Malloc(500, ZONE_CACHE, &p1);
    Z_Malloc(500, ZONE_PURGELEVEL, &p2);
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    char *old1 = (char *)p1;
    // Takes off both blocks (500 rounds to 504) and this block's own header, so no free byte is
    // left and the next request must purge.
    Z_Malloc(FREE_BYTES - 2 * (500 + 4 + HDR) - HDR, ZONE_STATIC, nullptr);   // the rest

    // the search wraps to the first cache block and takes it
    void *q = Z_Malloc(400, ZONE_LEVEL, &lev);
    EXPECT_EQ(p1, nullptr);
    EXPECT_EQ(q, old1);
    EXPECT_EQ(lev, q);
    EXPECT_NE(p2, nullptr);          // not needed, so kept
    Z_CheckHeap();

    // a request larger than both purges the second and merges with the free tail
    Z_Free(q);
    EXPECT_EQ(lev, nullptr);
    // 900 rounds to 904, but the first freed area offers only 504 + HDR in all. Joined with p2's
    // block it comes to 1008 + 2 * HDR.
    void *r = Z_Malloc(900, ZONE_STATIC, nullptr);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(r, old1);
    Z_CheckHeap();
}

TEST_F(Zone, LevelAndStaticBlocksAreNeverPurged) {
    void *lev = Z_Malloc(1000, ZONE_LEVEL, nullptr);
    Z_Malloc(FREE_BYTES - 1000 - 2 * HDR, ZONE_STATIC, nullptr);
    EXPECT_EXIT(Z_Malloc(8, ZONE_STATIC, nullptr), FATAL, FailedAllocation(8 + HDR));
    Z_Free(lev);
    EXPECT_EQ(Z_Malloc(8, ZONE_STATIC, nullptr), lev);
}

TEST_F(Zone, FreeTagRangeFreesLevelBlocksOnly) {
    void *cached = nullptr;
    void *s = Z_Malloc(16, ZONE_STATIC, nullptr);
    void *l1 = Z_Malloc(16, ZONE_LEVEL, nullptr);
    void *sp = Z_Malloc(16, ZONE_LEVSPEC, nullptr);
    void *l2 = Z_Malloc(16, ZONE_LEVEL, nullptr);
    Z_Malloc(16, ZONE_CACHE, &cached);
    void *l3 = Z_Malloc(16, ZONE_LEVEL, nullptr);   // next to the free tail

    Z_FreeTagRange(ZONE_LEVEL, ZONE_LEVSPEC);
    // These headers may now lie inside a larger free block. Their ids must be cleared all the
    // same, because the id is how Z_Free recognises a stale pointer.
    for (void *p : {l1, sp, l2, l3})
        EXPECT_NE(Header(p)->id, ZONEID);
    EXPECT_EQ(Header(s)->id, ZONEID);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(Header(cached)->tag, ZONE_CACHE);
    Z_CheckHeap();
    // the three neighbours became one block
    EXPECT_EQ(Header(l1)->size, 3 * (16 + HDR));
}

TEST_F(Zone, ChangeTagMakesABlockPurgeable) {
    void *owned = nullptr;
    Z_Malloc(2000, ZONE_STATIC, &owned);
    Z_Malloc(FREE_BYTES - (2000 + HDR) - HDR, ZONE_STATIC, nullptr);   // the rest
    void *q = nullptr;
    EXPECT_EXIT(Z_Malloc(100, ZONE_STATIC, nullptr), FATAL, "Z_Malloc: failed");

    Z_ChangeTag(owned, ZONE_CACHE, "src/w_wad", 483);
    q = Z_Malloc(100, ZONE_STATIC, nullptr);
    EXPECT_EQ(owned, nullptr);
    EXPECT_NE(q, nullptr);
}

TEST_F(Zone, ChangeTagErrorsNameTheCaller) {
    void *plain = Z_Malloc(16, ZONE_STATIC, nullptr);
    EXPECT_EXIT(Z_ChangeTag(plain, ZONE_CACHE, "src/w_wad", 483), FATAL,
                "src/w_wad:483: Z_ChangeTag: an owner is required for purgable blocks");
    void *gone = Z_Malloc(16, ZONE_STATIC, nullptr);
    Z_Free(gone);
    EXPECT_EXIT(Z_ChangeTag(gone, ZONE_STATIC, "src/vorn/r_data", 282), FATAL,
                "src/vorn/r_data:282: Z_ChangeTag: block without a ZONEID!");
}

TEST_F(Zone, MisuseIsFatal) {
    void *p = Z_Malloc(16, ZONE_STATIC, nullptr);
    Z_Free(p);
    // The first free cleared the id, so the second call is caught by the id test. Null ends in the
    // same message, unlike free(), which ignores it.
    EXPECT_EXIT(Z_Free(p), FATAL, "Z_Free: freed a pointer without ZONEID");
    EXPECT_EXIT(Z_Free(nullptr), FATAL, "Z_Free: freed a pointer without ZONEID");
    EXPECT_EXIT(Z_Malloc(16, ZONE_CACHE, nullptr), FATAL,
                "Z_Malloc: an owner is required for purgable blocks");
    EXPECT_EXIT(Z_Malloc(FREE_BYTES, ZONE_STATIC, nullptr), FATAL, FailedAllocation(FREE_BYTES + HDR));
}

TEST_F(Zone, SizesThatCannotBeRoundedAreFatal) {
    qel_prevent_zmalloc = 1;   // must not be taken for "make another zone"
    // The sizes fail at different steps. INT32_MAX + 7 overflows while rounding; INT32_MAX - 7 is
    // a multiple of 8 but leaves no room for the header; INT32_MAX - HDR - 6 is the first size
    // whose total, 2147483641, would round past INT32_MAX. A rounded -1 would become 0 and pass
    // for an empty request, so negative sizes must be refused as they come.
    for (int32_t size : {INT32_MAX, INT32_MAX - 7, INT32_MAX - HDR - 6, -1, -8, INT32_MIN}) {
        EXPECT_EXIT(Z_Malloc(size, ZONE_STATIC, nullptr), FATAL, FailedAllocation(size)) << size;
    }
    Z_CheckHeap();
    // the largest size that still rounds is an ordinary request that does not fit
    qel_prevent_zmalloc = 0;
    EXPECT_EXIT(Z_Malloc(INT32_MAX - HDR - 7, ZONE_STATIC, nullptr), FATAL, FailedAllocation(2147483640));
}

TEST_F(Zone, HeapCheckFindsDamage) {
    // Each function breaks one rule and leaves the others intact, so the check has to reach its
    // own test. The damage happens in the test process, hence the new zone for each case.
    struct Case { const char *message; void (*damage)(ZoneBlock *first, ZoneBlock *second); } cases[] = {
        {"Z_CheckHeap: block size does not touch the next block",
         [](ZoneBlock *a, ZoneBlock *) { a->size += 8; }},
        {"Z_CheckHeap: next block doesn't have proper back link",
         [](ZoneBlock *a, ZoneBlock *b) { b->prev = a->prev; }},
        {"Z_CheckHeap: two consecutive free blocks",
         [](ZoneBlock *a, ZoneBlock *b) { a->tag = ZONE_FREE; b->tag = ZONE_FREE; }},
    };
    for (auto &c : cases) {
        Z_InitForTest(ZONE_BYTES);
        ZoneBlock *a = Header(Z_Malloc(32, ZONE_STATIC, nullptr));
        ZoneBlock *b = Header(Z_Malloc(32, ZONE_STATIC, nullptr));
        Z_CheckHeap();
        c.damage(a, b);
        EXPECT_EXIT(Z_CheckHeap(), FATAL, c.message);
    }
}

TEST_F(Zone, ZoneZeroClearsFreedData) {
    for (bool zero : {false, true}) {
        if (zero)
            SetArgs({"-ZoneZero"});
        Z_InitForTest(ZONE_BYTES);
        uint8_t *a = (uint8_t *)Z_Malloc(64, ZONE_STATIC, nullptr);
        // A block in use behind a, so that freeing a does not merge it into the free tail.
        Z_Malloc(64, ZONE_STATIC, nullptr);
        memset(a, 0xAB, 64);
        Z_Free(a);
#ifdef QEL_ZONE_POISON
        __asan_unpoison_memory_region(a, 64);   // the test looks at freed data on purpose
#endif
        int nonzero = 0;
        for (int i = 0; i < 64; i++)
            nonzero += a[i] != 0;
        EXPECT_EQ(nonzero, zero ? 0 : 64) << (zero ? "-zonezero" : "default");
    }
}

TEST_F(Zone, ZoneScanReportsDanglingPointers) {
    SetArgs({"-zonescan"});
    Z_InitForTest(ZONE_BYTES);
    void **holder = (void **)Z_Malloc(2 * sizeof(void *), ZONE_LEVEL, nullptr);
    char *target = (char *)Z_Malloc(32, ZONE_STATIC, nullptr);
    // An address inside the block, not its start, so the scan has to compare against the block's
    // whole range.
    holder[0] = target + 8;
    holder[1] = nullptr;
    testing::internal::CaptureStderr();
    Z_Free(target);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("has dangling pointer into freed block"), std::string::npos) << err;
    EXPECT_EQ(holder[0], target + 8);   // reported, not changed
}

// Allocation hooks: refuse everything above a limit in MiB.
static int32_t limit_mib;
static std::vector<int32_t> tried;
static void *LimitedAlloc(size_t size) {
    tried.push_back((int32_t)(size >> 20));
    return size <= ((size_t)limit_mib << 20) ? malloc(size) : nullptr;
}

TEST_F(Zone, InitTriesSmallerSizesDownToTheLeast) {
    // Without an option the first size is 16 MiB and each refusal takes 1 MiB off, so a limit of
    // 13 gives four attempts. A value given with -mb is the first size tried, and 0 or less
    // becomes 1.
    struct Case { std::vector<const char *> args; int32_t limit; std::vector<int32_t> tried; const char *log; } cases[] = {
        {{},            13, {16, 15, 14, 13}, " 13 MiB allocated for zone."},
        {{"-mb"},       16, {16},             " 16 MiB allocated for zone."},   // no value: ignored
        {{"-MB", "2"},  16, {2},              " 2 MiB allocated for zone."},
        {{"-mb", "0"},  16, {1},              " 1 MiB allocated for zone."},
        {{"-mb", "-5"}, 16, {1},              " 1 MiB allocated for zone."},
    };
    for (auto &c : cases) {
        SetArgs(c.args);
        Z_InitForTest(ZONE_BYTES);
        limit_mib = c.limit;
        tried.clear();
        Z_SetZoneAllocator(LimitedAlloc);
        testing::internal::CaptureStdout();
        Z_Init();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(tried, c.tried) << c.log;
        EXPECT_NE(out.find("  zone memory: "), std::string::npos) << out;
        EXPECT_NE(out.find(c.log), std::string::npos) << out;
        Z_SetZoneAllocator(nullptr);
        // the new zone is the current one and serves requests larger than the test zone
        EXPECT_NE(Z_Malloc(100000, ZONE_STATIC, nullptr), nullptr) << c.log;
        Z_CheckHeap();
    }
}

// Refuses the one expected size and exits with status 3 on another. Since FATAL wants 255, an
// attempt to step down to a smaller size fails the test.
static void *OnlyAllowed(size_t size) {
    if (size != ((size_t)limit_mib << 20)) {
        fprintf(stderr, "tried %zu\n", size);
        _exit(3);
    }
    return nullptr;
}

TEST_F(Zone, InitFailureNamesTheSize) {
    // A size named with -mb is tried once, without stepping down. 5000 is cut to 2047, the largest
    // count of MiB whose byte size fits in an int32_t. Without the option each step from 16 down
    // is refused, and the message names the last, 4.
    struct Case { std::vector<const char *> args; int32_t limit; void *(*alloc)(size_t); const char *message; } cases[] = {
        {{"-mb", "64"},   64,   OnlyAllowed,  "Unable to allocate 64 MiB of RAM for zone"},
        {{"-mb", "5000"}, 2047, OnlyAllowed,  "Unable to allocate 2047 MiB of RAM for zone"},
        {{},              0,    LimitedAlloc, "Unable to allocate 4 MiB of RAM for zone"},
    };
    for (auto &c : cases) {
        SetArgs(c.args);
        limit_mib = c.limit;
        Z_SetZoneAllocator(c.alloc);
        EXPECT_EXIT(Z_Init(), FATAL, c.message) << c.message;
    }
}

static int allocs;
// Prints the count because the calls under test happen in a child process, whose variables the
// test cannot read afterwards.
static void *CountingAlloc(size_t size) {
    fprintf(stderr, "alloc %d\n", ++allocs);
    return malloc(size);
}

TEST_F(Zone, FullZoneMakesAnotherWhenAllowed) {
    SetArgs({"-mb", "1"});
    Z_InitForTest(ZONE_BYTES);
    void *old_level = Z_Malloc(100, ZONE_LEVEL, nullptr);
    void *old_static = Z_Malloc(100, ZONE_STATIC, nullptr);
    EXPECT_EXIT(Z_Malloc(FREE_BYTES, ZONE_STATIC, nullptr), FATAL, "Z_Malloc: failed on allocation");

    // A nonzero value lets a full zone be followed by a new one; with 0 the same request ended the
    // process above.
    qel_prevent_zmalloc = 1;
    testing::internal::CaptureStdout();
    char *big = (char *)Z_Malloc(FREE_BYTES, ZONE_STATIC, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" 1 MiB allocated for zone."), std::string::npos) << out;
    EXPECT_TRUE(big < (char *)old_level || big > (char *)old_level + ZONE_BYTES);
    Z_CheckHeap();

    // older zones keep working for free and retag, but level set-up no longer sees them
    Z_FreeTagRange(ZONE_LEVEL, ZONE_LEVSPEC);
    EXPECT_EQ(Header(old_level)->id, ZONEID);
    Z_ChangeTag(old_static, ZONE_LEVEL, "test", 1);
    Z_Free(old_static);
    Z_Free(old_level);

    // a request no zone can hold: zones are made until five exist
    Z_InitForTest(ZONE_BYTES);
    allocs = 0;
    Z_SetZoneAllocator(CountingAlloc);
    testing::internal::CaptureStdout();   // keep the zone log lines out of the way
    // The test zone counts as the first of the five, so four zones of 1 MiB follow, none able to
    // hold 2 MiB, and the next attempt is fatal right after "alloc 4". The flag is still 1 from
    // above.
    EXPECT_EXIT(Z_Malloc(2 << 20, ZONE_STATIC, nullptr), FATAL,
                "alloc 4\nUnable to allocate 1 MiB of RAM for zone");
    testing::internal::GetCapturedStdout();
}

#ifdef QEL_ZONE_POISON
// ASan returns the first poisoned address in the range, or null. False therefore means that all n
// bytes are open, while true needs just one poisoned byte.
static bool Poisoned(const void *p, size_t n) {
    return __asan_region_is_poisoned(const_cast<void *>(p), n) != nullptr;
}

// Only the requested bytes may be touched; slack, guard and free space are
// reported, and the zone's own walks over its headers are not.
TEST_F(Zone, SanitizerSeesReadsPastABlockAndOfFreedBlocks) {
    char *odd = (char *)Z_Malloc(13, ZONE_STATIC, nullptr);
    char *even = (char *)Z_Malloc(16, ZONE_LEVEL, nullptr);
    void *cached = nullptr;
    Z_Malloc(24, ZONE_CACHE, &cached);
    EXPECT_FALSE(Poisoned(odd, 13));
    EXPECT_TRUE(Poisoned(odd + 13, 1));                 // slack
    EXPECT_FALSE(Poisoned(even, 16));
    EXPECT_TRUE(Poisoned(even + 16, ZONE_GUARD));       // guard: no slack to catch it
    EXPECT_TRUE(Poisoned((char *)cached + 24, 1));

    // The read goes through a volatile pointer because the compiler could otherwise drop it, its
    // value being unused.
    volatile char *past = even;
    EXPECT_DEATH((void)past[16], "use-after-poison");
    Z_Free(odd);
    volatile char *freed = odd;
    EXPECT_DEATH((void)freed[0], "use-after-poison");

    Z_FreeTagRange(ZONE_LEVEL, ZONE_LEVSPEC);
    Z_CheckHeap();
    EXPECT_TRUE(Poisoned(even, 16));
    char *cache_data = (char *)cached;
    Z_FreeTagRange(ZONE_PURGELEVEL, ZONE_CACHE);
    EXPECT_EQ(cached, nullptr);
    EXPECT_TRUE(Poisoned(cache_data, 1));
    // the zone is one block again, open in full once handed out
    char *big = (char *)Z_Malloc(FREE_BYTES - HDR, ZONE_STATIC, nullptr);
    EXPECT_FALSE(Poisoned(big, FREE_BYTES - HDR));
    Z_Free(big);
    EXPECT_TRUE(Poisoned(big, 1));
    EXPECT_TRUE(Poisoned(big + 200, 1));
    Z_CheckHeap();
}
#endif
