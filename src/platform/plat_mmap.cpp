/*
 * Reads regular files through plain descriptors and maps their first bytes into private, writable
 * memory. A descriptor from PLAT_OpenFileRead serves the reading calls and PLAT_CreateMapping
 * alike. The mapping borrows it, so it must stay open until PLAT_MapView has run; a view must be
 * unmapped while its PlatMapping still exists, because the length is kept there.
 */
#include "plat_mmap.h"

#include "plat_files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

struct PlatMapping {
    int    handle;
    size_t length;
};

int PLAT_OpenFileRead(const char *path)
{
    // Non-blocking only while opening: a FIFO or a device would otherwise
    // wait here for a writer or for the device.
    int fd = open(PLAT_NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    // Only regular files: a directory, FIFO or device is no data file.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int64_t PLAT_FileLength(int handle)
{
    struct stat st;
    if (fstat(handle, &st) != 0)
        return -1;
    return int64_t(st.st_size);
}

bool PLAT_SeekFile(int handle, int64_t offset)
{
    return offset >= 0 && lseek(handle, off_t(offset), SEEK_SET) == off_t(offset);
}

int64_t PLAT_ReadFile(int handle, void *buffer, size_t length)
{
    size_t done = 0;
    // read may return less than asked, so it is repeated; a result below length means the end of
    // the file.
    while (done < length) {
        ssize_t n = read(handle, static_cast<char *>(buffer) + done, length - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return int64_t(done);
}

void PLAT_CloseFile(int handle)
{
    if (handle >= 0)
        close(handle);
}

PlatMapping *PLAT_CreateMapping(int handle, size_t length)
{
    // mmap refuses a length of zero, so an empty file gets no mapping.
    if (handle < 0 || length == 0)
        return nullptr;
    PlatMapping *m = static_cast<PlatMapping *>(malloc(sizeof(PlatMapping)));
    if (!m)
        return nullptr;
    m->handle = handle;
    m->length = length;
    return m;
}

void *PLAT_MapView(PlatMapping *mapping)
{
    if (!mapping)
        return nullptr;
    // MAP_PRIVATE allows PROT_WRITE on a descriptor opened for reading only.
    void *p = mmap(nullptr, mapping->length, PROT_READ | PROT_WRITE, MAP_PRIVATE, mapping->handle, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void PLAT_UnmapView(PlatMapping *mapping, void *view)
{
    if (mapping && view)
        munmap(view, mapping->length);
}

void PLAT_CloseMapping(PlatMapping *mapping)
{
    // Leaves both the descriptor and the views open.
    free(mapping);
}
