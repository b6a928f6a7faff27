/*
 * Sends reads and closing to whichever back end opened the file.
 */
#include "w_file.h"

#include "m_argv.h"

WadFile *W_OpenFile(const char *path)
{
    if (M_HasArg("-mmap")) {
        WadFile *file = mmap_wad_file.OpenFile(path);
        // Non-null even if only the mapping failed; mapped is then null.
        if (file)
            return file;
    }
    return stdc_wad_file.OpenFile(path);
}

void W_CloseFile(WadFile *file)
{
    file->file_class->CloseFile(file);
}

size_t W_Read(WadFile *file, uint32_t offset, void *buffer, size_t length)
{
    // May return less than length.
    return file->file_class->Read(file, offset, buffer, length);
}
