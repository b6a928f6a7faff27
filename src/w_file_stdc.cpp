// The default WAD back end: a stdio stream per file.
#include <cstdlib>

#include "m_misc.h"
#include "plat_files.h"
#include "plat_mmap.h"
#include "w_file.h"
#include "z_zone.h"

static WadFile *W_Stdio_OpenFile(const char *path)
{
    // Regular files only, checked before anything reads: a directory, FIFO
    // or device is refused at once instead of blocking or failing later.
    int fd = PLAT_OpenFileRead(path);
    if (fd < 0)
        return nullptr;
    FILE *stream = fdopen(fd, "rb");
    if (!stream) {
        PLAT_CloseFile(fd);
        return nullptr;
    }
    WadFile *file = static_cast<WadFile *>(Z_MallocStatic(sizeof(WadFile)));
    file->file_class = &stdc_wad_file;
    file->mapped = nullptr;
    file->length = uint32_t(M_GetFileLength(stream));
    file->path = M_DuplicateString(path);
    file->stream = stream;
    file->handle = -1;
    file->mapping = nullptr;
    return file;
}

static void W_Stdio_CloseFile(WadFile *file)
{
    fclose(file->stream);
    free(file->path);
    Z_Free(file);
}

static size_t W_Stdio_Read(WadFile *file, uint32_t offset, void *buffer, size_t length)
{
    if (fseek(file->stream, long(offset), SEEK_SET) != 0)
        return 0;
    return fread(buffer, 1, length, file->stream);
}

const WadFileClass stdc_wad_file = {W_Stdio_OpenFile, W_Stdio_CloseFile, W_Stdio_Read};
