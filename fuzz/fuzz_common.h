// Shared by the fuzz targets: a fatal error or a program exit of the game
// code becomes a thrown refusal, inputs go through a scratch file, and the
// project's IWAD is built once and loaded for the targets that need a game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "wad_writer.h"

// Thrown where the game would end the process; a clean refusal of bad input.
struct FuzzRefusal {
    char message[256];
};

// Set while an input runs: exit() then throws a refusal too (a refused
// response file ends the program that way).
extern bool fz_inside;

// Runs body with fz_inside set; a refusal ends it quietly.
template <typename Body>
void FZ_Try(Body body)
{
    fz_inside = true;
    try {
        body();
    } catch (const FuzzRefusal &) {
    }
    fz_inside = false;
}

// The scratch directory of this process.
const std::string &FZ_ScratchDir();

// Writes the input to name in the scratch directory; its path.
std::string FZ_WriteScratch(const char *name, const uint8_t *data, size_t size);

// A digest of the input's first bytes and its size, for targets whose input
// is a file and that pick a variant by it: the same input, the same variant.
uint32_t FZ_Digest(const uint8_t *data, size_t size);

// The project's IWAD, written to the scratch directory on the first call.
const std::string &FZ_ProjectIwad();

// A fresh game with the project's IWAD, the renderer's and the play's data loaded.
void FZ_StartGame();

// Before each input: the game as FZ_StartGame left it, the files added for
// the last input dropped; now and then a fresh start, to bound what refused
// inputs leave in the zone.
void FZ_NextInput();

// Adds a file after the IWAD for this input; false when it was refused.
bool FZ_AddFile(const std::string &path);

// The input written to name in the scratch directory and added after the
// IWAD, then body; a refused file or a refusal in body ends the input quietly.
template <typename Body>
void FZ_TryWithFile(const char *name, const uint8_t *data, size_t size, Body body)
{
    const std::string path = FZ_WriteScratch(name, data, size);
    FZ_Try([&] {
        if (FZ_AddFile(path))
            body();
    });
}

// The main screen drawn into a buffer of the fuzz code's own.
void FZ_UseScreen();

// A clock that only FZ_AdvanceClock and the game's sleeps move, for the
// network targets: their timers then run the same way on every run. Each
// call starts the game's clock at 0 again.
void FZ_UseFakeClock();
void FZ_AdvanceClock(uint32_t ms);

// The input of the server target, a stream of datagrams: each a head of
// four bytes {sender, milliseconds to wait before it, length (big-endian)}
// and its bytes; a length past the end takes what is left.
struct FuzzDatagram {
    int32_t        sender;
    uint32_t       wait_ms;
    const uint8_t *data;
    size_t         size;
};
constexpr int32_t FZ_SENDERS = 4;

// The next datagram of the stream, which moves on past it; false at its end.
bool FZ_NextDatagram(const uint8_t **stream, size_t *left, FuzzDatagram *datagram);
void FZ_AppendDatagram(Bytes &stream, int32_t sender, uint32_t wait_ms, const uint8_t *data, size_t size);
