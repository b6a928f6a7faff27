// Read-only file handles and private copy-on-write views of whole files:
// the stand-in for the Windows file and file-mapping calls of the mapping
// WAD back end.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatMapping;   // a mapping object over one open file

int     PLAT_OpenFileRead(const char *path);            // -1 on failure; existing regular files only, never blocks
int64_t PLAT_FileLength(int handle);                    // -1 on failure
bool    PLAT_SeekFile(int handle, int64_t offset);      // from the start; false on failure
int64_t PLAT_ReadFile(int handle, void *buffer, size_t length);   // bytes read, -1 on error
void    PLAT_CloseFile(int handle);

// A mapping object for the first length bytes of the file; nullptr when the
// file cannot be mapped (an empty file, for one).
PlatMapping *PLAT_CreateMapping(int handle, size_t length);
// A view of the whole mapping; writes go to private pages, never to the file.
void        *PLAT_MapView(PlatMapping *mapping);        // nullptr on failure
void         PLAT_UnmapView(PlatMapping *mapping, void *view);
void         PLAT_CloseMapping(PlatMapping *mapping);
