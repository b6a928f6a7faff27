// SDL_mixer sound effects module.
#include "i_sdlsound.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>

#include <SDL.h>
#include <SDL_mixer.h>
#include <samplerate.h>

#include "deh_str.h"
#include "i_sound.h"
#include "i_system.h"
#include "m_misc.h"
#include "s_sound.h"
#include "w_wad.h"
#include "z_zone.h"

// Settings bound to the configuration file.
int snd_maxslicetime_ms = 28;
// Limit in bytes of converted samples; 0 or less means no limit.
int snd_cachesize = 67108864;
// 0 selects ExpandWithSdl, 1 to 5 select ExpandWithSrc and its converter, and any other value ends
// in I_Error from InitSound.
int use_libsamplerate = 1;
float libsamplerate_scale = 0.65f;

static constexpr int32_t NUM_CHANNELS = 16;
static constexpr int32_t NORMAL_PITCH = 127;
static constexpr int32_t DS_HEADER    = 8;
static constexpr int32_t DS_PADDING   = 16;

// One converted effect; the sample bytes follow the record in the same block.
struct CachedSample {
    SoundEffectInfo *effect;
    Mix_Chunk        chunk;
    // Channels using the sample, plus a passing hold inside PlaySfx. Above 0 the mixer may be
    // reading the bytes, so EvictOldest passes the sample over.
    int32_t          lockCount;
    int32_t          pitch;
    CachedSample    *newer, *older;
};

// A doubly linked list in order of use: Lock moves a sample to the newest end, and eviction walks
// from the oldest.
static CachedSample *cacheOldest, *cacheNewest;
static int32_t       cacheBytes;
// A non-null entry owns one lock on its sample, which ReleaseChannel gives back.
static CachedSample *channelSamples[NUM_CHANNELS];

static int32_t  mixerFreq;
static int32_t  cacheFreq;   // the rate the cached samples were made for
static uint16_t mixerFormat;
static int32_t  mixerChannels;
static bool     useSfxPrefix;
static bool     initialised;
static bool     precached;
static bool     progressLineOpen;   // the precaching line waits for its end on standard output

// A warning goes on a line of its own, not inside the precaching line.
static void EndProgressLine()
{
    if (!progressLineOpen)
        return;
    printf("\n");
    fflush(stdout);
    progressLineOpen = false;
}

using Expander = bool (*)(SoundEffectInfo *effect, const uint8_t *samples, uint32_t rate, int32_t count);
// Chosen by InitSound. On success it must have left a sample of NORMAL_PITCH in the cache, because
// PlaySfx looks there for the result.
static Expander expander;

static std::set<int32_t> damagedLumpsReported;

//
// The cache
//

static void Unlink(CachedSample *s)
{
    // A missing neighbour means the sample stands at that end of the list, so the end pointer
    // moves instead.
    if (s->older)
        s->older->newer = s->newer;
    else
        cacheOldest = s->newer;
    if (s->newer)
        s->newer->older = s->older;
    else
        cacheNewest = s->older;
    s->newer = s->older = nullptr;
}

static void AppendNewest(CachedSample *s)
{
    s->older = cacheNewest;
    s->newer = nullptr;
    if (cacheNewest)
        cacheNewest->newer = s;
    else
        cacheOldest = s;
    cacheNewest = s;
}

static void FreeSample(CachedSample *s)
{
    Unlink(s);
    // Takes off what AllocateSample added, so alen must not change while the sample is cached. The
    // record itself is not counted.
    cacheBytes -= int32_t(s->chunk.alen);
    free(s);
}

// Frees the oldest sample no channel holds; false when every one is held.
static bool EvictOldest()
{
    for (CachedSample *s = cacheOldest; s; s = s->newer)
        if (s->lockCount == 0) {
            FreeSample(s);
            return true;
        }
    return false;
}

static CachedSample *AllocateSample(SoundEffectInfo *effect, int32_t length)
{
    // Makes room before allocating. When all that remain are held by channels, the loop gives up
    // and the cache grows past its limit rather than refuse the sound.
    if (snd_cachesize > 0)
        while (int64_t(cacheBytes) + length > snd_cachesize)
            if (!EvictOldest())
                break;

    CachedSample *s;
    // Under memory shortage each failed try gives up one more unheld sample, until the block fits
    // or none is left.
    while ((s = static_cast<CachedSample *>(malloc(sizeof(CachedSample) + size_t(length)))) == nullptr)
        if (!EvictOldest())
            return nullptr;

    cacheBytes += length;
    s->effect          = effect;
    s->chunk.allocated = 1;
    // The bytes start right behind the record and are no heap block of their own; freeing the
    // record frees them too.
    s->chunk.abuf      = reinterpret_cast<Uint8 *>(s + 1);
    s->chunk.alen      = Uint32(length);
    // SDL_mixer's full volume; loudness is left to SetPanning alone.
    s->chunk.volume    = 128;
    // Not yet held, so the caller must Lock the sample before anything else is allocated, or it
    // may be evicted.
    s->lockCount       = 0;
    s->pitch           = NORMAL_PITCH;
    AppendNewest(s);
    return s;
}

static int16_t *Samples16(CachedSample *s)
{
    return reinterpret_cast<int16_t *>(s->chunk.abuf);
}

static CachedSample *FindSample(const SoundEffectInfo *effect, int32_t pitch)
{
    // A pitch other than NORMAL_PITCH is found only while a channel still holds such a copy,
    // because Unlock frees it with the last hold.
    for (CachedSample *s = cacheNewest; s; s = s->older)
        if (s->effect == effect && s->pitch == pitch)
            return s;
    return nullptr;
}

static void Lock(CachedSample *s)
{
    ++s->lockCount;
    Unlink(s);
    AppendNewest(s);
}

static void Unlock(CachedSample *s)
{
    if (s->lockCount <= 0)
        I_Error("Sound effect released more times than it was locked...");
    --s->lockCount;
    // Pitched copies go with their last user, while samples at normal pitch stay cached at a count
    // of 0 until evicted.
    if (s->pitch != NORMAL_PITCH && s->lockCount == 0)
        FreeSample(s);
}

// After the channel has been halted.
static void ReleaseChannel(int32_t channel)
{
    CachedSample *s = channelSamples[channel];
    if (s == nullptr)
        return;
    channelSamples[channel] = nullptr;
    Unlock(s);
}

static void HaltAndRelease(int32_t channel)
{
    // Halting comes first: releasing may free a pitched copy, which the mixer must no longer be
    // reading by then.
    Mix_HaltChannel(channel);
    ReleaseChannel(channel);
}

int32_t I_SDL_CacheBytes()
{
    return cacheBytes;
}

int32_t I_SDL_CachedSamples()
{
    int32_t n = 0;
    for (CachedSample *s = cacheOldest; s; s = s->newer)
        ++n;
    return n;
}

//
// Expanders: 8-bit mono at the lump's rate to 16-bit stereo at the mixer's
//

static bool PowerOfTwo(uint32_t v)
{
    // v & (v - 1) clears the lowest set bit: 4 & 3 is 0, but 6 & 5 leaves 4.
    return v != 0 && (v & (v - 1)) == 0;
}

static bool ExpandWithSdl(SoundEffectInfo *effect, const uint8_t *samples, uint32_t rate, int32_t count)
{
    // Frames at the mixer's rate, four bytes each: 11025 samples at 11025 Hz become 44100 frames,
    // or 176400 bytes, at 44100 Hz. The check below keeps the byte count within 32 bits.
    int64_t expanded = int64_t(count) * mixerFreq / rate;
    if (expanded > INT32_MAX / 4)
        return false;
    CachedSample *s = AllocateSample(effect, int32_t(expanded * 4));
    if (s == nullptr)
        return false;
    int32_t  frames = int32_t(expanded);
    int16_t *out    = Samples16(s);

    // SDL's converter is used only when the mixer's rate is the lump's times a power of two: 11025
    // to 44100 is 4 and qualifies, 11025 to 48000 leaves a remainder and goes to the loop below.
    if (uint32_t(mixerFreq) >= rate && mixerFreq % rate == 0 && PowerOfTwo(uint32_t(mixerFreq) / rate)) {
        SDL_AudioCVT cvt;
        if (SDL_BuildAudioCVT(&cvt, AUDIO_U8, 1, int(rate), mixerFormat, Uint8(mixerChannels), mixerFreq) > 0) {
            cvt.len = count;
            // SDL converts in place, so the buffer needs room for the largest intermediate result,
            // len_mult times the input.
            cvt.buf = static_cast<Uint8 *>(malloc(size_t(count) * size_t(cvt.len_mult)));
            if (cvt.buf == nullptr)
                return false;
            memcpy(cvt.buf, samples, size_t(count));
            SDL_ConvertAudio(&cvt);
            // SDL's output length may differ from the one computed above: a surplus is cut off,
            // and a shortfall is filled with zeros, which are silence in signed samples.
            uint32_t copy = uint32_t(cvt.len_cvt) < s->chunk.alen ? uint32_t(cvt.len_cvt) : s->chunk.alen;
            memcpy(s->chunk.abuf, cvt.buf, copy);
            memset(s->chunk.abuf + copy, 0, s->chunk.alen - copy);
            free(cvt.buf);
            return true;
        }
    }

    // by hand: nearest sample in 8.8 fixed point
    if (frames > 0) {
        // 11025 samples over 48000 frames give a step of 58, so frame 5 stands at 290 and reads
        // sample 290 >> 8 = 1. The 64-bit product keeps long sounds from overflowing.
        uint32_t step = uint32_t(uint64_t(count) * 256 / uint64_t(frames));
        uint32_t pos  = 0;
        for (int32_t i = 0; i < frames; ++i) {
            uint32_t src = pos >> 8;
            if (src >= uint32_t(count))
                src = uint32_t(count) - 1;
            // Spreads 0..255 over the whole signed range: 0 becomes -32768 and 255 becomes 32767.
            int16_t v = int16_t(samples[src] * 257 - 32768);
            out[i * 2] = out[i * 2 + 1] = v;
            pos += step;
        }
    }

    // a low-pass filter takes the edge off the steps
    if (frames > 1) {
        float dt    = 1.0f / float(mixerFreq);
        // The time constant of a filter that cuts off at half the lump's rate. With 11025 Hz in
        // and 48000 Hz out, alpha is about 0.42, so each new value counts for 42 percent.
        float rc    = 1.0f / (3.14f * float(rate));
        float alpha = dt / (rc + dt);
        // Left and right alternate, so out[i - 2] is the same channel one frame earlier, already
        // filtered. The first frame has no predecessor and stays as it is.
        for (int32_t i = 2; i < frames * 2; ++i)
            out[i] = int16_t(alpha * out[i] + (1 - alpha) * out[i - 2]);
    }
    return true;
}

static bool ExpandWithSrc(SoundEffectInfo *effect, const uint8_t *samples, uint32_t rate, int32_t count)
{
    float *in = static_cast<float *>(malloc(sizeof(float) * size_t(count > 0 ? count : 1)));
    if (in == nullptr)
        return false;
    // libsamplerate takes floats: 0 becomes -1 and 255 becomes 1.
    for (int32_t i = 0; i < count; ++i)
        in[i] = float(samples[i]) / 127.5f - 1;

    double  ratio    = double(mixerFreq) / rate;
    // The expected output plus a quarter of a second at the mixer's rate as spare room.
    int64_t capacity = int64_t(count * ratio + mixerFreq / 4);
    float  *outbuf   = static_cast<float *>(malloc(sizeof(float) * size_t(capacity)));
    if (outbuf == nullptr) {
        free(in);
        return false;
    }

    SRC_DATA data{};
    data.data_in       = in;
    data.input_frames  = count;
    data.data_out      = outbuf;
    data.output_frames = long(capacity);
    data.src_ratio     = ratio;
    // libsamplerate numbers its converters from the best down, so setting 5 gives 0, the best sinc
    // converter, and setting 1 gives 4, linear interpolation. The last argument is the channel
    // count.
    src_simple(&data, 5 - use_libsamplerate, 1);

    long frames = data.output_frames_gen;
    CachedSample *s = AllocateSample(effect, int32_t(frames * 4));
    if (s == nullptr) {
        free(in);
        free(outbuf);
        return false;
    }
    int16_t *out     = Samples16(s);
    uint32_t clipped = 0;
    for (long i = 0; i < frames; ++i) {
        // Resampling can overshoot the input's peaks, so the scale leaves headroom: at 0.65 a
        // full-scale 1.0 becomes 21299. What still exceeds the range is clamped and counted.
        long v = lroundf(outbuf[i] * libsamplerate_scale * 32767.0f);
        if (v > 32767) {
            v = 32767;
            ++clipped;
        } else if (v < -32767) {
            v = -32767;
            ++clipped;
        }
        out[i * 2] = out[i * 2 + 1] = int16_t(v);
    }
    free(in);
    free(outbuf);
    if (clipped > 0) {
        EndProgressLine();
        // With four bytes a frame, clipped * 400 / alen is the percentage of frames: 441 of 44100
        // frames, 176400 bytes, give 1.00.
        fprintf(stderr, "Sound '%s': clipped %u samples (%0.2f %%)\n", M_EscapedText(effect->name).c_str(), clipped,
                double(clipped) * 400 / s->chunk.alen);
    }
    return true;
}

//
// Lumps
//

bool I_SDL_CheckEffectLump(const uint8_t *lump, int32_t size, uint32_t *rate, int32_t *count)
{
    // The size test comes first, so the header bytes can be read and size - DS_HEADER cannot go
    // negative further down.
    if (size < DS_HEADER || lump[0] != 3 || lump[1] != 0)
        return false;
    // The fields are little-endian: bytes 0x11 0x2B make 0x2B11, a rate of 11025.
    uint32_t r      = uint32_t(lump[2] | (lump[3] << 8));
    // This length includes the padding at both ends, 32 bytes together. The shortest one accepted,
    // 49, therefore leaves 17 playable samples.
    uint32_t length = uint32_t(lump[4] | (lump[5] << 8) | (lump[6] << 16) | (uint32_t(lump[7]) << 24));
    // a rate of 0 would be divided by
    if (length > uint32_t(size - DS_HEADER) || length <= 48 || r == 0)
        return false;
    *rate  = r;
    *count = int32_t(length) - 2 * DS_PADDING;
    return true;
}

static bool CacheSample(SoundEffectInfo *effect)
{
    int32_t        lump = effect->lumpNumber;
    // The lump is needed only during the conversion; the expanders copy out of it, so it is
    // released on success and failure alike.
    const uint8_t *data = static_cast<const uint8_t *>(W_CacheLumpNum(lump, ZONE_STATIC));
    uint32_t       rate;
    int32_t        count;
    bool           ok = false;
    if (I_SDL_CheckEffectLump(data, W_LumpLength(lump), &rate, &count)) {
        ok = expander(effect, data + DS_HEADER + DS_PADDING, rate, count);
    } else if (damagedLumpsReported.insert(lump).second) {
        EndProgressLine();
        fprintf(stderr, "Sound '%s' has a damaged header and is not played\n",
                M_EscapedText(effect->name).c_str());
    }
    W_ReleaseLumpNum(lump);
    return ok;
}

// A copy at another pitch: longer and lower below 127, shorter and higher above.
static CachedSample *PitchShift(CachedSample *source, int32_t pitch)
{
    uint32_t srclen = source->chunk.alen;
    // The factor is 2 - pitch / 127: 1 at 127 and about 1.5 at 64. Beyond 254 it is negative, the
    // check below returns null, and PlaySfx keeps the sample at normal pitch.
    int32_t  newlen = int32_t((1 + (1 - float(pitch) / 127)) * float(srclen));
    if (newlen % 2 == 0)
        ++newlen;
    if (newlen <= 0)
        return nullptr;
    // This may evict unheld samples, so the caller must hold a lock on the source.
    CachedSample *copy = AllocateSample(source->effect, newlen);
    if (copy == nullptr)
        return nullptr;
    copy->pitch = pitch;
    const int16_t *src = Samples16(source);
    int16_t       *dst = Samples16(copy);
    uint32_t       srcValues = srclen / 2;
    for (int32_t j = 0; j < newlen / 2; ++j) {
        uint32_t i = uint32_t(float(j) / float(newlen) * float(srclen));
        dst[j] = i < srcValues ? src[i] : 0;
    }
    return copy;
}

//
// Module operations
//

void I_SDL_PanningVolumes(int32_t volume, int32_t separation, int32_t *left, int32_t *right)
{
    // Separation 127 at volume 127 gives 127 on both sides; separation 254 gives 0 on the left and
    // 254 on the right.
    int32_t l = (254 - separation) * volume / 127;
    int32_t r = separation * volume / 127;
    *left  = l < 0 ? 0 : l > 255 ? 255 : l;
    *right = r < 0 ? 0 : r > 255 ? 255 : r;
}

static void SetPanning(int32_t channel, int32_t volume, int32_t separation)
{
    int32_t left, right;
    I_SDL_PanningVolumes(volume, separation, &left, &right);
    Mix_SetPanning(channel, Uint8(left), Uint8(right));
}

static int32_t ChunkSize(int32_t rate, int32_t ms)
{
    // The largest power of two that fits in the time slice: 44100 Hz and 28 ms make 1234 frames,
    // so 1024.
    int32_t slice = int32_t(int64_t(rate) * ms / 1000);
    int32_t size  = 1;
    while (size * 2 <= slice)
        size *= 2;
    return size;
}

void I_SDL_FlushCache()
{
    while (EvictOldest()) {
    }
}

static int32_t InitSound(int32_t use_sfx_prefix)
{
    useSfxPrefix = use_sfx_prefix != 0;
    // the device was closed with these still recorded: their plays are over
    for (int32_t i = 0; i < NUM_CHANNELS; ++i)
        ReleaseChannel(i);

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        fprintf(stderr, "Unable to set up sound.\n");
        return 0;
    }
    // Only the frequency may differ from the request. Format and channel count stay as asked, and
    // the expanders rely on that when they write 16-bit stereo themselves.
    if (Mix_OpenAudioDevice(snd_samplerate, AUDIO_S16SYS, 2, ChunkSize(snd_samplerate, snd_maxslicetime_ms), nullptr,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) < 0) {
        fprintf(stderr, "Error initialising SDL_mixer: %s\n", Mix_GetError());
        return 0;
    }

    expander = ExpandWithSdl;
    int frequency, channels;
    Mix_QuerySpec(&frequency, &mixerFormat, &channels);
    // samples made for another rate would play at the wrong pitch
    if (cacheFreq != frequency)
        I_SDL_FlushCache();
    cacheFreq     = frequency;
    mixerFreq     = frequency;
    mixerChannels = channels;

    if (use_libsamplerate != 0) {
        if (use_libsamplerate < 1 || use_libsamplerate > 5)
            I_Error("I_SDL_InitSound: Invalid value for use_libsamplerate: %i", use_libsamplerate);
        expander = ExpandWithSrc;
    }

    Mix_AllocateChannels(NUM_CHANNELS);
    SDL_PauseAudio(0);
    initialised = true;
    return 1;
}

static void ShutdownSound()
{
    if (!initialised)
        return;
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    initialised = false;
}

static int32_t LumpNumberFor(const SoundEffectInfo *effect)
{
    // a variant plays the sound of the effect it links to
    return I_LookupSfxLump(effect->link ? effect->link : effect, "ds", useSfxPrefix);
}

static int32_t SfxLumpNumber(SoundEffectInfo *effect)
{
    return LumpNumberFor(effect);
}

static void ReleaseFinished()
{
    for (int32_t i = 0; i < NUM_CHANNELS; ++i) {
        if (channelSamples[i] == nullptr)
            continue;
        // Once the device is closed, every recorded channel counts as finished.
        if (initialised && Mix_Playing(i))
            continue;
        HaltAndRelease(i);
    }
}

static bool ValidChannel(int32_t handle)
{
    return handle >= 0 && handle < NUM_CHANNELS;
}

static void SetChannelParams(int32_t handle, int32_t volume, int32_t separation)
{
    if (initialised && ValidChannel(handle))
        SetPanning(handle, volume, separation);
}

static int32_t PlaySfx(SoundEffectInfo *effect, int32_t channel, int32_t volume, int32_t separation, int32_t pitch)
{
    if (!initialised || !ValidChannel(channel) || I_SfxLumpMissing(effect, "Sound"))
        return -1;
    // Done even if the new sound then fails to load, so the channel's former sound ends in either
    // case.
    HaltAndRelease(channel);

    // The normal-pitch sample is needed for other pitches too, as the source for PitchShift.
    CachedSample *base = FindSample(effect, NORMAL_PITCH);
    if (base == nullptr) {
        if (!CacheSample(effect))
            return -1;
        base = FindSample(effect, NORMAL_PITCH);
        if (base == nullptr)
            return -1;
    }
    // Held from here on, so that allocating a pitched copy cannot evict its own source.
    Lock(base);

    CachedSample *play = base;
    if (pitch != NORMAL_PITCH) {
        CachedSample *copy = FindSample(effect, pitch);
        if (copy) {
            Lock(copy);
        } else if (snd_pitchshift) {
            copy = PitchShift(base, pitch);
            if (copy)
                Lock(copy);
        }
        if (copy) {
            // The copy holds its own lock by now. Without a copy the base stays locked and plays
            // at normal pitch.
            Unlock(base);
            play = copy;
        }
    }

    Mix_PlayChannel(channel, &play->chunk, 0);
    channelSamples[channel] = play;
    // SDL_mixer drops a channel's panning when its sound ends or is halted, so it is set again for
    // each play.
    SetPanning(channel, volume, separation);
    return channel;
}

static void StopSfx(int32_t handle)
{
    if (initialised && ValidChannel(handle))
        HaltAndRelease(handle);
}

static int32_t SfxPlaying(int32_t handle)
{
    if (!initialised || !ValidChannel(handle))
        return 0;
    return Mix_Playing(handle);
}

static void PrecacheSounds(SoundEffectInfo *effects, int32_t count)
{
    if (precached)
        return;
    // Never reset: after a restart that flushed the cache, PlaySfx converts each effect on first
    // use.
    precached = true;
    printf("I_SDL_PrecacheSounds: Precaching all sound effects - [");
    fflush(stdout);
    progressLineOpen = true;
    for (int32_t i = 0; i < count; ++i) {
        if (i % 6 == 0 && progressLineOpen) {
            printf(".");
            fflush(stdout);
        }
        // Stored for effects without a lump as well, since I_SfxLumpMissing tests this number.
        effects[i].lumpNumber = LumpNumberFor(&effects[i]);
        if (effects[i].lumpNumber != -1)
            CacheSample(&effects[i]);
    }
    // a warning has ended the line already
    if (progressLineOpen)
        printf("]\n");
    progressLineOpen = false;
}

static const int32_t sdlDevices[] = {3, 4, 5, 6, 7, 9};

const SoundModule soundModuleSdl = {
    sdlDevices, int32_t(std::size(sdlDevices)),
    InitSound, ShutdownSound, SfxLumpNumber, ReleaseFinished, SetChannelParams,
    PlaySfx, StopSfx, SfxPlaying, PrecacheSounds,
};
