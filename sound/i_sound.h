// Sound system dispatch: the sound and music modules are chosen by device
// number at start-up, and every front-end call goes to the chosen one, or does
// nothing when none answered.
#pragma once

#include <cstdint>

struct SoundEffectInfo;

// One way of playing sound effects.
struct SoundModule {
    const int32_t *devices;      // the device numbers it answers to
    int32_t        numDevices;
    int32_t (*Init)(int32_t use_sfx_prefix);   // non-zero on success
    void    (*Shutdown)();
    int32_t (*SfxLumpNumber)(SoundEffectInfo *effect);
    void    (*Tick)();
    void    (*SetChannelParams)(int32_t handle, int32_t volume, int32_t separation);
    int32_t (*PlaySfx)(SoundEffectInfo *effect, int32_t channel, int32_t volume, int32_t separation,
                       int32_t pitch);   // handle, -1 on failure
    void    (*StopSfx)(int32_t handle);
    int32_t (*SfxPlaying)(int32_t handle);
    void    (*PrecacheSounds)(SoundEffectInfo *effects, int32_t count);   // may be null
};

// One way of playing music.
struct MusicModule {
    const int32_t *devices;
    int32_t        numDevices;
    int32_t (*Init)();   // non-zero on success
    void    (*Shutdown)();
    void    (*SetVolume)(int32_t volume);   // 0..127
    void    (*Pause)();
    void    (*Resume)();
    void   *(*RegisterSong)(void *data, int32_t length);   // null on failure
    void    (*FreeSong)(void *handle);
    void    (*StartSong)(void *handle, int32_t looping);
    void    (*HaltSong)();
    int32_t (*IsPlaying)();
    void    (*Poll)();   // may be null
};

// Device numbers of "snd_sfxdevice" and "snd_musicdevice".
constexpr int32_t SND_NONE    = 0;
constexpr int32_t SND_PCSPEAKER = 1;
constexpr int32_t SND_ADLIB   = 2;
constexpr int32_t SND_SB      = 3;
constexpr int32_t SND_PAS     = 4;
constexpr int32_t SND_GUS     = 5;
constexpr int32_t SND_WAVEBLASTER = 6;
constexpr int32_t SND_SOUNDCANVAS = 7;
constexpr int32_t SND_GENMIDI = 8;
constexpr int32_t SND_AWE32   = 9;

void I_StartSoundSystem(int32_t use_sfx_prefix);
void I_MusicStartHook();   // does nothing
void I_CloseSoundModules();

// Effects, to the chosen sound module; nothing (or 0) without one.
void    I_UpdateSound();
void    I_SetChannelParams(int32_t handle, int32_t volume, int32_t separation);
int32_t I_PlaySfx(SoundEffectInfo *effect, int32_t channel, int32_t volume, int32_t separation, int32_t pitch);
void    I_StopSfx(int32_t handle);
int32_t I_SfxPlaying(int32_t handle);
int32_t I_SfxLumpNumber(SoundEffectInfo *effect);
void    I_PrecacheSounds(SoundEffectInfo *effects, int32_t count);

// Music: volume and registration to the chosen module, the rest to the module
// that registered the current song.
void    I_SetMusicVolume(int32_t volume);
void   *I_LoadSong(void *data, int32_t length);
void    I_PauseMusic();
void    I_ResumeMusic();
void    I_FreeSong(void *handle);
void    I_StartSong(void *handle, int32_t looping);
void    I_HaltSong();
int32_t I_MusicPlaying();

// The Timidity configuration written at start-up, or null; the music module
// deletes it once the mixer has read it.
const char *I_TimidityConfigPath();
void        I_ForgetTimidityConfig();   // deletes the file and forgets the path

// The instrument set the installed Timidity patches describe; used when the
// game data and the settings name none.
extern const char *I_InstalledTimidityConfig;

// An effect's lump: its name through the text replacement table, after the
// module's two-letter prefix when use_prefix is set; -1 when absent or when
// the game data gives the effect no name.
int32_t I_LookupSfxLump(const SoundEffectInfo *effect, const char *prefix, bool use_prefix);
// Whether the effect's lump was not found (a lump number below 0): such an
// effect is not played, which the first time for each effect and module is
// said on standard error as "<what> '<name>' has no lump and is not played".
bool I_SfxLumpMissing(const SoundEffectInfo *effect, const char *what);

// The modules chosen by the last I_StartSoundSystem, or null.
const SoundModule *I_ChosenSoundModule();
const MusicModule *I_ChosenMusicModule();

// For tests: replaces the module lists (null restores the built-in ones).
void I_SetModuleListsForTest(const SoundModule *const *sound, int32_t num_sound, const MusicModule *const *music,
                             int32_t num_music);

// Settings bound to the configuration file; defaults before it is read.
extern int         snd_musicdevice;    // 3
extern int         snd_sfxdevice;      // 3
extern int         snd_sbport;         // 544 (0x220), kept for the file only
extern int         snd_sbirq;          // 7, kept for the file only
extern int         snd_sbdma;          // 1, kept for the file only
extern int         snd_mport;          // 816 (0x330), kept for the file only
extern int         snd_samplerate;     // 44100
extern int         snd_pitchshift;     // -1
extern const char *timidity_cfg_path;  // ""
