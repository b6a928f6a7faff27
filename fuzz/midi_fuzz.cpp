// The MIDI file reader: the input as a file, every track's events walked as a
// player would walk them.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"

#include "midifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = FZ_WriteScratch("fuzz.mid", data, size);
    FZ_Try([&] {
        MidiFile *file = MIDI_LoadFile(path.c_str());
        if (file == nullptr)
            return;
        if (MIDI_TimeDivision(file) == 0)
            __builtin_trap();   // a player would divide by it
        uint32_t sum = 0;
        for (int32_t t = 0; t < file->numTracks; t++)
            for (int32_t e = 0; e < file->tracks[t].numEvents; e++) {
                const MidiEvent &ev = file->tracks[t].events[e];
                sum += ev.deltaTime;
                if (ev.eventType == MIDI_EVENT_META && ev.data.meta.length > 0)
                    sum += ev.data.meta.data[ev.data.meta.length - 1] + ev.data.meta.data[ev.data.meta.length];
                else if (ev.eventType == MIDI_EVENT_SYSEX && ev.data.sysex.length > 0)
                    sum += ev.data.sysex.data[ev.data.sysex.length - 1];
            }
        (void)sum;
        MIDI_FreeFile(file);
    });
    return 0;
}
