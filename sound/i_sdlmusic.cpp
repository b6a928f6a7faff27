// SDL_mixer music module.
#include "i_sdlmusic.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <SDL.h>
#include <SDL_mixer.h>

#include "i_sound.h"
#include "i_system.h"
#include "m_misc.h"
#include "mus2mid.h"

// Settings bound to the configuration file.
const char *snd_musiccmd = "";

// Set once a mixer device is available, whether opened here or found open; most calls below do
// nothing without it.
static bool    musicInitialised;
static bool    ownsDevice;     // this module opened the audio device
// Runs from 0 to 127 and is kept while paused, so ResumeMusic can restore it.
static int32_t musicVolume = 127;
static bool    musicPaused;

// Data with a MIDI header and an acceptable length is saved unchanged; everything else goes
// through the MUS converter. The length test comes first so that memcmp never reads past a tiny
// buffer.
bool I_WriteSongFile(const void *data, int32_t length, const char *path)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    if (length > 4 && memcmp(bytes, "MThd", 4) == 0 && length < MUSIC_MAX_MIDI_LENGTH)
        return M_SaveBufferToFile(path, data, size_t(length));
    return MUS_ConvertToMidiFile(data, length, path);
}

static int32_t InitMusic()
{
    int frequency, channels;
    Uint16 format;
    // A device that is already open is shared, and ownsDevice stays false so that ShutdownMusic
    // leaves it open for its other users.
    if (Mix_QuerySpec(&frequency, &format, &channels)) {
        musicInitialised = true;
    } else if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        fprintf(stderr, "Unable to set up sound.\n");
    } else if (Mix_OpenAudioDevice(snd_samplerate, AUDIO_S16SYS, 2, 1024, nullptr,
                                   SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) < 0) {
        fprintf(stderr, "Error initializing SDL_mixer: %s\n", Mix_GetError());
        // Balances the SDL_InitSubSystem call above, since ShutdownMusic will not do it for a
        // device that failed to open.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
        SDL_PauseAudio(0);
        ownsDevice       = true;
        musicInitialised = true;
    }

    Mix_Init(MIX_INIT_MID);
    // the mixer has read the Timidity configuration by now
    I_ForgetTimidityConfig();
    if (snd_musiccmd != nullptr && snd_musiccmd[0] != '\0')
        Mix_SetMusicCMD(snd_musiccmd);
    return musicInitialised ? 1 : 0;
}

static void ShutdownMusic()
{
    if (musicInitialised) {
        Mix_HaltMusic();
        musicInitialised = false;
        if (ownsDevice) {
            Mix_CloseAudio();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            ownsDevice = false;
        }
    }
}

static void ApplyVolume()
{
    // Scales 0..127 to the mixer's 0..128: 127 becomes 128, and 64 becomes 8192 / 127 = 64.
    Mix_VolumeMusic(musicPaused ? 0 : musicVolume * 128 / 127);
}

static void SetMusicVolume(int32_t volume)
{
    musicVolume = volume;
    // While paused the new volume is just stored; applying it is left to ResumeMusic.
    if (!musicPaused)
        ApplyVolume();
}

// The song keeps running silently, as the game's own player did.
static void PauseMusic()
{
    if (!musicInitialised)
        return;
    musicPaused = true;
    ApplyVolume();
}

static void ResumeMusic()
{
    if (!musicInitialised)
        return;
    musicPaused = false;
    ApplyVolume();
}

// A registered song, and the song file an external command still reads
// (none without a command).
struct SdlSong {
    Mix_Music *music;
    char      *path;
};

// Passes the song to the mixer through a private temporary file and returns an SdlSong that
// FreeSong must release, or null when the music is not running or the song cannot be loaded.
static void *RegisterSong(void *data, int32_t length)
{
    if (!musicInitialised)
        return nullptr;
    char *path = M_PrivateTempFilePath("vorn.mid");
    if (path == nullptr)
        return nullptr;
    I_WriteSongFile(data, length, path);
    Mix_Music *music = Mix_LoadMUS(path);
    if (music == nullptr) {
        fprintf(stderr, "Error loading midi: %s\n", Mix_GetError());
        M_RemovePrivateTempFile(path);
        return nullptr;
    }
    // an external command reads the file when the song starts
    if (snd_musiccmd == nullptr || snd_musiccmd[0] == '\0') {
        M_RemovePrivateTempFile(path);
        // A null path tells FreeSong that no file is left to remove.
        path = nullptr;
    }
    SdlSong *song = static_cast<SdlSong *>(malloc(sizeof(SdlSong)));
    if (song == nullptr)
        I_Error("RegisterSong: no memory for a song");
    song->music = music;
    song->path = path;
    return song;
}

static void FreeSong(void *handle)
{
    if (handle == nullptr)
        return;
    SdlSong *song = static_cast<SdlSong *>(handle);
    // After ShutdownMusic the mixer call is skipped, but the file and the struct are still cleaned
    // up.
    if (musicInitialised)
        Mix_FreeMusic(song->music);
    if (song->path != nullptr)
        M_RemovePrivateTempFile(song->path);
    free(song);
}

static void StartSong(void *handle, int32_t looping)
{
    // The mixer takes -1 as repeat forever and 1 as play once.
    if (musicInitialised && handle)
        Mix_PlayMusic(static_cast<SdlSong *>(handle)->music, looping ? -1 : 1);
}

static void HaltSong()
{
    if (musicInitialised)
        Mix_HaltMusic();
}

static int32_t MusicPlaying()
{
    // A paused song still counts as playing, because pausing merely turns its volume to 0.
    return musicInitialised ? Mix_PlayingMusic() : 0;
}

static const int32_t sdlMusicDevices[] = {4, 5, 6, 7, 8, 9};

const MusicModule musicModuleSdl = {
    sdlMusicDevices, int32_t(std::size(sdlMusicDevices)),
    InitMusic, ShutdownMusic, SetMusicVolume, PauseMusic, ResumeMusic,
    RegisterSong, FreeSong, StartSong, HaltSong, MusicPlaying, nullptr,
};
