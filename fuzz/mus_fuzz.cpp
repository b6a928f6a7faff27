// The MUS score conversion: the input converted in memory and to a file, and
// what it wrote read back by the MIDI reader, which must take it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_common.h"

#include "midifile.h"
#include "mus2mid.h"
#include "z_zone.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Z_InitForTest(4 << 20);   // the memory streams live in the zone
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    const int32_t length = static_cast<int32_t>(size);
    FZ_Try([&] {
        MUS_ResetVelocities();
        uint8_t *midi = nullptr;
        int32_t midi_length = 0;
        const bool converted = MUS_ConvertToMidi(data, length, &midi, &midi_length);
        free(midi);
        MUS_ResetVelocities();
        const std::string path = FZ_ScratchDir() + "/fuzz.mid";
        remove(path.c_str());
        if (MUS_ConvertToMidiFile(data, length, path.c_str()) != converted)
            __builtin_trap();   // the two forms agree
        if (!converted)
            return;
        MidiFile *file = MIDI_LoadFile(path.c_str());
        if (file == nullptr)
            __builtin_trap();   // a converted score is a file the player reads
        MIDI_FreeFile(file);
    });
    return 0;
}
