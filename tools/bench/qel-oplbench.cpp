// Times the emulated OPL3 chip: the cost of one second of 18-voice music at the mixing rate, as a
// share of a second, beside the floor of the same chip generating silence in the same run.
//
// Usage: qel-oplbench [seconds] [rate]   (defaults 5 and 44100)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "opl3emu.h"

namespace {

void Play18Voices(OplEmuChip *chip)
{
    static const int modulator[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
    OPLEmu_SetRegister(chip, 0x105, 1);
    OPLEmu_SetRegister(chip, 0xBD, 0xC0);   // deep tremolo and vibrato
    for (int v = 0; v < 18; v++) {
        int bank = v >= 9 ? 0x100 : 0;
        int m = modulator[v % 9] + bank;
        for (int op : {m, m + 3}) {
            OPLEmu_SetRegister(chip, static_cast<uint16_t>(0x20 + op), 0xE1);   // tremolo, vibrato, sustain
            OPLEmu_SetRegister(chip, static_cast<uint16_t>(0x40 + op), 0x10);
            OPLEmu_SetRegister(chip, static_cast<uint16_t>(0x60 + op), 0xF4);
            OPLEmu_SetRegister(chip, static_cast<uint16_t>(0x80 + op), 0x44);
            OPLEmu_SetRegister(chip, static_cast<uint16_t>(0xE0 + op), static_cast<uint8_t>(v % 8));
        }
        int c = (v % 9) + bank;
        int fnum = 400 + 23 * v;
        OPLEmu_SetRegister(chip, static_cast<uint16_t>(0xC0 + c), 0x3C);   // both speakers, feedback
        OPLEmu_SetRegister(chip, static_cast<uint16_t>(0xA0 + c), static_cast<uint8_t>(fnum & 0xFF));
        OPLEmu_SetRegister(chip, static_cast<uint16_t>(0xB0 + c), static_cast<uint8_t>(0x20 | (4 << 2) | (fnum >> 8)));
    }
}

// Seconds of processor time to render the given seconds of audio.
double Render(OplEmuChip *chip, uint32_t rate, int seconds, long *checksum)
{
    std::vector<int16_t> buffer(static_cast<size_t>(rate) * 2);
    auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < seconds; s++) {
        OPLEmu_RenderFrames(chip, buffer.data(), rate);
        *checksum += buffer[static_cast<size_t>(s) % buffer.size()];
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    uint32_t rate = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 44100;
    if (seconds < 1 || rate < 8000 || rate > 192000) {
        std::fprintf(stderr, "usage: qel-oplbench [seconds >= 1] [rate 8000..192000]\n");
        return 1;
    }
    long checksum = 0;
    auto floorChip = std::make_unique<OplEmuChip>();
    OPLEmu_Init(floorChip.get(), rate);
    double floorTime = Render(floorChip.get(), rate, seconds, &checksum) / seconds;

    auto busy = std::make_unique<OplEmuChip>();
    OPLEmu_Init(busy.get(), rate);
    Play18Voices(busy.get());
    double busyTime = Render(busy.get(), rate, seconds, &checksum) / seconds;

    std::printf("OPL3 emulator, %u Hz output (%d native samples per second), %d s each\n", rate,
                OPLEMU_NATIVE_RATE, seconds);
    std::printf("  18 voices: %.2f %% of a second per second of music (%.0fx real time)\n", busyTime * 100,
                1.0 / busyTime);
    std::printf("  floor, silent chip: %.2f %% of a second (%.0fx real time)\n", floorTime * 100, 1.0 / floorTime);
    std::printf("  difference: %.2f %%   (checksum %ld)\n", (busyTime - floorTime) * 100, checksum);
    return 0;
}
