// The "-mmap" WAD back end: the whole file in a private copy-on-write
// mapping, so lump data is used in place and callers may scribble on it
// without touching the file. Reads still go through the file handle.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "i_system.h"
#include "m_misc.h"
#include "plat_mmap.h"
#include "w_file.h"
#include "z_zone.h"

static WadFile *W_Win32_OpenFile(const char *path)
{
    int handle = PLAT_OpenFileRead(path);
    if (handle < 0)
        return nullptr;
    int64_t length = PLAT_FileLength(handle);
    if (length < 0 || length > int64_t(UINT32_MAX))
        I_Error("W_Win32_OpenFile: Failed to read file length");

    WadFile *file = static_cast<WadFile *>(Z_MallocStatic(sizeof(WadFile)));
    file->file_class = &mmap_wad_file;
    file->mapped = nullptr;
    file->length = uint32_t(length);
    file->path = M_DuplicateString(path);
    file->stream = nullptr;
    file->handle = handle;
    file->mapping = PLAT_CreateMapping(handle, size_t(length));
    if (!file->mapping) {
        fprintf(stderr, "W_Win32_OpenFile: Unable to CreateFileMapping() for %s\n", path);
        return file;
    }
    file->mapped = static_cast<uint8_t *>(PLAT_MapView(file->mapping));
    if (!file->mapped)
        fprintf(stderr, "W_Win32_OpenFile: Unable to MapViewOfFile() for %s\n", path);
    return file;
}

static void W_Win32_CloseFile(WadFile *file)
{
    if (file->mapped)
        PLAT_UnmapView(file->mapping, file->mapped);
    if (file->mapping)
        PLAT_CloseMapping(file->mapping);
    PLAT_CloseFile(file->handle);
    free(file->path);
    Z_Free(file);
}

static size_t W_Win32_Read(WadFile *file, uint32_t offset, void *buffer, size_t length)
{
    if (!PLAT_SeekFile(file->handle, offset))
        I_Error("W_Win32_Read: Failed to set file pointer to %i", int(offset));
    int64_t n = PLAT_ReadFile(file->handle, buffer, length);
    if (n < 0)
        I_Error("W_Win32_Read: Error reading from file");
    return size_t(n);
}

const WadFileClass mmap_wad_file = {W_Win32_OpenFile, W_Win32_CloseFile, W_Win32_Read};
