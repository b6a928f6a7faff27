// Sound system dispatch and module selection.
#include "i_sound.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "deh_str.h"
#include "gusconf.h"
#include "i_oplmusic.h"
#include "i_pcsound.h"
#include "i_sdlmusic.h"
#include "i_sdlsound.h"
#include "i_winmusic.h"
#include "i_video.h"
#include "m_argv.h"
#include "m_misc.h"
#include "s_sound.h"
#include "w_wad.h"

// Settings bound to the configuration file.
int snd_musicdevice = 3;
int snd_sfxdevice = 3;
int snd_sbport = 544;
int snd_sbirq = 7;
int snd_sbdma = 1;
int snd_mport = 816;
int snd_samplerate = 44100;
// Tested only for being non-zero, so -1 means on.
int snd_pitchshift = -1;
const char *timidity_cfg_path = "";

const char *I_InstalledTimidityConfig = "/etc/timidity/freepats.cfg";

// In the order they are tried.
static const SoundModule *const builtinSoundModules[] = {
    &soundModuleSdl,
    &soundModulePcSpeaker,
};

// In the order they are tried.
static const MusicModule *const builtinMusicModules[] = {
    &musicModuleWin,
    &musicModuleSdl,
    &musicModuleOpl,
};

static const SoundModule *const *soundModules = builtinSoundModules;
static int32_t                   numSoundModules = int32_t(std::size(builtinSoundModules));
static const MusicModule *const *musicModules = builtinMusicModules;
static int32_t                   numMusicModules = int32_t(std::size(builtinMusicModules));

static const SoundModule *soundModule;        // chosen, or null
static const MusicModule *musicModule;        // chosen, or null
// Kept apart from musicModule because a song handle means something only to the module that
// returned it.
static const MusicModule *activeMusicModule;  // the one the current song was registered with

static char *timidityConfigPath;   // heap, while a generated configuration exists

void I_SetModuleListsForTest(const SoundModule *const *sound, int32_t num_sound, const MusicModule *const *music,
                             int32_t num_music)
{
    // A null list brings back the built-in one whatever count comes with it. The choices are
    // cleared without a Shutdown, so the modules in use must be closed beforehand.
    soundModules    = sound ? sound : builtinSoundModules;
    numSoundModules = sound ? num_sound : int32_t(std::size(builtinSoundModules));
    musicModules    = music ? music : builtinMusicModules;
    numMusicModules = music ? num_music : int32_t(std::size(builtinMusicModules));
    soundModule = nullptr;
    musicModule = activeMusicModule = nullptr;
}

const SoundModule *I_ChosenSoundModule() { return soundModule; }
const MusicModule *I_ChosenMusicModule() { return musicModule; }

int32_t I_LookupSfxLump(const SoundEffectInfo *effect, const char *prefix, bool use_prefix)
{
    // a row the IWAD names, on an IWAD without it (the hanging figure's sounds)
    if (effect->name[0] == '\0')
        return -1;
    // Room for the eight characters of a lump name and the terminator; a longer result is cut to
    // fit.
    char name[9];
    if (use_prefix)
        M_FormatBounded(name, sizeof(name), "%s%s", prefix, DEH_LookupString(effect->name));
    else
        M_CopyBounded(name, DEH_LookupString(effect->name), sizeof(name));
    return W_LookupLump(name);
}

bool I_SfxLumpMissing(const SoundEffectInfo *effect, const char *what)
{
    static std::set<std::pair<std::string, const SoundEffectInfo *>> reported;
    if (effect->lumpNumber >= 0)
        return false;
    // insert reports whether the pair is new, so an effect is named once for each value of what,
    // however often it is played.
    if (reported.insert({what, effect}).second) {
        // an unnamed row goes by its number
        std::string label = "'" + M_EscapedText(effect->name) + "'";
        // The bounds test matters because effect may come from another table, as in a test; the
        // difference is a row number only inside S_effects.
        if (effect->name[0] == '\0' && effect >= S_effects && effect < S_effects + NUM_SOUND_EFFECTS)
            label = std::to_string(effect - S_effects);
        fprintf(stderr, "%s %s has no lump and is not played\n", what, label.c_str());
    }
    return true;
}

static bool ListHolds(const int32_t *devices, int32_t count, int32_t device)
{
    for (int32_t i = 0; i < count; ++i)
        if (devices[i] == device)
            return true;
    return false;
}

const char *I_TimidityConfigPath()
{
    return timidityConfigPath;
}

void I_ForgetTimidityConfig()
{
    // Calling this without a file, or twice, does nothing.
    if (timidityConfigPath == nullptr)
        return;
    M_RemovePrivateTempFile(timidityConfigPath);
    timidityConfigPath = nullptr;
}

// "dir" and "source" lines that hand Timidity another configuration file.
static bool WriteSourceConfig(const char *path, const char *config)
{
    FILE *file = M_OpenFileUtf8(path, "w");
    if (file == nullptr)
        return false;
    std::string dir = config;
    // "/etc/timidity/freepats.cfg" gives "/etc/timidity", and a bare "my.cfg" gives ".". Timidity
    // can then find patches that the sourced file names relative to its own folder.
    size_t      cut = dir.find_last_of("/\\");
    dir = cut == std::string::npos ? std::string(".") : dir.substr(0, cut);
    fprintf(file, "dir %s\n", dir.c_str());
    fprintf(file, "source %s\n", config);
    // Buffered text may reach the disk only on closing, so a full disk can first show here.
    return fclose(file) == 0;
}

static bool FileReadable(const char *path)
{
    FILE *file = M_OpenFileUtf8(path, "r");
    if (file != nullptr)
        fclose(file);
    return file != nullptr;
}

static bool InstalledSetPresent()
{
    return M_PathExistsUtf8(I_InstalledTimidityConfig);
}

static void PrepareTimidityConfig()
{
    // In a folder of its own: a file of that name the user keeps in the
    // temporary folder is never written or removed.
    I_ForgetTimidityConfig();
    timidityConfigPath = M_PrivateTempFilePath("timidity.cfg");
    if (timidityConfigPath == nullptr)
        return;

    bool written = false;
    // For this device timidity_cfg_path is not consulted: the configuration comes from the game's
    // data, or else from the installed set.
    if (snd_musicdevice == SND_GUS) {
        written = GUS_WriteTimidityConfig(timidityConfigPath);
        // Without the game's own patches, the installed instrument set plays.
        if (!written && InstalledSetPresent())
            written = WriteSourceConfig(timidityConfigPath, I_InstalledTimidityConfig);
    } else {
        const char *source = timidity_cfg_path;
        // said here by its own name: the mixer would name the file written below
        if (source != nullptr && source[0] != '\0' && !FileReadable(source)) {
            fprintf(stderr, "Timidity configuration file \"%s\" cannot be read.\n", source);
            source = nullptr;
        }
        // Reached with no setting as well as with an unreadable one. If the installed set is
        // absent too, nothing is written and the mixer keeps its own defaults.
        if ((source == nullptr || source[0] == '\0') && InstalledSetPresent())
            source = I_InstalledTimidityConfig;
        if (source != nullptr && source[0] != '\0')
            written = WriteSourceConfig(timidityConfigPath, source);
    }

    if (written) {
        // the mixer's MIDI player then uses Timidity with this file
        setenv("TIMIDITY_CFG", timidityConfigPath, 1);
        setenv("SDL_MIXER_DISABLE_FLUIDSYNTH", "1", 1);
    } else {
        // Drops the path along with any partly written file, so that I_TimidityConfigPath returns
        // null.
        I_ForgetTimidityConfig();
    }
}

void I_StartSoundSystem(int32_t use_sfx_prefix)
{
    bool nosound = M_HasArg("-nosound");
    bool nosfx   = M_HasArg("-nosfx");
    bool nomusic = M_HasArg("-nomusic");

    // -nosfx and -nomusic together amount to -nosound. Returning here leaves both module pointers
    // as they were, null on a first start.
    if (nosound || screensaverMode || (nosfx && nomusic))
        return;

    // Must precede both loops below: SDL_mixer reads these environment variables when it sets up
    // its MIDI players, and the sound module may already open the mixer.
    if (!nomusic && (snd_musicdevice == SND_GUS || snd_musicdevice == SND_GENMIDI))
        PrepareTimidityConfig();

    if (!nosfx) {
        soundModule = nullptr;
        for (int32_t i = 0; i < numSoundModules; ++i) {
            const SoundModule *m = soundModules[i];
            // Init runs only for a module that lists the device. If it fails, the search goes on,
            // so a later module listing the same number can still take over.
            if (ListHolds(m->devices, m->numDevices, snd_sfxdevice) && m->Init(use_sfx_prefix)) {
                soundModule = m;
                break;
            }
        }
    }

    if (!nomusic) {
        musicModule = nullptr;
        for (int32_t i = 0; i < numMusicModules; ++i) {
            const MusicModule *m = musicModules[i];
            if (ListHolds(m->devices, m->numDevices, snd_musicdevice) && m->Init()) {
                musicModule = m;
                break;
            }
        }
    }
}

void I_MusicStartHook() {}

void I_CloseSoundModules()
{
    // The pointers stay set, so later calls still reach the modules, which must turn them away
    // themselves, as the SDL sound module does with its initialised flag.
    if (soundModule)
        soundModule->Shutdown();
    if (musicModule)
        musicModule->Shutdown();
}

static int32_t Clamp(int32_t v, int32_t low, int32_t high)
{
    return v < low ? low : v > high ? high : v;
}

void I_UpdateSound()
{
    if (soundModule)
        soundModule->Tick();
    // Goes to the module holding the song, and only if it has a Poll; Tick above is required of
    // every sound module.
    if (activeMusicModule && activeMusicModule->Poll)
        activeMusicModule->Poll();
}

void I_SetChannelParams(int32_t handle, int32_t volume, int32_t separation)
{
    // The clamped ranges are the ones I_SDL_PanningVolumes works with: 127 and 254 at most give
    // 254 a side, which fits the mixer's byte.
    if (soundModule)
        soundModule->SetChannelParams(handle, Clamp(volume, 0, 127), Clamp(separation, 0, 254));
}

int32_t I_PlaySfx(SoundEffectInfo *effect, int32_t channel, int32_t volume, int32_t separation, int32_t pitch)
{
    // 0 here, unlike the -1 of a module that failed to play.
    if (soundModule == nullptr)
        return 0;
    return soundModule->PlaySfx(effect, channel, Clamp(volume, 0, 127), Clamp(separation, 0, 254), pitch);
}

void I_StopSfx(int32_t handle)
{
    if (soundModule)
        soundModule->StopSfx(handle);
}

int32_t I_SfxPlaying(int32_t handle)
{
    return soundModule ? soundModule->SfxPlaying(handle) : 0;
}

int32_t I_SfxLumpNumber(SoundEffectInfo *effect)
{
    // Without a module the answer is 0 and not -1, so I_SfxLumpMissing does not take the effect
    // for a missing one.
    return soundModule ? soundModule->SfxLumpNumber(effect) : 0;
}

void I_PrecacheSounds(SoundEffectInfo *effects, int32_t count)
{
    // The one sound operation that may be null; the others are called unchecked.
    if (soundModule && soundModule->PrecacheSounds)
        soundModule->PrecacheSounds(effects, count);
}

void I_SetMusicVolume(int32_t volume)
{
    if (musicModule)
        musicModule->SetVolume(volume);
}

void *I_LoadSong(void *data, int32_t length)
{
    // Set before registering and even when that fails. Without a music module it becomes null,
    // which turns the song calls below into no-ops.
    activeMusicModule = musicModule;
    return musicModule ? musicModule->RegisterSong(data, length) : nullptr;
}

void I_PauseMusic()
{
    if (activeMusicModule)
        activeMusicModule->Pause();
}

void I_ResumeMusic()
{
    if (activeMusicModule)
        activeMusicModule->Resume();
}

void I_FreeSong(void *handle)
{
    // activeMusicModule stays set after this, so I_UpdateSound keeps polling the module between
    // songs.
    if (activeMusicModule)
        activeMusicModule->FreeSong(handle);
}

void I_StartSong(void *handle, int32_t looping)
{
    if (activeMusicModule)
        activeMusicModule->StartSong(handle, looping);
}

void I_HaltSong()
{
    if (activeMusicModule)
        activeMusicModule->HaltSong();
}

int32_t I_MusicPlaying()
{
    return activeMusicModule ? activeMusicModule->IsPlaying() : 0;
}
