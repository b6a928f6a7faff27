// Opened WAD and lump files, read through one of two back ends: stdio
// streams (the default) or a private copy-on-write mapping ("-mmap").
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct WadFileClass;
struct PlatMapping;

struct WadFile {
    const WadFileClass *file_class;   // the back end that opened it
    uint8_t            *mapped;       // the whole file in memory, or nullptr
    uint32_t            length;       // bytes
    char               *path;         // private heap copy of the path it was opened with
    FILE               *stream;       // stdio back end
    int                 handle;       // mapping back end: the file descriptor, -1 otherwise
    PlatMapping        *mapping;      // mapping back end: the mapping object, or nullptr
};

// A back end's operations.
struct WadFileClass {
    WadFile *(*OpenFile)(const char *path);    // nullptr when it cannot be opened
    void     (*CloseFile)(WadFile *file);      // closes it and frees the record
    size_t   (*Read)(WadFile *file, uint32_t offset, void *buffer, size_t length);  // bytes read
};

extern const WadFileClass stdc_wad_file;   // W_Stdio_*
extern const WadFileClass mmap_wad_file;   // W_Win32_*: copy-on-write mapping, stdio-like reads

// Opens path with the mapping back end when "-mmap" is given (falling back to
// stdio), else with stdio; nullptr when neither opens it.
WadFile *W_OpenFile(const char *path);
void     W_CloseFile(WadFile *file);
size_t   W_Read(WadFile *file, uint32_t offset, void *buffer, size_t length);
