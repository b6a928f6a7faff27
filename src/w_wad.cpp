/*
 * Keeps the table of lumps from the added files, finds lumps by name and hands out their data.
 * W_AddWadFile checks a file's directory, allocates one block of records and appends pointers to
 * them to lump_table. Lookups use the hash when it is built and otherwise scan from the end, with
 * the same result. Data comes straight from a mapped file or from a zone block remembered in the
 * record. The hash holds table indexes and has numlumps buckets, so it must be dropped when the
 * table changes. One file given with '~' can be reread in its old place.
 */
#include "w_wad.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "i_system.h"
#include "m_misc.h"

// Holds pointers, so growing the table may move it while each record keeps its address. The zone
// relies on that, as it is given the address of a record's cache field.
LumpInfo **lump_table = nullptr;
int32_t    numlumps = 0;
int32_t    DiskActivityBytes = 0;
// Goes up at the start of each call that may change the table, even if the file then fails to
// open. A new value means that lump numbers taken earlier may be out of date.
uint32_t   W_LumpTableGeneration = 0;

// Chain heads, numlumps of them, in a static zone block; nullptr when absent.
static int32_t *lump_hash = nullptr;

// The '~' file: reread at every level set-up.
static char     *reload_name = nullptr;    // as given, with the '~'
static int32_t   reload_first = -1;        // where its lumps start in the table
static WadFile  *reload_file = nullptr;    // nullptr while it could not be opened
static LumpInfo *reload_lumps = nullptr;

// Every file added and its lump records, so they can be let go again.
struct AddedFile {
    WadFile  *wad;
    LumpInfo *lumps;
    int32_t   count;
};
static std::vector<AddedFile> added_files;

static const char tilde_error[] =
    "Prefixing a WAD filename with '~' indicates that the WAD should be reloaded\n"
    "on each level restart, for use by level authors for rapid development. You\n"
    "can only reload one WAD file, and it must be the last file in the -file list.";

static inline uint8_t UpperAscii(uint8_t c)
{
    return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c;
}

static int32_t GetLE32(const uint8_t *p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

static void DropLumpHash()
{
    if (lump_hash)
        Z_Free(lump_hash);
    lump_hash = nullptr;
}

static void GrowLumpTable(int32_t count)
{
    lump_table = static_cast<LumpInfo **>(I_Realloc(lump_table, size_t(count) * sizeof(LumpInfo *)));
}

static bool EndsWithWad(const char *path)
{
    size_t len = strlen(path);
    if (len < 3)
        return false;
    const char *e = path + len - 3;
    return UpperAscii(uint8_t(e[0])) == 'W' && UpperAscii(uint8_t(e[1])) == 'A' &&
           UpperAscii(uint8_t(e[2])) == 'D';
}

// A plain file: one lump covering it all, named after the file.
static void SingleLumpDirectory(WadFile *wad, const char *path, uint8_t entry[16])
{
    const char *base = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/')
            base = p + 1;

    // The result has the form of a WAD directory entry, so W_AddWadFile handles both kinds of file
    // alike: maps/demo1.lmp gets the name DEMO1.
    memset(entry, 0, 16);
    int n = 0;
    while (n < 8 && base[n] && base[n] != '.') {
        entry[8 + n] = UpperAscii(uint8_t(base[n]));
        n++;
    }
    if (n == 8 && base[8] && base[8] != '.')
        printf("Warning: Truncated '%s' lump name to '%.8s'.\n", base, reinterpret_cast<char *>(entry + 8));
    // position 0, size = the whole file
    uint32_t size = wad->length;
    // Low byte first, as GetLE32 reads it back: 300 bytes are stored as 44, 1, 0, 0. A length of
    // 2^31 or more comes back negative and is refused by the caller.
    for (int i = 0; i < 4; i++)
        entry[4 + i] = uint8_t(size >> (8 * i));
}

// A refused file is closed before the fatal error, which must not read its
// record any more: the message is made first.
[[noreturn]] static void RefuseWad(WadFile *wad, const char *fmt, ...)
{
    char message[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(message, sizeof(message), fmt, args);
    va_end(args);
    W_CloseFile(wad);
    I_Error("%s", message);
}

// Reads and checks the header and directory of a WAD; returns its entries
// in a static zone block and their count.
static uint8_t *ReadWadDirectory(WadFile *wad, const char *path, int32_t *count)
{
    const uint32_t length = wad->length;
    uint8_t header[12];
    if (length < 12 || W_Read(wad, 0, header, 12) != 12)
        RefuseWad(wad, "W_AddWadFile: '%s' is too short to hold a WAD header", path);
    if (memcmp(header, "IWAD", 4) != 0 && memcmp(header, "PWAD", 4) != 0)
        RefuseWad(wad, "Wad file %s doesn't have IWAD or PWAD id\n", path);
    // Both values come from the file and are checked before use. A 44-byte file has room for the
    // 12-byte header and 2 entries of 16 bytes, so a count of 3 is refused. The products are
    // formed in 64 bits because n * 16 could overflow 32.
    int32_t n = GetLE32(header + 4);
    int32_t offset = GetLE32(header + 8);
    // The directory must lie wholly inside the file; every size below then fits in 32 bits.
    if (n < 0 || int64_t(n) * 16 > int64_t(length) - 12 || int64_t(n) * 16 > INT32_MAX)
        RefuseWad(wad, "W_AddWadFile: '%s' has a damaged directory (%d lumps)", path, n);
    if (n > 0 && (offset < 0 || int64_t(offset) + int64_t(n) * 16 > int64_t(length)))
        RefuseWad(wad, "W_AddWadFile: '%s' has its directory past the end of the file "
                  "(offset %d, %d lumps, %u bytes)", path, offset, n, length);
    if (memcmp(header, "PWAD", 4) == 0 && n > 4046)
        printf("Warning: Vanilla limit for lumps in a WAD is 4046, PWAD %s has %d\n", path, n);

    uint8_t *dir = static_cast<uint8_t *>(Z_MallocStatic(n * 16));
    if (n > 0 && W_Read(wad, uint32_t(offset), dir, size_t(n) * 16) != size_t(n) * 16) {
        Z_Free(dir);
        RefuseWad(wad, "W_AddWadFile: could not read the directory of '%s'", path);
    }
    *count = n;
    return dir;
}

// A file that cannot be opened gives nullptr and leaves the table as it was; a damaged one is
// fatal. New lumps are appended in directory order, so a caller that noted numlumps beforehand
// knows where they start. The file and its records then belong to added_files.
WadFile *W_AddWadFile(const char *path)
{
    W_LumpTableGeneration++;
    bool tilde = path[0] == '~';
    if (tilde) {
        if (reload_name)
            I_Error("%s", tilde_error);
        // Name and place are stored before the file is opened, so they are there for the next
        // W_ReloadTildeWad even if the open fails.
        reload_name = M_DuplicateString(path);
        reload_first = numlumps;
        reload_file = nullptr;
        reload_lumps = nullptr;
        path++;
    }

    WadFile *wad = W_OpenFile(path);
    if (!wad) {
        // A '~' file that is missing now (being saved, say) is tried again at the next level.
        printf(" couldn't open %s\n", path);
        return nullptr;
    }

    uint8_t  single[16];
    uint8_t *dir;
    int32_t  n;
    if (!EndsWithWad(path)) {
        SingleLumpDirectory(wad, path, single);
        dir = single;
        n = 1;
    } else {
        dir = ReadWadDirectory(wad, path, &n);
    }

    // A lump past the end would only fail when read, after its whole size
    // was allocated; an empty one reads nothing wherever it points.
    for (int32_t i = 0; i < n; i++) {
        const uint8_t *e = dir + 16 * i;
        const int64_t position = GetLE32(e), size = GetLE32(e + 4);
        if (size < 0 || (size > 0 && (position < 0 || position + size > int64_t(wad->length)))) {
            // Copied out because dir is freed before the message is made. The array single is on
            // the stack and must not be freed.
            const std::string name = M_EscapedText(reinterpret_cast<const char *>(e + 8), 8);
            if (dir != single)
                Z_Free(dir);
            RefuseWad(wad, "W_AddWadFile: lump %d (%s) of '%s' lies outside the file "
                      "(position %lld, size %lld, file %u bytes)", i, name.c_str(), path,
                      (long long)position, (long long)size, wad->length);
        }
    }

    LumpInfo *lumps = nullptr;
    if (n > 0) {
        // The zero fill ends and pads names shorter than eight characters. A name of exactly eight
        // has no terminator, so it must be read with that limit.
        lumps = static_cast<LumpInfo *>(calloc(size_t(n), sizeof(LumpInfo)));
        if (!lumps) {
            W_CloseFile(wad);
            I_Error("Failed to allocate array for lumps from new file.");
        }
    }
    GrowLumpTable(numlumps + n);

    for (int32_t i = 0; i < n; i++) {
        const uint8_t *e = dir + 16 * i;
        LumpInfo *l = &lumps[i];
        l->wad = wad;
        l->cache = nullptr;
        l->position = GetLE32(e);
        l->size = GetLE32(e + 4);
        l->next = -1;
        for (int k = 0; k < 8 && e[8 + k]; k++)
            l->name[k] = char(e[8 + k]);
        lump_table[numlumps++] = l;
    }

    if (dir != single)
        Z_Free(dir);
    DropLumpHash();

    added_files.push_back({wad, lumps, n});
    // Only the '~' file itself is reloaded; files added after it keep their lumps.
    if (tilde) {
        reload_file = wad;
        reload_lumps = lumps;
    }
    return wad;
}

// first_lump must be the table length from before the file was added, and no entry below it may
// point to the file's records, because they are freed here. Cached blocks go first, while the
// records that own them still exist. If this was the '~' file its reload data is cleared too, so
// another one can be added.
void W_RemoveLastFile(int32_t first_lump)
{
    W_LumpTableGeneration++;
    if (added_files.empty())
        return;
    AddedFile last = added_files.back();
    added_files.pop_back();
    for (int32_t i = 0; i < last.count; i++)
        if (last.lumps[i].cache)
            Z_Free(last.lumps[i].cache);
    if (last.wad == reload_file) {
        free(reload_name);
        reload_name = nullptr;
        reload_first = -1;
        reload_file = nullptr;
        reload_lumps = nullptr;
    }
    if (first_lump < numlumps)
        numlumps = first_lump;
    W_CloseFile(last.wad);
    free(last.lumps);
    DropLumpHash();
}

// Must treat names as W_LumpNameEquals does, at most eight characters and ASCII case ignored, or
// equal names could land in different buckets. "a" and "A" both give 177636.
uint32_t W_NameHash8(const char *name)
{
    uint32_t h = 5381;
    for (int i = 0; i < 8 && name[i]; i++)
        h = (h << 5) ^ h ^ UpperAscii(uint8_t(name[i]));
    return h;
}

// Stops after eight characters, so a full-length name without terminator can be compared, and
// "ABCDEFGHX" equals "ABCDEFGH".
bool W_LumpNameEquals(const char *a, const char *b)
{
    for (int i = 0; i < 8; i++) {
        uint8_t ca = UpperAscii(uint8_t(a[i]));
        if (ca != UpperAscii(uint8_t(b[i])))
            return false;
        if (!ca)
            return true;
    }
    return true;
}

void W_BuildLumpHash()
{
    DropLumpHash();
    if (numlumps <= 0)
        return;
    lump_hash = static_cast<int32_t *>(Z_MallocStatic(numlumps * int32_t(sizeof(int32_t))));
    for (int32_t i = 0; i < numlumps; i++)
        lump_hash[i] = -1;
    // Each lump goes to the head of its chain. If lumps 0 and 2 share a name, the chain gives 2
    // before 0, so the later lump wins just as in the backward scan.
    for (int32_t i = 0; i < numlumps; i++) {
        uint32_t bucket = W_NameHash8(lump_table[i]->name) % uint32_t(numlumps);
        lump_table[i]->next = lump_hash[bucket];
        lump_hash[bucket] = i;
    }
}

int32_t W_LookupLump(const char *name)
{
    if (lump_hash) {
        for (int32_t i = lump_hash[W_NameHash8(name) % uint32_t(numlumps)]; i >= 0; i = lump_table[i]->next)
            if (W_LumpNameEquals(lump_table[i]->name, name))
                return i;
        return -1;
    }
    for (int32_t i = numlumps - 1; i >= 0; i--)
        if (W_LumpNameEquals(lump_table[i]->name, name))
            return i;
    return -1;
}

int32_t W_GetNumForName(const char *name)
{
    int32_t i = W_LookupLump(name);
    if (i < 0)
        I_Error("W_GetNumForName: %s not found!", M_EscapedText(name).c_str());
    return i;
}

int32_t W_CountLumpsNamed(const char *name)
{
    int32_t count = 0;
    for (int32_t i = 0; i < numlumps; i++)
        if (W_LumpNameEquals(lump_table[i]->name, name))
            count++;
    return count;
}

static inline bool OutOfRange(int32_t lump)
{
    // A negative number becomes a huge unsigned one: -1 turns into 4294967295 and fails the same
    // test.
    return uint32_t(lump) >= uint32_t(numlumps);
}

int32_t W_LumpLength(int32_t lump)
{
    if (OutOfRange(lump))
        I_Error("W_LumpLength: %i >= numlumps", lump);
    // callers count records by the size: none may see a negative one
    const LumpInfo *l = lump_table[lump];
    if (l->size < 0)
        I_Error("W_LumpLength: lump %i (%s) has a negative size (%i)", lump, M_EscapedText(l->name, 8).c_str(), l->size);
    return l->size;
}

// A lump whose extent leaves its file fails here, before any read or
// address is handed out.
static void CheckLumpExtent(int32_t lump)
{
    const LumpInfo *l = lump_table[lump];
    // A negative position or one past the end leaves nothing available. Position 90 with size 20
    // in a 100-byte file leaves 10 and is fatal, while an empty lump passes at any position.
    int64_t available = l->position < 0 ? 0 : int64_t(l->wad->length) - l->position;
    if (available < 0)
        available = 0;
    if (l->size < 0)
        I_Error("W_ReadLump: lump %i (%s) has a negative size (%i)", lump, M_EscapedText(l->name, 8).c_str(), l->size);
    if (available < l->size)
        I_Error("W_ReadLump: only read %i of %i on lump %i", int(available), l->size, lump);
}

void W_ReadLump(int32_t lump, void *buffer)
{
    if (OutOfRange(lump))
        I_Error("W_ReadLump: %i >= numlumps", lump);
    LumpInfo *l = lump_table[lump];
    DiskActivityBytes += l->size;
    CheckLumpExtent(lump);
    size_t got = W_Read(l->wad, uint32_t(l->position), buffer, size_t(l->size));
    if (got < size_t(l->size))
        I_Error("W_ReadLump: only read %i of %i on lump %i", int(got), l->size, lump);
}

// Mapped data is returned in place and tag has no effect on it. Otherwise a block already in
// memory is reused under the new tag, and only a lump without one is read.
void *W_CacheLumpNum(int32_t lump, ZoneTag tag)
{
    if (OutOfRange(lump))
        I_Error("W_CacheLumpNum: %i >= numlumps", lump);
    LumpInfo *l = lump_table[lump];
    if (l->wad->mapped) {
        CheckLumpExtent(lump);
        // An empty lump may claim any position; its address stays inside the mapping.
        uint32_t at = l->position < 0 ? 0 : uint32_t(l->position);
        return l->wad->mapped + (at < l->wad->length ? at : l->wad->length);
    }
    if (l->cache) {
        Z_ChangeTag(l->cache, tag, "src/w_wad", 432);
        return l->cache;
    }
    // Checked before the allocation, so a bad size is never asked of the zone. Z_Malloc gets the
    // address of the cache field and fills it in, which is why its result is not used.
    CheckLumpExtent(lump);
    Z_Malloc(l->size, tag, &l->cache);
    W_ReadLump(lump, l->cache);
    return l->cache;
}

void *W_CacheLumpName(const char *name, ZoneTag tag)
{
    return W_CacheLumpNum(W_GetNumForName(name), tag);
}

void W_ReleaseLumpNum(int32_t lump)
{
    if (OutOfRange(lump))
        I_Error("W_ReleaseLumpNum: %i >= numlumps", lump);
    LumpInfo *l = lump_table[lump];
    // Nothing to release for mapped data, or for a lump not in memory.
    if (l->wad->mapped || !l->cache)
        return;
    // The cache pointer is kept: until the zone takes the block back, W_CacheLumpNum can return it
    // without reading the file.
    Z_ChangeTag(l->cache, ZONE_CACHE, "src/w_wad", 483);
}

void W_ReleaseLumpName(const char *name)
{
    W_ReleaseLumpNum(W_GetNumForName(name));
}

// Takes the '~' file's lumps out, adds the file again under the same name and puts the lumps
// behind it back. It so keeps its place in the lookup order even if its number of lumps has
// changed, though the numbers of later lumps may shift.
void W_ReloadTildeWad()
{
    W_LumpTableGeneration++;
    if (!reload_name)
        return;

    // Take the '~' file's lumps out of the table; every other lump keeps its
    // record and its cached data, in order.
    int32_t at = -1;
    int32_t kept = 0;
    for (int32_t i = 0; i < numlumps; i++) {
        LumpInfo *l = lump_table[i];
        if (reload_file && l->wad == reload_file) {
            if (at < 0)
                at = kept;
            continue;
        }
        lump_table[kept++] = l;
    }
    // None of its lumps was in the table, for instance because the last open failed. The
    // remembered place is used instead, cut to the table's length.
    if (at < 0)
        at = reload_first < kept ? reload_first : kept;
    // W_AddWadFile writes from numlumps on and resizes the table to fit, so the lumps behind the
    // gap must be copied out first.
    std::vector<LumpInfo *> later(lump_table + at, lump_table + kept);
    numlumps = at;

    if (reload_file) {
        for (size_t k = 0; k < added_files.size(); k++) {
            if (added_files[k].wad != reload_file)
                continue;
            for (int32_t i = 0; i < added_files[k].count; i++)
                if (reload_lumps[i].cache)
                    Z_Free(reload_lumps[i].cache);
            added_files.erase(added_files.begin() + long(k));
            break;
        }
        W_CloseFile(reload_file);
        free(reload_lumps);
    }
    // reload_name must be cleared, or W_AddWadFile would refuse this as a second '~' file. It
    // makes its own copy, so this one is freed afterwards.
    char *name = reload_name;
    reload_name = nullptr;
    reload_first = -1;
    reload_file = nullptr;
    reload_lumps = nullptr;

    W_AddWadFile(name);
    free(name);

    GrowLumpTable(numlumps + int32_t(later.size()));
    for (LumpInfo *l : later)
        lump_table[numlumps++] = l;
    W_BuildLumpHash();
}

void W_DirectoryDigest(Sha1Digest digest)
{
    // The digest covers lump order, names, positions, sizes and which lumps share a file, but
    // neither lump contents nor paths. Files are numbered by first appearance in the table: lumps
    // from files X, Y, X feed 0, 1, 0.
    SHA1Context sha;
    SHA1_Init(&sha);
    std::vector<const WadFile *> files;
    for (int32_t i = 0; i < numlumps; i++) {
        const LumpInfo *l = lump_table[i];
        int len = 0;
        while (len < 8 && l->name[len])
            len++;
        const uint8_t zero = 0;
        SHA1_Update(&sha, l->name, size_t(len));
        // The zero byte marks where a name of varying length ends.
        SHA1_Update(&sha, &zero, 1);

        uint32_t index = 0;
        while (index < files.size() && files[index] != l->wad)
            index++;
        if (index == files.size())
            files.push_back(l->wad);
        SHA1_FeedInt32BE(&sha, index);
        SHA1_FeedInt32BE(&sha, uint32_t(l->position));
        SHA1_FeedInt32BE(&sha, uint32_t(l->size));
    }
    SHA1_Digest(&sha, digest);
}

// Follows the same order as W_RemoveLastFile for each file: cached blocks, then the file, then the
// records that own the blocks.
void W_ResetForTest()
{
    W_LumpTableGeneration++;
    for (AddedFile &f : added_files) {
        for (int32_t i = 0; i < f.count; i++)
            if (f.lumps[i].cache)
                Z_Free(f.lumps[i].cache);
        W_CloseFile(f.wad);
        free(f.lumps);
    }
    added_files.clear();
    DropLumpHash();
    free(lump_table);
    lump_table = nullptr;
    numlumps = 0;
    free(reload_name);
    reload_name = nullptr;
    reload_first = -1;
    reload_file = nullptr;
    reload_lumps = nullptr;
    DiskActivityBytes = 0;
}
