// PC-speaker sound module.
#include "i_pcsound.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>

#include <SDL.h>

#include "deh_str.h"
#include "i_sound.h"
#include "m_misc.h"
#include "pcsound.h"
#include "s_sound.h"
#include "w_wad.h"
#include "z_zone.h"

// Plays one speaker effect at a time by handing out its tones one by one on request. PlaySfx
// caches a lump, checks its header and points the shared state at the first tone;
// I_PCS_ToneCallback then takes a tone per call until the count reaches zero. The two can run on
// different threads, so the current effect's state is touched only while the mutex is held. A
// finished or stopped effect keeps its lump cached until the next PlaySfx releases it.
static constexpr int32_t TONE_MS = 7;   // 1/140 second, as the timer ran

// Timer divisors by tone number; the speaker's clock runs at 1193181 Hz.
static const uint16_t divisors[128] = {
    0,    6818, 6628, 6449, 6279, 6087, 5906, 5736, 5575, 5423, 5279, 5120, 4971, 4830, 4697, 4554,
    4435, 4307, 4186, 4058, 3950, 3836, 3728, 3615, 3519, 3418, 3323, 3224, 3131, 3043, 2960, 2875,
    2794, 2711, 2633, 2560, 2485, 2415, 2348, 2281, 2213, 2153, 2089, 2032, 1975, 1918, 1864, 1810,
    1757, 1709, 1659, 1612, 1565, 1521, 1478, 1435, 1395, 1355, 1316, 1280, 1242, 1207, 1173, 1140,
    1107, 1075, 1045, 1015, 986,  959,  931,  905,  879,  854,  829,  806,  783,  760,  739,  718,
    697,  677,  658,  640,  621,  604,  586,  570,  553,  538,  522,  507,  493,  479,  465,  452,
    439,  427,  415,  403,  391,  380,  369,  359,  348,  339,  329,  319,  310,  302,  293,  285,
    276,  269,  261,  253,  246,  239,  232,  226,  219,  213,  207,  201,  195,  190,  184,  179,
};

// Effects the speaker never played.
static const char *const unplayed[] = {"posact", "bgact", "dmact", "dmpain", "popain", "sawidl"};

static bool           initialised;
static bool           useSfxPrefix;
static SDL_mutex     *lock;
static int32_t        currentLump = -1;
static const uint8_t *currentData;   // the cached lump, or null
static const uint8_t *nextTone;
static int32_t        tonesLeft;
// The channel number given to PlaySfx doubles as the handle, so StopSfx and SfxPlaying can tell a
// replaced effect from the current one.
static int32_t        currentHandle = -1;

static std::set<int32_t> damagedLumpsReported;

int32_t I_PCS_ToneFrequency(uint8_t tone)
{
    // The high bit is tested first because the table has just 128 entries. Tone 0 has divisor 0
    // and means silence; tone 1 gives 1193181 / 6818 = 175 Hz.
    if (tone & 0x80 || divisors[tone] == 0)
        return 0;
    return 1193181 / divisors[tone];
}

void I_PCS_ToneCallback(int32_t *duration, int32_t *frequency)
{
    *duration  = TONE_MS;
    *frequency = 0;
    // Without the lock the callback still reports a 7 ms silence, which also covers calls made
    // before InitSound has created the mutex.
    if (lock == nullptr || SDL_LockMutex(lock) != 0)
        return;
    if (currentData && tonesLeft > 0) {
        uint8_t tone = *nextTone++;
        --tonesLeft;
        *frequency = I_PCS_ToneFrequency(tone);
    }
    SDL_UnlockMutex(lock);
}

static int32_t InitSound(int32_t use_sfx_prefix)
{
    useSfxPrefix = use_sfx_prefix != 0;
    PCSound_SetSampleRate(snd_samplerate);
    initialised = PCSound_Init(I_PCS_ToneCallback) != 0;
    // The mutex outlives ShutdownSound, so a second start reuses it.
    if (initialised && lock == nullptr)
        lock = SDL_CreateMutex();
    return initialised ? 1 : 0;
}

static void ShutdownSound()
{
    if (initialised)
        PCSound_Shutdown();
    initialised = false;
}

static int32_t SfxLumpNumber(SoundEffectInfo *effect)
{
    // links are not followed: every effect has its own speaker lump
    return I_LookupSfxLump(effect, "dp", useSfxPrefix);
}

static void Nothing() {}

static void NoChannelParams(int32_t, int32_t, int32_t) {}

// Under the lock.
static void ForgetCurrent()
{
    if (currentData)
        W_ReleaseLumpNum(currentLump);
    currentData = nullptr;
    currentLump = -1;
    tonesLeft   = 0;
}

static int32_t PlaySfx(SoundEffectInfo *effect, int32_t channel, int32_t, int32_t, int32_t)
{
    if (!initialised)
        return -1;
    for (const char *name : unplayed)
        if (strcmp(effect->name, name) == 0)
            return -1;
    if (I_SfxLumpMissing(effect, "PC speaker sound") || SDL_LockMutex(lock) != 0)
        return -1;

    // The old effect goes before the new lump is checked, so a damaged lump still silences
    // whatever was playing.
    ForgetCurrent();
    int32_t        lump   = effect->lumpNumber;
    const uint8_t *data   = static_cast<const uint8_t *>(W_CacheLumpNum(lump, ZONE_STATIC));
    int32_t        length = W_LumpLength(lump);
    int32_t        result = -1;
    if (length >= 4 && data[0] == 0 && data[1] == 0) {
        // The tone count is little-endian: bytes 0x2C 0x01 give 300 tones, which need a lump of at
        // least 304 bytes and last 2100 ms.
        int32_t tones = data[2] | (data[3] << 8);
        if (length >= tones + 4) {
            currentLump   = lump;
            currentData   = data;
            nextTone      = data + 4;
            tonesLeft     = tones;
            currentHandle = channel;
            result        = channel;
        }
    }
    if (result < 0) {
        W_ReleaseLumpNum(lump);
        // insert reports true just the first time, so a damaged lump is named once however often
        // it is requested.
        if (damagedLumpsReported.insert(lump).second)
            fprintf(stderr, "PC speaker sound '%s' is damaged and is not played\n",
                    M_EscapedText(effect->name).c_str());
    }
    SDL_UnlockMutex(lock);
    return result;
}

static void StopSfx(int32_t handle)
{
    if (!initialised || SDL_LockMutex(lock) != 0)
        return;
    // Clearing the count is enough to silence the callback; a handle from an effect since replaced
    // changes nothing.
    if (handle == currentHandle)
        tonesLeft = 0;
    SDL_UnlockMutex(lock);
}

static int32_t SfxPlaying(int32_t handle)
{
    if (!initialised || SDL_LockMutex(lock) != 0)
        return 0;
    int32_t playing = handle == currentHandle && currentData && tonesLeft > 0;
    SDL_UnlockMutex(lock);
    return playing;
}

static const int32_t pcDevices[] = {1};

const SoundModule soundModulePcSpeaker = {
    pcDevices, int32_t(std::size(pcDevices)),
    InitSound, ShutdownSound, SfxLumpNumber, Nothing, NoChannelParams,
    PlaySfx, StopSfx, SfxPlaying, nullptr,
};
